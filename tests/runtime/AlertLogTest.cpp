/*
 * Checks the alert and generator logs by writing real files and comparing their full contents. The
 * fixture fixes the log clock, so file names and time stamps are known in advance, and writes the
 * registry values from which the log folder is found: the client path first, then the server path,
 * then a fallback that differs between the two kinds of log. Line and GeneratorLine build the
 * expected text for each kind. A derived fixture does the same for the blocks that ReportException
 * adds to the generator log.
 */
#include "runtime/AlertLog.h"

#include <cerrno>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "platform/win/Modules.h"
#include "platform/win/System.h"
#include "tests/ScratchTest.h"

namespace {

class AlertLogTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        SetLogClock([] { return EncodeDate(2024, 3, 5) + EncodeTime(10, 11, 12, 345); });
    }
    void TearDown() override {
        // Takes the fixed clock away again, so that it does not reach tests outside this fixture.
        SetLogClock({});
        TScratchTest::TearDown();
    }
    // An empty argument leaves its value out of the key altogether instead of storing it blank.
    void InstallPaths(const std::string& client, const std::string& server) {
        std::string values;
        if (!client.empty()) values += Value("ClientPath", client);
        if (!server.empty()) values += Value("ServerPath", server);
        SetRegistry(Key("Software\\KRV\\Schedra", values));
    }
    // Alert lines carry milliseconds after a colon and end in CR LF.
    static std::string Line(const std::string& text) { return "[2024/03/05 10:11:12:345] " + text + "\r\n"; }
    static std::string GeneratorLine(const std::string& text) {
        // Generator lines take their stamp from DateTimeToStr, which follows the format settings
        // in force, so it is computed here and not spelled out.
        return "[" + DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(10, 11, 12, 345)) + "] " + text +
               "\r\n";
    }
};

TEST_F(AlertLogTest, FileNameByPeriodAndName) {
    InstallPaths(Path("client/"), "");
    // An unknown period such as X is treated as daily. A name with a dot in it gets no .log
    // ending, even when the dot comes last: "job." by year gives Alert_job._2024.
    const struct {
        const char* Name;
        char Period;
        const char* File;
    } cases[] = {
        {"libstrs", 'D', "Alert_libstrs_20240305.log"}, {"libstrs", 'M', "Alert_libstrs_202403.log"},
        {"libstrs", 'Y', "Alert_libstrs_2024.log"},     {"libstrs", 'X', "Alert_libstrs_20240305.log"},
        {"job.txt", 'D', "Alert_job.txt_20240305"},     {"job.", 'Y', "Alert_job._2024"},
    };
    for (const auto& c : cases) {
        // The D and X cases for libstrs share one file name, and writing appends, so without this
        // the X case would read two lines.
        std::filesystem::remove_all(Folder / "client");
        EXPECT_TRUE(WriteAlertLog(c.Name, "line one", c.Period)) << c.File;
        EXPECT_EQ(ReadFile(Folder / "client" / "Log" / c.File), Line("line one")) << c.File;
    }
}

TEST_F(AlertLogTest, AppendsToTheDaysFile) {
    // The client path has no trailing slash here and must still lead to client/Log. With both
    // paths set, the server folder gets nothing.
    InstallPaths(Path("client"), Path("server/"));
    ASSERT_TRUE(WriteAlertLog("libstrs", "first", 'D'));
    ASSERT_TRUE(WriteAlertLog("libstrs", "第二", 'D'));
    EXPECT_EQ(ReadFile(Folder / "client" / "Log" / "Alert_libstrs_20240305.log"),
              Line("first") + Line("第二"));
    EXPECT_FALSE(std::filesystem::exists(Folder / "server" / "Log"));
}

TEST_F(AlertLogTest, ServerPathWhenThereIsNoClientPath) {
    InstallPaths("", Path("server/"));
    EXPECT_EQ(GetInstallPath(), Path("server/"));
    ASSERT_TRUE(WriteAlertLog("libstrs", "text", 'M'));
    EXPECT_EQ(ReadFile(Folder / "server" / "Log" / "Alert_libstrs_202403.log"), Line("text"));
}

