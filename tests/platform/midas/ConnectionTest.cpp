// The same cases through an in-process object and through a server on loopback.
#include <gtest/gtest.h>

#include <thread>

#include "platform/midas/MidasServer.h"
#include "platform/midas/SConnect.h"
#include "platform/vcl/FormReader.h"
#include "tests/platform/midas/ProbeServer.h"
#include "tests/platform/midas/VariantCompare.h"

namespace {

constexpr const char* ProbeName = "Probe.Server";

// Each call of the returned factory makes a new TProbeServer, but all of them work on one
// TProbeState. That state is captured by reference, so it must outlive the server that keeps the
// factory.
TMidasObjectFactory ProbeFactory(TProbeState& state) {
    return [&state](const AnsiString& name) -> Variant {
        // An empty Variant means there is no such server; the client that asked for the name then
        // gets ESocketConnectionError from Open.
        if (name != ProbeName) return Variant();
        return Variant(static_cast<IDispatch*>(new TProbeServer(state)));
    };
}

enum class TMode { InProcess, Loopback };

class Connection : public ::testing::TestWithParam<TMode> {
protected:
    // Both modes leave a connected TSocketConnection in Conn and its object in App, so the test
    // bodies need no branches. The fatal check at the end keeps a test from running without a
    // connection.
    void SetUp() override {
        Conn = std::make_unique<TSocketConnection>(nullptr);
        Conn->SetServerName(ProbeName);
        Conn->SetConnectTimeout(20000);
        Conn->SetCallTimeout(20000);
        if (GetParam() == TMode::InProcess) {
            // Handing over an object is enough to count as connected; this mode needs no host,
            // port or Open.
            Conn->SetAppServer(Variant(static_cast<IDispatch*>(new TProbeServer(State))));
        } else {
            Server = std::make_unique<TMidasServer>(TMidasServerOptions{}, ProbeFactory(State));
            Server->Start();
            Conn->SetHost("localhost"); // a name, not the in-process address
            Conn->SetPort(Server->Port());
            Conn->Open();
        }
        ASSERT_TRUE(Conn->Connected());
        App = Conn->AppServer();
    }
    // App drops its reference first, then the connection goes, and the server stops last, when
    // this client is gone. In process there is no server, hence the check.
    void TearDown() override {
        App = Variant();
        Conn.reset();
        if (Server) Server->Stop();
    }

