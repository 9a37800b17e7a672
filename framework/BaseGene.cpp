/*
 * Runs the form on which a user sets the conditions of a job, from launch to the finished job
 * description. Setting the module path starts a stand-alone run; otherwise InitFromLaunchParams
 * takes the launch array, derives the program code, loads the environment and connects to the
 * server. A run request may then bring values for the controls and press OK. BuildJob gathers
 * condition texts, condition values and environment into one variant, each part checked for gaps.
 * The page, focus and key handlers share flags such as FCheckingPageExit and FFieldCheckFailed.
 */
#include "framework/BaseGene.h"

#include <algorithm>
#include <clocale>
#include <langinfo.h>
#include <locale.h>

#include "controls/SelectPanel.h"
#include "framework/Outside.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "platform/win/Shell.h"
#include "runtime/Common.h"

KR_PUBLISH(TfrmBaseGene, KR_FIELD(TfrmBaseGene, pnlCondition), KR_FIELD(TfrmBaseGene, lblCondition),
           KR_FIELD(TfrmBaseGene, ToolBar1), KR_FIELD(TfrmBaseGene, btnInsert), KR_FIELD(TfrmBaseGene, btnOpen),
           KR_FIELD(TfrmBaseGene, btnDelete), KR_FIELD(TfrmBaseGene, ToolButton1),
           KR_FIELD(TfrmBaseGene, lstCondition), KR_FIELD(TfrmBaseGene, Splitter1),
           KR_FIELD(TfrmBaseGene, pgOption), KR_FIELD(TfrmBaseGene, tsOption1),
           KR_FIELD(TfrmBaseGene, tsOption2), KR_FIELD(TfrmBaseGene, lblToday),
           KR_FIELD(TfrmBaseGene, edPrintDate), KR_FIELD(TfrmBaseGene, btnPrintDate),
           KR_FIELD(TfrmBaseGene, Panel1), KR_FIELD(TfrmBaseGene, btnOk), KR_FIELD(TfrmBaseGene, btnCancel),
           KR_FIELD(TfrmBaseGene, ClientDataSet1), KR_FIELD(TfrmBaseGene, MainMidas),
           KR_FIELD(TfrmBaseGene, ObjBroker), KR_FIELD(TfrmBaseGene, muOperation),
           KR_FIELD(TfrmBaseGene, miOpen), KR_FIELD(TfrmBaseGene, miDelete), KR_FIELD(TfrmBaseGene, mnList),
           KR_FIELD(TfrmBaseGene, miViewIcon), KR_FIELD(TfrmBaseGene, miViewSmallIcon),
           KR_FIELD(TfrmBaseGene, miViewList), KR_FIELD(TfrmBaseGene, miViewReport),
           KR_FIELD(TfrmBaseGene, ImageList1), KR_FIELD(TfrmBaseGene, ImageList2),
           KR_PROP_RO(TfrmBaseGene, OnDateFieldEnter), KR_PROP_RO(TfrmBaseGene, OnDateFieldExit),
           KR_PROP_RO(TfrmBaseGene, OnRequiredExit), KR_PROP(TfrmBaseGene, WantLog),
           KR_METHOD(TfrmBaseGene, FormCreate), KR_METHOD(TfrmBaseGene, FormShow),
           KR_METHOD(TfrmBaseGene, FormClose), KR_METHOD(TfrmBaseGene, FormDestroy),
           KR_METHOD(TfrmBaseGene, FormResize), KR_METHOD(TfrmBaseGene, FormKeyDown),
           KR_METHOD(TfrmBaseGene, FormKeyPress), KR_METHOD(TfrmBaseGene, pgOptionChange),
           KR_METHOD(TfrmBaseGene, pgOptionChanging), KR_METHOD(TfrmBaseGene, tsOption2Show),
           KR_METHOD(TfrmBaseGene, btnOkClick), KR_METHOD(TfrmBaseGene, btnCancelClick),
           KR_METHOD(TfrmBaseGene, btnInsertClick), KR_METHOD(TfrmBaseGene, btnOpenClick),
           KR_METHOD(TfrmBaseGene, btnDeleteClick), KR_METHOD(TfrmBaseGene, lstConditionEdited),
           KR_METHOD(TfrmBaseGene, ToolButton1Click), KR_METHOD(TfrmBaseGene, ViewIconExecute),
           KR_METHOD(TfrmBaseGene, ViewSmallIconExecute), KR_METHOD(TfrmBaseGene, ViewListExecute),
           KR_METHOD(TfrmBaseGene, ViewReportExecute));

