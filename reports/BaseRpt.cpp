/*
 * Adds report behaviour to the option window: output kinds, date format, footer and sign-off
 * texts, and the commands that run the report. The Fill methods append these choices to the job's
 * environment and condition arrays, each going through the base class first. The click handlers
 * call BuildJob, then register the job with the application server where needed, run it locally
 * and open the result. They share FJobVariant, FProgramKind and GenKinds, while LastCode links the
 * code fields' enter, exit and F2 handling.
 */
#include "reports/BaseRpt.h"

#include <memory>

#include "controls/PropHelpers.h"
#include "framework/Outside.h"
#include "platform/com/ComObj.h"
#include "platform/net/Http.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Shell.h"
#include "runtime/Common.h"

// F and M fix the class name for the list below and are undefined right after it, so that such
// short names cannot clash with later code.
#define F(name) KR_FIELD(TfrmBaseRpt, name)
#define M(name) KR_METHOD(TfrmBaseRpt, name)
KR_PUBLISH(TfrmBaseRpt, F(lblDateType), F(cboDateType), F(grpGenType), F(chkView), F(chkHTML), F(chkDirectPrint),
           F(grpNote), F(lblNoteID), F(lblNote1), F(lblNote2), F(lblNote3), F(edNoteID), F(btnNote), F(edNote1),
           F(edNote2), F(edNote3), F(chkNoteEPPrint), F(grpSignIn), F(lblSignInID), F(lblSignIn1), F(lblSignIn2),
           F(lblSignIn3), F(edSignInID), F(btnSignIn), F(edSignIn1), F(edSignIn2), F(edSignIn3),
           F(chkSignInEPPrint), F(btnQuery), F(btnDesign), F(btnWebDesign), M(FormCreate), M(FormShow),
           M(chkViewClick), M(edNoteIDEnter), M(edNoteIDExit), M(edSignInIDExit), M(btnQueryClick),
           M(btnDesignClick), M(btnWebDesignClick), M(btnPeriodClick));
#undef F
#undef M

namespace {

// Element i (from the low bound) of an array; Unassigned outside it or for a non-array.
Variant Item(const Variant& array, int i) {
    // A by-reference Variant is followed first, so both kinds are read alike. With bounds 1 to 3,
    // i = 2 reads element 3, while i = 3 would be element 4 and gives Unassigned. Only the upper
    // bound is tested, so i must not be negative.
    const Variant& v = array.IsByRef() ? array.Deref() : array;
    if (!v.IsArray() || v.LowBound() + i > v.HighBound()) return Variant();
    return v[v.LowBound() + i];
}

// A missing, Unassigned or Null element reads as an empty string, so callers can take any position
// of a server record without testing its length first.
AnsiString ItemText(const Variant& array, int i) {
    const Variant v = Item(array, i);
    return v.IsEmpty() || v.IsNull() ? AnsiString() : VarToStr(v);
}

// Owns the wait window for one run mode.
struct TWaitWindow {
    // Tied to a scope: the window shows from construction and is freed on whichever return or
    // exception leaves the handler.
    explicit TWaitWindow(TForm* owner) : Window(NewComponent<TfrmRunningWinC>(owner)) { Window->ShowRunning(); }
    ~TWaitWindow() { Window->Free(); }
    TfrmRunningWinC* Window;
};

// The button is disabled while its run mode runs.
struct TRunButton {
    // Enabling in the destructor covers the early returns of the handler as well as its normal
    // end.
    explicit TRunButton(TControl* button) : Button(button) { Button->SetEnabled(false); }
    ~TRunButton() { Button->SetEnabled(true); }
    TControl* Button;
};

} // namespace

// The section name is a literal, so a descendant window calling this looks its keys up under
// TfrmBaseRpt too, not under its own class name.
AnsiString TfrmBaseRpt::RptText(const char* key, const AnsiString& defaultText) {
    AnsiString text;
    GetResString("TfrmBaseRpt", key, defaultText, true, text);
    return text;
}

