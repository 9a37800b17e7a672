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

class TKrEdit : public TEdit {
    KR_CLASS(TKrEdit, TEdit)
public:
    explicit TKrEdit(TComponent* owner);

    TBoundLabel* EditLabel() const { return FEditLabel; }
    // The label's text (the edit's own text is Text).
    const AnsiString& Caption() const;
    void SetCaption(const AnsiString& value);
    TLabelPosition LabelPosition() const;
    void SetLabelPosition(TLabelPosition value);
    int LabelSpacing() const;
    void SetLabelSpacing(int value);

    void SetParent(TWinControl* parent) override;

protected:
    void BoundsChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TBoundLabel* FEditLabel;
};

class TKrDBEdit : public TDBEdit {
    KR_CLASS(TKrDBEdit, TDBEdit)
public:
    explicit TKrDBEdit(TComponent* owner);

    TBoundLabel* EditLabel() const { return FEditLabel; }
    const AnsiString& Caption() const;
    void SetCaption(const AnsiString& value);
    TLabelPosition LabelPosition() const;
    void SetLabelPosition(TLabelPosition value);
    int LabelSpacing() const;
    void SetLabelSpacing(int value);

    void SetParent(TWinControl* parent) override;

protected:
    void BoundsChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    // The label and the button take the edit's state.
    virtual void FollowEdit();

private:
    TBoundLabel* FEditLabel;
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
