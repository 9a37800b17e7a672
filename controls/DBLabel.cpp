/*
 * A label tied to a control: it can take its caption from the database field the control is bound
 * to and place itself beside the control. The setters store their value and then call
 * RefreshLabel, which works out both anew from the current settings.
 */
#include "controls/DBLabel.h"

#include <algorithm>

#include "platform/db/DB.h"
#include "platform/vcl/Dialogs.h"

KR_PUBLISH(TDBLabel, KR_PROP(TDBLabel, FocusControl), KR_PROP(TDBLabel, Pos), KR_PROP(TDBLabel, Gap),
           KR_PROP(TDBLabel, AutoAlign), KR_PROP(TDBLabel, AutoCaption));

TDBLabel::TDBLabel(TComponent* owner) : TLabel(owner) {
    SetCaption("挂靠标签");
}

// Searches the components the parent owns for a label already tied to this control. Another label
// brings the message and the old link stays; finding this label itself just ends the call. Null
// skips the search.
void TDBLabel::SetFocusControl(TWinControl* control) {
    if (control && Parent())
        for (int i = 0; i < Parent()->ComponentCount(); ++i) {
            auto* other = ClassCast<TDBLabel>(Parent()->Components(i));
            if (!other || other->FocusControl() != control) continue;
            if (other != this) MessageDlg("不能同时有两个 DBLabel 指到同一个 Control.", mtError, {mbOK});
            return;
        }
    TLabel::SetFocusControl(control);
    RefreshLabel();
}

void TDBLabel::SetPos(TPos value) {
    FPos = value;
    RefreshLabel();
}

void TDBLabel::SetGap(Byte value) {
    FGap = value;
    RefreshLabel();
}

void TDBLabel::SetAutoAlign(bool value) {
    FAutoAlign = value;
    RefreshLabel();
}

void TDBLabel::SetAutoCaption(bool value) {
    FAutoCaption = value;
    RefreshLabel();
}

void TDBLabel::RefreshLabel() {
    // The caption goes first because it may change the size PlaceLabel reads.
    UpdateCaption();
    PlaceLabel();
}

void TDBLabel::PlaceLabel() {
    TWinControl* c = FocusControl();
    if (!FAutoAlign || !c) return;
    int left, top;
    switch (FPos) {
    case psTop:
        left = c->Left();
        top = c->Top() - Height() - FGap;
        break;
    case psBottom:
        left = c->Left();
        top = c->Top() + c->Height() + FGap;
        break;
    default:
        // Centred on the control: top 100, height 21 and a label height of 13 give 100 + 10 - 6 =
        // 104.
        top = c->Height() == Height() ? c->Top() : c->Top() + c->Height() / 2 - Height() / 2;
        left = FPos == psLeft ? c->Left() - Width() - FGap : c->Left() + c->Width() + FGap;
        break;
    }
    SetBounds(std::max(left, 0), std::max(top, 0), Width(), Height());
}

void TDBLabel::UpdateCaption() {
    TWinControl* c = FocusControl();
    if (!FAutoCaption || !c || !IsPublishedProp(c, "DataSource") || !IsPublishedProp(c, "DataField")) return;
    try {
        auto* source = ClassCast<TDataSource>(GetObjectProp(c, "DataSource"));
        TDataSet* dataSet = source ? source->DataSet() : nullptr;
        // Without a data set, or without a matching field below, the caption stays.
        if (!dataSet) return;
        if (TField* field = dataSet->FindField(GetStrProp(c, "DataField"))) SetCaption(field->DisplayLabel());
    } catch (const Exception&) {
        // a property of another kind: the caption stays
    }
}
