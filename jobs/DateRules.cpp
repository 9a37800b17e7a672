/*
 * Keeps date rules as separator-joined text lines, edits them through form controls and applies
 * them to dates. The editor loads the selected line into one or two control rows and rebuilds that
 * line from the rows when a change is stored. Condition entries and lines match by index, and
 * SetLines must run before AddCondition. The schedule functions read the same kind of line with a
 * position appended to shift a run date, while FirstRunOf works out the first date of a cycle
 * without using rules.
 */
#include "jobs/DateRules.h"

#include "platform/rtl/SysUtils.h"
#include "runtime/Common.h"

std::vector<AnsiString> RuleFields(const AnsiString& line) {
    return SplitString(line, AnsiString(1, RuleSeparator));
}

AnsiString RuleField(const AnsiString& line, int field) {
    const auto fields = RuleFields(line);
    return field >= 1 && field <= static_cast<int>(fields.size()) ? fields[field - 1] : AnsiString();
}

AnsiString JoinRuleFields(const std::vector<AnsiString>& fields) {
    AnsiString line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += RuleSeparator;
        line += fields[i];
    }
    return line;
}

TDateRuleEditor::TDateRuleEditor(TComboBox* conditions, TPanel* singlePanel, TPanel* rangePanel, TRuleRow single,
                                 TRuleRow begin, TRuleRow end)
    : FConditions(conditions), FSinglePanel(singlePanel), FRangePanel(rangePanel), FSingle(single), FBegin(begin),
      FEnd(end) {}

void TDateRuleEditor::RowFields(const TRuleRow& row, std::vector<AnsiString>& out) const {
    out.push_back(row.Check->Checked() ? "Y" : "N");
    out.push_back(row.Offset->Text());
    out.push_back(IntToStr(row.Unit->ItemIndex()));
    out.push_back(IntToStr(row.Mode->ItemIndex()));
    out.push_back(row.Days->Text());
}

AnsiString TDateRuleEditor::RowLine(bool range, const AnsiString& name, const AnsiString& kind) const {
    std::vector<AnsiString> fields{range ? "0" : "1", name};
    if (range) {
        RowFields(FBegin, fields);
        RowFields(FEnd, fields);
    } else
        RowFields(FSingle, fields);
    fields.push_back(kind);
    return JoinRuleFields(fields);
}

void TDateRuleEditor::AddCondition(const AnsiString& caption, bool range, const AnsiString& name,
                                   const AnsiString& kind) {
    FConditions->Items()->Add(caption);
    FLines->Add(RowLine(range, name, kind));
}

AnsiString TDateRuleEditor::SelectedKind() const {
    const int i = FConditions->ItemIndex();
    if (!FLines || i < 0 || i >= FLines->Count()) return "D";
    return RuleFields(FLines->Strings(i)).back();
}

// Finds the row by comparing pointers; a control outside the three rows gives null, which callers
// treat as nothing to do.
TRuleRow* TDateRuleEditor::RowOf(TObject* control) {
    for (TRuleRow* row : {&FSingle, &FBegin, &FEnd})
        if (control == row->Check || control == row->Offset || control == row->Unit || control == row->Mode ||
            control == row->Days)
            return row;
    return nullptr;
}

void TDateRuleEditor::ApplyCheck(TBitCheckBox* check) {
    TRuleRow* row = RowOf(check);
    if (!row) return;
    const bool on = check->Checked();
    const bool month = SelectedKind() == "M";
    row->Offset->SetEnabled(on);
    // For the month kind only the offset stays open to editing.
    row->Unit->SetEnabled(on && !month);
    row->Mode->SetEnabled(on && !month);
    row->Days->SetEnabled(on && !month);
    if (month && row == &FEnd) row->Unit->SetItemIndex(1);
    // Must follow the Mode line above, because ApplyMode reads the list's enabled state to decide
    // on the days box.
    if (!month) ApplyMode(row->Mode);
}

void TDateRuleEditor::ApplyMode(TComboBox* mode) {
    TRuleRow* row = RowOf(mode);
    if (!row) return;
    row->Days->SetEnabled(mode->Enabled() && mode->ItemIndex() == 0);
}

