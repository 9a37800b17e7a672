// Format with a fuzzed format text against arguments of every kind, and FormatDateTime and
// FormatFloat-style patterns.
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const int count = input.Byte() % 6;
    const std::string pattern = input.Text();
    std::vector<Variant> args;
    for (int i = 0; i < count; ++i) {
        const std::string text = input.Text('\x02');
        switch (i % 5) {
        case 0: args.emplace_back(int(text.size() * 1000003u - 500000)); break;
        case 1: args.emplace_back(static_cast<double>(text.size()) / 7.0 - 3.5); break;
        case 2: args.emplace_back(AnsiString(text)); break;
        case 3: args.push_back(Variant::Null()); break;
        default: args.emplace_back(-1e300 * static_cast<double>(text.size())); break;
        }
    }
    try {
        (void)Format(pattern, args);
    } catch (const EConvertError&) {
        // A bad format or argument raises this and nothing else.
    }
    try {
        (void)FormatDateTime(pattern, 45000.5 + input.Byte());
    } catch (const Exception&) {
    }
    return 0;
}
