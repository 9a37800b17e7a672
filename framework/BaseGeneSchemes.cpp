// Condition schemes: the pane's list, the value list a scheme stores, and saving, opening,
// renaming and deleting schemes on the application server.
#include "controls/SelectPanel.h"
#include "framework/BaseGene.h"
#include "framework/Outside.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "runtime/Common.h"

namespace {
// Separates the fields within one value line of a scheme; the lines themselves end with CR LF.
const char FieldSep = '\3';
const char* const SchemeIndexName = "Index1";
// The order of these fields is the order of the key values in btnOpenClick and lstConditionEdited,
// so the three have to change together.
const char* const SchemeIndexFields = "NCONDITION;CREATOR;PROGRAMME";
// Compared with the byte length of the name, so a multi-byte character uses up more than one.
const int MaxSchemeNameBytes = 20;

// The next piece of rest up to separator (which is dropped); rest keeps what follows.
AnsiString TakeNext(AnsiString& rest, const AnsiString& separator) {
    const auto at = rest.find(separator);
    AnsiString piece = rest.substr(0, at);
    // Without a separator the whole text is the piece and rest becomes empty, which ends the
    // callers' loops. "a;" gives "a" and no empty piece after it.
    rest = at == AnsiString::npos ? AnsiString() : rest.substr(at + separator.size());
    return piece;
}

// Field n (from 1) of a #3-separated text; empty when there are fewer.
AnsiString Field(const std::vector<AnsiString>& fields, std::size_t n) {
    return n >= 1 && n <= fields.size() ? fields[n - 1] : AnsiString();
}

// "control.property": false when either half is empty.
bool SplitEntry(const AnsiString& entry, AnsiString& control, AnsiString& property) {
    const auto dot = entry.find('.');
    // The split is at the first dot: "edName.Text" gives "edName" and "Text".
    if (dot == AnsiString::npos) return false;
    control = Trim(entry.substr(0, dot));
    property = Trim(entry.substr(dot + 1));
    return !control.empty() && !property.empty();
}

bool AllZero(const std::vector<AnsiString>& rule, int a, int b, int c) {
    // Compared as text, so a missing field does not count as zero. Callers skip the shift when
    // this holds.
    return Field(rule, a) == "0" && Field(rule, b) == "0" && Field(rule, c) == "0";
}

// The four numbers are positions in the rule, not values: Shift(v, rule, 4, 5, 7, 6) takes the
// offset from field 4, the unit from 5, the days from 7 and the mode from 6. An offset or day
// count that is no number counts as 0.
AnsiString Shift(const AnsiString& date, const std::vector<AnsiString>& rule, int offset, int unit, int days,
                 int mode) {
    return DateRuleShift(date, StrToIntDef(Field(rule, offset), 0), Field(rule, unit),
                         StrToIntDef(Field(rule, days), 0), Field(rule, mode));
}

// A cursor and list update that end with the block, also when it raises.
struct TListBusy {
    explicit TListBusy(TListView* list) : List(list) {
        List->Items()->BeginUpdate();
        Screen->SetCursor(crHourGlass);
    }
    ~TListBusy() {
        List->Items()->EndUpdate();
        // Goes back to the default cursor, not to the one shown before.
        Screen->SetCursor(crDefault);
    }
    TListView* List;
};
} // namespace

bool InNameList(const AnsiString& name, const AnsiString& list) {
    AnsiString rest = list;
    while (!rest.empty())
        if (SameText(Trim(TakeNext(rest, ",")), name)) return true;
    return false;
}

Variant TfrmBaseGene::SchemeKey(const AnsiString& name) {
    // Name, user and programme, in the order the delete and rename calls pass them; only the name
    // goes through the server conversion.
    return VarArrayOf({ConvertForServer(name), FUserID, FProgramCode});
}

// ---- Value lists ----------------------------------------------------------------------------