// ---- Creation and set-up --------------------------------------------------------------------

void TfrmBaseRpt::FormCreate(TObject* sender) {
    TfrmBaseOpt::FormCreate(sender);
    ExtName.clear();
    LastCode.clear();
    if constexpr (KrEdition90) {
        btnWebDesign->SetLeft(btnPeriod->Left() + btnPeriod->Width() + 15);
    } else {
        // The earlier build has no web report.
        btnWebDesign->Free();
        // btnPeriodClick and btnWebDesignClick test this pointer; without the reset they would use
        // a freed control.
        btnWebDesign = nullptr;
    }
}

// Sets the starting values that the launch parameters may then change; the base class goes first
// so that its own settings do not replace these.
void TfrmBaseRpt::InitProgram() {
    TfrmBaseOpt::InitProgram();
    // FillEnvironment writes slots 13 and 14, so this number and those indexes have to be changed
    // together.
    FEnvCount = 14;
    // Leaves room for the three conditions every report has: sign-off, footer and date format, at
    // CondBase() - 3 to CondBase() - 1 past the last index of the base class.
    FCondBase = 4;
    AddConditions(0);
    FProgramKind = "R";
    GenKinds = gkReportFile;
    // Date format codes start at 1 and list positions at 0, so code 1 selects the first entry.
    // FillConditionInfo adds the 1 back.
    cboDateType->SetItemIndex(DateFormatCode() - 1);
    for (TEdit* edit : {edNote1, edNote2, edNote3, edSignIn1, edSignIn2, edSignIn3}) edit->SetMaxLength(255);
    if constexpr (KrEdition90) SetWidth(Width() + 80);
}

// A failure in the report's own set-up is recorded and turned into false, which the controller's
// OpenForm answers as -1. The button states at the end are set whether or not the set-up worked.
bool TfrmBaseRpt::InitFromLaunchParams(const Variant& params) {
    bool done = TfrmBaseOpt::InitFromLaunchParams(params);
    if (done) {
        try {
            LoadNoteDefaults();
            // Kind "F" has three more conditions, for font, font size and printable width. They
            // come before the three common ones, hence FCondBase goes from 4 to 7.
            if (SameText(ProgramKind(), "F")) {
                AddConditions(CondCount() + 3);
                FCondBase += 3;
                btnQuery->SetVisible(false);
            }
            // Keeps the first three formats. Deleting from the end leaves the positions still to
            // be visited unchanged: with five entries, 4 goes first and then 3.
            if (SysInfo("SYS026") == "2") {
                // Republic of China years are not offered.
                for (int i = cboDateType->Items()->Count() - 1; i >= 3; --i) cboDateType->Items()->Delete(i);
                // The selected format may have been among the deleted ones; the first entry then
                // takes its place.
                if (cboDateType->ItemIndex() < 0) cboDateType->SetItemIndex(0);
            }
            // Picks a font by the conversion the user interface runs under; other kinds keep the
            // ReportFont already set.
            switch (UIKind()) {
            case ckNone: ReportFont = "宋体"; break;
            case ckGBToBig5: ReportFont = "MingLiU"; break;
            case ckGBOnBig5: ReportFont = "SimSun"; break;
            default: break;
            }
        } catch (const Exception& e) {
            RecordError(e.Message());
            done = false;
        }
    }
    btnQuery->SetEnabled(LocalServer());
    btnDesign->SetEnabled(LocalServer());
    // Has to follow the SetEnabled calls, since it can only disable btnQuery and they would undo
    // its answer.
    CheckDirectQuery();
    return done;
}

// Asks the server whether this program is barred from direct query: "Y" in element 3 of the record
// disables the button. It never enables it, so callers first set the state they want.
void TfrmBaseRpt::CheckDirectQuery() {
    if constexpr (!KrEdition90) return;
    Variant record;
    if (ValidatorCall("ADMMB", "11", VarArrayOf({UpperCase(ProgramCode())}), record, false) &&
        ItemText(record, 3) == "Y")
        btnQuery->SetEnabled(false);
}

