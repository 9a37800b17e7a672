#pragma once
// The controller unit: the controller class the host drives and the two class references the
// library sets when it is loaded.
#include "framework/BaseGene.h"
#include "plugin/ControllerAbi.h"

// A class reference to a controller class: makes a new instance of it.
using TDLLControllerClass = TDLLBaseController* (*)();
template <class T> TDLLBaseController* NewController() {
    return new T;
}

// Set by this unit's start-up code to TDLLRPCtrller.
extern TDLLControllerClass DLLControllerClass;
// The program's window class, a descendant of TfrmBaseGene registered by name; set by the
// library's main block. Unassigned until then.
extern TClass frmBaseGeneClass;

// Runs this unit's start-up code once; the library's main block calls it before its own.
void InitializeControllerUnit();

class TDLLRPCtrller : public TDLLBaseController {
    KR_CLASS(TDLLRPCtrller, TDLLBaseController)
public:
    TfrmBaseGene* Form = nullptr;
    TNotifyEvent SavedOnShow;
    TNotifyEvent SavedOnHide;
    TNotifyEvent SavedOnDestroy;

    ~TDLLRPCtrller() override;

    void GetVersion(WideString& version) override;
    LongBool GetFormVisible() override;
    void SetFormVisible(WordBool value) override;
    HWND GetFormHandle() override;
    // Raises Exception "KRV DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible" when
    // the library registered no window class.
    int OpenForm(const Variant& params) override;
    int RunRequest(const Variant& params) override;
    int HostMessage(int msgType, std::int32_t unused, const Variant& data) override;
    void ShowFormModal(Variant& modalResult) override;
    void CloseForm() override;
    int GetResults(Variant& results) override;
    bool FormIsFree() override;
    void DoFormShow(TObject* sender) override;
    void DoFormHide(TObject* sender) override;
    // Keeps the window's job result in ResultCode and ResultValue, lets go of the window, then
    // tells the host, which may delete this controller there.
    void DoFormDestroy(TObject* sender) override;
};
