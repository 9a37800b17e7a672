// The Qt model of a shown list view follows the list view's items change by change: after any
// sequence of insertions, deletions, text changes, sorts and selections it shows what the list
// holds, and a change of one item reaches Qt as that row's change, not as a refresh of all.
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "platform/qt/QtCodePage.h"
#include "platform/qt/QtWidgetSet.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ListView.h"

namespace {

// Runs both queues in turn, because a handler of one may post work to the other. Three fixed
// rounds let the call return even if new events keep arriving.
void PumpEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        Application->ProcessMessages();
    }
}

// Each test gets a shown report list with check boxes and three columns. View is the tree widget
// behind List and is fetched only after the form is exposed, so a test can compare the two
// straight away.
class QtListViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = NewComponent<TForm>(Application);
        Form->SetBounds(0, 0, 400, 300);
        List = NewComponent<TListView>(Form);
        List->SetParent(Form);
        List->SetBounds(8, 8, 360, 260);
        List->SetViewStyle(vsReport);
        List->SetCheckboxes(true);
        // The random run depends on there being three columns here: its width step picks a column
        // with below(3), and Add fills a caption and two sub-items, one text for each column.
        for (const char* caption : {"编号", "名称", "备注"}) {
            TListColumn* column = List->Columns()->Add();
            column->SetCaption(caption);
            column->SetWidth(70);
        }
        Form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(QtWidget(Form), 20000));
        PumpEvents();
        View = qobject_cast<QTreeView*>(QtWidget(List));
        ASSERT_NE(View, nullptr);
    }
    void TearDown() override {
        Form->Free();
        PumpEvents();
    }

    QAbstractItemModel* Model() const { return View->model(); }
    // A negative position appends and any other inserts there. The caption is set last, so on a
    // sorted list the sub-items are already filled when the new caption moves the item. The third
    // column is filled by the caption's length: "K7" has two bytes and leaves it blank, "K12" has
    // three and gets "note", so blank and filled cells both occur.
    TListItem* Add(const std::string& caption, int at = -1) {
        TListItem* item = at < 0 ? List->Items()->Add() : List->Items()->Insert(at);
        item->SubItems()->Add("名" + caption);
        item->SubItems()->Add(caption.size() % 2 ? "note" : "");
        item->SetCaption(caption);
        return item;
    }

    // Qt's rows, texts, check marks, selection, current row and column widths are the list's.
    void ExpectShown(const std::string& step) {
        SCOPED_TRACE(step);
        TListItems* items = List->Items();
        // The counts are compared first and fatally, since the loops below use one side's count to
        // index the other. A fatal assertion leaves only this function, so a caller that loops has
        // to ask HasFatalFailure itself.
        ASSERT_EQ(Model()->rowCount(), items->Count());
        ASSERT_EQ(Model()->columnCount(), List->Columns()->Count());
        QItemSelectionModel* selection = View->selectionModel();
        for (int row = 0; row < items->Count(); ++row) {
            TListItem* item = items->Item(row);
            for (int column = 0; column < Model()->columnCount(); ++column)
                ASSERT_EQ(Model()->index(row, column).data().toString(),
                          ToQString(TCustomListView::ColumnText(item, column), List->Font()->Charset()))
                    << "row " << row << " column " << column;
            ASSERT_EQ(Model()->index(row, 0).data(Qt::CheckStateRole).toInt(),
                      item->Checked() ? Qt::Checked : Qt::Unchecked)
                << "row " << row;
            ASSERT_EQ(selection->isRowSelected(row, {}), item->Selected()) << "row " << row;
            // isRowSelected is false for a row with just some of its cells selected, so an
            // unselected item is also checked for having no selected cell at all.
            if (!item->Selected()) {
                ASSERT_FALSE(selection->rowIntersectsSelection(row, {})) << "row " << row;
            }
        }
        TListItem* focused = List->ItemFocused();
        // Both sides use -1 for "none", so a list without a focused item matches a view without a
        // current index.
        EXPECT_EQ(selection->currentIndex().isValid() ? selection->currentIndex().row() : -1,
                  focused ? focused->Index() : -1);
        for (int column = 0; column < List->Columns()->Count(); ++column)
            EXPECT_EQ(View->header()->sectionSize(column), List->Columns()->Items(column)->Width()) << column;
    }

    TForm* Form = nullptr;
    TListView* List = nullptr;
    QTreeView* View = nullptr;
};

