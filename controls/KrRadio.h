#pragma once
// TKrRadioButton paints its own caption (its place depends on the font size); TKrRadioGroup
// lays out one TKrGroupButton per item in columns.
#include <memory>

#include "platform/vcl/StdCtrls.h"

// A radio button that the model paints (every widget set gives it a painted window).
class TKrRadioButton : public TRadioButton {
    KR_CLASS(TKrRadioButton, TRadioButton)
public:
    explicit TKrRadioButton(TComponent* owner);
    ~TKrRadioButton() override;

    TCanvas* Canvas() const { return FCanvas.Get(); }
    // Where the caption starts inside the client area, by the font's size in points.
    static int CaptionOffset(int fontSize);

protected:
    void PaintSelf(TDisplayList& list) override;
    bool DialogChar(char key) override; // the accelerator only focuses
    // TKrRadioButtons check exclusively among themselves.
    TClass RadioGroupClass() const override { return TKrRadioButton::StaticClass(); }
    void EnabledChanged() override;
    void TextChanged() override;
    void FontChanged() override;

private:
    TLazyControlCanvas FCanvas;
};

class TKrRadioGroup;

// A button of a TKrRadioGroup: a click sets the group's ItemIndex and fires the group's OnClick,
// and its keys reach the group's key events too.
class TKrGroupButton : public TKrRadioButton {
    KR_CLASS(TKrGroupButton, TKrRadioButton)
public:
    TKrGroupButton(TKrRadioGroup* group, int index);
    void Click() override;

protected:
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void KeyUp(Word& key, TShiftState shift) override;

private:
    friend class TKrRadioGroup;
    TKrRadioGroup* FGroup;
    int FIndex;
    bool FInClick = false;
};

class TKrRadioGroup : public TCustomGroupBox {
    KR_CLASS(TKrRadioGroup, TCustomGroupBox)
public:
    explicit TKrRadioGroup(TComponent* owner);
    ~TKrRadioGroup() override;

    TStrings* Items() const { return FItems.get(); }
    void SetItems(TStrings* value) { FItems->Assign(value); }
    int ItemIndex() const { return FItemIndex; }
    // Clamped to -1 .. items - 1: unchecks the old item's button and checks the new one's, which
    // fires the group's OnClick as a click does (not while the group is read or rebuilt).
    void SetItemIndex(int value);
    int Columns() const { return FColumns; }
    void SetColumns(int value); // clamped to 1 .. 16
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    TKrGroupButton* Buttons(int index) const { return FButtons.at(index); }

protected:
    void Loaded() override;
    void BoundsChanged() override;
    void FontChanged() override;
    void EnabledChanged() override;

private:
    friend class TKrGroupButton;
    void ItemsChange(TObject*);
    void UpdateButtons();
    void ArrangeButtons();

    std::unique_ptr<TStringList> FItems;
    std::vector<TKrGroupButton*> FButtons;
    int FItemIndex = -1;
    int FColumns = 1;
    bool FUpdating = false;
};
