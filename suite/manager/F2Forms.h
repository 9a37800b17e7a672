#pragma once
// The manager's three windows, shown modally: the lookup list, the calendar and the phrase
// list. Texts they get and give are in the ANSI code page (what the windows show).
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

struct TLookupWindowRequest {
    AnsiString Caption;
    std::vector<AnsiString> Captions; // one per column
    std::vector<int> Widths;
    std::vector<std::vector<AnsiString>> Rows; // sorted by code (column 0)
    AnsiString SearchText;
    bool Multi = false;
};

// The chosen rows' indexes into Rows, in list order; nothing when the user cancelled or chose
// no row.
std::optional<std::vector<size_t>> RunLookupWindow(const TLookupWindowRequest& request);

// The date chosen as "yyyymmdd", or nothing; start is "yyyymmdd" (another text: today). With
// roc the years read in the Republic of China calendar.
std::optional<AnsiString> RunDateWindow(bool roc, const AnsiString& start);

// The index of the chosen phrase, or nothing.
std::optional<size_t> RunPhraseWindow(const std::vector<AnsiString>& phrases);
