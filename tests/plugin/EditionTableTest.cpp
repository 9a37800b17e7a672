// The rows of the edition table that show in the window: MERX52C.dll loaded as the host loads it,
// its window opened through the controller with the suite's work-center manager and the
// application server in process, each row checked for the edition this tree builds.
#include <fstream>
#include <map>
#include <memory>

#include "Edition.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/UserInput.h"
#include "platform/win/CodePage.h"
#include "runtime/SchedraIni.h"
#include "suite/store/Store.h"
#include "tests/DemoInstallation.h"
#include "tests/plugin/EditionTable.h"
#include "tests/plugin/HostTest.h"
#include "tests/plugin/Relay.h"
#include "tests/plugin/WindowParts.h"
#include "tests/suite/host/HostInstallation.h"

namespace {
using namespace UserInput;

// Gives the text as bytes of code page 936, the one SetUp configures, so it can be compared with
// dialog texts. Sizes are then in bytes: the six characters of "日期格式错误" make 12.
AnsiString Gb(const char16_t* text) {
    return WideCharToMultiByte(936, text);
}

// GoogleTest builds a new fixture object for each row, so the log, the restore list and the width
// start fresh. The methods share the inherited Controller: Open replaces it, Submit closes its
// window and reads the result from it.
class EditionWindowTest : public THostTest, public ::testing::WithParamInterface<const TEditionRow*> {
protected:
    const char* LibraryFile() const override { return "MERX52C.dll"; }
    void SetUp() override {
        THostTest::SetUp();
        ClientIni = TSchedraIniC().ClientPath() + "SchedraC.ini";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a window is opened.
        std::ofstream(ClientIni) << "[Server Information]\r\nComputerName=127.0.0.1\r\n\r\n"
                                 << "[CodePage]\r\nDBCodePage=936\r\nUICodePage=936\r\n";
        // A direct way to the suite database beside the window's own: Exec changes records through
        // it and Submit reads stored jobs back.
        Store = TStore::Open(TStoreConfig::FromServerIni(TSchedraIniS()));
    }
    // Runs after a failed assertion too, so a check that stops halfway still has its database
    // changes undone. Store must be released last because Exec needs it.
    void TearDown() override {
        THostTest::TearDown();
        for (const AnsiString& sql : Restore) Exec(sql);
        Store.reset();
    }
    void Exec(const AnsiString& sql) {
        Store->Run([&](TStoreSession& s) { s.Exec(sql); });
    }