AnsiString TfrmBaseGene::SchemeDateValue(TComponent* control, bool panel, int& ruleIndex) {
    // In a rule, field 2 names the control. Field 3 is "Y" when the begin or only date is to be
    // shifted by fields 4 to 7, and field 8 does the same for the end date with fields 9 to 12.
    TStringList* rules = FDateRules.get();
    std::vector<AnsiString> rule;
    auto fits = [&](int i) {
        const std::vector<AnsiString> fields = SplitString((*rules)[i], AnsiString(1, FieldSep));
        if (!SameText(Field(fields, 2), control->Name())) return false;
        rule = fields;
        return true;
    };
    // The rules come in the order of the date fields; a rule out of order is still found by name.
    bool found = rules && ruleIndex < rules->Count() && fits(ruleIndex);
    for (int i = 0; rules && !found && i < rules->Count(); ++i)
        found = fits(i);
    // Moves on even when no rule was found, so the next date field starts at its own position.
    ++ruleIndex;
    // A control that no rule names yields an empty value, whatever it shows.
    if (!found) return "";
    if (!panel) {
        AnsiString v = NormaliseDate(static_cast<TControl*>(control)->Text());
        if (Field(rule, 3) == "Y" && !AllZero(rule, 4, 6, 7)) v = Shift(v, rule, 4, 5, 7, 6);
        return v;
    }
    auto* p = static_cast<TSelectPanel*>(control);
    AnsiString b = NormaliseDate(p->BeginEdit()->Text()), e = NormaliseDate(p->EndEdit()->Text());
    // A blank bound stays blank, as there is no date to shift, and a rule whose numbers are all
    // zero leaves the date alone.
    if (Field(rule, 3) == "Y" && !Trim(b).empty() && !AllZero(rule, 4, 6, 7)) b = Shift(b, rule, 4, 5, 7, 6);
    if (Field(rule, 8) == "Y" && !Trim(e).empty() && !AllZero(rule, 9, 11, 12)) e = Shift(e, rule, 9, 10, 12, 11);
    // The begin and end of a range become two fields of the value line; SchemeValueList puts
    // "sp_Range" in front as the first.
    return b + FieldSep + e;
}

AnsiString TfrmBaseGene::SchemeValueList(const AnsiString& propList) {
    AnsiString values;
    int ruleIndex = 0;
    AnsiString rest = propList;
    while (!rest.empty()) {
        const AnsiString entry = Trim(TakeNext(rest, ";"));
        AnsiString controlName, propName, line;
        TComponent* control = SplitEntry(entry, controlName, propName) ? FindComponent(controlName) : nullptr;
        if (!control) {
            // An entry without a control still gets its empty line, because LoadScheme pairs
            // entries and lines purely by position.
            values += "\r\n";
            continue;
        }
        const bool dateField = InNameList(controlName, FDateFields);
        if (auto* panel = dynamic_cast<TSelectPanel*>(control)) {
            // A date range keeps its bounds as "yyyymmdd" after the panel's date rule.
            line = panel->Style() == sp_Range && dateField
                       ? AnsiString("sp_Range") + FieldSep + SchemeDateValue(panel, true, ruleIndex)
                       : panel->SavedValue();
        } else if (const TPropInfo* prop = GetPropInfo(control, propName)) {
            // The kind decides the text form: ordinals as numbers, enumerations by name, and date
            // strings as "yyyymmdd", so a scheme does not depend on the date style it was saved
            // under. Any other kind leaves an empty line.
            switch (prop->PropType->Kind) {
            case tkInteger:
            case tkChar:
            case tkSet:
                line = IntToStr(GetOrdProp(control, prop->Name));
                break;
            case tkEnumeration:
                line = GetEnumProp(control, prop->Name);
                break;
            case tkFloat:
                line = FloatToStr(GetFloatProp(control, prop->Name));
                break;
            case tkString:
                if (dateField)
                    line = SchemeDateValue(control, false, ruleIndex);
                else if (InNameList(controlName, FYearMonthFields))
                    line = NormaliseYearMonth(GetStrProp(control, prop->Name));
                else
                    line = GetStrProp(control, prop->Name);
                break;
            default:
                break;
            }
        } else if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
            line = IntToStr(combo->ItemIndex());
        values += line + "\r\n";
    }
    return values;
}

