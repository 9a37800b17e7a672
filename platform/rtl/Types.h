#pragma once
// Basic text and number types, named as the code they stand in for.
#include <cstdint>
#include <string>

// Bytes in the ANSI code page (GB2312 for built-in texts); a Chinese character is two bytes.
using AnsiString = std::string;
// UTF-16 code units.
using WideString = std::u16string;

using Byte = std::uint8_t;
using SmallInt = std::int16_t;
using Word = std::uint16_t;
using LongWord = std::uint32_t;
// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

// A setter's guard: assigns value to field unless they are already equal; true when the field
// changed (the setter then tells whom it must).
template <class T, class V> bool AssignIfChanged(T& field, const V& value) {
    if (field == value) return false;
    field = value;
    return true;
}