    // A new controller whose window is open and shown; the manager is the suite's, behind a relay.
    TCustomForm* Open() {
        // Lets one check open several windows in turn, as CompletionNotice does for each of its
        // cases. The old window is closed before its controller is deleted.
        if (Controller) {
            Controller->CloseForm();
            delete Controller;
            Controller = nullptr;
        }
        // Leaves only the calls of the window about to open in the log.
        Calls->clear();
        Controller = GetControllerExport();
        // Has to be set before OpenForm, because the width is taken from the notification that
        // announces the new window.
        Controller->OnNotify = TControllerNotifyEvent(&Notified, this);
        Controller->ManagerObject =
            TRelay::Around(CreateOleObject("VexaWorkCenter.Manager"), Calls, "Manager", {"Com_F2Window", "Com_Counter"});
        // The first element is the user: "EDTAB1" comes back in the lookup request and in the
        // stored notice. EXPECT is used since ASSERT cannot leave a function that returns a value;
        // callers test the returned form instead.
        EXPECT_EQ(Controller->OpenForm(VarArrayOf({"EDTAB1", "KRV", "KRV", 0, "extra"})), 0) << DialogTexts();
        Controller->SetFormVisible(-1);
        Application->ProcessMessages();
        TCustomForm* form = Window();
        EXPECT_NE(form, nullptr);
        return form;
    }
    // A static function with a data pointer, which is the fixture Open passed as this. It records
    // the width at creation, before the window reaches the width that WindowWidth reads after
    // Open; other codes are ignored.
    static void Notified(void* data, int code, TDLLBaseController* controller) {
        auto* test = static_cast<EditionWindowTest*>(data);
        if (code == ncFormCreated)
            if (auto* form = dynamic_cast<TCustomForm*>(FindControl(controller->GetFormHandle())))
                test->CreatedWidth = form->Width();
    }
    // A new window with text typed into its print date, which keeps the focus.
    TCustomForm* OpenWithPrintDate(const AnsiString& text) {
        // Returns null if the window did not open or page 1 could not be selected. The caller's
        // next click takes the focus out of the field and so sets off the date check under test.
        TCustomForm* form = Open();
        if (!form || !Part<TWinControl>(form, "pgOption")->UserSelect(1)) return nullptr;
        TypeInto(Part(form, "edPrintDate"), text);
        return form;
    }
    // A document-type range, so that the window has a condition to send.
    static void FillRange(TCustomForm* form) {
        TComponent* sp01 = Part<TComponent>(form, "sp01");
        TypeInto(BoundEdit(sp01, 0), "A110");
        TypeInto(BoundEdit(sp01, 1), "B260");
    }
    // OK, then the job the server stored, read back by the number the host received.
    Variant Submit(TCustomForm* form) {
        // The result is read after CloseForm: code 1 stands for a submitted job, and the value is
        // its number. A failure here is not fatal, so callers check that the returned Variant is
        // an array before indexing it.
        Click(Part(form, "btnOk"));
        Application->ProcessMessages();
        Controller->CloseForm();
        EXPECT_EQ(Controller->ResultCode, 1) << DialogTexts();
        return StoredJob(*Store, VarToStr(Controller->ResultValue));
    }
    // Names are compared without regard to case. The result holds copies, so a later clear of the
    // log does not touch it.
    std::vector<TRelayCall> CallsOf(const char* name) const {
        std::vector<TRelayCall> found;
        for (const TRelayCall& call : *Calls)
            if (SameText(call.Name, name)) found.push_back(call);
        return found;
    }

public:
    // The checks are public because WindowChecks, outside the class, takes their addresses. They
    // return void and take nothing, as TEditionChecks demands, and void also allows ASSERT in
    // them.
    void LibrariesByName();
    void DisabledGlyphs();
    void CodedMessageWhileCancelFocused();
    void DateExitWhileCancelFocused();
    void LookupArray();
    void CompletionNotice();
    void HourlyCycle();
    void SchemeNameDialog();
    void RecipientDialogs();
    void WebReport();
    void DirectQueryRecord();
    void WindowWidth();
    void PeriodicToggle();
    void LabelledEdits();
    void ValidDateRange();

protected:

    std::string ClientIni;
    std::shared_ptr<TStore> Store;
    std::vector<AnsiString> Restore; // statements that put the suite database back
    // Emptied with clear rather than replaced, since the relay of the open window goes on writing
    // to this same object.
    std::shared_ptr<TRelayLog> Calls = std::make_shared<TRelayLog>();
    // Stays -1 if the notification does not come, which WindowWidth tests for.
    int CreatedWidth = -1;
};

void EditionWindowTest::LibrariesByName() {
    std::ifstream in(std::string(KR_BINARY_DIR) + "/bin/" + LibraryFile(), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(image.empty());
    // The added zero byte makes the name match only at the end of a string in the file:
    // "Wscall.dll" would not be found in "Wscall.dllx". The start is left open, so a name with a
    // path before it matches as well.
    auto names = [&image](const char* name) { return image.find(std::string(name) + '\0') != std::string::npos; };
    EXPECT_TRUE(names("libGlyphlib5.so")) << "linked";
    EXPECT_TRUE(names("Krlanguage.dll"));
    EXPECT_TRUE(names("KRDownLoad.dll"));
    // Comparing with KrEdition90 tests both ways: the name must be present in 9.0 and absent in
    // 7.0.
    EXPECT_EQ(names("Wscall.dll"), KrEdition90);
    EXPECT_EQ(names("WscallFx"), KrEdition90);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(GetClass("TKrBtnDBCombo") != nullptr, KrEdition90);
}

void EditionWindowTest::DisabledGlyphs() {
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    // The panel's parts in the order it makes them: the range's two lookup buttons, then the
    // list's lookup, delete-one and clear buttons; only the list's three count as its buttons.
    TComponent* sp01 = Part<TComponent>(form, "sp01");
    std::vector<TComponent*> lookups, speeds;
    for (int i = 0; i < sp01->ComponentCount(); ++i) {
        TComponent* part = sp01->Components(i);
        if (part->ClassName() == "TF2Button") lookups.push_back(part);
        if (part->ClassName() == "TGSpeedButton") speeds.push_back(part);
    }
    // The indexes below rely on these counts, so a panel that makes its parts differently stops
    // here.
    ASSERT_EQ(lookups.size(), 3u);
    ASSERT_EQ(speeds.size(), 2u);
    const int doubled = KrEdition90 ? 2 : 1;
    for (TComponent* button : {Part<TComponent>(form, "btnPrintDate"), Part<TComponent>(form, "btnNote"),
                               lookups[2], speeds[0]})
        EXPECT_EQ(GetOrdProp(button, "NumGlyphs"), doubled) << button->Name() << " " << button->ClassName();
    // The range's own lookup buttons keep one image in both editions.
    for (TComponent* rangeButton : {lookups[0], lookups[1]}) EXPECT_EQ(GetOrdProp(rangeButton, "NumGlyphs"), 1);
}

void EditionWindowTest::CodedMessageWhileCancelFocused() {
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    Part<TWinControl>(form, "btnCancel")->SetFocus();
    // The row is about this focus; without it the silence expected of 9.0 would not be put to the
    // test.
    ASSERT_EQ(form->ActiveControl(), form->FindComponent("btnCancel"));
    // Mode 1 with one value for a control named "edNoSuchControl".
    const Variant items = VarArrayOf({VarArrayOf({0, "edNoSuchControl"})});
    const Variant data = VarArrayOf({1, VarArrayOf({true, VarArrayOf({items, VarArrayOf({""})})})});
    // The request succeeds in both editions although the control is unknown; the difference lies
    // in the message alone. ResultCode stays 0 at the end because the window is still open with no
    // result.
    EXPECT_EQ(Controller->RunRequest(VarArrayOf({0, data})), 0);
    const auto shown = MessageDialogs();
    // Outside a template both branches are still compiled, so code for the other edition must stay
    // valid in this tree as well.
    if constexpr (KrEdition90)
        EXPECT_TRUE(shown.empty()) << DialogTexts();
    else {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].DlgType, mtWarning);
        // Only the beginning is compared, which leaves open what the message adds after it.
        EXPECT_EQ(shown[0].Text.substr(0, Gb(u"条件方案中有字段无法存取").size()), Gb(u"条件方案中有字段无法存取"));
    }
    EXPECT_EQ(Controller->ResultCode, 0);
}

