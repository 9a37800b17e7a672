/*
 * Keeps the tree of owned and named components, and the item lists of collections. An owner holds
 * its components in a list and their names in a hash index beside it; inserting, removing and
 * renaming go through the same few helpers so that the two stay in step. Destruction marks the
 * tree csDestroying, tells the peers that asked for it, and then frees the owned components from
 * last to first. Collection items enter and leave their collection's list in their constructor and
 * destructor, and changes reach the virtual Update once no BeginUpdate is open.
 */
#include "platform/vcl/Component.h"

#include <algorithm>

#include "platform/rtl/FoldedName.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TComponent, KR_PROP(TComponent, Name), KR_PROP(TComponent, Tag));

namespace {
[[noreturn]] void IndexError(int index) {
    throw EListError(Format("List index out of bounds (%d)", {index}));
}

} // namespace

// ---- TComponentNames ----------------------------------------------------------------------

size_t TComponentNames::Hash(std::string_view name) {
    return FoldedNameHash(name);
}

TComponent* TComponentNames::Find(std::string_view name) const {
    // An index without names may have no slots at all; the mask below would then be all ones and
    // the first probe would read outside the vector.
    if (FCount == 0) return nullptr;
    const size_t hash = Hash(name), mask = FSlots.size() - 1;
    // Linear probing: the walk ends at a free slot, which exists because the table is at most half
    // full. Names are compared only where the stored hashes are equal.
    for (size_t i = hash & mask; FSlots[i].Component; i = (i + 1) & mask)
        if (FSlots[i].Hash == hash && SameFoldedName(FSlots[i].Component->Name(), name)) return FSlots[i].Component;
    return nullptr;
}

void TComponentNames::Add(TComponent* component) {
    // Counts the new name too: 16 slots take 8 names, and the ninth (18 > 16) doubles them to 32.
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    const size_t hash = Hash(component->Name()), mask = FSlots.size() - 1;
    size_t i = hash & mask;
    while (FSlots[i].Component)
        i = (i + 1) & mask;
    FSlots[i] = {hash, component};
    ++FCount;
}

void TComponentNames::Remove(TComponent* component) {
    if (FCount == 0) return;
    const size_t mask = FSlots.size() - 1;
    // Hashes the name the component has now, so this must run before FName changes; otherwise the
    // walk starts at the wrong slot and the old entry stays.
    size_t i = Hash(component->Name()) & mask;
    while (FSlots[i].Component != component) {
        if (!FSlots[i].Component) return;
        i = (i + 1) & mask;
    }
    // Moves back the entries after the gap that may live in it, so no search stops short.
    for (size_t j = (i + 1) & mask; FSlots[j].Component; j = (j + 1) & mask) {
        const size_t home = FSlots[j].Hash & mask;
        // Both distances are taken modulo the table size, so runs that wrap past the end work too.
        // With the gap at 5 and an entry at 7, a home of 5 gives 2 >= 2 and the entry moves; a
        // home of 6 gives 1 and it stays, since a search starting at 6 would not look at 5.
        if (((j - home) & mask) >= ((j - i) & mask)) {
            FSlots[i] = FSlots[j];
            i = j;
        }
    }
    FSlots[i] = {};
    --FCount;
}

void TComponentNames::Clear() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<TSlot>().swap(FSlots);
    FCount = 0;
}

void TComponentNames::Grow() {
    // Made at the new size and then swapped, so that old ends up with the previous slots. The
    // stored hashes place them again without reading any name.
    std::vector<TSlot> old(std::max<size_t>(FSlots.size() * 2, 16));
    old.swap(FSlots);
    const size_t mask = FSlots.size() - 1;
    for (const TSlot& slot : old) {
        if (!slot.Component) continue;
        size_t i = slot.Hash & mask;
        while (FSlots[i].Component)
            i = (i + 1) & mask;
        FSlots[i] = slot;
    }
}

// ---- TComponent ---------------------------------------------------------------------------

