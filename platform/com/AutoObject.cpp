/*
 * Routes automation calls by name to function objects kept in a map. Descendants fill the map
 * through Member; Invoke finds the entry, picks method, getter or setter from the kind of call and
 * from what is registered, and turns an exception from the member into an EOleException that
 * carries the ProgID.
 */
#include "platform/com/AutoObject.h"

#include "platform/rtl/SysUtils.h"

namespace {
[[noreturn]] void RaiseNotSupported(const AnsiString& name) {
    throw EOleError("Method '" + name + "' not supported by automation object");
}
[[noreturn]] void RaiseBadParamCount() {
    throw EOleSysError("Invalid number of parameters", DISP_E_BADPARAMCOUNT);
}
} // namespace

Variant& TArgs::Arg(int index) const {
    if (index < 0 || index >= Count()) throw EOleSysError("Parameter not optional", DISP_E_PARAMNOTOPTIONAL);
    return FArgs[static_cast<size_t>(index)];
}

const Variant& TArgs::operator[](int index) const {
    return Arg(index).Deref();
}

void TArgs::SetOut(int index, const Variant& value) {
    Arg(index).Deref() = value;
}

void TAutoObject::AddRef() {
    ++FRefCount;
}

void TAutoObject::Release() {
    // The result of the atomic decrement itself is tested, so just one Release can see zero and
    // delete.
    if (--FRefCount == 0) delete this;
}

AnsiString TAutoObject::ProgID() const {
    return FProgID.empty() ? ClassName() : FProgID;
}

TAutoObject::TMember& TAutoObject::Member(const AnsiString& name) {
    // Creates an empty entry on first use, so a method and a property of one name share a TMember.
    return FMembers[LowerCase(name)];
}

void TAutoObject::RegisterProperty(const AnsiString& name, TGetter getter, TSetter setter) {
    TMember& member = Member(name);
    member.Getter = std::move(getter);
    member.Setter = std::move(setter);
}

Variant TAutoObject::Invoke(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) {
    auto found = FMembers.find(LowerCase(name));
    if (found == FMembers.end()) RaiseNotSupported(name);
    const TMember& member = found->second;

    const bool reading = kind != TInvokeKind::PropertyPut;
    // With both a method and a getter registered, a method call takes the method and a property
    // read the getter; with only one of them, both kinds of reading reach it.
    const bool asMethod = reading && member.Method && (kind == TInvokeKind::Method || !member.Getter);
    const bool asGetter = reading && !asMethod && member.Getter;
    const bool asSetter = !reading && member.Setter;
    if (!asMethod && !asGetter && !asSetter) RaiseNotSupported(name);
    // Methods are not counted here: a missing argument shows when the body asks TArgs for it.
    if ((asGetter && !args.empty()) || (asSetter && args.size() != 1)) RaiseBadParamCount();
    try {
        if (asSetter) {
            member.Setter(args[0].Deref());
            return {};
        }
        if (asGetter) return member.Getter();
        TArgs a(args);
        return member.Method(a);
    } catch (...) {
        throw CurrentAsOleException(ProgID());
    }
}
