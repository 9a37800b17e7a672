// The job form's field checks: the user's date style, date and year-month fields routed through
// their checks, required fields coloured and checked when an action button is clicked, and the
// date picker.
#include "framework/BaseGene.h"
#include "framework/Outside.h"

#include "controls/SelectPanel.h"
#include "platform/com/ComObj.h"
#include "platform/vcl/Spin.h"
#include "runtime/Common.h"

namespace {
// HookButtons and UnhookButtons look these up by name, and a name with no component on the form is
// skipped, so a form may have just some of the buttons.
const char* const ActionButtons[] = {"btnOk", "btnQuery", "btnDesign", "btnPeriod"};

// The published check comes first, so the kind is asked only of a property the component has.
bool HasEvent(TComponent* component, const AnsiString& name) {
    return IsPublishedProp(component, name) && PropType(component, name) == tkMethod;
}

std::vector<AnsiString> SplitList(const AnsiString& list, const AnsiString& separator) {
    std::vector<AnsiString> parts;
    // Fields count from 1 up to and including n, the numbering GetField uses.
    for (int i = 1, n = FieldCount(list, separator); i <= n; ++i)
        parts.push_back(GetField(list, separator, i));
    return parts;
}

// Writes a pointer as decimal text, so that each half of a TMethod fits as a value in a string
// list; TextPointer turns it back.
AnsiString PointerText(const void* p) {
    return IntToStr(static_cast<long long>(reinterpret_cast<std::uintptr_t>(p)));
}

void* TextPointer(const AnsiString& text) {
    // Empty text gives null, which is how a half that was never stored reads back. Other text has
    // to come from PointerText, because std::stoll throws on text that does not start with a
    // number.
    return text.empty() ? nullptr : reinterpret_cast<void*>(static_cast<std::uintptr_t>(std::stoll(text)));
}

// A check flag that is a number or "N" marks a field that is only coloured.
bool ColourOnly(const AnsiString& flag) {
    int n;
    // An empty flag, or one such as "Y", gives false, so CheckRequired tests that field as well.
    // "0", "7" and "n" give true.
    return TryStrToInt(flag, n) || SameText(flag, "N");
}

// The part of a selection panel an entry names: 0 all, 1 begin edit, 2 end edit, 3 list.
int PanelPart(const AnsiString& text) {
    int part;
    // Missing, non-numeric or out-of-range text falls back to the whole panel: "2" gives 2, while
    // "", "x" and "7" give 0.
    if (!TryStrToInt(Trim(text), part) || part < 0 || part > 3) return 0;
    return part;
}

// Climbs from the parent to the nearest tab sheet. The climb ends at the first form, so a sheet
// further out that holds the form itself is not returned.
TTabSheet* SheetOf(TControl* control) {
    for (TControl* c = control->Parent(); c; c = c->Parent()) {
        if (auto* sheet = ClassCast<TTabSheet>(c)) return sheet;
        if (ClassCast<TCustomForm>(c)) return nullptr;
    }
    return nullptr;
}
} // namespace

// True means the control has the focus or will get it when its form shows; false means it could
// not be focused, null included.
bool FocusWhenPossible(TWinControl* control) {
    if (!control || !control->CanFocus()) return false;
    TCustomForm* form = GetParentForm(control);
    // A control with no parent form cannot be focused. A form passed in itself needs no inner
    // focus, so the answer is just whether it is showing.
    if (!form || form == control) return form && form->Showing();
    // SetFocus raises for a window that is not visible, so on a hidden form the control is only
    // made the active one.
    if (form->Showing())
        control->SetFocus();
    else
        form->SetActiveControl(control); // focused when the window shows
    return true;
}

TSelectPanel* OwningSelectPanel(TControl* control) {
    // The climb starts at the control itself, so a panel passed in is returned as its own owner.
    for (TControl* c = control; c; c = c->Parent())
        if (auto* panel = ClassCast<TSelectPanel>(c)) return panel;
    return nullptr;
}

// ---- Date style -----------------------------------------------------------------------------

