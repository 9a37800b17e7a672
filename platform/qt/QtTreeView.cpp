// The tree view's peer.
#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidget>
#include <unordered_map>

#include "platform/qt/QtCodePage.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtGraphics.h"
#include "platform/vcl/TreeView.h"

namespace {

// Mirrors the model's flat node list as a native tree. Item and node are tied by the node's
// absolute index, kept in the item's user data and as the position in FItems, so both hold only
// until the list changes and ApplyItems rebuilds them. Selection goes through the model first and
// is then shown; expansion happens in the widget first and is then reported.
class TTreeViewPeer : public TQtPeer {
public:
    TTreeViewPeer(TCustomTreeView* tree, QWidget* parent)
        : TQtPeer(tree, new QTreeWidget(parent)), FTree(tree) {
        QTreeWidget* widget = Tree();
        widget->setColumnCount(1);
        widget->setHeaderHidden(true);
        widget->setUniformRowHeights(true);
        widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QObject::connect(widget, &QTreeWidget::itemExpanded, Context(),
                         [this](QTreeWidgetItem* item) { Expanded(item, true); });
        QObject::connect(widget, &QTreeWidget::itemCollapsed, Context(),
                         [this](QTreeWidgetItem* item) { Expanded(item, false); });
    }

    // A forwarded key may have moved the native current item. If it no longer matches the model's
    // node, the move is reported; otherwise the model's selection is shown again.
    void AfterNative() override {
        QTreeWidgetItem* current = Tree()->currentItem();
        if (current && NodeOf(current) != FTree->Selected())
            Select(IndexOf(current));
        else
            Apply(wcItemIndex);
    }
    // The expand buttons are the native widget's; a click on a node selects it, a double click
    // opens or closes it.
    bool OwnMouse(QObject* receiver, QMouseEvent* event) override {
        if (receiver != Tree()->viewport()) return false;
        QPoint at = event->position().toPoint();
        QTreeWidgetItem* item = Tree()->itemAt(at);
        // A click on the empty area is swallowed, so the native widget cannot change the
        // selection.
        if (!item) return true;
        // Left of the item's rectangle lies the branch area with the expand button, which the
        // native widget must handle itself.
        if (at.x() < Tree()->visualItemRect(item).left()) return false;
        if (event->button() != Qt::LeftButton) return true;
        if (event->type() == QEvent::MouseButtonPress)
            Select(IndexOf(item));
        else if (event->type() == QEvent::MouseButtonDblClick && item->childCount() > 0)
            item->setExpanded(!item->isExpanded());
        return true;
    }

protected:
    void ApplyItems() override {
        // Rebuilding here would delete the very item whose expansion signal is still being
        // delivered.
        if (FFollowing) return; // the user's expansion, which the widget shows already
        QTreeWidget* widget = Tree();
        widget->clear();
        // clear() has deleted the items, so the pointers to them must go too.
        FItems.clear();
        TTreeNodes* nodes = FTree->Items();
        std::unordered_map<const TTreeNode*, QTreeWidgetItem*> items;
        QList<QTreeWidgetItem*> roots;
        for (int i = 0; i < nodes->Count(); ++i) {
            TTreeNode* node = nodes->Item(i);
            auto* item = new QTreeWidgetItem(QStringList(ToQString(node->Text(), Charset())));
            item->setData(0, Qt::UserRole, i);
            // Relies on a parent coming before its children in the list; the lookup would
            // otherwise yield a null item.
            if (node->Parent())
                items[node->Parent()]->addChild(item);
            else
                roots.append(item);
            items[node] = item;
            FItems.push_back(item);
        }
        widget->insertTopLevelItems(0, roots);
        // Items can be expanded only once they are in the widget, hence a second pass after the
        // insertion.
        for (int i = 0; i < nodes->Count(); ++i)
            if (nodes->Item(i)->Expanded()) FItems[i]->setExpanded(true);
        ApplyItemIndex();
    }
    void ApplyItemIndex() override {
        TTreeNode* node = FTree->Selected();
        // No selection gives -1, and an index outside FItems also ends as no current item.
        int index = node ? node->AbsoluteIndex() : -1;
        QTreeWidgetItem* item =
            index >= 0 && index < static_cast<int>(FItems.size()) ? FItems[index] : nullptr;
        Tree()->setCurrentItem(item);
        if (!item) Tree()->clearSelection();
    }
    void ApplyStyle() override { Tree()->setRootIsDecorated(FTree->ShowRoot()); }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    QTreeWidget* Tree() const { return static_cast<QTreeWidget*>(Widget()); }
    static int IndexOf(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }
    TTreeNode* NodeOf(const QTreeWidgetItem* item) const {
        int index = IndexOf(item);
        // Null when the model now has fewer nodes than the item's index requires.
        return index < FTree->Items()->Count() ? FTree->Items()->Item(index) : nullptr;
    }

    void Select(int index) {
        // A selection handler may destroy this peer, so the result is applied only if Context()
        // still exists.
        QPointer<QObject> alive(Context());
        TWidgetInput::ItemSelected(FTree, index);
        if (alive) Apply(wcItemIndex);
    }
    void Expanded(QTreeWidgetItem* item, bool expanded) {
        // Expansions made while the model is being applied, such as ApplyItems' own, are not
        // reported back to it.
        if (Applying()) return;
        TTreeNode* node = NodeOf(item);
        if (!node) return;
        FFollowing = true;
        GuardedInput(FTree, [&] { node->SetExpanded(expanded); });
        FFollowing = false;
    }

    TCustomTreeView* FTree;
    std::vector<QTreeWidgetItem*> FItems; // by the nodes' absolute index
    bool FFollowing = false;
};

const bool registered = RegisterQtPeerOf<TCustomTreeView, TTreeViewPeer>();

} // namespace
