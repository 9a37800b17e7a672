#pragma once
// Published properties of a component, reached by name; neither routine raises.
#include "platform/rtl/Types.h"

class TComponent;

// True when the component's class publishes a property of that name (no component or no name: false).
bool HasProperty(TComponent* component, const AnsiString& name);
// Sets that published string property to value; does nothing when the class has no such
// property, it is not a string or it cannot be written.
void SetStrPropByName(TComponent* component, const AnsiString& name, const AnsiString& value);
