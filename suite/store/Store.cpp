/*
 * Gives the suite a database session over SQLite or PostgreSQL, with schema upkeep, savepoints and
 * a group commit that joins the work of several callers in one transaction. Statements and values
 * are turned into UTF-8 on the way in; results come back as variants or sink calls, with texts
 * wide or in a narrow code page. PostgreSQL goes through SOCI statements, while SQLite is read
 * through the native handle of the same SOCI connection, with a cache of prepared statements.
 * Failures of either database become EStoreError with a kind that callers can act on. Opening a
 * store connects first and then brings the schema modules up to date, before the caller gets it.
 */
#include "suite/store/Store.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <cctype>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <map>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "runtime/Paths.h"
#include "runtime/SchedraIni.h"

// ---------------------------------------------------------------------------------------------
// Texts

namespace {

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Converts strictly: a surrogate without its partner raises an error of kind Text, since UTF-8 has
// no valid form for it.
std::string WideToUtf8(std::u16string_view w) {
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        char32_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF)
                throw EStoreError("A text holds a broken UTF-16 surrogate pair", TStoreErrorKind::Text);
            // Joins the pair and steps over its second unit. D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            throw EStoreError("A text holds a broken UTF-16 surrogate pair", TStoreErrorKind::Text);
        }
        // The value decides the length, from one to four bytes with six bits in each continuation
        // byte. U+62A5 takes three: 0xE0 | 6, 0x80 | 0x0A and 0x80 | 0x25, which is E6 8A A5.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The database hands back valid UTF-8 (we wrote it, or PostgreSQL checked it).
WideString Utf8ToWide(std::string_view s) {
    WideString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        char32_t c;
        int n;
        if (b < 0x80) { c = b; n = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
        else { c = b & 0x07; n = 4; }
        // A character cut off at the end becomes one replacement character and ends the loop, so
        // no byte beyond the text is read.
        if (i + n > s.size()) { out += u'\uFFFD'; break; }
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            // Characters beyond 0xFFFF are split into two units: 0x1F600 leaves 0xF600, whose
            // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// A stored text for a caller: wide, or narrow in a code page (0: wide).
Variant TextValue(std::string_view utf8, unsigned narrow) {
    if (!narrow) return Variant(Utf8ToWide(utf8));
    if (IsAscii(utf8)) return Variant(AnsiString(utf8));
    return Variant(Utf8ToAnsi(utf8, narrow));
}

// A narrow text must be valid in the ANSI code page: a byte sequence that is not would be stored
// as "?" without anyone noticing.
std::string AnsiTextToUtf8(const AnsiString& s, unsigned codePage);

// Statements are the program's own text: built-in texts are GB2312 bytes, whatever the machine.
std::string SqlText(const AnsiString& sql) {
    return AnsiTextToUtf8(sql, 936);
}

std::string AnsiTextToUtf8(const AnsiString& s, unsigned codePage) {
    if (IsAscii(s)) return s;
    const WideString wide = MultiByteToWideChar(codePage, s);
    // The check is a round trip: bytes that the conversion had to replace do not come back the
    // same. Code page 0 means the machine's own, so the message names the page from GetACP.
    if (WideCharToMultiByte(codePage, wide) != s)
        throw EStoreError("A text is not valid in code page " + std::to_string(codePage ? codePage : GetACP()),
                          TStoreErrorKind::Text);
    return WideToUtf8(wide);
}

// How a stored text reaches a narrow caller: as it stands (ASCII), character by character (whole
// UTF-8 characters, no NUL), or through the conversion of the whole text (anything else: what the
// conversion makes of broken bytes depends on what follows them).
enum class TTextShape { Ascii, Whole, Other };

// Sorts a text into the cheapest route that gives the right bytes: a fast scan over plain ASCII,
// then a check byte by byte from where that scan stopped.
TTextShape ShapeOf(std::string_view s) {
    TTextShape shape = TTextShape::Ascii;
    std::size_t i = 0;
    // Eight bytes at a time while they are ASCII other than NUL.
    constexpr std::uint64_t high = 0x8080808080808080ull, ones = 0x0101010101010101ull;
    for (std::uint64_t w; i + 8 <= s.size(); i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        // The second test finds a zero byte: 0x00 - 1 is 0xFF, and 0xFF & ~0x00 has the high bit
        // set, while 0x41 - 1 = 0x40 has not. The break leaves i at the start of the block, and
        // the loop below finds the exact byte.
        if ((w & high) || ((w - ones) & ~w & high)) break;
    }
    while (i < s.size()) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (b == 0) return TTextShape::Other;
            ++i;
            continue;
        }
        // C0, C1 and lead bytes from F5 up begin no valid character and give length 0. Overlong
        // three-byte forms and encoded surrogates still pass here; TNarrowTable::Convert turns
        // them away.
        const std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return TTextShape::Other;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return TTextShape::Other;
        i += n;
        shape = TTextShape::Whole;
    }
    return shape;
}

// What the conversion to a narrow code page makes of each character of the Basic Multilingual
// Plane (but the surrogates), asked of the conversion the first time the character comes: the
// conversion is character by character, so a text of these characters converts to their bytes in
// a row. Shared by every thread; an entry is written whole, and always with the same value.
class TNarrowTable {
public:
    // Tables are created on first use and not removed, so the returned reference stays valid. The
    // mutex guards the map alone; the entries of a table are atomics and need no lock.
    static TNarrowTable& Of(unsigned codePage) {
        static std::mutex lock;
        static std::map<unsigned, std::unique_ptr<TNarrowTable>>* tables =
            new std::map<unsigned, std::unique_ptr<TNarrowTable>>; // kept for static destructors
        std::lock_guard<std::mutex> guard(lock);
        std::unique_ptr<TNarrowTable>& table = (*tables)[codePage];
        if (!table) table.reset(new TNarrowTable(codePage));
        return *table;
    }

