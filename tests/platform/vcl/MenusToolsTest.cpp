/*
 * Checks menus, tool bars, tree views, status panels and the animation control by driving their
 * setters, simulated input and published properties, then reading the model state back. MenusTest
 * adds an item factory and a log of clicked captions to the form fixture, while ToolsTest uses
 * that fixture as it is. PopupProbe attaches itself to a menu's OnPopup, and the headless widget
 * set separately records the menus that were shown. Two tests also free a menu and expect the
 * control that referred to it to report null afterwards.
 */
#include "platform/vcl/ListView.h"
#include "platform/vcl/Animate.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StatusBar.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/TreeView.h"
#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

// Counts the times a menu pops up.
struct PopupProbe {
    int Count = 0;
    // The menu's event keeps a pointer to this probe, so the probe must stay where it is and
    // outlive the menu's last pop-up. It also replaces whatever OnPopup handler the menu had.
    explicit PopupProbe(TPopupMenu* menu) { menu->SetOnPopup(TNotifyEvent::Bind<&PopupProbe::Popped>(this)); }
    void Popped(TObject*) { ++Count; }
};

// Adds to the form fixture an item factory whose items all report their clicks to one log.
struct MenusTest : TFormTest {
    // Captions in click order, repeats included, so a test can compare both which items fired and
    // how often.
    std::vector<AnsiString> Clicked;
    // The cast is valid because NewItem binds this handler to menu items and to nothing else.
    void ItemClick(TObject* sender) { Clicked.push_back(static_cast<TMenuItem*>(sender)->Caption()); }
    // Form owns the new item while parent only lists it, so the item counts in Form's
    // ComponentCount. The parent may be a menu's root, Items(), or another item, which then
    // becomes a submenu.
    TMenuItem* NewItem(TMenuItem* parent, const char* caption, bool radio = false, Byte group = 0) {
        auto* item = NewComponent<TMenuItem>(Form);
        item->SetCaption(caption);
        item->SetRadioItem(radio);
        item->SetGroupIndex(group);
        item->SetOnClick(TNotifyEvent::Bind<&MenusTest::ItemClick>(this));
        parent->Add(item);
        return item;
    }
};

// Checking a radio item clears the other radio items with the same parent and GroupIndex, and
// leaves the rest alone.
TEST_F(MenusTest, RadioItemsOfAGroupAreExclusive) {
    auto* menu = NewComponent<TPopupMenu>(Form);
    TMenuItem* big = NewItem(menu->Items(), "大型图标(&G)", true);
    TMenuItem* small = NewItem(menu->Items(), "小型图标(&M)", true);
    TMenuItem* list = NewItem(menu->Items(), "清单(&L)", true);
    // Group 1, so it is a neighbour of the three items above but not exclusive with them.
    TMenuItem* other = NewItem(menu->Items(), "other", true, 1);
    TMenuItem* plain = NewItem(menu->Items(), "plain");
    // Rows run in order on the same items, so each expected string builds on the row before. For
    // example, after 01010 checking list clears small, which shares group 0, but keeps other,
    // giving 00110.
    struct Step {
        TMenuItem* Check;
        const char* After; // Checked of big, small, list, other, plain
    } steps[] = {
        {big, "10000"}, {small, "01000"}, {other, "01010"}, {list, "00110"}, {plain, "00111"},
    };
    // The digits are collected in the order the items were added, which is the order the After
    // strings assume.
    for (const Step& s : steps) {
        s.Check->SetChecked(true);
        AnsiString after;
        for (TMenuItem* i : {big, small, list, other, plain})
            after += i->Checked() ? '1' : '0';
        EXPECT_EQ(after, s.After) << s.Check->Caption();
    }
    list->SetChecked(false);
    EXPECT_FALSE(list->Checked()); // unchecking in code is allowed
}

