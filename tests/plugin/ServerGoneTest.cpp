// The MERX52 window, opened through its controller against a kr-appserver that then goes away:
// the user's OK fails with E000013 and changes nothing, and the window stays usable: its Cancel
// still ends it as the host expects.
#include <fstream>

#include "runtime/JobResult.h"
#include "runtime/SchedraIni.h"
#include "tests/plugin/ClientConfigTest.h"
#include "tests/plugin/WindowParts.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/host/HostInstallation.h"

namespace {

class ServerGoneTest : public TClientConfigTest {
};

TEST_F(ServerGoneTest, OkFailsWithE000013AndCancelStillEndsTheWindow) {
    TAppServerProcess server(NewTestFolder("gone"), TStoreConfig::FromServerIni(TSchedraIniS()));
    ASSERT_TRUE(server.Start()) << server.Output();
    PointAt("localhost", server.Port());
    NewController();
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0) << DialogTexts();
    Controller->SetFormVisible(true);
    Application->ProcessMessages();
    ASSERT_EQ(DialogTexts(), "");
    TCustomForm* form = Window();
    ASSERT_NE(form, nullptr);
    server.Kill();

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(UserInput::ClickButton(*form, "btnOk"));
        Application->ProcessMessages();
        EXPECT_EQ(DialogTexts(), "text of E000013|");
        EXPECT_FALSE(Controller->FormIsFree());
        EXPECT_EQ(Controller->ResultCode, jrNone);
        Headless().Reset();
    }
    ASSERT_TRUE(UserInput::ClickButton(*form, "btnCancel"));
    for (int i = 0; i < 10 && !Controller->FormIsFree(); ++i) Application->ProcessMessages();
    EXPECT_EQ(DialogTexts(), "");
    EXPECT_TRUE(Controller->FormIsFree());
    EXPECT_EQ(Controller->ResultCode, jrCancelled);
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "304");
}

} // namespace
