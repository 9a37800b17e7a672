// The wait window: its look, and that showing it starts the animation.
#include <gtest/gtest.h>

#include "reports/RunningWin.h"
#include "tests/framework/FrameworkTest.h"

namespace {

class RunningWinTest : public TFrameworkTest {};

TEST_F(RunningWinTest, ABorderlessAquaWindowWithRedTextAndAStoppedClip) {
    // The wait window belongs to this form and is destroyed with it, so the test does not free it.
    TOwned<TForm> owner(NewComponent<TForm>(nullptr));
    auto* wait = NewComponent<TfrmRunningWinC>(owner.get());
    EXPECT_EQ(wait->Owner(), owner.get());
    EXPECT_EQ(wait->BorderStyle(), bsNone);
    EXPECT_EQ(wait->ClientWidth(), 158);
    EXPECT_EQ(wait->ClientHeight(), 51);
    EXPECT_EQ(wait->Color(), clAqua);
    EXPECT_EQ(wait->Position(), poOwnerFormCenter);
    // The literal is UTF-8 while captions hold text in the ANSI code page, so it is converted
    // before comparing.
    const AnsiString text = Utf8ToAnsi(reinterpret_cast<const char*>(u8"报表开启中，请稍候..."));
    EXPECT_EQ(wait->Caption(), text);
    EXPECT_EQ(wait->Label1->Caption(), text);
    EXPECT_EQ(wait->Label1->Font()->Color(), clRed);
    // A negative height gives the character height without the internal leading, here 13 pixels.
    EXPECT_EQ(wait->Label1->Font()->Height(), -13);
    EXPECT_EQ(wait->Label1->Font()->Name(), Utf8ToAnsi(reinterpret_cast<const char*>(u8"宋体")));
    EXPECT_EQ(wait->Animate1->Width(), 16);
    EXPECT_EQ(wait->Animate1->Height(), 16);
    EXPECT_EQ(wait->Animate1->CommonAVI(), aviFindFile);
    EXPECT_EQ(wait->Animate1->StopFrame(), 8);
    // Until ShowRunning is called, both the clip and the window are off; the checks after the call
    // show that it turns on both.
    EXPECT_FALSE(wait->Animate1->Active());
    EXPECT_FALSE(wait->Visible());

    wait->ShowRunning();
    EXPECT_TRUE(wait->Visible());
    EXPECT_TRUE(wait->Animate1->Active());
    // Both controls inside the client area.
    for (TControl* c : {static_cast<TControl*>(wait->Label1), static_cast<TControl*>(wait->Animate1)}) {
        // The limits are the client width and height checked above.
        EXPECT_LE(c->Left() + c->Width(), 158);
        EXPECT_LE(c->Top() + c->Height(), 51);
    }
}

} // namespace