int TfrmBaseGene::DateFormatCode() {
    int code;
    // Only text that is no number falls back to 1. A number without a style of its own, 9 for
    // instance, is passed on and meets the default case in SetDateFields.
    return TryStrToInt(Trim(SysInfo("Sys001")), code) ? code : 1;
}

AnsiString TfrmBaseGene::DateSeparator() {
    const AnsiString separator = SysInfo("Sys002");
    // The fallback keeps masks, blank texts and the comparison in CheckField from working with an
    // empty separator.
    return separator.empty() ? AnsiString("/") : separator;
}

AnsiString TfrmBaseGene::DateMask() {
    return DateMaskOf(DateFormatCode(), DateSeparator());
}

AnsiString TfrmBaseGene::YearMonthMask() {
    return YearMonthMaskOf(DateFormatCode(), DateSeparator());
}

AnsiString TfrmBaseGene::BlankDate() {
    // CheckField puts this text into a plain edit on entry, where there is no mask to show the
    // pattern.
    return BlankDateOf(DateFormatCode(), DateSeparator());
}

AnsiString TfrmBaseGene::BlankYearMonth() {
    return BlankYearMonthOf(DateFormatCode(), DateSeparator());
}

AnsiString TfrmBaseGene::NormaliseDate(const AnsiString& text) {
    // The exit check and the scheme values both go through this form of the date. CheckField takes
    // an empty result as a field left blank, not as an error.
    return NormaliseDateText(text, DateFormatCode(), DateSeparator());
}

AnsiString TfrmBaseGene::NormaliseYearMonth(const AnsiString& text) {
    return NormaliseYearMonthText(text, DateFormatCode(), DateSeparator());
}

// ---- Date checks ----------------------------------------------------------------------------

namespace {
// Picks the mask, the blank text and the normalisation in CheckField; the other steps are the same
// for both kinds.
enum class TDateKind { Date, YearMonth };
}

static bool CheckField(TfrmBaseGene& form, TWinControl* control, bool entering, AnsiString& messageCode,
                       TDateKind kind) {
    // Cleared first, so that a code comes back only from a failed date test. A wrong kind of
    // control returns false with an empty code, having shown its own message.
    messageCode.clear();
    auto* panel = ClassCast<TSelectPanel>(control);
    auto* maskEdit = ClassCast<TCustomMaskEdit>(control);
    auto* edit = ClassCast<TEdit>(control);
    const bool dates = kind == TDateKind::Date;
    if (!panel && !maskEdit && !edit) {
        AnsiString text;
        if (dates)
            form.GetResString("TfrmBaseGene", "sDatePramError", "判断日期的函数第一个参数错误, 只能传下列三种物件:",
                              true, text);
        else
            form.GetResString("TfrmBaseGene", "sYMPramError", "判断年月的函数第一个参数错误, 只能传下列三种物件:",
                              true, text);
        ShowMessage(text + "\r" + "TSelectPanel, TMaskedit, TEdit");
        return false;
    }
    // Entry prepares the field and always succeeds; the text is tested only on exit. A panel or
    // masked edit gets the user's mask, a plain edit the blank pattern as text.
    if (entering) {
        const AnsiString mask = dates ? form.DateMask() : form.YearMonthMask();
        if (panel)
            panel->SetEditMask(mask);
        else if (maskEdit)
            maskEdit->SetEditMask(mask);
        else
            edit->SetText(dates ? form.BlankDate() : form.BlankYearMonth());
        return true;
    }
    std::vector<TWinControl*> edits;
    // Both ends of a panel are tested, the begin edit first, and the first invalid one gets the
    // focus. The ends are not compared with each other here.
    if (panel)
        edits = {panel->BeginEdit(), panel->EndEdit()};
    else
        edits = {control};
    const AnsiString separator = form.DateSeparator();
    for (TWinControl* e : edits) {
        bool valid;
        if (dates) {
            const AnsiString n = form.NormaliseDate(e->Text());
            // A blank date passes, because whether a field must be filled is for CheckRequired to
            // decide.
            valid = n.empty() || IsValidYMD(n);
        } else {
            const AnsiString t = Trim(e->Text());
            // An untouched masked field can trim to the bare separator, "/" for example, which
            // counts as blank before any normalising.
            const AnsiString n = t == separator ? AnsiString() : form.NormaliseYearMonth(t);
            // A first day is added so that the date test can serve for months too: "202403" is
            // tested as "20240301", and "202413" fails as "20241301".
            valid = n.empty() || IsValidYMD(n + "01");
        }
        if (!valid) {
            // Moving the focus can run the field's OnEnter before this check has returned;
            // Dispatch sets its failure flag afterwards for that reason.
            FocusWhenPossible(e);
            // Type letter and message number, separated as ShowCodedMessage expects.
            messageCode = "E;000005";
            return false;
        }
    }
    return true;
}

