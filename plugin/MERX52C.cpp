// The library's main block: after the controller unit's start-up, the program's window class.
#include "plugin/Controller.h"

namespace {
const bool MainBlockDone = (InitializeControllerUnit(), frmBaseGeneClass = TfrmBaseGene::StaticClass(), true);
} // namespace
