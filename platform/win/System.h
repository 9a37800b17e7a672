#pragma once
// System information and the calling thread's last error, as the Windows calls report them.
// Names and paths are the system's bytes, handed over unchanged.
#include "platform/rtl/Types.h"

// Error codes of GetLastError, with their Windows values.
enum : LongWord {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_BADDB = 1009,
};

LongWord GetLastError();
// The reason of the last failure in the system's words (the loader's message, the registry file's
// line); empty when only a code was set.
AnsiString GetLastErrorText();
void SetLastError(LongWord code, const AnsiString& text = AnsiString());

// The name of the effective user; false when the system has no entry for it.
bool GetUserName(AnsiString& name);
// The host name cut to 15 characters, as the computer name is on Windows.
bool GetComputerName(AnsiString& name);
// TMPDIR, else "/tmp", with a trailing "/".
AnsiString GetTempPath();
// The real path of an existing file or folder, keeping a trailing "/"; empty (ERROR_FILE_NOT_FOUND)
// when it does not exist.
AnsiString GetLongPathName(const AnsiString& path);

struct TOSVersionInfo {
    LongWord dwMajorVersion = 0;
    LongWord dwMinorVersion = 0;
    LongWord dwBuildNumber = 0;
};
// From the kernel release ("6.1.0-18-amd64" gives 6, 1, 0).
bool GetVersionEx(TOSVersionInfo& info);
// The leading numbers of a kernel release text; a missing or unreadable part is 0.
TOSVersionInfo ParseKernelRelease(const AnsiString& release);

// The program's arguments; ParamStr(0) is the program's full path, an index out of range gives "".
int ParamCount();
AnsiString ParamStr(int index);

// Milliseconds since the system started, wrapping as a 32-bit count.
LongWord GetTickCount();
