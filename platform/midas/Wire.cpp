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

constexpr char Magic[4] = {'K', 'R', 'M', 'D'};

// What one payload may hold, checked before it is unpacked: MessagePack items in all and levels
// of nesting. Together with the frame limit they bound the memory a peer can make us spend.
constexpr std::size_t MaxPayloadItems = std::size_t(1) << 22;
constexpr std::size_t MaxPayloadDepth = 100;
constexpr int MaxArrayDims = 64;

enum : std::int8_t { extNull = 1, extSmallint = 2, extByte = 3, extDate = 4, extOleStr = 5, extDispatch = 6 };

[[noreturn]] void Malformed(const AnsiString& what) {
    throw ESocketConnectionError("Malformed message: " + what);
}

// ---- Encoding ------------------------------------------------------------------------------

struct TStringStream {
    std::string& Out;
    void write(const char* data, std::size_t size) { Out.append(data, size); }
};
using TPacker = msgpack::packer<TStringStream>;

void PackBin(TPacker& p, const std::string& bytes) {
    p.pack_bin(static_cast<std::uint32_t>(bytes.size()));
    p.pack_bin_body(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void PackExt(TPacker& p, std::int8_t type, const char* data, std::size_t size) {
    p.pack_ext(size, type);
    p.pack_ext_body(data, static_cast<std::uint32_t>(size));
}

void PackBigEndian(TPacker& p, std::int8_t type, std::uint64_t value, int bytes) {
    char data[8];
    for (int i = bytes - 1; i >= 0; --i) {
        data[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    PackExt(p, type, data, std::size_t(bytes));
}

void PackVariant(TPacker& p, const Variant& value) {
    const Variant& v = value.Deref();
    const TVarType type = v.VarType();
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
        PackBigEndian(p, extSmallint, std::uint16_t(SmallInt(v.AsInteger())), 2);
        return;
    case varByte:
        PackBigEndian(p, extByte, Byte(v.AsInteger()), 1);
        return;
    case varInteger:
        p.pack_int32(v.AsInteger());
        return;
    case varDouble: {
        // pack_double would write an integral value as an integer, which reads back as Integer.
        const double d = v.AsDouble();
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        char data[9];
        data[0] = char(0xcb);
        for (int i = 8; i >= 1; --i) {
            data[i] = char(bits & 0xFF);
            bits >>= 8;
        }
        p.pack_str_body(data, 9); // raw bytes: the body writers add no header
        return;
    }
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
        for (std::size_t i = 0; i < w.size(); ++i) {
            bytes[2 * i] = static_cast<char>(w[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(w[i] >> 8);
        }
        PackExt(p, extOleStr, bytes.data(), bytes.size());
        return;
    }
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

// Walks the payload without building anything: whole, within the item and depth limits.
struct TPayloadCheck : msgpack::null_visitor {
    std::size_t Items = 0;
    std::size_t Depth = 0;
    bool Failed = false;
    bool Count() { return ++Items <= MaxPayloadItems; }
    bool visit_nil() { return Count(); }
    bool visit_boolean(bool) { return Count(); }
    bool visit_positive_integer(std::uint64_t) { return Count(); }
    bool visit_negative_integer(std::int64_t) { return Count(); }
    bool visit_float32(float) { return Count(); }
    bool visit_float64(double) { return Count(); }
    bool visit_str(const char*, std::uint32_t) { return Count(); }
    bool visit_bin(const char*, std::uint32_t) { return Count(); }
    bool visit_ext(const char*, std::uint32_t) { return Count(); }
    bool start_array(std::uint32_t) { return Count() && ++Depth <= MaxPayloadDepth; }
    bool end_array() {
        --Depth;
        return true;
    }
    bool start_map(std::uint32_t) { return Count() && ++Depth <= MaxPayloadDepth; }
    bool end_map() {
        --Depth;
        return true;
    }
    void parse_error(std::size_t, std::size_t) { Failed = true; }
    void insufficient_bytes(std::size_t, std::size_t) { Failed = true; }
};

bool ReferenceAll(msgpack::type::object_type, std::size_t, void*) {
    return true; // the payload outlives the unpacked tree
}

msgpack::object_handle Unpack(const std::string& payload) {
    TPayloadCheck check;
    std::size_t offset = 0;
    bool ok = false;
    try {
        ok = msgpack::parse(payload.data(), payload.size(), offset, check);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok || check.Failed) Malformed("not well-formed or beyond the size limits");
    if (offset != payload.size()) Malformed("bytes after the message");
    try {
        std::size_t off = 0;
        msgpack::unpack_limit limit(MaxPayloadItems, MaxPayloadItems, payload.size(), payload.size(),
                                    payload.size(), MaxPayloadDepth);
        return msgpack::unpack(payload.data(), payload.size(), off, ReferenceAll, nullptr, limit);
    } catch (const std::exception& e) {
        Malformed(e.what());
    }
}

const msgpack::object_array& ArrayOf(const msgpack::object& o, std::uint32_t size, const char* what) {
    if (o.type != msgpack::type::ARRAY || o.via.array.size != size) Malformed(what);
    return o.via.array;
}

const msgpack::object_array& AnyArray(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::ARRAY) Malformed(what);
    return o.via.array;
}

std::string BinOf(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::BIN) Malformed(what);
    return std::string(o.via.bin.ptr, o.via.bin.size);
}

long long IntOf(const msgpack::object& o, long long low, long long high, const char* what) {
    long long value;
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<std::uint64_t>(high)) Malformed(what);
        value = static_cast<long long>(o.via.u64);
    } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
        value = o.via.i64;
    } else {
        Malformed(what);
    }
    if (value < low || value > high) Malformed(what);
    return value;
}

bool BoolOf(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::BOOLEAN) Malformed(what);
    return o.via.boolean;
}

