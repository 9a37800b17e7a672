// ReportCounterS.dll: the application server object for processes that create it by ProgID
// (the registry's InprocServer32 key names this library). The object works on the suite
// database that this machine's SchedraS.ini names.
#include "platform/rtl/SysUtils.h"
#include "suite/appserver/dmReportCounter.h"

extern "C" __attribute__((visibility("default"))) IDispatch* KrCreateObject(const char* progId) {
    if (!progId || !SameText(progId, ReportCounterProgID)) return nullptr;
    return CreateReportCounterFromConfig();
}