void EditionWindowTest::DateExitWhileCancelFocused() {
    // Month 13 and day 45: no calendar accepts it, so the outcome depends only on whether the
    // check runs.
    TCustomForm* form = OpenWithPrintDate("20311345");
    ASSERT_NE(form, nullptr);
    Click(Part(form, "btnCancel"));
    Application->ProcessMessages();
    const auto shown = MessageDialogs();
    if constexpr (KrEdition90) {
        EXPECT_TRUE(shown.empty()) << DialogTexts();
        EXPECT_TRUE(Controller->FormIsFree());
        EXPECT_EQ(Controller->ResultCode, 2);
    } else {
        // In 7.0 the check wins over the click: the error is shown, the window stays and the focus
        // is back in the date field.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].DlgType, mtError);
        EXPECT_EQ(shown[0].Text.substr(0, Gb(u"日期格式错误").size()), Gb(u"日期格式错误"));
        EXPECT_FALSE(Controller->FormIsFree());
        EXPECT_EQ(form->ActiveControl(), form->FindComponent("edPrintDate"));
    }
}

void EditionWindowTest::LookupArray() {
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    TComponent* sp01 = Part<TComponent>(form, "sp01");
    TControl* choice = ChoiceBox(sp01);
    TListView* list = PanelList(sp01);
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(list, nullptr);
    Click(choice);
    // Set before the key is pressed, because it answers the lookup window that F2 opens. It picks
    // the first row and confirms; without rows it cancels, and the list count at the end then
    // fails.
    Headless().SetResponder([](TCustomForm& window) {
        auto* rows = dynamic_cast<TListView*>(window.FindComponent("lvData"));
        if (!rows || rows->Items()->Count() == 0) return mrCancel;
        rows->Items()->Item(0)->SetSelected(true);
        ClickButton(window, "btnOk");
        return mrOk;
    });
    // The key goes to the focused control, so the list is clicked first.
    Click(list);
    PressKey(VK_F2);
    const auto asked = CallsOf("F2GetData");
    ASSERT_EQ(asked.size(), 1u);
    const Variant request = asked[0].Args.at(0);
    ASSERT_TRUE(request.IsArray());
    EXPECT_EQ(request.LowBound(), 0);
    // The bounds start at 0, so 18 means 19 elements and 16 means 17.
    EXPECT_EQ(request.HighBound(), KrEdition90 ? 18 : 16);
    if constexpr (KrEdition90) {
        EXPECT_EQ(request[17].VarType(), varDispatch);
        EXPECT_EQ(VarToStr(request[18]), "EDTAB1");
    }
    // The manager's lookup window answered either array.
    EXPECT_EQ(list->Items()->Count(), 1);
}

