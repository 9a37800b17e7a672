#pragma once
// UTF-8 texts of the runner and its tools: the database and the libraries hand over wide or ANSI
// texts, built-in narrow literals are GB2312 bytes in this build.
#include <string>

#include "platform/rtl/Variant.h"
#include "platform/win/CodePage.h"

// UTF-8 text from a u8 literal.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

inline WideString Wide(const std::string& utf8) { return MultiByteToWideChar(CP_UTF8, utf8); }

// A Variant's text as UTF-8: wide texts from UTF-16, other values through their ANSI text.
inline std::string Utf8(const Variant& value) {
    const Variant& v = value.Deref();
    if (v.IsEmpty() || v.IsNull()) return {};
    if ((v.VarType() & varTypeMask) == varOleStr) return WideCharToMultiByte(CP_UTF8, v.AsWideString());
    return AnsiToUtf8(v.AsString());
}
