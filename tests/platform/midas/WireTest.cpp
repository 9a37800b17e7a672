/*
 * Checks the encoders and decoders in memory, with no socket involved. Valid values and messages
 * must come back equal after a round trip, while hand-written broken headers and payloads must be
 * refused with ESocketConnectionError. The fuzzer joins the two: it encodes valid data, damages it
 * and hands the result to every decoder. That one exception type is the contract throughout, so
 * any other exception from a decoder is a failure.
 */
#include "platform/midas/Wire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/com/AutoObject.h"
#include "tests/platform/midas/VariantCompare.h"

namespace {

// Taking ints allows values above 0x7f next to letters without narrowing errors, and zero bytes
// are kept because no C string is involved.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s.push_back(char(b));
    return s;
}

TEST(Wire, EveryVariantKindSurvivesTheRoundTrip) {
    for (const auto& [name, value] : VariantSamples()) {
        const Variant back = DecodeVariant(EncodeVariant(value));
        EXPECT_TRUE(SameVariant(value, back)) << name << ": " << DescribeVariant(back);
    }
}

TEST(Wire, ByReferenceCellsTravelAsTheirValue) {
    Variant target = VarArrayOf({1, "two"});
    Variant holder = VarArrayOf({Variant::ByRef(target)});
    // What is encoded is an array whose only cell refers to target. The expected value holds
    // target itself, so the decoded side needs nothing from the original variable.
    const Variant back = DecodeVariant(EncodeVariant(holder));
    EXPECT_TRUE(SameVariant(VarArrayOf({target}), back)) << DescribeVariant(back);
}

// Provides a dispatch value that isn't nil. The nil one is among the samples and must survive the
// round trip.
class TObjectProbe : public TAutoObject {
    KR_CLASS(TObjectProbe, TAutoObject)
};

TEST(Wire, AnObjectCannotTravel) {
    const Variant object(static_cast<IDispatch*>(new TObjectProbe));
    EXPECT_THROW(EncodeVariant(object), EOleError);
    // The encoder has to look inside arrays too: an object as the second element is refused like
    // one on its own.
    EXPECT_THROW(EncodeVariant(VarArrayOf({1, object})), EOleError);
}

TEST(Wire, CallsRepliesErrorsAndHellosRoundTrip) {
    Variant cell = VarArrayCreate({3, 4}, varVariant);
    Variant other = WideString(u"文");
    const TCallMessage call = DecodeCall(EncodeCall("InsertConTable", TInvokeKind::PropertyPut,
                                                    {Variant::ByRef(cell), 5, Variant::ByRef(other)}));
    EXPECT_EQ(call.Name, "InsertConTable");
    EXPECT_EQ(call.Kind, TInvokeKind::PropertyPut);
    ASSERT_EQ(call.Args.size(), 3u);
    EXPECT_TRUE(SameVariant(call.Args[0], cell));
    EXPECT_FALSE(call.Args[0].IsByRef());
    // Arguments 0 and 2 were passed by reference and 5 in between was not. The decoded arguments
    // are plain values, and this list of positions is what remains of the references.
    EXPECT_EQ(call.ByRef, (std::vector<int>{0, 2}));

    const TReplyMessage reply = DecodeReply(EncodeReply("job", {Variant::Null(), 7}));
    EXPECT_EQ(reply.Result.AsString(), "job");
    ASSERT_EQ(reply.Outs.size(), 2u);
    EXPECT_TRUE(reply.Outs[0].IsNull());

    const TErrorMessage error =
        DecodeError(EncodeError({"EDatabaseError", "表已锁定", -2147467259, "Srv.Obj", true}));
    EXPECT_EQ(error.ClassName, "EDatabaseError");
    EXPECT_EQ(error.Message, "表已锁定");
    // A negative code must keep its sign through the encoding.
    EXPECT_EQ(error.Code, -2147467259);
    EXPECT_EQ(error.Source, "Srv.Obj");
    EXPECT_TRUE(error.Fatal);

    const THelloMessage hello = DecodeHello(EncodeHello({"ReportCounterS.dmReportCounter", "s3cret"}));
    EXPECT_EQ(hello.ServerName, "ReportCounterS.dmReportCounter");
    EXPECT_EQ(hello.Token, "s3cret");
}

TEST(Wire, FrameHeadersAreChecked) {
    TFrameType type;
    const std::string good = EncodeFrameHeader(TFrameType::Call, 100);
    // The limit is inclusive: a length of 100 passes with limit 100, and the last check of this
    // test shows that 99 refuses it.
    EXPECT_EQ(DecodeFrameHeader(good.data(), 100, type), 100u);
    EXPECT_EQ(type, TFrameType::Call);

    struct Case {
        const char* Name;
        int Offset;
        char Value;
    };
    for (const Case& c : {Case{"magic", 0, 'X'}, Case{"version", 5, 2}, Case{"type 0", 6, 0},
                          Case{"type 6", 6, 6}, Case{"reserved", 7, 1}}) {
        // Each case changes a single byte in a fresh copy of the good header. The limit of 1000 is
        // well above the length 100, so the size can't be the reason for the refusal.
        std::string h = good;
        h[std::size_t(c.Offset)] = c.Value;
        EXPECT_THROW(DecodeFrameHeader(h.data(), 1000, type), ESocketConnectionError) << c.Name;
    }
    EXPECT_THROW(DecodeFrameHeader(good.data(), 99, type), ESocketConnectionError) << "above the limit";
}

