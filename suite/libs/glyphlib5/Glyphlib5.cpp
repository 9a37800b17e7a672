#include "suite/libs/glyphlib5/Glyphlib5.h"

#include <cstdlib>
#include <filesystem>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Modules.h"

namespace {

AnsiString PictureFolder() {
    if (const char* dir = std::getenv("KRV_GLYPHLIB5_DIR"); dir && *dir)
        return IncludeTrailingPathDelimiter(dir);
    return ExtractFilePath(ThisModuleFileName()) + "Glyphlib5/";
}

// The number of a picture file's name ("0047.bmp"), or 0.
int PictureNumber(const std::string& name) {
    if (name.size() != 8 || !SameText(name.substr(4), ".bmp")) return 0;
    int number = 0;
    for (int i = 0; i < 4; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

} // namespace

int GetMaxBmpID() {
    int highest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PictureFolder(), error))
        if (entry.is_regular_file(error)) highest = std::max(highest, PictureNumber(entry.path().filename()));
    return highest;
}

bool LoadBmp(TBitmap* Bitmap, int Index) {
    if (!Bitmap || Index < 1 || Index > 9999) return false;
    AnsiString file = PictureFolder() + Format("%.4d.bmp", {Index});
    if (!FileExists(file)) return false;
    TBitmap picture;
    picture.LoadFromFile(file);
    // Buttons divide a picture's width by its height.
    if (picture.Empty()) throw EInvalidGraphic("Bitmap image is not valid");
    Bitmap->Assign(&picture);
    return true;
}
