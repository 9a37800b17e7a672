#pragma once
// The radio group: a group box with one radio button per item, laid out in columns.
#include "platform/vcl/StdCtrls.h"

class TCustomRadioGroup;

// A button of a radio group (owned by the group; its index is its item's).
class TGroupButton : public TRadioButton {
    KR_CLASS(TGroupButton, TRadioButton)
public:
    explicit TGroupButton(TCustomRadioGroup* group);
    void Click() override;

protected:
    void KeyDown(Word& key, TShiftState shift) override; // keys go to the group as well
    void KeyPress(char& key) override;

private:
    TCustomRadioGroup* FGroup;
};

class TCustomRadioGroup : public TCustomGroupBox {
    KR_CLASS(TCustomRadioGroup, TCustomGroupBox)
public:
    explicit TCustomRadioGroup(TComponent* owner);
    ~TCustomRadioGroup() override;

    TStrings* Items() const { return FItems.get(); }
    void SetItems(TStrings* value) { FItems->Assign(value); }
    // -1 or an item (clamped); checks its button and unchecks the others (no OnClick).
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    // 1 to 16.
    int Columns() const { return FColumns; }
    void SetColumns(int value);
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    TGroupButton* Buttons(int index) const; // nullptr outside the items

protected:
    void Loaded() override;
    void BoundsChanged() override;
    void FontChanged() override;

private:
    friend class TGroupButton;
    void ItemsChanged(TObject*);
    void ButtonClicked(TGroupButton* button);
    void ArrangeButtons();
    std::unique_ptr<TStringList> FItems;
    std::vector<TGroupButton*> FButtons;
    int FItemIndex = -1;
    int FColumns = 1;
    bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
    KR_CLASS(TRadioGroup, TCustomRadioGroup)
public:
    using TCustomRadioGroup::TCustomRadioGroup;
};
