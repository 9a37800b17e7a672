// kr-webreport: the web report site. Listens on the loopback interface unless told otherwise,
// prints its address, and stops cleanly on SIGTERM or SIGINT.
#include <signal.h>

#include <cstdlib>
#include <iostream>

#include "suite/web/ReportSite.h"

namespace {
int Usage() {
    std::cerr << "usage: kr-webreport [--output FOLDER] [--host ADDRESS] [--port N]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", output;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--host")
            host = value;
        else if (arg == "--port")
            port = std::atoi(value.c_str());
        else if (arg == "--output")
            output = value;
        else
            return Usage();
    }
    if (port < 0 || port > 65535) return Usage();
    if (!output.empty() && output.back() != '/') output += '/';

    try {
        TWebServer server;
        MountReportSite(server, output);
        server.ServeUntilSignalled(host, port);
    } catch (const std::exception& e) {
        std::cerr << "kr-webreport: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
