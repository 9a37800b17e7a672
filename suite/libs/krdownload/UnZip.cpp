#include "suite/libs/krdownload/Files.h"
#include "suite/libs/krdownload/KRDownLoad.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TEntry {
    zip_uint64_t Index;
    std::string Name;
    bool Folder;
};

// The Unix file type (S_IFMT bits) an entry records, 0 when it records none; false when unreadable.
bool UnixType(zip_t* archive, zip_uint64_t index, mode_t& type) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    type = system == ZIP_OPSYS_UNIX ? (attributes >> 16) & S_IFMT : 0;
    return true;
}

// Why an entry may not be unpacked, or an empty text.
std::string RefusalReason(const std::string& name, mode_t type) {
    if (name.empty()) return "empty name";
    if (name.starts_with('/')) return "absolute name";
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0) return "\"..\" in the name";
        start = end + 1;
    }
    if (type == S_IFLNK) return "symbolic link";
    if (type != 0 && type != S_IFREG && type != S_IFDIR) return "special file";
    return "";
}

// Folders made below a base folder for an archive; removed again, innermost first, unless the archive was
// unpacked.
class TMadeFolders {
public:
    explicit TMadeFolders(std::string base) : FBase(std::move(base)) {}
    ~TMadeFolders() {
        if (FKeep) return;
        for (auto folder = FFolders.rbegin(); folder != FFolders.rend(); ++folder)
            rmdir(folder->c_str());
    }
    void Keep() { FKeep = true; }

    // Makes path, which lies below the base folder, and the folders between that are missing.
    bool Make(const std::string& path, std::string& error) {
        for (size_t end = path.find('/', FBase.size() + 1);; end = path.find('/', end + 1)) {
            const std::string folder = path.substr(0, end);
            struct stat st;
            if (mkdir(folder.c_str(), 0777) == 0) {
                FFolders.push_back(folder);
            } else if (errno != EEXIST || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                error = ErrnoText("Cannot make the folder", folder);
                return false;
            }
            if (end == std::string::npos) return true;
        }
    }

private:
    std::string FBase;
    std::vector<std::string> FFolders;
    bool FKeep = false;
};

bool ReadEntries(zip_t* archive, const std::string& zipFile, std::vector<TEntry>& entries,
                 std::string& error) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        const std::string name = raw ? raw : "";
        mode_t type = 0;
        const std::string reason =
            raw && UnixType(archive, i, type) ? RefusalReason(name, type) : "unreadable";
        if (!reason.empty()) {
            error = "Refused " + zipFile + ": entry [" + name + "]: " + reason;
            return false;
        }
        entries.push_back({static_cast<zip_uint64_t>(i), name, name.ends_with('/') || type == S_IFDIR});
    }
    return true;
}

bool Extract(zip_t* archive, const TEntry& entry, TPendingFile& target, std::string& error) {
    const auto write = [&](const char* data, size_t size) { return target.Write(data, size, error); };
    return ReadZipEntry(archive, entry.Index, write, error) && target.Close(error);
}

bool UnZip(const std::string& zipFile, const std::string& targetFolder, int32_t* count, std::string& error) {
    struct stat st;
    if (targetFolder.empty() || stat(targetFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "No folder " + targetFolder;
        return false;
    }
    // Spelt as FindNoCase spells the paths below it, so that they begin with it.
    const std::string folder = FindNoCase(targetFolder);
    const TZipArchive archive = OpenZip(zipFile, error);
    if (!archive) return false;
    std::vector<TEntry> entries;
    if (!ReadEntries(archive.get(), zipFile, entries, error)) return false;

    // Everything is unpacked beside its place first, so a failure leaves the folder as it was.
    TMadeFolders made(folder);
    std::vector<std::unique_ptr<TPendingFile>> files;
    for (const TEntry& entry : entries) {
        std::string name = entry.Name;
        while (name.ends_with('/'))
            name.pop_back();
        const std::string path = FindNoCase(folder + "/" + name);
        if (entry.Folder) {
            if (!made.Make(path, error)) return false;
            continue;
        }
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0 && !made.Make(path.substr(0, slash), error)) return false;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = "Cannot unpack [" + entry.Name + "]: a folder has that name";
            return false;
        }
        files.push_back(std::make_unique<TPendingFile>(path));
        if (!files.back()->Open(error) || !Extract(archive.get(), entry, *files.back(), error)) return false;
    }
    for (const auto& file : files)
        if (!file->Commit(error)) return false;
    made.Keep();
    if (count) *count = static_cast<int32_t>(files.size());
    return true;
}

} // namespace

extern "C" int UnZipFilesOrDir(const char* ZipFile, const char* Folder, char* ErrorText, int32_t* Count) {
    if (Count) *Count = 0;
    std::string error;
    try {
        if (UnZip(ZipFile ? ZipFile : "", Folder ? Folder : "", Count, error)) return 1;
    } catch (const std::exception& e) {
        error = e.what();
    }
    SetErrorText(ErrorText, error);
    return 0;
}
