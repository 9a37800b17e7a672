// Every test of this program runs against the Qt widget set on a private Xvfb display.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/qt/QtWidgetSet.h"
#include "tests/platform/qt/XvfbDisplay.h"

namespace {

class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static, so the display outlives SetUp; it must be running before Qt connects to it.
        static TXvfbDisplay display;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::string runtime =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/xdg-runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Qt needs argc and argv to stay valid for the application's whole life.
        static char name[] = "test_qt";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        InstallQtWidgetSet(argc, argv);
        QApplication::setStyle("Fusion");
    }
};

// Registered during static initialisation, before any test runs; gtest takes ownership of the
// object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

} // namespace
