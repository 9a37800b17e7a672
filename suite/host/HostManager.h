#pragma once
// The host's work-center manager as the plug-in sees it, for now a small in-process object:
// message texts by code, the version and product numbers, help requests.
#include <ostream>

#include "platform/com/AutoObject.h"

class THostManager : public TAutoObject {
    KR_CLASS(THostManager, TAutoObject)
public:
    // Help requests are written to log.
    explicit THostManager(std::ostream& log);
};
