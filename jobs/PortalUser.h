#pragma once
// TfrmPortalUser: picks one user of the Portal's list.
#include "jobs/KRDialog.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Grids.h"

class TfrmPortalUser : public TfrmKRDialog {
    KR_CLASS(TfrmPortalUser, TfrmKRDialog)
public:
    using TfrmKRDialog::TfrmKRDialog;

    TStringGrid* grUser = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;

    // users: an array of (number, name) arrays; one grid row each after the header.
    void SetUsers(const Variant& users);
    // (number, name) of the current row, taken when the dialog closes.
    const Variant& ChosenUser() const { return FChosenUser; }

    void FormCloseQuery(TObject* sender, bool& canClose);

private:
    Variant FChosenUser;
};

// Shows the users; true and (number, name) in chosen after OK, false and the empty text after Cancel.
namespace kr_jobs {
bool PickPortalUser(TComponent* owner, const Variant& users, Variant& chosen);
}
