#pragma once
// Late-bound automation: calls by name on Variants holding IDispatch objects, the automation
// errors, and object creation by ProgID.
#include <functional>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

using HRESULT = std::int32_t;

constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);

// A member the object does not have: "Method 'X' not supported by automation object".
KR_EXCEPTION(EOleError, Exception)

class EOleSysError : public EOleError {
    KR_CLASS(EOleSysError, EOleError)
public:
    EOleSysError(AnsiString message, HRESULT errorCode)
        : EOleError(std::move(message)), FErrorCode(errorCode) {}
    HRESULT ErrorCode() const { return FErrorCode; }
    void SetErrorCode(HRESULT value) { FErrorCode = value; }

private:
    HRESULT FErrorCode;
};

// A member that raised: Message() is the server's text, Source() the server's ProgID
// (or class name when it was not created by ProgID).
class EOleException : public EOleSysError {
    KR_CLASS(EOleException, EOleSysError)
public:
    EOleException(AnsiString message, HRESULT errorCode, AnsiString source)
        : EOleSysError(std::move(message), errorCode), FSource(std::move(source)) {}
    const AnsiString& Source() const { return FSource; }
    void SetSource(const AnsiString& value) { FSource = value; }

private:
    AnsiString FSource;
};

// The exception being handled (call only inside a catch block) as the EOleException a client
// sees: an EOleException as it is, an EOleSysError keeping its code, any other error with
// E_UNEXPECTED. Exceptions not derived from std::exception are rethrown unchanged.
EOleException CurrentAsOleException(const AnsiString& source);

// Calls on the automation object that obj holds (through a by-reference cell too). Arguments
// are in call order; pass Variant::ByRef(x) where the member writes an output into x.
// Unassigned, Null, nil or non-dispatch obj raises EVariantError; a missing member EOleError;
// a member that raised EOleException. A method call also reaches a property getter, and a
// property read also reaches a method without arguments, as DISPATCH_METHOD|PROPERTYGET does.
Variant OleCall(const Variant& obj, const AnsiString& name, std::vector<Variant> args = {});
Variant OleGet(const Variant& obj, const AnsiString& name);
void OleSet(const Variant& obj, const AnsiString& name, const Variant& value);

// Makes a new object without taking a reference for the caller (the Variant holding the
// result takes the first one). May return a shared object; nullptr: the ProgID is not served.
using TComServerFactory = std::function<IDispatch*()>;

// In-process classes; ProgIDs are compared without regard to case. Registering a ProgID again
// replaces the earlier factory. Safe to call from static initialisers.
void RegisterComServer(const AnsiString& progId, TComServerFactory factory);
void UnregisterComServer(const AnsiString& progId);

// The in-process registration of progId first, then the library that the registry's
// HKEY_CLASSES_ROOT\<progId>\InprocServer32 default value names, through its export
// KrCreateObject. A ProgID found nowhere raises EOleSysError "Invalid class string"; a library
// that cannot be loaded, lacks the export or does not serve the ProgID raises EOleSysError.
// Libraries loaded here stay loaded for the life of the process, so no object outlives its code.
Variant CreateOleObject(const AnsiString& progId);

// The export of an automation server library; same contract as TComServerFactory.
extern "C" IDispatch* KrCreateObject(const char* progId);
using TKrCreateObject = IDispatch* (*)(const char* progId);
