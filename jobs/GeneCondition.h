#pragma once
// TfrmGeneCondition: names a condition scheme before it is saved and attaches a date rule to each
// date condition of the program; asks before an existing scheme of that name is replaced.
#include <memory>

#include "controls/DBLabel.h"
#include "framework/KRForm.h"
#include "jobs/DateRules.h"

class TfrmBaseGene;

class TfrmGeneCondition : public TKRForm {
    KR_CLASS(TfrmGeneCondition, TKRForm)
public:
    TfrmGeneCondition(TfrmBaseGene* owner, const AnsiString& dateFields, int frameworkCount);
    ~TfrmGeneCondition() override;
    void AfterConstruction() override;

    TDBLabel* lblCondition = nullptr;
    TEdit* edConName = nullptr;
    TGroupBox* gbDateFields = nullptr;
    TComboBox* cbodatecondition = nullptr;
    TPanel* pnEdit = nullptr;
    TBitCheckBox* edSetDate = nullptr;
    TSpinEdit* seSetDay1 = nullptr;
    TComboBox* cboSetDay1 = nullptr;
    TComboBox* cboSetDay2 = nullptr;
    TSpinEdit* seSetDay2 = nullptr;
    TPanel* pnSp = nullptr;
    TBitCheckBox* spDate_B = nullptr;
    TSpinEdit* seSetDay_B1 = nullptr;
    TComboBox* cboSetDay_B1 = nullptr;
    TComboBox* cboSetDay_B2 = nullptr;
    TSpinEdit* seSetDay_B2 = nullptr;
    TBitCheckBox* spDate_E = nullptr;
    TSpinEdit* seSetDay_E1 = nullptr;
    TComboBox* cboSetDay_E1 = nullptr;
    TComboBox* cboSetDay_E2 = nullptr;
    TSpinEdit* seSetDay_E2 = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    void SetDateEnv();
    bool RuleEditing() const { return FRules && FRules->RuleEditing; }
    bool Replace() const { return FReplace; }
    TDateRuleEditor& RuleEditor() { return *FRules; }

    void btnOkClick(TObject* sender);
    void FormKeyPress(TObject* sender, char& key);
    void cbodateconditionChange(TObject* sender);
    void edSetDateClick(TObject* sender);
    void spDate_BClick(TObject* sender);
    void spDate_EClick(TObject* sender);
    void cboSetDay2Change(TObject* sender);
    void cboSetDay_B2Change(TObject* sender);
    void cboSetDay_E2Change(TObject* sender);
    void seSetDay1Change(TObject* sender);
    void seSetDay_B1Change(TObject* sender);
    void cboSetDay1Change(TObject* sender);
    void seSetDay1Enter(TObject* sender);
    void seSetDay_B1Enter(TObject* sender);
    void seSetDay1Exit(TObject* sender);
    void seSetDay_B1Exit(TObject* sender);

private:
    TfrmBaseGene* FOwnerForm;
    AnsiString FDateFields;
    int FFrameworkCount;
    bool FReplace = false;
    std::unique_ptr<TDateRuleEditor> FRules;
};

// Shows the dialog for owner: [name as typed, the date-field list, replace answer]; three empty
// texts when it was cancelled.
Variant ShowGeneCondition(TfrmBaseGene* owner, const AnsiString& dateFields, int frameworkCount);
