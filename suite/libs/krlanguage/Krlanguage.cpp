#include "suite/libs/krlanguage/Krlanguage.h"

#include <iconv.h>
#include <opencc/SimpleConverter.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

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

// Bytes of the UTF-8 sequence that starts with lead, so an unmappable character is skipped whole.
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Recodes as Windows does: each character that cannot be read or that the target lacks becomes "?".
// fromUtf8 tells how far to skip past such a character: a whole UTF-8 sequence, else one byte.
std::optional<std::string> Recode(const std::string& text, const char* from, const char* to, bool fromUtf8) {
    iconv_t raw = iconv_open(to, from);
    if (raw == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    IconvHandle cd(raw);
    std::string out;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char chunk[1024];
    while (inLeft > 0) {
        char* outPos = chunk;
        size_t outLeft = sizeof chunk;
        const size_t done = iconv(cd.get(), &in, &inLeft, &outPos, &outLeft);
        out.append(chunk, outPos - chunk);
        if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ: an unreadable or unmappable character at in; EINVAL: a sequence cut off at the end.
        const size_t skip =
            errno == EINVAL
                ? inLeft
                : std::min(inLeft, fromUtf8 ? Utf8SequenceLength(static_cast<unsigned char>(*in)) : 1);
        out += '?';
        in += skip;
        inLeft -= skip;
    }
    return out;
}

int Convert(const char* text, char* buffer, int size, const char* from, const char* to,
            const opencc::SimpleConverter* converter) try {
    if (!text || size < 0 || !converter) return -1;
    const std::optional<std::string> utf8 = Recode(text, from, "UTF-8", false);
    if (!utf8) return -1;
    const std::string converted = converter->Convert(*utf8);
    const std::optional<std::string> result = Recode(converted, "UTF-8", to, true);
    if (!result || result->size() >= INT_MAX) return -1;
    const int needed = static_cast<int>(result->size()) + 1;
    if (buffer && size >= needed)
        std::memcpy(buffer, result->c_str(), needed);
    else if (buffer && size > 0)
        buffer[0] = '\0';
    return needed;
} catch (const std::exception&) {
    return -1;
}

} // namespace

extern "C" int GBtoBIG5(const char* Text, char* Buffer, int Size) {
    return Convert(Text, Buffer, Size, "CP936", "CP950", SimpToTrad());
}

extern "C" int BIG5toGB(const char* Text, char* Buffer, int Size) {
    return Convert(Text, Buffer, Size, "CP950", "CP936", TradToSimp());
}