// The record holds the footer in elements 0 to 5 and the sign-off in 6 to 11, both laid out alike:
// code, "Y" when the user may change it, an element not read here, then three lines.
void TfrmBaseRpt::LoadNoteDefaults() {
    // Both start enabled, so when the server has no record for the program the fields stay empty
    // or as they were, but can be edited.
    btnNote->SetEnabled(true);
    btnSignIn->SetEnabled(true);
    Variant record;
    if (ValidatorCall("CMSMT", "01", VarArrayOf({ProgramCode()}), record, false) && !record.IsEmpty() &&
        !record.IsNull()) {
        record = ConvertServerText(record);
        edNoteID->SetText(ItemText(record, 0));
        edNote1->SetText(ItemText(record, 3));
        edNote2->SetText(ItemText(record, 4));
        edNote3->SetText(ItemText(record, 5));
        btnNote->SetEnabled(ItemText(record, 1) == "Y");
        edSignInID->SetText(ItemText(record, 6));
        edSignIn1->SetText(ItemText(record, 9));
        edSignIn2->SetText(ItemText(record, 10));
        edSignIn3->SetText(ItemText(record, 11));
        btnSignIn->SetEnabled(ItemText(record, 7) == "Y");
    }
    // Read-only follows the button: a flag other than "Y" blocks typing as well as the lookup.
    for (TEdit* edit : {edNoteID, edNote1, edNote2, edNote3}) edit->SetReadOnly(!btnNote->Enabled());
    for (TEdit* edit : {edSignInID, edSignIn1, edSignIn2, edSignIn3}) edit->SetReadOnly(!btnSignIn->Enabled());
}

void TfrmBaseRpt::ArrangeSystemPage() {
    TfrmBaseOpt::ArrangeSystemPage();
    // These are minimum sizes: a larger window is left alone, a smaller one grows to hold the
    // groups placed below.
    if (Width() < 585) SetWidth(585);
    if (Height() < 460) SetHeight(460);
    lblToday->SetLeft(8);
    lblToday->SetTop(9);
    edPrintDate->SetBounds(70, 5, 75, edPrintDate->Height());
    edPrintDate->SetTabOrder(0);
    // The button is detached and attached again once the edit has its final bounds; the group
    // helper below and FormShow use the same sequence.
    btnPrintDate->SetF2Control(nullptr);
    btnPrintDate->SetF2Control(edPrintDate);
    lblDateType->SetLeft(224);
    lblDateType->SetTop(9);
    cboDateType->SetLeft(280);
    cboDateType->SetTop(5);
    cboDateType->SetTabOrder(1);
    grpGenTime->SetTop(31);
    grpGenTime->SetWidth(225);
    grpGenTime->SetTabOrder(2);
    grpGenType->SetBounds(242, 31, 146, 62);
    grpGenType->SetTabOrder(3);
    chkView->SetLeft(8);
    chkView->SetTop(13);
    chkHTML->SetLeft(8);
    chkHTML->SetTop(28);
    chkDirectPrint->SetLeft(8);
    chkDirectPrint->SetTop(43);
    chkNotify->SetLeft(241);
    chkNotify->SetTop(120);
    chkNotify->SetTabOrder(4);
    btnNotify->SetLeft(350);
    btnNotify->SetTop(116);
    grpNote->SetBounds(8, 152, 420, 99);
    grpNote->SetTabOrder(5);
    grpSignIn->SetBounds(8, 256, 420, 99);
    grpSignIn->SetTabOrder(6);
    // Lays out both text groups alike: the code on top, then three lines at 34, 54 and 74. Only
    // the top of the check box differs between the two calls.
    auto group = [](TEdit* code, TF2Button* button, TEdit* l1, TEdit* l2, TEdit* l3, TBitCheckBox* every,
                    int everyTop) {
        code->SetBounds(53, 12, 65, code->Height());
        button->SetF2Control(nullptr);
        button->SetF2Control(code);
        int top = 34;
        for (TEdit* line : {l1, l2, l3}) {
            line->SetBounds(53, top, 365, line->Height());
            top += 20;
        }
        every->SetBounds(148, everyTop, 261, every->Height());
    };
    group(edNoteID, btnNote, edNote1, edNote2, edNote3, chkNoteEPPrint, 15);
    group(edSignInID, btnSignIn, edSignIn1, edSignIn2, edSignIn3, chkSignInEPPrint, 16);
}

