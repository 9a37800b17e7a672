#pragma once
// The ANSI code page as rtl sees it: narrow <-> wide conversion and the lead-byte test of
// double-byte code pages. rtl cannot reach the system's code pages itself; platform/win installs
// the real converters at load time. Until then texts pass as Latin-1 and no byte is a lead byte.
#include <functional>

#include "platform/rtl/Types.h"

using TAnsiToWide = std::function<WideString(const AnsiString&)>;
using TWideToAnsi = std::function<AnsiString(const WideString&)>;
using TIsLeadByte = std::function<bool(unsigned char)>;

// An empty function restores the default for that part.
void SetAnsiConverters(TAnsiToWide toWide, TWideToAnsi fromWide, TIsLeadByte isLeadByte = {});

WideString AnsiToWide(const AnsiString& text);
AnsiString WideToAnsi(const WideString& text);
// True when the byte starts a double-byte character in the ANSI code page.
bool IsAnsiLeadByte(unsigned char byte);
