#pragma once
// The order in which the user interface's language sorts texts, as Windows' CompareString sorts them
// for the user's locale: pinyin for Simplified Chinese, stroke order for Traditional Chinese, the common
// order for other languages; letter case is ignored. Through ICU's collator.
#include <string>

#include "platform/rtl/Types.h"

// The code page of the texts the interface shows, which also names its language: 936 Simplified
// Chinese, 950 Traditional Chinese; any other code page (and CP_ACP, the start) means the ANSI code
// page's language (the ANSI code page as it is when this is called, or at first use).
void SetInterfaceCodePage(unsigned codePage);
unsigned InterfaceCodePage();

// Negative, 0 or positive as a sorts before, with or after b.
int CompareInterfaceText(const AnsiString& a, const AnsiString& b);
// A key whose byte order (std::string's operator<) is CompareInterfaceText's order, for sorting many
// texts with one conversion each.
std::string InterfaceSortKey(const AnsiString& text);
