// The stored form of a Variant tree: a tag byte per value, then its payload, all as hexadecimal
// text so that both databases keep it in a plain text column. Texts keep their bytes (narrow
// texts) or their UTF-16 units (wide texts) exactly.
#include <cstring>

#include "suite/store/Store.h"

namespace {

// These letters are part of every stored value, so changing one makes existing text unreadable. A
// Boolean needs no payload because its value is the tag itself.
enum : unsigned char {
    tEmpty = 'E', tNull = 'N', tFalse = 'F', tTrue = 'T', tByte = 'b', tSmall = 's', tInt = 'i',
    tDouble = 'd', tDate = 't', tString = 'a', tOle = 'w', tArray = 'A',
};

// Shifting writes the low byte first whatever the machine's own byte order, as TReader::U32
// expects. A negative number goes as two's complement: -2 becomes FE FF FF FF.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The bit pattern is kept rather than a decimal text, so nothing is rounded: 1.0 is written as 00
// 00 00 00 00 00 F0 3F.
void PutDouble(std::string& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void Encode(std::string& out, const Variant& value, int depth) {
    // TReader::Read has the same limit, so whatever is accepted here is not refused there for its
    // depth. Change both together.
    if (depth > 64) throw EStoreError("A value is nested too deeply to be stored");
    const Variant& v = value.Deref();
    if (v.IsArray()) {
        out += static_cast<char>(tArray);
        out += static_cast<char>(v.VarType() & varTypeMask);
        const int dims = v.DimCount();
        out += static_cast<char>(dims);
        for (int d = 1; d <= dims; ++d) {
            // Bounds go as low, high for each dimension from the first on, the order in which Read
            // collects them for VarArrayCreate.
            PutU32(out, static_cast<std::uint32_t>(v.LowBound(d)));
            PutU32(out, static_cast<std::uint32_t>(v.HighBound(d)));
        }
        // No element count is written, since the bounds give it. Elements follow in the flat order
        // of VarArrayElement, each with its own tag even when the array has a fixed element type.
        const int n = VarArrayElementCount(v);
        for (int i = 0; i < n; ++i) Encode(out, VarArrayElement(v, i), depth + 1);
        return;
    }
    switch (v.VarType()) {
    case varEmpty: out += static_cast<char>(tEmpty); break;
    case varNull: out += static_cast<char>(tNull); break;
    case varBoolean: out += static_cast<char>(v.AsBoolean() ? tTrue : tFalse); break;
    case varByte:
        out += static_cast<char>(tByte);
        out += static_cast<char>(v.AsInteger());
        break;
    // A Smallint takes four bytes like an integer; the separate tag is what brings the type back.
    case varSmallint:
        out += static_cast<char>(tSmall);
        PutU32(out, static_cast<std::uint32_t>(v.AsInteger()));
        break;
    case varInteger:
        out += static_cast<char>(tInt);
        PutU32(out, static_cast<std::uint32_t>(v.AsInteger()));
        break;
    case varDouble:
        out += static_cast<char>(tDouble);
        PutDouble(out, v.AsDouble());
        break;
    case varDate:
        out += static_cast<char>(tDate);
        PutDouble(out, v.AsDate());
        break;
    case varString: {
        const AnsiString s = v.AsString();
        out += static_cast<char>(tString);
        // The length goes first, so a text may hold any byte, zero included: "AB" becomes 61 02 00
        // 00 00 41 42.
        PutU32(out, static_cast<std::uint32_t>(s.size()));
        out += s;
        break;
    }
    case varOleStr: {
        const WideString w = v.AsWideString();
        out += static_cast<char>(tOle);
        // The length counts UTF-16 units, not bytes or characters; a surrogate pair counts as two.
        PutU32(out, static_cast<std::uint32_t>(w.size()));
        for (char16_t c : w) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        break;
    }
    default: throw EStoreError("A value of type " + VarTypeAsText(v.VarType()) + " cannot be stored");
    }
}

// Reads forward through the decoded bytes. In is a reference, so the string must outlive the
// reader. Pos never passes In.size(), because Byte tests before it advances and the text branch
// calls Need first.
struct TReader {
    const std::string& In;
    size_t Pos = 0;

    [[noreturn]] static void Damaged() { throw EStoreError("A stored value is damaged"); }
    unsigned char Byte() {
        if (Pos >= In.size()) Damaged();
        return static_cast<unsigned char>(In[Pos++]);
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        // The byte is widened before the shift, since shifting a promoted int by 24 could run into
        // its sign bit.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(Byte()) << (8 * i);
        return v;
    }
    double Double() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t(Byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    void Need(size_t n) {
        // Compares with what is left instead of adding n to Pos, so a huge n cannot wrap around.
        if (n > In.size() - Pos) Damaged();
    }

    Variant Read(int depth) {
        if (depth > 64) Damaged();
        switch (Byte()) {
        case tEmpty: return Variant();
        case tNull: return Variant::Null();
        case tFalse: return Variant(false);
        case tTrue: return Variant(true);
        // The :: picks the global type, because inside this struct Byte names the method.
        case tByte: return Variant(static_cast<::Byte>(Byte()));
        case tSmall: return Variant(static_cast<SmallInt>(static_cast<std::int32_t>(U32())));
        case tInt: return Variant(static_cast<int>(U32()));
        case tDouble: return Variant(Double());
        case tDate: return Variant::FromDate(Double());
        case tString: {
            const std::uint32_t n = U32();
            // Without this test substr would quietly return a shorter text and Pos would pass the
            // end.
            Need(n);
            AnsiString s = In.substr(Pos, n);
            Pos += n;
            return Variant(s);
        }
        case tOle: {
            const std::uint32_t n = U32();
            Need(size_t(n) * 2);
            WideString w;
            w.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                // The low byte is read in a statement of its own because the operands of | have no
                // fixed order of evaluation.
                const unsigned lo = Byte();
                w += static_cast<char16_t>(lo | (unsigned(Byte()) << 8));
            }
            return Variant(w);
        }
        case tArray: {
            const TVarType type = Byte();
            const int dims = Byte();
            if (dims < 1 || dims > 64) Damaged(); // as many as an array can have
            std::vector<int> bounds;
            std::uint64_t count = 1;
            for (int d = 0; d < dims; ++d) {
                const int lo = static_cast<int>(U32());
                const int hi = static_cast<int>(U32());
                if (hi < lo - 1) Damaged();
                // Computed in 64 bits: bounds 0 and 2 give 3 elements, bounds 1 and 0 an empty
                // dimension.
                count *= std::uint64_t(std::int64_t(hi) - lo + 1);
                // Tested after each dimension, before anything is allocated, so false bounds
                // cannot ask for a huge array.
                if (count > In.size() - Pos) Damaged(); // every element takes at least a byte
                bounds.push_back(lo);
                bounds.push_back(hi);
            }
            Variant a;
            try {
                // The element type comes from the text and may be one that no array can have; that
                // failure is reported as damage too.
                a = VarArrayCreate(bounds, type);
            } catch (const Exception&) {
                Damaged();
            }
            for (std::uint64_t i = 0; i < count; ++i) VarArrayElement(a, static_cast<int>(i)) = Read(depth + 1);
            return a;
        }
        default: Damaged();
        }
    }
};

} // namespace

// Each byte becomes two lower-case digits, so the integer 5 is stored as "6905000000": tag 'i',
// then four bytes, low one first.
AnsiString EncodeVariantTree(const Variant& value) {
    std::string bytes;
    Encode(bytes, value, 0);
    static const char digits[] = "0123456789abcdef";
    AnsiString hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

Variant DecodeVariantTree(const AnsiString& text) {
    // An even length also keeps text[i + 1] in range below. An empty text passes here and is
    // refused by the first Byte call in Read.
    if (text.size() % 2) TReader::Damaged();
    std::string bytes;
    bytes.reserve(text.size() / 2);
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        TReader::Damaged();
    };
    for (size_t i = 0; i < text.size(); i += 2)
        bytes += static_cast<char>((nibble(text[i]) << 4) | nibble(text[i + 1]));
    TReader r{bytes};
    Variant v = r.Read(0);
    // One value must use up all the bytes; anything left over means the text is not what Encode
    // wrote.
    if (r.Pos != bytes.size()) TReader::Damaged();
    return v;
}
