// krhost: its command line, and a run against the built MERX52C.dll.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "suite/host/Host.h"
#include "tests/suite/host/HostInstallation.h"
#include "tests/suite/host/HostOutput.h"

namespace {
// One command line with the verdict expected for it.
struct TParseCase {
    const char* Name;
    std::vector<AnsiString> Args;
    bool Valid;
    const char* Error; // a part of the reason
};

class ParseTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, AcceptsTheOptionsOrSaysWhy) {
    THostOptions options;
    AnsiString error;
    EXPECT_EQ(ParseHostOptions(GetParam().Args, options, error), GetParam().Valid);
    // The valid cases give an empty part, which is found in any text, so for them only the verdict
    // counts.
    EXPECT_NE(error.find(GetParam().Error), AnsiString::npos) << error;
}

// The cases that fail do so for one reason each. A number must be one to its end, so "12a" is
// refused, and an action is refused when its argument does not fit, as in "run:x" or "click:"
// without a name. " Hide" is valid despite its space and capital.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(TParseCase{"None", {}, true, ""},
                      TParseCase{"All",
                                 {"--library", "x.dll", "--user", "u", "--company", "c", "--db", "d",
                                  "--host-window", "12", "--extra", "e", "--script", "show, Hide,results",
                                  "--headless", "--help"},
                                 true,
                                 ""},
                      TParseCase{"Unknown", {"--fast"}, false, "unknown option --fast"},
                      TParseCase{"MissingValue", {"--user"}, false, "--user needs a value"},
                      TParseCase{"BadHandle", {"--host-window", "12a"}, false, "needs a number"},
                      TParseCase{"BadAction", {"--script", "show,jump"}, false, "unknown action 'jump'"},
                      TParseCase{"BadMode", {"--script", "run:x"}, false, "unknown action 'run:x'"},
                      TParseCase{"ClickAndOk", {"--script", "show,click:chkHTML,ok"}, true, ""},
                      TParseCase{"ClickWithoutName", {"--script", "show,click:"}, false, "unknown action 'click:'"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without a script, --gui only shows the window and leaves closing it to the user. A script given
// on the command line is kept, here with --gui coming after it.
TEST(HostOptions, GuiShowsTheWindowUnlessAScriptIsGiven) {
    THostOptions options;
    AnsiString error;
    ASSERT_TRUE(ParseHostOptions({"--gui"}, options, error));
    EXPECT_TRUE(options.Gui);
    EXPECT_EQ(options.Script, std::vector<AnsiString>{"show"});
    THostOptions scripted;
    ASSERT_TRUE(ParseHostOptions({"--script", "show,close", "--gui"}, scripted, error));
    EXPECT_EQ(scripted.Script, (std::vector<AnsiString>{"show", "close"}));
    // --headless wins over the --gui before it.
    ASSERT_TRUE(ParseHostOptions({"--gui", "--headless"}, scripted, error));
    EXPECT_FALSE(scripted.Gui);
}

TEST(HostOptions, RealWindowsAreTheDefaultWithADisplay) {
    struct Case {
        std::vector<AnsiString> Args;
        bool Display;
        bool Gui;
        std::vector<AnsiString> Script;
    };
    // Without a script, real windows get "show" alone, while a headless run also closes the
    // window, as nobody else would. A display turns real windows on unless --headless is given,
    // and --gui asks for them even without one.
    const Case cases[] = {
        {{}, false, false, {"show", "close"}},
        {{}, true, true, {"show"}},
        {{"--headless"}, true, false, {"show", "close"}},
        {{"--script", "show,hide"}, true, true, {"show", "hide"}},
        {{"--gui"}, false, true, {"show"}},
    };
    for (const Case& c : cases) {
        THostOptions options;
        AnsiString error;
        ASSERT_TRUE(ParseHostOptions(c.Args, options, error, c.Display)) << error;
        // The number of arguments and the display flag tell which row of the table failed.
        EXPECT_EQ(options.Gui, c.Gui) << c.Args.size() << " " << c.Display;
        EXPECT_EQ(options.Script, c.Script) << c.Args.size() << " " << c.Display;
    }
}

// The launch array holds user, company, database, host window and extra in this order; the window
// handle arrives as a number, not as text.
TEST(HostOptions, ValuesReachTheLaunchArray) {
    THostOptions options;
    AnsiString error;
    ASSERT_TRUE(ParseHostOptions({"--user", "u1", "--company", "c1", "--db", "d1", "--host-window", "42",
                                  "--extra", "e1", "--script", "show, Hide,run:2"},
                                 options, error));
    Variant launch = LaunchArray(options);
    // The bound is the last index, so 4 means five elements; --no-extra drops the last one and
    // leaves a bound of 3.
    ASSERT_EQ(launch.HighBound(), 4);
    EXPECT_EQ(launch[0].AsString(), "u1");
    EXPECT_EQ(launch[1].AsString(), "c1");
    EXPECT_EQ(launch[2].AsString(), "d1");
    EXPECT_EQ(launch[3].AsInteger(), 42);
    EXPECT_EQ(launch[4].AsString(), "e1");
    // Actions are trimmed and put in lower case while parsing: " Hide" becomes "hide".
    EXPECT_EQ(options.Script, (std::vector<AnsiString>{"show", "hide", "run:2"}));
    ASSERT_TRUE(ParseHostOptions({"--no-extra"}, options, error));
    EXPECT_EQ(LaunchArray(options).HighBound(), 3);
}

class HostRunTest : public ::testing::Test {
protected:
    // Parses the arguments as the command line would, runs the host in this process and returns
    // its exit code; what it printed stays in Out and Err.
    int Run(std::vector<AnsiString> args) {
        THostOptions options;
        AnsiString error;
        EXPECT_TRUE(ParseHostOptions(args, options, error)) << error;
        // Only a test that names no library gets the built one, so the tests of load errors can
        // pass their own.
        if (options.Library.empty()) options.Library = AnsiString(KR_BINARY_DIR) + "/bin/MERX52C.dll";
        // A test may call Run twice; clearing the streams leaves the output of the last run alone
        // in them.
        Out.str("");
        Err.str("");
        return RunHost(options, Out, Err);
    }
    std::ostringstream Out, Err;
};

// The demo suite database's program master name of MERX52, as the host prints it.
const std::string ProgramName = reinterpret_cast<const char*>(u8"单据性质信息表");

// A script and what its actions print while the window is open.
struct TScriptCase {
    const char* Name;
    const char* Script;
    std::string Printed; // between the showing and the hiding
};

// HostRunTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HostScriptTest : public HostRunTest, public ::testing::WithParamInterface<TScriptCase> {};

// A window the script leaves open closes before the results, so they are its final ones.
TEST_P(HostScriptTest, ResultsComeLastOnceTheWindowIsGone) {
    EXPECT_EQ(Run({"--script", GetParam().Script}), 0);
    // The whole output is compared, so an extra or misplaced notification fails too.
    EXPECT_EQ(Out.str(), OpenedAndShown + GetParam().Printed + HiddenAndGone);
    EXPECT_EQ(Err.str(), "");
}

// Both scripts must end in the same lines, whether "close" is in the script or the host closes the
// window at its end. The results printed while the window is open are code 0 and a list of four
// values, unlike the unassigned ones at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostScriptTest,
    ::testing::Values(TScriptCase{"ClosedByTheScript", "show,results,version,close",
                                  "results 0 [796, KRV, MERX52, " + ProgramName + "]\nversion 890922\n"},
                      TScriptCase{"LeftOpen", "show,results", "results 0 [796, KRV, MERX52, " + ProgramName + "]\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HostRunTest, FourElementsShowTheMessageFromTheManagersCatalogue) {
    // --no-extra leaves the launch array one element short, and the script has no close: the
    // window has to go by itself.
    EXPECT_EQ(Run({"--no-extra", "--script", "show,process,results"}), 0);
    const std::string text = reinterpret_cast<const char*>(u8"启动参数不完整, 本程序无法执行!");
    EXPECT_NE(Out.str().find("dialog frmMerx52: " + text), std::string::npos) << Out.str();
    // The notification of the end stands directly before the script's results, so the window was
    // already gone when they were asked for, and they are -1 and unassigned.
    EXPECT_NE(Out.str().find("notify 304 ResultCode 0 ResultValue (unassigned)\nresults -1 (unassigned)\n"),
              std::string::npos)
        << "the window closed itself: " << Out.str();
}

TEST_F(HostRunTest, RequestsAnswerByResult) {
    EXPECT_EQ(Run({"--script", "run:0,message:4,message:9,free,results"}), 0);
    // The answers must follow each other in script order: 0 for the run, -1 for message 4 and 0
    // for message 9. Then "free" brings the closing notification, after which the results are -1.
    EXPECT_NE(Out.str().find("run 0: 0\nmessage 4: -1\nmessage 9: 0\nnotify 304"), std::string::npos)
        << Out.str();
    EXPECT_NE(Out.str().find("results -1 (unassigned)"), std::string::npos) << Out.str();
}

// The window reads its environment from the manager: without one it cannot be initialised.
TEST_F(HostRunTest, TheCaptionNamesTheCompanyFromTheSuiteDatabase) {
    EXPECT_EQ(Run({"--script", "show,caption,close"}), 0);
    const std::string company = reinterpret_cast<const char*>(u8"[华新示范科技股份有限公司]");
    EXPECT_NE(Out.str().find("\ncaption "), std::string::npos) << Out.str();
    // The line break belongs to the search: the company in its brackets must be the last thing on
    // the line.
    EXPECT_NE(Out.str().find(company + "\n"), std::string::npos) << Out.str();
}

TEST_F(HostRunTest, WithoutAManagerTheWindowCannotOpenAndTheHostSaysWhy) {
    // Copied into a string, because setenv below may invalidate the pointer that getenv returned.
    const std::string registry = std::getenv("KRV_REGISTRY");
    setenv("KRV_REGISTRY", (registry + ".none").c_str(), 1);
    Run({"--script", "show,close"});
    // Put back before the checks, since the tests that follow in this process find their
    // installation through the same variable.
    setenv("KRV_REGISTRY", registry.c_str(), 1);
    EXPECT_NE(Err.str().find("krhost: no work-center manager (VexaWorkCenter.Manager: Invalid class string)"),
              std::string::npos)
        << Err.str();
    // The failed opening is reported as -1 in the normal output, while the reason goes to the
    // error stream.
    EXPECT_NE(Out.str().find("OpenForm -1"), std::string::npos) << Out.str();
}

// The user ticks the HTML output and clicks OK: the job is submitted, and the process's job
// runner (started by the in-process application server) runs it at once.
TEST_F(HostRunTest, OkSubmitsTheJobAndItsReportIsWritten) {
    EXPECT_EQ(Run({"--script", "show,click:chkHTML,ok"}), 0);
    const std::string out = Out.str();
    // The line break before the word picks the result's own line: in the notification, ResultValue
    // stands in the middle of a line.
    const auto at = out.rfind("\nResultValue ");
    ASSERT_NE(at, std::string::npos) << out;
    // The searched text is 13 characters long with its line break and space. Found at 100, the
    // value starts at 113, and a line end at 127 gives 127 - 100 - 13 = 14 characters, the length
    // of a job number.
    const std::string job = out.substr(at + 13, out.find('\n', at + 1) - at - 13);
    ASSERT_EQ(job.size(), 14u) << out;
    // A name that matches no component is reported in the output and does not fail the run. The
    // job number was copied before, as this run clears Out.
    EXPECT_EQ(Run({"--script", "show,click:nothing,close"}), 0);
    EXPECT_NE(Out.str().find("click:nothing: nothing to act on"), std::string::npos) << Out.str();
    // The registry file lies at the top of the installation, so its folder leads to the output.
    // The run's folder is named by the first eight characters of the job number and 0001, its
    // first run.
    const std::filesystem::path folder = std::filesystem::path(std::getenv("KRV_REGISTRY")).parent_path() /
                                         "Server/Output/KRV" / job / (job.substr(0, 8) + "0001");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The runner works beside this thread, so the files may come after Run has returned. The loop
    // ends when both exist or the time is up; the checks below then name the one that is missing.
    while (!(std::filesystem::exists(folder / "MERX52.pdf") && std::filesystem::exists(folder / "MERX52.html")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // waiting for the files, with a deadline
    EXPECT_TRUE(std::filesystem::exists(folder / "MERX52.pdf")) << folder;
    EXPECT_TRUE(std::filesystem::exists(folder / "MERX52.html")) << folder;
}

TEST_F(HostRunTest, MissingLibraryIsAClearError) {
    // Exit code 2 stands for a library that cannot be used, and nothing is printed to the normal
    // output, as no window was opened.
    EXPECT_EQ(Run({"--library", "/nowhere/MERX52C.dll"}), 2);
    EXPECT_NE(Err.str().find("krhost: cannot load /nowhere/MERX52C.dll"), std::string::npos) << Err.str();
    EXPECT_EQ(Out.str(), "");
}

TEST_F(HostRunTest, LibraryWithoutTheExportIsAClearError) {
    // A real shared library that loads, so the failure comes from the search for GetController and
    // not from loading.
    EXPECT_EQ(Run({"--library", AnsiString(KR_BINARY_DIR) + "/bin/libkr_rtl.so"}), 2);
    EXPECT_NE(Err.str().find("does not export GetController"), std::string::npos) << Err.str();
}

TEST_F(HostRunTest, NotALibraryIsAClearError) {
    // The file exists but is plain text, so the loader itself refuses it; the message starts as it
    // does for a missing file.
    const AnsiString path = AnsiString(KR_BINARY_DIR) + "/CMakeCache.txt";
    EXPECT_EQ(Run({"--library", path}), 2);
    EXPECT_NE(Err.str().find("krhost: cannot load"), std::string::npos) << Err.str();
}
} // namespace
