/*
 * Checks the text routines: cutting a text into fields, replacing, and the small lookups for host
 * names, button captions and counted arrays. The field routines share their conventions, with
 * separators of one or more characters compared by case and an empty separator that never splits.
 * Most tests run a table whose rows hold the edge cases. The 8-bit literals are in code page 936,
 * which matters where a length is counted in bytes.
 */
#include "runtime/Common.h"

#include <gtest/gtest.h>

namespace {

TEST(CommonTextTest, GetField) {
    // Fields count from 1. Number 0 and numbers past the last field give the empty text, the same
    // answer as for a field that is empty, so a caller who must tell them apart needs FieldCount.
    const struct {
        const char* Text;
        const char* Separator;
        int N;
        const char* Expected;
    } cases[] = {
        {"a|b|c", "|", 1, "a"},    {"a|b|c", "|", 2, "b"},    {"a|b|c", "|", 3, "c"},   {"a|b|c", "|", 4, ""},
        {"abc", "|", 1, "abc"},    {"abc", "|", 2, ""},       {"a||c", "|", 2, ""},     {"a||c", "|", 3, "c"},
        {"a<>b<>c", "<>", 2, "b"}, {"a<>b<>c", "<>", 3, "c"}, {"aXbxc", "x", 1, "aXb"}, {"", "|", 1, ""},
        {"a|b", "|", 0, ""},       {"a|b", "", 1, "a|b"},     {"a|b", "", 2, ""},       {"a|", "|", 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetField(c.Text, c.Separator, c.N), c.Expected)
            << c.Text << " " << c.Separator << " " << c.N;
}

TEST(CommonTextTest, FieldCount) {
    // The count is the separators found plus one, but 0 for an empty text. Matches do not overlap:
    // "aaaa" holds "aa" at the first and third character, which makes three empty fields.
    const struct {
        const char* Text;
        const char* Separator;
        int Expected;
    } cases[] = {
        {"", ",", 0},      {"a", ",", 1},     {"a,b,", ",", 3}, {",", ",", 2},
        {"aaaa", "aa", 3}, {"a<>b", "<>", 2}, {"a,b", "", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldCount(c.Text, c.Separator), c.Expected) << c.Text;
}

TEST(CommonTextTest, SplitFirst) {
    const struct {
        const char* Text;
        const char* Separator;
        const char* Head;
        const char* Rest;
    } cases[] = {
        {"2024/02/31", "/", "2024", "02/31"}, {"abc", "/", "abc", ""}, {"/x", "/", "", "x"},
        {"a::b::c", "::", "a", "b::c"},       {"", "/", "", ""},       {"abc", "", "abc", ""},
    };
    for (const auto& c : cases) {
        // SplitFirst cuts the head and the separator off its argument, so it needs a variable of
        // its own, and the rest can be checked only after the call.
        AnsiString text = c.Text;
        EXPECT_EQ(SplitFirst(text, c.Separator), c.Head) << c.Text;
        EXPECT_EQ(text, c.Rest) << c.Text;
    }
}

TEST(CommonTextTest, ReplaceAll) {
    const struct {
        const char* Text;
        const char* Old;
        // Its length decides how the search goes on. A shorter text is searched again from the
        // start until nothing is found: "aaab" becomes "aab", "ab" and then "b". Otherwise one
        // pass is made, since "-" replaced by "--" would never come to an end.
        const char* New;
        // Strips the blanks around the result, even when Old is empty and nothing is replaced.
        bool Trim;
        const char* Expected;
    } cases[] = {
        {"a;b;;c", ";", "", true, "abc"},
        {" a\r\nb\r\n ", "\r\n", "", true, "ab"},
        {" a\r\nb\r\n ", "\r\n", "", false, " ab "},
        {"aabb", "ab", "", false, ""}, // removal brings a new occurrence together
        {"ABC", "b", "", false, "ABC"},
        {"x;y", ";", ";", false, "x;y"},
        {"xAy", "a", "A", true, "xAy"}, // equal without regard to case: nothing replaced
        {"a-b-c", "-", "+", false, "a+b+c"},
        {"a-b", "-", "--", false, "a--b"}, // new text holding the old one: replaced once each
        {"0011", "01", "1x0", false, "01x01"}, // the new text and its neighbours form the old again
        {"aaab", "ab", "b", false, "b"}, // shorter new text: searched again from the start
        {"  abc  ", "", "x", true, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.Text, c.Old, c.New, c.Trim), c.Expected) << c.Text;
}

TEST(CommonTextTest, IsLocalHost) {
    // The text is compared as it stands: a host name, another loopback address or a leading blank
    // does not count.
    EXPECT_TRUE(IsLocalHost("127.0.0.1"));
    for (const char* host : {"localhost", "127.0.0.2", " 127.0.0.1", ""})
        EXPECT_FALSE(IsLocalHost(host)) << host;
}

TEST(CommonTextTest, ButtonCaption) {
    // Names are matched by case, and an unknown one comes back unchanged, as "help" and "Ok" do.
    const struct {
        const char* Name;
        const char* Caption;
    } cases[] = {
        {"Yes", "是(&Y)"},
        {"No", "否(&N)"},
        {"OK", "确定"},
        {"Cancel", "取消"},
        {"Abort", "中断(&A)"},
        {"Retry", "重试(&R)"},
        {"Ignore", "忽略(&I)"},
        {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"},
        {"YesToAll", "全是(&A)"},
        {"Help", "帮助(&H)"},
        {"help", "help"},
        {"Ok", "Ok"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ButtonCaption(c.Name), c.Caption) << c.Name;
    EXPECT_EQ(ButtonCaption("Help").size(), 8u); // two double-byte characters
}

TEST(CommonTextTest, JoinCountedArray) {
    const WideString m(1, u'\x03');
    // Element 0 holds the count, here 2, so "unused" is left out. The separator U+0003 follows the
    // prefix, the count and each counted element, the last one too.
    EXPECT_EQ(JoinCountedArray(u"H", VarArrayOf({2, "a", u"宽", "unused"})),
              u"H" + m + u"2" + m + u"a" + m + u"宽" + m);
    EXPECT_EQ(JoinCountedArray(u"", VarArrayOf({"0"})), m + u"0" + m);
    Variant shifted = VarArrayCreate({0, 1}, varVariant);
    shifted[0] = 1;
    // Null is joined as an empty text but keeps its separator, so the positions of later elements
    // do not shift.
    shifted[1] = Variant::Null();
    EXPECT_EQ(JoinCountedArray(u"P", shifted), u"P" + m + u"1" + m + m);
}

TEST(CommonTextTest, JoinCountedArrayOfBadInputIsEmpty) {
    // Not an array, a count of 5 with one element behind it, and counts that are no number: the
    // result is empty, without even the prefix.
    for (const Variant& bad : {Variant(), Variant("text"), VarArrayOf({5, "a"}), VarArrayOf({"x", "a"}),
                               VarArrayOf({Variant::Null()})})
        EXPECT_EQ(JoinCountedArray(u"P", bad), u"");
}

} // namespace