namespace {
// Stand-alone mode's launch array: a fixed user and a test company, also used as the database.
const char* const TestUserID = "796";
const char* const TestCompany = "TEST";
constexpr Word F2KeyCode = 113;

bool IsNonEmptyArray(const Variant& v) {
    return v.IsArray() && v.HighBound() >= v.LowBound();
}

// The short-date separator of the user's locale: the first character between the fields of its
// date pattern; "/" when the locale gives none.
AnsiString LocaleDateSeparator() {
    AnsiString separator = "/";
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!locale) return separator;
    const char* pattern = nl_langinfo_l(D_FMT, locale);
    for (const char* p = pattern; p && *p; ++p) {
        // A field such as %m is skipped together with its letter, so %m/%d/%Y yields the slash
        // after %m.
        if (*p == '%') {
            if (*++p == '\0') break;
            continue;
        }
        // Only a single-byte character will do, since the caller keeps just one; bytes of
        // multi-byte characters are passed over.
        if (static_cast<unsigned char>(*p) < 0x80 && *p != ' ') {
            separator = AnsiString(1, *p);
            break;
        }
    }
    // The pattern belongs to the locale object, so it must not be read after this.
    freelocale(locale);
    return separator;
}

// An empty prefix never matches; otherwise an empty date separator would make each typed date
// count as blank in FillConditionInfo.
bool StartsWith(const AnsiString& prefix, const AnsiString& text) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const AnsiString& suffix, const AnsiString& text) {
    return !suffix.empty() && text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

TfrmBaseGene::~TfrmBaseGene() = default;

void TfrmBaseGene::AfterConstruction() {
    TKRForm::AfterConstruction();
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* button = ClassCast<TF2Button>(Components(i))) button->SetFlat(true);
}

void TfrmBaseGene::CreateParams(TCreateParams& params) {
    TKRForm::CreateParams(params);
    params.WndParent = GetDesktopWindow();
}

// Drops the form's own pointers to a component that is going away; a stale address in the page-end
// list could later match a new control in FormKeyPress.
void TfrmBaseGene::Notification(TComponent* component, TOperation operation) {
    TKRForm::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FLastFocused) FLastFocused = nullptr;
    std::erase(FPageEndControls, component);
}

void TfrmBaseGene::FormCreate(TObject* sender) {
    TKRForm::FormCreate(sender);
    if (SystemCodePage() == "950") {
        const AnsiString separator = LocaleDateSeparator();
        ::DateSeparator = separator[0];
    }
    Application->SetHintHidePause(500000);
    FVersionStamp = "870401-0.00.00";
    SetParentWindow(0);
    // An empty company marks a form not yet launched; InitFromLaunchParams does nothing once it is
    // set.
    FCompanyID.clear();
    FProgramCode.clear();
    FProgramName.clear();
    FRequiredDecl.clear();
    FDateFields.clear();
    FYearMonthFields.clear();
    FOnDateFieldEnter = TNotifyEvent::Bind<&TfrmBaseGene::DateFieldEnter>(this);
    FOnDateFieldExit = TNotifyEvent::Bind<&TfrmBaseGene::DateFieldExit>(this);
    FOnRequiredExit = TNotifyEvent::Bind<&TfrmBaseGene::RequiredExit>(this);
    FFieldCheckFailed = false;
    FSystemPageBuilt = false;
    FLastFocused = this;
    FCheckingPageExit = false;
    FShowCompletion = true;
#if KR_EDITION_NUMBER == 90
    PrepareDataSets();
#endif
    FDateRules = std::make_unique<TStringList>();
}

#if KR_EDITION_NUMBER == 90
namespace {
// Texts of string and memo fields shown and stored through the form's converter.
struct TFieldTexts {
    static void GetText(void* data, TField* field, AnsiString& text, bool) {
        // The field keeps the native text; only what is shown is converted, and SetText turns an
        // edit back before it is stored.
        text = VarToStr(static_cast<TfrmBaseGene*>(data)->ConvertUIText(field->AsString()));
    }
    static void SetText(void* data, TField* field, const AnsiString& text) {
        field->SetAsString(VarToStr(static_cast<TfrmBaseGene*>(data)->KrConverter->UIToNative(text)));
    }
};
} // namespace

