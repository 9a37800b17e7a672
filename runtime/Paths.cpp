#include "runtime/Paths.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

AnsiString NativePath(const AnsiString& path) {
    AnsiString result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

AnsiString JoinPath(const AnsiString& folder, const AnsiString& name) {
    return IncludeTrailingPathDelimiter(NativePath(folder)) + name;
}

AnsiString ExpandToBase(const AnsiString& folder, const AnsiString& base) {
    const bool drive = folder.size() >= 2 && folder[1] == ':';
    if (drive || folder.starts_with("\\\\") || folder.starts_with("/")) return NativePath(folder);
    if (folder.starts_with("\\")) return NativePath(base + folder.substr(1));
    return NativePath(base + folder);
}
