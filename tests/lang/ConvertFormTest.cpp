/*
 * Builds a form in memory, gives its controls GB texts, runs TCodeConverter::ConvertForm on it and
 * compares the resulting texts, fonts and styles. A test first sets the code pages, then builds
 * the form, adds the controls it needs, converts and checks, and that order matters because the
 * converter depends on the configuration. Expected strings are written as Unicode literals and
 * turned into bytes by GB and Big5, so a check fails on a wrong encoding as well as on a wrong
 * character. The form owns the controls, while Screen and Application are state outside the form
 * that a conversion can also reach.
 */
#include "lang/CodeConverter.h"

#include <algorithm>

#include "controls/SelectPanel.h"
#include "platform/vcl/AlignGrid.h"
#include "platform/vcl/DBNavigator.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StatusBar.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Tabs.h"
#include "platform/vcl/TreeView.h"
#include "tests/lang/LangTest.h"

namespace {

// Build is not called from SetUp: each test picks its code pages first and then calls Build
// itself. Until then the control pointers are null.
class ConvertFormTest : public TLangTest {
protected:
    // The form is built after the configuration, so its converter reads the machine of the test.
    void Build() {
        Form.reset(NewComponent<TForm>(nullptr));
        Form->SetName("frmConvert");
        Form->SetCaption(GB(u"报表"));
        // These two characters are the same in simplified and traditional script, so for this hint
        // a conversion changes the bytes but not the characters. The caption above changes in
        // both.
        Form->SetHint(GB(u"提示"));
        Converter = NewComponent<TCodeConverter>(Form.get());
        lblTitle = Add<TLabel>("lblTitle");
        lblTitle->SetCaption(GB(u"简体中文"));
        lblTitle->SetHint(GB(u"条件"));
        edName = Add<TEdit>("edName");
        edName->SetText(GB(u"简体"));
        edName->SetHint(GB(u"简体"));
        memNote = Add<TMemo>("memNote");
        memNote->Lines()->SetText(GB(u"简体\r\n报表"));
        lstKinds = Add<TListBox>("lstKinds");
        lstKinds->Items()->SetText(GB(u"条件\r\n中文"));
        lvRows = Add<TListView>("lvRows");
        for (const char16_t* caption : {u"条件", u"报表"})
            lvRows->Columns()->Add()->SetCaption(GB(caption));
        TListItem* first = lvRows->Items()->Add();
        first->SetCaption(GB(u"简体"));
        // The list view has two columns. Column 0 shows the item caption and column 1 shows
        // sub-item 0, so sub-item 1 belongs to no column, and the Big5 test expects it to stay in
        // GB.
        first->SubItems()->SetText(GB(u"报表\r\n条件"));
        lvRows->Items()->Add()->SetCaption(GB(u"中文"));
    }

    // Makes the form both owner and parent of the control: owner so that it is freed with the form
    // and found among its components, parent so that it is placed on it. Menus have no parent and
    // are created with NewComponent directly.
    template <class T> T* Add(const char* name) {
        T* control = NewComponent<T>(Form.get());
        control->SetName(name);
        control->SetParent(Form.get());
        return control;
    }

