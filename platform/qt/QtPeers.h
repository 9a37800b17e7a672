#pragma once
// A windowed control's Qt widget and what keeps the two in step. The model is the source of
// truth: Apply copies its state into the widget; what the user does in the widget reaches
// the model through TWidgetInput, and the widget then shows what the model made of it.
#include <QObject>
#include <QPalette>
#include <memory>

#include "platform/vcl/Controls.h"

class QMouseEvent;
class QWidget;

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

// The Qt shape of a cursor other than crDefault.
Qt::CursorShape QtCursorShape(TCursor cursor);

// The peer of a control with a window; nullptr for none (or a null control).
TQtPeer* FindPeer(const TWinControl* control);

// A widget of the right kind for control, a child of parent (nullptr: a top-level window).
std::unique_ptr<TQtPeer> CreatePeer(TWinControl* control, QWidget* parent);
