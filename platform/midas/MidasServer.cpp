/*
 * Accepts socket connections on one thread and serves each on another, as a loop that reads a call
 * frame, runs it on the connection's object and sends back a reply or an error frame. Start binds
 * the listeners, creates the stop pipe and launches the accept loop; Accept counts and registers a
 * connection before its thread enters Serve, which checks the hello and then hands call frames to
 * Call. The stop flag and pipe are shared by the waiting threads, so Stop keeps a fixed order:
 * signal, join the acceptor, join the connections, close the pipe.
 */
#include "platform/midas/MidasServer.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"

namespace {

bool SameToken(const AnsiString& a, const AnsiString& b) {
    // Compares every byte whatever the first difference, so the time taken tells nothing.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    // The loop runs over b, the expected token, and pads a shorter a with zeros. For a = "abc" and
    // b = "ab" the compared bytes agree, but diff started at 1 because the lengths differ, so the
    // result is still false.
    for (std::size_t i = 0; i < b.size(); ++i)
        diff |= Byte(i < a.size() ? a[i] : 0) ^ Byte(b[i]);
    return diff == 0;
}

// The exception being handled as the error frame of a failed call.
TErrorMessage CurrentError() {
    TErrorMessage e;
    e.Code = E_UNEXPECTED;
    // Rethrows the current exception to sort it by type, so this may only be called from inside a
    // catch block; with no exception active, the throw would end the program. The handlers run
    // from the type with the most details to the one with the fewest, and those without a code of
    // their own keep E_UNEXPECTED.
    try {
        throw;
    } catch (const EOleException& x) {
        e.ClassName = x.ClassName();
        e.Message = x.Message();
        e.Code = x.ErrorCode();
        e.Source = x.Source();
    } catch (const EOleSysError& x) {
        e.ClassName = x.ClassName();
        e.Message = x.Message();
        e.Code = x.ErrorCode();
    } catch (const Exception& x) {
        e.ClassName = x.ClassName();
        e.Message = x.Message();
    } catch (const std::exception& x) {
        e.ClassName = "Exception";
        e.Message = x.what();
    } catch (...) {
        e.ClassName = "Exception";
        e.Message = "Unknown error";
    }
    return e;
}

} // namespace

struct TMidasServer::TImpl {
    struct TConnection {
        std::thread Thread;
        // Set as the last act of the connection's thread, so joining a thread that has it set
        // takes next to no time.
        std::atomic<bool> Done{false};
    };

    TMidasServerOptions Options;
    TMidasObjectFactory Factory;
    std::function<void(const AnsiString&)> OnLog;
    std::mutex LogLock;

    std::vector<int> ListenFds; // one per address the listening name stands for
    // The accept loop and the connection threads wait on the read end beside their sockets; Stop
    // writes to the other end.
    int StopPipe[2] = {-1, -1};
    int BoundPort = 0;
    std::atomic<bool> Stopping{false};
    std::atomic<int> Active{0};
    std::thread Acceptor;
    std::mutex ConnectionsLock;
    std::list<std::unique_ptr<TConnection>> Connections;

    // The handler runs with LogLock held, so it must not call SetOnLog, which would wait for the
    // same mutex.
    void Log(const AnsiString& line) {
        std::lock_guard<std::mutex> lock(LogLock);
        if (OnLog) OnLog(line);
    }

