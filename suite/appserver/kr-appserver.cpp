// kr-appserver: serves ReportCounterS.dmReportCounter over TCP, one object per connection.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/midas/MidasServer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "runtime/AlertLog.h"
#include "runtime/IniFiles.h"
#include "runtime/SchedraIni.h"
#include "runtime/SqlPassword.h"
#include "suite/appserver/dmReportCounter.h"
#include "suite/appserver/runner/JobRunner.h"

namespace {

// Printed to stdout for --help and to stderr after an unknown argument. The limits and timeouts in
// parentheses repeat the fallbacks main passes when it reads those settings, so change both
// together.
const char* const Usage =
    "usage: kr-appserver [--config REGISTRY-FILE] [--check [--demo-rows]]\n"
    "Serves the application server object ReportCounterS.dmReportCounter over TCP.\n"
    "\n"
    "  --config FILE  the installation's registry file (regedit format) instead of the one\n"
    "                 KRV_REGISTRY or the default places name; its Software\\KRV\\Schedra\n"
    "                 ServerPath holds SchedraS.ini\n"
    "  --check        open the suite database (creating or upgrading its tables) and exit\n"
    "  --demo-rows    with --check: also add the demo rows of a new database\n"
    "  --help         this text\n"
    "\n"
    "SchedraS.ini, section [DBPasswordCtrl]:\n"
    "  ServerPort      the port (211; 0 takes any free port and prints it)\n"
    "  ComputerName    the address to listen on (empty: the loopback address 127.0.0.1)\n"
    "  SharedToken     the token a client must send, stored as krencode writes it; required\n"
    "                  when the address is not a loopback one\n"
    "  MaxConnections  connections served at once (64)\n"
    "  MaxFrameSize    largest frame in MiB (64)\n"
    "  HelloTimeout    milliseconds a new connection has to send its hello (10000)\n"
    "  FrameTimeout    milliseconds from the first byte of a frame to its last (60000)\n"
    "  BusyTimeout     milliseconds a call waits for the database another program holds (10000)\n"
    "Section [DBE Setting] names the suite database (MainDBType SQLITE or POSTGRESQL).\n"
    "Section [Job Runner]: the job runner started with the server (Enabled=0: none), its\n"
    "  OutputFolder, SpoolFolder, Printer, PrintCommand, SmsCommand, MailCommand,\n"
    "  LeaseSeconds and PollSeconds.\n"
    "SIGTERM or SIGINT stops the server after the calls in progress have been answered.\n";

void Log(const AnsiString& text) {
    WriteAlertLog("AppServer", text, 'D');
}

bool IsLoopback(const AnsiString& address) {
    const AnsiString a = LowerCase(Trim(address));
    return a.empty() || a == "localhost" || a == "::1" || a.starts_with("127.");
}

// Reports on stderr for whoever started the program and in the alert log, and answers 1 so that
// main can return the call itself as its exit code.
int Fail(const AnsiString& text) {
    std::fprintf(stderr, "kr-appserver: %s\n", text.c_str());
    Log("kr-appserver: " + text);
    return 1;
}

} // namespace

