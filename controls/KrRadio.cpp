/*
 * Paints radio captions and keeps a group's items, buttons and selected index in step. A change of
 * the items runs through ItemsChange to UpdateButtons, which adds or frees buttons at the end of
 * the list, and then to ArrangeButtons for the layout. A selection comes back through the button's
 * Click, which stores its index in the group and fires the group's own Click. FUpdating silences
 * that path during a rebuild, and while the group is loading the work waits for Loaded.
 */
#include "controls/KrRadio.h"

#include <algorithm>

#include "controls/Painting.h"
#include "platform/rtl/ScopeGuard.h"

KR_PUBLISH(TKrRadioButton, KR_PROP(TKrRadioButton, Caption), KR_PROP(TKrRadioButton, Checked),
           KR_PROP(TKrRadioButton, Alignment));
KR_PUBLISH(TKrRadioGroup, KR_PROP(TKrRadioGroup, Caption), KR_PROP(TKrRadioGroup, Items),
           KR_PROP(TKrRadioGroup, ItemIndex), KR_PROP(TKrRadioGroup, Columns));

namespace {
bool Loading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading);
}

// Painted by the model, not the widget set's native radio button.
const bool PaintedPeer = (RegisterPeerClass(TKrRadioButton::StaticClass(), TWinControl::StaticClass()), true);
} // namespace

// ---- TKrRadioButton -----------------------------------------------------------------------

TKrRadioButton::TKrRadioButton(TComponent* owner) : TRadioButton(owner) {}

TKrRadioButton::~TKrRadioButton() = default;

// The first step whose upper bound reaches the size wins, so the table must stay in ascending
// order: size 8 gives 17, size 9 gives 19. Sizes below 1 or above 80 get 44.
int TKrRadioButton::CaptionOffset(int fontSize) {
    static const struct {
        int Upto, Offset;
    } steps[] = {{8, 17},  {15, 19}, {17, 20}, {23, 21}, {29, 23},
                 {35, 25}, {41, 27}, {43, 29}, {60, 31}, {80, 39}};
    if (fontSize >= 1)
        for (const auto& s : steps)
            if (fontSize <= s.Upto) return s.Offset;
    return 44;
}

void TKrRadioButton::PaintSelf(TDisplayList& list) {
    TControlCanvas* canvas = FCanvas.Get();
    canvas->SetTarget(&list, {});
    canvas->SetFont(Font());
    TRect client = ClientRect();
    int offset = client.Left + CaptionOffset(Font()->Size());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->Pen()->SetColor(Color());
    // The background starts 4 pixels before the caption and leaves the area further left
    // untouched. On the other sides it overshoots the client area.
    canvas->Rectangle(Rect(offset - 4, client.Top - 4, client.Right + 4, client.Bottom + 4));
    DrawTextLine(canvas, Rect(offset, client.Top, client.Right, client.Bottom), CaptionText(Caption()),
                 false);
    // The display list is the caller's, so the canvas must not keep pointing to it.
    canvas->SetTarget(nullptr, {});
}

bool TKrRadioButton::DialogChar(char key) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    return true;
}

void TKrRadioButton::EnabledChanged() {
    TRadioButton::EnabledChanged();
    Invalidate();
}

void TKrRadioButton::TextChanged() {
    TRadioButton::TextChanged();
    Invalidate();
}

void TKrRadioButton::FontChanged() {
    TRadioButton::FontChanged();
    Invalidate();
}

// ---- TKrGroupButton -----------------------------------------------------------------------

TKrGroupButton::TKrGroupButton(TKrRadioGroup* group, int index)
    : TKrRadioButton(group), FGroup(group), FIndex(index) {}

void TKrGroupButton::Click() {
    if (FInClick) return;
    FInClick = true;
    // The guard stops a handler that checks this button again from recursing, and it is released
    // even when a handler throws.
    TScopeExit restore([&] { FInClick = false; });
    TKrRadioButton::Click();
    if (!FGroup->FUpdating) {
        // Stored before the group's Click, so that its handler already reads the new index.
        FGroup->FItemIndex = FIndex;
        FGroup->Click();
    }
}

void TKrGroupButton::KeyDown(Word& key, TShiftState shift) {
    TKrRadioButton::KeyDown(key, shift);
    // The key goes by reference, so the group sees whatever the button's own handling left in it.
    FGroup->KeyDown(key, shift);
}

