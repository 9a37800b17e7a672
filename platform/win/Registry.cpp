#include "platform/win/Registry.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/rtl/FileStamp.h"
#include "platform/win/CodePage.h"
#include "platform/win/System.h"

namespace {

enum : LongWord { REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4 };

constexpr std::streamsize MaxFileSize = 64 << 20;

} // namespace

struct TRegValue {
    std::string Name;
    LongWord Type;
    std::string Data; // strings: text in the store's encoding, without the closing zero; else the bytes
};

struct TRegKeyNode {
    std::string Name;
    std::map<std::string, TRegKeyNode> Keys; // by folded name
    std::vector<TRegValue> Values;           // in file order
};

struct TRegStore {
    bool Unicode = false;             // names and texts held as UTF-8; otherwise as the file's ANSI bytes
    // The ANSI code page the file names (RegistryCodePage); the lead bytes of a REGEDIT4 file's
    // texts and of the key paths callers give.
    unsigned CodePage = DefaultAnsiCodePage;
    AnsiString Error;                 // why the file could not be read; empty when it was
    std::array<TRegKeyNode, 6> Roots; // by the low bits of the root's HKEY
};

namespace {

// leadCodePage: the code page of an ANSI text, whose trail bytes may look like "\\" or a letter;
// 0 for UTF-8 and ASCII texts.
bool IsLead(unsigned leadCodePage, char c) {
    return leadCodePage != 0 && IsDBCSLeadByteEx(leadCodePage, static_cast<Byte>(c));
}

// Upper-cases ASCII letters only; the byte after a lead byte stays as it is.
std::string Fold(std::string_view name, unsigned leadCodePage = 0) {
    std::string result(name);
    for (size_t i = 0; i < result.size(); ++i) {
        const unsigned char c = result[i];
        if (c >= 'a' && c <= 'z')
            result[i] = static_cast<char>(c - 'a' + 'A');
        else if (IsLead(leadCodePage, result[i]))
            ++i;
    }
    return result;
}

// The code page of the names and texts held in the store (0: UTF-8).
unsigned TextCodePage(const TRegStore& store) {
    return store.Unicode ? 0 : store.CodePage;
}

std::string ToStore(const TRegStore& store, const AnsiString& text) {
    return store.Unicode ? AnsiToUtf8(text) : text;
}
AnsiString FromStore(const TRegStore& store, const std::string& text) {
    return store.Unicode ? Utf8ToAnsi(text) : text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && Fold(s.substr(0, prefix.size())) == Fold(prefix);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1..maxDigits hex digits, the whole of text.
bool ParseHex(std::string_view text, size_t maxDigits, LongWord& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char c : text) {
        if (HexDigit(c) < 0) return false;
        value = value << 4 | HexDigit(c);
    }
    return true;
}

struct ParseError {
    AnsiString Reason;
};

struct RootName {
    const char* Long;
    const char* Short;
    HKEY Key;
};
constexpr RootName RootNames[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},   {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},     {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
};

template <class Store> auto RootOf(Store& store, HKEY key) -> decltype(&store.Roots[0]) {
    const HKEY index = key - HKEY_CLASSES_ROOT;
    return index < store.Roots.size() ? &store.Roots[index] : nullptr;
}

// The position of the first separator at a single-byte position of the text, or npos.
size_t FindSeparator(std::string_view text, char separator, unsigned leadCodePage) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == separator) return i;
        if (IsLead(leadCodePage, text[i])) ++i;
    }
    return std::string_view::npos;
}

// The pieces of text between separators; none for an empty text.
std::vector<std::string_view> Split(std::string_view text, char separator, unsigned leadCodePage = 0) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const size_t at = FindSeparator(text, separator, leadCodePage);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
        if (text.empty()) pieces.emplace_back();
    }
    return pieces;
}

// Reads the text of a .reg file (UTF-8 for a Unicode file) into store; codePage: the one of a
// REGEDIT4 file's texts.
class TRegParser {
public:
    TRegParser(TRegStore& store, std::string_view text, unsigned codePage)
        : FStore(store), FLines(Split(text, '\n')), FCodePage(codePage) {
        if (!FLines.empty() && FLines.back().empty()) FLines.pop_back(); // after the last line break
        for (std::string_view& line : FLines)
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }

