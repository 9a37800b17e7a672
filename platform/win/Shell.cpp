/*
 * Turns a shell verb into the start of an opener program or a call to an installed hook.
 * ShellExecute normalizes the verb and picks the route; Open checks folder and target, spawns the
 * opener and hands its process id to a detached thread. The hook is held in an atomic, so it may
 * be installed while another thread executes a verb.
 */
#include "platform/win/Shell.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/win/System.h"

namespace {

constexpr int Started = 42; // any value above 32 means success

std::atomic<TShellPropertiesHook> PropertiesHook{nullptr};

// The colon must stand at index 2 or later, so "mailto:x" has a scheme while "c:/x" counts as a
// path and must exist.
bool HasScheme(const AnsiString& target) {
    const size_t colon = target.find(':');
    if (colon == AnsiString::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0])))
        return false;
    for (size_t i = 1; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(target[i])) && !std::strchr("+.-", target[i]))
            return false;
    return true;
}

bool IsFolder(const AnsiString& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Open(const AnsiString& file, const AnsiString& directory) {
    if (!directory.empty() && !IsFolder(directory)) return SE_ERR_PNF;
    // Needs a non-empty file, which ShellExecute ensures. The joined path serves only the
    // existence check: for "b.txt" in "/a" it tests "/a/b.txt", while the opener still receives
    // "b.txt".
    const AnsiString local = file.front() == '/' || directory.empty() ? file : directory + "/" + file;
    if (!HasScheme(file) && access(local.c_str(), F_OK) != 0) return SE_ERR_FNF;

    const char* named = std::getenv("KRV_OPENER");
    AnsiString opener = named && *named ? named : "xdg-open";
    // A target beginning with "-" would be taken for an option of the opener.
    AnsiString target = file.front() == '-' ? "./" + file : file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child only; this process keeps its own.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    char* argv[] = {opener.data(), target.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, opener.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND, opener + ": " + std::strerror(rc));
        return rc == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_NOASSOC;
    }
    // The opener may run as long as the program it starts; it is reaped without being waited for.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return Started;
}

} // namespace

void SetShellPropertiesHook(TShellPropertiesHook hook) {
    PropertiesHook.store(hook);
}

int ShellExecute(const AnsiString& operation, const AnsiString& file, const AnsiString& parameters,
                 const AnsiString& directory) {
    AnsiString verb = operation;
    for (char& c : verb)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (file.empty()) return SE_ERR_FNF;
    if (verb.empty() || verb == "open") return Open(file, directory);
    // Loaded once, so the test and the call see the same pointer even if the hook is replaced in
    // between.
    const TShellPropertiesHook hook = PropertiesHook.load();
    if (verb == "properties" && hook) return hook(file);
    return SE_ERR_NOASSOC;
}