// Exit codes: 0 after --help, --check or a normal stop, 1 through Fail, 2 for an unknown argument.
// The listening settings are checked before the runner starts, so a wrong one ends the program
// before a job is run.
int main(int argc, char** argv) {
    bool check = false, demo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--config" && i + 1 < argc) {
            // Set before TSchedraIniS is constructed below, which finds the registry file through
            // it. A --config without a value as the last argument falls through to the
            // unknown-argument branch.
            setenv("KRV_REGISTRY", argv[++i], 1);
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--demo-rows") {
            demo = true;
        } else {
            std::fprintf(stderr, "kr-appserver: unknown argument \"%s\"\n%s", arg.c_str(), Usage);
            return 2;
        }
    }

    // Signals go to the main thread only: block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // New threads inherit this mask, so a stop signal stays pending until sigwait at the end of
    // main takes it; unblocked, it would kill the process without the orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed must fail with an error in that call, not end
    // the whole server.
    signal(SIGPIPE, SIG_IGN);

    const TSchedraIniS ini;
    if (ini.ServerPath().empty())
        return Fail("the registry names no server installation (Software\\KRV\\Schedra ServerPath)");
    const TIniFile file(ini.IniFileName());
    std::shared_ptr<TStore> store;
    unsigned codePage = static_cast<unsigned>(StrToIntDef(ini.DBCodePage(), 936));
    try {
        TStoreConfig config = TStoreConfig::FromServerIni(ini);
        config.DemoRows = demo;
        config.BusyTimeoutMs = std::max(0, file.ReadInteger("DBPasswordCtrl", "BusyTimeout", 10000));
        store = TStore::Open(config);
    } catch (const Exception& e) {
        return Fail(e.Message());
    }
    // The check ends here, once the store is open: the listening and job runner settings below are
    // not looked at.
    if (check) {
        std::printf("kr-appserver: the suite database is ready\n");
        return 0;
    }

    TMidasServerOptions options;
    const AnsiString address = Trim(VarToStr(ini.DBSettings().At({2, 0})));
    options.Address = address.empty() ? AnsiString("127.0.0.1") : address;
    options.Port = ini.DBSettings().At({2, 1}).AsInteger();
    options.MaxConnections = file.ReadInteger("DBPasswordCtrl", "MaxConnections", 64);
    // MiB to bytes: 64 << 20 is 67108864. The setting 0 gives 0 bytes and fails the 65536-byte
    // minimum below.
    options.MaxFrameSize = static_cast<std::size_t>(file.ReadInteger("DBPasswordCtrl", "MaxFrameSize", 64)) << 20;
    options.HelloTimeoutMs = file.ReadInteger("DBPasswordCtrl", "HelloTimeout", 10000);
    options.FrameTimeoutMs = file.ReadInteger("DBPasswordCtrl", "FrameTimeout", 60000);
    const AnsiString token = Trim(file.ReadString("DBPasswordCtrl", "SharedToken", ""));
    // The decoder's report on a malformed value would quote part of the secret in the log.
    if (!IsEncodedText(token)) return Fail("[DBPasswordCtrl] SharedToken is not written with krencode");
    if (!token.empty()) options.Token = DecodeSQLSa(token);
    if (options.Port < 0 || options.Port > 65535) return Fail("[DBPasswordCtrl] ServerPort is not a port");
    if (options.HelloTimeoutMs < 1 || options.FrameTimeoutMs < 1)
        return Fail("[DBPasswordCtrl] HelloTimeout and FrameTimeout must be at least 1 (milliseconds)");
    if (options.MaxConnections < 1) return Fail("[DBPasswordCtrl] MaxConnections must be at least 1");
    if (options.MaxFrameSize < (1u << 16)) return Fail("[DBPasswordCtrl] MaxFrameSize must be at least 1 (MiB)");
    if (!IsLoopback(options.Address) && options.Token.empty())
        return Fail("the address " + options.Address +
                    " is not a loopback one and needs a shared token: set [DBPasswordCtrl] SharedToken "
                    "(written with krencode)");

    // The job runner, on a thread of its own; each stored job wakes it.
    std::unique_ptr<TJobRunnerThread> runner;
    // StartJobRunner opens a store of its own from the same configuration, so the runner's thread
    // and the clients' objects do not share a TStore. A failure here ends the program before it
    // listens.
    try {
        const TRunnerSettings settings = TRunnerSettings::FromServerIni(ini);
        if (settings.Enabled) runner = StartJobRunner(TStoreConfig::FromServerIni(ini), settings);
    } catch (const Exception& e) {
        return Fail("cannot start the job runner: " + e.Message());
    }
    Log(runner ? "kr-appserver: the job runner is started" : "kr-appserver: no job runner ([Job Runner] Enabled=0)");

    // No call reaches an object after server.Stop(), so the objects may wake the runner by pointer.
    TJobRunnerThread* const wake = runner.get();
    // Answers the object for a client that names this server, in any letter case. Each call makes
    // a new object, so ErrorDescript and the LoadTable key stay with one client, while the
    // captured shared_ptr gives the objects the same store.
    TMidasServer server(options, [store, codePage, wake](const AnsiString& serverName) -> Variant {
        if (!SameText(serverName, ReportCounterProgID))
            throw Exception("This server serves " + AnsiString(ReportCounterProgID) + ", not " + serverName);
        auto* object = new TdmReportCounter(store, codePage);
        object->SetProgID(ReportCounterProgID);
        if (wake) object->SetOnSubmitted([wake] { wake->Wake(); });
        return Variant(static_cast<IDispatch*>(object));
    });
    server.SetOnLog([](const AnsiString& line) { Log(line); });
    try {
        server.Start();
    } catch (const Exception& e) {
        return Fail("cannot listen on " + options.Address + ":" + std::to_string(options.Port) + ": " + e.Message());
    }
    // Asks the server and not the options: with port 0 the system picks a free one, known only
    // after Start.
    const AnsiString where = options.Address + ":" + std::to_string(server.Port());
    Log("kr-appserver: listening on " + where);
    std::printf("kr-appserver: listening on %s\n", where.c_str());
    // Stdout to a pipe or file is fully buffered; without the flush a program waiting to read the
    // port could get nothing until the server exits.
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    Log("kr-appserver: stopping (" + AnsiString(strsignal(sig)) + ")");
    // Stop comes before runner.reset(): the objects hold the runner as a bare pointer, and a call
    // still in progress could otherwise wake a runner already destroyed.
    server.Stop();
    // After the calls in progress: the runner ends the run in hand, then stops.
    runner.reset();
    Log("kr-appserver: stopped");
    return 0;
}
