// The MERX52 window, opened through its controller against a kr-appserver that then goes away:
// the user's OK fails with E000013 and changes nothing, and the window stays usable: its Cancel
// still ends it as the host expects.
#include <fstream>

#include "runtime/JobResult.h"
#include "runtime/SchedraIni.h"
#include "tests/plugin/HostTest.h"
#include "tests/plugin/WindowParts.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/host/HostInstallation.h"

namespace {

class ServerGoneTest : public THostTest {
protected:
    const char* LibraryFile() const override { return "MERX52C.dll"; }
    void SetUp() override {
        THostTest::SetUp();
        ClientIni = TSchedraIniC().ClientPath() + "SchedraC.ini";
        std::ifstream in(ClientIni);
        SavedIni.assign(std::istreambuf_iterator<char>(in), {});
    }
    void TearDown() override {
        THostTest::TearDown();
        std::ofstream(ClientIni) << SavedIni;
    }
    static AnsiString DialogTexts() {
        AnsiString texts;
        for (const auto& shown : Headless().Shown())
            if (shown.IsMessageDialog) texts += shown.Text + "|";
        return texts;
    }
    std::string ClientIni, SavedIni;
};

TEST_F(ServerGoneTest, OkFailsWithE000013AndCancelStillEndsTheWindow) {
    TAppServerProcess server(NewTestFolder("gone"), TStoreConfig::FromServerIni(TSchedraIniS()));
    ASSERT_TRUE(server.Start()) << server.Output();
    std::ofstream(ClientIni) << "[Server Information]\r\nComputerName=localhost\r\nServerPort=" << server.Port()
                             << "\r\n\r\n[CodePage]\r\nDBCodePage=936\r\nUICodePage=936\r\n";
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