// AutoCheck flips a plain item at each click but only ever sets a radio item, and a disabled item
// ignores Click altogether.
TEST_F(MenusTest, ClickAutoCheckAndDisabledItems) {
    auto* menu = NewComponent<TPopupMenu>(Form);
    TMenuItem* open = NewItem(menu->Items(), "开启(&O)");
    TMenuItem* toggle = NewItem(menu->Items(), "toggle");
    toggle->SetAutoCheck(true);
    TMenuItem* radio = NewItem(menu->Items(), "radio", true);
    radio->SetAutoCheck(true);
    open->Click();
    toggle->Click();
    // The second click takes the check off again, hence the false expected below.
    toggle->Click();
    radio->Click();
    radio->Click();
    EXPECT_FALSE(toggle->Checked());
    EXPECT_TRUE(radio->Checked()); // a radio item stays checked
    open->SetEnabled(false);
    open->Click();
    // Six Click calls leave five entries, because the last one reached the disabled item.
    EXPECT_EQ(Clicked, (std::vector<AnsiString>{"开启(&O)", "toggle", "toggle", "radio", "radio"}));
}

// Follows one submenu through its shortcut, its links to parent and menu, and the removal of items
// by Free.
TEST_F(MenusTest, SubItemsAndShortCuts) {
    auto* menu = NewComponent<TMainMenu>(Form);
    TMenuItem* file = NewItem(menu->Items(), "&File");
    TMenuItem* save = NewItem(file, "&Save");
    save->SetShortCut(ShortCut('S', {ssCtrl}));
    // The key code sits in the low bits and Ctrl is the flag 0x4000, so Ctrl+S is 0x4000 + 0x53 =
    // 0x4053.
    EXPECT_EQ(save->ShortCut(), 0x4000 + 'S');
    Word key = 0;
    TShiftState shift;
    ShortCutToKey(save->ShortCut(), key, shift);
    EXPECT_EQ(key, 'S');
    EXPECT_EQ(shift, TShiftState({ssCtrl}));
    EXPECT_EQ(save->Parent(), file);
    EXPECT_EQ(save->GetParentMenu(), menu);
    EXPECT_EQ(file->MenuIndex(), 0);
    // A match does more than answer true: it also clicks the item, which is where the single
    // "&Save" in the log comes from. The call without Ctrl adds nothing.
    EXPECT_TRUE(menu->IsShortCut('S', {ssCtrl}));
    EXPECT_FALSE(menu->IsShortCut('S', {}));
    EXPECT_EQ(Clicked, std::vector<AnsiString>{"&Save"});
    EXPECT_THROW(menu->Items()->Add(save), EInvalidOperation); // already in a menu
    // Freeing an item also takes it out of its parent's list, so file is left without sub-items.
    save->Free();
    EXPECT_EQ(file->Count(), 0);
    NewItem(file, "Quit");
    // Taken after Quit is made, so the count includes both file and Quit. Freeing file must remove
    // exactly those two from Form.
    int components = Form->ComponentCount();
    file->Free(); // sub-items go with their item
    EXPECT_EQ(menu->Items()->Count(), 0);
    EXPECT_EQ(Form->ComponentCount(), components - 2);
}

TEST_F(MenusTest, PopupFiresOnPopup) {
    auto* menu = NewComponent<TPopupMenu>(Form);
    PopupProbe probe(menu);
    menu->Popup(30, 40);
    EXPECT_EQ(probe.Count, 1);
    EXPECT_EQ(menu->PopupPoint(), Point(30, 40));
    // Stops the test here if nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(HeadlessWidgetSet()->PoppedUp().empty());
    EXPECT_EQ(HeadlessWidgetSet()->PoppedUp().back(), menu);
    SetPropValue(menu, "OwnerDraw", true);
    EXPECT_TRUE(menu->OwnerDraw());
    EXPECT_EQ(GetPropInfo(menu, "Items")->PropType->Name, "TMenuItem");
}

// A right click opens the menu assigned to the control as long as the menu's AutoPopup is on.
TEST_F(MenusTest, RightClickPopsUpTheControlsMenu) {
    auto* menu = NewComponent<TPopupMenu>(Form);
    PopupProbe probe(menu);
    auto* list = NewComponent<TListView>(Form);
    list->SetParent(Form);
    list->SetBounds(10, 20, 100, 50);
    SetObjectProp(list, "PopupMenu", menu);
    TWidgetInput::MouseDown(list, mbRight, {ssRight}, 5, 6);
    TWidgetInput::MouseUp(list, mbRight, {}, 5, 6);
    EXPECT_EQ(probe.Count, 1);
    // The mouse position is given in the list's client coordinates, while the menu reports screen
    // coordinates.
    EXPECT_EQ(menu->PopupPoint(), list->ClientToScreen(Point(5, 6)));
    menu->SetAutoPopup(false);
    TWidgetInput::MouseUp(list, mbRight, {}, 5, 6);
    EXPECT_EQ(probe.Count, 1);
    // The list must drop its reference when the menu goes, or it would be left with a dangling
    // pointer.
    menu->Free();
    EXPECT_EQ(list->PopupMenu(), nullptr);
}