    // Owns the components made on it, so the raw pointers below are valid from Build until the
    // form is released.
    TOwned<TForm> Form;
    TCodeConverter* Converter = nullptr;
    TLabel* lblTitle = nullptr;
    TEdit* edName = nullptr;
    TMemo* memNote = nullptr;
    TListBox* lstKinds = nullptr;
    TListView* lvRows = nullptr;
};

TEST_F(ConvertFormTest, ABig5InterfaceShowsTraditionalTexts) {
    ConfigureBig5Interface();
    Build();
    // Switched on beforehand so that the last check of this test shows the setting survives the
    // conversion.
    Application->SetShowHint(true);
    Converter->ConvertForm(Form.get(), true);

    EXPECT_EQ(Form->Caption(), GB(u"报表")) << "the title bar of a GB Windows shows GB";
    EXPECT_EQ(Form->Hint(), Big5(u"提示"));
    EXPECT_EQ(lblTitle->Caption(), Big5(u"簡體中文"));
    EXPECT_EQ(lblTitle->Hint(), Big5(u"條件"));
    // Font name and charset belong with the caption: Big5 bytes are drawn as the right characters
    // only under a Big5 charset.
    EXPECT_EQ(lblTitle->Font()->Name(), "SimSun");
    EXPECT_EQ(lblTitle->Font()->Charset(), CHINESEBIG5_CHARSET);
    EXPECT_EQ(edName->Text(), GB(u"简体")) << "edit texts are never converted";
    EXPECT_EQ(edName->Hint(), Big5(u"簡體"));
    // The text was set without a final line break. Reading a string list as text ends each line
    // with one, hence the trailing break here and in the list box.
    EXPECT_EQ(memNote->Lines()->Text(), Big5(u"簡體\r\n報表\r\n"));
    EXPECT_EQ(lstKinds->Items()->Text(), Big5(u"條件\r\n中文\r\n"));
    EXPECT_EQ(lstKinds->Style(), lbOwnerDrawFixed);

    EXPECT_EQ(lvRows->Columns()->Items(0)->Caption(), Big5(u"條件"));
    EXPECT_EQ(lvRows->Columns()->Items(1)->Caption(), Big5(u"報表"));
    EXPECT_EQ(lvRows->Items()->Item(0)->Caption(), Big5(u"簡體"));
    EXPECT_EQ(lvRows->Items()->Item(0)->SubItems()->Text(), Big5(u"報表\r\n") + GB(u"条件\r\n"))
        << "only sub-items that have a column";
    EXPECT_EQ(lvRows->Items()->Item(1)->Caption(), Big5(u"中文"));

    // These fonts belong to Screen and not to the form, so converting one form has an effect on
    // the whole application.
    for (TFont* font : {Screen->IconFont(), Screen->HintFont(), Screen->MenuFont()}) {
        EXPECT_EQ(font->Name(), "SimSun");
        EXPECT_EQ(font->Charset(), CHINESEBIG5_CHARSET);
    }
    EXPECT_TRUE(Application->ShowHint());
}

// The parameter is passed on as the second argument of ConvertForm. With true, trees and grids are
// converted too; with false, they must keep their GB texts and their fonts, while menus, status
// panels and tabs are converted either way.
class MenusPanelsTreesAndGrids : public ConvertFormTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MenusPanelsTreesAndGrids, Big5Interface) {
    const bool withTreesAndGrids = GetParam();
    ConfigureBig5Interface();
    Build();
    auto* pmRows = NewComponent<TPopupMenu>(Form.get());
    auto* mmMain = NewComponent<TMainMenu>(Form.get());
    // The item is inserted in neither menu, so the converter can find it only as a component owned
    // by the form.
    auto* miDelete = NewComponent<TMenuItem>(Form.get());
    miDelete->SetCaption(GB(u"简体"));
    auto* sbStatus = Add<TStatusBar>("sbStatus");
    for (const char16_t* text : {u"条件", u"报表"})
        sbStatus->Panels()->Add()->SetText(GB(text));
    auto* tvTree = Add<TTreeView>("tvTree");
    TTreeNode* root = tvTree->Items()->Add(nullptr, GB(u"报表"));
    tvTree->Items()->AddChild(root, GB(u"条件"));
    auto* tsPages = Add<TTabSet>("tsPages");
    tsPages->Tabs()->SetText(GB(u"条件\r\n报表"));
    // Selects the second tab, because replacing the tab texts could reset the selection. TabIndex
    // is checked to be 1 still after the conversion.
    tsPages->SetTabIndex(1);
    auto* sgRows = Add<TStringGrid>("sgRows");
    sgRows->SetCells(0, 0, GB(u"条件"));
    // A new string grid has five columns and five rows, so (0, 0) and (4, 4) are its first and
    // last cells. A loop that stops one short would miss the second.
    sgRows->SetCells(4, 4, GB(u"报表"));
    auto* agUsers = Add<TStringAlignGrid>("agUsers");
    agUsers->SetColCount(2);
    agUsers->SetRowCount(2);
    agUsers->SetCells(1, 1, GB(u"简体"));
    agUsers->SetHintCell(1, 0, GB(u"报表"));
    TFont cellFont;
    // The grid keeps fonts separately for a cell, a column and a fixed row. One is set in each
    // place, at different indexes, so that no result can stand in for another.
    agUsers->SetFontCell(0, 1, &cellFont);
    agUsers->SetFontCol(1, &cellFont);
    agUsers->SetFixFontRow(0, &cellFont);
    TStringList items;
    items.SetText(GB(u"条件"));
    agUsers->SetListCell(1, 1, &items);
    agUsers->SetListCol(0, &items);
    agUsers->SetListRow(1, &items);
    Converter->ConvertForm(Form.get(), withTreesAndGrids);
    EXPECT_TRUE(pmRows->OwnerDraw());
    EXPECT_TRUE(mmMain->OwnerDraw());
    EXPECT_EQ(miDelete->Caption(), Big5(u"簡體"));
    EXPECT_EQ(sbStatus->Panels()->Items(0)->Text(), Big5(u"條件"));
    EXPECT_EQ(sbStatus->Panels()->Items(1)->Text(), Big5(u"報表"));
    // Nodes are numbered from the top down through the levels: the root is 0 and its child is 1.
    EXPECT_EQ(tvTree->Items()->Item(0)->Text(), withTreesAndGrids ? Big5(u"報表") : GB(u"报表"));
    EXPECT_EQ(tvTree->Items()->Item(1)->Text(), withTreesAndGrids ? Big5(u"條件") : GB(u"条件"));

