/*
 * Adds one condition, the selection panel sp01, to a report option window. Each override runs the
 * base version first, and those returning bool stop when it returns false. The condition owns
 * element 1 both of the texts and of the values, so the two fills must keep the same index.
 */
#include "reports/Merx52.h"

KR_PUBLISH(TfrmMerx52, KR_FIELD(TfrmMerx52, sp01), KR_METHOD(TfrmMerx52, FormCreate));

void TfrmMerx52::FormCreate(TObject* sender) {
    TfrmBaseRpt::FormCreate(sender);
    SetVersionStamp("890922");
}

void TfrmMerx52::InitProgram() {
    TfrmBaseRpt::InitProgram();
    AddConditions(1);
    FServerProgID = ProgramCode() + "S.Class1";
}

bool TfrmMerx52::InitFromLaunchParams(const Variant& params) {
    if (!TfrmBaseRpt::InitFromLaunchParams(params)) return false;
    try {
        // Both ends of the range accept at most four characters.
        sp01->BeginEdit()->SetMaxLength(4);
        sp01->EndEdit()->SetMaxLength(4);
        PageEndControls().push_back(sp01);
    } catch (const Exception& e) {
        RecordError(e.Message());
        return false;
    }
    return true;
}

bool TfrmMerx52::FillConditionTexts(Variant& texts, int lastIndex) {
    if (!TfrmBaseRpt::FillConditionTexts(texts, lastIndex)) return false;
    try {
        texts[1] = VarArrayOf({sp01->Caption(), "sp01"});
    } catch (const Exception&) {
        return false;
    }
    return true;
}

bool TfrmMerx52::FillConditionInfo(Variant& infos, int lastIndex) {
    if (!TfrmBaseRpt::FillConditionInfo(infos, lastIndex)) return false;
    try {
        sp01->ConditionValue(infos, 1);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

void TfrmMerx52::F2Key(Word key, TWinControl* control) {
    TfrmBaseRpt::F2Key(key, control);
    // Only controls owned by sp01 get this lookup; one that is not an edit passes an empty text.
    if (control && control->Owner() == sp01) {
        const auto* edit = dynamic_cast<TCustomEdit*>(control);
        LookupIntoPanel(control, "CMSMQ", "10", VarArrayOf({"9"}), edit ? edit->Text() : AnsiString(), false);
    }
}
