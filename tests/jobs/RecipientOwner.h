#pragma once
// A job window that opens the recipient dialog: its user and company from the launch array, and a
// lookup that hands the 19-element request to an F2Window automation object, as the job form does.
#include "framework/BaseGene.h"
#include "jobs/Notify.h"
#include "platform/com/AutoObject.h"

class TfrmRecipientOwner : public TfrmBaseGene {
    KR_CLASS(TfrmRecipientOwner, TfrmBaseGene)
public:
    using TfrmBaseGene::TfrmBaseGene;
    // Takes user and company from the launch array; a test window has no program to run, so the
    // close its initialisation asks for is refused.
    void Launch(const AnsiString& user, const AnsiString& company) {
        SetOnCloseQuery(TCloseQueryEvent::Bind<&TfrmRecipientOwner::RefuseClose>(this));
        InitFromLaunchParams(VarArrayOf({user, company, company, 0, "extra"}));
        Application->ProcessMessages();
    }
    void RefuseClose(TObject*, bool& canClose) { canClose = false; }
    Variant F2Window;
    Variant ManagerObject;
    void LookupData(const AnsiString& table, const AnsiString& code, const Variant& params,
                    const AnsiString& currentText, bool multi, Variant& result) override {
        if (VarIsEmpty(F2Window)) {
            result = Variant();
            return;
        }
        Variant request = VarArrayOf({table, code, params, multi, currentText, CompanyID(), DbName(),
                                      static_cast<int>(Handle()), 1, false, 3, "", "", "", "", true, true,
                                      ManagerObject, UserID()});
        result = OleCall(F2Window, "F2GetData", {request});
    }
};

// Answers F2GetData with the rows it is given and keeps the requests it saw.
class TFakeF2Window : public TAutoObject {
    KR_CLASS(TFakeF2Window, TAutoObject)
public:
    TFakeF2Window() {
        RegisterMethod("F2GetData", [this](TArgs& a) {
            Requests.push_back(a[0]);
            return Answer;
        });
    }
    Variant Answer;
    std::vector<Variant> Requests;
};
