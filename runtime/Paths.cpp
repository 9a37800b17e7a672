#include "runtime/Paths.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

AnsiString NativePath(const AnsiString& path) {
    // Whole characters only: the second byte of a double-byte character may be 0x5C (Big5 "功").
    return StringReplace(path, "\\", "/", rfReplaceAll);
}

AnsiString JoinPath(const AnsiString& folder, const AnsiString& name) {
    return IncludeTrailingPathDelimiter(NativePath(folder)) + name;
}

AnsiString ExpandToBase(const AnsiString& folder, const AnsiString& base) {
    const bool drive = IsDelimiter(":", folder, 2);
    if (drive || folder.starts_with("\\\\") || folder.starts_with("/")) return NativePath(folder);
    if (folder.starts_with("\\")) return NativePath(base + folder.substr(1));
    return NativePath(base + folder);
}