bool TfrmBaseGene::SaveScheme(const AnsiString& propList, const AnsiString& name, bool replace) {
    FSchemeSaveError.clear();
    try {
        const AnsiString values = SchemeValueList(propList);
        // The values are converted for the server but propList is sent as it is; btnOpenClick
        // reads the two back the same way.
        Variant record = VarArrayOf({ConvertForServer(name), FUserID, FormatDateTime("yyyymmdd", Date()),
                                     FProgramCode, propList, ConvertForServer(values), replace});
        const AnsiString answer = Outside::AppServer(FAppServer).InsertConTable(record);
        // An empty answer is success; any other is the server's error text.
        if (answer.empty()) return true;
        FSchemeSaveError = VarToStr(ConvertServerText(answer));
    } catch (const Exception& e) {
        // Reading the controls happens inside the try as well, so a failure there is reported like
        // one from the server.
        FSchemeSaveError = e.Message();
    }
    return false;
}

void TfrmBaseGene::ShowSchemeSaveFailure() {
    AnsiString text;
    GetResString("TfrmBaseGene", "sFailedSave", "保存方案失败!", true, text);
    // Shows the text left by the last SaveScheme, so it belongs right after a call that returned
    // false; the next save clears it.
    ShowMessageDlg(text + "\r\n" + FSchemeSaveError, mtError, {mbOK});
}

bool TfrmBaseGene::LoadScheme(const AnsiString& propList, const AnsiString& values) {
    const int style = DateFormatCode();
    const AnsiString separator = DateSeparator();
    // Turns a stored "yyyymmdd" into the current user's style, which may differ from the style in
    // force when the scheme was saved.
    auto userDate = [&](const AnsiString& ymd) { return FormatDateStyle(style, separator, YMDToDate(ymd)); };
    try {
        AnsiString props = propList, lines = values;
        while (!props.empty()) {
            const AnsiString entry = Trim(TakeNext(props, ";"));
            // The line is taken before the control is looked for, so an entry whose control is
            // gone uses up its own line and the later pairs stay matched.
            const AnsiString line = TakeNext(lines, "\r\n");
            AnsiString controlName, propName;
            TComponent* component = SplitEntry(entry, controlName, propName) ? FindComponent(controlName) : nullptr;
            auto* control = dynamic_cast<TControl*>(component);
            if (!control) continue;
            // Runs for every control found, panels included, while AfterSchemeValue is called only
            // for controls that are not panels.
            BeforeSchemeValue(control, line);
            const bool dateField = InNameList(controlName, FDateFields);
            if (auto* panel = dynamic_cast<TSelectPanel*>(control)) {
                const std::vector<AnsiString> parts = SplitString(line, AnsiString(1, FieldSep));
                const AnsiString kind = Field(parts, 1);
                if (kind == "sp_Range") {
                    if (dateField) {
                        // The mask goes in before the texts, so that they are laid out against the
                        // user's date pattern.
                        panel->SetEditMask(DateMask());
                        panel->BeginEdit()->SetText(userDate(Field(parts, 2)));
                        panel->EndEdit()->SetText(userDate(Field(parts, 3)));
                    } else {
                        panel->BeginEdit()->SetText(Field(parts, 2));
                        panel->EndEdit()->SetText(Field(parts, 3));
                    }
                } else if (kind == "sp_Discrete") {
                    if (!panel->RebuildRows(Field(parts, 2))) throw Exception("parse spSaveValue error");
                } else if (kind == "sp_UserChoice") {
                    SetEnumProp(panel, "UserChoice", Field(parts, 2));
                    // With "True" fields 3 and 4 are the bounds of a range; otherwise field 3
                    // holds the rows.
                    if (Field(parts, 2) != "True") {
                        if (!panel->RebuildRows(Field(parts, 3))) throw Exception("parse spSaveValue error");
                    } else {
                        panel->BeginEdit()->SetText(Field(parts, 3));
                        panel->EndEdit()->SetText(Field(parts, 4));
                    }
                }
            } else if (const TPropInfo* prop = GetPropInfo(control, propName)) {
                switch (prop->PropType->Kind) {
                case tkInteger:
                case tkChar:
                case tkSet:
                    // StrToInt raises on a line that is no number, an empty one included, and that
                    // ends the loading with false.
                    SetOrdProp(control, prop->Name, StrToInt(line));
                    break;
                case tkEnumeration:
                    SetEnumProp(control, prop->Name, line);
                    break;
                case tkFloat:
                    SetFloatProp(control, prop->Name, StrToFloat(line));
                    break;
                case tkString:
                    if (dateField) {
                        if (IsPublishedProp(control, "EditMask")) SetStrProp(control, "EditMask", DateMask());
                        SetStrProp(control, prop->Name, userDate(line));
                    } else if (InNameList(controlName, FYearMonthFields)) {
                        if (IsPublishedProp(control, "EditMask")) SetStrProp(control, "EditMask", YearMonthMask());
                        SetStrProp(control, prop->Name,
                                   FormatYearMonthStyle(style, separator, YMDToDate(line + "01")));
                    } else
                        SetStrProp(control, prop->Name, line);
                    break;
                default:
                    return true;
                }
                AfterSchemeValue(control, line);
            } else {
                if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) combo->SetItemIndex(StrToInt(line));
                AfterSchemeValue(control, line);
            }
        }
    } catch (const Exception&) {
        // Values set before the failure stay in their controls, so a false result can mean a form
        // that is partly filled.
        return false;
    }
    return true;
}

