/*
 * Lets the user choose when a job runs (in real time, queued, at a set time or in a cycle) and who
 * is told about it, then submits it to the application server. InitFromLaunchParams reads the
 * server's SQL type and the user's rights. FillEnvironment writes the choices into the job's
 * environment array, and btnOkClick sends the built job and shows its number or the server's
 * error. Required fields are kept in separate parts that UpdateRequired joins. The date rule list
 * is shared with the rule editor, which must let go of it before it is freed.
 */
#include "jobs/BaseOpt.h"

#include "controls/SelectPanel.h"
#include "framework/Outside.h"
#include "jobs/GeneCondition.h"
#include "jobs/Notify.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/RadioGroup.h"
#include "platform/win/System.h"
#include "runtime/Common.h"

#define F(name) KR_FIELD(TfrmBaseOpt, name)
#define M(name) KR_METHOD(TfrmBaseOpt, name)
KR_PUBLISH(TfrmBaseOpt, F(grpGenTime), F(rdoRealTime), F(rdoQueue), F(rdoExceptTime), F(pnlTime), F(edDate),
           F(btnDate), F(edHour), F(edMin), F(edSec), F(lblHour), F(lblMin), F(lblSec), F(chkNotify), F(btnNotify),
           F(grpNotifyWay), F(chkShowMessage), F(chkBBCall), F(btnPeriod), F(btnSpd), F(pmOKExit), F(miOKExit),
           F(miOKNoExit), F(tsPeriodOption), F(sePeriodHour), F(sePeriodMin), F(gbCycleStyle), F(rdoEveryday),
           F(rdoEveryWeek), F(rdoEveryMonth), F(rbEveryHour), F(pnDay), F(meDay), F(pnWeek), F(meWeek),
           F(cboDayofWeek), F(pnMonth), F(rdomonth_1), F(meMonth_M1), F(meMonth_D), F(rdomonth_2), F(meMonth_M2),
           F(cbo1Month_M2), F(cbo2Month_M2), F(pnEveryHour), F(edEveryHour), F(gbCycleRang), F(lblStartDate),
           F(meStartDate), F(btnStartDate), F(rbCycleRang_1), F(rbCycleRang_2), F(meCycleRang_2), F(rbCycleRang_3),
           F(meEndDate), F(btnEndDate), F(gbDynamicFields), F(cbocondition), F(pnEdit), F(edChangeDate), F(seDay1),
           F(cboDay1), F(cboDay2), F(seDay2), F(pnSp), F(spChangeDate_B), F(seDay_B1), F(cboDay_B1), F(cboDay_B2),
           F(seDay_B2), F(spChangeDate_E), F(seDay_E1), F(cboDay_E1), F(cboDay_E2), F(seDay_E2), M(FormCreate),
           M(FormShow), M(FormDestroy), M(btnCancelClick), M(btnInsertClick), M(pgOptionChange), M(btnOkClick),
           M(rdoQueueClick), M(rdoExceptTimeClick), M(chkNotifyClick), M(btnNotifyClick), M(btnSpdClick),
           M(miOKExitClick), M(miOKNoExitClick), M(btnPeriodClick), M(tsPeriodOptionShow), M(rdoEverydayClick),
           M(rdoEveryWeekClick), M(rdoEveryMonthClick), M(rbEveryHourClick), M(rdomonth_1Click), M(rdomonth_2Click),
           M(rbCycleRang_1Click), M(rbCycleRang_2Click), M(rbCycleRang_3Click), M(meCycleRang_2Change),
           M(meEndDateChange), M(meEndDateExit), M(meDayExit), M(meMonth_DExit), M(sePeriodHourExit),
           M(seDay_B1Exit), M(edEveryHourExit), M(edEveryHourKeyPress), M(cboconditionChange), M(edChangeDateClick),
           M(spChangeDate_BClick), M(spChangeDate_EClick), M(cboDay2Change), M(cboDay_B2Change),
           M(cboDay_E2Change), M(seDay1Change), M(seDay_B1Change), M(seDay1Enter), M(seDay_B1Enter));
#undef F
#undef M

namespace {

// Each source character is replaced once, so the ampersand of an entity just added is not escaped
// again. Apostrophes stay as they are, so the result belongs between double quotes.
AnsiString XmlAttribute(const AnsiString& value) {
    AnsiString out;
    for (char c : value) switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    return out;
}

// Climbs the parents, so a control nested in panels on the page counts, and so does the page
// itself. A null control gives false.
bool OnPage(TControl* control, TTabSheet* page) {
    for (TControl* c = control; c; c = c->Parent())
        if (c == page) return true;
    return false;
}
} // namespace

