// The three run modes of the MERX52 window against the demo installation: the program's server
// library produces the report in the client, the queue manager's viewer opens it, the web report
// site over loopback shows it and the browser object is asked for its address.
#include <regex>

#include "platform/com/AutoObject.h"
#include "platform/win/Modules.h"
#include <httplib.h>

#include <memory>

#include "tests/ScratchTest.h"
#include "tests/OpenerRecorder.h"
#include "tests/ServiceProcess.h"
#include "tests/reports/ReportFormTest.h"

KR_PUBLISH(TfrmMerx52Probe);

namespace {
using namespace UserInput;

// A new real application server object, from its library (no reference taken yet).
IDispatch* RealServer() {
    // Looked up on the first call and kept for the process; the object itself is new on each call.
    static auto create = reinterpret_cast<TKrCreateObject>(
        GetProcAddress(LoadLibrary(AnsiString(KR_BINARY_DIR) + "/bin/ReportCounterS.dll"), "KrCreateObject"));
    return create("ReportCounterS.dmReportCounter");
}

// The application server whose Request1 raises; every other member is the real object's.
class TFailingServer : public IDispatch {
public:
    TFailingServer() : FInner(Variant(RealServer())) {}
    void AddRef() override { ++FRefs; }
    // The count starts at 0, so the object lives from its first AddRef until the Release that
    // brings the count back to 0, and must be created with new.
    void Release() override {
        if (--FRefs == 0) delete this;
    }
    Variant Invoke(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) override {
        if (SameText(name, "Request1")) throw EOleException("the server went away", E_UNEXPECTED, "test");
        // Two more members are answered here and not by the real object: this text, which the
        // failed-registration test looks for in the window's messages, and UpdateStatus1 below,
        // which raises.
        if (SameText(name, "ErrorDescript")) return Variant("disk full");
        if (SameText(name, "UpdateStatus1")) throw EOleException("no such run", E_UNEXPECTED, "test");
        return FInner.AsDispatch()->Invoke(name, kind, args);
    }

private:
    Variant FInner;
    int FRefs = 0;
};

// While set, the window's in-process application server object is a failing one.
bool ServerFails = false;

// Adds to the base fixture a scratch folder per test, a recorder for opened addresses, a browser
// log and, on demand, a running web report site. The store, the COM registrations and the
// ServerFails flag outlive a single test, so whatever a test changes there has to be put back.
class TRunModes : public TReportFormTest {
protected:
    // Hides the base's static function of the same name, and GoogleTest calls only this one, so
    // the base version has to be called by hand.
    static void SetUpTestSuite() {
        TReportFormTest::SetUpTestSuite();
        RegisterComServer("ReportCounterS.dmReportCounter", []() -> IDispatch* {
            // The flag is read when an object is created, not on each call, so a test sets
            // ServerFails before it launches the window.
            return ServerFails ? static_cast<IDispatch*>(new TFailingServer) : RealServer();
        });
    }
    void SetUp() override {
        TReportFormTest::SetUp();
        // Named after the running test, so one test's browser log cannot be taken for another's.
        const std::string scratch = Folder + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(scratch);
        Log = scratch + "/browser.log";
        Opener = std::make_unique<TOpenerRecorder>(scratch);
        setenv("KRV_BROWSER_LOG", Log.c_str(), 1);
    }
    void TearDown() override {
        Site.reset();
        Opener.reset();
        unsetenv("KRV_BROWSER_LOG");
        // The site row lives in the store shared by the whole suite; without this the next test
        // would find the address of a stopped site. It needs the store, which stays open until the
        // suite ends.
        SetSiteAddress("http://127.0.0.1:8080/WebReport/");
        ServerFails = false;
        TReportFormTest::TearDown();
    }
    static void SetSiteAddress(const std::string& address) {
        Exec("UPDATE CMSMA SET MA002 = :a WHERE MA001 = ''", {AnsiString(address)});
    }
    // Gives the first open viewer, or null if there is none. The form is not owned by the caller;
    // the base TearDown frees it.
    static TCustomForm* Viewer() {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->ClassName() == "TfrmReportViewer") return Screen->Forms(i);
        return nullptr;
    }
    // Error dialogs only, in the order shown, and only those since the last reset of the widget
    // set. That is why tests reset it between two clicks and can then count from zero.
    static std::vector<AnsiString> ErrorTexts() {
        std::vector<AnsiString> texts;
        for (const TShownModal& d : Dialogs())
            if (d.DlgType == mtError) texts.push_back(d.Text);
        return texts;
    }
    static std::string RunFolder(const AnsiString& job, const AnsiString& run) {
        return OutputFolder() + "KRV/" + job + "/" + run + "/";
    }
    // The web report site, kr-webreport, on the installation's output folder.
    void StartSite() {
        // Port 0 lets the system pick a free port, so tests must ask Site->Address() for the real
        // one.
        Site = std::make_unique<TServiceProcess>("kr-webreport",
                                                 std::vector<std::string>{"--output", OutputFolder(), "--port", "0"});
    }
    std::unique_ptr<TServiceProcess> Site;
    std::unique_ptr<TOpenerRecorder> Opener;
    std::string Log;
};

