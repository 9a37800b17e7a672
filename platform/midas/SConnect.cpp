/*
 * Connects to an application server over a socket and lets callers use its object like a local
 * one. SetConnected opens the socket, exchanges the hello and its reply, and creates a proxy whose
 * Invoke goes to the shared session. The session runs one exchange at a time under its lock:
 * encode the call, send it, read the answer, write the by-reference values back. A broken exchange
 * closes the session for the component and its proxies alike, and a new connection gets a new
 * session. A local server object, when set, takes the place of the remote one.
 */
#include "platform/midas/SConnect.h"

#include <atomic>
#include <mutex>

#include <poll.h>

#include "platform/db/DataPacket.h"
#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TSimpleObjectBroker);
KR_PUBLISH(TSocketConnection, KR_PROP(TSocketConnection, Address), KR_PROP(TSocketConnection, Host),
           KR_PROP(TSocketConnection, Port), KR_PROP(TSocketConnection, ServerName),
           KR_PROP(TSocketConnection, SupportCallbacks), KR_PROP(TSocketConnection, ObjectBroker),
           KR_PROP(TSocketConnection, ConnectTimeout), KR_PROP(TSocketConnection, CallTimeout),
           KR_PROP(TSocketConnection, Connected));

// The socket of one connection, shared by the component and the proxies it handed out.
struct TMidasSession {
    // Held for a whole exchange, so calls from several threads go out one after the other, and
    // IsOpen and Close wait until a running call has ended.
    std::mutex Lock;
    std::unique_ptr<TFrameSocket> Socket;
    int CallTimeout = 300000;
    // Kept after the socket is closed, so that a later call through an old proxy can say why it
    // fails.
    AnsiString ClosedBecause;
    std::string Answer; // the last reply's bytes: the buffer serves the next one

    // A large answer's buffer is not kept for the life of the connection.
    void KeepAnswerBuffer() {
        if (Answer.capacity() > (std::size_t(8) << 20)) std::string().swap(Answer);
    }

    // Between calls the server says nothing unless it ends the connection (a bye, a fatal error,
    // the end of the stream), so anything waiting to be read means the connection is over.
    bool IsOpen() {
        // Without the lock, the reply to a call running on another thread would look like the end
        // of the connection.
        std::lock_guard<std::mutex> lock(Lock);
        if (!Socket || !Socket->IsOpen()) return false;
        pollfd p{Socket->Handle(), POLLIN, 0};
        // A timeout of 0 only looks and does not wait. revents also reports a hang-up or an error,
        // which were not asked for but end the connection as well.
        if (poll(&p, 1, 0) > 0 && p.revents) {
            Socket->Close();
            ClosedBecause = "the server ended the connection";
            return false;
        }
        return true;
    }

    void Close() {
        std::lock_guard<std::mutex> lock(Lock);
        if (!Socket) return;
        if (Socket->IsOpen()) {
            try {
                // The bye is a courtesy with at most one second to go out; if it fails, the socket
                // is closed all the same.
                Socket->Send(TFrameType::Bye, std::string(), DeadlineAfter(1000));
            } catch (...) {
            }
        }
        Socket->Close();
        ClosedBecause = "the connection was closed";
    }

    // Ends the connection after a failure; the caller holds the lock.
    [[noreturn]] void Broken(const AnsiString& name, const AnsiString& why, bool tellPeer) {
        if (tellPeer)
            Socket->CloseWithError(why);
        else
            Socket->Close();
        ClosedBecause = why;
        throw ESocketConnectionError(Format("Remote call '%s' failed: %s", {name, why}));
    }

    Variant Call(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) {
        return Exchange(name, kind, args, [](const std::string& a) { return DecodeReply(a); }).Result;
    }

    // A call whose result is a data packet, read straight into the packet's rows.
    TDataPacket CallForPacket(const AnsiString& name, std::vector<Variant>& args) {
        return Exchange(name, TInvokeKind::Method, args, [](const std::string& a) { return DecodePacketReply(a); })
            .Packet;
    }

