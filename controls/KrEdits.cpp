#include "controls/KrEdits.h"

#include "platform/rtl/SysUtils.h"
#include "Edition.h"

KR_PUBLISH(TKrSpinEdit);

namespace {

// Only the 9.0 edition has labelled edits.
const bool LabelledEditsPublished = [] {
    if constexpr (KrEdition90) {
        static const TClassRegistrar label(TBoundLabel::StaticClass(), FactoryOf<TBoundLabel>(), {});
        static const TClassRegistrar edit(TKrEdit::StaticClass(), FactoryOf<TKrEdit>(),
                                          {KR_PROP(TKrEdit, Caption), KR_PROP(TKrEdit, LabelPosition),
                                           KR_PROP(TKrEdit, LabelSpacing), KR_PROP_RO(TKrEdit, EditLabel)});
        static const TClassRegistrar dbEdit(TKrDBEdit::StaticClass(), FactoryOf<TKrDBEdit>(),
                                            {KR_PROP(TKrDBEdit, Caption), KR_PROP(TKrDBEdit, LabelPosition),
                                             KR_PROP(TKrDBEdit, LabelSpacing),
                                             KR_PROP_RO(TKrDBEdit, EditLabel)});
        static const TClassRegistrar btnEdit(
            TKrBtnDBEdit::StaticClass(), FactoryOf<TKrBtnDBEdit>(),
            {KR_PROP(TKrBtnDBEdit, ButtonSpacing), KR_PROP(TKrBtnDBEdit, GlyphIndex),
             KR_PROP(TKrBtnDBEdit, ButtonHint), KR_PROP(TKrBtnDBEdit, OnDialog)});
    }
    return true;
}();

} // namespace

// ---- TBoundLabel --------------------------------------------------------------------------

TBoundLabel::TBoundLabel(TComponent* edit) : TLabel(edit), FEdit(dynamic_cast<TWinControl*>(edit)) {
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
    SetParent(FEdit->Parent());
    SetEnabled(FEdit->Enabled());
    SetVisible(FEdit->Visible());
    Place();
}

void TBoundLabel::BoundsChanged() {
    TLabel::BoundsChanged();
    Place();
}

// ---- TKrEdit ------------------------------------------------------------------------------

TKrEdit::TKrEdit(TComponent* owner) : TEdit(owner), FEditLabel(NewComponent<TBoundLabel>(this)) {}

const AnsiString& TKrEdit::Caption() const {
    return FEditLabel->Caption();
}
void TKrEdit::SetCaption(const AnsiString& value) {
    FEditLabel->SetCaption(value);
}
TLabelPosition TKrEdit::LabelPosition() const {
    return FEditLabel->Position();
}
void TKrEdit::SetLabelPosition(TLabelPosition value) {
    FEditLabel->SetPosition(value);
}
int TKrEdit::LabelSpacing() const {
    return FEditLabel->Spacing();
}
void TKrEdit::SetLabelSpacing(int value) {
    FEditLabel->SetSpacing(value);
}

void TKrEdit::SetParent(TWinControl* parent) {
    TEdit::SetParent(parent);
    if (FEditLabel) FEditLabel->FollowEdit();
}

void TKrEdit::BoundsChanged() {
    TEdit::BoundsChanged();
    if (FEditLabel) FEditLabel->Place();
}

void TKrEdit::EnabledChanged() {
    TEdit::EnabledChanged();
    if (FEditLabel) FEditLabel->FollowEdit();
}

void TKrEdit::VisibleChanged() {
    TEdit::VisibleChanged();
    if (FEditLabel) FEditLabel->FollowEdit();
}

void TKrEdit::Notification(TComponent* component, TOperation operation) {
    TEdit::Notification(component, operation);
    if (operation == opRemove && component == FEditLabel) FEditLabel = nullptr;
}

// ---- TKrDBEdit ----------------------------------------------------------------------------

TKrDBEdit::TKrDBEdit(TComponent* owner) : TDBEdit(owner), FEditLabel(NewComponent<TBoundLabel>(this)) {}

const AnsiString& TKrDBEdit::Caption() const {
    return FEditLabel->Caption();
}
void TKrDBEdit::SetCaption(const AnsiString& value) {
    FEditLabel->SetCaption(value);
}
TLabelPosition TKrDBEdit::LabelPosition() const {
    return FEditLabel->Position();
}
void TKrDBEdit::SetLabelPosition(TLabelPosition value) {
    FEditLabel->SetPosition(value);
}
int TKrDBEdit::LabelSpacing() const {
    return FEditLabel->Spacing();
}
void TKrDBEdit::SetLabelSpacing(int value) {
    FEditLabel->SetSpacing(value);
}

void TKrDBEdit::SetParent(TWinControl* parent) {
    TDBEdit::SetParent(parent);
    FollowEdit();
}

void TKrDBEdit::BoundsChanged() {
    TDBEdit::BoundsChanged();
    FollowEdit();
}

void TKrDBEdit::EnabledChanged() {
    TDBEdit::EnabledChanged();
    FollowEdit();
}

void TKrDBEdit::VisibleChanged() {
    TDBEdit::VisibleChanged();
    FollowEdit();
}

void TKrDBEdit::FollowEdit() {
    if (FEditLabel) FEditLabel->FollowEdit();
}

void TKrDBEdit::Notification(TComponent* component, TOperation operation) {
    TDBEdit::Notification(component, operation);
    if (operation == opRemove && component == FEditLabel) FEditLabel = nullptr;
}

// ---- TKrBtnDBEdit -------------------------------------------------------------------------

TKrBtnDBEdit::TKrBtnDBEdit(TComponent* owner)
    : TKrDBEdit(owner), FF2Button(NewComponent<TGSpeedButton>(this)) {
    FF2Button->SetName("F2Button");
    FF2Button->SetFlat(true);
    FF2Button->SetGlyphIndex(8);
    FF2Button->SetOnClick(TNotifyEvent::Bind<&TKrBtnDBEdit::ButtonClick>(this));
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
    for (char sign : {'+', '-'})
        if (text.find(sign, 1) != AnsiString::npos) text.pop_back();
    if (text != Text()) {
        SetText(text); // comes back here with the shortened text
        return;
    }
    if (!Trim(text).empty()) TSpinEdit::Change();
}
