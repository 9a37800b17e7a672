/*
 * Checks radio groups, tab sets and splitters, by setters in code and by simulated mouse input,
 * including index limits and exact pixel layout. The fixture's one handler counts OnClick for the
 * first two and OnMoved for the splitter. A tab set also asks an OnChange handler that can refuse
 * the new tab.
 */
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/RadioGroup.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/Tabs.h"
#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

struct RadioTabs : TFormTest {
    // Starts at zero for each test, since every test gets a fresh fixture.
    int Clicks = 0;
    void Clicked(TObject*) { ++Clicks; }
};

// The group keeps one button per item, and item changes, user clicks and ItemIndex all have to
// agree.
TEST_F(RadioTabs, RadioGroupButtonsFollowTheItems) {
    auto* g = Make<TRadioGroup>();
    g->SetOnClick(TNotifyEvent::Bind<&RadioTabs::Clicked>(this));
    g->Items()->SetCommaText("a,b,c,d");
    ASSERT_EQ(g->ButtonCount(), 4);
    EXPECT_EQ(g->Buttons(2)->Caption(), "c");
    EXPECT_EQ(g->Buttons(2)->Parent(), g);
    EXPECT_EQ(g->ItemIndex(), -1);

    // Exclusive: clicking one button checks it alone and sets ItemIndex.
    UserInput::Click(g->Buttons(1));
    UserInput::Click(g->Buttons(3));
    EXPECT_EQ(g->ItemIndex(), 3);
    AnsiString checked;
    for (int i = 0; i < 4; ++i)
        checked += g->Buttons(i)->Checked() ? '1' : '0';
    EXPECT_EQ(checked, "0001");
    EXPECT_EQ(Clicks, 2);

    g->SetItemIndex(0); // in code: no OnClick
    EXPECT_TRUE(g->Buttons(0)->Checked());
    EXPECT_FALSE(g->Buttons(3)->Checked());
    EXPECT_EQ(Clicks, 2);
    // An index past the end becomes the last item, so 9 gives 3, and one below -1 becomes -1,
    // meaning no choice.
    g->SetItemIndex(9);
    EXPECT_EQ(g->ItemIndex(), 3);
    g->SetItemIndex(-5);
    EXPECT_EQ(g->ItemIndex(), -1);

    // Buttons disappear along with their items, both one at a time and all at once.
    g->Items()->Delete(3);
    EXPECT_EQ(g->ButtonCount(), 3);
    g->Items()->Clear();
    EXPECT_EQ(g->ButtonCount(), 0);
}

TEST_F(RadioTabs, RadioGroupColumns) {
    auto* g = Make<TRadioGroup>();
    g->SetBounds(0, 0, 185, 105);
    g->Font()->SetHeight(-11);
    g->Items()->SetCommaText("a,b,c,d");
    g->SetColumns(2);
    // 2 per column, 87 wide, usable height 89: 44 each, top margin 12.
    EXPECT_EQ(g->Buttons(0)->BoundsRect(), Bounds(8, 12, 87, 44));
    // Item 3 is the second row of the second column: 8 + 87 = 95 across and 12 + 44 = 56 down.
    EXPECT_EQ(g->Buttons(3)->BoundsRect(), Bounds(95, 56, 87, 44));
    // The column count is held between 1 and 16.
    g->SetColumns(40);
    EXPECT_EQ(g->Columns(), 16);
    g->SetColumns(0);
    EXPECT_EQ(g->Columns(), 1);
    EXPECT_EQ(g->Buttons(3)->Top(), 3 * 22 + 12); // 89 / 4 = 22, margin (89 % 4) / 2 + 12
    EXPECT_EQ(GetPropInfo(g, "Items")->PropType->Name, "TStrings");
}

