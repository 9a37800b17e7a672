/*
 * Answers queries on the suite's SQLite file through a read-only connection, and picks the kind of
 * database from the server configuration. The program's own statements go from Prepare to Fetch
 * with bound texts. A statement from outside passes the lexical check, is compiled under an
 * authorizer that judges tables and functions as SQLite itself resolves them, and then runs under
 * a step budget. All calls share one handle, so the authorizer and the progress handler are put on
 * for one call and must come off before the next.
 */
#include "suite/manager/SuiteDb.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "runtime/IniFiles.h"
#include "runtime/SchedraIni.h"
#include "suite/manager/SqlCheck.h"
#include "suite/store/Store.h"

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Owns one prepared statement. A null one is fine, since sqlite3_finalize ignores it; a copy would
// finalize the same statement twice.
class TStatement {
public:
    explicit TStatement(sqlite3_stmt* statement) : FStatement(statement) {}
    ~TStatement() { sqlite3_finalize(FStatement); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* get() const { return FStatement; }

private:
    sqlite3_stmt* FStatement;
};

class TSqliteDb : public TSuiteDb {
public:
    TSqliteDb(const std::string& file, int busyMs) {
        // NOMUTEX leaves out the connection's own locking, so two threads must not use one object
        // at the same time.
        const int rc = sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still yields a handle that must be closed, and the message
            // belongs to it, so the text is copied first.
            const std::string reason = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
            sqlite3_close(FDb);
            FDb = nullptr;
            throw ESuiteDbError("Cannot open the suite database '" + file + "': " + reason);
        }
        sqlite3_busy_timeout(FDb, busyMs);
        sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // A file that is not a database, or not the suite's, or locked, fails here rather than at
        // the first call.
        TScopeFail close([&] {
            // The destructor does not run for an object whose constructor threw, so the handle has
            // to be closed here.
            sqlite3_close(FDb);
            FDb = nullptr;
        });
        // Yields no rows, yet compiling it makes SQLite read the schema and find column MG001 in
        // table ADMMG.
        Select("SELECT MG001 FROM ADMMG WHERE 1 = 0", {});
    }
    ~TSqliteDb() override { sqlite3_close(FDb); }

    TSuiteRows Select(const std::string& sql, const std::vector<std::string>& params) override {
        TStatement statement(Prepare(sql, nullptr));
        for (size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(statement.get(), static_cast<int>(i + 1), params[i].c_str(),
                              static_cast<int>(params[i].size()), SQLITE_TRANSIENT);
        return Fetch(statement.get(), SIZE_MAX);
    }

    TSuiteRows SelectRestricted(const std::string& sql, const std::set<std::string>& allowed,
                                size_t maxRows) override {
        if (const std::string why = CheckReadOnlySelect(sql, allowed, PlainSqlFunctions()); !why.empty())
            throw ESuiteDbError("Statement refused: " + why);
        TGuard guard{allowed, {}};
        // SQLite calls Authorize while it compiles, so the guard covers both prepares below. It
        // lives on this stack frame, hence the handler must be removed before the function leaves.
        sqlite3_set_authorizer(FDb, &Authorize, &guard);
        const char* tail = nullptr;
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
        TStatement statement(raw);
        std::string error = rc == SQLITE_OK ? std::string() : sqlite3_errmsg(FDb);
        if (rc == SQLITE_OK && !raw) error = "the statement is empty";
        if (error.empty() && tail && *tail) {
            // Whatever follows must be blanks, comments or lone semicolons.
            sqlite3_stmt* next = nullptr;
            // Blanks and comments compile to a null statement without error; a tail such as "
            // SELECT 2" leaves next non-null and is refused.
            const int nextRc = sqlite3_prepare_v2(FDb, tail, -1, &next, nullptr);
            sqlite3_finalize(next);
            if (nextRc != SQLITE_OK || next) error = "only one statement may be given";
        }
        sqlite3_set_authorizer(FDb, nullptr, nullptr);
        // The reason noted by Authorize says more than SQLite's general error for a denied
        // statement, so it wins.
        if (!guard.Refusal.empty()) error = guard.Refusal;
        if (error.empty() && !sqlite3_stmt_readonly(raw)) error = "only a statement that reads may be given";
        if (!error.empty()) throw ESuiteDbError("Statement refused: " + error);
        // A statement from outside gets a fixed amount of work, far beyond what a query over the
        // suite's small tables needs; then it is stopped.
        TWorkBudget budget{MaxStatementSteps / StepsPerCheck};
        // 100,000,000 steps at 10,000 per call give Left = 10,000. The 10,000th call brings it to
        // 0 and still passes; the next makes it -1, and the 1 from Spend makes sqlite3_step fail,
        // which Fetch turns into an exception.
        sqlite3_progress_handler(FDb, StepsPerCheck, &Spend, &budget);
        try {
            TSuiteRows rows = Fetch(raw, maxRows);
            sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
            return rows;
        } catch (const ESuiteDbError&) {
            sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
            // Left below zero tells a stop by Spend from other failures, which keep their own
            // message.
            if (budget.Left < 0) throw ESuiteDbError("Statement refused: it works too long");
            throw;
        }
    }

private:
    static constexpr int StepsPerCheck = 10000;
    static constexpr long long MaxStatementSteps = 100'000'000;

    struct TWorkBudget {
        long long Left;
    };

    static int Spend(void* data) {
        return --static_cast<TWorkBudget*>(data)->Left < 0 ? 1 : 0;
    }

    struct TGuard {
        const std::set<std::string>& Allowed;
        std::string Refusal;
    };

    // The meaning of a and b depends on the action: for SQLITE_READ a is the table, for
    // SQLITE_FUNCTION b is the function. An action without a case of its own falls to default and
    // is denied, so anything newly needed has to be added here.
    static int Authorize(void* data, int action, const char* a, const char* b, const char*, const char*) {
        auto& guard = *static_cast<TGuard*>(data);
        auto refuse = [&guard](const std::string& why) {
            if (guard.Refusal.empty()) guard.Refusal = why;
            return SQLITE_DENY;
        };
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            if (a && guard.Allowed.count(Upper(a))) return SQLITE_OK;
            return refuse("the table " + std::string(a ? a : "?") + " may not be read");
        case SQLITE_FUNCTION:
            if (b && PlainSqlFunctions().count(Upper(b))) return SQLITE_OK;
            return refuse("the function " + std::string(b ? b : "?") + " may not be called");
        case SQLITE_PRAGMA:
            return refuse("PRAGMA is not allowed");
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            return refuse("ATTACH and DETACH are not allowed");
        default:
            return refuse("only a SELECT may be given");
        }
    }

