#pragma once
// ReportCounterS.dmReportCounter: the application server object the option windows call. One
// object serves one connection (or one in-process client) and keeps that client's state: the
// scheme key of its last LoadTable and its last failure (ErrorDescript). Objects of several
// connections share one store and may run at the same time on different threads.
#include <functional>
#include <memory>

#include "platform/com/AutoObject.h"
#include "platform/db/DBClient.h"
#include "platform/midas/Wire.h"
#include "suite/store/Store.h"

inline constexpr const char* ReportCounterProgID = "ReportCounterS.dmReportCounter";
inline constexpr const char* SchemeProviderName = "pvdConSave";

class TdmReportCounter : public TAutoObject, public IWireAnswer {
    KR_CLASS(TdmReportCounter, TAutoObject)
public:
    using TClock = std::function<TDateTime()>;
    // codePage: the code page of the narrow texts the clients send and receive (the server
    // configuration's DBCodePage); clock: the time of job numbers and runs (Now when empty).
    TdmReportCounter(std::shared_ptr<TStore> store, unsigned codePage, TClock clock = nullptr);

    // The members, callable from C++ as well. Arrays are read through by-reference cells.
    void LoadTable(const Variant& key);
    AnsiString InsertConTable(const Variant& record);
    AnsiString DeleteConTable(const Variant& key);
    AnsiString ChangeConName(const Variant& oldKey, const Variant& newKey);
    Variant GetPower(const Variant& request);
    int SQLType() const;
    AnsiString Request(const Variant& job);
    AnsiString Request1(const Variant& job, const Variant& computerName);
    void UpdateStatus1(const Variant& jobNo, const Variant& log, const Variant& when);
    const AnsiString& ErrorDescript() const { return FErrorDescript; }
    // Called after each job stored by Request or Request1 (the job runner's wake-up).
    void SetOnSubmitted(std::function<void()> onSubmitted) { FOnSubmitted = std::move(onSubmitted); }

    // The provider "pvdConSave": the schemes of the key of the last LoadTable (none before one).
    TDataPacket GetRecords(const AnsiString& providerName);
    std::vector<int> ApplyUpdates(const AnsiString& providerName, const TDeltaPacket& delta, int maxErrors);

    // Over a socket, AS_GetRecords answers its packet straight from the statement.
    bool InvokeEncoded(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args,
                       std::string& result) override;

private:
    AnsiString Submit(const Variant& job, const Variant* computerName);
    AnsiString Fail(const AnsiString& text); // records the failure, answers the text
    AnsiString Narrow(const Variant& text) const; // a stored text in the clients' code page
    void CheckProvider(const AnsiString& providerName) const;

    std::shared_ptr<TStore> FStore;
    unsigned FCodePage;
    TClock FClock;
    AnsiString FErrorDescript;
    bool FLoaded = false;
    AnsiString FLoadUser;
    AnsiString FLoadProgram;
    std::function<void()> FOnSubmitted;
};

// The checks of a job description before it is stored; an empty answer means it is sound,
// otherwise the answer names what is wrong. Narrow texts must be valid in codePage.
AnsiString CheckJobDescription(const Variant& job, unsigned codePage = 936);

// The object of this process: the store named by SchedraS.ini, opened on first use and kept.
// The first call also starts this process's job runner over that configuration (unless its
// "Job Runner" section says Enabled=0), shared by every such object and stopped at exit.
// Raises EOleSysError with the store's message when it cannot be opened.
IDispatch* CreateReportCounterFromConfig();