TEST_F(TRunModes, TheDesignerProducesTheReportAndOpensItInTheViewer) {
    TfrmMerx52* form = Launched();
    form->sp01->BeginEdit()->SetText("A110");
    form->sp01->EndEdit()->SetText("A150");
    Click(form->btnDesign);
    EXPECT_TRUE(ErrorTexts().empty()) << form->MessageTexts();
    ASSERT_EQ(form->JobResultCode(), jrSubmitted);
    const AnsiString job = VarToStr(form->JobResultValue());
    // A first run's number is the first eight characters of the job number followed by 0001; the
    // same rule is used for the web report below.
    const AnsiString run = job.substr(0, 8) + "0001";
    EXPECT_TRUE(std::filesystem::exists(RunFolder(job, run) + "MERX52.pdf"));
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_NE(AnsiToUtf8(Viewer()->Caption()).find(std::string(job) + " / " + std::string(run)), std::string::npos);
    EXPECT_TRUE(form->btnDesign->Enabled());
    // The wait window is gone.
    for (int i = 0; i < Screen->FormCount(); ++i) EXPECT_NE(Screen->Forms(i)->ClassName(), "TfrmRunningWinC");
}

TEST_F(TRunModes, TheDirectQueryRunsWithoutARegisteredRunUnlessLogged) {
    // Both settings run in one test, each with a new window. Without the log the job count stays
    // as it was and the PDF lands under local/0001; with it the count grows by one and nothing is
    // written there.
    for (bool logged : {false, true}) {
        SCOPED_TRACE(logged ? "logged" : "not logged");
        HeadlessWidgetSet()->Reset();
        TfrmMerx52* form = Launched();
        form->SetWantLog(logged);
        const int jobsBefore = Store->Run(
            [](TStoreSession& s) { return s.Query("SELECT COUNT(*) FROM jobs")[0][0].AsInteger(); });
        // The first pass leaves its PDF here, and the second must find none, so the folder is
        // cleared before each click.
        std::filesystem::remove_all(OutputFolder() + "KRV/local");
        Click(form->btnQuery);
        EXPECT_TRUE(ErrorTexts().empty()) << form->MessageTexts();
        EXPECT_TRUE(form->btnQuery->Enabled());
        const int jobsAfter = Store->Run(
            [](TStoreSession& s) { return s.Query("SELECT COUNT(*) FROM jobs")[0][0].AsInteger(); });
        EXPECT_EQ(jobsAfter, jobsBefore + (logged ? 1 : 0));
        EXPECT_EQ(std::filesystem::exists(OutputFolder() + "KRV/local/0001/MERX52.pdf"), !logged);
        EXPECT_EQ(form->JobResultCode(), jrNone); // a direct query submits nothing
        Form.reset();
    }
}

