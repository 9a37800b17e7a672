/*
 * Shows a list of users in a two-column grid and hands back the row chosen. PickPortalUser drives
 * it: SetUsers fills the grid before the dialog is shown, FormCloseQuery keeps the current row as
 * it closes, and ChosenUser is read before the form is freed.
 */
#include "jobs/PortalUser.h"

#include "Edition.h"
#include "platform/rtl/ScopeGuard.h"

// The 7.0 edition has no such dialog.
KR_PUBLISH_IF(KrEdition90, TfrmPortalUser, KR_FIELD(TfrmPortalUser, grUser),
              KR_FIELD(TfrmPortalUser, BitBtn1), KR_FIELD(TfrmPortalUser, BitBtn2),
              KR_METHOD(TfrmPortalUser, FormCloseQuery));

namespace {

AnsiString Element(const Variant& array, int offset) {
    // Anything but a one-dimensional array, or an offset past its end, reads as the empty text, so
    // a short user entry gives a blank cell.
    if (!VarIsArray(array) || array.DimCount() != 1) return AnsiString();
    int index = array.LowBound() + offset;
    return index <= array.HighBound() ? VarToStr(array[index]) : AnsiString();
}
} // namespace

void TfrmPortalUser::SetUsers(const Variant& users) {
    // Bounds 0 to 2 give 3 users and 4 grid rows; no array gives 0 users but still a header and
    // one blank row.
    const int count = VarIsArray(users) ? users.HighBound() - users.LowBound() + 1 : 0;
    grUser->SetRowCount(std::max(count, 1) + 1);
    grUser->SetColWidths(0, 154);
    grUser->SetColWidths(1, 143);
    // The form's texts were converted when it was created; these come later.
    grUser->SetCells(0, 0, VarToStr(KrConverter->NativeToUI("用户编号")));
    grUser->SetCells(1, 0, VarToStr(KrConverter->NativeToUI("用户名称")));
    for (int i = 0; i < count; ++i) {
        const Variant& user = users[users.LowBound() + i];
        grUser->SetCells(0, i + 1, Element(user, 0));
        grUser->SetCells(1, i + 1, Element(user, 1));
    }
    // Puts the selection on the first user, so OK without moving takes that one.
    grUser->SetRow(1);
}

// Runs on Cancel too, where PickPortalUser ignores the stored pair. An empty list yields two empty
// texts.
void TfrmPortalUser::FormCloseQuery(TObject*, bool&) {
    const int row = grUser->Row();
    FChosenUser = VarArrayOf({grUser->Cells(0, row), grUser->Cells(1, row)});
}

bool kr_jobs::PickPortalUser(TComponent* owner, const Variant& users, Variant& chosen) {
    auto* form = NewComponent<TfrmPortalUser>(owner);
    TScopeExit release([&] { form->Free(); });
    form->SetUsers(users);
    const bool ok = form->ShowModal() == mrOk;
    // ChosenUser refers to a field of the form, so the value is copied out before release frees
    // the form.
    chosen = ok ? form->ChosenUser() : Variant(AnsiString());
    return ok;
}
