#pragma once
// The job-options window as a program window of MERX52 (frmMerx52) with one date condition and one
// range condition of its own, launched against the work-center manager and the application server
// of a demo installation; the jobs it submits are read back from the server's store.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "controls/SelectPanel.h"
#include "jobs/BaseOpt.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/UserInput.h"
#include "platform/win/CodePage.h"
#include "runtime/SchedraIni.h"
#include "suite/data/DemoInstall.h"
#include "tests/DemoInstallation.h"
#include "suite/store/Store.h"
#include "tests/FormTest.h"
#include "tests/suite/appserver/AppServerProcess.h"

class TfrmOptProbe : public TfrmBaseOpt {
    KR_CLASS(TfrmOptProbe, TfrmBaseOpt)
public:
    using TfrmBaseOpt::TfrmBaseOpt;
    void AfterConstruction() override {
        TfrmBaseOpt::AfterConstruction();
        SetName("frmMerx52");
        edFrom = NewComponent<TMaskEdit>(this);
        edFrom->SetName("edFrom");
        edFrom->SetParent(tsOption1);
        edFrom->SetTabOrder(0);
        edFrom->SetText("");
        spRange = NewComponent<TSelectPanel>(this);
        spRange->SetName("spRange");
        spRange->SetParent(tsOption1);
        spRange->SetCaption("区间");
        spRange->SetTabOrder(1);
        edMonth = NewComponent<TMaskEdit>(this);
        edMonth->SetName("edMonth");
        edMonth->SetParent(tsOption1);
        edMonth->SetTabOrder(3);
        edMonth->SetText("");
        cboKind = NewComponent<TComboBox>(this);
        cboKind->SetName("cboKind");
        cboKind->SetParent(tsOption1);
        cboKind->SetTabOrder(2);
    }
    void InitProgram() override {
        TfrmBaseOpt::InitProgram();
        AddConditions(3);
        SetDateFields("edFrom,spRange," + DateFields());
        SetYearMonthFields("edMonth");
        if (!ProgramRequiredFields.empty()) SetRequiredFields(ProgramRequiredFields);
    }
    bool FillConditionTexts(Variant& texts, int lastIndex) override {
        texts[1] = VarArrayOf({FromCaption, "edFrom"});
        texts[2] = VarArrayOf({"range", RangeCaptionName});
        texts[3] = VarArrayOf({"month", "edMonth"});
        return TfrmBaseOpt::FillConditionTexts(texts, lastIndex);
    }
    bool FillConditionInfo(Variant& infos, int lastIndex) override {
        infos[1] = NormaliseDate(edFrom->Text());
        infos[2] = VarArrayOf({"D", RangeBegin, RangeEnd});
        infos[3] = NormaliseYearMonth(edMonth->Text());
        return TfrmBaseOpt::FillConditionInfo(infos, lastIndex);
    }
    void ConfigureConnection(TSocketConnection* connection) override {
        TfrmBaseOpt::ConfigureConnection(connection);
        if (!TestServerName.empty())
            connection->SetServerName(TestServerName);
        else if (DaemonPort) {
            connection->SetHost("localhost");
            connection->SetPort(DaemonPort);
        }
    }
    AnsiString TestServerName; // an in-process object in place of the application server
    int DaemonPort = 0;        // the application server over loopback
    TMaskEdit* edFrom = nullptr;
    TSelectPanel* spRange = nullptr;
    TMaskEdit* edMonth = nullptr;
    TComboBox* cboKind = nullptr;
    AnsiString ProgramRequiredFields; // the program's own, declared when it initialises
    AnsiString RangeCaptionName = "spRange"; // the control the range condition's caption names
    int Stores = 0;
    void StoreDateRule() override {
        ++Stores;
        TfrmBaseOpt::StoreDateRule();
    }
    AnsiString FromCaption = "from";
    AnsiString RangeBegin = "20240101", RangeEnd = "20240131";
};

class TJobOptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LayOutTestDemo("kr-jobopt", Folder);
        if (HasFatalFailure()) return;
        const TStoreConfig db = TStoreConfig::FromServerIni(TSchedraIniS());
        Store = TStore::Open(db);
        Daemon = std::make_unique<TAppServerProcess>(NewTestFolder("krapp"), db);
        ASSERT_TRUE(Daemon->Start()) << Daemon->Output();
    }
    static void TearDownTestSuite() {
        if (Daemon) EXPECT_EQ(Daemon->Stop(), 0);
        Daemon.reset();
        Store.reset();
        std::filesystem::remove_all(Folder);
    }
    void SetUp() override { HeadlessWidgetSet()->Reset(); }
    void TearDown() override {
        Form.reset();
        Application->ProcessMessages();
        HeadlessWidgetSet()->Reset();
    }
    // A window of MERX52C.dll for the demo company, connected to the application server over
    // loopback unless another server object is given.
    TfrmOptProbe* Launched(const AnsiString& serverName = "", const AnsiString& required = "") {
        auto* form = NewComponent<TfrmOptProbe>(nullptr);
        Form.reset(form);
        form->ProgramRequiredFields = required;
        form->SetModulePath("/opt/krv/MERX52C.dll");
        form->SetManager(CreateOleObject("VexaWorkCenter.Manager"));
        form->TestServerName = serverName;
        form->DaemonPort = Daemon->Port();
        EXPECT_TRUE(form->InitFromLaunchParams(VarArrayOf({"U01", "KRV", "KRV", 0, "extra"}))) << form->MessageTexts();
        form->Show();
        form->edPrintDate->SetText("2024/05/06");
        return form;
    }
    // The window freed itself through its posted close; the fixture lets go of it.
    bool Closed() { return FreedByPostedMessages(Form); }
    static int Jobs() {
        return Store->Run([](TStoreSession& s) { return s.Query("SELECT COUNT(*) FROM jobs")[0][0].AsInteger(); });
    }
    // The job description the server stored under number, as it was sent.
    static Variant StoredJob(const AnsiString& number) {
        return ::StoredJob(*Store, number);
    }
    static std::vector<TShownModal> Dialogs() {
        return ShownMessageDialogs();
    }
    static AnsiString Gb(const char16_t* text) { return WideCharToMultiByte(936, text); }
    static inline std::string Folder;
    static inline std::shared_ptr<TStore> Store;
    static inline std::unique_ptr<TAppServerProcess> Daemon;
    TOwned<TfrmOptProbe> Form;
};
