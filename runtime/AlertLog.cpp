/*
 * Appends stamped lines to text files in a Log folder and finds the folder's base from the
 * registry, the temporary folder or the program's own folder. The public writers pick a base and a
 * file name, and AppendLine does the writing for all of them. They share one replaceable clock,
 * and a failed write comes back as false.
 */
#include "runtime/AlertLog.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"
#include "platform/win/Modules.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "runtime/Paths.h"

namespace {

// A function-local static is built on first use, so a call during static initialization elsewhere
// still finds it ready.
TLogClock& Clock() {
    static TLogClock clock;
    return clock;
}

TDateTime LogNow() {
    return Clock() ? Clock()() : Now();
}

// One write per line on a descriptor opened for appending, so that lines of writers appending
// at once never mix.
bool AppendLine(const AnsiString& folder, const AnsiString& fileName, const AnsiString& stamp,
                const AnsiString& text) {
    if (!DirectoryExists(folder) && !ForceDirectories(folder)) return false;
    const AnsiString line = "[" + stamp + "] " + text + "\r\n";
    const int fd = ::open((IncludeTrailingPathDelimiter(folder) + fileName).c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // close comes first in the condition, so the descriptor is released even after a failed write.
    return ::close(fd) == 0 && written;
}

AnsiString ProgramFolder() {
    return ExtractFilePath(GetModuleFileName(nullptr));
}

bool WriteAlertLogIn(const AnsiString& base, const AnsiString& name, const AnsiString& text, char period) {
    try {
        // One reading of the clock serves both the file name and the stamp, so a line written
        // around midnight lands in the file of its own day.
        const TDateTime now = LogNow();
        const char* pattern = period == 'M' ? "YYYYMM" : period == 'Y' ? "YYYY" : "YYYYMMDD";
        // In March 2024 with period 'M', name Job gives Alert_Job_202403.log and name Job.txt
        // gives Alert_Job.txt_202403.
        AnsiString fileName = "Alert_" + name + "_" + FormatDateTime(pattern, now);
        if (name.find('.') == AnsiString::npos) fileName += ".log";
        return AppendLine(JoinPath(base, "Log"), fileName, FormatDateTime("YYYY/MM/DD hh:nn:ss:zzz", now),
                          text);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void SetLogClock(TLogClock clock) {
    Clock() = std::move(clock);
}

AnsiString GetInstallPath() {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(SchedraKey)) return "";
        AnsiString path = registry.ReadString("ClientPath");
        // An empty ClientPath counts as absent.
        if (path.empty()) path = registry.ReadString("ServerPath");
        return path;
    } catch (const std::exception&) {
        return "";
    }
}

AnsiString GetLogBasePath() {
    try {
        AnsiString path = GetInstallPath();
        if (path.empty()) path = GetTempPath();
        if (!path.empty()) return path;
    } catch (const std::exception&) {
    }
    // Reached when both lookups gave nothing or one raised, so the result is never empty.
    return "/tmp/";
}

bool WriteAlertLog(const AnsiString& name, const AnsiString& text, char period) {
    AnsiString base = GetInstallPath();
    if (base.empty()) base = ProgramFolder();
    return WriteAlertLogIn(base, name, text, period);
}

bool WriteAppAlertLog(const AnsiString& name, const AnsiString& text, char period) {
    return WriteAlertLogIn(ProgramFolder(), name, text, period);
}

bool WriteGeneratorLog(const AnsiString& text) {
    try {
        const TDateTime now = LogNow();
        return AppendLine(JoinPath(GetLogBasePath(), "Log"),
                          "Alert_QuorlGenerator_" + FormatDateTime("YYYYMMDD", now) + ".log",
                          DateTimeToStr(now), text);
    } catch (const std::exception&) {
        return false;
    }
}

void ReportException(const Exception* error, const AnsiString& location,
                     const AnsiString& programmerMessage) {
    const AnsiString dashes(34, '-');
    // A blank location leaves one rule of 68 dashes; otherwise the text sits between two runs of
    // 34.
    WriteGeneratorLog(dashes + (Trim(location).empty() ? "" : " on " + location + " ") + dashes);
    if (error) {
        // No exception of this platform carries a database engine's error list or a Windows error
        // code: those forms have no source here.
        WriteGeneratorLog("讯息信息:");
        // EInOutError is singled out because its error code is logged too; any other exception is
        // written with its class name and message.
        if (const auto* io = dynamic_cast<const EInOutError*>(error))
            WriteGeneratorLog(
                Format("EInOutError Error %.2d: Code: %d, Message: %s", {1, io->ErrorCode(), io->Message()}));
        else
            WriteGeneratorLog(Format("Exception is %s\r\nMessage %.2d: ", {error->ClassName(), 1}) +
                              error->Message());
        WriteGeneratorLog(Format("ErrorMessage Count: %d", {1}));
    }
    if (!Trim(programmerMessage).empty()) WriteGeneratorLog("Programer Message: " + programmerMessage);
}