    sqlite3_stmt* Prepare(const std::string& sql, const char** tail) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &statement, tail) != SQLITE_OK)
            throw ESuiteDbError(std::string("Suite database: ") + sqlite3_errmsg(FDb));
        return statement;
    }

    // The row count is tested before each step: with maxRows 2 there is no third step and rc stays
    // SQLITE_ROW, which is why the error test after the loop counts only when fewer rows came
    // back. With maxRows 0 just the column names return.
    TSuiteRows Fetch(sqlite3_stmt* statement, size_t maxRows) {
        TSuiteRows rows;
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c)
            rows.Columns.emplace_back(sqlite3_column_name(statement, c));
        int rc = SQLITE_DONE;
        while (rows.Rows.size() < maxRows && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<TSuiteValue> row(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                TSuiteValue& v = row[static_cast<size_t>(c)];
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    continue;
                case SQLITE_INTEGER:
                    v.Kind = TSuiteValue::Integer;
                    v.IntValue = sqlite3_column_int64(statement, c);
                    break;
                case SQLITE_FLOAT:
                    v.Kind = TSuiteValue::Real;
                    v.RealValue = sqlite3_column_double(statement, c);
                    break;
                default:
                    v.Kind = TSuiteValue::Text;
                }
                // Read after the type and the number, because sqlite3_column_text may convert the
                // value in place. Blobs come here too, as Text.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                v.TextValue = text ? text : "";
            }
            rows.Rows.push_back(std::move(row));
        }
        if (rows.Rows.size() < maxRows && rc != SQLITE_DONE)
            throw ESuiteDbError(std::string("Suite database: ") + sqlite3_errmsg(FDb));
        return rows;
    }

    sqlite3* FDb = nullptr;
};

} // namespace

std::unique_ptr<TSuiteDb> TSuiteDb::OpenSqlite(const std::string& file, int busyMs) {
    return std::make_unique<TSqliteDb>(file, busyMs);
}

std::unique_ptr<TSuiteDb> TSuiteDb::OpenFromServerConfig() {
    TSchedraIniS config;
    if (!config.ErrorCode().empty() || config.ServerPath().empty())
        throw ESuiteDbError("The server configuration cannot be read (registry value ServerPath)");
    const AnsiString type = UpperCase(Trim(VarToStr(config.DBSettings().At({0, 3}))));
    AnsiString name = Trim(VarToStr(config.DBSettings().At({0, 4})));
    if (type == "POSTGRESQL") {
        try {
            return OpenStore(TStoreConfig::FromServerIni(config));
        } catch (const EStoreError& e) {
            throw ESuiteDbError(e.Message());
        }
    }
    if (type != "SQLITE")
        throw ESuiteDbError("SchedraS.ini: MainDBType '" + type + "' is not a suite database this manager opens");
    if (name.empty()) throw ESuiteDbError("SchedraS.ini: MainDBName names no database file");
    // Nothing is put between the parts, so ServerPath has to bring the slash: "/srv/" and
    // "suite.db" give "/srv/suite.db".
    if (name[0] != '/') name = config.ServerPath() + name;
    const TIniFile ini(config.IniFileName());
    // A negative BusyTimeout becomes 0, which means no waiting. SQLite expects file names in
    // UTF-8.
    return OpenSqlite(AnsiToUtf8(name), std::max(0, ini.ReadInteger("Manager", "BusyTimeout", 5000)));
}
