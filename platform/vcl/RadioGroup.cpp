/*
 * Keeps one radio button per string in FItems and tracks the chosen one in FItemIndex. A change to
 * the strings runs ItemsChanged, which adds or frees buttons, renews captions, reapplies the index
 * and lays the buttons out. A user's click travels from the button through ButtonClicked to the
 * group's own Click. While loading, this work is put off until Loaded.
 */
#include "platform/vcl/RadioGroup.h"

#include <algorithm>

KR_PUBLISH(TGroupButton);
KR_PUBLISH(TCustomRadioGroup);
KR_PUBLISH(TRadioGroup, KR_PROP(TRadioGroup, Caption), KR_PROP(TRadioGroup, Items),
           KR_PROP(TRadioGroup, ItemIndex), KR_PROP(TRadioGroup, Columns));

TGroupButton::TGroupButton(TCustomRadioGroup* group) : TRadioButton(group), FGroup(group) {}

void TGroupButton::Click() {
    TRadioButton::Click();
    FGroup->ButtonClicked(this);
}

// The key is passed by reference, so the group sees whatever the button's own handling left in it.
void TGroupButton::KeyDown(Word& key, TShiftState shift) {
    TRadioButton::KeyDown(key, shift);
    FGroup->KeyDown(key, shift);
}

void TGroupButton::KeyPress(char& key) {
    TRadioButton::KeyPress(key);
    FGroup->KeyPress(key);
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), FItems(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 185, 105);
    FItems->SetOnChange(TNotifyEvent::Bind<&TCustomRadioGroup::ItemsChanged>(this));
}

TCustomRadioGroup::~TCustomRadioGroup() {
    // FButtons is destroyed before FItems, so a late change event from the list must not reach
    // ItemsChanged.
    FItems->SetOnChange(TNotifyEvent());
}

TGroupButton* TCustomRadioGroup::Buttons(int index) const {
    return index >= 0 && index < ButtonCount() ? FButtons[index] : nullptr;
}

// Reuses existing buttons and adds or frees only at the end; going from three strings to five
// creates two. All captions are rewritten, since an insertion shifts the later ones.
void TCustomRadioGroup::ItemsChanged(TObject*) {
    if (ComponentState().Contains(csLoading)) return;
    FUpdating = true;
    while (ButtonCount() > FItems->Count()) {
        FButtons.back()->Free();
        FButtons.pop_back();
    }
    while (ButtonCount() < FItems->Count()) {
        auto* button = new TGroupButton(this);
        button->AfterConstruction();
        button->SetParent(this);
        FButtons.push_back(button);
    }
    for (int i = 0; i < ButtonCount(); ++i)
        FButtons[i]->SetCaption(FItems->Strings(i));
    FUpdating = false;
    // The selection follows the index, not the text. Index 4 with three strings left becomes 2,
    // and an empty list gives -1.
    FItemIndex = std::min(FItemIndex, FItems->Count() - 1);
    SetItemIndex(FItemIndex);
    ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(int value) {
    if (ComponentState().Contains(csLoading)) {
        FItemIndex = value; // applied once the items are there
        return;
    }
    value = std::clamp(value, -1, FItems->Count() - 1);
    // While this flag is set ButtonClicked returns at once, so a change made by code is not
    // reported as a user's click.
    FUpdating = true;
    if (FItemIndex >= 0 && FItemIndex < ButtonCount()) FButtons[FItemIndex]->SetChecked(false);
    FItemIndex = value;
    if (value >= 0) FButtons[value]->SetChecked(true);
    FUpdating = false;
}

void TCustomRadioGroup::ButtonClicked(TGroupButton* button) {
    if (FUpdating) return;
    auto it = std::find(FButtons.begin(), FButtons.end(), button);
    if (it == FButtons.end()) return;
    // Stored before Click so that the group's handler reads the new index.
    FItemIndex = static_cast<int>(it - FButtons.begin());
    Click();
}

void TCustomRadioGroup::SetColumns(int value) {
    value = std::clamp(value, 1, 16);
    if (!AssignIfChanged(FColumns, value)) return;
    ArrangeButtons();
}

// Fills column by column. Seven buttons in three columns give (7 + 2) / 3 = 3 rows; at width 185,
// columnWidth is 58, so button 4 lands in column 1, row 1, with left edge 66. Half of the height
// that does not divide evenly goes above the first row.
void TCustomRadioGroup::ArrangeButtons() {
    if (FButtons.empty()) return;
    const int count = ButtonCount();
    const int perColumn = (count + FColumns - 1) / FColumns;
    const int columnWidth = (Width() - 10) / FColumns;
    const int textHeight = WidgetSet()->TextExtent(*Font(), "0").cy;
    const int usable = Height() - textHeight - 5;
    const int buttonHeight = usable / perColumn;
    const int topMargin = (usable % perColumn) / 2 + textHeight + 1;
    for (int i = 0; i < count; ++i)
        FButtons[i]->SetBounds((i / perColumn) * columnWidth + 8, (i % perColumn) * buttonHeight + topMargin,
                               columnWidth, buttonHeight);
}

void TCustomRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    // The stored index may exceed the list, so it is set aside while ItemsChanged builds the
    // buttons with none selected, then applied and clamped. The base Loaded comes first because
    // ItemsChanged does nothing while csLoading is set.
    int index = FItemIndex;
    FItemIndex = -1;
    ItemsChanged(nullptr);
    SetItemIndex(index);
}

void TCustomRadioGroup::BoundsChanged() {
    TCustomGroupBox::BoundsChanged();
    ArrangeButtons();
}

// Row height and top margin depend on the font's text height, so a new font needs a new layout.
void TCustomRadioGroup::FontChanged() {
    TCustomGroupBox::FontChanged();
    ArrangeButtons();
}
