/*
 * Turns panel values into text and back without touching any control. Rows go into the saved
 * string through RowsToSavedText and come back through SavedTextToRows, so the two must use the
 * same separators, while SavedField picks single fields out of that string. Bounds are read as
 * dates or brought to one decimal form, and a lookup row is first cut to its texts and then
 * joined.
 */
#include "controls/SelectValues.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

AnsiString SavedField(const AnsiString& saved, int k) {
    std::vector<AnsiString> fields = SplitString(saved, SavedFieldSep);
    return k >= 1 && k <= static_cast<int>(fields.size()) ? fields[k - 1] : AnsiString();
}

AnsiString RowsToSavedText(const std::vector<TRowValues>& rows) {
    AnsiString text;
    for (const TRowValues& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) text += SavedValueSep;
            text += row[i];
        }
        text += SavedRowEnd;
    }
    return text;
}

std::vector<TRowValues> SavedTextToRows(const AnsiString& text) {
    std::vector<TRowValues> rows;
    // A saved list ends with #4, so the split leaves an empty last piece, which this test skips:
    // A#1B#4C#4 gives the rows {A, B} and {C}.
    for (const AnsiString& piece : SplitString(text, SavedRowEnd))
        if (!piece.empty()) rows.push_back(SplitString(piece, SavedValueSep));
    return rows;
}

namespace {

bool AllDigits(const AnsiString& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

TDateTime ParseBoundDate(const AnsiString& text, TDateType dateType, const AnsiString& dateSign,
                         const AnsiString& blankText) {
    AnsiString s = Trim(text);
    if (s.empty() || s == Trim(blankText) || dateSign.empty()) return 0;
    int signs = static_cast<int>(SplitString(s, dateSign).size()) - 1;
    if (signs != 1 && signs != 2) return 0;
    if (signs == 1) {
        switch (dateType) {
        case dt_MMDDYYYY:
            // The day goes in after the first two characters, so the month must be typed with two
            // digits: 05/2024 becomes 05/01/2024. The min keeps substr within a text of one
            // character.
            s = s.substr(0, 2) + dateSign + "01" + s.substr(std::min<size_t>(2, s.size()));
            break;
        case dt_DDMMYYYY:
            s = "01" + dateSign + s;
            break;
        default:
            s += dateSign + "01";
            break;
        }
    }
    std::vector<AnsiString> pieces = SplitString(s, dateSign);
    if (pieces.size() != 3) return 0;
    int parts[3];
    for (int i = 0; i < 3; ++i)
        if (!TryStrToInt(Trim(pieces[i]), parts[i])) return 0;
    int year, month, day;
    switch (dateType) {
    case dt_MMDDYYYY:
        month = parts[0], day = parts[1], year = parts[2];
        break;
    case dt_DDMMYYYY:
        day = parts[0], month = parts[1], year = parts[2];
        break;
    case dt_YYMMDD:
    case dt_YYYMMDD:
        // Year 113 becomes 2024. Numbers above 9999 become year 0, which TryEncodeDate refuses, so
        // the addition cannot overflow.
        year = parts[0] <= 9999 ? parts[0] + 1911 : 0, month = parts[1], day = parts[2];
        break;
    default:
        year = parts[0], month = parts[1], day = parts[2];
        break;
    }
    TDateTime date;
    return TryEncodeDate(year, month, day, date) ? date : 0;
}

AnsiString NormalFloatBound(const AnsiString& text) {
    AnsiString s = Trim(text);
    double value;
    // The two parts carry plain digits only; a number with an exponent keeps its own form.
    if (TryStrToFloat(s, value) && s.find_first_of("eE") != AnsiString::npos) return s;
    AnsiString sign;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        sign = s.substr(0, 1);
        s.erase(0, 1);
    }
    size_t dot = s.find('.');
    // Without a dot the position is npos and the whole text is taken. "-.5" gives -0.5, and
    // "1.2.3" gives 1.0, since 2.3 is not all digits.
    AnsiString whole = Trim(s.substr(0, dot));
    AnsiString fraction = dot == AnsiString::npos ? AnsiString() : Trim(s.substr(dot + 1));
    return sign + (AllDigits(whole) ? whole : "0") + "." + (AllDigits(fraction) ? fraction : "0");
}

TRowValues LookupRowValues(const Variant& row, bool allColumns) {
    TRowValues values;
    int high = row.HighBound();
    // The limit is an index, not a count: a row counted from 0 keeps up to four values.
    if (!allColumns) high = std::min(high, 3);
    for (int i = row.LowBound(); i <= high; ++i)
        values.push_back(VarToStr(row[i]));
    return values;
}

AnsiString JoinLookupValues(const TRowValues& values, const AnsiString& discard) {
    AnsiString text;
    // The test is on the text so far, not on the position: {"", A, "", B} with "-" gives A--B.
    for (const AnsiString& value : values)
        text = text.empty() ? value : text + discard + value;
    return text;
}