    // Appends the narrow form of a text of whole UTF-8 characters; false (out partly written)
    // when it holds a character the table does not serve, for the conversion of the whole text.
    bool Convert(std::string_view utf8, std::string& out) {
        for (std::size_t i = 0; i < utf8.size();) {
            const unsigned char b = utf8[i];
            if (b < 0x80) {
                out += char(b);
                ++i;
                continue;
            }
            char32_t c;
            std::size_t n;
            if (b >= 0xC2 && b <= 0xDF && i + 1 < utf8.size()) {
                c = (char32_t(b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
                n = 2;
            } else if (b >= 0xE0 && b <= 0xEF && i + 2 < utf8.size()) {
                c = (char32_t(b & 0x0F) << 12) | (char32_t(utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
                if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false; // overlong, surrogate
                n = 3;
            } else {
                return false; // beyond the plane
            }
            // The upper half of an entry tells how many bytes the character takes, the lower half
            // holds them. In code page 936, U+62A5 has the entry 0x0002B1A8: two bytes, B1 then
            // A8.
            const std::uint32_t entry = Entry(c, utf8.substr(i, n));
            i += n;
            switch (entry >> 16) {
            case 1: out += char(entry & 0xFF); break;
            case 2: (out += char((entry >> 8) & 0xFF)) += char(entry & 0xFF); break;
            default: return false;
            }
        }
        return true;
    }

private:
    // The trailing parentheses set the entries to zero, the mark for "not asked yet". A table
    // takes 65536 entries of four bytes, 256 KB per code page.
    explicit TNarrowTable(unsigned codePage)
        : FCodePage(codePage), FEntries(new std::atomic<std::uint32_t>[0x10000]()) {}

    // The character's bytes and their count (count << 16); count 3 for a form the table does not
    // keep.
    std::uint32_t Entry(char32_t c, std::string_view utf8) {
        // Zero cannot be a finished entry, since a stored one has a count from 1 to 3 in its upper
        // half. Two threads that miss together both convert and store the same word, so relaxed
        // order is enough.
        std::uint32_t entry = FEntries[c].load(std::memory_order_relaxed);
        if (entry) return entry;
        const std::string narrow = Utf8ToAnsi(utf8, FCodePage);
        const auto byte = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(narrow[k])); };
        if (narrow.size() == 1) entry = (1u << 16) | byte(0);
        else if (narrow.size() == 2) entry = (2u << 16) | (byte(0) << 8) | byte(1);
        else entry = 3u << 16;
        FEntries[c].store(entry, std::memory_order_relaxed);
        return entry;
    }

    unsigned FCodePage;
    std::unique_ptr<std::atomic<std::uint32_t>[]> FEntries;
};

// Zero-padded to a fixed 23 characters, such as "2024-01-05 07:08:09.010". The width fits the
// schema's VARCHAR(23) columns, and comparing the texts compares the times.
AnsiString DateText(TDateTime value) {
    int y, m, d, h, n, s, z;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, z);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, h, n, s, z);
    return buf;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Errors

void RaiseStoreError(const AnsiString& context) {
    const AnsiString prefix = context.empty() ? AnsiString() : context + ": ";
    try {
        // Rethrows the exception being handled in order to sort it by type, so this function may
        // be called only from inside a catch block; with no current exception, "throw;" ends the
        // program.
        throw;
    } catch (const EStoreError&) {
        // An error that is already a store error passes on unchanged, without the context prefix.
        throw;
    } catch (const soci::sqlite3_soci_error& e) {
        TStoreErrorKind kind = TStoreErrorKind::Other;
        // SQLite's extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xFF is 5, SQLITE_BUSY.
        switch (e.result() & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: kind = TStoreErrorKind::Busy; break;
        case SQLITE_FULL: kind = TStoreErrorKind::Full; break;
        case SQLITE_CONSTRAINT: kind = TStoreErrorKind::Constraint; break;
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
        case SQLITE_READONLY:
        case SQLITE_IOERR: kind = TStoreErrorKind::Connection; break;
        default: break;
        }
        if (kind == TStoreErrorKind::Busy)
            throw EStoreError(prefix + "the database is locked by another program: " + e.get_error_message(), kind);
        if (kind == TStoreErrorKind::Full)
            throw EStoreError(prefix + "the database or its disk is full: " + e.get_error_message(), kind);
        throw EStoreError(prefix + e.get_error_message(), kind);
    } catch (const soci::postgresql_soci_error& e) {
        const std::string state = e.sqlstate();
        TStoreErrorKind kind = TStoreErrorKind::Other;
        // The first two characters of a SQLSTATE name its class, so 23505, a duplicate key, is
        // found by "23". Deadlocks and serialization failures are sorted as Busy together with
        // lock timeouts.
        if (state.starts_with("23")) kind = TStoreErrorKind::Constraint;
        else if (state == "53100") kind = TStoreErrorKind::Full;
        else if (state == "55P03" || state == "40P01" || state == "40001") kind = TStoreErrorKind::Busy;
        else if (state.starts_with("08") || state.starts_with("57P")) kind = TStoreErrorKind::Connection;
        else if (state == "22021") kind = TStoreErrorKind::Text;
        if (state == "55P03")
            throw EStoreError(prefix + "the database is locked by another program: " + e.get_error_message(), kind);
        throw EStoreError(prefix + e.get_error_message(), kind);
    } catch (const soci::soci_error& e) {
        // This handler must stay below the two for the back ends: their error types derive from
        // soci_error and would be caught here first, losing the finer codes.
        const auto cat = e.get_error_category();
        TStoreErrorKind kind = TStoreErrorKind::Other;
        if (cat == soci::soci_error::connection_error) kind = TStoreErrorKind::Connection;
        else if (cat == soci::soci_error::constraint_violation) kind = TStoreErrorKind::Constraint;
        throw EStoreError(prefix + e.get_error_message(), kind);
    } catch (const std::exception& e) {
        throw EStoreError(prefix + e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration

TStoreConfig TStoreConfig::FromServerIni(const TSchedraIniS& ini) {
    const Variant& db = ini.DBSettings();
    // The settings are read from row 0 by column: 1 user, 2 password, 3 type, 4 database, 5
    // server, 6 timeout.
    auto cell = [&](int column) { return Trim(VarToStr(db.At({0, column}))); };
    const AnsiString type = UpperCase(cell(3));
    TStoreConfig c;
    if (type == "SQLITE") {
        c.Kind = TStoreKind::SQLite;
        const AnsiString name = cell(4);
        if (name.empty())
            throw EStoreError("SchedraS.ini [DBE Setting] MainDBName names no database file", TStoreErrorKind::Config);
        c.Database = ExpandToBase(name, ini.ServerPath());
        c.CodePage = static_cast<unsigned>(StrToIntDef(ini.DBCodePage(), 936));
    } else if (type == "POSTGRESQL") {
        c.Kind = TStoreKind::PostgreSQL;
        c.Database = cell(4);
        if (c.Database.empty())
            throw EStoreError("SchedraS.ini [DBE Setting] MainDBName names no database", TStoreErrorKind::Config);
        AnsiString server = cell(5);
        // host:port, keeping a bracketed IPv6 address whole
        const auto colon = server.rfind(':');
        // A port is split off only at a single colon: "db1:5433" gives host "db1" and port 5433,
        // while "fe80::1" has two colons and stays whole as a host.
        if (colon != AnsiString::npos && server.find(']') == AnsiString::npos && server.find(':') == colon) {
            const AnsiString port = server.substr(colon + 1);
            c.Port = StrToIntDef(port, -1);
            if (c.Port <= 0 || c.Port > 65535)
                throw EStoreError("SchedraS.ini [DBE Setting] MainServerName has a port that is not a number: " + server,
                                  TStoreErrorKind::Config);
            server = server.substr(0, colon);
        } else if (server.size() > 2 && server.front() == '[') {
            // For "[::1]:5433" the bracket closes at index 4, the port is read from index 6, and
            // the host becomes "::1" without its brackets.
            const auto close = server.find(']');
            if (close + 1 < server.size() && server[close + 1] == ':') c.Port = StrToIntDef(server.substr(close + 2), 0);
            server = server.substr(1, close - 1);
        }
        c.Host = server;
        c.User = cell(1);
        // Unlike the other cells the password is not trimmed, so blanks at its ends remain part of
        // it.
        c.Password = VarToStr(db.At({0, 2}));
        c.CodePage = static_cast<unsigned>(StrToIntDef(ini.DBCodePage(), 936));
        const int timeout = StrToIntDef(cell(6), 0);
        // A missing, non-numeric or non-positive timeout keeps the default of TStoreConfig.
        if (timeout > 0) c.ConnectTimeoutS = timeout;
    } else {
        throw EStoreError("SchedraS.ini [DBE Setting] MainDBType \"" + cell(3) +
                              "\" is not a database this server supports (SQLITE or POSTGRESQL)",
                          TStoreErrorKind::Config);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Schema modules

namespace {
std::mutex& RegistryLock() {
    static std::mutex m;
    return m;
}
// A static inside a function is built on first use, so a module registered while another unit's
// static objects are constructed finds the list ready. Callers hold RegistryLock while they use
// the reference.
std::vector<TSchemaModule>& Registry() {
    static std::vector<TSchemaModule> modules;
    return modules;
}
} // namespace

void RegisterSchemaModule(const TSchemaModule& module) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    // A name already known, whatever its case, is replaced in its place: registering twice adds no
    // second entry and does not change the order in which modules are applied.
    for (auto& m : Registry())
        if (SameText(m.Name, module.Name)) {
            m = module;
            return;
        }
    Registry().push_back(module);
}

std::vector<TSchemaModule> RegisteredSchemaModules() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    // Returns a copy, so the modules are applied without holding the registry's lock.
    std::vector<TSchemaModule> all{AppServerSchemaModule()};
    for (const auto& m : Registry())
        if (!SameText(m.Name, all[0].Name)) all.push_back(m);
    return all;
}

// ---------------------------------------------------------------------------------------------
// Sessions

namespace {

// Splits a script at ";" outside quotes and comments.
std::vector<std::string> SplitScript(const std::string& sql) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // A quoted piece is copied whole, so a ";" inside it does not split. A doubled quote needs
        // no special case: 'it''s' is taken as two quoted pieces in a row. A quote left open runs
        // to the end of the script.
        if (c == '\'' || c == '"') {
            const size_t end = sql.find(c, i + 1);
            const size_t stop = end == std::string::npos ? sql.size() : end + 1;
            cur.append(sql, i, stop - i);
            i = stop - 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t end = sql.find('\n', i);
            // The loop's ++i steps over the line feed, so one is added by hand; otherwise the
            // words before and after the comment would run together.
            i = end == std::string::npos ? sql.size() : end;
            cur += '\n';
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            // Leaves i on the closing "/", which the loop then passes. The blank keeps the words
            // on both sides apart.
            i = end == std::string::npos ? sql.size() : end + 1;
            cur += ' ';
        } else if (c == ';') {
            // Pieces of nothing but white space are dropped, so ";;" or a comment on its own runs
            // no empty statement.
            if (!Trim(cur).empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!Trim(cur).empty()) out.push_back(cur);
    return out;
}

// Holds one parameter in the form the database reads. SOCI and SQLite keep pointers to these
// members until the statement has run, so an element must not move: the callers use a std::deque,
// whose emplace_back leaves existing elements where they are.
struct TBound {
    std::string Text;
    long long Int = 0;
    double Real = 0;
    soci::indicator Ind = soci::i_ok;
    enum { kText, kInt, kReal } Type = kText;
};

void BindValue(TBound& b, const Variant& value, unsigned codePage) {
    const Variant& v = value.Deref();
    switch (v.VarType()) {
    case varEmpty:
    // A null goes in as text with the null indicator, so its Text stays unused.
    case varNull: b.Ind = soci::i_null; b.Type = TBound::kText; break;
    case varBoolean: b.Int = v.AsBoolean() ? 1 : 0; b.Type = TBound::kInt; break;
    case varByte:
    case varSmallint:
    case varInteger: b.Int = v.AsInteger(); b.Type = TBound::kInt; break;
    case varDouble: b.Real = v.AsDouble(); b.Type = TBound::kReal; break;
    // Type keeps its default kText in this and the two following cases.
    case varDate: b.Text = DateText(v.AsDate()); break;
    // Narrow values are read in the session's configured code page, unlike the statement's own
    // text, which SqlText takes as 936.
    case varString: b.Text = AnsiTextToUtf8(v.AsString(), codePage); break;
    case varOleStr: b.Text = WideToUtf8(v.AsWideString()); break;
    default:
        throw EStoreError("A value of type " + VarTypeAsText(v.VarType()) + " cannot be stored in a column");
    }
}

Variant ColumnValue(const soci::row& r, std::size_t i, unsigned narrow) {
    if (r.get_indicator(i) == soci::i_null) return Variant::Null();
    switch (r.get_properties(i).get_data_type()) {
    case soci::dt_string:
    case soci::dt_blob:
    case soci::dt_xml: return TextValue(r.get<std::string>(i), narrow);
    case soci::dt_double: return Variant(r.get<double>(i));
    case soci::dt_integer: return Variant(r.get<int>(i));
    case soci::dt_long_long: {
        const long long v = r.get<long long>(i);
        // Callers get an integer while the value fits 32 bits and a double beyond: 5 stays an
        // integer, 3000000000 becomes a double. Doubles hold whole numbers exactly up to 2^53.
        if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
        return Variant(static_cast<double>(v));
    }
    case soci::dt_unsigned_long_long: {
        const unsigned long long v = r.get<unsigned long long>(i);
        if (v <= INT32_MAX) return Variant(static_cast<int>(v));
        return Variant(static_cast<double>(v));
    }
    case soci::dt_date: {
        const std::tm t = r.get<std::tm>(i);
        // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 mean
        // January 2024.
        return Variant::FromDate(EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) +
                                 EncodeTime(t.tm_hour, t.tm_min, t.tm_sec, 0));
    }
    }
    return Variant::Null();
}

// One connection with its last column names and, for SQLite, its kept statements. It has no lock
// of its own for FColumns and FKept, so its use must be serialised from outside.
class TSociSession : public TStoreSession {
public:
    ~TSociSession() override { DropStatements(); } // before the connection closes
    explicit TSociSession(const TStoreConfig& c) : FKind(c.Kind), FCodePage(c.CodePage) {
        try {
            if (c.Kind == TStoreKind::SQLite) {
                std::string target = c.Database;
                // SOCI reads the SQLite target as a setting text of its own, in which "=" and
                // quotes have a meaning, so a name holding them is refused before opening.
                if (target.find('=') != std::string::npos || target.find('"') != std::string::npos)
                    throw EStoreError("The database file name may not hold \"=\" or a quote: " + c.Database,
                                      TStoreErrorKind::Config);
                // A blank would end the file name in that setting text, so such a name is passed
                // in the quoted db= form.
                if (target.find(' ') != std::string::npos) target = "db=\"" + target + "\"";
                FSql.open(soci::sqlite3, target);
                // The timeout comes first, so that the statements after it already wait for a lock
                // held by another program.
                Exec("PRAGMA busy_timeout = " + std::to_string(c.BusyTimeoutMs));
                // SQLite does not fail when it cannot switch the mode; it answers with the mode in
                // force, so the answer has to be compared.
                auto mode = Query("PRAGMA journal_mode = WAL");
                if (mode.empty() || !SameText(VarToStr(mode[0][0]), "wal"))
                    throw EStoreError("The database " + c.Database + " cannot use write-ahead logging",
                                      TStoreErrorKind::Connection);
                Exec("PRAGMA synchronous = FULL");
                // SQLite leaves foreign keys off unless a connection asks for them. Without this,
                // the schema's ON DELETE CASCADE would do nothing, and the runs and notices of a
                // deleted job would stay behind.
                Exec("PRAGMA foreign_keys = ON");
            } else {
                // The URI form with every setting percent-encoded: the back end splits a
                // keyword=value text at blanks itself, so a quoted value holding one breaks it.
                auto encode = [](const std::string& v) {
                    static const char hex[] = "0123456789ABCDEF";
                    std::string out;
                    for (unsigned char ch : v) {
                        // Only the characters a URI leaves unreserved pass as they are. A blank is
                        // 0x20 and becomes "%20": hex[0x20 >> 4] is "2" and hex[0x20 & 15] is "0".
                        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
                            out += static_cast<char>(ch);
                        } else {
                            out += '%';
                            out += hex[ch >> 4];
                            out += hex[ch & 15];
                        }
                    }
                    return out;
                };
                std::string conn = "postgresql://";
                if (!c.User.empty()) {
                    conn += encode(c.User);
                    if (!c.Password.empty()) conn += ":" + encode(c.Password);
                    conn += "@";
                }
                conn += encode(c.Host);
                if (c.Port > 0) conn += ":" + std::to_string(c.Port);
                // PostgreSQL takes lock_timeout in milliseconds and reads 0 as "wait for ever",
                // hence the minimum of 1. The options hold blanks and "=" and must be encoded like
                // the other settings. UTF8 as client encoding is what the text conversions here
                // expect.
                conn += "/" + encode(c.Database) + "?connect_timeout=" + std::to_string(c.ConnectTimeoutS) +
                        "&client_encoding=UTF8&options=" +
                        encode("-c client_min_messages=warning -c lock_timeout=" +
                               std::to_string(std::max(1, c.BusyTimeoutMs)));
                FSql.open(soci::postgresql, conn);
            }
        } catch (const EStoreError&) {
            throw;
        } catch (...) {
            // RaiseStoreError throws in turn, and this inner try catches its result: an error of
            // no particular kind while opening is reported as a connection error, and the other
            // kinds keep their own.
            try {
                RaiseStoreError("Cannot open the suite database");
            } catch (EStoreError& e) {
                if (e.Kind() == TStoreErrorKind::Other)
                    throw EStoreError(e.Message(), TStoreErrorKind::Connection);
                throw;
            }
        }
    }

    TStoreKind Kind() const override { return FKind; }

    int Exec(const AnsiString& sql, const TStoreParams& params = {}) override {
        if (FKind == TStoreKind::SQLite) {
            // NativeStatement overwrites FColumns, so the names of the last query are put aside
            // and come back when the scope ends, also after an exception.
            std::vector<AnsiString> columns = std::move(FColumns); // the last query's, as before
            TScopeExit restore([&] { FColumns = std::move(columns); });
            NativeStatement(sql, params, [](sqlite_api::sqlite3_value*) {});
            // SQLite keeps this count from the last INSERT, UPDATE or DELETE; after a BEGIN or
            // CREATE it is still the old one, so the result has a meaning only after those three.
            return sqlite_api::sqlite3_changes(static_cast<soci::sqlite3_session_backend*>(FSql.get_backend())->conn_);
        }
        try {
            // Declared before the statement, so that the bound values are destroyed after the
            // statement that points to them.
            std::deque<TBound> bounds;
            soci::statement st(FSql);
            Bind(st, bounds, params);
            st.alloc();
            st.prepare(SqlText(sql));
            st.define_and_bind();
            st.execute(true);
            return static_cast<int>(st.get_affected_rows());
        } catch (...) {
            RaiseStoreError("");
        }
    }

    std::vector<TStoreRow> Query(const AnsiString& sql, const TStoreParams& params = {}) override {
        return Rows(sql, params, 0);
    }

    std::vector<TStoreRow> QueryNarrow(const AnsiString& sql, const TStoreParams& params, unsigned codePage) override {
        // Rows takes 0 as "wide", so the caller's 0, which means the machine's code page, is
        // replaced by the real number first.
        return Rows(sql, params, codePage ? codePage : GetACP());
    }

    std::vector<AnsiString> Columns() const override { return FColumns; }

    bool Connected() const override { return FSql.is_connected(); }

    void Reconnect() override {
        // Prepared statements belong to the connection that made them and must be finalized before
        // it is closed.
        DropStatements();
        try {
            FSql.reconnect();
        } catch (...) {
            RaiseStoreError("Cannot connect to the suite database again");
        }
    }

private:
    std::vector<TStoreRow> Rows(const AnsiString& sql, const TStoreParams& params, unsigned narrow) {
        if (FKind == TStoreKind::SQLite) return NativeQuery(sql, params, narrow);
        try {
            std::deque<TBound> bounds;
            soci::row row;
            soci::statement st(FSql);
            Bind(st, bounds, params);
            st.exchange(soci::into(row));
            st.alloc();
            st.prepare(SqlText(sql));
            st.define_and_bind();
            std::vector<TStoreRow> rows;
            FColumns.clear();
            bool got = st.execute(true);
            if (FColumns.empty())
                for (std::size_t i = 0; i < row.size(); ++i) FColumns.push_back(row.get_properties(i).get_name());
            while (got) {
                TStoreRow out;
                out.reserve(row.size());
                for (std::size_t i = 0; i < row.size(); ++i) out.push_back(ColumnValue(row, i, narrow));
                rows.push_back(std::move(out));
                got = st.fetch();
            }
            return rows;
        } catch (...) {
            RaiseStoreError("");
        }
    }

    // SOCI's dynamic rows cost more than the query itself on SQLite: long listings read the
    // statement directly, on the same connection. cell(value) takes each column's value, row
    // after row; answers the number of columns.
    template <class Cell> int NativeStatement(const AnsiString& sql, const TStoreParams& params, Cell&& cell) {
        namespace sq = sqlite_api;
        sq::sqlite3* db = static_cast<soci::sqlite3_session_backend*>(FSql.get_backend())->conn_;
        // Throws SOCI's own SQLite error, so that RaiseStoreError sorts native failures by the
        // same codes as those raised by SOCI.
        auto fail = [&](int rc) {
            throw soci::sqlite3_soci_error(sq::sqlite3_errmsg(db), rc);
        };
        try {
            std::deque<TBound> bounds;
            // Values and statement text are converted before a kept statement is borrowed, so a
            // text that cannot be converted throws while nothing is marked busy.
            for (const Variant& p : params) BindValue(bounds.emplace_back(), p, FCodePage);
            const std::string text = SqlText(sql);
            // Null means that the cache cannot lend a statement now; one is then prepared for this
            // call alone and finalized at its end.
            TCachedStatement* kept = KeptStatement(text);
            sq::sqlite3_stmt* st = kept ? kept->St : nullptr;
            int rc = SQLITE_OK;
            if (!st) {
                rc = sq::sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &st, nullptr);
                if (rc != SQLITE_OK) fail(rc);
                if (kept) kept->St = st;
            }
            // A kept statement is reset for its next use, whatever happens; any other is finalized.
            struct TRelease {
                sq::sqlite3_stmt* St;
                TCachedStatement* Kept;
                ~TRelease() {
                    if (!Kept) {
                        sq::sqlite3_finalize(St);
                        return;
                    }
                    // A reset ends the read, which the statement's next use needs. The bindings
                    // are cleared because they point into bounds, which is declared earlier and so
                    // is destroyed after this object.
                    sq::sqlite3_reset(St);
                    sq::sqlite3_clear_bindings(St);
                    Kept->Busy = false;
                }
            } release{st, kept};
            // SQLite numbers parameters from 1, and named ones by their first appearance. For "SET
            // version = :v WHERE module = :m" the list must hold the version first, then the
            // module.
            int i = 0;
            for (const TBound& b : bounds) {
                ++i;
                if (b.Ind == soci::i_null) rc = sq::sqlite3_bind_null(st, i);
                else if (b.Type == TBound::kInt) rc = sq::sqlite3_bind_int64(st, i, b.Int);
                else if (b.Type == TBound::kReal) rc = sq::sqlite3_bind_double(st, i, b.Real);
                else rc = sq::sqlite3_bind_text(st, i, b.Text.data(), static_cast<int>(b.Text.size()), SQLITE_STATIC);
                if (rc != SQLITE_OK) fail(rc);
            }
            // The connection is this session's alone (the store serialises its use): holding its
            // mutex for the whole read spares a lock per column call, and the column values may
            // then be read directly.
            struct TDbLock {
                sq::sqlite3_mutex* M;
                explicit TDbLock(sq::sqlite3* d) : M(sq::sqlite3_db_mutex(d)) { sq::sqlite3_mutex_enter(M); }
                ~TDbLock() { sq::sqlite3_mutex_leave(M); }
            } dbLock{db};
            // Columns are read after the first step: a kept statement whose table changed is
            // prepared again by that step, and may then have other columns.
            rc = sq::sqlite3_step(st);
            const int columns = sq::sqlite3_column_count(st);
            // The names are filled in before the first cell is handed out, since NativeQuery uses
            // their count to tell where a row ends.
            FColumns.clear();
            for (int c = 0; c < columns; ++c) FColumns.push_back(sq::sqlite3_column_name(st, c));
            for (; rc == SQLITE_ROW; rc = sq::sqlite3_step(st))
                for (int c = 0; c < columns; ++c) cell(sq::sqlite3_column_value(st, c));
            // The loop ends at SQLITE_DONE or at an error, so a failure halfway through the rows
            // is raised here and does not pass for a short result.
            if (rc != SQLITE_DONE) fail(rc);
            return columns;
        } catch (...) {
            RaiseStoreError("");
        }
    }

    std::vector<TStoreRow> NativeQuery(const AnsiString& sql, const TStoreParams& params, unsigned narrow) {
        namespace sq = sqlite_api;
        std::vector<TStoreRow> rows;
        // Cells arrive one by one without row marks, so this counter finds the rows. With two
        // columns it goes 0, 1 and back to 0, and a cell met at 0 starts a new row.
        int column = 0;
        NativeStatement(sql, params, [&](sq::sqlite3_value* value) {
            if (column == 0) rows.emplace_back().reserve(FColumns.size());
            if (++column == int(FColumns.size())) column = 0;
            TStoreRow& row = rows.back();
            switch (sq::sqlite3_value_type(value)) {
            case SQLITE_NULL: row.push_back(Variant::Null()); break;
            case SQLITE_INTEGER: {
                const long long v = sq::sqlite3_value_int64(value);
                // The same 32-bit rule as in ColumnValue, so both databases give a number the same
                // variant type.
                if (v >= INT32_MIN && v <= INT32_MAX) row.emplace_back(static_cast<int>(v));
                else row.emplace_back(static_cast<double>(v));
                break;
            }
            case SQLITE_FLOAT: row.emplace_back(sq::sqlite3_value_double(value)); break;
            default: {
                // The text is asked for before its length: sqlite3_value_text may convert the
                // value, and sqlite3_value_bytes then counts the converted form.
                const char* t = reinterpret_cast<const char*>(sq::sqlite3_value_text(value));
                const std::string_view text(t, sq::sqlite3_value_bytes(value));
                // SQLite ends its texts with a NUL: an ASCII one is taken as it stands.
                if (narrow && IsAscii(text) && text.find('\0') == std::string_view::npos) row.emplace_back(t);
                else row.push_back(TextValue(text, narrow));
            }
            }
        });
        return rows;
    }

public:
    int QueryNarrowInto(const AnsiString& sql, const TStoreParams& params, unsigned codePage,
                        TStoreCellSink& sink) override {
        // For PostgreSQL the base class reads the whole result as rows and then passes the cells
        // on.
        if (FKind != TStoreKind::SQLite) return TStoreSession::QueryNarrowInto(sql, params, codePage, sink);
        namespace sq = sqlite_api;
        const unsigned narrow = codePage ? codePage : GetACP();
        TNarrowTable& table = TNarrowTable::Of(narrow);
        // One buffer is reused for the converted cells. The view given to sink.Text points into it
        // or into SQLite's memory, so a sink must take what it needs before it returns.
        std::string converted;
        return NativeStatement(sql, params, [&](sq::sqlite3_value* value) {
            switch (sq::sqlite3_value_type(value)) {
            case SQLITE_NULL: sink.Null(); break;
            case SQLITE_INTEGER: {
                const long long v = sq::sqlite3_value_int64(value);
                if (v >= INT32_MIN && v <= INT32_MAX) sink.Integer(static_cast<int>(v));
                else sink.Real(static_cast<double>(v));
                break;
            }
            case SQLITE_FLOAT: sink.Real(sq::sqlite3_value_double(value)); break;
            default: {
                const char* t = reinterpret_cast<const char*>(sq::sqlite3_value_text(value));
                const std::string_view text(t, sq::sqlite3_value_bytes(value));
                switch (ShapeOf(text)) {
                case TTextShape::Ascii: sink.Text(text); break;
                case TTextShape::Whole:
                    // Convert appends and may stop halfway, so the buffer is emptied first and its
                    // contents are used only when Convert answers true. Otherwise the text falls
                    // through to the conversion as a whole.
                    converted.clear();
                    if (table.Convert(text, converted)) {
                        sink.Text(converted);
                        break;
                    }
                    [[fallthrough]];
                case TTextShape::Other: sink.Text(Utf8ToAnsi(text, narrow));
                }
            }
            }
        });
    }

private:
    void Bind(soci::statement& st, std::deque<TBound>& bounds, const TStoreParams& params) const {
        for (const Variant& p : params) {
            // Each element is filled before its address goes to SOCI, and the order of params is
            // the order of binding.
            TBound& b = bounds.emplace_back();
            BindValue(b, p, FCodePage);
            switch (b.Type) {
            case TBound::kText: st.exchange(soci::use(b.Text, b.Ind)); break;
            case TBound::kInt: st.exchange(soci::use(b.Int, b.Ind)); break;
            case TBound::kReal: st.exchange(soci::use(b.Real, b.Ind)); break;
            }
        }
    }

    // Prepared SQLite statements by their text, kept for the session's next use of the same text:
    // the server runs the same few statements over and over. One in use (a statement asked again
    // while its rows are read) is not lent twice.
    struct TCachedStatement {
        sqlite_api::sqlite3_stmt* St = nullptr;
        bool Busy = false;
    };
    static constexpr std::size_t MaxKeptStatements = 64;
    TCachedStatement* KeptStatement(const std::string& text) {
        // Lends the kept statement of this text, or null when it is already in use or when the
        // cache is full of busy ones. A new entry has St null, and NativeStatement then prepares
        // it. The returned pointer stays valid while other texts are added, as an unordered_map
        // does not move its elements.
        auto it = FKept.find(text);
        if (it == FKept.end()) {
            // At 64 texts the idle statements are all dropped at once, with no order of age.
            if (FKept.size() >= MaxKeptStatements && !DropIdleStatements()) return nullptr;
            it = FKept.emplace(text, TCachedStatement{}).first;
        }
        if (it->second.Busy) return nullptr;
        it->second.Busy = true;
        return &it->second;
    }
    bool DropIdleStatements() {
        for (auto it = FKept.begin(); it != FKept.end();) {
            // A busy statement is being stepped by a caller further up the stack, which holds a
            // pointer to its entry, so it must stay.
            if (it->second.Busy) {
                ++it;
                continue;
            }
            sqlite_api::sqlite3_finalize(it->second.St);
            it = FKept.erase(it);
        }
        return FKept.size() < MaxKeptStatements;
    }
    void DropStatements() {
        // Finalizes busy statements too, so this may run only while no statement of the session is
        // being read.
        for (auto& [text, kept] : FKept) sqlite_api::sqlite3_finalize(kept.St);
        FKept.clear();
    }

    TStoreKind FKind;
    unsigned FCodePage;
    soci::session FSql;
    std::vector<AnsiString> FColumns;
    std::unordered_map<std::string, TCachedStatement> FKept; // SQLite only
};

} // namespace

int TStoreSession::QueryNarrowInto(const AnsiString& sql, const TStoreParams& params, unsigned codePage,
                                   TStoreCellSink& sink) {
    for (const TStoreRow& row : QueryNarrow(sql, params, codePage))
        for (const Variant& value : row) sink.Value(value);
    return static_cast<int>(Columns().size());
}

void TStoreSession::Script(const AnsiString& sql) {
    // The script is run piece by piece because preparing a text compiles only its first statement.
    // No transaction is opened here; one that is needed must come from the caller.
    for (const auto& statement : SplitScript(sql)) Exec(statement);
}

void TStoreSession::Savepoint(const std::function<void()>& body) {
    // The depth makes the name: a savepoint inside another is kr_sp2 within kr_sp1, and the number
    // is free again once the scope ends.
    const std::string name = "kr_sp" + std::to_string(++FSavepoints);
    TScopeExit depth([&] { --FSavepoints; });
    Exec("SAVEPOINT " + name);
    {
        // Rolling back to a savepoint undoes the work but leaves the savepoint in place, so it is
        // released as well. PostgreSQL refuses further statements in a transaction after an error
        // until such a rollback, so this is also what lets the outer work go on.
        TScopeFail rollBack([&] {
            Exec("ROLLBACK TO SAVEPOINT " + name);
            Exec("RELEASE SAVEPOINT " + name);
        });
        body();
    }
    Exec("RELEASE SAVEPOINT " + name);
}

// ---------------------------------------------------------------------------------------------
// The store

struct TStore::TGroup {
    // Pointers to the callers' own functions. They stay valid because a caller waits in
    // GroupCommit until its group is done. One index stands for the same caller in all three
    // vectors.
    std::vector<const std::function<Variant(TStoreSession&)>*> Bodies;
    std::vector<Variant> Results;
    std::vector<std::exception_ptr> Errors;
    bool Done = false;
};

TStore::TStore(const TStoreConfig& config) : FConfig(config) {}

TStore::~TStore() = default;

std::unique_ptr<TStore> TStore::Open(const TStoreConfig& config) {
    return Open(config, RegisteredSchemaModules());
}

std::unique_ptr<TStore> TStore::Open(const TStoreConfig& config, const std::vector<TSchemaModule>& modules) {
    std::unique_ptr<TStore> store(new TStore(config));
    // The session must exist before the schema is applied. If either step throws, the half-built
    // store is destroyed and the caller gets no object.
    store->FSession = std::make_unique<TSociSession>(config);
    store->ApplySchema(modules);
    return store;
}

void TStore::Begin(TStoreSession& s) {
    // IMMEDIATE takes SQLite's write lock at the start, where the busy timeout applies. A plain
    // BEGIN would take it at the first write, and a transaction that has already read can then
    // fail at once with "busy".
    s.Exec(FConfig.Kind == TStoreKind::SQLite ? "BEGIN IMMEDIATE" : "BEGIN");
}

void TStore::Commit(TStoreSession& s) {
    s.Exec("COMMIT");
}

void TStore::Recover() noexcept {
    // Only a lost PostgreSQL connection is opened again; for SQLite this does nothing.
    if (Kind() != TStoreKind::PostgreSQL || FSession->Connected()) return;
    try {
        FSession->Reconnect();
    } catch (...) {
        // the next caller finds it lost again and tries once more
    }
}

void TStore::Rollback(TStoreSession& s) noexcept {
    // The method is noexcept, so an exception leaving it would end the program; a failed ROLLBACK
    // is therefore swallowed.
    try {
        s.Exec("ROLLBACK");
    } catch (...) {
    }
}

int TStore::ModuleVersion(const AnsiString& module) {
    return Run([&](TStoreSession& s) {
        auto rows = s.Query("SELECT version FROM schema_versions WHERE module = :m", {Variant(module)});
        // A module that has no row yet counts as version 0.
        return rows.empty() ? 0 : rows[0][0].AsInteger();
    });
}

void TStore::ApplySchema(const std::vector<TSchemaModule>& modules) {
    // One transaction covers the steps and the version numbers, so that they are committed
    // together. The lock below is held until the transaction ends; SQLite needs none, since its
    // BEGIN IMMEDIATE already admits one writer.
    Transaction([&](TStoreSession& s) {
        // Several programs may open a new database at once; only one of them creates it.
        if (Kind() == TStoreKind::PostgreSQL) s.Exec("SELECT pg_advisory_xact_lock(724201)");
        s.Exec("CREATE TABLE IF NOT EXISTS schema_versions ("
               "module VARCHAR(100) NOT NULL PRIMARY KEY, version INTEGER NOT NULL)");
        auto apply = [&](const AnsiString& name, const std::vector<TSchemaStep>& steps) {
            auto rows = s.Query("SELECT version FROM schema_versions WHERE module = :m", {Variant(name)});
            const int have = rows.empty() ? 0 : rows[0][0].AsInteger();
            const int know = static_cast<int>(steps.size());
            // A database written by a newer program is refused, since this one cannot know what
            // the further steps changed.
            if (have > know)
                throw EStoreError("The suite database holds version " + std::to_string(have) + " of \"" + name +
                                      "\", newer than this program knows (" + std::to_string(know) + ")",
                                  TStoreErrorKind::Version);
            // The version is the number of steps already done and so also the index of the next.
            // With have = 1 and know = 3, steps[1] and steps[2] run, are named step 2 and step 3
            // in errors, and the version becomes 3.
            for (int i = have; i < know; ++i) {
                const char* sql = Kind() == TStoreKind::SQLite ? steps[i].SQLite : steps[i].PostgreSQL;
                try {
                    // A step without a text for this database runs nothing but still counts, so
                    // version numbers mean the same in both.
                    if (sql) s.Script(sql);
                } catch (const EStoreError& e) {
                    // The message gains the step and the module, while the kind is kept for
                    // callers that act on it.
                    throw EStoreError("Step " + std::to_string(i + 1) + " of \"" + name + "\": " + e.Message(), e.Kind());
                }
            }
            if (know > have) {
                if (rows.empty())
                    s.Exec("INSERT INTO schema_versions (module, version) VALUES (:m, :v)", {Variant(name), Variant(know)});
                else
                    s.Exec("UPDATE schema_versions SET version = :v WHERE module = :m", {Variant(know), Variant(name)});
            }
        };
        for (const auto& m : modules) {
            apply(m.Name, m.Steps);
            // Demo rows have a version of their own under the name with "#demo". They are inserted
            // once, after the module's tables exist, and can still be added to a database that was
            // made without them.
            if (FConfig.DemoRows && !m.DemoRows.empty()) apply(m.Name + "#demo", m.DemoRows);
        }
    });
}

int TStore::GroupWaiting() {
    std::lock_guard<std::mutex> lock(FGroupLock);
    // Counts the callers that no leader has taken yet; those in a running commit are no longer in
    // FPending.
    return FPending ? static_cast<int>(FPending->Bodies.size()) : 0;
}

long long TStore::GroupTransactions() {
    std::lock_guard<std::mutex> lock(FGroupLock);
    return FGroupTransactions;
}

// Lets callers that arrive during a commit share the next one. If A commits alone while B and C
// arrive, these two form a new group; when A is done, one of them leads and commits both, so three
// callers cost two transactions. The results come back by index, and each caller gets its own
// value or its own exception.
Variant TStore::GroupCommit(const std::function<Variant(TStoreSession&)>& body) {
    std::unique_lock<std::mutex> lock(FGroupLock);
    if (!FPending) FPending = std::make_shared<TGroup>();
    // A reference of its own is needed, since the leader moves FPending away while this caller
    // still waits for the results.
    const std::shared_ptr<TGroup> group = FPending;
    const std::size_t index = group->Bodies.size();
    group->Bodies.push_back(&body);
    while (!group->Done) {
        if (FLeaderActive) {
            // The wake-up may come from an earlier group, so the loop tests again: a caller whose
            // group is still not done and who finds no leader becomes the leader itself.
            FGroupDone.wait(lock);
            continue;
        }
        // No one is committing: this caller commits everything that waits, its own work included
        // (a group leaves FPending only when a leader takes it, and is done before the next one).
        FLeaderActive = true;
        ++FGroupTransactions;
        // The move leaves FPending null, so later callers start a new group and the taken one no
        // longer grows; n is therefore final.
        const std::shared_ptr<TGroup> batch = std::move(FPending);
        // The lock is released for the database work; otherwise nobody could join the next group
        // in the meantime.
        lock.unlock();
        const std::size_t n = batch->Bodies.size();
        batch->Results.assign(n, Variant());
        batch->Errors.assign(n, nullptr);
        try {
            Transaction([&](TStoreSession& s) {
                for (std::size_t i = 0; i < n; ++i) {
                    try {
                        // The savepoint undoes a failing body alone. Its exception is kept for its
                        // caller and does not reach Transaction, so the work of the others is
                        // still committed.
                        s.Savepoint([&] { batch->Results[i] = (*batch->Bodies[i])(s); });
                    } catch (...) {
                        batch->Errors[i] = std::current_exception();
                    }
                }
            });
        } catch (...) {
            // Here the transaction itself failed, for instance at COMMIT, so bodies that succeeded
            // have lost their work too and get this error. A body with an error of its own keeps
            // that one.
            const auto failure = std::current_exception();
            for (auto& e : batch->Errors)
                if (!e) e = failure;
        }
        lock.lock();
        // Done and FLeaderActive change under the lock, and all waiters are woken: those of this
        // group fetch their results, and one of the next group takes the lead.
        batch->Done = true;
        FLeaderActive = false;
        FGroupDone.notify_all();
    }
    if (group->Errors[index]) std::rethrow_exception(group->Errors[index]);
    return group->Results[index];
}
