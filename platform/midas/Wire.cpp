/*
 * Converts calls, replies, errors and Variants to MessagePack payloads and back, and moves them as
 * framed messages over a non-blocking TCP socket. Encoders append through a packer to a
 * std::string; decoders walk the payload once with a bounded reader, which raises
 * ESocketConnectionError at the first item that does not fit. TFrameSocket puts a header in front
 * of each payload and checks it on arrival, before the payload is read. Tables of rows have a
 * shorter path in both directions: cells are written straight into the output and the part before
 * them is inserted afterwards, and a reply is read straight into rows, with the general Variant
 * decoding as the fallback.
 */
#include "platform/midas/Wire.h"

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/db/DataPacket.h"
#include "platform/rtl/SysUtils.h"

// Payload layouts (MessagePack):
//   hello  [bin server name, bin token]
//   call   [bin name, uint kind (0 method, 1 property get, 2 property put), [variant...], [uint...]]
//          the last array: positions of the by-reference arguments, increasing
//   reply  [variant result, [variant...]]: the new values of the by-reference arguments in order
//   error  [bin exception class, bin message, int code, bin source, bool fatal]
//   bye    no payload
// A variant:
//   Empty nil; Integer int; Double float64; Boolean bool; String (8-bit text) bin;
//   Null ext 1 (no data); Smallint ext 2 (2 bytes); Byte ext 3 (1 byte); Date ext 4 (the
//   float64 bits, 8 bytes); OleStr ext 5 (UTF-16LE); nil Dispatch ext 6 (no data);
//   array [uint element type, [int low, int high, ...] one pair per dimension, [variant...]]
//   with the elements in storage order (the first index varies fastest).
// Multi-byte numbers inside ext data are big-endian. Texts travel as bytes, unconverted.

