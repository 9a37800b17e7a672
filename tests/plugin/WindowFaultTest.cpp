// The MERX52 window, opened through its controller on a demo installation, when the application
// server cannot be reached, goes away or raises.
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "runtime/SchedraIni.h"
#include "runtime/SqlPassword.h"
#include "tests/plugin/ClientConfigTest.h"
#include "tests/plugin/WindowParts.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/host/HostInstallation.h"

namespace {

class WindowFaultTest : public TClientConfigTest {
protected:
    void TearDown() override {
        TClientConfigTest::TearDown();
        if (Silent >= 0) close(Silent);
    }
    // A port of the address that is taken but where nobody listens: connections are refused.
    int PortNobodyListensOn(const char* address) {
        Silent = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        if (bind(Silent, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
        socklen_t size = sizeof a;
        getsockname(Silent, reinterpret_cast<sockaddr*>(&a), &size);
        return ntohs(a.sin_port);
    }
    bool ClosesItself() {
        for (int i = 0; i < 10 && !Controller->FormIsFree(); ++i) Application->ProcessMessages();
        return Controller->FormIsFree();
    }
    int Silent = -1;
};

TEST_F(WindowFaultTest, AServerAddressWhereNobodyListensShowsE000006AndTheWindowClosesItself) {
    const int port = PortNobodyListensOn("127.0.0.2");
    ASSERT_GT(port, 0);
    PointAt("127.0.0.2", port);
    NewController();
    EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), -1);
    EXPECT_EQ(DialogTexts(), "text of E000006|");
    EXPECT_TRUE(ClosesItself());
    EXPECT_EQ(Log.back(), "304");
}

// The server goes away while a window is open: that window's job requests fail with E000013 and
// it stays open; a new window cannot connect and closes itself with E000006.
TEST_F(WindowFaultTest, AServerThatGoesAwayLeavesTheOpenWindowAndFailsTheNextOne) {
    TAppServerProcess server(NewTestFolder("window"), TStoreConfig::FromServerIni(TSchedraIniS()));
    ASSERT_TRUE(server.Start()) << server.Output();
    PointAt("localhost", server.Port());
    NewController();
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0) << DialogTexts();
    Controller->SetFormVisible(true);
    Application->ProcessMessages();
    EXPECT_EQ(DialogTexts(), "");
    TDLLBaseController* first = Controller;
    server.Kill();
    // The next call of the open window fails and says so; the window stays.
    const Variant values = VarArrayOf({VarArrayOf({VarArrayOf({0, "edPrintDate"})}), VarArrayOf({"2024/05/06"})});
    const Variant runNow = VarArrayOf({0, VarArrayOf({1, VarArrayOf({true, values})})});
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(Controller->RunRequest(runNow), 0);
        Application->ProcessMessages();
        EXPECT_EQ(DialogTexts(), "text of E000013|");
        EXPECT_FALSE(Controller->FormIsFree());
        Headless().Reset();
    }
    NewController();
    EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), -1);
    EXPECT_EQ(DialogTexts(), "text of E000006|");
    EXPECT_TRUE(ClosesItself());
    delete Controller;
    Controller = first; // the fixture closes it
    EXPECT_FALSE(Controller->FormIsFree()) << "the open window stays";
    EXPECT_NE(Window(), nullptr);
}

// A server that stops answering while a window is open: the window's next call fails once the
// client configuration's call time-out has passed, and the window stays.
TEST_F(WindowFaultTest, AFrozenServerFailsTheNextCallWithinTheConfiguredCallTimeOut) {
    TAppServerProcess server(NewTestFolder("window-frozen"), TStoreConfig::FromServerIni(TSchedraIniS()));
    ASSERT_TRUE(server.Start()) << server.Output();
    PointAt("localhost", server.Port(), "", "ConnectTimeout=2000\r\nCallTimeout=300\r\n");
    NewController();
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0) << DialogTexts();
    Controller->SetFormVisible(true);
    Application->ProcessMessages();
    ASSERT_EQ(DialogTexts(), "");
    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
    const Variant values = VarArrayOf({VarArrayOf({VarArrayOf({0, "edPrintDate"})}), VarArrayOf({"2024/05/06"})});
    const Variant runNow = VarArrayOf({0, VarArrayOf({1, VarArrayOf({true, values})})});
    // With the default of five minutes this call would outlast the test's own time limit.
    EXPECT_EQ(Controller->RunRequest(runNow), 0);
    Application->ProcessMessages();
    EXPECT_EQ(DialogTexts(), "text of E000013|");
    EXPECT_FALSE(Controller->FormIsFree());
    kill(server.Pid(), SIGCONT);
    server.Kill();
}

// A server that requires a shared token: the window opens with the token of SchedraC.ini and
// closes itself with E000006 when the token is wrong or missing.
TEST_F(WindowFaultTest, AServerWithASharedTokenIsReachedOnlyWithTheRightOne) {
    TAppServerProcess server(NewTestFolder("window-token"), TStoreConfig::FromServerIni(TSchedraIniS()),
                             "SharedToken=" + EncodeSQLSa("window-s3cret") + "\r\n");
    ASSERT_TRUE(server.Start()) << server.Output();
    const struct {
        std::string Line;
        bool Opens;
    } cases[] = {
        {"SharedToken=" + EncodeSQLSa("window-s3cret"), true},
        {"SharedToken=" + EncodeSQLSa("window-s3creT"), false},
        {"SharedToken=", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        PointAt("localhost", server.Port(), c.Line);
        NewController();
        if (c.Opens) {
            ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0) << DialogTexts();
            Controller->SetFormVisible(true);
            Application->ProcessMessages();
            EXPECT_EQ(DialogTexts(), "");
            EXPECT_FALSE(Controller->FormIsFree());
        } else {
            EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), -1);
            EXPECT_EQ(DialogTexts(), "text of E000006|");
            EXPECT_TRUE(ClosesItself());
        }
        delete Controller;
        Controller = nullptr;
        Application->ProcessMessages();
        Headless().Reset();
    }
    EXPECT_EQ(server.Stop(), 0);
}

// The in-process server library raises when it is created (its database cannot be opened): the
// window shows E000006 and closes itself, as when no server answers.
TEST_F(WindowFaultTest, AnInProcessServerLibraryThatRaisesShowsE000006AndTheWindowClosesItself) {
    const std::string serverIni = std::string(TSchedraIniS().ServerPath()) + "SchedraS.ini";
    std::string saved;
    {
        std::ifstream in(serverIni);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct TRestore {
        std::string File, Text;
        ~TRestore() { std::ofstream(File) << Text; }
    } restore{serverIni, saved};
    // A folder where the database file should be.
    const std::string folder = NewTestFolder("notadb");
    std::string changed = saved;
    const auto at = changed.find("MainDBName=");
    ASSERT_NE(at, std::string::npos) << saved;
    changed.replace(at, changed.find('\r', at) - at, "MainDBName=" + folder);
    std::ofstream(serverIni) << changed;
    PointAt("127.0.0.1", 211);
    NewController();
    EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), -1);
    EXPECT_EQ(DialogTexts(), "text of E000006|");
    EXPECT_TRUE(ClosesItself());
}

} // namespace
