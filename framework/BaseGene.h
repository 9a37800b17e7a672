#pragma once
// TfrmBaseGene: the generic option window every program window descends from. This part holds
// what the plug-in's controller drives: the launch parameters, run requests, the job result and
// the window's life.
#include "controls/DBLabel.h"
#include "controls/ExtPageControl.h"
#include "controls/GlyphButtons.h"
#include "framework/KRForm.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Mask.h"
#include "runtime/JobResult.h"

class TfrmBaseGene : public TKRForm {
    KR_CLASS(TfrmBaseGene, TKRForm)
public:
    using TKRForm::TKRForm;

    TPanel* pnlCondition = nullptr;
    TLabel* lblCondition = nullptr;
    TExtPageControl* pgOption = nullptr;
    TTabSheet* tsOption1 = nullptr;
    TTabSheet* tsOption2 = nullptr;
    TDBLabel* lblToday = nullptr;
    TMaskEdit* edPrintDate = nullptr;
    TF2Button* btnPrintDate = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;

    // Launch elements 0-4.
    const AnsiString& UserID() const { return FUserID; }
    const AnsiString& CompanyID() const { return FCompanyID; }
    const AnsiString& DbName() const { return FDbName; }
    HWND HostWindow() const { return FHostWindow; }
    const Variant& LaunchExtra() const { return FLaunchExtra; }

    const AnsiString& ModulePath() const { return FModulePath; }
    // In stand-alone mode the window initialises itself at once with a fixed test launch array.
    void SetModulePath(const AnsiString& path);
    // True when ModulePath is a library (".dll", any case); otherwise the program runs stand-alone.
    bool IsLibraryMode() const;
    // The library's file name without its extension and its last character ("MERX52C.dll" gives
    // "MERX52"); a stand-alone program drops two characters; never fewer than six characters.
    AnsiString ProgramCodeFromFile() const;

    const AnsiString& ProgramCode() const { return FProgramCode; }
    // ProgramCode in upper case and the server's ProgID derived from it.
    void SetProgramCode(const AnsiString& code);
    const AnsiString& ProgramName() const { return FProgramName; }
    const AnsiString& ProgramCaption() const { return FProgramCaption; }
    const AnsiString& ServerProgID() const { return FServerProgID; }
    const AnsiString& ProgramKind() const { return FProgramKind; }
    const AnsiString& CompanyName() const { return FCompanyName; }
    const AnsiString& VersionStamp() const { return FVersionStamp; }

    // The host's work-center manager (an automation object).
    const Variant& Manager() const { return FManager; }
    void SetManager(const Variant& manager) { FManager = manager; }

    // A TJobResultCode: jrNone, jrSubmitted or jrCancelled.
    int JobResultCode() const { return FJobResultCode; }
    void SetJobResultCode(int value) { FJobResultCode = value; }
    const Variant& JobResultValue() const { return FJobResultValue; }
    void SetJobResultValue(const Variant& value) { FJobResultValue = value; }

    const Variant& RunRequestData() const { return FRunRequestData; }
    bool RequestHasValues() const { return FRequestHasValues; }
    bool AutoRun() const { return FAutoRun; }
    bool ShowCompletion() const { return FShowCompletion; }

    // Takes the host's launch array once: false when the window took one before (its CompanyID
    // is set) or when initialising failed (the error is recorded).
    virtual bool InitFromLaunchParams(const Variant& params);
    // A run request without a list of named controls; true lets it run.
    virtual bool ApplyRequestValues(const Variant& values) { return false; }
    // A run request with a mode above 2.
    virtual bool RunCommand(int mode) { return true; }

    // request is [flag, Data]; Data is [Mode, [HasValues, [Items, ValueList]]].
    void ApplyRunRequest(const Variant& request);

    // Shows a coded message such as "E;000038" (type letter, number, optional arguments).
    void ShowCodedMessage(const AnsiString& code);
    // An empty text empties the message log.
    void RecordError(const AnsiString& text);
    const TStringList& MessageTexts() const { return FMessageTexts; }

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormDestroy(TObject* sender);
    void FormResize(TObject* sender);
    void btnCancelClick(TObject* sender);

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;

    // The program's identity, which the layers above complete (title, company, kind).
    AnsiString FProgramCode, FProgramName, FProgramCaption, FServerProgID, FProgramKind, FCompanyName;

private:
    bool RequestValuesFit(const Variant& items);

    AnsiString FUserID, FCompanyID, FDbName;
    HWND FHostWindow = 0;
    Variant FLaunchExtra;
    AnsiString FModulePath;
    AnsiString FVersionStamp;
    Variant FManager;
    int FJobResultCode = jrNone;
    Variant FJobResultValue;
    Variant FRunRequestData;
    bool FRequestHasValues = true;
    bool FAutoRun = false;
    bool FShowCompletion = true;
    TStringList FMessageTexts;
};
