#pragma once
// The other common controls: list view, tree view, status bar, tool bar and animation.
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"

class TPopupMenu;

// ---- List view ----------------------------------------------------------------------------

KR_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport)
KR_ENUM(TSortType, stNone, stData, stText, stBoth)
KR_ENUM(TItemChange, ctText, ctImage, ctState)
KR_ENUM(TIconArrangement, iaTop, iaLeft)

class TCustomListView;
class TListItems;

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
    int Index() const { return FIndex; }
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);
    TStrings* SubItems() const { return FSubItems.get(); }
    void SetSubItems(TStrings* value) { FSubItems->Assign(value); }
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
    TListItems* FOwner;
    int FIndex = -1;
    AnsiString FCaption;
    std::unique_ptr<TStringList> FSubItems;
    void* FData = nullptr;
    bool FChecked = false;
    bool FSelected = false;
    int FImageIndex = -1;
};

// Adding is constant time; inside BeginUpdate .. EndUpdate the list view is told once and a
// sorted list view sorts once, at the end.
class TListItems : public TPersistent {
    KR_CLASS(TListItems, TPersistent)
public:
    explicit TListItems(TCustomListView* owner) : FOwner(owner) {}
    ~TListItems() override;
    void Assign(TPersistent* source) override;

    TCustomListView* Owner() const { return FOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TListItem* Item(int index) const; // raises EListError outside the list
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const { return item && item->FOwner == this ? item->FIndex : -1; }
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

private:
    friend class TCustomListView;
    friend class TListItem;
    friend class TListColumns;
    void Renumber(int from);
    void Changed();
    void SubItemsChanged(TObject*) { Changed(); }
    TCustomListView* FOwner;
    std::vector<TListItem*> FItems;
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

protected:
    void Notification(TComponent* component, TOperation operation) override;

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
    TCustomImageList* FLargeImages = nullptr;
    TCustomImageList* FSmallImages = nullptr;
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

// ---- Tree view ----------------------------------------------------------------------------

class TTreeNodes;
class TCustomTreeView;

class TTreeNode : public TPersistent {
    KR_CLASS(TTreeNode, TPersistent)
public:
    explicit TTreeNode(TTreeNodes* owner) : FOwner(owner) {}
    ~TTreeNode() override;

    TTreeNodes* Owner() const { return FOwner; }
    TTreeNode* Parent() const { return FParent; }
    const AnsiString& Text() const { return FText; }
    void SetText(const AnsiString& value);
    void* Data() const { return FData; }
    void SetData(void* value) { FData = value; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void SetSelected(bool value);
    int Count() const { return static_cast<int>(FChildren.size()); }
    TTreeNode* Item(int index) const; // raises EListError outside the children
    bool HasChildren() const { return !FChildren.empty(); }
    int Index() const;         // among its siblings
    int AbsoluteIndex() const; // in the whole tree, depth first
    int Level() const;
    TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
    void Delete();

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    TTreeNodes* FOwner;
    TTreeNode* FParent = nullptr;
    std::vector<TTreeNode*> FChildren;
    AnsiString FText;
    void* FData = nullptr;
    int FImageIndex = -1;
    bool FExpanded = false;
};

// All nodes of a tree; Item and Count go over the whole tree depth first.
class TTreeNodes : public TPersistent {
    KR_CLASS(TTreeNodes, TPersistent)
public:
    explicit TTreeNodes(TCustomTreeView* owner) : FOwner(owner) {}
    ~TTreeNodes() override;
    void Assign(TPersistent* source) override;

    TCustomTreeView* Owner() const { return FOwner; }
    int Count() const;
    TTreeNode* Item(int absoluteIndex) const; // raises EListError outside the tree
    TTreeNode* operator[](int index) const { return Item(index); }
    TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
    // A node after the last sibling of sibling (at the top level when sibling is nullptr).
    TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
    TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& text, void* data);
    // A node after the last child of parent (at the top level when parent is nullptr).
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
    TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
    void Delete(TTreeNode* node); // with its children
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    std::vector<TTreeNode*>& Siblings(TTreeNode* parent) { return parent ? parent->FChildren : FRoots; }
    const std::vector<TTreeNode*>& Flat() const;
    void Changed();
    TCustomTreeView* FOwner;
    std::vector<TTreeNode*> FRoots;
    mutable std::vector<TTreeNode*> FFlat;
    mutable bool FFlatValid = false;
    int FUpdateCount = 0;
};

KR_EVENT(TTVChangedEvent, TObject*, TTreeNode*)
KR_EVENT(TTVChangingEvent, TObject*, TTreeNode*, bool&)

class TCustomTreeView : public TWinControl {
    KR_CLASS(TCustomTreeView, TWinControl)
public:
    explicit TCustomTreeView(TComponent* owner);
    ~TCustomTreeView() override;

    TTreeNodes* Items() const { return FItems.get(); }
    void SetItems(TTreeNodes* value) { FItems->Assign(value); }
    TTreeNode* Selected() const { return FSelected; }
    // OnChanging may refuse; OnChange follows a change.
    void SetSelected(TTreeNode* node);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool value);
    bool ShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* value);
    void FullExpand();
    void FullCollapse();
    // The user clicked the node at absolute index.
    bool UserSelect(int index) override;
    unsigned DialogCode() const override { return DLGC_WANTARROWS; }

