/*
 * Answers calls by name: the constructor registers a lambda for each method and for one property,
 * and every argument and result passes through TArgs and Variant. Rows, the fetch counter and the
 * gate live in TProbeState and are used under its Lock, so several objects can serve the same
 * table from different threads. The call log and the count belong to one object. A test that needs
 * a call in progress lets it block in Wait, uses WaitForWaiters to know it has arrived, then
 * releases it with OpenGate.
 */
#pragma once
// A small application server object for the connection tests, with a provider "pvdProbe" over an
// in-memory table shared by all objects of one TProbeState.
#include <condition_variable>
#include <mutex>

#include "platform/com/AutoObject.h"
#include "platform/db/DataPacket.h"

// Server objects keep only a reference to this, so it must outlive them.
struct TProbeState {
    std::mutex Lock;
    std::vector<TFieldDesc> Fields{{"NAME", ftString, 20}, {"QTY", ftInteger, 0}};
    std::vector<std::vector<Variant>> Rows;
    int Fetches = 0;
    // The gate that "Wait" blocks on.
    std::condition_variable Changed;
    bool Open = false;
    int Waiting = 0;

    void OpenGate() {
        std::lock_guard<std::mutex> lock(Lock);
        Open = true;
        Changed.notify_all();
    }
    // Waiting is only ever incremented, so count means arrivals since the state was created, not
    // calls blocked at this moment.
    void WaitForWaiters(int count) {
        std::unique_lock<std::mutex> lock(Lock);
        Changed.wait(lock, [&] { return Waiting >= count; });
    }
};

class TProbeServer : public TAutoObject {
    KR_CLASS(TProbeServer, TAutoObject)
public:
    explicit TProbeServer(TProbeState& state) : FState(state) {
        RegisterMethod("Echo", [](TArgs& a) { return a[0]; });
        RegisterMethod("Swap", [](TArgs& a) {
            // The first value is saved before slot 0 is overwritten, since slot 1 needs it
            // afterwards.
            const Variant first = a[0];
            a.SetOut(0, a[1]);
            a.SetOut(1, first);
        });
        // (var Grid, Low1, High1, Low2, High2): Grid := a two-dimensional array of "i,j" texts.
        RegisterMethod("MakeGrid", [](TArgs& a) {
            Variant g = VarArrayCreate(
                {a[1].AsInteger(), a[2].AsInteger(), a[3].AsInteger(), a[4].AsInteger()}, varVariant);
            for (int i = a[1].AsInteger(); i <= a[2].AsInteger(); ++i)
                for (int j = a[3].AsInteger(); j <= a[4].AsInteger(); ++j)
                    g.At({i, j}) = AnsiString(std::to_string(i) + "," + std::to_string(j));
            a.SetOut(0, g);
            // The result is the length of the first dimension: bounds -1..1 give 1 - (-1) + 1 = 3.
            return g.HighBound(1) - g.LowBound(1) + 1;
        });
        RegisterMethod("Fail",
                       [](TArgs& a) -> Variant { throw EOleSysError(a[0].AsString(), a[1].AsInteger()); });
        RegisterMethod("FailPlain", [](TArgs&) -> Variant { throw Exception("服务器错误"); });
        RegisterMethod("Self", [this](TArgs&) { return Variant(static_cast<IDispatch*>(this)); });
        RegisterMethod("Append", [this](TArgs& a) {
            FCalls.push_back(a[0].AsInteger());
            return int(FCalls.size());
        });
        RegisterMethod("Calls", [this](TArgs&) {
            std::vector<Variant> list(FCalls.begin(), FCalls.end());
            return VarArrayOf(list);
        });
        RegisterMethod("Wait", [this](TArgs& a) {
            std::unique_lock<std::mutex> lock(FState.Lock);
            ++FState.Waiting;
            // Gate waiters and WaitForWaiters share one condition variable, so notify_all is
            // needed: notify_one could wake the wrong side.
            FState.Changed.notify_all();
            FState.Changed.wait(lock, [&] { return FState.Open; });
            return a[0];
        });
        RegisterProperty(
            "Count", [this] { return FCount; }, [this](const Variant& v) { FCount = v.AsInteger(); });
        RegisterMethod("AS_GetRecords", [this](TArgs& a) {
            if (a[0].AsString() != "pvdProbe")
                throw Exception("Provider '" + a[0].AsString() + "' not found");
            std::lock_guard<std::mutex> lock(FState.Lock);
            ++FState.Fetches;
            return DataPacketToVariant({FState.Fields, FState.Rows});
        });
        // Applies inserts and modifications keyed by NAME; a row whose QTY is negative fails.
        RegisterMethod("AS_ApplyUpdates", [this](TArgs& a) {
            const TDeltaPacket delta = VariantToDeltaPacket(a[1]);
            const int maxErrors = a[2].AsInteger();
            std::lock_guard<std::mutex> lock(FState.Lock);
            std::vector<int> failed;
            for (int i = 0; i < int(delta.Records.size()); ++i) {
                // A negative maxErrors means no limit. With 0, the first failure makes the size 1
                // > 0, so each later record is reported as failed without being tried; rows
                // already changed stay changed.
                if (maxErrors >= 0 && int(failed.size()) > maxErrors) {
                    failed.push_back(i);
                    continue;
                }
                const TDeltaRecord& r = delta.Records[std::size_t(i)];
                if (r.Kind != ukDelete && r.NewValues[1].AsInteger() < 0) {
                    failed.push_back(i);
                    continue;
                }
                auto row = FState.Rows.end();
                // Rows are found by the old NAME, so a modification may rename its row. With
                // duplicate names the last match wins, because the loop runs on.
                if (r.Kind != ukInsert)
                    for (auto it = FState.Rows.begin(); it != FState.Rows.end(); ++it)
                        if ((*it)[0].AsString() == r.OldValues[0].AsString()) row = it;
                if (r.Kind == ukInsert)
                    FState.Rows.push_back(r.NewValues);
                else if (row == FState.Rows.end())
                    failed.push_back(i);
                else if (r.Kind == ukDelete)
                    FState.Rows.erase(row);
                else
                    *row = r.NewValues;
            }
            return ApplyErrorsToVariant(failed);
        });
    }

private:
    TProbeState& FState;
    std::vector<int> FCalls;
    int FCount = 0;
};
