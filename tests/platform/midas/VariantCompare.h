/*
 * Gives the wire tests a strict equality, a printable form for failure messages and a shared set
 * of values to send. DescribeVariant and SameVariant both follow references first and then recurse
 * through array elements by flat index, so nested arrays are handled at any depth. VariantSamples
 * supplies fresh values on every call; the round-trip test compares them after decoding, and the
 * fuzzer encodes them as starting points.
 */
#pragma once
// Deep comparison of variants for the wire tests: kinds, bounds and values must all agree.
#include <cstring>
#include <sstream>
#include <string>

#include "platform/rtl/Variant.h"

inline std::string DescribeVariant(const Variant& value) {
    const Variant& v = value.Deref();
    std::ostringstream out;
    out << "type " << std::hex << v.VarType() << std::dec;
    if (v.IsArray()) {
        out << " [";
        for (int d = 1; d <= v.DimCount(); ++d)
            out << v.LowBound(d) << ".." << v.HighBound(d) << (d < v.DimCount() ? "," : "");
        out << "] {";
        for (int i = 0; i < VarArrayElementCount(v); ++i)
            out << (i ? "; " : "") << DescribeVariant(VarArrayElement(v, i));
        out << "}";
    } else if (v.VarType() != varEmpty && v.VarType() != varNull && v.VarType() != varDispatch) {
        // Empty, null and dispatch values are printed by type alone; everything else that isn't an
        // array is converted to text.
        out << " " << v.AsString();
    }
    return out.str();
}

inline bool SameVariant(const Variant& left, const Variant& right) {
    const Variant& a = left.Deref();
    const Variant& b = right.Deref();
    // The kinds must match exactly, so an integer 1 and a double 1.0 differ. It also lets the
    // switch below look at a's type alone.
    if (a.VarType() != b.VarType()) return false;
    if (a.IsArray()) {
        if (a.DimCount() != b.DimCount()) return false;
        // Equal bounds in every dimension mean equal element counts, which the next loop relies on
        // when it indexes b by a's count.
        for (int d = 1; d <= a.DimCount(); ++d)
            if (a.LowBound(d) != b.LowBound(d) || a.HighBound(d) != b.HighBound(d)) return false;
        for (int i = 0; i < VarArrayElementCount(a); ++i)
            if (!SameVariant(VarArrayElement(a, i), VarArrayElement(b, i))) return false;
        return true;
    }
    switch (a.VarType()) {
    case varEmpty:
    case varNull:
        return true;
    case varDouble:
    case varDate: {
        const double x = a.VarType() == varDate ? a.AsDate() : a.AsDouble();
        const double y = b.VarType() == varDate ? b.AsDate() : b.AsDouble();
        // Compares the bits, not the numbers: 0.0 and -0.0 are equal under == but differ here, and
        // a NaN matches a copy with the same bits.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case varOleStr:
        return a.AsWideString() == b.AsWideString();
    case varString:
        return a.AsString() == b.AsString();
    case varDispatch:
        // Objects are compared by pointer, so two nil values are the same.
        return a.AsDispatch() == b.AsDispatch();
    case varBoolean:
        return a.AsBoolean() == b.AsBoolean();
    default:
        return a.AsInteger() == b.AsInteger();
    }
}

// A sample of every kind, arrays with bounds other than 0, of several dimensions and nested.
inline std::vector<std::pair<const char*, Variant>> VariantSamples() {
    // The order matters: the fuzzer in WireTest.cpp takes its grid by index 16, so new samples
    // belong after that one.
    std::vector<std::pair<const char*, Variant>> s;
    s.emplace_back("empty", Variant());
    s.emplace_back("null", Variant::Null());
    s.emplace_back("smallint", Variant(SmallInt(-12345)));
    s.emplace_back("byte", Variant(Byte(200)));
    s.emplace_back("integer min", Variant(INT32_MIN));
    s.emplace_back("integer max", Variant(INT32_MAX));
    s.emplace_back("double", Variant(3.25));
    s.emplace_back("negative zero", Variant(-0.0));
    s.emplace_back("date", Variant::FromDate(45000.75));
    // The explicit length carries the text past its embedded zero; the 7 units include the
    // literal's closing zero. The unit 0xD800 is half of a surrogate pair without its partner,
    // which a conversion through strict UTF-8 would not preserve.
    s.emplace_back("ole string", Variant(WideString(u"中文\0x\xD800z", 7)));
    s.emplace_back("empty ole string", Variant(WideString()));
    s.emplace_back("ansi string", Variant(AnsiString("\xD6\xD0\xCE\xC4\0tail", 9)));
    s.emplace_back("true", Variant(true));
    s.emplace_back("false", Variant(false));
    s.emplace_back("nil dispatch", Variant(static_cast<IDispatch*>(nullptr)));

    Variant ints = VarArrayCreate({1, 3}, varInteger);
    ints[1] = 10;
    ints[2] = -20;
    ints[3] = 30;
    s.emplace_back("integer array 1..3", ints);

    Variant grid = VarArrayCreate({-2, 0, 5, 6}, varVariant);
    grid.At({-2, 5}) = "a";
    grid.At({0, 6}) = Variant::Null();
    grid.At({-1, 5}) = Variant::FromDate(1.5);
    s.emplace_back("two dimensions -2..0, 5..6", grid);

    // Each of the 2 * 2 * 2 = 8 cells gets its own number from 0 to 7, so elements that come back
    // in the wrong order are noticed.
    Variant cube = VarArrayCreate({1, 2, 0, 1, -1, 0}, varVariant);
    int n = 0;
    for (int i = 1; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j)
            for (int k = -1; k <= 0; ++k)
                cube.At({i, j, k}) = n++;
    s.emplace_back("three dimensions", cube);

    Variant inner = VarArrayCreate({7, 8}, varOleStr);
    inner[7] = WideString(u"七");
    inner[8] = WideString(u"八");
    s.emplace_back("nested", VarArrayOf({1, VarArrayOf({inner, Variant()}), grid}));
    // A high bound one below the low bound is the valid form of an array without elements.
    s.emplace_back("empty array", VarArrayCreate({0, -1}, varVariant));
    s.emplace_back("byte array", VarArrayCreate({0, 3}, varByte));
    s.emplace_back("string array", VarArrayCreate({1, 1}, varString));
    s.emplace_back("boolean array", VarArrayCreate({-5, -4}, varBoolean));
    s.emplace_back("smallint array", VarArrayCreate({0, 0}, varSmallint));
    s.emplace_back("double array", VarArrayCreate({0, 1}, varDouble));
    s.emplace_back("date array", VarArrayCreate({0, 1}, varDate));
    return s;
}
