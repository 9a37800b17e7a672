/*
 * Implements list view, tree view, status bar, tool bar and animation controls that hold their own
 * data and report changes through WidgetChanged. A list item's caption, image and check setters
 * ask the view's CanChange, store the value and call Change, and the view keeps the sort order and
 * the selection count. Tree nodes report to TTreeNodes, which owns the roots and caches a flat
 * order. Both item lists hold back refreshes between BeginUpdate and EndUpdate. Tool buttons are
 * laid out by their bar and paint themselves. Image lists and menus are not owned; free
 * notifications clear the pointers to them.
 */
#include "platform/vcl/ComCtrls2.h"

#include <algorithm>
#include <functional>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"

KR_PUBLISH(TListColumn, KR_PROP(TListColumn, Caption), KR_PROP(TListColumn, Width),
           KR_PROP(TListColumn, Alignment), KR_PROP(TListColumn, AutoSize));
KR_PUBLISH(TListColumns);
KR_PUBLISH(TListItem, KR_PROP(TListItem, Caption), KR_PROP(TListItem, ImageIndex));
KR_PUBLISH(TListItems);
KR_PUBLISH(TIconOptions, KR_PROP(TIconOptions, Arrangement), KR_PROP(TIconOptions, AutoArrange),
           KR_PROP(TIconOptions, WrapText));
KR_PUBLISH(TCustomListView);
KR_PUBLISH(TListView, KR_PROP(TListView, Columns), KR_PROP(TListView, Items), KR_PROP(TListView, ViewStyle),
           KR_PROP(TListView, IconOptions), KR_PROP(TListView, MultiSelect), KR_PROP(TListView, RowSelect),
           KR_PROP(TListView, ReadOnly), KR_PROP(TListView, HideSelection),
           KR_PROP(TListView, ShowColumnHeaders), KR_PROP(TListView, ColumnClick),
           KR_PROP(TListView, Checkboxes), KR_PROP(TListView, GridLines), KR_PROP(TListView, SortType),
           KR_PROP(TListView, LargeImages), KR_PROP(TListView, SmallImages), KR_PROP(TListView, OnChange),
           KR_PROP(TListView, OnChanging), KR_PROP(TListView, OnSelectItem), KR_PROP(TListView, OnCompare),
           KR_PROP(TListView, OnEditing), KR_PROP(TListView, OnEdited), KR_PROP(TListView, OnColumnClick),
           KR_PROP(TListView, OnDeletion));

// ---- Columns ------------------------------------------------------------------------------

void TListColumn::Assign(TPersistent* source) {
    // The fields are copied directly, so a single Changed covers all four. A source of another
    // type is left to the base class.
    auto* other = dynamic_cast<TListColumn*>(source);
    if (!other) return TCollectionItem::Assign(source);
    FCaption = other->FCaption;
    FWidth = other->FWidth;
    FAlignment = other->FAlignment;
    FAutoSize = other->FAutoSize;
    Changed(false);
}

void TListColumn::SetCaption(const AnsiString& value) {
    FCaption = value;
    Changed(false);
}

void TListColumn::SetWidth(int value) {
    // A negative width asks for a fit to the contents: FitColumn measures the item texts, and the
    // caption too for ColumnHeaderWidth. A widest text of 40 is stored as 52. Outside a collection
    // there is nothing to measure, and a negative width becomes 0.
    auto* columns = static_cast<TListColumns*>(Collection());
    if (value < 0 && columns) value = columns->Owner()->FitColumn(Index(), value == ColumnHeaderWidth);
    FWidth = std::max(value, 0);
    Changed(false);
}

void TListColumn::SetAlignment(TAlignment value) {
    FAlignment = value;
    Changed(false);
}

TListColumns::TListColumns(TCustomListView* owner)
    : TCollection(TListColumn::StaticClass(), CollectionItemFactory<TListColumn>()), FOwner(owner) {}

void TListColumns::Update(TCollectionItem*) {
    // Columns refresh by way of the items, so that a column change during an item batch also waits
    // for EndUpdate.
    FOwner->FItems->Changed();
}

// ---- Items --------------------------------------------------------------------------------

TListItem::TListItem(TListItems* owner) : FOwner(owner), FSubItems(std::make_unique<TStringList>()) {
    // The strings can be edited directly, past the item's own setters; this binding is how the
    // owning list hears of it.
    FSubItems->SetOnChange(TNotifyEvent::Bind<&TListItems::SubItemsChanged>(owner));
}

TListItem::~TListItem() = default;

TCustomListView* TListItem::ListView() const {
    return FOwner->FOwner;
}

void TListItem::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TListItem*>(source);
    if (!other) return TPersistent::Assign(source);
    // Caption, image and check mark go through their setters, so OnChanging can refuse one and
    // still let the others through. Selection and focus are not copied.
    SetCaption(other->FCaption);
    FSubItems->Assign(other->FSubItems.get());
    SetData(other->FData);
    SetImageIndex(other->FImageIndex);
    SetChecked(other->FChecked);
}

