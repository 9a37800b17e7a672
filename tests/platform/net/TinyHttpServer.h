/*
 * The constructor opens the listening socket and starts a thread in Run, which accepts a
 * connection, lets Serve read and record the request, and closes the connection when the handler
 * returns. The handler therefore runs on the server's thread and answers through a TConnection.
 * The test thread meets it at two shared things, the recorded requests and the stop flag, both
 * guarded by FMutex.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for tests: one thread, one connection at a time, each answered by a
// handler. Every wait is bounded and the server stops at once when destroyed, so no test hangs on it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct THttpRequestSeen {
    std::string Method;
    std::string Target;
    // Ends before the blank line, so the last header has no line break after it.
    std::string Head; // the request line and the headers
    std::string Body;
};

class TTinyHttpServer {
public:
    class TConnection {
    public:
        // Borrows the descriptor; Run closes it once the handler returns, so a handler must not
        // keep the connection.
        TConnection(TTinyHttpServer& server, int fd) : FServer(server), FFd(fd) {}
        void Send(const std::string& bytes) {
            for (size_t done = 0; done < bytes.size();) {
                // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
                // write to a closed connection into an error; otherwise SIGPIPE would end the
                // whole test program.
                ssize_t n = send(FFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0) return; // the client has gone
                done += n;
            }
        }
        // Waits ms milliseconds, or less when the client hangs up or the server stops.
        void Pause(int ms) {
            // Waits in slices of 20 ms, since a hang-up can only be noticed by looking again
            // between them. A stop wakes the wait at once through FStopped.
            for (int waited = 0; waited < ms && !ClientGone(); waited += 20) {
                std::unique_lock lock(FServer.FMutex);
                if (FServer.FStopped.wait_for(lock, std::chrono::milliseconds(20),
                                              [this] { return FServer.FStop; }))
                    return;
            }
        }

    private:
        bool ClientGone() const {
            pollfd ready{FFd, POLLIN, 0};
            char byte;
            // Readable with nothing to read means the peer has closed or the connection failed.
            // Peeking leaves real data in place, and pending data counts as still connected.
            return poll(&ready, 1, 0) > 0 && recv(FFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
        }

        TTinyHttpServer& FServer;
        int FFd;
    };
    using THandler = std::function<void(const THttpRequestSeen&, TConnection&)>;

    explicit TTinyHttpServer(THandler handler) : FHandler(std::move(handler)) {
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at zero, so the system picks a free one and getsockname reads it back.
        // Servers can thus run side by side.
        bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(FListener, 16);
        socklen_t length = sizeof address;
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        // Started last, because Run uses the listener. Clients may connect from here on, as the
        // socket already listens.
        FThread = std::thread([this] { Run(); });
    }

    // The flag is set under the lock so that Pause cannot miss it. The listener is closed only
    // after the join, because Run polls it until then.
    ~TTinyHttpServer() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FStopped.notify_all();
        FThread.join();
        close(FListener);
    }

    std::string Url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(FPort) + target;
    }

    std::vector<THttpRequestSeen> Requests() const {
        // Returns a copy, as the server thread may be adding a request meanwhile.
        std::lock_guard lock(FMutex);
        return FRequests;
    }

    static std::string Answer(int status, const std::string& reason, const std::string& body,
                              const std::string& headers = "") {
        // Each extra header must bring its own "\r\n", because the blank line follows directly.
        return "HTTP/1.1 " + std::to_string(status) + " " + reason +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + headers +
               "\r\n" + body;
    }

    // A port on 127.0.0.1 that nobody listens on. The socket stays bound, never listening, for the
    // rest of the program, so no other program can take the port meanwhile.
    static int UnusedPort() {
        // The descriptor is left open on purpose, so each call uses one up.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

private:
    bool Stopping() const {
        std::lock_guard lock(FMutex);
        return FStop;
    }

    void Run() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!Stopping() && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{FListener, POLLIN, 0};
            // The short wait lets the loop see the stop flag soon; FStopped does not wake a poll.
            if (poll(&ready, 1, 20) <= 0) continue;
            int fd = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Serve(fd);
            close(fd);
        }
    }

    // Appends what arrives within twenty seconds; false when nothing came.
    static bool ReadSome(int fd, std::string& into) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 20000) <= 0) return false;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        into.append(buffer, n);
        return true;
    }

    void Serve(int fd) {
        std::string data;
        size_t headEnd;
        // The head may arrive in pieces, so reading goes on until the blank line. A client that
        // leaves earlier is neither recorded nor answered.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
            if (!ReadSome(fd, data)) return;
        THttpRequestSeen seen;
        seen.Head = data.substr(0, headEnd);
        size_t space = seen.Head.find(' ');
        seen.Method = seen.Head.substr(0, space);
        // The target lies between the first two spaces: in "GET /ok HTTP/1.1" they are at 3 and 7,
        // so 7 - 3 - 1 = 3 characters are taken.
        seen.Target = seen.Head.substr(space + 1, seen.Head.find(' ', space + 1) - space - 1);
        size_t length = 0;
        // Matched with exactly this spelling; 16 is the length of "Content-Length: ". Without the
        // header the length stays 0.
        if (size_t at = seen.Head.find("Content-Length: "); at != std::string::npos)
            length = std::stoul(seen.Head.substr(at + 16));
        // The read that completed the head may have brought the start of the body too.
        seen.Body = data.substr(headEnd + 4);
        while (seen.Body.size() < length)
            if (!ReadSome(fd, seen.Body)) break;
        {
            // Recorded before the handler runs, so a test that has its answer finds the request.
            // The lock must be released first, since Pause takes the same mutex.
            std::lock_guard lock(FMutex);
            FRequests.push_back(seen);
        }
        TConnection connection(*this, fd);
        FHandler(seen, connection);
    }

    THandler FHandler;
    int FListener = -1;
    int FPort = 0;
    // Guards FStop and FRequests. The handler, listener and port are set before the thread starts
    // and do not change afterwards.
    mutable std::mutex FMutex;
    std::condition_variable FStopped;
    bool FStop = false;
    std::vector<THttpRequestSeen> FRequests;
    std::thread FThread;
};