// first is the index of the offset, with the check flag one before it: 3 reads fields 2 to 6, 8
// reads fields 7 to 11.
void TDateRuleEditor::LoadRow(TRuleRow& row, const std::vector<AnsiString>& f, int first) {
    row.Check->SetChecked(f.at(first - 1) == "Y");
    ApplyCheck(row.Check);
    row.Offset->SetText(f.at(first));
    row.Unit->SetItemIndex(StrToInt(f.at(first + 1)));
    row.Mode->SetItemIndex(StrToInt(f.at(first + 2)));
    row.Days->SetText(f.at(first + 3));
    // Repeated because the first call saw the old unit and mode: now the days box follows the
    // loaded mode, and a month kind's end row gets unit 1 back.
    ApplyCheck(row.Check);
}

void TDateRuleEditor::SelectCondition() {
    // Keeps ValueChanged and ModeChanged from storing half-loaded rows if setting the controls
    // triggers them.
    RuleEditing = false;
    try {
        const int i = FConditions->ItemIndex();
        if (!FLines || i < 0 || i >= FLines->Count()) return;
        const auto fields = RuleFields(FLines->Strings(i));
        if (fields.at(0) == "1") {
            FRangePanel->SetVisible(false);
            LoadRow(FSingle, fields, 3);
        } else {
            FRangePanel->SetVisible(true);
            LoadRow(FBegin, fields, 3);
            LoadRow(FEnd, fields, 8);
        }
        FSinglePanel->SetVisible(!FRangePanel->Visible());
        // Writes back what loading adjusted, such as the forced unit of a month end row.
        StoreSelected();
    } catch (const Exception&) {
        // the rows keep what they had
    }
}

void TDateRuleEditor::Store() {
    const int i = FConditions->ItemIndex();
    if (!FLines || i < 0 || i >= FLines->Count()) return;
    const auto fields = RuleFields(FLines->Strings(i));
    if (fields.size() < 2) return;
    // Name, kind and range flag come from the old line, since the rows do not hold them.
    FLines->SetStrings(i, RowLine(fields[0] == "0", fields[1], fields.back()));
}

void TDateRuleEditor::StoreSelected() {
    // OnStore takes the place of Store; a handler that still wants the line rebuilt has to call
    // Store itself.
    if (OnStore)
        OnStore();
    else
        Store();
}

void TDateRuleEditor::CheckClicked(TObject* sender) {
    if (auto* check = dynamic_cast<TBitCheckBox*>(sender)) ApplyCheck(check);
    // Unlike the two handlers below, a click is stored even when RuleEditing is off.
    StoreSelected();
}

void TDateRuleEditor::ModeChanged(TObject* sender) {
    if (auto* mode = dynamic_cast<TComboBox*>(sender)) ApplyMode(mode);
    if (RuleEditing) StoreSelected();
}

void TDateRuleEditor::ValueChanged() {
    if (RuleEditing) StoreSelected();
}

void TDateRuleEditor::ZeroExit(TObject* sender) {
    auto* edit = dynamic_cast<TSpinEdit*>(sender);
    if (!edit) return;
    int v = 0;
    // Keeps stored offsets and days readable for StrToInt in MoveByRule; an empty text would raise
    // there.
    if (!TryStrToInt(Trim(edit->Text()), v) || v == 0) edit->SetText("0");
}

// ---- The schedule ---------------------------------------------------------------------------

namespace {
TDateTime StartDate(const AnsiString& start) {
    const TDateTime date = YMDToDate(start);
    // A zero date means the text could not be read, so it raises here instead of entering the date
    // arithmetic.
    if (date == 0) throw EConvertError("'" + start + "' is not a start date");
    return date;
}

AnsiString Ymd(TDateTime date) {
    return FormatDateTime("yyyymmdd", date);
}

int Number(const Variant& v) {
    return StrToInt(Trim(VarToStr(v)));
}

// The k-th (0..3) or last (4) weekday w (0 Sunday) of the month o months after the start's.
TDateTime NthWeekday(TDateTime start, int o, int k, int w) {
    int y, m, d;
    DecodeDate(StartDate(DateAdd(Ymd(start), "M", o)), y, m, d);
    if (k == 4) {
        const TDateTime last = EncodeDate(y, m, DaysInMonth(y, m));
        const int g = DayOfWeek(last) - (w + 1);
        // DayOfWeek counts from 1 for Sunday, hence w + 1. If the month ends on a Wednesday (4)
        // and Friday (6) is wanted, g is -2 and the result is last + 2 - 7, five days before the
        // end.
        return g < 0 ? last - g - 7 : last - g;
    }
    const TDateTime first = EncodeDate(y, m, 1);
    const int dd = (w + 1) - DayOfWeek(first);
    // If the 1st is a Wednesday (4) and Monday (2) is wanted, dd is -2, so k = 0 gives first - 2 +
    // 7, the 6th.
    return dd < 0 ? first + dd + 7 * (k + 1) : first + dd + 7 * k;
}
} // namespace