void TListItem::SetCaption(const AnsiString& value) {
    // An equal caption returns before OnChanging is asked. Resort has to come last because it
    // compares by the new caption, and it may give the item another index.
    if (value == FCaption || !ListView()->CanChange(this, ctText)) return;
    FCaption = value;
    ListView()->Change(this, ctText);
    ListView()->Resort(this, false);
}

void TListItem::SetData(void* value) {
    // Data has no OnChanging or OnChange; its only effect on the view is a new place when the sort
    // type covers data.
    if (value == FData) return;
    FData = value;
    ListView()->Resort(this, true);
}

void TListItem::SetChecked(bool value) {
    if (value == FChecked || !ListView()->CanChange(this, ctState)) return;
    FChecked = value;
    ListView()->Change(this, ctState);
}

void TListItem::SetSelected(bool value) {
    // The flag is left to ItemStateChanged, which keeps it in step with FSelCount. Without the
    // comparison a repeated call would count the item twice.
    if (value != FSelected) ListView()->ItemStateChanged(this, value);
}

bool TListItem::Focused() const {
    return ListView()->FItemFocused == this;
}

void TListItem::SetFocused(bool value) {
    // Clearing acts only when this item has the focus, so it can't take the focus away from
    // another one.
    if (value)
        ListView()->SetItemFocused(this);
    else if (Focused())
        ListView()->SetItemFocused(nullptr);
}

void TListItem::SetImageIndex(int value) {
    if (value == FImageIndex || !ListView()->CanChange(this, ctImage)) return;
    FImageIndex = value;
    ListView()->Change(this, ctImage);
}

void TListItem::Delete() {
    FOwner->Delete(FIndex);
}

TListItems::~TListItems() {
    // The items are freed without ItemDeleting, so OnDeletion does not fire when the list itself
    // is destroyed.
    for (TListItem* item : FItems)
        delete item;
}

void TListItems::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TListItems*>(source);
    if (!other) return TPersistent::Assign(source);
    // The batch leaves sorting and refreshing to one EndUpdate. The catch block has to balance the
    // count, or the list would stay in its update state after an exception.
    BeginUpdate();
    try {
        Clear();
        for (TListItem* item : other->FItems)
            Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TListItem* TListItems::Item(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FItems[index];
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

TListItem* TListItems::Insert(int index) {
    // The index is clamped: -1 inserts at the front and too large a value at the end. When the
    // list sorts by text, Resort may then move the new item, so callers should use the returned
    // pointer instead of assuming the index.
    index = std::clamp(index, 0, Count());
    auto* item = new TListItem(this);
    FItems.insert(FItems.begin() + index, item);
    Renumber(index);
    Changed();
    FOwner->Resort(item, false);
    return item;
}

void TListItems::Delete(int index) {
    TListItem* item = Item(index);
    // OnDeletion runs here and may shift items, which is why the position is read again from
    // item->FIndex below. Renumber reads it too, so the delete has to follow it.
    FOwner->ItemDeleting(item);
    FItems.erase(FItems.begin() + item->FIndex);
    Renumber(item->FIndex);
    delete item;
    Changed();
}

void TListItems::Clear() {
    if (FItems.empty()) return;
    for (TListItem* item : FItems)
        FOwner->ItemDeleting(item);
    // The OnDeletion handlers above still saw the full list. From here FItems is empty, so nothing
    // can reach a freed item through it.
    std::vector<TListItem*> items;
    items.swap(FItems);
    for (TListItem* item : items)
        delete item;
    Changed();
}

// Restores the rule that FItems[i]->FIndex equals i. Any insert, erase or reorder must call this
// with the lowest index it touched, since Delete, Resort and ItemIndex rely on it.
void TListItems::Renumber(int from) {
    for (int i = std::max(from, 0); i < Count(); ++i)
        FItems[i]->FIndex = i;
}

void TListItems::BeginUpdate() {
    ++FUpdateCount;
}

void TListItems::EndUpdate() {
    // Only the outermost call of nested batches goes on; a call without a BeginUpdate is ignored.
    if (FUpdateCount == 0 || --FUpdateCount > 0) return;
    // The count is 0 by now, so the Changed inside SortAll refreshes at once and clears
    // FChangedWhileUpdating; the next line then adds no second refresh.
    if (FOwner->FSortType != stNone) FOwner->SortAll(nullptr, 0);
    if (FChangedWhileUpdating) Changed();
}

void TListItems::Changed() {
    // Within a batch the change is only remembered. Outside one the flag is cleared and the widget
    // is told.
    FChangedWhileUpdating = FUpdateCount > 0;
    if (!FChangedWhileUpdating) FOwner->WidgetChanged(wcItems);
}

void TIconOptions::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TIconOptions*>(source);
    if (!other) return TPersistent::Assign(source);
    FArrangement = other->FArrangement;
    FAutoArrange = other->FAutoArrange;
    FWrapText = other->FWrapText;
}

// ---- The list view ------------------------------------------------------------------------

TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner), FColumns(std::make_unique<TListColumns>(this)),
      FItems(std::make_unique<TListItems>(this)), FIconOptions(std::make_unique<TIconOptions>()) {
    SetBounds(0, 0, 250, 150);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomListView::~TCustomListView() {
    FItems.reset();
    FColumns.reset();
}

// The generated setters return early on an equal value, so the widget hears only of real changes.
#define KR_LISTVIEW_SETTER(Name, Type, field, change)                                                        \
    void TCustomListView::Set##Name(Type value) {                                                            \
        if (field == value) return;                                                                          \
        field = value;                                                                                       \
        WidgetChanged(change);                                                                               \
    }
