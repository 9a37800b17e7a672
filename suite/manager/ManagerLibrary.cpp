// VexaWorkCenter.dll: the library the registry names for the manager's ProgID.
#include "platform/rtl/SysUtils.h"
#include "suite/manager/Manager.h"

extern "C" __attribute__((visibility("default"))) IDispatch* KrCreateObject(const char* progId) {
    return progId && SameText(progId, ManagerProgID) ? new TWorkCenterManager : nullptr;
}