TfrmBaseOpt::~TfrmBaseOpt() = default;

void TfrmBaseOpt::AfterConstruction() {
    TfrmBaseGene::AfterConstruction();
    FRules = std::make_unique<TDateRuleEditor>(cbocondition, pnEdit, pnSp,
                                               TRuleRow{edChangeDate, seDay1, cboDay1, cboDay2, seDay2},
                                               TRuleRow{spChangeDate_B, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2},
                                               TRuleRow{spChangeDate_E, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2});
    // The list exists already if FormCreate ran within the inherited call; otherwise this passes
    // null and FormCreate hands the list over later. Either order leaves the editor on the live
    // list.
    FRules->SetLines(FDateRules.get());
    FRules->OnStore = [this] { StoreDateRule(); };
}

// ---- Creation and launch --------------------------------------------------------------------

void TfrmBaseOpt::FormCreate(TObject* sender) {
    TfrmBaseGene::FormCreate(sender);
    FDateRules = std::make_unique<TStringList>();
    if (FRules) FRules->SetLines(FDateRules.get());
    edDate->SetText("");
    FSqlType = 0;
    FExitAfterSubmit = true;
    if constexpr (!KrEdition90) {
        // The earlier build tells by message or pager instead of a recipient list, and has no hourly cycle.
        chkNotify->SetVisible(false);
        btnNotify->SetVisible(false);
        grpNotifyWay->SetVisible(true);
        rbEveryHour->SetVisible(false);
        pnEveryHour->SetVisible(false);
    }
}

void TfrmBaseOpt::FormShow(TObject* sender) {
    TfrmBaseGene::FormShow(sender);
    btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), btnSpd->Width(), btnOk->Height());
    btnSpd->SetVisible(true);
}

void TfrmBaseOpt::FormDestroy(TObject* sender) {
    TfrmBaseGene::FormDestroy(sender);
    // The editor was given a plain pointer to the list, so it must let go before the list is
    // freed.
    if (FRules) FRules->SetLines(nullptr);
    FDateRules.reset();
}

void TfrmBaseOpt::InitProgram() {
    TfrmBaseGene::InitProgram();
    SetDateFields("edDate,meStartDate,meEndDate," + DateFields());
    FEnvCount = 12;
    FFeatureFlags = {4};
}

void TfrmBaseOpt::ConfigureConnection(TSocketConnection* connection) {
    TfrmBaseGene::ConfigureConnection(connection);
    connection->SetServerName("ReportCounterS.dmReportCounter");
}

bool TfrmBaseOpt::InitFromLaunchParams(const Variant& params) {
    const bool done = TfrmBaseGene::InitFromLaunchParams(params);
    if (done) {
        edDate->SetText("");
        try {
            // One try covers both steps: if reading the SQL type fails, the rights are not loaded,
            // the error is recorded and the set-up below still goes on.
            FSqlType = Outside::AppServer(AppServer()).SQLType().AsInteger();
            LoadRights();
        } catch (const Exception& e) {
            RecordError(e.Message());
        }
        if (!IsLibraryMode()) SetVisible(true);
        tsPeriodOption->SetTabVisible(btnPeriod->Down());
        FPeriodPagePending = true;
    }
    // Cleared even when the inherited step failed, so no recipients are carried over from an
    // earlier launch.
    FRecipientXml.clear();
    return done;
}

void TfrmBaseOpt::LoadRights() {
    StoreRights(Outside::AppServer(AppServer()).GetPower(VarArrayOf({DbName(), UserID(), ProgramCode(), ""})));
}

void TfrmBaseOpt::RightsApplied() {
    TfrmBaseGene::RightsApplied();
    CollectSchemeFields();
    if (Trim(FSchemeFields).empty()) pnlCondition->SetVisible(false);
}