KR_LISTVIEW_SETTER(ViewStyle, TViewStyle, FViewStyle, wcStyle)
KR_LISTVIEW_SETTER(RowSelect, bool, FRowSelect, wcStyle)
KR_LISTVIEW_SETTER(HideSelection, bool, FHideSelection, wcStyle)
KR_LISTVIEW_SETTER(ShowColumnHeaders, bool, FShowColumnHeaders, wcStyle)
KR_LISTVIEW_SETTER(Checkboxes, bool, FCheckboxes, wcStyle)
KR_LISTVIEW_SETTER(GridLines, bool, FGridLines, wcStyle)
#undef KR_LISTVIEW_SETTER

void TCustomListView::SetMultiSelect(bool value) {
    if (value == FMultiSelect) return;
    FMultiSelect = value;
    // A single-selection list keeps the first selected item only.
    if (!value && FSelCount > 1) SetSelected(Selected());
    WidgetChanged(wcStyle);
}

void TCustomListView::SetSortType(TSortType value) {
    if (value == FSortType) return;
    FSortType = value;
    // During a batch the sort is left to EndUpdate. Switching to stNone keeps the items in their
    // present order.
    if (value != stNone && !FItems->Updating()) SortAll(nullptr, 0);
}

void TCustomListView::SetLargeImages(TCustomImageList* value) {
    // The view doesn't own the image list. It asks to be told when the list is freed, so that
    // Notification can clear the pointer, and first withdraws the same request from the previous
    // list.
    if (FLargeImages) FLargeImages->RemoveFreeNotification(this);
    FLargeImages = value;
    if (value) value->FreeNotification(this);
    WidgetChanged(wcStyle);
}

void TCustomListView::SetSmallImages(TCustomImageList* value) {
    if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
    FSmallImages = value;
    if (value) value->FreeNotification(this);
    WidgetChanged(wcStyle);
}

void TCustomListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    // The two fields are tested separately, since one image list may serve as both.
    if (component == FLargeImages) FLargeImages = nullptr;
    if (component == FSmallImages) FSmallImages = nullptr;
}

bool TCustomListView::CanChange(TListItem* item, TItemChange change) {
    // Starts as true, so without a handler each change is allowed.
    bool allow = true;
    FOnChanging(this, item, change, allow);
    return allow;
}

void TCustomListView::Change(TListItem* item, TItemChange change) {
    FOnChange(this, item, change);
    // Goes through the items instead of calling WidgetChanged, so that a batch also holds back the
    // refresh for single items.
    FItems->Changed();
}

// Must be called only when the state really differs, as FSelCount moves by one each time.
// OnChanging is asked for this item alone; the ones it displaces in a single-selection list are
// dropped unasked, though each gets its own OnChange and OnSelectItem. Flag and count are updated
// before those events. Selecting an item also moves the focus to it, while deselecting leaves the
// focus where it is.
void TCustomListView::ItemStateChanged(TListItem* item, bool selected) {
    if (!CanChange(item, ctState)) return;
    if (selected && !FMultiSelect && FSelCount > 0) {
        for (TListItem* other : FItems->FItems) {
            if (!other->FSelected || other == item) continue;
            other->FSelected = false;
            --FSelCount;
            Change(other, ctState);
            FOnSelectItem(this, other, false);
        }
    }
    item->FSelected = selected;
    FSelCount += selected ? 1 : -1;
    if (selected) FItemFocused = item;
    Change(item, ctState);
    FOnSelectItem(this, item, selected);
}

void TCustomListView::ItemDeleting(TListItem* item) {
    // The item is still in the list here, so a handler can read it and its index. The count and
    // the focus are then corrected without any selection events.
    FOnDeletion(this, item);
    if (item->FSelected) --FSelCount;
    if (FItemFocused == item) FItemFocused = nullptr;
}

TListItem* TCustomListView::Selected() const {
    if (FSelCount == 0) return nullptr;
    for (TListItem* item : FItems->FItems)
        if (item->FSelected) return item;
    return nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
    // With MultiSelect the old selection goes first, this item included, so one that was already
    // selected is deselected and selected again. Otherwise ItemStateChanged drops the others. A
    // null item clears the selection in both modes.
    if (FMultiSelect || !item) ClearSelection();
    if (item) item->SetSelected(true);
}

void TCustomListView::ClearSelection() {
    // Walks a copy, because the handlers that fire on deselection may reorder the items. An item
    // stays selected if OnChanging refuses.
    for (TListItem* item : std::vector<TListItem*>(FItems->FItems)) {
        if (FSelCount == 0) break;
        if (item->FSelected) item->SetSelected(false);
    }
}

