// The job-options window as a user drives it, against the demo installation's manager and the
// real application server object; every submitted job is read back from the server's store.
#include "platform/com/AutoObject.h"
#include "platform/win/System.h"
#include "runtime/Common.h"
#include "tests/jobs/JobOptTest.h"

#include <fstream>
#include <functional>

#include "jobs/Notify.h"
#include "jobs/PortalUser.h"
#include "platform/vcl/ListView.h"
#include "tests/jobs/PortalProcess.h"

namespace {
using namespace UserInput;

// The application server whose Request answers as told, or raises; every other member is the
// real object's.
class TAnsweringServer : public IDispatch {
public:
    TAnsweringServer(const AnsiString& answer, bool raise, int& requests)
        : FInner(CreateOleObject("ReportCounterS.dmReportCounter")), FAnswer(answer), FRaise(raise),
          FRequests(requests) {}
    void AddRef() override { ++FRefs; }
    void Release() override {
        if (--FRefs == 0) delete this;
    }
    Variant Invoke(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) override {
        if (SameText(name, "Request")) {
            ++FRequests;
            if (FRaise) throw EOleException("the server went away", E_UNEXPECTED, "test");
            return FAnswer;
        }
        if (SameText(name, "ErrorDescript")) return Variant("disk full");
        return FInner.AsDispatch()->Invoke(name, kind, args);
    }

private:
    Variant FInner;
    AnsiString FAnswer;
    bool FRaise;
    int& FRequests;
    int FRefs = 0;
};

using TJobModes = TJobOptTest;

// Each generation mode reaches the server; the stored job carries the mode, the run time and
// the recipient list, and the window closes after telling the job number.
TEST_F(TJobModes, EachModeIsStoredByTheServerWithItsRunTime) {
    struct TCase {
        const char* Mode;
        int Element10;
        bool Notify;
    };
    for (const TCase c : {TCase{"rdoQueue", 0, false}, TCase{"rdoRealTime", 1, true},
                          TCase{"rdoExceptTime", 2, false}}) {
        SCOPED_TRACE(c.Mode);
        HeadlessWidgetSet()->Reset();
        TfrmOptProbe* form = Launched();
        EXPECT_EQ(form->EnvCount(), 12);
        ASSERT_TRUE(form->pgOption->UserSelect(1));
        Click(static_cast<TControl*>(form->FindComponent(c.Mode)));
        if (c.Element10 == 2) {
            Click(form->edDate);
            Type("20240607");
            form->edHour->SetText("13");
            form->edMin->SetText("45");
            form->edSec->SetText("30");
        }
        if (KrEdition90 && c.Notify) Click(form->chkNotify);
        EXPECT_EQ(form->btnNotify->Enabled(), KrEdition90 && c.Notify);
        const TDateTime before = Now();
        Click(form->btnOk);
        ASSERT_EQ(form->JobResultCode(), jrSubmitted) << form->MessageTexts();
        const AnsiString number = VarToStr(form->JobResultValue());
        const Variant job = StoredJob(number);
        ASSERT_TRUE(job.IsArray()) << number;
        ASSERT_EQ(job.HighBound(), 2);
        const Variant env = job[0];
        EXPECT_EQ(env[10].AsInteger(), c.Element10);
        EXPECT_EQ(VarToStr(env[9]), "R");
        if (c.Element10 == 2)
            EXPECT_EQ(FormatDateTime("yyyymmdd hh:nn:ss", env[11].AsDate()), "20240607 13:45:30");
        else
            EXPECT_GE(env[11].AsDate(), before - 1.0 / 86400);
        if (!KrEdition90)
            EXPECT_EQ(env[12].AsInteger(), 1);
        else if (c.Notify)
            EXPECT_EQ(VarToStr(env[12]), "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"U01\" Name=\"\" "
                                         "Type=\"5\" Msg=\"YNN\"/></Root>");
        else
            EXPECT_EQ(VarToStr(env[12]), "");
        EXPECT_EQ(VarToStr(job[2][4]), "20240506");
        ASSERT_FALSE(Dialogs().empty());
        EXPECT_NE(Dialogs().back().Text.find(number), AnsiString::npos) << Dialogs().back().Text;
        EXPECT_TRUE(Closed());
    }
}

// A built list is not sent once the box is unchecked again.
TEST_F(TJobModes, AnUncheckedNoticeSendsNoRecipients) {
    if (!KrEdition90) GTEST_SKIP() << "the 7.0 build has no recipient list";
    TfrmOptProbe* form = Launched();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    Click(form->chkNotify);
    Click(form->chkNotify);
    EXPECT_FALSE(form->btnNotify->Enabled());
    EXPECT_FALSE(form->RecipientXml().empty());
    Click(form->btnOk);
    ASSERT_EQ(form->JobResultCode(), jrSubmitted) << form->MessageTexts();
    EXPECT_EQ(VarToStr(StoredJob(VarToStr(form->JobResultValue()))[0][12]), "");
}

// The 7.0 build tells by message and pager: element 12 is the number of the boxes' combination.
TEST_F(TJobModes, TheEarlierBuildSendsTheNoticeWayAsANumber) {
    if (KrEdition90) GTEST_SKIP() << "the 9.0 build sends a recipient list";
    for (const auto& [message, pager, expected] :
         {std::tuple{false, false, 1}, std::tuple{true, false, 2}, std::tuple{false, true, 3}, std::tuple{true, true, 4}}) {
        SCOPED_TRACE(expected);
        HeadlessWidgetSet()->Reset();
        TfrmOptProbe* form = Launched();
        ASSERT_TRUE(form->pgOption->UserSelect(1));
        EXPECT_TRUE(form->grpNotifyWay->Visible());
        EXPECT_FALSE(form->chkNotify->Visible());
        EXPECT_FALSE(form->btnNotify->Visible());
        if (message) Click(form->chkShowMessage);
        if (pager) Click(form->chkBBCall);
        Click(form->btnOk);
        ASSERT_EQ(form->JobResultCode(), jrSubmitted) << form->MessageTexts();
        EXPECT_EQ(StoredJob(VarToStr(form->JobResultValue()))[0][12].AsInteger(), expected);
        EXPECT_TRUE(Closed());
    }
}

// A timed job without a date stops at the required field; one whose date cannot be read stops
// with the run-time message; nothing is stored either way.
TEST_F(TJobModes, ATimedJobWithoutAUsableDateSendsNothing) {
    const int before = Jobs();
    TfrmOptProbe* form = Launched();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    Click(form->rdoExceptTime);
    EXPECT_EQ(form->RequiredDecl(), "edDate");
    Click(form->btnOk);
    EXPECT_EQ(form->JobResultCode(), jrNone);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, Gb(u"必填字段不可空白, 请输入!"));
    form->edDate->SetText("2024/02/30");
    Click(form->btnOk);
    EXPECT_EQ(form->JobResultCode(), jrNone);
    ASSERT_EQ(Dialogs().size(), 2u);
    EXPECT_EQ(Dialogs()[1].DlgType, mtError);
    EXPECT_NE(form->MessageCodes().find("E;000005;"), AnsiString::npos) << form->MessageCodes();
    EXPECT_EQ(Jobs(), before);
    EXPECT_FALSE(Closed());
}

