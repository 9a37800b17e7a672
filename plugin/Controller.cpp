#include "plugin/Controller.h"

#include <utility>

#include "platform/rtl/FileStamp.h"
#include "platform/win/CodePage.h"
#include "platform/win/Modules.h"

TDLLControllerClass DLLControllerClass = nullptr;
TClass frmBaseGeneClass = nullptr;

void InitializeControllerUnit() {
    static const bool done = (DLLControllerClass = NewController<TDLLRPCtrller>, true);
    (void)done;
}

namespace {
const bool ControllerUnitInitialized = (InitializeControllerUnit(), true);
} // namespace

TDLLBaseController* GetController() {
    if (!DLLControllerClass)
        throw Exception("KRV DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    return DLLControllerClass();
}

// ---- TDLLBaseController ---------------------------------------------------------------------

void TDLLBaseController::DoFormCreated() {
    Notify(ncFormCreated);
}
void TDLLBaseController::DoFormShow(TObject*) {
    Notify(ncFormShow);
}
void TDLLBaseController::DoFormHide(TObject*) {
    Notify(ncFormHide);
}
void TDLLBaseController::DoFormDestroy(TObject*) {
    Notify(ncFormDestroy);
}
void TDLLBaseController::DoFormReserved() {
    Notify(ncFormReserved);
}
void TDLLBaseController::ReservedOperation() {}

void TDLLBaseController::Notify(int code) {
    OnNotify(code, this);
}

// ---- TDLLRPCtrller --------------------------------------------------------------------------

TDLLRPCtrller::~TDLLRPCtrller() {
    if (Form) CloseForm();
}

void TDLLRPCtrller::GetVersion(WideString& version) {
    if (Form) version = MultiByteToWideChar(CP_ACP, Form->VersionStamp());
}

LongBool TDLLRPCtrller::GetFormVisible() {
    return Form && Form->Visible() ? LongTrue : 0;
}

// A window's opening and showing ask of the registry file, the configuration, the language packages
// and the pictures many times over: within one call each file's status is taken once, and the next
// call sees what changed. A call made while another runs (from a message box's loop) is a next call.
void TDLLRPCtrller::SetFormVisible(WordBool value) {
    if (!Form) return;
    const TStampBatch batch(TStampBatch::Own);
    Form->SetVisible(value != 0);
    if (value == 0) return;
    if (Form->WindowState() == wsMinimized) Form->SetWindowState(wsNormal);
    SetForegroundWindow(Form->Handle());
}

HWND TDLLRPCtrller::GetFormHandle() {
    return Form ? Form->Handle() : 0;
}

int TDLLRPCtrller::OpenForm(const Variant& params) {
    const TStampBatch batch(TStampBatch::Own);
    if (!Form) {
        if (!frmBaseGeneClass)
            throw Exception("KRV DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
        TComponent* window = CreateComponent(frmBaseGeneClass, nullptr);
        Form = dynamic_cast<TfrmBaseGene*>(window);
        if (!Form) {
            window->Free();
            throw Exception("KRV DLL Internal Error :\r\"frmBaseGeneClass\" is not a TfrmBaseGene");
        }
        // The library's file does not move while it is loaded.
        static const AnsiString modulePath = ThisModuleFileName();
        Form->SetModulePath(modulePath);
        Form->SetManager(ManagerObject);
        DoFormCreated();
        SavedOnShow = Form->OnShow();
        SavedOnHide = Form->OnHide();
        SavedOnDestroy = Form->OnDestroy();
        Form->SetOnShow(TNotifyEvent::Bind<&TDLLRPCtrller::DoFormShow>(this));
        Form->SetOnHide(TNotifyEvent::Bind<&TDLLRPCtrller::DoFormHide>(this));
        Form->SetOnDestroy(TNotifyEvent::Bind<&TDLLRPCtrller::DoFormDestroy>(this));
    }
    return Form->InitFromLaunchParams(params) ? 0 : -1;
}

int TDLLRPCtrller::RunRequest(const Variant& params) {
    if (!Form || params.IsNull() || !params.IsArray()) return -1;
    try {
        Form->ApplyRunRequest(VarArrayOf({true, params[1]}));
    } catch (...) {
        return -1;
    }
    return 0;
}

int TDLLRPCtrller::HostMessage(int msgType, std::int32_t, const Variant& data) {
    if (!Form || (msgType != hmRunRequestA && msgType != hmRunRequestB)) return -1;
    try {
        Form->ApplyRunRequest(VarArrayOf({false, data}));
    } catch (...) {
        return -1;
    }
    return 0;
}

void TDLLRPCtrller::ShowFormModal(Variant& modalResult) {
    modalResult = Form ? Form->ShowModal() : mrCancel;
}

void TDLLRPCtrller::CloseForm() {
    if (Form && !Form->ComponentState().Contains(csDestroying)) Form->Free();
}

int TDLLRPCtrller::GetResults(Variant& results) {
    if (!Form) return -1;
    results = VarArrayOf({Form->UserID(), Form->CompanyID(), Form->ProgramCode(), Form->ProgramName()});
    return 0;
}

bool TDLLRPCtrller::FormIsFree() {
    return Form == nullptr;
}

void TDLLRPCtrller::DoFormShow(TObject* sender) {
    SavedOnShow(sender);
    TDLLBaseController::DoFormShow(sender);
}

void TDLLRPCtrller::DoFormHide(TObject* sender) {
    SavedOnHide(sender);
    TDLLBaseController::DoFormHide(sender);
}

void TDLLRPCtrller::DoFormDestroy(TObject* sender) {
    // Form is nil before the host hears of it: the host may delete this controller in its
    // handler, so nothing here touches the controller once Notify has been called.
    if (TfrmBaseGene* form = std::exchange(Form, nullptr)) {
        ResultCode = form->JobResultCode();
        ResultValue = form->JobResultValue();
        SavedOnDestroy(sender);
    }
    TDLLBaseController::DoFormDestroy(sender);
}
