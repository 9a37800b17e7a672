#pragma once
// Stands between the window and one of the suite's objects: keeps every call in one log, in call
// order, and passes it on. Objects that the members named by relayed hand out (the manager's
// service objects) get a relay of their own on the same log; an empty list relays every object.
#include <memory>
#include <set>

#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"

struct TRelayCall {
    AnsiString Object; // the relay's label
    AnsiString Name;
    TInvokeKind Kind;
    std::vector<Variant> Args; // as they came in, by-reference cells read through
};
using TRelayLog = std::vector<TRelayCall>;

class TRelay : public IDispatch {
public:
    TRelay(const Variant& target, std::shared_ptr<TRelayLog> log, AnsiString label = "",
           std::set<AnsiString> relayed = {})
        : FTarget(target), FLog(std::move(log)), FLabel(std::move(label)), FRelayed(std::move(relayed)) {}
    static Variant Around(const Variant& target, std::shared_ptr<TRelayLog> log, AnsiString label = "",
                          std::set<AnsiString> relayed = {}) {
        return Variant(static_cast<IDispatch*>(new TRelay(target, std::move(log), std::move(label), std::move(relayed))));
    }
    void AddRef() override { ++FCount; }
    void Release() override {
        if (--FCount == 0) delete this;
    }
    Variant Invoke(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) override {
        TRelayCall call{FLabel, name, kind, {}};
        for (const Variant& arg : args) call.Args.push_back(arg.Deref());
        FLog->push_back(call);
        Variant result = FTarget.AsDispatch()->Invoke(name, kind, args);
        if (result.VarType() == varDispatch && result.AsDispatch() && Relays(name))
            return Around(result, FLog, name, FRelayed);
        return result;
    }

private:
    ~TRelay() override = default;
    bool Relays(const AnsiString& name) const {
        if (FRelayed.empty()) return true;
        for (const AnsiString& member : FRelayed)
            if (SameText(member, name)) return true;
        return false;
    }
    Variant FTarget;
    std::shared_ptr<TRelayLog> FLog;
    AnsiString FLabel;
    std::set<AnsiString> FRelayed;
    int FCount = 0;
};