// Hands the message code back unshown, for a caller that wants to deal with it; CheckDate is the
// variant that shows it.
bool TfrmBaseGene::CheckDateField(TWinControl* control, bool entering, AnsiString& messageCode) {
    return CheckField(*this, control, entering, messageCode, TDateKind::Date);
}

bool TfrmBaseGene::CheckYearMonthField(TWinControl* control, bool entering, AnsiString& messageCode) {
    return CheckField(*this, control, entering, messageCode, TDateKind::YearMonth);
}

bool TfrmBaseGene::CheckDate(TWinControl* control, bool entering) {
    AnsiString code;
    const bool ok = CheckDateField(control, entering, code);
    // Called after a passed check as well: the empty code then clears both message logs, so an
    // earlier failure does not linger there.
    ShowCodedMessage(code);
    return ok;
}

bool TfrmBaseGene::CheckYearMonth(TWinControl* control, bool entering) {
    AnsiString code;
    const bool ok = CheckYearMonthField(control, entering, code);
    // As in CheckDate, an empty code clears the logs.
    ShowCodedMessage(code);
    return ok;
}

// ---- Remembered handlers --------------------------------------------------------------------

void TfrmBaseGene::Remember(TStringList& saved, TComponent* control, const AnsiString& eventName) {
    // Handlers are kept as list entries such as "edFrom.OnExit.Code=4198400", with a second entry
    // ending in ".Data" for the object.
    const AnsiString key = control->Name() + "." + eventName;
    // The first handler stored stays until Forget removes it, so routing a control again cannot
    // overwrite its own handler.
    if (saved.IndexOfName(key + ".Code") >= 0 || saved.IndexOfName(key + ".Data") >= 0) return;
    const TMethod method = GetMethodProp(control, eventName);
    // The form's own routing is never a control's own handler.
    if (method == FOnDateFieldEnter.Method() || method == FOnDateFieldExit.Method() ||
        method == FOnRequiredExit.Method())
        return;
    // Null halves get no entry. A control without a handler therefore leaves nothing behind, and
    // Remembered answers with an empty method.
    if (method.Code) saved.SetValues(key + ".Code", PointerText(method.Code));
    if (method.Data) saved.SetValues(key + ".Data", PointerText(method.Data));
}

// The remembered handler, or none.
static TMethod Remembered(TStringList& saved, TComponent* control, const AnsiString& eventName) {
    const AnsiString key = control->Name() + "." + eventName;
    // A name not in the list has the empty value, which TextPointer turns into null.
    return TMethod{TextPointer(saved.Values(key + ".Code")), TextPointer(saved.Values(key + ".Data"))};
}

static void Forget(TStringList& saved, TComponent* control, const AnsiString& eventName) {
    for (const char* half : {".Code", ".Data"}) {
        // The index is looked up afresh for each half, since deleting one entry moves those after
        // it. Without this removal Remember would hold on to an outdated handler the next time the
        // field is routed.
        const int i = saved.IndexOfName(control->Name() + "." + eventName + half);
        if (i >= 0) saved.Delete(i);
    }
}

bool TfrmBaseGene::CallSaved(TStringList& saved, TComponent* control, const AnsiString& eventName) {
    const TMethod method = Remembered(saved, control, eventName);
    // The code half decides: without it there is nothing to call, and false tells the caller so.
    if (!method.Code) return false;
    const TNotifyEvent handler(method);
    handler(control);
    return true;
}

