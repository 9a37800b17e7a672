/*
 * Puts Windows-style module calls on top of the dynamic loader, turning its failures into
 * SetLastError with a null, false or empty result. A module handle is what dlopen returned, and
 * the calls here pass it back to the loader. File names come from the loader's link_map, reached
 * from a handle or from an address inside the module. LoadLibraryFrom uses the address form to
 * find its caller's folder.
 */
#include "platform/win/Modules.h"

#include <climits>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <unistd.h>

#include "platform/win/System.h"

namespace {

// Keeps the slash, so a name can be appended directly: "/opt/app/run" gives "/opt/app/". A path
// without a slash gives an empty folder, which LoadLibraryFrom skips.
AnsiString FolderOf(const AnsiString& path) {
    const size_t slash = path.rfind('/');
    return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}

AnsiString ProgramFileName() {
    char buffer[PATH_MAX];
    // readlink does not terminate the buffer, so the text is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? AnsiString(buffer, n) : AnsiString();
}

// The loader's name of a loaded object, absolute; the program's entry has an empty name.
AnsiString FileNameOf(const link_map* map) {
    if (!map->l_name || !*map->l_name) return ProgramFileName();
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(map->l_name, error);
    return error ? AnsiString(map->l_name) : AnsiString(path.lexically_normal());
}

bool IsFile(const AnsiString& path) {
    return access(path.c_str(), F_OK) == 0;
}

HMODULE Open(const AnsiString& file) {
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
    // exports from satisfying libraries loaded later.
    HMODULE module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        SetLastError(ERROR_MOD_NOT_FOUND, reason ? reason : file + ": cannot be loaded");
    }
    return module;
}

} // namespace

HMODULE LoadLibraryFrom(const AnsiString& name, const void* addressInCaller) {
    if (name.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND, "no library name");
        return nullptr;
    }
    if (name.find('/') != AnsiString::npos) return Open(name);
    for (const AnsiString& folder :
         {FolderOf(ProgramFileName()), FolderOf(GetModuleFileNameOf(addressInCaller))}) {
        const AnsiString candidate = folder + name;
        // Only existence is tested, so a file that is found but cannot be loaded ends the search
        // with a failure.
        if (!folder.empty() && IsFile(candidate)) return Open(candidate);
    }
    return Open(name);
}

void* GetProcAddress(HMODULE module, const AnsiString& name) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE, "no module");
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(module, name.c_str());
    // dlsym also searches the module's dependencies; an export of another object does not count.
    link_map* own = nullptr;
    // The loader keeps one link_map per loaded object, so equal pointers mean the symbol lies in
    // this very module.
    link_map* found = nullptr;
    Dl_info info{};
    const bool ownExport = symbol && dlinfo(module, RTLD_DI_LINKMAP, &own) == 0 &&
                           dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) &&
                           found == own;
    if (!ownExport) {
        SetLastError(ERROR_PROC_NOT_FOUND, name + ": no such export in " + GetModuleFileName(module));
        return nullptr;
    }
    return symbol;
}

bool FreeLibrary(HMODULE module) {
    if (!module || dlclose(module) != 0) {
        // dlerror is asked only after dlclose has failed; a null module never reached the loader,
        // so it gets the fixed text.
        const char* reason = module ? dlerror() : nullptr;
        SetLastError(ERROR_INVALID_HANDLE, reason ? reason : "no module");
        return false;
    }
    return true;
}

AnsiString GetModuleFileName(HMODULE module) {
    if (!module) return ProgramFileName();
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        SetLastError(ERROR_INVALID_HANDLE, "not a module handle");
        return AnsiString();
    }
    return FileNameOf(map);
}

AnsiString GetModuleFileNameOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    // Any address within the module's mapped range will do, not just the start of a function.
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
        SetLastError(ERROR_MOD_NOT_FOUND, "the address lies in no module");
        return AnsiString();
    }
    return FileNameOf(map);
}
