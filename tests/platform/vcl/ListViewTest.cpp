/*
 * Drives a list view and an image list the way a program would, through properties, events and
 * simulated user input, and checks what can be read back. The fixture gives each of its tests a
 * fresh report-style list; rows go in through one helper and the resulting order comes out as one
 * comma-joined string. Event handlers are members of the fixture or small local structs bound to
 * the list, and they either append to a shared log or answer through a reference parameter.
 * Expectations within a test build on the state left by the steps before, so steps cannot be
 * reordered freely.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ListView.h"
#include "tests/FormTest.h"

namespace {

// The handlers below do nothing until a test binds them to List. Log is shared by the selection
// and deletion handlers, so its entries stand in the order the events came.
struct ListViewTest : TFormTest {
    TListView* List = nullptr;
    std::vector<AnsiString> Log;
    void SetUp() override {
        TFormTest::SetUp();
        List = Make<TListView>();
        List->SetViewStyle(vsReport);
    }
    // The first value becomes the caption and the others the sub-items, so at least one value is
    // needed: the first is read without a check. In a list sorted by text the new row may end up
    // anywhere, so use the returned item rather than assume it is last.
    TListItem* AddRow(std::initializer_list<const char*> values) {
        TListItem* item = List->Items()->Add();
        auto it = values.begin();
        item->SetCaption(*it);
        for (++it; it != values.end(); ++it)
            item->SubItems()->Add(*it);
        return item;
    }
    // Gives the captions in the items' present order, such as "A,C,B", so that one comparison
    // checks both content and order. An empty list gives an empty text.
    AnsiString Captions() const {
        AnsiString s;
        for (int i = 0; i < List->Items()->Count(); ++i)
            s += (i ? "," : "") + List->Items()->Item(i)->Caption();
        return s;
    }
    // Writes "b+" when b becomes selected and "b-" when it stops being so.
    void SelectItem(TObject*, TListItem* item, bool selected) {
        Log.push_back(item->Caption() + (selected ? "+" : "-"));
    }
    // Reads the caption during the event, so it relies on the item still having its texts when its
    // deletion is announced.
    void Deleted(TObject*, TListItem* item) { Log.push_back("del " + item->Caption()); }
    void Editing(TObject*, TListItem* item, bool& allow) { allow = item->Caption() != "locked"; }
    void Edited(TObject*, TListItem* item, AnsiString& s) {
        if (Trim(s).empty()) s = item->Caption(); // an empty name reverts
    }
    // Descending by the first sub-item.
    void CompareBySub(TObject*, TListItem* a, TListItem* b, int, int& result) {
        // The minus sign turns the ascending comparison round. Both items must have a first
        // sub-item, since Strings(0) is read without asking for the count.
        result = -AnsiCompareStr(a->SubItems()->Strings(0), b->SubItems()->Strings(0));
    }
};

TEST_F(ListViewTest, ItemsAndSubItems) {
    AddRow({"A", "x", "y"});
    AddRow({"B"});
    // Inserting at 1 puts C between A and B and pushes B from place 1 to 2, which the Index checks
    // below confirm.
    TListItem* c = List->Items()->Insert(1);
    c->SetCaption("C");
    EXPECT_EQ(Captions(), "A,C,B");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List->Items()->Item(i)->Index(), i);
    EXPECT_EQ(TCustomListView::ColumnText(List->Items()->Item(0), 2), "y");
    EXPECT_EQ(TCustomListView::ColumnText(List->Items()->Item(2), 1), ""); // a missing sub-item
    int data = 7;
    c->SetData(&data);
    EXPECT_EQ(List->Items()->Item(1)->Data(), &data);
    EXPECT_THROW(List->Items()->Item(3), EListError);

    // Bound before the first deletion, so that both ways of removing items are logged: A by its
    // own Delete, then C and B by Clear, which goes from front to back.
    List->SetOnDeletion(TLVDeletedEvent::Bind<&ListViewTest::Deleted>(this));
    List->Items()->Item(0)->Delete();
    EXPECT_EQ(Captions(), "C,B");
    EXPECT_EQ(List->Items()->Item(1)->Index(), 1);
    List->Items()->Clear();
    EXPECT_EQ(List->Items()->Count(), 0);
    EXPECT_EQ(Log, (std::vector<AnsiString>{"del A", "del C", "del B"}));
}

TEST_F(ListViewTest, SingleAndMultipleSelection) {
    for (const char* c : {"a", "b", "c", "d"})
        AddRow({c});
    // Bound once the rows exist, and checked before multiple selection is turned on, so the log
    // holds just the three changes of the single selection.
    List->SetOnSelectItem(TLVSelectItemEvent::Bind<&ListViewTest::SelectItem>(this));
    auto item = [&](int i) { return List->Items()->Item(i); };

    item(1)->SetSelected(true);
    item(2)->SetSelected(true); // single selection: b goes
    EXPECT_EQ(List->SelCount(), 1);
    EXPECT_EQ(List->Selected(), item(2));
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_EQ(Log, (std::vector<AnsiString>{"b+", "b-", "c+"}));

    List->SetMultiSelect(true);
    // c is still selected from before, so with a and d the count becomes 3. Selected then gives a,
    // the one at the lowest place, though c was selected earlier and d later.
    item(0)->SetSelected(true);
    item(3)->SetSelected(true);
    EXPECT_EQ(List->SelCount(), 3);
    EXPECT_EQ(List->Selected(), item(0)); // the first selected
    // Deleting the selected a must also lower the count. The rows are now b, c, d, with c and d
    // selected at places 1 and 2.
    List->Items()->Delete(0);
    EXPECT_EQ(List->SelCount(), 2);

    // The user: a plain click selects one item, Ctrl+click toggles.
    List->UserSelect(0);
    EXPECT_EQ(List->SelCount(), 1);
    // The shift state is set outside the list and would affect later clicks too, so it is put back
    // after the two Ctrl clicks.
    SetKeyboardShiftState({ssCtrl});
    // Only b is selected here. The first Ctrl+click adds d at place 2, the second takes b away
    // again, which leaves d selected. The focus still follows the last click, to b.
    List->UserSelect(2);
    List->UserSelect(0);
    SetKeyboardShiftState({});
    EXPECT_EQ(List->SelCount(), 1);
    EXPECT_EQ(List->Selected(), item(2));
    EXPECT_EQ(List->ItemFocused(), item(0));
    // Only three rows are left, so place 9 does not exist and the click reports false.
    EXPECT_FALSE(List->UserSelect(9));

    List->ClearSelection();
    EXPECT_EQ(List->SelCount(), 0);
    EXPECT_EQ(List->Selected(), nullptr);
    EXPECT_EQ(List->ItemIndex(), -1);
}

TEST_F(ListViewTest, ChangingCanBeRefused) {
    struct Guard {
        void Changing(TObject*, TListItem* item, TItemChange change, bool& allow) {
            // Refuses a change of state for the item captioned "fixed" and allows everything else,
            // so the caption itself can still be changed. Once it reads "free", the same selection
            // goes through.
            allow = !(change == ctState && item->Caption() == "fixed");
        }
    } guard;
    AddRow({"fixed"});
    List->SetOnChanging(TLVChangingEvent::Bind<&Guard::Changing>(&guard));
    List->Items()->Item(0)->SetSelected(true);
    EXPECT_FALSE(List->Items()->Item(0)->Selected());
    List->Items()->Item(0)->SetCaption("free");
    List->Items()->Item(0)->SetSelected(true);
    EXPECT_TRUE(List->Items()->Item(0)->Selected());
}

TEST_F(ListViewTest, Sorting) {
    // Caption and sub-item start out equal, so that a later change of the caption alone tells the
    // two sort orders apart.
    for (const char* c : {"pear", "apple", "fig"})
        AddRow({c, c});
    EXPECT_EQ(Captions(), "pear,apple,fig"); // stNone keeps the order of adding
    List->SetSortType(stText);
    EXPECT_EQ(Captions(), "apple,fig,pear");
    AddRow({"banana", "banana"});
    EXPECT_EQ(Captions(), "apple,banana,fig,pear"); // a new caption goes to its place
    List->Items()->Item(0)->SetCaption("zucchini");
    EXPECT_EQ(Captions(), "banana,fig,pear,zucchini");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(List->Items()->Item(i)->Index(), i);

    // Automatic sorting is turned off first, so the order below comes from the handler and the
    // explicit AlphaSort.
    List->SetSortType(stNone);
    List->SetOnCompare(TLVCompareEvent::Bind<&ListViewTest::CompareBySub>(this));
    List->AlphaSort();
    EXPECT_EQ(Captions(), "pear,fig,banana,zucchini"); // zucchini was apple: its sub-item is "apple"
    // Sorts by caption length, with the last argument handed to the callback as data. The 1 keeps
    // the direction ascending: fig 3, pear 4, banana 6, zucchini 8.
    List->CustomSort(
        [](TListItem* a, TListItem* b, LPARAM data) {
            return int(data) * (int(a->Caption().size()) - int(b->Caption().size()));
        },
        1);
    EXPECT_EQ(Captions(), "fig,pear,banana,zucchini");
}

TEST_F(ListViewTest, ManyItemsInOneUpdate) {
    const int n = 100000;
    List->SetSortType(stText);
    List->Items()->BeginUpdate();
    for (int i = 0; i < n; ++i) {
        TListItem* item = List->Items()->Add();
        // 7919 shares no factor with 100000, so every number from 0 to 99999 comes up exactly
        // once, in scattered order. The largest product, 99999 * 7919, is about 792 million and
        // still fits an int. Padding to six digits makes text order the same as number order.
        item->SetCaption(Format("%.6d", {(i * 7919) % n}));
        item->SubItems()->Add("x");
    }
    EXPECT_EQ(List->Items()->Item(1)->Caption(), "007919"); // sorted once, at the end
    List->Items()->EndUpdate();
    ASSERT_EQ(List->Items()->Count(), n);
    // After sorting, place i must hold number i. Checking every 9973rd place samples eleven of
    // them across the whole list.
    for (int i = 0; i < n; i += 9973)
        EXPECT_EQ(List->Items()->Item(i)->Caption(), Format("%.6d", {i}));
    EXPECT_EQ(List->Items()->Item(n - 1)->Index(), n - 1);

    TListView* plain = Make<TListView>(); // unsorted, without an update: still one step per item
    plain->SetMultiSelect(true);
    for (int i = 0; i < n; ++i) {
        TListItem* item = plain->Items()->Add();
        item->SetCaption(IntToStr(i));
        // Selects the odd numbers, 50000 items. After DeleteSelected the even ones remain, so the
        // last place, 49999, holds 99998.
        item->SetSelected(i % 2 == 1);
    }
    EXPECT_EQ(plain->Items()->Count(), n);
    EXPECT_EQ(plain->SelCount(), n / 2);
    plain->DeleteSelected();
    ASSERT_EQ(plain->Items()->Count(), n / 2);
    EXPECT_EQ(plain->SelCount(), 0);
    EXPECT_EQ(plain->Items()->Item(n / 2 - 1)->Caption(), IntToStr(n - 2));
    EXPECT_EQ(plain->Items()->Item(n / 2 - 1)->Index(), n / 2 - 1);
    plain->Items()->Clear();
    EXPECT_EQ(plain->Items()->Count(), 0);
}

TEST_F(ListViewTest, CaptionEditing) {
    AddRow({"old"});
    AddRow({"locked"});
    List->SetOnEditing(TLVEditingEvent::Bind<&ListViewTest::Editing>(this));
    List->SetOnEdited(TLVEditedEvent::Bind<&ListViewTest::Edited>(this));
    // The cases run in order on the same two rows: the blank name in the second case reverts to
    // "new", which the first case left there.
    struct Case {
        int Item;
        const char* Typed;
        bool Allowed;
        const char* After;
    } cases[] = {{0, "new", true, "new"}, {0, "  ", true, "new"}, {1, "other", false, "locked"}};
    for (const Case& c : cases) {
        TListItem* item = List->Items()->Item(c.Item);
        bool allowed = List->BeginEditCaption(item);
        EXPECT_EQ(allowed, c.Allowed) << c.Typed;
        // Editing is ended only where it was allowed to begin. The typed text passes through
        // Edited, which may replace it before it becomes the caption.
        if (allowed) List->EndEditCaption(item, c.Typed);
        EXPECT_EQ(item->Caption(), c.After) << c.Typed;
    }
    // Row 0 was editable a moment ago and the Editing handler would still allow it, so the refusal
    // comes from the read-only state.
    List->SetReadOnly(true);
    EXPECT_FALSE(List->BeginEditCaption(List->Items()->Item(0)));
}

TEST_F(ListViewTest, ColumnsFitTheirTexts) {
    List->Font()->SetHeight(-12); // headless: 6 pixels a single-byte character, 12 a double-byte one
    TListColumn* first = List->Columns()->Add();
    first->SetCaption("方案名称");
    TListColumn* second = List->Columns()->Add();
    second->SetCaption("创建时间");
    second->SetAlignment(taRightJustify);
    AddRow({"abc", "2004/01/01"});
    AddRow({"abcdef"});
    // Fits the widest item text, "abcdef": 6 characters of 6 pixels plus 12 gives 48.
    first->SetWidth(ColumnTextWidth);
    EXPECT_EQ(first->Width(), 6 * 6 + 12);
    // Fits the header, four double-byte characters: 48 plus 12 gives 60.
    first->SetWidth(ColumnHeaderWidth);
    EXPECT_EQ(first->Width(), 4 * 12 + 12);
    // The second row has no sub-item here, so "2004/01/01" alone decides: 60 plus 12 gives 72.
    second->SetWidth(ColumnTextWidth);
    EXPECT_EQ(second->Width(), 10 * 6 + 12);
    EXPECT_EQ(List->Columns()->Items(1)->Alignment(), taRightJustify);

    struct Clicks {
        TListColumn* Last = nullptr;
        void Click(TObject*, TListColumn* c) { Last = c; }
    } clicks;
    List->SetOnColumnClick(TLVColumnClickEvent::Bind<&Clicks::Click>(&clicks));
    List->UserColumnClick(1);
    EXPECT_EQ(clicks.Last, second);
    // Cleared so that the column remembered from the first click cannot be mistaken for a second
    // event.
    clicks.Last = nullptr;
    List->SetColumnClick(false);
    List->UserColumnClick(0);
    EXPECT_EQ(clicks.Last, nullptr);
}

TEST_F(ListViewTest, AssigningCopiesRowsAndColumns) {
    AddRow({"a", "1"});
    AddRow({"b", "2"});
    List->Columns()->Add()->SetCaption("Data1");
    TListView* copy = Make<TListView>();
    copy->SetItems(List->Items());
    copy->SetColumns(List->Columns());
    ASSERT_EQ(copy->Items()->Count(), 2);
    EXPECT_EQ(copy->Items()->Item(1)->SubItems()->Strings(0), "2");
    EXPECT_EQ(copy->Columns()->Items(0)->Caption(), "Data1");
    // The rows are copies: equal texts, but separate item objects in each list.
    EXPECT_NE(copy->Items()->Item(0), List->Items()->Item(0));
}

TEST_F(ListViewTest, PublishedProperties) {
    struct Case {
        const char* Name;
        const char* Type;
    } cases[] = {{"Columns", "TListColumns"},    {"Items", "TListItems"},
                 {"ViewStyle", "TViewStyle"},    {"SortType", "TSortType"},
                 {"MultiSelect", "Boolean"},     {"RowSelect", "Boolean"},
                 {"ReadOnly", "Boolean"},        {"SmallImages", "TCustomImageList"},
                 {"OnEdited", "TLVEditedEvent"}, {"OnCompare", "TLVCompareEvent"},
                 {"IconOptions", "TIconOptions"}};
    for (const Case& c : cases) {
        const TPropInfo* p = GetPropInfo(List, c.Name);
        ASSERT_NE(p, nullptr) << c.Name;
        EXPECT_EQ(p->PropType->Name, c.Type) << c.Name;
    }
    SetEnumProp(List, "ViewStyle", "vsList");
    EXPECT_EQ(List->ViewStyle(), vsList);
    List->Columns()->Add();
    SetStrProp(List->Columns()->Items(0), "Caption", "c0");
    EXPECT_EQ(List->Columns()->Items(0)->Caption(), "c0");
    // AutoArrange belongs to the object held by IconOptions, so that object is fetched by name
    // first and the property is then set on it.
    SetPropValue(GetObjectProp(List, "IconOptions"), "AutoArrange", true);
    EXPECT_TRUE(List->IconOptions()->AutoArrange());
}

TEST_F(ListViewTest, ImagesGoWithTheirImageList) {
    auto* images = NewComponent<TImageList>(Form);
    List->SetSmallImages(images);
    List->SetLargeImages(images);
    // The same image list is used twice, and both references must be cleared when it is freed, or
    // the list view would keep pointers to a dead object.
    images->Free();
    EXPECT_EQ(List->SmallImages(), nullptr);
    EXPECT_EQ(List->LargeImages(), nullptr);
}

TEST(ImageList, AddsStripsAndKeepsTransparency) {
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(4);
    TBitmap strip;
    strip.SetSize(12, 4); // three images
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 4; ++y)
            strip.SetPixel(x, y, x < 4 ? clRed : x < 8 ? clGreen : clBlue);
    // Column 5 of the strip is column 1 of the second image, so finding white at (1, 1) there
    // shows that the strip was cut at the right place.
    strip.SetPixel(5, 1, clWhite);
    // Add returns the index of the first image it made, though the strip gives three.
    EXPECT_EQ(list.Add(&strip, nullptr), 0);
    EXPECT_EQ(list.Count(), 3);
    TBitmap one;
    ASSERT_TRUE(list.GetBitmap(1, &one));
    EXPECT_EQ(one.Width(), 4);
    EXPECT_EQ(one.Pixel(0, 0), clGreen);
    EXPECT_EQ(one.Pixel(1, 1), clWhite);
    EXPECT_FALSE(list.GetBitmap(3, &one));

    // Masked: the mask colour (here the bottom-left pixel) becomes transparent when drawn.
    TBitmap glyph;
    glyph.SetSize(4, 4);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            glyph.SetPixel(x, y, (x + y) % 2 ? clFuchsia : clNavy);
    // clDefault below takes the mask colour from this corner, so it must be fuchsia for the
    // checkerboard's fuchsia pixels to become transparent.
    glyph.SetPixel(0, 3, clFuchsia);
    EXPECT_EQ(list.AddMasked(&glyph, clDefault), 3);
    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas()->Brush()->SetColor(clYellow);
    target.Canvas()->FillRect(Rect(0, 0, 4, 4));
    // On the yellow ground, (0, 0) shows the glyph's navy, while (1, 0) was fuchsia and lets the
    // yellow through.
    list.Draw(target.Canvas(), 0, 0, 3);
    EXPECT_EQ(target.Pixel(0, 0), clNavy);
    EXPECT_EQ(target.Pixel(1, 0), clYellow);

    // Three images from the strip and one glyph make four, so three are left.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_THROW(list.Delete(5), EInvalidOperation);
    list.SetWidth(8); // another size: the images go
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
