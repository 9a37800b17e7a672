// krencode: reads a database password from standard input (without echo on a terminal) and
// prints it in the encoded form the server configuration SchedraS.ini stores. The plain password
// is never written anywhere. Exit status 1 when no password could be read.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "runtime/SqlPassword.h"

namespace {

termios SavedTerminal;

void RestoreTerminal() {
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
}

void OnSignal(int signal) {
    RestoreTerminal();
    _exit(128 + signal);
}

// False when nothing at all could be read; the line ending is not part of the password.
bool ReadPassword(std::string& password) {
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &SavedTerminal) == 0;
    if (terminal) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        termios silent = SavedTerminal;
        silent.c_lflag &= ~(ECHO | ECHONL);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        std::fputs("Password: ", stderr);
    }
    const bool read = static_cast<bool>(std::getline(std::cin, password));
    if (terminal) {
        RestoreTerminal();
        std::fputs("\n", stderr);
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return read;
}

} // namespace

int main() {
    std::string password;
    if (!ReadPassword(password)) {
        std::fputs("krencode: no password on standard input\n", stderr);
        return 1;
    }
    const std::string encoded = EncodeSQLSa(password);
    explicit_bzero(password.data(), password.size());
    std::cout << encoded << std::endl;
    return 0;
}
