#pragma once
// Which configuration of the background job service a converter or a language controller reads.
#include <memory>

#include "platform/vcl/TypInfo.h"

class TSchedraIni;

KR_ENUM(TDesignType, dtClient, dtServer)

// The client configuration (TSchedraIniC) or the server one (TSchedraIniS) as it stands: read
// once and shared until the registry or the file it was read from changes.
std::shared_ptr<const TSchedraIni> ReadSchedraIni(TDesignType designType);
// Its installation folder (ClientPath or ServerPath), ending with a delimiter when set.
AnsiString BasePathOf(const TSchedraIni& ini);
