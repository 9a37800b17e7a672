#pragma once
// The wire between the socket connection and the application server: frames, their payloads
// and a socket that sends and receives whole frames against deadlines.
//
// A frame is a 12-byte header followed by its payload:
//   bytes 0-3  magic "KRMD"
//   bytes 4-5  version, big-endian (WireVersion)
//   byte  6    type (TFrameType)
//   byte  7    0
//   bytes 8-11 payload length, big-endian, at most the receiver's frame limit
// Payloads are MessagePack (see Wire.cpp for the layout of each type). A frame that breaks any of
// these rules ends the connection.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComObj.h"
#include "platform/db/DB.h"

// The connection failed, timed out or was ended by its peer; it is closed. An automation error,
// so that it reaches the caller of a late-bound call on the remote object as it is.
KR_EXCEPTION(ESocketConnectionError, EOleError)

// A member of the remote object raised: Message, ErrorCode and Source as it raised them (the
// same as an in-process object's EOleException), and the class name of the server's exception.
class ERemoteCallError : public EOleException {
    KR_CLASS(ERemoteCallError, EOleException)
public:
    ERemoteCallError(AnsiString message, HRESULT errorCode, AnsiString source, AnsiString remoteClass)
        : EOleException(std::move(message), errorCode, std::move(source)),
          FRemoteClass(std::move(remoteClass)) {}
    const AnsiString& RemoteClassName() const { return FRemoteClass; }

private:
    AnsiString FRemoteClass;
};

enum class TFrameType : Byte { Hello = 1, Call = 2, Reply = 3, Error = 4, Bye = 5 };

constexpr Word WireVersion = 1;
constexpr std::size_t FrameHeaderSize = 12;
constexpr std::size_t DefaultMaxFrameSize = std::size_t(64) << 20;
// The hello frame is small; a peer that has not said hello yet gets no more than this.
constexpr std::size_t MaxHelloFrameSize = 64 * 1024;

// ---- Frame headers -------------------------------------------------------------------------

std::string EncodeFrameHeader(TFrameType type, std::size_t payloadLength);
// The payload length; raises ESocketConnectionError for a wrong magic, an unknown version or
// type, a non-zero reserved byte or a length above maxFrameSize.
std::size_t DecodeFrameHeader(const char* header, std::size_t maxFrameSize, TFrameType& type);

// ---- Payloads --------------------------------------------------------------------------------
// Decoders raise ESocketConnectionError for anything that is not exactly the expected layout.
// Encoders raise EOleError for a value that cannot travel (an automation object other than nil).

struct THelloMessage {
    AnsiString ServerName;
    AnsiString Token; // empty: none
};

// Arguments of a call in call order; ByRef lists the positions of the by-reference ones, whose
// new values come back in the reply in that order.
struct TCallMessage {
    AnsiString Name;
    TInvokeKind Kind = TInvokeKind::Method;
    std::vector<Variant> Args;
    std::vector<int> ByRef;
};

struct TReplyMessage {
    Variant Result;
    std::vector<Variant> Outs;
};

// Fatal: the sender ends the connection after this frame (a refused hello, a broken frame, a
// server that stops); otherwise it is the failure of one call.
struct TErrorMessage {
    AnsiString ClassName;
    AnsiString Message;
    HRESULT Code = 0;
    AnsiString Source;
    bool Fatal = false;
};

std::string EncodeHello(const THelloMessage& hello);
THelloMessage DecodeHello(const std::string& payload);
// args as the caller passes them: a by-reference cell is sent as its value and marked by-reference.
std::string EncodeCall(const AnsiString& name, TInvokeKind kind, const std::vector<Variant>& args);
TCallMessage DecodeCall(const std::string& payload);
std::string EncodeReply(const Variant& result, const std::vector<Variant>& outs);
TReplyMessage DecodeReply(const std::string& payload);
// A reply whose result is a data packet (platform/db/DataPacket.h), its values read straight into
// the packet's rows: the same as VariantToDataPacket(DecodeReply(payload).Result), with the same
// errors (EDatabaseError for a result that is no data packet).
struct TPacketReplyMessage {
    TDataPacket Packet;
    std::vector<Variant> Outs;
};
TPacketReplyMessage DecodePacketReply(const std::string& payload);
std::string EncodeError(const TErrorMessage& error);
TErrorMessage DecodeError(const std::string& payload);