TEST_F(AlertLogTest, WithoutInstallPathAlertLogsGoBelowTheProgramAndGeneratorLogsBelowTemp) {
    // No registry values were written, so the lookup comes back empty and each log takes its own
    // fallback.
    EXPECT_EQ(GetInstallPath(), "");
    EXPECT_EQ(GetLogBasePath(), GetTempPath());
    const std::filesystem::path generatorLog =
        std::filesystem::path(GetTempPath()) / "Log" / "Alert_QuorlGenerator_20240305.log";
    // This file and the program's log lie outside the scratch folder. A line left there by an
    // earlier run would be appended to and break the comparison.
    std::filesystem::remove(generatorLog);
    const std::filesystem::path programLog =
        std::filesystem::path(ExtractFilePath(GetModuleFileName(nullptr))) / "Log" /
        "Alert_runtime-test_2024.log";
    std::filesystem::remove(programLog);
    ASSERT_TRUE(WriteAlertLog("runtime-test", "text", 'Y'));
    EXPECT_EQ(ReadFile(programLog), Line("text"));
    std::filesystem::remove(programLog);

    ASSERT_TRUE(WriteGeneratorLog("generated"));
    EXPECT_EQ(ReadFile(generatorLog), GeneratorLine("generated"));
}

TEST_F(AlertLogTest, AppAlertLogIgnoresTheInstallPath) {
    InstallPaths(Path("client/"), "");
    const std::filesystem::path programLog =
        std::filesystem::path(ExtractFilePath(GetModuleFileName(nullptr))) / "Log" /
        "Alert_runtime-app.log_20240305";
    std::filesystem::remove(programLog);
    ASSERT_TRUE(WriteAppAlertLog("runtime-app.log", "text", 'D'));
    EXPECT_EQ(ReadFile(programLog), Line("text"));
    // The install path is set, yet no Log folder appears below it.
    EXPECT_FALSE(std::filesystem::exists(Folder / "client" / "Log"));
    std::filesystem::remove(programLog);
}

TEST_F(AlertLogTest, GeneratorLogBelowTheInstallPath) {
    InstallPaths(Path("client/"), "");
    EXPECT_EQ(GetLogBasePath(), Path("client/"));
    ASSERT_TRUE(WriteGeneratorLog("one"));
    ASSERT_TRUE(WriteGeneratorLog("two"));
    EXPECT_EQ(ReadFile(Folder / "client" / "Log" / "Alert_QuorlGenerator_20240305.log"),
              GeneratorLine("one") + GeneratorLine("two"));
}

TEST_F(AlertLogTest, UnwritablePlacesGiveFalse) {
    // A plain file stands where the install folder should be, so no Log folder can be made below
    // it.
    WriteFile(Folder / "file", "x");
    InstallPaths(Path("file/"), "");
    EXPECT_FALSE(WriteAlertLog("libstrs", "text", 'D'));
    EXPECT_FALSE(WriteGeneratorLog("text"));
    // Here the folder is fine, but a directory already holds the log file's own name, so the file
    // cannot be opened.
    std::filesystem::create_directories(Folder / "app" / "Log" / "Alert_libstrs_20240305.log");
    InstallPaths(Path("app/"), "");
    EXPECT_FALSE(WriteAlertLog("libstrs", "text", 'D'));
}

