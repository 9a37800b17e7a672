#pragma once
// The list view: columns, items, and the list itself (icons, list or report).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"

KR_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport)
KR_ENUM(TSortType, stNone, stData, stText, stBoth)
KR_ENUM(TItemChange, ctText, ctImage, ctState)
KR_ENUM(TIconArrangement, iaTop, iaLeft)

class TCustomListView;
class TListItems;
struct TListItemChunk;

// Hears of a list view's item changes one by one as they happen, so that a view of the items
// can follow them row by row; each is followed by the list view's wcItems. Inside
// BeginUpdate .. EndUpdate it hears nothing, and ItemsReset at the end.
class TListItemsWatcher {
public:
    virtual void ItemInserted(int index) = 0; // the item now at index is new there (or moved there)
    virtual void ItemRemoved(int index) = 0;  // the item that was at index left it
    virtual void ItemChanged(int index) = 0;  // texts, check mark, image or selection
    virtual void ColumnsChanged() = 0;
    virtual void ItemsReset() = 0; // any number of changes at once: a sort, a clear, many deletions
    virtual void WatchEnded() = 0; // the list view is going: nothing more comes

protected:
    ~TListItemsWatcher() = default;
};

// Column widths below zero ask the list view to fit the column to its texts.
constexpr int ColumnTextWidth = -1, ColumnHeaderWidth = -2;

class TListColumn : public TCollectionItem {
    KR_CLASS(TListColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    void Assign(TPersistent* source) override;
    AnsiString DisplayName() const override { return FCaption; }

    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);
    int Width() const { return FWidth; }
    // ColumnTextWidth: as wide as the widest text in the column; ColumnHeaderWidth: as wide
    // as that and the caption.
    void SetWidth(int value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value) { FAutoSize = value; }

private:
    AnsiString FCaption;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = false;
};

class TListColumns : public TCollection {
    KR_CLASS(TListColumns, TCollection)
public:
    explicit TListColumns(TCustomListView* owner);
    TListColumn* Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TCustomListView* Owner() const { return FOwner; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TCustomListView* FOwner;
};

class TListItem : public TPersistent {
    KR_CLASS(TListItem, TPersistent)
public:
    explicit TListItem(TListItems* owner);
    ~TListItem() override;
    void Assign(TPersistent* source) override;