void TfrmBaseGene::RestoreDateHandlers(const AnsiString& list) {
    for (const AnsiString& item : SplitList(list, ",")) {
        TComponent* component = FindComponent(Trim(item));
        if (!component) continue;
        for (const char* eventName : {"OnEnter", "OnExit"}) {
            if (!HasEvent(component, eventName)) continue;
            // With nothing remembered this writes an empty method, which takes the form's routing
            // off a control that had no handler. It has to come before Forget, which drops the
            // entries being read.
            SetMethodProp(component, eventName, Remembered(FSavedDateHandlers, component, eventName));
            Forget(FSavedDateHandlers, component, eventName);
        }
    }
}

// ---- Date fields ----------------------------------------------------------------------------

static void RouteDateField(TfrmBaseGene& form, TComponent* component, TStringList& saved,
                           const std::function<void(TStringList&, TComponent*, const AnsiString&)>& remember) {
    if (HasEvent(component, "OnEnter")) {
        // Remembering must come before the replacement. Afterwards the property holds the form's
        // own handler, which Remember refuses, and the control's handler would be lost.
        remember(saved, component, "OnEnter");
        SetMethodProp(component, "OnEnter", form.OnDateFieldEnter().Method());
    }
    if (HasEvent(component, "OnExit")) {
        remember(saved, component, "OnExit");
        SetMethodProp(component, "OnExit", form.OnDateFieldExit().Method());
    }
}

void TfrmBaseGene::SetDateFields(const AnsiString& list) {
    AnsiString l = Trim(list);
    // Setting the same list again changes nothing, so the routing is not taken off and put back.
    if (l == FDateFields) return;
    const AnsiString current = FDateFields;
    // The old fields get their handlers back before the new list is routed, so a field dropped
    // from the list is no longer checked.
    if (!current.empty()) RestoreDateHandlers(current);
    // A list without "edPrintDate" adds to the earlier one instead of replacing it: "edTo" set
    // after "edPrintDate,edFrom" gives "edTo,edPrintDate,edFrom". A name that ends up in the list
    // twice is just routed twice, since Remember skips a handler that is already the form's own.
    if (Pos("edPrintDate", l) == 0 && !current.empty()) l += "," + current;
    FDateFields = l;
    auto remember = [this](TStringList& saved, TComponent* c, const AnsiString& e) { Remember(saved, c, e); };
    for (const AnsiString& item : SplitList(l, ",")) {
        TComponent* component = FindComponent(Trim(item));
        if (!component) continue;
        RouteDateField(*this, component, FSavedDateHandlers, remember);
        if (auto* panel = ClassCast<TSelectPanel>(component)) {
            // A panel must also know the user's style itself, so it gets the separator and the
            // date order matching the style code; a code outside 1 to 5 leaves the order open.
            panel->SetValueType(vt_Date);
            panel->SetDateSign(DateSeparator());
            switch (DateFormatCode()) {
            case 1:
                panel->SetDateType(dt_YYYYMMDD);
                break;
            case 2:
                panel->SetDateType(dt_MMDDYYYY);
                break;
            case 3:
                panel->SetDateType(dt_DDMMYYYY);
                break;
            case 4:
                panel->SetDateType(dt_YYMMDD);
                break;
            case 5:
                panel->SetDateType(dt_YYYMMDD);
                break;
            default:
                panel->SetDateType(dt_NoneCare);
            }
        }
    }
}

void TfrmBaseGene::SetYearMonthFields(const AnsiString& list) {
    const AnsiString l = Trim(list);
    if (l == FYearMonthFields) return;
    // The new list replaces the old one entirely, with none of the merging SetDateFields does. The
    // handlers share one store with the date fields, keyed by control name and event.
    if (!FYearMonthFields.empty()) RestoreDateHandlers(FYearMonthFields);
    FYearMonthFields = l;
    auto remember = [this](TStringList& saved, TComponent* c, const AnsiString& e) { Remember(saved, c, e); };
    for (const AnsiString& item : SplitList(l, ","))
        if (TComponent* component = FindComponent(Trim(item)))
            RouteDateField(*this, component, FSavedDateHandlers, remember);
}

void TfrmBaseGene::DateFieldEnter(TObject* sender) {
    // A fresh entry does not inherit the failure of an earlier exit.
    FFieldCheckFailed = false;
    if (auto* control = ClassCast<TWinControl>(sender)) Dispatch(control, "OnEnter");
}

