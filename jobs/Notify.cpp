/*
 * Edits the recipients of a notice as grid rows and carries them to and from an XML text.
 * ShowRecipientDialog runs the cycle: LoadList spreads the given list over the rows, the user
 * changes them, and OK has BuildList store the new text in ResultList before the modal loop ends.
 * PickRecipient, reached by F2 or by the button in column 0, fills one row from the owner's lookup
 * window or from the Portal's web service. The column numbers 0 to 7 are the contract between
 * these steps: number, name, mobile, mail, type, then three flags.
 */
#include "jobs/Notify.h"

#include "framework/BaseGene.h"
#include "jobs/PortalUser.h"
#include "jobs/WebService.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

// The 7.0 edition has no such dialog.
KR_PUBLISH_IF(KrEdition90, TfrmNotify, KR_FIELD(TfrmNotify, grReceive), KR_FIELD(TfrmNotify, BitBtn1),
              KR_FIELD(TfrmNotify, BitBtn2), KR_FIELD(TfrmNotify, lblHint), KR_FIELD(TfrmNotify, cboTypes),
              KR_METHOD(TfrmNotify, FormCreate), KR_METHOD(TfrmNotify, FormKeyDown),
              KR_METHOD(TfrmNotify, grReceiveKeyDown), KR_METHOD(TfrmNotify, grReceiveShowHintCell),
              KR_METHOD(TfrmNotify, grReceiveEditButtonClick), KR_METHOD(TfrmNotify, BitBtn1Click));

