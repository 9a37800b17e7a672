// Data packets written in wire form value by value, members that answer in that form, and the
// forms of MessagePack items the decoders accept.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/com/AutoObject.h"
#include "platform/db/DataPacket.h"
#include "platform/midas/MidasServer.h"
#include "platform/midas/SConnect.h"
#include "tests/platform/midas/VariantCompare.h"

namespace {

// Takes ints because a value such as 0xcc would be a narrowing error in a braced list where char
// is signed; char(b) then keeps the low eight bits.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(char(b));
    return s;
}

// Writes every value of the packet through the encoder call its kind has.
std::string Written(const TDataPacket& packet, const std::string& before = {}) {
    // The encoder appends to bytes through a reference, so the earlier content stays in front, and
    // Finish has to run before bytes is returned.
    std::string bytes = before;
    TDataPacketEncoder out(packet.Fields, bytes);
    for (const auto& row : packet.Rows)
        for (const Variant& v : row) {
            // The choice goes by the value's own kind and not by the field's type, so a real in an
            // integer field is written with Real. Dates, wide strings, booleans and empty values
            // take the default.
            switch (v.VarType()) {
            case varNull: out.Null(); break;
            case varInteger: out.Integer(v.AsInteger()); break;
            case varDouble: out.Real(v.AsDouble()); break;
            case varString: out.Text(v.StringBytes()); break;
            default: out.Value(v);
            }
        }
    out.Finish();
    return bytes;
}

TEST(PacketWire, APacketWrittenValueByValueIsTheEncodedPacket) {
    const std::vector<TFieldDesc> two = {{"NAME", ftString, 20}, {"MEMO", ftMemo, 0}};
    const std::vector<TFieldDesc> one = {{"QTY", ftInteger, 0}};
    struct Case {
        const char* Name;
        TDataPacket Packet;
    };
    // Several values sit where the encoding changes its width: 127 is the last positive integer
    // that fits in one byte, -33 is just below the one-byte negatives, which end at -32, and 70000
    // bytes of text need a 32-bit length because 16 bits end at 65535.
    const Case cases[] = {
        {"no rows", {two, {}}},
        {"no fields", {{}, {}}},
        {"texts", {two, {{"甲", "line\r\n"}, {"", std::string("a\0b", 3)}, {AnsiString(70000, 'x'), "短"}}}},
        {"nulls", {two, {{Variant::Null(), Variant::Null()}}}},
        {"integers of every width",
         {one, {{0}, {-1}, {127}, {128}, {-33}, {-129}, {40000}, {-40000}, {INT32_MAX}, {INT32_MIN}}}},
        {"reals, integral ones too", {one, {{1.0}, {-0.5}, {1e300}, {std::nan("")}, {4294967296.0}}}},
        {"other kinds", {two, {{Variant::FromDate(45000.25), WideString(u"宽")}, {true, Variant()}}}},
    };
    for (const Case& c : cases) {
        // Comparing encoded bytes and not values also covers NaN, which does not equal itself.
        const std::string expected = EncodeVariant(DataPacketToVariant(c.Packet));
        EXPECT_EQ(Written(c.Packet), expected) << c.Name;
        EXPECT_EQ(Written(c.Packet, "kept"), "kept" + expected) << c.Name << " after other bytes";
        const TDataPacket back = VariantToDataPacket(DecodeVariant(Written(c.Packet)));
        EXPECT_EQ(back.Rows.size(), c.Packet.Rows.size()) << c.Name;
    }
}

TEST(PacketWire, ValuesThatDoNotFillTheRowsAreRefused) {
    std::string bytes;
    // Three fields and two values leave the row one short; with no fields at all, a single value
    // has no row to belong to. Both are reported by Finish, not when the value is written.
    TDataPacketEncoder three({{"A", ftString, 1}, {"B", ftString, 1}, {"C", ftString, 1}}, bytes);
    three.Text("a");
    three.Null();
    EXPECT_THROW(three.Finish(), EDatabaseError);
    std::string other;
    TDataPacketEncoder none({}, other);
    none.Integer(1);
    EXPECT_THROW(none.Finish(), EDatabaseError);
}

TEST(PacketWire, AReplyOfAnEncodedResultIsTheReplyOfItsValue) {
    const Variant value = VarArrayOf({1, "two", Variant::Null()});
    const std::vector<Variant> outs = {WideString(u"出"), 3};
    // reply first holds only the encoded result; EncodeReplyAround then builds the rest around it
    // in the same string, and the outcome must match EncodeReply byte for byte.
    std::string reply = EncodeVariant(value);
    EncodeReplyAround(reply, outs);
    EXPECT_EQ(reply, EncodeReply(value, outs));
}

