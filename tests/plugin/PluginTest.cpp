// MERX52C.dll driven through its controller, loaded as the host loads it.
#include <algorithm>
#include <cstddef>

#include "platform/rtl/SysUtils.h"
#include "tests/plugin/HostTest.h"
// The real window connects to the application server of a demo installation.
#include "tests/suite/host/HostInstallation.h"

namespace {
// Each test starts with a controller that has the test manager and the notification handler but no
// window yet, so a test must call OpenForm itself. The base TearDown deletes Controller; a test
// that frees it earlier has to replace it or set it to nullptr.
class PluginTest : public THostTest {
protected:
    const char* LibraryFile() const override { return "MERX52C.dll"; }
    void SetUp() override {
        // The base goes first because it looks up the library's export, and NewController calls
        // through that pointer.
        THostTest::SetUp();
        NewController();
    }
    // The first message dialog's text; empty when none was shown.
    static AnsiString FirstDialogText() {
        return Headless().Shown().empty() ? AnsiString() : Headless().Shown().front().Text;
    }
};

// Before OpenForm the calls answer -1, 0 or mrCancel, or leave the caller's variable as it was.
// None of them notifies except DoFormReserved, which sends 320 even without a window.
TEST_F(PluginTest, AnswersWithoutAWindow) {
    WideString version = u"untouched";
    Controller->GetVersion(version);
    EXPECT_EQ(version, u"untouched");
    Variant results = "untouched";
    EXPECT_EQ(Controller->GetResults(results), -1);
    EXPECT_EQ(results.AsString(), "untouched");
    Variant modal;
    Controller->ShowFormModal(modal);
    EXPECT_EQ(modal.AsInteger(), mrCancel);
    EXPECT_EQ(Controller->GetFormVisible(), 0);
    Controller->SetFormVisible(-1);
    EXPECT_EQ(Controller->GetFormHandle(), 0u);
    // The same array is answered with 0 in the ModeOnly case below, so the -1 here comes from the
    // missing window and not from the data.
    EXPECT_EQ(Controller->RunRequest(VarArrayOf({0, VarArrayOf({1})})), -1);
    // Type 5 is one an open window takes, so again only the missing window explains the refusal.
    EXPECT_EQ(Controller->HostMessage(5, 0, VarArrayOf({0})), -1);
    Controller->CloseForm();
    EXPECT_TRUE(Controller->FormIsFree());
    Controller->ReservedOperation();
    EXPECT_TRUE(Log.empty());
    Controller->DoFormReserved();
    EXPECT_EQ(Log, TLog{"320"});
}

// What a host built by other means relies on: fields right after the table pointer, in order, and
// the operations at fixed places after TObject's three (the destructor pair and ClassType).
struct TControllerLayout {
    // Stands for the pointer to the virtual table at the start of the object. It shifts the fields
    // behind it, and offsetof counts any padding between them as well.
    void* Table;
    Variant ManagerObject;
    std::int32_t ResultCode;
    Variant ResultValue;
    TMethod OnNotify;
};

// Checks the binary contract in two steps: first the field offsets against TControllerLayout, then
// the operations, called by their number through the table instead of by name. Moving a field or
// reordering a virtual method makes this test fail.
TEST_F(PluginTest, LayoutIsTheContract) {
    auto at = [this](const void* field) {
        return static_cast<const char*>(field) - reinterpret_cast<char*>(Controller);
    };
    EXPECT_EQ(at(&Controller->ManagerObject), offsetof(TControllerLayout, ManagerObject));
    EXPECT_EQ(at(&Controller->ResultCode), offsetof(TControllerLayout, ResultCode));
    EXPECT_EQ(at(&Controller->ResultValue), offsetof(TControllerLayout, ResultValue));
    EXPECT_EQ(at(&Controller->OnNotify), offsetof(TControllerLayout, OnNotify));

    // The object's first word is the address of its table, so the controller is read as a pointer
    // to that table.
    void** table = *reinterpret_cast<void***>(Controller);
    // Operations count from 1 and follow the three TObject entries at 0 to 2: operation 1 is
    // table[3], and operation 11 is table[13].
    auto operation = [table](int number) { return table[2 + number]; };
    // A table entry is called as a plain function that takes the controller as its first argument,
    // the place where the member function expects its this pointer.
    EXPECT_TRUE(reinterpret_cast<bool (*)(TDLLBaseController*)>(operation(11))(Controller)) << "FormIsFree";
    auto open = reinterpret_cast<int (*)(TDLLBaseController*, const Variant&)>(operation(5));
    EXPECT_EQ(open(Controller, LaunchArray(5)), 0);
    reinterpret_cast<void (*)(TDLLBaseController*, WordBool)>(operation(3))(Controller, 1);
    EXPECT_EQ(reinterpret_cast<LongBool (*)(TDLLBaseController*)>(operation(2))(Controller), LongTrue);
    // Operation 17 passes the given code on to the handler, so an arbitrary number such as 999
    // turns up in the log between showing and closing.
    reinterpret_cast<void (*)(TDLLBaseController*, int)>(operation(17))(Controller, 999);
    reinterpret_cast<void (*)(TDLLBaseController*)>(operation(9))(Controller);
    // In order: 256 from opening, 272 from showing, 999 from operation 17, then 288 and 304, both
    // from the one closing call on a visible window.
    EXPECT_EQ(Log, (TLog{"256", "272", "999", "288", "304"}));
}

// The second controller has no manager and no handler, and the fixture does not know it, so the
// test deletes it itself.
TEST_F(PluginTest, EachCallGivesANewController) {
    TDLLBaseController* other = GetControllerExport();
    EXPECT_NE(other, Controller);
    EXPECT_EQ(other->ClassName(), "TDLLRPCtrller");
    delete other;
}

// The codes are 256 for created, 272 for shown, 288 for hidden and 304 for destroyed. The window
// is already hidden when CloseForm runs, so closing adds 304 alone and no second 288.
TEST_F(PluginTest, NotifiesOpenShowHideAndCloseInOrder) {
    EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    EXPECT_EQ(Log, TLog{"256"});
    EXPECT_FALSE(Controller->FormIsFree());
    EXPECT_EQ(Controller->GetFormVisible(), 0) << "the window is created hidden";
    Controller->SetFormVisible(-1);
    EXPECT_EQ(Controller->GetFormVisible(), LongTrue);
    Controller->SetFormVisible(0);
    EXPECT_EQ(Controller->GetFormVisible(), 0);
    Controller->CloseForm();
    EXPECT_EQ(Log, (TLog{"256", "272", "288", "304"}));
    EXPECT_TRUE(Controller->FormIsFree());
    EXPECT_EQ(Controller->GetFormHandle(), 0u);
}

TEST_F(PluginTest, CloseBoxHidesThenDestroysThroughAPostedRelease) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Controller->SetFormVisible(-1);
    // Leftover values set by the host; the checks at the end can pass only if the window's own
    // result has overwritten both.
    Controller->ResultCode = 7;
    Controller->ResultValue = "stale";
    TWidgetInput::CloseRequested(Window());
    EXPECT_EQ(Log, (TLog{"256", "272"})) << "the window frees itself once its posted release runs";
    // The hide and destroy notifications arrive in this call, not in the close request, so a host
    // has to keep its message loop running to hear 304.
    Application->ProcessMessages();
    EXPECT_EQ(Log, (TLog{"256", "272", "288", "304"}));
    EXPECT_TRUE(Controller->FormIsFree());
    EXPECT_EQ(Controller->ResultCode, 0) << "the window's job result, kept after it is gone";
    EXPECT_TRUE(Controller->ResultValue.IsEmpty());
}

