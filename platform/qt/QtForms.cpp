// The peer of a form shown as a top-level window.
#include "platform/qt/QtCodePage.h"
#include "platform/qt/QtControls.h"
#include "platform/vcl/Forms.h"

namespace {

class TFormPeer : public TCanvasPeer {
public:
    // The cast picks the constructor taking a parent widget; a bare nullptr would fit the one
    // taking a canvas just as well.
    TFormPeer(TCustomForm* form) : TCanvasPeer(form, static_cast<QWidget*>(nullptr)), FForm(form) {}

protected:
    void ApplyBounds() override {
        QWidget* w = Widget();
        if (Fixed())
            w->setFixedSize(FForm->Width(), FForm->Height());
        else {
            // Lifts the limits setFixedSize left behind, which would otherwise still hold after
            // the border style became sizeable.
            w->setMinimumSize(0, 0);
            w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            w->resize(FForm->Width(), FForm->Height());
        }
        // Left and Top are those of the frame, as move() takes them for a window; a position that
        // already matches is left alone.
        if (w->frameGeometry().topLeft() != QPoint(FForm->Left(), FForm->Top()))
            w->move(FForm->Left(), FForm->Top());
    }
    void ApplyVisible() override {
        QWidget* w = Widget();
        if (!FForm->Visible()) {
            w->hide();
            return;
        }
        // Qt applies a change of modality only when the window is next shown, so it is set while
        // the window is still hidden.
        if (!w->isVisible()) w->setWindowModality(FForm->IsModal() ? Qt::ApplicationModal : Qt::NonModal);
        ApplyWindowState();
        w->raise();
    }
    void ApplyText() override { Widget()->setWindowTitle(ToQString(FForm->Caption(), Charset())); }
    void ApplyStyle() override {
        QWidget* w = Widget();
        Qt::WindowFlags flags = WindowFlags();
        if (w->windowFlags() != flags) {
            bool shown = w->isVisible();
            w->setWindowFlags(flags); // hides the window
            // A new border style may change whether the size is fixed, so the bounds are applied
            // again; the window is brought back only if it was shown before.
            ApplyBounds();
            if (shown) ApplyVisible();
        } else if (w->isVisible())
            ApplyWindowState();
    }

private:
    bool Fixed() const {
        TFormBorderStyle style = FForm->BorderStyle();
        return style == bsSingle || style == bsDialog || style == bsToolWindow;
    }
    void ApplyWindowState() {
        switch (FForm->WindowState()) {
        case wsMinimized:
            Widget()->showMinimized();
            break;
        case wsMaximized:
            Widget()->showMaximized();
            break;
        default:
            Widget()->showNormal();
        }
    }
    Qt::WindowFlags WindowFlags() const {
        TFormBorderStyle style = FForm->BorderStyle();
        TBorderIcons icons = FForm->BorderIcons();
        Qt::WindowFlags flags = Qt::Window;
        if (style == bsDialog) flags = Qt::Dialog;
        if (style == bsToolWindow || style == bsSizeToolWin) flags = Qt::Tool;
        if (style == bsNone) return flags | Qt::FramelessWindowHint;
        // CustomizeWindowHint turns off the default title-bar hints, so each wanted button has to
        // be added below. Without biSystemMenu there are none; a bsDialog form with biSystemMenu
        // and biMinimize gets a close button but no minimize button.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (!icons.Contains(biSystemMenu)) return flags;
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style != bsDialog && icons.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
        if (style != bsDialog && icons.Contains(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
        if (icons.Contains(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
        return flags;
    }

    TCustomForm* FForm;
};

// A form put on a control is a painted child.
std::unique_ptr<TQtPeer> FormPeer(TWinControl* control, QWidget* parent) {
    if (parent) return std::make_unique<TCanvasPeer>(control, parent);
    return std::make_unique<TFormPeer>(static_cast<TCustomForm*>(control));
}

// The comma expression runs the registration while the constant is initialized. Forms of derived
// classes find this entry through CreatePeer's climb unless a nearer class has its own.
const bool registered = (RegisterQtPeer(TCustomForm::StaticClass(), FormPeer), true);

} // namespace
