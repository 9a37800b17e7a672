/*
 * Checks ShellExecute by letting a shell script act as the desktop opener and comparing what it
 * received. The fixture creates the script and its FIFO and names both in environment variables; a
 * test then calls ShellExecute and reads the script's report back. That read blocks until the
 * script writes, so a test first asserts that the launch succeeded. The properties verb is checked
 * through a hook instead.
 */
#include "platform/win/Shell.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

#include "tests/platform/win/EnvGuard.h"

namespace {

namespace fs = std::filesystem;

// KRV_OPENER is a script that writes its folder and its arguments, each ended by a zero byte, into
// a FIFO; reading the FIFO waits for the script without any timing.
class ShellTest : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the paths are ready here. A FIFO
    // left by an earlier test must go first, since mkfifo refuses an existing path.
    ShellTest() {
        fs::create_directories(FRoot);
        fs::remove(FFifo);
        EXPECT_EQ(mkfifo(FFifo.c_str(), 0600), 0);
        std::ofstream(FScript) << "#!/bin/sh\nprintf '%s\\000' \"$PWD\" \"$@\" > \"$KR_TEST_RECORD\"\n";
        fs::permissions(FScript, fs::perms::owner_all);
    }
    // The hook outlives the fixture object, so it is cleared here; the properties test starts by
    // expecting that none is set.
    ~ShellTest() override { SetShellPropertiesHook(nullptr); }

    // What the opener received: its working folder, then its arguments.
    std::vector<std::string> Recorded() {
        std::ifstream in(FFifo, std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> parts;
        for (size_t start = 0; start < all.size();) {
            // With /d and a as the parts, the zero bytes stand at 2 and 4, so start goes 0, 3, 5
            // and the loop ends.
            const size_t end = all.find('\0', start);
            parts.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    // Declaration order matters: the FIFO and script paths are built from FRoot, and the guards
    // take both.
    const std::string FRoot = (fs::current_path() / "shell").string();
    const std::string FFifo = FRoot + "/record.fifo";
    const std::string FScript = FRoot + "/opener.sh";
    EnvGuard FOpener{"KRV_OPENER", FScript.c_str()};
    EnvGuard FRecord{"KR_TEST_RECORD", FFifo.c_str()};
};

TEST_F(ShellTest, OpenPassesTheTargetAsOneArgument) {
    const char* const targets[] = {
        "http://host/Server/ReportView.aspx?UserID=a b&IsPageBreak='N';$(touch pwned)|`id`",
        "mailto:x@example.com",
    };
    for (const char* target : targets) {
        ASSERT_GT(ShellExecute("open", target, "ignored params", ""), 32);
        const std::vector<std::string> recorded = Recorded();
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_EQ(recorded[1], target);
    }
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ShellTest, OpenFileInAFolder) {
    const std::string name = "report \"1\"; rm -rf x.txt";
    std::ofstream(FRoot + "/" + name) << "x";
    std::ofstream(FRoot + "/-rf") << "x";
    ASSERT_GT(ShellExecute("OPEN", name, "", FRoot), 32);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{FRoot, name}));
    // A name starting with a dash reaches the opener as ./-rf, so it cannot be taken for an
    // option.
    ASSERT_GT(ShellExecute("", "-rf", "", FRoot), 32);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{FRoot, "./-rf"}));
}

TEST_F(ShellTest, FailuresAreResultsAt32OrBelow) {
    EXPECT_EQ(ShellExecute("open", "no-such-file.txt", "", FRoot), SE_ERR_FNF);
    EXPECT_EQ(ShellExecute("open", "", "", ""), SE_ERR_FNF);
    EXPECT_EQ(ShellExecute("open", "http://x", "", FRoot + "/no-such-folder"), SE_ERR_PNF);
    EXPECT_EQ(ShellExecute("print", "http://x", "", ""), SE_ERR_NOASSOC);
    EnvGuard missing("KRV_OPENER", (FRoot + "/no-such-opener").c_str());
    EXPECT_EQ(ShellExecute("open", "http://x", "", ""), SE_ERR_NOASSOC);
    EnvGuard notOnPath("KRV_OPENER", "kr-no-such-opener-program");
    EXPECT_EQ(ShellExecute("open", "http://x", "", ""), SE_ERR_NOASSOC);
}

// The hook lambda captures nothing, so it hands the file name out through this variable.
AnsiString PropertiesFile;

TEST_F(ShellTest, PropertiesGoToTheWidgetSetsHook) {
    EXPECT_EQ(ShellExecute("properties", "/lib/MERX52C.dll", "", ""), SE_ERR_NOASSOC);
    SetShellPropertiesHook([](const AnsiString& file) {
        PropertiesFile = file;
        return 33;
    });
    EXPECT_EQ(ShellExecute("Properties", "/lib/MERX52C.dll", "", ""), 33);
    EXPECT_EQ(PropertiesFile, "/lib/MERX52C.dll");
}

} // namespace