TEST_F(PluginTest, ResultsAndVersionOfTheWindow) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Variant results;
    ASSERT_EQ(Controller->GetResults(results), 0);
    ASSERT_EQ(results.LowBound(), 0);
    ASSERT_EQ(results.HighBound(), 3);
    EXPECT_EQ(results[0].VarType(), varString);
    EXPECT_EQ(results[0].AsString(), "U01");
    EXPECT_EQ(results[1].AsString(), "C01");
    EXPECT_EQ(results[2].AsString(), "MERX52") << "the program code comes from the library's file name";
    EXPECT_EQ(results[3].VarType(), varString);
    WideString version;
    Controller->GetVersion(version);
    EXPECT_EQ(version, u"890922"); // the MERX52 window's stamp
}

// The second array names another user and company, so a refused call that still changed the window
// would show in the results below.
TEST_F(PluginTest, SecondOpenFormOnTheSameWindowIsRefused) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    HWND handle = Controller->GetFormHandle();
    Variant other = VarArrayOf({"U02", "C02", "DB02", 0, "extra"});
    EXPECT_EQ(Controller->OpenForm(other), -1);
    EXPECT_EQ(Controller->GetFormHandle(), handle);
    Controller->SetFormVisible(-1);
    Controller->SetFormVisible(0);
    EXPECT_EQ(Log, (TLog{"256", "272", "288"})) << "the relays stay as installed, each notifying once";
    Variant results;
    Controller->GetResults(results);
    EXPECT_EQ(results[0].AsString(), "U01");
    EXPECT_EQ(results[1].AsString(), "C01");
}