bool IsValidIdent(const AnsiString& ident) {
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (ident.empty() || !alpha(ident[0])) return false;
    return std::all_of(ident.begin() + 1, ident.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

TComponent::TComponent(TComponent* owner) {
    // Runs while only the TComponent part exists and the name is still empty, so the component
    // joins the list but not the name index.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    BeforeDestruction();
    // FOwner is already null when the owner itself is freeing this component, because
    // DestroyComponents takes it off the list first.
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::BeforeDestruction() {
    // The destructor calls this again after Free has; the flag makes the second call do nothing.
    if (FBeforeDestructionDone) return;
    FBeforeDestructionDone = true;
    Destroying();
    while (!FFreeNotifies.empty()) {
        TComponent* peer = FFreeNotifies.back();
        // The entry goes before the peer is told, and the list is read anew each time round,
        // because Notification may change it.
        FFreeNotifies.pop_back();
        peer->RemoveNotification(this);
        peer->Notification(this, opRemove);
    }
    DestroyComponents();
}

void TComponent::Free() {
    BeforeDestruction();
    delete this;
}

void TComponent::SetName(const AnsiString& name) {
    // An exact comparison: a change of case alone goes on and gets stored.
    if (name == FName) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(Format("'%s' is not a valid component name", {name}));
    if (FOwner)
        FOwner->ValidateRename(this, FName, name);
    else
        ValidateRename(nullptr, FName, name);
    // The order matters: the owner's field and index entry are found by the old name, so both are
    // undone before FName changes and made again after it.
    SetReference(false);
    if (FOwner) FOwner->UnindexName(this);
    FName = name;
    if (FOwner) FOwner->IndexName(this);
    SetReference(true);
}

void TComponent::ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName) {
    // SameText lets "Button1" become "BUTTON1"; the search ignores case and would otherwise find
    // the component itself.
    if (component && !SameText(curName, newName) && component->FOwner == this && FindComponent(newName))
        throw EComponentError(Format("A component named %s already exists", {newName}));
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) IndexError(index);
    return FComponents[index];
}

int TComponent::ComponentIndex() const {
    if (!FOwner) return -1;
    auto& list = FOwner->FComponents;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    // Unnamed components are not indexed, and an owner may have many of them.
    if (name.empty()) return nullptr;
    if (!FNamesDropped) return FNames.Find(name);
    for (TComponent* c : FComponents)
        if (SameFoldedName(c->FName, name)) return c;
    return nullptr;
}

void TComponent::IndexName(TComponent* component) {
    if (!component->FName.empty() && !FNamesDropped) FNames.Add(component);
}

void TComponent::UnindexName(TComponent* component) {
    if (!component->FName.empty() && !FNamesDropped) FNames.Remove(component);
}

void TComponent::InsertComponent(TComponent* component) {
    ValidateRename(component, "", component->FName);
    Insert(component);
    component->SetReference(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    // The component is still listed and owned while the others hear of it. SetReference needs
    // FOwner, which Remove clears, so Remove comes last.
    Notification(component, opRemove);
    component->SetReference(false);
    Remove(component);
}

void TComponent::Insert(TComponent* component) {
    FComponents.push_back(component);
    component->FOwner = this;
    IndexName(component);
}

void TComponent::Remove(TComponent* component) {
    UnindexName(component);
    // From the end: components are freed last first.
    const auto it = std::find(FComponents.rbegin(), FComponents.rend(), component);
    // A reverse iterator's base() lies one past its element, so the step forward makes it point at
    // the element to erase.
    if (it != FComponents.rend()) FComponents.erase(std::next(it).base());
    component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    if (FComponents.empty()) return;
    // Every name goes: the index goes at once rather than name by name. Whatever is left when
    // this stops early (a destructor that raises) is indexed again.
    const bool dropped = FNamesDropped;
    // From here until reindex runs, IndexName and UnindexName do nothing. A nested call finds the
    // flag set and leaves it so, and the outermost one rebuilds the index.
    FNamesDropped = true;
    FNames.Clear();
    TScopeExit reindex([&] {
        FNamesDropped = dropped;
        if (dropped) return;
        for (TComponent* c : FComponents)
            IndexName(c);
    });
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        // Taken off the list first, so the component's destructor finds no owner and does not call
        // RemoveComponent on this one.
        Remove(c);
        c->Free();
    }
}

void TComponent::Destroying() {
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::SetComponentStateItem(TComponentStateItem item, bool on) {
    if (on)
        FComponentState.Include(item);
    else
        FComponentState.Exclude(item);
}

void TComponent::Loaded() {
    FComponentState.Exclude(csLoading);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component) RemoveFreeNotification(component);
    // Owned components hear of it too, so they can drop their references. While a description is read
    // into this component they do not hear of each insertion: that would cost the whole list per component.
    if (operation == opInsert && FComponentState.Contains(csLoading)) return;
    // Goes backwards and checks the index again, because a handler may shorten the list.
    for (size_t i = FComponents.size(); i-- > 0;)
        if (i < FComponents.size()) FComponents[i]->Notification(component, operation);
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(component);
        // Registers both ways, so whichever goes first tells the other. The calls end by
        // themselves: A adds B, B adds A, and the third call finds B already listed.
        component->FreeNotification(this);
    }
    FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) {
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component);
    if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::SetReference(bool enable) {
    // A published field of the owner named after this component points at it.
    if (!FOwner || FName.empty() || FOwner->FComponentState.Contains(csDestroying)) return;
    if (const TFieldEntry* field = FindFieldEntry(FOwner->ClassType(), FName))
        field->Set(FOwner, enable ? this : nullptr);
}

