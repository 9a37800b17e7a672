/*
 * Ties the controls of the option window to the state that turns a job into a periodic one. The
 * Down state of btnPeriod is the switch: while it is down, pgOptionChange rebuilds the cycle and
 * BuildJob adds a schedule and date rules to the base's job. The radio handlers note which fields
 * each choice needs, and UpdateRequired composes those notes into one declaration. The date-rule
 * handlers pass their events on to a single TDateRuleEditor, while BuildJob takes the rule lines
 * from FDateRules. Order matters: BuildCycle has to run before Schedule, which uses FCycle as it
 * stands.
 */
#pragma once
// TfrmBaseOpt: the job-options layer of the option window. It adds when the job runs (queue, at
// once, at a time), the completion notice, the periodic page with its schedule and date rules,
// and the submission of the job description to the report object of the application server.
#include <memory>

#include "controls/BitCheckBox.h"
#include "controls/KrEdits.h"
#include "controls/KrRadio.h"
#include "framework/BaseGene.h"
#include "jobs/DateRules.h"
#include "platform/vcl/Spin.h"

class TfrmBaseOpt : public TfrmBaseGene {
    KR_CLASS(TfrmBaseOpt, TfrmBaseGene)
public:
    using TfrmBaseGene::TfrmBaseGene;
    ~TfrmBaseOpt() override;
    void AfterConstruction() override;

    // The system page.
    TGroupBox* grpGenTime = nullptr;
    TKrRadioButton* rdoRealTime = nullptr;
    TKrRadioButton* rdoQueue = nullptr;
    TKrRadioButton* rdoExceptTime = nullptr;
    TPanel* pnlTime = nullptr;
    TMaskEdit* edDate = nullptr;
    TF2Button* btnDate = nullptr;
    TSpinEdit* edHour = nullptr;
    TSpinEdit* edMin = nullptr;
    TSpinEdit* edSec = nullptr;
    TLabel* lblHour = nullptr;
    TLabel* lblMin = nullptr;
    TLabel* lblSec = nullptr;
    TBitCheckBox* chkNotify = nullptr;
    TF2Button* btnNotify = nullptr;
    // 7.0: how the notice is given.
    TGroupBox* grpNotifyWay = nullptr;
    TBitCheckBox* chkShowMessage = nullptr;
    TBitCheckBox* chkBBCall = nullptr;
    // The button bar.
    TSpeedButton* btnPeriod = nullptr;
    TSpeedButton* btnSpd = nullptr;
    TPopupMenu* pmOKExit = nullptr;
    TMenuItem* miOKExit = nullptr;
    TMenuItem* miOKNoExit = nullptr;
    // The periodic page.
    TTabSheet* tsPeriodOption = nullptr;
    TSpinEdit* sePeriodHour = nullptr;
    TSpinEdit* sePeriodMin = nullptr;
    TGroupBox* gbCycleStyle = nullptr;
    TKrRadioButton* rdoEveryday = nullptr;
    TKrRadioButton* rdoEveryWeek = nullptr;
    TKrRadioButton* rdoEveryMonth = nullptr;
    TKrRadioButton* rbEveryHour = nullptr;
    // The cycle panels take turns: the click handler of a cycle radio shows one and hides the
    // other three. The first opening of the page moves the others onto the place of pnDay, so
    // pnDay sets the position for the week and month panels.
    TPanel* pnDay = nullptr;
    TKrSpinEdit* meDay = nullptr;
    TPanel* pnWeek = nullptr;
    TSpinEdit* meWeek = nullptr;
    TComboBox* cboDayofWeek = nullptr;
    TPanel* pnMonth = nullptr;
    TKrRadioButton* rdomonth_1 = nullptr;
    TSpinEdit* meMonth_M1 = nullptr;
    TSpinEdit* meMonth_D = nullptr;
    TKrRadioButton* rdomonth_2 = nullptr;
    TSpinEdit* meMonth_M2 = nullptr;
    TComboBox* cbo1Month_M2 = nullptr;
    TComboBox* cbo2Month_M2 = nullptr;
    TPanel* pnEveryHour = nullptr;
    TEdit* edEveryHour = nullptr; // a plain edit: the labelled one is not in the 7.0 build
    TGroupBox* gbCycleRang = nullptr;
    TLabel* lblStartDate = nullptr;
    TMaskEdit* meStartDate = nullptr;
    TF2Button* btnStartDate = nullptr;
    // Schedule does not test this button: when neither rbCycleRang_2 nor rbCycleRang_3 is checked,
    // the range is sent without an end.
    TKrRadioButton* rbCycleRang_1 = nullptr;
    TKrRadioButton* rbCycleRang_2 = nullptr;
    TSpinEdit* meCycleRang_2 = nullptr;
    TKrRadioButton* rbCycleRang_3 = nullptr;
    TMaskEdit* meEndDate = nullptr;
    TF2Button* btnEndDate = nullptr;
    TGroupBox* gbDynamicFields = nullptr;
    // Entry i belongs to line i of FDateRules. BuildJob counts the entries here and reads that
    // many lines there, so the two must stay in step.
    TComboBox* cbocondition = nullptr;
    TPanel* pnEdit = nullptr;
    TBitCheckBox* edChangeDate = nullptr;
    TSpinEdit* seDay1 = nullptr;
    TComboBox* cboDay1 = nullptr;
    TComboBox* cboDay2 = nullptr;
    TSpinEdit* seDay2 = nullptr;
    TPanel* pnSp = nullptr;
    TBitCheckBox* spChangeDate_B = nullptr;
    TSpinEdit* seDay_B1 = nullptr;
    TComboBox* cboDay_B1 = nullptr;
    TComboBox* cboDay_B2 = nullptr;
    TSpinEdit* seDay_B2 = nullptr;
    TBitCheckBox* spChangeDate_E = nullptr;
    TSpinEdit* seDay_E1 = nullptr;
    TComboBox* cboDay_E1 = nullptr;
    TComboBox* cboDay_E2 = nullptr;
    TSpinEdit* seDay_E2 = nullptr;