// Builds a list such as edCode.text;chkAll.checked; in tab list order. Each entry names a control
// and the property that a scheme keeps, and btnInsertClick passes the list to SaveScheme.
void TfrmBaseOpt::CollectSchemeFields() {
    FSchemeFields.clear();
    std::function<void(TWinControl*)> walk = [&](TWinControl* container) {
        for (TWinControl* control : container->TabList()) {
            AnsiString property;
            // A memo is also a TCustomEdit, so it has to be ruled out before that test.
            if (ClassCast<TMemo>(control))
                continue;
            else if (ClassCast<TSelectPanel>(control))
                property = ".style";
            else if (ClassCast<TCustomEdit>(control))
                property = ".text";
            else if (ClassCast<TCustomComboBox>(control))
                property = ".itemindex";
            else if (ClassCast<TCheckBox>(control) || ClassCast<TBitCheckBox>(control) ||
                     ClassCast<TRadioButton>(control))
                property = ".checked";
            else if (ClassCast<TCustomRadioGroup>(control))
                property = ".itemindex";
            // No property means the control is treated as a container and searched. A control with
            // a property is not entered, so the buttons inside a radio group get no entries of
            // their own.
            if (property.empty()) {
                walk(control);
                continue;
            }
            if (!Trim(control->Name()).empty()) FSchemeFields += control->Name() + property + ";";
        }
    };
    for (int i = 0; i < pgOption->PageCount(); ++i) {
        TTabSheet* page = pgOption->Pages(i);
        if (page == tsOption2 || page == tsPeriodOption) continue;
        walk(page);
    }
}

void TfrmBaseOpt::ComputerName(AnsiString& name) {
    // Falls back to Unknown when Windows gives no name, and keeps at most 15 characters: a name of
    // 20 loses its last 5.
    if (!GetComputerName(name) || name.empty()) name = "Unknown";
    if (name.size() > 15) name.resize(15);
}

// ---- The system page ------------------------------------------------------------------------

void TfrmBaseOpt::ArrangeSystemPage() {
    TfrmBaseGene::ArrangeSystemPage();
    if (Width() < 340) SetWidth(340);
    if (Height() < 275) SetHeight(275);
    edPrintDate->SetTabOrder(0);
    grpGenTime->SetTabOrder(1);
    grpGenTime->SetBounds(8, 41, 220, 115);
    chkNotify->SetTabOrder(2);
    chkNotify->SetLeft(10);
    chkNotify->SetTop(162);
    btnNotify->SetLeft(UICodePage() == "437" ? 160 : 108);
    btnNotify->SetTop(156);
    rdoRealTime->SetTabOrder(0);
    rdoRealTime->SetLeft(5);
    rdoRealTime->SetTop(12);
    rdoQueue->SetTabOrder(1);
    rdoQueue->SetLeft(5);
    rdoQueue->SetTop(28);
    rdoExceptTime->SetTabOrder(2);
    rdoExceptTime->SetLeft(5);
    rdoExceptTime->SetTop(43);
    pnlTime->SetTabOrder(3);
    pnlTime->SetBounds(15, 60, 200, 50);
    edDate->SetLeft(1);
    edDate->SetTop(1);
    edHour->SetLeft(1);
    edHour->SetTop(27);
    edMin->SetLeft(64);
    edMin->SetTop(27);
    edSec->SetLeft(130);
    edSec->SetTop(27);
    lblHour->SetLeft(36);
    lblHour->SetTop(32);
    lblMin->SetLeft(100);
    lblMin->SetTop(32);
    lblSec->SetLeft(165);
    lblSec->SetTop(32);
    btnDate->SetF2Control(nullptr);
    btnDate->SetF2Control(edDate);
}

void TfrmBaseOpt::rdoQueueClick(TObject*) {
    pnlTime->SetEnabled(false);
    FTimedRequired.clear();
    UpdateRequired(false);
}

void TfrmBaseOpt::rdoExceptTimeClick(TObject*) {
    pnlTime->SetEnabled(true);
    FTimedRequired = "edDate";
    UpdateRequired(false);
}

// withProgram is false when only this window's own choice changed: the program's fields are then
// absent from the list, and SetRequiredFields carries them over from the current declaration. The
// cycle parts are only skipped, not cleared, while btnPeriod is up.
void TfrmBaseOpt::UpdateRequired(bool withProgram) {
    AnsiString list;
    auto add = [&list](const AnsiString& part) {
        if (part.empty()) return;
        if (!list.empty()) list += ",";
        list += part;
    };
    if (withProgram) add(FProgramRequired);
    // The cycle's fields count only while the job is periodic.
    if (btnPeriod->Down()) {
        add(FCycleRequired);
        add(FRangeRequired);
    }
    add(FTimedRequired);
    // Tells SetRequiredFields whose update this is; the guard resets it even if that call raises.
    FOwnUpdate = true;
    TScopeExit restore([&] { FOwnUpdate = false; });
    SetRequiredFields(list);
}

