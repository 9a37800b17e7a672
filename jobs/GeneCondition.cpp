/*
 * Runs the dialog that names a condition scheme and edits one date rule per date condition of the
 * owner form. AfterConstruction builds the rule editor over the form's controls, then SetDateEnv
 * fills the condition list and gives the editor the owner's own rule list to write to. The event
 * handlers mostly forward to that editor. ShowGeneCondition returns the name and the replace
 * answer, while the rules themselves stay in the owner's list.
 */
#include "jobs/GeneCondition.h"

#include "controls/SelectPanel.h"
#include "framework/BaseGene.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

// Local shorthands for the list below, undefined right after it so that such short names cannot
// affect later code.
#define F(name) KR_FIELD(TfrmGeneCondition, name)
#define M(name) KR_METHOD(TfrmGeneCondition, name)
KR_PUBLISH(TfrmGeneCondition, F(lblCondition), F(edConName), F(gbDateFields), F(cbodatecondition), F(pnEdit),
           F(edSetDate), F(seSetDay1), F(cboSetDay1), F(cboSetDay2), F(seSetDay2), F(pnSp), F(spDate_B),
           F(seSetDay_B1), F(cboSetDay_B1), F(cboSetDay_B2), F(seSetDay_B2), F(spDate_E), F(seSetDay_E1),
           F(cboSetDay_E1), F(cboSetDay_E2), F(seSetDay_E2), F(btnOk), F(btnCancel), M(btnOkClick),
           M(FormKeyPress), M(cbodateconditionChange), M(edSetDateClick), M(spDate_BClick), M(spDate_EClick),
           M(cboSetDay2Change), M(cboSetDay_B2Change), M(cboSetDay_E2Change), M(seSetDay1Change),
           M(seSetDay_B1Change), M(cboSetDay1Change), M(seSetDay1Enter), M(seSetDay_B1Enter), M(seSetDay1Exit),
           M(seSetDay_B1Exit));
#undef F
#undef M

namespace {
// The validator's check of a scheme name; a failing call counts as "no such scheme".
bool SchemeExists(TfrmBaseGene& owner, const AnsiString& name) {
    Variant result;
    return owner.ValidatorCall("GENES", "01", VarArrayOf({name, owner.UserID(), owner.ProgramCode()}),
                               result, false);
}
} // namespace

TfrmGeneCondition::TfrmGeneCondition(TfrmBaseGene* owner, const AnsiString& dateFields, int frameworkCount)
    : TKRForm(owner), FOwnerForm(owner), FDateFields(dateFields), FFrameworkCount(frameworkCount) {}

TfrmGeneCondition::~TfrmGeneCondition() = default;

void TfrmGeneCondition::AfterConstruction() {
    TKRForm::AfterConstruction();
    // The rows copy the control pointers, so the editor is built after the base call; a pointer
    // still null here would stay null in its row. SetDateEnv needs the editor and therefore comes
    // later.
    FRules = std::make_unique<TDateRuleEditor>(cbodatecondition, pnEdit, pnSp,
                                               TRuleRow{edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2},
                                               TRuleRow{spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2},
                                               TRuleRow{spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2});
    if (FOwnerForm->FormConverted) ConvertForm();
    SetCaption(FOwnerForm->Caption());
    SetDateEnv();
    FReplace = false;
}

// Starts the rules afresh: the owner's list is cleared and gets one new line per usable date
// field. Each line is built from the rows as they stand, so all of them begin with the same
// settings.
void TfrmGeneCondition::SetDateEnv() {
    // Switched off first, so that resetting the lists below cannot store anything through the
    // change handlers.
    FRules->RuleEditing = false;
    for (TComboBox* list : {cboSetDay1, cboSetDay2, cboSetDay_B1, cboSetDay_B2, cboSetDay_E1, cboSetDay_E2})
        list->SetItemIndex(0);
    TStringList* lines = FOwnerForm->SchemeDateRules();
    lines->Clear();
    FRules->SetLines(lines);
    cbodatecondition->Items()->Clear();
    try {
        // At least one element, so the array bounds stay valid when the owner has no conditions.
        const int n = std::max(FOwnerForm->CondCount(), 1);
        Variant texts = VarArrayCreate({1, n}, varVariant);
        try {
            if (FOwnerForm->CondCount() > 0)
                FOwnerForm->FillConditionTexts(texts, FOwnerForm->CondCount() - FOwnerForm->CondBase());
        } catch (const Exception&) {
        }
        const auto names = SplitList(FDateFields, ",");
        // The last FFrameworkCount names get no rule: five names with a count of 2 leave the first
        // three. A count above the number of names leaves none.
        const int count = static_cast<int>(names.size()) - FFrameworkCount;
        for (int i = 0; i < count; ++i) {
            TComponent* control = FOwnerForm->FindComponent(Trim(names[i]));
            // A select panel holds a begin and an end, so it gets a range rule; an edit gets a
            // single one. Other controls, and names that match no component, are passed over.
            if (auto* panel = dynamic_cast<TSelectPanel*>(control)) {
                FRules->AddCondition(panel->Caption(), true, panel->Name(), "D");
                continue;
            }
            if (!dynamic_cast<TCustomEdit*>(control)) continue;
            const AnsiString name = control->Name();
            // The caption is taken from the first source that has one: the condition texts, the
            // control's own Caption, a label that focuses the control, then its name.
            AnsiString caption;
            // Elements that were not filled are not arrays and are skipped; in the others, element
            // 1 is the control name and element 0 the caption.
            for (int k = texts.LowBound(); k <= texts.HighBound() && caption.empty(); ++k)
                if (texts[k].IsArray() && VarToStr(texts[k][1]) == name) caption = VarToStr(texts[k][0]);
            if (caption.empty() && IsPublishedProp(control, "Caption")) caption = GetStrProp(control, "Caption");
            for (int k = 0; k < FOwnerForm->ComponentCount() && caption.empty(); ++k)
                if (auto* label = dynamic_cast<TLabel*>(FOwnerForm->Components(k)))
                    if (label->FocusControl() == control) caption = label->Caption();
            if (caption.empty()) caption = name;
            FRules->AddCondition(caption, false, name, "D");
        }
    } catch (const Exception&) {
    }
    if (cbodatecondition->Items()->Count() == 0)
        gbDateFields->SetEnabled(false);
    else {
        cbodatecondition->SetItemIndex(0);
        // Called directly to load the first rule into the rows; the index must be set before,
        // since SelectCondition reads it.
        cbodateconditionChange(cbodatecondition);
        gbDateFields->SetEnabled(true);
    }
}

