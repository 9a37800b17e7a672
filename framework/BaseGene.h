#pragma once
// TfrmBaseGene: the generic option window every program window descends from. It owns the shared
// layout (the scheme pane, the option pages, OK and Cancel), takes the host's launch parameters,
// assembles the job description, shows the coded messages of the suite's catalogue, and checks
// date and required fields. Descendants override the virtual hooks below, in their order, and
// never replace the skeleton.
#include <unordered_map>

#include "controls/DBLabel.h"
#include "controls/ExtPageControl.h"
#include "controls/GlyphButtons.h"
#include "framework/DateText.h"
#include "framework/KRForm.h"
#include "framework/PublishedClasses.h"
#include "platform/db/DBClient.h"
#include "platform/midas/SConnect.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/ToolBar.h"
#include "Edition.h"
#include "runtime/JobResult.h"

class TSelectPanel;

// The nearest selection panel around control (control itself included); nullptr when none.
TSelectPanel* OwningSelectPanel(TControl* control);

// Gives control the focus when it, and the window it is on, can take it; false otherwise.
bool FocusWhenPossible(TWinControl* control);

// Whether name is one of the items of a comma-separated list of control names (trimmed, without
// regard to case, as components are found by name): a name that is only a part of an item's name
// is not in the list.
bool InNameList(const AnsiString& name, const AnsiString& list);

// The pale yellow of required fields.
constexpr TColor RequiredColour = static_cast<TColor>(0xAFFFFF);

class TfrmBaseGene : public TKRForm {
    KR_CLASS(TfrmBaseGene, TKRForm)
public:
    using TKRForm::TKRForm;
    ~TfrmBaseGene() override;
    void AfterConstruction() override;

    TPanel* pnlCondition = nullptr;
    TLabel* lblCondition = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* btnInsert = nullptr;
    TToolButton* btnOpen = nullptr;
    TToolButton* btnDelete = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TListView* lstCondition = nullptr;
    TSplitter* Splitter1 = nullptr;
    TExtPageControl* pgOption = nullptr;
    TTabSheet* tsOption1 = nullptr;
    TTabSheet* tsOption2 = nullptr;
    TDBLabel* lblToday = nullptr;
    TMaskEdit* edPrintDate = nullptr;
    TF2Button* btnPrintDate = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;
    TClientDataSet* ClientDataSet1 = nullptr;
    TPopupMenu* muOperation = nullptr;
    TMenuItem* miOpen = nullptr;
    TMenuItem* miDelete = nullptr;
    TPopupMenu* mnList = nullptr;
    TMenuItem* miViewIcon = nullptr;
    TMenuItem* miViewSmallIcon = nullptr;
    TMenuItem* miViewList = nullptr;
    TMenuItem* miViewReport = nullptr;
    TImageList* ImageList1 = nullptr;
    TImageList* ImageList2 = nullptr;
    TSocketConnection* MainMidas = nullptr;
    TSimpleObjectBroker* ObjBroker = nullptr;

    // ---- The hooks, in their fixed order -------------------------------------------------
    // 1. The system page's layout, the first time it is shown.
    virtual void ArrangeSystemPage();
    // 2. Assembles and checks JobVariant; false: a message was shown and nothing may be sent.
    virtual bool BuildJob();
    // 3. The program's code, kind, environment and condition counts, date and required fields.
    virtual void InitProgram();
    // 4. Fills control from the phrase picker.
    virtual void ShowPhrase(TWinControl* control);
    // 5. "name;flag;part" entries separated by ","; undoes an earlier declaration first.
    virtual void SetRequiredFields(const AnsiString& declaration);
    // 6. A job run in the client.
    virtual bool RunJobLocally(const AnsiString& jobNo, const AnsiString& programCode, const AnsiString& extName,
                               const AnsiString& companyID, const AnsiString& userID,
                               const AnsiString& serverProgID, const AnsiString& programKind,
                               const AnsiString& dbName, const Variant& values, int mode,
                               const AnsiString& runNo);
#if KR_EDITION_NUMBER == 90
    // 7. Field labels and texts of the form's client data sets shown through the converter.
    virtual void PrepareDataSets();
#endif
    virtual void LoadEnvironment();
    // Takes the host's launch array once: false when the window took one before (its CompanyID
    // is set) or when initialising failed (the error is recorded).
    virtual bool InitFromLaunchParams(const Variant& params);
    virtual void SpareHook() {}
    // Elements 1..lastIndex are the program's condition values; the base writes the print date.
    virtual bool FillConditionInfo(Variant& infos, int lastIndex);
    // A run request without a list of named controls; true lets it run.
    virtual bool ApplyRequestValues(const Variant& values) { return false; }
    virtual void SpareHook2() {}
    // Elements 1..9 of the environment; descendants fill the later ones.
    virtual bool FillEnvironment(Variant& env, int count);
    // Elements 1..lastIndex are [caption, control name] of the program's conditions.
    virtual bool FillConditionTexts(Variant& texts, int lastIndex);
    virtual void RightsApplied() {}
    virtual void LookupData(const AnsiString& table, const AnsiString& code, const Variant& params,
                            const AnsiString& currentText, bool multi, Variant& result);
    // Must give the connection its server name; without one no connection is made.
    virtual void ConfigureConnection(TSocketConnection* connection) {}
    virtual bool SaveScheme(const AnsiString& propList, const AnsiString& name, bool replace);
    virtual bool LoadScheme(const AnsiString& propList, const AnsiString& values);
    virtual bool LoadSchemeList();
    virtual bool AfterSchemeOpened() { return true; }
    // A run request with a mode above 2.
    virtual bool RunCommand(int mode) { return true; }
    virtual void BeforeSchemeValue(TControl* control, const AnsiString& value) {}
    virtual void AfterSchemeValue(TControl* control, const AnsiString& value) {}

