#pragma once
// The suite's Portal web service (kr-portal) run as its own process on a free loopback port for
// one test; stopped with SIGTERM, or killed, when the test ends however it ends.
#include "tests/ServiceProcess.h"

class TPortalProcess : public TServiceProcess {
public:
    // Address(): "http://127.0.0.1:port/PortalWS"
    TPortalProcess(const std::string& usersFile, const std::string& encoding = "UTF-8")
        : TServiceProcess("kr-portal", {"--users", usersFile, "--encoding", encoding, "--port", "0"}) {}
};
