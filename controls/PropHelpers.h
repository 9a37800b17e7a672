#pragma once
// Published properties of a component reached by name, and a simulated mouse click. None of the
// property routines raises: a missing component, an empty name, no published property of that
// name or one of another kind does nothing or gives an empty or zero result, and a value the
// property's setter refuses leaves it as it was. HasProperty and SetStrPropByName, the other two
// of the set, are the runtime's (runtime/Properties.h).
#include "platform/vcl/Controls.h"

AnsiString GetStrPropByName(TComponent* component, const AnsiString& name);
int GetOrdPropByName(TComponent* component, const AnsiString& name);
void SetOrdPropByName(TComponent* component, const AnsiString& name, int value);
TMethod GetMethodPropByName(TComponent* component, const AnsiString& name);
void SetMethodPropByName(TComponent* component, const AnsiString& name, const TMethod& handler);

// A left-button-down and then a left-button-up message with these parameters, straight to the
// control's window procedure.
void SimulateClick(TControl* control, WPARAM wParam, LPARAM lParam);
