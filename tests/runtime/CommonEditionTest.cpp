// The shared routines that differ between the editions; the other tests of runtime/Common.h
// compile the same in both.
#include "runtime/Common90.h"

#include <gtest/gtest.h>

#include "Edition.h"
#include "runtime/Common.h"

namespace {

TEST(CommonDateTest, IsValidYMD) {
    const struct {
        const char* Text;
        bool Expected90;
        bool Expected70;
    } cases[] = {
        {"", true, true},           {"17530101", true, true},   {"99991231", true, true},
        {"17521231", false, true},  {"00010101", false, true},  {"20240229", true, true},
        {"20230229", false, false}, {"20241301", false, false}, {"2024ab01", false, false},
        {"202401", false, false},   {"abcdefgh", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidYMD(c.Text), KrEdition90 ? c.Expected90 : c.Expected70) << c.Text;
}

// The 7.0 edition has no StrToFloatDef and no GetLongTempPath: a call does not compile there.
template <class T>
concept HasStrToFloatDef = requires {
    StrToFloatDef<T>(AnsiString(), 0.0);
};
template <class T>
concept HasGetLongTempPath = requires {
    GetLongTempPath<T>();
};
static_assert(HasStrToFloatDef<void> == KrEdition90);
static_assert(HasGetLongTempPath<void> == KrEdition90);

template <class T> void ExpectStrToFloatDef() {
    const struct {
        const char* Text;
        double Expected;
    } cases[] = {{"1.5", 1.5}, {"-2", -2}, {" 3 ", 3}, {"1.5x", -1}, {"", -1}, {"abc", -1}, {"1e3", 1000}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatDef<T>(c.Text, -1.0), c.Expected) << c.Text;
}

TEST(CommonTextTest, StrToFloatDef) {
    if constexpr (KrEdition90)
        ExpectStrToFloatDef<void>();
    else
        GTEST_SKIP() << "not in the 7.0 edition";
}

} // namespace
