// The library's main block: after the controller unit's start-up, the program's window class.
#include "plugin/Controller.h"

namespace {
// The window of program MERX52 until the report layer gives the program a window of its own: the
// generic job form under the program's component name, which the form compares with the
// library's file name when it is launched.
class TfrmMerx52Window : public TfrmBaseGene {
    KR_CLASS(TfrmMerx52Window, TfrmBaseGene)
public:
    using TfrmBaseGene::TfrmBaseGene;
    void AfterConstruction() override {
        TfrmBaseGene::AfterConstruction();
        SetName("frmMerx52");
    }
};
} // namespace

KR_PUBLISH(TfrmMerx52Window);

namespace {
const bool MainBlockDone = (InitializeControllerUnit(), frmBaseGeneClass = TfrmMerx52Window::StaticClass(), true);
} // namespace
