/*
 * Answers Windows-style system queries from POSIX calls and /proc. Some failing queries leave a
 * code and text in a record kept per thread, which GetLastError and GetLastErrorText read; success
 * does not clear it, so look at a call's own result first. ParamCount and ParamStr share one
 * argument list, read at first use and kept for the life of the process.
 */
#include "platform/win/System.h"

#include "platform/win/Modules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

struct LastError {
    LongWord Code = ERROR_SUCCESS;
    AnsiString Text;
};

LastError& ThreadLastError() {
    thread_local LastError error;
    return error;
}

// /proc/self/cmdline: the arguments, each ended by a zero byte.
std::vector<AnsiString> ReadCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const AnsiString all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<AnsiString> args;
    // Stepping past each zero byte keeps empty arguments: "a", zero, zero, "b", zero gives "a", ""
    // and "b", and the last zero adds no extra entry.
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == AnsiString::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

const std::vector<AnsiString>& CommandLine() {
    static const std::vector<AnsiString> args = ReadCommandLine();
    return args;
}

} // namespace

LongWord GetLastError() {
    return ThreadLastError().Code;
}
AnsiString GetLastErrorText() {
    return ThreadLastError().Text;
}

void SetLastError(LongWord code, const AnsiString& text) {
    ThreadLastError().Code = code;
    ThreadLastError().Text = text;
}

bool GetUserName(AnsiString& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A missing entry is reported as a zero result with found left null, so both are tested.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        SetLastError(ERROR_FILE_NOT_FOUND, "no user entry for the effective user id");
        return false;
    }
    // pw_name points into buffer, so the name must be copied out before returning.
    name = found->pw_name;
    return true;
}

bool GetComputerName(AnsiString& name) {
    // The zeroed extra byte, withheld from gethostname, keeps the name terminated even if it is
    // truncated.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER, "gethostname failed");
        return false;
    }
    name = AnsiString(buffer).substr(0, 15);
    return true;
}

AnsiString GetTempPath() {
    const char* dir = std::getenv("TMPDIR");
    AnsiString path = dir && *dir ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    return path;
}

AnsiString GetLongPathName(const AnsiString& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
        SetLastError(ERROR_FILE_NOT_FOUND, path);
        return AnsiString();
    }
    AnsiString result = real;
    std::free(real);
    // realpath drops a trailing slash, so "/tmp/" gets its own back; the root already ends in one.
    if (!path.empty() && path.back() == '/' && result.back() != '/') result += '/';
    return result;
}

// Reads up to three dotted numbers and stops at the first other character, leaving the remaining
// parts 0: "6.8.0-45" gives 6, 8, 0 and "5.10-x" gives 5, 10, 0.
TOSVersionInfo ParseKernelRelease(const AnsiString& release) {
    LongWord parts[3] = {0, 0, 0};
    size_t pos = 0;
    for (LongWord& part : parts) {
        if (pos >= release.size() || !std::isdigit(static_cast<unsigned char>(release[pos]))) break;
        unsigned long long value = 0;
        while (pos < release.size() && std::isdigit(static_cast<unsigned char>(release[pos]))) {
            // Clamping at each digit keeps the next multiplication within 64 bits, however long
            // the number is.
            value = std::min<unsigned long long>(value * 10 + (release[pos] - '0'), UINT32_MAX);
            ++pos;
        }
        part = static_cast<LongWord>(value);
        if (pos >= release.size() || release[pos] != '.') break;
        ++pos;
    }
    return {parts[0], parts[1], parts[2]};
}

bool GetVersionEx(TOSVersionInfo& info) {
    utsname name{};
    if (uname(&name) != 0) return false;
    info = ParseKernelRelease(name.release);
    return true;
}

int ParamCount() {
    // The program name is not counted; the test for an empty list avoids a result of -1.
    return CommandLine().empty() ? 0 : static_cast<int>(CommandLine().size()) - 1;
}

AnsiString ParamStr(int index) {
    if (index == 0) return GetModuleFileName(nullptr);
    if (index < 0 || index > ParamCount()) return AnsiString();
    return CommandLine()[index];
}

LongWord GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long ms = static_cast<unsigned long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // Keeps the low 32 bits, so the count starts again from 0 every 4294967296 ms, about 49.7
    // days.
    return static_cast<LongWord>(ms);
}