// ---- The pane -------------------------------------------------------------------------------

bool TfrmBaseGene::LoadSchemeList() {
    const Outside::AppServer server(FAppServer);
    if (!server.Assigned()) return false;
    // Read before the list is switched to vsList for filling, so that the user's view can come
    // back afterwards.
    const TViewStyle style = lstCondition->ViewStyle();
    try {
        TListBusy busy(lstCondition);
        lstCondition->SetViewStyle(vsList);
        lstCondition->Items()->Clear();
        struct TRestore {
            TListView* List;
            TViewStyle Style;
            ~TRestore() { List->SetViewStyle(Style); }
        } restore{lstCondition, style};
        // No name in this key: the server is asked by user and programme, and each row that comes
        // back is one scheme.
        Variant key = VarArrayOf({FUserID, FProgramCode});
        server.LoadTable(key);
        // Reopened so that the data set takes up what LoadTable has just prepared.
        ClientDataSet1->Close();
        ClientDataSet1->Open();
        // Found at the first row, where a missing one raises; they stay bound while the rows are walked.
        TField* nameField = nullptr;
        TField* createdField = nullptr;
        for (ClientDataSet1->First(); !ClientDataSet1->Eof(); ClientDataSet1->Next()) {
            TListItem* item = lstCondition->Items()->Add();
            item->SetImageIndex(0);
            if (!nameField) nameField = ClientDataSet1->FieldByName("NCONDITION");
            item->SetCaption(VarToStr(ConvertServerText(nameField->AsString())));
            if (!createdField) createdField = ClientDataSet1->FieldByName("CREATE_DATE");
            const TDateTime created = YMDToDate(Trim(createdField->AsString()));
            // A date that reads as 0 leaves its column empty.
            item->SubItems()->Add(created != 0 ? FormatDateTime(ShortDateFormat, created) : AnsiString());
        }
    } catch (const Exception& e) {
        // By now the block's guards have run, so the list is usable again. Only the message text
        // is carried on, not the exception's type.
        throw Exception(e.Message());
    }
    return true;
}

void TfrmBaseGene::btnInsertClick(TObject*) {
    // The focused field's exit check runs on the way out; the job-options layer asks for the
    // scheme's name and saves it.
    FocusWhenPossible(pnlCondition);
}

void TfrmBaseGene::btnOpenClick(TObject*) {
    TListItem* item = lstCondition->Selected();
    if (!item) return;
    // The index is added once and then reused; FindKey needs it active, with its key values in the
    // index's field order.
    if (!ClientDataSet1->IndexDefs()->FindIndexForName(SchemeIndexName))
        ClientDataSet1->IndexDefs()->Add(SchemeIndexName, SchemeIndexFields, {});
    ClientDataSet1->SetIndexName(SchemeIndexName);
    // A caption without a matching record ends the click quietly, before the cursor is changed.
    if (!ClientDataSet1->FindKey({ConvertForServer(item->Caption()), FUserID, FProgramCode})) return;
    Screen->SetCursor(crHourGlass);
    struct TCursorBack {
        ~TCursorBack() { Screen->SetCursor(crDefault); }
    } back;
    const AnsiString props = ClientDataSet1->FieldByName("SCONDITION")->AsString();
    const AnsiString values = VarToStr(ConvertServerText(ClientDataSet1->FieldByName("VCONDITION")->AsString()));
    // "R" is none of the letters KindOf knows, so this is a custom dialog with a single OK button.
    // AfterSchemeOpened follows whether or not the values loaded.
    if (!LoadScheme(props, values)) ShowMessageByID("R", "200235", {});
    AfterSchemeOpened();
}