TEST(Wire, MalformedPayloadsAreRefused) {
    struct Case {
        const char* Name;
        std::string Payload;
    };
    std::string deep(1000, '\x91');
    deep += '\xc0';
    std::string dims = Bytes({0x93, 0x0c, 0xdc, 0x00, 130});
    // Each round adds one pair of bounds, so 65 rounds give the 130 entries announced in the
    // prefix. The list is thus consistent in itself, and the number of dimensions is what has to
    // be refused.
    for (int i = 0; i < 65; ++i)
        dims += Bytes({0x00, 0x00});
    dims += Bytes({0x91, 0xc0});
    // Several cases claim far more data than they contain. The decoder must check such sizes
    // before it allocates: a std::bad_alloc would fail the test just as a crash would, because
    // only ESocketConnectionError is accepted.
    const Case cases[] = {
        {"nothing", ""},
        {"reserved byte", Bytes({0xc1})},
        {"truncated text", Bytes({0xc4, 0x05, 'a', 'b'})},
        {"bytes after the value", Bytes({0xc0, 0xc0})},
        {"str instead of bin", Bytes({0xa1, 'a'})},
        {"map", Bytes({0x80})},
        {"null with data", Bytes({0xd4, 0x01, 0x00})},
        {"smallint of one byte", Bytes({0xd4, 0x02, 0x00})},
        {"date of two bytes", Bytes({0xd5, 0x04, 0x00, 0x00})},
        {"wide text of odd length", Bytes({0xc7, 0x03, 0x05, 'a', 'b', 'c'})},
        {"unknown ext", Bytes({0xd4, 0x09, 0x00})},
        {"integer beyond 32 bits", Bytes({0xcf, 0, 0, 0, 1, 0, 0, 0, 0})},
        {"negative beyond 32 bits", Bytes({0xd3, 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0})},
        {"float32", Bytes({0xca, 0, 0, 0, 0})},
        {"array of two", Bytes({0x92, 0xc0, 0xc0})},
        {"element type with flags", Bytes({0x93, 0xcd, 0x40, 0x0c, 0x92, 0x00, 0x00, 0x91, 0xc0})},
        {"element type empty", Bytes({0x93, 0x00, 0x92, 0x00, 0x00, 0x91, 0xc0})},
        {"odd bound count", Bytes({0x93, 0x0c, 0x91, 0x00, 0x91, 0xc0})},
        {"no bounds", Bytes({0x93, 0x0c, 0x90, 0x91, 0xc0})},
        {"high below low - 1", Bytes({0x93, 0x0c, 0x92, 0x05, 0x02, 0x90})},
        {"fewer elements than bounds", Bytes({0x93, 0x0c, 0x92, 0x00, 0x01, 0x91, 0xc0})},
        {"more elements than bounds", Bytes({0x93, 0x0c, 0x92, 0x00, 0x00, 0x92, 0xc0, 0xc0})},
        {"huge bounds", Bytes({0x93, 0x0c, 0x92, 0x00, 0xce, 0x7f, 0xff, 0xff, 0xff, 0x90})},
        {"huge product", Bytes({0x93, 0x0c, 0x94, 0x00, 0xcd, 0x40, 0x00, 0x00, 0xcd, 0x40, 0x00, 0x90})},
        {"array claiming 4G elements", Bytes({0xdd, 0xff, 0xff, 0xff, 0xff})},
        {"text claiming 4 GB", Bytes({0xc6, 0xff, 0xff, 0xff, 0xff, 'a'})},
        {"deep nesting", deep},
        {"65 dimensions", dims},
    };
    for (const Case& c : cases)
        EXPECT_THROW(DecodeVariant(c.Payload), ESocketConnectionError) << c.Name;

    const std::string nil = Bytes({0xc0});
    // These payloads break rules of the call message itself, such as its number of parts, a member
    // name that may not be empty, and by-reference positions that must lie within the arguments
    // and not repeat.
    for (const Case& c : {Case{"call of three", Bytes({0x93, 0xc4, 0x01, 'A', 0x00, 0x90})},
                          Case{"empty member name", Bytes({0x94, 0xc4, 0x00, 0x00, 0x90, 0x90})},
                          Case{"invoke kind 3", Bytes({0x94, 0xc4, 0x01, 'A', 0x03, 0x90, 0x90})},
                          Case{"by-reference beyond the arguments",
                               Bytes({0x94, 0xc4, 0x01, 'A', 0x00, 0x91, 0xc0, 0x91, 0x01})},
                          Case{"by-reference twice",
                               Bytes({0x94, 0xc4, 0x01, 'A', 0x00, 0x92, 0xc0, 0xc0, 0x92, 0x01, 0x01})},
                          Case{"by-reference not a list", Bytes({0x94, 0xc4, 0x01, 'A', 0x00, 0x90, 0xc0})}})
        EXPECT_THROW(DecodeCall(c.Payload), ESocketConnectionError) << c.Name;
    EXPECT_THROW(DecodeReply(nil), ESocketConnectionError);
    // All parts of an error message are present here, and only the last one has the wrong kind, so
    // the decoder has to check the type of the flag as well as the count.
    EXPECT_THROW(DecodeError(Bytes({0x95, 0xc4, 0x00, 0xc4, 0x00, 0x00, 0xc4, 0x00, 0x00})),
                 ESocketConnectionError)
        << "fatal flag not a Boolean";
    EXPECT_THROW(DecodeHello(Bytes({0x92, 0xc4, 0x00, 0xc0})), ESocketConnectionError);
}

