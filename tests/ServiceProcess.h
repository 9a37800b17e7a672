#pragma once
// One of the suite's small servers (a program of the build's bin folder) run as its own process on a
// free loopback port for one test; stopped with SIGTERM when the test ends however it ends. The
// program prints its address on its first line once it serves.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

class TServiceProcess {
public:
    TServiceProcess(const std::string& name, std::vector<std::string> options) {
        const std::string program = std::string(KR_BINARY_DIR) + "/bin/" + name;
        std::vector<std::string> args = {program};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        int rc = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + program);
        }
        // The first line it prints is its address: it serves from then on.
        std::string line;
        char c;
        pollfd ready{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&ready, 1, 30000) > 0 && read(out[0], &c, 1) == 1)
            line += c;
        close(out[0]);
        if (line.empty() || line.back() != '\n') {
            Stop();
            throw std::runtime_error(name + " did not start");
        }
        line.pop_back();
        FAddress = line;
    }
    ~TServiceProcess() { Stop(); }
    TServiceProcess(const TServiceProcess&) = delete;
    TServiceProcess& operator=(const TServiceProcess&) = delete;

    // The first line it printed: "http://127.0.0.1:port..."
    const std::string& Address() const { return FAddress; }

    // The exit status after SIGTERM: 0 when it stopped cleanly.
    int Stop() {
        if (FPid <= 0) return FStatus;
        kill(FPid, SIGTERM);
        int status = 0;
        waitpid(FPid, &status, 0);
        FPid = 0;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return FStatus;
    }

private:
    pid_t FPid = 0;
    int FStatus = -1;
    std::string FAddress;
};
