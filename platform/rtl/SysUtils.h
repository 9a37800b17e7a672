#pragma once
// Text, number, date and file routines with the behaviour of the Delphi run-time library.
// Positions are 1-based as there; texts are ANSI code page bytes.
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

// ---- Formatting --------------------------------------------------------------------------

// Delphi's Format: %[index:][-][width][.precision]type with type one of d u x s f g e n
// ("*" takes width or precision from the arguments). A specifier that does not fit its argument
// raises EConvertError "Format '...' invalid or incompatible with argument"; a missing argument
// raises EConvertError "No argument for format '...'". %s prints any Variant as VarToStr does.
AnsiString Format(const AnsiString& format, const std::vector<Variant>& args);

// ---- Text --------------------------------------------------------------------------------

AnsiString Trim(const AnsiString& s); // removes characters <= ' ' at both ends
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
AnsiString UpperCase(const AnsiString& s); // ASCII letters only
AnsiString LowerCase(const AnsiString& s);
// As UpperCase/LowerCase, but the second byte of a double-byte character is never changed.
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);
int CompareStr(const AnsiString& a, const AnsiString& b);  // < 0, 0, > 0 by bytes
int CompareText(const AnsiString& a, const AnsiString& b); // ASCII letters without regard to case
bool SameText(const AnsiString& a, const AnsiString& b);
int AnsiCompareStr(const AnsiString& a, const AnsiString& b);
int AnsiCompareText(const AnsiString& a, const AnsiString& b); // double-byte aware
bool AnsiSameText(const AnsiString& a, const AnsiString& b);

int Pos(const AnsiString& sub, const AnsiString& s); // 1-based; 0 when absent or sub is empty
// As Pos, but a match never starts on the second byte of a double-byte character.
int AnsiPos(const AnsiString& sub, const AnsiString& s);
AnsiString Copy(const AnsiString& s, int index, int count);
void Delete(AnsiString& s, int index, int count);
void Insert(const AnsiString& sub, AnsiString& s, int index);
AnsiString StringOfChar(char c, int count);

// The pieces of text between the separators (found byte by byte; an empty separator splits
// nothing): "a,,b" gives "a", "", "b" and "" gives one empty piece. With stTrimmed each piece
// is trimmed and the empty ones are left out ("" gives none).
enum TSplitMode { stExact, stTrimmed };
std::vector<AnsiString> SplitString(const AnsiString& text, const AnsiString& separator, TSplitMode mode = stExact);

// Matches start on whole characters, as AnsiPos finds them.
enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = int;
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags);

AnsiString QuotedStr(const AnsiString& s); // 'it''s'
AnsiString AnsiQuotedStr(const AnsiString& s, char quote);
// The text between quote characters with doubled quotes undone; reads to the end when the
// closing quote is missing. A text not starting with quote is returned unchanged.
AnsiString AnsiDequotedStr(const AnsiString& s, char quote);
enum TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };
// The kind of the byte at the 1-based index in the ANSI code page.
TMbcsByteType ByteType(const AnsiString& s, int index);
bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index);
int LastDelimiter(const AnsiString& delimiters, const AnsiString& s); // 0 when none

// ---- Numbers -----------------------------------------------------------------------------

AnsiString IntToStr(long long value);
// Upper case, at least digits wide; a negative int gives its 32-bit pattern, as in Delphi.
AnsiString IntToHex(int value, int digits);
AnsiString IntToHex(unsigned value, int digits);
AnsiString IntToHex(long long value, int digits);
// Decimal, "$FF" or "0xFF"; leading blanks allowed. Raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const AnsiString& s);
int StrToIntDef(const AnsiString& s, int defaultValue);
bool TryStrToInt(const AnsiString& s, int& value);
// Blanks around the number allowed; '.' is the decimal separator.
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const AnsiString& s);
bool TryStrToFloat(const AnsiString& s, double& value);
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };
// ffGeneral: shortest text with up to precision significant digits, scientific below 0.00001 or
// when the whole part needs more than precision digits; ffExponent: precision digits and an
// exponent of at least digits digits with its sign; ffFixed: digits decimals; ffNumber: ffFixed
// with ',' between thousands.
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
AnsiString FloatToStr(double value); // FloatToStrF(value, ffGeneral, 15, 0): "0.1", "1E20"

