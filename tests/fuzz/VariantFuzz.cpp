// The variant text conversions (text to number, date, Boolean, and back), StrToDate and its
// relatives, and comparisons of a text against other kinds.
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/Variant.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const std::uint8_t pick = input.Byte();
    const AnsiString text = input.Rest();
    // The low bit of the first byte chooses the string kind: 3 stores the text as it is, 2 stores
    // it widened.
    const Variant value = pick & 1 ? Variant(text) : Variant(AnsiToWide(text));
    const TVarType types[] = {varSmallint, varInteger, varDouble, varDate, varBoolean, varByte,
                              varString, varOleStr};
    for (TVarType type : types) {
        // The try sits inside the loop so that one refused conversion still lets the remaining
        // types be tried.
        try {
            const Variant converted = VarAsType(value, type);
            (void)VarToStr(converted);
        } catch (const Exception&) {
        }
    }
    const Variant others[] = {Variant(1), Variant(2.5), Variant::FromDate(45000), Variant(true), Variant::Null()};
    for (const Variant& other : others) {
        // Both comparisons share one try, so when equality raises, the ordering is skipped for
        // that operand only.
        try {
            (void)(value == other);
            (void)(value < other);
        } catch (const Exception&) {
        }
    }
    TDateTime date = 0;
    int number = 0;
    double real = 0;
    // Each result is formatted only after its parse succeeded; the three date parsers reuse one
    // variable, so it must be consumed before the next call.
    if (TryStrToDate(text, date)) (void)DateToStr(date);
    if (TryStrToTime(text, date)) (void)TimeToStr(date);
    if (TryStrToDateTime(text, date)) (void)DateTimeToStr(date);
    (void)TryStrToInt(text, number);
    if (TryStrToFloat(text, real)) (void)FloatToStr(real);
    // Unlike the Try forms above, this one may report unreadable text by raising.
    try {
        (void)StrToDate(text);
    } catch (const Exception&) {
    }
    return 0;
}