void EditionWindowTest::CompletionNotice() {
    struct TCase {
        bool ShowMessage, BBCall; // the 7.0 boxes; 9.0 checks "完成后通知" for the first
        // Counts up from 1, with 1 more for the message box and 2 more for the call box: both
        // ticked give 1 + 1 + 2 = 4.
        int Way70;
    };
    for (const TCase& c : {TCase{false, false, 1}, TCase{true, false, 2}, TCase{false, true, 3},
                           TCase{true, true, 4}}) {
        SCOPED_TRACE(c.Way70);
        if (KrEdition90 && c.BBCall) continue; // one box there: the first two cases say it all
        TCustomForm* form = Open();
        ASSERT_NE(form, nullptr);
        FillRange(form);
        ASSERT_TRUE(Part<TWinControl>(form, "pgOption")->UserSelect(1));
        EXPECT_EQ(Part(form, "grpNotifyWay")->Visible(), !KrEdition90);
        EXPECT_EQ(Part(form, "chkNotify")->Visible(), KrEdition90);
        EXPECT_EQ(Part(form, "btnNotify")->Visible(), KrEdition90);
        if constexpr (KrEdition90) {
            if (c.ShowMessage) Click(Part(form, "chkNotify"));
        } else {
            if (c.ShowMessage) Click(Part(form, "chkShowMessage"));
            if (c.BBCall) Click(Part(form, "chkBBCall"));
        }
        const Variant job = Submit(form);
        ASSERT_TRUE(job.IsArray()) << DialogTexts();
        // Element 0 of the job holds the environments, and the notice is number 12.
        const Variant notice = job[0][12];
        if constexpr (KrEdition90) {
            const AnsiString own = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"EDTAB1\" Name=\"\" "
                                   "Type=\"5\" Msg=\"YNN\"/></Root>";
            // An unticked box must store an empty text rather than a document without recipients.
            EXPECT_EQ(VarToStr(notice), c.ShowMessage ? own : AnsiString());
        } else {
            // The type is checked apart from the value, so that a number stored as text does not
            // pass.
            EXPECT_TRUE(notice.VarType() != varString && notice.VarType() != varOleStr);
            EXPECT_EQ(notice.AsInteger(), c.Way70);
        }
    }
}

void EditionWindowTest::HourlyCycle() {
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    FillRange(form);
    Click(Part(form, "btnPeriod"));
    EXPECT_EQ(Part(form, "rbEveryHour")->Visible(), KrEdition90);
    // Two hours from now: a run time composed of the fields cannot be the submission moment.
    const int hour = (StrToInt(FormatDateTime("h", Now())) + 2) % 24;
    // The remainder carries the hour past midnight: at 23:40 it is (23 + 2) % 24 = 1, and 7.0 must
    // store 01:07:00.
    TypeInto(Part(form, "sePeriodHour"), IntToStr(hour));
    TypeInto(Part(form, "sePeriodMin"), "7");
    if constexpr (KrEdition90) {
        Click(Part(form, "rbEveryHour"));
        EXPECT_TRUE(Part(form, "pnEveryHour")->Visible());
        TypeInto(Part(form, "edEveryHour"), "2");
    } else
        EXPECT_FALSE(Part(form, "pnEveryHour")->Visible());
    // Taken before the submission, so that the 9.0 run time can be held between this moment and
    // the one after it.
    const TDateTime before = Now();
    const Variant job = Submit(form);
    ASSERT_TRUE(job.IsArray()) << DialogTexts();
    // Guards the access to element 3 below.
    ASSERT_EQ(job.HighBound(), 4);
    EXPECT_EQ(job[0][10].AsInteger(), 2);
    const TDateTime runTime = job[0][11].AsDate();
    if constexpr (KrEdition90) {
        EXPECT_EQ(job[3][2][0].AsInteger(), 3);
        // A TDateTime counts days, so 1.0 / 86400 is one second. A time stored without fractions
        // still passes: 10:15:30 against a start of 10:15:30.8.
        EXPECT_GE(runTime, before - 1.0 / 86400);
        EXPECT_LE(runTime, Now() + 1.0 / 86400);
    } else {
        EXPECT_NE(job[3][2][0].AsInteger(), 3);
        // "hh" always gives two digits while IntToStr does not, hence the added zero below 10.
        EXPECT_EQ(FormatDateTime("hh:nn:ss", runTime), (hour < 10 ? "0" : "") + IntToStr(hour) + ":07:00");
    }
}