// No messages are processed between closing and reopening: CloseForm has destroyed the window by
// the time it returns. Neither window is shown, hence no 272 or 288 in the log.
TEST_F(PluginTest, OpenFormAfterTheWindowIsGoneMakesANewOne) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Controller->CloseForm();
    EXPECT_EQ(Controller->OpenForm(VarArrayOf({"U02", "C02", "DB02", 0, "extra"})), 0);
    Variant results;
    Controller->GetResults(results);
    EXPECT_EQ(results[0].AsString(), "U02");
    EXPECT_EQ(Log, (TLog{"256", "304", "256"}));
}

TEST_F(PluginTest, CloseFormTwiceClosesOnce) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Controller->CloseForm();
    Controller->CloseForm();
    EXPECT_EQ(Log, (TLog{"256", "304"}));
}

TEST_F(PluginTest, DeletingTheControllerClosesItsWindow) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Controller->SetFormVisible(-1);
    delete Controller;
    // Cleared only after the delete, because the handler runs during it and compares its sender
    // with Controller. Left set, the pointer would be deleted a second time in TearDown.
    Controller = nullptr;
    EXPECT_EQ(Log, (TLog{"256", "272", "288", "304"}));
}

// The ways a window ends, with a host that frees the controller in its 304 handler.
struct TEndingCase {
    // Becomes the suffix of the generated test name, so it must be unique and contain only
    // letters, digits or underscores.
    const char* Name;
    int Elements;
    // Starts the ending. The controller may already be freed when the call inside returns, so an
    // End function must not touch it afterwards.
    void (*End)(TDLLBaseController* controller, TCustomForm* window);
    friend void PrintTo(const TEndingCase& c, std::ostream* os) { *os << c.Name; }
};

class FreeOnDestroyTest : public PluginTest, public ::testing::WithParamInterface<TEndingCase> {};

