/*
 * Runs the krencode program through the shell and compares what it prints with EncodeSQLSa and
 * DecodeSQLSa called in the test itself. Encode passes the input and collects both output streams
 * through the files in, out and err in the current folder, which each run overwrites. The tests
 * cover line endings, the empty password and missing input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "runtime/SqlPassword.h"

namespace {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs krencode with input on its standard input (a file, not a terminal).
TRun Encode(const std::string& input) {
    const std::filesystem::path folder = std::filesystem::current_path();
    // The temporary stream closes at the end of this statement, so the input is complete on disk
    // before the shell opens it.
    std::ofstream(folder / "in", std::ios::binary) << input;
    const std::string command = std::string("'") + KRENCODE + "' < in > out 2> err";
    const int status = std::system(command.c_str());
    auto read = [&](const char* name) {
        std::ifstream file(folder / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("out"), read("err")};
}

TEST(KrEncodeTest, PrintsTheStoredFormOfTheFirstLine) {
    const struct {
        const char* Input;
        const char* Password;
    } cases[] = {
        {"secret\n", "secret"},       {"secret\r\n", "secret"},
        {"no newline", "no newline"}, {"two words\nsecond line\n", "two words"},
        {"密码\n", "密码"},
    };
    for (const auto& c : cases) {
        const TRun run = Encode(c.Input);
        ASSERT_EQ(run.Status, 0) << c.Input;
        // back() on an empty string is undefined, hence an assertion that stops the test.
        ASSERT_FALSE(run.Out.empty());
        EXPECT_EQ(run.Out.back(), '\n');
        const std::string encoded = run.Out.substr(0, run.Out.size() - 1);
        EXPECT_EQ(encoded, EncodeSQLSa(c.Password));
        EXPECT_EQ(DecodeSQLSa(encoded), c.Password);
        // The plain password must not show up in either stream.
        EXPECT_EQ(run.Out.find(c.Password), std::string::npos);
        EXPECT_EQ(run.Err.find(c.Password), std::string::npos);
    }
}

TEST(KrEncodeTest, EmptyLineIsTheEmptyPassword) {
    const TRun run = Encode("\n");
    ASSERT_EQ(run.Status, 0);
    // An empty line is stored as the encoded marker, not as an encoded empty string.
    EXPECT_EQ(run.Out, EncodeSQLSa(EmptyPasswordMarker) + "\n");
}

TEST(KrEncodeTest, NoInputIsAnError) {
    const TRun run = Encode("");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("no password"), std::string::npos);
}

} // namespace