void TfrmBaseGene::PrepareDataSets() {
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* dataSet = ClassCast<TClientDataSet>(Components(i));
        if (!dataSet) continue;
        for (int f = 0; f < dataSet->FieldCount(); ++f) {
            TField* field = dataSet->Fields(f);
            field->SetDisplayLabel(VarToStr(ConvertUIText(field->DisplayLabel())));
            const bool text = field->DataType() == ftString || field->DataType() == ftMemo;
            // A field with either handler already set is left alone, so a conversion of its own is
            // neither replaced nor half combined with this one.
            if (!text || field->OnGetText().Assigned() || field->OnSetText().Assigned()) continue;
            field->SetOnGetText(TFieldGetTextEvent(&TFieldTexts::GetText, this));
            field->SetOnSetText(TFieldSetTextEvent(&TFieldTexts::SetText, this));
        }
    }
}
#endif

void TfrmBaseGene::FormShow(TObject* sender) {
    TKRForm::FormShow(sender);
    SetCaption(FProgramCaption + "[" + FCompanyName + "]");
    if (pgOption->PageCount() > 0) pgOption->SetActivePage(pgOption->Pages(0));
    pgOptionChange(pgOption);
    ConvertForm();
    TListColumns* columns = lstCondition->Columns();
    // Cleared first, so showing the form again does not double the columns.
    columns->Clear();
    AnsiString caption;
    GetResString("TfrmBaseGene", "sProjectName", "方案名称", true, caption);
    TListColumn* name = columns->Add();
    name->SetCaption(caption);
    name->SetWidth(ColumnHeaderWidth);
    name->SetAlignment(taRightJustify);
    GetResString("TfrmBaseGene", "sCreateTime", "创建时间", true, caption);
    TListColumn* created = columns->Add();
    created->SetCaption(caption);
    created->SetWidth(ColumnHeaderWidth);
    created->SetAlignment(taLeftJustify);
    LoadSchemeList();
}

// Runs both before a launch and on destruction, so it must leave the object fit for another start.
// Assigning an empty Variant releases whatever object it held, and F2Key takes an empty FF2Window
// to mean that there is no picker.
void TfrmBaseGene::ReleaseSessionState() {
    FSysInfoCache.Clear();
    FPageEndControls.clear();
    FSavedColours.clear();
    FSavedDateHandlers.Clear();
    FSavedButtonHandlers.Clear();
    FF2Window = Variant();
    FValidator = Variant();
    FCounter = Variant();
}

void TfrmBaseGene::FormClose(TObject*, TCloseAction& action) {
    action = caFree;
}

void TfrmBaseGene::FormDestroy(TObject*) {
    ReleaseSessionState();
    if (!FLocalServer && MainMidas) MainMidas->Close();
    FAppServer = Variant();
    FManager = Variant();
    FDateRules.reset();
}

void TfrmBaseGene::FormResize(TObject*) {
    // Resizing can uncover part of the host window; this makes it repaint at once rather than when
    // its message queue runs dry.
    UpdateWindow(FHostWindow);
}

void TfrmBaseGene::btnCancelClick(TObject*) {
    Close();
}

void TfrmBaseGene::WndProc(TMessage& message) {
    switch (message.Msg) {
    case CM_FOCUSCHANGED:
        FLastFocused = ActiveControl();
        TKRForm::WndProc(message);
        break;
    case WM_F2LOOKUP:
        // The message carries a pointer to the control in LParam, so that control must still exist
        // when the message is handled.
        F2Key(F2KeyCode, reinterpret_cast<TWinControl*>(message.LParam));
        break;
    case WM_MOVE:
        TKRForm::WndProc(message);
        UpdateWindow(FHostWindow);
        break;
    default:
        TKRForm::WndProc(message);
    }
}

// ---- Module and program ---------------------------------------------------------------------

void TfrmBaseGene::SetModulePath(const AnsiString& path) {
    FModulePath = path;
    // Must be set before the launch below: ProgramCodeFromFile reads the mode while the launch
    // runs.
    FLibraryMode = SameText(ExtractFileExt(FModulePath), ".Dll");
    if (!IsLibraryMode()) InitFromLaunchParams(VarArrayOf({TestUserID, TestCompany, TestCompany}));
}

bool TfrmBaseGene::IsLibraryMode() const {
    return FLibraryMode;
}