// ---- Dates and times ---------------------------------------------------------------------

// Pattern used by DateToStr and StrToDate; "/" in it stands for DateSeparator.
extern AnsiString ShortDateFormat; // "yyyy/mm/dd"
extern char DateSeparator;         // '/'
extern AnsiString LongDateFormat;  // "yyyy'年'm'月'd'日'"
extern AnsiString ShortTimeFormat; // "hh:nn"
extern AnsiString LongTimeFormat;  // "hh:nn:ss"; ":" stands for TimeSeparator
extern char TimeSeparator;         // ':'

bool IsLeapYear(int year);
int MonthDays(int year, int month); // 0 for a month outside 1..12
// Raises EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec);
// True within 0001-01-01 00:00 .. 9999-12-31 23:59:59.999, the dates the calendar routines handle.
bool IsDateInRange(TDateTime value);
// DayOfWeek, IncMonth and FormatDateTime raise EConvertError for a date outside that range.
int DayOfWeek(TDateTime date);                      // 1 = Sunday .. 7 = Saturday
TDateTime IncMonth(TDateTime date, int months = 1); // the day is clipped to the new month's length
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Pattern letters, without regard to case: y yy yyyy, m mm mmm mmmm (minutes when the last
// letter before was h), d dd ddd dddd, ddddd (ShortDateFormat) dddddd (LongDateFormat), h hh,
// n nn, s ss, z zzz, t (ShortTimeFormat) tt (LongTimeFormat), c (date, then the time when it is
// not midnight), am/pm a/p ampm (12-hour clock); "/" and ":" give the separators; "..." and
// '...' are literal, as is every other character. An empty pattern means "c".
AnsiString FormatDateTime(const AnsiString& format, TDateTime value);
AnsiString DateToStr(TDateTime date);
AnsiString TimeToStr(TDateTime time);
AnsiString DateTimeToStr(TDateTime value); // the time only when it is not midnight
// Reads numbers in the order of ShortDateFormat, separated by DateSeparator; a two-digit year is
// taken within 50 years of this year, a missing year is this year.
// Raises EConvertError "'%s' is not a valid date".
TDateTime StrToDate(const AnsiString& s);
bool TryStrToDate(const AnsiString& s, TDateTime& date);
// "h:n[:s[.z]]" with TimeSeparator; raises EConvertError "'%s' is not a valid time".
TDateTime StrToTime(const AnsiString& s);
bool TryStrToTime(const AnsiString& s, TDateTime& time);
// A date, optionally followed by blanks and a time; raises EConvertError "'%s' is not a valid date and time".
TDateTime StrToDateTime(const AnsiString& s);
bool TryStrToDateTime(const AnsiString& s, TDateTime& value);

// ---- Files and paths ---------------------------------------------------------------------
// Paths are bytes handed to the system as they are.

constexpr char PathDelim = '/';

bool FileExists(const AnsiString& fileName); // a file, not a folder
bool DirectoryExists(const AnsiString& dir);
bool CreateDir(const AnsiString& dir);
bool ForceDirectories(const AnsiString& dir); // creates every missing folder of the path
bool DeleteFile(const AnsiString& fileName);
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
// The modification time as a local TDateTime; -1 when the file does not exist.
TDateTime FileAge(const AnsiString& fileName);

AnsiString ExtractFilePath(const AnsiString& fileName); // with the trailing delimiter
AnsiString ExtractFileDir(const AnsiString& fileName);  // without it
AnsiString ExtractFileName(const AnsiString& fileName);
AnsiString ExtractFileExt(const AnsiString& fileName); // with the dot; "" when none
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);
// Absolute against the current folder, with "." and ".." resolved; no link is followed.
AnsiString ExpandFileName(const AnsiString& fileName);

// The whole file as bytes; false (content untouched) when it cannot be read.
bool TryReadFile(const AnsiString& fileName, AnsiString& content);
// The whole file; raises EInOutError "Cannot open file <name>" when it cannot be read.
AnsiString ReadTextFile(const AnsiString& fileName);
// Appends line and CR LF, creating the file; false when it cannot be written.
bool AppendTextLine(const AnsiString& fileName, const AnsiString& line);
