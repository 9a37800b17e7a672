#pragma once
// A windowed control's Qt widget and what keeps the two in step. The model is the source of
// truth: Apply copies its state into the widget; what the user does in the widget reaches
// the model through TWidgetInput, and the widget then shows what the model made of it.
// Each Qt unit registers the peers of the controls of its model unit (QtStdCtrls.cpp for
// StdCtrls.h, ...); a control gets the peer registered nearest along its class chain.
#include <QObject>
#include <QPalette>
#include <QWidget>
#include <memory>

#include "platform/vcl/Forms.h"

class QCloseEvent;
class QMouseEvent;
class QMoveEvent;
class QPainter;
class QPaintEvent;
class QResizeEvent;

class TQtPeer {
public:
    TQtPeer(TWinControl* control, QWidget* widget);
    // The widget is hidden at once and deleted once Qt is done with it; it reports nothing more.
    virtual ~TQtPeer();
    TQtPeer(const TQtPeer&) = delete;
    TQtPeer& operator=(const TQtPeer&) = delete;

    TWinControl* Control() const { return FControl; }
    QWidget* Widget() const { return FWidget; }
    TFontCharset Charset() const { return FControl->Font()->Charset(); }
    // The context of the peer's signal connections, which end with the peer: a QPointer to it
    // tells whether the peer outlived a call into the model.
    QObject* Context() const { return FContext.get(); }

    // Copies one part of the model's state into the widget; never reports back.
    void Apply(TWidgetChange what);
    void ApplyAll();

    // A left click focuses the control first, as native controls and buttons do; other painted
    // controls decide in their own mouse handling.
    virtual bool FocusOnClick() const { return true; }
    // Native handling must not change the widget's state (signals blocked, state re-read after).
    virtual bool ModelOwnsState() const { return false; }
    // Called after the native widget handled an event the model passed on.
    virtual void AfterNative() {}
    // Input to receiver (a part of the widget) goes to the native widget without the model.
    virtual bool NativeInput(QObject* receiver) const { return false; }
    // A mouse event the peer turns into model input itself (true: no native handling).
    virtual bool OwnMouse(QObject* receiver, QMouseEvent* event) { return false; }

    // While a peer writes the model's state into its widget, widget signals are not reported.
    static bool Applying();

protected:
    virtual void ApplyBounds();
    virtual void ApplyVisible();
    virtual void ApplyText() {}
    virtual void ApplyFont();
    virtual void ApplyState() {}
    virtual void ApplyItems() {}
    virtual void ApplyItemIndex() {}
    virtual void ApplyStyle() {}
    // The control's colour fills Window and FaceRole, its font's colour the text roles; the
    // disabled colours stay Qt's.
    virtual void ApplyColor();
    // crDefault leaves the native widget's own cursor.
    void ApplyCursor();
    virtual QPalette::ColorRole FaceRole() const { return QPalette::Window; }
    // The widget shows the model's picture, which any change may alter.
    virtual bool PaintsItself() const { return false; }

private:
    TWinControl* FControl;
    QWidget* FWidget;
    std::unique_ptr<QObject> FContext;
};

// Marks the peers' writing of model state into widgets (TQtPeer::Applying) for its lifetime.
class TQtApplyScope {
public:
    TQtApplyScope();
    ~TQtApplyScope();
    TQtApplyScope(const TQtApplyScope&) = delete;
    TQtApplyScope& operator=(const TQtApplyScope&) = delete;
};

// Makes the peer of a control whose class (or nearest registered ancestor) it was registered for.
using TQtPeerFactory = std::unique_ptr<TQtPeer> (*)(TWinControl* control, QWidget* parent);
void RegisterQtPeer(TClass cls, TQtPeerFactory factory);
// Registers P, constructed from (C*, QWidget*), as the peer of class C:
//   const bool registered = RegisterQtPeerOf<TMemo, TMemoPeer>();
template <class C, class P> bool RegisterQtPeerOf() {
    RegisterQtPeer(C::StaticClass(), [](TWinControl* control, QWidget* parent) -> std::unique_ptr<TQtPeer> {
        return std::make_unique<P>(static_cast<C*>(control), parent);
    });
    return true;
}

// The Qt shape of a cursor other than crDefault.
Qt::CursorShape QtCursorShape(TCursor cursor);
// The model's shift state of Qt's modifier keys and mouse buttons.
TShiftState QtShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});
Qt::Alignment QtAlignment(TAlignment alignment);

// The peer of a control with a window; nullptr for none (or a null control).
TQtPeer* FindPeer(const TWinControl* control);

// A widget of the right kind for control, a child of parent (nullptr: a top-level window): the
// peer registered for the control's class or its nearest registered ancestor, starting from
// the class the control's class asks for (RegisterPeerClass).
std::unique_ptr<TQtPeer> CreatePeer(TWinControl* control, QWidget* parent);

// Forms and controls that paint themselves: the model's display list on the control's colour.
class TQtCanvas : public QWidget {
public:
    TQtCanvas(TWinControl* control, QWidget* parent);
    void Detach() { FControl = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;
    // What the native control draws itself, after the model's picture.
    virtual void PaintNative(QPainter& painter) {}
    TWinControl* Control() const { return FControl; }
    // Tab and Backtab move the focus through the model, never through Qt's focus chain.
    bool focusNextPrevChild(bool) override { return true; }
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The user (or the window manager) moved or sized a top-level window.
    void ReportBounds();

    TWinControl* FControl;
};

class TCanvasPeer : public TQtPeer {
public:
    TCanvasPeer(TWinControl* control, QWidget* parent) : TCanvasPeer(control, new TQtCanvas(control, parent)) {}
    ~TCanvasPeer() override { static_cast<TQtCanvas*>(Widget())->Detach(); }
    // Buttons that paint themselves (bit buttons) take the focus as other buttons do.
    bool FocusOnClick() const override;

protected:
    TCanvasPeer(TWinControl* control, TQtCanvas* canvas) : TQtPeer(control, canvas) {}
    bool PaintsItself() const override { return true; }
};
