// The status bar's peer.
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>

#include "platform/qt/QtCodePage.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtGraphics.h"
#include "platform/vcl/StatusBar.h"

namespace {

// Keeps no copy of text, colours or panels: every paint reads them from the model through FBar.
class TQtStatusBar : public QWidget {
public:
    TQtStatusBar(TStatusBar* bar, QWidget* parent) : QWidget(parent), FBar(bar) {}
    // Qt may delete the widget after its peer is gone, so clearing FBar makes a late paint return
    // before it reaches the control.
    void Detach() { FBar = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!FBar) return;
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(FBar->Color()));
        painter.setPen(ToQColor(FBar->Font()->Color()));
        TFontCharset charset = FBar->Font()->Charset();
        if (FBar->SimplePanel())
            painter.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             ToQString(FBar->SimpleText(), charset));
        else
            for (int i = 0; i < FBar->Panels()->Count(); ++i) {
                TRect r = FBar->PanelRect(i);
                QRect panel(r.Left, r.Top, r.Width(), r.Height());
                // The frame gives up 2 pixels at the top and right, leaving gaps between panels: a
                // 100 by 20 panel at x 0 gets a 98 by 18 frame.
                qDrawShadePanel(&painter, panel.adjusted(0, 2, -2, 0), palette(), true, 1);
                TStatusPanel* item = FBar->Panels()->Items(i);
                // The right inset of 5 is the frame's 2 plus 3 of padding, matching the 3 on the
                // left.
                painter.drawText(panel.adjusted(3, 2, -5, 0), QtAlignment(item->Alignment()),
                                 ToQString(item->Text(), charset));
            }
        if (!FBar->SizeGrip()) return;
        QStyleOption grip;
        grip.initFrom(this);
        // A square as high as the bar, at its right end: 300 by 20 puts it at x 280.
        grip.rect = QRect(width() - height(), 0, height(), height());
        style()->drawControl(QStyle::CE_SizeGrip, &grip, &painter, this);
    }

private:
    TStatusBar* FBar;
};

class TStatusBarPeer : public TQtPeer {
public:
    TStatusBarPeer(TStatusBar* bar, QWidget* parent) : TQtPeer(bar, new TQtStatusBar(bar, parent)) {}
    // Runs before the base destructor, while Widget() is still valid; the cast holds because the
    // constructor created that type.
    ~TStatusBarPeer() override { static_cast<TQtStatusBar*>(Widget())->Detach(); }
    bool FocusOnClick() const override { return false; } // a status bar never takes the focus

protected:
    bool PaintsItself() const override { return true; }
};

const bool registered = RegisterQtPeerOf<TStatusBar, TStatusBarPeer>();

} // namespace
