#pragma once
// TComponent: named, owned components with free notification, and TCollection.
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/TypInfo.h"

KR_EXCEPTION(EComponentError, Exception)
KR_EXCEPTION(EInvalidOperation, Exception)

KR_ENUM(TComponentStateItem, csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor,
        csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance)
using TComponentState = SetOf<TComponentStateItem>;
KR_SET_INFO(TComponentState)

enum TOperation { opInsert, opRemove };

class TReader;
class TComponent;

// An owner's components by name, without regard to (ASCII) case. Open addressing over the
// components themselves: indexing a name allocates nothing and copies no text, the names are
// read from the components, so a component must leave the index before its name changes.
class TComponentNames {
public:
    TComponent* Find(std::string_view name) const;
    void Add(TComponent* component); // its name is not empty and not in the index yet
    void Remove(TComponent* component);
    void Clear();
    int Count() const { return static_cast<int>(FCount); }
    static size_t Hash(std::string_view name);

private:
    struct TSlot {
        size_t Hash = 0;
        TComponent* Component = nullptr; // nullptr: free
    };
    void Grow();
    std::vector<TSlot> FSlots; // empty or a power of two long, at most half full
    size_t FCount = 0;
};

// Create components with NewComponent<T>(owner) (or through their owner's reader), and
// destroy them with Free(), which runs BeforeDestruction while the whole object still exists
// (so a form's OnDestroy sees its descendant's fields). A plain delete skips BeforeDestruction
// of classes that do more in it than TComponent does.
class TComponent : public TPersistent {
    KR_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    // Runs once construction is complete (forms read their descriptions here).
    virtual void AfterConstruction() {}
    // Runs before the destructors; descendants call the inherited one last.
    virtual void BeforeDestruction();
    void Free();

    const AnsiString& Name() const { return FName; }
    // A valid identifier or empty, unique among the owner's components (without regard to
    // case); raises EComponentError otherwise.
    virtual void SetName(const AnsiString& name);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const; // raises EListError outside 0..ComponentCount-1
    int ComponentIndex() const;              // place in the owner's list; -1 without owner
    TComponent* FindComponent(const AnsiString& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();

    TComponentState ComponentState() const { return FComponentState; }
    // Sets csDestroying on this component and everything it owns.
    void Destroying();

    // The form reader tells a component the one it is nested in when that one is not a windowed
    // control parenting it (menu items in their menu, fields in their data set).
    virtual void SetParentComponent(TComponent* parent) {}

    // Asks component to tell this one, through Notification(opRemove), when it goes away.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

protected:
    virtual void Loaded();
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName);
    void SetComponentStateItem(TComponentStateItem item, bool on);

private:
    friend class TReader;
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void SetReference(bool enable);
    void RemoveNotification(TComponent* component);
    void IndexName(TComponent* component);
    void UnindexName(TComponent* component);

    AnsiString FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    // The named ones of FComponents: FindComponent in constant time. While DestroyComponents
    // frees them all the index is dropped and FindComponent looks through the list.
    TComponentNames FNames;
    bool FNamesDropped = false;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState;
    int FTag = 0;
    bool FBeforeDestructionDone = false;
};

template <class T> T* NewComponent(TComponent* owner) {
    T* component = new T(owner);
    TScopeFail undo([&] { component->Free(); });
    component->AfterConstruction();
    return component;
}

// Owned items of a list-valued property (columns, panels); the collection owns its items.
class TCollection;

class TCollectionItem : public TPersistent {
    KR_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollection* Collection() const { return FCollection; }
    int Index() const;
    void SetIndex(int index);
    virtual AnsiString DisplayName() const { return ClassName(); }

protected:
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

using TCollectionItemFactory = TCollectionItem* (*)(TCollection* collection);

class TCollection : public TPersistent {
    KR_CLASS(TCollection, TPersistent)
public:
    // itemClass names the items for the form reader; factory makes a new item in the collection.
    TCollection(TClass itemClass, TCollectionItemFactory factory);
    ~TCollection() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem* Items(int index) const; // raises EListError outside the list
    TCollectionItem* Add();
    void Delete(int index);
    void Clear();
    TClass ItemClass() const { return FItemClass; }
    // Copies item by item: the items' own Assign does the copying.
    void Assign(TPersistent* source) override;
    void BeginUpdate();
    void EndUpdate();

protected:
    // An item was added, removed or changed (nullptr: many).
    virtual void Update(TCollectionItem* item) {}

private:
    friend class TCollectionItem;
    void Changed();
    TClass FItemClass;
    TCollectionItemFactory FFactory;
    std::vector<TCollectionItem*> FItems;
    int FUpdateCount = 0;
};

template <class Item> TCollectionItemFactory CollectionItemFactory() {
    return [](TCollection* c) -> TCollectionItem* { return new Item(c); };
}

bool IsValidIdent(const AnsiString& ident);