// "ERROR" in any case, an answer without a job number, or a raising server, is a failure: the
// server's reason is shown and the window stays open.
TEST_F(TJobModes, AFailingServerIsReportedAndTheWindowStays) {
    for (const auto& [answer, raise] : {std::pair{"error", false}, std::pair{"ERROR", false}, std::pair{"", false},
                                        std::pair{" ", false}, std::pair{"", true}}) {
        SCOPED_TRACE(answer);
        HeadlessWidgetSet()->Reset();
        int requests = 0;
        RegisterComServer("KrTest.AnsweringServer",
                          [&, answer = AnsiString(answer), raise = raise] { return new TAnsweringServer(answer, raise, requests); });
        TfrmOptProbe* form = Launched("KrTest.AnsweringServer");
        Click(form->btnOk);
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(form->JobResultCode(), jrNone);
        EXPECT_NE(form->MessageCodes().find("E;000013;disk full"), AnsiString::npos) << form->MessageCodes();
        EXPECT_FALSE(Closed());
    }
}

// After "do not exit" the window stays and submits again; Cancel marks the result.
TEST_F(TJobModes, StayingOpenSubmitsAgainAndCancelIsRecorded) {
    const int before = Jobs();
    TfrmOptProbe* form = Launched();
    form->miOKNoExit->Click();
    const AnsiString first = VarToStr(form->JobResultValue());
    EXPECT_FALSE(form->ExitAfterSubmit());
    Click(form->btnOk);
    const AnsiString second = VarToStr(form->JobResultValue());
    EXPECT_NE(first, second);
    EXPECT_EQ(Jobs(), before + 2);
    EXPECT_TRUE(StoredJob(first).IsArray());
    EXPECT_FALSE(Closed());
    Click(form->btnCancel);
    EXPECT_EQ(form->JobResultCode(), jrCancelled);
}