void TCustomListView::DeleteSelected() {
    if (FSelCount == 0) return;
    auto& items = FItems->FItems;
    // One pass splits the list, where calling Delete for each item would renumber and refresh
    // every time. With B and D selected in A, B, C, D, the kept A and C become 0 and 1. OnDeletion
    // runs for the selected items while the list is still whole, and they are freed only after
    // they have left it.
    std::vector<TListItem*> kept, gone;
    kept.reserve(items.size());
    for (TListItem* item : items)
        (item->FSelected ? gone : kept).push_back(item);
    for (TListItem* item : gone)
        ItemDeleting(item);
    items.swap(kept);
    FItems->Renumber(0);
    for (TListItem* item : gone)
        delete item;
    FItems->Changed();
}

void TCustomListView::SetItemFocused(TListItem* item) {
    FItemFocused = item;
    WidgetChanged(wcState);
}

int TCustomListView::ItemIndex() const {
    TListItem* item = Selected();
    return item ? item->FIndex : -1;
}

void TCustomListView::SetItemIndex(int value) {
    // A negative value clears the selection; one at or past the count raises EListError from Item.
    SetSelected(value < 0 ? nullptr : FItems->Item(value));
}

// A callback passed in comes first, then OnCompare, then the captions. A negative result puts a
// before b; a handler that leaves the result alone makes the two equal.
int TCustomListView::Compare(TListItem* a, TListItem* b, TLVCompare compare, LPARAM data) {
    if (compare) return compare(a, b, data);
    if (FOnCompare) {
        int result = 0;
        FOnCompare(this, a, b, static_cast<int>(data), result);
        return result;
    }
    return AnsiCompareStr(a->FCaption, b->FCaption);
}

void TCustomListView::SortAll(TLVCompare compare, LPARAM data) {
    auto& items = FItems->FItems;
    // The sort is stable, so items that compare equal keep their order from one sort to the next.
    std::stable_sort(items.begin(), items.end(),
                     [&](TListItem* a, TListItem* b) { return Compare(a, b, compare, data) < 0; });
    FItems->Renumber(0);
    FItems->Changed();
}

bool TCustomListView::AlphaSort() {
    // An assigned OnCompare decides the order here too; the captions count only without one.
    return CustomSort(nullptr, 0);
}

bool TCustomListView::CustomSort(TLVCompare compare, LPARAM data) {
    SortAll(compare, data);
    return true;
}

// Moves one item within a list that is already sorted instead of sorting it all. A caption change
// matters to stText and stBoth, a data change to stData and stBoth.
void TCustomListView::Resort(TListItem* item, bool dataChanged) {
    bool byText = FSortType == stText || FSortType == stBoth;
    bool byData = FSortType == stData || FSortType == stBoth;
    if (dataChanged ? !byData : !byText) return;
    if (FItems->Updating()) return; // EndUpdate sorts once
    auto& items = FItems->FItems;
    const int from = item->FIndex;
    // The item is taken out first, because the binary search needs the remaining items in order
    // and its old place may no longer fit.
    items.erase(items.begin() + from);
    // Items that compare equal are passed over, so the item lands behind them: a B put into A, B,
    // C goes to index 2.
    auto at = std::partition_point(items.begin(), items.end(),
                                   [&](TListItem* other) { return Compare(other, item, nullptr, 0) <= 0; });
    const int to = static_cast<int>(at - items.begin());
    items.insert(at, item);
    // Only the items from the lower of the two places onward can have shifted.
    FItems->Renumber(std::min(from, to));
    FItems->Changed();
}

AnsiString TCustomListView::ColumnText(const TListItem* item, int index) {
    // Column 0 is the caption and column 2 is sub-item 1. An item with too few sub-items gives an
    // empty text.
    if (index == 0) return item->Caption();
    return index - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(index - 1) : AnsiString();
}

int TCustomListView::FitColumn(int index, bool withCaption) const {
    // Starting from 0 makes the result 12 for a column without any text.
    int widest = 0;
    for (TListItem* item : FItems->FItems)
        widest = std::max(widest, WidgetSet()->TextExtent(*Font(), ColumnText(item, index)).cx);
    if (withCaption && index < FColumns->Count())
        widest = std::max(widest, WidgetSet()->TextExtent(*Font(), FColumns->Items(index)->Caption()).cx);
    return widest + 12; // the native control's room around the text
}

bool TCustomListView::BeginEditCaption(TListItem* item) {
    // A missing item or a read-only list is refused before OnEditing is asked.
    if (!item || FReadOnly) return false;
    bool allow = true;
    FOnEditing(this, item, allow);
    return allow;
}

void TCustomListView::EndEditCaption(TListItem* item, const AnsiString& text) {
    // OnEdited works on a local copy, and what that holds afterwards goes through SetCaption,
    // where OnChanging can still refuse it and sorting may move the item.
    AnsiString s = text;
    FOnEdited(this, item, s);
    item->SetCaption(s);
}