    // Declared first and so destroyed last: the probe objects and the factory hold references to
    // it.
    TProbeState State;
    std::unique_ptr<TMidasServer> Server;
    std::unique_ptr<TSocketConnection> Conn;
    Variant App;
};

TEST_P(Connection, EveryVariantKindComesBackAsSent) {
    for (const auto& [name, value] : VariantSamples()) {
        const Variant back = OleCall(App, "Echo", {value});
        EXPECT_TRUE(SameVariant(value, back)) << name << ": " << DescribeVariant(back);
    }
}

TEST_P(Connection, ByReferenceArgumentsReceiveTheirNewValues) {
    // Dimensions -1..1 and 3..4 give six elements, of which one is set. Bounds that do not start
    // at zero show that they travel with the array.
    Variant a = VarArrayCreate({-1, 1, 3, 4}, varVariant);
    a.At({0, 4}) = WideString(u"宽");
    Variant b = AnsiString("\xB7\xBD\xB0\xB8");
    // The copies are taken crosswise before the call, because Swap overwrites both variables: what
    // b held is expected in a, and the reverse.
    const Variant expectA = b, expectB = a;
    OleCall(App, "Swap", {Variant::ByRef(a), Variant::ByRef(b)});
    EXPECT_TRUE(SameVariant(a, expectA)) << DescribeVariant(a);
    EXPECT_TRUE(SameVariant(b, expectB)) << DescribeVariant(b);

    Variant grid;
    // grid goes in empty and comes back as an array. Bounds -2..0 give three rows, which is the
    // value returned, and the cell at -1 and 6 holds its own indices as text.
    EXPECT_EQ(OleCall(App, "MakeGrid", {Variant::ByRef(grid), -2, 0, 5, 6}).AsInteger(), 3);
    ASSERT_EQ(grid.DimCount(), 2);
    EXPECT_EQ(grid.LowBound(1), -2);
    EXPECT_EQ(grid.HighBound(2), 6);
    EXPECT_EQ(grid.At({-1, 6}).AsString(), "-1,6");

    // A by-value argument is the caller's own.
    Variant kept = 1;
    // Without ByRef the values swapped on the other side must not be written back, so kept stays
    // 1.
    OleCall(App, "Swap", {kept, 2});
    EXPECT_EQ(kept.AsInteger(), 1);
}

TEST_P(Connection, PropertiesReadAndWrite) {
    OleSet(App, "Count", 41);
    EXPECT_EQ(OleGet(App, "Count").AsInteger(), 41);
}

TEST_P(Connection, MemberErrorsReachTheCallerAndTheConnectionGoesOn) {
    try {
        OleCall(App, "Fail", {"Access denied", int(0x80070005u)});
        FAIL() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "Access denied");
        EXPECT_EQ(e.ErrorCode(), HRESULT(0x80070005u));
        EXPECT_EQ(e.Source(), "TProbeServer");
    }
    try {
        OleCall(App, "FailPlain");
        FAIL() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "服务器错误");
    }
    try {
        OleCall(App, "NoSuchMember");
        FAIL() << "no exception";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.Message(), "Method 'NoSuchMember' not supported by automation object");
    }
    EXPECT_EQ(OleCall(App, "Echo", {7}).AsInteger(), 7);
    EXPECT_TRUE(Conn->Connected());
}

TEST_P(Connection, ClientDataSetFetchesAtEveryOpenAndAppliesItsChanges) {
    // State is the table behind the provider, so the test can change it without the data set
    // knowing and can look at what was written to it.
    State.Rows = {{"apple", 3}, {"pear", 5}};
    TClientDataSet cds(nullptr);
    cds.SetRemoteServer(Conn.get());
    cds.SetProviderName("pvdProbe");
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "apple");
    EXPECT_EQ(cds.FieldByName("QTY")->DataType(), ftInteger);
    EXPECT_EQ(cds.FieldByName("NAME")->Size(), 20);

    State.Rows.push_back({"plum", 9});
    cds.Close();
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(State.Fetches, 2);

    ASSERT_TRUE(cds.Locate("NAME", "pear", {}));
    cds.Edit();
    cds.FieldByName("QTY")->SetAsInteger(50);
    cds.Post();
    cds.Append();
    cds.FieldByName("NAME")->SetAsString("fig");
    cds.FieldByName("QTY")->SetAsInteger(-1); // refused by the provider
    cds.Post();
    // -1 sets no limit on errors, so the refused "fig" does not stop the change to "pear". One
    // error is returned and one change stays pending. The table keeps its three rows, and pear, at
    // index 1, now has 50.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(cds.ChangeCount(), 1);
    ASSERT_EQ(State.Rows.size(), 3u);
    EXPECT_EQ(State.Rows[1][1].AsInteger(), 50);

    TClientDataSet unknown(nullptr);
    unknown.SetRemoteServer(Conn.get());
    unknown.SetProviderName("pvdNone");
    EXPECT_THROW(unknown.Open(), Exception);
    EXPECT_FALSE(unknown.Active());
}

INSTANTIATE_TEST_SUITE_P(Modes, Connection, ::testing::Values(TMode::InProcess, TMode::Loopback),
                         [](const auto& info) {
                             return info.param == TMode::InProcess ? "InProcess" : "Loopback";
                         });

// ---- Over the socket only ----------------------------------------------------------------------

