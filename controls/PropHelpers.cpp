/*
 * Reads and writes published properties by name through their type information, and sends a
 * control a simulated click. Each accessor first asks FindProp for a property of a fitting kind,
 * so the typed runtime call is made only on a match. The setters also go through Quietly, which
 * swallows an Exception raised on the way.
 */
#include "controls/PropHelpers.h"

namespace {

// The property when the component publishes one of that name and kind; writable when asked.
const TPropInfo* FindProp(TComponent* component, const AnsiString& name, bool ordinal, TTypeKind kind,
                          bool forWriting) {
    const TPropInfo* prop = component && !name.empty() ? GetPropInfo(component, name) : nullptr;
    // A property without a setter is turned down only for writing; it can still be read.
    if (!prop || !prop->PropType || (forWriting && !prop->Set)) return nullptr;
    TTypeKind k = prop->PropType->Kind;
    // With ordinal set, kind is not looked at, which is why the ordinal callers pass tkUnknown.
    bool fits = ordinal ? k == tkInteger || k == tkChar || k == tkEnumeration || k == tkSet : k == kind;
    return fits ? prop : nullptr;
}

// Only Exception and its descendants stop here; anything else thrown goes on to the caller.
template <class F> void Quietly(F set) {
    try {
        set();
    } catch (const Exception&) {
        // the setter refused the value
    }
}

} // namespace

AnsiString GetStrPropByName(TComponent* component, const AnsiString& name) {
    return FindProp(component, name, false, tkString, false) ? GetStrProp(component, name) : AnsiString();
}

int GetOrdPropByName(TComponent* component, const AnsiString& name) {
    return FindProp(component, name, true, tkUnknown, false) ? GetOrdProp(component, name) : 0;
}

void SetOrdPropByName(TComponent* component, const AnsiString& name, int value) {
    if (FindProp(component, name, true, tkUnknown, true))
        Quietly([&] { SetOrdProp(component, name, value); });
}

TMethod GetMethodPropByName(TComponent* component, const AnsiString& name) {
    return FindProp(component, name, false, tkMethod, false) ? GetMethodProp(component, name) : TMethod{};
}

void SetMethodPropByName(TComponent* component, const AnsiString& name, const TMethod& handler) {
    if (FindProp(component, name, false, tkMethod, true))
        Quietly([&] { SetMethodProp(component, name, handler); });
}

void SimulateClick(TControl* control, WPARAM wParam, LPARAM lParam) {
    if (!control) return;
    control->Perform(WM_LBUTTONDOWN, wParam, lParam);
    control->Perform(WM_LBUTTONUP, wParam, lParam);
}
