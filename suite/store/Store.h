#pragma once
// The suite database: one connection type over SQLite (the default) and PostgreSQL, with a schema
// made of named modules whose versioned steps are applied when the store opens.
//
// Values cross as Variants: a narrow text is read in the configured code page (the ANSI code page
// unless the configuration names another), a wide text as UTF-16,
// and both are stored as UTF-8; a text column comes back as a wide text (varOleStr), so nothing
// is lost on the way and AsString() gives the ANSI bytes. Integers come back as varInteger
// (varDouble beyond 32 bits), REAL columns as varDouble, NULL as Null. A date binds as the text
// "YYYY-MM-DD hh:nn:ss.zzz".
//
// Statements use ":name" place-holders, bound by position; values are never put into SQL text.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Variant.h"

class TSchedraIniS;

enum class TStoreKind { SQLite = 1, PostgreSQL = 2 };

// What went wrong, for callers that react differently: a locked or busy database (worth a
// retry), a full disk, a broken constraint (a key that exists), a schema the program does not
// know, a configuration that names no usable database, a text that cannot be stored.
enum class TStoreErrorKind { Other, Busy, Full, Constraint, Version, Config, Text, Connection };

class EStoreError : public Exception {
    KR_CLASS(EStoreError, Exception)
public:
    EStoreError(AnsiString message, TStoreErrorKind kind = TStoreErrorKind::Other)
        : Exception(std::move(message)), FKind(kind) {}
    TStoreErrorKind Kind() const { return FKind; }

private:
    TStoreErrorKind FKind;
};

struct TStoreConfig {
    TStoreKind Kind = TStoreKind::SQLite;
    AnsiString Database;      // SQLite: the file; PostgreSQL: the database name
    AnsiString Host;          // PostgreSQL: a host name, an address or a socket folder
    int Port = 0;             // PostgreSQL: 0 for the default
    AnsiString User;
    AnsiString Password;
    int BusyTimeoutMs = 10000; // how long a statement waits for a lock another program holds
    int ConnectTimeoutS = 10;  // PostgreSQL
    bool DemoRows = false;     // also apply the modules' demo rows
    unsigned CodePage = 0;     // of the narrow texts bound (0: the ANSI code page)

    // From the server configuration: "MainDBType" "SQLITE" with "MainDBName" the file (relative
    // to the server's base path unless absolute), or "POSTGRESQL" with "MainServerName"
    // (host[:port]), "MainDBName", "MainUserName" and the decoded password. Any other type raises
    // EStoreError (kind Config) naming the setting.
    static TStoreConfig FromServerIni(const TSchedraIniS& ini);
};

// One step of a module's schema, in the dialect of each kind. A step holds one or more
// statements separated by ";" and is applied once, in order, inside the opening transaction.
struct TSchemaStep {
    const char* SQLite;
    const char* PostgreSQL;
};

// A named part of the schema. Version n of a module means its first n steps have been applied.
// DemoRows are applied once, after the steps, when the store opens with DemoRows set.
struct TSchemaModule {
    AnsiString Name;
    std::vector<TSchemaStep> Steps;
    std::vector<TSchemaStep> DemoRows;
};

// Modules the program knows; the stores it opens apply them in registration order. Safe to
// call from static initialisers (a folder's module registers itself through TSchemaRegistrar).
void RegisterSchemaModule(const TSchemaModule& module);
std::vector<TSchemaModule> RegisteredSchemaModules();
struct TSchemaRegistrar {
    explicit TSchemaRegistrar(const TSchemaModule& module) { RegisterSchemaModule(module); }
};

using TStoreRow = std::vector<Variant>;
using TStoreParams = std::vector<Variant>;

// Takes the cells of a query one by one, row after row, each as QueryNarrow would give it: for
// callers that pass many rows on without keeping them.
class TStoreCellSink {
public:
    virtual void Null() = 0;
    virtual void Integer(int value) = 0;
    virtual void Real(double value) = 0;
    virtual void Text(std::string_view narrow) = 0;
    virtual void Value(const Variant& value) = 0; // any of the above, or a date

protected:
    ~TStoreCellSink() = default;
};