// Has no edition branch, since both editions must open the same dialog. The text stays empty if
// none opens, and the comparison then fails.
void EditionWindowTest::SchemeNameDialog() {
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    FillRange(form);
    AnsiString dialog;
    bool ruleControls = false;
    Headless().SetResponder([&](TCustomForm& window) {
        dialog = window.ClassName();
        ruleControls = window.FindComponent("edConName") && window.FindComponent("cbodatecondition") &&
                       window.FindComponent("seSetDay1");
        return mrCancel;
    });
    Click(Part(form, "btnInsert"));
    EXPECT_EQ(dialog, "TfrmGeneCondition");
    EXPECT_TRUE(ruleControls);
}

void EditionWindowTest::RecipientDialogs() {
    // Asked before a window is opened: loading the library in SetUp is enough to register the
    // classes.
    for (const char* name : {"TfrmNotify", "TfrmPortalUser", "TfrmKRDialog"})
        EXPECT_EQ(GetClass(name) != nullptr, KrEdition90) << name;
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Part<TWinControl>(form, "pgOption")->UserSelect(1));
    if constexpr (!KrEdition90) {
        EXPECT_FALSE(Part(form, "btnNotify")->Visible());
        EXPECT_FALSE(Part(form, "chkNotify")->Visible());
        return;
    }
    Click(Part(form, "chkNotify"));
    // Ticking the box is what has to enable the button; otherwise the click below would prove
    // nothing.
    ASSERT_TRUE(Part(form, "btnNotify")->Enabled());
    AnsiString dialog;
    Headless().SetResponder([&](TCustomForm& window) {
        dialog = window.ClassName();
        return mrCancel;
    });
    // Drops the calls made while the window opened, so that the count below covers the button
    // alone.
    Calls->clear();
    Click(Part(form, "btnNotify"));
    EXPECT_EQ(dialog, "TfrmNotify");
    const auto queries = CallsOf("GetCounter");
    ASSERT_EQ(queries.size(), 2u) << "StartupPortal and Portal WS";
    EXPECT_EQ(VarToStr(queries[0].Args.at(0)), "SIMPLESQL");
}

void EditionWindowTest::WebReport() {
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    TComponent* web = form->FindComponent("btnWebDesign");
    ASSERT_EQ(web != nullptr, KrEdition90);
    // Reached with null only in 7.0, because the assertion above has already failed a 9.0 window
    // without the button.
    if (!web) return;
    auto* button = dynamic_cast<TControl*>(web);
    TControl* period = Part(form, "btnPeriod");
    EXPECT_TRUE(button->Visible()); // the demo company's SYS181 is "Y"
    // With btnPeriod at 100 and 75 wide, the button belongs at 100 + 75 + 15 = 190.
    EXPECT_EQ(button->Left(), period->Left() + period->Width() + 15);
}

void EditionWindowTest::DirectQueryRecord() {
    // Must come before Open, since the window takes the record into account while it opens. The
    // statement that undoes it is queued at once, ahead of the first assertion that could leave
    // the method.
    Exec("UPDATE ADMMB SET MB006 = 'Y' WHERE MB001 = 'MERX52'");
    Restore.push_back("UPDATE ADMMB SET MB006 = 'N' WHERE MB001 = 'MERX52'");
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Part(form, "btnQuery")->Enabled(), !KrEdition90);
    EXPECT_TRUE(Part(form, "btnDesign")->Enabled()) << "the server is in process";
}

void EditionWindowTest::WindowWidth() {
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    // Rules out the initial -1, which would make the difference below meaningless.
    ASSERT_GT(CreatedWidth, 0) << "notification 256 came with the new window";
    EXPECT_EQ(form->Width() - CreatedWidth, KrEdition90 ? 80 : 0);
}

