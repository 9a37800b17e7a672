/*
 * Checks the conversion of data packets, delta packets and lists of refused changes to variants
 * and back. The tests convert sample values both ways and compare them, then feed in damaged input
 * and expect a database error. Most damaged packets are made by copying a good variant and
 * replacing one element, so that a case is wrong in one respect. A packet variant is an array of
 * version, fields and rows.
 */
#include "platform/db/DataPacket.h"

#include <gtest/gtest.h>

namespace {

TDataPacket Sample() {
    TDataPacket p;
    p.Fields = {{"NCONDITION", ftString, 20}, {"QTY", ftInteger, 0}, {"AT", ftDateTime, 0}};
    // The second row has a Null and an unassigned value, which must come back as two different
    // kinds of nothing.
    p.Rows = {{"月报", 3, Variant::FromDate(45000)}, {"b", Variant::Null(), Variant()}};
    return p;
}

// The sizes are asserted because the loops index both sides by the counts of the first; a mismatch
// ends only this helper, not the calling test.
void ExpectSame(const TDataPacket& a, const TDataPacket& b) {
    ASSERT_EQ(a.Fields.size(), b.Fields.size());
    for (std::size_t i = 0; i < a.Fields.size(); ++i) {
        EXPECT_EQ(a.Fields[i].Name, b.Fields[i].Name);
        EXPECT_EQ(a.Fields[i].DataType, b.Fields[i].DataType);
        EXPECT_EQ(a.Fields[i].Size, b.Fields[i].Size);
    }
    ASSERT_EQ(a.Rows.size(), b.Rows.size());
    for (std::size_t r = 0; r < a.Rows.size(); ++r)
        for (std::size_t c = 0; c < a.Fields.size(); ++c) {
            EXPECT_EQ(a.Rows[r][c].VarType(), b.Rows[r][c].VarType()) << r << "," << c;
            // For empty and null values the type check above says all there is, so == is left out.
            if (!a.Rows[r][c].IsEmpty() && !a.Rows[r][c].IsNull()) EXPECT_TRUE(a.Rows[r][c] == b.Rows[r][c]);
        }
}

TEST(DataPacket, RoundTripsCopiedAndMoved) {
    const TDataPacket p = Sample();
    ExpectSame(p, VariantToDataPacket(DataPacketToVariant(p)));
    TDataPacket moved = Sample();
    Variant v = DataPacketToVariant(std::move(moved));
    const Variant kept = v; // a second holder must keep its values when the first is taken apart
    ExpectSame(p, VariantToDataPacket(std::move(v)));
    ExpectSame(p, VariantToDataPacket(kept));

    TDataPacket empty;
    empty.Fields = p.Fields;
    ExpectSame(empty, VariantToDataPacket(DataPacketToVariant(empty)));
    ExpectSame(TDataPacket{}, VariantToDataPacket(DataPacketToVariant(TDataPacket{})));
}

TEST(DataPacket, ARowOfTheWrongWidthIsRefused) {
    TDataPacket p = Sample();
    p.Rows[1].pop_back();
    EXPECT_THROW(DataPacketToVariant(p), EDatabaseError);
}

TEST(DataPacket, MalformedPacketsAreRefused) {
    const Variant good = DataPacketToVariant(Sample());
    // Puts one value in place of element 0 (version), 1 (fields) or 2 (rows) of a fresh copy; good
    // itself stays whole for the next case.
    auto with = [&](int index, const Variant& value) {
        Variant v = good;
        v[index] = value;
        return v;
    };
    const Variant fields = good[1];
    // The items of a field are 0 name, 1 type and 2 size. The nested arrays are taken out, changed
    // and put back level by level.
    auto withField = [&](int field, int item, const Variant& value) {
        Variant f = fields;
        Variant one = f[field];
        one[item] = value;
        f[field] = one;
        return with(1, f);
    };
    struct Case {
        const char* Name;
        Variant Packet;
    };
    // Row bounds give the field dimension first, then the row dimension. For three fields {0, 1,
    // 0, 1} has only two columns, while {0, 2, 1, 2} is wide enough but counts its rows from 1.
    const Case cases[] = {
        {"not an array", Variant("packet")},
        {"two elements", VarArrayOf({1, fields})},
        {"bounds from 1", VarArrayCreate({1, 3}, varVariant)},
        {"version 2", with(0, 2)},
        {"version as text", with(0, "1")},
        {"fields not a list", with(1, 5)},
        {"field name not a text", withField(0, 0, 5)},
        {"field type out of range", withField(0, 1, 99)},
        {"negative size", withField(0, 2, -1)},
        {"rows one-dimensional", with(2, VarArrayOf({1, 2, 3}))},
        {"rows narrower than the fields", with(2, VarArrayCreate({0, 1, 0, 1}, varVariant))},
        {"rows from 1", with(2, VarArrayCreate({0, 2, 1, 2}, varVariant))},
    };
    for (const Case& c : cases)
        EXPECT_THROW(VariantToDataPacket(c.Packet), EDatabaseError) << c.Name;
}

TEST(DeltaPacket, RoundTripsAndChecksItsRecords) {
    TDeltaPacket d;
    d.Fields = {{"NAME", ftString, 20}, {"QTY", ftInteger, 0}};
    d.Records = {{ukModify, {"a", 1}, {"a", 2}}, {ukInsert, {}, {"b", 3}}, {ukDelete, {"c", 4}, {}}};
    const TDeltaPacket back = VariantToDeltaPacket(DeltaPacketToVariant(d));
    ASSERT_EQ(back.Records.size(), 3u);
    EXPECT_EQ(back.Fields[1].Name, "QTY");
    EXPECT_EQ(back.Records[0].Kind, ukModify);
    EXPECT_EQ(back.Records[0].NewValues[1].AsInteger(), 2);
    EXPECT_TRUE(back.Records[1].OldValues.empty());
    EXPECT_TRUE(back.Records[2].NewValues.empty());
    EXPECT_EQ(back.Records[2].OldValues[0].AsString(), "c");

    struct Case {
        const char* Name;
        TDeltaRecord Record;
    };
    // Both conversions are inside the check, so it passes whichever of them refuses the record.
    for (const Case& c : {Case{"a change without old values", {ukModify, {}, {"a", 1}}},
                          Case{"an insert without new values", {ukInsert, {}, {}}},
                          Case{"a delete without old values", {ukDelete, {}, {}}},
                          Case{"values of the wrong count", {ukModify, {"a"}, {"a", 1}}}}) {
        TDeltaPacket bad = d;
        bad.Records = {c.Record};
        EXPECT_THROW(VariantToDeltaPacket(DeltaPacketToVariant(bad)), EDatabaseError) << c.Name;
    }
    Variant kind = DeltaPacketToVariant(d);
    Variant records = kind[2];
    Variant first = records[0];
    // Element 0 of a record is its kind; 7 is no known one.
    first[0] = 7;
    records[0] = first;
    kind[2] = records;
    EXPECT_THROW(VariantToDeltaPacket(kind), EDatabaseError) << "unknown kind";
}

TEST(ApplyErrors, IndexesRoundTripAndMustIncrease) {
    EXPECT_EQ(VariantToApplyErrors(ApplyErrorsToVariant({0, 4, 9})), (std::vector<int>{0, 4, 9}));
    EXPECT_TRUE(VariantToApplyErrors(ApplyErrorsToVariant({})).empty());
    // An unassigned variant counts as an empty list. Indexes must rise strictly, so 3 followed by
    // 3 is refused, and so is a negative one.
    EXPECT_TRUE(VariantToApplyErrors(Variant()).empty());
    EXPECT_THROW(VariantToApplyErrors(VarArrayOf({3, 3})), EDatabaseError);
    EXPECT_THROW(VariantToApplyErrors(VarArrayOf({-1})), EDatabaseError);
    EXPECT_THROW(VariantToApplyErrors(Variant("1")), EDatabaseError);
}

} // namespace