// Drops one trailing character of the file name in library mode and two otherwise, but never cuts
// below six. ABCR0123.dll gives ABCR012 and ABCR0123.exe gives ABCR01; a name of six characters or
// fewer stays whole.
AnsiString TfrmBaseGene::ProgramCodeFromFile() const {
    AnsiString name = ChangeFileExt(ExtractFileName(FModulePath), "");
    int dropped = IsLibraryMode() ? 1 : 2;
    return Copy(name, 1, std::max(static_cast<int>(name.size()) - dropped, 6));
}

void TfrmBaseGene::SetProgramCode(const AnsiString& code) {
    FProgramCode = UpperCase(code);
    FServerProgID = FProgramCode + "S.Class1";
    ReadProgramMaster();
    FProgramCaption = FProgramName;
}

void TfrmBaseGene::AddConditions(int count) {
    // Sets the total rather than adding to it. While the total does not exceed FCondBase the base
    // is added: with both at 1, a count of 3 gives 4. Once the total is larger, count is taken as
    // the whole total.
    FCondCount = FCondBase >= FCondCount ? count + FCondBase : count;
}

// ---- Launch parameters ----------------------------------------------------------------------

bool TfrmBaseGene::InitFromLaunchParams(const Variant& params) {
    // The array holds user, company, database, host window and an extra value at indexes 0 to 4. A
    // result of true does not mean the window stays: a refusal for a short array or a wrong name
    // only asks for the close and still returns true.
    if (!FCompanyID.empty()) return false;
    // The close request is posted when this returns: a message dialog shown on the way runs a
    // modal loop that would otherwise free the window in the middle of its initialisation.
    struct TCloseRequest {
        // The object is declared outside the try block, so its destructor posts a wanted close on
        // each way out, also after an exception was caught below.
        TfrmBaseGene* Form;
        bool Wanted = false;
        ~TCloseRequest() {
            if (Wanted) PostMessage(Form->Handle(), WM_CLOSE, 0, 0);
        }
    } close{this};
    try {
        ReleaseSessionState();
        // Set before LoadEnvironment, whose AddConditions(0) counts the base in.
        FCondBase = 1;
        RecordError("");
        edPrintDate->SetText("");
        FRunRequestData = Variant::Null();
        FRequestHasValues = true;
        FAutoRun = false;
        const int high = params.HighBound();
        FHostWindow = high >= 3 ? static_cast<HWND>(params[3].AsInteger()) : 0;
        if (high > 3)
            FLaunchExtra = params[4];
        else {
            // The launch goes on after this refusal: the environment is still loaded, and the
            // close follows on return.
            ShowCodedMessage("E;000038");
            close.Wanted = true;
        }
        SetVisible(false);
        try {
            FUserID = params[0].AsString();
            FCompanyID = params[1].AsString();
            FDbName = params[2].AsString();
        } catch (const Exception&) {
            // A missing or unreadable element leaves it and the ones after it empty.
        }
        // Comes before the name test, because it sets FProgramCode from the file name.
        LoadEnvironment();
        // A library file named after another program is refused: "frmMerx52" must run from MER...
        if (!SameText(Copy(Name(), 4, 3), Copy(FProgramCode, 1, 3))) {
            ShowCodedMessage("E;000036");
            close.Wanted = true;
        } else if (!close.Wanted) {
            // A short launch array already closes the window: no connection is tried for it.
            MainMidas->Close();
            bool connected = ConfigureServerAddress();
            if (connected) {
                ConfigureConnection(MainMidas);
                // An empty server name is no failure: the launch goes on without a connection.
                if (!MainMidas->ServerName().empty()) connected = ConnectAppServer();
            }
            if (!connected) {
                ShowCodedMessage("E;000006");
                close.Wanted = true;
                return false;
            }
        }
    } catch (const Exception& e) {
        RecordError(e.Message());
        return false;
    }
    return true;
}

void TfrmBaseGene::LoadEnvironment() {
    SaveColours(this);
    CreateServiceObjects();
    ReadEnvironmentVersion();
    InitProgram();
    CreateLookupObject();
}

void TfrmBaseGene::InitProgram() {
    SetProgramCode(ProgramCodeFromFile());
    FProgramKind = "R";
    // Matches the nine values of FillEnvironment; BuildJob refuses a larger environment whose
    // further elements are still null.
    FEnvCount = 9;
    // No conditions of its own yet, which leaves FCondBase: the one slot of the print date.
    AddConditions(0);
    SetDateFields("edPrintDate");
    FFeatureFlags.clear();
}