// The drop-down sits right of OK and pops its menu at OK's lower left corner.
TEST_F(TJobModes, TheDropDownSitsAtOK) {
    TfrmOptProbe* form = Launched();
    EXPECT_EQ(form->btnSpd->Left(), form->btnOk->Left() + form->btnOk->Width());
    EXPECT_EQ(form->btnSpd->Top(), form->btnOk->Top());
    EXPECT_EQ(form->btnSpd->Height(), form->btnOk->Height());
    Click(form->btnSpd);
    EXPECT_EQ(form->pmOKExit->Items()->Count(), 2);
}

// The scheme fields are the program's own controls, never those of the two framework pages.
TEST_F(TJobModes, SchemesStoreTheProgramsControlsOnly) {
    TfrmOptProbe* form = Launched();
    EXPECT_EQ(form->SchemeFields(), "edFrom.text;spRange.style;cboKind.itemindex;edMonth.text;");
    EXPECT_TRUE(form->pnlCondition->Visible());
}

// F2 in the run date and the two dates of the periodic page opens the manager's calendar.
TEST_F(TJobModes, F2PicksTheThreeDatesThroughTheManager) {
    TfrmOptProbe* form = Launched();
    form->edFrom->SetText("2024/01/15");
    Click(form->btnPeriod);
    ASSERT_TRUE(form->btnPeriod->Down());
    AnsiString calendar;
    HeadlessWidgetSet()->SetResponder([&calendar](TCustomForm& window) {
        calendar = window.ClassName();
        ClickButton(window, "btnNextYear");
        ClickButton(window, "btnOk");
        return mrOk;
    });
    for (TMaskEdit* edit : {form->meStartDate, form->meEndDate}) {
        SCOPED_TRACE(edit->Name());
        calendar.clear();
        edit->SetText("2024/05/06");
        Click(edit);
        PressKey(VK_F2);
        EXPECT_EQ(calendar, "TfrmInputDay");
        EXPECT_EQ(edit->Text(), "2025/05/06");
    }
    Click(form->btnPeriod);
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    Click(form->rdoExceptTime);
    form->edDate->SetText("2024/02/29");
    Click(form->edDate);
    PressKey(VK_F2);
    EXPECT_EQ(form->edDate->Text(), "2025/02/28");
}

#if KR_EDITION_NUMBER == 90
// The recipient button reads the Portal settings and opens the recipient dialog with the list;
// Cancel keeps it.
TEST_F(TJobModes, TheRecipientButtonOpensTheDialogWithThePortalSettings) {
    TfrmOptProbe* form = Launched();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    Click(form->chkNotify);
    const AnsiString list = form->RecipientXml();
    AnsiString shown;
    HeadlessWidgetSet()->SetResponder([&shown](TCustomForm& window) {
        shown = window.ClassName();
        return mrCancel;
    });
    Click(form->btnNotify);
    EXPECT_EQ(shown, "TfrmNotify");
    EXPECT_EQ(form->PortalEnabled(), "Y");
    EXPECT_EQ(form->PortalAddress(), "http://127.0.0.1:8090/PortalWS");
    EXPECT_EQ(form->RecipientXml(), list);
}

