/*
 * Checks the string lists, from editing, sorting and text formats to change events and files, and
 * then the ClassCast pointer conversion. Most cases build a list, edit it and compare its contents
 * as one string made by Lines, while ChangeCounter is hooked into a list to count its events. The
 * cases are independent of each other, but the one on GBK text replaces converters that do not
 * belong to any list and has to put them back.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/ScratchTest.h"

namespace {

// Joins the lines with '|', so a whole list can be compared at once. An empty list and a list of
// one empty line both give "", which is why the tables below check Count as well.
AnsiString Lines(const TStrings& list) {
    AnsiString s;
    for (int i = 0; i < list.Count(); ++i)
        s += (i ? "|" : "") + list[i];
    return s;
}

// Counts the change notifications of a list.
struct ChangeCounter {
    int Changes = 0, Changings = 0;
    void Changed(TObject*) { ++Changes; }
    void Changing(TObject*) { ++Changings; }
    // The list keeps this object's address in both events, so the counter has to stay in place
    // while the list can still change.
    void Watch(TStringList& list) {
        list.SetOnChange(TNotifyEvent::Bind<&ChangeCounter::Changed>(this));
        list.SetOnChanging(TNotifyEvent::Bind<&ChangeCounter::Changing>(this));
    }
};

TEST(TStringList, BasicEditing) {
    TStringList list;
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("b"), 1);
    list.Insert(0, "c");
    // An index equal to Count is accepted and appends: the list holds three lines here, so 3 is
    // its end.
    list.Insert(3, "d");
    EXPECT_EQ(Lines(list), "c|a|b|d");
    list.Delete(1);
    list.SetStrings(0, "C");
    EXPECT_EQ(Lines(list), "C|b|d");
    list.Exchange(0, 2);
    EXPECT_EQ(Lines(list), "d|b|C");
    // Move takes the line out, closes the gap and puts it back at the target index, so "d" passes
    // both others; Exchange would have swapped only the two ends.
    list.Move(0, 2);
    EXPECT_EQ(Lines(list), "b|C|d");
    EXPECT_EQ(list.IndexOf("c"), 1); // without regard to case by default
    EXPECT_EQ(list.IndexOf("x"), -1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("c"), -1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(TStringList, IndexErrors) {
    TStringList list;
    list.Add("a");
    // Fails when the action returns normally, and otherwise compares the message, which has to
    // carry the offending index. An exception of another type is not caught here and fails the
    // test through gtest.
    auto expectListError = [](auto&& action, const char* message) {
        try {
            action();
            ADD_FAILURE() << message;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    };
    expectListError([&] { list.Strings(1); }, "List index out of bounds (1)");
    expectListError([&] { list[-1]; }, "List index out of bounds (-1)");
    expectListError([&] { list.Delete(5); }, "List index out of bounds (5)");
    expectListError([&] { list.Insert(2, "x"); }, "List index out of bounds (2)");
    expectListError([&] { list.Objects(1); }, "List index out of bounds (1)");
    expectListError([&] { list.SetObjects(1, nullptr); }, "List index out of bounds (1)");
    // Index 0 is valid, so the message must name the second one.
    expectListError([&] { list.Exchange(0, 1); }, "List index out of bounds (1)");
    expectListError([&] { list.Names(3); }, "List index out of bounds (3)");
    EXPECT_EQ(Lines(list), "a");
}

// The objects are locals declared before the lists, so they outlive them, and a list that freed
// its objects would destroy them twice. The order runs two, one, none; Exchange makes it one, two,
// none; Move then gives two, none, one.
TEST(TStringList, ObjectsAreKeptNotOwned) {
    TObject one, two;
    TStringList list;
    list.AddObject("one", &one);
    list.Add("none");
    list.InsertObject(0, "two", &two);
    EXPECT_EQ(list.Objects(0), &two);
    EXPECT_EQ(list.Objects(1), &one);
    EXPECT_EQ(list.Objects(2), nullptr);
    list.Exchange(0, 1);
    EXPECT_EQ(list.Objects(0), &one);
    list.Move(0, 2);
    EXPECT_EQ(list.Objects(2), &one);
    EXPECT_EQ(list.IndexOfObject(&one), 2);
    // The same object may hang on several lines, here on 0 and 2.
    list.SetObjects(0, &one);
    EXPECT_EQ(list.Objects(0), &one);
    TStringList copy;
    copy.Assign(&list);
    EXPECT_EQ(copy.Objects(2), &one);
}

TEST(TStringList, SortedListsKeepOrder) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "banana"})
        list.Add(s);
    EXPECT_EQ(Lines(list), "Apple|banana|fig|pear");
    EXPECT_EQ(list.IndexOf("FIG"), 2);
    EXPECT_EQ(list.IndexOf("grape"), -1);
    int index;
    // A failed Find still sets the index to the place where the line would go: "cherry" belongs
    // between "banana" at 1 and "fig" at 2, so the result is 2.
    EXPECT_FALSE(list.Find("cherry", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.Add("APPLE"), 0); // dupIgnore: the existing line's index, nothing added
    EXPECT_EQ(list.Count(), 4);
    list.SetDuplicates(dupAccept);
    list.Add("fig");
    EXPECT_EQ(list.Count(), 5);
    list.SetDuplicates(dupError);
    try {
        list.Add("pear");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
    }
    // "x" is no duplicate, so these errors come from the sorting alone: a sorted list chooses the
    // positions itself and refuses both calls, even for a valid index.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.SetStrings(0, "x"), EStringListError);
    EXPECT_EQ(list.Count(), 5);
}

TEST(TStringList, SortingLargeListsAndCaseSensitivity) {
    TStringList list;
    // 7919 and 2000 share no factor, so the products modulo 2000 hit each number from 0 to 1999
    // exactly once, in scattered order: 0, 1919, 1838 and so on. After sorting, line i must
    // therefore be number i.
    for (int i = 0; i < 2000; ++i)
        list.Add(Format("k%.4d", {(i * 7919) % 2000}));
    list.Sort();
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(list[i], Format("k%.4d", {i}));
    list.SetSorted(true);
    EXPECT_EQ(list.IndexOf("K1234"), 1234);

    TStringList mixed;
    mixed.SetCommaText("b,B,a,A");
    mixed.SetCaseSensitive(true);
    mixed.SetSorted(true);
    EXPECT_EQ(Lines(mixed), "A|B|a|b");
    EXPECT_EQ(mixed.IndexOf("b"), 3);
    mixed.SetCaseSensitive(false); // a sorted list re-sorts
    // Without regard to case "b" and "B" are equal and their order is left open. They take places
    // 2 and 3, and halving either gives 1.
    EXPECT_EQ(mixed.IndexOf("b") / 2, 1);
}

TEST(TStringList, CustomSort) {
    TStringList list;
    list.SetCommaText("10,9,100,1");
    // The callback gets line indexes, not strings, and reads the lines back through the list
    // during the sort. Comparing as numbers puts 9 before 10, where a text sort would give 1, 10,
    // 100, 9.
    list.CustomSort(
        [](TStringList* l, int a, int b) { return StrToInt(l->Strings(a)) - StrToInt(l->Strings(b)); });
    EXPECT_EQ(Lines(list), "1|9|10|100");
    // A comparison that says nothing consistent must not run off the list.
    TStringList noisy;
    for (int i = 0; i < 200; ++i)
        noisy.Add(IntToStr(i));
    // The result is always -1, 0 or 1 but follows no order. With a equal to b the sum is 48 * a,
    // which leaves no remainder, so a line even counts as smaller than itself.
    noisy.CustomSort([](TStringList*, int a, int b) { return (a * 31 + b * 17) % 3 - 1; });
    EXPECT_EQ(noisy.Count(), 200);
    noisy.Sort();
    // In text order 111 lines come before "199": "0", "1", the ten from "10" to "19" and the 99
    // from "100" to "198".
    EXPECT_EQ(noisy.IndexOf("199"), 111);
}

TEST(TStrings, NamesAndValues) {
    TStringList list;
    list.SetText("Server=127.0.0.1\r\nPort=211\r\nplain\r\n=novalue\r\nEmpty=");
    EXPECT_EQ(list.Values("SERVER"), "127.0.0.1");
    EXPECT_EQ(list.Values("port"), "211");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.Values("Empty"), "");
    EXPECT_EQ(list.Names(0), "Server");
    // A line without a separator has neither name nor value: Names and ValueFromIndex give "" and
    // IndexOfName does not find it.
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(1), "211");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.IndexOfName("PORT"), 1);
    EXPECT_EQ(list.IndexOfName("plain"), -1);
    // The whole line is rewritten with the name as passed, so "Port" becomes "port".
    list.SetValues("port", "8080");
    EXPECT_EQ(list[1], "port=8080");
    // An unknown name is appended. Only the first separator splits a line, so the value may itself
    // contain '='.
    list.SetValues("New", "x=y");
    EXPECT_EQ(list[list.Count() - 1], "New=x=y");
    EXPECT_EQ(list.Values("new"), "x=y");
    list.SetValues("SERVER", ""); // removes the line
    EXPECT_EQ(list.IndexOfName("Server"), -1);
    // An empty value for an unknown name adds nothing. The count goes from 5 to 6 with "New", and
    // back to 5 with "Server" removed.
    list.SetValues("absent", "");
    EXPECT_EQ(list.Count(), 5);
    list.SetNameValueSeparator(':');
    list.Add("a:b");
    EXPECT_EQ(list.Values("A"), "b");
}

// CR LF is one break, while a lone CR or LF is one each. So "\n\r" makes two breaks with an empty
// line between, and "\r\r\n" is a CR followed by a CR LF. A break at the very end closes the last
// line and starts no new one.
TEST(TStrings, TextSplitsEveryLineBreak) {
    struct {
        const char* Text;
        const char* Lines;
        int Count;
    } cases[] = {{"", "", 0},          {"a", "a", 1},           {"a\r\n", "a", 1},
                 {"a\r\nb", "a|b", 2}, {"a\nb\rc", "a|b|c", 3}, {"a\n\rb", "a||b", 3},
                 {"\r\n\r\n", "|", 2}, {"a\r\r\nb", "a||b", 3}};
    for (auto& c : cases) {
        TStringList list;
        list.SetText(c.Text);
        EXPECT_EQ(list.Count(), c.Count) << c.Text;
        EXPECT_EQ(Lines(list), c.Lines) << c.Text;
    }
    TStringList list;
    list.SetCommaText("a,b");
    EXPECT_EQ(list.Text(), "a\r\nb\r\n");
}

// A trailing or leading comma adds an empty line, but blank text adds none, while a quoted empty
// string is one line. A closing quote ends its line even with no comma after it, so "a"b gives two
// lines. An unclosed quote runs to the end of the text, and a doubled quote inside quotes stands
// for one.
TEST(TStrings, CommaText) {
    struct {
        const char* Text;
        const char* Lines;
        int Count;
    } cases[] = {{"a,b,c", "a|b|c", 3},
                 {"", "", 0},
                 {"   ", "", 0},
                 {"\"\"", "", 1},
                 {"a b", "a|b", 2}, // blanks separate unquoted lines
                 {"\"a b\",c", "a b|c", 2},
                 {"\"say \"\"hi\"\"\",x", "say \"hi\"|x", 2},
                 {"a,,b", "a||b", 3},
                 {"a,", "a|", 2},
                 {",a", "|a", 2},
                 {" a , b ", "a|b", 2},
                 {"\"unclosed,x", "unclosed,x", 1},
                 {"\"a\"b,c", "a|b|c", 3},
                 {"\"\"\"", "\"", 1},
                 {",", "|", 2}};
    for (auto& c : cases) {
        TStringList list;
        list.SetCommaText(c.Text);
        EXPECT_EQ(list.Count(), c.Count) << c.Text;
        EXPECT_EQ(Lines(list), c.Lines) << c.Text;
    }
}

TEST(TStrings, CommaTextRoundTrip) {
    const std::vector<AnsiString> lines = {"plain",        "with space", "",       "quote\"inside",
                                           "comma,inside", "\t",         "方案名", "end"};
    TStringList list;
    for (const AnsiString& s : lines)
        list.Add(s);
    // An empty line among others is written bare, as Delphi does.
    EXPECT_EQ(list.CommaText(),
              "plain,\"with space\",,\"quote\"\"inside\",\"comma,inside\",\"\t\",方案名,end");
    TStringList back;
    back.SetCommaText(list.CommaText());
    ASSERT_EQ(back.Count(), int(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(back[int(i)], lines[i]);

    // A single empty line must be quoted, since bare it would be the empty text, which reads back
    // as no lines at all.
    TStringList single;
    single.Add("");
    EXPECT_EQ(single.CommaText(), "\"\"");
    single.Clear();
    EXPECT_EQ(single.CommaText(), "");
}

TEST(TStrings, DelimitedTextWithOwnCharacters) {
    TStringList list;
    list.SetDelimiter('|');
    list.SetQuoteChar('\'');
    list.SetDelimitedText("a|'b|c'|'it''s'");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "b|c");
    EXPECT_EQ(list[2], "it's");
    EXPECT_EQ(list.DelimitedText(), "a|'b|c'|'it''s'");
    EXPECT_EQ(list.CommaText(), "a,b|c,it's"); // CommaText keeps its own characters
}

TEST(TStrings, GbkTrailBytesAreNotDelimiters) {
    // The third argument tells which bytes start a two-byte character. With 0x81 as such a byte,
    // the '|' behind it belongs to the character, and only the next '|' separates.
    SetAnsiConverters({}, {}, [](unsigned char b) { return b >= 0x81 && b <= 0xFE; });
    TStringList list;
    list.SetDelimiter('|');
    list.SetDelimitedText("\x81\x7c|b"); // the first character's trail byte is '|'
    EXPECT_EQ(Lines(list), "\x81\x7c|b");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.DelimitedText(), "\x81\x7c|b");
    TStringList values;
    values.SetNameValueSeparator('|');
    values.Add("\x81\x7cname|value");
    EXPECT_EQ(values.Names(0), "\x81\x7cname");
    EXPECT_EQ(values.Values("\x81\x7cNAME"), "value");
    // The converters are shared beyond this test, so they are reset here. The checks above are
    // EXPECT, which carries on after a failure, so this line is still reached.
    SetAnsiConverters({}, {});
}

TEST(TStringList, ChangeEventsFireOncePerChange) {
    TStringList list;
    ChangeCounter counter;
    counter.Watch(list);
    list.Add("a");
    list.Add("b");
    list.SetStrings(0, "c");
    list.Delete(0);
    EXPECT_EQ(counter.Changes, 4);
    EXPECT_EQ(counter.Changings, 4);
    list.Clear();
    list.Clear(); // nothing to clear: no event
    EXPECT_EQ(counter.Changes, 5);

    counter = {};
    counter.Watch(list);
    list.BeginUpdate();
    // Updates nest: the first EndUpdate only steps back one level and reports nothing, and the
    // last one reports both edits as a single change.
    list.BeginUpdate();
    list.SetCommaText("a,b,c");
    list.Sort();
    list.EndUpdate();
    EXPECT_EQ(counter.Changes, 0);
    list.EndUpdate();
    EXPECT_EQ(counter.Changes, 1);
    EXPECT_EQ(counter.Changings, 1);
    list.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(counter.Changes, 1);

    // This zeroes the counts but leaves the counter at the same address, so the list's events
    // still reach it without another Watch.
    counter = {};
    list.SetText("x\r\ny"); // one block: one change
    EXPECT_EQ(counter.Changes, 1);
    // A refused edit must not report a change.
    EXPECT_THROW(list.Delete(9), EListError);
    EXPECT_EQ(counter.Changes, 1);
}

// A persistent class unrelated to string lists, used to see assignment refused in both directions
// and its class name put in the message.
class Other : public TPersistent {
    KR_CLASS(Other, TPersistent)
};

TEST(TStrings, AssignAndAddStrings) {
    TStringList a, b;
    a.SetCommaText("1,2");
    b.SetCommaText("x");
    b.AddStrings(&a);
    EXPECT_EQ(Lines(b), "x|1|2");
    b.Assign(&a);
    EXPECT_EQ(Lines(b), "1|2");
    // Assigning a list to itself must not empty it, as clearing the target before copying would.
    b.Assign(&b);
    EXPECT_EQ(Lines(b), "1|2");
    Other other;
    try {
        b.Assign(&other);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a Other to a TStringList");
    }
    try {
        b.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a nil to a TStringList");
    }
    EXPECT_THROW(other.Assign(&a), EConvertError);
    EXPECT_EQ(Lines(b), "1|2");
}

// Relative names are read in the test's own folder.
class StringsFileTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        EnterFolder();
    }
};

TEST_F(StringsFileTest, KeepsTheBytes) {
    const AnsiString name = "list.txt";
    {
        // Binary mode writes the mixed line breaks unchanged, and the end of the block closes the
        // file before it is loaded.
        std::ofstream out(name, std::ios::binary);
        out << "方案\r\nsecond\nthird";
    }
    TStringList list;
    list.LoadFromFile(name);
    EXPECT_EQ(Lines(list), "方案|second|third");
    list.SaveToFile(name);
    // The bytes of the lines survive, but the breaks do not: each line is saved with CR LF,
    // including the last, which had none.
    EXPECT_EQ(ReadTextFile(name), "方案\r\nsecond\r\nthird\r\n");
    EXPECT_THROW(list.LoadFromFile("missing.txt"), EFOpenError);
    EXPECT_EQ(list.Count(), 3); // a failed load leaves the list alone
    EXPECT_THROW(list.SaveToFile("no/such/dir/x.txt"), EFCreateError);
}

} // namespace

namespace {
// Three classes in one line of descent, with TOther on a separate branch, give casts that succeed
// and casts that must fail.
class TBase : public TObject {
    KR_CLASS(TBase, TObject)
};
class TMiddle : public TBase {
    KR_CLASS(TMiddle, TBase)
};
class TLeaf : public TMiddle {
    KR_CLASS(TLeaf, TMiddle)
};
// No class record of its own: it takes its parent's place in the chain.
class TUnrecorded : public TLeaf {};
class TOther : public TObject {
    KR_CLASS(TOther, TObject)
};
} // namespace

// The compiler's dynamic_cast supplies the expected result for each pair. The TMiddle object, for
// example, converts to TBase and TMiddle and gives null for TLeaf and TOther.
TEST(ClassCast, FollowsTheClassChainAsDynamicCastDoes) {
    TBase base;
    TMiddle middle;
    TLeaf leaf;
    TUnrecorded unrecorded;
    TOther other;
    for (TObject* object : std::initializer_list<TObject*>{&base, &middle, &leaf, &unrecorded, &other}) {
        // The same checks run for five objects, so a failure has to say which class it was on.
        SCOPED_TRACE(object->ClassName());
        EXPECT_EQ(ClassCast<TBase>(object), dynamic_cast<TBase*>(object));
        EXPECT_EQ(ClassCast<TMiddle>(object), dynamic_cast<TMiddle*>(object));
        EXPECT_EQ(ClassCast<TLeaf>(object), dynamic_cast<TLeaf*>(object));
        EXPECT_EQ(ClassCast<TOther>(object), dynamic_cast<TOther*>(object));
        const TObject* constant = object;
        EXPECT_EQ(ClassCast<TMiddle>(constant), dynamic_cast<const TMiddle*>(constant));
    }
    // A null pointer has to come back as null, without its class being looked up; the static_cast
    // gives the template a pointer type to work from.
    EXPECT_EQ(ClassCast<TLeaf>(static_cast<TObject*>(nullptr)), nullptr);
    // Through a base that is not the first one, the pointer is adjusted.
    TStringList list;
    TPersistent* persistent = &list;
    EXPECT_EQ(ClassCast<TStrings>(persistent), static_cast<TStrings*>(&list));
    EXPECT_EQ(ClassCast<TStringList>(persistent), &list);
}
