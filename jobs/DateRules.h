#pragma once
// The date-rule row set shared by the periodic page and the scheme dialog, and the schedule's
// first run and rule application. A rule line holds fields separated by the character 3: a range
// line "0", name, begin Y/N, offset, unit, mode, days, end Y/N, offset, unit, mode, days, kind;
// a single-date line "1", name, Y/N, offset, unit, mode, days, kind. A job's line carries the
// condition's position as one more field.
#include <functional>

#include "controls/BitCheckBox.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

constexpr char RuleSeparator = '\x03';

// One rule: on/off, offset N, unit (0 week, 1 month), mode (0 plus/minus, 1 first, 2 last day), days.
struct TRuleRow {
    TBitCheckBox* Check = nullptr;
    TSpinEdit* Offset = nullptr;
    TComboBox* Unit = nullptr;
    TComboBox* Mode = nullptr;
    TSpinEdit* Days = nullptr;
};

// The fields of a rule line, 1-based; empty text past the end.
AnsiString RuleField(const AnsiString& line, int field);
std::vector<AnsiString> RuleFields(const AnsiString& line);
AnsiString JoinRuleFields(const std::vector<AnsiString>& fields);

// Binds a condition list, the two panels and the three rule rows of one form; the lines are the
// form's own list, one per entry of the condition list.
class TDateRuleEditor {
public:
    TDateRuleEditor(TComboBox* conditions, TPanel* singlePanel, TPanel* rangePanel, TRuleRow single,
                    TRuleRow begin, TRuleRow end);
    void SetLines(TStrings* lines) { FLines = lines; }
    // What the handlers call to store the selected line; Store itself when not set.
    std::function<void()> OnStore;
    TStrings* Lines() const { return FLines; }
    bool RuleEditing = false;

    // The line of the current rows: range or single, with name and kind.
    AnsiString RowLine(bool range, const AnsiString& name, const AnsiString& kind) const;
    // Adds an entry and its line built from the current rows.
    void AddCondition(const AnsiString& caption, bool range, const AnsiString& name, const AnsiString& kind);
    // The selected condition's line into the rows, then stored back; failures leave the rows.
    void SelectCondition();
    // Rebuilds the selected line from the visible rows, keeping its name and kind.
    void Store();
    // The enabling of a check box's row for the selected line's kind.
    void ApplyCheck(TBitCheckBox* check);
    // A mode list enables its days box exactly at plus/minus.
    void ApplyMode(TComboBox* mode);
    // The handlers the forms bind.
    void CheckClicked(TObject* sender);
    void ModeChanged(TObject* sender);
    void ValueChanged();
    void Entered() { RuleEditing = true; }
    // A text that is not a number, or is zero, becomes "0".
    static void ZeroExit(TObject* sender);
    // The kind of the selected line ("D" when none).
    AnsiString SelectedKind() const;
    TComboBox* Conditions() const { return FConditions; }

private:
    TRuleRow* RowOf(TObject* control);
    void LoadRow(TRuleRow& row, const std::vector<AnsiString>& fields, int first);
    void RowFields(const TRuleRow& row, std::vector<AnsiString>& out) const;
    void StoreSelected();
    TComboBox* FConditions;
    TPanel* FSinglePanel;
    TPanel* FRangePanel;
    TRuleRow FSingle, FBegin, FEnd;
    TStrings* FLines = nullptr;
};

// ---- The schedule ---------------------------------------------------------------------------

// The first run ("YYYYMMDD") for start "YYYYMMDD" and the cycle [kind, parameters]; the empty
// text for the hourly cycle. Raises when the start or a parameter cannot be read.
AnsiString FirstRunOf(const AnsiString& start, const Variant& cycle);
// The condition values with the job's date rules applied for the run date; raises when a line
// has no position or a field is not a number.
Variant ApplyDateRules(const Variant& values, const Variant& rules, const AnsiString& runDate);
// One date moved by a rule (offset, unit, mode, days as the line's texts): the base itself when
// offset, mode and days are all "0".
AnsiString MoveByRule(const AnsiString& base, const AnsiString& offset, const AnsiString& unit,
                      const AnsiString& mode, const AnsiString& days);

// The items of a list separated by separator, as GetField numbers them.
std::vector<AnsiString> SplitList(const AnsiString& list, const AnsiString& separator);
