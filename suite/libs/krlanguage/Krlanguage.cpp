#include "suite/libs/krlanguage/Krlanguage.h"

#include <opencc/SimpleConverter.hpp>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/win/CodePage.h"

namespace {

// Null when the configuration or one of its dictionaries cannot be read.
std::unique_ptr<const opencc::SimpleConverter> LoadConverter(const char* config) {
    std::string path = config;
    if (const char* dir = std::getenv("KRLANGUAGE_OPENCC_DIR"); dir && *dir)
        path = std::string(dir) + "/" + config;
    try {
        return std::make_unique<const opencc::SimpleConverter>(path);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The Taiwan-standard tables: plain s2t yields OpenCC's own character forms (爲, 裏, 衆) that Big5 lacks.
const opencc::SimpleConverter* SimpToTrad() {
    static const auto converter = LoadConverter("s2tw.json");
    return converter.get();
}

const opencc::SimpleConverter* TradToSimp() {
    static const auto converter = LoadConverter("tw2s.json");
    return converter.get();
}

// A character that cannot be read, or that the target code page lacks, becomes "?" on the way.
int Convert(const char* text, char* buffer, int size, unsigned from, unsigned to,
            const opencc::SimpleConverter* converter) try {
    if (!text || size < 0 || !converter) return -1;
    const AnsiString result = Utf8ToAnsi(converter->Convert(AnsiToUtf8(text, from)), to);
    if (result.size() >= INT_MAX) return -1;
    const int needed = static_cast<int>(result.size()) + 1;
    if (buffer && size >= needed)
        std::memcpy(buffer, result.c_str(), needed);
    else if (buffer && size > 0)
        buffer[0] = '\0';
    return needed;
} catch (const std::exception&) {
    return -1;
}

} // namespace

extern "C" int GBtoBIG5(const char* Text, char* Buffer, int Size) {
    return Convert(Text, Buffer, Size, 936, 950, SimpToTrad());
}

extern "C" int BIG5toGB(const char* Text, char* Buffer, int Size) {
    return Convert(Text, Buffer, Size, 950, 936, TradToSimp());
}