    // Moves the entries out under the lock and joins them after releasing it, since with all set a
    // join can last as long as the call still running on that thread.
    void Reap(bool all) {
        std::list<std::unique_ptr<TConnection>> finished;
        {
            std::lock_guard<std::mutex> lock(ConnectionsLock);
            for (auto it = Connections.begin(); it != Connections.end();) {
                if (all || (*it)->Done) {
                    finished.push_back(std::move(*it));
                    it = Connections.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& c : finished)
            if (c->Thread.joinable()) c->Thread.join();
    }

    void AcceptLoop() {
        std::vector<pollfd> p;
        for (int fd : ListenFds)
            p.push_back({fd, POLLIN, 0});
        p.push_back({StopPipe[0], POLLIN, 0});
        for (;;) {
            for (pollfd& q : p)
                q.revents = 0;
            // The timeout of one second lets finished threads be joined even when no new client
            // arrives.
            const int n = poll(p.data(), nfds_t(p.size()), 1000);
            if (Stopping) return;
            Reap(false);
            // The last entry of p is the stop pipe and is left out: with two listeners p has three
            // entries and i takes 0 and 1. When poll fails or times out, n is not positive and no
            // entry is looked at.
            for (std::size_t i = 0; n > 0 && i + 1 < p.size(); ++i)
                if (p[i].revents & POLLIN) Accept(p[i].fd);
        }
    }

    void Accept(int listenFd) {
        // Start made the listeners non-blocking, so a client that vanished between poll and here
        // gives an error instead of holding up the accept loop.
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: wait a little instead of spinning on a listener that stays ready.
            if (errno == EMFILE || errno == ENFILE) {
                pollfd q{StopPipe[0], POLLIN, 0};
                poll(&q, 1, 100);
            }
            return;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Only the accept thread tests and raises Active, so two new connections cannot both take
        // the last free place.
        if (Active >= Options.MaxConnections) {
            TFrameSocket s(fd, MaxHelloFrameSize);
            s.CloseWithError(Format("Too many connections (at most %d)", {Options.MaxConnections}));
            Log("Connection refused: too many connections");
            return;
        }
        ++Active;
        auto c = std::make_unique<TConnection>();
        TConnection* raw = c.get();
        {
            std::lock_guard<std::mutex> lock(ConnectionsLock);
            Connections.push_back(std::move(c));
        }
        // The entry is already in the list, and raw stays valid because Reap(false) removes it
        // only once Done is set. Reap(false) also runs on this accept thread, so it cannot meet an
        // entry whose Thread is not assigned yet, however quickly Serve ends.
        raw->Thread = std::thread([this, fd, raw] {
            Serve(fd);
            --Active;
            raw->Done = true;
        });
    }

    void Refuse(TFrameSocket& s, const AnsiString& reason) {
        Log("Connection refused: " + reason);
        s.CloseWithError(reason);
    }

    void Serve(int fd) {
        // The hello limit on frame size holds until the hello has been accepted; only then is the
        // limit set to Options.MaxFrameSize.
        TFrameSocket s(fd, MaxHelloFrameSize);
        Variant object;
        try {
            // One deadline covers both the wait and the reading of the hello, so a peer that sends
            // it in small pieces gains no extra time.
            const long long helloDeadline = DeadlineAfter(Options.HelloTimeoutMs);
            if (!s.WaitReadable(helloDeadline, StopPipe[0])) return;
            TFrameType type;
            std::string payload;
            std::string answer; // kept from call to call for the answers in wire form
            s.Receive(type, payload, helloDeadline);
            if (type != TFrameType::Hello) return Refuse(s, "The first frame must be a hello");
            const THelloMessage hello = DecodeHello(payload);
            if (!Options.Token.empty() && !SameToken(hello.Token, Options.Token))
                return Refuse(s, "Access denied: wrong token");
            try {
                object = Factory(hello.ServerName);
            } catch (...) {
                return Refuse(
                    s, Format("Server '%s' not available: %s", {hello.ServerName, CurrentError().Message}));
            }
            if (object.VarType() != varDispatch || !object.AsDispatch())
                return Refuse(s, Format("Unknown server name '%s'", {hello.ServerName}));
            s.SetMaxFrameSize(Options.MaxFrameSize);
            // An empty reply tells the client that its hello was accepted; the client waits for it
            // before its first call.
            s.Send(TFrameType::Reply, EncodeReply(Variant(), {}), DeadlineAfter(Options.SendTimeoutMs));

            for (;;) {
                // Stopping is tested before each wait, so after a call has been answered no
                // further one is taken, even if its frame has already arrived.
                if (Stopping || !s.WaitReadable(DeadlineAfter(Options.IdleTimeoutMs), StopPipe[0])) {
                    s.Send(TFrameType::Bye, std::string(), DeadlineAfter(Options.SendTimeoutMs));
                    break;
                }
                // The time limit for the frame starts here, after the wait has reported data, so
                // the idle time before it does not count.
                s.Receive(type, payload, DeadlineAfter(Options.FrameTimeoutMs));
                if (type == TFrameType::Bye) break;
                if (type != TFrameType::Call) {
                    Log(Format("Connection ended: unexpected frame of type %d", {int(type)}));
                    s.CloseWithError("Unexpected frame: a call was expected");
                    break;
                }
                Call(s, DecodeCall(payload), object, answer);
            }
        } catch (const ESocketConnectionError& e) {
            // A broken frame: the peer hears why unless the socket is already gone.
            Log("Connection ended: " + e.Message());
            s.CloseWithError(e.Message());
        } catch (...) {
            Log("Connection ended: " + CurrentError().Message);
            s.CloseWithError(CurrentError().Message);
        }
        object = Variant();
    }

    void Call(TFrameSocket& s, TCallMessage call, const Variant& object, std::string& answer) {
        std::vector<Variant>& values = call.Args;
        // The by-reference arguments point into values, which must therefore not be resized while
        // args is in use. For three values and ByRef = [1], args[1] refers to values[1]; what the
        // method writes there is then returned as the only entry of outs.
        std::vector<Variant> args(values.size());
        std::vector<bool> byRef(values.size(), false);
        for (int i : call.ByRef)
            byRef[std::size_t(i)] = true;
        for (std::size_t i = 0; i < values.size(); ++i)
            args[i] = byRef[i] ? Variant::ByRef(values[i]) : values[i];
        std::string reply;
        TFrameType type = TFrameType::Reply;
        try {
            IDispatch* target = object.AsDispatch();
            // An object that offers IWireAnswer may write its result already encoded into answer.
            // When it declines by returning false, or lacks the interface, the ordinary Invoke is
            // used.
            auto* wire = dynamic_cast<IWireAnswer*>(target);
            answer.clear();
            const bool done = wire && wire->InvokeEncoded(call.Name, call.Kind, args, answer);
            const Variant result = done ? Variant() : target->Invoke(call.Name, call.Kind, args);
            // Filled only after the call, since it is the call that changes these values.
            std::vector<Variant> outs;
            for (int i : call.ByRef)
                outs.push_back(values[std::size_t(i)]);
            if (done) {
                EncodeReplyAround(answer, outs);
                reply.swap(answer);
            } else {
                reply = EncodeReply(result, outs);
            }
            // Tested before anything is sent and inside the try, so an answer that is too large
            // becomes an error frame and the connection goes on.
            if (reply.size() > Options.MaxFrameSize)
                throw EOleError(Format("The answer of '%s' (%s bytes) exceeds the frame limit of %s bytes",
                                       {call.Name, AnsiString(std::to_string(reply.size())),
                                        AnsiString(std::to_string(Options.MaxFrameSize))}));
        } catch (...) {
            type = TFrameType::Error;
            reply = EncodeError(CurrentError());
        }
        // Stands outside the try: a failed send cannot be answered with another frame, so its
        // exception goes up to Serve and ends the connection.
        s.Send(type, reply, DeadlineAfter(Options.SendTimeoutMs));
        // The buffer of an answer in wire form serves the next one, unless it grew large.
        if (reply.capacity() > answer.capacity()) reply.swap(answer);
        // Above 8 MiB the memory is given back. Swapping with an empty string does that, whereas
        // clear would normally keep the capacity.
        if (answer.capacity() > (std::size_t(8) << 20)) std::string().swap(answer);
    }
};

TMidasServer::TMidasServer(TMidasServerOptions options, TMidasObjectFactory factory)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->Options = std::move(options);
    FImpl->Factory = std::move(factory);
}

TMidasServer::~TMidasServer() {
    Stop();
}

void TMidasServer::SetOnLog(std::function<void(const AnsiString&)> onLog) {
    std::lock_guard<std::mutex> lock(FImpl->LogLock);
    FImpl->OnLog = std::move(onLog);
}

int TMidasServer::Port() const {
    return FImpl->BoundPort;
}

int TMidasServer::ConnectionCount() const {
    return FImpl->Active;
}

void TMidasServer::Start() {
    TImpl& m = *FImpl;
    // A non-empty ListenFds marks the server as started, so a second Start does nothing.
    if (!m.ListenFds.empty()) return;
    if (m.Options.Port < 0 || m.Options.Port > 65535)
        throw ESocketConnectionError(Format("Invalid port %d", {m.Options.Port}));
    addrinfo hints{};
    // A name may stand for IPv4 and IPv6 addresses, and each gets a listener of its own. An empty
    // Address passes a null host, which with AI_PASSIVE means the wildcard addresses.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(m.Options.Port);
    const char* host = m.Options.Address.empty() ? nullptr : m.Options.Address.c_str();
    const int rc = getaddrinfo(host, service.c_str(), &hints, &list);
    if (rc != 0)
        throw ESocketConnectionError(
            Format("Cannot listen on '%s': %s", {m.Options.Address, AnsiString(gai_strerror(rc))}));
    AnsiString lastError = "no address";
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        // Port 0: the first address picks a free port, the others take the same one.
        if (m.BoundPort) {
            if (ai->ai_family == AF_INET6)
                reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_port = htons(std::uint16_t(m.BoundPort));
            else if (ai->ai_family == AF_INET)
                reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_port = htons(std::uint16_t(m.BoundPort));
        }
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        // An address that cannot be used is skipped; Start fails only if none of them could be
        // bound.
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Without this an IPv6 wildcard listener may claim the IPv4 side of the port too, and the
        // separate IPv4 listener could not bind.
        if (ai->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 128) == 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
            m.ListenFds.push_back(fd);
            if (!m.BoundPort) {
                sockaddr_storage bound{};
                socklen_t len = sizeof bound;
                getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
                m.BoundPort = bound.ss_family == AF_INET6
                                  ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                  : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
            }
        } else {
            lastError = std::strerror(errno);
            close(fd);
        }
    }
    freeaddrinfo(list);
    if (m.ListenFds.empty())
        throw ESocketConnectionError(
            Format("Cannot listen on %s:%d: %s", {m.Options.Address, m.Options.Port, lastError}));
    if (pipe2(m.StopPipe, O_CLOEXEC) != 0) {
        for (int fd : m.ListenFds)
            close(fd);
        m.ListenFds.clear();
        m.BoundPort = 0;
        throw ESocketConnectionError(AnsiString("Cannot start the server: ") + std::strerror(errno));
    }
    // Must be cleared before the thread starts: after an earlier Stop it is still true, and the
    // accept loop would return at once.
    m.Stopping = false;
    m.Acceptor = std::thread([&m] { m.AcceptLoop(); });
}

// The flag is set before the pipe is written, so a thread woken by the pipe finds it set. The
// acceptor is joined before Reap(true), so that no connection is added behind its back, and the
// pipe is closed last because the connection threads wait on it until they end.
void TMidasServer::Stop() {
    TImpl& m = *FImpl;
    if (m.ListenFds.empty()) return;
    m.Stopping = true;
    // The pipe is never read: once written, it wakes every wait on it from now on.
    const char byte = 1;
    while (write(m.StopPipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    if (m.Acceptor.joinable()) m.Acceptor.join();
    for (int fd : m.ListenFds)
        close(fd);
    m.ListenFds.clear();
    m.Reap(true);
    close(m.StopPipe[0]);
    close(m.StopPipe[1]);
    m.StopPipe[0] = m.StopPipe[1] = -1;
    m.BoundPort = 0;
}