TEST_F(AlertLogTest, ConcurrentWritersKeepEveryLineWhole) {
    InstallPaths(Path("client/"), "");
    const int perWriter = 300;
    auto writer = [&](char tag) {
        // The result is not checked in the thread; a lost line shows up in the counts at the end.
        for (int i = 0; i < perWriter; ++i)
            WriteAlertLog("shared", std::string(100, tag), 'D');
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::istringstream log(ReadFile(Folder / "client" / "Log" / "Alert_shared_20240305.log"));
    int counts[2] = {0, 0};
    const std::string stamp = "[2024/03/05 10:11:12:345] ";
    for (std::string line; std::getline(log, line);) {
        ASSERT_EQ(line.substr(0, stamp.size()), stamp);
        // The blank stands in for a line that ends at its stamp, so nothing is read past the end
        // and the next check fails.
        const char tag = line.size() > stamp.size() ? line[stamp.size()] : ' ';
        ASSERT_TRUE(tag == 'a' || tag == 'b') << line;
        // getline removes only the LF, so the CR is still there.
        ASSERT_EQ(line.substr(stamp.size()), std::string(100, tag) + "\r");
        ++counts[tag - 'a'];
    }
    EXPECT_EQ(counts[0], perWriter);
    EXPECT_EQ(counts[1], perWriter);
}

class ReportExceptionTest : public AlertLogTest {
protected:
    void SetUp() override {
        AlertLogTest::SetUp();
        InstallPaths(Path("client/"), "");
    }
    std::filesystem::path LogFile() const {
        return Folder / "client" / "Log" / "Alert_QuorlGenerator_20240305.log";
    }
    std::string Log() const { return ReadFile(LogFile()); }
    // A header is two of these runs: 68 dashes in a row without a place name, or one run on each
    // side of " on LoadConfig ".
    const std::string Dashes = std::string(34, '-');
};

TEST_F(ReportExceptionTest, WithoutExceptionOnlyHeaderAndProgrammerMessage) {
    // A place name of blanks counts as none, and without an exception the block with the message
    // count is left out.
    ReportException(nullptr, "  ", "解析 Sa 时发生错误!");
    EXPECT_EQ(Log(),
              GeneratorLine(Dashes + Dashes) + GeneratorLine("Programer Message: 解析 Sa 时发生错误!"));
}

TEST_F(ReportExceptionTest, BlankProgrammerMessageIsLeftOut) {
    ReportException(nullptr, "LoadConfig", " ");
    EXPECT_EQ(Log(), GeneratorLine(Dashes + " on LoadConfig " + Dashes));
}

TEST_F(ReportExceptionTest, ExceptionBlockByKind) {
    const EConvertError convert("'$zz' is not a valid integer value");
    const EInOutError io("Disk full", 28);
    const EInOutError ioWithoutCode("Cannot write");
    // An EInOutError is written with its code, which is 0 if none was given; the other kind is
    // written with its class name and message.
    const struct {
        const Exception* Error;
        std::string Line;
    } cases[] = {
        {&convert, "Exception is EConvertError\r\nMessage 01: '$zz' is not a valid integer value"},
        {&io, "EInOutError Error 01: Code: 28, Message: Disk full"},
        {&ioWithoutCode, "EInOutError Error 01: Code: 0, Message: Cannot write"},
    };
    for (const auto& c : cases) {
        // Each case compares the whole file, so the block of the case before has to go.
        std::filesystem::remove(LogFile());
        ReportException(c.Error, "Where", "why");
        EXPECT_EQ(Log(), GeneratorLine(Dashes + " on Where " + Dashes) + GeneratorLine("讯息信息:") +
                             GeneratorLine(c.Line) + GeneratorLine("ErrorMessage Count: 1") +
                             GeneratorLine("Programer Message: why"));
    }
}

TEST_F(ReportExceptionTest, FileErrorCarriesTheSystemErrorNumber) {
    const AnsiString missing = Path("missing.ini");
    try {
        ReadTextFile(missing);
        // Reached only if opening the missing file raised nothing, which would otherwise pass
        // unnoticed until the log comparison.
        ADD_FAILURE() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        ReportException(&e, "", "");
    }
    EXPECT_EQ(Log(), GeneratorLine(Dashes + Dashes) + GeneratorLine("讯息信息:") +
                         GeneratorLine("EInOutError Error 01: Code: " + std::to_string(ENOENT) +
                                       ", Message: Cannot open file " + missing) +
                         GeneratorLine("ErrorMessage Count: 1"));
}

} // namespace
