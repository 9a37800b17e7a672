/*
 * Calls a program's server library either inside this process or through a helper process, and
 * holds the code the helper itself runs. The separate route encodes request and settings as one
 * text, writes it to the helper's standard input, waits for the helper to end and then decodes its
 * answer file. On its side the helper makes the in-process call and encodes the result as code,
 * error and outputs, the order in which the caller picks them apart. When the library cannot be
 * called, the answer keeps the code -1 and the error says why.
 */
#include "suite/appserver/runner/LibraryCall.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "platform/rtl/Exception.h"
#include "platform/win/Modules.h"
#include "platform/win/System.h"
#include "suite/appserver/runner/Texts.h"
#include "suite/merx52s/SvrController.h"
#include "suite/store/Store.h"

extern char** environ;

TLibraryAnswer CallServerLibrary(const std::string& file, const Variant& request, const Variant& settings) {
    TLibraryAnswer a;
    HMODULE module = LoadLibrary(file);
    if (!module) {
        a.Error = U8(u8"无法载入程序库 ") + file + ": " + AnsiToUtf8(GetLastErrorText());
        return a;
    }
    auto get = reinterpret_cast<TGetSvrController>(GetProcAddress(module, GetSvrControllerName));
    if (!get) {
        FreeLibrary(module);
        a.Error = U8(u8"程序库没有 GetSvrController: ") + file;
        return a;
    }
    // Declared outside the try so that it can be deleted after success and failure alike; it is
    // still null when get() raised, and deleting null does nothing.
    TSvrController* controller = nullptr;
    try {
        controller = get();
        if (!controller) throw std::runtime_error(U8(u8"GetSvrController 没有回答"));
        controller->SetEnvironment(settings);
        a.Code = controller->Run(request);
        a.Error = WideCharToMultiByte(CP_UTF8, controller->GetErrorText());
        controller->GetOutputs(a.Outputs);
    } catch (const Exception& e) {
        // The whole answer is replaced, so a code from a Run that succeeded does not survive when
        // GetErrorText or GetOutputs raises afterwards.
        a = {-1, U8(u8"程序库发生错误: ") + AnsiToUtf8(e.Message()), Variant()};
    } catch (const std::exception& e) {
        a = {-1, U8(u8"程序库发生错误: ") + e.what(), Variant()};
    } catch (...) {
        a = {-1, U8(u8"程序库发生未知错误"), Variant()};
    }
    // The controller goes before the library is freed, because its destructor may be code of that
    // library. An exception here is dropped so that the answer already gathered is still returned.
    try {
        delete controller;
    } catch (...) {
    }
    FreeLibrary(module);
    return a;
}

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test brings out write errors that were still waiting in the buffer.
    return bool(out.flush());
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

} // namespace

TLibraryAnswer CallServerLibraryApart(const std::string& helper, const std::string& file, const Variant& request,
                                      const Variant& settings) {
    TLibraryAnswer a;
    std::string input;
    try {
        // Encoded before the folder and the pipe exist, so a failure here leaves nothing to clean
        // up.
        input = EncodeVariantTree(VarArrayOf({request, settings}));
    } catch (const Exception& e) {
        a.Error = U8(u8"请求无法传给程序库: ") + AnsiToUtf8(e.Message());
        return a;
    }
    // The request goes through a pipe (its settings hold the database password); the answer comes
    // back in a file of a folder only this user can read.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kr-runjob-XXXXXX";
    // mkdtemp replaces the X's in place, so paths inside the folder can only be built after this
    // call.
    if (!mkdtemp(folder.data())) {
        a.Error = U8(u8"无法建立暂存文件夹: ") + std::strerror(errno);
        return a;
    }
    std::string out = folder + "/answer";
    // rmdir removes only an empty folder, hence the file first; a helper that wrote no answer just
    // makes unlink fail harmlessly.
    auto cleanup = [&] {
        unlink(out.c_str());
        rmdir(folder.c_str());
    };
    int fds[2];
    // Close-on-exec keeps the write end out of the helper. If the helper held a copy of it, its
    // standard input would never reach the end.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        cleanup();
        a.Error = U8(u8"无法建立管道: ") + std::strerror(errno);
        return a;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::string parent = std::to_string(getpid());
    std::vector<std::string> args{helper, file, "-", out, parent};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        cleanup();
        a.Error = U8(u8"无法启动 ") + helper + ": " + std::strerror(rc);
        return a;
    }
    // The helper reads the whole request before it does anything else. A helper that died at once
    // must not take the runner with it: a write to its closed pipe is an error, not a signal (the
    // servers that run the runner ignore SIGPIPE for their sockets anyway).
    signal(SIGPIPE, SIG_IGN);
    // A pipe may take only part of a large request at a time, so done counts the bytes accepted so
    // far. An interrupted write is retried; another failure ends the loop, and the exit status and
    // answer file decide the outcome.
    for (size_t done = 0; done < input.size();) {
        ssize_t n = write(fds[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // The helper reads until end of input, so this must precede waitpid or both processes would
    // wait for each other.
    close(fds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string answer;
    if (WIFSIGNALED(status)) {
        a.Error = U8(u8"程序库异常结束: 信号 ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !ReadText(out, answer)) {
        a.Error = U8(u8"程序库异常结束: 结束代码 ") + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    } else {
        try {
            Variant v = DecodeVariantTree(answer);
            a.Code = v[0].AsInteger();
            a.Error = Utf8(v[1]);
            a.Outputs = v[2];
        } catch (const Exception& e) {
            a = {-1, U8(u8"程序库的回答无法读取: ") + AnsiToUtf8(e.Message()), Variant()};
        }
    }
    cleanup();
    return a;
}

// The exit codes tell the caller how far the helper came: 2 too few arguments, 3 parent already
// gone, 4 input unreadable, 5 answer not written.
int RunJobHelperMain(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kr-runjob LIBRARY INPUT|- OUTPUT [PARENT-PID]\n"
                             "Runs one request of a program server library for the job runner.\n");
        return 2;
    }
    // The run belongs to the runner that started it: when that goes, so does this.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before the prctl call sends no signal any more; the changed parent id
    // reveals that case.
    if (argc > 4 && getppid() != std::atoi(argv[4])) return 3;
    std::string input;
    if (std::string(argv[2]) == "-") {
        std::stringstream s;
        s << std::cin.rdbuf();
        input = s.str();
    } else if (!ReadText(argv[2], input)) {
        return 4;
    }
    TLibraryAnswer a;
    try {
        Variant v = DecodeVariantTree(input);
        a = CallServerLibrary(argv[1], v[0], v[1]);
    } catch (const Exception& e) {
        a.Error = U8(u8"请求无法读取: ") + AnsiToUtf8(e.Message());
    }
    try {
        // Exit code 0 means only that an answer was written. A library that failed or a request
        // that could not be decoded is reported inside that answer.
        return WriteText(argv[3], EncodeVariantTree(VarArrayOf({a.Code, Wide(a.Error), a.Outputs}))) ? 0 : 5;
    } catch (const Exception&) {
        return 5;
    }
}
