/*
 * Serves numbered bitmaps, 0001.bmp to 9999.bmp, from one folder. GetMaxBmpID finds the highest
 * number there, and LoadBmp copies one picture into the caller's bitmap. Each keeps a cache under
 * its own mutex and checks it on every call, against the folder's listing or the file's stamp.
 */
#include "suite/libs/glyphlib5/Glyphlib5.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/rtl/FileStamp.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Modules.h"

namespace {

// The variable is read on every call, so a new value takes effect at once. The stored pair is per
// thread, so a change seen by one thread does not alter the text another holds by reference.
const AnsiString& PictureFolder() {
    if (const char* dir = std::getenv("KRV_GLYPHLIB5_DIR"); dir && *dir) {
        thread_local AnsiString named, folder; // the variable's last value and its folder
        if (named != dir) {
            named = dir;
            folder = IncludeTrailingPathDelimiter(named);
        }
        return folder;
    }
    static const AnsiString beside = ExtractFilePath(ThisModuleFileName()) + "Glyphlib5/";
    return beside;
}

// "nnnn.bmp" for 1 <= index <= 9999.
AnsiString PictureFileName(int index) {
    AnsiString name = "0000.bmp";
    // Digits are filled in from the right: 47 gives 7, 4, 0, 0 and so "0047.bmp".
    for (int i = 3; i >= 0; --i, index /= 10)
        name[i] = static_cast<char>('0' + index % 10);
    return name;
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
    static std::mutex lock;
    static std::shared_ptr<const std::vector<AnsiString>> counted;
    static int counts = 0;
    const AnsiString& folder = PictureFolder();
    const auto entries = FolderEntries(folder);
    const std::lock_guard<std::mutex> guard(lock);
    // Pointers are compared, not contents. Holding on to the counted list keeps its address from
    // being reused, so an equal pointer means the same list.
    if (entries != counted) {
        // With 0003.bmp and 0047.bmp the answer is 47, gaps or not. The disk is asked only about
        // names that would raise it.
        int highest = 0;
        std::error_code error;
        for (const AnsiString& name : *entries)
            if (const int number = PictureNumber(name);
                number > highest && std::filesystem::is_regular_file((folder + name).c_str(), error))
                highest = number;
        counted = entries;
        counts = highest;
    }
    return counts;
}

bool LoadBmp(TBitmap* Bitmap, int Index) {
    if (!Bitmap || Index < 1 || Index > 9999) return false;
    const AnsiString file = PictureFolder() + PictureFileName(Index);
    const TFileStamp stamp = FileStampOf(file);
    if (!stamp.Exists || stamp.Folder) return false;
    // Pictures decoded before, while their files stay as they were.
    struct TDecoded {
        TFileStamp Stamp;
        timespec ReadAt;
        std::shared_ptr<const TBitmap> Picture;
    };
    static std::mutex lock;
    static std::unordered_map<AnsiString, TDecoded> decoded;
    std::shared_ptr<const TBitmap> picture;
    {
        const std::lock_guard<std::mutex> guard(lock);
        auto it = decoded.find(file);
        if (it != decoded.end() && it->second.Stamp == stamp && StampSettled(stamp, it->second.ReadAt))
            picture = it->second.Picture;
    }
    if (!picture) {
        // Taken before the file is read, so a write during the decoding counts as later. The lock
        // is not held meanwhile: two threads may decode the same file, and the later entry stays.
        const timespec readAt = StampClock();
        auto loaded = std::make_shared<TBitmap>();
        loaded->LoadFromFile(file);
        // Buttons divide a picture's width by its height.
        if (loaded->Empty()) throw EInvalidGraphic("Bitmap image is not valid");
        picture = loaded;
        const std::lock_guard<std::mutex> guard(lock);
        decoded[file] = TDecoded{stamp, readAt, picture};
    }
    // The local shared pointer keeps the picture alive even if another thread replaces its entry
    // now.
    Bitmap->Assign(const_cast<TBitmap*>(picture.get()));
    return true;
}