    // ---- Dynamic operations -------------------------------------------------------------
    // F2 (key 113) in control: focuses it; on edPrintDate the date picker replaces the text.
    virtual void F2Key(Word key, TWinControl* control);
    // Counter, Validator and the system information from the manager.
    virtual void CreateServiceObjects();
    // F2Window from the manager when FeatureFlags holds 4.
    virtual void CreateLookupObject();

    // ---- Identity and launch ------------------------------------------------------------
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
    void SetVersionStamp(const AnsiString& value) { FVersionStamp = value; }
    int ProductID() const { return FProductID; }
    bool WantLog() const { return FWantLog; }
    void SetWantLog(bool value) { FWantLog = value; }

    // ---- Job layout ---------------------------------------------------------------------
    int EnvCount() const { return FEnvCount; }
    int CondCount() const { return FCondCount; }
    int CondBase() const { return FCondBase; }
    // CondCount becomes count + CondBase unless CondBase is already below CondCount.
    void AddConditions(int count);
    const Variant& JobVariant() const { return FJobVariant; }

    // ---- Service objects ----------------------------------------------------------------
    const Variant& Manager() const { return FManager; }
    void SetManager(const Variant& manager) { FManager = manager; }
    const Variant& Counter() const { return FCounter; }
    const Variant& Validator() const { return FValidator; }
    const Variant& F2Window() const { return FF2Window; }
    const Variant& AppServer() const { return FAppServer; }
    // A system-information value (cached); the empty name reloads the cache from Counter.
    AnsiString SysInfo(const AnsiString& name);
    // A record of the validator's table (Query: QueryData, else CheckValue); false when none was
    // found, the validator is missing or the call failed.
    bool ValidatorCall(const AnsiString& table, const AnsiString& key, const Variant& params, Variant& result,
                       bool query);
#if KR_EDITION_NUMBER == 90
    // A field check through the validator: false with messageCode for ShowCodedMessage when no
    // record was found; value is the result's element index (the whole result when outside it).
    bool CheckByValidator(const Variant& table, const Variant& key, const Variant& params, Variant& value,
                          int index, const AnsiString& kind, AnsiString& messageCode);
    // The counter's named query; Unassigned without a counter.
    void CounterCall(const AnsiString& name, Variant& params, Variant& result);
#endif
    // F2 in a part of a selection panel: the lookup's rows go into the panel.
    void LookupIntoPanel(TWinControl* control, const AnsiString& table, const AnsiString& code,
                         const Variant& params, const AnsiString& currentText, bool allColumns);
    // The report object's GetPower answer.
    void StoreRights(const Variant& answer);
    const WideString& BaseLimitedText() const { return FBaseLimitedText; }
    bool LookupRight1() const { return FLookupRight1; }
    bool LookupRight2() const { return FLookupRight2; }
    // The application server's address from the client configuration; false when a message is
    // pending or reading failed.
    bool ConfigureServerAddress();
    bool LocalServer() const { return FLocalServer; }