void EditionWindowTest::PeriodicToggle() {
    Exec("UPDATE ADMMB SET MB006 = 'Y' WHERE MB001 = 'MERX52'");
    Restore.push_back("UPDATE ADMMB SET MB006 = 'N' WHERE MB001 = 'MERX52'");
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    TControl* query = Part(form, "btnQuery");
    TControl* design = Part(form, "btnDesign");
    // Null in 7.0, where the button does not exist; the two checks on it are then skipped.
    auto* web = dynamic_cast<TControl*>(form->FindComponent("btnWebDesign"));
    Click(Part(form, "btnPeriod"));
    EXPECT_FALSE(query->Enabled());
    EXPECT_FALSE(design->Enabled());
    if (web) EXPECT_FALSE(web->Enabled());
    // The second click releases the toggle. btnDesign comes back in both editions, but btnQuery
    // has to stay disabled in 9.0 because the record is still marked.
    Click(Part(form, "btnPeriod"));
    EXPECT_TRUE(design->Enabled());
    EXPECT_EQ(query->Enabled(), !KrEdition90) << "9.0 reads the ADMMB record again on release";
    if (web) EXPECT_TRUE(web->Enabled());
}

void EditionWindowTest::LabelledEdits() {
    ASSERT_NE(Open(), nullptr);
    // Shows that the registry is filled, without which the missing names expected in 7.0 would
    // pass for the wrong reason.
    ASSERT_NE(GetClass("TSelectPanel"), nullptr) << "the library's controls are registered";
    for (const char* name : {"TKrEdit", "TKrDBEdit", "TKrBtnDBEdit"})
        EXPECT_EQ(GetClass(name) != nullptr, KrEdition90) << name;
}

void EditionWindowTest::ValidDateRange() {
    // A real calendar date below 17530101, so only the lower limit of 9.0 can refuse it.
    TCustomForm* form = OpenWithPrintDate("17000101");
    ASSERT_NE(form, nullptr);
    // Moves the focus out of the date field. If the date is refused the focus returns there,
    // otherwise it stays on the button.
    Click(Part(form, "rdoQueue"));
    const auto shown = MessageDialogs();
    if constexpr (KrEdition90) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Text.substr(0, Gb(u"日期格式错误").size()), Gb(u"日期格式错误"));
        EXPECT_EQ(form->ActiveControl(), form->FindComponent("edPrintDate"));
    } else {
        EXPECT_TRUE(shown.empty()) << DialogTexts();
        EXPECT_EQ(form->ActiveControl(), form->FindComponent("rdoQueue"));
    }
}

// The methods carry the same names as the Ids, but it is this map that joins them: a method left
// out of it is not run.
const TEditionChecks<EditionWindowTest> WindowChecks{
    {"LibrariesByName", &EditionWindowTest::LibrariesByName},
    {"DisabledGlyphs", &EditionWindowTest::DisabledGlyphs},
    {"CodedMessageWhileCancelFocused", &EditionWindowTest::CodedMessageWhileCancelFocused},
    {"DateExitWhileCancelFocused", &EditionWindowTest::DateExitWhileCancelFocused},
    {"LookupArray", &EditionWindowTest::LookupArray},
    {"CompletionNotice", &EditionWindowTest::CompletionNotice},
    {"HourlyCycle", &EditionWindowTest::HourlyCycle},
    {"SchemeNameDialog", &EditionWindowTest::SchemeNameDialog},
    {"RecipientDialogs", &EditionWindowTest::RecipientDialogs},
    {"WebReport", &EditionWindowTest::WebReport},
    {"DirectQueryRecord", &EditionWindowTest::DirectQueryRecord},
    {"WindowWidth", &EditionWindowTest::WindowWidth},
    {"PeriodicToggle", &EditionWindowTest::PeriodicToggle},
    {"LabelledEdits", &EditionWindowTest::LabelledEdits},
    {"ValidDateRange", &EditionWindowTest::ValidDateRange},
};

// The one body for all window rows; the parameter points into the table and selects the check.
TEST_P(EditionWindowTest, Row) {
    CheckEditionRow(*this, WindowChecks, *GetParam());
}

// The Id becomes the last part of the test name, as in Editions/EditionWindowTest.Row/WindowWidth,
// so a single row can be run with a filter.
INSTANTIATE_TEST_SUITE_P(Editions, EditionWindowTest, ::testing::ValuesIn(EditionRowsOf(TWhere::Window)),
                         [](const auto& info) { return std::string(info.param->Id); });

// Uses no fixture and so loads no library. It finds what the row tests cannot: an entry whose Id
// no row has, or one that belongs to the other program.
TEST(EditionTable, EveryCheckHereBelongsToAWindowRow) {
    ExpectChecksMatchRows(WindowChecks, TWhere::Window);
}

} // namespace
