/*
 * Runs an HTTP server on a background thread and ends it in order. Start binds on the caller's
 * thread, so a port that cannot be had raises there, and then waits for the accept loop. Stop ends
 * that loop and joins the thread; the destructor relies on it, because destroying a joinable
 * std::thread terminates the program.
 */
#include "suite/web/WebServer.h"

#include <signal.h>

#include <chrono>
#include <iostream>
#include <stdexcept>

TWebServer::TWebServer() {
    // A slow or silent client must not hold a worker for long.
    FHttp.set_read_timeout(10, 0);
    FHttp.set_write_timeout(10, 0);
    FHttp.set_payload_max_length(1 << 20);
}

TWebServer::~TWebServer() {
    Stop();
}

int TWebServer::Bind(const std::string& host, int port) {
    if (FThread.joinable() || FHttp.is_running()) throw std::runtime_error("the server is running already");
    // For port 0 the chosen port replaces the argument, so FPort and Address() give the real one.
    bool bound = port == 0 ? (port = FHttp.bind_to_any_port(host)) > 0 : FHttp.bind_to_port(host, port);
    if (!bound) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    FHost = host;
    FPort = port;
    return port;
}

int TWebServer::Start(const std::string& host, int port) {
    Bind(host, port);
    FThread = std::thread([this] { FHttp.listen_after_bind(); });
    // The socket listens already; Stop only works once the accept loop runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!FHttp.is_running()) {
        if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the server did not start");
        std::this_thread::yield();
    }
    return FPort;
}

void TWebServer::ServeUntilSignalled(const std::string& host, int port, const std::string& suffix) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // the server's threads inherit the mask
    Start(host, port);
    // Printed after Start, when the port is known; endl flushes it at once to a program reading
    // through a pipe.
    std::cout << Address() << suffix << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    Stop();
}

void TWebServer::Stop() {
    // A second call finds no joinable thread and does nothing once the server has stopped.
    if (FThread.joinable()) {
        FHttp.stop();
        FThread.join();
    } else if (FHttp.is_running()) {
        FHttp.stop();
    }
}

std::string TWebServer::Address() const {
    return "http://" + FHost + ":" + std::to_string(FPort);
}
