#include "platform/rtl/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/ScratchTest.h"

namespace {

// A clock a minute ahead: every file looks long left alone, so what was read from it is kept.
timespec MinuteAhead() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += 60;
    return now;
}

class FileStampTest : public TScratchTest {
protected:
    void TearDown() override {
        SetStampClock(nullptr);
        TScratchTest::TearDown();
    }
    // Gives path a modification time of its own, so that a change shows even within one clock tick.
    static void Touch(const std::filesystem::path& path, time_t secondsAgo) {
        const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - secondsAgo, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    static std::vector<AnsiString> Sorted(std::vector<AnsiString> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileStampTest, AFolderIsListedAgainWhenItChanges) {
    SetStampClock(&MinuteAhead);
    const std::filesystem::path folder = Folder / "pictures";
    WriteFile(folder / "0001.bmp", "a");
    WriteFile(folder / "Sub" / "x", "");
    Touch(folder, 30);
    const AnsiString name = folder.string() + "/";
    const auto first = FolderEntries(name);
    EXPECT_EQ(Sorted(*first), (std::vector<AnsiString>{"0001.bmp", "Sub"}));
    EXPECT_EQ(FolderEntries(name), first) << "an unchanged folder is not listed again";

    std::filesystem::rename(folder / "0001.bmp", folder / "0002.BMP");
    Touch(folder, 20);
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
    SetStampClock(&MinuteAhead);
    const std::filesystem::path file = Folder / "a.ini";
    EXPECT_FALSE(FileStampOf(file.string()).Exists);
    WriteFile(file, "x=1");
    Touch(file, 40);
    const TFileStamp stamp = FileStampOf(file.string());
    EXPECT_TRUE(stamp.Exists);
    EXPECT_EQ(stamp.Size, 3);
    EXPECT_TRUE(FileStampOf(file.string()) == stamp);
    EXPECT_TRUE(StampSettled(stamp, StampClock()));
    SetStampClock(nullptr);
    EXPECT_FALSE(StampSettled(FileStampOf(file.string()), StampClock())) << "its status changed just now";
    WriteFile(file, "x=22");
    Touch(file, 40);
    EXPECT_FALSE(FileStampOf(file.string()) == stamp) << "same time, other size";
}

} // namespace
