#pragma once
// Alert logs: text files below the installation's "Log" folder, one line per event,
// "[" time "] " text. Writers never raise; a failure only makes them return false.
#include <functional>

#include "platform/rtl/Exception.h"

// The clock of every log line; an empty function restores Now.
using TLogClock = std::function<TDateTime()>;
void SetLogClock(TLogClock clock);

// "ClientPath" of the registry key Software\KRV\Schedra, else its "ServerPath", as stored; empty
// when neither is there.
AnsiString GetInstallPath();
// GetInstallPath, else the temporary folder.
AnsiString GetLogBasePath();

// Appends to "Alert_<name>_<period stamp>[.log]" in GetInstallPath()/Log, or in the program's
// folder/Log when there is no install path. Period 'D' daily, 'M' monthly, 'Y' yearly, any other
// letter daily; ".log" is left off when the name holds a ".".
bool WriteAlertLog(const AnsiString& name, const AnsiString& text, char period);
// As WriteAlertLog, always in the program's folder/Log.
bool WriteAppAlertLog(const AnsiString& name, const AnsiString& text, char period);
// Appends to the job generator's daily log GetLogBasePath()/Log/Alert_QuorlGenerator_YYYYMMDD.log.
bool WriteGeneratorLog(const AnsiString& text);
// Writes a block describing the exception (none: only the header and the programmer message)
// into the job generator's log; an EInOutError is written with its ErrorCode.
void ReportException(const Exception* error, const AnsiString& location, const AnsiString& programmerMessage);