    EXPECT_EQ(tsPages->Tabs()->Text(), Big5(u"條件\r\n報表\r\n"));
    EXPECT_EQ(tsPages->TabIndex(), 1);

    EXPECT_EQ(sgRows->Cells(0, 0), withTreesAndGrids ? Big5(u"條件") : GB(u"条件"));
    EXPECT_EQ(sgRows->Cells(4, 4), withTreesAndGrids ? Big5(u"報表") : GB(u"报表"));
    EXPECT_EQ(agUsers->Cells(1, 1), withTreesAndGrids ? Big5(u"簡體") : GB(u"简体"));
    EXPECT_EQ(agUsers->HintCell(1, 0), withTreesAndGrids ? Big5(u"報表") : GB(u"报表"));
    // Without trees and grids the expected charset is that of the font passed in, so the check
    // does not depend on what a new font starts with.
    const TFontCharset charset = withTreesAndGrids ? CHINESEBIG5_CHARSET : cellFont.Charset();
    for (TFont* font : {agUsers->FontCell(0, 1), agUsers->FontCol(1), agUsers->FixFontRow(0)}) {
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Charset(), charset);
    }
    EXPECT_EQ(agUsers->FontCell(1, 1), nullptr) << "no font is made where none was set";
    const AnsiString list = withTreesAndGrids ? Big5(u"條件\r\n") : GB(u"条件\r\n");
    // The same one-line list was set for a cell, a column and a row, so one expected text serves
    // for the three.
    for (TStrings* l : {agUsers->ListCell(1, 1), agUsers->ListCol(0), agUsers->ListRow(1)}) {
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Text(), list);
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTrees, MenusPanelsTreesAndGrids, ::testing::Bool());

