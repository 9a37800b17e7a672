// The animation control's peer: the find-file clip drawn by hand (a page and a magnifying glass
// circling over it), twelve frames, advanced by a timer while the control is active and shown.
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "platform/qt/QtControls.h"
#include "platform/qt/QtGraphics.h"
#include "platform/vcl/Animate.h"

namespace {

constexpr int Frames = 12;

class TQtAnimate : public QWidget {
public:
    TQtAnimate(TAnimate* animate, QWidget* parent) : QWidget(parent), FAnimate(animate), FTimer(new QTimer(this)) {
        FTimer->setObjectName("animationTimer");
        FTimer->setInterval(90);
        QObject::connect(FTimer, &QTimer::timeout, this, [this] {
            FFrame = (FFrame + 1) % Frames;
            update();
        });
    }
    // The peer calls this when it is destroyed, because the widget itself is deleted later: until
    // then Follow treats it as inactive and paintEvent draws nothing.
    void Detach() { FAnimate = nullptr; }
    void Follow() {
        bool active = FAnimate && FAnimate->Active();
        // Brings any StopFrame into 0 to 11, negative ones too: 14 gives 2, and -1 gives -1 + 12 =
        // 11.
        if (!active) FFrame = FAnimate ? ((FAnimate->StopFrame() % Frames) + Frames) % Frames : 0;
        // Only the change from inactive to active rewinds; a Follow for another reason, such as
        // the control being shown again, goes on from the current frame.
        if (active && !FWasActive) FFrame = 0; // played from its first frame
        FWasActive = active;
        // showEvent calls Follow again, so a control activated while hidden starts its timer once
        // it appears.
        if (active && isVisible())
            FTimer->start();
        else
            FTimer->stop();
        update();
    }

protected:
    void showEvent(QShowEvent*) override { Follow(); }
    void hideEvent(QHideEvent*) override { FTimer->stop(); }
    void paintEvent(QPaintEvent*) override {
        if (!FAnimate) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), ToQColor(FAnimate->Color()));
        const double w = width(), h = height();
        // The page.
        QRectF page(w * 0.12, h * 0.06, w * 0.56, h * 0.8);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(page);
        for (int i = 1; i <= 3; ++i)
            p.drawLine(QPointF(page.left() + 2, page.top() + i * page.height() / 4.5),
                       QPointF(page.right() - 2, page.top() + i * page.height() / 4.5));
        // The glass, one step round a circle per frame.
        const double angle = 2 * M_PI * FFrame / Frames, r = w * 0.18;
        QPointF centre(w * 0.5 + r * std::cos(angle), h * 0.5 + r * std::sin(angle));
        p.setPen(QPen(QColor(0x60, 0x40, 0x20), std::max(1.5, w / 8)));
        // In a square control the handle starts about 0.17 of the width from the centre, just
        // inside the lens's radius of 0.18, and it is drawn first so that the lens covers its end.
        p.drawLine(centre + QPointF(w * 0.12, h * 0.12), centre + QPointF(w * 0.3, h * 0.3));
        p.setPen(QPen(Qt::black, 1.2));
        p.setBrush(QColor(0x90, 0xC8, 0xFF, 200));
        p.drawEllipse(centre, w * 0.18, h * 0.18);
    }

private:
    TAnimate* FAnimate;
    QTimer* FTimer;
    int FFrame = 0;
    bool FWasActive = false;
};

class TAnimatePeer : public TQtPeer {
public:
    TAnimatePeer(TAnimate* animate, QWidget* parent) : TQtPeer(animate, new TQtAnimate(animate, parent)) {}
    ~TAnimatePeer() override { static_cast<TQtAnimate*>(Widget())->Detach(); }
    bool FocusOnClick() const override { return false; }

protected:
    void ApplyState() override { static_cast<TQtAnimate*>(Widget())->Follow(); }
    bool PaintsItself() const override { return true; }
};

const bool registered = RegisterQtPeerOf<TAnimate, TAnimatePeer>();

} // namespace
