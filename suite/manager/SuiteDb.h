#pragma once
// The manager's connection to the suite database: read only, always. Texts come and go as
// UTF-8; the objects convert them into the database code page at their edge.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"

// A refused or failed statement; the message says why.
KR_EXCEPTION(ESuiteDbError, Exception)

struct TSuiteValue {
    enum TKind { Null, Integer, Real, Text } Kind = Null;
    long long IntValue = 0;
    double RealValue = 0;
    std::string TextValue; // UTF-8; for numbers, their text
};

struct TSuiteRows {
    std::vector<std::string> Columns; // as the statement names them
    std::vector<std::vector<TSuiteValue>> Rows;
};

struct TStoreConfig;

class TSuiteDb {
public:
    virtual ~TSuiteDb() = default;

    // SQLite: the file opened read only (it must exist); a locked database is waited for as long
    // as busyMs.
    static std::unique_ptr<TSuiteDb> OpenSqlite(const std::string& file, int busyMs = 5000);
    // PostgreSQL through suite/store: statements from outside in a read-only transaction.
    static std::unique_ptr<TSuiteDb> OpenStore(const TStoreConfig& config);
    // The database that SchedraS.ini names: MainDBType "SQLITE" with MainDBName (relative to the
    // server's base path unless absolute), or "POSTGRESQL" as suite/store reads it. Raises
    // ESuiteDbError naming what is missing. SQLite waits for a lock as long as
    // [Manager] BusyTimeout (milliseconds, default 5000).
    static std::unique_ptr<TSuiteDb> OpenFromServerConfig();

    // A statement of this program's own with bound text parameters.
    virtual TSuiteRows Select(const std::string& sql, const std::vector<std::string>& params) = 0;
    // A statement from outside: it must be exactly one read-only SELECT that reads only tables
    // of allowed (upper-case names) and calls only plain functions; anything else raises
    // ESuiteDbError and runs nothing. At most maxRows rows come back.
    virtual TSuiteRows SelectRestricted(const std::string& sql, const std::set<std::string>& allowed,
                                        size_t maxRows) = 0;
};
