/*
 * Checks the path helpers, which work on text alone, and the file functions, which run on real
 * files in a scratch folder. Failures are reported in different ways: most file functions return
 * false, ReadTextFile throws EInOutError, and FileAge returns -1. The file tests share a fixture
 * that enters the scratch folder first, since they use relative names.
 */
#include <cmath>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "tests/ScratchTest.h"

namespace {

// Relative names are read in the test's own folder.
class FilesTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        EnterFolder();
    }
};

TEST(Paths, Helpers) {
    // The extension starts at the last dot after the last slash, so "a.b/c" has none and ".hidden"
    // is all extension. The folder form drops one trailing slash, but keeps it for the root and
    // after a doubled slash.
    struct {
        const char* Path;
        const char* FilePath;
        const char* Dir;
        const char* Name;
        const char* Ext;
        const char* NewExt; // ChangeFileExt(Path, ".new")
    } cases[] = {
        {"/opt/krv/MERX52C.dll", "/opt/krv/", "/opt/krv", "MERX52C.dll", ".dll", "/opt/krv/MERX52C.new"},
        {"MERX52C.dll", "", "", "MERX52C.dll", ".dll", "MERX52C.new"},
        {"/opt/krv/", "/opt/krv/", "/opt/krv", "", "", "/opt/krv/.new"},
        {"/name", "/", "/", "name", "", "/name.new"},
        {"/", "/", "/", "", "", "/.new"},
        {"", "", "", "", "", ".new"},
        {"a.b/c", "a.b/", "a.b", "c", "", "a.b/c.new"},
        {"archive.tar.gz", "", "", "archive.tar.gz", ".gz", "archive.tar.new"},
        {"/x/.hidden", "/x/", "/x", ".hidden", ".hidden", "/x/.new"},
        {"a//b", "a//", "a//", "b", "", "a//b.new"},
        {"/日志/文件.log", "/日志/", "/日志", "文件.log", ".log", "/日志/文件.new"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.Path), c.FilePath) << c.Path;
        EXPECT_EQ(ExtractFileDir(c.Path), c.Dir) << c.Path;
        EXPECT_EQ(ExtractFileName(c.Path), c.Name) << c.Path;
        EXPECT_EQ(ExtractFileExt(c.Path), c.Ext) << c.Path;
        EXPECT_EQ(ChangeFileExt(c.Path, ".new"), c.NewExt) << c.Path;
    }
    struct {
        const char* Path;
        const char* With;
        const char* Without;
    } trailing[] = {{"/a", "/a/", "/a"}, {"/a/", "/a/", "/a"}, {"", "/", ""}, {"/", "/", ""}};
    for (auto& c : trailing) {
        // An empty path turns into "/", the root, so a caller for whom empty means "no folder" has
        // to test for that first.
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.Path), c.With) << c.Path;
        EXPECT_EQ(ExcludeTrailingPathDelimiter(c.Path), c.Without) << c.Path;
    }
    EXPECT_EQ(PathDelim, '/');
}

TEST_F(FilesTest, ExpandFileName) {
    char buffer[4096];
    const AnsiString cwd = ::getcwd(buffer, sizeof buffer);
    // Going above the root stays at the root, a trailing slash is kept, and an empty name gives
    // the current folder with a slash.
    struct {
        AnsiString Path, Expected;
    } cases[] = {{"/a/b/../c", "/a/c"},     {"/a/./b//c", "/a/b/c"},  {"/../..", "/"}, {"/a/b/", "/a/b/"},
                 {"x.txt", cwd + "/x.txt"}, {"sub/../y", cwd + "/y"}, {"", cwd + "/"}};
    for (auto& c : cases)
        EXPECT_EQ(ExpandFileName(c.Path), c.Expected) << c.Path;
}

