/*
 * Converts data packets, delta packets and lists of failed record indexes to Variants and back.
 * Both kinds of packet are a list of three: the layout version, the field list, and the rows or
 * change records. Rows travel as one two-dimensional array, change records as a list of lists. The
 * readers check shape, types and ranges through TChecker, which raises EDatabaseError naming the
 * part that does not fit. Writers and readers must agree on the order of elements, so they have to
 * be changed together.
 */
#include "platform/db/DataPacket.h"

#include <type_traits>

#include "platform/rtl/SysUtils.h"

namespace {

// Written as the first element of both packets; the readers accept this number only.
constexpr int LayoutVersion = 1;

// Kind names the packet in the message, as in "Invalid delta packet: a record is not a list".
struct TChecker {
    const char* Kind;
    [[noreturn]] void Fail(const AnsiString& what) const {
        throw EDatabaseError(AnsiString("Invalid ") + Kind + " packet: " + what);
    }
    // A one-dimensional array [0..count-1] (count < 0: any count).
    const Variant& List(const Variant& v, int count, const char* what) const {
        const Variant& d = v.Deref();
        if (!d.IsArray() || d.DimCount() != 1 || d.LowBound(1) != 0)
            Fail(AnsiString(what) + " is not a list");
        // The high bound is the last index, so an empty list has -1 and the callers' loops up to
        // it do not run.
        if (count >= 0 && d.HighBound(1) != count - 1) Fail(AnsiString(what) + " has the wrong length");
        return d;
    }
    int Integer(const Variant& v, int low, int high, const char* what) const {
        const Variant& d = v.Deref();
        const TVarType t = d.VarType();
        // Other types are refused and not converted, so a text such as "5" does not pass as a
        // number.
        if (t != varInteger && t != varSmallint && t != varByte)
            Fail(AnsiString(what) + " is not an integer");
        const int value = d.AsInteger();
        if (value < low || value > high) Fail(AnsiString(what) + " is out of range");
        return value;
    }
    AnsiString Text(const Variant& v, const char* what) const {
        const Variant& d = v.Deref();
        if (d.VarType() != varString && d.VarType() != varOleStr) Fail(AnsiString(what) + " is not a text");
        return d.AsString();
    }
};

Variant FieldsToVariant(const std::vector<TFieldDesc>& fields) {
    std::vector<Variant> list;
    list.reserve(fields.size());
    for (const TFieldDesc& f : fields)
        list.push_back(VarArrayOf({f.Name, int(f.DataType), f.Size}));
    return VarArrayOf(list);
}

std::vector<TFieldDesc> VariantToFields(const TChecker& c, const Variant& v) {
    const Variant& list = c.List(v, -1, "the field list");
    std::vector<TFieldDesc> fields;
    for (int i = 0; i <= list.HighBound(1); ++i) {
        const Variant& f = c.List(list[i], 3, "a field");
        TFieldDesc desc;
        desc.Name = c.Text(f[0], "a field name");
        // The range is checked before the cast, so a number outside ftUnknown to ftMemo never
        // becomes a field type.
        desc.DataType = TFieldType(c.Integer(f[1], ftUnknown, ftMemo, "a field type"));
        desc.Size = c.Integer(f[2], 0, 0x7FFFFFFF, "a field size");
        fields.push_back(desc);
    }
    return fields;
}

Variant ValuesToVariant(const std::vector<Variant>& values) {
    // An absent side of a change, such as the old values of an insert, travels as an empty
    // Variant; VariantToValues turns it back into an empty vector.
    return values.empty() ? Variant() : VarArrayOf(values);
}

std::vector<Variant> VariantToValues(const TChecker& c, const Variant& v, std::size_t count) {
    if (v.Deref().IsEmpty()) return {};
    const Variant& list = c.List(v, int(count), "a record's values");
    std::vector<Variant> values;
    values.reserve(count);
    for (int i = 0; i < int(count); ++i)
        values.push_back(list[i]);
    return values;
}

} // namespace

