// The common text and date routines of runtime/Common.h with fuzzed texts and numbers.
#include "runtime/Common.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    // Going through signed char makes half of the byte values negative, so 0xFF gives -1 and the
    // calls below also get negative field numbers, days and offsets.
    const int n = static_cast<signed char>(input.Byte());
    const int style = input.Byte() % 8;
    const AnsiString a = input.Text();
    const AnsiString b = input.Text();
    const AnsiString c = input.Rest();

    (void)GetField(a, b, n);
    (void)FieldCount(a, b);
    // SplitFirst gets its own copy, because a is const and the later calls still need it whole.
    AnsiString rest = a;
    (void)SplitFirst(rest, b);
    // c is the whole remainder and can dwarf b, so its length is capped relative to b: 3 bytes in
    // b allow at most 16 in c.
    if (c.size() <= b.size() * 4 + 4) (void)ReplaceAll(a, b, c, n & 1);
    (void)IsLocalHost(a);
    (void)ButtonCaption(a);

    const TDateTime date = YMDToDate(a);
    (void)IsValidYMD(a);
    (void)DaysInMonth(n * 37, n);
    (void)DateAdd(Variant(a), b, n * 1000);
    (void)DateAdd(Variant::FromDate(date), b, n);
    (void)DateRuleShift(a, n, b, n * 3, c);
    (void)FormatDateStyle(style, b, date);
    (void)FormatYearMonthStyle(style, b, date);
    const TDateTime parsed = ParseDateStyle(a, style, b);
    (void)FormatDateStyle(style, b, parsed);
    (void)WideToCodePage(CodePageToWide(a, 950), 936);
    (void)CodePageToWide(c, 936);
    (void)VarFromCodePage(VarArrayOf({Variant(a), Variant(c)}), 950);
    (void)VarToCodePage(Variant(CodePageToWide(b, 936)), 950);
    return 0;
}
