#pragma once
// The radio group (a group box with one radio button per item, laid out in columns) and the
// splitter that resizes the control aligned before it.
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

// Dragging the splitter resizes the control next to it on the side it is aligned to (for an
// alLeft splitter, the alLeft control whose right edge touches it), keeping MinSize pixels for
// that control and for the room on the other side.
class TSplitter : public TGraphicControl {
    KR_CLASS(TSplitter, TGraphicControl)
public:
    explicit TSplitter(TComponent* owner);

    int MinSize() const { return FMinSize; }
    void SetMinSize(int value) { FMinSize = std::max(value, 1); }
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool value);
    // The control the splitter resizes; nullptr when none touches it.
    TControl* ResizedControl() const;

    const TNotifyEvent& OnMoved() const { return FOnMoved; }
    void SetOnMoved(const TNotifyEvent& e) { FOnMoved = e; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    bool Horizontal() const { return Align() == alLeft || Align() == alRight; }
    TControl* FDragged = nullptr;
    TPoint FDownAt;
    int FStartSize = 0;
    int FMinSize = 30;
    bool FBeveled = false;
    TNotifyEvent FOnMoved;
};
