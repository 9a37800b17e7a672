/*
 * Creates the Qt peer of a control and carries state both ways between the model and the widget.
 * CreatePeer climbs the control's class chain to a registered factory; from then on Apply and
 * ApplyAll write model state into the widget, while TQtCanvas turns window events into
 * TWidgetInput calls. Both directions share ApplyDepth: while it is above zero, bounds and
 * window-state changes count as the model's own and are not echoed back to it.
 */
#include "platform/qt/QtControls.h"

#include <QCloseEvent>
#include <QPainter>
#include <unordered_map>

#include "platform/qt/QtGraphics.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A count rather than a flag, so that an inner TQtApplyScope ending leaves Applying true until the
// outermost one ends.
int ApplyDepth = 0;

// Built on first use, because peers register from the initializers of namespace-scope constants in
// several source files, whose relative order is not fixed.
std::unordered_map<TClass, TQtPeerFactory>& Factories() {
    static std::unordered_map<TClass, TQtPeerFactory> factories;
    return factories;
}

// A control without a peer of its own kind is painted by the model.
const bool registered = RegisterQtPeerOf<TWinControl, TCanvasPeer>();

} // namespace

TQtApplyScope::TQtApplyScope() {
    ++ApplyDepth;
}

TQtApplyScope::~TQtApplyScope() {
    --ApplyDepth;
}

void RegisterQtPeer(TClass cls, TQtPeerFactory factory) {
    Factories()[cls] = factory;
}

std::unique_ptr<TQtPeer> CreatePeer(TWinControl* control, QWidget* parent) {
    for (TClass cls = control->ClassType(); cls; cls = cls->Parent) {
        // The climb goes on from the wanted class, so its ancestors are searched next, not those
        // of the class it replaced.
        if (TClass wanted = RegisteredPeerClass(cls)) cls = wanted;
        if (auto it = Factories().find(cls); it != Factories().end()) return it->second(control, parent);
    }
    return std::make_unique<TCanvasPeer>(control, parent);
}

// ---- Painted controls ---------------------------------------------------------------------

TQtCanvas::TQtCanvas(TWinControl* control, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window), FControl(control) {}

void TQtCanvas::paintEvent(QPaintEvent*) {
    if (!FControl) return;
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(FControl->Color()));
    PaintDisplayList(painter, TWidgetInput::Paint(FControl));
    PaintNative(painter);
}

void TQtCanvas::closeEvent(QCloseEvent* event) {
    // Refused up front, so Qt leaves the window as it is and the request goes to the model
    // instead.
    event->ignore();
    if (auto* form = dynamic_cast<TCustomForm*>(FControl)) TWidgetInput::CloseRequested(form);
}

void TQtCanvas::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    auto* form = dynamic_cast<TCustomForm*>(FControl);
    // ActivationChange comes both when a window gains and when it loses activation; only the gain
    // is passed on, and only if the form is not active yet.
    if (event->type() == QEvent::ActivationChange && form && isActiveWindow() && form->Visible() &&
        !form->Active())
        TWidgetInput::Activated(form);
    // Minimized is tested first: a window minimized from the maximized state carries both flags
    // and must count as minimized.
    if (event->type() == QEvent::WindowStateChange && form && !TQtPeer::Applying())
        TWidgetInput::WindowStateChanged(form, isMinimized()   ? wsMinimized
                                               : isMaximized() ? wsMaximized
                                                               : wsNormal);
}

void TQtCanvas::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    ReportBounds();
}

void TQtCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ReportBounds();
}

void TQtCanvas::ReportBounds() {
    if (!FControl || !isWindow() || TQtPeer::Applying() || !isVisible()) return;
    // The position is that of the frame but the size that of the area inside it, the same pairing
    // TFormPeer::ApplyBounds writes. The comparison with BoundsRect below drops an event that
    // brings nothing new.
    QPoint at = frameGeometry().topLeft();
    TRect bounds = Bounds(at.x(), at.y(), width(), height());
    if (bounds != FControl->BoundsRect()) TWidgetInput::BoundsChanged(FControl, bounds);
}

bool TCanvasPeer::FocusOnClick() const {
    return dynamic_cast<TButtonControl*>(Control()) != nullptr;
}

// ---- The peer -----------------------------------------------------------------------------

TQtPeer::TQtPeer(TWinControl* control, QWidget* widget)
    : FControl(control), FWidget(widget), FContext(std::make_unique<QObject>()) {
    // Qt moves the focus only when the model says so (TWidgetSet::SetFocus).
    FWidget->setFocusPolicy(Qt::NoFocus);
}

