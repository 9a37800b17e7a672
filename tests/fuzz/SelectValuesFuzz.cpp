// The selection panel's saved-value strings and lookup rows: saved lists read and written again,
// bounds read as dates and decimals, lookup rows (variant arrays decoded from the input) joined.
#include "controls/SelectValues.h"
#include "platform/midas/Wire.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const std::uint8_t pick = input.Byte();
    const AnsiString saved = input.Text('\x02');
    const AnsiString bound = input.Text('\x02');
    const AnsiString sign = input.Text('\x02');
    const std::string row = input.Rest();

    (void)SavedField(saved, pick % 8);
    const std::vector<TRowValues> rows = SavedTextToRows(saved);
    const AnsiString written = RowsToSavedText(rows);
    // Written rows read back as the same rows.
    if (SavedTextToRows(written) != rows) __builtin_trap();

    (void)ParseBoundDate(bound, TDateType(pick % 6), sign, saved.substr(0, 4));
    const AnsiString normal = NormalFloatBound(bound);
    if (NormalFloatBound(normal) != normal) __builtin_trap(); // already normal stays as it is

    try {
        const Variant value = DecodeVariant(row);
        const TRowValues values = LookupRowValues(value, pick & 1);
        (void)JoinLookupValues(values, sign);
    } catch (const Exception&) {
    }
    return 0;
}
