/*
 * Checks the system queries against values the tests set themselves or find by another route.
 * Kernel releases come from a table, the temporary folder from TMPDIR, and the host name,
 * arguments and program path from the running process and its kernel. The last error is also
 * checked from a second thread, as it is kept per thread.
 */
#include "platform/win/System.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/win/EnvGuard.h"

namespace {

// Parsing stops at the first part that is not a number and leaves the rest 0: 2.6.x gives 2, 6, 0.
// A part too large for 32 bits becomes 4294967295 and parsing goes on.
TEST(SystemTest, KernelReleaseGivesTheVersionTriple) {
    struct Case {
        const char* Release;
        LongWord Major, Minor, Build;
    } const cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"4.19", 4, 19, 0},
        {"6.10.0-rc3", 6, 10, 0},
        {"3", 3, 0, 0},
        {"", 0, 0, 0},
        {"x.1.2", 0, 0, 0},
        {"2.6.x", 2, 6, 0},
        {"99999999999.1.2", 4294967295u, 1, 2},
    };
    for (const Case& c : cases) {
        const TOSVersionInfo info = ParseKernelRelease(c.Release);
        EXPECT_EQ(info.dwMajorVersion, c.Major) << c.Release;
        EXPECT_EQ(info.dwMinorVersion, c.Minor) << c.Release;
        EXPECT_EQ(info.dwBuildNumber, c.Build) << c.Release;
    }
    TOSVersionInfo info;
    ASSERT_TRUE(GetVersionEx(info));
    EXPECT_GT(info.dwMajorVersion, 0u);
}

TEST(SystemTest, TempPathEndsWithADelimiter) {
    struct Case {
        const char* TmpDir;
        const char* Path;
    } const cases[] = {{"/var/scratch", "/var/scratch/"}, {"/x/", "/x/"}, {"", "/tmp/"}, {nullptr, "/tmp/"}};
    for (const Case& c : cases) {
        EnvGuard tmp("TMPDIR", c.TmpDir);
        EXPECT_EQ(GetTempPath(), c.Path);
    }
}

TEST(SystemTest, LongPathNameIsTheRealPath) {
    namespace fs = std::filesystem;
    const fs::path real = fs::current_path() / "long-path-target";
    fs::create_directories(real);
    const fs::path link = fs::current_path() / "long-path-link";
    // This removes the link itself, not its target; creating the link would fail while an old one
    // exists.
    fs::remove(link);
    fs::create_directory_symlink(real, link);
    EXPECT_EQ(GetLongPathName(link.string() + "/"), real.string() + "/");
    EXPECT_EQ(GetLongPathName(link.string() + "/../long-path-link"), real.string());
    EXPECT_EQ(GetLongPathName(link.string() + "/missing"), "");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(SystemTest, UserAndComputerName) {
    AnsiString user;
    ASSERT_TRUE(GetUserName(user));
    EXPECT_FALSE(user.empty());
    char host[256] = {};
    // The last byte stays zero, so a name that was cut off is still terminated.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    AnsiString computer;
    ASSERT_TRUE(GetComputerName(computer));
    EXPECT_EQ(computer, std::string(host).substr(0, 15));
}

TEST(SystemTest, ParamStrGivesTheProgramsArguments) {
    const std::vector<std::string> argv = ::testing::internal::GetArgvs();
    ASSERT_EQ(ParamCount(), static_cast<int>(argv.size()) - 1);
    for (int i = 1; i <= ParamCount(); ++i)
        EXPECT_EQ(ParamStr(i), argv[i]);
    // Index 0 is the resolved path of the executable, not argv[0].
    EXPECT_EQ(ParamStr(0), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(ParamStr(ParamCount() + 1), "");
    EXPECT_EQ(ParamStr(-1), "");
}

TEST(SystemTest, LastErrorBelongsToTheThread) {
    SetLastError(ERROR_BADDB, "mine");
    std::thread([] {
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(ERROR_MOD_NOT_FOUND, "theirs");
    }).join();
    // join has already ended the other thread, so its error would show here if the value were
    // shared.
    EXPECT_EQ(GetLastError(), ERROR_BADDB);
    EXPECT_EQ(GetLastErrorText(), "mine");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetLastErrorText(), "");
}

} // namespace