TEST_F(RadioTabs, TabSet) {
    auto* t = Make<TTabSet>();
    struct Guard {
        std::vector<int> Asked;
        bool Refuse = false;
        void Change(TObject*, int tab, bool& allow) {
            // Logged before the answer is given, so refused tabs appear in Asked too.
            Asked.push_back(tab);
            allow = !Refuse;
        }
    } guard;
    t->SetOnChange(TTabChangeEvent::Bind<&Guard::Change>(&guard));
    t->SetOnClick(TNotifyEvent::Bind<&RadioTabs::Clicked>(this));
    t->Tabs()->SetCommaText("一,two,三");
    t->SetTabIndex(1);
    EXPECT_EQ(t->TabIndex(), 1);
    // Unlike the radio group, a tab set raises OnClick for a change made in code.
    EXPECT_EQ(Clicks, 1);
    guard.Refuse = true;
    EXPECT_FALSE(t->UserSelect(2));
    EXPECT_EQ(t->TabIndex(), 1);
    guard.Refuse = false;
    EXPECT_THROW(t->SetTabIndex(3), EInvalidOperation);
    // Tab 2 was asked about and refused. Index 3 raised its error without the handler being asked.
    EXPECT_EQ(guard.Asked, (std::vector<int>{1, 2}));

    // Tabs side by side, each its text and 10 pixels wide; a click picks the tab under it.
    t->Font()->SetHeight(-12);
    // One wide character of 12 pixels plus 10 makes 22, and "two" takes 18 plus 10, or 28.
    EXPECT_EQ(t->TabRect(0), Rect(0, 0, 22, t->ClientHeight()));
    EXPECT_EQ(t->TabRect(1), Rect(22, 0, 22 + 28, t->ClientHeight()));
    // The third tab starts at 22 + 28 = 50, so x = 55 falls inside it.
    TWidgetInput::MouseDown(t, mbLeft, {ssLeft}, 55, 5);
    EXPECT_EQ(t->TabIndex(), 2);

    t->Tabs()->Delete(2); // the selected tab went
    EXPECT_EQ(t->TabIndex(), -1);
    TDisplayList list = Picture(t);
    int texts = 0;
    // Each comparison adds 0 or 1, which counts the text operations: one for each of the two tabs
    // left.
    for (const TDrawOp& op : list)
        texts += op.Kind == dkText;
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(GetPropInfo(t, "Tabs")->PropType->Name, "TStrings");
}

TEST_F(RadioTabs, SplitterResizesThePaneBeforeIt) {
    Form->SetClientWidth(400);
    auto* pane = Make<TPanel>();
    pane->SetWidth(151);
    pane->SetAlign(alLeft);
    auto* splitter = Make<TSplitter>();
    // Any position right of the pane will do. It makes the left alignment place the splitter after
    // the pane, at 151.
    splitter->SetLeft(200);
    auto* pages = Make<TPanel>();
    pages->SetAlign(alClient);
    ASSERT_EQ(splitter->Left(), 151);
    EXPECT_EQ(splitter->ResizedControl(), pane);
    splitter->SetOnMoved(TNotifyEvent::Bind<&RadioTabs::Clicked>(this));
    // Drags build on one another: 151 + 40 = 191, then the pane stops at 30, then at 367, which
    // leaves 30 for the pages beside the 3 pixel splitter.
    struct Drag {
        int By;
        int Width;
    } drags[] = {{40, 191}, {-500, 30} /* MinSize */, {5000, 400 - 3 - 30}};
    for (const Drag& d : drags) {
        // Pressing at the middle makes the distance moved equal to By.
        int start = splitter->Width() / 2;
        TWidgetInput::MouseDown(splitter, mbLeft, {ssLeft}, start, 10);
        TWidgetInput::MouseMove(splitter, {ssLeft}, start + d.By, 10);
        TWidgetInput::MouseUp(splitter, mbLeft, {}, start + d.By, 10);
        EXPECT_EQ(pane->Width(), d.Width) << d.By;
        EXPECT_EQ(splitter->Left(), d.Width) << d.By;
        EXPECT_EQ(pages->Left(), d.Width + 3) << d.By;
    }
    // OnMoved came once per drag, including the two that hit a limit.
    EXPECT_EQ(Clicks, 3);
}

} // namespace