    // Sends the call and reads its reply with decode, writing the by-reference values back.
    template <class Decode>
    auto Exchange(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args, Decode decode)
        -> decltype(decode(std::string())) {
        std::lock_guard<std::mutex> lock(Lock);
        if (!Socket || !Socket->IsOpen())
            throw ESocketConnectionError(
                Format("Remote call '%s' failed: not connected (%s)", {name, ClosedBecause}));
        const std::string payload = EncodeCall(name, kind, args);
        // Tested before anything is sent, so the caller gets an error but the connection stays
        // usable.
        if (payload.size() > Socket->MaxFrameSize())
            throw EOleError(Format("The arguments of '%s' (%s bytes) exceed the frame limit of %s bytes",
                                   {name, AnsiString(std::to_string(payload.size())),
                                    AnsiString(std::to_string(Socket->MaxFrameSize()))}));
        // One deadline for sending, waiting and reading together: with 300000 ms the whole
        // exchange has five minutes, not each step.
        const long long deadline = DeadlineAfter(CallTimeout);
        TFrameType type;
        std::string& answer = Answer;
        try {
            Socket->Send(TFrameType::Call, payload, deadline);
            Socket->WaitReadable(deadline);
            Socket->Receive(type, answer, deadline);
        } catch (const ESocketConnectionError& e) {
            // Decided by the clock, since the exception's type does not tell a timeout from other
            // failures. The connection cannot go on after one: a late reply would be taken for the
            // answer to the next call.
            const bool timedOut = MonotonicMs() >= deadline && deadline >= 0;
            Broken(name, timedOut ? Format("no answer within %d ms", {CallTimeout}) : e.Message(),
                   Socket->IsOpen());
        }
        try {
            switch (type) {
            case TFrameType::Reply: {
                auto reply = decode(answer);
                KeepAnswerBuffer();
                // The outs come in the order of the by-reference arguments. For args (x, ref y,
                // ref z) k is 2, Outs[0] goes to y and Outs[1] to z. The count is checked before
                // the first write, so a mismatch leaves the arguments untouched.
                std::size_t k = 0;
                for (Variant& a : args)
                    if (a.IsByRef()) ++k;
                if (reply.Outs.size() != k)
                    throw ESocketConnectionError("Malformed message: by-reference values");
                k = 0;
                for (Variant& a : args)
                    if (a.IsByRef()) a.Deref() = std::move(reply.Outs[k++]);
                return reply;
            }
            case TFrameType::Error: {
                const TErrorMessage e = DecodeError(answer);
                if (e.Fatal) Broken(name, e.Message, false);
                // The remote method failed but the exchange itself was complete, so the error is
                // raised without closing the socket.
                throw ERemoteCallError(e.Message, e.Code, e.Source, e.ClassName);
            }
            case TFrameType::Bye:
                Broken(name, "the server ended the connection", false);
            default:
                throw ESocketConnectionError(Format("Unexpected frame of type %d", {int(type)}));
            }
        } catch (const ESocketConnectionError& e) {
            // An exception from Broken above arrives with the socket already closed and passes
            // through. One from decoding finds it open, and the connection is ended because the
            // two sides no longer agree on the stream.
            if (!Socket->IsOpen()) throw;
            Broken(name, e.Message(), true);
        }
    }
};

namespace {

// The application server object a socket connection hands out.
class TRemoteAppServer : public IDispatch {
public:
    explicit TRemoteAppServer(std::shared_ptr<TMidasSession> session) : FSession(std::move(session)) {}
    void AddRef() override { ++FRefCount; }
    void Release() override {
        if (--FRefCount == 0) delete this;
    }
    Variant Invoke(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) override {
        return FSession->Call(name, kind, args);
    }

private:
    // Shared ownership keeps the session alive for a proxy that outlives the component's
    // connection; its calls then raise an error instead of touching freed memory.
    std::shared_ptr<TMidasSession> FSession;
    std::atomic<int> FRefCount{0};
};

} // namespace

TSocketConnection::TSocketConnection(TComponent* owner) : TCustomRemoteServer(owner) {}

TSocketConnection::~TSocketConnection() {
    // An exception must not leave a destructor, so errors while disconnecting are dropped.
    try {
        SetConnected(false);
    } catch (...) {
    }
}

// Changing where the connection goes ends the current one.
void TSocketConnection::SetAddress(const AnsiString& value) {
    if (value == FAddress) return;
    // While loading, SetConnected only records its value. Calling it here would overwrite a
    // Connected = true that was read before the address, and Loaded would then not connect.
    if (!ComponentState().Contains(csLoading)) SetConnected(false);
    FAddress = value;
    // Host and address exclude each other: setting one clears the other, but setting it to empty
    // leaves the other alone.
    if (!value.empty()) FHost.clear();
}

void TSocketConnection::SetHost(const AnsiString& value) {
    if (value == FHost) return;
    if (!ComponentState().Contains(csLoading)) SetConnected(false);
    FHost = value;
    if (!value.empty()) FAddress.clear();
}

void TSocketConnection::SetPort(int value) {
    if (value == FPort) return;
    if (!ComponentState().Contains(csLoading)) SetConnected(false);
    FPort = value;
}

void TSocketConnection::SetServerName(const AnsiString& value) {
    if (value == FServerName) return;
    if (!ComponentState().Contains(csLoading)) SetConnected(false);
    FServerName = value;
}

