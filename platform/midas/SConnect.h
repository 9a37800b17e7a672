#pragma once
// The socket connection to an application server and the (inert) object broker.
#include <memory>

#include "platform/db/DBClient.h"
#include "platform/midas/Wire.h"

// Would hand out server addresses; connections here always use their own.
class TSimpleObjectBroker : public TComponent {
    KR_CLASS(TSimpleObjectBroker, TComponent)
public:
    using TComponent::TComponent;
};

struct TMidasSession;

// Speaks the framed protocol of Wire.h to a TMidasServer: one blocking call at a time.
//
// AppServer is a late-bound proxy: OleCall(conn->AppServer(), "Member", {...}) sends the call,
// writes the new values of by-reference arguments into the caller's cells and raises the member's
// exception as an ERemoteCallError (an EOleException). A connection that breaks, a peer that does
// not answer within CallTimeout, or a broken frame closes the connection and raises
// ESocketConnectionError; the proxy then raises it for every call until the next Open.
//
// SetAppServer puts an in-process object in place of the socket: the connection counts as
// connected, hands out that object, and serves its providers through it.
//
// As a remote server it reaches a provider through the application server object's members
// AS_GetRecords(ProviderName) and AS_ApplyUpdates(ProviderName, Delta, MaxErrors) (their values
// as platform/db/DataPacket.h encodes them), connecting first when it is not connected.
class TSocketConnection : public TCustomRemoteServer {
    KR_CLASS(TSocketConnection, TCustomRemoteServer)
public:
    explicit TSocketConnection(TComponent* owner);
    ~TSocketConnection() override;

    // The address wins over the host name when both are set.
    const AnsiString& Address() const { return FAddress; }
    void SetAddress(const AnsiString& value);
    const AnsiString& Host() const { return FHost; }
    void SetHost(const AnsiString& value);
    int Port() const { return FPort; }
    void SetPort(int value);
    // The name the server makes its object by (a ProgID such as "ReportCounterS.dmReportCounter").
    const AnsiString& ServerName() const { return FServerName; }
    void SetServerName(const AnsiString& value);
    // Kept for the form descriptions; the protocol has no callbacks.
    bool SupportCallbacks() const { return FSupportCallbacks; }
    void SetSupportCallbacks(bool value) { FSupportCallbacks = value; }
    TSimpleObjectBroker* ObjectBroker() const { return FObjectBroker; }
    void SetObjectBroker(TSimpleObjectBroker* value);

    // Milliseconds; the caller sets them from its configuration.
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int value) { FConnectTimeout = value; }
    int CallTimeout() const { return FCallTimeout; }
    void SetCallTimeout(int value) { FCallTimeout = value; }
    std::size_t MaxFrameSize() const { return FMaxFrameSize; }
    void SetMaxFrameSize(std::size_t value) { FMaxFrameSize = value; }
    // Sent in the hello; a server that requires one refuses the connection without it.
    const AnsiString& Token() const { return FToken; }
    void SetToken(const AnsiString& value) { FToken = value; }

    // Connected stays true while an in-process object is set; a connection the peer ended reads
    // false.
    bool Connected() const;
    // Connecting raises ESocketConnectionError when the server cannot be reached, does not answer
    // within ConnectTimeout or refuses the hello (wrong token, unknown server name).
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Unassigned before the first Open and after Close. When the connection broke or the server
    // ended it, the proxy stays and every call on it raises ESocketConnectionError saying why.
    Variant AppServer() const;
    // An automation object: the in-process case (any socket is closed first). Unassigned: back to
    // the socket, not connected.
    void SetAppServer(const Variant& value);

    TDataPacket GetRecords(const AnsiString& providerName) override;
    std::vector<int> ApplyUpdates(const AnsiString& providerName, const TDeltaPacket& delta,
                                  int maxErrors) override;

protected:
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    const Variant& ServerObject(); // connects when needed

    AnsiString FAddress;
    AnsiString FHost;
    int FPort = 211;
    AnsiString FServerName;
    bool FSupportCallbacks = false;
    TSimpleObjectBroker* FObjectBroker = nullptr;
    int FConnectTimeout = 10000;
    int FCallTimeout = 300000;
    std::size_t FMaxFrameSize = DefaultMaxFrameSize;
    AnsiString FToken;
    bool FStreamedConnected = false;

    std::shared_ptr<TMidasSession> FSession; // the socket, shared with the proxy it hands out
    Variant FProxy;
    Variant FLocalServer;
};