    const TTVChangedEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TTVChangedEvent& e) { FOnChange = e; }
    const TTVChangingEvent& OnChanging() const { return FOnChanging; }
    void SetOnChanging(const TTVChangingEvent& e) { FOnChanging = e; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    std::unique_ptr<TTreeNodes> FItems;
    TTreeNode* FSelected = nullptr;
    bool FReadOnly = false;
    bool FShowLines = true;
    bool FShowRoot = true;
    TCustomImageList* FImages = nullptr;
    TTVChangedEvent FOnChange;
    TTVChangingEvent FOnChanging;
};

class TTreeView : public TCustomTreeView {
    KR_CLASS(TTreeView, TCustomTreeView)
public:
    using TCustomTreeView::TCustomTreeView;
};

// ---- Status bar ---------------------------------------------------------------------------

class TStatusBar;

class TStatusPanel : public TCollectionItem {
    KR_CLASS(TStatusPanel, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    void Assign(TPersistent* source) override;
    AnsiString DisplayName() const override { return FText; }
    const AnsiString& Text() const { return FText; }
    void SetText(const AnsiString& value);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

private:
    AnsiString FText;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels : public TCollection {
    KR_CLASS(TStatusPanels, TCollection)
public:
    explicit TStatusPanels(TStatusBar* owner);
    TStatusPanel* Items(int index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }

protected:
    void Update(TCollectionItem* item) override;

private:
    TStatusBar* FOwner;
};

// Panels side by side, or with SimplePanel one text across the bar.
class TStatusBar : public TWinControl {
    KR_CLASS(TStatusBar, TWinControl)
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return FPanels.get(); }
    void SetPanels(TStatusPanels* value) { FPanels->Assign(value); }
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool value);
    const AnsiString& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const AnsiString& value);
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool value);
    // Where panel index lies in the bar (the last one reaches the right end).
    TRect PanelRect(int index) const;

private:
    friend class TStatusPanels;
    std::unique_ptr<TStatusPanels> FPanels;
    bool FSimplePanel = false;
    AnsiString FSimpleText;
    bool FSizeGrip = true;
};

// ---- Tool bar -----------------------------------------------------------------------------

KR_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider)
KR_ENUM(TEdgeBorder, ebLeft, ebTop, ebRight, ebBottom)
using TEdgeBorders = SetOf<TEdgeBorder>;
KR_SET_INFO(TEdgeBorders)

class TToolButton;

// Lays its tool buttons out in one row, left to right in the order they were put on it:
// ButtonWidth x ButtonHeight each, separators and dividers as wide as their own Width.
class TToolBar : public TWinControl {
    KR_CLASS(TToolBar, TWinControl)
public:
    explicit TToolBar(TComponent* owner);

    int ButtonCount() const;
    TToolButton* Buttons(int index) const; // nullptr outside the buttons
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int value);
    int ButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
    void SetEdgeBorders(TEdgeBorders value);
    bool ShowCaptions() const { return FShowCaptions; }
    void SetShowCaptions(bool value);

protected:
    void AlignControls(TRect& rect) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    int FButtonWidth = 23;
    int FButtonHeight = 22;
    TCustomImageList* FImages = nullptr;
    bool FFlat = false;
    TEdgeBorders FEdgeBorders{ebTop};
    bool FShowCaptions = false;
};

class TToolButton : public TGraphicControl {
    KR_CLASS(TToolButton, TGraphicControl)
public:
    explicit TToolButton(TComponent* owner);

    TToolBar* ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }
    void SetParent(TWinControl* parent) override;
    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    // A check button stays down; Grouped check buttons next to each other are exclusive.
    bool Down() const { return FDown; }
    void SetDown(bool value);
    bool Grouped() const { return FGrouped; }
    void SetGrouped(bool value) { FGrouped = value; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value) { FAllowAllUp = value; }
    TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(TPopupMenu* value);

    // The button part: a check button toggles, then OnClick.
    void NativeClick() override;
    // The arrow of a drop-down button: pops its menu up under the button.
    void DropDownClick();

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::vector<TToolButton*> Group() const; // the grouped check buttons around this one
    TToolButtonStyle FStyle = tbsButton;
    int FImageIndex = -1;
    bool FDown = false;
    bool FGrouped = false;
    bool FAllowAllUp = false;
    TPopupMenu* FDropdownMenu = nullptr;
};

// ---- Animation ----------------------------------------------------------------------------

KR_ENUM(TCommonAVI, aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile,
        aviRecycleFile, aviEmptyRecycle, aviDeleteFile)

// A small looping animation; only its state is kept (nothing is played).
class TAnimate : public TWinControl {
    KR_CLASS(TAnimate, TWinControl)
public:
    explicit TAnimate(TComponent* owner);
    TCommonAVI CommonAVI() const { return FCommonAVI; }
    void SetCommonAVI(TCommonAVI value);
    bool Active() const { return FActive; }
    void SetActive(bool value);
    const AnsiString& FileName() const { return FFileName; }
    void SetFileName(const AnsiString& value) { FFileName = value; }
    int Repetitions() const { return FRepetitions; }
    void SetRepetitions(int value) { FRepetitions = value; }

private:
    TCommonAVI FCommonAVI = aviNone;
    bool FActive = false;
    AnsiString FFileName;
    int FRepetitions = 0;
};
