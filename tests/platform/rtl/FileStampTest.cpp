#include "platform/rtl/FileStamp.h"

#include <algorithm>

#include "tests/ScratchTest.h"
#include "tests/StampTest.h"

namespace {

class FileStampTest : public TScratchTest {
protected:
    static std::vector<AnsiString> Sorted(std::vector<AnsiString> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileStampTest, AFolderIsListedAgainWhenItChanges) {
    TSettledFiles files;
    const std::filesystem::path folder = Folder / "pictures";
    WriteFile(folder / "0001.bmp", "a");
    WriteFile(folder / "Sub" / "x", "");
    files.Touch(folder);
    const AnsiString name = folder.string() + "/";
    const auto first = FolderEntries(name);
    EXPECT_EQ(Sorted(*first), (std::vector<AnsiString>{"0001.bmp", "Sub"}));
    EXPECT_EQ(FolderEntries(name), first) << "an unchanged folder is not listed again";

    std::filesystem::rename(folder / "0001.bmp", folder / "0002.BMP");
    files.Touch(folder);
    const auto renamed = FolderEntries(name);
    EXPECT_EQ(Sorted(*renamed), (std::vector<AnsiString>{"0002.BMP", "Sub"}));

    std::filesystem::remove_all(folder);
    EXPECT_TRUE(FolderEntries(name)->empty());
    WriteFile(folder / "new", "");
    EXPECT_EQ(*FolderEntries(name), std::vector<AnsiString>{"new"}) << "a folder made again has a new stamp";
}

// Within the second after a change the stamp may not show a second change: such a folder is listed
// on every call.
TEST_F(FileStampTest, AFolderChangedJustNowIsListedEachTime) {
    const std::filesystem::path folder = Folder / "fresh";
    WriteFile(folder / "one", "");
    const AnsiString name = folder.string();
    const auto first = FolderEntries(name);
    EXPECT_EQ(*first, std::vector<AnsiString>{"one"});
    WriteFile(folder / "two", "");
    const auto second = FolderEntries(name);
    EXPECT_NE(second, first);
    EXPECT_EQ(Sorted(*second), (std::vector<AnsiString>{"one", "two"}));
}

TEST_F(FileStampTest, StampsTellFilesApart) {
    const std::filesystem::path file = Folder / "a.ini";
    EXPECT_FALSE(FileStampOf(file.string()).Exists);
    WriteFile(file, "x=1");
    TFileStamp stamp;
    {
        TSettledFiles files;
        files.Touch(file);
        stamp = FileStampOf(file.string());
        EXPECT_TRUE(stamp.Exists);
        EXPECT_FALSE(stamp.Folder);
        EXPECT_EQ(stamp.Size, 3);
        EXPECT_TRUE(FileStampOf(file.string()) == stamp);
        EXPECT_TRUE(StampSettled(stamp, StampClock()));
    }
    EXPECT_FALSE(StampSettled(FileStampOf(file.string()), StampClock())) << "its status changed just now";
    WriteFile(file, "x=22");
    const timespec times[2] = {{0, UTIME_OMIT}, stamp.Modified};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_FALSE(FileStampOf(file.string()) == stamp) << "same time, other size";
    EXPECT_TRUE(FileStampOf(Folder.string()).Folder);
}

} // namespace