class Loopback : public ::testing::Test {
protected:
    // The log callback is set before Start so that lines written while starting are taken too.
    // Call this before Client, which reads the port from Server.
    void StartServer(TMidasServerOptions options = {}) {
        Server = std::make_unique<TMidasServer>(options, ProbeFactory(State));
        Server->SetOnLog([this](const AnsiString& line) {
            std::lock_guard<std::mutex> lock(LogLock);
            Log.push_back(line);
        });
        Server->Start();
    }
    // The connection comes back unopened, so a test can still set its token, time-out or frame
    // limit before Open.
    std::unique_ptr<TSocketConnection> Client(const AnsiString& serverName = ProbeName) {
        auto c = std::make_unique<TSocketConnection>(nullptr);
        c->SetAddress("127.0.0.1");
        c->SetPort(Server->Port());
        c->SetServerName(serverName);
        c->SetConnectTimeout(20000);
        c->SetCallTimeout(20000);
        return c;
    }
    void TearDown() override {
        if (Server) Server->Stop();
    }

    TProbeState State;
    std::unique_ptr<TMidasServer> Server;
    std::mutex LogLock;
    std::vector<AnsiString> Log;
};

TEST_F(Loopback, AServerOnANameListensOnEveryAddressOfIt) {
    TMidasServerOptions options;
    options.Address = "localhost";
    StartServer(options);
    // One name can stand for several addresses, often an IPv4 and an IPv6 one, so the client tries
    // both the number and the name.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        auto c = Client();
        c->SetHost(host);
        EXPECT_NO_THROW(c->Open()) << host;
        EXPECT_TRUE(c->Connected()) << host;
    }
}

TEST_F(Loopback, AnObjectCannotComeBackButTheConnectionGoesOn) {
    StartServer();
    auto c = Client();
    c->Open();
    // The failure has to be an EOleException, an error of this one call, and not
    // ESocketConnectionError. The Echo after it uses the same connection.
    EXPECT_THROW(OleCall(c->AppServer(), "Self"), EOleException);
    EXPECT_EQ(OleCall(c->AppServer(), "Echo", {"x"}).AsString(), "x");
}

TEST_F(Loopback, HelloIsRefusedForAWrongTokenOrAnUnknownServer) {
    TMidasServerOptions options;
    options.Token = "open sesame";
    StartServer(options);
    struct Case {
        const char* Name;
        AnsiString ServerName;
        AnsiString Token;
        bool Accepted;
    };
    // The wrong tokens are near misses: one differs only in the case of its last letter, the other
    // only adds a character, so a comparison that ignores case or stops at the expected length
    // would accept one of them. The unknown server comes with the right token, which leaves its
    // name as the reason.
    for (const Case& c :
         {Case{"no token", ProbeName, "", false}, Case{"wrong token", ProbeName, "open sesamE", false},
          Case{"longer token", ProbeName, "open sesame!", false},
          Case{"unknown server", "Other.Server", "open sesame", false},
          Case{"right", ProbeName, "open sesame", true}}) {
        auto conn = Client(c.ServerName);
        conn->SetToken(c.Token);
        if (c.Accepted) {
            EXPECT_NO_THROW(conn->Open()) << c.Name;
            EXPECT_TRUE(conn->Connected()) << c.Name;
        } else {
            EXPECT_THROW(conn->Open(), ESocketConnectionError) << c.Name;
            EXPECT_FALSE(conn->Connected()) << c.Name;
            EXPECT_TRUE(conn->AppServer().IsEmpty()) << c.Name;
        }
    }
}

TEST_F(Loopback, ConnectionsBeyondTheLimitAreRefused) {
    TMidasServerOptions options;
    options.MaxConnections = 2;
    StartServer(options);
    auto a = Client(), b = Client(), c = Client();
    a->Open();
    b->Open();
    try {
        c->Open();
        FAIL() << "a third connection was accepted";
    } catch (const ESocketConnectionError& e) {
        EXPECT_NE(e.Message().find("Too many connections"), AnsiString::npos) << e.Message();
    }
    a->Close();
    // The slot is free once the server has seen the bye.
    const long long deadline = DeadlineAfter(20000);
    // Close can return before the server has dropped its side, so the count is polled every 5 ms
    // for up to 20 seconds. The one connection left is b's.
    while (Server->ConnectionCount() > 1 && MonotonicMs() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Server->ConnectionCount(), 1);
    EXPECT_NO_THROW(c->Open());
}

