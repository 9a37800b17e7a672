#pragma once
// A kr-appserver of the test's own: an installation folder with its registry file and
// SchedraS.ini, the daemon started on a free port (ServerPort 0, the port read from its first
// line of output) and stopped when the object goes, also when the test failed.
#include <sys/types.h>

#include <string>

#include "suite/store/Store.h"

// A new empty folder below the test's scratch folder, unique within the program.
std::string NewTestFolder(const std::string& stem);

class TAppServerProcess {
public:
    // folder: created if needed, holds the installation; extraCtrl: more lines of the
    // [DBPasswordCtrl] section (a listening address, a token, limits); sections: more sections of
    // SchedraS.ini. Without a [Job Runner] section among them the server starts no job runner.
    TAppServerProcess(const std::string& folder, const TStoreConfig& db, const std::string& extraCtrl = "",
                      const std::string& sections = "");
    ~TAppServerProcess();

    // Starts the daemon and waits for it to listen; false when it exits first (its output is in
    // Output()).
    bool Start();
    // SIGTERM and wait; answers the exit status.
    int Stop();
    // SIGKILL and wait.
    void Kill();
    // Runs kr-appserver with the arguments after --config and waits; answers its exit status.
    int RunOnce(const std::string& args);

    int Port() const { return FPort; }
    pid_t Pid() const { return FPid; }
    const std::string& RegistryFile() const { return FRegistry; }
    const std::string& Output() const { return FOutput; }
    static std::string Program();

private:
    std::string FFolder;
    std::string FRegistry;
    std::string FOutput;
    pid_t FPid = -1;
    int FOut = -1;
    int FPort = 0;
};
