/*
 * Runs the MERX52 window against one demo installation per test suite, whose folder and store are
 * static and so shared by the suite's tests. A probe subclass lets a test swap the application
 * server, force the free-format kind or make local runs fail, and records the local runs asked
 * for. Launched builds the window, sets those switches before the launch parameters go in, and
 * hands back a form that the fixture owns. Tests then click or run commands and judge by the
 * message dialogs recorded in the headless widget set, which is reset around each test.
 */
#pragma once
// The MERX52 window against the demo installation: the real work-center manager, the application
// server object in process ("127.0.0.1"), the program's server library, and the queue manager and
// browser objects named by the installation's registry.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/UserInput.h"
#include "platform/win/CodePage.h"
#include "reports/Merx52.h"
#include "runtime/SchedraIni.h"
#include "suite/data/DemoInstall.h"
#include "tests/DemoInstallation.h"
#include "suite/store/Store.h"
#include "tests/FormTest.h"

// The window, with the application server object replaceable.
class TfrmMerx52Probe : public TfrmMerx52 {
    KR_CLASS(TfrmMerx52Probe, TfrmMerx52)
public:
    using TfrmMerx52::TfrmMerx52;
    void ConfigureConnection(TSocketConnection* connection) override {
        TfrmMerx52::ConfigureConnection(connection);
        // The base configuration runs first, so a test's object replaces the one it chose; an
        // empty TestServer leaves that choice alone.
        if (!TestServer.IsEmpty()) connection->SetAppServer(TestServer);
    }
    void InitProgram() override {
        TfrmMerx52::InitProgram();
        // Set after the base start-up, so "F" wins over a kind chosen there.
        if (FreeFormat) SetProgramKind("F");
    }
    bool RunJobLocally(const AnsiString& jobNo, const AnsiString& programCode, const AnsiString& extName,
                       const AnsiString& companyID, const AnsiString& userID, const AnsiString& serverProgID,
                       const AnsiString& programKind, const AnsiString& dbName, const Variant& values, int mode,
                       const AnsiString& runNo) override {
        // Recorded before the failure switch is looked at, so a refused run shows up in LocalRuns
        // too.
        LocalRuns.push_back({jobNo, programKind, runNo});
        if (LocalRunFails) {
            RecordError("the library refused");
            return false;
        }
        return TfrmMerx52::RunJobLocally(jobNo, programCode, extName, companyID, userID, serverProgID, programKind,
                                         dbName, values, mode, runNo);
    }
    Variant TestServer;
    bool FreeFormat = false;   // declares a free-format report before the launch
    bool LocalRunFails = false;
    struct TLocalRun {
        AnsiString JobNo, Kind, RunNo;
    };
    std::vector<TLocalRun> LocalRuns;
};

inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
// Built-in texts of the window are GB2312 bytes.
inline AnsiString Gb(const char8_t* text) { return Utf8ToAnsi(U8(text)); }

class TReportFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LayOutTestDemo("kr-reports", Folder);
        // A fatal failure in LayOutTestDemo only leaves that function; without this check the
        // store would be opened on a half-built installation.
        if (HasFatalFailure()) return;
        Store = TStore::Open(TStoreConfig::FromServerIni(TSchedraIniS()));
    }
    static void TearDownTestSuite() {
        Store.reset();
        // The in-process server's job runner may still be writing a report into the folder.
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(Folder, ignored);
    }
    void SetUp() override { HeadlessWidgetSet()->Reset(); }
    void TearDown() override {
        Form.reset();
        // Counts down because freeing a form takes it out of Screen's list: going up with viewers
        // at 1 and 2, freeing 1 would move the other to 1 and skip it.
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (Screen->Forms(i)->ClassName() == "TfrmReportViewer") Screen->Forms(i)->Free();
        Application->ProcessMessages();
        HeadlessWidgetSet()->Reset();
    }
    TfrmMerx52Probe* Launched(const Variant& server = Variant(), bool freeFormat = false) {
        auto* form = NewComponent<TfrmMerx52Probe>(nullptr);
        Form.reset(form);
        form->FreeFormat = freeFormat;
        form->SetModulePath("/opt/krv/MERX52C.dll");
        form->SetManager(CreateOleObject("VexaWorkCenter.Manager"));
        form->TestServer = server;
        // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed
        // launch the test still gets its form.
        EXPECT_TRUE(form->InitFromLaunchParams(VarArrayOf({"U01", "KRV", "KRV", 0, "extra"}))) << form->MessageTexts();
        form->Show();
        form->edPrintDate->SetText("2024/05/06");
        return form;
    }
    static void Exec(const AnsiString& sql, const TStoreParams& params = {}) {
        Store->Run([&](TStoreSession& s) { s.Exec(sql, params); });
    }
    static Variant StoredJob(const AnsiString& number) {
        // The leading :: is needed because this member hides the free function of the same name.
        return ::StoredJob(*Store, number);
    }
    static std::vector<TShownModal> Dialogs() {
        return ShownMessageDialogs();
    }
    static std::string OutputFolder() { return Folder + "/installation/Server/Output/"; }
    static inline std::string Folder;
    static inline std::shared_ptr<TStore> Store;
    TOwned<TfrmMerx52Probe> Form;
};
