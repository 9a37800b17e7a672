/*
 * Checks how components own, name, find and announce each other, and how collections copy their
 * items. An owner frees its components last first, taking each off its list and out of the name
 * lookup before the component's own destruction code runs. Small helper components record what
 * they are told or can find at that moment, so the tests can compare the order and the visible
 * names afterwards. The lookup ignores ASCII case and is also compared with a plain map through
 * thousands of random changes.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>

#include "platform/rtl/SysUtils.h"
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
        // Only the address is kept. The component is deleted by the time a test reads the list, so
        // entries may be compared but not dereferenced.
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
    // The observer belongs to no owner here, so it hears of a and b only through this
    // registration.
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
    // A name starts with a letter or underscore and goes on with letters, digits or underscores,
    // ASCII only. The empty name is valid too and means unnamed.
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
    // d is unnamed at this point, its only name having been refused, yet an empty name must not
    // find it.
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    d->SetName("other");
    c->SetName("EDNAME"); // renaming itself in another case is no clash
    EXPECT_EQ(owner.FindComponent("edname"), c);

    // The names found follow renames, removals and new owners.
    c->SetName("renamed");
    EXPECT_EQ(owner.FindComponent("edName"), nullptr);
    EXPECT_EQ(owner.FindComponent("RENAMED"), c);
    TComponent other(nullptr);
    // Between removal and insertion nobody owns d, so nobody would free it.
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

// Many components named, renamed, unnamed, moved and freed in a fixed random order: FindComponent
// always answers what a plain map of the upper-case names says (the index grows and closes gaps).
TEST(Component, FoundNamesFollowAModelThroughManyChanges) {
    TComponent owner(nullptr), elsewhere(nullptr);
    std::map<AnsiString, TComponent*> model; // upper-case name -> component, of owner's
    std::vector<TComponent*> live;
    // The fixed seed, with a generator the standard defines exactly, repeats the same sequence on
    // each run, so a failure can be reproduced.
    std::minstd_rand random(20);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // Gives "cmp" and the number with each letter's case picked at random. Callers pass the step
    // number, so no two names are equal even when case is ignored.
    auto nameOf = [&](int n) {
        AnsiString name = "cmp" + IntToStr(n);
        for (char& ch : name)
            if (random() % 2) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return name;
    };
    // Reads the component's current name, so it has to run before a rename or a free. Unnamed
    // components are not in the model.
    auto forget = [&](TComponent* c) {
        if (!c->Name().empty()) model.erase(UpperCase(c->Name()));
    };
    for (int step = 0; step < 6000; ++step) {
        // Two of five operations create and one frees, so the owner gains about one component in
        // five steps, some 1200 by the end. With nothing alive the only choice is to create.
        const size_t op = live.empty() ? 0 : pick(5);
        if (op <= 1) { // a new component with a name nobody has
            auto* c = new TComponent(&owner);
            const AnsiString name = nameOf(step);
            c->SetName(name);
            model[UpperCase(name)] = c;
            live.push_back(c);
            continue;
        }
        TComponent* c = live[pick(live.size())];
        if (op == 2) { // renamed, sometimes to nothing
            forget(c);
            const AnsiString name = pick(4) == 0 ? AnsiString() : nameOf(step);
            c->SetName(name);
            if (!name.empty()) model[UpperCase(name)] = c;
        } else if (op == 3) { // freed
            forget(c);
            live.erase(std::find(live.begin(), live.end(), c));
            c->Free();
        } else { // moved to another owner and back under its name
            // The name stays with the component through the move, so the model needs no change.
            owner.RemoveComponent(c);
            EXPECT_EQ(owner.FindComponent(c->Name()), nullptr);
            elsewhere.InsertComponent(c);
            elsewhere.RemoveComponent(c);
            owner.InsertComponent(c);
        }
        // A full check looks up each name twice, so it runs at every 500th step and then after
        // each of the last 99, 5901 to 5999.
        if (step % 500 == 0 || step > 5900) {
            for (const auto& [upper, component] : model) {
                ASSERT_EQ(owner.FindComponent(LowerCase(upper)), component) << upper;
                ASSERT_EQ(owner.FindComponent(upper), component) << upper;
            }
            // The next step's name has not been given to anything yet, so finding it would mean a
            // false match.
            ASSERT_EQ(owner.FindComponent("cmp" + IntToStr(step + 1)), nullptr);
        }
    }
    auto* extra = NewComponent<TComponent>(&owner);
    // A refused name must leave extra as it was, since it is offered one name after another and
    // then takes a free one.
    for (const auto& [upper, component] : model)
        EXPECT_THROW(extra->SetName(LowerCase(upper)), EComponentError) << upper;
    extra->SetName("cmp" + IntToStr(6001));
    EXPECT_EQ(owner.FindComponent("CMP6001"), extra);
}

// Names of every length around the eight-byte steps of the hash, in every case: found as themselves.
TEST(Component, NamesOfAnyLengthAreFoundInAnyCase) {
    const AnsiString letters = "azAZ_09mQxfwBbKkYy_1aZzAqQ";
    TComponent owner(nullptr);
    std::vector<std::pair<AnsiString, TComponent*>> named;
    // Gives names of 1 to 26 characters, crossing lengths 8, 16 and 24. Each one is the beginning
    // of the next, so a lookup that ignored the tail would return the wrong component.
    for (size_t length = 1; length <= letters.size(); ++length) {
        AnsiString name = "n" + letters.substr(0, length - 1);
        auto* c = NewComponent<TComponent>(&owner);
        c->SetName(name);
        named.emplace_back(name, c);
    }
    for (const auto& [name, component] : named) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TComponentNames::Hash(UpperCase(name)), TComponentNames::Hash(LowerCase(name)));
        EXPECT_EQ(owner.FindComponent(UpperCase(name)), component);
        EXPECT_EQ(owner.FindComponent(LowerCase(name)), component);
        // There is no 3 in letters, so this longer name belongs to no component.
        EXPECT_EQ(owner.FindComponent(name + "3"), nullptr);
    }
    // Only ASCII letters fold: bytes next to them, and double-byte text, stay as they are.
    struct TFoldCase {
        const char* A;
        const char* B;
    };
    // The bytes that differ in each pair are 0x20 apart, just like an upper and lower case letter:
    // '[' is 0x5B and '{' is 0x7B. Folding by that bit alone would make them equal. In the third
    // pair the odd byte is the ninth, after eight letters that do fold.
    for (const TFoldCase& f : {TFoldCase{"pnl[", "pnl{"}, {"pnl@x", "pnl`x"}, {"abcdefgh\xC1", "ABCDEFGH\xE1"},
                               {"\xD6\xD0\xCE\xC4", "\xF6\xF0\xEE\xE4"}}) {
        SCOPED_TRACE(f.A);
        // The hash has to agree with SameText: names that compare equal but hash differently could
        // not be found.
        EXPECT_EQ(TComponentNames::Hash(f.A) == TComponentNames::Hash(f.B), SameText(f.A, f.B));
    }
}

// Looks its owner's components up by name when told a watched one goes, or as it goes itself.
class TSeeker : public TComponent {
    KR_CLASS(TSeeker, TComponent)
public:
    using TComponent::TComponent;
    TComponent* Home = nullptr;
    // While this is empty Look does nothing, so Home and Found may stay null until names are set.
    std::vector<AnsiString> Wanted;
    std::vector<TComponent*>* Found = nullptr;
    bool RaiseOnce = false;

    void BeforeDestruction() override {
        Look();
        if (RaiseOnce) {
            // Cleared before the throw, so that a second Free goes through.
            RaiseOnce = false;
            throw EComponentError("refused");
        }
        TComponent::BeforeDestruction();
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove) Look();
    }

private:
    // Adds one entry for each wanted name, null when it is not found, so the length of Found also
    // shows how often Look ran.
    void Look() {
        for (const AnsiString& name : Wanted)
            Found->push_back(Home->FindComponent(name));
    }
};

TEST(Component, SiblingsStillFindEachOtherWhileTheirOwnerFreesThem) {
    auto* owner = new TComponent(nullptr);
    std::vector<TComponent*> found;
    auto* first = new TSeeker(owner);
    first->SetName("first");
    auto* second = new TSeeker(owner);
    second->SetName("second");
    auto* third = new TComponent(owner);
    third->SetName("third");
    // Freed last first: third, then second (which sees first), then first.
    for (TSeeker* s : {first, second}) {
        s->Home = owner;
        s->Found = &found;
        s->Wanted = {"FIRST", "Second", "third"};
    }
    first->Wanted = {"Third"};
    // The link works both ways: in the first test the argument heard of the caller, here the
    // caller hears of the argument. Second is not linked to third, and its three lookups appear
    // once, for its own destruction.
    first->FreeNotification(third); // first hears of third going, while second is still there
    owner->Free();
    const std::vector<TComponent*> expected = {
        nullptr,                // first told of third: third is gone
        first, nullptr, nullptr, // second going: first there, second and third gone from the list
        nullptr,                // first going: third long gone
    };
    EXPECT_EQ(found, expected);
}

TEST(Component, AnOwnerThatFreedItsComponentsNamesNewOnes) {
    TComponent owner(nullptr);
    for (const char* name : {"a", "b", "c"})
        NewComponent<TComponent>(&owner)->SetName(name);
    // The owner itself lives on, and its emptied name lookup has to accept new entries.
    owner.DestroyComponents();
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(owner.FindComponent("a"), nullptr);
    auto* again = NewComponent<TComponent>(&owner);
    again->SetName("B");
    EXPECT_EQ(owner.FindComponent("b"), again);
    try {
        NewComponent<TComponent>(&owner)->SetName("b");
        FAIL() << "a second b was accepted";
    } catch (const EComponentError& e) {
        // The message quotes the name as it was asked for, "b", not the "B" already there.
        EXPECT_EQ(e.Message(), "A component named b already exists");
    }
}

// A component that refuses to go stops DestroyComponents; the ones still there are found by name.
TEST(Component, ComponentsLeftByAnInterruptedFreeingAreFoundAgain) {
    TComponent owner(nullptr);
    std::vector<TComponent*> found;
    auto* kept = NewComponent<TComponent>(&owner);
    kept->SetName("kept");
    auto* refusing = new TSeeker(&owner);
    refusing->SetName("refusing");
    refusing->Home = &owner;
    refusing->Found = &found;
    refusing->Wanted = {"KEPT"};
    refusing->RaiseOnce = true;
    // Refusing was created last, so it goes first, finds kept and throws. That ends the loop
    // before kept is reached.
    EXPECT_THROW(owner.DestroyComponents(), EComponentError);
    EXPECT_EQ(found, std::vector<TComponent*>{kept});
    EXPECT_EQ(owner.FindComponent("Kept"), kept);
    EXPECT_EQ(owner.FindComponent("refusing"), nullptr);
    // It was taken off the list before it threw, so the owner will not free it and the test has
    // to.
    EXPECT_EQ(refusing->Owner(), nullptr);
    // This looks up KEPT again and adds a second entry to found, so found is checked before it.
    refusing->Free();
    EXPECT_THROW(NewComponent<TComponent>(&owner)->SetName("KEPT"), EComponentError);
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners) {
    TComponent formA(nullptr), formB(nullptr);
    auto* label = NewComponent<TLabel>(&formA);
    auto* edit = NewComponent<TEdit>(&formB);
    // Label and edit have different owners, so the reference can only be cleared if setting it
    // also asks for notice of the edit's end.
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
            // Reads the state of the component that is going, so the notice has to arrive while it
            // is still intact and already marked. The flag starts false, so a notice that never
            // comes fails the test as well.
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
    // Moves "two" in front of "one"; the copy in b must keep that order.
    a.Items(1)->SetIndex(0);
    EXPECT_EQ(static_cast<TGadgetItem*>(a.Items(0))->Caption(), "two");
    TCollection b(TGadgetItem::StaticClass(), CollectionItemFactory<TGadgetItem>());
    b.Assign(&a);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(static_cast<TGadgetItem*>(b.Items(1))->Caption(), "one");
    // Deleting "two" moves "one" down to index 0, which puts index 1 out of range.
    b.Delete(0);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_THROW(b.Items(1), EListError);
}

} // namespace
