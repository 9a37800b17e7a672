/*
 * Keeps a list view's items in order, with their selection, focus and sorting. TListItems stores
 * item pointers in chunks of at most 512, and FStarts gives the index of each chunk's first item,
 * so an insertion shifts one chunk and some counters rather than the whole list. A text edit asks
 * CanChange, stores the value, announces it through Change and ends in Resort, which moves the one
 * item to its sorted place. Between BeginUpdate and EndUpdate single notices are held back, and
 * one sort and one reset replace them. Sort keys are cached in the items, and their first eight
 * bytes in the chunks.
 */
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
    auto* other = ClassCast<TListColumn>(source);
    if (!other) return TCollectionItem::Assign(source);
    // Sets the fields directly, so the collection hears of one change instead of four, and the
    // width is taken over as it is without fitting the column again.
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
    // A negative width asks for a fit: ColumnHeaderWidth counts the caption too, other negative
    // values the items alone. A column outside a collection has nothing to measure, and its
    // negative width becomes 0.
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
    // During a batch Watcher is null, so ColumnsChanged is skipped; Changed then sets the flag
    // that makes EndUpdate report a reset.
    if (TListItemsWatcher* watcher = FOwner->FItems->Watcher()) watcher->ColumnsChanged();
    FOwner->FItems->Changed();
}


// A run of neighbouring items of a list, with its place among the runs.
struct TListItemChunk {
    // Pointers only: destroying a chunk does not delete its items, which TListItems does
    // separately.
    std::vector<TListItem*> Items;
    // The first bytes of each item's sort key (see HeadOf), while HeadsFor is the list view's key
    // generation; 0 where not known (the item's texts changed).
    std::vector<std::uint64_t> Heads;
    // 0 means the chunk carries no heads. Otherwise Heads must stay as long as Items, even when
    // the generation is out of date, because inserting, erasing and splitting edit both at the
    // same slots.
    unsigned HeadsFor = 0;
    // The chunk's position in FChunks and FStarts. It has to be renumbered whenever a chunk before
    // it comes or goes, as PlaceOf reads the start through it.
    size_t Ordinal = 0;
    std::uint64_t Stamp = 0; // changes whenever the items' places in the chunk change
};