void TfrmBaseGene::btnDeleteClick(TObject*) {
    TListItem* item = lstCondition->Selected();
    if (!item) return;
    AnsiString text;
    GetResString("TfrmBaseGene", "sDeleteProj", "确实要删除此方案吗？", true, text);
    if (ShowMessageDlg(text + item->Caption(), mtConfirmation, {mbYes, mbNo}) != mrYes) return;
    Variant key = SchemeKey(item->Caption());
    const AnsiString answer = Outside::AppServer(FAppServer).DeleteConTable(key);
    // A non-empty answer is the server's error text; raising it here leaves the list as it was.
    if (!answer.empty()) throw Exception(answer);
    LoadSchemeList();
}

// On return, text is what the item will show, so each refusal has to put the old caption back into
// it.
void TfrmBaseGene::lstConditionEdited(TObject*, TListItem* item, AnsiString& text) {
    if (!item) return;
    const AnsiString old = item->Caption();
    auto refuse = [&](const char* key, const char* defaultText) {
        AnsiString message;
        GetResString("TfrmBaseGene", key, defaultText, true, message);
        text = old;
        ShowMessageDlg(message, mtError, {mbOK});
    };
    if (Trim(text).empty()) return refuse("sProjNameEmpty", "方案名不可空白!");
    if (static_cast<int>(text.size()) > MaxSchemeNameBytes) return refuse("sProjNameError", "方案名长度不可大于20!");
    TListItems* items = lstCondition->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Item(i) != item && items->Item(i)->Caption() == text)
            return refuse("sProjNameExist", "此方案名称已经存在！");
    if (text == old) return;
    // The old name stays until the server has taken the new one.
    const AnsiString wanted = text;
    text = old;
    Variant oldKey = SchemeKey(old), newKey = SchemeKey(wanted);
    const AnsiString answer = Outside::AppServer(FAppServer).ChangeConName(oldKey, newKey);
    if (!answer.empty()) {
        refuse("sFailedRename", "更改方案名失败!");
        throw Exception(answer);
    }
    text = wanted;
    ClientDataSet1->SetIndexName("");
    // The local record follows the rename, so that btnOpenClick finds the scheme under its new
    // caption without the list being loaded again.
    if (ClientDataSet1->Locate(SchemeIndexFields,
                               VarArrayOf({ConvertForServer(old), FUserID, FProgramCode}), {})) {
        ClientDataSet1->Edit();
        ClientDataSet1->FieldByName("NCONDITION")->SetAsString(VarToStr(ConvertForServer(wanted)));
        ClientDataSet1->Post();
    }
}

void TfrmBaseGene::SetViewStyle(TViewStyle style, TMenuItem* item) {
    lstCondition->Items()->BeginUpdate();
    lstCondition->SetViewStyle(style);
    lstCondition->Items()->EndUpdate();
    // Only the given item is checked here; no other item is touched.
    item->SetChecked(true);
}

// ToolButton1Click finds this handler and its three siblings by name at run time, so a renamed one
// is no longer reached, without an error.
void TfrmBaseGene::ViewIconExecute(TObject*) {
    SetViewStyle(vsIcon, miViewIcon);
}
void TfrmBaseGene::ViewSmallIconExecute(TObject*) {
    SetViewStyle(vsSmallIcon, miViewSmallIcon);
}
void TfrmBaseGene::ViewListExecute(TObject*) {
    SetViewStyle(vsList, miViewList);
}
void TfrmBaseGene::ViewReportExecute(TObject*) {
    SetViewStyle(vsReport, miViewReport);
}

void TfrmBaseGene::ToolButton1Click(TObject*) {
    static const char* const Handlers[] = {"ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport"};
    // Steps through 0 to 3 and back to 0. The second remainder keeps a negative tag in range: -6
    // gives -5, then -1, then 3.
    const int tag = ((ToolButton1->Tag() + 1) % 4 + 4) % 4;
    ToolButton1->SetTag(tag);
    if (void* code = MethodAddress(ClassType(), AnsiString(Handlers[tag]) + "Execute"))
        TNotifyEvent(TMethod{code, this})(this);
}