TEST_F(Loopback, EachConnectionHasItsObjectAndItsCallsInOrder) {
    StartServer();
    // Values are t * 1000 + i, and 40 calls stay below 1000, so no two clients send the same one.
    // The sixth call of client 3 sends 3005 and expects the count 6; a shared object would count
    // higher.
    constexpr int Clients = 8, Calls = 40;
    std::vector<std::thread> threads;
    // Sized before the threads start; each thread writes its own slot, so no lock is needed, and
    // the slots are read after the joins.
    std::vector<std::string> failures(Clients);
    for (int t = 0; t < Clients; ++t)
        threads.emplace_back([&, t] {
            try {
                auto c = Client();
                c->Open();
                const Variant app = c->AppServer();
                for (int i = 0; i < Calls; ++i)
                    if (OleCall(app, "Append", {t * 1000 + i}).AsInteger() != i + 1) failures[t] = "count";
                const Variant calls = OleCall(app, "Calls");
                for (int i = 0; i < Calls; ++i)
                    if (calls[i].AsInteger() != t * 1000 + i) failures[t] = "order";
            } catch (const std::exception& e) {
                failures[t] = e.what();
            }
        });
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < Clients; ++t)
        EXPECT_EQ(failures[t], "") << "client " << t;
}

TEST_F(Loopback, StopFinishesTheCallInProgressAndThenEndsTheConnection) {
    StartServer();
    auto c = Client();
    c->Open();
    const Variant app = c->AppServer();
    Variant answer;
    std::thread caller([&] {
        try {
            answer = OleCall(app, "Wait", {"done"});
        } catch (const std::exception& e) {
            answer = AnsiString("failed: ") + e.what();
        }
    });
    // Waits until the member is running on the server; otherwise Stop could come first and find no
    // call to finish.
    State.WaitForWaiters(1);
    // Stop waits for the call, and the call waits for the gate. Run on this thread, Stop would
    // block before OpenGate is reached, so it gets its own.
    std::thread stopper([&] { Server->Stop(); });
    State.OpenGate();
    stopper.join();
    caller.join();
    EXPECT_EQ(answer.AsString(), "done");
    EXPECT_THROW(OleCall(app, "Echo", {1}), ESocketConnectionError);
    EXPECT_FALSE(c->Connected());
}

TEST_F(Loopback, AConnectionTheServerEndedReadsAsClosedBeforeTheNextCall) {
    StartServer();
    auto c = Client();
    c->Open();
    const Variant app = c->AppServer();
    EXPECT_EQ(OleCall(app, "Echo", {1}).AsInteger(), 1);
    Server->Stop(); // says bye to every connection before it returns
    EXPECT_FALSE(c->Connected());
    try {
        OleCall(c->AppServer(), "Echo", {1});
        FAIL() << "no exception";
    } catch (const ESocketConnectionError& e) {
        EXPECT_NE(e.Message().find("the server ended the connection"), AnsiString::npos) << e.Message();
    }
}

TEST_F(Loopback, ACallThatOutlastsItsTimeOutFailsAndClosesTheConnection) {
    StartServer();
    auto c = Client();
    c->SetCallTimeout(200);
    c->Open();
    const Variant app = c->AppServer();
    try {
        OleCall(app, "Wait", {1});
        FAIL() << "no time-out";
    } catch (const ESocketConnectionError& e) {
        EXPECT_NE(e.Message().find("no answer within 200 ms"), AnsiString::npos) << e.Message();
    }
    EXPECT_FALSE(c->Connected());
    c->Close();
    EXPECT_TRUE(c->AppServer().IsEmpty());
    // The member of the timed-out call is still waiting on the server. Opening the gate lets it
    // end, so that it does not hold up the Stop in TearDown.
    State.OpenGate();
    // A new connection works.
    c->Open();
    EXPECT_EQ(OleCall(c->AppServer(), "Echo", {5}).AsInteger(), 5);
}