// Replaces one half of the required fields and keeps the other. An own update keeps the fields
// outside the two own pages; any other update keeps those on them. If the program declares edCode
// while edDate, on an own page, is required, the result is edCode,edDate; with an empty
// declaration the leading comma is cut and edDate remains.
void TfrmBaseOpt::SetRequiredFields(const AnsiString& declaration) {
    std::vector<AnsiString> names;
    for (const AnsiString& item : SplitList(declaration, ",")) names.push_back(Trim(GetField(item, ";", 1)));
    AnsiString kept;
    for (const AnsiString& item : SplitList(RequiredDecl(), ",")) {
        const AnsiString name = Trim(GetField(item, ";", 1));
        const size_t at = item.find(';');
        const AnsiString part = at == AnsiString::npos ? AnsiString() : item.substr(at + 1);
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        auto* control = dynamic_cast<TWinControl*>(FindComponent(name));
        if (!control) continue;
        const bool ours = OnPage(control, tsOption2) || OnPage(control, tsPeriodOption);
        if (FOwnUpdate == ours) continue;
        names.push_back(name);
        // What followed the first semicolon of an entry is carried over in an own update;
        // otherwise just the name is kept.
        kept += "," + name + (FOwnUpdate && !part.empty() ? ";" + part : AnsiString());
    }
    AnsiString list = Trim(declaration);
    if (list.empty() && !kept.empty()) kept.erase(0, 1);
    TfrmBaseGene::SetRequiredFields(list + kept);
}

// ---- The job --------------------------------------------------------------------------------

AnsiString TfrmBaseOpt::StoredDate(TMaskEdit* edit) {
    if (IsBlankControl(edit) || Trim(edit->Text()).empty()) return "";
    return NormaliseDate(edit->Text());
}

// Slots 9 to 12 are filled here: the program kind for a periodic job, the run mode (0 queued, 1
// real time, 2 timed), the run time and the notice. The run time starts as the present moment and
// is replaced only in mode 2. On a bad date or time the mode falls back to 0, a message is shown
// and false is returned.
bool TfrmBaseOpt::FillEnvironment(Variant& env, int count) {
    const bool inherited = TfrmBaseGene::FillEnvironment(env, count);
    ShortDateFormat = "yyyy/mm/dd";
    const bool periodic = btnPeriod->Down();
    if (periodic) env[9] = LowerCase(ProgramKind());
    env[11] = Variant::FromDate(Now());
    if (rdoQueue->Checked())
        env[10] = 0;
    else if (rdoRealTime->Checked())
        env[10] = 1;
    else {
        env[10] = 2;
        try {
            TDateTime runDate;
            if (periodic) {
                // FirstRunOf and the hourly test below read FCycle, so it must be built first.
                BuildCycle();
                FFirstRunDate = FirstRunOf(StoredDate(meStartDate), FCycle);
                // A periodic job takes its time from the cycle page; copying it into the time
                // fields lets the check below serve both cases.
                edHour->SetText(sePeriodHour->Text());
                edMin->SetText(sePeriodMin->Text());
                edSec->SetText("00");
                runDate = FFirstRunDate.empty() ? Date() : YMDToDate(FFirstRunDate);
            } else
                runDate = YMDToDate(StoredDate(edDate));
            const bool hourly = periodic && FCycle[0].AsInteger() == 3;
            // In the 9.0 edition an hourly cycle skips the date and time check, so slot 11 keeps
            // the present moment.
            if (!hourly || !KrEdition90) {
                if (runDate == 0) throw EConvertError("no run date");
                TDateTime time;
                if (!TryEncodeTime(StrToInt(Trim(edHour->Text())), StrToInt(Trim(edMin->Text())),
                                   StrToInt(Trim(edSec->Text())), 0, time))
                    throw EConvertError("no run time");
                // A TDateTime counts days, with the time as a fraction, so the two add up: 06:00
                // adds 0.25 to the date.
                env[11] = Variant::FromDate(runDate + time);
            }
        } catch (const Exception&) {
            env[10] = 0;
            AnsiString first, second;
            GetMessageText("I", "000009", first);
            GetMessageText("I", "000010", second);
            ShowCodedMessage("E;000005;" + first + second);
            return false;
        }
    }
    // Outside the 9.0 edition the value is a number: 1 with neither box checked, 2 for
    // chkShowMessage alone, 3 for chkBBCall alone, 4 for both.
    if constexpr (KrEdition90)
        env[12] = chkNotify->Checked() ? FRecipientXml : AnsiString();
    else
        env[12] = 1 + (chkShowMessage->Checked() ? 1 : 0) + (chkBBCall->Checked() ? 2 : 0);
    return inherited;
}

