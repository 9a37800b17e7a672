// The library's main block: after the controller unit's start-up, the program's window class.
#include "plugin/Controller.h"
#include "reports/Merx52.h"

namespace {
const bool MainBlockDone = (InitializeControllerUnit(), frmBaseGeneClass = TfrmMerx52::StaticClass(), true);
} // namespace