namespace {

template <class Packet> Variant PacketToVariant(Packet&& packet) {
    const int columns = int(packet.Fields.size());
    const int rows = int(packet.Rows.size());
    // The first dimension is the column and varies fastest in memory, so the cells can be written
    // row after row through one running pointer. With 3 columns, column 2 of row 1 is cell 1 * 3 +
    // 2 = 5.
    Variant data = VarArrayCreate({0, columns - 1, 0, rows - 1}, varVariant);
    Variant* cell = VarArrayLock(data);
    for (auto& row : packet.Rows) {
        // A shorter or longer row would shift the cells of the rows after it, or run past the
        // array.
        if (int(row.size()) != columns)
            throw EDatabaseError("Invalid data packet: a row of the wrong length");
        for (auto& value : row) {
            // Packet is const when called with an lvalue, and its values are copied; a temporary
            // packet gives its values up.
            if constexpr (std::is_const_v<std::remove_reference_t<Packet>>)
                *cell++ = value;
            else
                *cell++ = std::move(value);
        }
    }
    VarArrayUnlock(data);
    return VarArrayOf({LayoutVersion, FieldsToVariant(packet.Fields), data});
}

// Takes the values out of value when it may (a temporary the caller gave up).
TDataPacket PacketFromVariant(const Variant& value, Variant* movable) {
    const TChecker c{"data"};
    const Variant& top = c.List(value, 3, "the packet");
    // With low and high the same, the range check is a test for equality.
    c.Integer(top[0], LayoutVersion, LayoutVersion, "the layout version");
    TDataPacket packet;
    packet.Fields = VariantToFields(c, top[1]);
    const Variant& data = top[2].Deref();
    const int columns = int(packet.Fields.size());
    // The reading loop counts on exactly this many cells per row, so the table's width has to
    // match the field list before a cell is touched.
    if (!data.IsArray() || data.DimCount() != 2 || data.LowBound(1) != 0 || data.LowBound(2) != 0 ||
        data.HighBound(1) != columns - 1)
        c.Fail("the rows are not a table of the fields' width");
    // A table without rows has the high bound -1, which gives 0.
    const int rows = data.HighBound(2) + 1;
    Variant* source = nullptr;
    // movable is the same Variant as value, so this is the table just checked, reached for writing
    // so that its cells can be moved out.
    if (movable) source = &VarArrayElement(movable->Deref(), 2).Deref();
    Variant* from = source ? VarArrayLock(*source) : nullptr;
    const Variant* copyFrom = source ? nullptr : VarArrayLock(data);
    packet.Rows.resize(std::size_t(rows));
    for (auto& row : packet.Rows) {
        row.reserve(std::size_t(columns));
        // Two statements: one conditional expression of both would copy the moved values as well.
        if (from)
            for (int col = 0; col < columns; ++col) row.push_back(std::move(*from++));
        else
            for (int col = 0; col < columns; ++col) row.push_back(*copyFrom++);
    }
    return packet;
}

} // namespace

Variant DataPacketToVariant(const TDataPacket& packet) {
    return PacketToVariant(packet);
}

Variant DataPacketToVariant(TDataPacket&& packet) {
    return PacketToVariant(std::move(packet));
}

TDataPacket VariantToDataPacket(const Variant& value) {
    return PacketFromVariant(value, nullptr);
}

TDataPacket VariantToDataPacket(Variant&& value) {
    // A named rvalue reference binds as const here; only the pointer permits moving the cells,
    // after which the caller's Variant no longer holds its row values.
    return PacketFromVariant(value, &value);
}

Variant DeltaPacketToVariant(const TDeltaPacket& delta) {
    std::vector<Variant> records;
    records.reserve(delta.Records.size());
    for (const TDeltaRecord& r : delta.Records)
        records.push_back(
            VarArrayOf({int(r.Kind), ValuesToVariant(r.OldValues), ValuesToVariant(r.NewValues)}));
    return VarArrayOf({LayoutVersion, FieldsToVariant(delta.Fields), VarArrayOf(records)});
}

TDeltaPacket VariantToDeltaPacket(const Variant& value) {
    const TChecker c{"delta"};
    const Variant& top = c.List(value, 3, "the packet");
    c.Integer(top[0], LayoutVersion, LayoutVersion, "the layout version");
    TDeltaPacket delta;
    delta.Fields = VariantToFields(c, top[1]);
    const Variant& records = c.List(top[2], -1, "the record list");
    for (int i = 0; i <= records.HighBound(1); ++i) {
        const Variant& r = c.List(records[i], 3, "a record");
        TDeltaRecord record;
        record.Kind = TUpdateKind(c.Integer(r[0], ukModify, ukDelete, "a record's kind"));
        record.OldValues = VariantToValues(c, r[1], delta.Fields.size());
        record.NewValues = VariantToValues(c, r[2], delta.Fields.size());
        // Only an insert may lack old values and only a delete new ones. A delta without fields is
        // exempt, because its empty value lists are also written as empty Variants.
        if (record.Kind != ukInsert && record.OldValues.empty() && !delta.Fields.empty())
            c.Fail("a changed or deleted record without its old values");
        if (record.Kind != ukDelete && record.NewValues.empty() && !delta.Fields.empty())
            c.Fail("a changed or inserted record without its new values");
        delta.Records.push_back(std::move(record));
    }
    return delta;
}

Variant ApplyErrorsToVariant(const std::vector<int>& indexes) {
    std::vector<Variant> list(indexes.begin(), indexes.end());
    return VarArrayOf(list);
}

std::vector<int> VariantToApplyErrors(const Variant& value) {
    // An empty Variant means that no record failed.
    if (value.Deref().IsEmpty()) return {};
    const TChecker c{"error"};
    const Variant& list = c.List(value, -1, "the error list");
    std::vector<int> indexes;
    for (int i = 0; i <= list.HighBound(1); ++i) {
        const int index = c.Integer(list[i], 0, 0x7FFFFFFF, "a record index");
        // Indexes must rise strictly, which also rules out duplicates: 0, 2, 2 fails at the third.
        if (!indexes.empty() && index <= indexes.back()) c.Fail("record indexes out of order");
        indexes.push_back(index);
    }
    return indexes;
}