// One Variant on its own, as it travels inside the messages above.
std::string EncodeVariant(const Variant& value);
Variant DecodeVariant(const std::string& payload);

// ---- Answers in wire form ---------------------------------------------------------------------

// An automation object some of whose members can write their result straight in wire form, for
// results too large to build as a Variant first. The server asks it before Invoke and sends the
// bytes as the call's result; they must be what EncodeVariant gives for the Variant Invoke would
// answer, and a failure must raise as Invoke raises. In process, Invoke serves every member.
class IWireAnswer {
public:
    // Writes the result into result, which comes empty (a buffer the connection keeps from call
    // to call). False when the member has no wire form (Invoke then serves the call).
    virtual bool InvokeEncoded(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args,
                               std::string& result) = 0;

protected:
    ~IWireAnswer() = default;
};

// Makes an encoded result (EncodeVariant's form) the reply that carries it, in the same buffer.
void EncodeReplyAround(std::string& encodedResult, const std::vector<Variant>& outs);

// The wire form of DataPacketToVariant(packet) (platform/db/DataPacket.h), written value by value
// as the rows come (the values of the first row, then those of the second, and so on) into out,
// after what it holds.
class TDataPacketEncoder {
public:
    TDataPacketEncoder(std::vector<TFieldDesc> fields, std::string& out);
    void Null();
    void Integer(int value);
    void Real(double value);
    void Text(std::string_view bytes); // an 8-bit text
    void Value(const Variant& value);  // any value that can travel
    // Completes the encoded packet in out. Raises EDatabaseError "Invalid data packet: a row of the
    // wrong length" when the values do not make whole rows, as DataPacketToVariant does.
    void Finish();

private:
    std::vector<TFieldDesc> FFields;
    std::string& FOut;
    std::size_t FStart; // where the packet begins in FOut
    std::size_t FCount = 0;
};

// ---- Sockets ---------------------------------------------------------------------------------

// Milliseconds of a monotonic clock; deadlines are values of it, -1 meaning none.
long long MonotonicMs();
long long DeadlineAfter(int timeoutMs); // -1 for a negative timeout

// Connects to host (a name or an address) and port before the deadline; the socket, or raises
// ESocketConnectionError.
int ConnectTcp(const AnsiString& host, int port, int timeoutMs);

// A connected socket carrying frames. Not shared between threads without a lock.
class TFrameSocket {
public:
    TFrameSocket(int fd, std::size_t maxFrameSize);
    ~TFrameSocket();
    TFrameSocket(const TFrameSocket&) = delete;
    TFrameSocket& operator=(const TFrameSocket&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    int Handle() const { return FFd; }
    void Close();
    std::size_t MaxFrameSize() const { return FMaxFrameSize; }
    void SetMaxFrameSize(std::size_t value) { FMaxFrameSize = value; }

    // Raises ESocketConnectionError when the payload is above the frame limit (the socket stays
    // open), and when the peer is gone or the deadline passes (the socket is closed).
    void Send(TFrameType type, const std::string& payload, long long deadline);
    // Waits until data (or the peer's end) arrive; false when wakeFd became readable first
    // (wakeFd < 0: none). Raises ESocketConnectionError when the deadline passes (the socket is closed).
    bool WaitReadable(long long deadline, int wakeFd = -1);
    // Sends a fatal error frame as far as the peer takes it within a short time, then closes.
    void CloseWithError(const AnsiString& message) noexcept;
    // Reads one whole frame; raises ESocketConnectionError for an early end or the deadline (the
    // socket is closed) and for a broken header (the socket stays open for an error frame).
    void Receive(TFrameType& type, std::string& payload, long long deadline);

private:
    void ReadExactly(char* data, std::size_t size, long long deadline);
    [[noreturn]] void Fail(const AnsiString& message);

    int FFd;
    std::size_t FMaxFrameSize;
};
