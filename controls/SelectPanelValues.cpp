// What a selection panel exchanges with the job form: its saved-value string, its condition
// value, the empty-panel test and the intake of lookup rows.
#include "controls/SelectPanel.h"

#include "platform/rtl/SysUtils.h"

namespace {

// The values of one answered row; a single value stands for itself.
TRowValues ValuesOf(const Variant& row, bool allColumns) {
    return row.IsArray() ? LookupRowValues(row, allColumns) : TRowValues{VarToStr(row)};
}

} // namespace

// Copies the texts out of the list view, so the result stays valid when the list changes later.
std::vector<TRowValues> TSelectPanel::Rows() const {
    std::vector<TRowValues> rows;
    for (int i = 0; i < Items()->Count(); ++i) {
        TListItem* item = Items()->Item(i);
        TRowValues row{item->Caption()};
        for (int s = 0; s < item->SubItems()->Count(); ++s)
            row.push_back(item->SubItems()->Strings(s));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes by the style in force. sp_UserChoice puts one more field, True or False, before its
// value, so its bounds are fields 3 and 4 where those of sp_Range are 2 and 3; LoadSavedValue
// counts on these positions. Bounds 10 and 20 under sp_Range give sp_Range, 10 and 20 with #3
// between them.
AnsiString TSelectPanel::SavedValue() const {
    AnsiString text = GetEnumName(TypeInfo<TSelectStyle>(), FStyle) + SavedFieldSep;
    AnsiString bounds = FBeginEdit->Text() + SavedFieldSep + FEndEdit->Text();
    switch (FStyle) {
    case sp_Range:
        return text + bounds;
    case sp_Discrete:
        return text + RowsToSavedText(Rows());
    case sp_UserChoice:
        return text + (UserChoice() ? "True" : "False") + SavedFieldSep +
               (UserChoice() ? bounds : RowsToSavedText(Rows()));
    }
    return text;
}

bool TSelectPanel::RebuildRows(const AnsiString& rows) {
    ClearRows();
    if (rows.empty()) return true;
    return AddRows(SavedTextToRows(rows));
}

bool TSelectPanel::LoadSavedValue(const AnsiString& saved) {
    AnsiString kind = SavedField(saved, 1);
    if (kind == "sp_Range") {
        FBeginEdit->SetText(SavedField(saved, 2));
        FEndEdit->SetText(SavedField(saved, 3));
    } else if (kind == "sp_Discrete") {
        if (!RebuildRows(SavedField(saved, 2))) throw Exception("parse spSaveValue error");
    } else if (kind == "sp_UserChoice") {
        // Any text here but the name of the value 1, a missing field included, selects the list
        // form.
        bool range = GetEnumValue(TypeInfo<bool>(), SavedField(saved, 2)) == 1;
        SetUserChoice(range);
        if (range) {
            FBeginEdit->SetText(SavedField(saved, 3));
            FEndEdit->SetText(SavedField(saved, 4));
        } else {
            // A row that cannot be added is passed over here; the load still counts as done,
            // unlike the sp_Discrete case.
            RebuildRows(SavedField(saved, 3));
        }
    } else {
        return false;
    }
    return true;
}

void TSelectPanel::ConditionValue(Variant& target, int index) const {
    Variant value;
    if (IsRangeMode()) {
        value = VarArrayOf({RangeConditionMark, FBeginEdit->Text(), FEndEdit->Text()});
    } else {
        std::vector<TRowValues> rows = Rows();
        // The bounds are 0 to n, so n rows make n + 1 elements: two rows give [#5, row 1, row 2],
        // and an empty list gives the mark alone.
        value = VarArrayCreate({0, static_cast<int>(rows.size())}, varVariant);
        value[0] = ListConditionMark;
        for (size_t i = 0; i < rows.size(); ++i)
            value[static_cast<int>(i) + 1] = VarArrayOf(std::vector<Variant>(rows[i].begin(), rows[i].end()));
    }
    target[index] = value;
}

bool TSelectPanel::IsEmpty() const {
    if (!IsRangeMode()) return Items()->Count() == 0;
    AnsiString blank = Trim(FBlankText);
    // One blank bound is enough to count as empty. Both sides are trimmed, because the blank text
    // of a mask may begin or end with spaces.
    return Trim(FBeginEdit->Text()) == blank || Trim(FEndEdit->Text()) == blank;
}

void TSelectPanel::PutLookupResult(TWinControl* target, const Variant& result, bool allColumns) {
    if (VarIsEmpty(result) || VarIsNull(result) ||
        (result.IsArray() && result.HighBound() < result.LowBound()))
        return;
    if (target == FListView) {
        if (!result.IsArray()) return;
        std::vector<TRowValues> rows;
        for (int i = result.LowBound(); i <= result.HighBound(); ++i) {
            const Variant& row = result[i];
            // With Discard a row shrinks to one caption, so plain values can serve as rows too;
            // without it they are skipped.
            if (FUseDiscard)
                rows.push_back({JoinLookupValues(ValuesOf(row, allColumns), FDiscard)});
            else if (row.IsArray())
                rows.push_back(LookupRowValues(row, allColumns));
        }
        AddRows(rows);
        return;
    }
    if (target != FBeginEdit && target != FEndEdit) return;
    auto* edit = static_cast<TLyxMaskEdit*>(target);
    const Variant& first = result.IsArray() ? result[result.LowBound()] : result;
    // The answer may be a list of rows, of which the first counts, or one flat row. A flat [A, B]
    // with Discard "-" gives A-B; without Discard only A is shown.
    if (FUseDiscard)
        edit->SetText(JoinLookupValues(ValuesOf(first.IsArray() ? first : result, allColumns), FDiscard));
    else if (first.IsArray())
        edit->SetText(first.HighBound() >= first.LowBound() ? VarToStr(first[first.LowBound()])
                                                            : AnsiString());
    else
        edit->SetText(VarToStr(first));
}
