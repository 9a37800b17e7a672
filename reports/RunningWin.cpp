/*
 * Puts a wait window on screen before its caller starts blocking work.
 */
#include "reports/RunningWin.h"

KR_PUBLISH(TfrmRunningWinC, KR_FIELD(TfrmRunningWinC, Label1), KR_FIELD(TfrmRunningWinC, Animate1));

void TfrmRunningWinC::ShowRunning() {
    Show();
    Repaint();
    Animate1->SetActive(true);
}
