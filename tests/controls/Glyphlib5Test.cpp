/*
 * Runs LoadBmp and GetMaxBmpID against two sources of pictures. The plain tests read the installed
 * set, while those on Glyphlib5FolderTest work in an empty scratch folder, filled through Folder
 * before the library is asked. A failed load is told apart by its result: false for a number
 * without a picture, EInvalidGraphic for a damaged one, and in both cases the caller's bitmap
 * keeps its size.
 */
#include "suite/libs/glyphlib5/Glyphlib5.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/FormTest.h"
#include "tests/StampTest.h"
#include "tests/controls/PictureFolder.h"

namespace {

TEST(Glyphlib5Test, TheInstalledPicturesLoadAsSquareStrips) {
    EXPECT_EQ(GetMaxBmpID(), 81);
    struct {
        int Index;
        int Width;
    } pictures[] = {{4, 32}, {8, 16}, {9, 16}, {47, 16}, {81, 16}};
    for (const auto& p : pictures) {
        TBitmap bitmap;
        ASSERT_TRUE(LoadBmp(&bitmap, p.Index)) << p.Index;
        EXPECT_EQ(bitmap.Width(), p.Width) << p.Index;
        EXPECT_EQ(bitmap.Height(), 16) << p.Index;
        EXPECT_EQ(bitmap.TransparentColor(), clFuchsia) << p.Index;
        EXPECT_NE(bitmap.Pixel(7, 7), clFuchsia) << "picture " << p.Index << " has nothing in its middle";
    }
}

TEST(Glyphlib5Test, NumbersWithoutAPictureLoadNothing) {
    TBitmap bitmap;
    // Installed pictures checked above are 16 high and at least 16 wide, so 3 x 3 still standing
    // afterwards shows that no failed load wrote to the bitmap.
    bitmap.SetSize(3, 3);
    for (int index : {0, -1, 5, 82, 10000})
        EXPECT_FALSE(LoadBmp(&bitmap, index)) << index;
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_FALSE(LoadBmp(nullptr, 8));
}

class Glyphlib5FolderTest : public testing::Test {
protected:
    // Built before each test body and destroyed after it, so the library is turned to the scratch
    // folder for that one test.
    TPictureFolder Folder;
};

TEST_F(Glyphlib5FolderTest, OnlyFourDigitBitmapNamesCount) {
    EXPECT_EQ(GetMaxBmpID(), 0);
    // Becomes "0012.bmp", the one name that fits. Counting "99.bmp", "0500.txt" or "12345.bmp" as
    // well would raise the highest number above 12.
    Folder.Picture(12, 46, 23);
    Folder.Write("99.bmp", "x");
    Folder.Write("0500.txt", "x");
    Folder.Write("12345.bmp", "x");
    EXPECT_EQ(GetMaxBmpID(), 12);
    TBitmap bitmap;
    ASSERT_TRUE(LoadBmp(&bitmap, 12));
    EXPECT_EQ(bitmap.Width(), 46);
}

TEST_F(Glyphlib5FolderTest, ADamagedOrEmptyPictureRaisesAndLeavesTheBitmap) {
    Folder.Write("0003.bmp", "BM not really a bitmap");
    Folder.Picture(4, 4, 0); // a well-formed file without pixels
    for (int index : {3, 4}) {
        TBitmap bitmap;
        bitmap.SetSize(3, 2);
        EXPECT_THROW(LoadBmp(&bitmap, index), EInvalidGraphic) << index;
        EXPECT_EQ(bitmap.Width(), 3) << index;
        EXPECT_EQ(bitmap.Height(), 2) << index;
    }
}

// Pictures and the folder's listing are kept once read while they stay as they were: with every file
// long left alone, a picture drawn again, one added and one removed are each seen by the next call.
TEST_F(Glyphlib5FolderTest, ChangedPicturesAreSeenByTheNextCall) {
    TSettledFiles files;
    auto touch = [&files](const AnsiString& path) { files.Touch(path.c_str()); };
    Folder.Picture(5, 16, 16, clRed);
    touch(Folder.Path() + "/0005.bmp");
    touch(Folder.Path());
    TBitmap bitmap;
    EXPECT_EQ(GetMaxBmpID(), 5);
    ASSERT_TRUE(LoadBmp(&bitmap, 5));
    EXPECT_EQ(bitmap.Pixel(3, 3), clRed);
    ASSERT_TRUE(LoadBmp(&bitmap, 5));
    EXPECT_EQ(bitmap.Width(), 16);

    Folder.Picture(5, 32, 16, clBlue);
    // Redrawing changes the file but adds no name, so just the file is touched; adding or removing
    // a picture below touches the folder instead.
    touch(Folder.Path() + "/0005.bmp");
    ASSERT_TRUE(LoadBmp(&bitmap, 5));
    EXPECT_EQ(bitmap.Width(), 32);
    EXPECT_EQ(bitmap.Pixel(3, 3), clBlue);

    Folder.Picture(9, 16, 16);
    touch(Folder.Path());
    EXPECT_EQ(GetMaxBmpID(), 9);
    std::filesystem::remove((Folder.Path() + "/0009.bmp").c_str());
    touch(Folder.Path());
    EXPECT_EQ(GetMaxBmpID(), 5);
    EXPECT_FALSE(LoadBmp(&bitmap, 9));
}

} // namespace