// Mutations of valid payloads: every decoder either decodes or refuses with
// ESocketConnectionError; nothing else may come out, and nothing may crash.
void FuzzDecoders(unsigned seed, int iterations) {
    // Starting from valid encodings lets a few edits reach deep into a decoder; purely random
    // bytes would mostly be refused at the start.
    std::vector<std::string> seeds;
    for (const auto& [name, value] : VariantSamples())
        seeds.push_back(EncodeVariant(value));
    // Index 16 is the sample with dimensions -2..0 and 5..6. It is copied into a local variable
    // because VariantSamples returns a temporary and ByRef needs a variable to refer to.
    Variant grid = VariantSamples()[16].second;
    seeds.push_back(
        EncodeCall("Request", TInvokeKind::Method, {Variant::ByRef(grid), WideString(u"任务"), 3}));
    seeds.push_back(EncodeReply(grid, {grid, Variant::Null()}));
    seeds.push_back(EncodeError({"EOleException", "bad", 5, "X", false}));
    seeds.push_back(EncodeHello({"A.B", "token"}));

    std::mt19937 random(seed);
    // Returns 0 for n = 0, which avoids a modulo by zero; otherwise the result lies in 0..n-1.
    auto pick = [&](std::size_t n) { return n ? std::size_t(random() % n) : 0; };
    for (int i = 0; i < iterations; ++i) {
        std::string p = seeds[pick(seeds.size())];
        const int edits = 1 + int(pick(4));
        for (int e = 0; e < edits; ++e) {
            // Five kinds of edit: overwrite a byte, truncate, insert a byte, remove 1 to 8 bytes,
            // or repeat a slice of up to 15 bytes at another place.
            switch (pick(5)) {
            case 0:
                if (!p.empty()) p[pick(p.size())] = char(random());
                break;
            case 1:
                // The new size may be 0, so p can be empty for the following edits. That is why
                // overwriting and removing check for it first.
                p.resize(pick(p.size() + 1));
                break;
            case 2:
                p.insert(pick(p.size() + 1), 1, char(random()));
                break;
            case 3:
                // A count that reaches beyond the end is cut off by erase; only the start position
                // has to be valid.
                if (!p.empty()) p.erase(pick(p.size()), 1 + pick(8));
                break;
            default: {
                const std::size_t at = pick(p.size() + 1);
                // Size + 1 makes the end of the string a possible position, which both substr and
                // insert accept. substr returns a copy, so inserting into p doesn't disturb the
                // slice.
                p.insert(at, p.substr(pick(p.size() + 1), pick(16)));
            }
            }
        }
        // A refusal with ESocketConnectionError is a good outcome and is swallowed, so its handler
        // has to come before the general one. Other standard exceptions are reported with the seed
        // and iteration needed to find the payload again.
        auto guarded = [&](auto decode) {
            try {
                decode(p);
            } catch (const ESocketConnectionError&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "seed " << seed << " iteration " << i << ": " << e.what();
            }
        };
        // Every decoder gets the same payload, whatever kind of message it began as, so valid data
        // of the wrong kind is covered too.
        guarded([](const std::string& s) { DecodeVariant(s); });
        guarded([](const std::string& s) { DecodeCall(s); });
        guarded([](const std::string& s) { DecodeReply(s); });
        guarded([](const std::string& s) { DecodeError(s); });
        guarded([](const std::string& s) { DecodeHello(s); });
        // DecodeFrameHeader receives only a pointer and can't tell how many bytes lie behind it.
        // Shorter payloads are skipped, or it would read past the end of the string.
        if (p.size() >= FrameHeaderSize) {
            TFrameType type;
            guarded([&](const std::string& s) { DecodeFrameHeader(s.data(), DefaultMaxFrameSize, type); });
        }
    }
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// A short run here; scripts/fuzz-midas.sh runs long ones with other seeds.
TEST(Wire, FuzzedPayloadsNeverCrashTheDecoders) {
    // The iteration count is used in full here, 3000 by default, since decoding in memory is cheap
    // compared with opening a connection each time.
    FuzzDecoders(unsigned(EnvInt("KR_FUZZ_SEED", 20261225)), EnvInt("KR_FUZZ_ITERATIONS", 3000));
}

} // namespace