TEST_F(TRunModes, TheWebReportOpensTheSitesPageOfTheRunInTheBrowser) {
    // The skip returns from the test at run time; the lines below are still compiled in both
    // editions.
    if constexpr (!KrEdition90) GTEST_SKIP() << "the 7.0 edition has no web report";
    StartSite();
    // The address ends in a slash and the window adds its own before Server, hence the double
    // slash in the pattern below.
    SetSiteAddress(Site->Address() + "/WebReport/");
    TfrmMerx52* form = Launched();
    form->sp01->BeginEdit()->SetText("B210");
    form->sp01->EndEdit()->SetText("B260");
    Click(form->btnWebDesign);
    EXPECT_TRUE(ErrorTexts().empty()) << form->MessageTexts();
    EXPECT_EQ(form->ProgramKind(), "R");
    EXPECT_TRUE(form->btnWebDesign->Enabled());
    ASSERT_EQ(form->JobResultCode(), jrSubmitted);
    const std::string job = VarToStr(form->JobResultValue()), run = job.substr(0, 8) + "0001";
    // MainTable is the report, job and run numbers run together, and the fourteen digits of
    // SendKey are the one part that the test cannot foretell.
    const std::string address = form->WebReportAddress();
    const std::regex shape(Site->Address() + "/WebReport//Server/ReportView\\.aspx\\?UserID=U01&CompanyID=KRV&DbName=KRV"
                                            "&Culture=zh-CHS&ReportID=MERX52&ExtName=&MainTable=MERX52" +
                           job + run + "&IsPageBreak='N'&SendKey=[0-9]{14}");
    EXPECT_TRUE(std::regex_match(address, shape)) << address;
    // The browser object was asked for the address in a bare 1024 x 720 window at the corner.
    EXPECT_EQ(ReadFile(Log).substr(0, ReadFile(Log).find('\t')), address);
    EXPECT_NE(ReadFile(Log).find("\t1\t0\t0\t1024\t720\t0\t0\t0\t"), std::string::npos) << ReadFile(Log);
    EXPECT_EQ(Opener->Next(), address);
    // The page the site gives for that address shows the run's report.
    httplib::Client client(Site->Address());
    client.set_read_timeout(10);
    // The client is already bound to the site's address, so only the path and query after it are
    // passed.
    auto page = client.Get(address.substr(Site->Address().size()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const std::string folder = RunFolder(job, run);
    if (std::filesystem::exists(folder + "MERX52.html")) {
        EXPECT_EQ(page->body, ReadFile(folder + "MERX52.html"));
    } else {
        // A run with its PDF only: the page embeds it, and the site gives the run's PDF.
        ASSERT_TRUE(std::filesystem::exists(folder + "MERX52.pdf"));
        const size_t src = page->body.find("src=\"ReportFile.aspx?");
        ASSERT_NE(src, std::string::npos) << page->body;
        // Skips the five characters of src=" and takes everything up to the closing quote.
        std::string file = page->body.substr(src + 5, page->body.find('"', src + 5) - src - 5);
        // Ampersands are escaped inside the HTML attribute, so a=1&amp;b=2 has to become a=1&b=2
        // before it can be requested.
        for (size_t at; (at = file.find("&amp;")) != std::string::npos;) file.replace(at, 5, "&");
        // The link is relative to the page, which lies in the Server folder.
        auto pdf = client.Get("/WebReport/Server/" + file);
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->status, 200);
        EXPECT_EQ(pdf->body, ReadFile(folder + "MERX52.pdf"));
    }
}

TEST_F(TRunModes, AWebReportSiteThatIsMissingOrDownIsReported) {
    if constexpr (!KrEdition90) GTEST_SKIP() << "the 7.0 edition has no web report";
    TfrmMerx52* form = Launched();
    // Down: a port that nobody serves any more.
    {
        // Starting a site and stopping it again yields a port that was free a moment ago, with no
        // need to guess one.
        StartSite();
        SetSiteAddress(Site->Address());
        Site.reset();
    }
    Click(form->btnWebDesign);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    // Searching backwards from position 0 tests for a prefix, so whatever the window adds after
    // this text does not matter.
    EXPECT_EQ(ErrorTexts()[0].rfind(Gb(u8"web报表网址配置不正确或无法访问！"), 0), 0u) << ErrorTexts()[0];
    EXPECT_TRUE(ReadFile(Log).empty()); // no browser
    EXPECT_EQ(form->ProgramKind(), "R");
    EXPECT_TRUE(form->btnWebDesign->Enabled());
    // Missing: no site row.
    HeadlessWidgetSet()->Reset();
    // The row is renamed, not deleted, so that it can be put back with its address. The window is
    // already open, so this is noticed only because it reads the row at the click.
    Exec("UPDATE CMSMA SET MA001 = 'GONE' WHERE MA001 = ''");
    Click(form->btnWebDesign);
    // Put back before the assertions: a failed ASSERT leaves the test at once, and later tests
    // need this row.
    Exec("UPDATE CMSMA SET MA001 = '' WHERE MA001 = 'GONE'");
    ASSERT_EQ(ErrorTexts().size(), 2u);
    EXPECT_EQ(ErrorTexts()[0], "WebReportSiteUrl not Exists, Please Check the table WebReportConfig");
    EXPECT_EQ(ErrorTexts()[1], Gb(u8"开启报表失败! "));
    EXPECT_TRUE(form->btnWebDesign->Enabled());
}

TEST_F(TRunModes, AFailedRegistrationIsToldAndTheDesignerGoesOn) {
    ServerFails = true;
    TfrmMerx52* form = Launched();
    Click(form->btnDesign);
    EXPECT_NE(form->MessageCodes().find("E;000013;disk full"), AnsiString::npos) << form->MessageCodes();
    EXPECT_EQ(form->JobResultCode(), jrNone);
    // The server's reason, then the queue manager, which knows no run "ERROR".
    ASSERT_EQ(ErrorTexts().size(), 2u) << form->MessageTexts();
    EXPECT_NE(ErrorTexts()[0].find("disk full"), AnsiString::npos) << ErrorTexts()[0];
    EXPECT_EQ(ErrorTexts()[1], Gb(u8"开启报表失败! "));
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_TRUE(form->btnDesign->Enabled());
}

TEST_F(TRunModes, ARunRequestOfModeThreeOpensTheDesignerAndCloses) {
    ServerFails = true;
    TfrmMerx52* form = Launched();
    // The failing server makes the designer visible in a test without a viewer: it leaves the same
    // two errors as a click on the design button, the second one from the attempt to open the
    // report.
    form->RunCommand(3);
    ASSERT_EQ(ErrorTexts().size(), 2u);
    EXPECT_EQ(ErrorTexts()[1], Gb(u8"开启报表失败! ")); // the designer failed to open
    // The window may already have been destroyed by its own posted message, so that is asked first
    // and Visible is read only if the form still exists. Either being gone or being hidden passes.
    EXPECT_FALSE(!FreedByPostedMessages(Form) && Form->Visible()) << "the window closes after the run request";
}

TEST_F(TRunModes, ARunRequestOfModeFourRunsTheDirectQueryAndCloses) {
    TfrmMerx52Probe* form = Launched();
    form->SetWantLog(false);
    form->RunCommand(4);
    // LocalRuns belongs to the form, so it is read before FreedByPostedMessages lets the posted
    // messages run.
    ASSERT_EQ(form->LocalRuns.size(), 1u);
    EXPECT_EQ(form->LocalRuns[0].RunNo, "0001");
    EXPECT_TRUE(ErrorTexts().empty()) << form->MessageTexts();
    EXPECT_FALSE(!FreedByPostedMessages(Form) && Form->Visible()) << "the window closes after the run request";
}

TEST_F(TRunModes, AServerAwayFromThisMachineLeavesOnlyTheWebReport) {
    TfrmMerx52* form = Launched();
    ASSERT_TRUE(form->LocalServer());
    // As after a launch against another machine: the start-up and the periodic toggle follow it.
    struct TRemote : TfrmMerx52Probe {
        static void Set(TfrmMerx52* f) { static_cast<TRemote*>(static_cast<TfrmBaseGene*>(f))->FLocalServer = false; }
    };
    TRemote::Set(form);
    // The button is a toggle: two clicks bring the window back to the mode it started in, with its
    // buttons set anew under the changed flag.
    Click(form->btnPeriod);
    Click(form->btnPeriod);
    EXPECT_FALSE(form->btnQuery->Enabled());
    EXPECT_FALSE(form->btnDesign->Enabled());
    // This button can be null, so it is checked only where the window has one.
    if (form->btnWebDesign) {
        EXPECT_TRUE(form->btnWebDesign->Enabled());
    }
}

TEST_F(TRunModes, AFailedLocalRunIsToldWithTheReason) {
    TfrmMerx52Probe* form = Launched();
    form->SetWantLog(false);
    form->LocalRunFails = true;
    Click(form->btnQuery);
    // One error and no more: the refusal text recorded by the probe is shown as the reason within
    // the same dialog.
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0].rfind(Gb(u8"产生报表失败! 原因: ") + "\r\n", 0), 0u) << ErrorTexts()[0];
    EXPECT_NE(ErrorTexts()[0].find("the library refused"), AnsiString::npos);
    EXPECT_TRUE(form->btnQuery->Enabled());
    ASSERT_EQ(form->LocalRuns.size(), 1u);
    EXPECT_EQ(form->LocalRuns[0].JobNo, ""); // no log wanted: no registered run
    EXPECT_EQ(form->LocalRuns[0].RunNo, "0001");
    // The designer stops there: no queue manager, no viewer.
    HeadlessWidgetSet()->Reset();
    Click(form->btnDesign);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(Viewer(), nullptr);
    // The last entry belongs to the design click, since the probe records a run even when it then
    // refuses it.
    EXPECT_EQ(form->LocalRuns.back().Kind, "R");
    if (form->btnWebDesign) {
        HeadlessWidgetSet()->Reset();
        Click(form->btnWebDesign);
        ASSERT_EQ(ErrorTexts().size(), 1u);
        // The kind is "CR" only during the run: the probe noted it at the call, while the window
        // itself reads "R" again afterwards, even though the run failed.
        EXPECT_EQ(form->LocalRuns.back().Kind, "CR"); // while the web report is produced
        EXPECT_EQ(form->ProgramKind(), "R");
        EXPECT_TRUE(form->btnWebDesign->Enabled());
    }
}

TEST_F(TRunModes, AQueueManagerThatCannotBeCreatedIsTold) {
    TfrmMerx52* form = Launched();
    // Registered after the launch, which still works because the window creates the queue manager
    // at the click. A factory that gives null makes that creation fail.
    RegisterComServer("QueueManagerC.Class1", []() -> IDispatch* { return nullptr; });
    Click(form->btnDesign);
    // The library's object again for whatever runs next.
    RegisterComServer("QueueManagerC.Class1", [] {
        static auto create = reinterpret_cast<TKrCreateObject>(
            GetProcAddress(LoadLibrary(AnsiString(KR_BINARY_DIR) + "/bin/QueueManagerC.dll"), "KrCreateObject"));
        return create("QueueManagerC.Class1");
    });
    ASSERT_EQ(ErrorTexts().size(), 1u) << form->MessageTexts();
    EXPECT_EQ(ErrorTexts()[0], Gb(u8"启动队列管理员失败! "));
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_EQ(form->JobResultCode(), jrSubmitted); // the run was registered all the same
}

} // namespace