TEST_F(ConvertFormTest, SelectionPanelHintsWordsAndList) {
    ConfigureBig5Interface();
    Build();
    auto* spKinds = Add<TSelectPanel>("spKinds");
    spKinds->SetCaption(GB(u"单据"));
    spKinds->SetHintWord(GB(u"区间选择"));
    TStringList lines;
    lines.SetText(GB(u"条件\r\n报表"));
    spKinds->SetChildHints(&lines);
    // The same list is refilled for the second call. The checks below still expect the first texts
    // in ChildHints, so the panel must take the lines over and not hold on to the list.
    lines.SetText(GB(u"代号\r\n名称"));
    spKinds->SetColumnCaptions(&lines);
    TListItem* row = spKinds->Items()->Add();
    row->SetCaption(GB(u"简体"));
    row->SubItems()->Add(GB(u"报表"));
    Converter->ConvertForm(Form.get(), true);

    EXPECT_EQ(spKinds->Caption(), Big5(u"單據"));
    EXPECT_EQ(spKinds->HintWord(), Big5(u"區間選擇"));
    EXPECT_EQ(spKinds->ChildHints()->Text(), Big5(u"條件\r\n報表\r\n"));
    // Of the two child hints, the begin edit shows the second one, at index 1.
    EXPECT_EQ(spKinds->BeginEdit()->Hint(), Big5(u"報表")) << "the children take the new hints";
    for (TStrings* words : {spKinds->BeginWords(), spKinds->FinalWords()}) {
        // The test sets neither word list. The count is asserted first because the next line reads
        // entry 0.
        ASSERT_EQ(words->Count(), 2);
        EXPECT_EQ(words->Strings(0), words == spKinds->BeginWords() ? Big5(u"起") : Big5(u"止"));
    }
    EXPECT_EQ(spKinds->Columns()->Items(0)->Caption(), Big5(u"代號"));
    EXPECT_EQ(spKinds->Columns()->Items(1)->Caption(), Big5(u"名稱"));
    EXPECT_EQ(row->Caption(), Big5(u"簡體"));
    EXPECT_EQ(row->SubItems()->Strings(0), Big5(u"報表"));
}

TEST_F(TLangTest, NavigatorHintsLineByLine) {
    // The hints hold three entries with an empty one in the middle. It must survive as an empty
    // line, or the third hint would move to the second button.
    const std::u16string description = u"object frmNav: TForm\n"
                                       u"  object navRows: TDBNavigator\n"
                                       u"    Hint = '记录'\n"
                                       u"    Hints.Strings = (\n"
                                       u"      '首记录'\n"
                                       u"      ''\n"
                                       u"      '上一条')\n"
                                       u"  end\n"
                                       u"  object navPlain: TDBNavigator\n"
                                       u"  end\n"
                                       u"end\n";
    ConfigureBig5Interface();
    TOwned<TForm> form(NewComponent<TForm>(nullptr));
    ReadComponentText(form.get(), WideCharToMultiByte(CP_UTF8, description), "nav.dfm");
    NewComponent<TCodeConverter>(form.get())->ConvertForm(form.get(), true);
    // The cast gives null both for a missing component and for one of another class, and the
    // assertions below catch either.
    auto* navRows = dynamic_cast<TDBNavigator*>(form->FindComponent("navRows"));
    auto* navPlain = dynamic_cast<TDBNavigator*>(form->FindComponent("navPlain"));
    ASSERT_NE(navRows, nullptr);
    ASSERT_NE(navPlain, nullptr);
    EXPECT_EQ(navRows->Hint(), Big5(u"記錄"));
    EXPECT_EQ(navRows->Hints()->Text(), Big5(u"首記錄\r\n\r\n上一條\r\n"));
    EXPECT_EQ(navPlain->Hints()->Count(), 0) << "no hints are made up";
}