TEST_F(QtListViewModelTest, ARandomRunOfChangesShowsTheListAfterEachStep) {
    // The fixed seed gives the same numbers on each run, so a failure can be found again by the
    // step number in its trace.
    std::mt19937 random(20240521);
    // Gives 0 for an empty range, which avoids a modulo by zero. With no items at is therefore 0,
    // a valid place to insert though not a valid item.
    const auto below = [&](int n) { return n > 0 ? static_cast<int>(random() % static_cast<unsigned>(n)) : 0; };
    const auto text = [&] { return "K" + std::to_string(below(400)); };
    for (int i = 0; i < 40; ++i)
        Add(text());
    PumpEvents();
    ExpectShown("start");
    List->SetMultiSelect(true);
    for (int step = 0; step < 600 && !HasFatalFailure(); ++step) {
        TListItems* items = List->Items();
        const int count = items->Count();
        const int at = below(count);
        std::string what;
        // With fewer than ten items only cases 0 to 3 are drawn, which add or insert. That lets
        // the list grow back after a large deletion and ensures that the cases using Item(at) have
        // an item there.
        switch (below(count < 10 ? 4 : 17)) {
        case 0:
        case 1:
            what = "add";
            Add(text());
            break;
        case 2:
        case 3:
            what = "insert at " + std::to_string(at);
            Add(text(), at);
            break;
        case 4:
        case 5:
            what = "delete " + std::to_string(at);
            items->Delete(at);
            break;
        case 6:
            what = "caption of " + std::to_string(at);
            items->Item(at)->SetCaption(text());
            break;
        case 7:
            what = "sub-item of " + std::to_string(at);
            items->Item(at)->SubItems()->SetStrings(below(2), text());
            break;
        case 8:
            what = "check " + std::to_string(at);
            items->Item(at)->SetChecked(!items->Item(at)->Checked());
            break;
        case 9:
            what = "toggle selection of " + std::to_string(at);
            items->Item(at)->SetSelected(!items->Item(at)->Selected());
            break;
        case 10:
            what = "select " + std::to_string(at) + " alone";
            List->SetItemIndex(at);
            break;
        case 11:
            what = "focus " + std::to_string(at);
            List->SetItemFocused(items->Item(at));
            break;
        case 12:
            what = "sort";
            List->AlphaSort();
            break;
        case 13:
            what = "sort type";
            List->SetSortType(List->SortType() == stNone ? stText : stNone);
            break;
        case 14:
            what = "update of several";
            // Five insertions and one deletion, a net gain of four items, are checked as one step
            // after EndUpdate. The count is read again for each position, because every insertion
            // widens the valid range.
            items->BeginUpdate();
            for (int i = 0; i < 5; ++i)
                Add(text(), below(items->Count()));
            items->Delete(below(items->Count()));
            items->EndUpdate();
            break;
        case 15:
            what = "delete selected";
            List->DeleteSelected();
            break;
        case 16:
            what = "column width";
            List->Columns()->Items(below(3))->SetWidth(40 + below(80));
            break;
        }
        // The comparison comes before any events are pumped, so the Qt model must already be in
        // step when the list's own call returns, not at some later event.
        ExpectShown(std::to_string(step) + ": " + what);
        // The widget lays out and paints in between now and then, as it does while shown.
        if (step % 7 == 0) PumpEvents();
    }
    List->Items()->Clear();
    ExpectShown("clear");
}

// Focus that reaches the view late, as under load when the window is activated after the rows
// came, leaves the list without a focused item.
TEST_F(QtListViewModelTest, TakingTheFocusMakesNoRowCurrent) {
    for (const char* caption : {"K1", "K2", "K3"})
        Add(caption);
    PumpEvents();
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::TabFocusReason, Qt::OtherFocusReason}) {
        // The events go straight to the view, so each reason is tried without the window system
        // taking part. A Qt item view left to itself makes a row current when it gains focus
        // without one, and ExpectShown would see that as a row where the list has -1.
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(View, &out);
        QFocusEvent in(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(View, &in);
        ExpectShown("focus reason " + std::to_string(reason));
        EXPECT_EQ(List->ItemFocused(), nullptr);
    }
    // The other half of the rule: when an item is focused already, taking the focus must leave row
    // 2 current rather than clear it or move to the first row.
    List->SetItemFocused(List->Items()->Item(2));
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(View, &in);
    ExpectShown("a focused item");
    EXPECT_EQ(View->selectionModel()->currentIndex().row(), 2);
}

