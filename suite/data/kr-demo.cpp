// kr-demo: lays out the demo installation (kr-demo FOLDER [--reset]); prints the registry file
// to point KRV_REGISTRY at.
#include <cstring>
#include <filesystem>
#include <iostream>

#include "suite/data/DemoInstall.h"

// Exits with 0 when the work is done or help was asked for, 1 when LayOutDemo names a failure and
// 2 for a bad command line. The first argument that is no option is the folder; a second one is
// refused.
int main(int argc, char** argv) {
    TDemoLayout layout;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reset") == 0)
            layout.Reset = true;
        else if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << "usage: kr-demo FOLDER [--reset]\n"
                         "Lays out the demo installation under FOLDER unless one is there (--reset: again).\n";
            return 0;
        } else if (layout.Folder.empty())
            layout.Folder = argv[i];
        else {
            std::cerr << "kr-demo: unexpected argument " << argv[i] << "\n";
            return 2;
        }
    }
    if (layout.Folder.empty()) {
        std::cerr << "usage: kr-demo FOLDER [--reset]\n";
        return 2;
    }
    // The suite's libraries are this program's companions.
    layout.BinFolder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    bool created = false;
    const std::string failure = LayOutDemo(layout, &created);
    if (!failure.empty()) {
        std::cerr << "kr-demo: " << failure << "\n";
        return 1;
    }
    // The path is printed absolute and without dots, so that it holds from any working directory:
    // ./demo typed in /tmp gives a path for /tmp/demo.
    std::cout << (created ? "laid out " : "kept ") << DemoRegistryFile(std::filesystem::absolute(layout.Folder).lexically_normal().string()) << "\n";
    return 0;
}
