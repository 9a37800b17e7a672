#pragma once
// The edits of the system's own: TKrEdit, TKrDBEdit and TKrBtnDBEdit carry their label
// ("EditLabel"); TKrBtnDBEdit also its lookup button ("F2Button"); TKrSpinEdit filters signs.
// The 7.0 edition has no labelled edits: their classes are not registered there, so no form
// description can hold one.
#include "controls/GlyphButtons.h"
#include "platform/db/DBCtrls.h"
#include "platform/vcl/Spin.h"

KR_ENUM(TLabelPosition, lpAbove, lpBelow, lpLeft, lpRight)

// The label of a labelled edit (its owner): it stands by Position and Spacing beside the edit
// whenever either of them moves or changes size.
class TBoundLabel : public TLabel {
    KR_CLASS(TBoundLabel, TLabel)
public:
    explicit TBoundLabel(TComponent* edit);

    TLabelPosition Position() const { return FPosition; }
    void SetPosition(TLabelPosition value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value); // a negative value is ignored
    void Place();
    // Takes the edit's parent, enabled state and visibility.
    void FollowEdit();

protected:
    void BoundsChanged() override;

private:
    TWinControl* FEdit;
    TLabelPosition FPosition = lpLeft;
    int FSpacing = 4;
};

// An edit of class Base with its label ("EditLabel"), which takes the edit's parent, enabled
// state and visibility and stands beside it.
template <class Base> class TLabelledEdit : public Base {
public:
    explicit TLabelledEdit(TComponent* owner) : Base(owner), FEditLabel(NewComponent<TBoundLabel>(this)) {}

    TBoundLabel* EditLabel() const { return FEditLabel; }
    // The label's text (the edit's own text is Text).
    const AnsiString& Caption() const { return FEditLabel->Caption(); }
    void SetCaption(const AnsiString& value) { FEditLabel->SetCaption(value); }
    TLabelPosition LabelPosition() const { return FEditLabel->Position(); }
    void SetLabelPosition(TLabelPosition value) { FEditLabel->SetPosition(value); }
    int LabelSpacing() const { return FEditLabel->Spacing(); }
    void SetLabelSpacing(int value) { FEditLabel->SetSpacing(value); }

    void SetParent(TWinControl* parent) override {
        Base::SetParent(parent);
        FollowEdit();
    }

protected:
    void BoundsChanged() override {
        Base::BoundsChanged();
        EditMoved();
    }
    void EnabledChanged() override {
        Base::EnabledChanged();
        FollowEdit();
    }
    void VisibleChanged() override {
        Base::VisibleChanged();
        FollowEdit();
    }
    void Notification(TComponent* component, TOperation operation) override {
        Base::Notification(component, operation);
        if (operation == opRemove && component == FEditLabel) FEditLabel = nullptr;
    }
    // The label (and whatever else stands by the edit) take the edit's state.
    virtual void FollowEdit() {
        if (FEditLabel) FEditLabel->FollowEdit();
    }
    // The edit moved or changed size: the label moves with it.
    virtual void EditMoved() {
        if (FEditLabel) FEditLabel->Place();
    }

private:
    TBoundLabel* FEditLabel;
};

class TKrEdit : public TLabelledEdit<TEdit> {
    KR_CLASS(TKrEdit, TEdit)
public:
    using TLabelledEdit::TLabelledEdit;
};

class TKrDBEdit : public TLabelledEdit<TDBEdit> {
    KR_CLASS(TKrDBEdit, TDBEdit)
public:
    using TLabelledEdit::TLabelledEdit;

protected:
    // What stands by the edit follows it on every move, as on every change of state.
    void EditMoved() override { FollowEdit(); }
};

// A TKrDBEdit with a lookup button at its right: a click calls OnDialog when assigned, else
// focuses the edit and sends its owner the lookup request for it.
class TKrBtnDBEdit : public TKrDBEdit {
    KR_CLASS(TKrBtnDBEdit, TKrDBEdit)
public:
    explicit TKrBtnDBEdit(TComponent* owner);

    TGSpeedButton* F2Button() const { return FF2Button; }
    int ButtonSpacing() const { return FButtonSpacing; }
    void SetButtonSpacing(int value);
    int GlyphIndex() const;
    void SetGlyphIndex(int value);
    const AnsiString& ButtonHint() const;
    void SetButtonHint(const AnsiString& value);
    const TNotifyEvent& OnDialog() const { return FOnDialog; }
    void SetOnDialog(const TNotifyEvent& e) { FOnDialog = e; }

protected:
    void FollowEdit() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void ButtonClick(TObject*);
    TGSpeedButton* FF2Button;
    int FButtonSpacing = 2;
    TNotifyEvent FOnDialog;
};

// A spin edit whose text loses a sign typed after its first character; OnChange reports only a
// text that is not blank.
class TKrSpinEdit : public TSpinEdit {
    KR_CLASS(TKrSpinEdit, TSpinEdit)
public:
    using TSpinEdit::TSpinEdit;

protected:
    void Change() override;
};
