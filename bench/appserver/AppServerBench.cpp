// The application server against the database underneath it:
// - Request through kr-appserver on loopback from 16 clients at once, against a raw prepared
//   SQLite insert of the same rows, one transaction per row (goal: at least as many per second);
// - listing 10,000 schemes of one user through the provider "pvdConSave" on loopback, against a
//   raw SELECT of those rows (goal: at most twice the time).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/midas/SConnect.h"
#include "suite/appserver/dmReportCounter.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/appserver/JobSamples.h"

namespace {

// The folder is made once, by the static's initialiser on the first call, and later calls return
// the same path, so both rigs and the raw database share one folder. mkdtemp overwrites the six X
// characters in place, hence the writable string. An unset or empty TMPDIR falls back to /tmp, and
// a folder that cannot be made ends the program.
std::string Scratch() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/krbench-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

struct TFolderCleaner {
    ~TFolderCleaner() {
        std::error_code ec;
        std::filesystem::remove_all(Scratch(), ec);
    }
};

// Only fills in a configuration: "raw" gives raw.db in the scratch folder, and it is TStore::Open
// that works on the file. Each caller passes a name of its own, so the jobs of one benchmark do
// not end up in the tables of another.
TStoreConfig NewDb(const std::string& name) {
    TStoreConfig c;
    c.Database = Scratch() + "/" + name + ".db";
    return c;
}

// Host, port and server name have to be set before Open, which connects with them. The port comes
// from a server process that has already started.
std::unique_ptr<TSocketConnection> Connect(int port) {
    auto conn = std::make_unique<TSocketConnection>(nullptr);
    conn->SetHost("localhost");
    conn->SetPort(port);
    conn->SetServerName(ReportCounterProgID);
    conn->Open();
    return conn;
}

// ---- Request from 16 clients -----------------------------------------------------------------

constexpr int Clients = 16;
// One iteration is 16 × 25 = 400 requests, which spreads the cost of starting and joining the
// threads over many calls.
constexpr int PerClient = 25;

// The order of the members matters: Db is initialised before Server, which is built from it, and
// Connections, declared last, are destroyed before the server they talk to. The constructor opens
// the store before the server process starts on the same file, and asks for the port only after
// Start has succeeded.
struct TRequestRig {
    TStoreConfig Db = NewDb("requests");
    TAppServerProcess Server{Scratch() + "/requests", Db};
    std::vector<std::unique_ptr<TSocketConnection>> Connections;
    TRequestRig() {
        TStore::Open(Db);
        if (!Server.Start()) throw std::runtime_error("kr-appserver did not start: " + Server.Output());
        for (int i = 0; i < Clients; ++i) Connections.push_back(Connect(Server.Port()));
    }
};

void BM_RequestThroughKrAppServer16Clients(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles on an
    // iteration count. The server and the 16 connections are set up once, before the timed loop.
    static TRequestRig rig;
    const Variant job = samples::ReportJob(u"bench");
    for (auto _ : state) {
        std::vector<std::thread> threads;
        std::atomic<int> errors{0};
        for (int c = 0; c < Clients; ++c)
            threads.emplace_back([&, c] {
                // Each thread works on its own connection, so no two clients share a socket. The
                // index c is captured by value, since the loop variable changes while the threads
                // are already running.
                Variant app = rig.Connections[c]->AppServer();
                for (int i = 0; i < PerClient; ++i)
                    if (OleCall(app, "Request", {job}).AsString() == "ERROR") ++errors;
            });
        // All threads have to end before errors is read and goes out of scope, as they hold
        // references to it. The failure is then reported from the benchmark's own thread.
        for (auto& t : threads) t.join();
        if (errors) state.SkipWithError("a request failed");
    }
    // Counts single requests, 400 an iteration, so that the items per second compare directly with
    // the raw insert, which counts one row an iteration.
    state.SetItemsProcessed(state.iterations() * Clients * PerClient);
}
// Real time, because the benchmark's thread mostly waits in join while other threads and the
// server process work. Its own CPU time would make the rate look far too high.
BENCHMARK(BM_RequestThroughKrAppServer16Clients)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows as Request stores, one prepared insert and one transaction per row.
void BM_RawSQLiteInsertOneTransactionPerRow(benchmark::State& state) {
    // TStore::Open prepares the file first: the insert below needs a jobs table, and nothing else
    // here creates one.
    const TStoreConfig db = NewDb("raw");
    TStore::Open(db);
    sqlite3* h = nullptr;
    sqlite3_open(db.Database.c_str(), &h);
    // With synchronous=FULL in WAL mode SQLite syncs the log at each commit, so every row pays for
    // its own trip to the disk.
    sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO jobs (job_no, program_code, company_id, user_id, db_name, server_prog_id, "
                       "program_kind, mode, run_time, submitted_at, recipients, gen_kinds, ext_name, periodic, "
                       "description, computer_name, client_run, status, next_run) "
                       "VALUES (?, 'MERX52', 'C01', 'u01', 'DB01', 'MERX52S.Class1', 'R', 0, "
                       "'2024-05-06 08:30:00.000', '2024-05-06 08:30:00.000', '', 3, 'bench', 0, ?, '', 0, "
                       "'waiting', '2024-05-06 08:30:00.000')",
                       -1, &insert, nullptr);
    // Encoded once before the loop, so the raw side is timed without the cost of encoding the job.
    const std::string description = EncodeVariantTree(samples::ReportJob(u"bench"));
    // Static, so that numbering goes on when the library calls the function again on the same
    // database. The first number is 20240506 followed by 1000001, and a counter starting afresh
    // would repeat it.
    static long long n = 0;
    for (auto _ : state) {
        const std::string number = "20240506" + std::to_string(1000000 + ++n);
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        // The number lives for one iteration only, so SQLite is told to copy it. The description
        // outlives the statement and is bound without a copy.
        sqlite3_bind_text(insert, 1, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, description.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(h));
        sqlite3_reset(insert);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(h);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSQLiteInsertOneTransactionPerRow)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Listing 10,000 schemes ------------------------------------------------------------------

constexpr int Schemes = 10000;

// Server and Connection follow Db for the same reasons as in TRequestRig. The rows are stored
// before the server starts, in a single transaction, which spares 10,000 separate commits.
struct TListRig {
    TStoreConfig Db = NewDb("schemes");
    TAppServerProcess Server{Scratch() + "/schemes", Db};
    std::unique_ptr<TSocketConnection> Connection;
    TListRig() {
        auto store = TStore::Open(Db);
        store->Transaction([](TStoreSession& s) {
            for (int i = 0; i < Schemes; ++i)
                s.Exec("INSERT INTO condition_schemes (ncondition, creator, programme, scondition, vcondition, "
                       "create_date) VALUES (:n, 'u01', 'MERX52', 'sp01.style;edPrintDate.text;', :v, '20240506')",
                       {Variant("方案" + std::to_string(i)), Variant("sp_Range\x03" "A01\x03Z99\r\n20240506\r\n")});
        });
        if (!Server.Start()) throw std::runtime_error("kr-appserver did not start: " + Server.Output());
        Connection = Connect(Server.Port());
    }
};

// One rig serves the four listing benchmarks, so they read the same rows of the same file.
// Whichever runs first sets it up, ahead of its timed loop.
TListRig& ListRig() {
    static TListRig rig;
    return rig;
}

void BM_ListSchemesThroughProvider(benchmark::State& state) {
    TListRig& rig = ListRig();
    for (auto _ : state) {
        // LoadTable says whose schemes of which program are wanted, and must come before the data
        // set opens the provider. The key goes by reference and is therefore built anew each
        // round.
        Variant key = VarArrayOf({"u01", "MERX52"});
        OleCall(rig.Connection->AppServer(), "LoadTable", {Variant::ByRef(key)});
        TClientDataSet data(nullptr);
        data.SetRemoteServer(rig.Connection.get());
        data.SetProviderName(SchemeProviderName);
        data.Open();
        if (data.RecordCount() != Schemes) state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(data.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * Schemes);
}
BENCHMARK(BM_ListSchemesThroughProvider)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through an in-process object: what the wire adds is the difference.
void BM_ListSchemesInProcess(benchmark::State& state) {
    TListRig& rig = ListRig();
    TSocketConnection local(nullptr);
    // A second store on the rig's file, opened in this process. The connection is handed the
    // object itself instead of a host and port, so the loop can stay the same as in the socket
    // version.
    local.SetAppServer(Variant(static_cast<IDispatch*>(new TdmReportCounter(TStore::Open(rig.Db), 936))));
    for (auto _ : state) {
        Variant key = VarArrayOf({"u01", "MERX52"});
        OleCall(local.AppServer(), "LoadTable", {Variant::ByRef(key)});
        TClientDataSet data(nullptr);
        data.SetRemoteServer(&local);
        data.SetProviderName(SchemeProviderName);
        data.Open();
        if (data.RecordCount() != Schemes) state.SkipWithError("wrong number of rows");
    }
    state.SetItemsProcessed(state.iterations() * Schemes);
}
BENCHMARK(BM_ListSchemesInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The server's part of the listing over a socket: the packet written in wire form, without the
// socket and the client.
void BM_ListSchemesServerPart(benchmark::State& state) {
    TListRig& rig = ListRig();
    auto* object = new TdmReportCounter(TStore::Open(rig.Db), 936);
    // Holds a reference for the whole function, since the calls below go through the plain
    // pointer.
    const Variant holder(static_cast<IDispatch*>(object));
    // Selected once, outside the loop, so that only AS_GetRecords is timed.
    object->LoadTable(VarArrayOf({"u01", "MERX52"}));
    std::string bytes; // kept from call to call, as a connection keeps it
    for (auto _ : state) {
        std::vector<Variant> args = {SchemeProviderName};
        bytes.clear();
        if (!object->InvokeEncoded("AS_GetRecords", TInvokeKind::Method, args, bytes)) state.SkipWithError("no wire form");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * Schemes);
}
BENCHMARK(BM_ListSchemesServerPart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSelectOfTheSameSchemes(benchmark::State& state) {
    TListRig& rig = ListRig();
    sqlite3* h = nullptr;
    sqlite3_open(rig.Db.Database.c_str(), &h);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(h,
                       "SELECT ncondition, creator, programme, scondition, vcondition, create_date FROM "
                       "condition_schemes WHERE creator = ? AND programme = ? ORDER BY ncondition",
                       -1, &select, nullptr);
    for (auto _ : state) {
        // The rows are copied into strings of their own, so that the raw side too ends with the
        // whole list in memory.
        std::vector<std::vector<std::string>> rows;
        sqlite3_bind_text(select, 1, "u01", -1, SQLITE_STATIC);
        sqlite3_bind_text(select, 2, "MERX52", -1, SQLITE_STATIC);
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::vector<std::string> row;
            // The column's pointer is good only until the next step or reset, so the text is
            // copied at once. A NULL column would give a null pointer, which std::string cannot
            // take; TListRig fills all six columns.
            for (int c = 0; c < 6; ++c) row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, c)));
            rows.push_back(std::move(row));
        }
        // Without the reset SQLite would refuse the binds of the next iteration.
        sqlite3_reset(select);
        if (rows.size() != Schemes) state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(rows.data());
    }
    sqlite3_finalize(select);
    sqlite3_close(h);
    state.SetItemsProcessed(state.iterations() * Schemes);
}
BENCHMARK(BM_RawSelectOfTheSameSchemes)->Unit(benchmark::kMillisecond)->UseRealTime();

TFolderCleaner cleaner;

} // namespace