void TfrmBaseRpt::FormShow(TObject* sender) {
    TfrmBaseOpt::FormShow(sender);
    btnNote->SetF2Control(nullptr);
    btnNote->SetF2Control(edNoteID);
    btnSignIn->SetF2Control(nullptr);
    btnSignIn->SetF2Control(edSignInID);
    if constexpr (KrEdition90) btnWebDesign->SetVisible(SysInfo("SYS181") != "N");
}

// ---- Footer and sign-off ---------------------------------------------------------------------

void TfrmBaseRpt::F2Key(Word key, TWinControl* control) {
    // Only the two code fields are handled here; a key from any other control goes to the base
    // class.
    const bool note = control == edNoteID, signIn = control == edSignInID;
    if (!note && !signIn) {
        TfrmBaseOpt::F2Key(key, control);
        return;
    }
    Variant rows;
    LookupData("CMSMS", "01", VarArrayOf({note ? "1" : "2"}), "", false, rows);
    // Without a chosen row the method leaves the code and its lines as they are.
    if (rows.IsEmpty() || rows.IsNull()) return;
    const Variant row = Item(rows, 0);
    if (row.IsEmpty() || row.IsNull()) return;
    TEdit* code = note ? edNoteID : edSignInID;
    TEdit* lines[] = {note ? edNote1 : edSignIn1, note ? edNote2 : edSignIn2, note ? edNote3 : edSignIn3};
    code->SetText(ItemText(row, 0));
    // A lookup row has its lines in elements 2 to 4, whereas the validation record read by
    // CheckCode has them in 1 to 3.
    for (int i = 0; i < 3; ++i) lines[i]->SetText(ItemText(row, 2 + i));
    // Marks the chosen code as already checked, so the exit handler finds it unchanged and does
    // not clear and fetch the lines again.
    LastCode = code->Text();
}

// LastCode is one variable for both code fields, so it must be taken afresh from the field being
// entered, or the exit check would compare against the other field's code.
void TfrmBaseRpt::edNoteIDEnter(TObject* sender) {
    if (auto* edit = dynamic_cast<TEdit*>(sender)) LastCode = edit->Text();
}

void TfrmBaseRpt::CheckCode(TEdit* code, TEdit* line1, TEdit* line2, TEdit* line3, const char* kind,
                            const char* field) {
    const AnsiString text = code->Text();
    // An unchanged code keeps its lines, including any the user has edited by hand.
    if (text == LastCode) return;
    // Clearing comes before the check, so an emptied or unknown code never stays beside the lines
    // of the previous one. A valid code is put back further down.
    code->SetText("");
    for (TEdit* line : {line1, line2, line3}) line->SetText("");
    if (text.empty()) return;
    Variant record;
    if (ValidatorCall("CMSMS", "01", VarArrayOf({kind, text}), record, false)) {
        record = ConvertServerText(record);
        code->SetText(text);
        line1->SetText(ItemText(record, 1));
        line2->SetText(ItemText(record, 2));
        line3->SetText(ItemText(record, 3));
        return;
    }
    // For an unknown code the message names the field, using the text found under its id, and the
    // focus is sent back there.
    AnsiString name;
    GetMessageText("R", field, name);
    ShowMessageByID("W", "000004", {name});
    FocusWhenPossible(code);
}