namespace {

// The three tables share the column index, and the methods address columns by literal number, so a
// moved or added column means changing the tables, LoadList, BuildList and PickRecipient together.
constexpr int kColumns = 8;
constexpr int kWidths[kColumns] = {47, 50, 80, 133, 68, 33, 32, 32};
const char* const kHeaders[kColumns] = {"收件人", "姓名", "手机号码", "邮箱地址",
                                        "类型",   "消息", "短信",     "邮件"};
constexpr TCellEditor kEditors[kColumns] = {ceEditButton, ceText,     ceText,     ceText,
                                            cePickList,   ceTwoState, ceTwoState, ceTwoState};

// The element of a one-dimensional array at offset from its low bound; Unassigned outside it.
Variant ElementAt(const Variant& array, int offset) {
    // The low bound is added because a variant array need not start at 0: with bounds 1 to 4,
    // offset 0 reads index 1 and offset 4 gives 5, past the end, so Unassigned.
    if (!VarIsArray(array) || array.DimCount() != 1) return Variant();
    const int index = array.LowBound() + offset;
    return index <= array.HighBound() ? array[index] : Variant();
}

// An attribute value between double quotes, with what would end it escaped.
AnsiString Quoted(const AnsiString& value) {
    AnsiString out = "\"";
    // Each source character is looked at once, so the ampersand of an escape is not escaped again:
    // A&B becomes "A&amp;B" with its quotes. Working byte by byte does not split double-byte GBK
    // or Big5 characters, as their trail bytes start at 0x40, above all four characters escaped
    // here.
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

const AnsiString kPortalError = "Call portal webservice error! ";
} // namespace

void TfrmNotify::FormCreate(TObject* sender) {
    TKRForm::FormCreate(sender);
    TStringList types;
    types.Add(TypeEntry());
    for (int col = 0; col < kColumns; ++col) {
        grReceive->SetColWidths(col, kWidths[col]);
        grReceive->SetEditorCol(col, kEditors[col]);
    }
    // The type list goes into the grid before ConvertForm, while the header row is written after
    // it, from the resource texts.
    grReceive->SetListCol(4, &types);
    // LoadList writes "Y" into the flag columns and BuildList compares with "Y", so these two
    // texts have to stay in step with both.
    grReceive->SetCheckedText("Y");
    grReceive->SetUncheckedText("N");
    ConvertForm();
    for (int col = 0; col < kColumns; ++col) {
        AnsiString text;
        // The key is built from column and row: column 3 of the header row asks for "Cells30".
        GetResString("TfrmNotify", "Cells" + IntToStr(col) + "0", kHeaders[col], true, text);
        grReceive->SetCells(col, 0, text);
    }
}

// Entry 1 belongs to Portal mode and entry 0 to the lookup window; a list too short for the index
// gives the empty text, which leaves the type cell blank.
AnsiString TfrmNotify::TypeEntry() const {
    // The entries as the form holds them (converted and localised with it).
    const int index = PortalMode() ? 1 : 0;
    return index < cboTypes->Items()->Count() ? cboTypes->Items()->Strings(index) : AnsiString();
}

void TfrmNotify::ClearRow(int row) {
    for (int col = 0; col < kColumns; ++col)
        grReceive->SetCells(col, row, AnsiString());
}

// Moves the rows below up by one and drops the last. With data rows 1 to 3, deleting row 2 copies
// row 3 over it and sets the row count from 4 to 3. Row 0 is the header and is refused.
void TfrmNotify::DeleteRow(int row) {
    const int last = grReceive->RowCount() - 1;
    if (row < 1 || row > last) return;
    for (int r = row; r < last; ++r)
        for (int col = 0; col < kColumns; ++col)
            grReceive->SetCells(col, r, grReceive->Cells(col, r + 1));
    // The only data row is emptied instead of removed, so the grid keeps one row to type in, as
    // LoadList also arranges.
    if (last > 1)
        grReceive->SetRowCount(last);
    else
        ClearRow(1);
}

void TfrmNotify::LoadList(const AnsiString& list) {
    TXMLDocument doc = kr_jobs::LoadXmlText(list);
    // One empty data row is set up before the root is examined, so the list "N", which is not XML,
    // ends here with a usable grid.
    grReceive->SetRowCount(2);
    ClearRow(1);
    TXMLNode root = doc.DocumentElement();
    if (!root) return;
    const int children = root.ChildNodes().Length();
    // One row for each child node plus the header, and at least one data row when the root has no
    // children.
    grReceive->SetRowCount(std::max(children, 1) + 1);
    const std::vector<TXMLNode> elements = NumberedChildElements(root, u"R", children);
    // Row i takes the element at i - 1. A null element leaves its row cleared, and BuildList later
    // skips that row because its number is empty.
    for (int i = 1; i <= children; ++i) {
        ClearRow(i);
        const TXMLNode& element = elements[i - 1];
        if (!element) continue;
        grReceive->SetCells(0, i, kr_jobs::GetAttributeText(element, "ID"));
        grReceive->SetCells(1, i, kr_jobs::GetAttributeText(element, "Name"));
        if (element.HasAttribute(u"Mob"))
            grReceive->SetCells(2, i, kr_jobs::GetAttributeText(element, "Mob"));
        if (element.HasAttribute(u"Mail"))
            grReceive->SetCells(3, i, kr_jobs::GetAttributeText(element, "Mail"));
        if (element.HasAttribute(u"Type")) {
            // Only the first char is compared, because that is all BuildList stores. The cell then
            // shows the full entry of the current mode; a type with another initial leaves it
            // blank.
            const AnsiString type = kr_jobs::GetAttributeText(element, "Type");
            const AnsiString entry = TypeEntry();
            if (!type.empty() && !entry.empty() && entry[0] == type[0]) grReceive->SetCells(4, i, entry);
        }
        // The three flags are letters by position: "YNY" ticks columns 5 and 7. A shorter text
        // leaves the remaining cells blank, which BuildList writes as "N".
        const AnsiString msg = kr_jobs::GetAttributeText(element, "Msg");
        for (int k = 0; k < 3; ++k)
            if (k < static_cast<int>(msg.size()) && msg[k] == 'Y') grReceive->SetCells(5 + k, i, "Y");
    }
}

// The reverse of LoadList. Rows without a number are skipped and the others numbered without gaps,
// so grid rows 1 and 3 become R1 and R2. LoadList depends on that numbering to find them again.
AnsiString TfrmNotify::BuildList() const {
    TXMLDocument doc;
    TXMLNode root = kr_jobs::FindOrAddElement(doc.Node(), "Root", true);
    int count = 0;
    for (int row = 1; row < grReceive->RowCount(); ++row) {
        if (grReceive->Cells(0, row).empty()) continue;
        TXMLNode element =
            root.AppendChild(doc.CreateElement(u"R" + MultiByteToWideChar(CP_ACP, IntToStr(++count))));
        kr_jobs::SetAttributeText(element, "ID", grReceive->Cells(0, row));
        kr_jobs::SetAttributeText(element, "Name", grReceive->Cells(1, row));
        if (!grReceive->Cells(2, row).empty())
            kr_jobs::SetAttributeText(element, "Mob", grReceive->Cells(2, row));
        if (!grReceive->Cells(3, row).empty())
            kr_jobs::SetAttributeText(element, "Mail", grReceive->Cells(3, row));
        const AnsiString type = grReceive->Cells(4, row);
        // One char is enough, since LoadList restores the whole entry from it.
        if (!type.empty()) kr_jobs::SetAttributeText(element, "Type", type.substr(0, 1));
        AnsiString msg;
        for (int col = 5; col <= 7; ++col)
            msg += grReceive->Cells(col, row) == "Y" ? 'Y' : 'N';
        kr_jobs::SetAttributeText(element, "Msg", msg);
    }
    // With no recipient the list is the plain text "N" and the document built so far is dropped.
    if (count == 0) return "N";
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + root.XmlA();
}

// ResultList has to be filled before the modal result ends ShowModal, because ShowRecipientDialog
// reads it right after mrOk.
void TfrmNotify::BitBtn1Click(TObject*) {
    ResultList = BuildList();
    SetModalResult(mrOk);
}

void TfrmNotify::FormKeyDown(TObject*, Word& key, TShiftState) {
    // F2 does the same as the edit button of column 0. Clearing the key keeps the grid from
    // handling it as well.
    if (key == VK_F2 && ActiveControl() == grReceive && grReceive->Col() == 0) {
        key = 0;
        PickRecipient(grReceive->Row());
    }
}

void TfrmNotify::grReceiveKeyDown(TObject*, Word& key, TShiftState shift) {
    // Only a plain Down on the last row appends a row; the key is left set so that the grid still
    // performs the move. Ctrl+Delete is cleared instead, as DeleteRow has done all the work.
    if (key == VK_DOWN && shift.Empty() && grReceive->Row() == grReceive->RowCount() - 1) {
        grReceive->SetRowCount(grReceive->RowCount() + 1); // the grid then moves down to it
    } else if (key == VK_DELETE && shift == TShiftState{ssCtrl}) {
        DeleteRow(grReceive->Row());
        key = 0;
    }
}

void TfrmNotify::grReceiveShowHintCell(TObject*, int col, int, AnsiString& hint) {
    if (col == 0) hint = lblHint->Caption();
}

void TfrmNotify::grReceiveEditButtonClick(TObject*) {
    if (grReceive->Col() == 0) PickRecipient(grReceive->Row());
}

// Both sources end the same way: a pick fills the row, sets the type entry of the current mode and
// ticks the first flag. Each early return comes before the first cell is written, so a cancelled
// or failed pick leaves the row untouched.
void TfrmNotify::PickRecipient(int row) {
    if (row < 1 || row >= grReceive->RowCount()) return;
    if (PortalEnabled != "Y") {
        // The lookup lives in the job form, so a dialog with another kind of owner has nothing to
        // look up with.
        auto* lookup = dynamic_cast<TfrmBaseGene*>(Owner());
        if (!lookup) return;
        Variant rows;
        lookup->LookupData("KRVMA", "04", Variant(), grReceive->Cells(0, row), false, rows);
        const Variant first = ElementAt(rows, 0);
        if (!VarIsArray(first)) return; // nothing chosen: the row stays as it was
        // The first four values of the chosen record match grid columns 0 to 3 in order; a value
        // that is missing blanks its cell.
        for (int col = 0; col < 4; ++col) {
            const Variant value = ElementAt(first, col);
            grReceive->SetCells(col, row, VarIsEmpty(value) ? AnsiString() : VarToStr(value));
        }
    } else {
        // An empty text means there was no address, no answer, or an error already shown to the
        // user, so nothing more is said here.
        const AnsiString answer = PortalUserQuery();
        if (answer.empty()) return;
        TXMLDocument doc = kr_jobs::LoadWebAnswer(answer);
        std::vector<Variant> users;
        // A record counts only when it has both an Id and a Name field; the pair becomes the
        // (number, name) array that PickPortalUser expects.
        for (const TXMLNode& record : doc.SelectNodes(u"//Record")) {
            TXMLNode id = record.SelectSingleNode(u"Field[@name='Id']");
            TXMLNode name = record.SelectSingleNode(u"Field[@name='Name']");
            if (id && name)
                users.push_back(VarArrayOf(
                    {kr_jobs::GetAttributeText(id, "value"), kr_jobs::GetAttributeText(name, "value")}));
        }
        Variant chosen;
        if (!kr_jobs::PickPortalUser(this, users.empty() ? Variant() : VarArrayOf(users), chosen)) return;
        if (VarToStr(ElementAt(chosen, 0)).empty()) return; // an empty list offers nobody
        grReceive->SetCells(0, row, VarToStr(ElementAt(chosen, 0)));
        grReceive->SetCells(1, row, VarToStr(ElementAt(chosen, 1)));
    }
    grReceive->SetCells(4, row, TypeEntry());
    grReceive->SetCells(5, row, "Y");
}

AnsiString TfrmNotify::PortalRequest() const {
    auto* owner = dynamic_cast<TfrmBaseGene*>(Owner());
    const AnsiString user = owner ? owner->UserID() : AnsiString();
    const AnsiString company = owner ? owner->CompanyID() : AnsiString();
    const AnsiString& codePage = SystemCodePage();
    // Code page 936 gives zh_CN and 950 gives zh_TW; the last value serves for the rest.
    const AnsiString locale = codePage == "936" ? "zh_CN" : codePage == "950" ? "zh_TW" : "ch_US";
    // Quoted supplies the quotation marks around user and company, so the literals before them end
    // at the equals sign.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<Request>   <Access>     "
           "<Authentication user=" +
           Quoted(user) +
           " password=\"\"/>     "
           "<Connection application=\"NORVA\" source=\"\"/>     "
           "<Organization name=" +
           Quoted(company) +
           "/>     "
           "<Locale language=\"" +
           locale +
           "\"/>   "
           "</Access>   "
           "<RequestContent/> "
           "</Request>";
}

// The answer is parsed here just to check its status; the text itself is returned and
// PickRecipient parses it again for the records. A missing address or an empty answer is passed on
// without a message.
AnsiString TfrmNotify::PortalUserQuery() {
    if (PortalAddress.empty()) return AnsiString();
    AnsiString answer;
    try {
        answer = kr_jobs::WebServiceCall(PortalAddress, "PORTAL.getAllUser", PortalRequest());
    } catch (const Exception& e) {
        ShowMessage(kPortalError + e.Message() + "\n\rResult:" + answer);
        return AnsiString();
    }
    if (answer.empty()) return AnsiString();
    TXMLDocument doc = kr_jobs::LoadWebAnswer(answer);
    TXMLNode status = doc.SelectSingleNode(u"//Status[@code]");
    // An answer without a Status element that carries a code is treated as a failure too; only
    // code "0" passes.
    if (!status || kr_jobs::GetAttributeText(status, "code") != "0") {
        TXMLNode described = doc.SelectSingleNode(u"//Status[@Description]");
        ShowMessage(kPortalError + "\n\r" +
                    (described ? kr_jobs::GetAttributeText(described, "Description") : AnsiString()));
        return AnsiString();
    }
    return answer;
}

AnsiString kr_jobs::ShowRecipientDialog(TComponent* owner, const AnsiString& list,
                                        const AnsiString& portalEnabled, const AnsiString& portalAddress) {
    auto* form = new TfrmNotify(owner, portalEnabled, portalAddress);
    // Frees the form on each way out, also when loading the list or showing the dialog raises.
    TScopeExit release([&] { form->Free(); });
    // The constructor has stored the Portal values by now, which FormCreate needs to choose the
    // type entry. LoadList follows because it compares against that entry as the created form
    // holds it.
    form->AfterConstruction();
    form->LoadList(list);
    return form->ShowModal() == mrOk ? form->ResultList : list;
}
