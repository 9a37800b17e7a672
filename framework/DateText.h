#pragma once
// The user's date style: the order code of the system information (1 Y-M-D, 2 M-D-Y, 3 D-M-Y,
// 4 and 5 Republic of China years of two and three digits, Y-M-D) and its separator; the edit
// masks and empty texts that go with them, and the way typed dates become "yyyymmdd" ("yyyymm").
#include "platform/rtl/SysUtils.h"

AnsiString DateMaskOf(int code, const AnsiString& separator);
AnsiString YearMonthMaskOf(int code, const AnsiString& separator);
AnsiString BlankDateOf(int code, const AnsiString& separator);
AnsiString BlankYearMonthOf(int code, const AnsiString& separator);
// Empty for a blank text; the text trimmed but otherwise unchanged when a part is not a number
// or the numbers cannot make a date text; empty for an unknown code.
AnsiString NormaliseDateText(const AnsiString& text, int code, const AnsiString& separator);
AnsiString NormaliseYearMonthText(const AnsiString& text, int code, const AnsiString& separator);
