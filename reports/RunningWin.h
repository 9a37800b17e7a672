#pragma once
// TfrmRunningWinC: the small wait window shown while a report is being opened.
#include "framework/KRForm.h"
#include "platform/vcl/Animate.h"
#include "platform/vcl/StdCtrls.h"

class TfrmRunningWinC : public TKRForm {
    KR_CLASS(TfrmRunningWinC, TKRForm)
public:
    using TKRForm::TKRForm;

    TLabel* Label1 = nullptr;
    TAnimate* Animate1 = nullptr;

    // Shows the window, paints it at once and starts the animation: what a run mode does before
    // its blocking calls.
    void ShowRunning();
};