TEST_F(ConvertFormTest, ListViewColumnsWithoutItemsAndASortedList) {
    ConfigureBig5Interface();
    Build();
    lvRows->Items()->Clear();
    // In a sorted list view, giving an item a new caption can move it. A plain walk by index could
    // then convert one item twice and pass over another.
    lvRows->SetSortType(stText);
    const char16_t* gb[] = {u"简体", u"报表", u"条件", u"中文", u"测试"};
    const char16_t* big5[] = {u"簡體", u"報表", u"條件", u"中文", u"測試"};
    for (const char16_t* caption : gb)
        lvRows->Items()->Add()->SetCaption(GB(caption));
    Converter->ConvertForm(Form.get(), true);
    EXPECT_EQ(lvRows->Columns()->Items(0)->Caption(), Big5(u"條件"));
    std::vector<AnsiString> captions, expected;
    for (int i = 0; i < lvRows->Items()->Count(); ++i)
        captions.push_back(lvRows->Items()->Item(i)->Caption());
    for (const char16_t* caption : big5)
        expected.push_back(Big5(caption));
    // Checked before the captions are sorted below, since afterwards the order in the view could
    // no longer be seen.
    EXPECT_TRUE(std::is_sorted(captions.begin(), captions.end()));
    std::sort(captions.begin(), captions.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(captions, expected) << "each item converted once, whatever the new order";
}

TEST_F(ConvertFormTest, GBInterfaceOnBig5WindowsConvertsOnlyTheTitle) {
    // ANSI code page 950 with interface code page 936. The control texts are already GB and stay
    // so, while the title bar follows the ANSI code page and becomes Big5.
    Configure("950", "936");
    Build();
    auto* cboKind = Add<TComboBox>("cboKind");
    cboKind->Items()->SetText(GB(u"条件"));
    auto* pmRows = NewComponent<TPopupMenu>(Form.get());
    Converter->ConvertForm(Form.get(), true);
    EXPECT_TRUE(pmRows->OwnerDraw());
    EXPECT_EQ(Form->Caption(), Big5(u"報表"));
    EXPECT_EQ(lblTitle->Caption(), GB(u"简体中文"));
    EXPECT_EQ(lblTitle->Font()->Charset(), GB2312_CHARSET);
    EXPECT_EQ(lvRows->Columns()->Items(0)->Caption(), GB(u"条件"));
    EXPECT_EQ(cboKind->Style(), csOwnerDrawVariable) << "only the style property rule applies";
    // No item is selected here, whereas a translated combo box with items and no selection moves
    // to item 0, as ComboBoxesByStyle shows.
    EXPECT_EQ(cboKind->ItemIndex(), -1);
    EXPECT_EQ(Screen->HintFont()->Charset(), GB2312_CHARSET);
}

TEST_F(ConvertFormTest, WithoutTranslatorNothingChanges) {
    // ANSI and interface code page are both 936, so a third argument of 950 has no effect on the
    // form.
    Configure("936", "936", "950");
    Build();
    lblTitle->Font()->SetName("Arial");
    Converter->ConvertForm(Form.get(), true);
    EXPECT_EQ(lblTitle->Caption(), GB(u"简体中文"));
    EXPECT_EQ(lblTitle->Font()->Name(), "Arial");
    EXPECT_EQ(lstKinds->Style(), lbStandard);
}

TEST_F(ConvertFormTest, ComboBoxesByStyle) {
    // Each row gives the state before and after. A drop-down with items and index -1 ends
    // owner-drawn at index 0; an empty one stays at -1, having nothing to select. Only csSimple
    // keeps its style.
    const struct {
        TComboBoxStyle Style;
        bool WithItems;
        int ItemIndex;
        TComboBoxStyle ExpectedStyle;
        int ExpectedIndex;
    } cases[] = {
        {csDropDown, true, -1, csOwnerDrawFixed, 0},
        {csDropDownList, true, 1, csOwnerDrawFixed, 1},
        {csSimple, true, -1, csSimple, 0},
        {csOwnerDrawVariable, true, 0, csOwnerDrawFixed, 0},
        {csOwnerDrawFixed, true, 1, csOwnerDrawFixed, 1},
        {csDropDown, false, -1, csOwnerDrawFixed, -1},
        {csDropDownList, false, -1, csOwnerDrawFixed, -1},
    };
    ConfigureBig5Interface();
    Build();
    std::vector<TComboBox*> combos;
    for (const auto& c : cases) {
        // The running count gives the names cbo0 to cbo6, which must differ because the boxes
        // share one owner.
        auto* combo = Add<TComboBox>(("cbo" + std::to_string(combos.size())).c_str());
        combo->SetStyle(c.Style);
        if (c.WithItems) combo->Items()->SetText(GB(u"简体\r\n报表"));
        // Set after the items, as an index refers to an existing item.
        combo->SetItemIndex(c.ItemIndex);
        combos.push_back(combo);
    }
    Converter->ConvertForm(Form.get(), true);
    for (size_t i = 0; i < combos.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(combos[i]->Style(), c.ExpectedStyle);
        EXPECT_EQ(combos[i]->ItemIndex(), c.ExpectedIndex);
        if (c.WithItems) {
            EXPECT_EQ(combos[i]->Items()->Text(), Big5(u"簡體\r\n報表\r\n"));
            // Text must equal the converted item at the selected index. Boxes without items are
            // left out, because index -1 names no string.
            EXPECT_EQ(combos[i]->Text(), combos[i]->Items()->Strings(c.ExpectedIndex));
        }
    }
}

} // namespace
