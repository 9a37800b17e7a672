// CtrlProbe.dll: the controller unit with a window class of its own and no main block, so the
// tests decide which class references are set. The window tells the host's manager ("Log") when
// its own handlers run, and sets a job result on OK (1, "J0001") or Cancel (2).
#include "platform/com/ComObj.h"
#include "plugin/Controller.h"

class TfrmProbe : public TfrmBaseGene {
    KR_CLASS(TfrmProbe, TfrmBaseGene)
public:
    using TfrmBaseGene::TfrmBaseGene;

    void AfterConstruction() override {
        TfrmBaseGene::AfterConstruction();
        SetName("frmCtrlProbe"); // its program: CtrlProbe.dll
        FBaseShow = OnShow();
        FBaseHide = OnHide();
        FBaseDestroy = OnDestroy();
        SetOnShow(TNotifyEvent::Bind<&TfrmProbe::ProbeShow>(this));
        SetOnHide(TNotifyEvent::Bind<&TfrmProbe::ProbeHide>(this));
        SetOnDestroy(TNotifyEvent::Bind<&TfrmProbe::ProbeDestroy>(this));
        btnOk->SetOnClick(TNotifyEvent::Bind<&TfrmProbe::ProbeOk>(this));
        btnCancel->SetOnClick(TNotifyEvent::Bind<&TfrmProbe::ProbeCancel>(this));
    }
    bool ApplyRequestValues(const Variant&) override { return true; }
    bool RunCommand(int mode) override {
        Log("command " + std::to_string(mode));
        return true;
    }

private:
    void Log(const AnsiString& text) {
        if (!Manager().IsEmpty()) OleCall(Manager(), "Log", {text});
    }
    void ProbeShow(TObject* sender) {
        FBaseShow(sender);
        Log("own show");
    }
    void ProbeHide(TObject* sender) {
        FBaseHide(sender);
        Log("own hide");
    }
    void ProbeDestroy(TObject* sender) {
        Log("own destroy");
        FBaseDestroy(sender);
    }
    void ProbeOk(TObject*) {
        SetJobResultCode(1);
        SetJobResultValue("J0001");
        Close();
    }
    void ProbeCancel(TObject*) {
        SetJobResultCode(2);
        Close();
    }
    TNotifyEvent FBaseShow, FBaseHide, FBaseDestroy;
};

KR_PUBLISH(TfrmProbe);

extern "C" void SetProbeClasses(bool controllerClass, bool windowClass) {
    DLLControllerClass = controllerClass ? NewController<TDLLRPCtrller> : nullptr;
    frmBaseGeneClass = windowClass ? TfrmProbe::StaticClass() : nullptr;
}
