#pragma once
// A private X server for tests that open windows: Xvfb on a display it picks itself, so the
// user's own display is never used. It exits with the last client (the test program), and
// with the test program should that die first.
#include <string>

class TXvfbDisplay {
public:
    // Starts Xvfb and points DISPLAY at it; raises std::runtime_error when it cannot start.
    TXvfbDisplay();
    TXvfbDisplay(const TXvfbDisplay&) = delete;
    TXvfbDisplay& operator=(const TXvfbDisplay&) = delete;
    const std::string& Name() const { return FName; } // ":N"

private:
    std::string FName;
};