// A form whose description nests menu items in menus and in each other.
class TMenuForm : public TForm {
    KR_CLASS(TMenuForm, TForm)
public:
    using TForm::TForm;
};
KR_PUBLISH(TMenuForm);

// Nested objects in the text become nested menu items: those directly under the menu land in its
// root, and Sub1 lands under ViewList1.
TEST_F(MenusTest, ReadFromAFormDescription) {
    TMenuForm* form = new TMenuForm(Application);
    // The u8 prefix keeps the captions in UTF-8 whatever the compiler's own character set. The
    // cast is needed where such literals have type char8_t, as in C++20.
    ReadComponentText(form, reinterpret_cast<const char*>(u8R"(object frmMenus: TMenuForm
  object mnList: TPopupMenu
    object ViewIcon1: TMenuItem
      Caption = '大型图标(&G)'
      Checked = True
      GroupIndex = 1
      RadioItem = True
    end
    object ViewList1: TMenuItem
      Caption = '清单(&L)'
      GroupIndex = 1
      RadioItem = True
      object Sub1: TMenuItem
        Caption = 'sub'
      end
    end
  end
end
)"),
                      "menus.dfm");
    auto* menu = static_cast<TPopupMenu*>(form->FindComponent("mnList"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items()->Count(), 2);
    EXPECT_EQ(menu->Items()->Items(0)->Caption(), "大型图标(&G)");
    EXPECT_TRUE(menu->Items()->Items(0)->Checked());
    ASSERT_EQ(menu->Items()->Items(1)->Count(), 1);
    EXPECT_EQ(menu->Items()->Items(1)->Items(0)->Name(), "Sub1");
    // Checking the second item clears the first, which shows that the radio setting took effect on
    // loaded items too.
    menu->Items()->Items(1)->SetChecked(true);
    EXPECT_FALSE(menu->Items()->Items(0)->Checked());
    form->Free();
}

using ToolsTest = TFormTest;

// Buttons are placed from left to right in the order they were made, with the separator taking its
// own narrower width.
TEST_F(ToolsTest, ToolBarLaysOutItsButtons) {
    auto* bar = Make<TToolBar>();
    bar->SetButtonWidth(25);
    bar->SetButtonHeight(24);
    bar->SetFlat(true);
    // Without edge borders the first button starts at 0, 0.
    bar->SetEdgeBorders({});
    std::vector<TToolButton*> buttons;
    for (TToolButtonStyle style : {tbsButton, tbsButton, tbsSeparator, tbsDropDown}) {
        auto* b = Make<TToolButton>(bar);
        b->SetStyle(style);
        buttons.push_back(b);
    }
    EXPECT_EQ(bar->ButtonCount(), 4);
    EXPECT_EQ(bar->Buttons(3), buttons[3]);
    // An index past the end gives null here, whereas a tree's Item raises EListError.
    EXPECT_EQ(bar->Buttons(4), nullptr);
    EXPECT_EQ(buttons[0]->BoundsRect(), Bounds(0, 0, 25, 24));
    EXPECT_EQ(buttons[1]->BoundsRect(), Bounds(25, 0, 25, 24));
    // The separator is 8 wide instead of 25, so the button after it starts at 25 + 25 + 8 = 58.
    EXPECT_EQ(buttons[2]->BoundsRect(), Bounds(50, 0, 8, 24));
    EXPECT_EQ(buttons[3]->BoundsRect(), Bounds(58, 0, 25, 24));
    // A hidden button takes no room, so the separator moves from 50 to 25.
    buttons[1]->SetVisible(false);
    bar->Realign();
    EXPECT_EQ(buttons[2]->Left(), 25);
    EXPECT_EQ(bar->Align(), alTop);
    EXPECT_EQ(GetPropInfo(bar, "EdgeBorders")->PropType->Name, "TEdgeBorders");
}

TEST_F(ToolsTest, CheckButtonsAndDropDownMenus) {
    auto* bar = Make<TToolBar>();
    std::vector<TToolButton*> b;
    for (int i = 0; i < 4; ++i) {
        auto* button = Make<TToolButton>(bar);
        button->SetStyle(tbsCheck);
        // Buttons 0 to 2 form one exclusive group, and button 3 stands alone.
        button->SetGrouped(i < 3);
        b.push_back(button);
    }
    // One digit per check button, the first button leftmost. The drop-down button made later is
    // not in this vector.
    auto downs = [&] {
        AnsiString s;
        for (TToolButton* x : b)
            s += x->Down() ? '1' : '0';
        return s;
    };
    UserInput::Click(b[0]);
    UserInput::Click(b[2]);
    // Pressing button 2 released button 0 of the same group.
    EXPECT_EQ(downs(), "0010");
    UserInput::Click(b[2]); // a grouped button stays down without AllowAllUp
    UserInput::Click(b[3]);
    EXPECT_EQ(downs(), "0011");
    UserInput::Click(b[3]); // an ungrouped one toggles
    EXPECT_EQ(downs(), "0010");

    auto* menu = NewComponent<TPopupMenu>(Form);
    PopupProbe probe(menu);
    auto* drop = Make<TToolButton>(bar);
    drop->SetStyle(tbsDropDown);
    drop->SetDropdownMenu(menu);
    drop->DropDownClick();
    EXPECT_EQ(probe.Count, 1);
    // The menu opens at the button's lower left corner, converted to screen coordinates.
    EXPECT_EQ(menu->PopupPoint(), drop->ClientToScreen(Point(0, drop->Height())));
    menu->Free();
    EXPECT_EQ(drop->DropdownMenu(), nullptr);
}

TEST_F(ToolsTest, ToolButtonDrawsItsImage) {
    auto* images = NewComponent<TImageList>(Form);
    images->SetWidth(18);
    images->SetHeight(18);
    TBitmap picture;
    // Twice the width of one image: the left half is red and becomes image 0, the right half is
    // lime and becomes image 1.
    picture.SetSize(36, 18);
    for (int x = 0; x < 36; ++x)
        for (int y = 0; y < 18; ++y)
            picture.SetPixel(x, y, x < 18 ? clRed : clLime);
    images->Add(&picture, nullptr);
    auto* bar = Make<TToolBar>();
    bar->SetImages(images);
    bar->SetButtonWidth(25);
    bar->SetButtonHeight(24);
    auto* b = Make<TToolButton>(bar);
    b->SetImageIndex(1);
    TDisplayList list = Picture(bar);
    const TDrawOp* image = nullptr;
    // Keeps the last bitmap drawn. The lime pixel checked below proves that it came from image 1.
    for (const TDrawOp& op : list)
        if (op.Kind == dkBitmap) image = &op;
    ASSERT_NE(image, nullptr);
    // The free space is 7 by 6 pixels, and halving it in whole numbers gives 3 on both axes.
    EXPECT_EQ(image->Rect, Bounds(3, 3, 18, 18)); // centred in 25 x 24
    EXPECT_EQ(image->Bitmap->Pixel(0, 0), clLime);
}

// Builds a small tree, then checks its order, selection events, expansion, deletion and copying.
TEST_F(ToolsTest, TreeNodes) {
    auto* tree = Make<TTreeView>();
    TTreeNodes* nodes = tree->Items();
    TTreeNode* a = nodes->Add(nullptr, "a");
    TTreeNode* a1 = nodes->AddChild(a, "a1");
    // The first argument of Add is a sibling and that of AddChild is the parent. A null sibling,
    // as used for a, gives a top-level node.
    TTreeNode* a2 = nodes->Add(a1, "a2"); // a sibling of a1
    TTreeNode* b = nodes->Add(a, "b");
    int data = 5;
    TTreeNode* b1 = nodes->AddChildObject(b, "b1", &data);
    ASSERT_EQ(nodes->Count(), 5);
    // Absolute indexes run depth first, each node before its children. So a2 has absolute index 2,
    // but Index 1 among the children of a.
    const char* order[] = {"a", "a1", "a2", "b", "b1"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(nodes->Item(i)->Text(), order[i]);
        EXPECT_EQ(nodes->Item(i)->AbsoluteIndex(), i);
    }
    EXPECT_EQ(a2->Parent(), a);
    EXPECT_EQ(a2->Index(), 1);
    EXPECT_EQ(b1->Level(), 1);
    EXPECT_EQ(b1->Data(), &data);
    EXPECT_EQ(a->Count(), 2);
    EXPECT_EQ(nodes->GetFirstNode(), a);
    EXPECT_THROW(nodes->Item(5), EListError);

    // Vetoes the selection of one chosen node and logs the selections that went through, with "-"
    // standing for no node.
    struct Guard {
        TTreeNode* Refused = nullptr;
        std::vector<AnsiString> Changes;
        void Changing(TObject*, TTreeNode* node, bool& allow) { allow = node != Refused; }
        void Change(TObject*, TTreeNode* node) { Changes.push_back(node ? node->Text() : "-"); }
    } guard{b};
    tree->SetOnChanging(TTVChangingEvent::Bind<&Guard::Changing>(&guard));
    tree->SetOnChange(TTVChangedEvent::Bind<&Guard::Change>(&guard));
    a1->SetSelected(true);
    // UserSelect takes an absolute index: 4 is b1, and 3 is b, the node the guard refuses.
    EXPECT_TRUE(tree->UserSelect(4));
    EXPECT_FALSE(tree->UserSelect(3)); // refused
    EXPECT_EQ(tree->Selected(), b1);
    // The refused attempt raised no OnChange, and the selection made in code was reported like the
    // user's.
    EXPECT_EQ(guard.Changes, (std::vector<AnsiString>{"a1", "b1"}));

    // With true the expansion reaches the descendants, so even the childless a1 reports itself
    // expanded.
    a->Expand(true);
    EXPECT_TRUE(a1->Expanded() && a->Expanded());
    tree->FullCollapse();
    EXPECT_FALSE(a->Expanded());
    b->Delete(); // with its child, which was selected
    // b and b1 went together, leaving a, a1 and a2. Neither deleted pointer may be used from here
    // on.
    EXPECT_EQ(nodes->Count(), 3);
    EXPECT_EQ(tree->Selected(), nullptr);
    a1->SetText("first");
    EXPECT_EQ(nodes->Item(1)->Text(), "first");

    auto* copy = Make<TTreeView>();
    copy->SetItems(nodes);
    EXPECT_EQ(copy->Items()->Count(), 3);
    // Compared within the copy, because the copied nodes are new objects that keep only the
    // structure and text order of the source.
    EXPECT_EQ(copy->Items()->Item(2)->Parent(), copy->Items()->Item(0));
    nodes->Clear();
    EXPECT_EQ(nodes->Count(), 0);
}

// Panels lie side by side from the left, and the last one stretches to the bar's end whatever its
// own width.
TEST_F(ToolsTest, StatusPanels) {
    auto* bar = Make<TStatusBar>();
    for (int w : {100, 50, 50})
        bar->Panels()->Add()->SetWidth(w);
    bar->Panels()->Items(1)->SetText("就绪");
    EXPECT_EQ(bar->Panels()->Count(), 3);
    // Panel 1 starts where the 100 of panel 0 ends and is 50 wide, hence 100 to 150.
    EXPECT_EQ(bar->PanelRect(1), Rect(100, 0, 150, bar->ClientHeight()));
    EXPECT_EQ(bar->Width(), 400);                           // aligned to the bottom of the form
    EXPECT_EQ(bar->PanelRect(2).Right, bar->ClientWidth()); // the last panel reaches the end
    bar->SetSimplePanel(true);
    bar->SetSimpleText("working");
    EXPECT_EQ(bar->SimpleText(), "working");
    EXPECT_EQ(bar->Align(), alBottom);
    EXPECT_EQ(GetPropInfo(bar, "Panels")->PropType->Name, "TStatusPanels");
    // Reaches the panel text by property names alone, first the collection on the bar and then
    // Text on its item.
    auto* panels = static_cast<TCollection*>(GetObjectProp(bar, "Panels"));
    EXPECT_EQ(GetStrProp(panels->Items(1), "Text"), "就绪");
}

// Values written through the published properties, one by enumeration name, must show up in the
// ordinary getters.
TEST_F(ToolsTest, Animate) {
    auto* a = Make<TAnimate>();
    SetEnumProp(a, "CommonAVI", "aviCopyFiles");
    SetPropValue(a, "Active", true);
    EXPECT_EQ(a->CommonAVI(), aviCopyFiles);
    EXPECT_TRUE(a->Active());
    EXPECT_EQ(GetPropInfo(a, "CommonAVI")->PropType->Name, "TCommonAVI");
}

} // namespace