    // The line number and reason of the first fault; empty when the text is sound.
    AnsiString Run() {
        try {
            ParseHeader();
            for (FLine = 1; FLine < FLines.size(); ++FLine)
                ParseLine(TrimBlanks(FLines[FLine]));
            return AnsiString();
        } catch (const ParseError& e) {
            return "line " + std::to_string(FLine + 1) + ": " + e.Reason;
        }
    }

private:
    void ParseHeader() {
        FLine = 0;
        const std::string_view header = FLines.empty() ? std::string_view() : TrimBlanks(FLines[0]);
        if (header == "Windows Registry Editor Version 5.00")
            FStore.Unicode = true;
        else if (header == "REGEDIT4")
            FStore.Unicode = false;
        else
            throw ParseError{"not a registry file"};
        FLead = FStore.Unicode ? 0 : FCodePage;
    }

    void ParseLine(std::string_view line) {
        if (line.empty() || line.front() == ';') return;
        if (line.front() == '[') return ParseKey(line);
        if (line.front() == '"' || line.front() == '@') return ParseValue(line);
        throw ParseError{"unexpected text"};
    }

    void ParseKey(std::string_view line) {
        if (line.size() < 2 || line.back() != ']') throw ParseError{"key without closing \"]\""};
        std::string_view path = line.substr(1, line.size() - 2);
        FInDeletion = !path.empty() && path.front() == '-';
        if (FInDeletion) path.remove_prefix(1);
        const std::vector<std::string_view> parts = Split(path, '\\', FLead);
        if (parts.empty()) throw ParseError{"empty key"};
        if (FInDeletion && parts.size() == 1) throw ParseError{"a root key cannot be deleted"};
        TRegKeyNode* node = Root(parts.front());
        FCurrent = nullptr;
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i].empty()) throw ParseError{"empty key name"};
            const std::string folded = Fold(parts[i], FLead);
            auto it = node->Keys.find(folded);
            if (FInDeletion && it == node->Keys.end()) return; // nothing to delete
            if (FInDeletion && i + 1 == parts.size()) {
                node->Keys.erase(it);
                return;
            }
            if (it == node->Keys.end())
                it = node->Keys.emplace(folded, TRegKeyNode{std::string(parts[i]), {}, {}}).first;
            node = &it->second;
        }
        FCurrent = node;
    }

    TRegKeyNode* Root(std::string_view name) {
        for (const RootName& root : RootNames)
            if (Fold(name) == root.Long || Fold(name) == root.Short) return RootOf(FStore, root.Key);
        throw ParseError{"unknown root key \"" + std::string(name) + "\""};
    }

    void ParseValue(std::string_view line) {
        size_t pos = 0;
        std::string name;
        if (line.front() == '@')
            pos = 1;
        else
            name = Quoted(line, pos);
        std::string_view rest = TrimBlanks(line.substr(pos));
        if (rest.empty() || rest.front() != '=') throw ParseError{"value without \"=\""};
        rest = TrimBlanks(rest.substr(1));
        if (FInDeletion) return; // regedit ignores values under a deleted key
        if (!FCurrent) throw ParseError{"value before the first key"};
        const std::string folded = Fold(name, FLead);
        auto it = std::find_if(FCurrent->Values.begin(), FCurrent->Values.end(),
                               [&](const TRegValue& v) { return Fold(v.Name, FLead) == folded; });
        if (rest == "-") {
            if (it != FCurrent->Values.end()) FCurrent->Values.erase(it);
            return;
        }
        TRegValue value = Data(rest);
        value.Name = std::move(name);
        if (it != FCurrent->Values.end())
            *it = std::move(value);
        else
            FCurrent->Values.push_back(std::move(value));
    }

    // The value the data after "=" gives, without its name.
    TRegValue Data(std::string_view text) {
        if (text.empty()) throw ParseError{"no data after \"=\""};
        if (text.front() == '"') {
            size_t pos = 0;
            std::string result = Quoted(text, pos);
            if (!TrimBlanks(text.substr(pos)).empty()) throw ParseError{"text after the closing quote"};
            return {"", REG_SZ, std::move(result)};
        }
        LongWord number = 0;
        if (StartsWithNoCase(text, "dword:")) {
            if (!ParseHex(text.substr(6), 8, number)) throw ParseError{"bad dword"};
            return {"", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4)};
        }
        if (!StartsWithNoCase(text, "hex")) throw ParseError{"unknown value data"};
        text.remove_prefix(3);
        LongWord type = REG_BINARY;
        if (!text.empty() && text.front() == '(') {
            const size_t close = text.find(')');
            if (close == std::string_view::npos || !ParseHex(text.substr(1, close - 1), 8, type))
                throw ParseError{"bad hex type"};
            text.remove_prefix(close + 1);
        }
        if (text.empty() || text.front() != ':') throw ParseError{"hex without \":\""};
        const std::string bytes = HexBytes(Continued(text.substr(1)));
        return {"", type, type == REG_SZ || type == REG_EXPAND_SZ ? StringFromBytes(bytes) : bytes};
    }

    // A quoted name or text at line[pos]; pos moves past the closing quote. Escapes: \\ and \".
    std::string Quoted(std::string_view line, size_t& pos) {
        std::string result;
        for (++pos; pos < line.size(); ++pos) {
            char c = line[pos];
            if (c == '"') {
                ++pos;
                return result;
            }
            if (c == '\\') {
                if (++pos == line.size() || (line[pos] != '\\' && line[pos] != '"'))
                    throw ParseError{"bad escape in quoted text"};
                c = line[pos];
            }
            result += c;
        }
        throw ParseError{"quoted text not closed"};
    }

    // A hex list with its continuation lines (a line ending in "\" goes on in the next line).
    std::string Continued(std::string_view first) {
        std::string text(TrimBlanks(first));
        while (!text.empty() && text.back() == '\\') {
            text.pop_back();
            if (++FLine >= FLines.size()) throw ParseError{"file ends inside a continued line"};
            text += TrimBlanks(FLines[FLine]);
        }
        return text;
    }

    std::string HexBytes(std::string_view list) {
        std::string bytes;
        for (std::string_view item : Split(list, ',')) {
            LongWord byte = 0;
            if (!ParseHex(TrimBlanks(item), 2, byte)) throw ParseError{"bad hex byte"};
            bytes += static_cast<char>(byte);
        }
        return bytes;
    }

    // hex(1)/hex(2) data: UTF-16LE in a Unicode file, ANSI bytes in a REGEDIT4 file; up to the first zero.
    std::string StringFromBytes(const std::string& bytes) {
        if (!FStore.Unicode) return bytes.substr(0, bytes.find('\0'));
        if (bytes.size() % 2) throw ParseError{"odd number of bytes in a Unicode text"};
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), bytes.size());
        return WideCharToMultiByte(CP_UTF8, text.substr(0, text.find(u'\0')));
    }

    TRegStore& FStore;
    std::vector<std::string_view> FLines;
    unsigned FCodePage;
    unsigned FLead = 0; // the code page of the texts' lead bytes; 0 in a Unicode file
    size_t FLine = 0;
    TRegKeyNode* FCurrent = nullptr;
    bool FInDeletion = false;
};