// ---- Run requests ---------------------------------------------------------------------------

bool TfrmBaseGene::RequestValuesFit(const Variant& items) {
    for (int i = items.LowBound(); i <= items.HighBound(); ++i) {
        // Element 1 of an item names the control. This pass only tests that each control exists
        // and can take a value, writes nothing, and stops at the first misfit with one message.
        TComponent* control = FindComponent(VarToStr(items[i][1]));
        bool fits =
            control && (control->Is<TSelectPanel>() || control->Is<TCustomComboBox>() ||
                        IsPublishedProp(control, "ItemIndex") || IsPublishedProp(control, "Checked") ||
                        IsPublishedProp(control, "Text") || IsPublishedProp(control, "Lines"));
        if (!fits) {
            ShowCodedMessage("W;000014");
            return false;
        }
    }
    return true;
}

void TfrmBaseGene::ApplyRunRequest(const Variant& request) {
    // Element 1 of the request is [mode, [flag, values]]. With the flag true the first element of
    // values is only checked against the controls; with it false ApplyRequestValues gets the
    // values. The outcome decides whether the run is accepted, and a missing or empty part leaves
    // it unaccepted.
    const Variant data = request[1];
    FRunRequestData = data;
    if (!IsNonEmptyArray(data)) return;
    const int low = data.LowBound();
    int mode = data[low].AsInteger();
    FShowCompletion = mode == 0 || mode == 1;
    FAutoRun = false;
    bool accepted = false;
    const Variant request1 = data.HighBound() > low ? data[low + 1] : Variant();
    if (IsNonEmptyArray(request1)) {
        FRequestHasValues = request1[request1.LowBound()].AsBoolean();
        const Variant values = request1.HighBound() > request1.LowBound() ? request1[request1.LowBound() + 1]
                                                                          : Variant();
        if (values.IsArray())
            accepted =
                FRequestHasValues ? RequestValuesFit(values[values.LowBound()]) : ApplyRequestValues(values);
        // Mode 0 never runs by itself. An accepted mode 1 or 2 presses OK below; an accepted mode
        // above 2 goes to RunCommand instead, which is tested first because FAutoRun is true there
        // as well.
        FAutoRun = accepted && mode != 0;
    }
    if (!FormConverted) {
        ConvertForm();
        if (SystemCodePage() == "950") {
            FProgramCaption = KrConverter->GBToBig5Text(FProgramCaption);
            if (!IsLibraryMode()) {
                AnsiString exeVersion;
                GetResString("TfrmBaseGene", "sExeVer", "[您现在运行的是Exe版本!]", true, exeVersion);
                FProgramCaption += exeVersion;
            }
            SetCaption(FProgramCaption + "[" + FCompanyName + "]");
        }
    }
    if (mode > 2 && accepted)
        RunCommand(mode);
    else if (FAutoRun)
        btnOk->Click();
}

// ---- The job description --------------------------------------------------------------------

bool TfrmBaseGene::BuildJob() {
    if (FEnvCount <= 0 || (FCondCount <= 0 && !FAutoRun)) {
        ShowMessageByID("I", "000003", {""});
        return false;
    }
    auto nullArray = [](int high) {
        // Bounds start at 1 and each slot starts as Null, so the check below can tell which ones
        // were never filled.
        Variant array = VarArrayCreate({1, high}, varVariant);
        for (int i = 1; i <= high; ++i)
            array[i] = Variant::Null();
        return array;
    };
    Variant env = nullArray(FEnvCount), texts = nullArray(FCondCount), infos = nullArray(FCondCount);
    // Each part must come back with its bounds and every element set.
    auto complete = [this](const Variant& array, int count, const char* key, const char* label) {
        AnsiString caption;
        GetResString("TfrmBaseGene", key, label, true, caption);
        // The fill methods get the variant by reference and may replace it, hence the test of its
        // size before its elements.
        if (array.HighBound() == count) {
            for (int i = 1; i <= count; ++i)
                if (array[i].IsEmpty() || array[i].IsNull()) {
                    ShowMessageByID("W", "000003", {caption, IntToStr(count), IntToStr(i)});
                    return false;
                }
            return true;
        }
        ShowMessageByID("W", "000002", {caption, IntToStr(count), IntToStr(array.HighBound())});
        return false;
    };
    // The methods get the index before the base slots: with 4 conditions and a base of 1 it is 3,
    // leaving slots 1 to 3 for other conditions and slot 4 for the print date.
    if (!FillConditionTexts(texts, FCondCount - FCondBase)) return false;
    if (!complete(texts, FCondCount, "sOption", "选择条件文字")) return false;
    if (!FillConditionInfo(infos, FCondCount - FCondBase)) return false;
    if (!complete(infos, FCondCount, "sOptionInf", "选择条件信息")) return false;
    if (!FillEnvironment(env, FEnvCount)) return false;
    if (!complete(env, FEnvCount, "sEnvSetting", "环境设置")) return false;
    // Reached only when all three parts are complete; an earlier return leaves the previous job in
    // place. The environment is passed on unconverted.
    FJobVariant = VarArrayOf({env, ConvertForServer(texts), ConvertForServer(infos)});
    return true;
}

