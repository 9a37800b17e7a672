/*
 * Looks up a component's published properties by name and writes string ones, turning a missing or
 * unsuitable property into no action.
 */
#include "runtime/Properties.h"

#include "platform/vcl/Component.h"
#include "platform/vcl/TypInfo.h"

bool HasProperty(TComponent* component, const AnsiString& name) {
    return component && !name.empty() && GetPropInfo(component, name) != nullptr;
}

void SetStrPropByName(TComponent* component, const AnsiString& name, const AnsiString& value) {
    if (!HasProperty(component, name)) return;
    const TPropInfo* prop = GetPropInfo(component, name);
    // HasProperty has already ruled out a null prop; a null Set marks a property without a setter.
    if (!prop->Set || !prop->PropType || prop->PropType->Kind != tkString) return;
    try {
        SetStrProp(component, name, value);
    } catch (const Exception&) {
        // a setter that refuses the value leaves the property as it was
    }
}