AnsiString FirstRunOf(const AnsiString& start, const Variant& cycle) {
    const int kind = cycle[0].AsInteger();
    // Returns before the start is read, so this kind accepts any start text.
    if (kind == 3) return "";
    const TDateTime s = StartDate(start);
    if (kind == 0) return start;
    const Variant& p = cycle[1];
    if (kind == 1) {
        const int n = Number(p[0]), c = p[1].AsInteger() + 1, b = DayOfWeek(s);
        // A weekday already past in the start's week costs one more week. From a Wednesday with n
        // = 1, Monday gives 7 - 2 = 5 days on, while Wednesday gives the start itself.
        const int d = c < b ? n : n - 1;
        return Ymd(s + 7 * d + (c - b));
    }
    if (kind != 2) throw EConvertError("unknown cycle kind " + IntToStr(kind));
    const int months = Number(p[1]);
    if (p[0].AsInteger() == 0) {
        const int day = Number(p[2]);
        int y, m, e;
        DecodeDate(s, y, m, e);
        // The start's own day still counts: start 20240115 with months 1 gives 20240115 for day
        // 15, but 20240210 for day 10.
        const int shift = day >= e ? months - 1 : months;
        DecodeDate(StartDate(DateAdd(start, "M", shift)), y, m, e);
        // A day the month lacks falls back to its last day, so 31 in February 2024 becomes 29.
        return Ymd(EncodeDate(y, m, std::min(day, DaysInMonth(y, m))));
    }
    const int k = p[2].AsInteger(), w = p[3].AsInteger();
    TDateTime run = NthWeekday(s, months - 1, k, w);
    // With months 1 the first try lies in the start's own month and may already be past; then the
    // next month is taken.
    if (run < s) run = NthWeekday(s, months, k, w);
    return Ymd(run);
}

AnsiString MoveByRule(const AnsiString& base, const AnsiString& offset, const AnsiString& unit,
                      const AnsiString& mode, const AnsiString& days) {
    const int n = StrToInt(Trim(offset)), d = StrToInt(Trim(days));
    // The result is dropped; the call only makes an unreadable unit raise, even when the shortcut
    // below applies.
    StrToInt(Trim(unit));
    if (n == 0 && StrToInt(Trim(mode)) == 0 && d == 0) return base;
    return DateRuleShift(base, n, Trim(unit), d, Trim(mode));
}

Variant ApplyDateRules(const Variant& values, const Variant& rules, const AnsiString& runDate) {
    Variant out = values;
    // The entry at the low bound is skipped; rules start one after it.
    for (int i = rules.LowBound() + 1; i <= rules.HighBound(); ++i) {
        const auto f = RuleFields(VarToStr(rules[i]));
        const bool range = f.at(0) == "0";
        // One more than RowLine produces, for the appended position, which leaves the kind second
        // to last.
        const size_t expected = range ? 14 : 9;
        if (f.size() != expected) throw EConvertError("a date rule without its condition position");
        // The month kind works on YYYYMM, so run date 20240115 becomes 202401.
        const AnsiString base = f.at(expected - 2) == "M" ? runDate.substr(0, 6) : runDate;
        const int p = StrToInt(f.back());
        if (!range) {
            if (f[2] == "Y") out[p] = MoveByRule(base, f[3], f[4], f[5], f[6]);
            continue;
        }
        Variant bounds = out[p];
        // Elements 1 and 2 of a range value are its begin and end; a bound whose flag is not "Y"
        // keeps its value.
        if (f[2] == "Y") bounds[1] = MoveByRule(base, f[3], f[4], f[5], f[6]);
        if (f[7] == "Y") bounds[2] = MoveByRule(base, f[8], f[9], f[10], f[11]);
        out[p] = bounds;
    }
    return out;
}

std::vector<AnsiString> SplitList(const AnsiString& list, const AnsiString& separator) {
    std::vector<AnsiString> parts;
    for (int i = 1, n = FieldCount(list, separator); i <= n; ++i) parts.push_back(GetField(list, separator, i));
    return parts;
}
