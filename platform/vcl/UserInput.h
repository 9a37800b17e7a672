#pragma once
// The user at the keyboard and mouse, simulated for scripted runs and tests. Everything goes
// through the widget-set input interface (TWidgetInput), as a widget set reports real input,
// so a script runs the same on the headless set and on one with windows.
#include "platform/vcl/WidgetSet.h"

class TCustomForm;

namespace UserInput {

// Keys go to the focused control of the active form (the form itself when none is focused).
TWinControl* FocusedControl();
// Key down, the character it makes (Enter, Tab, Esc, Backspace, Space) unless used, key up.
// True when the model used the key.
bool PressKey(Word key, TShiftState shift = {});
// Types text into the focused control; an edit takes what its handlers let through, as
// they left it.
void Type(const AnsiString& text);
// Focuses a windowed control (when it can be) and clicks it in the middle.
void Click(TControl* control);
// Clicks the button of form named name; false when there is none.
bool ClickButton(TCustomForm& form, const AnsiString& name);

} // namespace UserInput