void TKrGroupButton::KeyPress(char& key) {
    TKrRadioButton::KeyPress(key);
    FGroup->KeyPress(key);
}

void TKrGroupButton::KeyUp(Word& key, TShiftState shift) {
    TKrRadioButton::KeyUp(key, shift);
    FGroup->KeyUp(key, shift);
}

// ---- TKrRadioGroup ------------------------------------------------------------------------

TKrRadioGroup::TKrRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), FItems(std::make_unique<TStringList>()) {
    FItems->SetOnChange(TNotifyEvent::Bind<&TKrRadioGroup::ItemsChange>(this));
}

TKrRadioGroup::~TKrRadioGroup() {
    FItems->SetOnChange({});
}

void TKrRadioGroup::SetItemIndex(int value) {
    if (Loading(this)) {
        // Kept unclamped, because the buttons do not exist yet and clamping would give -1; Loaded
        // brings it into range.
        FItemIndex = value;
        return;
    }
    // With 3 buttons a value of 5 becomes 2; with none the result is -1.
    value = std::clamp(value, -1, ButtonCount() - 1);
    if (value == FItemIndex) return;
    if (FItemIndex >= 0) FButtons[FItemIndex]->SetChecked(false);
    FItemIndex = value;
    if (FItemIndex >= 0) FButtons[FItemIndex]->SetChecked(true);
}

void TKrRadioGroup::SetColumns(int value) {
    value = std::clamp(value, 1, 16);
    if (!AssignIfChanged(FColumns, value)) return;
    ArrangeButtons();
}

void TKrRadioGroup::ItemsChange(TObject*) {
    if (Loading(this)) return;
    // Must precede UpdateButtons, which uses the index on the new button list: index 4 with 3
    // items left becomes 2.
    FItemIndex = std::clamp(FItemIndex, -1, FItems->Count() - 1);
    UpdateButtons();
}

void TKrRadioGroup::UpdateButtons() {
    FUpdating = true;
    {
        TScopeExit restore([&] { FUpdating = false; });
        // Buttons come and go only at the end, so the FIndex of those that stay remains right.
        while (ButtonCount() > FItems->Count()) {
            TKrGroupButton* button = FButtons.back();
            FButtons.pop_back();
            button->Free();
        }
        while (ButtonCount() < FItems->Count()) {
            auto* button = new TKrGroupButton(this, ButtonCount());
            button->SetParent(this);
            FButtons.push_back(button);
        }
        for (int i = 0; i < ButtonCount(); ++i) {
            FButtons[i]->SetCaption(FItems->Strings(i));
            FButtons[i]->SetEnabled(Enabled());
        }
        if (FItemIndex >= 0) FButtons[FItemIndex]->SetChecked(true);
    }
    ArrangeButtons();
    Invalidate();
}

void TKrRadioGroup::ArrangeButtons() {
    // Without buttons perColumn would be 0 and the divisions below would fail.
    if (FButtons.empty()) return;
    int count = ButtonCount();
    // Rounded up: 7 items in 3 columns give 3 per column, filled as 3, 3 and 1.
    int perColumn = (count + FColumns - 1) / FColumns;
    int columnWidth = (Width() - 10) / FColumns;
    int textHeight = WidgetSet()->TextExtent(*Font(), "0").cy;
    int usable = Height() - textHeight - 5;
    int buttonHeight = usable / perColumn;
    // Half of the pixels left over by the division go above the first row. Height 101, text height
    // 13 and 3 rows give 83 usable, 27 per button, 2 left over and a margin of 15.
    int topMargin = (usable % perColumn) / 2 + textHeight + 1;
    for (int i = 0; i < count; ++i)
        FButtons[i]->SetBounds((i / perColumn) * columnWidth + 8, (i % perColumn) * buttonHeight + topMargin,
                               columnWidth, buttonHeight);
}

void TKrRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    // Runs after the inherited Loaded, which in the VCL clears csLoading; before that ItemsChange
    // would return at once.
    ItemsChange(nullptr);
}

void TKrRadioGroup::BoundsChanged() {
    TCustomGroupBox::BoundsChanged();
    ArrangeButtons();
}

void TKrRadioGroup::FontChanged() {
    TCustomGroupBox::FontChanged();
    ArrangeButtons();
}

void TKrRadioGroup::EnabledChanged() {
    TCustomGroupBox::EnabledChanged();
    for (TKrGroupButton* button : FButtons)
        button->SetEnabled(Enabled());
}