    TListItems* Owner() const { return FOwner; }
    TCustomListView* ListView() const;
    int Index() const;
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);
    TStrings* SubItems() const { return &FSubItems; }
    void SetSubItems(TStrings* value) { FSubItems.Assign(value); }
    void* Data() const { return FData; }
    void SetData(void* value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    bool Focused() const;
    void SetFocused(bool value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    void Delete();

private:
    friend class TListItems;
    friend class TCustomListView;
    void SubItemsChanged(TObject*);
    void TextsChanged(); // the sort key must be made again
    TListItems* FOwner;
    // The chunk of the list that holds the item, and its place in it, true while FStamp is the
    // chunk's: a change in a chunk renumbers its items only when a place is next asked for.
    TListItemChunk* FChunk = nullptr;
    mutable int FSlot = -1;
    mutable std::uint64_t FStamp = 0;
    // The key the list view orders the item by, when it orders by keys: true while FSortKeyFor is
    // the list view's key generation (0: none yet, or the texts changed).
    mutable std::string FSortKey;
    mutable unsigned FSortKeyFor = 0;
    AnsiString FCaption;
    mutable TStringList FSubItems; // a part of the item, handed out from a const item
    void* FData = nullptr;
    bool FChecked = false;
    bool FSelected = false;
    int FImageIndex = -1;
};

// Adding is constant time, inserting or deleting anywhere costs at most one chunk of places;
// inside BeginUpdate .. EndUpdate the list view is told once and a sorted list view sorts once, at
// the end.
class TListItems : public TPersistent {
    KR_CLASS(TListItems, TPersistent)
public:
    explicit TListItems(TCustomListView* owner);
    ~TListItems() override;
    void Assign(TPersistent* source) override;

    TCustomListView* Owner() const { return FOwner; }
    int Count() const { return FCount; }
    TListItem* Item(int index) const; // raises EListError outside the list
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    // Deletes at once every item whose index is marked in doomed: one pass, however many go.
    void DeleteMarked(const std::vector<bool>& doomed);
    void Clear();
    int IndexOf(const TListItem* item) const { return item && item->FOwner == this ? item->Index() : -1; }
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

private:
    friend class TCustomListView;
    friend class TListItem;
    friend class TListColumns;
    // The items are kept in chunks of at most a few hundred, so that an insertion or a deletion
    // moves one chunk's pointers and a count per chunk, never the whole list.
    TListItem* At(int index) const;
    int PlaceOf(const TListItem* item) const;
    int SlotOf(const TListItem* item) const; // in its chunk
    // head: the first bytes of the item's sort key, when known.
    void InsertAt(int index, TListItem* item, const std::uint64_t* head = nullptr);
    void EraseAt(int index);
    void Split(size_t chunk); // in two halves
    // The items in order, and the list made of items in the given order.
    std::vector<TListItem*> All() const;
    void EraseMarked(const std::vector<bool>& doomed); // by place
    void Rebuild(const std::vector<TListItem*>& items, const std::vector<std::uint64_t>* heads = nullptr,
                 unsigned headsFor = 0);
    // The first place whose item does not satisfy before, where before holds for a first part
    // of the list only.
    template <class F> int PartitionPoint(F before) const;
    template <class F> void ForEach(F visit) const;
    size_t ChunkAt(int index) const;
    void Touch(TListItemChunk* chunk);
    void Changed();
    TListItemsWatcher* Watcher() const;
    TCustomListView* FOwner;
    std::vector<std::unique_ptr<TListItemChunk>> FChunks;
    std::vector<int> FStarts; // the place of each chunk's first item
    int FCount = 0;
    mutable size_t FLastChunk = 0; // where the last look-up by place ended
    std::uint64_t FStamps = 0;     // see TListItem::FStamp
    int FUpdateCount = 0;
    bool FChangedWhileUpdating = false;
};

class TIconOptions : public TPersistent {
    KR_CLASS(TIconOptions, TPersistent)
public:
    TIconArrangement Arrangement() const { return FArrangement; }
    void SetArrangement(TIconArrangement value) { FArrangement = value; }
    bool AutoArrange() const { return FAutoArrange; }
    void SetAutoArrange(bool value) { FAutoArrange = value; }
    bool WrapText() const { return FWrapText; }
    void SetWrapText(bool value) { FWrapText = value; }
    void Assign(TPersistent* source) override;

private:
    TIconArrangement FArrangement = iaTop;
    bool FAutoArrange = false;
    bool FWrapText = true;
};

KR_EVENT(TLVChangeEvent, TObject*, TListItem*, TItemChange)
KR_EVENT(TLVChangingEvent, TObject*, TListItem*, TItemChange, bool&)
KR_EVENT(TLVSelectItemEvent, TObject*, TListItem*, bool)
// (Sender, Item1, Item2, Data, var Compare)
KR_EVENT(TLVCompareEvent, TObject*, TListItem*, TListItem*, int, int&)
KR_EVENT(TLVEditingEvent, TObject*, TListItem*, bool&)
KR_EVENT(TLVEditedEvent, TObject*, TListItem*, AnsiString&)
KR_EVENT(TLVColumnClickEvent, TObject*, TListColumn*)
KR_EVENT(TLVDeletedEvent, TObject*, TListItem*)
// < 0, 0, > 0 for item1 before, with, after item2.
using TLVCompare = int (*)(TListItem* item1, TListItem* item2, LPARAM data);

class TCustomListView : public TWinControl {
    KR_CLASS(TCustomListView, TWinControl)
public:
    explicit TCustomListView(TComponent* owner);
    ~TCustomListView() override;

    TListColumns* Columns() const { return FColumns.get(); }
    void SetColumns(TListColumns* value) { FColumns->Assign(value); }
    TListItems* Items() const { return FItems.get(); }
    void SetItems(TListItems* value) { FItems->Assign(value); }
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle value);
    TIconOptions* IconOptions() const { return FIconOptions.get(); }
    void SetIconOptions(TIconOptions* value) { FIconOptions->Assign(value); }
    // Without MultiSelect, selecting an item deselects the one selected before.
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool value);
    // Captions cannot be edited.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool value);
    bool ShowColumnHeaders() const { return FShowColumnHeaders; }
    void SetShowColumnHeaders(bool value);
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool value) { FColumnClick = value; }
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool value);
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool value);
    // With stText or stBoth (stData or stBoth) the items stay sorted when captions (data) change.
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType value);
    TCustomImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TCustomImageList* value);
    TCustomImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TCustomImageList* value);

    // The first selected item; setting one selects it alone (nullptr clears the selection).
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int SelCount() const { return FSelCount; }
    void ClearSelection();
    // Deletes every selected item (OnDeletion for each), in one pass over the list.
    void DeleteSelected();
    TListItem* ItemFocused() const { return FItemFocused; }
    void SetItemFocused(TListItem* item);
    int ItemIndex() const;
    void SetItemIndex(int value);

    // Sorts by OnCompare when assigned, else by caption (byte order of the ANSI code page).
    bool AlphaSort();
    // compare nullptr sorts as AlphaSort does, giving data to OnCompare.
    bool CustomSort(TLVCompare compare, LPARAM data);

    // Caption editing as the native control runs it: Begin asks OnEditing (and ReadOnly),
    // End passes the new text through OnEdited and sets what that leaves.
    bool BeginEditCaption(TListItem* item);
    void EndEditCaption(TListItem* item, const AnsiString& text);
    // The user clicked the item at index (with Ctrl held a multi-select list toggles it).
    bool UserSelect(int index) override;
    void UserColumnClick(int index);
    unsigned DialogCode() const override { return DLGC_WANTARROWS; }

    const TLVChangeEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TLVChangeEvent& e) { FOnChange = e; }
    const TLVChangingEvent& OnChanging() const { return FOnChanging; }
    void SetOnChanging(const TLVChangingEvent& e) { FOnChanging = e; }
    const TLVSelectItemEvent& OnSelectItem() const { return FOnSelectItem; }
    void SetOnSelectItem(const TLVSelectItemEvent& e) { FOnSelectItem = e; }
    const TLVCompareEvent& OnCompare() const { return FOnCompare; }
    void SetOnCompare(const TLVCompareEvent& e) { FOnCompare = e; }
    const TLVEditingEvent& OnEditing() const { return FOnEditing; }
    void SetOnEditing(const TLVEditingEvent& e) { FOnEditing = e; }
    const TLVEditedEvent& OnEdited() const { return FOnEdited; }
    void SetOnEdited(const TLVEditedEvent& e) { FOnEdited = e; }
    const TLVColumnClickEvent& OnColumnClick() const { return FOnColumnClick; }
    void SetOnColumnClick(const TLVColumnClickEvent& e) { FOnColumnClick = e; }
    const TLVDeletedEvent& OnDeletion() const { return FOnDeletion; }
    void SetOnDeletion(const TLVDeletedEvent& e) { FOnDeletion = e; }

    // The text of column index of item: its caption for column 0, else its sub-item.
    static AnsiString ColumnText(const TListItem* item, int index);
    // Not owned; nullptr for none.
    void SetItemsWatcher(TListItemsWatcher* watcher) { FItemsWatcher = watcher; }

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // A list view may order its items by keys made from their texts, compared byte by byte,
    // instead of comparing two items at a time: SortKeyOrder gives 1 for ascending keys, -1 for
    // descending ones, 0 for no keys. An item's key is made once and kept until its caption or
    // sub-items change or SortKeysChanged is called. OnCompare and CustomSort's function, when
    // given, come first.
    virtual int SortKeyOrder() const { return 0; }
    virtual std::string SortKey(const TListItem* item) const;
    void SortKeysChanged();
    // Puts an item of a sorted list at its place again, after a change of its texts that does
    // not do so (a sub-item, or a caption set to what it was).
    void PlaceAgain(TListItem* item) { Resort(item, false); }
    // Around a sort of the whole list (AlphaSort, CustomSort, the end of an update of a sorted
    // list): while it runs, each item's Index is still its place before the sort.
    virtual void BeginSort() {}
    virtual void EndSort() {}

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    // Fires OnChanging; false when refused.
    bool CanChange(TListItem* item, TItemChange change);
    void Change(TListItem* item, TItemChange change);
    void ItemStateChanged(TListItem* item, bool selected);
    void ItemDeleting(TListItem* item);
    // A sorted list puts the item at its place again after a change of what it is sorted by.
    void Resort(TListItem* item, bool dataChanged);
    int Compare(TListItem* a, TListItem* b, TLVCompare compare, LPARAM data);
    int KeyedOrder(TLVCompare compare) const;
    void PlaceByKey(TListItem* item, int from, int order);
    const std::string& KeyOf(const TListItem* item) const;
    void SortAll(TLVCompare compare, LPARAM data);
    int FitColumn(int index, bool withCaption) const;

    std::unique_ptr<TListColumns> FColumns;
    std::unique_ptr<TListItems> FItems;
    std::unique_ptr<TIconOptions> FIconOptions;
    TViewStyle FViewStyle = vsIcon;
    bool FMultiSelect = false;
    bool FRowSelect = false;
    bool FReadOnly = false;
    bool FHideSelection = true;
    bool FShowColumnHeaders = true;
    bool FColumnClick = true;
    bool FCheckboxes = false;
    bool FGridLines = false;
    TSortType FSortType = stNone;
    unsigned FSortKeyGeneration = 1; // see TListItem::FSortKeyFor
    TCustomImageList* FLargeImages = nullptr;
    TCustomImageList* FSmallImages = nullptr;
    TListItemsWatcher* FItemsWatcher = nullptr;
    int FSelCount = 0;
    TListItem* FItemFocused = nullptr;
    TLVChangeEvent FOnChange;
    TLVChangingEvent FOnChanging;
    TLVSelectItemEvent FOnSelectItem;
    TLVCompareEvent FOnCompare;
    TLVEditingEvent FOnEditing;
    TLVEditedEvent FOnEdited;
    TLVColumnClickEvent FOnColumnClick;
    TLVDeletedEvent FOnDeletion;
};

class TListView : public TCustomListView {
    KR_CLASS(TListView, TCustomListView)
public:
    using TCustomListView::TCustomListView;
};
