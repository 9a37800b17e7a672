/*
 * Stores an animation's settings, starts the control at 100 by 80, and calls
 * WidgetChanged(wcState) when the common animation, the active flag or the stop frame takes a new
 * value.
 */
#include "platform/vcl/Animate.h"

KR_PUBLISH(TAnimate, KR_PROP(TAnimate, CommonAVI), KR_PROP(TAnimate, Active), KR_PROP(TAnimate, FileName),
           KR_PROP(TAnimate, Repetitions), KR_PROP(TAnimate, StopFrame));

TAnimate::TAnimate(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 100, 80);
}

void TAnimate::SetCommonAVI(TCommonAVI value) {
    if (!AssignIfChanged(FCommonAVI, value)) return;
    WidgetChanged(wcState);
}

void TAnimate::SetActive(bool value) {
    if (!AssignIfChanged(FActive, value)) return;
    WidgetChanged(wcState);
}

void TAnimate::SetStopFrame(int value) {
    if (!AssignIfChanged(FStopFrame, value)) return;
    WidgetChanged(wcState);
}