// The file's text: a UTF-16LE file (byte order mark FF FE) becomes UTF-8; a UTF-8 mark is dropped.
std::string DecodeFile(const std::string& bytes, AnsiString& error) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        if (bytes.size() % 2) error = "UTF-16 file cut inside a character";
        std::u16string text(bytes.size() / 2 - 1, u'\0');
        std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
        return WideCharToMultiByte(CP_UTF8, text);
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    return bytes;
}

const TRegValue* FindValue(const TRegKeyNode* key, std::string_view folded, unsigned leadCodePage) {
    if (!key) return nullptr;
    for (const TRegValue& value : key->Values)
        if (Fold(value.Name, leadCodePage) == folded) return &value;
    return nullptr;
}

// The code page of HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage "ACP",
// a dword or a decimal text; the default when it is absent or not an ANSI code page here.
unsigned NamedCodePage(const TRegStore& store) {
    const TRegKeyNode* node = RootOf(store, HKEY_LOCAL_MACHINE);
    for (const char* name : {"SYSTEM", "CURRENTCONTROLSET", "CONTROL", "NLS", "CODEPAGE"}) {
        const auto it = node->Keys.find(name);
        if (it == node->Keys.end()) return DefaultAnsiCodePage;
        node = &it->second;
    }
    const TRegValue* acp = FindValue(node, "ACP", TextCodePage(store));
    unsigned value = 0;
    if (acp && acp->Type == REG_DWORD && acp->Data.size() == 4) {
        std::memcpy(&value, acp->Data.data(), 4);
    } else if (acp && acp->Type == REG_SZ) {
        const std::string& text = acp->Data;
        if (!text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos)
            value = static_cast<unsigned>(std::stoul(text));
    }
    constexpr unsigned Utf16 = 1200; // a code page of wide texts, never an ANSI one
    return value != CP_ACP && value != Utf16 && IsValidCodePage(value) ? value : DefaultAnsiCodePage;
}

