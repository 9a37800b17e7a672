/*
 * Implements a tree control on top of a node model in which every node owns its children.
 * Structural edits, text changes and expansion changes end in TTreeNodes::Changed, which drops the
 * cached depth-first list and, outside an update bracket, tells the control that its items
 * changed. Selection takes a separate path through TCustomTreeView::SetSelected, which asks
 * FOnChanging first and reports through FOnChange afterwards. Absolute indexes, such as the one
 * UserSelect takes, are positions in the depth-first list, so they hold only until the structure
 * changes.
 */
#include "platform/vcl/TreeView.h"

#include <algorithm>
#include <functional>

#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TTreeNode, KR_PROP(TTreeNode, Text), KR_PROP(TTreeNode, ImageIndex));
KR_PUBLISH(TTreeNodes);
KR_PUBLISH(TCustomTreeView);
KR_PUBLISH(TTreeView, KR_PROP(TTreeView, Items), KR_PROP(TTreeView, ReadOnly), KR_PROP(TTreeView, ShowLines),
           KR_PROP(TTreeView, ShowRoot), KR_PROP(TTreeView, Images), KR_PROP(TTreeView, OnChange),
           KR_PROP(TTreeView, OnChanging));

// Frees the whole subtree but does not unlink the node from its parent's list, so whoever deletes
// a node must take it out of that list first.
TTreeNode::~TTreeNode() {
    for (TTreeNode* child : FChildren)
        delete child;
}

void TTreeNode::SetText(const AnsiString& value) {
    if (!AssignIfChanged(FText, value)) return;
    FOwner->Changed();
}

void TTreeNode::SetExpanded(bool value) {
    if (!AssignIfChanged(FExpanded, value)) return;
    FOwner->Changed();
}

// Each node whose state really changes notifies separately; inside BeginUpdate and EndUpdate a
// recursive call ends in a single notification.
void TTreeNode::Expand(bool recurse) {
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

// Deselecting acts only when this node is the selected one, so it cannot drop the selection of
// another node. Both directions can be refused by OnChanging.
void TTreeNode::SetSelected(bool value) {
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
    auto& siblings = FOwner->Siblings(FParent);
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// With roots A and D, and B and C under A, the order is A, B, C, D, so D has absolute index 3
// although its Index is 1.
int TTreeNode::AbsoluteIndex() const {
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
    auto* other = ClassCast<TTreeNodes>(source);
    if (!other) return TPersistent::Assign(source);
    BeginUpdate();
    Clear();
    std::function<void(TTreeNode*, const TTreeNode*)> copy = [&](TTreeNode* parent, const TTreeNode* from) {
        TTreeNode* node = AddChildObject(parent, from->Text(), from->Data());
        // Written straight to the fields: the update bracket reports the whole copy once, at
        // EndUpdate.
        node->FImageIndex = from->FImageIndex;
        node->FExpanded = from->FExpanded;
        for (const TTreeNode* child : from->FChildren)
            copy(node, child);
    };
    for (const TTreeNode* root : other->FRoots)
        copy(nullptr, root);
    EndUpdate();
}

// Rebuilds the list only after Changed has marked it stale. The reference is to the cache itself,
// so its contents are rewritten by the first call after a change.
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
    // Walking up from the selection finds the node when it, or anything below it, is selected.
    // This must come before the delete because it reads parent links inside the doomed subtree. No
    // selection event is raised.
    for (TTreeNode* n = FOwner->FSelected; n; n = n->FParent)
        if (n == node) FOwner->FSelected = nullptr;
    std::erase(Siblings(node->FParent), node);
    delete node;
    Changed();
}

void TTreeNodes::Clear() {
    std::vector<TTreeNode*> roots;
    // The roots are detached first, so FRoots is already empty while the nodes are being
    // destroyed.
    roots.swap(FRoots);
    for (TTreeNode* node : roots)
        delete node;
    FOwner->FSelected = nullptr;
    Changed();
}

void TTreeNodes::EndUpdate() {
    // After two BeginUpdate calls the first EndUpdate goes from 2 to 1 silently and the second
    // reaches 0 and notifies. A surplus call does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TTreeNodes::Changed() {
    // The cache is dropped even during an update, so Count and Item stay right between edits; only
    // the notification waits.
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

// A null node clears the selection and passes through the same handlers. Choosing the current node
// again raises no event.
void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node == FSelected) return;
    bool allow = true;
    FOnChanging(this, node, allow);
    if (!allow) return;
    FSelected = node;
    WidgetChanged(wcItemIndex);
    FOnChange(this, node);
}

void TCustomTreeView::SetShowLines(bool value) {
    if (!AssignIfChanged(FShowLines, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomTreeView::SetShowRoot(bool value) {
    if (!AssignIfChanged(FShowRoot, value)) return;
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

// Sets the fields directly and notifies once at the end, so no notification runs while the cached
// list is being walked.
void TCustomTreeView::FullExpand() {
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
    if (index < 0 || index >= FItems->Count()) return false;
    TTreeNode* node = FItems->Item(index);
    SetSelected(node);
    // True also when the node was already selected; false when OnChanging refused it.
    return FSelected == node;
}
