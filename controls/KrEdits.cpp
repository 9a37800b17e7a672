/*
 * Keeps an edit's label and lookup button in step with the edit, and filters signs in the spin
 * edit. A change of parent, enabled state or visibility reaches FollowEdit, which copies it to
 * these companions and then positions them. A move of the edit only places the label again, except
 * in data-aware edits, where it runs the whole of FollowEdit so that the button moves too.
 */
#include "controls/KrEdits.h"

#include "platform/rtl/SysUtils.h"
#include "Edition.h"

KR_PUBLISH(TKrSpinEdit);

// Only the 9.0 edition has labelled edits.
KR_PUBLISH_IF(KrEdition90, TBoundLabel);
KR_PUBLISH_IF(KrEdition90, TKrEdit, KR_PROP(TKrEdit, Caption), KR_PROP(TKrEdit, LabelPosition),
              KR_PROP(TKrEdit, LabelSpacing), KR_PROP_RO(TKrEdit, EditLabel));
KR_PUBLISH_IF(KrEdition90, TKrDBEdit, KR_PROP(TKrDBEdit, Caption), KR_PROP(TKrDBEdit, LabelPosition),
              KR_PROP(TKrDBEdit, LabelSpacing), KR_PROP_RO(TKrDBEdit, EditLabel));
KR_PUBLISH_IF(KrEdition90, TKrBtnDBEdit, KR_PROP(TKrBtnDBEdit, ButtonSpacing), KR_PROP(TKrBtnDBEdit, GlyphIndex),
              KR_PROP(TKrBtnDBEdit, ButtonHint), KR_PROP(TKrBtnDBEdit, OnDialog));

// ---- TBoundLabel --------------------------------------------------------------------------

TBoundLabel::TBoundLabel(TComponent* edit) : TLabel(edit), FEdit(ClassCast<TWinControl>(edit)) {
    SetName("EditLabel");
    SetCaption("");
    SetFocusControl(FEdit);
}

void TBoundLabel::SetPosition(TLabelPosition value) {
    FPosition = value;
    Place();
}

void TBoundLabel::SetSpacing(int value) {
    if (value < 0) return;
    FSpacing = value;
    Place();
}

void TBoundLabel::Place() {
    if (!FEdit) return;
    int left, top;
    switch (FPosition) {
    case lpAbove:
        left = FEdit->Left();
        // The label ends FSpacing pixels above the edit: edit top 50, label height 13 and spacing
        // 4 give 33.
        top = FEdit->Top() - Height() - FSpacing;
        break;
    case lpBelow:
        left = FEdit->Left();
        top = FEdit->Top() + FEdit->Height() + FSpacing;
        break;
    case lpLeft:
        left = FEdit->Left() - Width() - FSpacing;
        top = FEdit->Top() + (FEdit->Height() - Height()) / 2;
        break;
    default:
        left = FEdit->Left() + FEdit->Width() + FSpacing;
        top = FEdit->Top() + (FEdit->Height() - Height()) / 2;
        break;
    }
    SetBounds(left, top, Width(), Height());
}

void TBoundLabel::FollowEdit() {
    if (!FEdit) return;
    // The parent comes first because Place sets a position in the parent's coordinates.
    SetParent(FEdit->Parent());
    SetEnabled(FEdit->Enabled());
    SetVisible(FEdit->Visible());
    Place();
}

void TBoundLabel::BoundsChanged() {
    TLabel::BoundsChanged();
    // A label on the left must shift when a longer caption widens it. The position depends on the
    // label's size and not on its present place, so a nested call from SetBounds works out the
    // same spot.
    Place();
}

// ---- TKrBtnDBEdit -------------------------------------------------------------------------

TKrBtnDBEdit::TKrBtnDBEdit(TComponent* owner)
    : TKrDBEdit(owner), FF2Button(NewComponent<TGSpeedButton>(this)) {
    FF2Button->SetName("F2Button");
    FF2Button->SetFlat(true);
    FF2Button->SetGlyphIndex(LookupGlyph);
    FF2Button->SetOnClick(TNotifyEvent::Bind<&TKrBtnDBEdit::ButtonClick>(this));
    // A base constructor cannot reach this class's override, so the new button gets its first
    // state and place here.
    FollowEdit();
}

void TKrBtnDBEdit::SetButtonSpacing(int value) {
    FButtonSpacing = value;
    FollowEdit();
}

int TKrBtnDBEdit::GlyphIndex() const {
    return FF2Button->GlyphIndex();
}
void TKrBtnDBEdit::SetGlyphIndex(int value) {
    FF2Button->SetGlyphIndex(value);
}
const AnsiString& TKrBtnDBEdit::ButtonHint() const {
    return FF2Button->Hint();
}
void TKrBtnDBEdit::SetButtonHint(const AnsiString& value) {
    FF2Button->SetHint(value);
}

void TKrBtnDBEdit::FollowEdit() {
    TKrDBEdit::FollowEdit();
    if (!FF2Button) return;
    FF2Button->SetParent(Parent());
    FF2Button->SetEnabled(Enabled());
    FF2Button->SetVisible(Visible());
    // A square with the edit's height as side: left 10, width 100 and spacing 2 put it at 112.
    FF2Button->SetBounds(Left() + Width() + FButtonSpacing, Top(), Height(), Height());
}

void TKrBtnDBEdit::ButtonClick(TObject*) {
    if (FOnDialog.Assigned()) {
        FOnDialog(this);
        return;
    }
    if (CanFocus()) SetFocus();
    if (Focused()) SendLookupRequest(Owner(), this);
}

void TKrBtnDBEdit::Notification(TComponent* component, TOperation operation) {
    TKrDBEdit::Notification(component, operation);
    if (operation == opRemove && component == FF2Button) FF2Button = nullptr;
}

// ---- TKrSpinEdit --------------------------------------------------------------------------

void TKrSpinEdit::Change() {
    AnsiString text = Text();
    // The search starts at the second character: "-5" stays, "5-" becomes "5", and an empty text
    // finds nothing, so pop_back never runs on it.
    for (char sign : {'+', '-'})
        if (text.find(sign, 1) != AnsiString::npos) text.pop_back();
    if (text != Text()) {
        SetText(text); // comes back here with the shortened text
        return;
    }
    if (!Trim(text).empty()) TSpinEdit::Change();
}