void TfrmBaseOpt::btnOkClick(TObject* sender) {
    TfrmBaseGene::btnOkClick(sender);
    if (!BuildJob()) return;
    AnsiString answer;
    try {
        answer = Outside::AppServer(AppServer()).Request(VarFromCodePage(FJobVariant, 936));
    } catch (const Exception&) {
        // A failed call is turned into the same answer as a refusal, so both go on to ask for the
        // error text below.
        answer = "ERROR";
    }
    // A job is taken only with its number: an empty answer is no job either.
    if (!Trim(answer).empty() && !SameText(answer, "ERROR")) {
        ShowCodedMessage((ShowCompletion() ? "I;000004;" : "I;-000004;") + answer);
        SetJobResultCode(jrSubmitted);
        SetJobResultValue(answer);
        if (FExitAfterSubmit) Close();
        return;
    }
    AnsiString reason;
    try {
        reason = Outside::AppServer(AppServer()).ErrorDescript();
    } catch (const Exception& e) {
        reason = e.Message();
    }
    ShowCodedMessage("E;000013;" + reason);
}

void TfrmBaseOpt::btnSpdClick(TObject*) {
    const TPoint at = btnOk->ClientToScreen(TPoint{0, btnOk->Height()});
    pmOKExit->Popup(at.X, at.Y);
}

void TfrmBaseOpt::miOKExitClick(TObject*) {
    FExitAfterSubmit = true;
    btnOk->Click();
}

void TfrmBaseOpt::miOKNoExitClick(TObject*) {
    // The choice stays set, so a later plain click on btnOk also leaves the window open until
    // miOKExit is chosen.
    FExitAfterSubmit = false;
    btnOk->Click();
}

void TfrmBaseOpt::btnCancelClick(TObject* sender) {
    TfrmBaseGene::btnCancelClick(sender);
    SetJobResultCode(jrCancelled);
}

// ---- The completion notice ------------------------------------------------------------------

void TfrmBaseOpt::chkNotifyClick(TObject*) {
    btnNotify->SetEnabled(chkNotify->Checked());
    // Starts with the current user as the only recipient. Unchecking the box keeps the list; in
    // the 9.0 edition FillEnvironment then sends an empty text instead.
    if (chkNotify->Checked() && FRecipientXml.empty())
        FRecipientXml = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"" + XmlAttribute(UserID()) +
                        "\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>";
}

void TfrmBaseOpt::btnNotifyClick(TObject*) {
#if KR_EDITION_NUMBER == 90
    // Reads the first value of the first row into field. An error is recorded and, like an empty
    // answer, leaves field as it was. The row may come as an array or as a bare value.
    auto portal = [this](const char* sql, AnsiString& field) {
        Variant params = VarArrayOf({sql, "MA003"});
        Variant answer;
        try {
            CounterCall("SimpleSQL", params, answer);
        } catch (const Exception& e) {
            RecordError(e.Message());
        }
        if (!answer.IsArray() || answer.HighBound() < answer.LowBound()) return;
        Variant row = answer[answer.LowBound()];
        const Variant value = row.IsArray() ? row[row.LowBound()] : row;
        field = VarToStr(value);
    };
    portal("SELECT MA003 FROM KRVINTMA WHERE MA001='StartupPortal' ", FPortalEnabled);
    portal("SELECT MA003 FROM KRVINTMA WHERE MA001='Portal WS' ", FPortalAddress);
    FRecipientXml = ShowRecipientDialog(this, FRecipientXml, FPortalEnabled, FPortalAddress);
#endif
}

// ---- Schemes and keys -----------------------------------------------------------------------

void TfrmBaseOpt::btnInsertClick(TObject* sender) {
    TfrmBaseGene::btnInsertClick(sender);
    if (FieldCheckFailed()) return;
    const Variant answer = ShowGeneCondition(this, DateFields(), 4);
    const AnsiString name = VarToStr(answer[0]);
    if (name.empty()) return;
    if (!SaveScheme(FSchemeFields, name, answer[2].AsBoolean())) ShowSchemeSaveFailure();
    LoadSchemeList();
}

void TfrmBaseOpt::F2Key(Word key, TWinControl* control) {
    TfrmBaseGene::F2Key(key, control);
    // The inherited handler has seen the key first; only the three date fields of this window get
    // the picker here.
    if (control != edDate && control != meStartDate && control != meEndDate) return;
    auto* edit = static_cast<TMaskEdit*>(control);
    const AnsiString shown = NormaliseDate(edit->Text());
    const AnsiString picked = PickDate(shown);
    // Compared in normalised form, so picking the date already shown leaves the typed text
    // untouched.
    if (picked != shown) edit->SetText(picked);
}