bool TCustomListView::UserSelect(int index) {
    if (index < 0 || index >= FItems->Count()) return false;
    TListItem* item = FItems->Item(index);
    // With MultiSelect, Ctrl toggles this item and leaves the rest alone; otherwise the click
    // replaces the selection.
    if (FMultiSelect && KeyboardStateToShiftState().Contains(ssCtrl))
        item->SetSelected(!item->Selected());
    else
        SetSelected(item);
    // Needed because ItemStateChanged moves the focus only on selecting, while a Ctrl click that
    // deselects should focus the item as well.
    SetItemFocused(item);
    return true;
}

void TCustomListView::UserColumnClick(int index) {
    if (FColumnClick && index >= 0 && index < FColumns->Count()) FOnColumnClick(this, FColumns->Items(index));
}

// ---- Tree view ----------------------------------------------------------------------------

KR_PUBLISH(TTreeNode, KR_PROP(TTreeNode, Text), KR_PROP(TTreeNode, ImageIndex));
KR_PUBLISH(TTreeNodes);
KR_PUBLISH(TCustomTreeView);
KR_PUBLISH(TTreeView, KR_PROP(TTreeView, Items), KR_PROP(TTreeView, ReadOnly), KR_PROP(TTreeView, ShowLines),
           KR_PROP(TTreeView, ShowRoot), KR_PROP(TTreeView, Images), KR_PROP(TTreeView, OnChange),
           KR_PROP(TTreeView, OnChanging));

TTreeNode::~TTreeNode() {
    // A node owns its children, so deleting it frees the whole branch. It doesn't take itself out
    // of its parent's list; TTreeNodes::Delete does that first.
    for (TTreeNode* child : FChildren)
        delete child;
}

void TTreeNode::SetText(const AnsiString& value) {
    FText = value;
    FOwner->Changed();
}

void TTreeNode::SetExpanded(bool value) {
    if (value == FExpanded) return;
    FExpanded = value;
    FOwner->Changed();
}

void TTreeNode::Expand(bool recurse) {
    // A node that is already expanded sends no refresh, but the recursion still goes on into its
    // children.
    SetExpanded(true);
    if (recurse)
        for (TTreeNode* child : FChildren)
            child->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    SetExpanded(false);
    if (recurse)
        for (TTreeNode* child : FChildren)
            child->Collapse(true);
}

bool TTreeNode::Selected() const {
    return FOwner->FOwner->FSelected == this;
}

void TTreeNode::SetSelected(bool value) {
    // Both ways go through the view, so OnChanging can refuse either. Deselecting a node that
    // isn't selected does nothing.
    if (value)
        FOwner->FOwner->SetSelected(this);
    else if (Selected())
        FOwner->FOwner->SetSelected(nullptr);
}

TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FChildren[index];
}

int TTreeNode::Index() const {
    // The index is searched for and not stored, so inserting and deleting need no renumbering, at
    // the price of a scan per call.
    auto& siblings = FOwner->Siblings(FParent);
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

int TTreeNode::AbsoluteIndex() const {
    // The position in the whole tree, counting nodes inside collapsed branches too.
    auto& flat = FOwner->Flat();
    return static_cast<int>(std::find(flat.begin(), flat.end(), this) - flat.begin());
}

int TTreeNode::Level() const {
    int level = 0;
    for (TTreeNode* p = FParent; p; p = p->FParent)
        ++level;
    return level;
}

void TTreeNode::Delete() {
    FOwner->Delete(this);
}

TTreeNodes::~TTreeNodes() {
    for (TTreeNode* node : FRoots)
        delete node;
}

void TTreeNodes::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TTreeNodes*>(source);
    if (!other) return TPersistent::Assign(source);
    BeginUpdate();
    Clear();
    // Parents are created before their children, since AddChildObject needs the new parent. Image
    // and expanded state are written straight to the fields and are covered by the refresh in
    // EndUpdate. Data is copied as a pointer, so both trees share what it points to.
    std::function<void(TTreeNode*, const TTreeNode*)> copy = [&](TTreeNode* parent, const TTreeNode* from) {
        TTreeNode* node = AddChildObject(parent, from->Text(), from->Data());
        node->FImageIndex = from->FImageIndex;
        node->FExpanded = from->FExpanded;
        for (const TTreeNode* child : from->FChildren)
            copy(node, child);
    };
    for (const TTreeNode* root : other->FRoots)
        copy(nullptr, root);
    EndUpdate();
}

// Lists each node ahead of its children: the roots A, with A1 and A2 below it, and B give A, A1,
// A2, B, so B has AbsoluteIndex 3. The list is rebuilt only after Changed has dropped it, so the
// returned reference shouldn't be kept across changes to the tree.
const std::vector<TTreeNode*>& TTreeNodes::Flat() const {
    if (FFlatValid) return FFlat;
    FFlat.clear();
    std::function<void(const std::vector<TTreeNode*>&)> walk = [&](const std::vector<TTreeNode*>& nodes) {
        for (TTreeNode* node : nodes) {
            FFlat.push_back(node);
            walk(node->FChildren);
        }
    };
    walk(FRoots);
    FFlatValid = true;
    return FFlat;
}

