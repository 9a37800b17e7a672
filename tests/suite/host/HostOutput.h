#pragma once
// What krhost prints for a window of the built library that opens, is shown, and goes without a
// job, for the expected outputs of the tests.
#include <string>

inline const std::string OpenedAndShown = "notify 256\nOpenForm 0\nnotify 272\n";
inline const std::string HiddenAndGone =
    "notify 288\nnotify 304 ResultCode 0 ResultValue (unassigned)\nResultCode 0\nResultValue (unassigned)\n";