// Every form MessagePack allows for an item reads as the shortest form does.
TEST(PacketWire, EveryFormOfAnItemDecodes) {
    struct Case {
        std::string Payload;
        Variant Value;
    };
    // For example, d5 02 ff fe is an extension of type 2 with two data bytes, read high byte first
    // as 0xfffe, which is -2 as a SmallInt. Wide text has its low byte first instead. An extension
    // of type 1 with no data is Null, while nil is the empty Variant.
    const Case cases[] = {
        {Bytes({0x05}), 5},
        {Bytes({0xcc, 0x05}), 5},
        {Bytes({0xcd, 0x00, 0x05}), 5},
        {Bytes({0xce, 0x00, 0x00, 0x00, 0x05}), 5},
        {Bytes({0xcf, 0, 0, 0, 0, 0, 0, 0, 0x05}), 5},
        {Bytes({0xd0, 0x05}), 5},
        {Bytes({0xd3, 0, 0, 0, 0, 0, 0, 0, 0x05}), 5},
        {Bytes({0xfb}), -5},
        {Bytes({0xd0, 0xfb}), -5},
        {Bytes({0xd1, 0xff, 0xfb}), -5},
        {Bytes({0xd2, 0xff, 0xff, 0xff, 0xfb}), -5},
        {Bytes({0xd3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb}), -5},
        {Bytes({0xd2, 0x80, 0x00, 0x00, 0x00}), INT32_MIN},
        {Bytes({0xce, 0x7f, 0xff, 0xff, 0xff}), INT32_MAX},
        {Bytes({0xc4, 0x01, 'a'}), "a"},
        {Bytes({0xc5, 0x00, 0x01, 'a'}), "a"},
        {Bytes({0xc6, 0x00, 0x00, 0x00, 0x01, 'a'}), "a"},
        {Bytes({0xc7, 0x00, 0x01}), Variant::Null()},
        {Bytes({0xc8, 0x00, 0x00, 0x01}), Variant::Null()},
        {Bytes({0xc9, 0x00, 0x00, 0x00, 0x00, 0x01}), Variant::Null()},
        {Bytes({0xd4, 0x03, 0x07}), Byte(7)},
        {Bytes({0xc7, 0x01, 0x03, 0x07}), Byte(7)},
        {Bytes({0xd5, 0x02, 0xff, 0xfe}), SmallInt(-2)},
        {Bytes({0xd6, 0x05, 'a', 0, 'b', 0}), WideString(u"ab")},
        {Bytes({0xd8, 0x05, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g', 0, 'h', 0}), WideString(u"abcdefgh")},
        {Bytes({0xc2}), false},
        {Bytes({0xc3}), true},
        {Bytes({0xc0}), Variant()},
        {Bytes({0xcb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0}), 1.5},
        {Bytes({0xdc, 0x00, 0x03, 0x0c, 0xdc, 0x00, 0x02, 0x01, 0x01, 0xdd, 0, 0, 0, 1, 0x2a}),
         [] {
             Variant a = VarArrayCreate({1, 1}, varVariant);
             a[1] = 42;
             return a;
         }()},
    };
    for (const Case& c : cases) {
        const Variant v = DecodeVariant(c.Payload);
        EXPECT_TRUE(SameVariant(v, c.Value)) << DescribeVariant(c.Value) << " read as " << DescribeVariant(v);
    }
}

// An array or text whose length claims more than the payload holds is refused before anything
// of that size is made, and one item cut short anywhere is refused.
TEST(PacketWire, LengthsAreCheckedAgainstWhatIsLeft) {
    const std::string good = EncodeVariant(DataPacketToVariant(TDataPacket{
        {{"A", ftString, 5}, {"B", ftInteger, 0}}, {{"甲", 1}, {Variant::Null(), 2.5}, {"", INT32_MIN}}}));
    // Starts with the empty payload. The whole payload decodes below, so each refusal comes from
    // the cut alone.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(DecodeVariant(good.substr(0, n)), ESocketConnectionError) << "cut at " << n;
    EXPECT_NO_THROW(DecodeVariant(good));
    // The bounds 0 to 0xfffff and the claimed length 0x100000 agree on 1,048,576 elements, yet no
    // byte follows, so it takes a check against the bytes left to refuse it early. The next
    // payload claims 4,294,967,295 bytes in the same way.
    EXPECT_THROW(DecodeVariant(Bytes({0x93, 0x0c, 0x92, 0x00, 0xce, 0x00, 0x0f, 0xff, 0xff, 0xdd, 0x00, 0x10, 0, 0})),
                 ESocketConnectionError);
    EXPECT_THROW(DecodeVariant(Bytes({0xc9, 0xff, 0xff, 0xff, 0xff, 0x01})), ESocketConnectionError);
}

// What the general way gives for a reply: the packet, or the text of the error it raises.
struct TRead {
    std::string Packet; // the packet encoded again, for a whole comparison
    std::vector<Variant> Outs;
    // Class name and message, or empty on success. Packet and Outs are filled after decoding has
    // succeeded, so they stay empty when this is set.
    std::string Error;
};

TRead General(const std::string& payload) {
    TRead out;
    try {
        TReplyMessage reply = DecodeReply(payload);
        out.Packet = EncodeVariant(DataPacketToVariant(VariantToDataPacket(reply.Result)));
        out.Outs = reply.Outs;
    } catch (const Exception& e) {
        out.Error = std::string(e.ClassName()) + ": " + e.Message();
    }
    return out;
}

// DecodePacketReply yields the packet in one step, with no conversion from a Variant here.
// Encoding it again lets the result be compared with General's as bytes.
TRead Direct(const std::string& payload) {
    TRead out;
    try {
        TPacketReplyMessage reply = DecodePacketReply(payload);
        out.Packet = EncodeVariant(DataPacketToVariant(reply.Packet));
        out.Outs = reply.Outs;
    } catch (const Exception& e) {
        out.Error = std::string(e.ClassName()) + ": " + e.Message();
    }
    return out;
}

TEST(PacketWire, APacketReplyReadStraightIntoRowsIsWhatTheGeneralWayReads) {
    const TDataPacket packet{{{"NAME", ftString, 20}, {"QTY", ftInteger, 0}},
                             {{"甲", 1}, {Variant::Null(), 2.5}, {WideString(u"宽"), VarArrayOf({1, 2})}}};
    const Variant good = DataPacketToVariant(packet);
    // Copies the good packet and replaces one of its three elements: 0 is the layout version, 1
    // the field list, 2 the rows.
    auto with = [&](int element, const Variant& value) {
        Variant v = good;
        v[element] = value;
        return v;
    };
    // The first dimension counts the fields and the second the rows, so this is two fields by one
    // row, which fits. shiftedRows has the same size but starts at 1, and the 0..0 by 0..2 array
    // in the table has one field where two are needed.
    Variant typedRows = VarArrayCreate({0, 1, 0, 0}, varString);
    typedRows.At({0, 0}) = AnsiString("a");
    Variant shiftedRows = VarArrayCreate({1, 2, 0, 0}, varVariant);
    Variant shiftedList = VarArrayCreate({1, 3}, varVariant);
    for (int i = 0; i < 3; ++i) shiftedList[i + 1] = good[i];
    struct Case {
        const char* Name;
        Variant Result;
        bool Fails;
    };
    const Case cases[] = {
        {"a packet", good, false},
        {"no rows", DataPacketToVariant(TDataPacket{packet.Fields, {}}), false},
        {"no fields, no rows", DataPacketToVariant(TDataPacket{}), false},
        {"rows of a typed array", with(2, typedRows), false},
        {"rows with other bounds", with(2, shiftedRows), true},
        {"a list with other bounds", shiftedList, true},
        {"rows narrower than the fields", with(2, VarArrayCreate({0, 0, 0, 2}, varVariant)), true},
        {"another layout version", with(0, 2), true},
        {"fields that are no list", with(1, "x"), true},
        {"rows of one dimension", with(2, VarArrayOf({1, 2})), true},
        {"no packet at all", 42, true},
    };
    for (const Case& c : cases) {
        // The out arguments follow the result, so a reader that left the packet at the wrong byte
        // would get them wrong.
        const std::string payload = EncodeReply(c.Result, {7, "out"});
        const TRead general = General(payload), direct = Direct(payload);
        EXPECT_EQ(direct.Error, general.Error) << c.Name;
        // Equal errors could still mean that both readers are wrong alike, so the outcome is also
        // held against the table.
        EXPECT_EQ(!direct.Error.empty(), c.Fails) << c.Name << ": " << direct.Error;
        EXPECT_EQ(direct.Packet, general.Packet) << c.Name;
        ASSERT_EQ(direct.Outs.size(), general.Outs.size()) << c.Name;
        for (std::size_t i = 0; i < direct.Outs.size(); ++i) EXPECT_TRUE(SameVariant(direct.Outs[i], general.Outs[i]));
    }
    EXPECT_EQ(Direct(EncodeReply(good, {})).Packet, EncodeVariant(good));

    // A broken payload is refused as the general way refuses it, wherever it breaks.
    const std::string payload = EncodeReply(good, {1});
    for (std::size_t n = 0; n < payload.size(); ++n) {
        const std::string cut = payload.substr(0, n);
        EXPECT_EQ(Direct(cut).Error, General(cut).Error) << "cut at " << n;
        EXPECT_NE(Direct(cut).Error, "") << "cut at " << n;
    }
    // 0xc0 is a complete item by itself, but it stands after the end of the reply, and leftover
    // bytes are refused.
    EXPECT_THROW(DecodePacketReply(payload + '\xc0'), ESocketConnectionError);
}

// ---- A member that answers in wire form ---------------------------------------------------------

class TWireProbe : public TAutoObject, public IWireAnswer {
    KR_CLASS(TWireProbe, TAutoObject)
public:
    TWireProbe() {
        // Returns the same packet as InvokeEncoded, but as a value and without changing the
        // argument, so Encoded and the new count tell which way a call took.
        RegisterMethod("Rows", [](TArgs& a) { return DataPacketToVariant(Packet(a[0].AsInteger())); });
        RegisterMethod("Echo", [](TArgs& a) { return a[0]; });
    }
    static TDataPacket Packet(int rows) {
        TDataPacket p;
        p.Fields = {{"NAME", ftString, 20}, {"QTY", ftInteger, 0}};
        for (int i = 0; i < rows; ++i) p.Rows.push_back({AnsiString("行") + std::to_string(i), i});
        return p;
    }
    bool InvokeEncoded(const AnsiString& name, TInvokeKind, std::vector<Variant>& args, std::string& result) override {
        // False leaves the member to be invoked the ordinary way, as happens with Echo.
        if (name != "Rows") return false;
        ++Encoded;
        // Kept in a local because the argument is overwritten below. A negative count raises
        // before the argument or the result has been changed.
        const int rows = args.at(0).AsInteger();
        if (rows < 0) throw EOleException("no negative counts", DISP_E_PARAMNOTOPTIONAL, "Wire.Probe");
        args.at(0).Deref() = rows + 1; // a by-reference argument still gets its new value
        if (!result.empty()) throw EOleException("the answer's buffer must come empty", E_UNEXPECTED, "Wire.Probe");
        TDataPacketEncoder out(Packet(rows).Fields, result);
        for (const auto& row : Packet(rows).Rows) {
            out.Text(row[0].StringBytes());
            out.Integer(row[1].AsInteger());
        }
        out.Finish();
        return true;
    }
    // Static because the test has no pointer to the object the factory makes, and atomic because a
    // call may run on another thread than the test's.
    static inline std::atomic<int> Encoded{0};
};

TEST(PacketWire, AMemberAnsweringInWireFormReachesTheCallerAsItsValue) {
    TMidasServer server(TMidasServerOptions{}, [](const AnsiString&) {
        return Variant(static_cast<IDispatch*>(new TWireProbe));
    });
    server.Start();
    TSocketConnection conn(nullptr);
    conn.SetAddress("127.0.0.1");
    conn.SetPort(server.Port());
    conn.SetServerName("Wire.Probe");
    conn.Open();
    const Variant app = conn.AppServer();
    // The counter lasts as long as the process, so the test compares with its value now and not
    // with zero.
    const int before = TWireProbe::Encoded;

    Variant count = 3;
    const Variant rows = OleCall(app, "Rows", {Variant::ByRef(count)});
    EXPECT_TRUE(SameVariant(rows, DataPacketToVariant(TWireProbe::Packet(3)))) << DescribeVariant(rows);
    EXPECT_EQ(count.AsInteger(), 4);
    EXPECT_EQ(TWireProbe::Encoded - before, 1);
    // The connection's buffer serves the next answer: it comes empty, and a shorter answer is whole.
    const Variant fewer = OleCall(app, "Rows", {1});
    EXPECT_TRUE(SameVariant(fewer, DataPacketToVariant(TWireProbe::Packet(1)))) << DescribeVariant(fewer);
    EXPECT_EQ(OleCall(app, "Echo", {"plain"}).AsString(), "plain") << "members without a wire form";

    try {
        OleCall(app, "Rows", {-1});
        ADD_FAILURE() << "a failing member must raise";
    } catch (const ERemoteCallError& e) {
        EXPECT_EQ(e.Message(), "no negative counts");
        EXPECT_EQ(e.ErrorCode(), DISP_E_PARAMNOTOPTIONAL);
    }
    EXPECT_EQ(OleCall(app, "Echo", {1}).AsInteger(), 1) << "the connection goes on";
    conn.Close();
    server.Stop();
}

} // namespace