TEST_P(FreeOnDestroyTest, TheHostMayFreeTheControllerWhenTheWindowGoes) {
    const int forms = Screen->FormCount();
    // Makes Notified delete the controller when 304 arrives and set Controller to nullptr, which
    // the test then checks and which leaves TearDown nothing to delete.
    FreeOnDestroy = true;
    ASSERT_EQ(Controller->OpenForm(LaunchArray(GetParam().Elements)), 0);
    GetParam().End(Controller, Window());
    Application->ProcessMessages();
    EXPECT_EQ(Controller, nullptr) << "no 304, or the handler did not run";
    // Notified writes this line before it deletes the controller: "free" from FormIsFree, then
    // ResultCode 0, then the empty ResultValue, which leaves the trailing blank.
    EXPECT_EQ(Log.back(), "free result 0 ") << "the window had left the controller, its result kept";
    EXPECT_EQ(Screen->FormCount(), forms) << "the window is gone as well";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeOnDestroyTest,
    ::testing::Values(TEndingCase{"CloseForm", 5,
                                  [](TDLLBaseController* c, TCustomForm*) { c->CloseForm(); }},
                      TEndingCase{"CloseBox", 5,
                                  [](TDLLBaseController* c, TCustomForm* window) {
                                      c->SetFormVisible(-1);
                                      TWidgetInput::CloseRequested(window);
                                  }},
                      TEndingCase{"ModalEnds", 5,
                                  [](TDLLBaseController* c, TCustomForm*) {
                                      Variant modal;
                                      c->ShowFormModal(modal);
                                  }},
                      TEndingCase{"ClosesItself", 4, [](TDLLBaseController*, TCustomForm*) {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The launch array lacks its last element. OpenForm still answers 0 and the window outlives the
// call; it goes only while messages are processed.
TEST_F(PluginTest, FourElementsShowTheMissingParameterMessageAndTheWindowClosesItself) {
    EXPECT_EQ(Controller->OpenForm(LaunchArray(4)), 0);
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_EQ(Headless().Shown()[0].DlgType, mtError);
    // TTestManager joins "text of ", the type E and the number 000038; Trim removes blanks around
    // the result.
    EXPECT_EQ(Trim(FirstDialogText()), "text of E000038") << "the text comes from the manager";
    EXPECT_FALSE(Controller->FormIsFree());
    Application->ProcessMessages();
    Application->ProcessMessages();
    EXPECT_TRUE(Controller->FormIsFree());
    EXPECT_EQ(Log, (TLog{"256", "304"}));
    EXPECT_EQ(Controller->ResultCode, 0);
}

// Without a manager the message names its type and number, and the window cannot load its
// environment (the manager's VersionType), so opening fails.
TEST_F(PluginTest, WithoutAManagerTheMessageShowsItsTypeAndNumber) {
    // SetUp has already made a controller with a manager, so it is replaced by one without.
    delete Controller;
    NewController(false);
    EXPECT_EQ(Controller->OpenForm(LaunchArray(4)), -1);
    EXPECT_EQ(FirstDialogText(), "Can not Get Message\rType= E, ID= 000038 ");
}

TEST_F(PluginTest, BrokenLaunchArraysFailOrLeaveFieldsEmpty) {
    EXPECT_EQ(Controller->OpenForm(Variant()), -1) << "not an array";
    EXPECT_EQ(Log, TLog{"256"}) << "the window exists all the same";
    delete Controller;
    NewController();
    // An unreadable element 1 leaves it and element 2 empty; the host window is read first.
    Variant params = VarArrayOf({"U01", Variant::Null(), "DB01", 4711, "extra"});
    EXPECT_EQ(Controller->OpenForm(params), 0);
    Variant results;
    Controller->GetResults(results);
    EXPECT_EQ(results[0].AsString(), "U01");
    EXPECT_EQ(results[1].AsString(), "");
    // Resizing makes the window repaint its host window, which reveals the handle it read from
    // element 3.
    Window()->SetWidth(Window()->Width() + 10);
    EXPECT_NE(std::find(Headless().UpdatedWindows().begin(), Headless().UpdatedWindows().end(), 4711u),
              Headless().UpdatedWindows().end());
}

struct THostWindowCase {
    int Elements;
    int HostWindow;
    bool Repainted;
    friend void PrintTo(const THostWindowCase& c, std::ostream* os) {
        *os << c.Elements << " elements, host window " << c.HostWindow;
    }
};

class HostWindowTest : public PluginTest, public ::testing::WithParamInterface<THostWindowCase> {};

TEST_P(HostWindowTest, ResizingOrMovingRepaintsTheHostWindow) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(GetParam().Elements, GetParam().HostWindow)), 0);
    TCustomForm* window = Window();
    // Starts the records afresh, so repaints made while opening do not count.
    Headless().Reset();
    window->SetWidth(window->Width() + 20);
    window->SetLeft(window->Left() + 5);
    const auto& updated = Headless().UpdatedWindows();
    if (GetParam().Repainted) {
        // One resize and one move give at least two repaints, and the next check proves that no
        // other window was among them.
        EXPECT_GE(std::count(updated.begin(), updated.end(), HWND(GetParam().HostWindow)), 2);
        EXPECT_EQ(std::count(updated.begin(), updated.end(), HWND(GetParam().HostWindow)),
                  static_cast<long>(updated.size()));
    } else
        EXPECT_TRUE(updated.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostWindowTest,
                         ::testing::Values(THostWindowCase{5, 4321, true}, THostWindowCase{5, 0, false},
                                           THostWindowCase{3, 0, false}));

TEST_F(PluginTest, ShowingRestoresAMinimizedWindowAndBringsItForward) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Window()->SetWindowState(wsMinimized);
    Controller->SetFormVisible(1); // any value other than 0 is true
    EXPECT_EQ(Window()->WindowState(), wsNormal);
    EXPECT_EQ(Headless().ForegroundWindows().back(), Controller->GetFormHandle());
}

TEST_F(PluginTest, ShowFormModalAnswersTheModalResult) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Variant modal;
    Controller->ShowFormModal(modal);
    EXPECT_EQ(modal.AsInteger(), mrCancel) << "nobody answered: the Cancel button's result";
    Application->ProcessMessages();
    EXPECT_EQ(Log, (TLog{"256", "272", "288", "304"}));
}