    // ---- Overrides of the base's hooks --------------------------------------------------
    void ArrangeSystemPage() override;
    bool BuildJob() override;
    void InitProgram() override;
    void SetRequiredFields(const AnsiString& declaration) override;
    bool InitFromLaunchParams(const Variant& params) override;
    bool FillEnvironment(Variant& env, int count) override;
    void RightsApplied() override;
    void ConfigureConnection(TSocketConnection* connection) override;
    void F2Key(Word key, TWinControl* control) override;

    // ---- Its own, in their order --------------------------------------------------------
    virtual void LoadRights();
    // Fills the lists and conditions on the first call. Later calls re-run the handler of the
    // checked cycle instead, which keeps what the user chose.
    virtual void PreparePeriodPage();
    virtual void BuildCycle();
    virtual void StoreDateRule();
    virtual void CollectSchemeFields();

    static void ComputerName(AnsiString& name);

    // ---- State --------------------------------------------------------------------------
    int SqlType() const { return FSqlType; }
    // The list stays owned by the form: callers must not delete it or keep the pointer longer than
    // the form lives.
    TStringList* DateRules() const { return FDateRules.get(); }
    const AnsiString& ProgramRequired() const { return FProgramRequired; }
    const AnsiString& TimedRequired() const { return FTimedRequired; }
    const AnsiString& CycleRequired() const { return FCycleRequired; }
    const AnsiString& RangeRequired() const { return FRangeRequired; }
    const Variant& Cycle() const { return FCycle; }
    // Reads through FRules without a null test, so it may be called only once the rule editor
    // exists. The same holds for RuleEditor.
    bool RuleEditing() const { return FRules->RuleEditing; }
    bool PeriodPagePending() const { return FPeriodPagePending; }
    const AnsiString& FirstRunDate() const { return FFirstRunDate; }
    bool ExitAfterSubmit() const { return FExitAfterSubmit; }
    const AnsiString& RecipientXml() const { return FRecipientXml; }
    const AnsiString& PortalAddress() const { return FPortalAddress; }
    const AnsiString& PortalEnabled() const { return FPortalEnabled; }
    const AnsiString& SchemeFields() const { return FSchemeFields; }
    // The date-field list the scheme dialog offers (the program's, then the framework's four).
    TDateRuleEditor& RuleEditor() { return *FRules; }