void TfrmBaseGene::DateFieldExit(TObject* sender) {
    // In this edition, leaving for the Cancel button runs neither the checks nor the field's own
    // exit handler.
    if constexpr (KrEdition90)
        if (ActiveControl() == btnCancel) return;
    if (auto* control = ClassCast<TWinControl>(sender)) Dispatch(control, "OnExit");
}

void TfrmBaseGene::Dispatch(TWinControl* control, const AnsiString& eventName) {
    const bool entering = eventName == "OnEnter";
    // A refused exit puts the focus back, which enters the field again inside its own check; so an
    // exit is judged by its own checks alone, never by the failure of the exit before.
    bool failed = entering && FFieldCheckFailed;
    // The name test keeps unnamed controls out: an empty item in the list, as in "edA,,edB", would
    // match an empty name.
    if (!control->Name().empty() && InNameList(control->Name(), FDateFields))
        failed = !CheckDate(control, entering) || failed;
    if (!control->Name().empty() && InNameList(control->Name(), FYearMonthFields))
        failed = !CheckYearMonth(control, entering) || failed;
    // Stored only after the checks, because a refused exit refocuses the field, and DateFieldEnter
    // clears this flag on the way.
    FFieldCheckFailed = failed;
    // The control's own handler sees only a field that passed, so it can rely on a valid or blank
    // date.
    if (!FFieldCheckFailed) CallSaved(FSavedDateHandlers, control, eventName);
}

void TfrmBaseGene::RunExitHandler(TWinControl* control, const AnsiString& eventName) {
    // An edit inside a selection panel stands for its panel, so the event is looked up on the
    // panel.
    if (TSelectPanel* panel = OwningSelectPanel(control)) control = panel;
    // Cleared so that the flag afterwards speaks of this run alone.
    FFieldCheckFailed = false;
    if (!HasEvent(control, eventName)) return;
    // The handler now attached is taken, not the remembered one. For a routed field that is the
    // form's DateFieldExit, which leads through Dispatch to the checks and then to the field's own
    // handler.
    const TNotifyEvent handler(GetMethodProp(control, eventName));
    handler(control);
}

// ---- Required fields ------------------------------------------------------------------------

void TfrmBaseGene::HookButtons() {
    for (const char* name : ActionButtons) {
        TComponent* button = FindComponent(name);
        if (!button || !HasEvent(button, "OnClick")) continue;
        // As with date fields, the button's handler is stored before it is replaced; RequiredExit
        // calls it once the required fields are filled.
        Remember(FSavedButtonHandlers, button, "OnClick");
        SetMethodProp(button, "OnClick", FOnRequiredExit.Method());
    }
}

void TfrmBaseGene::UnhookButtons() {
    for (const char* name : ActionButtons) {
        TComponent* button = FindComponent(name);
        if (!button || !HasEvent(button, "OnClick")) continue;
        // Only a button still routed to the form is reset, so a handler assigned since then stays
        // in place.
        if (GetMethodProp(button, "OnClick") == FOnRequiredExit.Method())
            SetMethodProp(button, "OnClick", Remembered(FSavedButtonHandlers, button, "OnClick"));
    }
}

void TfrmBaseGene::SetRequiredFields(const AnsiString& declaration) {
    const AnsiString d = Trim(declaration);
    // The previous declaration is undone first. The colours come from what SaveColours recorded,
    // so that has to run while the controls still show their normal colours.
    if (!FRequiredDecl.empty()) {
        RestoreColours(this);
        UnhookButtons();
    }
    FRequiredDecl = d;
    // An empty declaration only undoes the old one and leaves the buttons with their own handlers.
    if (d.empty()) return;
    for (const AnsiString& entry : SplitList(d, ",")) {
        // Each entry holds a name, a check flag and a panel part: "spDept;N;1" colours only the
        // begin edit of spDept and is never checked, while "edCust" alone is coloured and checked.
        TComponent* component = FindComponent(Trim(GetField(entry, ";", 1)));
        if (!component) continue;
        if (auto* panel = ClassCast<TSelectPanel>(component)) {
            const int part = PanelPart(GetField(entry, ";", 3));
            if (part == 0 || part == 1) panel->BeginEdit()->SetColor(RequiredColour);
            if (part == 0 || part == 2) panel->EndEdit()->SetColor(RequiredColour);
            if (part == 0 || part == 3) panel->ListView()->SetColor(RequiredColour);
        } else if (IsPublishedProp(component, "Color"))
            SetOrdProp(component, "Color", static_cast<int>(RequiredColour));
    }
    HookButtons();
}

