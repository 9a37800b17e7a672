/*
 * Checks file status stamps, folder listings that are reused while the folder's stamp stays the
 * same, and the batches that hold statuses fixed for a while. Within a TStampBatch the first
 * status taken for a path answers later questions about it on that thread, whatever happens on
 * disk. Batches are scope objects: a plain one joins the batch around it, an Own one starts
 * afresh, and a Paused one suspends batching until it ends. The tests rewrite files with contents
 * of different length, so the size reported tells which moment a stamp comes from.
 */
#include "platform/rtl/FileStamp.h"

#include <algorithm>
#include <thread>

#include "tests/ScratchTest.h"
#include "tests/StampTest.h"

namespace {

class FileStampTest : public TScratchTest {
protected:
    // Listings are compared in sorted order because the file system gives no fixed order. The
    // argument is a copy, so the shared listing itself is not reordered.
    static std::vector<AnsiString> Sorted(std::vector<AnsiString> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileStampTest, AFolderIsListedAgainWhenItChanges) {
    TSettledFiles files;
    const std::filesystem::path folder = Folder / "pictures";
    WriteFile(folder / "0001.bmp", "a");
    // Writing this file also makes the folder Sub. Only Sub is expected in the listing, since
    // entries of subfolders are not included.
    WriteFile(folder / "Sub" / "x", "");
    // Touch comes after the last write. A folder whose stamp still looked fresh would be listed on
    // every call, and the check for the same listing below would fail.
    files.Touch(folder);
    const AnsiString name = folder.string() + "/";
    const auto first = FolderEntries(name);
    EXPECT_EQ(Sorted(*first), (std::vector<AnsiString>{"0001.bmp", "Sub"}));
    // Compares the pointers, not the names: the same object must come back.
    EXPECT_EQ(FolderEntries(name), first) << "an unchanged folder is not listed again";

    std::filesystem::rename(folder / "0001.bmp", folder / "0002.BMP");
    files.Touch(folder);
    const auto renamed = FolderEntries(name);
    EXPECT_EQ(Sorted(*renamed), (std::vector<AnsiString>{"0002.BMP", "Sub"}));

    std::filesystem::remove_all(folder);
    // A missing folder gives an empty listing and not a null pointer, so the result can be
    // dereferenced without a check.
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
    // The first listing is still held here, so a new one cannot take its address, and different
    // pointers do mean a second listing was made.
    EXPECT_NE(second, first);
    EXPECT_EQ(Sorted(*second), (std::vector<AnsiString>{"one", "two"}));
}

TEST_F(FileStampTest, StampsTellFilesApart) {
    const std::filesystem::path file = Folder / "a.ini";
    // A missing file is reported through Exists and not by an exception.
    EXPECT_FALSE(FileStampOf(file.string()).Exists);
    WriteFile(file, "x=1");
    // Declared outside the block because the stamp is compared again after the settled period has
    // ended.
    TFileStamp stamp;
    {
        // The block limits the lifetime of this object: the same file counts as settled inside it
        // and as just changed after it.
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
    // Restores the earlier modification time and leaves the access time alone, so a comparison by
    // modification time only would take the four-byte file for the three-byte one.
    const timespec times[2] = {{0, UTIME_OMIT}, stamp.Modified};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_FALSE(FileStampOf(file.string()) == stamp) << "same time, other size";
    EXPECT_TRUE(FileStampOf(Folder.string()).Folder);
}

// Within a batch a path's status is taken once: a change made meanwhile is seen after the batch,
// and by the next batch.
TEST_F(FileStampTest, ABatchTakesEachStatusOnce) {
    const std::filesystem::path file = Folder / "SchedraC.ini";
    const AnsiString name = file.string();
    WriteFile(file, "a=1");
    TFileStamp first;
    {
        const TStampBatch batch;
        first = FileStampOf(name);
        ASSERT_TRUE(first.Exists);
        // The file grows from 3 to 4 bytes, yet the batch must keep answering with the stamp it
        // took first.
        WriteFile(file, "a=22");
        EXPECT_TRUE(FileStampOf(name) == first) << "asked again within the batch";
        std::filesystem::remove(file);
        EXPECT_TRUE(FileStampOf(name).Exists) << "removed within the batch";
        EXPECT_FALSE(FileStampOf((Folder / "other").string()).Exists) << "another path is taken on its own";
    }
    EXPECT_FALSE(FileStampOf(name).Exists) << "after the batch";
    WriteFile(file, "a=333");
    // Opened after the first batch has closed, so it takes a new status: 5 bytes for "a=333".
    const TStampBatch next;
    const TFileStamp seen = FileStampOf(name);
    EXPECT_TRUE(seen.Exists);
    EXPECT_EQ(seen.Size, 5);
}

TEST_F(FileStampTest, NestedBatchesShareTheOuterOne) {
    const std::filesystem::path file = Folder / "registry.reg";
    const AnsiString name = file.string();
    WriteFile(file, "x");
    // Number 0 means that no batch is open on this thread.
    EXPECT_EQ(StampBatchNumber(), 0u);
    unsigned long long before = 0;
    {
        const TStampBatch earlier;
        // Kept to show that a batch opened later does not get the number of one that has ended.
        before = StampBatchNumber();
    }
    const TStampBatch outer;
    const unsigned long long number = StampBatchNumber();
    EXPECT_NE(number, 0u);
    EXPECT_NE(number, before);
    EXPECT_EQ(FileStampOf(name).Size, 1);
    {
        const TStampBatch inner;
        EXPECT_EQ(StampBatchNumber(), number);
        WriteFile(file, "xy");
        EXPECT_EQ(FileStampOf(name).Size, 1) << "the inner batch answers from the outer";
        WriteFile(Folder / "late", "");
        // First asked for inside the inner batch, but the status is stored with the outer one.
        // That is why the file still exists for the outer batch below, after it has been removed.
        EXPECT_TRUE(FileStampOf((Folder / "late").string()).Exists);
    }
    WriteFile(file, "xyz");
    std::filesystem::remove(Folder / "late");
    EXPECT_EQ(FileStampOf(name).Size, 1) << "the inner batch's end leaves the outer's statuses";
    EXPECT_TRUE(FileStampOf((Folder / "late").string()).Exists) << "taken within the inner batch";
}

// A host call made while another runs (a message box's loop) opens a batch of its own.
TEST_F(FileStampTest, AnOwnBatchTakesStatusesAgainAndTheOuterOneAnswersAsBefore) {
    const std::filesystem::path file = Folder / "SchedraC.ini";
    const AnsiString name = file.string();
    const std::filesystem::path folder = Folder / "MultiLanguage";
    WriteFile(file, "a");
    WriteFile(folder / "CHS" / "x", "");
    const TStampBatch outer;
    const unsigned long long number = StampBatchNumber();
    EXPECT_EQ(FileStampOf(name).Size, 1);
    EXPECT_EQ(*FolderEntries(folder.string()), std::vector<AnsiString>{"CHS"});
    WriteFile(file, "ab");
    WriteFile(folder / "CHT" / "x", "");
    {
        // An Own batch has its own number and takes statuses anew, so it sees 2 bytes and both
        // language folders while the outer batch stays at 1 byte and one folder.
        const TStampBatch own(TStampBatch::Own);
        EXPECT_NE(StampBatchNumber(), number);
        EXPECT_EQ(FileStampOf(name).Size, 2);
        EXPECT_EQ(Sorted(*FolderEntries(folder.string())), (std::vector<AnsiString>{"CHS", "CHT"}));
        // Joins the nearest batch, here the own one, so the size stays 2 although the file now has
        // 3 bytes. It is destroyed before the own batch, in reverse order of declaration.
        const TStampBatch shared;
        WriteFile(file, "abc");
        EXPECT_EQ(FileStampOf(name).Size, 2) << "a batch within the own one shares it";
    }
    // Closing the own batch brings back the outer one with its number, statuses and listings
    // intact.
    EXPECT_EQ(StampBatchNumber(), number);
    EXPECT_EQ(FileStampOf(name).Size, 1);
    EXPECT_EQ(*FolderEntries(folder.string()), std::vector<AnsiString>{"CHS"});
}

// A modal loop within a batch: its timers and handlers see the files as they are.
TEST_F(FileStampTest, APausedBatchTakesEveryStatusAndTheBatchAnswersAsBeforeAfterIt) {
    const std::filesystem::path file = Folder / "SchedraC.ini";
    const AnsiString name = file.string();
    WriteFile(file, "a");
    const TStampBatch outer;
    const unsigned long long number = StampBatchNumber();
    EXPECT_EQ(FileStampOf(name).Size, 1);
    WriteFile(file, "ab");
    {
        // While paused the number is 0 and each question goes to the disk, so the size follows the
        // writes from 2 to 3.
        const TStampBatch paused(TStampBatch::Paused);
        EXPECT_EQ(StampBatchNumber(), 0u);
        EXPECT_EQ(FileStampOf(name).Size, 2);
        WriteFile(file, "abc");
        EXPECT_EQ(FileStampOf(name).Size, 3) << "no batch while paused";
        {
            const TStampBatch call(TStampBatch::Own); // a host call from the loop
            EXPECT_NE(StampBatchNumber(), 0u);
            EXPECT_NE(StampBatchNumber(), number);
            EXPECT_EQ(FileStampOf(name).Size, 3);
        }
        // The end of the own batch returns to the pause, not to the outer batch.
        EXPECT_EQ(StampBatchNumber(), 0u);
    }
    EXPECT_EQ(StampBatchNumber(), number);
    EXPECT_EQ(FileStampOf(name).Size, 1);
    const TStampBatch pausedOutside(TStampBatch::Paused);
    EXPECT_EQ(StampBatchNumber(), 0u);
}

TEST_F(FileStampTest, OtherThreadsDoNotSeeABatch) {
    const std::filesystem::path file = Folder / "0008.bmp";
    const AnsiString name = file.string();
    WriteFile(file, "a");
    const TStampBatch batch;
    EXPECT_EQ(FileStampOf(name).Size, 1);
    WriteFile(file, "ab");
    // The starting values differ from the expected ones, so a value the thread failed to set would
    // show up as a failure.
    long long seenElsewhere = -1, seenInOwnBatch = -1;
    unsigned long long numberElsewhere = 1, ownNumber = 0;
    std::thread other([&] {
        seenElsewhere = FileStampOf(name).Size;
        numberElsewhere = StampBatchNumber();
        // No batch is open on this thread, so a plain one starts a new batch here instead of
        // joining the main thread's.
        const TStampBatch own;
        seenInOwnBatch = FileStampOf(name).Size;
        ownNumber = StampBatchNumber();
    });
    // The results are written through references, so they may be read only after the join.
    other.join();
    EXPECT_EQ(numberElsewhere, 0u);
    EXPECT_NE(ownNumber, 0u);
    EXPECT_NE(ownNumber, StampBatchNumber());
    EXPECT_EQ(seenElsewhere, 2);
    EXPECT_EQ(seenInOwnBatch, 2);
    EXPECT_EQ(FileStampOf(name).Size, 1);
}

// A folder is listed by its stamp, so within a batch its listing stays as the batch found it.
TEST_F(FileStampTest, AFolderListedInABatchIsListedAgainByTheNext) {
    TSettledFiles files;
    const std::filesystem::path folder = Folder / "Glyphlib5";
    WriteFile(folder / "0001.bmp", "a");
    files.Touch(folder);
    const AnsiString name = folder.string() + "/";
    {
        const TStampBatch batch;
        EXPECT_EQ(*FolderEntries(name), std::vector<AnsiString>{"0001.bmp"});
        WriteFile(folder / "0002.bmp", "b");
        // The changed folder would now give a new stamp, but the batch took its stamp before the
        // second file was written, so the old listing stands.
        files.Touch(folder);
        EXPECT_EQ(*FolderEntries(name), std::vector<AnsiString>{"0001.bmp"});
    }
    // The first batch has to be closed by now, as a plain batch opened inside it would share its
    // statuses and still list one file.
    const TStampBatch next;
    EXPECT_EQ(Sorted(*FolderEntries(name)), (std::vector<AnsiString>{"0001.bmp", "0002.bmp"}));
}

// Outside a batch such a folder is listed on every call; within one, once.
TEST_F(FileStampTest, AFolderChangedJustNowIsListedOncePerBatch) {
    const std::filesystem::path folder = Folder / "cwd";
    WriteFile(folder / "one", "");
    const AnsiString name = folder.string() + "/";
    // Lives outside the block so that the listing can be inspected after its batch has ended. A
    // later listing must not alter it.
    std::shared_ptr<const std::vector<AnsiString>> first;
    {
        const TStampBatch batch;
        first = FolderEntries(name);
        WriteFile(folder / "two", "");
        EXPECT_EQ(FolderEntries(name), first);
    }
    EXPECT_EQ(*first, std::vector<AnsiString>{"one"});
    const TStampBatch next;
    const auto second = FolderEntries(name);
    EXPECT_EQ(Sorted(*second), (std::vector<AnsiString>{"one", "two"}));
    // Even a folder changed a moment ago is listed only once here, so the pointer is the same.
    EXPECT_EQ(FolderEntries(name), second);
}

} // namespace
