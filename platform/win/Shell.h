#pragma once
// Shell verbs on files and addresses.
#include "platform/rtl/Types.h"

// ShellExecute results at or below 32 are failures, with the Windows values.
enum : int {
    SE_ERR_FNF = 2,
    SE_ERR_PNF = 3,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_NOASSOC = 31,
};

// Shows the file's properties; the widget set installs it. Returns as ShellExecute does.
using TShellPropertiesHook = int (*)(const AnsiString& file);
void SetShellPropertiesHook(TShellPropertiesHook hook);

// "open" (or no operation) starts the opener, xdg-open or the program the environment variable
// KRV_OPENER names, with file as its single argument and directory as its working folder; it is
// not waited for. "properties" goes to the properties hook (SE_ERR_NOASSOC without one), any other
// verb gives SE_ERR_NOASSOC. parameters are not used: they belong to programs, not documents.
// Returns a value above 32 once the opener has started.
int ShellExecute(const AnsiString& operation, const AnsiString& file, const AnsiString& parameters,
                 const AnsiString& directory);
