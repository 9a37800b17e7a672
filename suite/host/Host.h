#pragma once
// The suite host: loads the plug-in, opens its window through the controller and runs a
// script of actions on it, headless.
#include <ostream>

#include "suite/host/HostOptions.h"

// Exit status as HostUsage tells it. Everything the plug-in does is written to out, errors to err.
int RunHost(const THostOptions& options, std::ostream& out, std::ostream& err);