bool SameLeadBytes(unsigned a, unsigned b) {
    for (int c = 0x80; c <= 0xFF; ++c)
        if (IsDBCSLeadByteEx(a, static_cast<Byte>(c)) != IsDBCSLeadByteEx(b, static_cast<Byte>(c)))
            return false;
    return true;
}

// The store of a file's bytes; name prefixes the reason when they cannot be parsed.
std::shared_ptr<TRegStore> ParseStore(const std::string& bytes, const std::string& name) {
    auto store = std::make_shared<TRegStore>();
    AnsiString error;
    const std::string text = DecodeFile(bytes, error);
    // A REGEDIT4 file is in the code page it names itself. Its key lines are read independently
    // and the one that names it is ASCII, so a first reading in the default code page finds it.
    if (error.empty()) error = TRegParser(*store, text, DefaultAnsiCodePage).Run();
    if (error.empty()) {
        const unsigned named = NamedCodePage(*store);
        if (!store->Unicode && !SameLeadBytes(named, DefaultAnsiCodePage)) {
            *store = TRegStore();
            error = TRegParser(*store, text, named).Run();
        }
        store->CodePage = named;
    }
    if (!error.empty()) {
        *store = TRegStore();
        store->Error = name + ": " + error;
    }
    return store;
}

std::shared_ptr<const TRegStore> LoadStore(const std::string& path) {
    auto store = std::make_shared<TRegStore>();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (access(path.c_str(), F_OK) == 0) store->Error = path + ": cannot be read";
        return store;
    }
    in.seekg(0, std::ios::end);
    const std::streamsize size = in.tellg();
    if (size < 0 || size > MaxFileSize) {
        store->Error = path + (size < 0 ? ": cannot be read" : ": file too large");
        return store;
    }
    std::string bytes(size, '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(in.gcount());
    return ParseStore(bytes, path);
}

AnsiString RegistryFileName() {
    const char* named = std::getenv("KRV_REGISTRY");
    if (named && *named) return named;
    const char* home = std::getenv("HOME");
    if (home && *home) {
        const AnsiString user = AnsiString(home) + "/.config/krv/registry.reg";
        if (FileStampOf(user).Exists) return user;
    }
    return "/etc/krv/registry.reg";
}

std::mutex storeMutex;
std::shared_ptr<const TRegStore> textStore; // set by SetRegistryText: stands for the file

// The registry file as last read, read again when its name or its stamp has changed.
std::shared_ptr<const TRegStore> CurrentStore() {
    static AnsiString cachedPath;
    static TFileStamp cachedStamp;
    static timespec readAt{};
    static unsigned long long readInBatch = 0;
    static std::shared_ptr<const TRegStore> cached;
    {
        std::lock_guard lock(storeMutex);
        if (textStore) return textStore;
    }
    const AnsiString path = RegistryFileName();
    const TFileStamp stamp = FileStampOf(path);
    const unsigned long long batch = StampBatchNumber();
    std::lock_guard lock(storeMutex);
    if (!cached || path != cachedPath || !(stamp == cachedStamp) ||
        !(StampSettled(stamp, readAt) || (batch != 0 && batch == readInBatch))) {
        readAt = StampClock();
        readInBatch = batch;
        cached = LoadStore(path);
        cachedPath = path;
        cachedStamp = stamp;
    }
    return cached;
}

