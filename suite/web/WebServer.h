#pragma once
// A small HTTP server of the suite (cpp-httplib) on its own thread: the Portal web service and the
// web report site mount their handlers on Http() and share the start and stop.
#include <httplib.h>

#include <string>
#include <thread>

class TWebServer {
public:
    TWebServer();
    ~TWebServer(); // stops
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // Mount handlers here before Start.
    httplib::Server& Http() { return FHttp; }

    // Listens on host and port (0: a free one) and serves on a thread of its own; returns when the
    // server accepts requests. Raises std::runtime_error when it cannot listen.
    int Start(const std::string& host = "127.0.0.1", int port = 0);
    // A service program's life: starts, prints Address() followed by suffix on standard output, and
    // serves until SIGTERM or SIGINT. Raises as Start does.
    void ServeUntilSignalled(const std::string& host, int port, const std::string& suffix = "");
    void Stop();

    int Port() const { return FPort; }
    const std::string& Host() const { return FHost; }
    // "http://host:port".
    std::string Address() const;

private:
    int Bind(const std::string& host, int port);
    httplib::Server FHttp;
    std::thread FThread;
    std::string FHost;
    int FPort = 0;
};
