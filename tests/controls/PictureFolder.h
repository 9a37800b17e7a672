#pragma once
// A picture folder of the test's own for Glyphlib5.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/vcl/Graphics.h"

// While it lives, Glyphlib5 takes its pictures from an empty scratch folder (KRV_GLYPHLIB5_DIR).
class TPictureFolder {
public:
    TPictureFolder() {
        std::filesystem::remove_all(FFolder);
        std::filesystem::create_directories(FFolder);
        setenv("KRV_GLYPHLIB5_DIR", FFolder.c_str(), 1);
    }
    ~TPictureFolder() { unsetenv("KRV_GLYPHLIB5_DIR"); }
    TPictureFolder(const TPictureFolder&) = delete;
    TPictureFolder& operator=(const TPictureFolder&) = delete;

    const AnsiString& Path() const { return FFolder; }
    void Write(const AnsiString& name, const AnsiString& bytes) const {
        FILE* f = std::fopen((FFolder + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Picture number as a width x height bitmap in one colour.
    void Picture(int number, int width, int height, TColor color = clRed) const {
        TBitmap picture;
        picture.SetSize(width, height);
        picture.Canvas()->Brush()->SetColor(color);
        picture.Canvas()->FillRect(Rect(0, 0, width, height));
        char name[16];
        std::snprintf(name, sizeof name, "%04d.bmp", number);
        picture.SaveToFile(FFolder + "/" + name);
    }

private:
    // kr_test points TMPDIR at the test's scratch folder.
    AnsiString FFolder =
        AnsiString(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/glyphlib5-pictures";
};
