#include <gtest/gtest.h>

#include "tests/platform/vcl/VclTest.h"

namespace {

// Remembers which components it was told are going away.
class TObserver : public TComponent {
    KR_CLASS(TObserver, TComponent)
public:
    using TComponent::TComponent;
    std::vector<TComponent*> Removed;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove) Removed.push_back(component);
    }
};

TEST(Component, OwnerDeletesWhatItOwnsInCreationOrderList) {
    TObserver observer(nullptr);
    auto* owner = new TComponent(nullptr);
    auto* a = new TComponent(owner);
    auto* b = new TComponent(owner);
    a->SetName("a");
    b->SetName("b");
    a->FreeNotification(&observer);
    b->FreeNotification(&observer);
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_THROW(owner->Components(2), EListError);
    owner->Free();
    EXPECT_EQ(observer.Removed, (std::vector<TComponent*>{b, a}));
}

TEST(Component, NamesAreValidatedIdentifiersUniqueWithinTheOwner) {
    struct TNameCase {
        const char* Name;
        bool Valid;
    };
    const TNameCase cases[] = {{"", true},           {"edName", true}, {"_x1", true},  {"1st", false},
                               {"has space", false}, {"a-b", false},   {"中文", false}};
    TComponent owner(nullptr);
    auto* c = new TComponent(&owner);
    for (const TNameCase& n : cases) {
        SCOPED_TRACE(n.Name);
        if (n.Valid)
            EXPECT_NO_THROW(c->SetName(n.Name));
        else
            EXPECT_THROW(c->SetName(n.Name), EComponentError);
    }
    c->SetName("edName");
    auto* d = new TComponent(&owner);
    EXPECT_THROW(d->SetName("EDNAME"), EComponentError);
    EXPECT_EQ(owner.FindComponent("EdName"), c);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    d->SetName("other");
    c->SetName("EDNAME"); // renaming itself in another case is no clash
    EXPECT_EQ(owner.FindComponent("edname"), c);

    // The names found follow renames, removals and new owners.
    c->SetName("renamed");
    EXPECT_EQ(owner.FindComponent("edName"), nullptr);
    EXPECT_EQ(owner.FindComponent("RENAMED"), c);
    TComponent other(nullptr);
    owner.RemoveComponent(d);
    EXPECT_EQ(owner.FindComponent("other"), nullptr);
    other.InsertComponent(d);
    EXPECT_EQ(other.FindComponent("Other"), d);
    d->SetName("");
    EXPECT_EQ(other.FindComponent("other"), nullptr);
    c->Free();
    EXPECT_EQ(owner.FindComponent("renamed"), nullptr);
    auto* e = new TComponent(&owner);
    e->SetName("renamed");
    EXPECT_EQ(owner.FindComponent("renamed"), e);
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners) {
    TComponent formA(nullptr), formB(nullptr);
    auto* label = NewComponent<TLabel>(&formA);
    auto* edit = NewComponent<TEdit>(&formB);
    label->SetFocusControl(edit);
    edit->Free();
    EXPECT_EQ(label->FocusControl(), nullptr);
}

TEST(Component, DestroyingStateReachesOwnedComponents) {
    auto* owner = new TComponent(nullptr);
    auto* child = new TGadget(owner);
    bool sawDestroying = false;
    struct TWatch : TComponent {
        using TComponent::TComponent;
        bool* Flag = nullptr;
        TComponent* Watched = nullptr;
        void Notification(TComponent* c, TOperation op) override {
            TComponent::Notification(c, op);
            if (op == opRemove && c == Watched) *Flag = c->ComponentState().Contains(csDestroying);
        }
    } watch(nullptr);
    watch.Flag = &sawDestroying;
    watch.Watched = child;
    child->FreeNotification(&watch);
    owner->Free();
    EXPECT_TRUE(sawDestroying);
}

TEST(Component, CollectionsOwnAndCopyTheirItems) {
    TCollection a(TGadgetItem::StaticClass(), CollectionItemFactory<TGadgetItem>());
    static_cast<TGadgetItem*>(a.Add())->SetCaption("one");
    static_cast<TGadgetItem*>(a.Add())->SetCaption("two");
    a.Items(1)->SetIndex(0);
    EXPECT_EQ(static_cast<TGadgetItem*>(a.Items(0))->Caption(), "two");
    TCollection b(TGadgetItem::StaticClass(), CollectionItemFactory<TGadgetItem>());
    b.Assign(&a);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(static_cast<TGadgetItem*>(b.Items(1))->Caption(), "one");
    b.Delete(0);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_THROW(b.Items(1), EListError);
}

} // namespace
