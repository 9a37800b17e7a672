// Many clients over loopback making mixed calls, every answer checked against a model of what the
// server must hold; the daemon killed at random moments and started again on the same database.
// KR_LOAD_CLIENTS, KR_LOAD_CALLS, KR_LOAD_KILLS, KR_LOAD_RUNNER_EVERY_ROUND and KR_LOAD_SEED make
// longer runs (scripts/soak.sh).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "platform/db/DBClient.h"
#include "platform/midas/SConnect.h"
#include "platform/midas/Wire.h"
#include "suite/appserver/dmReportCounter.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/appserver/JobSamples.h"
#include "tests/suite/store/TestDatabases.h"

using namespace samples;
using testdb::TKind;

namespace {

int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

std::unique_ptr<TSocketConnection> Connect(int port) {
    auto conn = std::make_unique<TSocketConnection>(nullptr);
    conn->SetHost("localhost");
    conn->SetPort(port);
    conn->SetServerName(ReportCounterProgID);
    conn->SetConnectTimeout(10000);
    conn->SetCallTimeout(30000);
    conn->Open();
    return conn;
}

using TSchemes = std::map<AnsiString, AnsiString>; // name -> values

// One client's user: its schemes as the server must hold them, and the job numbers it was given.
struct TClientModel {
    AnsiString User;
    TSchemes Schemes;
    // The call under way when the connection broke: the server may have done it or not.
    std::optional<TSchemes> Pending;
    std::map<AnsiString, AnsiString> Jobs; // marker -> number
    std::set<AnsiString> PendingJobs;      // markers of requests that got no answer
    int Calls = 0;
};

Variant SchemeRecord(const AnsiString& user, const AnsiString& name, const AnsiString& values, bool replace) {
    return VarArrayOf({Variant(name), Variant(user), "20240506", "MERX52", "sp01.style;", Variant(values), replace});
}

Variant SchemeKey(const AnsiString& user, const AnsiString& name) {
    return VarArrayOf({Variant(name), Variant(user), "MERX52"});
}

const char* const Names[] = {"甲", "乙", "方案三", "D"};

// Answers counted over all clients, and the clients that have ended.
struct TProgress {
    std::mutex Lock;
    std::condition_variable Changed;
    int Answered = 0;
    int Ended = 0;
    void Add(int& field) {
        std::lock_guard<std::mutex> guard(Lock);
        ++field;
        Changed.notify_all();
    }
    // Until count answers came or every one of clients ended.
    void WaitFor(int count, int clients) {
        std::unique_lock<std::mutex> guard(Lock);
        Changed.wait(guard, [&] { return Answered >= count || Ended >= clients; });
    }
};

// Schemes shortly: each name with the first line of its values and their length.
std::string Describe(const TSchemes& schemes) {
    std::string out = "{";
    for (const auto& [name, values] : schemes)
        out += " " + name + ": " + values.substr(0, values.find('\r')) + " (" + std::to_string(values.size()) + ")";
    return out + " }";
}

// Runs up to calls mixed calls of one client against the model; answers false when the
// connection broke (the model then holds the call under way in Pending).
bool RunClient(int port, TClientModel& model, std::mt19937& random, int calls, TProgress& progress) {
    std::unique_ptr<TSocketConnection> conn;
    try {
        conn = Connect(port);
    } catch (const Exception&) {
        return false;
    }
    Variant app = conn->AppServer();
    TClientDataSet data(nullptr);
    data.SetRemoteServer(conn.get());
    data.SetProviderName(SchemeProviderName);
    for (int i = 0; i < calls; ++i, progress.Add(progress.Answered)) {
        const int call = model.Calls++; // a call without an answer keeps its number too
        const int kind = static_cast<int>(random() % 10);
        const AnsiString name = Names[random() % 4];
        TSchemes after = model.Schemes;
        try {
            if (kind < 3) {
                const std::string marker = model.User + "-" + std::to_string(call);
                model.PendingJobs.insert(marker);
                const AnsiString number =
                    OleCall(app, "Request", {ReportJob(WideString(marker.begin(), marker.end()))}).AsString();
                model.PendingJobs.erase(marker);
                EXPECT_EQ(number.size(), 14u) << model.User << ": " << number << " "
                                              << OleGet(app, "ErrorDescript").AsString();
                model.Jobs[marker] = number;
                continue;
            }
            if (kind < 6) {
                // Long values, each of its own, so that a half-written one shows.
                const AnsiString values = model.User + "#" + std::to_string(call) + "\r\n" +
                                          std::string(3000 + random() % 3000, 'a' + random() % 26);
                const bool replace = random() % 2;
                const bool exists = model.Schemes.count(name) > 0;
                if (!exists || replace) after[name] = values;
                model.Pending = after;
                Variant record = SchemeRecord(model.User, name, values, replace);
                const AnsiString answer = OleCall(app, "InsertConTable", {Variant::ByRef(record)}).AsString();
                if (exists && !replace) EXPECT_NE(answer.find("exists"), std::string::npos) << answer;
                else EXPECT_EQ(answer, "") << model.User;
            } else if (kind < 7) {
                const AnsiString to = Names[random() % 4];
                const bool exists = model.Schemes.count(name) > 0;
                const bool taken = to != name && model.Schemes.count(to) > 0;
                if (exists && !taken) {
                    const AnsiString values = after[name];
                    after.erase(name);
                    after[to] = values;
                }
                model.Pending = after;
                Variant from = SchemeKey(model.User, name), into = SchemeKey(model.User, to);
                const AnsiString answer =
                    OleCall(app, "ChangeConName", {Variant::ByRef(from), Variant::ByRef(into)}).AsString();
                if (!exists) EXPECT_NE(answer.find("no scheme"), std::string::npos) << answer;
                else if (taken) EXPECT_NE(answer.find("exists"), std::string::npos) << answer;
                else EXPECT_EQ(answer, "") << model.User;
            } else if (kind < 8) {
                const bool exists = after.erase(name) > 0;
                model.Pending = after;
                Variant key = SchemeKey(model.User, name);
                const AnsiString answer = OleCall(app, "DeleteConTable", {Variant::ByRef(key)}).AsString();
                if (!exists) EXPECT_NE(answer.find("no scheme"), std::string::npos) << answer;
                else EXPECT_EQ(answer, "") << model.User;
            } else {
                Variant key = VarArrayOf({Variant(model.User), "MERX52"});
                OleCall(app, "LoadTable", {Variant::ByRef(key)});
                data.Close();
                data.Open();
                TSchemes listed;
                for (data.First(); !data.Eof(); data.Next())
                    listed[data.FieldByName("NCONDITION")->AsString()] = data.FieldByName("VCONDITION")->AsString();
                EXPECT_TRUE(listed == model.Schemes)
                    << model.User << " listed " << Describe(listed) << " instead of " << Describe(model.Schemes);
                continue;
            }
            model.Schemes = std::move(after);
            model.Pending.reset();
        } catch (const Exception&) {
            return false; // the server went away
        }
    }
    return true;
}

std::vector<TStoreRow> Rows(TStore& store, const std::string& sql, const TStoreParams& params = {}) {
    return store.Run([&](TStoreSession& s) { return s.Query(sql, params); });
}

// The database against the models: every answered job there once under its number, every user's
// schemes whole and as the model says (or, after a kill, as the call under way left them).
void CheckStore(TStore& store, std::vector<TClientModel>& models) {
    // A killed server's PostgreSQL sessions may still be ending their last transaction: wait for them.
    if (store.Kind() == TStoreKind::PostgreSQL)
        store.Transaction([](TStoreSession& s) { s.Exec("LOCK TABLE jobs, condition_schemes IN ACCESS EXCLUSIVE MODE"); });
    std::set<AnsiString> numbers;
    size_t answered = 0, pending = 0;
    for (auto& model : models) {
        SCOPED_TRACE(model.User);
        for (const auto& [marker, number] : model.Jobs) {
            auto rows = Rows(store, "SELECT job_no FROM jobs WHERE ext_name = :m", {Variant(marker)});
            ASSERT_EQ(rows.size(), 1u) << marker;
            EXPECT_EQ(rows[0][0].AsString(), number) << marker;
            EXPECT_TRUE(numbers.insert(number).second) << number;
        }
        for (const auto& marker : model.PendingJobs)
            EXPECT_LE(Rows(store, "SELECT job_no FROM jobs WHERE ext_name = :m", {Variant(marker)}).size(), 1u);
        answered += model.Jobs.size();
        pending += model.PendingJobs.size();
        TSchemes stored;
        for (const auto& row : Rows(store,
                                    "SELECT ncondition, vcondition FROM condition_schemes "
                                    "WHERE creator = :u AND programme = 'MERX52'",
                                    {Variant(model.User)}))
            stored[row[0].AsString()] = row[1].AsString();
        const bool pendingDone = model.Pending && stored == *model.Pending;
        EXPECT_TRUE(stored == model.Schemes || pendingDone) << "stored " << Describe(stored) << " instead of "
                                             << Describe(model.Schemes)
                                             << (model.Pending ? " or " + Describe(*model.Pending) : "");
        if (pendingDone) model.Schemes = *model.Pending;
        model.Pending.reset();
        // A request without an answer may have been stored: it counts as answered from now on.
        for (const auto& marker : model.PendingJobs) {
            auto rows = Rows(store, "SELECT job_no FROM jobs WHERE ext_name = :m", {Variant(marker)});
            if (!rows.empty()) model.Jobs[marker] = rows[0][0].AsString();
        }
        model.PendingJobs.clear();
    }
    const int jobs = Rows(store, "SELECT COUNT(*) FROM jobs")[0][0].AsInteger();
    EXPECT_GE(jobs, static_cast<int>(answered));
    EXPECT_LE(jobs, static_cast<int>(answered + pending));
}

// Until the runner has taken every waiting job (and, with running, every run a killed runner left);
// false when some are left after timeoutMs.
bool WaitUntilSettled(TStore& store, bool running, int timeoutMs) {
    const long long deadline = DeadlineAfter(timeoutMs);
    const std::string sql = running ? "SELECT (SELECT COUNT(*) FROM jobs WHERE status IN ('waiting', 'running')) + "
                                      "(SELECT COUNT(*) FROM runs WHERE status = 'running')"
                                    : "SELECT COUNT(*) FROM jobs WHERE status = 'waiting'";
    for (;;) {
        if (Rows(store, sql)[0][0].AsInteger() == 0) return true;
        if (DeadlineAfter(0) >= deadline) return false;
        poll(nullptr, 0, 20); // the runner works on its own thread: look again shortly
    }
}

class LoadTest : public ::testing::TestWithParam<TKind> {};

TEST_P(LoadTest, ManyClientsMakingMixedCallsGetTheAnswersOfTheModel) {
    const int clients = EnvInt("KR_LOAD_CLIENTS", 64);
    const int calls = EnvInt("KR_LOAD_CALLS", 12);
    const TStoreConfig db = testdb::NewConfig(GetParam(), "load");
    TAppServerProcess server(NewTestFolder("load"), db, "MaxConnections=" + std::to_string(clients) + "\r\n");
    ASSERT_TRUE(server.Start()) << server.Output();
    std::vector<TClientModel> models(clients);
    TProgress progress;
    std::vector<std::thread> threads;
    const unsigned seed = static_cast<unsigned>(EnvInt("KR_LOAD_SEED", 20240506));
    for (int c = 0; c < clients; ++c) {
        models[c].User = "u" + std::to_string(c);
        threads.emplace_back([&, c] {
            std::mt19937 random(seed + c);
            EXPECT_TRUE(RunClient(server.Port(), models[c], random, calls, progress)) << models[c].User;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(progress.Answered, clients * calls);
    EXPECT_EQ(server.Stop(), 0);
    auto store = TStore::Open(db);
    CheckStore(*store, models);
}

TEST_P(LoadTest, KilledAtRandomMomentsItKeepsEveryAnsweredJobOnceAndNoSchemeHalfWritten) {
    const int clients = EnvInt("KR_LOAD_CLIENTS", 64) / 4;
    const int kills = EnvInt("KR_LOAD_KILLS", 3);
    // The job runner in every round, killed with its server, or only in the last (no lease of a
    // killed runner to wait for).
    const bool runnerEveryRound = EnvInt("KR_LOAD_RUNNER_EVERY_ROUND", 0) != 0;
    const unsigned seed = static_cast<unsigned>(EnvInt("KR_LOAD_SEED", 20240506));
    std::mt19937 random(seed);
    const TStoreConfig db = testdb::NewConfig(GetParam(), "killed");
    const std::string folder = NewTestFolder("killed");
    std::vector<TClientModel> models(clients);
    for (int c = 0; c < clients; ++c) models[c].User = "k" + std::to_string(c);
    for (int round = 0; round <= kills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool last = round == kills;
        TAppServerProcess server(folder, db, "",
                                 last || runnerEveryRound ? "[Job Runner]\r\nLeaseSeconds=5\r\nPollSeconds=1\r\n"
                                                          : "");
        ASSERT_TRUE(server.Start()) << server.Output();
        // Kill after a random count of answers, or let the last round run to its end.
        const int killAfter = 10 + static_cast<int>(random() % 80);
        TProgress progress;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c, s = random()] {
                std::mt19937 own(s);
                const bool whole = RunClient(server.Port(), models[c], own, last ? 10 : 1000, progress);
                if (last) {
                    EXPECT_TRUE(whole) << models[c].User;
                }
                progress.Add(progress.Ended);
            });
        if (!last) {
            progress.WaitFor(killAfter, clients);
            server.Kill();
        }
        for (auto& t : threads) t.join();
        auto store = TStore::Open(db);
        if (last) {
            // The last server's runner takes every job still waiting, the ones stored before the
            // kills as well; a run a killed runner left is taken again once its lease lapses.
            EXPECT_TRUE(WaitUntilSettled(*store, runnerEveryRound, 60000));
            EXPECT_EQ(server.Stop(), 0);
            EXPECT_TRUE(Rows(*store, "SELECT job_no FROM runs GROUP BY job_no HAVING COUNT(*) > 1").empty());
            EXPECT_TRUE(Rows(*store,
                             "SELECT j.job_no FROM jobs j WHERE NOT EXISTS (SELECT 1 FROM runs r WHERE "
                             "r.job_no = j.job_no AND r.status IN ('done', 'failed', 'running'))")
                            .empty());
        }
        CheckStore(*store, models);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoadTest, ::testing::Values(TKind::SQLite, TKind::PostgreSQL),
                         [](const auto& info) { return testdb::KindName(info.param); });

// Reads until the server closes the connection; false when it is still open after timeoutMs.
bool ClosedByServer(int fd, int timeoutMs) {
    const long long deadline = DeadlineAfter(timeoutMs);
    char buf[4096];
    for (;;) {
        const long long left = deadline - DeadlineAfter(0);
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
}

void SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<size_t>(n);
    }
}

// Clients that send nothing, half a hello or half a call hold their places only until the
// time-outs of the daemon's settings; the places then serve others.
TEST(LoadFaultTest, SilentAndHalfFrameClientsAreClosedAndTheirPlacesFreed) {
    TAppServerProcess server(NewTestFolder("silent"), testdb::SQLiteConfig("silent"),
                             "MaxConnections=3\r\nHelloTimeout=300\r\nFrameTimeout=300\r\n");
    ASSERT_TRUE(server.Start()) << server.Output();
    const std::string hello = EncodeHello({ReportCounterProgID, ""});
    const std::string call = EncodeCall("Request", TInvokeKind::Method, {ReportJob()});
    const std::string helloFrame = EncodeFrameHeader(TFrameType::Hello, hello.size()) + hello;
    const std::string callFrame = EncodeFrameHeader(TFrameType::Call, call.size()) + call;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"nothing", ""},
        {"half a frame header", helloFrame.substr(0, FrameHeaderSize / 2)},
        {"half a hello", helloFrame.substr(0, helloFrame.size() / 2)},
        {"a hello and half a call", helloFrame + callFrame.substr(0, callFrame.size() / 2)},
    };
    std::vector<int> fds;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const int fd = ConnectTcp("127.0.0.1", server.Port(), 10000);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        SendAll(fd, bytes);
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        EXPECT_TRUE(ClosedByServer(fds[i], 20000)) << cases[i].first;
        close(fds[i]);
    }
    // The places are free again: three clients at once are served. A place leaves the server's
    // count a moment after its socket closed, and a loaded machine may take longer than this
    // server's short hello time-out to send a hello: each client tries again for a while.
    auto connectSoon = [&] {
        const long long deadline = DeadlineAfter(20000);
        for (;;) {
            try {
                return Connect(server.Port());
            } catch (const ESocketConnectionError&) {
                if (DeadlineAfter(0) >= deadline) throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    std::vector<std::unique_ptr<TSocketConnection>> conns;
    for (int i = 0; i < 3; ++i) {
        conns.push_back(connectSoon());
        EXPECT_EQ(OleCall(conns.back()->AppServer(), "Request", {ReportJob()}).AsString().size(), 14u);
    }
    conns.clear();
    EXPECT_EQ(server.Stop(), 0);
}

// Another program holds the database longer than the busy time-out: each call answers an error
// saying so in bounded time, nothing is stored, and the server serves again once it is released.
TEST_P(LoadTest, ADatabaseLockedLongerThanTheBusyTimeOutAnswersErrorsAndThenServesAgain) {
    const TStoreConfig db = testdb::NewConfig(GetParam(), "lockd");
    TAppServerProcess server(NewTestFolder("lockd"), db, "BusyTimeout=200\r\n");
    ASSERT_TRUE(server.Start()) << server.Output();
    auto conn = Connect(server.Port());
    Variant app = conn->AppServer();
    ASSERT_EQ(OleCall(app, "Request", {ReportJob(u"before")}).AsString().size(), 14u);
    auto other = TStore::Open(db);
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread holder([&] {
        other->Run([&](TStoreSession& s) {
            s.Exec(GetParam() == TKind::SQLite ? "BEGIN IMMEDIATE" : "BEGIN");
            if (GetParam() == TKind::PostgreSQL) {
                s.Exec("LOCK TABLE jobs IN ACCESS EXCLUSIVE MODE");
                s.Exec("LOCK TABLE condition_schemes IN ACCESS EXCLUSIVE MODE");
            }
            std::unique_lock<std::mutex> guard(lock);
            held = true;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
            s.Exec("ROLLBACK");
        });
    });
    // Released and joined also when a call below raises.
    auto releaseHolder = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            release = true;
            changed.notify_all();
        }
        if (holder.joinable()) holder.join();
    };
    struct TAtExit {
        std::function<void()> Run;
        ~TAtExit() { Run(); }
    } atExit{releaseHolder};
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return held; });
    }
    conn->SetCallTimeout(10000);
    EXPECT_EQ(OleCall(app, "Request", {ReportJob(u"during")}).AsString(), "ERROR");
    EXPECT_NE(OleGet(app, "ErrorDescript").AsString().find("locked"), std::string::npos)
        << OleGet(app, "ErrorDescript").AsString();
    Variant record = SchemeRecord("u01", "甲", "v\r\n", false);
    EXPECT_NE(OleCall(app, "InsertConTable", {Variant::ByRef(record)}).AsString().find("locked"), std::string::npos);
    releaseHolder();
    EXPECT_EQ(OleCall(app, "InsertConTable", {Variant::ByRef(record)}).AsString(), "");
    EXPECT_EQ(OleCall(app, "Request", {ReportJob(u"after")}).AsString().size(), 14u);
    conn.reset();
    EXPECT_EQ(server.Stop(), 0);
    auto store = TStore::Open(db);
    EXPECT_EQ(Rows(*store, "SELECT ext_name FROM jobs ORDER BY ext_name").size(), 2u);
    EXPECT_TRUE(Rows(*store, "SELECT job_no FROM jobs WHERE ext_name = 'during'").empty());
    EXPECT_EQ(Rows(*store, "SELECT COUNT(*) FROM condition_schemes")[0][0].AsInteger(), 1);
}

} // namespace
