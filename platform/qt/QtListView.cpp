// The list view's peer.
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/qt/QtCodePage.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtGraphics.h"
#include "platform/vcl/ListView.h"

namespace {

// The list view's items as Qt sees them, read from the model when painted. One item's change
// reaches Qt as that row's insertion, removal or change; a change of any number of items at once
// as one refresh, which costs the rows on screen, not the rows in the list.
class TListViewItems : public QAbstractTableModel {
public:
    explicit TListViewItems(TCustomListView* view) : FView(view) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FColumns; }

    QVariant data(const QModelIndex& index, int role) const override {
        TListItem* item = Item(index.row());
        if (!item) return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return ToQString(TCustomListView::ColumnText(item, index.column()), FView->Font()->Charset());
        case Qt::CheckStateRole:
            if (!FView->Checkboxes() || index.column() != 0) return {};
            return item->Checked() ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return static_cast<int>(Alignment(index.column()));
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section >= FView->Columns()->Count()) return {};
        if (role == Qt::DisplayRole)
            return ToQString(FView->Columns()->Items(section)->Caption(), FView->Font()->Charset());
        if (role == Qt::TextAlignmentRole) return static_cast<int>(Alignment(section));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0 && !FView->ReadOnly()) flags |= Qt::ItemIsEditable;
        if (index.column() == 0 && FView->Checkboxes()) flags |= Qt::ItemIsUserCheckable;
        return flags;
    }
    // The end of a caption edit: the model's OnEdited has the last word.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        TListItem* item = Item(index.row());
        if (!item || role != Qt::EditRole) return false;
        GuardedInput(FView, [&] {
            FView->EndEditCaption(item, FromQString(value.toString(), FView->Font()->Charset()));
        });
        return true;
    }

    // The model's items, columns or style changed in any way.
    void Refresh() {
        FStale = false;
        FTouched.clear();
        int rows = FView->Items()->Count();
        int columns = ColumnsWanted();
        if (rows == FRows && columns == FColumns) {
            if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
            emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
            return;
        }
        beginResetModel();
        FRows = rows;
        FColumns = columns;
        endResetModel();
    }

    // One item's change as it happens. A change Qt cannot follow row by row leaves the rows stale
    // until the next Refresh.
    void Inserted(int row) {
        if (FStale || row > FRows) return Stale();
        beginInsertRows({}, row, row);
        ++FRows;
        endInsertRows();
        for (int& touched : FTouched)
            if (touched >= row) ++touched;
        FTouched.push_back(row);
    }
    void Removed(int row) {
        if (FStale || row >= FRows) return Stale();
        beginRemoveRows({}, row, row);
        --FRows;
        endRemoveRows();
        std::erase(FTouched, row);
        for (int& touched : FTouched)
            if (touched > row) --touched;
    }
    void Changed(int row) {
        if (FStale || row >= FRows) return Stale();
        emit dataChanged(index(row, 0), index(row, FColumns - 1));
        FTouched.push_back(row);
    }
    void Stale() {
        FStale = true;
        FTouched.clear();
    }
    // True when Qt's rows are the model's: what changed since is then only in the rows touched.
    bool Current() const {
        return !FStale && FRows == FView->Items()->Count() && FColumns == ColumnsWanted() &&
               !FView->Items()->Updating();
    }
    // The rows inserted or changed since the last call, in no order, some perhaps twice.
    std::vector<int> TakeTouched() { return std::exchange(FTouched, {}); }

    // nullptr for a row the model no longer has (it changes before it tells).
    TListItem* Item(int row) const {
        return row >= 0 && row < std::min(FRows, FView->Items()->Count()) ? FView->Items()->Item(row)
                                                                          : nullptr;
    }

private:
    int ColumnsWanted() const {
        return FView->ViewStyle() == vsReport ? std::max(FView->Columns()->Count(), 1) : 1;
    }
    Qt::Alignment Alignment(int column) const {
        bool report = FView->ViewStyle() == vsReport && column < FView->Columns()->Count();
        return QtAlignment(report ? FView->Columns()->Items(column)->Alignment() : taLeftJustify);
    }

    TCustomListView* FView;
    int FRows = 0;
    int FColumns = 1;
    bool FStale = true;
    std::vector<int> FTouched;
};

// The caption editor keeps every key, as the native one does: Enter and Esc end the edit and
// reach neither the form nor its parents.
class TCaptionEditor : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QLineEdit::keyReleaseEvent(event);
        event->accept();
    }
};

class TCaptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return new TCaptionEditor(parent);
    }
};

