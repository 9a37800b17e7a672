#include "platform/vcl/ListView.h"

#include <algorithm>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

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


void TListColumn::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TListColumn*>(source);
    if (!other) return TCollectionItem::Assign(source);
    FCaption = other->FCaption;
    FWidth = other->FWidth;
    FAlignment = other->FAlignment;
    FAutoSize = other->FAutoSize;
    Changed(false);
}

void TListColumn::SetCaption(const AnsiString& value) {
    if (!AssignIfChanged(FCaption, value)) return;
    Changed(false);
}

void TListColumn::SetWidth(int value) {
    auto* columns = static_cast<TListColumns*>(Collection());
    if (value < 0 && columns) value = columns->Owner()->FitColumn(Index(), value == ColumnHeaderWidth);
    FWidth = std::max(value, 0);
    Changed(false);
}

void TListColumn::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    Changed(false);
}

TListColumns::TListColumns(TCustomListView* owner)
    : TCollection(TListColumn::StaticClass(), CollectionItemFactory<TListColumn>()), FOwner(owner) {}

void TListColumns::Update(TCollectionItem*) {
    FOwner->FItems->Changed();
}


TListItem::TListItem(TListItems* owner) : FOwner(owner), FSubItems(std::make_unique<TStringList>()) {
    FSubItems->SetOnChange(TNotifyEvent::Bind<&TListItems::SubItemsChanged>(owner));
}

TListItem::~TListItem() = default;

TCustomListView* TListItem::ListView() const {
    return FOwner->FOwner;
}

void TListItem::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TListItem*>(source);
    if (!other) return TPersistent::Assign(source);
    SetCaption(other->FCaption);
    FSubItems->Assign(other->FSubItems.get());
    SetData(other->FData);
    SetImageIndex(other->FImageIndex);
    SetChecked(other->FChecked);
}

void TListItem::SetCaption(const AnsiString& value) {
    if (value == FCaption || !ListView()->CanChange(this, ctText)) return;
    FCaption = value;
    ListView()->Change(this, ctText);
    ListView()->Resort(this, false);
}

void TListItem::SetData(void* value) {
    if (!AssignIfChanged(FData, value)) return;
    ListView()->Resort(this, true);
}

void TListItem::SetChecked(bool value) {
    if (value == FChecked || !ListView()->CanChange(this, ctState)) return;
    FChecked = value;
    ListView()->Change(this, ctState);
}

void TListItem::SetSelected(bool value) {
    if (value != FSelected) ListView()->ItemStateChanged(this, value);
}

bool TListItem::Focused() const {
    return ListView()->FItemFocused == this;
}

void TListItem::SetFocused(bool value) {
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

int TListItem::Index() const {
    if (FNumbering != FOwner->FNumbering) FOwner->Number();
    return FIndex;
}

void TListItem::Delete() {
    FOwner->Delete(Index());
}

TListItems::~TListItems() {
    for (TListItem* item : FItems)
        delete item;
}

void TListItems::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TListItems*>(source);
    if (!other) return TPersistent::Assign(source);
    BeginUpdate();
    TScopeExit restore([&] { EndUpdate(); });
    Clear();
    for (TListItem* item : other->FItems)
        Add()->Assign(item);
}

