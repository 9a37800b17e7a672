/*
 * Brings input from a widget set into the controls, and keeps the installed widget set and the
 * registered peer classes as global state. Keys, mouse events and close requests travel as window
 * messages; the other input calls the control's methods inside GuardedInput. Key-down, key-up and
 * mouse input hold the keyboard state at the event's shift state until the call returns.
 */
#include "platform/vcl/WidgetSet.h"

#include <unordered_map>

#include "platform/vcl/Forms.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/StdCtrls.h"

namespace {

TWidgetSet* Installed = nullptr;

// The message is a copy, so a result the control writes into it is dropped here; KeyPress, which
// needs it, calls WndProc itself.
void Deliver(TControl* target, TMessage m) {
    if (auto* windowed = ClassCast<TWinControl>(target)) {
        windowed->MainWndProc(m);
        return;
    }
    GuardedInput(target, false, [&] {
        target->WndProc(m);
        return true;
    });
}

// {ssShift, ssLeft} gives MK_SHIFT | MK_LBUTTON, 4 | 1 = 5. Alt is not among the flags;
// TKeyboardShiftScope carries it instead.
WPARAM MouseFlags(TShiftState shift) {
    WPARAM flags = 0;
    if (shift.Contains(ssShift)) flags |= MK_SHIFT;
    if (shift.Contains(ssCtrl)) flags |= MK_CONTROL;
    if (shift.Contains(ssLeft)) flags |= MK_LBUTTON;
    if (shift.Contains(ssRight)) flags |= MK_RBUTTON;
    if (shift.Contains(ssMiddle)) flags |= MK_MBUTTON;
    return flags;
}

// Built on the first call, so a registration made while other files' statics are initialised still
// finds a constructed map.
std::unordered_map<TClass, TClass>& PeerClasses() {
    static std::unordered_map<TClass, TClass> classes;
    return classes;
}

} // namespace

void HandleInputException(TObject* sender) {
    Application->HandleException(sender);
}

// FSaved is read before the body overwrites the state, so nested scopes each restore what they
// found.
TKeyboardShiftScope::TKeyboardShiftScope(TShiftState shift) : FSaved(KeyboardStateToShiftState()) {
    SetKeyboardShiftState(shift);
}

TKeyboardShiftScope::~TKeyboardShiftScope() {
    SetKeyboardShiftState(FSaved);
}

// Only a true ancestor is recorded; any other pair is ignored without notice, and a second
// registration for cls replaces the first.
void RegisterPeerClass(TClass cls, TClass peerClass) {
    if (cls != peerClass && cls->InheritsFrom(peerClass)) PeerClasses()[cls] = peerClass;
}

// Looks up cls itself only: a descendant of a registered class gets nullptr unless registered too.
TClass RegisteredPeerClass(TClass cls) {
    auto it = PeerClasses().find(cls);
    return it == PeerClasses().end() ? nullptr : it->second;
}

TWidgetSet* WidgetSet() {
    return Installed ? Installed : HeadlessWidgetSet();
}

// Passing nullptr brings back the headless set. The pointer is only stored, not deleted here.
void SetWidgetSet(TWidgetSet* widgetSet) {
    Installed = widgetSet;
}

bool TWidgetInput::KeyDown(TWinControl* target, Word key, TShiftState shift) {
    TKeyboardShiftScope scope(shift);
    return SendMessage(target->Handle(), shift.Contains(ssAlt) ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 0) != 0;
}

char TWidgetInput::KeyPress(TWinControl* target, char key) {
    // WndProc works on this local m, so the handlers' changes can be read afterwards: 'a' (97)
    // changed to 'A' (65) returns 'A', and a nonzero Result returns 0. The unsigned cast keeps
    // codes from 128 up from being sign-extended in WParam.
    TMessage m{WM_CHAR, static_cast<unsigned char>(key), 0, 0};
    bool delivered = GuardedInput(target, false, [&] {
        target->WndProc(m);
        return true;
    });
    return delivered && !m.Result ? static_cast<char>(m.WParam) : '\0';
}

bool TWidgetInput::KeyUp(TWinControl* target, Word key, TShiftState shift) {
    TKeyboardShiftScope scope(shift);
    return SendMessage(target->Handle(), shift.Contains(ssAlt) ? WM_SYSKEYUP : WM_KEYUP, key, 0) != 0;
}

void TWidgetInput::MouseDown(TControl* target, TMouseButton button, TShiftState shift, int x, int y) {
    // ssDouble matters for the left button only; the others send their plain down message.
    UINT msg = button == mbLeft    ? (shift.Contains(ssDouble) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
               : button == mbRight ? WM_RBUTTONDOWN
                                   : WM_MBUTTONDOWN;
    TKeyboardShiftScope scope(shift);
    Deliver(target, TMessage{msg, MouseFlags(shift), MakeLParam(x, y), 0});
}

void TWidgetInput::MouseUp(TControl* target, TMouseButton button, TShiftState shift, int x, int y) {
    UINT msg = button == mbLeft ? WM_LBUTTONUP : button == mbRight ? WM_RBUTTONUP : WM_MBUTTONUP;
    TKeyboardShiftScope scope(shift);
    Deliver(target, TMessage{msg, MouseFlags(shift), MakeLParam(x, y), 0});
}

void TWidgetInput::MouseMove(TControl* target, TShiftState shift, int x, int y) {
    TKeyboardShiftScope scope(shift);
    Deliver(target, TMessage{WM_MOUSEMOVE, MouseFlags(shift), MakeLParam(x, y), 0});
}

void TWidgetInput::Clicked(TControl* target) {
    GuardedInput(target, false, [&] {
        if (target->Enabled()) target->NativeClick();
        return true;
    });
}

void TWidgetInput::DoubleClicked(TControl* target) {
    GuardedInput(target, false, [&] {
        target->DblClick();
        return true;
    });
}

void TWidgetInput::TextEdited(TWinControl* target, const AnsiString& text) {
    GuardedInput(target, false, [&] {
        target->UserText(text);
        return true;
    });
}

void TWidgetInput::DroppingDown(TCustomComboBox* combo) {
    GuardedInput(combo, false, [&] {
        combo->UserDropDown();
        return true;
    });
}

bool TWidgetInput::ItemSelected(TWinControl* target, int index) {
    return GuardedInput(target, false, [&] { return target->UserSelect(index); });
}

bool TWidgetInput::FocusWanted(TWinControl* target) {
    return GuardedInput(target, false, [&] {
        if (!target->CanFocus()) return false;
        target->SetFocus();
        // Asked after SetFocus, since a successful CanFocus does not prove that the focus arrived
        // and stayed.
        return target->Focused();
    });
}

void TWidgetInput::CloseRequested(TCustomForm* form) {
    SendMessage(form->Handle(), WM_CLOSE, 0, 0);
}

void TWidgetInput::BoundsChanged(TWinControl* target, const TRect& bounds) {
    GuardedInput(target, false, [&] {
        target->SetBoundsRect(bounds);
        return true;
    });
}

void TWidgetInput::WindowStateChanged(TCustomForm* form, TWindowState state) {
    GuardedInput(form, false, [&] {
        form->SetWindowState(state);
        return true;
    });
}

void TWidgetInput::Activated(TCustomForm* form) {
    GuardedInput(form, false, [&] {
        form->BringToFrontAndActivate();
        return true;
    });
}

TDisplayList TWidgetInput::Paint(TWinControl* target) {
    return GuardedInput(target, TDisplayList{}, [&] { return target->PaintWindow(); });
}