// Run request data naming a control the window lacks: a window that takes it warns (W000014).
Variant WarnedRequestData() {
    Variant items = VarArrayOf({VarArrayOf({0, "edNowhere"})});
    // RunRequest takes this array as element 1 behind a mode, while HostMessage takes it directly.
    return VarArrayOf({1, VarArrayOf({true, VarArrayOf({items, VarArrayOf({"x"})})})});
}

struct TRequestCase {
    const char* Name;
    Variant Params;
    int Result;
    friend void PrintTo(const TRequestCase& c, std::ostream* os) { *os << c.Name; }
};

class RunRequestTest : public PluginTest, public ::testing::WithParamInterface<TRequestCase> {};

TEST_P(RunRequestTest, AnswersByResult) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    EXPECT_EQ(Controller->RunRequest(GetParam().Params), GetParam().Result);
}

// A missing element 1 is refused (NoData), but one that is present and unassigned is accepted
// (EmptyData). An unknown control only warns, so the answer stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunRequestTest,
    ::testing::Values(TRequestCase{"Unassigned", Variant(), -1}, TRequestCase{"Null", Variant::Null(), -1},
                      TRequestCase{"Text", Variant("mode"), -1}, TRequestCase{"NoData", VarArrayOf({0}), -1},
                      TRequestCase{"ModeOnly", VarArrayOf({0, VarArrayOf({1})}), 0},
                      TRequestCase{"EmptyData", VarArrayOf({0, Variant()}), 0},
                      TRequestCase{"UnknownControl", VarArrayOf({0, WarnedRequestData()}), 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PluginTest, RequestNamingAControlThatCannotTakeAValueShowsAWarning) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    Controller->RunRequest(VarArrayOf({0, WarnedRequestData()}));
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_EQ(Trim(FirstDialogText()), "text of W000014");
}

struct THostMessageCase {
    int Type;
    int Result;
};

class HostMessageTest : public PluginTest, public ::testing::WithParamInterface<THostMessageCase> {};

TEST_P(HostMessageTest, OnlyTypesFiveAndNineReachTheWindow) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    EXPECT_EQ(Controller->HostMessage(GetParam().Type, 0, WarnedRequestData()), GetParam().Result);
    // The answer alone would not prove delivery: an accepted type must also leave exactly one
    // warning dialog, and a refused one none.
    EXPECT_EQ(Headless().Shown().size(), GetParam().Result == 0 ? 1u : 0u)
        << "the warning shows the window took it";
    EXPECT_EQ(Log, TLog{"256"});
}

// Types 4 and 6 are the neighbours of 5, so a range check in place of the exact values would fail
// here.
INSTANTIATE_TEST_SUITE_P(Cases, HostMessageTest,
                         ::testing::Values(THostMessageCase{4, -1}, THostMessageCase{5, 0},
                                           THostMessageCase{9, 0}, THostMessageCase{0, -1},
                                           THostMessageCase{6, -1}));

// Type 5 does reach the window, where text in the place of the mode number fails; the host gets -1
// and no exception.
TEST_F(PluginTest, HostMessageSwallowsErrors) {
    ASSERT_EQ(Controller->OpenForm(LaunchArray(5)), 0);
    EXPECT_EQ(Controller->HostMessage(5, 0, VarArrayOf({"not a mode"})), -1);
}
} // namespace
