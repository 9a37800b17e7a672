#include "suite/libs/krlanguage/Krlanguage.h"

#include <opencc/SimpleConverter.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string_view> Characters(std::string_view utf8) {
    std::vector<std::string_view> characters;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, utf8.size() - i);
        characters.push_back(utf8.substr(i, length));
        i += length;
    }
    return characters;
}

size_t Count(std::string_view text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// The converted text in code page to. OpenCC gives some characters forms from the Unicode extension
// blocks that the target code page lacks (暐 -> U+2C029 for GBK); such a character keeps its original
// form, which the target may well have. Only what neither form can be written in becomes "?".
AnsiString Encode(const std::string& original, const std::string& converted, unsigned to) {
    AnsiString result = Utf8ToAnsi(converted, to);
    if (Count(result, '?') == Count(converted, '?')) return result; // nothing was lost
    const std::vector<std::string_view> before = Characters(original), after = Characters(converted);
    if (before.size() != after.size()) return result; // a phrase changed its length: no pairs to go by
    result.clear();
    for (size_t i = 0; i < after.size(); ++i) {
        AnsiString character = Utf8ToAnsi(after[i], to);
        if (character == "?" && after[i] != "?") character = Utf8ToAnsi(before[i], to);
        result += character;
    }
    return result;
}

// A character that cannot be read, or that the target code page lacks in both forms, becomes "?".
int Convert(const char* text, char* buffer, int size, unsigned from, unsigned to,
            const opencc::SimpleConverter* converter) try {
    if (!text || size < 0 || !converter) return -1;
    const std::string original = AnsiToUtf8(text, from);
    const AnsiString result = Encode(original, converter->Convert(original), to);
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