bool TfrmBaseGene::FillConditionTexts(Variant& texts, int lastIndex) {
    FInConditionFill = true;
    try {
        texts[lastIndex + FCondBase] = VarArrayOf({lblToday->Caption(), "edPrintDate"});
    } catch (const Exception&) {
        AnsiString reason;
        GetMessageText("I", "000011", reason);
        ShowCodedMessage("E;000030;" + reason);
        return false;
    }
    return true;
}

bool TfrmBaseGene::FillConditionInfo(Variant& infos, int lastIndex) {
    const AnsiString separator = DateSeparator();
    const AnsiString text = Trim(edPrintDate->Text());
    // A date lacking its first or last part begins or ends with the separator and counts as blank:
    // with "/" as separator, 2024/05/ is sent as empty text.
    const bool blank = IsBlankControl(edPrintDate) || text.empty() || StartsWith(separator, text) ||
                       EndsWith(separator, text);
    // Blank is sent as an empty text, not as Null, which BuildJob would refuse.
    infos[lastIndex + FCondBase] = blank ? AnsiString() : NormaliseDate(edPrintDate->Text());
    return true;
}

bool TfrmBaseGene::FillEnvironment(Variant& env, int count) {
    const Variant values[] = {UpperCase(FProgramCode), FEnvCount, FCondCount, FCompanyID, FUserID, FDbName,
                              Variant::FromDate(Now()), FServerProgID, UpperCase(FProgramKind)};
    for (int i = 1; i <= std::min(count, 9); ++i)
        env[i] = values[i - 1];
    return true;
}

// ---- Pages, keys and focus ------------------------------------------------------------------

void TfrmBaseGene::pgOptionChange(TObject*) {
    TTabSheet* page = pgOption->ActivePage();
    if (!page) return;
    // Only the first enabled child in the tab list gets the focus; a page without one leaves the
    // focus where it is.
    for (TWinControl* child : page->TabList()) {
        if (!child->Enabled()) continue;
        TWinControl* target = child;
        if (auto* panel = dynamic_cast<TSelectPanel*>(child))
            target = panel->IsRangeMode() ? static_cast<TWinControl*>(panel->BeginEdit())
                                          : static_cast<TWinControl*>(panel->ListView());
        FocusWhenPossible(target);
        return;
    }
}

void TfrmBaseGene::pgOptionChanging(TObject*, bool& allowChange) {
    FCheckingPageExit = true;
    {
        // Clears the flag even when the exit handler throws.
        TScopeExit done([this] { FCheckingPageExit = false; });
        // A page can be changed by key while the focus stays in a control, so its exit check is
        // run here; FFieldCheckFailed then decides whether the page may be left.
        if (TWinControl* focused = ActiveControl()) RunExitHandler(focused, "OnExit");
    }
    allowChange = !FFieldCheckFailed;
}

void TfrmBaseGene::tsOption2Show(TObject*) {
    if (FSystemPageBuilt) return;
    ArrangeSystemPage();
    FSystemPageBuilt = true;
}

void TfrmBaseGene::ArrangeSystemPage() {
    tsOption2->SetParentFont(true);
    tsOption2->Font()->SetSize(9);
    if (Height() < 110) SetHeight(110);
    if (Width() < 315) SetWidth(315);
    edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
    lblToday->SetAutoSize(true);
    lblToday->SetLeft(8);
    lblToday->SetTop(12);
    btnPrintDate->SetF2Control(nullptr);
    btnPrintDate->SetF2Control(edPrintDate);
}