    // ---- Events of the form description -------------------------------------------------
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormDestroy(TObject* sender);
    void btnCancelClick(TObject* sender);
    void btnInsertClick(TObject* sender);
    void pgOptionChange(TObject* sender);
    void btnOkClick(TObject* sender);
    void rdoQueueClick(TObject* sender);
    void rdoExceptTimeClick(TObject* sender);
    void chkNotifyClick(TObject* sender);
    void btnNotifyClick(TObject* sender);
    void btnSpdClick(TObject* sender);
    void miOKExitClick(TObject* sender);
    void miOKNoExitClick(TObject* sender);
    void btnPeriodClick(TObject* sender);
    void tsPeriodOptionShow(TObject* sender);
    void rdoEverydayClick(TObject* sender);
    void rdoEveryWeekClick(TObject* sender);
    void rdoEveryMonthClick(TObject* sender);
    void rbEveryHourClick(TObject* sender);
    void rdomonth_1Click(TObject* sender);
    void rdomonth_2Click(TObject* sender);
    void rbCycleRang_1Click(TObject* sender);
    void rbCycleRang_2Click(TObject* sender);
    void rbCycleRang_3Click(TObject* sender);
    void meCycleRang_2Change(TObject* sender);
    void meEndDateChange(TObject* sender);
    void meEndDateExit(TObject* sender);
    void meDayExit(TObject* sender);
    void meMonth_DExit(TObject* sender);
    void sePeriodHourExit(TObject* sender);
    void seDay_B1Exit(TObject* sender);
    void edEveryHourExit(TObject* sender);
    void edEveryHourKeyPress(TObject* sender, char& key);
    void cboconditionChange(TObject* sender);
    void edChangeDateClick(TObject* sender);
    void spChangeDate_BClick(TObject* sender);
    void spChangeDate_EClick(TObject* sender);
    void cboDay2Change(TObject* sender);
    void cboDay_B2Change(TObject* sender);
    void cboDay_E2Change(TObject* sender);
    void seDay1Change(TObject* sender);
    void seDay_B1Change(TObject* sender);
    void seDay1Enter(TObject* sender);
    void seDay_B1Enter(TObject* sender);

protected:
    // Composes the form's required fields (the program's only when withProgram) and applies them.
    void UpdateRequired(bool withProgram);
    // The schedule element of a periodic job.
    Variant Schedule();
    // The stored text "YYYYMMDD" of a date field; empty for a blank one.
    AnsiString StoredDate(TMaskEdit* edit);
    // Protected, unlike the rest of the state, so a derived class that overrides
    // CollectSchemeFields can set it directly.
    AnsiString FSchemeFields;

private:
    int FSqlType = 0;
    // Declared before FRules on purpose of lifetime: members are destroyed in reverse order, so
    // the rule editor goes first and the list after it.
    std::unique_ptr<TStringList> FDateRules;
    // Parts of the required-field declaration, as comma-separated control names. They are kept
    // apart so that a new cycle or range replaces its own part and leaves the program's fields
    // alone.
    AnsiString FProgramRequired, FTimedRequired, FCycleRequired, FRangeRequired;
    // Two elements: the kind, 0 to 3 for day, week, month and hour, then the parameters of that
    // kind.
    Variant FCycle;
    bool FOwnUpdate = false;
    // While true, the next PreparePeriodPage does the one-time filling. It is cleared there even
    // when the filling fails, so that is not tried twice.
    bool FPeriodPagePending = false;
    AnsiString FFirstRunDate;
    bool FExitAfterSubmit = true;
    AnsiString FRecipientXml, FPortalAddress, FPortalEnabled;
    std::unique_ptr<TDateRuleEditor> FRules;
};
