/*
 * Carries late-bound calls to the IDispatch object inside a Variant and creates such objects by
 * ProgID. OleCall, OleGet and OleSet differ only in the kind and arguments they pass to the local
 * Invoke, which checks the Variant and brings foreign exceptions into the automation error
 * classes. CreateOleObject asks the in-process factory map first and then the library named in the
 * registry, whose entry point is cached after the first load.
 */
#include "platform/com/ComObj.h"

#include <map>

#include "platform/com/AutoObject.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Modules.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"

EOleException CurrentAsOleException(const AnsiString& source) {
    try {
        // Rethrows the exception being handled so that the clauses below can sort it. They must
        // run from the most derived class down: an EOleException caught as EOleSysError would lose
        // its own source.
        throw;
    } catch (const EOleException& e) {
        return e;
    } catch (const EOleSysError& e) {
        return EOleException(e.Message(), e.ErrorCode(), source);
    } catch (const Exception& e) {
        return EOleException(e.Message(), E_UNEXPECTED, source);
    } catch (const std::exception& e) {
        return EOleException(e.what(), E_UNEXPECTED, source);
    }
}

namespace {

Variant Invoke(const Variant& obj, const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) {
    // A copy holds a reference for the length of the call: the member may drop the caller's.
    const Variant target = obj.Deref();
    if (target.VarType() != varDispatch || !target.AsDispatch())
        throw EVariantError("Variant does not reference an automation object");
    try {
        return target.AsDispatch()->Invoke(name, kind, args);
    } catch (const EOleError&) {
        // Covers EOleSysError and EOleException too, so a missing member or an error that already
        // names its source passes unchanged.
        throw;
    } catch (...) {
        throw CurrentAsOleException(AnsiString());
    }
}

} // namespace

Variant OleCall(const Variant& obj, const AnsiString& name, std::vector<Variant> args) {
    return Invoke(obj, name, TInvokeKind::Method, args);
}

Variant OleGet(const Variant& obj, const AnsiString& name) {
    std::vector<Variant> args;
    return Invoke(obj, name, TInvokeKind::PropertyGet, args);
}

void OleSet(const Variant& obj, const AnsiString& name, const Variant& value) {
    std::vector<Variant> args{value};
    Invoke(obj, name, TInvokeKind::PropertyPut, args);
}

// ---- creation by ProgID ------------------------------------------------------------------

namespace {

std::map<AnsiString, TComServerFactory>& Servers() {
    // Built at the first call, so a registration from another unit's static initialiser does not
    // depend on the order of initialisation.
    static std::map<AnsiString, TComServerFactory> servers; // by lower-case ProgID
    return servers;
}

// The library named by HKEY_CLASSES_ROOT\<progId>\InprocServer32; empty when there is none.
AnsiString ServerLibrary(const AnsiString& progId) {
    if (progId.empty() || progId.find('\\') != AnsiString::npos) return {}; // a name, not a key path
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly("\\" + progId + "\\InprocServer32")) return {};
    const TRegDataType type = reg.GetDataType("");
    // A value of any other type counts as no library, which the caller reports as "Invalid class
    // string".
    return type == rdString || type == rdExpandString ? reg.ReadString("") : AnsiString();
}

// Loaded once and never unloaded: objects, and objects they hand out, may live anywhere.
TKrCreateObject ServerFactory(const AnsiString& library, const AnsiString& progId) {
    static std::map<AnsiString, TKrCreateObject> loaded;
    auto found = loaded.find(library);
    // The key is the library, not the ProgID: one library may serve several classes, and here
    // progId only fills the error texts.
    if (found != loaded.end()) return found->second;

    HMODULE module = LoadLibrary(library);
    if (!module)
        throw EOleSysError("Cannot load the server library '" + library + "' of class '" + progId +
                               "': " + GetLastErrorText(),
                           CO_E_DLLNOTFOUND);
    auto factory = reinterpret_cast<TKrCreateObject>(GetProcAddress(module, "KrCreateObject"));
    if (!factory) {
        // Nothing was cached for this library, so the module is let go and a later call starts
        // over.
        FreeLibrary(module);
        throw EOleSysError("The server library '" + library + "' of class '" + progId +
                               "' does not export KrCreateObject",
                           CO_E_ERRORINDLL);
    }
    return loaded[library] = factory;
}

IDispatch* CreateFromLibrary(const AnsiString& progId) {
    const AnsiString library = ServerLibrary(progId);
    if (library.empty()) throw EOleSysError("Invalid class string", CO_E_CLASSSTRING);
    return ServerFactory(library, progId)(progId.c_str());
}

} // namespace

void RegisterComServer(const AnsiString& progId, TComServerFactory factory) {
    Servers()[LowerCase(progId)] = std::move(factory);
}

void UnregisterComServer(const AnsiString& progId) {
    Servers().erase(LowerCase(progId));
}

Variant CreateOleObject(const AnsiString& progId) {
    auto found = Servers().find(LowerCase(progId));
    // A registered factory that returns nullptr ends in the error below; the registry is not tried
    // after it.
    IDispatch* object = found != Servers().end() ? found->second() : CreateFromLibrary(progId);
    if (!object) throw EOleSysError("Class not registered", REGDB_E_CLASSNOTREG);
    // Takes the first reference before anything else uses the object, so it is released if a later
    // step throws.
    Variant result(object);
    // A shared object handed out again takes the ProgID of the latest creation.
    if (auto* autoObject = dynamic_cast<TAutoObject*>(object)) autoObject->SetProgID(progId);
    return result;
}
