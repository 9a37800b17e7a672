#pragma once
// TfrmBaseRpt: the report layer of the option window. It adds the outputs of the report job, the
// printed date order, page footers and sign-off lines, puts them into the job description, and
// offers three run modes besides the background job: the direct query, the report designer (the
// queue manager's report viewer) and the web report.
#include "controls/BitCheckBox.h"
#include "controls/DBLabel.h"
#include "jobs/BaseOpt.h"
#include "reports/RunningWin.h"

// Bits of GenKinds.
enum : Byte { gkReportFile = 1, gkHtml = 2, gkDirectPrint = 4 };

class TfrmBaseRpt : public TfrmBaseOpt {
    KR_CLASS(TfrmBaseRpt, TfrmBaseOpt)
public:
    using TfrmBaseOpt::TfrmBaseOpt;

    TDBLabel* lblDateType = nullptr;
    TComboBox* cboDateType = nullptr;
    TGroupBox* grpGenType = nullptr;
    TBitCheckBox* chkView = nullptr;
    TBitCheckBox* chkHTML = nullptr;
    TBitCheckBox* chkDirectPrint = nullptr;
    TGroupBox* grpNote = nullptr;
    TDBLabel* lblNoteID = nullptr;
    TDBLabel* lblNote1 = nullptr;
    TDBLabel* lblNote2 = nullptr;
    TDBLabel* lblNote3 = nullptr;
    TEdit* edNoteID = nullptr;
    TF2Button* btnNote = nullptr;
    TEdit* edNote1 = nullptr;
    TEdit* edNote2 = nullptr;
    TEdit* edNote3 = nullptr;
    TBitCheckBox* chkNoteEPPrint = nullptr;
    TGroupBox* grpSignIn = nullptr;
    TDBLabel* lblSignInID = nullptr;
    TDBLabel* lblSignIn1 = nullptr;
    TDBLabel* lblSignIn2 = nullptr;
    TDBLabel* lblSignIn3 = nullptr;
    TEdit* edSignInID = nullptr;
    TF2Button* btnSignIn = nullptr;
    TEdit* edSignIn1 = nullptr;
    TEdit* edSignIn2 = nullptr;
    TEdit* edSignIn3 = nullptr;
    TBitCheckBox* chkSignInEPPrint = nullptr;
    TBitBtn* btnQuery = nullptr;
    TBitBtn* btnDesign = nullptr;
    TBitBtn* btnWebDesign = nullptr; // nullptr in the 7.0 edition

    // ---- Fields -------------------------------------------------------------------------
    Byte GenKinds = gkReportFile;
    AnsiString ExtName;
    AnsiString ReportFont;
    int ReportFontSize = 0;
    int ReportWidth = 0;
    AnsiString LastCode;

    // ---- Hooks --------------------------------------------------------------------------
    void ArrangeSystemPage() override;
    void InitProgram() override;
    bool InitFromLaunchParams(const Variant& params) override;
    bool FillConditionInfo(Variant& infos, int lastIndex) override;
    void SpareHook2() override;
    bool FillEnvironment(Variant& env, int count) override;
    bool FillConditionTexts(Variant& texts, int lastIndex) override;
    bool RunCommand(int mode) override;
    void CollectSchemeFields() override;
    void F2Key(Word key, TWinControl* control) override;

    // ---- Events of the form description -------------------------------------------------
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void chkViewClick(TObject* sender);
    void edNoteIDEnter(TObject* sender);
    void edNoteIDExit(TObject* sender);
    void edSignInIDExit(TObject* sender);
    void btnQueryClick(TObject* sender);
    void btnDesignClick(TObject* sender);
    void btnWebDesignClick(TObject* sender);
    void btnPeriodClick(TObject* sender);

    void SetProgramKind(const AnsiString& kind) { FProgramKind = kind; }
    void SetCondBase(int value) { FCondBase = value; }
    // The address the last web report opened (or tried to); empty before.
    const AnsiString& WebReportAddress() const { return FWebReportAddress; }

protected:
    // The message of this layer: the language package's text, else the default.
    AnsiString RptText(const char* key, const AnsiString& defaultText);
    // Registers the run of the built job: the job number ("ERROR" when the call raised) and the
    // run number.
    void RegisterRun(AnsiString& jobNo, AnsiString& runNo);
    // RunJobLocally with this window's identity; false when it failed.
    bool RunLocally(const AnsiString& jobNo, const AnsiString& runNo);
    // RegisterRun, then, when the server gave a job number, the run produced here (as program kind
    // kind when not empty); a refused job shows the server's reason and goes on. False when
    // producing the run failed, after its reason was shown.
    bool RegisterAndRunLocally(AnsiString& jobNo, AnsiString& runNo, const AnsiString& kind);
    void ShowFailedReason(const AnsiString& defaultText);
    void UpdateStatus(const AnsiString& jobNo);
    // The "ADMMB" record of the program: the direct query off when its element 3 is "Y".
    void CheckDirectQuery();
    void LoadNoteDefaults();
    // Leaving a footer or sign-off code edit.
    void CheckCode(TEdit* code, TEdit* line1, TEdit* line2, TEdit* line3, const char* kind, const char* field);

private:
    AnsiString FWebReportAddress;
};