// The kind, "1" for the footer and "2" for the sign-off, must match what F2Key passes, or the
// lookup would offer codes that this check looks for under another kind.
void TfrmBaseRpt::edNoteIDExit(TObject*) { CheckCode(edNoteID, edNote1, edNote2, edNote3, "1", "100235"); }

void TfrmBaseRpt::edSignInIDExit(TObject*) {
    CheckCode(edSignInID, edSignIn1, edSignIn2, edSignIn3, "2", "100236");
}

// ---- Outputs, periodic toggle, commands ------------------------------------------------------

void TfrmBaseRpt::chkViewClick(TObject*) {
    // Each ticked box contributes its bit, so view and HTML together give gkReportFile | gkHtml.
    Byte kinds = (chkView->Checked() ? gkReportFile : 0) | (chkHTML->Checked() ? gkHtml : 0) |
                 (chkDirectPrint->Checked() ? gkDirectPrint : 0);
    // With no box ticked, GenKinds keeps its previous value and the user gets a message, so a job
    // is not left without an output kind.
    if (kinds)
        GenKinds = kinds;
    else
        ShowMessageByID("I", "000005", {""});
}

void TfrmBaseRpt::btnPeriodClick(TObject* sender) {
    // The base class handles the click first; the button's Down state is read only afterwards.
    TfrmBaseOpt::btnPeriodClick(sender);
    if (btnPeriod->Down()) {
        btnQuery->SetEnabled(false);
        btnDesign->SetEnabled(false);
        if (btnWebDesign) btnWebDesign->SetEnabled(false);
    } else {
        // Releasing the button applies the same LocalServer rule as InitFromLaunchParams. The web
        // report does not depend on that rule.
        btnQuery->SetEnabled(LocalServer());
        btnDesign->SetEnabled(LocalServer());
        if (btnWebDesign) btnWebDesign->SetEnabled(true);
    }
    // Needed again because the branch above may just have enabled btnQuery for a program that is
    // barred from direct query.
    CheckDirectQuery();
}

bool TfrmBaseRpt::RunCommand(int mode) {
    // The answer comes from the base class alone; the outcome of a report run in mode 3 or 4 does
    // not change it. The handlers return before the window closes, and it closes in every mode.
    bool result = TfrmBaseOpt::RunCommand(mode);
    if (mode == 3) btnDesignClick(btnDesign);
    if (mode == 4) btnQueryClick(btnQuery);
    Close();
    return result;
}

void TfrmBaseRpt::CollectSchemeFields() {
    TfrmBaseOpt::CollectSchemeFields();
    // Adds the direct children of the two groups to the saved scheme, as in "edNoteID.text;" or
    // "chkNoteEPPrint.checked;". Labels and buttons match neither test and are skipped, while a
    // new edit or check box in a group is picked up by itself.
    for (TGroupBox* group : {grpNote, grpSignIn})
        for (int i = 0; i < group->ControlCount(); ++i) {
            TControl* control = group->Controls(i);
            if (ClassCast<TCustomEdit>(control))
                FSchemeFields += control->Name() + ".text;";
            else if (ClassCast<TBitCheckBox>(control) || ClassCast<TCheckBox>(control))
                FSchemeFields += control->Name() + ".checked;";
        }
}

void TfrmBaseRpt::SpareHook2() {
    TfrmBaseOpt::SpareHook2();
    SimulateClick(chkDirectPrint, 0, 0);
}

// ---- The job description ---------------------------------------------------------------------

bool TfrmBaseRpt::FillEnvironment(Variant& env, int count) {
    // The base class fills its own slots first; if it fails, nothing is added and the failure is
    // passed on.
    const bool inherited = TfrmBaseOpt::FillEnvironment(env, count);
    if (!inherited) return false;
    // The mask lets only the three known output bits into the job.
    env[13] = int(GenKinds & (gkReportFile | gkHtml | gkDirectPrint));
    env[14] = ExtName;
    return true;
}