// Counts what the model tells its views.
struct TModelSignals {
    // The connections are tied to Context and end with it, so each block below counts just the
    // signals sent while its own recorder lives. The model must outlive the recorder's constructor
    // call, which is why it is made after the list is shown.
    explicit TModelSignals(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &Context,
                         [this](const QModelIndex&, int first, int last) { Inserted.push_back({first, last}); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &Context,
                         [this](const QModelIndex&, int first, int last) { Removed.push_back({first, last}); });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &Context,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             Changed.push_back({first.row(), last.row()});
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, &Context, [this] { ++Resets; });
    }
    QObject Context;
    // Row ranges with both ends included: {1, 1} is the single row 1. Changed keeps rows and drops
    // the columns, so one cell's change and a whole row's change look alike here.
    std::vector<std::pair<int, int>> Inserted, Removed, Changed;
    int Resets = 0;
};

TEST_F(QtListViewModelTest, OneItemsChangeReachesQtAsThatRowsChange) {
    for (const char* caption : {"K1", "K3", "K5", "K7"})
        Add(caption);
    List->SetItemIndex(2); // a selection and a current row do not make Qt refresh every row
    PumpEvents();
    using Rows = std::vector<std::pair<int, int>>;
    {
        TModelSignals told(Model());
        // The item enters blank and gets its caption afterwards, hence one insertion and one
        // change, both of row 1. The list then reads K1, K2, K3, K5, K7.
        List->Items()->Insert(1)->SetCaption("K2");
        EXPECT_EQ(told.Inserted, (Rows{{1, 1}}));
        EXPECT_EQ(told.Changed, (Rows{{1, 1}}));
        EXPECT_EQ(told.Resets, 0);
        ExpectShown("insert");
    }
    {
        TModelSignals told(Model());
        List->Items()->Delete(0);
        EXPECT_EQ(told.Removed, (Rows{{0, 0}}));
        EXPECT_EQ(told.Resets, 0);
        ExpectShown("delete");
    }
    {
        TModelSignals told(Model());
        List->Items()->Item(2)->SubItems()->SetStrings(1, "备注");
        EXPECT_EQ(told.Changed, (Rows{{2, 2}}));
        EXPECT_TRUE(told.Inserted.empty() && told.Removed.empty());
        EXPECT_EQ(told.Resets, 0);
        ExpectShown("sub-item");
    }
    // A sorted list moves an item whose caption changed: one row goes, one comes.
    List->SetSortType(stText);
    PumpEvents();
    {
        TModelSignals told(Model());
        // The captions are K2, K3, K5, K7 at this point. K9 belongs last, so row 0 goes and,
        // counted among the three that remain, the item comes back as row 3.
        List->Items()->Item(0)->SetCaption("K9");
        EXPECT_EQ(told.Removed, (Rows{{0, 0}}));
        EXPECT_EQ(told.Inserted, (Rows{{3, 3}}));
        EXPECT_EQ(told.Resets, 0);
        ExpectShown("moved");
    }
    {
        TModelSignals told(Model());
        Add("K0");
        // The item is added before it has its caption and may move once it gets it, so only the
        // last insertion is compared: K0 sorts before everything and must end at row 0.
        EXPECT_EQ(told.Inserted.back(), (std::pair{0, 0}));
        EXPECT_EQ(told.Resets, 0);
        ExpectShown("sorted add");
    }
    // A change of style reaches every row: without check boxes no row has a check mark.
    {
        TModelSignals told(Model());
        List->SetCheckboxes(false);
        const Rows all{{0, List->Items()->Count() - 1}};
        // Either way of telling Qt is accepted, a reset or a single change spanning the first to
        // the last row. Separate signals for each row would fail.
        EXPECT_TRUE(told.Resets == 1 || told.Changed == all);
        EXPECT_FALSE(Model()->index(0, 0).data(Qt::CheckStateRole).isValid());
    }
}

} // namespace