// Caption edits start with F2 or a second click on the focused item, when the model allows.
class TQtListView : public QTreeView {
public:
    TQtListView(TCustomListView* view, QWidget* parent) : QTreeView(parent), FView(view) {}
    using QTreeView::edit;
    void Detach() { FView = nullptr; }
    TListViewItems* Items() const { return static_cast<TListViewItems*>(model()); }

    bool OnCheckBox(const QModelIndex& index, QPoint at) {
        if (!index.isValid() || index.column() != 0 || !FView->Checkboxes()) return false;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this).contains(at);
    }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
        if (!wanted || state() == EditingState) return QTreeView::edit(index, trigger, event);
        TListItem* item = FView ? Items()->Item(index.row()) : nullptr;
        bool allowed = false;
        if (item) GuardedInput(FView, [&] { allowed = FView->BeginEditCaption(item); });
        return allowed && QTreeView::edit(index.siblingAtColumn(0), trigger, event);
    }
    // Qt makes the first row current when the view takes the focus by the keyboard or with its
    // window; the focused item stays the one the program or the user chose.
    void focusInEvent(QFocusEvent* event) override {
        const QPersistentModelIndex before = currentIndex();
        QTreeView::focusInEvent(event);
        if (FView && currentIndex() != before)
            selectionModel()->setCurrentIndex(before, QItemSelectionModel::NoUpdate);
    }
    // The list view takes Qt's focus back from its editor (Qt gives it to none: the widget takes
    // the focus only from the model).
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        bool focused = editor->hasFocus();
        QTreeView::closeEditor(editor, hint);
        if (focused) setFocus(Qt::OtherFocusReason);
    }

private:
    TCustomListView* FView;
};

class TListViewPeer : public TQtPeer, public TListItemsWatcher {
public:
    TListViewPeer(TCustomListView* view, QWidget* parent)
        : TQtPeer(view, new TQtListView(view, parent)), FView(view), FItems(new TListViewItems(view)) {
        view->SetItemsWatcher(this);
        TQtListView* list = List();
        FItems->setParent(list);
        list->setModel(FItems);
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->setUniformRowHeights(true);
        list->setEditTriggers(QAbstractItemView::EditKeyPressed);
        list->setItemDelegate(new TCaptionDelegate(list));
        list->header()->setFocusPolicy(Qt::NoFocus);
        QObject::connect(list->header(), &QHeaderView::sectionClicked, Context(),
                         [this](int column) { GuardedInput(FView, [&] { FView->UserColumnClick(column); }); });
        QObject::connect(list->header(), &QHeaderView::sectionResized, Context(),
                         [this](int column, int, int width) { ColumnResized(column, width); });
        FEditTimer.setSingleShot(true);
        FEditTimer.setInterval(QApplication::doubleClickInterval());
        QObject::connect(&FEditTimer, &QTimer::timeout, Context(), [this] { EditFocused(); });
    }
    ~TListViewPeer() override {
        if (FWatching) FView->SetItemsWatcher(nullptr);
        List()->Detach();
        List()->setModel(nullptr); // nothing reads the model's items any more
    }

    void AfterNative() override {
        QModelIndex current = List()->currentIndex();
        TListItem* focused = FView->ItemFocused();
        if (current.isValid() && (!focused || focused->Index() != current.row()))
            Select(current.row(), Qt::NoModifier);
        else
            Apply(wcItemIndex);
    }
    // The caption editor, a child of the viewport, is the native widget's alone.
    bool NativeInput(QObject* receiver) const override {
        auto* widget = qobject_cast<QWidget*>(receiver);
        return widget && widget != List()->viewport() && List()->viewport()->isAncestorOf(widget);
    }
    bool OwnMouse(QObject* receiver, QMouseEvent* event) override {
        if (receiver != List()->viewport()) return false; // the header's clicks and sizing are native
        QPoint at = event->position().toPoint();
        QModelIndex index = List()->indexAt(at);
        if (event->type() == QEvent::MouseButtonDblClick) FEditTimer.stop();
        if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton ||
            !index.isValid())
            return true;
        TListItem* item = FItems->Item(index.row());
        if (List()->OnCheckBox(index, at)) {
            GuardedInput(FView, [&] { item->SetChecked(!item->Checked()); });
            return true;
        }
        bool again = item->Selected() && item->Focused() && FView->SelCount() == 1;
        Select(index.row(), event->modifiers());
        if (again && !FView->ReadOnly()) FEditTimer.start();
        return true;
    }

    void ItemInserted(int index) override { FItems->Inserted(index); }
    void ItemRemoved(int index) override { FItems->Removed(index); }
    void ItemChanged(int index) override { FItems->Changed(index); }
    void ColumnsChanged() override { FColumnsChanged = true; }
    void ItemsReset() override { FItems->Stale(); }
    void WatchEnded() override { FWatching = false; }

