// The places of a list view's items under insertions and deletions anywhere, and sorting by kept
// keys: the order the keys give, which keys are made again and when.
#include <algorithm>
#include <random>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ListView.h"
#include "tests/FormTest.h"

using namespace std::string_literals;

namespace {

// Orders its items by their first sub-item when they have one, else by their caption.
class TKeyedListView : public TListView {
    KR_CLASS(TKeyedListView, TListView)
public:
    using TListView::TListView;
    int Order = 1;
    mutable int KeysMade = 0;
    void KeysChanged() { SortKeysChanged(); }
    static std::string KeyText(const TListItem* item) {
        return item->SubItems()->Count() > 0 ? item->SubItems()->Strings(0) : item->Caption();
    }

protected:
    int SortKeyOrder() const override { return Order; }
    std::string SortKey(const TListItem* item) const override {
        ++KeysMade;
        return KeyText(item);
    }
};

struct ListViewKeysTest : TFormTest {
    std::vector<AnsiString> Captions(TListView* list) const {
        std::vector<AnsiString> c;
        for (int i = 0; i < list->Items()->Count(); ++i)
            c.push_back(list->Items()->Item(i)->Caption());
        return c;
    }
    // Every item at its place, and its Index that place.
    static void ExpectPlaces(TListView* list, const std::vector<TListItem*>& model) {
        ASSERT_EQ(list->Items()->Count(), static_cast<int>(model.size()));
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(list->Items()->Item(static_cast<int>(i)), model[i]) << i;
            ASSERT_EQ(model[i]->Index(), static_cast<int>(i)) << i;
        }
    }
    // The captions sorted stably by key, in the list's direction.
    static std::vector<AnsiString> StableByKey(std::vector<std::pair<std::string, AnsiString>> rows, int order) {
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return order > 0 ? a.first < b.first : b.first < a.first;
        });
        std::vector<AnsiString> captions;
        for (const auto& row : rows)
            captions.push_back(row.second);
        return captions;
    }
};

TEST_F(ListViewKeysTest, PlacesFollowInsertionsAndDeletionsAnywhere) {
    // Enough items for many chunks, changed at random places.
    TListView* list = Make<TListView>();
    list->SetMultiSelect(true);
    std::vector<TListItem*> model;
    std::mt19937 random(7);
    for (int step = 0; step < 6000; ++step) {
        const int count = static_cast<int>(model.size());
        const int at = static_cast<int>(random() % static_cast<unsigned>(count + 1));
        if (count == 0 || random() % 4 != 0) {
            TListItem* item = list->Items()->Insert(at);
            item->SetCaption(IntToStr(step));
            model.insert(model.begin() + at, item);
        } else {
            const int gone = at % count;
            list->Items()->Delete(gone);
            model.erase(model.begin() + gone);
        }
        if (step % 500 == 0) ExpectPlaces(list, model);
    }
    ExpectPlaces(list, model);

    std::vector<bool> doomed(model.size());
    std::vector<TListItem*> kept;
    for (size_t i = 0; i < model.size(); ++i) {
        doomed[i] = random() % 3 == 0;
        if (!doomed[i]) kept.push_back(model[i]);
    }
    list->Items()->DeleteMarked(doomed);
    ExpectPlaces(list, kept);

    std::vector<TListItem*> unselected;
    for (size_t i = 0; i < kept.size(); ++i) {
        kept[i]->SetSelected(i % 5 < 2);
        if (i % 5 >= 2) unselected.push_back(kept[i]);
    }
    list->DeleteSelected();
    ExpectPlaces(list, unselected);
    EXPECT_EQ(list->SelCount(), 0);

    // Inserting at the front and at the end of what is left, then emptying it.
    for (int i = 0; i < 700; ++i) {
        unselected.insert(unselected.begin(), list->Items()->Insert(0));
        unselected.push_back(list->Items()->Add());
    }
    ExpectPlaces(list, unselected);
    while (list->Items()->Count() > 0)
        list->Items()->Delete(list->Items()->Count() / 2);
    EXPECT_THROW(list->Items()->Item(0), EListError);
    list->Items()->Add()->SetCaption("again");
    EXPECT_EQ(Captions(list), std::vector<AnsiString>{"again"});
}