// Supplies the captions of the conditions, and FillConditionInfo their values. Both must use the
// same indexes, because a caption and its value are paired by position.
bool TfrmBaseRpt::FillConditionTexts(Variant& texts, int lastIndex) {
    if (!TfrmBaseOpt::FillConditionTexts(texts, lastIndex)) return false;
    if (SameText(ProgramKind(), "F")) {
        texts[lastIndex + 1] = ConvertForServer(VarArrayOf({RptText("sFont", "字型"), ""}));
        texts[lastIndex + 2] = ConvertForServer(VarArrayOf({RptText("sFontSize", "字型大小"), ""}));
        texts[lastIndex + 3] = ConvertForServer(VarArrayOf({RptText("sRepWidth", "报表可印宽度"), ""}));
    }
    // With lastIndex 10 and CondBase() 4, base is 14 and the common conditions take 11 to 13. For
    // kind "F" CondBase() is 7: font, size and width take 11 to 13 and the common ones 14 to 16.
    const int base = lastIndex + CondBase();
    texts[base - 3] = VarArrayOf({grpSignIn->Caption(), "grpSignIn"});
    texts[base - 2] = VarArrayOf({grpNote->Caption(), "grpNote"});
    texts[base - 1] = VarArrayOf({lblDateType->Caption(), "cboDateType"});
    return true;
}

bool TfrmBaseRpt::FillConditionInfo(Variant& infos, int lastIndex) {
    if (!TfrmBaseOpt::FillConditionInfo(infos, lastIndex)) return false;
    if (SameText(ProgramKind(), "F")) {
        infos[lastIndex + 1] = ReportFont;
        infos[lastIndex + 2] = ReportFontSize;
        infos[lastIndex + 3] = ReportWidth;
    }
    const int base = lastIndex + CondBase();
    // Sign-off and footer values share one order: caption of the check box, its state, the code,
    // then the three lines.
    infos[base - 3] = VarArrayOf({chkSignInEPPrint->Caption(), chkSignInEPPrint->Checked(), edSignInID->Text(),
                                  edSignIn1->Text(), edSignIn2->Text(), edSignIn3->Text()});
    infos[base - 2] = VarArrayOf({chkNoteEPPrint->Caption(), chkNoteEPPrint->Checked(), edNoteID->Text(),
                                  edNote1->Text(), edNote2->Text(), edNote3->Text()});
    const int index = cboDateType->ItemIndex();
    // Sends the format code, counted from 1. Without a selection the index is -1, which gives code
    // 0 and an empty text rather than a read outside the list.
    infos[base - 1] = VarArrayOf({index + 1, index >= 0 ? cboDateType->Items()->Strings(index) : AnsiString()});
    return true;
}

// ---- Run modes -------------------------------------------------------------------------------

void TfrmBaseRpt::RegisterRun(AnsiString& jobNo, AnsiString& runNo) {
    AnsiString computer;
    ComputerName(computer);
    // The job is held in code page 936 and converted to wide text for the server call.
    const Variant wide = VarFromCodePage(FJobVariant, 936);
    try {
        jobNo = Outside::AppServer(AppServer()).Request1(wide, computer);
    } catch (const std::exception&) {
        // Failure is reported through the job number itself, which RegisterAndRunLocally compares
        // with this word.
        jobNo = "ERROR";
    }
    FJobVariant = VarToCodePage(wide, 936);
    // The run number is the first eight characters of the job number plus "0001": job
    // "ABCDEFGH0012" gives run "ABCDEFGH0001".
    runNo = jobNo.substr(0, 8) + "0001";
}

bool TfrmBaseRpt::RunLocally(const AnsiString& jobNo, const AnsiString& runNo) {
    // An Exception from the run is recorded and becomes false, so callers have a single failure
    // path to handle.
    try {
        return RunJobLocally(jobNo, ProgramCode(), ExtName, CompanyID(), UserID(), ServerProgID(), ProgramKind(),
                             DbName(), Item(FJobVariant, 2), 1, runNo);
    } catch (const Exception& e) {
        RecordError(e.Message());
        return false;
    }
}

