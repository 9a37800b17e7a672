/*
 * Declares a tree in three layers: the control owns the collection, the collection owns the
 * top-level nodes, and each node owns its children. Plain pointers lead back up, from node to
 * parent and collection and from collection to control, and are used to report changes and reach
 * the selection. The classes are friends of one another, so bulk operations can write node fields
 * without a notification for each. Node pointers handed out are borrowed and end with Delete,
 * Clear or the control itself.
 */
#pragma once
// The tree view and its nodes.
#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"

class TTreeNodes;
class TCustomTreeView;

// One node with its state and its subtree. TTreeNodes::AddChildObject creates it and links it into
// a list; a node built directly belongs to no list.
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
    // Only the pointer is kept: the node's destructor does not free what it points to, and Assign
    // copies the pointer, so both trees then share the data.
    void SetData(void* value) { FData = value; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void SetSelected(bool value);
    // Direct children only, whereas TTreeNodes::Count covers every level.
    int Count() const { return static_cast<int>(FChildren.size()); }
    TTreeNode* Item(int index) const; // raises EListError outside the children
    bool HasChildren() const { return !FChildren.empty(); }
    int Index() const;         // among its siblings
    int AbsoluteIndex() const; // in the whole tree, depth first
    // The number of ancestors, so 0 for a top-level node.
    int Level() const;
    TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
    // Destroys this node and its subtree, so the pointer it was called on must not be used
    // afterwards.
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
    // Holds back change notifications until the matching EndUpdate; the calls nest.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    // The list that holds the children of parent, or the top level for nullptr. It is returned by
    // reference because callers insert into it and erase from it in place.
    std::vector<TTreeNode*>& Siblings(TTreeNode* parent) { return parent ? parent->FChildren : FRoots; }
    const std::vector<TTreeNode*>& Flat() const;
    void Changed();
    TCustomTreeView* FOwner;
    std::vector<TTreeNode*> FRoots;
    // Mutable because the const Flat refills it on demand; the pointers in it are borrowed from
    // the node lists.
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
    // Copies the nodes of value into the existing collection, so the caller keeps value and the
    // pointer returned by Items stays the same.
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
    // Asks for the arrow keys, which dialog navigation would otherwise use to move the focus
    // between controls.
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
    // Borrowed from FItems, or nullptr for no selection. Delete and Clear reset it so that it does
    // not outlive its node.
    TTreeNode* FSelected = nullptr;
    bool FReadOnly = false;
    bool FShowLines = true;
    bool FShowRoot = true;
    // Not owned; Notification clears it when the image list is removed.
    TCustomImageList* FImages = nullptr;
    TTVChangedEvent FOnChange;
    TTVChangingEvent FOnChanging;
};

// Adds no behaviour of its own; it is the class against which the properties are published.
class TTreeView : public TCustomTreeView {
    KR_CLASS(TTreeView, TCustomTreeView)
public:
    using TCustomTreeView::TCustomTreeView;
};