TQtPeer::~TQtPeer() {
    FContext.reset(); // no signal reaches this peer any more
    FWidget->blockSignals(true);
    FWidget->hide();
    // Deferred, because the peer may be destroyed by model code running inside one of this
    // widget's own event handlers, which still has to return into a live object.
    FWidget->deleteLater();
}

bool TQtPeer::Applying() {
    return ApplyDepth > 0;
}

void TQtPeer::Apply(TWidgetChange what) {
    // Held for the whole switch, so that move, resize and state events raised by the setters are
    // not taken for the user's.
    TQtApplyScope scope;
    switch (what) {
    case wcBounds:
        ApplyBounds();
        break;
    case wcVisible:
        ApplyVisible();
        break;
    case wcEnabled:
        FWidget->setEnabled(FControl->Enabled());
        break;
    case wcText:
        ApplyText();
        break;
    case wcFont:
        ApplyFont();
        break;
    case wcColor:
        ApplyColor();
        break;
    case wcState:
        ApplyState();
        break;
    case wcItems:
        ApplyItems();
        break;
    case wcItemIndex:
        ApplyItemIndex();
        break;
    case wcStyle:
        ApplyStyle();
        break;
    case wcCursor:
        ApplyCursor();
        break;
    case wcHint: // the widget set shows hints, reading them when asked for
        break;
    // A window, or a control without a parent, is simply raised. Among siblings, those without a
    // window or a peer yield null from FindPeer and are skipped.
    case wcZOrder:
        if (FWidget->isWindow() || !FControl->Parent())
            FWidget->raise();
        else
            // Restack the siblings in the model's order, the last on top.
            for (int i = 0; i < FControl->Parent()->ControlCount(); ++i)
                if (TQtPeer* sibling = FindPeer(dynamic_cast<TWinControl*>(FControl->Parent()->Controls(i))))
                    sibling->Widget()->raise();
        break;
    }
    if (PaintsItself()) FWidget->update();
}

// Style comes first, since changing a form's window flags hides the window and sets its bounds
// anew; visibility comes last, so the widget appears with everything else in place.
void TQtPeer::ApplyAll() {
    TQtApplyScope scope;
    ApplyStyle();
    ApplyCursor();
    ApplyFont(); // with the texts, which are read by the font's character set
    ApplyState();
    FWidget->setEnabled(FControl->Enabled());
    ApplyBounds();
    ApplyVisible();
}

void TQtPeer::ApplyCursor() {
    if (FControl->Cursor() == crDefault)
        FWidget->unsetCursor();
    else
        FWidget->setCursor(QtCursorShape(FControl->Cursor()));
}

// Any value without a case of its own shows the arrow. crDefault would too, which is why
// ApplyCursor unsets the cursor for it instead of calling this.
Qt::CursorShape QtCursorShape(TCursor cursor) {
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
        return Qt::DragMoveCursor;
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void TQtPeer::ApplyBounds() {
    FWidget->setGeometry(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
}

void TQtPeer::ApplyVisible() {
    FWidget->setVisible(FControl->Visible());
}

// The palette takes its text colour from the font, and texts are decoded by the font's charset, so
// a font change has to refresh colour, text and items as well.
void TQtPeer::ApplyFont() {
    FWidget->setFont(ToQFont(*FControl->Font()));
    ApplyColor();
    ApplyText();
    ApplyItems();
}

// Starts from the widget's current palette, so roles not set here are kept. A peer whose
// background is drawn with a role other than Window names it in FaceRole.
void TQtPeer::ApplyColor() {
    QPalette palette = FWidget->palette();
    QColor background = ToQColor(FControl->Color()), text = ToQColor(FControl->Font()->Color());
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, FaceRole(), background);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, text);
    }
    FWidget->setPalette(palette);
}

TShiftState QtShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier) shift.Include(ssShift);
    if (modifiers & Qt::ControlModifier) shift.Include(ssCtrl);
    if (modifiers & Qt::AltModifier) shift.Include(ssAlt);
    if (buttons & Qt::LeftButton) shift.Include(ssLeft);
    if (buttons & Qt::RightButton) shift.Include(ssRight);
    if (buttons & Qt::MiddleButton) shift.Include(ssMiddle);
    return shift;
}

Qt::Alignment QtAlignment(TAlignment alignment) {
    return (alignment == taRightJustify ? Qt::AlignRight
            : alignment == taCenter     ? Qt::AlignHCenter
                                        : Qt::AlignLeft) |
           Qt::AlignVCenter;
}