int TTreeNodes::Count() const {
    return static_cast<int>(Flat().size());
}

TTreeNode* TTreeNodes::Item(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return Flat()[index];
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) {
    // The sibling only chooses the level: the new node goes to the end of it, not next to the
    // sibling. Without a sibling it becomes a root.
    return AddChildObject(sibling ? sibling->FParent : nullptr, text, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& text, void* data) {
    return AddChildObject(sibling ? sibling->FParent : nullptr, text, data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) {
    return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data) {
    auto* node = new TTreeNode(this);
    node->FParent = parent;
    node->FText = text;
    node->FData = data;
    Siblings(parent).push_back(node);
    Changed();
    return node;
}

void TTreeNodes::Delete(TTreeNode* node) {
    if (!node || node->FOwner != this) return;
    // Climbs from the selected node to its root, so the selection is also dropped when it lies
    // deeper inside the branch being deleted. This has to precede the delete, as it reads the
    // nodes, and it fires neither OnChanging nor OnChange.
    for (TTreeNode* n = FOwner->FSelected; n; n = n->FParent)
        if (n == node) FOwner->FSelected = nullptr;
    std::erase(Siblings(node->FParent), node);
    delete node;
    Changed();
}

void TTreeNodes::Clear() {
    // The roots are moved out first, so FRoots is already empty while the nodes are being freed.
    // The selection is then reset without events.
    std::vector<TTreeNode*> roots;
    roots.swap(FRoots);
    for (TTreeNode* node : roots)
        delete node;
    FOwner->FSelected = nullptr;
    Changed();
}

void TTreeNodes::EndUpdate() {
    // The last call refreshes even if nothing changed in the batch; a surplus call is ignored.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TTreeNodes::Changed() {
    // The flat list is dropped inside a batch as well, because Item, Count and AbsoluteIndex must
    // be right between BeginUpdate and EndUpdate. Only the refresh waits.
    FFlatValid = false;
    if (FUpdateCount == 0) FOwner->WidgetChanged(wcItems);
}

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner), FItems(std::make_unique<TTreeNodes>(this)) {
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
    FSelected = nullptr;
    FItems.reset();
}

void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node == FSelected) return;
    bool allow = true;
    // The handler is given the node about to be selected, or nullptr when the selection is being
    // cleared, while FSelected still holds the old one.
    FOnChanging(this, node, allow);
    if (!allow) return;
    FSelected = node;
    WidgetChanged(wcItemIndex);
    FOnChange(this, node);
}

void TCustomTreeView::SetShowLines(bool value) {
    FShowLines = value;
    WidgetChanged(wcStyle);
}

void TCustomTreeView::SetShowRoot(bool value) {
    FShowRoot = value;
    WidgetChanged(wcStyle);
}

void TCustomTreeView::SetImages(TCustomImageList* value) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value) value->FreeNotification(this);
    WidgetChanged(wcStyle);
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == FImages) FImages = nullptr;
}

void TCustomTreeView::FullExpand() {
    // The fields are set directly, so the whole tree costs one refresh and the flat list stays
    // valid while the loop walks it.
    for (TTreeNode* node : FItems->Flat())
        node->FExpanded = true;
    FItems->Changed();
}

void TCustomTreeView::FullCollapse() {
    for (TTreeNode* node : FItems->Flat())
        node->FExpanded = false;
    FItems->Changed();
}

bool TCustomTreeView::UserSelect(int index) {
    // The index follows the flat order, in which collapsed branches count too.
    if (index < 0 || index >= FItems->Count()) return false;
    TTreeNode* node = FItems->Item(index);
    SetSelected(node);
    // False tells the caller that OnChanging refused and the old selection stands.
    return FSelected == node;
}

// ---- Status bar ---------------------------------------------------------------------------

KR_PUBLISH(TStatusPanel, KR_PROP(TStatusPanel, Text), KR_PROP(TStatusPanel, Width),
           KR_PROP(TStatusPanel, Alignment));
KR_PUBLISH(TStatusPanels);
KR_PUBLISH(TStatusBar, KR_PROP(TStatusBar, Panels), KR_PROP(TStatusBar, SimplePanel),
           KR_PROP(TStatusBar, SimpleText), KR_PROP(TStatusBar, SizeGrip));

void TStatusPanel::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TStatusPanel*>(source);
    if (!other) return TCollectionItem::Assign(source);
    FText = other->FText;
    FWidth = other->FWidth;
    FAlignment = other->FAlignment;
    Changed(false);
}

void TStatusPanel::SetText(const AnsiString& value) {
    FText = value;
    Changed(false);
}

void TStatusPanel::SetWidth(int value) {
    FWidth = value;
    Changed(false);
}

void TStatusPanel::SetAlignment(TAlignment value) {
    FAlignment = value;
    Changed(false);
}

