/*
 * Hands store tests an unused database: a path for a SQLite file, or a new database on a
 * PostgreSQL server that belongs to this process. The first PostgreSQL request constructs the
 * server through TPostgresServer::Get, which finds the binaries, runs initdb and starts pg_ctl;
 * NewDatabase then connects as the super-user and creates one database per call. Stop shuts the
 * server down and deletes its folder, after a failed initdb or start as well as at program exit.
 */
#include "tests/suite/store/TestDatabases.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace testdb {

namespace fs = std::filesystem;

namespace {

std::string ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : fs::temp_directory_path().string();
}

// Waits for the program and returns its exit code, or -1 when it could not be spawned or was
// killed by a signal, so only 0 means success. Its standard output is dropped, while standard
// error stays that of the tests.
int RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // posix_spawnp searches PATH, which runuser needs; the PostgreSQL tools are given with their
    // full path.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname reads the choice back.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        throw std::runtime_error("no free loopback port");
    }
    const int port = ntohs(a.sin_port);
    close(fd);
    return port;
}

std::string FindPostgresBin() {
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    // With ec, a missing folder gives an empty loop instead of an exception, and the caller sees
    // an empty string.
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        // Versions compare as numbers: 16 beats 9, though as text "9" would sort last.
        const int v = std::atoi(e.path().filename().c_str());
        if (v > bestVersion && fs::exists(e.path() / "bin" / "initdb")) {
            bestVersion = v;
            best = (e.path() / "bin").string();
        }
    }
    return best;
}

} // namespace

std::string NewSQLiteFile(const std::string& stem) {
    static std::atomic<int> counter{0};
    const std::string path = ScratchFolder() + "/" + stem + "-" + std::to_string(getpid()) + "-" +
                             std::to_string(++counter) + ".db";
    // An earlier process with the same pid may have left a database or its side files under this
    // name. No new file is made here.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
    return path;
}

TStoreConfig SQLiteConfig(const std::string& stem) {
    TStoreConfig c;
    c.Kind = TStoreKind::SQLite;
    c.Database = NewSQLiteFile(stem);
    return c;
}

TPostgresServer& TPostgresServer::Get() {
    static TPostgresServer server;
    return server;
}

TPostgresServer::TPostgresServer() {
    FBin = FindPostgresBin();
    if (FBin.empty())
        throw std::runtime_error("PostgreSQL is not installed (Debian package postgresql): "
                                 "run scripts/install-deps.sh");
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (!getpwnam("postgres")) throw std::runtime_error("PostgreSQL runs as the user postgres, which does not exist");
        prefix = {"runuser", "-u", "postgres", "--"};
        FAsPostgres = true;
    }
    char pattern[] = "/tmp/krpg-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for PostgreSQL");
    FFolder = pattern;
    // mkdtemp opens the folder to its owner alone, so postgres must own it to write there.
    if (FAsPostgres) {
        const passwd* pw = getpwnam("postgres");
        if (chown(FFolder.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("cannot give the folder to postgres");
    }
    FUser = "krtest";
    const std::string data = FFolder + "/data";
    auto run = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), prefix.begin(), prefix.end());
        return RunProgram(argv);
    };
    if (run({FBin + "/initdb", "-D", data, "-U", FUser, "-A", "trust", "-E", "UTF8", "--no-locale", "--no-sync"}) != 0) {
        // The destructor does not run for a constructor that throws, so the cleanup is called by
        // hand.
        Stop();
        throw std::runtime_error("initdb failed");
    }
    // FreePort has released the port before PostgreSQL binds it, so another process can take it in
    // between; each attempt picks a new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        FPort = FreePort();
        const std::string options = "-p " + std::to_string(FPort) + " -k " + FFolder +
                                    " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=60";
        if (run({FBin + "/pg_ctl", "-D", data, "-l", FFolder + "/log", "-w", "-t", "60", "-o", options, "start"}) == 0)
            return;
    }
    // The log lies in the folder that Stop deletes, so it is read first; the '\0' delimiter takes
    // its whole text in one call.
    std::string log;
    std::ifstream in(FFolder + "/log");
    std::getline(in, log, '\0');
    Stop();
    throw std::runtime_error("PostgreSQL did not start: " + log);
}

TPostgresServer::~TPostgresServer() {
    Stop();
}

void TPostgresServer::Stop() noexcept {
    // Stop clears the folder name at its end, which makes a second call do nothing.
    if (FFolder.empty()) return;
    std::vector<std::string> argv;
    if (FAsPostgres) argv = {"runuser", "-u", "postgres", "--"};
    argv.insert(argv.end(), {FBin + "/pg_ctl", "-D", FFolder + "/data", "-m", "immediate", "-w", "stop"});
    if (fs::exists(FFolder + "/data/postmaster.pid")) RunProgram(argv);
    std::error_code ec;
    fs::remove_all(FFolder, ec);
    FFolder.clear();
}

TStoreConfig TPostgresServer::NewDatabase(const std::string& stem) {
    TStoreConfig admin;
    admin.Kind = TStoreKind::PostgreSQL;
    admin.Host = "127.0.0.1";
    admin.Port = FPort;
    admin.User = FUser;
    admin.Database = "postgres";
    std::string name = stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++FDatabases);
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    {
        auto store = TStore::Open(admin, {});
        store->Run([&](TStoreSession& s) { s.Exec("CREATE DATABASE " + name); });
    }
    TStoreConfig c = admin;
    c.Database = name;
    return c;
}

std::string KindName(TKind kind) {
    return kind == TKind::SQLite ? "SQLite" : "PostgreSQL";
}

TStoreConfig NewConfig(TKind kind, const std::string& stem) {
    // SQLite tests never reach Get, so they run without PostgreSQL installed.
    return kind == TKind::SQLite ? SQLiteConfig(stem) : TPostgresServer::Get().NewDatabase(stem);
}

} // namespace testdb
