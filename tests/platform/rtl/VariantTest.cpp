/*
 * Checks Variant as a value type: its kinds, conversions, arrays, references to other Variants,
 * counted objects and comparisons. Conversions either give a value or raise an error that names
 * both types. Arrays are shared between copies until one of them is written, so many tests change
 * one holder and then read the other. Ownership of objects is followed through a counting stub,
 * whose count must be back at zero once the Variants holding it are gone. One test swaps the
 * process-wide text converters and resets them.
 */
#include <gtest/gtest.h>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

namespace {

// Stands in for an object and just counts its references. It does not delete itself at zero, so
// tests can keep it on the stack; it must outlive the Variants that point to it.
class CountingDispatch : public IDispatch {
public:
    int Refs = 0;
    void AddRef() override { ++Refs; }
    void Release() override { --Refs; }
    Variant Invoke(const AnsiString& name, TInvokeKind, std::vector<Variant>& args) override {
        // Writes through the reference in args[0], so the caller's own variable changes. 'Fill'
        // therefore needs at least one argument.
        if (name == "Fill") args[0].Deref() = Variant("filled");
        return Variant(name);
    }
};

TEST(Variant, KindsAndTypeCodes) {
    // Declared before the table so that it is destroyed after it: the row holding the object still
    // calls Release when the table goes.
    CountingDispatch disp;
    struct Case {
        Variant Value;
        TVarType Type;
        const char* TypeText;
    } cases[] = {
        {Variant(), varEmpty, "Empty"},
        {Variant::Null(), varNull, "Null"},
        {Variant(true), varBoolean, "Boolean"},
        {Variant(Byte(7)), varByte, "Byte"},
        {Variant(SmallInt(-7)), varSmallint, "Smallint"},
        {Variant(7), varInteger, "Integer"},
        {Variant(7.5), varDouble, "Double"},
        {Variant::FromDate(45000), varDate, "Date"},
        {Variant("abc"), varString, "String"},
        {Variant(u"abc"), varOleStr, "OleStr"},
        {Variant(&disp), varDispatch, "Dispatch"},
        {VarArrayCreate({0, 1}, varInteger), varArray | varInteger, "Array Integer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Value.VarType(), c.Type) << c.TypeText;
        EXPECT_EQ(VarTypeAsText(c.Value.VarType()), c.TypeText);
    }
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    EXPECT_FALSE(Variant(0).IsEmpty());
}

struct ConversionCase {
    Variant Value;
    const char* Text; // nullptr: AsString raises
    int Integer;      // ignored when IntegerFails
    bool IntegerFails;
    double Double; // ignored when IntegerFails
    int Boolean;   // 0 false, 1 true, -1 raises
};

class VariantConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(VariantConversion, FollowsDelphi) {
    const ConversionCase& c = GetParam();
    if (c.Text)
        EXPECT_EQ(c.Value.AsString(), c.Text);
    else
        EXPECT_THROW(c.Value.AsString(), EVariantTypeCastError);
    // One flag covers both numbers: a value that cannot become an integer in this table cannot
    // become a double either.
    if (c.IntegerFails) {
        EXPECT_THROW(c.Value.AsInteger(), EVariantTypeCastError);
        EXPECT_THROW(c.Value.AsDouble(), EVariantTypeCastError);
    } else {
        EXPECT_EQ(c.Value.AsInteger(), c.Integer);
        EXPECT_DOUBLE_EQ(c.Value.AsDouble(), c.Double);
    }
    if (c.Boolean < 0)
        EXPECT_THROW(c.Value.AsBoolean(), EVariantTypeCastError);
    else
        EXPECT_EQ(c.Value.AsBoolean(), c.Boolean == 1);
}

// Halves go to the even neighbour: 2.5 gives 2, but 3.5 and the text '1.5' give 4 and 2. True
// counts as -1 as a number. A Boolean is judged from the unrounded value, so 0.1 is true although
// its integer is 0. An Empty value converts to '', 0 and false, whereas the empty text has no
// number and raises, and Null raises for all four conversions.
INSTANTIATE_TEST_SUITE_P(Table, VariantConversion,
                         testing::Values(ConversionCase{Variant(), "", 0, false, 0, 0},
                                         ConversionCase{Variant::Null(), nullptr, 0, true, 0, -1},
                                         ConversionCase{Variant(true), "True", -1, false, -1, 1},
                                         ConversionCase{Variant(false), "False", 0, false, 0, 0},
                                         ConversionCase{Variant(42), "42", 42, false, 42, 1},
                                         ConversionCase{Variant(0), "0", 0, false, 0, 0},
                                         ConversionCase{Variant(Byte(255)), "255", 255, false, 255, 1},
                                         ConversionCase{Variant(SmallInt(-3)), "-3", -3, false, -3, 1},
                                         ConversionCase{Variant(2.5), "2.5", 2, false, 2.5, 1},
                                         ConversionCase{Variant(3.5), "3.5", 4, false, 3.5, 1},
                                         ConversionCase{Variant(0.1), "0.1", 0, false, 0.1, 1},
                                         ConversionCase{Variant("12"), "12", 12, false, 12, 1},
                                         ConversionCase{Variant(" 12"), " 12", 12, false, 12, 1},
                                         ConversionCase{Variant("1.5"), "1.5", 2, false, 1.5, 1},
                                         ConversionCase{Variant("0"), "0", 0, false, 0, 0},
                                         ConversionCase{Variant("TRUE"), "TRUE", -1, false, -1, 1},
                                         ConversionCase{Variant("false"), "false", 0, false, 0, 0},
                                         ConversionCase{Variant("abc"), "abc", 0, true, 0, -1},
                                         ConversionCase{Variant(""), "", 0, true, 0, -1},
                                         ConversionCase{Variant(u"7"), "7", 7, false, 7, 1}));

TEST(Variant, OutOfRangeNumbersDoNotWrap) {
    // 3e9 is above 2147483647. The value is refused instead of being cut to its low bits, and the
    // same holds for the smaller types below: 300 does not fit a byte, nor 40000 a Smallint.
    EXPECT_THROW(Variant(3e9).AsInteger(), EVariantTypeCastError);
    EXPECT_DOUBLE_EQ(Variant(1e20).AsDouble(), 1e20);
    EXPECT_EQ(Variant(1e20).AsString(), "1E20");
    EXPECT_THROW(Variant("99999999999").AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantTypeCastError);
    EXPECT_THROW(VarAsType(Variant(40000), varSmallint), EVariantTypeCastError);
    EXPECT_EQ(VarAsType(Variant("200"), varByte).VarType(), varByte);
}

TEST(Variant, CastErrorNamesBothTypes) {
    try {
        Variant("abc").AsInteger();
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Integer)");
    }
    try {
        Variant::Null().AsString();
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (String)");
    }
}

TEST(Variant, VarToStrAndVarAsType) {
    // VarToStr turns Null into an empty text, where AsString raises.
    EXPECT_EQ(VarToStr(Variant::Null()), "");
    EXPECT_EQ(VarToWideStr(Variant::Null()), u"");
    EXPECT_EQ(VarToStr(Variant(u"wide")), "wide");
    EXPECT_EQ(Variant("narrow").AsWideString(), u"narrow");
    EXPECT_EQ(VarAsType(Variant("12"), varInteger).AsInteger(), 12);
    EXPECT_EQ(VarAsType(Variant(12), varOleStr).VarType(), varOleStr);
    EXPECT_EQ(VarAsType(Variant(1), varBoolean).AsBoolean(), true);
    EXPECT_THROW(VarAsType(Variant::Null(), varInteger), EVariantTypeCastError);
    EXPECT_THROW(VarAsType(VarArrayOf({1}), varInteger), EVariantTypeCastError);
    // A text can be read as a date in two ways: written out as year, month and day, or as a day
    // number. 45413 is 2024-05-01, so the 45413.5 below is noon of that day.
    EXPECT_DOUBLE_EQ(VarAsType(Variant("2024/05/01"), varDate).AsDate(), EncodeDate(2024, 5, 1));
    EXPECT_DOUBLE_EQ(Variant("45413.5").AsDate(), 45413.5);
    Variant text(AnsiString("bytes"));
    // StringBytes gives the bytes of a narrow text, also through a reference. For other kinds it
    // returns an empty text and neither converts nor raises.
    EXPECT_EQ(text.StringBytes(), "bytes");
    EXPECT_EQ(Variant::ByRef(text).StringBytes(), "bytes");
    EXPECT_EQ(Variant(u"wide").StringBytes(), "");
    EXPECT_EQ(Variant(12).StringBytes(), "");
    // Day numbers must lie within the years 1 to 9999: 2958466 is the day after 9999-12-31, and
    // -693594 the day before 0001-01-01. The huge values must be caught as well.
    for (const char* outside : {"1e300", "-1e300", "2958466", "-693594"})
        EXPECT_THROW(Variant(outside).AsDate(), EVariantTypeCastError) << outside;
}

TEST(Variant, TextsCrossTheAnsiHook) {
    // The fake converters give one fixed letter for each input unit, so the results show that the
    // hook was used and how long its input was.
    SetAnsiConverters([](const AnsiString& s) { return WideString(s.size(), u'W'); },
                      [](const WideString& w) { return AnsiString(w.size(), 'A'); });
    EXPECT_EQ(Variant("abc").AsWideString(), u"WWW");
    EXPECT_EQ(Variant(u"xy").AsString(), "AA");
    SetAnsiConverters({}, {});
    EXPECT_EQ(Variant("abc").AsWideString(), u"abc");
    // With no converter installed, a code up to 0xFF becomes the byte of that value and a larger
    // one becomes '?'.
    EXPECT_EQ(Variant(u"\u00e9\u4e2d").AsString(), "\xe9?");
}

TEST(Variant, ArrayWithOwnBounds) {
    Variant a = VarArrayCreate({5, 7}, varInteger);
    EXPECT_EQ(a.DimCount(), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 5);
    EXPECT_EQ(VarArrayHighBound(a, 1), 7);
    EXPECT_EQ(a[6].AsInteger(), 0); // typed elements start as zero
    // Indexing gives a reference to the stored element, so this assignment changes the array
    // itself. The index is the caller's own, counted from the low bound 5.
    a[5] = 50;
    a[7] = 70;
    EXPECT_EQ(a[5].AsInteger(), 50);
    EXPECT_EQ(a[7].AsInteger(), 70);
    for (int bad : {4, 8, -1}) {
        EXPECT_THROW(a[bad], EVariantBadIndexError) << bad;
    }
    // Dimensions are numbered from 1, and this array has just one.
    EXPECT_THROW(a.LowBound(2), EVariantBadIndexError);
    try {
        a[8];
    } catch (const EVariantBadIndexError& e) {
        EXPECT_EQ(e.Message(), "Variant or safe array index out of bounds");
    }
}

TEST(Variant, TwoDimensionsAreIndependent) {
    // Bounds come in pairs of low and high, one pair for each dimension: the first runs from 0 to
    // 1, the second from 1 to 3, which makes six elements.
    Variant a = VarArrayCreate({0, 1, 1, 3}, varVariant);
    EXPECT_EQ(a.DimCount(), 2);
    EXPECT_EQ(a.LowBound(2), 1);
    EXPECT_EQ(a.HighBound(2), 3);
    // The six values differ (1 to 3 and 11 to 13), so two index pairs that landed on the same
    // element would show up when read back.
    for (int i = 0; i <= 1; ++i)
        for (int j = 1; j <= 3; ++j)
            a.At({i, j}) = i * 10 + j;
    for (int i = 0; i <= 1; ++i)
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(a.At({i, j}).AsInteger(), i * 10 + j);
    EXPECT_TRUE(a.At({0, 1}).VarType() == varInteger);
    EXPECT_THROW(a.At({0, 0}), EVariantBadIndexError);
    EXPECT_THROW(a.At({2, 1}), EVariantBadIndexError);
    // The number of indexes must equal the number of dimensions; one index does not select a row.
    EXPECT_THROW(a.At({0}), EVariantBadIndexError);
    EXPECT_THROW(a[0], EVariantBadIndexError);
}

TEST(Variant, ArraysHaveValueSemantics) {
    Variant a = VarArrayOf({1, "two", VarArrayOf({3, 4})});
    Variant b = a;
    b[0] = 100;
    // The inner array is shared as well, so this write has to separate both levels; otherwise
    // a[2][1] would change to 40.
    b[2][1] = 40;
    EXPECT_EQ(a[0].AsInteger(), 1);
    EXPECT_EQ(a[2][1].AsInteger(), 4);
    EXPECT_EQ(b[2][1].AsInteger(), 40);
    EXPECT_EQ(a[1].AsString(), "two");
    EXPECT_TRUE(a[2].IsArray());
    // An array without elements has low bound 0 and high bound -1.
    EXPECT_EQ(VarArrayOf({}).HighBound(), -1);
}

TEST(Variant, AssigningAnElementToItsArray) {
    Variant a = VarArrayOf({VarArrayOf({1, 2}), "x"});
    // The source lives inside the array that this assignment lets go. Its value must be secured
    // before the old contents are freed, or the assignment would read freed memory. The move below
    // has the same hazard.
    a = a[0];
    EXPECT_EQ(a[1].AsInteger(), 2);
    Variant b = VarArrayOf({"inner", 2});
    b = std::move(b[0]);
    EXPECT_EQ(b.AsString(), "inner");
}

// Moving a value of any kind over a value of any kind: the target holds exactly the source's
// value, and the source is left Unassigned.
TEST(Variant, MoveAssignmentTakesTheValueAndEmptiesTheSource) {
    const std::vector<Variant> values = {Variant(),           Variant::Null(),        Variant(7),
                                         Variant(2.5),        Variant(true),          Variant("a long narrow text, past any small buffer"),
                                         Variant(u"wide"),    Variant::FromDate(45000.5), VarArrayOf({1, "two"})};
    for (std::size_t to = 0; to < values.size(); ++to)
        for (std::size_t from = 0; from < values.size(); ++from) {
            SCOPED_TRACE(std::to_string(from) + " over " + std::to_string(to));
            // Both sides are copies, so the table stays intact as the reference for what was
            // moved.
            Variant target = values[to];
            Variant source = values[from];
            target = std::move(source);
            EXPECT_EQ(target.VarType(), values[from].VarType());
            EXPECT_TRUE(source.IsEmpty());
            // An array has no text form, so one of its elements is compared instead. For Empty and
            // Null the type check above already says everything.
            if (values[from].IsArray()) {
                EXPECT_EQ(target[1].AsString(), "two");
            } else if (!values[from].IsEmpty() && !values[from].IsNull()) {
                EXPECT_EQ(VarToStr(target), VarToStr(values[from]));
            }
            source = Variant(3); // the emptied source is usable again
            EXPECT_EQ(source.AsInteger(), 3);
        }
}

// Copying and moving a value of any kind over a value of any kind, an object among them: the
// values agree, and every reference the object was given is given back.
TEST(Variant, CopiesAndMovesOfEveryKindKeepReferencesBalanced) {
    // Lives outside the inner block, so that its count can still be read after the table is
    // destroyed.
    CountingDispatch disp;
    {
        const std::vector<Variant> values = {Variant(), Variant::Null(), Variant(7), Variant(SmallInt(-3)),
                                             Variant(Byte(200)), Variant(2.5), Variant(true),
                                             Variant(AnsiString(100, 'n')), Variant(u"wide text past any small buffer"),
                                             Variant(&disp), VarArrayOf({Variant(&disp), "two"}),
                                             Variant(static_cast<IDispatch*>(nullptr))};
        // The references held by the table itself. The locals of each round end with it, so the
        // count must come back to exactly this number after the loops.
        const int held = disp.Refs;
        for (std::size_t to = 0; to < values.size(); ++to)
            for (std::size_t from = 0; from < values.size(); ++from) {
                SCOPED_TRACE(std::to_string(from) + " over " + std::to_string(to));
                // Given another value first, so the assignment has to release an old one of a
                // possibly different kind.
                Variant copied = values[to];
                copied = values[from];
                Variant moved = values[to];
                Variant source = values[from];
                moved = std::move(source);
                for (const Variant* v : {&copied, &moved}) {
                    ASSERT_EQ(v->VarType(), values[from].VarType());
                    if (v->IsArray())
                        EXPECT_EQ((*v)[1].AsString(), "two");
                    else if (v->VarType() == varDispatch)
                        EXPECT_EQ(v->AsDispatch(), values[from].AsDispatch());
                    else if (!v->IsEmpty() && !v->IsNull())
                        EXPECT_EQ(VarToStr(*v), VarToStr(values[from]));
                }
                // Moves the value out and back again, so the second move lands on a Variant that
                // the first one emptied.
                Variant swapped = std::move(copied);
                copied = std::move(swapped);
                EXPECT_EQ(copied.VarType(), values[from].VarType());
            }
        EXPECT_EQ(disp.Refs, held);
    }
    EXPECT_EQ(disp.Refs, 0);
}

TEST(Variant, RedimKeepsElements) {
    Variant a = VarArrayOf({1, 2, 3});
    // The number is the new high bound, not a count: 4 makes five elements. Added elements of an
    // array of Variants start Empty, and those of a typed array start as zero, as m shows below.
    VarArrayRedim(a, 4);
    EXPECT_EQ(a.HighBound(), 4);
    EXPECT_EQ(a[2].AsInteger(), 3);
    EXPECT_TRUE(a[4].IsEmpty());
    a.Redim(0);
    EXPECT_EQ(a[0].AsInteger(), 1);
    EXPECT_THROW(a[1], EVariantBadIndexError);

    Variant m = VarArrayCreate({0, 1, 0, 0}, varInteger);
    m.At({1, 0}) = 5;
    // Elements keep their indexes, so (1, 0) still holds 5 after the second dimension grows from
    // 0..0 to 0..2.
    m.Redim(2); // the last dimension grows
    EXPECT_EQ(m.At({1, 0}).AsInteger(), 5);
    EXPECT_EQ(m.At({1, 2}).AsInteger(), 0);
    EXPECT_THROW(m.Redim(-5), EVariantArrayCreateError);
    EXPECT_THROW(m.Redim(2000000000), EVariantArrayCreateError); // refused, not allocated
    // Neither refused call changed the array: its bounds are still those of the last Redim that
    // worked.
    EXPECT_EQ(m.HighBound(2), 2);
}

TEST(Variant, BadArrayUse) {
    // The bounds must be pairs and there must be at least one pair. The high bound may lie one
    // below the low bound, which makes an empty array as {0, -1} does further down, but not lower,
    // as in {3, 1}.
    EXPECT_THROW(VarArrayCreate({0}, varVariant), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate(std::vector<int>{}, varVariant), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({3, 1}, varVariant), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({0, 1}, 0x0E), EVariantArrayCreateError);
    EXPECT_EQ(VarArrayCreate({0, -1}, varVariant).HighBound(), -1);
    EXPECT_THROW(VarArrayCreate({0, 2000000000}, varVariant), EVariantArrayCreateError);
    // Either dimension alone would be modest, but together they ask for 100000 x 100000 =
    // 10,000,000,000 elements. The product must be checked without wrapping around.
    EXPECT_THROW(VarArrayCreate({0, 99999, 0, 99999}, varVariant), EVariantArrayCreateError);
    Variant scalar(5);
    // Asking a plain value for its dimensions is allowed and gives 0, while the calls below, which
    // need an array, raise.
    EXPECT_EQ(scalar.DimCount(), 0);
    EXPECT_THROW(scalar[0], EVariantError);
    EXPECT_THROW(scalar.LowBound(), EVariantError);
    EXPECT_THROW(scalar.Redim(3), EVariantError);
    EXPECT_THROW(VarArrayOf({1}).AsString(), EVariantTypeCastError);
}

TEST(Variant, ByRefWritesThrough) {
    Variant target = 1;
    // The cell refers to target itself and not to a copy of its value, so target must live as long
    // as the cell is used.
    Variant cell = Variant::ByRef(target);
    EXPECT_TRUE(cell.IsByRef());
    EXPECT_EQ(cell.VarType(), varByRef | varVariant);
    EXPECT_EQ(cell.AsInteger(), 1);
    cell.Deref() = "changed";
    EXPECT_EQ(target.AsString(), "changed");
    Variant copy = cell; // copies of a cell still reach the target
    copy.Deref() = 3;
    EXPECT_EQ(target.AsInteger(), 3);
    // A reference to a reference is followed down to the value at the end, and comparisons, as
    // below, look through it too.
    EXPECT_EQ(Variant::ByRef(cell).Deref().AsInteger(), 3);
    EXPECT_TRUE(cell == Variant(3));

    Variant empty;
    EXPECT_TRUE(Variant::ByRef(empty).IsEmpty());

    Variant arr = VarArrayOf({1, 2});
    Variant arrCell = Variant::ByRef(arr);
    // Indexing a cell reaches the array behind it, and the write must not separate a copy of its
    // own.
    arrCell[1] = 20;
    EXPECT_EQ(arr[1].AsInteger(), 20);
    EXPECT_EQ(arrCell.HighBound(), 1);
}

TEST(Variant, DispatchReferencesStayBalanced) {
    CountingDispatch disp;
    {
        Variant a(&disp);
        EXPECT_EQ(disp.Refs, 1);
        Variant b = a;
        EXPECT_EQ(disp.Refs, 2);
        // A move hands over the reference that b held, so the count stays at 2.
        Variant c = std::move(b);
        EXPECT_EQ(disp.Refs, 2);
        c = Variant(5); // releases
        EXPECT_EQ(disp.Refs, 1);
        c = a;
        // Assigning a Variant to itself must not release the object before taking it again; the
        // count stays at 2.
        c = c;
        EXPECT_EQ(disp.Refs, 2);
        // a and c hold one reference each and the two elements add two more. The temporary list
        // has let go of its own by the end of the statement.
        Variant arr = VarArrayOf({a, a});
        EXPECT_EQ(disp.Refs, 4);
        Variant arr2 = arr; // shared until written
        // The write separates arr2 from arr. Its own copy of both elements raises the count from 4
        // to 6, and overwriting the first gives one back, which leaves 5.
        arr2[0] = 0;
        EXPECT_EQ(disp.Refs, 5);
        EXPECT_EQ(arr[1].AsDispatch(), &disp);
        EXPECT_EQ(disp.Refs, 5); // AsDispatch adds no reference
    }
    EXPECT_EQ(disp.Refs, 0);
    // A null object pointer is still a Variant of the object kind: AsDispatch returns null for it
    // but raises for a number.
    Variant nil(static_cast<IDispatch*>(nullptr));
    EXPECT_EQ(nil.AsDispatch(), nullptr);
    EXPECT_THROW(Variant(1).AsDispatch(), EVariantTypeCastError);
}

TEST(Variant, DispatchByRefArgument) {
    CountingDispatch disp;
    Variant out;
    std::vector<Variant> args{Variant::ByRef(out)};
    // The Variant made here is a temporary that holds the object until the end of the statement,
    // so the count is back at 0 below.
    EXPECT_EQ(Variant(&disp).AsDispatch()->Invoke("Fill", TInvokeKind::Method, args).AsString(), "Fill");
    EXPECT_EQ(out.AsString(), "filled");
    EXPECT_EQ(disp.Refs, 0);
}

TEST(Variant, Comparisons) {
    CountingDispatch d1, d2;
    // Mixed kinds are compared by value: a text next to a number is read as a number, and next to
    // a date as a date. Empty comes before Null, and Null before the number 0; Empty also comes
    // before the empty text, so the two are not equal.
    struct Case {
        Variant A, B;
        int Order; // -1 a < b, 0 equal, 1 a > b
    } cases[] = {
        {Variant(1), Variant(1.0), 0},
        {Variant(Byte(2)), Variant(SmallInt(3)), -1},
        {Variant(2.5), Variant(2), 1},
        {Variant("abc"), Variant("abc"), 0},
        {Variant("abc"), Variant("ABC"), 1}, // case-sensitive
        {Variant("abc"), Variant(u"abd"), -1},
        {Variant("10"), Variant(9), 1}, // as numbers, not as texts
        {Variant(9), Variant("10"), -1},
        {Variant("True"), Variant(true), 0},
        {Variant(), Variant(), 0},
        {Variant::Null(), Variant::Null(), 0},
        {Variant(), Variant::Null(), -1},
        {Variant::Null(), Variant(0), -1},
        {Variant(), Variant(""), -1},
        {Variant(&d1), Variant(&d1), 0},
        {Variant::FromDate(1), Variant(1), 0},
        {Variant::FromDate(EncodeDate(2024, 5, 1)), Variant("2024/05/01"), 0}, // the text read as a date
        {Variant("2024/05/02"), Variant::FromDate(EncodeDate(2024, 5, 1)), 1},
    };
    // All six operators are checked against the one expected order, so they cannot disagree with
    // each other.
    for (const Case& c : cases) {
        EXPECT_EQ(c.A == c.B, c.Order == 0) << VarToStr(c.A) << " vs " << VarToStr(c.B);
        EXPECT_EQ(c.A < c.B, c.Order < 0) << VarToStr(c.A) << " vs " << VarToStr(c.B);
        EXPECT_EQ(c.A > c.B, c.Order > 0) << VarToStr(c.A) << " vs " << VarToStr(c.B);
        EXPECT_EQ(c.A <= c.B, c.Order <= 0);
        EXPECT_EQ(c.A >= c.B, c.Order >= 0);
        EXPECT_EQ(c.A != c.B, c.Order != 0);
    }
    EXPECT_FALSE(Variant(&d1) == Variant(&d2));
    // When the text cannot be read as a number there is no answer, so the comparison raises
    // instead of giving false. Arrays cannot be compared at all, and an object cannot be compared
    // with a number.
    EXPECT_THROW((void)(Variant("abc") == Variant(1)), EVariantTypeCastError);
    EXPECT_THROW((void)(VarArrayOf({1}) == VarArrayOf({1})), EVariantTypeCastError);
    EXPECT_THROW((void)(Variant(&d1) == Variant(1)), EVariantTypeCastError);
}

} // namespace