// Needs the job that BuildJob has prepared, so the click handlers call that first. Both numbers
// are handed back for opening the report.
bool TfrmBaseRpt::RegisterAndRunLocally(AnsiString& jobNo, AnsiString& runNo, const AnsiString& kind) {
    RegisterRun(jobNo, runNo);
    if (SameText(jobNo, "ERROR")) {
        AnsiString reason;
        // Asking for the reason is a server call too and may fail; the message is then shown
        // without one.
        try {
            reason = Outside::AppServer(AppServer()).ErrorDescript();
        } catch (const std::exception&) {
        }
        ShowCodedMessage("E;000013;" + reason);
        return true;
    }
    // Set once the server has accepted the job and before the local run, so they stay set if that
    // run fails. The controller copies them when the window is destroyed.
    SetJobResultCode(jrSubmitted);
    SetJobResultValue(jobNo);
    // Must precede the run, because RunLocally passes ProgramKind() on. An empty kind keeps the
    // current one.
    if (!kind.empty()) FProgramKind = kind;
    FInConditionFill = false;
    if (!RunLocally(jobNo, runNo)) {
        ShowFailedReason("产生报表失败! 原因: ");
        return false;
    }
    return true;
}

// All callers share the key sFailedReason and differ only in the default text they pass.
void TfrmBaseRpt::ShowFailedReason(const AnsiString& defaultText) {
    ShowDialog(RptText("sFailedReason", defaultText) + "\r\n" + ConvertUIText(MessageTexts()).AsString(), mtError,
               {mbOK});
}

void TfrmBaseRpt::UpdateStatus(const AnsiString& jobNo) {
    // A failed status update is ignored on purpose of flow: the report has already been produced
    // and the caller goes on to open it.
    try {
        Outside::AppServer(AppServer()).UpdateStatus1(jobNo, MessageTexts(), Variant::FromDate(Now()));
    } catch (const std::exception&) {
    }
}

void TfrmBaseRpt::btnQueryClick(TObject*) {
    TRunButton running(btnQuery);
    if (!BuildJob()) return;
    // Without logging the job is not registered and runs with an empty job number and run "0001";
    // RegisterRun replaces both values.
    AnsiString jobNo, runNo = "0001";
    if (WantLog()) RegisterRun(jobNo, runNo);
    if (!RunLocally(jobNo, runNo)) {
        ShowFailedReason("产生报表失败! 原因: ");
        return;
    }
    // A run can succeed and still leave messages; they are shown only when field 1 of the list is
    // not blank.
    if (!Trim(GetField(MessageTexts(), ";", 1)).empty())
        ShowDialog(ConvertUIText(MessageTexts()).AsString(), mtInformation, {mbOK});
}

void TfrmBaseRpt::btnDesignClick(TObject*) {
    btnDesign->SetEnabled(false);
    struct TRestore {
        TfrmBaseRpt* Form;
        // The state is worked out anew rather than simply enabled, so the button stays off without
        // a local server or while the periodic button is down.
        ~TRestore() { Form->btnDesign->SetEnabled(Form->LocalServer() && !Form->btnPeriod->Down()); }
    } restore{this};
    if (!BuildJob()) return;
    AnsiString jobNo, runNo;
    if (!RegisterAndRunLocally(jobNo, runNo, "")) return;
    UpdateStatus(jobNo);
    TWaitWindow wait(this);
    Variant queue;
    try {
        queue = CreateOleObject("QueueManagerC.Class1");
    } catch (const std::exception&) {
        ShowDialog(RptText("sFailedRunJobQ", "启动队列管理员失败! "), mtError, {mbOK});
        return;
    }
    // Only 0 counts as success. Starting from -1, and setting it again on an exception, sends a
    // failed call to the same error message as a refusal.
    int answer = -1;
    try {
        answer = OleCall(queue, "OpenReport",
                         {VarArrayOf({VarArrayOf({jobNo, runNo, UserID(), ProductID()}), UserID(), true})})
                     .AsInteger();
    } catch (const std::exception&) {
        answer = -1;
    }
    if (answer != 0) ShowDialog(RptText("sFailedOpenRep", "开启报表失败! "), mtError, {mbOK});
}

