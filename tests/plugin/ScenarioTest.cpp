// A user's session with the MERX52 window, opened through the controller as the host opens it,
// with the suite's real work-center manager and application server: the server in process
// ("127.0.0.1") and inside a kr-appserver of the test's own over loopback. Document types typed as
// a range and picked from the manager's lookup as a list, a condition scheme saved, reopened in a
// second window, renamed and deleted, and jobs submitted whose stored description is read back.
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Edition.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"
#include "platform/win/CodePage.h"
#include "runtime/SchedraIni.h"
#include "suite/store/Store.h"
#include "tests/plugin/ClientConfigTest.h"
#include "tests/plugin/WindowParts.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/host/HostInstallation.h"

namespace {
using namespace UserInput;

enum class TPath { InProcess, Loopback };

AnsiString Gb(const char16_t* text) {
    return WideCharToMultiByte(936, text);
}
AnsiString Text(const Variant& v) {
    return VarToStr(v);
}

// What differs between the editions in this session.
struct TEditionExpectations {
    const char* NotifyControl;  // the control of the completion notice on the options page
    bool NotifyIsRecipientList; // environment 12: the recipients' text (9.0) or the way as a number (7.0)
};
constexpr TEditionExpectations Expected = KrEdition90 ? TEditionExpectations{"chkNotify", true}
                                                      : TEditionExpectations{"grpNotifyWay", false};

class ScenarioTest : public TClientConfigTest, public ::testing::WithParamInterface<TPath> {
protected:
    void SetUp() override {
        TClientConfigTest::SetUp();
        std::string address = "127.0.0.1";
        int port = 211;
        if (GetParam() == TPath::Loopback) {
            Server = std::make_unique<TAppServerProcess>(NewTestFolder("scenario"),
                                                         TStoreConfig::FromServerIni(TSchedraIniS()));
            ASSERT_TRUE(Server->Start()) << Server->Output();
            address = "localhost";
            port = Server->Port();
        }
        PointAt(address, port);
        Store = TStore::Open(TStoreConfig::FromServerIni(TSchedraIniS()));
    }
    void TearDown() override {
        TClientConfigTest::TearDown();
        Store.reset();
        if (Server) Server->Stop();
    }
    // A new controller whose window is open and shown for this path's user.
    TCustomForm* Open() {
        if (Controller) {
            Controller->CloseForm();
            delete Controller;
            Controller = nullptr;
        }
        // The host hands the window the suite's own manager.
        NewController(false);
        Controller->ManagerObject = CreateOleObject("VexaWorkCenter.Manager");
        const AnsiString user = GetParam() == TPath::InProcess ? "PSCEN1" : "LSCEN1";
        EXPECT_EQ(Controller->OpenForm(VarArrayOf({user, "KRV", "KRV", 0, "extra"})), 0) << DialogTexts();
        Controller->SetFormVisible(-1);
        Application->ProcessMessages();
        return Window();
    }
    static std::vector<AnsiString> Names(TListView* schemes) {
        std::vector<AnsiString> names;
        for (int i = 0; i < schemes->Items()->Count(); ++i) names.push_back(schemes->Items()->Item(i)->Caption());
        return names;
    }
    static TListItem* Item(TListView* schemes, const AnsiString& caption) {
        for (int i = 0; i < schemes->Items()->Count(); ++i)
            if (schemes->Items()->Item(i)->Caption() == caption) return schemes->Items()->Item(i);
        return nullptr;
    }
    // The job number the window answered, read as the host reads it once the window is closed.
    AnsiString SubmitAndClose(TCustomForm* form) {
        Click(Part<TControl>(form, "btnOk"));
        Application->ProcessMessages();
        Controller->CloseForm();
        EXPECT_EQ(Controller->ResultCode, 1) << DialogTexts();
        return Text(Controller->ResultValue);
    }
    Variant StoredJob(const AnsiString& number) {
        auto rows = Store->Run(
            [&](TStoreSession& s) { return s.Query("SELECT description FROM jobs WHERE job_no = :j", {number}); });
        if (rows.size() != 1) return Variant();
        return DecodeVariantTree(rows[0][0].AsString());
    }
    std::unique_ptr<TAppServerProcess> Server;
    std::shared_ptr<TStore> Store;
};

TEST_P(ScenarioTest, ChooseDocumentTypesSaveAndReopenASchemeAndSubmitJobs) {
    // The first window: a range typed, then a list picked from the manager's lookup.
    TCustomForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_NE(form->FindComponent(Expected.NotifyControl), nullptr);
    TComponent* sp01 = Part<TComponent>(form, "sp01");
    ASSERT_NE(sp01, nullptr);
    ASSERT_NE(BoundEdit(sp01, 1), nullptr);
    TypeInto(BoundEdit(sp01, 0), "A110");
    TypeInto(BoundEdit(sp01, 1), "B260");
    EXPECT_EQ(BoundEdit(sp01, 0)->Text(), "A110");
    EXPECT_EQ(BoundEdit(sp01, 1)->Text(), "B260");
    Click(ChoiceBox(sp01)); // list entry
    int lookups = 0;
    Headless().SetResponder([&](TCustomForm& window) {
        auto* list = dynamic_cast<TListView*>(window.FindComponent("lvData"));
        if (!list) return mrCancel;
        ++lookups;
        EXPECT_GE(list->Items()->Count(), 3);
        if (list->Items()->Count() < 3) return mrCancel;
        list->Items()->Item(0)->SetSelected(true);
        list->Items()->Item(2)->SetSelected(true);
        ClickButton(window, "btnOk");
        return mrOk;
    });
    Click(PanelList(sp01));
    PressKey(VK_F2);
    EXPECT_EQ(lookups, 1);
    ASSERT_EQ(PanelList(sp01)->Items()->Count(), 2);
    EXPECT_EQ(PanelList(sp01)->Items()->Item(0)->Caption(), "9010");
    EXPECT_EQ(PanelList(sp01)->Items()->Item(1)->Caption(), "9030");

    // Saved as a scheme through the scheme dialog.
    const AnsiString name = Gb(u"单别方案");
    AnsiString dialog;
    Headless().SetResponder([&](TCustomForm& window) {
        dialog = window.ClassName();
        TypeInto(window.FindComponent("edConName") ? dynamic_cast<TControl*>(window.FindComponent("edConName"))
                                                   : nullptr,
                 name);
        ClickButton(window, "btnOk");
        return mrOk;
    });
    Click(Part<TControl>(form, "btnInsert"));
    EXPECT_EQ(dialog, "TfrmGeneCondition");
    EXPECT_EQ(Names(Part<TListView>(form, "lstCondition")), std::vector<AnsiString>{name}) << DialogTexts();
    Headless().SetResponder({});

    // A second window lists it; opening it restores the list.
    form = Open();
    ASSERT_NE(form, nullptr);
    sp01 = Part<TComponent>(form, "sp01");
    TListView* schemes = Part<TListView>(form, "lstCondition");
    ASSERT_EQ(Names(schemes), std::vector<AnsiString>{name});
    EXPECT_EQ(PanelList(sp01)->Items()->Count(), 0);
    schemes->SetSelected(Item(schemes, name));
    Click(Part<TControl>(form, "btnOpen"));
    EXPECT_EQ(DialogTexts(), "");
    ASSERT_EQ(PanelList(sp01)->Items()->Count(), 2);
    EXPECT_EQ(PanelList(sp01)->Items()->Item(0)->Caption(), "9010");
    EXPECT_EQ(PanelList(sp01)->Items()->Item(1)->Caption(), "9030");

    // Renamed, then deleted after the question.
    const AnsiString renamed = Gb(u"新方案");
    schemes->EndEditCaption(Item(schemes, name), renamed);
    EXPECT_EQ(Names(schemes), std::vector<AnsiString>{renamed});
    schemes->SetSelected(Item(schemes, renamed));
    Headless().PushAnswer(mrYes);
    Click(Part<TControl>(form, "btnDelete"));
    EXPECT_TRUE(Names(schemes).empty());

    // A timed job with the reopened list.
    ASSERT_TRUE(Part<TWinControl>(form, "pgOption")->UserSelect(1));
    Click(Part<TControl>(form, "rdoExceptTime"));
    TypeInto(Part<TControl>(form, "edDate"), "20310506");
    TypeInto(Part<TControl>(form, "edHour"), "13");
    TypeInto(Part<TControl>(form, "edMin"), "45");
    TypeInto(Part<TControl>(form, "edSec"), "30");
    const AnsiString timed = SubmitAndClose(form);
    const Variant job = StoredJob(timed);
    ASSERT_TRUE(job.IsArray()) << timed;
    EXPECT_EQ(job[0][10].AsInteger(), 2);
    EXPECT_EQ(FormatDateTime("yyyymmdd hh:nn:ss", job[0][11].AsDate()), "20310506 13:45:30");
    const Variant notice = job[0][12];
    EXPECT_EQ(notice.VarType() == varString || notice.VarType() == varOleStr, Expected.NotifyIsRecipientList);
    if (Expected.NotifyIsRecipientList) EXPECT_EQ(Text(notice), "") << "no recipients were chosen";
    const Variant list = job[2][1];
    EXPECT_EQ(Text(list[0]), AnsiString(1, '\x05'));
    ASSERT_EQ(list.HighBound() - list.LowBound(), 2);
    EXPECT_EQ(Text(list[1][0]), "9010");
    EXPECT_EQ(Text(list[2][0]), "9030");

    // A periodic job with a typed range in a third window.
    form = Open();
    ASSERT_NE(form, nullptr);
    sp01 = Part<TComponent>(form, "sp01");
    TypeInto(BoundEdit(sp01, 0), "A110");
    TypeInto(BoundEdit(sp01, 1), "B260");
    Click(Part<TControl>(form, "btnPeriod"));
    const AnsiString periodic = SubmitAndClose(form);
    EXPECT_NE(periodic, timed);
    const Variant cycle = StoredJob(periodic);
    ASSERT_TRUE(cycle.IsArray()) << periodic;
    EXPECT_EQ(Text(cycle[0][9]), "r") << "a periodic job's kind is the lower-case program kind";
    const Variant range = cycle[2][1];
    EXPECT_EQ(Text(range[0]), AnsiString(1, '\x04'));
    EXPECT_EQ(Text(range[1]), "A110");
    EXPECT_EQ(Text(range[2]), "B260");

    // The in-process server's job runner runs a job submitted to run at once and leaves its report.
    if (GetParam() != TPath::InProcess) return;
    form = Open();
    ASSERT_NE(form, nullptr);
    sp01 = Part<TComponent>(form, "sp01");
    TypeInto(BoundEdit(sp01, 0), "A110");
    TypeInto(BoundEdit(sp01, 1), "A150");
    ASSERT_TRUE(Part<TWinControl>(form, "pgOption")->UserSelect(1));
    Click(Part<TControl>(form, "rdoRealTime"));
    const AnsiString now = SubmitAndClose(form);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(StoredJob(now)[0][10].AsInteger(), 1);
    AnsiString run, status;
    const LongWord started = GetTickCount();
    while (GetTickCount() - started < 60000) {
        auto rows = Store->Run([&](TStoreSession& s) {
            return s.Query("SELECT run_no, status FROM runs WHERE job_no = :j", {now});
        });
        if (!rows.empty() && (Text(rows[0][1]) == "done" || Text(rows[0][1]) == "failed")) {
            run = Text(rows[0][0]);
            status = Text(rows[0][1]);
            break;
        }
        poll(nullptr, 0, 20); // the runner works on its own thread: look again shortly
    }
    ASSERT_EQ(status, "done") << "job " << now;
    EXPECT_TRUE(std::filesystem::exists(std::string(TSchedraIniS().ServerPath()) + "Output/KRV/" + now + "/" + run +
                                        "/MERX52.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Paths, ScenarioTest, ::testing::Values(TPath::InProcess, TPath::Loopback),
                         [](const auto& info) {
                             return std::string(info.param == TPath::InProcess ? "InProcess" : "Loopback");
                         });

} // namespace