std::uint64_t BigEndian(const msgpack::object_ext& ext, std::uint32_t size) {
    if (ext.size != size) Malformed("ext data of the wrong size");
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(ext.ptr[i + 1]);
    return value;
}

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

Variant UnpackVariant(const msgpack::object& o) {
    switch (o.type) {
    case msgpack::type::NIL:
        return Variant();
    case msgpack::type::BOOLEAN:
        return Variant(o.via.boolean);
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER:
        return Variant(int(IntOf(o, INT32_MIN, INT32_MAX, "integer out of range")));
    case msgpack::type::FLOAT64:
        return Variant(o.via.f64);
    case msgpack::type::BIN:
        return Variant(AnsiString(o.via.bin.ptr, o.via.bin.size));
    case msgpack::type::EXT: {
        const msgpack::object_ext& ext = o.via.ext;
        switch (ext.type()) {
        case extNull:
            BigEndian(ext, 0);
            return Variant::Null();
        case extSmallint:
            return Variant(static_cast<SmallInt>(static_cast<std::uint16_t>(BigEndian(ext, 2))));
        case extByte:
            return Variant(static_cast<Byte>(BigEndian(ext, 1)));
        case extDate: {
            const std::uint64_t bits = BigEndian(ext, 8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Variant::FromDate(d);
        }
        case extOleStr: {
            if (ext.size % 2) Malformed("wide text of an odd length");
            WideString w(ext.size / 2, u'\0');
            const char* data = ext.data();
            for (std::size_t i = 0; i < w.size(); ++i)
                w[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                             (static_cast<unsigned char>(data[2 * i + 1]) << 8));
            return Variant(std::move(w));
        }
        case extDispatch:
            BigEndian(ext, 0);
            return Variant(static_cast<IDispatch*>(nullptr));
        }
        Malformed("unknown variant kind");
    }
    case msgpack::type::ARRAY: {
        const msgpack::object_array& a = ArrayOf(o, 3, "variant array");
        const long long elementType = IntOf(a.ptr[0], 0, varTypeMask, "array element type");
        if (!ElementTypeAllowed(elementType)) Malformed("array element type");
        const msgpack::object_array& b = AnyArray(a.ptr[1], "array bounds");
        if (b.size == 0 || b.size % 2 || b.size > 2 * MaxArrayDims) Malformed("array bounds");
        std::vector<int> bounds(b.size);
        std::size_t count = 1;
        for (std::uint32_t i = 0; i < b.size; i += 2) {
            bounds[i] = int(IntOf(b.ptr[i], INT32_MIN, INT32_MAX, "array bounds"));
            bounds[i + 1] = int(IntOf(b.ptr[i + 1], INT32_MIN, INT32_MAX, "array bounds"));
            const long long extent = static_cast<long long>(bounds[i + 1]) - bounds[i] + 1;
            if (extent < 0) Malformed("array bounds");
            // Stop as soon as the product passes what the payload can hold.
            if (extent && count > MaxPayloadItems / static_cast<std::size_t>(extent)) Malformed("array size");
            count *= static_cast<std::size_t>(extent);
        }
        const msgpack::object_array& items = AnyArray(a.ptr[2], "array elements");
        if (items.size != count) Malformed("array element count");
        Variant result;
        try {
            result = VarArrayCreate(bounds, TVarType(elementType));
        } catch (const EVariantError&) {
            Malformed("array size");
        }
        Variant* element = VarArrayLock(result);
        for (std::uint32_t i = 0; i < items.size; ++i)
            element[i] = UnpackVariant(items.ptr[i]);
        return result;
    }
    default:
        Malformed("unknown variant kind");
    }
}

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

std::size_t DecodeFrameHeader(const char* header, std::size_t maxFrameSize, TFrameType& type) {
    const auto* h = reinterpret_cast<const unsigned char*>(header);
    if (std::memcmp(header, Magic, 4) != 0)
        throw ESocketConnectionError("Bad frame: not a frame of this protocol");
    const unsigned version = (unsigned(h[4]) << 8) | h[5];
    if (version != WireVersion)
        throw ESocketConnectionError(Format("Bad frame: unknown protocol version %d", {int(version)}));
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
    msgpack::object_handle h = Unpack(payload);
    const msgpack::object_array& a = ArrayOf(h.get(), 2, "hello");
    return {BinOf(a.ptr[0], "server name"), BinOf(a.ptr[1], "token")};
}

std::string EncodeCall(const AnsiString& name, TInvokeKind kind, const std::vector<Variant>& args) {
    return Pack([&](TPacker& p) {
        p.pack_array(4);
        PackBin(p, name);
        p.pack_uint32(static_cast<std::uint32_t>(kind));
        p.pack_array(std::uint32_t(args.size()));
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
    msgpack::object_handle h = Unpack(payload);
    const msgpack::object_array& a = ArrayOf(h.get(), 4, "call");
    TCallMessage call;
    call.Name = BinOf(a.ptr[0], "member name");
    if (call.Name.empty()) Malformed("empty member name");
    call.Kind = static_cast<TInvokeKind>(IntOf(a.ptr[1], 0, 2, "invoke kind"));
    const msgpack::object_array& args = AnyArray(a.ptr[2], "arguments");
    call.Args.reserve(args.size);
    for (std::uint32_t i = 0; i < args.size; ++i)
        call.Args.push_back(UnpackVariant(args.ptr[i]));
    const msgpack::object_array& refs = AnyArray(a.ptr[3], "by-reference positions");
    for (std::uint32_t i = 0; i < refs.size; ++i) {
        const int index =
            int(IntOf(refs.ptr[i], 0, static_cast<long long>(args.size) - 1, "by-reference position"));
        if (!call.ByRef.empty() && index <= call.ByRef.back())
            Malformed("by-reference positions out of order");
        call.ByRef.push_back(index);
    }
    return call;
}

std::string EncodeReply(const Variant& result, const std::vector<Variant>& outs) {
    return Pack([&](TPacker& p) {
        p.pack_array(2);
        PackVariant(p, result);
        p.pack_array(std::uint32_t(outs.size()));
        for (const Variant& v : outs)
            PackVariant(p, v);
    });
}

TReplyMessage DecodeReply(const std::string& payload) {
    msgpack::object_handle h = Unpack(payload);
    const msgpack::object_array& a = ArrayOf(h.get(), 2, "reply");
    TReplyMessage reply;
    reply.Result = UnpackVariant(a.ptr[0]);
    const msgpack::object_array& outs = AnyArray(a.ptr[1], "by-reference values");
    for (std::uint32_t i = 0; i < outs.size; ++i)
        reply.Outs.push_back(UnpackVariant(outs.ptr[i]));
    return reply;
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
    msgpack::object_handle h = Unpack(payload);
    const msgpack::object_array& a = ArrayOf(h.get(), 5, "error");
    TErrorMessage e;
    e.ClassName = BinOf(a.ptr[0], "exception class");
    e.Message = BinOf(a.ptr[1], "error message");
    e.Code = HRESULT(IntOf(a.ptr[2], INT32_MIN, INT32_MAX, "error code"));
    e.Source = BinOf(a.ptr[3], "error source");
    e.Fatal = BoolOf(a.ptr[4], "fatal flag");
    return e;
}

std::string EncodeVariant(const Variant& value) {
    return Pack([&](TPacker& p) { PackVariant(p, value); });
}

Variant DecodeVariant(const std::string& payload) {
    msgpack::object_handle h = Unpack(payload);
    return UnpackVariant(h.get());
}

// ---- Sockets -----------------------------------------------------------------------------------

long long MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

long long DeadlineAfter(int timeoutMs) {
    return timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
}

namespace {

// Poll time left before the deadline; 0 when it has passed, -1 without one.
int PollTimeout(long long deadline) {
    if (deadline < 0) return -1;
    const long long left = deadline - MonotonicMs();
    return left <= 0 ? 0 : left > 1000000 ? 1000000 : int(left);
}

void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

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
    const long long deadline = DeadlineAfter(timeoutMs);
    AnsiString lastError = "no address";
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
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
                if (n == 0) {
                    close(fd);
                    freeaddrinfo(list);
                    throw ESocketConnectionError(
                        Format("Connecting to %s:%d timed out after %d ms", {host, port, timeoutMs}));
                }
                socklen_t len = sizeof error;
                error = 0;
                if (n < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            }
        }
        if (error == 0) {
            int one = 1;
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

TFrameSocket::TFrameSocket(int fd, std::size_t maxFrameSize) : FFd(fd), FMaxFrameSize(maxFrameSize) {
    if (FFd >= 0) SetNonBlocking(FFd);
}

TFrameSocket::~TFrameSocket() {
    Close();
}

void TFrameSocket::Close() {
    if (FFd >= 0) close(FFd);
    FFd = -1;
}

void TFrameSocket::Fail(const AnsiString& message) {
    Close();
    throw ESocketConnectionError(message);
}

void TFrameSocket::Send(TFrameType type, const std::string& payload, long long deadline) {
    if (FFd < 0) throw ESocketConnectionError("Not connected");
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
            const int flags = MSG_NOSIGNAL | (part == 0 && !whole ? MSG_MORE : 0);
            const ssize_t n = send(FFd, data.data() + sent, data.size() - sent, flags);
            if (n > 0) {
                sent += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{FFd, POLLOUT, 0};
                const int r = poll(&p, 1, PollTimeout(deadline));
                if (r == 0) Fail("Sending timed out");
                if (r < 0 && errno != EINTR) Fail(AnsiString("Connection error: ") + std::strerror(errno));
                continue;
            }
            Fail(AnsiString("Connection lost: ") + std::strerror(n < 0 ? errno : EPIPE));
        }
    }
}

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
        const std::size_t chunk = std::min(length - got, std::max(got, std::size_t(1) << 20));
        payload.resize(got + chunk);
        ReadExactly(payload.data() + got, chunk, deadline);
    }
}
