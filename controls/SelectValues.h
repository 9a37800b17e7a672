#pragma once
// The value types of a selection panel and the texts it exchanges with the form: dates read from
// its bounds, the normal form of decimal bounds, the rows of its saved-value string and the
// values of lookup rows.
#include <vector>

#include "platform/rtl/Variant.h"
#include "platform/vcl/TypInfo.h"

KR_ENUM(TSelectStyle, sp_Range, sp_Discrete, sp_UserChoice)
KR_ENUM(TValueType, vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask)
KR_ENUM(TDateType, dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD)
KR_ENUM(TCheckDuplicate, cd_None, cd_CheckCase, cd_CaseInsensitive)

// A list row: the caption, then the sub-items.
using TRowValues = std::vector<AnsiString>;

// The saved-value string: fields end at #3; in its list form rows end with #4 and the values of
// a row are separated by #1. Nothing is escaped.
inline const AnsiString SavedFieldSep = "\3", SavedRowEnd = "\4", SavedValueSep = "\1";
// Element 0 of a condition value: a range, or a list of rows.
inline const AnsiString RangeConditionMark = "\4", ListConditionMark = "\5";

// Field k (counted from 1) of a text cut at #3; empty when it has fewer fields.
AnsiString SavedField(const AnsiString& saved, int k);

// Each row as its values joined by #1, followed by #4.
AnsiString RowsToSavedText(const std::vector<TRowValues>& rows);
// The rows of a saved list: each non-empty piece between row ends, the last one included
// whether or not its row end is there.
std::vector<TRowValues> SavedTextToRows(const AnsiString& text);

// The date a bound holds in the given order of its parts, or 0 when it holds none: blank (or
// equal to the trimmed blank text), not one or two separators, a part that is no number, an
// impossible date. With one separator the day 01 is added. Republic-of-China orders count
// years from 1912.
TDateTime ParseBoundDate(const AnsiString& text, TDateType dateType, const AnsiString& dateSign,
                         const AnsiString& blankText);
// A decimal bound rebuilt as sign, whole part, ".", fraction, each part kept as typed when it
// is digits and 0 when it is not: "12.50" stays, "12" becomes "12.0", "x.5" becomes "0.5". The
// value of a number never changes: one with an exponent ("1e3") is only trimmed.
AnsiString NormalFloatBound(const AnsiString& text);

// The texts of a lookup row (a variant array): all of them, or only those up to index 3.
TRowValues LookupRowValues(const Variant& row, bool allColumns);
// The values joined with discard between consecutive values, none before the first non-empty one.
AnsiString JoinLookupValues(const TRowValues& values, const AnsiString& discard);
