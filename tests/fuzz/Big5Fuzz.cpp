// GB <-> Big5 conversion of Krlanguage.dll with any bytes, invalid multi-byte sequences included,
// and buffers of every size around the one the text needs.
#include <algorithm>
#include <cstring>
#include <vector>

#include "suite/libs/krlanguage/Krlanguage.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

void Check(int (*convert)(const char*, char*, int), const std::string& text, int slack) {
    const int needed = convert(text.c_str(), nullptr, 0);
    if (needed < 1) return;
    for (int size : {needed, needed - 1, needed + slack, 1}) {
        if (size < 0) continue;
        std::vector<char> buffer(size_t(size) + 1, '\x7f');
        const int got = convert(text.c_str(), buffer.data(), size);
        if (got != needed) __builtin_trap(); // the size asked for must not change with the buffer
        if (buffer[size] != '\x7f') __builtin_trap(); // written past the given size
        if (size >= needed && std::strlen(buffer.data()) + 1 != size_t(needed)) __builtin_trap();
        if (size > 0 && size < needed && buffer[0] != '\0') __builtin_trap(); // a cut text
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const int slack = input.Byte() % 16;
    std::string text = input.Rest();
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    Check(GBtoBIG5, text, slack);
    Check(BIG5toGB, text, slack);
    return 0;
}