// The connection while one caller holds it (inside TStore::Run). Not shared between threads.
class TStoreSession {
public:
    virtual ~TStoreSession() = default;
    virtual TStoreKind Kind() const = 0;
    // Runs one statement; answers the number of rows it changed.
    virtual int Exec(const AnsiString& sql, const TStoreParams& params = {}) = 0;
    virtual std::vector<TStoreRow> Query(const AnsiString& sql, const TStoreParams& params = {}) = 0;
    // As Query, with texts as narrow strings of codePage (a character it lacks becomes "?"), for
    // callers that hand rows on in a code page.
    virtual std::vector<TStoreRow> QueryNarrow(const AnsiString& sql, const TStoreParams& params, unsigned codePage) = 0;
    // As QueryNarrow, handing the cells to sink instead; answers the number of columns.
    virtual int QueryNarrowInto(const AnsiString& sql, const TStoreParams& params, unsigned codePage,
                                TStoreCellSink& sink);
    // Column names of the last query, as the database reports them.
    virtual std::vector<AnsiString> Columns() const = 0;
    // False when the connection to the server has been lost.
    virtual bool Connected() const = 0;
    // Connects again with the same settings; raises when that fails.
    virtual void Reconnect() = 0;
    // Statements separated by ";" (quotes and comments respected), without parameters.
    void Script(const AnsiString& sql);
    // Runs body inside a savepoint: a failure rolls back only what body did, then raises.
    void Savepoint(const std::function<void()>& body);

private:
    int FSavepoints = 0;
};

class TStore {
public:
    // Connects and brings the schema of modules (all registered ones by default) up to date in
    // one transaction. Raises EStoreError: kind Version when the database holds a module at a
    // version newer than the program knows, Connection when it cannot be reached.
    static std::unique_ptr<TStore> Open(const TStoreConfig& config);
    static std::unique_ptr<TStore> Open(const TStoreConfig& config, const std::vector<TSchemaModule>& modules);
    ~TStore();

    TStoreKind Kind() const { return FConfig.Kind; }
    const TStoreConfig& Config() const { return FConfig; }
    // The version of a module in the database (0: not there).
    int ModuleVersion(const AnsiString& module);

    // body runs with the connection to itself, inside one transaction that commits when body
    // returns and rolls back when it raises. On SQLite the transaction takes the write lock at
    // once, waiting for it while the busy time-out lasts. Callers from several threads take turns.
    template <class F> auto Transaction(F&& body) -> decltype(body(std::declval<TStoreSession&>()));
    // Without a transaction of its own (each statement commits by itself). A lost connection to
    // PostgreSQL fails the call that finds it and is made again for the next one.
    template <class F> auto Run(F&& body) -> decltype(body(std::declval<TStoreSession&>()));

    // Several callers' work committed together: each call waits until the transaction holding
    // its work has committed (or failed) and answers what its body answered. A body that raises
    // is rolled back alone (a savepoint) and its caller gets the exception; the others commit.
    Variant GroupCommit(const std::function<Variant(TStoreSession&)>& body);
    // Callers waiting for the next group's transaction, and the group transactions so far.
    int GroupWaiting();
    long long GroupTransactions();

private:
    explicit TStore(const TStoreConfig& config);
    void Begin(TStoreSession& s);
    void Commit(TStoreSession& s);
    void Rollback(TStoreSession& s) noexcept;
    // After a failure: a lost PostgreSQL connection is made again for the next caller.
    void Recover() noexcept;
    void ApplySchema(const std::vector<TSchemaModule>& modules);

    struct TGroup;
    TStoreConfig FConfig;
    std::unique_ptr<TStoreSession> FSession;
    std::recursive_mutex FLock;
    std::mutex FGroupLock;
    std::condition_variable FGroupDone;
    std::shared_ptr<TGroup> FPending; // the batch that the next leader commits
    bool FLeaderActive = false;
    long long FGroupTransactions = 0;
};

// Turns an error of the database library into EStoreError with its kind (call inside a catch).
[[noreturn]] void RaiseStoreError(const AnsiString& context);

template <class F> auto TStore::Transaction(F&& body) -> decltype(body(std::declval<TStoreSession&>())) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    TScopeFail recover([&] { Recover(); });
    Begin(*FSession);
    TScopeFail rollBack([&] { Rollback(*FSession); });
    if constexpr (std::is_void_v<decltype(body(*FSession))>) {
        body(*FSession);
        Commit(*FSession);
    } else {
        auto result = body(*FSession);
        Commit(*FSession);
        return result;
    }
}

template <class F> auto TStore::Run(F&& body) -> decltype(body(std::declval<TStoreSession&>())) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    TScopeFail recover([&] { Recover(); });
    return body(*FSession);
}

// The application server's tables (condition schemes, jobs, runs, notices, the runner lease,
// users' rights); always applied first.
const TSchemaModule& AppServerSchemaModule();

// A Variant tree (arrays of any dimension with their bounds, nested arrays, narrow and wide
// texts, numbers, dates, Booleans, Null, Empty) as text that reads back into the same tree.
// Objects cannot be kept; decoding damaged text raises EStoreError.
AnsiString EncodeVariantTree(const Variant& value);
Variant DecodeVariantTree(const AnsiString& text);
