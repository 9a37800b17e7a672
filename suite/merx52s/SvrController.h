#pragma once
// The program server library contract: what a program's server library ("<program>S.DLL")
// exports and what its server controller offers. The option window's RunJobLocally and the
// application server's job runner load such a library and drive it through this header alone.
//
// Layout rules (the contract is the memory layout, not the names), as for the plug-in's controller:
// - Same compiler ABI and the same platform/rtl shared library on both sides (Variant layout and
//   allocator are shared).
// - The table of virtual operations starts with TObject's (the destructor pair, then ClassType),
//   followed by the operations below in exactly this order. Callers use them by position: the
//   error text is the third, the run operation the fourth. Never reorder, insert or remove one;
//   new operations go at the end.
// Ownership: GetSvrController hands over a new controller; the caller deletes it (the virtual
// destructor runs inside the library) before it unloads the library.
// Errors: a controller reports a failed run by Run's result and its error text; a caller must
// still treat an exception out of any operation as a failed run.
#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

class TSvrController : public TObject {
    KR_CLASS(TSvrController, TObject)
public:
    // 1: the library's version text.
    virtual void GetVersion(WideString& version) = 0;
    // 2: settings for the runs that follow, an array of [name, value] pairs (texts as wide or
    // ANSI strings). Names a library does not know are ignored; without settings a library reads
    // the server configuration itself.
    virtual void SetEnvironment(const Variant& settings) = 0;
    // 3: the error text of the last run; empty after a run that went well.
    virtual WideString GetErrorText() = 0;
    // 4: runs one request (the request arrays of kind "B" and of the other kinds). 0 when the run
    // went well, -1 when it failed (GetErrorText says why).
    virtual int Run(const Variant& request) = 0;
    // 5: what the last run produced: an array of [kind, path] pairs, kind 1 report file, 2 web page,
    // 4 printed (path: the file handed to the printer), then any notes as [0, text].
    virtual void GetOutputs(Variant& outputs) = 0;
};

// The library's export, found by this name.
extern "C" TSvrController* GetSvrController();
using TGetSvrController = TSvrController* (*)();
inline constexpr const char* GetSvrControllerName = "GetSvrController";

// Indexes into the request array of a kind other than "B" (twelve elements, from 0).
enum TSvrRequestIndex : int {
    srJobNo = 0,
    srExtName = 1,
    srCompanyID = 2,
    srUserID = 3,
    srDbName = 4,
    srValues = 5,
    srMode = 6,
    srProgramKind = 7,
    srRunNo = 8,
    srProductID = 9,
    srInConditionFill = 10,
    srUICodePage = 11,
    srRequestCount = 12,
};
// Indexes into the request array of kind "B" (seven elements).
enum TSvrBatchRequestIndex : int {
    sbJobNo = 0,
    sbCompanyID = 1,
    sbUserID = 2,
    sbValues = 3,
    sbDbName = 4,
    sbRunNo = 5,
    sbProductID = 6,
    sbRequestCount = 7,
};
