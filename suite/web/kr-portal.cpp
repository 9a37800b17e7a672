// kr-portal: the suite's Portal web service. Listens on the loopback interface unless told
// otherwise, prints its address, and stops cleanly on SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "suite/web/PortalService.h"

namespace {
// Its 2 becomes the exit status for a wrong command line, while main returns 1 when the service
// itself fails.
int Usage() {
    std::cerr << "usage: kr-portal --users FILE [--host ADDRESS] [--port N] [--path /PortalWS]"
                 " [--encoding UTF-8|GB2312]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", path = "/PortalWS", users;
    int port = 0;
    TPortalEncoding encoding = TPortalEncoding::Utf8;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Each option takes a value, so a last argument standing alone ends in the usage text,
        // whatever it is.
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--host")
            host = value;
        else if (arg == "--port")
            port = std::atoi(value.c_str());
        else if (arg == "--path")
            path = value;
        else if (arg == "--users")
            users = value;
        else if (arg == "--encoding" && (value == "UTF-8" || value == "GB2312"))
            encoding = value == "GB2312" ? TPortalEncoding::Gb2312 : TPortalEncoding::Utf8;
        else
            return Usage();
    }
    // Port 0 is accepted and lets the system choose a free port; the printed address shows which.
    if (users.empty() || port < 0 || port > 65535) return Usage();

    try {
        // Declared before the server and so destroyed after it, because the mounted handler refers
        // to it. The file is read only here, so changed users need a restart.
        TPortalDirectory directory = TPortalDirectory::FromFile(users);
        TWebServer server;
        MountPortal(server, directory, encoding, path);
        server.ServeUntilSignalled(host, port, path);
    } catch (const std::exception& e) {
        std::cerr << "kr-portal: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
