#pragma once
// Databases for tests: a fresh SQLite file in the test's scratch folder, or a private PostgreSQL
// server started for the test program (initdb into a temporary folder, pg_ctl on a free port,
// its socket in that folder) and stopped when the program ends, also after a failed test.
// PostgreSQL refuses to run as root, so as root the server runs as the "postgres" user on a
// folder that user owns.
#include <memory>
#include <string>

#include "suite/store/Store.h"

namespace testdb {

// A new file name in the scratch folder, unique within the program.
std::string NewSQLiteFile(const std::string& stem);
TStoreConfig SQLiteConfig(const std::string& stem);

class TPostgresServer {
public:
    // The program's server, started on first use. Raises std::runtime_error when PostgreSQL is
    // not installed or does not start: the caller's test then fails saying so.
    static TPostgresServer& Get();
    ~TPostgresServer();

    int Port() const { return FPort; }
    const std::string& SocketFolder() const { return FFolder; }
    // A new empty database on the server, and a configuration that reaches it over TCP.
    TStoreConfig NewDatabase(const std::string& stem);

private:
    TPostgresServer();
    void Stop() noexcept;
    std::string FFolder;   // holds the data folder and the socket
    std::string FBin;      // folder of initdb, pg_ctl, psql
    std::string FUser;     // the database super-user name
    bool FAsPostgres = false;
    int FPort = 0;
    int FDatabases = 0;
};

// The kinds the store tests run on, for parameterised tests.
enum class TKind { SQLite, PostgreSQL };
std::string KindName(TKind kind);
TStoreConfig NewConfig(TKind kind, const std::string& stem);

} // namespace testdb