// A recipient looked up in the suite's user master, then (the installation now using the Portal)
// one picked from the Portal service: the submitted job carries both to the server.
TEST_F(TJobModes, RecipientsFromTheSuiteAndThePortalReachTheServer) {
    const std::string users = Folder + "/portal-users.tsv";
    {
        std::ofstream out(users, std::ios::binary);
        out << "KRV\tP0001\tLinda\nKRV\tP0002\tMarco\n";
    }
    TPortalProcess portal(users);
    auto setting = [](const AnsiString& name, const AnsiString& value) {
        Store->Run([&](TStoreSession& s) {
            return s.Exec("UPDATE KRVINTMA SET MA003 = :v WHERE MA001 = :n", {value, name});
        });
    };
    struct TRestore {
        std::function<void()> Undo;
        ~TRestore() { Undo(); }
    } restore{[&] {
        setting("StartupPortal", "Y");
        setting("Portal WS", "http://127.0.0.1:8090/PortalWS");
    }};
    TfrmOptProbe* form = Launched();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    Click(form->chkNotify);

    // Without the Portal: F2 in column 0 of the job form's own row opens the lookup window.
    setting("StartupPortal", "N");
    std::vector<AnsiString> lookups;
    HeadlessWidgetSet()->SetResponder([&lookups](TCustomForm& window) -> TModalResult {
        if (auto* notify = dynamic_cast<TfrmNotify*>(&window)) {
            notify->grReceive->SetFocus();
            notify->grReceive->SetRow(1);
            notify->grReceive->SetCol(0);
            notify->grReceive->SetCells(0, 1, "80"); // typed over the current user's number
            PressKey(VK_F2);
            ClickButton(window, "BitBtn1");
            return mrCancel;
        }
        auto* list = dynamic_cast<TListView*>(window.FindComponent("lvData"));
        if (!list) return mrCancel;
        lookups.push_back(dynamic_cast<TEdit*>(window.FindComponent("edSearch"))->Text());
        for (int i = 0; i < list->Items()->Count(); ++i)
            if (list->Items()->Item(i)->Caption() == "802") list->UserSelect(i);
        ClickButton(window, "btnOk");
        return mrNone;
    });
    Click(form->btnNotify);
    EXPECT_EQ(lookups, std::vector<AnsiString>{"80"}) << form->MessageTexts();
    EXPECT_EQ(form->PortalEnabled(), "N");
    const AnsiString decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
    EXPECT_EQ(form->RecipientXml(), decl + "<Root><R1 ID=\"802\" Name=\"" + Gb(u"王建国") +
                                         "\" Mob=\"0934567890\" Mail=\"wang@example.com\" Type=\"1\" "
                                         "Msg=\"YNN\"/></Root>");

    // With the Portal: a second row, its recipient picked from the service's users.
    setting("StartupPortal", "Y");
    setting("Portal WS", portal.Address());
    std::vector<AnsiString> offered;
    HeadlessWidgetSet()->SetResponder([&offered](TCustomForm& window) -> TModalResult {
        if (auto* notify = dynamic_cast<TfrmNotify*>(&window)) {
            notify->grReceive->SetFocus();
            notify->grReceive->SetRow(1);
            PressKey(VK_DOWN);
            notify->grReceive->SetCol(0);
            PressKey(VK_F2);
            ClickButton(window, "BitBtn1");
            return mrCancel;
        }
        if (auto* users = dynamic_cast<TfrmPortalUser*>(&window)) {
            for (int row = 0; row < users->grUser->RowCount(); ++row)
                offered.push_back(users->grUser->Rows(row)->CommaText());
            users->grUser->SetRow(2);
            ClickButton(window, "BitBtn1");
            return mrCancel;
        }
        return mrCancel;
    });
    Click(form->btnNotify);
    EXPECT_EQ(form->PortalAddress(), portal.Address());
    EXPECT_EQ(offered, (std::vector<AnsiString>{Gb(u"用户编号,用户名称"), "P0001,Linda", "P0002,Marco"}))
        << form->MessageTexts();

    Click(form->btnOk);
    ASSERT_EQ(form->JobResultCode(), jrSubmitted) << form->MessageTexts();
    // The first row's type "1" is not offered in Portal mode, so reopening there left it unset.
    EXPECT_EQ(VarToStr(StoredJob(VarToStr(form->JobResultValue()))[0][12]),
              decl + "<Root><R1 ID=\"802\" Name=\"" + Gb(u"王建国") +
                  "\" Mob=\"0934567890\" Mail=\"wang@example.com\" Msg=\"YNN\"/>"
                  "<R2 ID=\"P0002\" Name=\"Marco\" Type=\"5\" Msg=\"YNN\"/></Root>");
}
#endif

TEST_F(TJobModes, TheComputerNameIsTheHostsCutTo15) {
    AnsiString name;
    TfrmBaseOpt::ComputerName(name);
    AnsiString host;
    ASSERT_TRUE(GetComputerName(host));
    EXPECT_EQ(name, host.empty() ? AnsiString("Unknown") : host.substr(0, 15));
    EXPECT_LE(name.size(), 15u);
}

// The system page's layout.
TEST_F(TJobModes, TheSystemPageIsArranged) {
    TfrmOptProbe* form = Launched();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    EXPECT_GE(form->Width(), 340);
    EXPECT_GE(form->Height(), 275);
    const std::vector<TWinControl*> order = form->tsOption2->TabList();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], form->edPrintDate);
    EXPECT_EQ(order[1], form->grpGenTime);
    EXPECT_EQ(order[2], form->chkNotify);
    EXPECT_EQ(form->grpGenTime->BoundsRect(), TRect(8, 41, 228, 156));
    EXPECT_EQ(form->pnlTime->BoundsRect(), TRect(15, 60, 215, 110));
    EXPECT_EQ(form->btnNotify->Left(), 108);
    EXPECT_EQ(form->edMin->Left(), 64);
    EXPECT_EQ(form->lblSec->Left(), 165);
    EXPECT_FALSE(form->pnlTime->Enabled());
    EXPECT_TRUE(form->rdoQueue->Checked());
}
} // namespace
