#include "platform/win/CodePage.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"

static_assert(std::endian::native == std::endian::little, "wide strings are read as UTF-16LE");

namespace {

constexpr unsigned CP_UTF16LE = 1200; // only inside this file: the wide side of a conversion
constexpr unsigned DefaultACP = DefaultAnsiCodePage;

bool IsUnicode(unsigned codePage) {
    return codePage == CP_UTF8 || codePage == CP_UTF16LE;
}

std::string IconvName(unsigned codePage) {
    if (codePage == CP_UTF8) return "UTF-8";
    if (codePage == CP_UTF16LE) return "UTF-16LE";
    return "CP" + std::to_string(codePage);
}

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// iconv handles must not be used by two threads at once: a conversion borrows one from the pool
// and gives it back. The pool is never destroyed, so conversions in static destructors still work.
class ConverterPool {
public:
    static ConverterPool& Instance() {
        static ConverterPool* pool = new ConverterPool;
        return *pool;
    }
    iconv_t Take(unsigned from, unsigned to) {
        {
            std::lock_guard lock(FMutex);
            std::vector<iconv_t>& idle = FIdle[{from, to}];
            if (!idle.empty()) {
                const iconv_t handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        return iconv_open(IconvName(to).c_str(), IconvName(from).c_str());
    }
    void Give(unsigned from, unsigned to, iconv_t handle) {
        std::lock_guard lock(FMutex);
        FIdle[{from, to}].push_back(handle);
    }

private:
    std::mutex FMutex;
    std::map<std::pair<unsigned, unsigned>, std::vector<iconv_t>> FIdle;
};

// A handle borrowed for one conversion; NoConverter when iconv does not know a code page.
class Converter {
public:
    Converter(unsigned from, unsigned to)
        : FFrom(from), FTo(to), FHandle(ConverterPool::Instance().Take(from, to)) {}
    ~Converter() {
        if (FHandle != NoConverter) ConverterPool::Instance().Give(FFrom, FTo, FHandle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t Handle() const { return FHandle; }

private:
    unsigned FFrom, FTo;
    iconv_t FHandle;
};

// The bytes of one source character at p, so that a character iconv refuses is skipped whole.
size_t SourceCharLength(unsigned codePage, const unsigned char* p, size_t left) {
    if (codePage == CP_UTF16LE) {
        const bool highSurrogate = left >= 4 && (p[1] & 0xFC) == 0xD8 && (p[3] & 0xFC) == 0xDC;
        return highSurrogate ? 4 : 2;
    }
    if (codePage == CP_UTF8) {
        const size_t length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
        if (length > left) return 1;
        for (size_t i = 1; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80) return 1;
        return length;
    }
    // A double-byte character whose cell is unassigned: lead byte and a well-formed trail byte.
    const bool pair =
        left >= 2 && IsDBCSLeadByteEx(codePage, p[0]) && p[1] >= 0x40 && p[1] != 0x7F && p[1] != 0xFF;
    return pair ? 2 : 1;
}

// The default character in the target encoding: U+FFFD between two Unicode encodings, "?" otherwise.
std::string Replacement(unsigned from, unsigned to) {
    const bool unicode = IsUnicode(from) && IsUnicode(to);
    if (to == CP_UTF16LE) return unicode ? std::string("\xFD\xFF", 2) : std::string("?\0", 2);
    if (to == CP_UTF8 && unicode) return "\xEF\xBF\xBD";
    return "?";
}

// Converts into out: a std::string, or a std::u16string when to is UTF-16. The conversion runs in a
// buffer of this thread kept from call to call, so out is written once, at its final size.
template <class Text>
bool TranscodeWith(iconv_t cd, unsigned from, unsigned to, const char* data, size_t size, Text& out) {
    out.clear();
    if (cd == NoConverter) {
        SetLastError(ERROR_INVALID_PARAMETER,
                     "code page " + std::to_string(from == CP_UTF16LE ? to : from) + " is not available");
        return false;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    constexpr size_t unit = sizeof(typename Text::value_type);
    thread_local Text buffer;
    const auto grow = [](size_t bytes) {
        if (buffer.size() * unit < bytes) buffer.resize((bytes + unit - 1) / unit);
    };
    grow(size * 2 + 16);
    const auto bytes = [] { return reinterpret_cast<char*>(buffer.data()); };
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = bytes() + used;
        size_t outLeft = buffer.size() * unit - used;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        used = buffer.size() * unit - outLeft;
        if (rc != static_cast<size_t>(-1)) break;
        if (error == E2BIG) {
            grow(buffer.size() * unit * 2);
            continue;
        }
        // EILSEQ: a character that is invalid or has no place in the target; EINVAL: cut off at the end.
        const std::string replacement = Replacement(from, to);
        grow(used + replacement.size() + 16);
        std::memcpy(bytes() + used, replacement.data(), replacement.size());
        used += replacement.size();
        const size_t skip =
            error == EINVAL ? inLeft : SourceCharLength(from, reinterpret_cast<unsigned char*>(in), inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.assign(buffer.data(), used / unit);
    return true;
}

template <class Text> bool Transcode(unsigned from, unsigned to, const char* data, size_t size, Text& out) {
    const Converter converter(from, to);
    return TranscodeWith(converter.Handle(), from, to, data, size, out);
}

// The code page GetACP last read; 0 until it is first needed.
std::atomic<unsigned> CurrentACP{0};

unsigned ResolveCodePage(unsigned codePage) {
    if (codePage != CP_ACP) return codePage;
    const unsigned acp = CurrentACP.load(std::memory_order_relaxed);
    return acp ? acp : GetACP();
}

// Everything that links this library converts narrow and wide texts in the real ANSI code page.
const bool AnsiConvertersInstalled = [] {
    SetAnsiConverters([](const AnsiString& text) { return MultiByteToWideChar(CP_ACP, text); },
                      [](const WideString& text) { return WideCharToMultiByte(CP_ACP, text); },
                      [](unsigned char byte) { return IsDBCSLeadByte(byte); });
    return true;
}();

} // namespace

unsigned GetACP() {
    // Texts converted while the registry is read the first time (a name in a Unicode file) use the default.
    unsigned unread = 0;
    CurrentACP.compare_exchange_strong(unread, DefaultACP, std::memory_order_relaxed);
    const unsigned acp = RegistryCodePage();
    CurrentACP.store(acp, std::memory_order_relaxed);
    return acp;
}

bool IsValidCodePage(unsigned codePage) {
    return Converter(codePage, CP_UTF16LE).Handle() != NoConverter;
}

WideString MultiByteToWideChar(unsigned codePage, std::string_view bytes) {
    WideString result;
    Transcode(ResolveCodePage(codePage), CP_UTF16LE, bytes.data(), bytes.size(), result);
    return result;
}

namespace {

// The wide character of every single byte and double-byte pair of a double-byte code page, each
// as iconv reads it alone; Unknown where iconv refuses it or reads it as anything but one UTF-16
// unit. These code pages are read character by character, so a text made of known entries only
// reads exactly as iconv reads it.
struct TDoubleByteTable {
    static constexpr char16_t Unknown = 0xFFFF;
    bool Lead[256] = {};
    char16_t Single[256];
    std::vector<char16_t> Pair = std::vector<char16_t>(65536, Unknown);

    explicit TDoubleByteTable(unsigned codePage) {
        const Converter converter(codePage, CP_UTF16LE);
        const auto read = [cd = converter.Handle()](const char* bytes, size_t size) {
            char16_t unit[4];
            char* in = const_cast<char*>(bytes);
            char* out = reinterpret_cast<char*>(unit);
            size_t inLeft = size, outLeft = sizeof unit;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
            return rc == static_cast<size_t>(-1) || inLeft != 0 || outLeft != sizeof unit - 2 ? Unknown : unit[0];
        };
        for (int b = 0; b < 256; ++b) {
            Lead[b] = IsDBCSLeadByteEx(codePage, static_cast<Byte>(b));
            const char byte = static_cast<char>(b);
            Single[b] = Lead[b] ? Unknown : read(&byte, 1);
            if (Lead[b])
                for (int t = 0; t < 256; ++t) {
                    const char pair[2] = {byte, static_cast<char>(t)};
                    Pair[b << 8 | t] = read(pair, 2);
                }
        }
    }

    // False when the text holds anything not known. Read into buffer (grown as needed), then out.
    bool Read(std::string_view bytes, WideString& buffer, WideString& out) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const size_t size = bytes.size();
        if (buffer.size() < size) buffer.resize(size);
        char16_t* const first = buffer.data();
        char16_t* to = first;
        for (size_t i = 0; i < size; ++to) {
            const unsigned char b = p[i];
            char16_t c;
            if (!Lead[b]) {
                c = Single[b];
                ++i;
            } else {
                if (i + 1 >= size) return false;
                c = Pair[b << 8 | p[i + 1]];
                i += 2;
            }
            if (c == Unknown) return false;
            *to = c;
        }
        out.assign(first, static_cast<size_t>(to - first));
        return true;
    }
};

// Built once per code page, on the first reader that reads a lot of it; never destroyed.
const TDoubleByteTable* DoubleByteTable(unsigned codePage) {
    if (codePage != 932 && codePage != 936 && codePage != 949 && codePage != 950) return nullptr;
    static std::mutex mutex;
    static auto* tables = new std::map<unsigned, std::unique_ptr<const TDoubleByteTable>>;
    std::lock_guard lock(mutex);
    auto& table = (*tables)[codePage];
    if (!table && IsValidCodePage(codePage)) table = std::make_unique<const TDoubleByteTable>(codePage);
    return table.get();
}

// Below this many bytes read, a reader converts through iconv alone.
constexpr size_t TableThreshold = 64 * 1024;

} // namespace

TWideReader::TWideReader(unsigned codePage)
    : FCodePage(ResolveCodePage(codePage)), FHandle(ConverterPool::Instance().Take(FCodePage, CP_UTF16LE)) {}

TWideReader::~TWideReader() {
    if (FHandle != NoConverter) ConverterPool::Instance().Give(FCodePage, CP_UTF16LE, FHandle);
}

WideString TWideReader::Read(std::string_view bytes) {
    WideString result;
    if (!FTable && FRead < TableThreshold && (FRead += bytes.size()) >= TableThreshold && FHandle != NoConverter)
        FTable = DoubleByteTable(FCodePage);
    if (FTable && static_cast<const TDoubleByteTable*>(FTable)->Read(bytes, FBuffer, result)) return result;
    TranscodeWith(static_cast<iconv_t>(FHandle), FCodePage, CP_UTF16LE, bytes.data(), bytes.size(), result);
    return result;
}

AnsiString WideCharToMultiByte(unsigned codePage, std::u16string_view text) {
    std::string out;
    Transcode(CP_UTF16LE, ResolveCodePage(codePage), reinterpret_cast<const char*>(text.data()),
              text.size() * 2, out);
    return out;
}

std::string AnsiToUtf8(std::string_view text, unsigned codePage) {
    std::string out;
    Transcode(ResolveCodePage(codePage), CP_UTF8, text.data(), text.size(), out);
    return out;
}

AnsiString Utf8ToAnsi(std::string_view text, unsigned codePage) {
    std::string out;
    Transcode(CP_UTF8, ResolveCodePage(codePage), text.data(), text.size(), out);
    return out;
}

bool IsDBCSLeadByteEx(unsigned codePage, Byte byte) {
    switch (ResolveCodePage(codePage)) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}
bool IsDBCSLeadByte(Byte byte) {
    return IsDBCSLeadByteEx(CP_ACP, byte);
}