void TSocketConnection::SetObjectBroker(TSimpleObjectBroker* value) {
    if (value == FObjectBroker) return;
    if (FObjectBroker) FObjectBroker->RemoveFreeNotification(this);
    FObjectBroker = value;
    // Asks to be told when the broker is destroyed, so that Notification can clear the pointer
    // before it dangles.
    if (FObjectBroker) FObjectBroker->FreeNotification(this);
}

void TSocketConnection::Notification(TComponent* component, TOperation operation) {
    TCustomRemoteServer::Notification(component, operation);
    if (operation == opRemove && component == FObjectBroker) FObjectBroker = nullptr;
}

void TSocketConnection::Loaded() {
    TCustomRemoteServer::Loaded();
    if (FStreamedConnected) SetConnected(true);
}

bool TSocketConnection::Connected() const {
    if (!FLocalServer.IsEmpty()) return true;
    return FSession && FSession->IsOpen();
}

void TSocketConnection::SetConnected(bool value) {
    if (ComponentState().Contains(csLoading)) {
        FStreamedConnected = value;
        return;
    }
    if (!value) {
        FLocalServer = Variant();
        FProxy = Variant();
        // Closed explicitly, because proxies held elsewhere may keep the session alive after the
        // reset.
        if (FSession) FSession->Close();
        FSession.reset();
        return;
    }
    if (Connected()) return;
    // A session is left here only if its socket is no longer open; its proxy is dropped with it.
    if (FSession) {
        FSession.reset();
        FProxy = Variant();
    }
    const AnsiString host = !FAddress.empty() ? FAddress : FHost;
    if (host.empty()) throw ESocketConnectionError("Cannot connect: no host or address is set");
    auto session = std::make_shared<TMidasSession>();
    session->CallTimeout = FCallTimeout;
    // Taken before ConnectTcp, so the hello and its answer get only what connecting has left of
    // the time.
    const long long deadline = DeadlineAfter(FConnectTimeout);
    session->Socket = std::make_unique<TFrameSocket>(ConnectTcp(host, FPort, FConnectTimeout), FMaxFrameSize);
    TFrameSocket& s = *session->Socket;
    TFrameType type;
    std::string answer;
    try {
        s.Send(TFrameType::Hello, EncodeHello({FServerName, FToken}), deadline);
        s.WaitReadable(deadline);
        s.Receive(type, answer, deadline);
        if (type == TFrameType::Error) {
            const TErrorMessage e = DecodeError(answer);
            s.Close();
            throw ESocketConnectionError(Format("The server refused the connection: %s", {e.Message}));
        }
        if (type != TFrameType::Reply) throw ESocketConnectionError("Unexpected answer to the hello");
        DecodeReply(answer);
    } catch (const ESocketConnectionError& e) {
        const bool timedOut = deadline >= 0 && MonotonicMs() >= deadline;
        const AnsiString why =
            timedOut ? Format("Connecting to %s:%d timed out after %d ms", {host, FPort, FConnectTimeout})
                     : e.Message();
        s.CloseWithError(why);
        throw ESocketConnectionError(why);
    }
    // Stored only after the hello was accepted, so a failed attempt leaves the component without a
    // session.
    FSession = std::move(session);
    FProxy = Variant(new TRemoteAppServer(FSession));
}

Variant TSocketConnection::AppServer() const {
    if (!FLocalServer.IsEmpty()) return FLocalServer;
    return FProxy;
}

void TSocketConnection::SetAppServer(const Variant& value) {
    const Variant& v = value.Deref();
    if (!v.IsEmpty() && (v.VarType() != varDispatch || !v.AsDispatch()))
        throw EVariantError("Variant does not reference an automation object");
    // Must come before the assignment, since disconnecting clears FLocalServer. An Unassigned
    // value thus simply disconnects.
    SetConnected(false);
    FLocalServer = v;
}

const Variant& TSocketConnection::ServerObject() {
    if (!Connected()) Open();
    return FLocalServer.IsEmpty() ? FProxy : FLocalServer;
}

TDataPacket TSocketConnection::GetRecords(const AnsiString& providerName) {
    // A copy, so the object stays referenced during the call even if the component's own reference
    // is dropped meanwhile.
    const Variant server = ServerObject();
    // A remote answer is decoded straight into the packet's rows; a local object returns a Variant
    // that has to be converted.
    if (FLocalServer.IsEmpty() && FSession) {
        std::vector<Variant> args{providerName};
        return FSession->CallForPacket("AS_GetRecords", args);
    }
    return VariantToDataPacket(OleCall(server, "AS_GetRecords", {providerName}));
}

std::vector<int> TSocketConnection::ApplyUpdates(const AnsiString& providerName, const TDeltaPacket& delta,
                                                 int maxErrors) {
    const Variant server = ServerObject();
    return VariantToApplyErrors(
        OleCall(server, "AS_ApplyUpdates", {providerName, DeltaPacketToVariant(delta), maxErrors}));
}
