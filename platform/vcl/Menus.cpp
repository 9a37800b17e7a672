/*
 * Keeps trees of menu items and turns key presses and pop-up choices into clicks on them. Each
 * TMenu holds a root item whose sub-items are its entries; parents hold plain pointers, and an
 * item unlinks itself from its parent when destroyed. IsShortCut packs the key, searches the tree
 * and clicks the match, while Popup clicks what the widget set returns. Both end in
 * TMenuItem::Click, which updates the check mark before calling OnClick.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TMenuItem, KR_PROP(TMenuItem, AutoCheck), KR_PROP(TMenuItem, Caption), KR_PROP(TMenuItem, Checked),
           KR_PROP(TMenuItem, Enabled), KR_PROP(TMenuItem, GroupIndex), KR_PROP(TMenuItem, Hint),
           KR_PROP(TMenuItem, ImageIndex), KR_PROP(TMenuItem, RadioItem), KR_PROP(TMenuItem, ShortCut),
           KR_PROP(TMenuItem, Visible), KR_PROP(TMenuItem, OnClick));
KR_PUBLISH(TMenu, KR_PROP_RO(TMenu, Items), KR_PROP(TMenu, Images), KR_PROP(TMenu, OwnerDraw));
KR_PUBLISH(TPopupMenu, KR_PROP(TPopupMenu, Alignment), KR_PROP(TPopupMenu, AutoPopup),
           KR_PROP(TPopupMenu, OnPopup));
KR_PUBLISH(TMainMenu);

// Key 0x53 with Ctrl gives 0x4053. Anything else in the shift state is ignored, so it cannot spoil
// the comparison in FindShortCut.
TShortCut ShortCut(Word key, TShiftState shift) {
    TShortCut s = key & 0xFF;
    if (shift.Contains(ssShift)) s |= 0x2000;
    if (shift.Contains(ssCtrl)) s |= 0x4000;
    if (shift.Contains(ssAlt)) s |= 0x8000;
    return s;
}

void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = {};
    if (shortCut & 0x2000) shift.Include(ssShift);
    if (shortCut & 0x4000) shift.Include(ssCtrl);
    if (shortCut & 0x8000) shift.Include(ssAlt);
}

// ---- TMenuItem ----------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// Sub-items go first, while this item's list still exists for them to unlink from.
TMenuItem::~TMenuItem() {
    Clear();
    if (FParent) FParent->Remove(this);
}

void TMenuItem::SetChecked(bool value) {
    if (!AssignIfChanged(FChecked, value)) return;
    if (value && FRadioItem) TurnSiblingsOff();
}

// When a checked item becomes a radio item, it wins over a sibling already checked in its group;
// SetGroupIndex follows the same rule.
void TMenuItem::SetRadioItem(bool value) {
    FRadioItem = value;
    if (FChecked && value) TurnSiblingsOff();
}

void TMenuItem::SetGroupIndex(Byte value) {
    FGroupIndex = value;
    if (FChecked && FRadioItem) TurnSiblingsOff();
}

// Writes FChecked directly, so the siblings run no SetChecked of their own. Without a parent
// nothing happens, and Insert makes up for it when the item is attached.
void TMenuItem::TurnSiblingsOff() {
    if (!FParent) return;
    for (TMenuItem* other : FParent->FItems)
        if (other != this && other->FRadioItem && other->FGroupIndex == FGroupIndex) other->FChecked = false;
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FItems[index];
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

// Null is ignored, and an item that still has a parent, even this one, raises before the list
// changes. The index is clamped: with three entries, 9 appends and -1 puts the item first.
void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    if (item->FParent) throw EInvalidOperation(Format("Menu inserted twice: %s", {item->Caption()}));
    FItems.insert(FItems.begin() + std::clamp(index, 0, Count()), item);
    item->FParent = this;
    if (item->FChecked && item->FRadioItem) item->TurnSiblingsOff();
}

// Only unlinks, never frees; an item that is not in the list is ignored.
void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
}

void TMenuItem::Delete(int index) {
    Remove(Items(index));
}

void TMenuItem::Clear() {
    // The loop ends because each freed item removes itself from FItems in its destructor, so
    // nothing may be popped here.
    while (!FItems.empty())
        FItems.back()->Free();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Only a menu's root item has FMenu set, hence the climb to the top.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->FParent)
        root = root->FParent;
    return root->FMenu;
}

// Searches depth first, in list order, and the first match wins. A disabled or hidden item is
// skipped together with its whole subtree. The item it is called on is not tested itself.
TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
    for (TMenuItem* item : FItems) {
        if (!item->FEnabled || !item->FVisible) continue;
        if (item->FShortCut == shortCut) return item;
        if (TMenuItem* found = item->FindShortCut(shortCut)) return found;
    }
    return nullptr;
}

void TMenuItem::Click() {
    if (!FEnabled) return;
    // A radio item is set to checked, so clicking it again leaves it on; another item toggles. The
    // OnClick handler sees the new state.
    if (FAutoCheck) SetChecked(FRadioItem || !FChecked);
    FOnClick(this);
}

void TMenuItem::SetParentComponent(TComponent* parent) {
    if (auto* item = ClassCast<TMenuItem>(parent))
        item->Add(this);
    else if (auto* menu = ClassCast<TMenu>(parent))
        menu->Items()->Add(this);
}

// ---- Menus --------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(std::make_unique<TMenuItem>(nullptr)) {
    FItems->FMenu = this;
}

TMenu::~TMenu() {
    FItems.reset();
}

void TMenu::SetImages(TCustomImageList* value) {
    // Unregistering before registering means that setting the same list again leaves it
    // registered.
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value) value->FreeNotification(this);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // The list is not owned, so the pointer must be dropped when the list goes away.
    if (operation == opRemove && component == FImages) FImages = nullptr;
}

bool TMenu::IsShortCut(Word key, TShiftState shift) {
    TMenuItem* item = FItems->FindShortCut(ShortCut(key, shift));
    if (!item) return false;
    item->Click();
    return true;
}

void TPopupMenu::Popup(int x, int y) {
    // The point is stored before OnPopup so that the handler can read it, and the handler runs
    // before the menu is shown, so it can still change the items.
    FPopupPoint = Point(x, y);
    FOnPopup(this);
    if (TMenuItem* chosen = WidgetSet()->PopupMenu(this, x, y)) chosen->Click();
}
