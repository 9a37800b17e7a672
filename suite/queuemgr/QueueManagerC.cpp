// QueueManagerC.dll: the library the registry names for QueueManagerC.Class1 and
// InternetExplorer.Application.
#include "suite/queuemgr/QueueManager.h"

extern "C" __attribute__((visibility("default"))) IDispatch* KrCreateObject(const char* progId) {
    return CreateQueueManagerObject(progId);
}