void TfrmBaseGene::FormKeyDown(TObject*, Word& key, TShiftState shift) {
    const bool ctrl = shift.Contains(ssCtrl), shifted = shift.Contains(ssShift);
    switch (key) {
    case VK_ESCAPE:
        Close();
        break;
    case VK_F1:
        ShowF1Help();
        break;
    case VK_F2:
        F2Key(F2KeyCode, ActiveControl());
        break;
    case 'V':
        if (shift == TShiftState{ssCtrl, ssAlt}) ShellExecute("properties", FModulePath, "", "");
        break;
    case VK_TAB:
        // Without Ctrl the key is left for the normal move between controls; with it the key is
        // zeroed after use, so that the control does not act on it too.
        if (!ctrl) break;
        pgOption->SelectNextPage(!shifted);
        key = 0;
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (!ctrl) break;
        pgOption->SelectNextPage(key == VK_NEXT);
        key = 0;
        break;
    default:
        break;
    }
}

void TfrmBaseGene::ShowF1Help() {
    // Builds the help number from the letters after the three-letter prefix and the last two
    // characters: ABCR01 gives 1, 2, 01 and 0000, so 12010000, and ABCAB02 gives 63020000. A code
    // with other letters, or too short for them, opens no help.
    const AnsiString code = UpperCase(FProgramCode);
    if (code.size() < 4) return;
    char c = code[3];
    AnsiString text;
    if (c == 'A' || c == 'M') {
        text = c == 'A' ? "6" : "8";
        if (code.size() < 5) return;
        c = code[4];
    } else
        text = "1";
    if (c == 'B')
        text += "3";
    else if (c == 'R')
        text += "2";
    else
        return;
    text += code.substr(code.size() - 2) + "0000";
    Outside::Manager(FManager).CallHelp(Copy(FProgramCode, 1, 3), text);
}

void TfrmBaseGene::F2Key(Word, TWinControl* control) {
    if (!control) return;
    FocusWhenPossible(control);
    if (control != edPrintDate || FF2Window.IsEmpty()) return;
    // The picker starts at the date shown; nothing chosen leaves the text as the user wrote it.
    const AnsiString shown = NormaliseDate(edPrintDate->Text());
    const AnsiString picked = PickDate(shown);
    if (picked != shown) edPrintDate->SetText(picked);
}

void TfrmBaseGene::FormKeyPress(TObject*, char& key) {
    if (key != '\r') return;
    TWinControl* control = ActiveControl();
    if (!control) return;
    auto* memo = dynamic_cast<TMemo*>(control);
    // In a memo Enter types a line break on the first two lines; only from the third line, index
    // 2, does it move on.
    const int line = memo ? memo->CaretPos().Y : 0;
    auto* grid = dynamic_cast<TDrawGrid*>(control);
    TWinControl* listed = control;
    // The focus sits in an edit or list inside the panel, while FPageEndControls may name the
    // panel itself.
    if (TSelectPanel* panel = OwningSelectPanel(control)) listed = panel;
    const bool pageEnd =
        std::find(FPageEndControls.begin(), FPageEndControls.end(), listed) != FPageEndControls.end();
    if (pageEnd) {
        if (grid) {
            // At the page end a grid gives up the focus instead of gaining a row.
            key = 0;
            SelectNext(control, true, true);
        } else if (!memo || line >= 2) {
            key = 0;
            // On the last page Enter is swallowed and the focus stays.
            if (pgOption->ActivePageIndex() < pgOption->PageCount() - 1) pgOption->SelectNextPage(true);
        }
        return;
    }
    if (grid) {
        key = 0;
        // Enter walks the cells: from the last column it goes to the first unfixed cell of the
        // next row, adding a row when there is none. With 3 columns, 1 of them fixed, column 2
        // leads to column 1 of the row below.
        if (grid->Col() < grid->ColCount() - 1)
            grid->SetCol(grid->Col() + 1);
        else {
            if (grid->Row() == grid->RowCount() - 1) grid->SetRowCount(grid->RowCount() + 1);
            grid->SetRow(grid->Row() + 1);
            grid->SetCol(grid->FixedCols());
        }
        return;
    }
    if (memo && line < 2) return;
    key = 0;
    SelectNext(control, true, true);
}