TEST_F(FilesTest, CreateRenameDelete) {
    EXPECT_TRUE(ForceDirectories("deep/er/est/"));
    EXPECT_TRUE(DirectoryExists("deep/er/est"));
    EXPECT_TRUE(ForceDirectories("deep/er")); // already there
    // CreateDir fails on a folder that already exists, while ForceDirectories counts it as
    // success.
    EXPECT_FALSE(CreateDir("deep"));
    EXPECT_TRUE(CreateDir("single"));
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_TRUE(ForceDirectories("/"));

    EXPECT_FALSE(FileExists("deep/f.txt"));
    EXPECT_TRUE(AppendTextLine("deep/f.txt", "[2024/05/01 10:00:00:000] first"));
    EXPECT_TRUE(AppendTextLine("deep/f.txt", "second"));
    // The first append creates the file, and each line ends in CR LF on this platform too.
    EXPECT_EQ(ReadTextFile("deep/f.txt"), "[2024/05/01 10:00:00:000] first\r\nsecond\r\n");
    EXPECT_TRUE(FileExists("deep/f.txt"));
    EXPECT_FALSE(FileExists("deep"));
    EXPECT_FALSE(DirectoryExists("deep/f.txt"));
    // Appending creates a file but not the folders leading to it.
    EXPECT_FALSE(AppendTextLine("missing/dir/f.txt", "x"));
    EXPECT_FALSE(AppendTextLine("deep", "x")); // a folder
    EXPECT_FALSE(AppendTextLine("", "x"));

    { std::ofstream("other.txt") << "other"; }
    // The POSIX rename call replaces an existing target, so RenameFile has to refuse one itself.
    // The content check that follows shows that the target survived.
    EXPECT_FALSE(RenameFile("deep/f.txt", "other.txt")); // never replaces
    EXPECT_EQ(ReadTextFile("other.txt"), "other");
    EXPECT_TRUE(RenameFile("deep/f.txt", "moved.txt"));
    EXPECT_FALSE(FileExists("deep/f.txt"));
    EXPECT_FALSE(RenameFile("deep/f.txt", "again.txt"));

    EXPECT_TRUE(DeleteFile("moved.txt"));
    EXPECT_FALSE(DeleteFile("moved.txt"));
    EXPECT_FALSE(DeleteFile("deep")); // folders are not files
    EXPECT_TRUE(DirectoryExists("deep"));
    EXPECT_THROW(ReadTextFile("moved.txt"), EInOutError);
    AnsiString content = "kept";
    // On failure TryReadFile leaves the caller's string alone, where ReadTextFile throws.
    EXPECT_FALSE(TryReadFile("deep", content));
    EXPECT_EQ(content, "kept");
}

TEST_F(FilesTest, ReadsBinaryContentWhole) {
    // The length is given because a plain literal would end at the zero byte and keep only "a".
    const AnsiString bytes("a\0b\r\n\xff", 6);
    { std::ofstream("bin.dat", std::ios::binary) << bytes; }
    EXPECT_EQ(ReadTextFile("bin.dat"), bytes);
    { std::ofstream("empty.dat", std::ios::binary); }
    EXPECT_EQ(ReadTextFile("empty.dat"), "");
}

TEST_F(FilesTest, FileAgeIsTheModificationTime) {
    // Whole seconds, between the clock read before the write and the one after, however slow
    // the machine is meanwhile.
    const TDateTime before = Now();
    { std::ofstream("aged.txt") << "x"; }
    const TDateTime age = FileAge("aged.txt");
    const TDateTime after = Now();
    // Dividing by 86400 turns seconds into days. Dropping the fraction of a second can make the
    // age up to 1 second earlier than the clock, and the other 0.1 covers the lag.
    EXPECT_GE(age, before - 1.1 / 86400); // the file clock may lag a tick
    EXPECT_LE(age, after + 0.001 / 86400);
    // As a date -1 would be 1899-12-29, so callers must compare with -1 before using the result.
    // Folders give it as well.
    EXPECT_EQ(FileAge("no-such-file"), -1);
    EXPECT_EQ(FileAge("."), -1);
}

} // namespace