TEST_F(Loopback, LargeValuesCrossInBothDirections) {
    StartServer();
    auto c = Client();
    c->Open();
    AnsiString text(3 << 20, '\0');
    // i * 7 repeats every 256 bytes, and i / 4096 adds one per block: byte 0 is 0, byte 4096 is 1.
    // Neighbouring blocks therefore differ, and a lost or swapped one shows.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char(i * 7 + i / 4096);
    EXPECT_EQ(OleCall(c->AppServer(), "Echo", {text}).AsString(), text);
    Variant grid;
    EXPECT_EQ(OleCall(c->AppServer(), "MakeGrid", {Variant::ByRef(grid), 1, 300, -5, 300}).AsInteger(), 300);
    EXPECT_EQ(grid.At({300, 300}).AsString(), "300,300");
}

TEST_F(Loopback, AnAnswerAboveTheFrameLimitIsAnErrorOfThatCall) {
    TMidasServerOptions options;
    options.MaxFrameSize = 4096;
    StartServer(options);
    auto c = Client();
    c->SetMaxFrameSize(4096);
    c->Open();
    Variant big;
    // 41 by 41 makes 1681 cells, and at three or more bytes of text each that is at least 5043
    // bytes, above the limit of 4096.
    EXPECT_THROW(OleCall(c->AppServer(), "MakeGrid", {Variant::ByRef(big), 0, 40, 0, 40}), EOleException);
    // Here the request is already too large, yet the connection has to stay usable for the small
    // Echo that follows.
    EXPECT_THROW(OleCall(c->AppServer(), "Echo", {AnsiString(5000, 'x')}), EOleError);
    EXPECT_EQ(OleCall(c->AppServer(), "Echo", {"small"}).AsString(), "small");
}

class TMidasForm : public TComponent {
    KR_CLASS(TMidasForm, TComponent)
public:
    using TComponent::TComponent;
};
KR_PUBLISH(TMidasForm);

TEST_F(Loopback, FormDescriptionsConnectTheClientDataSet) {
    StartServer();
    State.Rows = {{"a", 1}};
    TMidasForm form(nullptr);
    // The port is known only at run time, so it is spliced into the text. Connected = True has to
    // open the connection during reading, since the test never calls Open on it.
    ReadComponentText(&form,
                      "object Root: TMidasForm\n"
                      "  object ObjBroker: TSimpleObjectBroker\n"
                      "  end\n"
                      "  object MainMidas: TSocketConnection\n"
                      "    ServerName = 'Probe.Server'\n"
                      "    Address = '127.0.0.1'\n"
                      "    Port = " +
                          std::to_string(Server->Port()) +
                          "\n"
                          "    SupportCallbacks = False\n"
                          "    ConnectTimeout = 40000\n"
                          "    CallTimeout = 70000\n"
                          "    ObjectBroker = ObjBroker\n"
                          "    Connected = True\n"
                          "  end\n"
                          "  object ClientDataSet1: TClientDataSet\n"
                          "    ProviderName = 'pvdProbe'\n"
                          "    RemoteServer = MainMidas\n"
                          "  end\n"
                          "end\n",
                      "midas.dfm");
    // static_cast keeps a null pointer null, so the checks below still catch a component that was
    // not found.
    auto* conn = static_cast<TSocketConnection*>(form.FindComponent("MainMidas"));
    auto* cds = static_cast<TClientDataSet*>(form.FindComponent("ClientDataSet1"));
    ASSERT_NE(conn, nullptr);
    ASSERT_NE(cds, nullptr);
    EXPECT_TRUE(conn->Connected());
    EXPECT_EQ(conn->ObjectBroker(), form.FindComponent("ObjBroker"));
    EXPECT_EQ(conn->ConnectTimeout(), 40000);
    EXPECT_EQ(conn->CallTimeout(), 70000);
    EXPECT_EQ(Server->ConnectionCount(), 1);
    cds->Open();
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->RemoteServer(), conn);
}

} // namespace
