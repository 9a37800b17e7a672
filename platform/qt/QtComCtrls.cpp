// The page control's peer.
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTabBar>

#include "platform/qt/QtCodePage.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtGraphics.h"
#include "platform/vcl/ComCtrls.h"

namespace {

// Page tabs as the style draws them, where the model places them; owner-drawn tabs are the
// model's picture. A click on a tab asks the model for its page.
class TQtPageCanvas : public TQtCanvas {
public:
    using TQtCanvas::TQtCanvas;

protected:
    void PaintNative(QPainter& painter) override {
        auto* pages = static_cast<TPageControl*>(Control());
        if (!pages) return;
        TRect display = pages->DisplayRect();
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        frame.rect = QRect(0, display.Top - 2, width(), height() - display.Top + 2);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
        if (pages->OwnerDraw()) return;
        for (int i = 0; TTabSheet* page = pages->PageOfTab(i); ++i) {
            QStyleOptionTab tab;
            tab.initFrom(this);
            TRect r = pages->TabRect(i);
            tab.rect = QRect(r.Left, r.Top, r.Width(), r.Height());
            tab.shape = QTabBar::RoundedNorth;
            if (page == pages->ActivePage()) tab.state |= QStyle::State_Selected;
            style()->drawControl(QStyle::CE_TabBarTabShape, &tab, &painter, this);
            // The caption fits the model's tab, which is sized by the caption alone.
            painter.setPen(ToQColor(pages->Font()->Color()));
            painter.drawText(tab.rect, Qt::AlignCenter | Qt::TextShowMnemonic,
                             ToQString(page->Caption(), pages->Font()->Charset()));
        }
    }
};

class TPageControlPeer : public TCanvasPeer {
public:
    TPageControlPeer(TPageControl* pages, QWidget* parent)
        : TCanvasPeer(pages, new TQtPageCanvas(pages, parent)), FPages(pages) {}
    // A tab control takes the focus on a click, as a button does.
    bool FocusOnClick() const override { return true; }
    bool OwnMouse(QObject*, QMouseEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton) return true;
        QPoint p = event->position().toPoint();
        for (int i = 0; FPages->PageOfTab(i); ++i)
            if (FPages->TabRect(i).Contains(Point(p.x(), p.y()))) {
                TWidgetInput::ItemSelected(FPages, i);
                break;
            }
        return true;
    }

private:
    TPageControl* FPages;
};

const bool registered = RegisterQtPeerOf<TPageControl, TPageControlPeer>();

} // namespace