protected:
    void ApplyStyle() override {
        TQtListView* list = List();
        bool report = FView->ViewStyle() == vsReport;
        list->setHeaderHidden(!report || !FView->ShowColumnHeaders());
        list->header()->setStretchLastSection(!report);
        list->header()->setSectionsClickable(FView->ColumnClick());
        list->setSelectionMode(FView->MultiSelect() ? QAbstractItemView::ExtendedSelection
                                                    : QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(report && FView->RowSelect() ? QAbstractItemView::SelectRows
                                                                : QAbstractItemView::SelectItems);
        list->setAllColumnsShowFocus(FView->RowSelect());
        FItems->Stale(); // check marks, columns or flags of every row may differ
        ApplyItems();
    }
    void ApplyItems() override {
        if (!FItems->Current()) {
            FItems->Refresh();
            ApplyColumns();
            ApplyItemIndex();
            return;
        }
        if (std::exchange(FColumnsChanged, false)) {
            emit FItems->headerDataChanged(Qt::Horizontal, 0, FItems->columnCount() - 1);
            ApplyColumns();
        }
        // Only the rows touched can differ in selection from Qt's.
        QItemSelectionModel* model = List()->selectionModel();
        const int last = FItems->columnCount() - 1;
        for (int row : FItems->TakeTouched()) {
            TListItem* item = FItems->Item(row);
            if (!item) continue;
            QItemSelection cells(FItems->index(row, 0), FItems->index(row, last));
            bool shown = model->isRowSelected(row, {});
            if (item->Selected() && !shown)
                model->select(cells, QItemSelectionModel::Select);
            else if (!item->Selected() && model->rowIntersectsSelection(row, {}))
                model->select(cells, QItemSelectionModel::Deselect);
        }
        ApplyCurrent();
    }
    // The focused item changed; the selection is Qt's already unless the rows are stale.
    void ApplyState() override {
        if (FItems->Current())
            ApplyCurrent();
        else
            ApplyItemIndex();
    }
    // The model's selection, in runs of selected rows.
    void ApplyItemIndex() override {
        int rows = FItems->rowCount(), last = FItems->columnCount() - 1;
        QItemSelection selection;
        for (int i = 0; FView->SelCount() > 0 && i < rows; ++i) {
            if (!FItems->Item(i)->Selected()) continue;
            int end = i;
            while (end + 1 < rows && FItems->Item(end + 1)->Selected())
                ++end;
            selection.select(FItems->index(i, 0), FItems->index(end, last));
            i = end;
        }
        ApplyCurrent();
        List()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    TQtListView* List() const { return static_cast<TQtListView*>(Widget()); }

    void ApplyColumns() {
        if (FView->ViewStyle() != vsReport) return;
        for (int i = 0; i < FView->Columns()->Count(); ++i)
            List()->header()->resizeSection(i, FView->Columns()->Items(i)->Width());
    }
    // Qt's current row is the focused item's.
    void ApplyCurrent() {
        TListItem* focused = FView->ItemFocused();
        if (focused && focused->Index() >= FItems->rowCount()) return;
        QItemSelectionModel* model = List()->selectionModel();
        QModelIndex current = focused ? FItems->index(focused->Index(), 0) : QModelIndex();
        if (model->currentIndex() != current) model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }

    void Select(int row, Qt::KeyboardModifiers modifiers) {
        QPointer<QObject> alive(Context());
        {
            TKeyboardShiftScope shift(QtShiftState(modifiers));
            TWidgetInput::ItemSelected(FView, row);
        }
        if (alive) Apply(wcItemIndex);
    }
    void ColumnResized(int column, int width) {
        if (Applying() || FView->ViewStyle() != vsReport || column >= FView->Columns()->Count()) return;
        GuardedInput(FView, [&] { FView->Columns()->Items(column)->SetWidth(width); });
    }
    void EditFocused() {
        TListItem* item = FView->ItemFocused();
        if (item && item->Selected() && FView->Focused()) List()->edit(FItems->index(item->Index(), 0));
    }

    TCustomListView* FView;
    TListViewItems* FItems; // owned by the widget
    QTimer FEditTimer;
    bool FWatching = true;
    bool FColumnsChanged = false;
};

const bool registered = RegisterQtPeerOf<TCustomListView, TListViewPeer>();

} // namespace
