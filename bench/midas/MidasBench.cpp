// The socket connection's cost: a provider's rows fetched through a client data set's remote
// server over loopback, against the same packet handed over in process, and single small calls.
#include <benchmark/benchmark.h>

#include "platform/com/AutoObject.h"
#include "platform/db/DataPacket.h"
#include "platform/midas/MidasServer.h"
#include "platform/midas/SConnect.h"

namespace {

class TBenchServer : public TAutoObject {
    KR_CLASS(TBenchServer, TAutoObject)
public:
    explicit TBenchServer(const TDataPacket& packet) {
        // The packet is captured by reference, so it has to outlive this object. It is turned into
        // a variant on every call, and that cost is part of both GetRecords timings. The arguments
        // are ignored, so any provider name gets the same rows.
        RegisterMethod("AS_GetRecords", [&packet](TArgs&) { return DataPacketToVariant(packet); });
        // Returns its first argument and so needs at least one.
        RegisterMethod("Echo", [](TArgs& a) { return a[0]; });
    }
};

// Rows shaped like the scheme list: six texts, two of them long.
TDataPacket SchemeRows(int count) {
    TDataPacket p;
    // The values of each row below follow the order of these fields.
    p.Fields = {{"NCONDITION", ftString, 20}, {"CREATOR", ftString, 10}, {"PROGRAMME", ftString, 10},
                {"SCONDITION", ftMemo, 0},    {"VCONDITION", ftMemo, 0}, {"CREATE_DATE", ftString, 8}};
    // The literal is split after \x03 because a hex escape takes in every hex digit that follows:
    // unsplit, \x03A would be the single character 0x3A.
    for (int i = 0; i < count; ++i)
        p.Rows.push_back({AnsiString("scheme ") + std::to_string(i), "796", "MERX52",
                          "sp01.style;edPrintDate.Text;cboOrder.ItemIndex;",
                          "sp_Range\x03"
                          "A\x03Z\r\n20261225\r\n1\r\n",
                          "20261225"});
    return p;
}

// Packet comes first because the server's factory builds objects that refer to it, and Conn last
// so that it is destroyed before the server. The factory captures this, so a fixture must stay
// where it was built.
struct TFixture {
    TDataPacket Packet;
    TMidasServer Server;
    TSocketConnection Conn{nullptr};
    explicit TFixture(int rows)
        : Packet(SchemeRows(rows)), Server(TMidasServerOptions{}, [this](const AnsiString&) {
              return Variant(static_cast<IDispatch*>(new TBenchServer(Packet)));
          }) {
        // Started before the port is read and the connection opened.
        Server.Start();
        Conn.SetAddress("127.0.0.1");
        Conn.SetPort(Server.Port());
        Conn.SetServerName("Bench");
        Conn.Open();
    }
};

void BM_GetRecordsLoopback(benchmark::State& state) {
    TFixture f(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Conn.GetRecords("p").Rows.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetRecordsLoopback)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GetRecordsInProcess(benchmark::State& state) {
    // Declared before the connection, so that it outlives the server object the connection holds.
    const TDataPacket packet = SchemeRows(int(state.range(0)));
    TSocketConnection conn(nullptr);
    conn.SetAppServer(Variant(static_cast<IDispatch*>(new TBenchServer(packet))));
    for (auto _ : state)
        benchmark::DoNotOptimize(conn.GetRecords("p").Rows.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetRecordsInProcess)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SmallCallLoopback(benchmark::State& state) {
    // No rows are needed, as Echo does not touch the packet. What is timed is one call and its
    // answer.
    TFixture f(0);
    const Variant app = f.Conn.AppServer();
    for (auto _ : state)
        benchmark::DoNotOptimize(OleCall(app, "Echo", {42}).AsInteger());
}
BENCHMARK(BM_SmallCallLoopback)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

void BM_EncodePacket(benchmark::State& state) {
    // Made before the loop, so that only the encoding is timed.
    const Variant v = DataPacketToVariant(SchemeRows(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeVariant(v).size());
}
BENCHMARK(BM_EncodePacket)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodePacket(benchmark::State& state) {
    // Encoded once, and each iteration decodes the same bytes again.
    const std::string bytes = EncodeVariant(DataPacketToVariant(SchemeRows(int(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeVariant(bytes).DimCount());
}
BENCHMARK(BM_DecodePacket)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PacketFromVariant(benchmark::State& state) {
    const Variant v = DataPacketToVariant(SchemeRows(int(state.range(0))));
    // The conversion gets a temporary made from v, which leaves v itself for the next round;
    // making the temporary is timed too.
    for (auto _ : state)
        benchmark::DoNotOptimize(VariantToDataPacket(Variant(v)).Rows.size());
}
BENCHMARK(BM_PacketFromVariant)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