// ---- TCollection --------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) : FCollection(collection) {
    // The item is listed before its descendant's constructor has run, so nothing is reported here;
    // Add does that later.
    if (FCollection) FCollection->FItems.push_back(this);
}

TCollectionItem::~TCollectionItem() {
    if (!FCollection) return;
    auto& items = FCollection->FItems;
    items.erase(std::find(items.begin(), items.end(), this));
    FCollection->Changed();
}

int TCollectionItem::Index() const {
    if (!FCollection) return -1;
    auto& items = FCollection->FItems;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
    int cur = Index();
    if (cur < 0 || index == cur || index < 0 || index >= FCollection->Count()) return;
    auto& items = FCollection->FItems;
    // The index counts after the removal: in A B C D, giving A the index 2 makes B C A D.
    items.erase(items.begin() + cur);
    items.insert(items.begin() + index, this);
    FCollection->Changed();
}

void TCollectionItem::Changed(bool allItems) {
    if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TClass itemClass, TCollectionItemFactory factory)
    : FItemClass(itemClass), FFactory(factory) {}

TCollection::~TCollection() {
    // Clear raises the count to 2 and brings it back to 1, so Update is not called during
    // destruction.
    FUpdateCount = 1;
    Clear();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return FItems[index];
}

TCollectionItem* TCollection::Add() {
    TCollectionItem* item = FFactory(this);
    Changed(); // once the item is whole: the owner may read it
    return item;
}

void TCollection::Delete(int index) {
    delete Items(index);
}

void TCollection::Clear() {
    if (FItems.empty()) return;
    BeginUpdate();
    while (!FItems.empty())
        delete FItems.back();
    EndUpdate();
}

void TCollection::Assign(TPersistent* source) {
    auto* other = ClassCast<TCollection>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    // Closes the update even when an item's Assign raises. The Clear below is nested in it, so the
    // whole copy reports once.
    TScopeExit restore([&] { EndUpdate(); });
    Clear();
    for (TCollectionItem* item : other->FItems)
        Add()->Assign(item);
}

void TCollection::BeginUpdate() {
    ++FUpdateCount;
}

void TCollection::EndUpdate() {
    if (--FUpdateCount == 0) Changed();
}

void TCollection::Changed() {
    if (FUpdateCount == 0) Update(nullptr);
}
