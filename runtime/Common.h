#pragma once
// Shared text, date, variant and code-page routines. None keeps state and none raises:
// a failure gives a neutral result (empty text, 0, false, the value unchanged).
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/win/System.h"

// ---- Texts -------------------------------------------------------------------------------

// The n-th field (from 1) of text cut at each separator (found case-sensitively); empty when
// the text has fewer fields.
AnsiString GetField(const AnsiString& text, const AnsiString& separator, int n);
// 0 for an empty text, else the number of separators plus 1.
int FieldCount(const AnsiString& text, const AnsiString& separator);
// Returns the part before the first separator and leaves the rest in text; without a
// separator the whole text is returned and text becomes empty.
AnsiString SplitFirst(AnsiString& text, const AnsiString& separator);
// Removes every occurrence of oldText (case-sensitively), searching again from the start after
// each replacement, so that occurrences the removal brings together go too. Nothing is replaced
// when oldText and newText are equal without regard to case.
AnsiString ReplaceAll(const AnsiString& text, const AnsiString& oldText, const AnsiString& newText,
                      bool trim);
bool IsLocalHost(const AnsiString& host);
// The caption of a standard dialog button by its name ("Yes", "Retry", ...); other names unchanged.
AnsiString ButtonCaption(const AnsiString& buttonName);
// prefix #3 element0 #3, then elements 1..element0 each followed by #3.
WideString JoinCountedArray(const WideString& prefix, const Variant& counted);

// ---- Dates -------------------------------------------------------------------------------

// "YYYYMMDD" to a date; 0 when the text is not exactly that or names no valid date.
TDateTime YMDToDate(const AnsiString& text);
// True for an empty text or a valid "YYYYMMDD" date (9.0: also within "17530101".."99991231").
bool IsValidYMD(const AnsiString& text);
int DaysInMonth(int year, int month); // 0 for a month outside 1..12
// value: a "YYYYMMDD" text or a date; unit "D", "M" or "Y" (any case). The result is "yyyymmdd",
// or empty text for a bad value or unit. Months keep the day when it exists, else the month's
// last day; years keep the date unchanged when the day does not exist in the new year.
AnsiString DateAdd(const Variant& value, const AnsiString& unit, int n);
// Moves a date ("YYYYMMDD") or a month ("YYYYMM") by a date rule: unit "0" weeks, else months;
// mode "0" offset plus days, "1" first day (week: Sunday), "2" last day (week: Saturday).
AnsiString DateRuleShift(const AnsiString& base, int offset, const AnsiString& unit, int days,
                         const AnsiString& mode);
// Style 1 Y-M-D, 2 M-D-Y, 3 D-M-Y, 4 and 5 Republic-of-China year (two or three digits)-M-D;
// the first character of separator goes between the parts. Date 0 or another style: empty text.
AnsiString FormatDateStyle(int style, const AnsiString& separator, TDateTime date);
AnsiString FormatYearMonthStyle(int style, const AnsiString& separator, TDateTime date);
// Reads a date written in one of the styles above; the day is added as an offset to the first of
// the month, so 31 February is early March. 0 for anything unreadable.
TDateTime ParseDateStyle(const AnsiString& text, int style, const AnsiString& separator);

// ---- Variants and code pages -------------------------------------------------------------

Variant IIf(bool condition, const Variant& a, const Variant& b);
bool VarIsBlank(const Variant& value); // Unassigned or Null
// Falls back to the system code page when codePage cannot be converted.
AnsiString WideToCodePage(const WideString& text, int codePage);
WideString CodePageToWide(const AnsiString& text, int codePage);
// Unicode texts (single, or elements of arrays of one dimension, at any depth, or of two
// dimensions) become 8-bit texts in codePage.
Variant VarToCodePage(const Variant& value, int codePage);
// Texts (single, or elements of arrays as above) read as 8-bit texts in codePage become Unicode.
Variant VarFromCodePage(const Variant& value, int codePage);