namespace {

// The first four bytes of a frame. They are compared before the rest of the header, so that a peer
// speaking something else is refused before its length field is believed.
constexpr char Magic[4] = {'K', 'R', 'M', 'D'};

// What one payload may hold, checked before it is unpacked: MessagePack items in all and levels
// of nesting. Together with the frame limit they bound the memory a peer can make us spend.
constexpr std::size_t MaxPayloadItems = std::size_t(1) << 22;
// A variant array takes two levels while its elements are read, its own and that of the element
// list. A reply takes one more for itself, so its result can nest 49 arrays (1 + 2 * 49 = 99).
// This also bounds the recursion between ReadVariant and ReadArray.
constexpr std::size_t MaxPayloadDepth = 100;
constexpr int MaxArrayDims = 64;

// These numbers travel on the wire, so both ends must agree on them; changing one changes the
// protocol.
enum : std::int8_t { extNull = 1, extSmallint = 2, extByte = 3, extDate = 4, extOleStr = 5, extDispatch = 6 };

// ReadPacketReply catches exactly this exception class to fall back to the general decoder; a
// different class would pass it by. Being noreturn, it can also end a branch of a function that
// has to return a value.
[[noreturn]] void Malformed(const AnsiString& what) {
    throw ESocketConnectionError("Malformed message: " + what);
}

// ---- Encoding ------------------------------------------------------------------------------

struct TStringStream {
    // Held by reference: the string must outlive the packer, and several packers can append to the
    // same string one after another.
    std::string& Out;
    void write(const char* data, std::size_t size) { Out.append(data, size); }
};
using TPacker = msgpack::packer<TStringStream>;

// MessagePack has fixed forms for 1, 2, 4, 8 and 16 data bytes and forms with a length for the
// rest, so a size of 0, as for Null, goes out with an explicit zero length. TPayloadReader::Next
// takes both kinds.
void PackExt(TPacker& p, std::int8_t type, const char* data, std::size_t size) {
    p.pack_ext(size, type);
    p.pack_ext_body(data, static_cast<std::uint32_t>(size));
}

// Fills the buffer from its last byte to its first: 0x1234 in two bytes becomes 12 34. The buffer
// limits bytes to 8.
void PackBigEndian(TPacker& p, std::int8_t type, std::uint64_t value, int bytes) {
    char data[8];
    for (int i = bytes - 1; i >= 0; --i) {
        data[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    PackExt(p, type, data, std::size_t(bytes));
}

// Writes the float64 tag and the eight bytes of the value, highest first: 1.0 goes out as cb 3f f0
// followed by six zero bytes.
void PackDouble(TPacker& p, double d) {
    // pack_double would write an integral value as an integer, which reads back as Integer.
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char data[9];
    data[0] = char(0xcb);
    for (int i = 8; i >= 1; --i) {
        data[i] = char(bits & 0xFF);
        bits >>= 8;
    }
    p.pack_str_body(data, 9); // raw bytes: the body writers add no header
}

// Text goes out as bin and not as str, because the reader gives no meaning to the str tags and
// would refuse them.
void PackBin(TPacker& p, std::string_view bytes) {
    p.pack_bin(static_cast<std::uint32_t>(bytes.size()));
    p.pack_bin_body(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void PackVariant(TPacker& p, const Variant& value) {
    // A by-reference argument is sent as the value it refers to; that it was by reference is told
    // only by the position list EncodeCall adds.
    const Variant& v = value.Deref();
    const TVarType type = v.VarType();
    // A list of three Variants with bounds 0..2 goes out as [varVariant, [0, 2], [a, b, c]].
    // ReadArray expects exactly these three parts in this order.
    if (type & varArray) {
        p.pack_array(3);
        p.pack_uint32(type & varTypeMask);
        const int dims = v.DimCount();
        p.pack_array(std::uint32_t(dims) * 2);
        for (int d = 1; d <= dims; ++d) {
            p.pack_int32(v.LowBound(d));
            p.pack_int32(v.HighBound(d));
        }
        const int count = VarArrayElementCount(v);
        p.pack_array(std::uint32_t(count));
        // The elements are Variants whatever the array's element type is, so each one is packed
        // with a tag of its own.
        const Variant* element = VarArrayLock(v);
        for (int i = 0; i < count; ++i)
            PackVariant(p, element[i]);
        return;
    }
    switch (type) {
    case varEmpty:
        p.pack_nil();
        return;
    case varNull:
        PackExt(p, extNull, nullptr, 0);
        return;
    case varSmallint:
        // Going through the unsigned type keeps the two's complement bytes: -2 is sent as ff fe,
        // and ReadVariant casts it back to -2.
        PackBigEndian(p, extSmallint, std::uint16_t(SmallInt(v.AsInteger())), 2);
        return;
    case varByte:
        PackBigEndian(p, extByte, Byte(v.AsInteger()), 1);
        return;
    case varInteger:
        // The packer picks the shortest form, so 5 takes one byte and 300 goes out as cd 01 2c, an
        // unsigned 16-bit item. That is why the reader must accept every integer width for an
        // Integer.
        p.pack_int32(v.AsInteger());
        return;
    case varDouble:
        PackDouble(p, v.AsDouble());
        return;
    case varDate: {
        const double d = v.AsDate();
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        PackBigEndian(p, extDate, bits, 8);
        return;
    }
    case varBoolean:
        if (v.AsBoolean())
            p.pack_true();
        else
            p.pack_false();
        return;
    case varString:
        PackBin(p, v.StringRef());
        return;
    case varOleStr: {
        const WideString& w = v.WideStringRef();
        std::string bytes(w.size() * 2, '\0');
        // Shifts make the byte order independent of the host: U+0410 becomes 10 04, low byte
        // first, unlike the numbers in the other ext types.
        for (std::size_t i = 0; i < w.size(); ++i) {
            bytes[2 * i] = static_cast<char>(w[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(w[i] >> 8);
        }
        PackExt(p, extOleStr, bytes.data(), bytes.size());
        return;
    }
    // An object pointer means nothing in another process, so only nil can cross; the exception
    // leaves before anything is written for this value.
    case varDispatch:
        if (v.AsDispatch())
            throw EOleError("An automation object cannot be passed to or from a remote server");
        PackExt(p, extDispatch, nullptr, 0);
        return;
    }
    throw EOleError(
        Format("A variant of type %s cannot be passed to or from a remote server", {VarTypeAsText(type)}));
}

// ---- Decoding ------------------------------------------------------------------------------
// One pass over the payload, building the values as it goes. Every length is checked against the
// bytes left before anything is made of it, and the item and depth limits hold as it reads.

struct TItem {
    // Other is what remains when Next meets a tag the protocol does not use.
    enum TKind { Nil, Boolean, Integer, Float64, Bin, Ext, Array, Other } Kind = Other;
    bool Flag = false;        // Boolean: its value; Integer: negative
    std::uint64_t Bits = 0;   // Integer: the value (two's complement when negative); Float64: its bits
    // Points into the payload itself, not to a copy, so an item is good only while that string
    // lives unchanged.
    const char* Data = nullptr;
    std::uint32_t Size = 0;   // Bin and Ext: data bytes; Array: elements
    std::int8_t ExtType = 0;
};

// A cursor that only moves forward over a payload it does not own; the payload must outlive it.
// Enter and Leave are paired by hand. After an exception the reader is abandoned, so the depth
// need not be restored, and the decoders need not leave a message's outermost array because Finish
// looks only at the position.
class TPayloadReader {
public:
    explicit TPayloadReader(const std::string& payload) : FP(payload.data()), FEnd(payload.data() + payload.size()) {}

    // Reads one item. For Bin and Ext the data is taken as well; for an Array only the header is,
    // and the caller must then read that many items.
    TItem Next() {
        if (++FItems > MaxPayloadItems) Malformed("beyond the size limits");
        const Byte tag = Byte(*Take(1));
        TItem it;
        // The small values sit in the tag byte itself: 05 is 5, ff is -1, and 92 is the header of
        // an array of two.
        if (tag <= 0x7f) return Int(it, tag, false);
        if (tag >= 0xe0) return Int(it, std::uint64_t(std::int64_t(std::int8_t(tag))), true);
        if (tag >= 0x90 && tag <= 0x9f) return Elements(it, tag & 0x0f);
        switch (tag) {
        case 0xc0: it.Kind = TItem::Nil; return it;
        case 0xc2: case 0xc3: it.Kind = TItem::Boolean; it.Flag = tag == 0xc3; return it;
        case 0xc4: return Bytes(it, TItem::Bin, Be(1));
        case 0xc5: return Bytes(it, TItem::Bin, Be(2));
        case 0xc6: return Bytes(it, TItem::Bin, Be(4));
        case 0xc7: case 0xc8: case 0xc9: {
            // In these forms the length comes before the type byte, so it has to be read first.
            const std::uint64_t size = Be(tag == 0xc7 ? 1 : tag == 0xc8 ? 2 : 4);
            it.ExtType = std::int8_t(*Take(1));
            return Bytes(it, TItem::Ext, size);
        }
        case 0xcb: it.Kind = TItem::Float64; it.Bits = Be(8); return it;
        case 0xcc: return Int(it, Be(1), false);
        case 0xcd: return Int(it, Be(2), false);
        case 0xce: return Int(it, Be(4), false);
        case 0xcf: return Int(it, Be(8), false);
        case 0xd0: return Signed(it, std::int64_t(std::int8_t(Be(1))));
        case 0xd1: return Signed(it, std::int64_t(std::int16_t(Be(2))));
        case 0xd2: return Signed(it, std::int64_t(std::int32_t(Be(4))));
        case 0xd3: return Signed(it, std::int64_t(Be(8)));
        case 0xd4: case 0xd5: case 0xd6: case 0xd7: case 0xd8:
            it.ExtType = std::int8_t(*Take(1));
            // The tags from d4 to d8 stand for doubling sizes: d4 has 1 data byte, d5 has 2 and d8
            // has 16.
            return Bytes(it, TItem::Ext, std::uint64_t(1) << (tag - 0xd4));
        case 0xdc: return Elements(it, Be(2));
        case 0xdd: return Elements(it, Be(4));
        }
        return it; // texts, maps, float32 and the unused tag: no part of any message
    }

    // An array header of exactly size elements (any when size < 0); its elements are read next.
    std::uint32_t Array(const char* what, long long size = -1) {
        const TItem it = Next();
        if (it.Kind != TItem::Array || (size >= 0 && it.Size != size)) Malformed(what);
        // The level stays counted until the caller calls Leave, which it does once the elements
        // are read and a sibling of the array follows.
        Enter();
        return it.Size;
    }
    // Called directly when an array header was already taken with Next, as in ReadArray; Array
    // does it for its own headers.
    void Enter() {
        if (++FDepth > MaxPayloadDepth) Malformed("beyond the size limits");
    }
    void Leave() { --FDepth; }

    std::string Bin(const char* what) {
        const TItem it = Next();
        if (it.Kind != TItem::Bin) Malformed(what);
        return std::string(it.Data, it.Size);
    }
    long long Integer(long long low, long long high, const char* what) { return Checked(Next(), low, high, what); }
    static long long Checked(const TItem& it, long long low, long long high, const char* what) {
        if (it.Kind != TItem::Integer) Malformed(what);
        // Tested before the cast, because an unsigned value above the signed 64-bit range would
        // turn negative: ff repeated eight times would become -1 and slip into a range that allows
        // it.
        if (!it.Flag && it.Bits > static_cast<std::uint64_t>(high)) Malformed(what);
        const auto value = static_cast<long long>(it.Bits);
        if (value < low || value > high) Malformed(what);
        return value;
    }
    bool Boolean(const char* what) {
        const TItem it = Next();
        if (it.Kind != TItem::Boolean) Malformed(what);
        return it.Flag;
    }
    // A payload must hold exactly one message, so leftover bytes are a fault like missing ones.
    void Finish() const {
        if (FP != FEnd) Malformed("bytes after the message");
    }

private:
    const char* Take(std::size_t n) {
        // Compares the length with the bytes left instead of advancing the pointer first, so a
        // huge length cannot push it past the end or make it wrap.
        if (static_cast<std::size_t>(FEnd - FP) < n) Malformed("cut short");
        const char* at = FP;
        FP += n;
        return at;
    }
    std::uint64_t Be(int bytes) {
        const char* p = Take(std::size_t(bytes));
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(p[i]);
        return value;
    }
    static TItem& Int(TItem& it, std::uint64_t bits, bool negative) {
        it.Kind = TItem::Integer;
        it.Bits = bits;
        it.Flag = negative;
        return it;
    }
    static TItem& Signed(TItem& it, std::int64_t value) { return Int(it, std::uint64_t(value), value < 0); }
    TItem& Bytes(TItem& it, TItem::TKind kind, std::uint64_t size) {
        it.Kind = kind;
        // Nothing is lost in the cast: the lengths come from fields of four bytes at most, or from
        // the fixed sizes up to 16.
        it.Size = static_cast<std::uint32_t>(size);
        it.Data = Take(size);
        return it;
    }
    TItem& Elements(TItem& it, std::uint64_t count) {
        // Every element takes a byte at least: a count beyond what is left is a lie.
        if (count > static_cast<std::uint64_t>(FEnd - FP)) Malformed("cut short");
        it.Kind = TItem::Array;
        it.Size = static_cast<std::uint32_t>(count);
        return it;
    }

    const char* FP;
    const char* FEnd;
    // Counts items at all levels together and never goes down, so splitting a payload into many
    // small arrays does not get round the limit.
    std::size_t FItems = 0;
    std::size_t FDepth = 0;
};

// Reads big-endian ext data of exactly the given size. With size 0 it only checks that there is no
// data and returns 0, which is how Null and nil Dispatch use it.
std::uint64_t ExtValue(const TItem& ext, std::uint32_t size) {
    if (ext.Size != size) Malformed("ext data of the wrong size");
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(ext.Data[i]);
    return value;
}

// The element types an incoming array may name. The type is checked before VarArrayCreate is asked
// to make an array of it.
bool ElementTypeAllowed(std::int64_t type) {
    switch (type) {
    case varSmallint:
    case varInteger:
    case varDouble:
    case varDate:
    case varOleStr:
    case varDispatch:
    case varBoolean:
    case varVariant:
    case varByte:
    case varString:
        return true;
    }
    return false;
}

Variant ReadVariant(TPayloadReader& r);

// The caller has already taken the array's header with Next; this reads the three parts that
// follow: element type, bounds, elements.
Variant ReadArray(TPayloadReader& r, const TItem& head) {
    if (head.Size != 3) Malformed("variant array");
    r.Enter();
    const long long elementType = r.Integer(0, varTypeMask, "array element type");
    if (!ElementTypeAllowed(elementType)) Malformed("array element type");
    const std::uint32_t dims2 = r.Array("array bounds");
    // Bounds come in pairs, so four numbers mean two dimensions. An odd count, none at all, or
    // more than 128 is refused before the vector is made.
    if (dims2 == 0 || dims2 % 2 || dims2 > 2 * MaxArrayDims) Malformed("array bounds");
    std::vector<int> bounds(dims2);
    std::size_t count = 1;
    for (std::uint32_t i = 0; i < dims2; i += 2) {
        bounds[i] = int(r.Integer(INT32_MIN, INT32_MAX, "array bounds"));
        bounds[i + 1] = int(r.Integer(INT32_MIN, INT32_MAX, "array bounds"));
        // Worked out in 64 bits, since a range from INT32_MIN to INT32_MAX does not fit an int.
        // Bounds 0..-1 give 0, an allowed empty dimension; 0..-2 give -1 and are refused.
        const long long extent = static_cast<long long>(bounds[i + 1]) - bounds[i] + 1;
        if (extent < 0) Malformed("array bounds");
        // Stop as soon as the product passes what the payload can hold.
        if (extent && count > MaxPayloadItems / static_cast<std::size_t>(extent)) Malformed("array size");
        // Dividing in the test above keeps this product from overflowing: 2048 by 2048 is exactly
        // the limit of 4194304, while for 2048 by 2049 the division gives 2046, less than 2048,
        // and the array is refused.
        count *= static_cast<std::size_t>(extent);
    }
    r.Leave();
    const std::uint32_t items = r.Array("array elements");
    // Compared before the array is created. The reader has already checked the number of items
    // against the bytes left, so the array made below is no larger than the payload can account
    // for.
    if (items != count) Malformed("array element count");
    Variant result;
    // Bounds that VarArrayCreate will not take are the peer's fault here, so they are reported as
    // a malformed message like the others.
    try {
        result = VarArrayCreate(bounds, TVarType(elementType));
    } catch (const EVariantError&) {
        Malformed("array size");
    }
    Variant* element = VarArrayLock(result);
    for (std::uint32_t i = 0; i < items; ++i)
        element[i] = ReadVariant(r);
    // One call ends the element list, the other the level entered at the top of this function.
    r.Leave();
    r.Leave();
    return result;
}

// The inverse of PackVariant. It and ReadArray call each other for nested arrays.
Variant ReadVariant(TPayloadReader& r) {
    const TItem it = r.Next();
    switch (it.Kind) {
    case TItem::Nil:
        return Variant();
    case TItem::Boolean:
        return Variant(it.Flag);
    case TItem::Integer:
        // An integer that does not fit 32 bits is refused rather than cut, since the Variant made
        // here holds an int.
        return Variant(int(TPayloadReader::Checked(it, INT32_MIN, INT32_MAX, "integer out of range")));
    case TItem::Float64: {
        double d;
        std::memcpy(&d, &it.Bits, sizeof d);
        return Variant(d);
    }
    case TItem::Bin:
        return Variant(AnsiString(it.Data, it.Size));
    case TItem::Ext:
        switch (it.ExtType) {
        case extNull:
            // Called for its size check alone.
            ExtValue(it, 0);
            return Variant::Null();
        case extSmallint:
            // The bytes ff fe give 65534, which the cast to SmallInt turns back into -2.
            return Variant(static_cast<SmallInt>(static_cast<std::uint16_t>(ExtValue(it, 2))));
        case extByte:
            return Variant(static_cast<Byte>(ExtValue(it, 1)));
        case extDate: {
            const std::uint64_t bits = ExtValue(it, 8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Variant::FromDate(d);
        }
        case extOleStr: {
            if (it.Size % 2) Malformed("wide text of an odd length");
            WideString w(it.Size / 2, u'\0');
            for (std::size_t i = 0; i < w.size(); ++i)
                w[i] = static_cast<char16_t>(static_cast<unsigned char>(it.Data[2 * i]) |
                                             (static_cast<unsigned char>(it.Data[2 * i + 1]) << 8));
            return Variant(std::move(w));
        }
        case extDispatch:
            ExtValue(it, 0);
            // The typed null pointer keeps this a Dispatch value; a plain Variant() would read as
            // Empty.
            return Variant(static_cast<IDispatch*>(nullptr));
        }
        Malformed("unknown variant kind");
    case TItem::Array:
        return ReadArray(r, it);
    default:
        Malformed("unknown variant kind");
    }
}

// Runs body with a packer over a fresh string. When body raises, as PackVariant does for a value
// that cannot travel, the half-written string goes with it and the caller gets no partial payload.
template <class F> std::string Pack(F body) {
    std::string out;
    TStringStream stream{out};
    TPacker p(stream);
    body(p);
    return out;
}

} // namespace

// ---- Frame headers -----------------------------------------------------------------------------

std::string EncodeFrameHeader(TFrameType type, std::size_t payloadLength) {
    // Bytes 0 to 3 are the magic, 4 and 5 the version, 6 the frame type, 7 zero, and 8 to 11 the
    // payload length without the header, highest byte first. A payload of 70000 bytes gives 00 01
    // 11 70.
    std::string h(FrameHeaderSize, '\0');
    std::memcpy(h.data(), Magic, 4);
    h[4] = char(WireVersion >> 8);
    h[5] = char(WireVersion & 0xFF);
    h[6] = char(type);
    h[7] = 0;
    const auto n = static_cast<std::uint32_t>(payloadLength);
    h[8] = char(n >> 24);
    h[9] = char((n >> 16) & 0xFF);
    h[10] = char((n >> 8) & 0xFF);
    h[11] = char(n & 0xFF);
    return h;
}

// Returns the payload length that follows the header. The limit is the receiver's own, and type is
// written only after every check has passed.
std::size_t DecodeFrameHeader(const char* header, std::size_t maxFrameSize, TFrameType& type) {
    const auto* h = reinterpret_cast<const unsigned char*>(header);
    if (std::memcmp(header, Magic, 4) != 0)
        throw ESocketConnectionError("Bad frame: not a frame of this protocol");
    const unsigned version = (unsigned(h[4]) << 8) | h[5];
    if (version != WireVersion)
        throw ESocketConnectionError(Format("Bad frame: unknown protocol version %d", {int(version)}));
    // Relies on the frame types being numbered without gaps from Hello to Bye; a type added
    // outside that range would be refused here.
    if (h[6] < Byte(TFrameType::Hello) || h[6] > Byte(TFrameType::Bye))
        throw ESocketConnectionError(Format("Bad frame: unknown frame type %d", {int(h[6])}));
    if (h[7] != 0) throw ESocketConnectionError("Bad frame: reserved byte set");
    const std::size_t length =
        (std::size_t(h[8]) << 24) | (std::size_t(h[9]) << 16) | (std::size_t(h[10]) << 8) | h[11];
    if (length > maxFrameSize)
        throw ESocketConnectionError(
            Format("Bad frame: %s bytes exceed the limit of %s bytes",
                   {AnsiString(std::to_string(length)), AnsiString(std::to_string(maxFrameSize))}));
    type = TFrameType(h[6]);
    return length;
}

// ---- Payloads ----------------------------------------------------------------------------------

std::string EncodeHello(const THelloMessage& hello) {
    return Pack([&](TPacker& p) {
        p.pack_array(2);
        PackBin(p, hello.ServerName);
        PackBin(p, hello.Token);
    });
}

THelloMessage DecodeHello(const std::string& payload) {
    TPayloadReader r(payload);
    r.Array("hello", 2);
    THelloMessage hello;
    hello.ServerName = r.Bin("server name");
    hello.Token = r.Bin("token");
    r.Finish();
    return hello;
}

std::string EncodeCall(const AnsiString& name, TInvokeKind kind, const std::vector<Variant>& args) {
    return Pack([&](TPacker& p) {
        p.pack_array(4);
        PackBin(p, name);
        p.pack_uint32(static_cast<std::uint32_t>(kind));
        p.pack_array(std::uint32_t(args.size()));
        // Collected while the arguments are packed, because the positions come after them in the
        // message. Going through the arguments in order gives the increasing order DecodeCall
        // insists on.
        std::vector<int> byRef;
        for (std::size_t i = 0; i < args.size(); ++i) {
            PackVariant(p, args[i]);
            if (args[i].IsByRef()) byRef.push_back(int(i));
        }
        p.pack_array(std::uint32_t(byRef.size()));
        for (int i : byRef)
            p.pack_uint32(std::uint32_t(i));
    });
}

TCallMessage DecodeCall(const std::string& payload) {
    TPayloadReader r(payload);
    r.Array("call", 4);
    TCallMessage call;
    call.Name = r.Bin("member name");
    if (call.Name.empty()) Malformed("empty member name");
    // The range is checked before the cast, so the enum never holds a number without a meaning.
    call.Kind = static_cast<TInvokeKind>(r.Integer(0, 2, "invoke kind"));
    const std::uint32_t args = r.Array("arguments");
    // The count can be reserved as it stands, since the reader has refused any count above the
    // number of bytes left.
    call.Args.reserve(args);
    for (std::uint32_t i = 0; i < args; ++i)
        call.Args.push_back(ReadVariant(r));
    // The position list is a sibling of the arguments, not part of them, so their level ends
    // first.
    r.Leave();
    const std::uint32_t refs = r.Array("by-reference positions");
    for (std::uint32_t i = 0; i < refs; ++i) {
        // Without arguments the range is 0..-1, which no number meets, so any position is refused.
        const int index = int(r.Integer(0, static_cast<long long>(args) - 1, "by-reference position"));
        // Equal positions are refused too: 0, 2, 2 fails at the third. Each position thus stands
        // for one argument, and for one value in the reply.
        if (!call.ByRef.empty() && index <= call.ByRef.back())
            Malformed("by-reference positions out of order");
        call.ByRef.push_back(index);
    }
    r.Finish();
    return call;
}

std::string EncodeReply(const Variant& result, const std::vector<Variant>& outs) {
    return Pack([&](TPacker& p) {
        p.pack_array(2);
        PackVariant(p, result);
        p.pack_array(std::uint32_t(outs.size()));
        // The values carry no positions of their own; the caller must pass them in the order of
        // the call's position list.
        for (const Variant& v : outs)
            PackVariant(p, v);
    });
}

TReplyMessage DecodeReply(const std::string& payload) {
    TPayloadReader r(payload);
    r.Array("reply", 2);
    TReplyMessage reply;
    reply.Result = ReadVariant(r);
    const std::uint32_t outs = r.Array("by-reference values");
    for (std::uint32_t i = 0; i < outs; ++i)
        reply.Outs.push_back(ReadVariant(r));
    r.Finish();
    return reply;
}

namespace {

// The reply read as a packet in its usual form: a list [version, fields, rows] and rows a table
// of Variants with both low bounds 0. False for anything else, which the general way then reads.
bool ReadPacketReply(const std::string& payload, TPacketReplyMessage& m) {
    try {
        TPayloadReader r(payload);
        r.Array("reply", 2);
        // The list [version, fields, rows]: an array of Variants with bounds 0..2.
        const TItem top = r.Next();
        // A different shape is not a fault in itself, so it returns false instead of raising; the
        // general decoder decides whether it is valid.
        if (top.Kind != TItem::Array || top.Size != 3) return false;
        r.Enter();
        if (r.Integer(0, varTypeMask, "array element type") != varVariant) return false;
        if (r.Array("array bounds") != 2) return false;
        if (r.Integer(INT32_MIN, INT32_MAX, "array bounds") != 0) return false;
        if (r.Integer(INT32_MIN, INT32_MAX, "array bounds") != 2) return false;
        r.Leave();
        if (r.Array("array elements") != 3) return false;
        Variant version = ReadVariant(r);
        Variant fields = ReadVariant(r);
        // The rows table is taken apart by hand, so that its cells go straight into the packet's
        // rows without a Variant array being built first.
        const TItem head = r.Next();
        if (head.Kind != TItem::Array || head.Size != 3) return false;
        r.Enter();
        if (r.Integer(0, varTypeMask, "array element type") != varVariant) return false;
        if (r.Array("array bounds") != 4) return false;
        long long b[4];
        for (long long& v : b) v = r.Integer(INT32_MIN, INT32_MAX, "array bounds");
        r.Leave();
        // The low bounds must be 0, so each size is the high bound plus one: bounds 0, 4, 0, 9
        // mean 5 columns and 10 rows, and 0, 4, 0, -1 mean no rows.
        const long long columns = b[1] + 1, rows = b[3] + 1;
        if (b[0] != 0 || b[2] != 0 || columns < 0 || rows < 0) return false;
        if (columns && rows && std::size_t(rows) > MaxPayloadItems / std::size_t(columns)) return false;
        if (r.Array("array elements") != std::uint64_t(columns * rows)) return false;
        m.Packet.Rows.resize(std::size_t(rows));
        // The column is the first index and varies fastest, so the cells arrive one whole row
        // after another.
        for (auto& row : m.Packet.Rows) {
            row.reserve(std::size_t(columns));
            for (long long c = 0; c < columns; ++c) row.push_back(ReadVariant(r));
        }
        r.Leave();
        r.Leave();
        r.Leave();
        const std::uint32_t outs = r.Array("by-reference values");
        for (std::uint32_t i = 0; i < outs; ++i) m.Outs.push_back(ReadVariant(r));
        r.Finish();
        // All but the rows is checked as the packet's Variant would be: the same faults, the same
        // errors.
        const Variant skeleton = VarArrayOf(
            {std::move(version), std::move(fields), VarArrayCreate({0, int(columns) - 1, 0, -1}, varVariant)});
        // Only the fields are taken from the skeleton; the rows are already in place. An exception
        // of another class than ESocketConnectionError passes the handler below and reaches the
        // caller.
        m.Packet.Fields = VariantToDataPacket(skeleton).Fields;
        return true;
    } catch (const ESocketConnectionError&) {
        return false; // read again the general way, which names the fault
    }
}

} // namespace

TPacketReplyMessage DecodePacketReply(const std::string& payload) {
    TPacketReplyMessage m;
    if (ReadPacketReply(payload, m)) return m;
    TReplyMessage reply = DecodeReply(payload);
    // A fresh message, because the first attempt may have stopped halfway and left rows or values
    // in m.
    TPacketReplyMessage general;
    general.Packet = VariantToDataPacket(std::move(reply.Result));
    general.Outs = std::move(reply.Outs);
    return general;
}

// Turns one already encoded variant, such as the output of TDataPacketEncoder, into the payload
// EncodeReply would give for it, without decoding it. The string must hold that variant and
// nothing else, and the call must be made just once for it.
void EncodeReplyAround(std::string& encodedResult, const std::vector<Variant>& outs) {
    encodedResult.insert(encodedResult.begin(), char(0x92)); // the reply's array of two
    TStringStream stream{encodedResult};
    TPacker p(stream);
    p.pack_array(std::uint32_t(outs.size()));
    for (const Variant& v : outs)
        PackVariant(p, v);
}

std::string EncodeError(const TErrorMessage& error) {
    return Pack([&](TPacker& p) {
        p.pack_array(5);
        PackBin(p, error.ClassName);
        PackBin(p, error.Message);
        p.pack_int32(error.Code);
        PackBin(p, error.Source);
        if (error.Fatal)
            p.pack_true();
        else
            p.pack_false();
    });
}

TErrorMessage DecodeError(const std::string& payload) {
    TPayloadReader r(payload);
    r.Array("error", 5);
    TErrorMessage e;
    e.ClassName = r.Bin("exception class");
    e.Message = r.Bin("error message");
    // Failure codes have the top bit set and are negative as an int (E_UNEXPECTED is -2147418113),
    // so the whole 32-bit range is allowed.
    e.Code = HRESULT(r.Integer(INT32_MIN, INT32_MAX, "error code"));
    e.Source = r.Bin("error source");
    e.Fatal = r.Boolean("fatal flag");
    r.Finish();
    return e;
}

std::string EncodeVariant(const Variant& value) {
    return Pack([&](TPacker& p) { PackVariant(p, value); });
}

// Expects a single bare variant, as EncodeVariant writes it, with no message array around it.
Variant DecodeVariant(const std::string& payload) {
    TPayloadReader r(payload);
    Variant value = ReadVariant(r);
    r.Finish();
    return value;
}

// ---- Data packets ------------------------------------------------------------------------------

TDataPacketEncoder::TDataPacketEncoder(std::vector<TFieldDesc> fields, std::string& out)
    : FFields(std::move(fields)), FOut(out), FStart(out.size()) {}

// This and the next four methods each append one cell and count it. Cells must come row by row,
// one for each field in field order, and nothing else may be appended to the output before Finish,
// which puts their header directly in front of them.
void TDataPacketEncoder::Null() {
    TStringStream stream{FOut};
    TPacker p(stream);
    PackExt(p, extNull, nullptr, 0);
    ++FCount;
}

void TDataPacketEncoder::Integer(int value) {
    TStringStream stream{FOut};
    TPacker(stream).pack_int32(value);
    ++FCount;
}

void TDataPacketEncoder::Real(double value) {
    TStringStream stream{FOut};
    TPacker p(stream);
    PackDouble(p, value);
    ++FCount;
}

void TDataPacketEncoder::Text(std::string_view bytes) {
    TStringStream stream{FOut};
    TPacker p(stream);
    PackBin(p, bytes);
    ++FCount;
}

// For cells whose type has no method of its own here, such as dates. An array counts as one cell,
// whatever it holds.
void TDataPacketEncoder::Value(const Variant& value) {
    TStringStream stream{FOut};
    TPacker p(stream);
    PackVariant(p, value);
    ++FCount;
}

// To be called once, after the last cell; until then the output holds bare cells that no decoder
// could read.
void TDataPacketEncoder::Finish() {
    const std::size_t columns = FFields.size();
    // With 5 fields, 12 cells leave a row of 2 and are refused. Without fields there can be no
    // cells at all, and the test avoids dividing by zero.
    if (columns ? FCount % columns != 0 : FCount != 0)
        throw EDatabaseError("Invalid data packet: a row of the wrong length");
    const int rows = columns ? int(FCount / columns) : 0;
    // The packet without rows gives every part but the rows, which come last: its rows array is
    // put in place of that one.
    TDataPacket skeleton;
    skeleton.Fields = FFields;
    std::string head = EncodeVariant(DataPacketToVariant(skeleton));
    const std::string noRows = EncodeVariant(VarArrayCreate({0, int(columns) - 1, 0, -1}, varVariant));
    // Compares the encoded bytes to make sure that the empty table really ends the packet. If
    // DataPacketToVariant put anything after the rows, cutting the end off would damage the
    // packet.
    if (head.size() < noRows.size() || head.compare(head.size() - noRows.size(), noRows.size(), noRows) != 0)
        throw EOleError("The data packet's rows are not its last part");
    head.resize(head.size() - noRows.size());
    TStringStream stream{head};
    TPacker p(stream);
    // The table's header written by hand in PackVariant's array layout. For 3 columns and 2 rows
    // the bounds are 0, 2, 0, 1 and the element count is 6.
    p.pack_array(3);
    p.pack_uint32(varVariant);
    p.pack_array(4);
    p.pack_int32(0);
    p.pack_int32(int(columns) - 1);
    p.pack_int32(0);
    p.pack_int32(rows - 1);
    // Has to be the last thing in the head, since the cells already in the output follow it as the
    // elements.
    p.pack_array(std::uint32_t(FCount));
    // The values stay where they are: the head goes in front of them.
    FOut.insert(FStart, head);
}

// ---- Sockets -----------------------------------------------------------------------------------

long long MonotonicMs() {
    timespec ts;
    // The monotonic clock does not jump when the system time is set, so deadlines keep their
    // length.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

long long DeadlineAfter(int timeoutMs) {
    // A negative timeout means no deadline. That is passed on as -1, which poll takes as waiting
    // without end.
    return timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
}

namespace {

// Poll time left before the deadline; 0 when it has passed, -1 without one.
int PollTimeout(long long deadline) {
    if (deadline < 0) return -1;
    const long long left = deadline - MonotonicMs();
    return left <= 0 ? 0 : left > 1000000 ? 1000000 : int(left);
}

// Needed for the deadlines: on a blocking socket send and recv could sleep past them, while here
// they return EAGAIN and the waiting is done in poll.
void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

// Tries the host's addresses in turn and returns the first connected socket, already non-blocking.
// The caller owns the descriptor.
int ConnectTcp(const AnsiString& host, int port, int timeoutMs) {
    if (port <= 0 || port > 65535) throw ESocketConnectionError(Format("Invalid port %d", {port}));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0)
        throw ESocketConnectionError(Format("Host '%s' not found: %s", {host, AnsiString(gai_strerror(rc))}));
    // Starts after the name lookup and is shared by all the addresses, not renewed for each.
    const long long deadline = DeadlineAfter(timeoutMs);
    AnsiString lastError = "no address";
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        // Set before connect, which then returns at once with EINPROGRESS and lets poll do the
        // waiting.
        SetNonBlocking(fd);
        int error = 0;
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                int n;
                do
                    n = poll(&p, 1, PollTimeout(deadline));
                while (n < 0 && errno == EINTR);
                // The deadline belongs to the whole search, so a timeout ends it instead of moving
                // on to the next address. The descriptor and the address list have no owner object
                // and are released by hand before the throw.
                if (n == 0) {
                    close(fd);
                    freeaddrinfo(list);
                    throw ESocketConnectionError(
                        Format("Connecting to %s:%d timed out after %d ms", {host, port, timeoutMs}));
                }
                socklen_t len = sizeof error;
                error = 0;
                // Writable only means that the attempt is over; whether it succeeded is read from
                // SO_ERROR, which gives ECONNREFUSED, for instance, when nobody listens.
                if (n < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            }
        }
        if (error == 0) {
            int one = 1;
            // Without this, small frames could be held back until earlier data is acknowledged,
            // which slows down an exchange of short calls and replies.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            freeaddrinfo(list);
            return fd;
        }
        lastError = std::strerror(error);
        close(fd);
    }
    freeaddrinfo(list);
    throw ESocketConnectionError(Format("Cannot connect to %s:%d: %s", {host, port, lastError}));
}

// Takes over the descriptor and closes it in the destructor. It is made non-blocking here too,
// since it need not come from ConnectTcp.
TFrameSocket::TFrameSocket(int fd, std::size_t maxFrameSize) : FFd(fd), FMaxFrameSize(maxFrameSize) {
    if (FFd >= 0) SetNonBlocking(FFd);
}

TFrameSocket::~TFrameSocket() {
    Close();
}

void TFrameSocket::Close() {
    if (FFd >= 0) close(FFd);
    // Marks the socket as closed for the other methods and makes a second Close harmless; without
    // it a later Close could hit a descriptor number that was reused meanwhile.
    FFd = -1;
}

// Closes before raising, because after a failure in the middle of a frame the two ends no longer
// agree on where the next one starts.
void TFrameSocket::Fail(const AnsiString& message) {
    Close();
    throw ESocketConnectionError(message);
}

void TFrameSocket::Send(TFrameType type, const std::string& payload, long long deadline) {
    if (FFd < 0) throw ESocketConnectionError("Not connected");
    // Checked before any byte goes out, so this exception leaves the connection open and in step.
    if (payload.size() > FMaxFrameSize)
        throw ESocketConnectionError(
            Format("Message of %s bytes exceeds the frame limit of %s bytes",
                   {AnsiString(std::to_string(payload.size())), AnsiString(std::to_string(FMaxFrameSize))}));
    std::string header = EncodeFrameHeader(type, payload.size());
    // A small frame goes out in one piece; a large one is not copied for its header.
    const bool whole = payload.size() <= 65536;
    if (whole) header += payload;
    const std::string* parts[2] = {&header, &payload};
    for (int part = 0; part < (whole ? 1 : 2); ++part) {
        const std::string& data = *parts[part];
        std::size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL turns a broken connection into an error code instead of a SIGPIPE that
            // could end the process. MSG_MORE holds a separately sent header back so that it can
            // share a packet with the start of the payload.
            const int flags = MSG_NOSIGNAL | (part == 0 && !whole ? MSG_MORE : 0);
            const ssize_t n = send(FFd, data.data() + sent, data.size() - sent, flags);
            if (n > 0) {
                sent += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{FFd, POLLOUT, 0};
                // The deadline matters only when the socket's buffer is full; as long as send
                // makes progress it is not looked at.
                const int r = poll(&p, 1, PollTimeout(deadline));
                if (r == 0) Fail("Sending timed out");
                if (r < 0 && errno != EINTR) Fail(AnsiString("Connection error: ") + std::strerror(errno));
                continue;
            }
            Fail(AnsiString("Connection lost: ") + std::strerror(n < 0 ? errno : EPIPE));
        }
    }
}

// Tells the peer why the connection ends, then closes it whatever happens. Send may raise, and may
// have closed the socket already, so exceptions are swallowed and the last Close then does
// nothing.
void TFrameSocket::CloseWithError(const AnsiString& message) noexcept {
    if (FFd < 0) return;
    try {
        TErrorMessage e;
        e.ClassName = "ESocketConnectionError";
        e.Message = message;
        e.Code = E_UNEXPECTED;
        e.Fatal = true;
        Send(TFrameType::Error, EncodeError(e), DeadlineAfter(1000));
        // Closing with unread input would reset the connection and could destroy the error frame
        // before the peer reads it: end our side, then drop what still arrives for a moment.
        shutdown(FFd, SHUT_WR);
        const long long deadline = DeadlineAfter(200);
        char sink[4096];
        // Bounded by the 200 ms deadline as well as by 1 MiB, so a peer that keeps sending cannot
        // hold up the close.
        for (std::size_t dropped = 0; dropped < (std::size_t(1) << 20);) {
            pollfd p{FFd, POLLIN, 0};
            if (poll(&p, 1, PollTimeout(deadline)) <= 0) break;
            const ssize_t n = recv(FFd, sink, sizeof sink, 0);
            if (n <= 0) break;
            dropped += std::size_t(n);
        }
    } catch (...) {
    }
    Close();
}

// Returns true when the socket has something to report and false when only wakeFd has; the socket
// goes first when both do. A negative wakeFd means there is none. Nothing is read from wakeFd
// here, so it stays readable until the caller empties it. A passed deadline closes the socket and
// raises.
bool TFrameSocket::WaitReadable(long long deadline, int wakeFd) {
    if (FFd < 0) throw ESocketConnectionError("Not connected");
    for (;;) {
        pollfd p[2] = {{FFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int n = poll(p, wakeFd >= 0 ? 2 : 1, PollTimeout(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(AnsiString("Connection error: ") + std::strerror(errno));
        if (n == 0) Fail("Timed out waiting for the peer");
        if (p[0].revents) return true; // data, or an end that Receive reports
        if (wakeFd >= 0 && p[1].revents) return false;
    }
}

// Tries recv first and polls only when nothing is there. A peer that closes before size bytes have
// arrived is a failure, even between two frames.
void TFrameSocket::ReadExactly(char* data, std::size_t size, long long deadline) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(FFd, data + got, size - got, 0);
        if (n > 0) {
            got += std::size_t(n);
            continue;
        }
        if (n == 0) Fail("Connection closed by the peer");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            Fail(AnsiString("Connection lost: ") + std::strerror(errno));
        pollfd p{FFd, POLLIN, 0};
        const int r = poll(&p, 1, PollTimeout(deadline));
        if (r == 0) Fail("Timed out waiting for the peer");
        if (r < 0 && errno != EINTR) Fail(AnsiString("Connection error: ") + std::strerror(errno));
    }
}

// One deadline covers the header and the payload together. A length of 0 skips the loop and leaves
// the payload empty.
void TFrameSocket::Receive(TFrameType& type, std::string& payload, long long deadline) {
    if (FFd < 0) throw ESocketConnectionError("Not connected");
    char header[FrameHeaderSize];
    ReadExactly(header, sizeof header, deadline);
    // A broken header leaves the socket open, so that the caller can say why before closing it.
    const std::size_t length = DecodeFrameHeader(header, FMaxFrameSize, type);
    // The buffer grows with what arrives, so a header alone cannot make us reserve the limit.
    payload.clear();
    while (payload.size() < length) {
        const std::size_t got = payload.size();
        // Takes up to 1 MiB first and then at most doubles what has arrived: a payload of 5 MiB is
        // read in steps of 1, 1, 2 and 1 MiB.
        const std::size_t chunk = std::min(length - got, std::max(got, std::size_t(1) << 20));
        payload.resize(got + chunk);
        ReadExactly(payload.data() + got, chunk, deadline);
    }
}
