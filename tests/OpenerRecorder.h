#pragma once
// A stand-in for the user's opener (KRV_OPENER, what the shell's "open" verb starts): a script that
// writes its argument into a FIFO the test reads, so the test waits for the opener itself. The
// shell reaps the opener on a thread of its own, so waiting for the child is not an option.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

class TOpenerRecorder {
public:
    explicit TOpenerRecorder(const std::string& folder) {
        const std::string fifo = folder + "/opened.fifo", script = folder + "/opener.sh";
        unlink(fifo.c_str());
        mkfifo(fifo.c_str(), 0600);
        // Open for reading first: the opener's open for writing then never blocks.
        FFifo = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << fifo << "'\n";
        chmod(script.c_str(), 0755);
        setenv("KRV_OPENER", script.c_str(), 1);
    }
    ~TOpenerRecorder() {
        unsetenv("KRV_OPENER");
        if (FFifo >= 0) close(FFifo);
    }
    TOpenerRecorder(const TOpenerRecorder&) = delete;
    TOpenerRecorder& operator=(const TOpenerRecorder&) = delete;

    // The next line an opener wrote, without its line feed; empty when none came within the
    // limit (an opener that never started).
    std::string Next(int limitMs = 30000) {
        std::string line;
        while (line.empty() || line.back() != '\n') {
            pollfd ready{FFifo, POLLIN, 0};
            if (poll(&ready, 1, limitMs) <= 0) return {};
            char buffer[512];
            ssize_t n = read(FFifo, buffer, sizeof buffer);
            if (n > 0) line.append(buffer, n);
            if (n == 0 && line.empty()) {
                // Only a writer that closed: wait for the next one.
                continue;
            }
        }
        line.pop_back();
        return line;
    }

private:
    int FFifo = -1;
};
