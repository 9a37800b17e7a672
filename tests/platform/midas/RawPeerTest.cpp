// Peers that break the rules: silent, cut, or sending broken frames, on either side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/midas/MidasServer.h"
#include "platform/midas/SConnect.h"
#include "tests/platform/midas/ProbeServer.h"

namespace {

constexpr const char* ProbeName = "Probe.Server";

// A loopback listener on a free port that the test drives by hand.
class TRawListener {
public:
    // The zeroed address leaves the port at 0, which makes the kernel pick a free one; getsockname
    // then reads back the number clients must use. After listen the kernel completes connections
    // by itself, so a client can connect before Accept is called.
    TRawListener() {
        FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(FFd, 8);
        socklen_t len = sizeof a;
        getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~TRawListener() { close(FFd); }
    int Port() const { return FPort; }
    // Waits at most 20 seconds and returns -1 when nobody connects, so a client that never arrives
    // can't hang the test in accept4.
    int Accept() {
        pollfd p{FFd, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1) return -1;
        return accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int FFd;
    int FPort;
};

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a write to a closed
// connection into an error return instead of a SIGPIPE that would end the whole test process. The
// error is dropped on purpose of the return: a peer may already have hung up on a broken frame,
// and the caller judges that by what it receives next.
void SendRaw(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += std::size_t(n);
    }
}

// The header carries the payload's true size. Cases that need a false length call
// EncodeFrameHeader directly and append fewer bytes, or none.
std::string Frame(TFrameType type, const std::string& payload) {
    return EncodeFrameHeader(type, payload.size()) + payload;
}

// The connection is returned unopened, so a test can still change settings, such as the frame
// limit, before it calls Open.
std::unique_ptr<TSocketConnection> ClientTo(int port, int connectMs = 20000, int callMs = 20000) {
    auto c = std::make_unique<TSocketConnection>(nullptr);
    c->SetAddress("127.0.0.1");
    c->SetPort(port);
    c->SetServerName(ProbeName);
    c->SetConnectTimeout(connectMs);
    c->SetCallTimeout(callMs);
    return c;
}

// The server side of a hand-driven peer: accepts, answers the hello, reads the first call.
struct THandPeer {
    TRawListener Listener;
    std::unique_ptr<TFrameSocket> Socket;
    // Runs on the test's server thread, where an escaping exception would terminate the process;
    // failures are therefore caught and recorded with ADD_FAILURE. It must come before ReadCall
    // and ReceivesFatalError, which use the Socket created here.
    void AcceptAndGreet() {
        Socket = std::make_unique<TFrameSocket>(Listener.Accept(), DefaultMaxFrameSize);
        TFrameType type;
        std::string payload;
        try {
            Socket->Receive(type, payload, DeadlineAfter(20000));
            Socket->Send(TFrameType::Reply, EncodeReply(Variant(), {}), DeadlineAfter(20000));
        } catch (const ESocketConnectionError& e) {
            ADD_FAILURE() << "hello: " << e.Message();
        }
    }
    void ReadCall() {
        TFrameType type;
        std::string payload;
        try {
            Socket->Receive(type, payload, DeadlineAfter(20000));
        } catch (const ESocketConnectionError& e) {
            ADD_FAILURE() << "call: " << e.Message();
        }
    }
    // What the client sends next: its error frame, or nothing when it just closes.
    bool ReceivesFatalError() {
        try {
            TFrameType type;
            std::string payload;
            Socket->Receive(type, payload, DeadlineAfter(20000));
            // Both the frame type and the flag must match: an ordinary reply, or an error that
            // isn't fatal, counts as false just like a closed connection.
            return type == TFrameType::Error && DecodeError(payload).Fatal;
        } catch (const ESocketConnectionError&) {
            return false;
        }
    }
};

long long Elapsed(long long start) {
    return MonotonicMs() - start;
}

TEST(RawPeer, AServerThatNeverSaysHelloFailsTheOpenWithinTheConnectTimeOut) {
    TRawListener listener; // the kernel accepts; nobody answers
    // Only the connect time-out is short. The call time-out stays at 20 seconds, so the 10-second
    // bound below would catch an Open that waited for the wrong one.
    auto c = ClientTo(listener.Port(), 300);
    const long long start = MonotonicMs();
    try {
        c->Open();
        FAIL() << "connected";
    } catch (const ESocketConnectionError& e) {
        EXPECT_NE(e.Message().find("timed out after 300 ms"), AnsiString::npos) << e.Message();
    }
    EXPECT_LT(Elapsed(start), 10000);
    EXPECT_FALSE(c->Connected());
}

TEST(RawPeer, NobodyListeningFailsTheOpen) {
    // A port held by a socket that never listens: no other program can take it meanwhile.
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    auto c = ClientTo(port);
    EXPECT_THROW(c->Open(), ESocketConnectionError);
    c->SetAddress("");
    EXPECT_THROW(c->Open(), ESocketConnectionError) << "no host or address";
    close(held);
}

TEST(RawPeer, ASilentServerFailsTheCallWithinTheCallTimeOut) {
    THandPeer peer;
    auto c = ClientTo(peer.Listener.Port(), 20000, 300);
    // The thread ends without answering, but peer still owns the open socket. The client sees no
    // end of stream, and only its 300 ms call time-out can end the call.
    std::thread server([&] {
        peer.AcceptAndGreet();
        peer.ReadCall();
    });
    c->Open();
    const long long start = MonotonicMs();
    EXPECT_THROW(OleCall(c->AppServer(), "Echo", {1}), ESocketConnectionError);
    EXPECT_LT(Elapsed(start), 10000);
    // The join comes before the last checks so that the thread has finished with peer, which it
    // uses by reference.
    server.join();
    EXPECT_FALSE(c->Connected());
    EXPECT_THROW(OleCall(c->AppServer(), "Echo", {1}), ESocketConnectionError) << "the proxy stays broken";
}

TEST(RawPeer, AServerCutInTheMiddleOfACallFailsItAtOnce) {
    THandPeer peer;
    // The call time-out of 60 seconds is far above the 10-second bound checked below, so the test
    // passes only if the client notices the closed stream itself.
    auto c = ClientTo(peer.Listener.Port(), 20000, 60000);
    std::thread server([&] {
        peer.AcceptAndGreet();
        peer.ReadCall();
        peer.Socket->Close();
    });
    c->Open();
    // The proxy is kept in a variable so that the second call goes through the same one that saw
    // the failure, not one fetched afterwards.
    const Variant app = c->AppServer();
    const long long start = MonotonicMs();
    try {
        OleCall(app, "Echo", {1});
        FAIL() << "no exception";
    } catch (const ESocketConnectionError& e) {
        EXPECT_NE(e.Message().find("closed by the peer"), AnsiString::npos) << e.Message();
    }
    server.join();
    EXPECT_LT(Elapsed(start), 10000);
    EXPECT_THROW(OleCall(app, "Echo", {1}), ESocketConnectionError) << "the proxy stays broken";
}

TEST(RawPeer, ABrokenAnswerEndsTheConnectionOnBothSides) {
    // Both headers start out valid and have one byte changed, so the version or the type is the
    // only thing wrong with them.
    std::string badVersion = EncodeFrameHeader(TFrameType::Reply, 0);
    badVersion[5] = 2;
    std::string badType = EncodeFrameHeader(TFrameType::Reply, 0);
    badType[6] = 9;
    // ClientSaysWhy is true where the client is expected to send a fatal error frame before it
    // closes. It is false when the stream was cut short or the server itself sent the fatal error,
    // since then the client just closes.
    struct Case {
        const char* Name;
        std::string Answer;
        bool ClientSaysWhy;
    };
    const Case cases[] = {
        {"bad magic", "NOPE" + std::string(8, '\0'), true},
        {"unknown version", badVersion, true},
        {"unknown type", badType, true},
        {"above the client's limit", EncodeFrameHeader(TFrameType::Reply, 4096), true},
        {"malformed reply", Frame(TFrameType::Reply, "\xc1"), true},
        {"wrong count of by-reference values", Frame(TFrameType::Reply, EncodeReply(1, {2})), true},
        {"a hello instead of a reply", Frame(TFrameType::Hello, EncodeHello({"x", ""})), true},
        {"truncated", EncodeFrameHeader(TFrameType::Reply, 100) + "0123456789", false},
        {"fatal error", Frame(TFrameType::Error, EncodeError({"E", "server stops", 1, "", true})), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        THandPeer peer;
        auto conn = ClientTo(peer.Listener.Port());
        // The limit is set before Open and makes the 4096-byte case too large: 4096 > 1024. That
        // case sends no payload at all, so the refusal has to come from the length in the header.
        conn->SetMaxFrameSize(1024);
        bool toldWhy = false;
        std::thread server([&] {
            peer.AcceptAndGreet();
            peer.ReadCall();
            SendRaw(peer.Socket->Handle(), c.Answer);
            // Closing only the sending half gives the client an end of stream while its own answer
            // can still be read. In the truncated case 10 of 100 promised bytes arrive; without
            // the shutdown the client would wait for the other 90 until its call time-out.
            if (!c.ClientSaysWhy) shutdown(peer.Socket->Handle(), SHUT_WR);
            toldWhy = peer.ReceivesFatalError();
        });
        conn->Open();
        EXPECT_THROW(OleCall(conn->AppServer(), "Echo", {1}), ESocketConnectionError);
        EXPECT_FALSE(conn->Connected());
        // toldWhy is a plain bool written by the server thread, so it may be read only after this
        // join.
        server.join();
        EXPECT_EQ(toldWhy, c.ClientSaysWhy);
    }
}

// ---- Broken clients against the real server ------------------------------------------------------

class BrokenClient : public ::testing::Test {
protected:
    // The server's own time-outs stay long unless a test is about them: a loaded machine may take
    // more than a few hundred milliseconds between a connect and its hello.
    void SetUp() override { StartServer(20000, 20000); }
    void StartServer(int helloTimeoutMs, int frameTimeoutMs) {
        // SetUp has already started a server when a test calls this again, so the old one is
        // stopped before it is replaced. The port must be read from Server again afterwards.
        if (Server) Server->Stop();
        TMidasServerOptions options;
        options.MaxFrameSize = 1024;
        options.HelloTimeoutMs = helloTimeoutMs;
        options.FrameTimeoutMs = frameTimeoutMs;
        // An unknown name yields an empty Variant instead of an object. For the known name each
        // call makes a new TProbeServer, with its own call log and count, on the one shared State.
        Server = std::make_unique<TMidasServer>(options, [this](const AnsiString& name) -> Variant {
            if (name != ProbeName) return Variant();
            return Variant(static_cast<IDispatch*>(new TProbeServer(State)));
        });
        Server->Start();
    }
    void TearDown() override { Server->Stop(); }

    // With greet the connection is past a completed hello, so the next bytes are judged as a call;
    // without it they are judged as the hello itself. The caller owns the socket, and letting go
    // of it early would end the conversation from the client's side.
    std::unique_ptr<TFrameSocket> Raw(bool greet) {
        auto s = std::make_unique<TFrameSocket>(ConnectTcp("127.0.0.1", Server->Port(), 20000),
                                                DefaultMaxFrameSize);
        if (greet) {
            s->Send(TFrameType::Hello, EncodeHello({ProbeName, ""}), DeadlineAfter(20000));
            TFrameType type;
            std::string payload;
            s->Receive(type, payload, DeadlineAfter(20000));
            EXPECT_EQ(type, TFrameType::Reply);
        }
        return s;
    }
    // The server's last word: true for a fatal error frame followed by the end of the stream.
    static bool EndsWithFatalError(TFrameSocket& s) {
        TFrameType type;
        std::string payload;
        try {
            s.Receive(type, payload, DeadlineAfter(20000));
        } catch (const ESocketConnectionError&) {
            return false;
        }
        // An error frame alone isn't enough. The second Receive must fail because the peer closed
        // the stream; another frame, or a failure with a different message such as a time-out,
        // gives false.
        if (type != TFrameType::Error || !DecodeError(payload).Fatal) return false;
        try {
            s.Receive(type, payload, DeadlineAfter(20000));
        } catch (const ESocketConnectionError& e) {
            return e.Message().find("closed by the peer") != AnsiString::npos;
        }
        return false;
    }
    // Uses a fresh connection through the real client, so it shows that one bad peer hasn't
    // stopped the server from accepting, greeting and answering others.
    void ExpectServerStillServes() {
        auto c = ClientTo(Server->Port());
        c->Open();
        EXPECT_EQ(OleCall(c->AppServer(), "Echo", {"alive"}).AsString(), "alive");
    }

    TProbeState State;
    std::unique_ptr<TMidasServer> Server;
};

TEST_F(BrokenClient, EveryBrokenFrameEndsTheConnectionWithAnError) {
    std::string badVersion = EncodeFrameHeader(TFrameType::Call, 0);
    badVersion[4] = 1;
    std::string reserved = EncodeFrameHeader(TFrameType::Call, 0);
    reserved[7] = 1;
    // Greet decides how far the conversation gets before Bytes are sent: false attacks the hello
    // stage, true the stage where calls are expected.
    struct Case {
        const char* Name;
        bool Greet;
        std::string Bytes;
    };
    // The length limits are tested one past the edge: 1025 against MaxFrameSize 1024, and
    // MaxHelloFrameSize + 1 for the hello. Only the headers are sent, so the server must refuse
    // without waiting for a payload.
    const Case cases[] = {
        {"bad magic before hello", false, "GET / HTTP/1.1\r\n\r\n"},
        {"a call before the hello", false,
         Frame(TFrameType::Call, EncodeCall("Echo", TInvokeKind::Method, {1}))},
        {"malformed hello", false, Frame(TFrameType::Hello, "\x92\xc0\xc0")},
        {"hello above the hello limit", false, EncodeFrameHeader(TFrameType::Hello, MaxHelloFrameSize + 1)},
        {"unknown version", true, badVersion},
        {"reserved byte", true, reserved},
        {"above the frame limit", true, EncodeFrameHeader(TFrameType::Call, 1025)},
        {"malformed call", true, Frame(TFrameType::Call, "\x94\xc4\x01")},
        {"a reply from the client", true, Frame(TFrameType::Reply, EncodeReply(1, {}))},
        {"a second hello", true, Frame(TFrameType::Hello, EncodeHello({ProbeName, ""}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto s = Raw(c.Greet);
        // The client doesn't shut down its sending side here, so the end of the stream that
        // EndsWithFatalError wants has to come from the server.
        SendRaw(s->Handle(), c.Bytes);
        EXPECT_TRUE(EndsWithFatalError(*s));
    }
    ExpectServerStillServes();
}

TEST_F(BrokenClient, SilentOrCutClientsAreDroppedWithinTheServersTimeOuts) {
    // Only the time-out a case is about is short; the client waits far longer than the bound, so a
    // server that ignores its time-out fails the bound instead of the client's own wait ending it.
    struct Case {
        const char* Name;
        bool Greet;
        std::string Bytes;
        bool Cut;
        int HelloTimeoutMs;
        int FrameTimeoutMs;
    };
    const Case cases[] = {
        {"says nothing", false, "", false, 300, 20000},
        {"half a header", true, "KRMD", false, 20000, 300},
        {"half a call", true, EncodeFrameHeader(TFrameType::Call, 100) + "abc", false, 20000, 300},
        {"cut in a header", true, "KRM", true, 20000, 20000},
        {"cut in a call", true, EncodeFrameHeader(TFrameType::Call, 100) + "abc", true, 20000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The time-outs are options given at construction, so each case needs its own server. Raw
        // then asks the new server for its port.
        StartServer(c.HelloTimeoutMs, c.FrameTimeoutMs);
        auto s = Raw(c.Greet);
        SendRaw(s->Handle(), c.Bytes);
        // The cut cases keep both time-outs at 20 seconds. Ending within the 15-second bound
        // therefore shows that the server reacted to the end of the stream and didn't wait for a
        // time-out.
        if (c.Cut) shutdown(s->Handle(), SHUT_WR);
        const long long start = MonotonicMs();
        TFrameType type;
        std::string payload;
        // The first Receive must already throw, so the server has to drop these clients without
        // sending a frame first; an error frame would be returned here and fail the test.
        EXPECT_THROW(s->Receive(type, payload, DeadlineAfter(60000)), ESocketConnectionError);
        EXPECT_LT(Elapsed(start), 15000);
        // A new client may be slower than a short hello time-out on a loaded machine.
        if (c.HelloTimeoutMs >= 20000) ExpectServerStillServes();
    }
}

// An unset and an empty variable both give the fallback. Text that doesn't start with a number
// becomes 0, because atoi reports no error.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Mutated call frames after a good hello: the server answers, refuses or drops each connection,
// and keeps serving. A short run here; scripts/fuzz-midas.sh runs long ones.
TEST_F(BrokenClient, FuzzedFramesNeverCrashTheServer) {
    const unsigned seed = unsigned(EnvInt("KR_FUZZ_SEED", 20261225));
    // Each iteration opens a real connection, so the count is divided by 20: the default 3000
    // gives 150. Small values such as 10 would give 0, and max raises that to 1.
    const int iterations = std::max(1, EnvInt("KR_FUZZ_ITERATIONS", 3000) / 20);
    // The generator's output is fixed by the seed, so a run can be repeated with the same frames
    // by setting KR_FUZZ_SEED to the same value.
    std::mt19937 random(seed);
    Variant grid = VarArrayCreate({-1, 1, 2, 3}, varVariant);
    grid.At({0, 3}) = WideString(u"格");
    const std::string seeds[] = {
        Frame(TFrameType::Call, EncodeCall("Echo", TInvokeKind::Method, {grid})),
        Frame(TFrameType::Call,
              EncodeCall("Swap", TInvokeKind::Method, {Variant::ByRef(grid), Variant::ByRef(grid)})),
        Frame(TFrameType::Call, EncodeCall("Count", TInvokeKind::PropertyPut, {3})),
        Frame(TFrameType::Bye, ""),
    };
    for (int i = 0; i < iterations; ++i) {
        std::string f = seeds[random() % std::size(seeds)];
        for (int e = 0, edits = 1 + int(random() % 3); e < edits; ++e) {
            // Truncation keeps at + 1 bytes, so f never becomes empty and the modulo by its size
            // stays valid on the next edit.
            const std::size_t at = random() % f.size();
            if (random() % 4 == 0)
                f.resize(at + 1);
            else
                f[at] = char(random());
        }
        auto s = Raw(true);
        SendRaw(s->Handle(), f);
        // An edit may leave a frame shorter than its header claims. The end of the stream tells
        // the server that no more will come; otherwise it could sit in its 20-second frame
        // time-out.
        shutdown(s->Handle(), SHUT_WR);
        try {
            TFrameType type;
            std::string payload;
            // Up to three frames are read, and an exception ends the loop early. Any mixture of
            // answers, errors and a closed connection is accepted; the server runs in this
            // process, so a crash would end the test by itself.
            for (int k = 0; k < 3; ++k)
                s->Receive(type, payload, DeadlineAfter(20000));
        } catch (const ESocketConnectionError&) {
        }
    }
    ExpectServerStillServes();
}

} // namespace
