// krhost: the suite's client shell, driving the report plug-in through its controller.
#include <iostream>

#include "platform/win/CodePage.h"
#include "suite/host/Host.h"

int main(int argc, char** argv) {
    // The terminal speaks UTF-8; the plug-in, the ANSI code page.
    std::vector<AnsiString> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(Utf8ToAnsi(argv[i]));
    THostOptions options;
    AnsiString error;
    if (!ParseHostOptions(args, options, error)) {
        std::cerr << "krhost: " << error << "\n" << HostUsage();
        return 2;
    }
    if (options.Help) {
        std::cout << HostUsage();
        return 0;
    }
    return RunHost(options, std::cout, std::cerr);
}
