#pragma once
// The widget set: every visible action of the controls goes through it, and what the user
// does comes back through TWidgetInput. The model (controls and forms) owns all state; a
// widget set mirrors it, reading the controls when told that something changed.
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

class TControl;
class TWinControl;
class TCustomForm;
class TCustomComboBox;
class TMessageForm;
class TPopupMenu;
class TMenuItem;

// What changed on a windowed control; the widget set reads the new state from the control.
enum TWidgetChange {
    wcBounds,  // Left, Top, Width, Height
    wcVisible, // Visible (and so Showing)
    wcEnabled,
    wcText, // Caption / Text
    wcFont,
    wcColor,
    wcState,     // checked state, read-only, password character, selection: control-specific flags
    wcItems,     // the item list of a combo box, list box or page control's tabs
    wcItemIndex, // the selected item or active page
    wcStyle,     // style and border
    wcZOrder,    // brought to the front
    wcCursor,    // Cursor
    wcHint,      // Hint
};

class TWidgetSet {
public:
    virtual ~TWidgetSet() = default;

    // The control has just got its handle (its parent has one already).
    virtual void CreateWindow(TWinControl* control) = 0;
    // Called before the handle goes back to the table.
    virtual void DestroyWindow(TWinControl* control) = 0;
    virtual void Changed(TWinControl* control, TWidgetChange what) = 0;
    // The control's area needs repainting; the widget set gets the picture from
    // TWidgetInput::Paint. The control may be leaving its parent: use it only during the call.
    virtual void Invalidate(TControl* control) = 0;
    virtual void SetFocus(TWinControl* control) = 0;
    // Screen->Cursor changed; unless it is crDefault it shows over every window of the program,
    // in place of the controls' own cursors.
    virtual void ScreenCursorChanged() = 0;
    virtual TSize TextExtent(const TFont& font, const AnsiString& text) = 0;
    // Runs the modal loop of a shown form: returns once form->ModalFinished() says so. The
    // loop keeps Application's queue drained.
    virtual void RunModal(TCustomForm* form) = 0;
    // Runs a shown message dialog as RunModal does. A widget set with a display shows it as the
    // system's message boxes are shown: the icon of its kind at its IconRect, and the alert
    // sound of the kinds that have one.
    virtual void RunMessageDialog(TMessageForm* dialog) = 0;
    // Shows the menu's items at the screen point until the user chooses one (returned, not yet
    // clicked) or dismisses the menu (nullptr).
    virtual TMenuItem* PopupMenu(TPopupMenu* menu, int x, int y) = 0;
    // Repaints the window at once; the handle may belong to another program part (the host).
    virtual void UpdateWindow(HWND handle) = 0;
    virtual void SetForegroundWindow(HWND handle) = 0;
    virtual TSize ScreenSize() = 0;
    // Delivers pending events of the windowing system; with wait, blocks until one comes.
    // False when no event can come any more (a headless set), so a waiting loop must stop.
    virtual bool ProcessEvents(bool wait) = 0;
};

// The installed widget set; the headless one until another is installed.
TWidgetSet* WidgetSet();
// Not owned. nullptr puts the headless default back.
void SetWidgetSet(TWidgetSet* widgetSet);

KR_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle)
KR_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)
KR_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)
using TShiftState = SetOf<TShiftStateItem>;
KR_SET_INFO(TShiftState)

// The modifier keys the model reads (KeyboardStateToShiftState) while input is delivered:
// those of the event, for the scope's lifetime.
class TKeyboardShiftScope {
public:
    explicit TKeyboardShiftScope(TShiftState shift);
    ~TKeyboardShiftScope();
    TKeyboardShiftScope(const TKeyboardShiftScope&) = delete;
    TKeyboardShiftScope& operator=(const TKeyboardShiftScope&) = delete;

private:
    TShiftState FSaved;
};

// A model call made for the user ends as TWidgetInput's calls do: what a handler raises goes to
// Application->HandleException(sender), and failed is the answer then.
void HandleInputException(TObject* sender);
template <class R, class F> R GuardedInput(TObject* sender, R failed, F action) {
    try {
        return action();
    } catch (...) {
        HandleInputException(sender);
        return failed;
    }
}
template <class F> void GuardedInput(TObject* sender, F action) {
    try {
        action();
    } catch (...) {
        HandleInputException(sender);
    }
}

// A control class may ask every widget set for the window of one of its ancestors: a painted
// descendant of a native control names TWinControl, and is then painted by the model.
// Widget sets look a peer up along the class chain from there.
void RegisterPeerClass(TClass cls, TClass peerClass); // ignored unless peerClass is an ancestor
TClass RegisteredPeerClass(TClass cls);                // nullptr when cls asks for none

// What the user did, told to the model. Every call catches what an event handler throws and
// hands it to Application->HandleException. Calls that can be refused say whether the model
// took the action; the widget set then undoes its own (a refused focus goes back, a refused
// page stays).
class TWidgetInput {
public:
    // Keys go to the focused control. True when the model used the key (the native widget
    // must not act on it), after key preview, the control's handlers and navigation.
    static bool KeyDown(TWinControl* target, Word key, TShiftState shift);
    // The character the native widget is to type: key as the handlers left it (a handler may
    // change it), or 0 when the model used it or a handler failed.
    static char KeyPress(TWinControl* target, char key);
    static bool KeyUp(TWinControl* target, Word key, TShiftState shift);
    static void MouseDown(TControl* target, TMouseButton button, TShiftState shift, int x, int y);
    static void MouseUp(TControl* target, TMouseButton button, TShiftState shift, int x, int y);
    static void MouseMove(TControl* target, TShiftState shift, int x, int y);
    // A native click (button pressed, box toggled): the control's own click action.
    static void Clicked(TControl* target);
    static void DoubleClicked(TControl* target);
    // The user changed the text of an edit-like control.
    static void TextEdited(TWinControl* target, const AnsiString& text);
    // The user opens the combo box's list, which shows the items as OnDropDown leaves them.
    static void DroppingDown(TCustomComboBox* combo);
    // The user picked item index of a list, combo box or tab of a page control.
    static bool ItemSelected(TWinControl* target, int index);
    static bool FocusWanted(TWinControl* target);
    static void CloseRequested(TCustomForm* form);
    static void BoundsChanged(TWinControl* target, const TRect& bounds);
    // The user minimised, maximised or restored the form's window.
    static void WindowStateChanged(TCustomForm* form, TWindowState state);
    static void Activated(TCustomForm* form);
    // The picture of a windowed control: its own painting and its graphic children's.
    static TDisplayList Paint(TWinControl* target);
};
