#pragma once
// The controller as the host sees it: the one header the host and MERX52C.dll share.
//
// Layout rules a host must follow (the contract is the memory layout, not the names):
// - Same compiler ABI as the library (GCC, Itanium C++ ABI, the same libstdc++), and the same
//   platform/rtl shared library, whose Variant layout and allocator both sides use.
// - The table of virtual operations starts with TObject's (the destructor pair, then ClassType),
//   followed by the eighteen operations below in exactly this order. Never reorder, insert or
//   remove one: the host calls them by position.
// - The public fields follow the object's table pointer in this order: ManagerObject (Variant),
//   ResultCode (32-bit), ResultValue (Variant), OnNotify (two pointers: Code, then Data).
// - Booleans: GetFormVisible answers 32 bits (0 false, -1 true), SetFormVisible takes 16 bits
//   (0 false, anything else true), FormIsFree answers one byte.
// Ownership: GetController hands over a new controller that the host deletes (the virtual
// destructor runs inside the library) before it unloads the library. Variants passed in stay the
// host's; Variants and wide strings written to out arguments or fields are the host's afterwards.
// The controller owns its window. Notification 304 comes once the window has left the controller
// (FormIsFree is true; ResultCode and ResultValue hold its final result): the handler may delete
// the controller. Errors: GetController and OpenForm raise Exception (from platform/rtl) when the
// library was not set up; the other operations answer by result.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/rtl/Event.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Messages.h"
#include "runtime/JobResult.h"

using LongBool = std::int32_t;
using WordBool = std::int16_t;
constexpr LongBool LongTrue = -1;

class TDLLBaseController;

// Code is void (*)(void* data, int code, TDLLBaseController* controller); Data is passed first.
using TControllerNotifyEvent = TEvent<int, TDLLBaseController*>;

// Notification codes.
enum : int {
    ncFormCreated = 256,
    ncFormShow = 272,
    ncFormHide = 288,
    ncFormDestroy = 304,
    ncFormReserved = 320,
};

// The host message types the window takes (HostMessage); both hand their data to the window's
// run request. Any other type is refused.
enum : int {
    hmRunRequestA = 5,
    hmRunRequestB = 9,
};

class TDLLBaseController : public TObject {
    KR_CLASS(TDLLBaseController, TObject)
public:
    Variant ManagerObject;       // the host's work-center manager, assigned before OpenForm
    std::int32_t ResultCode = jrNone; // the window's job result when it was destroyed (TJobResultCode)
    Variant ResultValue;         // the server's answer to the job; Unassigned when none
    TControllerNotifyEvent OnNotify;

    // 1-11: implemented by the controller class of the library.
    virtual void GetVersion(WideString& version) = 0;
    virtual LongBool GetFormVisible() = 0;
    virtual void SetFormVisible(WordBool value) = 0;
    virtual HWND GetFormHandle() = 0;
    virtual int OpenForm(const Variant& params) = 0; // 0 success, -1 failure
    virtual int RunRequest(const Variant& params) = 0;
    virtual int HostMessage(int msgType, std::int32_t unused, const Variant& data) = 0;
    virtual void ShowFormModal(Variant& modalResult) = 0;
    virtual void CloseForm() = 0;
    virtual int GetResults(Variant& results) = 0; // [UserID, CompanyID, ProgramCode, ProgramName]
    virtual bool FormIsFree() = 0;
    // 12-18: notifications through OnNotify.
    virtual void DoFormCreated();
    virtual void DoFormShow(TObject* sender);
    virtual void DoFormHide(TObject* sender);
    virtual void DoFormDestroy(TObject* sender);
    virtual void DoFormReserved();
    virtual void Notify(int code);
    virtual void ReservedOperation();
};

static_assert(sizeof(TControllerNotifyEvent) == 2 * sizeof(void*) && std::is_standard_layout_v<TMethod> &&
                  offsetof(TMethod, Code) == 0,
              "OnNotify must stay a plain pair of pointers, Code first");
static_assert(sizeof(bool) == 1 && sizeof(WordBool) == 2 && sizeof(LongBool) == 4);

// The library's only export, found by this name: a new controller. Raises Exception
// "KRV DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible" when the library registered
// no controller class.
extern "C" TDLLBaseController* GetController();
using TGetController = TDLLBaseController* (*)();
inline constexpr const char* GetControllerName = "GetController";
