#pragma once
// The suite host's command line.
#include <vector>

#include "platform/rtl/Variant.h"

struct THostOptions {
    AnsiString Library; // empty: MERX52C.dll in the host's own folder
    AnsiString User = "796";
    AnsiString Company = "KRV";
    AnsiString Db = "KRV";
    int HostWindow = 0;
    AnsiString Extra;
    bool SendExtra = true; // false sends four elements, without the extra one
    std::vector<AnsiString> Script{"show", "close"};
    bool Gui = false; // real windows; the script runs first, then the user has the window
    bool Help = false;
};

// False with a reason for an unknown option, a missing value, a bad number or an unknown action.
// Real windows are the default when a display is available; --gui and --headless choose.
bool ParseHostOptions(const std::vector<AnsiString>& args, THostOptions& options, AnsiString& error,
                      bool displayAvailable = false);
AnsiString HostUsage();
// [user, company, db, host window, extra]: five elements, or four without the extra.
Variant LaunchArray(const THostOptions& options);
// The actions a script may hold; "run:N" and "message:N" take a number.
bool IsHostAction(const AnsiString& action);