TListItem* TListItems::Item(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FItems[index];
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

TListItem* TListItems::Insert(int index) {
    index = std::clamp(index, 0, Count());
    auto* item = new TListItem(this);
    FItems.insert(FItems.begin() + index, item);
    if (index + 1 < Count()) Renumber();
    Place(item, index);
    Changed();
    FOwner->Resort(item, false);
    return item;
}

void TListItems::Delete(int index) {
    TListItem* item = Item(index);
    FOwner->ItemDeleting(item);
    FItems.erase(FItems.begin() + index);
    if (index < Count()) Renumber();
    delete item;
    Changed();
}

void TListItems::DeleteMarked(const std::vector<bool>& doomed) {
    std::vector<TListItem*> gone;
    for (size_t i = 0; i < FItems.size() && i < doomed.size(); ++i)
        if (doomed[i]) {
            FOwner->ItemDeleting(FItems[i]);
            gone.push_back(FItems[i]);
        }
    if (gone.empty()) return;
    size_t kept = 0;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (i >= doomed.size() || !doomed[i]) FItems[kept++] = FItems[i];
    FItems.resize(kept);
    Renumber();
    for (TListItem* item : gone)
        delete item;
    Changed();
}

void TListItems::Clear() {
    if (FItems.empty()) return;
    for (TListItem* item : FItems)
        FOwner->ItemDeleting(item);
    std::vector<TListItem*> items;
    items.swap(FItems);
    for (TListItem* item : items)
        delete item;
    Changed();
}

void TListItems::Renumber() {
    ++FNumbering;
    FNumbered = false;
}

void TListItems::Number() const {
    if (FNumbered) return;
    for (int i = 0; i < Count(); ++i)
        Place(FItems[i], i);
    FNumbered = true;
}

void TListItems::Place(TListItem* item, int index) const {
    item->FIndex = index;
    item->FNumbering = FNumbering;
}

void TListItems::BeginUpdate() {
    ++FUpdateCount;
}

void TListItems::EndUpdate() {
    if (FUpdateCount == 0 || --FUpdateCount > 0) return;
    if (FOwner->FSortType != stNone) FOwner->SortAll(nullptr, 0);
    if (FChangedWhileUpdating) Changed();
}

void TListItems::Changed() {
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

void TCustomListView::SetViewStyle(TViewStyle value) {
    if (!AssignIfChanged(FViewStyle, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomListView::SetRowSelect(bool value) {
    if (!AssignIfChanged(FRowSelect, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomListView::SetHideSelection(bool value) {
    if (!AssignIfChanged(FHideSelection, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomListView::SetShowColumnHeaders(bool value) {
    if (!AssignIfChanged(FShowColumnHeaders, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomListView::SetCheckboxes(bool value) {
    if (!AssignIfChanged(FCheckboxes, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomListView::SetGridLines(bool value) {
    if (!AssignIfChanged(FGridLines, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomListView::SetMultiSelect(bool value) {
    if (!AssignIfChanged(FMultiSelect, value)) return;
    // A single-selection list keeps the first selected item only.
    if (!value && FSelCount > 1) SetSelected(Selected());
    WidgetChanged(wcStyle);
}

void TCustomListView::SetSortType(TSortType value) {
    if (!AssignIfChanged(FSortType, value)) return;
    if (value != stNone && !FItems->Updating()) SortAll(nullptr, 0);
}

void TCustomListView::SetLargeImages(TCustomImageList* value) {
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
    if (component == FLargeImages) FLargeImages = nullptr;
    if (component == FSmallImages) FSmallImages = nullptr;
}

bool TCustomListView::CanChange(TListItem* item, TItemChange change) {
    bool allow = true;
    FOnChanging(this, item, change, allow);
    return allow;
}

void TCustomListView::Change(TListItem* item, TItemChange change) {
    FOnChange(this, item, change);
    FItems->Changed();
}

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
    if (FMultiSelect || !item) ClearSelection();
    if (item) item->SetSelected(true);
}

void TCustomListView::ClearSelection() {
    for (TListItem* item : std::vector<TListItem*>(FItems->FItems)) {
        if (FSelCount == 0) break;
        if (item->FSelected) item->SetSelected(false);
    }
}

void TCustomListView::DeleteSelected() {
    if (FSelCount == 0) return;
    auto& items = FItems->FItems;
    std::vector<TListItem*> kept, gone;
    kept.reserve(items.size());
    for (TListItem* item : items)
        (item->FSelected ? gone : kept).push_back(item);
    for (TListItem* item : gone)
        ItemDeleting(item);
    items.swap(kept);
    FItems->Renumber();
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
    return item ? item->Index() : -1;
}

void TCustomListView::SetItemIndex(int value) {
    SetSelected(value < 0 ? nullptr : FItems->Item(value));
}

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
    FItems->Number(); // each item's Index is its place before the sort until the sort ends
    BeginSort();
    TScopeExit sortEnd([this] { EndSort(); });
    std::stable_sort(items.begin(), items.end(),
                     [&](TListItem* a, TListItem* b) { return Compare(a, b, compare, data) < 0; });
    FItems->Renumber();
    FItems->Changed();
}

bool TCustomListView::AlphaSort() {
    return CustomSort(nullptr, 0);
}

bool TCustomListView::CustomSort(TLVCompare compare, LPARAM data) {
    SortAll(compare, data);
    return true;
}

void TCustomListView::Resort(TListItem* item, bool dataChanged) {
    bool byText = FSortType == stText || FSortType == stBoth;
    bool byData = FSortType == stData || FSortType == stBoth;
    if (dataChanged ? !byData : !byText) return;
    if (FItems->Updating()) return; // EndUpdate sorts once
    auto& items = FItems->FItems;
    const int from = item->Index();
    items.erase(items.begin() + from);
    auto at = std::partition_point(items.begin(), items.end(),
                                   [&](TListItem* other) { return Compare(other, item, nullptr, 0) <= 0; });
    const int to = static_cast<int>(at - items.begin());
    items.insert(at, item);
    if (to != from) FItems->Renumber();
    FItems->Place(item, to);
    FItems->Changed();
}

AnsiString TCustomListView::ColumnText(const TListItem* item, int index) {
    if (index == 0) return item->Caption();
    return index - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(index - 1) : AnsiString();
}

int TCustomListView::FitColumn(int index, bool withCaption) const {
    int widest = 0;
    for (TListItem* item : FItems->FItems)
        widest = std::max(widest, WidgetSet()->TextExtent(*Font(), ColumnText(item, index)).cx);
    if (withCaption && index < FColumns->Count())
        widest = std::max(widest, WidgetSet()->TextExtent(*Font(), FColumns->Items(index)->Caption()).cx);
    return widest + 12; // the native control's room around the text
}

bool TCustomListView::BeginEditCaption(TListItem* item) {
    if (!item || FReadOnly) return false;
    bool allow = true;
    FOnEditing(this, item, allow);
    return allow;
}

void TCustomListView::EndEditCaption(TListItem* item, const AnsiString& text) {
    AnsiString s = text;
    FOnEdited(this, item, s);
    item->SetCaption(s);
}

bool TCustomListView::UserSelect(int index) {
    if (index < 0 || index >= FItems->Count()) return false;
    TListItem* item = FItems->Item(index);
    if (FMultiSelect && KeyboardStateToShiftState().Contains(ssCtrl))
        item->SetSelected(!item->Selected());
    else
        SetSelected(item);
    SetItemFocused(item);
    return true;
}

void TCustomListView::UserColumnClick(int index) {
    if (FColumnClick && index >= 0 && index < FColumns->Count()) FOnColumnClick(this, FColumns->Items(index));
}
