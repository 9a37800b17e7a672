/*
 * Keeps a radio group's buttons in step with its item list, and lets a splitter resize its
 * neighbour by dragging. A change to the items reaches ItemsChanged, which adds or frees buttons,
 * reapplies the selection and lays the buttons out; a user's click travels the other way, from the
 * button through ButtonClicked to the item index and the group's Click. FUpdating separates the
 * two directions. The splitter picks its control on mouse down, sizes it on each move and reports
 * once on mouse up.
 */
#include "platform/vcl/ExtCtrls2.h"

#include <algorithm>

#include "platform/vcl/ExtCtrls.h"

KR_PUBLISH(TGroupButton);
KR_PUBLISH(TCustomRadioGroup);
KR_PUBLISH(TRadioGroup, KR_PROP(TRadioGroup, Caption), KR_PROP(TRadioGroup, Items),
           KR_PROP(TRadioGroup, ItemIndex), KR_PROP(TRadioGroup, Columns));
KR_PUBLISH(TSplitter, KR_PROP(TSplitter, MinSize), KR_PROP(TSplitter, Beveled), KR_PROP(TSplitter, OnMoved));

TGroupButton::TGroupButton(TCustomRadioGroup* group) : TRadioButton(group), FGroup(group) {}

void TGroupButton::Click() {
    TRadioButton::Click();
    FGroup->ButtonClicked(this);
}

// The button handles the key first; key is passed by reference, so the group sees whatever the
// button left in it.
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
    // FButtons is destroyed before FItems, so a late change notice from the list must not reach
    // this group.
    FItems->SetOnChange(TNotifyEvent());
}

TGroupButton* TCustomRadioGroup::Buttons(int index) const {
    return index >= 0 && index < ButtonCount() ? FButtons[index] : nullptr;
}

// Reuses the buttons it has: extra ones go from the back, missing ones are appended, then all
// captions are rewritten, so button i always belongs to item i. While loading it does nothing, and
// Loaded calls it afterwards.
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
    // Cutting three items to two with the last one selected turns index 2 into 1; an empty list
    // gives -1.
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
    // A click raised by SetChecked is ignored by ButtonClicked while this is set, so a change from
    // code does not count as the user's. The old button is unchecked before FItemIndex loses track
    // of it.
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
    FItemIndex = static_cast<int>(it - FButtons.begin());
    Click();
}

void TCustomRadioGroup::SetColumns(int value) {
    value = std::clamp(value, 1, 16);
    if (value == FColumns) return;
    FColumns = value;
    ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
    // Without buttons perColumn would be 0 and the divisions below would fail.
    if (FButtons.empty()) return;
    const int count = ButtonCount();
    // Rounded up, and filled column by column. With 7 items, 2 columns, a size of 185 by 105 and
    // text 13 high, there are 4 per column, each 87 wide and 21 high, with a top margin of 3 / 2 +
    // 14 = 15; item 5 lands in column 1, row 1, at (95, 36).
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
    int index = FItemIndex;
    // The loaded index is set aside so that ItemsChanged builds the buttons with nothing selected;
    // it is applied, and clamped, once they exist. The base call comes first because ItemsChanged
    // returns early while csLoading is set.
    FItemIndex = -1;
    ItemsChanged(nullptr);
    SetItemIndex(index);
}

void TCustomRadioGroup::BoundsChanged() {
    TCustomGroupBox::BoundsChanged();
    ArrangeButtons();
}

void TCustomRadioGroup::FontChanged() {
    TCustomGroupBox::FontChanged();
    ArrangeButtons();
}

// ---- TSplitter ----------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
    SetParentColor(true);
}

void TSplitter::SetBeveled(bool value) {
    FBeveled = value;
    Invalidate();
}

TControl* TSplitter::ResizedControl() const {
    if (!Parent()) return nullptr;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        // The edges must meet exactly: an alLeft control at 0 with width 120 matches a splitter
        // whose Left is 120.
        bool touches = Align() == alLeft     ? c->Left() + c->Width() == Left()
                       : Align() == alRight  ? c->Left() == Left() + Width()
                       : Align() == alTop    ? c->Top() + c->Height() == Top()
                       : Align() == alBottom ? c->Top() == Top() + Height()
                                             : false;
        if (touches) return c;
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    FDragged = ResizedControl();
    // Kept in screen coordinates, because the splitter itself can move as its neighbour is
    // resized, which would shift the local ones in mid-drag.
    FDownAt = ClientToScreen(Point(x, y));
    if (FDragged) FStartSize = Horizontal() ? FDragged->Width() : FDragged->Height();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!FDragged || !Parent()) return;
    TPoint at = ClientToScreen(Point(x, y));
    int delta = Horizontal() ? at.X - FDownAt.X : at.Y - FDownAt.Y;
    // A control on the right or bottom grows when the mouse moves left or up.
    if (Align() == alRight || Align() == alBottom) delta = -delta;
    // The room the two sides share: the dragged control and what lies beyond the splitter.
    int room = Horizontal() ? Parent()->ClientWidth() - Width() : Parent()->ClientHeight() - Height();
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        bool sameSide = c != FDragged && c != this && c->Visible() &&
                        (Horizontal() ? c->Align() == alLeft || c->Align() == alRight
                                      : c->Align() == alTop || c->Align() == alBottom);
        if (sameSide) room -= Horizontal() ? c->Width() : c->Height();
    }
    // Measured from the starting size, so rounding or clamping in earlier moves does not add up.
    // In a client width of 400 with a splitter of 3 and another side control of 100, room is 297
    // and the limit 267, so 120 dragged by 200 stops at 267. The inner max keeps the upper bound
    // from falling below FMinSize, which std::clamp does not allow.
    int size = std::clamp(FStartSize + delta, FMinSize, std::max(FMinSize, room - FMinSize));
    if (Horizontal())
        FDragged->SetWidth(size);
    else
        FDragged->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!FDragged) return;
    // Cleared before the event, so mouse moves during the handler no longer resize anything.
    FDragged = nullptr;
    FOnMoved(this);
}

void TSplitter::Paint() {
    TCanvas* canvas = Canvas();
    TRect r = ClientRect();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(r);
    if (FBeveled) Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
}