TStatusPanels::TStatusPanels(TStatusBar* owner)
    : TCollection(TStatusPanel::StaticClass(), CollectionItemFactory<TStatusPanel>()), FOwner(owner) {}

void TStatusPanels::Update(TCollectionItem*) {
    FOwner->WidgetChanged(wcItems);
}

TStatusBar::TStatusBar(TComponent* owner)
    : TWinControl(owner), FPanels(std::make_unique<TStatusPanels>(this)) {
    SetBounds(0, 0, 150, 19);
    SetColor(clBtnFace);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool value) {
    FSimplePanel = value;
    WidgetChanged(wcItems);
}

void TStatusBar::SetSimpleText(const AnsiString& value) {
    FSimpleText = value;
    WidgetChanged(wcItems);
}

void TStatusBar::SetSizeGrip(bool value) {
    FSizeGrip = value;
    WidgetChanged(wcStyle);
}

// The last panel stretches to the right edge: widths of 50 and 80 in a client width of 300 give 0
// to 50 and 50 to 300. If the panels before it already pass the edge, it comes out empty. The
// index must name an existing panel.
TRect TStatusBar::PanelRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += FPanels->Items(i)->Width();
    int right = index == FPanels->Count() - 1 ? ClientWidth() : left + FPanels->Items(index)->Width();
    return Rect(left, 0, std::max(right, left), ClientHeight());
}

// ---- Tool bar -----------------------------------------------------------------------------

KR_PUBLISH(TToolBar, KR_PROP(TToolBar, ButtonWidth), KR_PROP(TToolBar, ButtonHeight),
           KR_PROP(TToolBar, Images), KR_PROP(TToolBar, Flat), KR_PROP(TToolBar, EdgeBorders),
           KR_PROP(TToolBar, ShowCaptions));
KR_PUBLISH(TToolButton, KR_PROP(TToolButton, Caption), KR_PROP(TToolButton, Style),
           KR_PROP(TToolButton, ImageIndex), KR_PROP(TToolButton, Down), KR_PROP(TToolButton, Grouped),
           KR_PROP(TToolButton, AllowAllUp), KR_PROP(TToolButton, DropdownMenu));

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 150, 29);
    SetColor(clBtnFace);
    SetAlign(alTop);
}

int TToolBar::ButtonCount() const {
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        n += dynamic_cast<TToolButton*>(Controls(i)) != nullptr;
    return n;
}

TToolButton* TToolBar::Buttons(int index) const {
    // The index counts down on tool buttons only, so other controls on the bar take no number. A
    // negative index doesn't meet 0 and ends in nullptr, which Group relies on at its left end.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i)); b && index-- == 0) return b;
    return nullptr;
}

#define KR_TOOLBAR_SETTER(Name, Type, field)                                                                 \
    void TToolBar::Set##Name(Type value) {                                                                   \
        if (field == value) return;                                                                          \
        field = value;                                                                                       \
        Realign();                                                                                           \
        Invalidate();                                                                                        \
    }
KR_TOOLBAR_SETTER(ButtonWidth, int, FButtonWidth)
KR_TOOLBAR_SETTER(ButtonHeight, int, FButtonHeight)
KR_TOOLBAR_SETTER(Flat, bool, FFlat)
KR_TOOLBAR_SETTER(EdgeBorders, TEdgeBorders, FEdgeBorders)
KR_TOOLBAR_SETTER(ShowCaptions, bool, FShowCaptions)
#undef KR_TOOLBAR_SETTER

void TToolBar::SetImages(TCustomImageList* value) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value) value->FreeNotification(this);
    Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == FImages) FImages = nullptr;
}

void TToolBar::AlignControls(TRect& rect) {
    // Lays the buttons in one row. Hidden ones take no room and spacers keep their own width: with
    // a ButtonWidth of 23, a button, a separator of 8 and another button start at 0, 23 and 31
    // from the left edge.
    int x = rect.Left;
    for (int i = 0; TToolButton* b = Buttons(i); ++i) {
        if (!b->Visible()) continue;
        bool spacer = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        int w = spacer ? b->Width() : FButtonWidth;
        b->SetBounds(x, rect.Top, w, FButtonHeight);
        x += w;
    }
    TWinControl::AlignControls(rect);
}

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
}

void TToolButton::SetParent(TWinControl* parent) {
    TGraphicControl::SetParent(parent);
    // The bar is looked up after the base call, so it is the new parent that lays out its buttons
    // again.
    if (TToolBar* bar = ToolBar()) bar->Realign();
}

void TToolButton::SetStyle(TToolButtonStyle value) {
    if (value == FStyle) return;
    FStyle = value;
    // A spacer is narrow unless given a width of its own.
    int buttonWidth = ToolBar() ? ToolBar()->ButtonWidth() : 23;
    // A width equal to the standard button width counts as not set by hand. Without a bar that is
    // 23, the width from the constructor.
    if ((value == tbsSeparator || value == tbsDivider) && Width() == buttonWidth) SetWidth(8);
    if (TToolBar* bar = ToolBar()) bar->Realign();
    Invalidate();
}