void TfrmBaseGene::SaveColours(TWinControl* container) {
    // One lookup object is built here and handed down, so the whole recursion shares it.
    TPublishedClasses withColour("Color");
    SaveColours(container, withColour);
}

void TfrmBaseGene::SaveColours(TWinControl* container, TPublishedClasses& withColour) {
    auto save = [this](const TControl* control, const AnsiString& key) {
        // Upper-case keys make the lookup independent of the case of a name. Saving again
        // overwrites the colour recorded before.
        FSavedColours[UpperCase(key)] = control->Color();
    };
    for (int i = 0; i < container->ControlCount(); ++i) {
        TControl* control = container->Controls(i);
        auto* windowed = ClassCast<TWinControl>(control);
        if (!windowed) continue;
        if (auto* panel = ClassCast<TSelectPanel>(control)) {
            // The parts are stored under their panel's name, as in "SPDEPT.EDBEGIN", which keeps
            // the same part of two panels apart.
            save(panel->BeginEdit(), panel->Name() + ".edBegin");
            save(panel->EndEdit(), panel->Name() + ".edFinal");
            save(panel->ListView(), panel->Name() + ".ListBox");
        } else if (windowed->ControlCount() > 0 && !control->Is<TSpinEdit>())
            SaveColours(windowed, withColour);
        else if (!control->Name().empty() && withColour.Has(control))
            save(control, control->Name());
    }
}

void TfrmBaseGene::RestoreColours(TWinControl* container) {
    auto restore = [this](TControl* control, const AnsiString& key) {
        const auto saved = FSavedColours.find(UpperCase(key));
        // A control without a recorded colour is left as it is. The walk and the keys have to
        // match those of SaveColours, or colours are recorded and never put back.
        if (saved != FSavedColours.end()) control->SetColor(saved->second);
    };
    for (int i = 0; i < container->ControlCount(); ++i) {
        TControl* control = container->Controls(i);
        auto* windowed = ClassCast<TWinControl>(control);
        if (!windowed) continue;
        if (auto* panel = ClassCast<TSelectPanel>(control)) {
            restore(panel->BeginEdit(), panel->Name() + ".edBegin");
            restore(panel->EndEdit(), panel->Name() + ".edFinal");
            restore(panel->ListView(), panel->Name() + ".ListBox");
        } else if (windowed->ControlCount() > 0 && !control->Is<TSpinEdit>())
            RestoreColours(windowed);
        else if (!control->Name().empty())
            restore(control, control->Name());
    }
}

void TfrmBaseGene::RequiredExit(TObject* sender) {
    FFieldCheckFailed = false;
    auto* component = ClassCast<TComponent>(sender);
    if (!component) return;
    TComponent* period = FindComponent("btnPeriod");
    const bool periodDown = period && IsPublishedProp(period, "Down") && GetOrdProp(period, "Down") != 0;
    bool failed = false;
    // While btnPeriod is down, a click on any hooked button is checked here, otherwise only one on
    // btnOk. Pressing btnPeriod when it does not stay down therefore goes straight to its own
    // handler.
    if (period ? (sender == btnOk || periodDown) : sender == btnOk) failed = CheckRequired(FRequiredDecl);
    if (component->Name() == "btnQuery" || component->Name() == "btnDesign")
        failed = CheckRequired(FRequiredDecl);
    // After a failure on a form with btnPeriod, the button is released and the last page's tab
    // hidden, unless that page is the active one.
    if (period && failed) {
        const int last = pgOption->PageCount() - 1;
        if (last >= 0 && pgOption->ActivePageIndex() != last) {
            if (IsPublishedProp(period, "Down")) SetOrdProp(period, "Down", 0);
            pgOption->Pages(last)->SetTabVisible(false);
        }
    } else if (!failed)
        CallSaved(FSavedButtonHandlers, component, "OnClick");
}

