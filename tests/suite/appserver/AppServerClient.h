#pragma once
// A client of a test's kr-appserver: a socket connection to it on "localhost" (not "127.0.0.1",
// so the socket path is taken), asking for the report counter object.
#include <memory>

#include "platform/midas/SConnect.h"
#include "suite/appserver/dmReportCounter.h"

// Not yet open: the caller may change it first.
inline std::unique_ptr<TSocketConnection> AppServerClient(int port, int connectTimeoutMs = 10000,
                                                          int callTimeoutMs = 20000) {
    auto conn = std::make_unique<TSocketConnection>(nullptr);
    conn->SetHost("localhost");
    conn->SetPort(port);
    conn->SetServerName(ReportCounterProgID);
    conn->SetConnectTimeout(connectTimeoutMs);
    conn->SetCallTimeout(callTimeoutMs);
    return conn;
}

inline std::unique_ptr<TSocketConnection> OpenAppServerClient(int port) {
    auto conn = AppServerClient(port);
    conn->Open();
    return conn;
}
