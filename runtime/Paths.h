#pragma once
// Folders as the configuration writes them, made usable here.
#include "platform/rtl/Types.h"

// The registry key of the background job service's installation.
inline constexpr const char* SchedraKey = "Software\\KRV\\Schedra";

// Backslashes become slashes (whole characters of the ANSI code page only).
AnsiString NativePath(const AnsiString& path);
// folder (as configured) + name, with one delimiter between them.
AnsiString JoinPath(const AnsiString& folder, const AnsiString& name);
// A folder with a drive ("D:"), a share ("\\server") or a leading "/" as it is; one starting with
// "\" below base without that "\"; any other below base. The result uses slashes.
AnsiString ExpandToBase(const AnsiString& folder, const AnsiString& base);