void TToolButton::SetImageIndex(int value) {
    FImageIndex = value;
    Invalidate();
}

// Collects the unbroken run of grouped check buttons around this one; any other tool button ends
// the run. With check buttons at 0, 1 and 3 and a separator at 2, the group of button 0 is 0 and
// 1. The result is empty for a button that isn't a grouped check button.
std::vector<TToolButton*> TToolButton::Group() const {
    std::vector<TToolButton*> group;
    TToolBar* bar = ToolBar();
    if (!bar || !FGrouped || FStyle != tbsCheck) return group;
    auto grouped = [](TToolButton* b) { return b && b->FGrouped && b->FStyle == tbsCheck; };
    int self = 0;
    while (bar->Buttons(self) != this)
        ++self;
    int first = self, last = self;
    // Both loops stop at the ends of the bar because Buttons gives nullptr there, which the lambda
    // rejects.
    while (grouped(bar->Buttons(first - 1)))
        --first;
    while (grouped(bar->Buttons(last + 1)))
        ++last;
    for (int i = first; i <= last; ++i)
        group.push_back(bar->Buttons(i));
    return group;
}

void TToolButton::SetDown(bool value) {
    if (value == FDown) return;
    FDown = value;
    // Only pressing affects the group. The others are released through their fields, since SetDown
    // would search the group again for each; releasing a button in code can leave the whole group
    // up.
    if (value)
        for (TToolButton* other : Group())
            if (other != this && other->FDown) {
                other->FDown = false;
                other->Invalidate();
            }
    Invalidate();
}

void TToolButton::NativeClick() {
    // The state changes before Click, so a click handler sees the new Down. A grouped button that
    // is already down stays down unless AllowAllUp is set, but Click still runs.
    if (FStyle == tbsCheck) {
        if (!FDown)
            SetDown(true);
        else if (!FGrouped || FAllowAllUp)
            SetDown(false);
    }
    Click();
}

void TToolButton::DropDownClick() {
    if (!FDropdownMenu) return;
    // The menu opens at the button's lower left corner, converted because Popup works in screen
    // coordinates.
    TPoint p = ClientToScreen(Point(0, Height()));
    FDropdownMenu->Popup(p.X, p.Y);
}

void TToolButton::SetDropdownMenu(TPopupMenu* value) {
    if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
    FDropdownMenu = value;
    if (value) value->FreeNotification(this);
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == FDropdownMenu) FDropdownMenu = nullptr;
}

void TToolButton::Paint() {
    TCanvas* canvas = Canvas();
    TRect r = ClientRect();
    if (FStyle == tbsSeparator) return;
    if (FStyle == tbsDivider) {
        // Two neighbouring lines, dark then light, look like a groove: a divider 8 wide draws them
        // at 3 and 4.
        int x = r.Width() / 2 - 1;
        canvas->Pen()->SetColor(clBtnShadow);
        canvas->MoveTo(x, 0);
        canvas->LineTo(x, r.Bottom);
        canvas->Pen()->SetColor(clBtnHighlight);
        canvas->MoveTo(x + 1, 0);
        canvas->LineTo(x + 1, r.Bottom);
        return;
    }
    TToolBar* bar = ToolBar();
    if (FDown)
        Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
    else if (bar && !bar->Flat())
        Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
    // A pressed button moves its picture and caption one pixel right and down to match the sunken
    // frame.
    const int shift = FDown ? 1 : 0;
    const bool captions = bar && bar->ShowCaptions() && !Caption().empty();
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    int imageBottom = 0;
    if (images && FImageIndex >= 0 && FImageIndex < images->Count()) {
        // A picture 16 wide on a button 23 wide stands at 3, or at 4 when down. With a caption it
        // sits near the top to leave room below; otherwise it is centred in height as well.
        int x = (Width() - images->Width()) / 2 + shift;
        int y = (captions ? 2 : (Height() - images->Height()) / 2) + shift;
        images->Draw(canvas, x, y, FImageIndex);
        imageBottom = y + images->Height();
    }
    if (!captions) return;
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    int w = canvas->TextWidth(Caption());
    // The caption goes just below the picture. Without one imageBottom is still 0, so the text
    // starts at 1, plus nothing for the pressed shift, which affects only its horizontal place.
    canvas->TextOut((Width() - w) / 2 + shift, imageBottom + 1, Caption());
}

// ---- Animation ----------------------------------------------------------------------------

KR_PUBLISH(TAnimate, KR_PROP(TAnimate, CommonAVI), KR_PROP(TAnimate, Active), KR_PROP(TAnimate, FileName),
           KR_PROP(TAnimate, Repetitions));

TAnimate::TAnimate(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 100, 80);
}

void TAnimate::SetCommonAVI(TCommonAVI value) {
    // Nothing plays here: this setter and SetActive store the value and report wcState, even when
    // the value is unchanged.
    FCommonAVI = value;
    WidgetChanged(wcState);
}

void TAnimate::SetActive(bool value) {
    FActive = value;
    WidgetChanged(wcState);
}
