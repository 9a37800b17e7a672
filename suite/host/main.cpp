// krhost: the suite's client shell, driving the report plug-in through its controller.
#include <cstdlib>
#include <iostream>

#include "platform/win/CodePage.h"
#include "suite/host/Host.h"
#include "suite/host/HostDisplay.h"

int main(int argc, char** argv) {
    // The terminal speaks UTF-8; the plug-in, the ANSI code page.
    std::vector<AnsiString> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(Utf8ToAnsi(argv[i]));
    // A variable that is set but empty counts as no display.
    const bool displaySet = [] {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            if (const char* value = std::getenv(name); value && *value) return true;
        return false;
    }();
    THostOptions options;
    AnsiString error;
    // Real windows become the default only when a display is set and the build has Qt; otherwise a
    // plain call runs headless.
    if (!ParseHostOptions(args, options, error, displaySet && HostHasDisplay())) {
        std::cerr << "krhost: " << error << "\n" << HostUsage();
        return 2;
    }
    if (options.Help) {
        std::cout << HostUsage();
        return 0;
    }
    // These checks can fail only after an explicit --gui, since the default already required both
    // conditions. Help was answered before them, so it needs no display.
    if (options.Gui) {
        if (!HostHasDisplay()) {
            std::cerr << "krhost: this build has no Qt widget set; run it with --headless\n";
            return 2;
        }
        if (!displaySet) {
            std::cerr << "krhost: no display to show the window on (DISPLAY is not set); run it with --headless\n";
            return 2;
        }
        // RunHost loads the plug-in, so the widget set has to be in place by now.
        InstallHostDisplay(argc, argv);
    }
    return RunHost(options, std::cout, std::cerr);
}
