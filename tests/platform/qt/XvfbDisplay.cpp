/*
 * Starts Xvfb in a forked child and learns its display number over a pipe. The child inherits the
 * write end across exec; the parent reads digits up to the newline, then sets DISPLAY for the
 * whole process. An empty answer ends in kill, waitpid and an exception.
 */
#include "tests/platform/qt/XvfbDisplay.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

TXvfbDisplay::TXvfbDisplay() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("Xvfb: no pipe");
    std::string fd = std::to_string(fds[1]);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("Xvfb: cannot fork");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // -displayfd: the server picks a free display and writes its number to the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-terminate", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, a child that exits unanswered, as after _exit(127), gives end
    // of file at once; otherwise the poll would sit out its full timeout.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c;
    // A server that has not answered in 20 seconds is not coming.
    while (poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (package xvfb, scripts/install-deps.sh)");
    }
    FName = ":" + number;
    setenv("DISPLAY", FName.c_str(), 1);
}