    // ---- Condition schemes --------------------------------------------------------------
    // The date rules of the scheme being saved, fields separated by #3 (field 2 the control).
    TStringList* SchemeDateRules() const { return FDateRules.get(); }
    // Why the last SaveScheme failed: the server's answer (for display) or the error's text.
    const AnsiString& SchemeSaveError() const { return FSchemeSaveError; }
    // Error dialog "sFailedSave" followed by a line break and SchemeSaveError.
    void ShowSchemeSaveFailure();
    // The value list of a property list ("control.property;" entries), one CR LF line each.
    AnsiString SchemeValueList(const AnsiString& propList);
    void btnInsertClick(TObject* sender);
    void btnOpenClick(TObject* sender);
    void btnDeleteClick(TObject* sender);
    void lstConditionEdited(TObject* sender, TListItem* item, AnsiString& text);
    void ToolButton1Click(TObject* sender);
    void ViewIconExecute(TObject* sender);
    void ViewSmallIconExecute(TObject* sender);
    void ViewListExecute(TObject* sender);
    void ViewReportExecute(TObject* sender);

    // A TJobResultCode: jrNone, jrSubmitted or jrCancelled.
    int JobResultCode() const { return FJobResultCode; }
    void SetJobResultCode(int value) { FJobResultCode = value; }
    const Variant& JobResultValue() const { return FJobResultValue; }
    void SetJobResultValue(const Variant& value) { FJobResultValue = value; }

    const Variant& RunRequestData() const { return FRunRequestData; }
    bool RequestHasValues() const { return FRequestHasValues; }
    bool AutoRun() const { return FAutoRun; }
    bool ShowCompletion() const { return FShowCompletion; }
    // request is [flag, Data]; Data is [Mode, [HasValues, [Items, ValueList]]].
    void ApplyRunRequest(const Variant& request);

    // Controls in which Enter selects the next page.
    std::vector<TWinControl*>& PageEndControls() { return FPageEndControls; }
    bool SystemPageBuilt() const { return FSystemPageBuilt; }

    // ---- Messages -----------------------------------------------------------------------
    // The catalogue's text of (type letter, number), converted for display.
    void GetMessageText(const AnsiString& typeLetter, const AnsiString& number, AnsiString& text);
    // Fetches, formats with args and shows; empty buttons take the type letter's default.
    TModalResult ShowMessageByID(const AnsiString& typeLetter, const AnsiString& number,
                                 const std::vector<Variant>& args, TMsgDlgButtons buttons = {});
    // Records and shows a code such as "E;000038" (a "-" before the number records only); an
    // empty code empties the logs.
    void ShowCodedMessage(const AnsiString& code);
    // Records a free error text; an empty text empties the logs.
    void RecordError(const AnsiString& text);
    TModalResult ShowDialog(const AnsiString& text, TMsgDlgType kind, TMsgDlgButtons buttons);
    Variant ConvertUIText(const Variant& value) const { return KrConverter->NativeToUI(value); }
    Variant ConvertServerText(const Variant& value) const { return KrConverter->DBToUI(value); }
    Variant ConvertForServer(const Variant& value) const { return KrConverter->UIToDB(value); }
    const AnsiString& MessageCodes() const { return FMessageCodes; }
    const AnsiString& MessageTexts() const { return FMessageTexts; }
    TWinControl* LastFocused() const { return FLastFocused; }
    bool CheckingPageExit() const { return FCheckingPageExit; }

    // ---- Dates and required fields ------------------------------------------------------
    // "Sys001" as a number (1 when missing) and "Sys002" ("/" when empty), read on every use.
    int DateFormatCode();
    AnsiString DateSeparator();
    AnsiString DateMask();
    AnsiString YearMonthMask();
    AnsiString BlankDate();
    AnsiString BlankYearMonth();
    AnsiString NormaliseDate(const AnsiString& text);
    AnsiString NormaliseYearMonth(const AnsiString& text);
    // False for a control that is neither a selection panel nor an edit (a message box says so)
    // or, on leaving, for a date that does not exist: messageCode is then "E;000005".
    bool CheckDateField(TWinControl* control, bool entering, AnsiString& messageCode);
    bool CheckYearMonthField(TWinControl* control, bool entering, AnsiString& messageCode);
    // The same, the message code passed to ShowCodedMessage.
    bool CheckDate(TWinControl* control, bool entering);
    bool CheckYearMonth(TWinControl* control, bool entering);
    const AnsiString& DateFields() const { return FDateFields; }
    // Routes the named controls' enter and exit through the date checks.
    void SetDateFields(const AnsiString& list);
    const AnsiString& YearMonthFields() const { return FYearMonthFields; }
    void SetYearMonthFields(const AnsiString& list);
    const AnsiString& RequiredDecl() const { return FRequiredDecl; }
    // True when an empty required field was found (its message shown, it focused).
    bool CheckRequired(const AnsiString& declaration);
    // True when the control's text is what it shows empty.
    bool IsBlankControl(TControl* control);
    void SaveColours(TWinControl* container);
    void SaveColours(TWinControl* container, TPublishedClasses& withColour);
    void RestoreColours(TWinControl* container);
    // Runs control's (or its panel's) current exit handler as the page-change check does.
    void RunExitHandler(TWinControl* control, const AnsiString& eventName);
    // The date picker's answer in the user's style; text when nothing was chosen.
    AnsiString PickDate(const AnsiString& text);
    bool FieldCheckFailed() const { return FFieldCheckFailed; }
    void SetFieldCheckFailed(bool value) { FFieldCheckFailed = value; }

