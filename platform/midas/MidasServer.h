#pragma once
// The application server's side of the socket connection: listens, says hello, and runs the calls
// of each connection on one automation object made for that connection.
#include <functional>
#include <memory>

#include "platform/midas/Wire.h"

struct TMidasServerOptions {
    AnsiString Address = "127.0.0.1"; // a name or an address to listen on
    int Port = 0;                     // 0: any free port (see Port())
    int MaxConnections = 64;          // more are refused with an error frame
    std::size_t MaxFrameSize = DefaultMaxFrameSize;
    // When set, a hello must carry exactly this token.
    AnsiString Token;
    int HelloTimeoutMs = 10000; // from accepting to the end of the hello frame
    int FrameTimeoutMs = 60000; // from the first byte of a frame to its last
    int IdleTimeoutMs = -1;     // between calls; -1: no limit
    int SendTimeoutMs = 60000;  // to hand a reply to a peer that does not read
};

// Makes the object for one connection from the server name of its hello; an object that is not
// an automation object (Unassigned) or an exception refuses the connection with an error frame
// naming the server. Called on the connection's thread.
using TMidasObjectFactory = std::function<Variant(const AnsiString& serverName)>;

// Each connection has a thread of its own; its calls run one after the other on its object, which
// is released on that thread when the connection ends. The calls of different connections run at
// the same time, so the factory and the objects must be safe for that.
class TMidasServer {
public:
    TMidasServer(TMidasServerOptions options, TMidasObjectFactory factory);
    ~TMidasServer(); // Stop()
    TMidasServer(const TMidasServer&) = delete;
    TMidasServer& operator=(const TMidasServer&) = delete;

    // Binds and starts accepting; raises ESocketConnectionError when the address cannot be bound.
    void Start();
    // The port listened on (the one chosen when the options said 0); 0 before Start.
    int Port() const;
    // Stops accepting, lets every call in progress finish and send its reply, then says bye to
    // each connection and waits for their threads. Safe to call more than once.
    void Stop();

    int ConnectionCount() const; // connections open now
    // Receives one line per event worth logging (refused connections, broken frames, ...); it may
    // be called from any of the server's threads, one call at a time.
    void SetOnLog(std::function<void(const AnsiString&)> onLog);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
