// The MERX52 window opened through its controller by a host that gives it no work-center manager.
#include "tests/plugin/HostTest.h"
#include "tests/plugin/WindowParts.h"
#include "tests/suite/host/HostInstallation.h"

namespace {

class ManagerMissingTest : public THostTest {
protected:
    const char* LibraryFile() const override { return "MERX52C.dll"; }
};

// A full launch array: the manager's VersionType cannot be read, so the initialisation stops
// there. The window exists, hidden, until the host closes it; the host then hears 304.
TEST_F(ManagerMissingTest, AFullLaunchFailsTheOpenAndTheHostStillClosesTheWindow) {
    NewController(false);
    EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), -1);
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
    EXPECT_EQ(DialogTexts(), "");
    EXPECT_EQ(Log, TLog{"256"});
    ASSERT_FALSE(Controller->FormIsFree()) << "the window lives until the host closes it";
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->Visible());
    EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), -1) << "a second open of the same window";
    Controller->CloseForm();
    Application->ProcessMessages();
    EXPECT_TRUE(Controller->FormIsFree());
    EXPECT_EQ(Log, (TLog{"256", "304"}));
    EXPECT_EQ(Controller->ResultCode, 0);
    // The next window of the same controller, now with a manager, opens.
    Controller->ManagerObject = Variant(static_cast<IDispatch*>(new TTestManager(Log)));
    EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), 0) << DialogTexts();
}

// A message the window must show without a manager names its type and number, and the window
// still closes itself as that message asks.
TEST_F(ManagerMissingTest, AMessageWithoutAManagerNamesItsCodeAndTheWindowStillCloses) {
    NewController(false);
    EXPECT_EQ(Controller->OpenForm(LaunchArray(4)), -1);
    EXPECT_EQ(DialogTexts(), "Can not Get Message\rType= E, ID= 000038 |");
    for (int i = 0; i < 10 && !Controller->FormIsFree(); ++i) Application->ProcessMessages();
    EXPECT_TRUE(Controller->FormIsFree());
    EXPECT_EQ(Log, (TLog{"256", "304"}));
}

} // namespace
