/*
 * Gives a test its own kr-appserver: the constructor writes the registry file and SchedraS.ini,
 * then the daemon is either kept running with Start or run to its end with RunOnce. Start spawns
 * the program with its output on a pipe and reads the port from that text, so Port means something
 * only after Start has returned true. Stop and Kill both reap the child and reset FPid and FOut,
 * after which another call or the destructor does nothing. FOutput collects what Start read and is
 * overwritten by RunOnce.
 */
#include "tests/suite/appserver/AppServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

std::string Escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// A wait broken off by a signal is repeated. Death by a signal is reported the shell's way, so
// SIGKILL (9) gives 137 and cannot pass for exit status 0; -1 means the wait itself failed.
int WaitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// The process id separates programs running side by side and the counter separates calls within
// one, giving for example /tmp/krapp-4711-1. Process ids come round again, hence the removal of a
// leftover folder first.
std::string NewTestFolder(const std::string& stem) {
    static std::atomic<int> n{0};
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-" + std::to_string(getpid()) +
                               "-" + std::to_string(++n);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string TAppServerProcess::Program() {
    return std::string(KR_BINARY_DIR) + "/bin/kr-appserver";
}

TAppServerProcess::TAppServerProcess(const std::string& folder, const TStoreConfig& db, const std::string& extraCtrl,
                                     const std::string& sections)
    : FFolder(folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/srv");
    FRegistry = folder + "/registry.reg";
    std::ofstream(FRegistry) << "REGEDIT4\r\n\r\n"
                             << "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\r\n"
                             << "\"ACP\"=\"936\"\r\n\r\n"
                             << "[HKEY_LOCAL_MACHINE\\Software\\KRV\\Schedra]\r\n"
                             << "\"ServerPath\"=\"" << Escape(folder + "/srv/") << "\"\r\n";
    std::ofstream ini(folder + "/srv/SchedraS.ini");
    ini << "[DBE Setting]\r\n";
    if (db.Kind == TStoreKind::SQLite) {
        ini << "MainDBType=SQLITE\r\nMainDBName=" << db.Database << "\r\n";
    } else {
        ini << "MainDBType=POSTGRESQL\r\nMainServerName=" << db.Host << ":" << db.Port << "\r\nMainDBName="
            << db.Database << "\r\nMainUserName=" << db.User << "\r\n";
    }
    // extraCtrl follows directly on ServerPort, so its lines still belong to [DBPasswordCtrl];
    // sections must open with a header of its own.
    ini << "[DBPasswordCtrl]\r\nServerPort=0\r\n" << extraCtrl << "\r\n" << sections;
    if (sections.find("[Job Runner]") == std::string::npos) ini << "\r\n[Job Runner]\r\nEnabled=0\r\n";
}

TAppServerProcess::~TAppServerProcess() {
    if (FPid > 0) Kill();
}

bool TAppServerProcess::Start() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies on 1 and 2 lose the close-on-exec flag while the pipe's own descriptors keep it,
    // so the daemon holds the write end only as its output.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    const std::string program = Program();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--config"),
                    const_cast<char*>(FRegistry.c_str()), nullptr};
    const int rc = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end still open, read would never report the end of the output after
    // the daemon dies.
    close(pipeFds[1]);
    if (rc != 0) {
        FPid = -1;
        close(pipeFds[0]);
        return false;
    }
    FOut = pipeFds[0];
    // Wait for "listening on ADDRESS:PORT", or for the program to end.
    auto nowMs = [] {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
    };
    const long long deadline = nowMs() + 60000;
    while (nowMs() < deadline) {
        pollfd p{FOut, POLLIN, 0};
        const long long ms = deadline - nowMs();
        if (poll(&p, 1, static_cast<int>(ms > 0 ? ms : 0)) <= 0) continue;
        char buf[512];
        const ssize_t n = read(FOut, buf, sizeof buf);
        if (n <= 0) break;
        FOutput.append(buf, static_cast<size_t>(n));
        const auto at = FOutput.find("kr-appserver: listening on ");
        // A read may end in the middle of the line, so the port is taken only once its newline is
        // there.
        const auto end = at == std::string::npos ? std::string::npos : FOutput.find('\n', at);
        if (end != std::string::npos) {
            // The last colon before the newline is the one in front of the port; the program's
            // name brings an earlier one.
            const auto colon = FOutput.rfind(':', end);
            FPort = std::stoi(FOutput.substr(colon + 1, end - colon - 1));
            return true;
        }
    }
    Kill();
    return false;
}

int TAppServerProcess::Stop() {
    if (FPid <= 0) return -1;
    kill(FPid, SIGTERM);
    const int status = WaitExit(FPid);
    FPid = -1;
    if (FOut >= 0) close(FOut);
    FOut = -1;
    return status;
}

void TAppServerProcess::Kill() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    WaitExit(FPid);
    FPid = -1;
    if (FOut >= 0) close(FOut);
    FOut = -1;
}

int TAppServerProcess::RunOnce(const std::string& args) {
    const std::string command = "'" + Program() + "' --config '" + FRegistry + "' " + args + " >'" + FFolder +
                                "/once.out' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(FFolder + "/once.out");
    FOutput.assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