// Leaving without a modal result keeps the dialog open, so both early returns send the user back
// to the name box.
void TfrmGeneCondition::btnOkClick(TObject*) {
    const AnsiString name = edConName->Text();
    // Trimmed only for this test; the name is checked and returned as typed, outer spaces
    // included.
    if (Trim(name).empty()) {
        AnsiString text;
        GetResString("TfrmGeneCondition", "sEmptyProjName", "方案名不可空白!", true, text);
        ShowMessageDlg(text, mtError, {mbOK});
        FocusWhenPossible(edConName);
        return;
    }
    if (SchemeExists(*FOwnerForm, name)) {
        AnsiString text;
        GetResString("TfrmGeneCondition", "sReplaceProj", "此方案名已存在！是否将原来的方案替换为此方案?", true, text);
        if (ShowMessageDlg(text, mtConfirmation, {mbOK, mbCancel}) != mrOk) {
            FocusWhenPossible(edConName);
            return;
        }
        // Reached only after the user agreed, and the dialog closes right after, so the flag
        // cannot outlive a changed name.
        FReplace = true;
    }
    SetModalResult(mrOk);
}

void TfrmGeneCondition::FormKeyPress(TObject*, char& key) {
    if (key != '\r') return;
    // Clearing the character keeps Enter from reaching the control as input.
    key = 0;
    if (TWinControl* control = ActiveControl()) SelectNext(control, true, true);
}

void TfrmGeneCondition::cbodateconditionChange(TObject*) {
    FRules->SelectCondition();
}
void TfrmGeneCondition::edSetDateClick(TObject* sender) {
    FRules->CheckClicked(sender);
}
void TfrmGeneCondition::spDate_BClick(TObject* sender) {
    FRules->CheckClicked(sender);
}
void TfrmGeneCondition::spDate_EClick(TObject* sender) {
    FRules->CheckClicked(sender);
}
void TfrmGeneCondition::cboSetDay2Change(TObject* sender) {
    FRules->ModeChanged(sender);
}
void TfrmGeneCondition::cboSetDay_B2Change(TObject* sender) {
    FRules->ModeChanged(sender);
}
void TfrmGeneCondition::cboSetDay_E2Change(TObject* sender) {
    FRules->ModeChanged(sender);
}
// The sender is not needed: storing rebuilds the whole line from its rows.
void TfrmGeneCondition::seSetDay1Change(TObject*) {
    FRules->ValueChanged();
}
void TfrmGeneCondition::seSetDay_B1Change(TObject*) {
    FRules->ValueChanged();
}
void TfrmGeneCondition::cboSetDay1Change(TObject*) {
    FRules->ValueChanged();
}
// Until an Enter handler has run, value changes are not stored. Selecting another condition
// switches this off again, so the next Enter has to renew it.
void TfrmGeneCondition::seSetDay1Enter(TObject*) {
    FRules->Entered();
}
void TfrmGeneCondition::seSetDay_B1Enter(TObject*) {
    FRules->Entered();
}
void TfrmGeneCondition::seSetDay1Exit(TObject* sender) {
    TDateRuleEditor::ZeroExit(sender);
}
void TfrmGeneCondition::seSetDay_B1Exit(TObject* sender) {
    TDateRuleEditor::ZeroExit(sender);
}

Variant ShowGeneCondition(TfrmBaseGene* owner, const AnsiString& dateFields, int frameworkCount) {
    auto* form = new TfrmGeneCondition(owner, dateFields, frameworkCount);
    Variant answer = VarArrayOf({AnsiString(), AnsiString(), AnsiString()});
    // Set up before AfterConstruction, so the form is freed even if that or the modal loop raises.
    // The name is read into the answer before the guard runs.
    TScopeExit release([&] { form->Free(); });
    form->AfterConstruction();
    if (form->ShowModal() == mrOk) answer = VarArrayOf({form->edConName->Text(), dateFields, form->Replace()});
    return answer;
}
