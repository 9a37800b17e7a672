#pragma once
// TfrmNotify: the recipients of a job's completion notice, picked from the suite's users through the
// lookup window of the job form that owns the dialog (its LookupData) or from the Portal's users.
// The list travels as the recipient-list XML text.
#include "Edition.h"
#include "framework/KRForm.h"
#include "platform/vcl/AlignGrid.h"
#include "platform/vcl/Buttons.h"

class TfrmNotify : public TKRForm {
    KR_CLASS(TfrmNotify, TKRForm)
public:
    explicit TfrmNotify(TComponent* owner) : TKRForm(owner) {}
    // The Portal values are in place before the form's creation handler runs.
    TfrmNotify(TComponent* owner, const AnsiString& portalEnabled, const AnsiString& portalAddress)
        : TKRForm(owner), PortalEnabled(portalEnabled), PortalAddress(portalAddress) {}

    TStringAlignGrid* grReceive = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TLabel* lblHint = nullptr;     // hidden: the hint of column 0
    TComboBox* cboTypes = nullptr; // hidden: the type entries

    AnsiString PortalEnabled;
    AnsiString PortalAddress;
    // The list built by OK: "N" or the XML text.
    AnsiString ResultList;

    // Portal users are offered when PortalEnabled is "Y" and there is an address.
    bool PortalMode() const { return PortalEnabled == "Y" && !PortalAddress.empty(); }
    // The one entry of the type column in this mode.
    AnsiString TypeEntry() const;

    // Fills the grid from a list; text that is not XML gives one empty row.
    void LoadList(const AnsiString& list);
    // The list of the grid's rows whose number is not empty.
    AnsiString BuildList() const;
    // Picks a recipient for the row from the lookup window or the Portal.
    void PickRecipient(int row);
    // The Portal's answer to "PORTAL.getAllUser", or the empty text after showing why not.
    AnsiString PortalUserQuery();
    // The request text of that query.
    AnsiString PortalRequest() const;

    void FormCreate(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void grReceiveKeyDown(TObject* sender, Word& key, TShiftState shift);
    void grReceiveShowHintCell(TObject* sender, int col, int row, AnsiString& hint);
    void grReceiveEditButtonClick(TObject* sender);
    void BitBtn1Click(TObject* sender);

private:
    void ClearRow(int row);
    void DeleteRow(int row);
};

// The recipient dialog: the new list after OK, the given one after Cancel. 9.0 only.
template <class T = void>
requires KrEdition90 AnsiString ShowRecipientDialog(TComponent* owner, const AnsiString& list,
                                                    const AnsiString& portalEnabled,
                                                    const AnsiString& portalAddress);

namespace kr_jobs {
AnsiString ShowRecipientDialog(TComponent* owner, const AnsiString& list, const AnsiString& portalEnabled,
                               const AnsiString& portalAddress);
}

template <class T>
requires KrEdition90 AnsiString ShowRecipientDialog(TComponent* owner, const AnsiString& list,
                                                    const AnsiString& portalEnabled,
                                                    const AnsiString& portalAddress) {
    return kr_jobs::ShowRecipientDialog(owner, list, portalEnabled, portalAddress);
}