const TRegValue* FindValue(const TRegStore* store, const TRegKeyNode* key, const AnsiString& name) {
    if (!key) return nullptr;
    const unsigned lead = TextCodePage(*store);
    return FindValue(key, Fold(ToStore(*store, name), lead), lead);
}

[[noreturn]] void InvalidDataType(const AnsiString& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

} // namespace

std::shared_ptr<const TRegStore> RegistrySnapshot() {
    return CurrentStore();
}

unsigned RegistryCodePage() {
    return CurrentStore()->CodePage;
}

void SetRegistryText(const std::string& bytes) {
    std::shared_ptr<const TRegStore> store = ParseStore(bytes, "registry text");
    std::lock_guard lock(storeMutex);
    textStore = std::move(store);
}

void ClearRegistryText() {
    std::lock_guard lock(storeMutex);
    textStore.reset();
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY value) {
    CloseKey();
    FRootKey = value;
}

const TRegKeyNode* TRegistry::Find(const TRegStore& store, const AnsiString& key, AnsiString& path) const {
    if (!store.Error.empty()) {
        SetLastError(ERROR_BADDB, store.Error);
        return nullptr;
    }
    const bool relative = key.empty() || key.front() != '\\';
    const AnsiString full = relative && FCurrentKey ? FCurrentPath + "\\" + key : key;
    const TRegKeyNode* node = RootOf(store, FRootKey);
    path.clear();
    // The caller's path is ANSI text, whatever the file's encoding.
    for (std::string_view part : Split(full, '\\', store.CodePage)) {
        if (part.empty() || !node) continue;
        const auto it = node->Keys.find(Fold(ToStore(store, AnsiString(part)), TextCodePage(store)));
        node = it == node->Keys.end() ? nullptr : &it->second;
        path += (path.empty() ? "" : "\\") + AnsiString(part);
    }
    if (!node) SetLastError(ERROR_FILE_NOT_FOUND, "registry key not found: " + full);
    return node;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    std::shared_ptr<const TRegStore> store = CurrentStore();
    AnsiString path;
    const TRegKeyNode* node = Find(*store, key, path);
    if (!node) return false;
    FStore = std::move(store);
    FCurrentKey = node;
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    return OpenKey(key, false);
}

void TRegistry::CloseKey() {
    FStore.reset();
    FCurrentKey = nullptr;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const AnsiString& key) {
    AnsiString path;
    return Find(*CurrentStore(), key, path) != nullptr;
}

bool TRegistry::ValueExists(const AnsiString& name) const {
    return FindValue(FStore.get(), FCurrentKey, name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const AnsiString& name) const {
    const TRegValue* value = FindValue(FStore.get(), FCurrentKey, name);
    switch (value ? value->Type : 0) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

AnsiString TRegistry::ReadString(const AnsiString& name) const {
    const TRegValue* value = FindValue(FStore.get(), FCurrentKey, name);
    if (!value) return AnsiString();
    if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ) InvalidDataType(name);
    return FromStore(*FStore, value->Data);
}

int TRegistry::ReadInteger(const AnsiString& name) const {
    const TRegValue* value = FindValue(FStore.get(), FCurrentKey, name);
    if (!value || value->Type != REG_DWORD || value->Data.size() != 4) InvalidDataType(name);
    std::int32_t result = 0;
    std::memcpy(&result, value->Data.data(), 4);
    return result;
}

void TRegistry::GetValueNames(TStrings& strings) const {
    strings.Clear();
    if (!FCurrentKey) return;
    for (const TRegValue& value : FCurrentKey->Values)
        strings.Add(FromStore(*FStore, value.Name));
}

void TRegistry::GetKeyNames(TStrings& strings) const {
    strings.Clear();
    if (!FCurrentKey) return;
    for (const auto& [folded, key] : FCurrentKey->Keys)
        strings.Add(FromStore(*FStore, key.Name));
}