void TfrmBaseRpt::btnWebDesignClick(TObject*) {
    if (!btnWebDesign) return;
    btnWebDesign->SetEnabled(false);
    struct TRestore {
        TfrmBaseRpt* Form;
        ~TRestore() {
            // RegisterAndRunLocally switches the kind to "CR" for this run. Putting "R" back on
            // every exit keeps later jobs from the other buttons from running as web reports.
            Form->FProgramKind = "R";
            Form->btnWebDesign->SetEnabled(true);
        }
    } restore{this};
    if (!BuildJob()) return;
    AnsiString jobNo, runNo;
    if (!RegisterAndRunLocally(jobNo, runNo, "CR")) return;
    UpdateStatus(jobNo);
    TWaitWindow wait(this);
    Variant site;
    // The site address comes from the server. Without it the handler stops here, after the job
    // itself has already run.
    if (!ValidatorCall("CMSMA", "02", VarArrayOf({""}), site, false)) {
        ShowDialog("WebReportSiteUrl not Exists, Please Check the table WebReportConfig", mtError, {mbOK});
        ShowDialog(RptText("sFailedOpenRep", "开启报表失败! "), mtError, {mbOK});
        return;
    }
    const AnsiString siteAddress = site.IsArray() ? ItemText(site, 0) : AnsiString();
    // Code page 437 gives English and 936 simplified Chinese; any other value falls to traditional
    // Chinese.
    const AnsiString culture = UICodePage() == "437" ? "en" : UICodePage() == "936" ? "zh-CHS" : "zh-CHT";
    // MainTable joins program code, job number, run number and ExtName without separators: "P1",
    // "ABCDEFGH0012", "ABCDEFGH0001" and "X" give "P1ABCDEFGH0012ABCDEFGH0001X". In SendKey's
    // format nn stands for minutes, as mm is the month.
    const AnsiString address = siteAddress + "/Server/ReportView.aspx" + "?" + "UserID=" + UserID() +
                               "&CompanyID=" + CompanyID() + "&DbName=" + DbName() + "&Culture=" + culture +
                               "&ReportID=" + ProgramCode() + "&ExtName=" + ExtName + "&MainTable=" + ProgramCode() +
                               jobNo + runNo + ExtName + "&IsPageBreak='N'" + "&SendKey=" +
                               FormatDateTime("yyyymmddhhnnss", Now());
    FWebReportAddress = address;
    // A synchronous request made before any browser starts: if it throws, the user gets the
    // message and no window opens.
    try {
        TXMLHTTPRequest http;
        http.Open("GET", address, false);
        http.Send();
    } catch (const std::exception&) {
        ShowFailedReason("web报表网址配置不正确或无法访问！");
        return;
    }
    try {
        Variant browser = CreateOleObject("InternetExplorer.Application");
        OleSet(browser, "Visible", true);
        OleSet(browser, "Left", 0);
        OleSet(browser, "Top", 0);
        OleSet(browser, "Width", 1024);
        OleSet(browser, "Height", 720);
        OleSet(browser, "MenuBar", false);
        OleSet(browser, "AddressBar", false);
        OleSet(browser, "ToolBar", false);
        OleCall(browser, "Navigate", {address});
    } catch (const std::exception&) {
        // If Internet Explorer cannot be created or one of the steps above throws, the address is
        // handed to the shell to open instead.
        ShellExecute("open", address, "", "");
    }
}
