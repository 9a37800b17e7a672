#pragma once
// Code pages: the ANSI code page of this machine and conversions between code pages, UTF-16
// wide strings and UTF-8. Every code page iconv knows as "CP<number>" is available; 65001 is UTF-8.
#include <string_view>

#include "platform/rtl/Types.h"

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;
// The ANSI code page of a machine whose registry names none.
constexpr unsigned DefaultAnsiCodePage = 936;

// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage value "ACP"; 936 when the value
// is absent or is not a code page this system converts. Each call reads the registry again;
// CP_ACP in the calls below stands for the value GetACP last returned (read at first use), so a
// test that rewrites the ACP calls GetACP before converting.
unsigned GetACP();
bool IsValidCodePage(unsigned codePage);

// As Windows converts without MB_ERR_INVALID_CHARS: a byte sequence that is not valid in the code
// page becomes the code page's default character ("?"; U+FFFD for UTF-8). An unknown code page
// gives an empty result with GetLastError() = ERROR_INVALID_PARAMETER, so callers can fall back.
WideString MultiByteToWideChar(unsigned codePage, std::string_view bytes);
// MultiByteToWideChar for many texts of one code page, holding one converter for its life; for
// walks over large arrays. Used by one thread at a time. Once it has read a lot of a double-byte
// code page it reads through a table of that code page's characters, with the same results.
class TWideReader {
public:
    explicit TWideReader(unsigned codePage);
    ~TWideReader();
    TWideReader(const TWideReader&) = delete;
    TWideReader& operator=(const TWideReader&) = delete;
    WideString Read(std::string_view bytes);

private:
    unsigned FCodePage;
    void* FHandle;
    size_t FRead = 0;             // bytes read so far, until a reader has read enough for a table
    const void* FTable = nullptr; // the code page's table of characters, once enough was read
    WideString FBuffer;           // where the table reads a text first
};
// A character the code page lacks becomes "?". Unknown code page: as MultiByteToWideChar.
AnsiString WideCharToMultiByte(unsigned codePage, std::u16string_view text);

// For text handed to libraries that want UTF-8 (Qt, libxml2, SQLite), and back.
std::string AnsiToUtf8(std::string_view text, unsigned codePage = CP_ACP);
AnsiString Utf8ToAnsi(std::string_view text, unsigned codePage = CP_ACP);

// True when the byte starts a double-byte character in the code page (936, 949 and 950: 0x81..0xFE;
// 932 as well); other code pages have no lead bytes.
bool IsDBCSLeadByteEx(unsigned codePage, Byte byte);
bool IsDBCSLeadByte(Byte byte);