namespace {
// A chunk splits in two when it passes ChunkMax items; a list made again fills chunks to
// ChunkFill, leaving room for insertions.
constexpr size_t ChunkMax = 512, ChunkFill = 384;

std::uint64_t HeadOf(const std::string& key) {
    // Zero bytes after a short key keep the order: a key that ends first sorts first.
    std::uint64_t head = 0;
    // Packs the first byte highest, so comparing numbers compares bytes in order: "AB" gives
    // 0x4142000000000000 and "ABC" 0x4142430000000000, which is larger. The unsigned cast puts
    // bytes from 0x80 up after ASCII, as std::string's own comparison does. Equal heads decide
    // nothing; the full keys must then be compared.
    for (size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return head;
}

int Sign(int c) {
    // Reducing the result to -1, 0 or 1 lets callers multiply it by a sort direction without
    // overflow.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
} // namespace

TListItem::TListItem(TListItems* owner) : FOwner(owner) {
    FSubItems.SetOnChange(TNotifyEvent::Bind<&TListItem::SubItemsChanged>(this));
}

TListItem::~TListItem() = default;

void TListItem::SubItemsChanged(TObject*) {
    // A sub-item edit raises neither OnChanging nor OnChange and does not move the item. The
    // cached key is dropped all the same, because a sort key may be built from sub-items.
    TextsChanged();
    if (TListItemsWatcher* watcher = FOwner->Watcher(); watcher && FChunk) watcher->ItemChanged(Index());
    FOwner->Changed();
}

void TListItem::TextsChanged() {
    // Generation 0 is skipped by SortKeysChanged, so KeyOf will make the key again. The head in
    // the chunk goes to 0 as well; otherwise PlaceByKey would compare by the old text.
    FSortKeyFor = 0;
    if (FChunk && FChunk->HeadsFor) FChunk->Heads[static_cast<size_t>(FOwner->SlotOf(this))] = 0;
}

TCustomListView* TListItem::ListView() const {
    return FOwner->FOwner;
}

void TListItem::Assign(TPersistent* source) {
    auto* other = ClassCast<TListItem>(source);
    if (!other) return TPersistent::Assign(source);
    // Uses the setters, so OnChanging can refuse the caption, the image or the check mark one by
    // one, and the item may move in a sorted list. Selection and focus are not copied.
    SetCaption(other->FCaption);
    FSubItems.Assign(&other->FSubItems);
    SetData(other->FData);
    SetImageIndex(other->FImageIndex);
    SetChecked(other->FChecked);
}

void TListItem::SetCaption(const AnsiString& value) {
    if (value == FCaption || !ListView()->CanChange(this, ctText)) return;
    FCaption = value;
    // The old key has to go before Resort, which compares by the new text. Resort comes last
    // because it may move the item, while Change reports it at its present index.
    TextsChanged();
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
    // Passing on real changes only is what keeps FSelCount right: ItemStateChanged adds or
    // subtracts one without looking at the old state.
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
    return FOwner->PlaceOf(this);
}

void TListItem::Delete() {
    FOwner->Delete(Index());
}

TListItems::TListItems(TCustomListView* owner) : FOwner(owner) {}

TListItems::~TListItems() {
    // Frees the items without OnDeletion, unlike Clear and Delete.
    ForEach([](TListItem* item) { delete item; });
}

void TListItems::Assign(TPersistent* source) {
    auto* other = ClassCast<TListItems>(source);
    if (!other) return TPersistent::Assign(source);
    // Batched, so the copy ends in one report and at most one sort. The guard closes the batch on
    // an exception too.
    BeginUpdate();
    TScopeExit restore([&] { EndUpdate(); });
    Clear();
    other->ForEach([&](TListItem* item) { Add()->Assign(item); });
}

TListItem* TListItems::Item(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return At(index);
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

TListItem* TListItems::Insert(int index) {
    // Out-of-range positions are pulled in: -3 becomes 0, and anything past the end appends. In a
    // list sorted by text, Resort may then move the item, so the caller should ask the returned
    // item for its index.
    index = std::clamp(index, 0, Count());
    auto made = std::make_unique<TListItem>(this);
    TListItem* item = made.get();
    InsertAt(index, item);
    made.release();
    Changed();
    FOwner->Resort(item, false);
    return item;
}

void TListItems::Delete(int index) {
    TListItem* item = Item(index);
    // OnDeletion runs while the item still has its place. The item is freed after EraseAt, whose
    // notice to the watcher comes while the object still exists.
    FOwner->ItemDeleting(item);
    EraseAt(index);
    delete item;
    Changed();
}

void TListItems::DeleteMarked(const std::vector<bool>& doomed) {
    std::vector<TListItem*> gone;
    // Marks beyond the list are ignored and items beyond the marks are kept: {false, true} on five
    // items deletes item 1 alone.
    for (size_t i = 0; i < doomed.size() && i < static_cast<size_t>(FCount); ++i)
        if (doomed[i]) gone.push_back(At(static_cast<int>(i)));
    if (gone.empty()) return;
    // Each OnDeletion is raised before the first item leaves, so the indexes seen by the handlers
    // are those of the full list.
    for (TListItem* item : gone)
        FOwner->ItemDeleting(item);
    EraseMarked(doomed);
    for (TListItem* item : gone)
        delete item;
    if (TListItemsWatcher* watcher = Watcher()) watcher->ItemsReset();
    Changed();
}

void TListItems::Clear() {
    if (FCount == 0) return;
    ForEach([&](TListItem* item) { FOwner->ItemDeleting(item); });
    // Copied first, since Rebuild drops the chunks, the one place that lists the items. The
    // objects are freed once the list is empty.
    std::vector<TListItem*> items = All();
    Rebuild({});
    for (TListItem* item : items)
        delete item;
    if (TListItemsWatcher* watcher = Watcher()) watcher->ItemsReset();
    Changed();
}

size_t TListItems::ChunkAt(int index) const {
    const auto holds = [&](size_t k) {
        return index >= FStarts[k] && index - FStarts[k] < static_cast<int>(FChunks[k]->Items.size());
    };
    // FLastChunk is a hint that may be out of date after chunks were removed, hence the size and
    // range tests. The index must lie within a list that is not empty. With starts 0, 384 and 768,
    // index 500 makes upper_bound stop at position 2, and one less is chunk 1.
    size_t k = FLastChunk < FChunks.size() ? FLastChunk : 0;
    if (!holds(k)) {
        // Most look-ups go through the list in order: try the next chunk before searching.
        if (k + 1 < FChunks.size() && holds(k + 1))
            ++k;
        else
            k = static_cast<size_t>(std::upper_bound(FStarts.begin(), FStarts.end(), index) - FStarts.begin()) - 1;
    }
    FLastChunk = k;
    return k;
}

TListItem* TListItems::At(int index) const {
    const size_t k = ChunkAt(index);
    return FChunks[k]->Items[index - FStarts[k]];
}

int TListItems::SlotOf(const TListItem* item) const {
    const TListItemChunk* chunk = item->FChunk;
    // The remembered slot holds while the item's stamp equals the chunk's. After a change the
    // chunk is scanned, at most 512 pointers, and the result kept for next time. The item must be
    // in a chunk.
    if (item->FStamp != chunk->Stamp) {
        item->FSlot = static_cast<int>(std::find(chunk->Items.begin(), chunk->Items.end(), item) - chunk->Items.begin());
        item->FStamp = chunk->Stamp;
    }
    return item->FSlot;
}

int TListItems::PlaceOf(const TListItem* item) const {
    if (!item->FChunk) return -1; // being moved
    return FStarts[item->FChunk->Ordinal] + SlotOf(item);
}

void TListItems::Touch(TListItemChunk* chunk) {
    // Stamps come from one counter for the whole list, so an item moved to another chunk cannot
    // match its new chunk by chance with an old slot.
    chunk->Stamp = ++FStamps;
}

void TListItems::InsertAt(int index, TListItem* item, const std::uint64_t* head) {
    if (FChunks.empty()) {
        FChunks.push_back(std::make_unique<TListItemChunk>());
        FStarts.push_back(0);
        Touch(FChunks.back().get());
    }
    // Appending goes to the last chunk directly, because no chunk holds the index FCount and
    // ChunkAt would have nothing to find.
    const size_t k = index == FCount ? FChunks.size() - 1 : ChunkAt(index);
    TListItemChunk* chunk = FChunks[k].get();
    const int slot = index - FStarts[k];
    chunk->Items.insert(chunk->Items.begin() + slot, item);
    // Without a head from the caller 0 is stored, which makes later comparisons read the key
    // itself.
    if (chunk->HeadsFor) chunk->Heads.insert(chunk->Heads.begin() + slot, head ? *head : 0);
    // Only the items after the new one change places, in this chunk.
    if (slot + 1 < static_cast<int>(chunk->Items.size())) Touch(chunk);
    item->FChunk = chunk;
    item->FSlot = slot;
    // Read after Touch, so the new item's slot counts as known while its neighbours look theirs up
    // again.
    item->FStamp = chunk->Stamp;
    for (size_t c = k + 1; c < FStarts.size(); ++c)
        ++FStarts[c];
    ++FCount;
    // Left until starts and count are right, as Split works out the new chunk's start from them. A
    // chunk of 513 becomes 256 and 257.
    if (chunk->Items.size() > ChunkMax) Split(k);
    if (TListItemsWatcher* watcher = Watcher()) watcher->ItemInserted(index);
}

void TListItems::Split(size_t k) {
    TListItemChunk* chunk = FChunks[k].get();
    auto next = std::make_unique<TListItemChunk>();
    const size_t half = chunk->Items.size() / 2;
    next->Items.assign(chunk->Items.begin() + static_cast<std::ptrdiff_t>(half), chunk->Items.end());
    chunk->Items.resize(half);
    if (chunk->HeadsFor) {
        next->Heads.assign(chunk->Heads.begin() + static_cast<std::ptrdiff_t>(half), chunk->Heads.end());
        chunk->Heads.resize(half);
        next->HeadsFor = chunk->HeadsFor;
    }
    // The first half keeps its stamp because its slots did not change. The moved items still carry
    // the old stamp, so each finds its new slot when first asked.
    Touch(next.get());
    for (TListItem* moved : next->Items)
        moved->FChunk = next.get();
    // The item indexes stay the same: a chunk starting at 1000 and cut at 256 gives a second one
    // starting at 1256. Chunks further on keep their starts and need new ordinals only.
    FStarts.insert(FStarts.begin() + static_cast<std::ptrdiff_t>(k) + 1, FStarts[k] + static_cast<int>(half));
    FChunks.insert(FChunks.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(next));
    for (size_t c = k + 1; c < FChunks.size(); ++c)
        FChunks[c]->Ordinal = c;
}

void TListItems::EraseAt(int index) {
    const size_t k = ChunkAt(index);
    TListItemChunk* chunk = FChunks[k].get();
    const int slot = index - FStarts[k];
    // Takes the item out without freeing it. Until it is inserted again or deleted, Index gives -1
    // and watcher notices about it are skipped.
    chunk->Items[slot]->FChunk = nullptr;
    chunk->Items.erase(chunk->Items.begin() + slot);
    if (chunk->HeadsFor) chunk->Heads.erase(chunk->Heads.begin() + slot);
    if (slot < static_cast<int>(chunk->Items.size())) Touch(chunk);
    for (size_t c = k + 1; c < FStarts.size(); ++c)
        --FStarts[c];
    --FCount;
    // An empty chunk may not stay: PartitionPoint and PlaceByKey read each chunk's last item.
    if (chunk->Items.empty()) {
        FChunks.erase(FChunks.begin() + static_cast<std::ptrdiff_t>(k));
        FStarts.erase(FStarts.begin() + static_cast<std::ptrdiff_t>(k));
        for (size_t c = k; c < FChunks.size(); ++c)
            FChunks[c]->Ordinal = c;
    }
    if (TListItemsWatcher* watcher = Watcher()) watcher->ItemRemoved(index);
}

void TListItems::EraseMarked(const std::vector<bool>& doomed) {
    // Each chunk closes up in place: the items kept are not read, and keep their chunks.
    std::vector<std::unique_ptr<TListItemChunk>> chunks;
    chunks.reserve(FChunks.size());
    FStarts.clear();
    // The item's index in the list before erasing. It runs on from chunk to chunk, while kept
    // counts the slots filled in the present one.
    size_t place = 0;
    int start = 0;
    for (auto& chunk : FChunks) {
        std::vector<TListItem*>& items = chunk->Items;
        const bool heads = chunk->HeadsFor != 0;
        size_t kept = 0;
        for (size_t i = 0; i < items.size(); ++i, ++place) {
            if (place < doomed.size() && doomed[place]) {
                items[i]->FChunk = nullptr;
                continue;
            }
            // Items kept slide left over the gaps: marking B in A, B, C puts C in slot 1 and
            // leaves two. The erased items are not freed and nobody is told; the callers do both.
            items[kept] = items[i];
            if (heads) chunk->Heads[kept] = chunk->Heads[i];
            ++kept;
        }
        if (kept == 0) continue;
        if (kept != items.size()) {
            items.resize(kept);
            if (heads) chunk->Heads.resize(kept);
            // Chunks that lost nothing keep their stamp, and their items' remembered slots stay
            // good.
            Touch(chunk.get());
        }
        chunk->Ordinal = chunks.size();
        FStarts.push_back(start);
        start += static_cast<int>(kept);
        chunks.push_back(std::move(chunk));
    }
    FChunks = std::move(chunks);
    FCount = start;
    FLastChunk = 0;
}

std::vector<TListItem*> TListItems::All() const {
    std::vector<TListItem*> items;
    items.reserve(FCount);
    for (const auto& chunk : FChunks)
        items.insert(items.end(), chunk->Items.begin(), chunk->Items.end());
    return items;
}

void TListItems::Rebuild(const std::vector<TListItem*>& items, const std::vector<std::uint64_t>* heads,
                         unsigned headsFor) {
    // The items must come in a separate vector, since the chunks are destroyed first. An item left
    // out keeps a pointer to a chunk that is gone, so the caller has to delete it, as Clear does.
    FChunks.clear();
    FStarts.clear();
    FLastChunk = 0;
    // 1000 items give chunks of 384, 384 and 232 with starts 0, 384 and 768. Where heads are given
    // they must be in the same order as the items.
    for (size_t first = 0; first < items.size(); first += ChunkFill) {
        auto chunk = std::make_unique<TListItemChunk>();
        chunk->Ordinal = FChunks.size();
        Touch(chunk.get());
        const size_t last = std::min(first + ChunkFill, items.size());
        chunk->Items.assign(items.begin() + static_cast<std::ptrdiff_t>(first),
                            items.begin() + static_cast<std::ptrdiff_t>(last));
        if (heads) {
            chunk->Heads.assign(heads->begin() + static_cast<std::ptrdiff_t>(first),
                                heads->begin() + static_cast<std::ptrdiff_t>(last));
            chunk->HeadsFor = headsFor;
        }
        for (size_t i = first; i < last; ++i) {
            // The items are seldom in memory order (after a sort): fetch ahead.
            if (i + 16 < items.size()) __builtin_prefetch(items[i + 16], 1);
            items[i]->FChunk = chunk.get();
            items[i]->FSlot = static_cast<int>(i - first);
            items[i]->FStamp = chunk->Stamp;
        }
        FStarts.push_back(static_cast<int>(first));
        FChunks.push_back(std::move(chunk));
    }
    FCount = static_cast<int>(items.size());
}

template <class F> int TListItems::PartitionPoint(F before) const {
    // The first chunk whose last item is not before, then the place in it.
    const auto chunk = std::partition_point(FChunks.begin(), FChunks.end(),
                                            [&](const auto& c) { return before(c->Items.back()); });
    // Needs a list in which the items satisfying the test all come first. If even the last item
    // satisfies it, the answer is the end of the list.
    if (chunk == FChunks.end()) return FCount;
    const auto& items = (*chunk)->Items;
    return FStarts[static_cast<size_t>(chunk - FChunks.begin())] +
           static_cast<int>(std::partition_point(items.begin(), items.end(), before) - items.begin());
}

template <class F> void TListItems::ForEach(F visit) const {
    // Walks the live chunks, so visit must not insert, erase or sort; loops that may do so take a
    // copy from All.
    for (const auto& chunk : FChunks)
        for (TListItem* item : chunk->Items)
            visit(item);
}

void TListItems::BeginUpdate() {
    ++FUpdateCount;
}

void TListItems::EndUpdate() {
    // An EndUpdate without a BeginUpdate does nothing, and of nested ones the outermost does the
    // work.
    if (FUpdateCount == 0 || --FUpdateCount > 0) return;
    // With the count back at 0, SortAll reports the reset itself and its call to Changed clears
    // the flag, so the lines below do not report a second time.
    if (FOwner->FSortType != stNone) FOwner->SortAll(nullptr, 0);
    if (!FChangedWhileUpdating) return;
    if (TListItemsWatcher* watcher = Watcher()) watcher->ItemsReset();
    Changed();
}

void TListItems::Changed() {
    // Inside a batch the change is just noted; outside, the flag is cleared and the widget is told
    // at once.
    FChangedWhileUpdating = FUpdateCount > 0;
    if (!FChangedWhileUpdating) FOwner->WidgetChanged(wcItems);
}

TListItemsWatcher* TListItems::Watcher() const {
    // Null during a batch, so callers must test it. What the watcher misses there is covered by
    // the ItemsReset at the end of the batch.
    return FUpdateCount > 0 ? nullptr : FOwner->FItemsWatcher;
}

void TIconOptions::Assign(TPersistent* source) {
    auto* other = ClassCast<TIconOptions>(source);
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
    // The watcher hears of the end while the items still exist.
    if (FItemsWatcher) FItemsWatcher->WatchEnded();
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
    // Within a batch the sort is left to EndUpdate. Going to stNone leaves the items in their
    // present order.
    if (value != stNone && !FItems->Updating()) SortAll(nullptr, 0);
}

void TCustomListView::SetLargeImages(TCustomImageList* value) {
    if (FLargeImages) FLargeImages->RemoveFreeNotification(this);
    FLargeImages = value;
    // The image list belongs to someone else. Asking to be told when it is freed lets Notification
    // clear the pointer before it dangles.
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
    // The handler vetoes by clearing allow; otherwise the change goes ahead.
    FOnChanging(this, item, change, allow);
    return allow;
}

void TCustomListView::Change(TListItem* item, TItemChange change) {
    FOnChange(this, item, change);
    // The item may be outside the chunks, where it has no index to report. The watcher is told
    // after OnChange has run.
    if (TListItemsWatcher* watcher = FItems->Watcher(); watcher && item->FChunk) watcher->ItemChanged(item->Index());
    FItems->Changed();
}

void TCustomListView::ItemStateChanged(TListItem* item, bool selected) {
    if (!CanChange(item, ctState)) return;
    // In a single-selection list the old item goes first: with A selected, choosing B takes the
    // count to 0 and raises A's events, then takes it to 1 and raises B's. OnChanging is not asked
    // about A, so it cannot hold on to the selection.
    if (selected && !FMultiSelect && FSelCount > 0) {
        for (TListItem* other : FItems->All()) {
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
    // Must run once for each item about to go, before it is freed. It keeps FSelCount and
    // FItemFocused from referring to a deleted item; the handler still sees the item as selected
    // or focused.
    FOnDeletion(this, item);
    if (item->FSelected) --FSelCount;
    if (FItemFocused == item) FItemFocused = nullptr;
}

TListItem* TCustomListView::Selected() const {
    // With several items selected the first in list order is given. The count spares the search
    // when there is none.
    if (FSelCount == 0) return nullptr;
    for (const auto& chunk : FItems->FChunks)
        for (TListItem* item : chunk->Items)
            if (item->FSelected) return item;
    return nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
    // With multiple selection the others must be cleared here, because ItemStateChanged clears
    // them in single-selection mode alone.
    if (FMultiSelect || !item) ClearSelection();
    if (item) item->SetSelected(true);
}

void TCustomListView::ClearSelection() {
    for (TListItem* item : FItems->All()) {
        // Stops as soon as nothing is selected any more. An item whose change OnChanging refuses
        // stays selected.
        if (FSelCount == 0) break;
        if (item->FSelected) item->SetSelected(false);
    }
}

void TCustomListView::DeleteSelected() {
    if (FSelCount == 0) return;
    std::vector<TListItem*> gone;
    std::vector<bool> doomed;
    doomed.reserve(FItems->Count());
    FItems->ForEach([&](TListItem* item) {
        // The set is fixed before the OnDeletion handlers run. The marks need an entry for each
        // item, selected or not, since EraseMarked reads them by index.
        doomed.push_back(item->FSelected);
        if (item->FSelected) gone.push_back(item);
    });
    for (TListItem* item : gone)
        ItemDeleting(item);
    FItems->EraseMarked(doomed);
    for (TListItem* item : gone)
        delete item;
    if (TListItemsWatcher* watcher = FItems->Watcher()) watcher->ItemsReset();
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
    // A negative index clears the selection; one past the end raises EListError from Item.
    SetSelected(value < 0 ? nullptr : FItems->Item(value));
}

std::string TCustomListView::SortKey(const TListItem* item) const {
    return item->Caption();
}

void TCustomListView::SortKeysChanged() {
    // Makes all cached keys and heads stale at once without visiting an item. 0 is passed over on
    // wrap-around because it marks a key or head that was not made. The order of the list does not
    // change until the next sort.
    if (++FSortKeyGeneration == 0) FSortKeyGeneration = 1;
}

const std::string& TCustomListView::KeyOf(const TListItem* item) const {
    // The reference points into the item and holds until the key is made again, which SortAll
    // relies on while it sorts pointers to keys.
    if (item->FSortKeyFor != FSortKeyGeneration) {
        item->FSortKey = SortKey(item);
        item->FSortKeyFor = FSortKeyGeneration;
    }
    return item->FSortKey;
}

int TCustomListView::KeyedOrder(TLVCompare compare) const {
    // 0 means the order is not by key. A comparison function or an OnCompare handler takes
    // precedence, just as in Compare, and the two must agree. Otherwise the sign gives the
    // direction.
    return compare || FOnCompare ? 0 : SortKeyOrder();
}

int TCustomListView::Compare(TListItem* a, TListItem* b, TLVCompare compare, LPARAM data) {
    if (compare) return compare(a, b, data);
    if (FOnCompare) {
        int result = 0;
        FOnCompare(this, a, b, static_cast<int>(data), result);
        return result;
    }
    // The order turns the result round: with -1, "a" against "b" gives -1 * -1 = 1, so "a" comes
    // after "b".
    if (const int order = SortKeyOrder()) return Sign(KeyOf(a).compare(KeyOf(b))) * order;
    return AnsiCompareStr(a->FCaption, b->FCaption);
}

namespace {

// An item to sort with its key, and the key's first bytes as one number, so that most
// comparisons read neither the item nor its key.
struct TKeyedItem {
    std::uint64_t Head;
    const std::string* Key;
    TListItem* Item;
};

bool KeyLess(const TKeyedItem& a, const TKeyedItem& b) {
    // "document1" and "document2" share their first eight bytes, so their heads are equal and the
    // full keys decide.
    return a.Head != b.Head ? a.Head < b.Head : *a.Key < *b.Key;
}

} // namespace

void TCustomListView::SortAll(TLVCompare compare, LPARAM data) {
    // The places stay as they were until the sort ends.
    std::vector<TListItem*> items = FItems->All();
    BeginSort();
    {
        // Ends the sort on an exception as well. In the keyed branch that happens on return, after
        // Rebuild and the reports; in the other branch before Rebuild.
        TScopeExit sortEnd([this] { EndSort(); });
        if (const int order = KeyedOrder(compare)) {
            std::vector<TKeyedItem> keyed;
            keyed.reserve(items.size());
            for (TListItem* item : items) {
                const std::string& key = KeyOf(item);
                keyed.push_back({HeadOf(key), &key, item});
            }
            // Descending order swaps the arguments instead of reversing the result, so items with
            // equal keys keep their earlier order both ways.
            if (order > 0)
                std::stable_sort(keyed.begin(), keyed.end(), KeyLess);
            else
                std::stable_sort(keyed.begin(), keyed.end(),
                                 [](const TKeyedItem& a, const TKeyedItem& b) { return KeyLess(b, a); });
            // The heads go into the chunks with the items, so a later PlaceByKey need not work
            // them out again.
            std::vector<std::uint64_t> heads(items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                items[i] = keyed[i].Item;
                heads[i] = keyed[i].Head;
            }
            FItems->Rebuild(items, &heads, FSortKeyGeneration);
            if (TListItemsWatcher* watcher = FItems->Watcher()) watcher->ItemsReset();
            FItems->Changed();
            return;
        }
        // The comparison has to be consistent for any two items, as std::stable_sort requires.
        // Items comparing as 0 stay in their earlier order.
        std::stable_sort(items.begin(), items.end(),
                         [&](TListItem* a, TListItem* b) { return Compare(a, b, compare, data) < 0; });
    }
    FItems->Rebuild(items);
    if (TListItemsWatcher* watcher = FItems->Watcher()) watcher->ItemsReset();
    FItems->Changed();
}

bool TCustomListView::AlphaSort() {
    // Sorts by the current rule whatever SortType says, even stNone.
    return CustomSort(nullptr, 0);
}

bool TCustomListView::CustomSort(TLVCompare compare, LPARAM data) {
    SortAll(compare, data);
    return true;
}

void TCustomListView::Resort(TListItem* item, bool dataChanged) {
    bool byText = FSortType == stText || FSortType == stBoth;
    bool byData = FSortType == stData || FSortType == stBoth;
    // A text edit matters to stText and stBoth, a data edit to stData and stBoth; for the rest the
    // item stays where it is.
    if (dataChanged ? !byData : !byText) return;
    if (FItems->Updating()) return; // EndUpdate sorts once
    // After every item it does not sort before, as if it were inserted into the list without it.
    const int from = item->Index();
    if (const int order = KeyedOrder(nullptr)) {
        PlaceByKey(item, from, order);
        FItems->Changed();
        return;
    }
    const auto after = [&](TListItem* other) { return Compare(other, item, nullptr, 0) <= 0; };
    // An equal item behind also counts as out of place, so the item ends up after its equals. In
    // A, D, C, E with D just edited, C does not sort after D, so D has to move.
    const bool stays = (from == 0 || after(FItems->At(from - 1))) &&
                       (from + 1 == FItems->Count() || !after(FItems->At(from + 1)));
    if (!stays) {
        // The item goes out before the search, because at its old place it would break the order
        // the search depends on. From A, C, E the search gives 2, and the list becomes A, C, D, E.
        FItems->EraseAt(from);
        FItems->InsertAt(FItems->PartitionPoint(after), item);
    }
    FItems->Changed();
}

void TCustomListView::PlaceByKey(TListItem* item, int from, int order) {
    // Stays valid through EraseAt, which unlinks the item without freeing it.
    const std::string& key = KeyOf(item);
    const std::uint64_t head = HeadOf(key);
    const auto after = [&](const TListItem* other) { return Sign(KeyOf(other).compare(key)) * order <= 0; };
    if ((from == 0 || after(FItems->At(from - 1))) && (from + 1 == FItems->Count() || !after(FItems->At(from + 1))))
        return; // in place already
    FItems->EraseAt(from);
    // The chunk by the chunks' last items, then the place in it, by the heads of the keys where
    // they differ, which spares reading the items themselves.
    const auto afterAt = [&](const TListItemChunk& chunk, size_t slot) {
        const std::uint64_t other = chunk.HeadsFor == FSortKeyGeneration ? chunk.Heads[slot] : 0;
        // Different heads settle the order alone. A head of 0 may mean unknown as well as an empty
        // key, so it falls through to the full comparison, as do equal heads.
        if (other != head && other != 0) return (other < head ? -1 : 1) * order < 0;
        return after(chunk.Items[slot]);
    };
    const auto& chunks = FItems->FChunks;
    const auto found = std::partition_point(chunks.begin(), chunks.end(), [&](const auto& chunk) {
        return afterAt(*chunk, chunk->Items.size() - 1);
    });
    // Counted after the erase, so this is the end of the list without the item. It stands when
    // even the last item belongs before it.
    int to = FItems->Count();
    if (found != chunks.end()) {
        TListItemChunk& chunk = **found;
        // The chunk has no heads of the present generation: they are made for the whole chunk
        // before HeadsFor vouches for them. The other chunks wait until a search lands in them.
        if (chunk.HeadsFor != FSortKeyGeneration) {
            chunk.Heads.resize(chunk.Items.size());
            for (size_t i = 0; i < chunk.Items.size(); ++i)
                chunk.Heads[i] = HeadOf(KeyOf(chunk.Items[i]));
            chunk.HeadsFor = FSortKeyGeneration;
        }
        size_t low = 0, high = chunk.Items.size();
        // Finds the first slot whose item does not belong before the new one. With four slots and
        // the answer 2, mid is 2 and high drops to 2, then mid is 1 and low rises to 2.
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (afterAt(chunk, mid))
                low = mid + 1;
            else
                high = mid;
        }
        to = FItems->FStarts[chunk.Ordinal] + static_cast<int>(low);
        // The new neighbours are often read next (a check for duplicates): fetch them early.
        if (low > 0) __builtin_prefetch(&chunk.Items[low - 1]->FCaption);
        if (low < chunk.Items.size()) __builtin_prefetch(&chunk.Items[low]->FCaption);
    }
    // Hands the head over, so the chunk knows it without reading the key again.
    FItems->InsertAt(to, item, &head);
}

AnsiString TCustomListView::ColumnText(const TListItem* item, int index) {
    if (index == 0) return item->Caption();
    // Column 0 is the caption and column 3 is sub-item 2; an item with fewer sub-items shows an
    // empty text.
    return index - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(index - 1) : AnsiString();
}

int TCustomListView::FitColumn(int index, bool withCaption) const {
    int widest = 0;
    // Measures each item in the control's font, so the cost grows with the list. With a widest
    // text of 80 the result is 92, and an empty list without caption gives 12.
    FItems->ForEach([&](TListItem* item) {
        widest = std::max(widest, WidgetSet()->TextExtent(*Font(), ColumnText(item, index)).cx);
    });
    if (withCaption && index < FColumns->Count())
        widest = std::max(widest, WidgetSet()->TextExtent(*Font(), FColumns->Items(index)->Caption()).cx);
    return widest + 12; // the native control's room around the text
}

bool TCustomListView::BeginEditCaption(TListItem* item) {
    if (!item || FReadOnly) return false;
    bool allow = true;
    // Asks for leave only; nothing in the item changes until EndEditCaption.
    FOnEditing(this, item, allow);
    return allow;
}

void TCustomListView::EndEditCaption(TListItem* item, const AnsiString& text) {
    AnsiString s = text;
    // The handler may rewrite the text before it is stored. SetCaption can still be refused by
    // OnChanging, and may move the item in a sorted list.
    FOnEdited(this, item, s);
    item->SetCaption(s);
}

bool TCustomListView::UserSelect(int index) {
    if (index < 0 || index >= FItems->Count()) return false;
    TListItem* item = FItems->Item(index);
    // Ctrl toggles the one item and leaves the others alone; without it the item becomes the only
    // one selected, unless OnChanging refuses.
    if (FMultiSelect && KeyboardStateToShiftState().Contains(ssCtrl))
        item->SetSelected(!item->Selected());
    else
        SetSelected(item);
    // Needed for the Ctrl toggle: ItemStateChanged moves the focus when it selects, not when it
    // deselects.
    SetItemFocused(item);
    return true;
}

void TCustomListView::UserColumnClick(int index) {
    // Raises the event and no more; sorting by the clicked column is up to the handler.
    if (FColumnClick && index >= 0 && index < FColumns->Count()) FOnColumnClick(this, FColumns->Items(index));
}