TEST_F(ListViewKeysTest, KeysOrderAsTheirBytesWhateverTheirLength) {
    // Keys that share their first eight bytes, that end early, that hold zero or high bytes.
    const std::vector<std::string> keys = {
        "abcdefgh1"s, "abcdefgh"s,   "abcdefgh\0"s, "abcdefg"s, "abcdefg\0x"s, ""s,  "\0"s,
        "\0\0a"s,     "\xff"s,       "abcdefgh\xff"s, "abcdefgh1"s, "b"s,      "abcdefgh\0\0"s, "\x80z"s,
    };
    for (int order : {1, -1}) {
        for (bool oneByOne : {false, true}) {
            SCOPED_TRACE("order " + std::to_string(order) + (oneByOne ? " one by one" : " at once"));
            auto* list = Make<TKeyedListView>();
            list->Order = order;
            if (oneByOne) list->SetSortType(stText);
            std::vector<std::pair<std::string, AnsiString>> rows;
            for (size_t i = 0; i < keys.size(); ++i) {
                TListItem* item = list->Items()->Add();
                item->SubItems()->Add(keys[i]);
                item->SetCaption(IntToStr(static_cast<int>(i)));
                rows.push_back({keys[i], IntToStr(static_cast<int>(i))});
            }
            if (!oneByOne) list->SetSortType(stText);
            EXPECT_EQ(Captions(list), StableByKey(rows, order));
            list->Free();
        }
    }
}

TEST_F(ListViewKeysTest, ManyItemsPlacedOneByOneStayInKeyOrder) {
    // Long shared beginnings, so that most neighbours differ only past their first eight bytes,
    // and equal keys, which keep the order they came in.
    auto* list = Make<TKeyedListView>();
    list->SetSortType(stText);
    std::mt19937 random(11);
    std::vector<std::pair<std::string, AnsiString>> rows;
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "document-" + std::to_string(random() % 700);
        TListItem* item = list->Items()->Add();
        item->SubItems()->Add(key);
        item->SetCaption(IntToStr(i));
        rows.push_back({key, IntToStr(i)});
    }
    EXPECT_EQ(Captions(list), StableByKey(rows, 1));

    // Texts changed in place: the next placements go by the new keys.
    TListItem* moved = list->Items()->Item(1500);
    moved->SubItems()->Delete(0);
    moved->SetCaption("moved"); // no sub-item left: the caption is the key, and the item goes last
    EXPECT_EQ(list->Items()->Item(list->Items()->Count() - 1), moved);
    TListItem* next = list->Items()->Add();
    next->SubItems()->Add("moved");
    next->SetCaption("after moved");
    EXPECT_EQ(next->Index(), list->Items()->Count() - 1);
    EXPECT_EQ(list->Items()->Item(list->Items()->Count() - 2), moved);
    std::vector<std::string> inOrder;
    for (int i = 0; i < list->Items()->Count(); ++i)
        inOrder.push_back(TKeyedListView::KeyText(list->Items()->Item(i)));
    EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end()));
}

TEST_F(ListViewKeysTest, AnItemWhoseTextsChangedIsComparedByItsNewKey) {
    auto* list = Make<TKeyedListView>();
    list->SetSortType(stText);
    const auto add = [&](const char* caption, const char* key) {
        TListItem* item = list->Items()->Add();
        item->SubItems()->Add(key);
        item->SetCaption(caption);
        return item;
    };
    add("w", "a");
    TListItem* x = add("x", "aaaaaaaa");
    add("y", "cccccccc");
    x->SubItems()->Delete(0);
    x->SubItems()->Add("bbbbbbbb"); // still in order, with other first bytes
    add("new", "abbbbbbb");
    EXPECT_EQ(Captions(list), (std::vector<AnsiString>{"w", "new", "x", "y"}));
}

TEST_F(ListViewKeysTest, KeysAreMadeOnceUntilTheTextsChange) {
    auto* list = Make<TKeyedListView>();
    for (const char* key : {"c", "a", "d", "b"}) {
        TListItem* item = list->Items()->Add();
        item->SetCaption(key);
        item->SubItems()->Add(key);
    }
    list->AlphaSort();
    EXPECT_EQ(list->KeysMade, 4);
    EXPECT_EQ(Captions(list), (std::vector<AnsiString>{"a", "b", "c", "d"}));
    list->AlphaSort();
    EXPECT_EQ(list->KeysMade, 4) << "kept";

    list->Items()->Item(0)->SubItems()->Delete(0); // changes of the texts that move nothing

    list->Items()->Item(0)->SubItems()->Add("z");
    list->AlphaSort();
    EXPECT_EQ(list->KeysMade, 5) << "only the changed item's key";
    EXPECT_EQ(Captions(list), (std::vector<AnsiString>{"b", "c", "d", "a"}));

    list->KeysChanged();
    list->Order = -1;
    list->AlphaSort();
    EXPECT_EQ(list->KeysMade, 9);
    EXPECT_EQ(Captions(list), (std::vector<AnsiString>{"a", "d", "c", "b"}));

    // An OnCompare handler comes before the keys.
    struct ByCaption {
        void Compare(TObject*, TListItem* a, TListItem* b, int, int& result) {
            result = AnsiCompareStr(a->Caption(), b->Caption());
        }
    } byCaption;
    list->SetOnCompare(TLVCompareEvent::Bind<&ByCaption::Compare>(&byCaption));
    list->KeysChanged();
    list->AlphaSort();
    EXPECT_EQ(list->KeysMade, 9);
    EXPECT_EQ(Captions(list), (std::vector<AnsiString>{"a", "b", "c", "d"}));
}

} // namespace