namespace {

TEST(VariantElements, WalkArraysOfAnyDimensionInStorageOrder) {
    // The first dimension runs from -1 to 0, the second from 3 to 5. An element's place is (i + 1)
    // + 2 * (j - 3): (0, 3) is at 1, (-1, 4) at 2 and (0, 5) at 5.
    Variant grid = VarArrayCreate({-1, 0, 3, 5}, varVariant);
    grid.At({0, 3}) = "b";
    grid.At({-1, 4}) = "c";
    ASSERT_EQ(VarArrayElementCount(grid), 6);
    EXPECT_EQ(VarArrayElement(grid, 1).AsString(), "b"); // the first index varies fastest
    EXPECT_EQ(VarArrayElement(grid, 2).AsString(), "c");
    const Variant shared = grid;
    // The flat index starts at 0 whatever the bounds are, and the result can be assigned to.
    VarArrayElement(grid, 0) = 9; // copy on write: the other holder keeps its elements
    EXPECT_TRUE(VarArrayElement(shared, 0).IsEmpty());
    EXPECT_THROW(VarArrayElement(grid, 6), EVariantBadIndexError);
    EXPECT_THROW(VarArrayElement(grid, -1), EVariantBadIndexError);
    EXPECT_THROW(VarArrayElementCount(Variant(1)), EVariantError);
    EXPECT_EQ(VarArrayElementCount(VarArrayCreate({0, -1}, varVariant)), 0);

    const Variant before = grid;
    // Gives a pointer to the elements in storage order after separating the array from other
    // holders. Without that step, the write to cells[5] would also appear in before.
    Variant* cells = VarArrayLock(grid);
    cells[5] = "last";
    VarArrayUnlock(grid);
    EXPECT_EQ(grid.At({0, 5}).AsString(), "last");
    EXPECT_TRUE(before.At({0, 5}).IsEmpty()) << "a locked array is its holder's own";
    EXPECT_EQ(VarArrayLock(before)[1].AsString(), "b");
    EXPECT_THROW(VarArrayLock(Variant(1)), EVariantError);
}

TEST(VariantElements, TextReferences) {
    Variant a = "text";
    Variant w = WideString(u"宽");
    EXPECT_EQ(Variant::ByRef(a).StringRef(), "text");
    // Both calls must return the very text stored in a, not a copy, so the addresses agree even
    // through a reference.
    EXPECT_EQ(&a.StringRef(), &Variant::ByRef(a).StringRef());
    EXPECT_EQ(w.WideStringRef(), u"宽");
    // A reference cannot be given to a converted text, so the stored kind has to match exactly,
    // where AsString and AsWideString would convert.
    EXPECT_THROW(w.StringRef(), EVariantTypeCastError);
    EXPECT_THROW(a.WideStringRef(), EVariantTypeCastError);
    EXPECT_THROW(Variant(1).StringRef(), EVariantTypeCastError);
}

} // namespace