    const TNotifyEvent& OnDateFieldEnter() const { return FOnDateFieldEnter; }
    const TNotifyEvent& OnDateFieldExit() const { return FOnDateFieldExit; }
    const TNotifyEvent& OnRequiredExit() const { return FOnRequiredExit; }
    void DateFieldEnter(TObject* sender);
    void DateFieldExit(TObject* sender);
    void RequiredExit(TObject* sender);

    // ---- Events of the form description -------------------------------------------------
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormDestroy(TObject* sender);
    void FormResize(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyPress(TObject* sender, char& key);
    void pgOptionChange(TObject* sender);
    void pgOptionChanging(TObject* sender, bool& allowChange);
    void tsOption2Show(TObject* sender);
    void btnOkClick(TObject* sender) {}
    void btnCancelClick(TObject* sender);

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Notification(TComponent* component, TOperation operation) override;

    // The program's identity, which the layers above complete (title, company, kind).
    AnsiString FProgramCode, FProgramName, FProgramCaption, FServerProgID, FProgramKind, FCompanyName;
    int FEnvCount = 0, FCondCount = 0, FCondBase = 0;
    std::vector<Byte> FFeatureFlags;
    Variant FJobVariant;
    bool FLocalServer = false;
    bool FInConditionFill = false;

private:
    // The lists, saved handlers and service objects of one launch, emptied again.
    void ReleaseSessionState();
    bool RequestValuesFit(const Variant& items);
    // The application server object, in process for "127.0.0.1"; false on failure (recorded).
    bool ConnectAppServer();
    void ReadEnvironmentVersion();
    void ReadProgramMaster();
    bool LocateServerLibrary(TStrings* paths, const AnsiString& programCode, AnsiString& library);
    AnsiString SchemeDateValue(TComponent* control, bool panel, int& ruleIndex);
    void SetViewStyle(TViewStyle style, TMenuItem* item);
    // [name converted for the server, UserID, ProgramCode].
    Variant SchemeKey(const AnsiString& name);
    void Dispatch(TWinControl* control, const AnsiString& eventName);
    void ShowF1Help();
    void EnterKey(char& key);
    void HookButtons();
    void UnhookButtons();
    void RestoreDateHandlers(const AnsiString& list);
    // Calls the remembered half-pair of control's event, when there is one.
    bool CallSaved(TStringList& saved, TComponent* control, const AnsiString& eventName);
    void Remember(TStringList& saved, TComponent* control, const AnsiString& eventName);

    AnsiString FUserID, FCompanyID, FDbName;
    HWND FHostWindow = 0;
    Variant FLaunchExtra;
    AnsiString FModulePath;
    bool FLibraryMode = false; // FModulePath names a library (".dll")
    AnsiString FVersionStamp;
    int FProductID = 3;
    bool FWantLog = false;
    Variant FManager, FCounter, FValidator, FF2Window, FAppServer;
    int FJobResultCode = jrNone;
    Variant FJobResultValue;
    Variant FRunRequestData;
    bool FRequestHasValues = true;
    bool FAutoRun = false;
    bool FShowCompletion = true;

    AnsiString FMessageCodes, FMessageTexts;
    TWinControl* FLastFocused = nullptr;
    bool FCheckingPageExit = false;

    AnsiString FDateFields, FYearMonthFields, FRequiredDecl;
    TStringList FSysInfoCache, FSavedDateHandlers, FSavedButtonHandlers;
    std::unordered_map<AnsiString, TColor> FSavedColours; // by the upper-case control key
    bool FFieldCheckFailed = false;
    TNotifyEvent FOnDateFieldEnter, FOnDateFieldExit, FOnRequiredExit;

    std::vector<TWinControl*> FPageEndControls;
    bool FSystemPageBuilt = false;
    std::unique_ptr<TStringList> FDateRules;
    AnsiString FSchemeSaveError;
    WideString FBaseLimitedText;
    bool FLookupRight1 = true, FLookupRight2 = true;
};