// True means a required field is empty, the reverse of the date checks. The search stops at the
// first such field, so the user gets one message per click.
bool TfrmBaseGene::CheckRequired(const AnsiString& declaration) {
    for (const AnsiString& entry : SplitList(Trim(declaration), ",")) {
        if (ColourOnly(Trim(GetField(entry, ";", 2)))) continue;
        auto* control = ClassCast<TControl>(FindComponent(Trim(GetField(entry, ";", 1))));
        if (!control) continue;
        auto* panel = ClassCast<TSelectPanel>(control);
        bool empty;
        TWinControl* focus = ClassCast<TWinControl>(control);
        // A range needs both ends. The focus goes to the begin edit even when only the end is
        // empty.
        if (panel && panel->IsRangeMode()) {
            empty = IsBlankControl(panel->BeginEdit()) || IsBlankControl(panel->EndEdit());
            focus = panel->BeginEdit();
        } else if (panel) {
            // Outside range mode the panel's value is its list of items, so an empty list counts
            // as a missing entry.
            empty = panel->Items()->Count() == 0;
            focus = panel->ListView();
        } else
            empty = IsBlankControl(control);
        if (!empty) continue;
        ShowCodedMessage("E;000037");
        // The page is brought to the front before focusing, as a control on a hidden page cannot
        // take the focus.
        if (TTabSheet* sheet = SheetOf(control)) sheet->PageControl()->SetActivePage(sheet);
        if (control->Enabled()) FocusWhenPossible(focus);
        return true;
    }
    return false;
}

bool TfrmBaseGene::IsBlankControl(TControl* control) {
    // A null control, or one without a published Text, counts as filled, so a declaration naming
    // it does not block the button.
    if (!control || !IsPublishedProp(control, "Text")) return false;
    const AnsiString text = GetStrProp(control, "Text");
    AnsiString emptyText;
    if (IsPublishedProp(control, "EditMask")) {
        const AnsiString mask = GetStrProp(control, "EditMask");
        // A "1" in the mask's second field keeps the literals in Text, so an empty field does not
        // read as "": with "0000/00;1;_" it reads as blanks around a "/".
        if (FieldCount(mask, ";") >= 2 && GetField(mask, ";", 2) == "1") {
            // What the edit shows empty: its literals with blanks.
            const AnsiString blank = FieldCount(mask, ";") >= 3 ? ";" + GetField(mask, ";", 3) : AnsiString();
            // The blank text is found by experiment: literals are switched off, "0000/00;0;_" in
            // the example, the text is emptied, and the original mask is put back to show what an
            // empty field reads as.
            SetStrProp(control, "EditMask", GetField(mask, ";", 1) + ";0" + blank);
            SetStrProp(control, "Text", "");
            SetStrProp(control, "EditMask", mask);
            emptyText = GetStrProp(control, "Text");
            // The user's text must go back in before returning, since the experiment has wiped it.
            SetStrProp(control, "Text", text);
        }
    }
    // Without such a mask emptyText is still "", so only an empty or all-blank text counts as
    // blank.
    return Trim(text) == Trim(emptyText);
}

// ---- Date picker ----------------------------------------------------------------------------

AnsiString TfrmBaseGene::PickDate(const AnsiString& text) {
    if (FF2Window.IsEmpty()) return "";
    // Only an 8-character text is used as the starting date; otherwise the picker opens on today.
    const AnsiString start = text.size() == 8 ? text : FormatDateTime("yyyymmdd", Date());
    const int code = DateFormatCode();
    // The flag is true for codes 4 and 5, which SetDateFields maps to the short-year orders, and
    // for any higher code.
    const AnsiString answer = Trim(Outside::F2Window(FF2Window).ShowInputDay(code > 3, start, FDbName));
    // No answer keeps the caller's text, so closing the picker without a choice changes nothing.
    if (answer.empty()) return text;
    return FormatDateStyle(code, DateSeparator(), YMDToDate(answer));
}
