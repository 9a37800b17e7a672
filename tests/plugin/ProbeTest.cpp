// The controller unit without the library's main block (CtrlProbe.dll), loaded as the host loads
// a library: missing class registrations, the window's own handlers behind the relays, and the
// job result kept after the window is gone.
#include "platform/vcl/UserInput.h"
#include "tests/plugin/HostTest.h"

namespace {
using TSetProbeClasses = void(bool controllerClass, bool windowClass);

// Runs each test against CtrlProbe.dll with both class references set, so a test that needs one
// absent clears it before creating the controller or opening the window.
class ProbeTest : public THostTest {
protected:
    const char* LibraryFile() const override { return "CtrlProbe.dll"; }
    void SetUp() override {
        THostTest::SetUp();
        SetClasses = TestExport<TSetProbeClasses>(LibraryFile(), "SetProbeClasses");
        ASSERT_NE(SetClasses, nullptr);
        SetClasses(true, true);
    }
    // Points into the library, so it is resolved only after the base SetUp has run.
    TSetProbeClasses* SetClasses = nullptr;
};

TEST_F(ProbeTest, GetControllerWithoutAControllerClassRaises) {
    SetClasses(false, true);
    try {
        GetControllerExport();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "KRV DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    }
}

// The controller class stays set, so NewController works and the exception has to come from
// OpenForm.
TEST_F(ProbeTest, OpenFormWithoutAWindowClassRaisesAndChangesNothing) {
    SetClasses(true, false);
    NewController();
    try {
        Controller->OpenForm(LaunchArray(5));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "KRV DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
    }
    EXPECT_TRUE(Controller->FormIsFree());
    // An empty log shows that OpenForm raised before the host was sent even its 256.
    EXPECT_TRUE(Log.empty());
}

TEST_F(ProbeTest, TheWindowsOwnHandlersRunBeforeTheHostHearsOfIt) {
    NewController();
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Controller->SetFormVisible(-1);
    Controller->SetFormVisible(0);
    Controller->CloseForm();
    // Numbers are what the host was told; "own" lines come from the probe's handlers through the
    // manager. ProbeShow calls the base handler before it logs, yet 272 still follows "own show",
    // so the host is told by something that wraps the window's handler, not by the base handler.
    EXPECT_EQ(Log, (TLog{"256", "own show", "272", "own hide", "288", "own destroy", "304"}));
}

TEST_F(ProbeTest, JobResultIsKeptAfterTheWindowClosesItself) {
    NewController();
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Controller->SetFormVisible(-1);
    // Mode 1, values decided by the program: the request runs and clicks OK.
    EXPECT_EQ(
        Controller->RunRequest(VarArrayOf({0, VarArrayOf({1, VarArrayOf({false, VarArrayOf({0, 0})})})})), 0);
    // OK only asks the window to close; pending messages must run before the form is freed and the
    // result is checked.
    Application->ProcessMessages();
    EXPECT_TRUE(Controller->FormIsFree());
    EXPECT_EQ(Controller->ResultCode, 1);
    EXPECT_EQ(Controller->ResultValue.AsString(), "J0001");
    EXPECT_EQ(Log.back(), "304");
}

TEST_F(ProbeTest, CancelGivesHideThenDestroyWithResultTwo) {
    NewController();
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Controller->SetFormVisible(-1);
    ASSERT_TRUE(UserInput::ClickButton(*Window(), "btnCancel"));
    Application->ProcessMessages();
    EXPECT_EQ(Log, (TLog{"256", "own show", "272", "own hide", "288", "own destroy", "304"}));
    EXPECT_EQ(Controller->ResultCode, 2);
    // ProbeCancel sets a code but no value, so the value stays empty.
    EXPECT_TRUE(Controller->ResultValue.IsEmpty());
}

// With FreeOnDestroy the controller is gone once 304 is handled, so the result is checked through
// the log line that follows it. For Cancel that line ends in a space because the value is empty.
TEST_F(ProbeTest, TheHostReadsTheJobResultAndFreesTheControllerOn304) {
    for (auto [button, result] :
         {std::pair{"btnOk", "free result 1 J0001"}, {"btnCancel", "free result 2 "}}) {
        // Both passes share one fixture, so the first pass's entries must go before the second is
        // compared.
        Log.clear();
        NewController();
        FreeOnDestroy = true;
        ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
        Controller->SetFormVisible(-1);
        ASSERT_TRUE(UserInput::ClickButton(*Window(), button));
        Application->ProcessMessages();
        EXPECT_EQ(Controller, nullptr) << button;
        EXPECT_EQ(Log, (TLog{"256", "own show", "272", "own hide", "288", "own destroy", "304", result}))
            << button;
    }
}

struct TCommandCase {
    const char* Name;
    int MsgType;
    int Mode;
    bool Values;
    int Result;
    const char* Logged; // what the window did, after OpenForm's 256
    // Makes googletest print the case's name instead of the struct's raw bytes.
    friend void PrintTo(const TCommandCase& c, std::ostream* os) { *os << c.Name; }
};

class RunModeTest : public ProbeTest, public ::testing::WithParamInterface<TCommandCase> {};

TEST_P(RunModeTest, ModesAboveTwoRunTheCommandOnlyWhenAcceptedAndSent) {
    NewController();
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    // Without values the request is an empty Variant, not an array holding nothing.
    Variant request = GetParam().Values ? VarArrayOf({false, VarArrayOf({0, 0})}) : Variant();
    EXPECT_EQ(Controller->HostMessage(GetParam().MsgType, 0, VarArrayOf({GetParam().Mode, request})),
              GetParam().Result);
    // The window is opened but not shown, so 256 stands alone unless a command ran.
    TLog expected{"256"};
    if (*GetParam().Logged) expected.push_back(GetParam().Logged);
    EXPECT_EQ(Log, expected);
    EXPECT_FALSE(Controller->FormIsFree()) << "nothing closed the window";
}

// Result and log vary separately: type 9, mode 4 returns 0 with or without values, but only with
// them logs "command 4"; mode 0 returns 0 and logs nothing; type 4 returns -1.
INSTANTIATE_TEST_SUITE_P(Cases, RunModeTest,
                         ::testing::Values(TCommandCase{"Command", 9, 4, true, 0, "command 4"},
                                           TCommandCase{"CommandWithoutValues", 9, 4, false, 0, ""},
                                           TCommandCase{"PutValuesInOnly", 9, 0, true, 0, ""},
                                           TCommandCase{"TypeFourDoesNothing", 4, 4, true, -1, ""}),
                         [](const auto& info) { return std::string(info.param.Name); });
} // namespace
