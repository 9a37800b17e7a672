#include "suite/libs/krdownload/Files.h"
#include "suite/libs/krdownload/KRDownLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The folders of one unpacking, opened one segment at a time from the target folder without following
// links, so that nothing lands outside it. Folders made for the archive are removed again, innermost
// first, unless it was unpacked.
class TTargetFolders {
public:
    explicit TTargetFolders(TFolderRef target) { FOpen.emplace("", std::move(target)); }
    ~TTargetFolders() {
        if (FKeep) return;
        for (auto made = FMade.rbegin(); made != FMade.rend(); ++made)
            unlinkat(made->first->Fd(), made->second.c_str(), AT_REMOVEDIR);
    }
    TTargetFolders(const TTargetFolders&) = delete;
    TTargetFolders& operator=(const TTargetFolders&) = delete;
    void Keep() { FKeep = true; }

    // The folder of a normalised name, made with the missing folders above it; null with the reason in
    // error, also when a link or a file is in the way.
    TFolderRef Open(const std::string& name, std::string& error) {
        if (const auto open = FOpen.find(name); open != FOpen.end()) return open->second;
        const size_t slash = name.rfind('/');
        const TFolderRef parent = Open(slash == std::string::npos ? "" : name.substr(0, slash), error);
        if (!parent) return nullptr;
        const std::string segment =
            FindEntryNoCase(parent->Fd(), slash == std::string::npos ? name : name.substr(slash + 1));
        if (mkdirat(parent->Fd(), segment.c_str(), 0777) == 0) {
            FMade.emplace_back(parent, segment);
        } else if (errno != EEXIST) {
            error = ErrnoText("Cannot make the folder", name);
            return nullptr;
        }
        const int fd = openat(parent->Fd(), segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            struct stat st;
            const bool link =
                fstatat(parent->Fd(), segment.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            error = link ? ShortName(name) + " is a symbolic link" : ErrnoText("Cannot open the folder", name);
            return nullptr;
        }
        return FOpen.emplace(name, std::make_shared<const TFolder>(fd)).first->second;
    }

private:
    std::map<std::string, TFolderRef> FOpen;               // by normalised name
    std::vector<std::pair<TFolderRef, std::string>> FMade; // parent folder, name
    bool FKeep = false;
};

bool Extract(zip_t* archive, const TZipEntry& entry, TPendingFile& target, std::string& error) {
    const auto write = [&](const char* data, size_t size) { return target.Write(data, size, error); };
    return ReadZipEntry(archive, entry.Index, write, error) && target.Close(error);
}

bool CannotUnpack(const TZipEntry& entry, std::string reason, std::string& error) {
    error = "Cannot unpack [" + ShortName(entry.Name) + "]: " + reason;
    return false;
}

// Makes the folder of a file entry and writes the file beside its place; false with the reason in error.
bool Unpack(zip_t* archive, const TZipEntry& entry, TTargetFolders& folders,
            std::vector<std::unique_ptr<TPendingFile>>& files, std::string& error) {
    const size_t slash = entry.Name.rfind('/');
    const TFolderRef folder =
        folders.Open(slash == std::string::npos ? "" : entry.Name.substr(0, slash), error);
    if (!folder) return CannotUnpack(entry, error, error);
    const std::string name =
        FindEntryNoCase(folder->Fd(), slash == std::string::npos ? entry.Name : entry.Name.substr(slash + 1));
    struct stat st;
    if (fstatat(folder->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return CannotUnpack(entry, "a folder has that name", error);
    files.push_back(std::make_unique<TPendingFile>(name, folder));
    return files.back()->Open(error) && Extract(archive, entry, *files.back(), error);
}

bool UnZip(const std::string& zipFile, const std::string& targetFolder, int32_t* count, std::string& error) {
    const int target =
        targetFolder.empty() ? -1 : open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (target < 0) {
        error = "No folder " + ShortName(targetFolder);
        return false;
    }
    TTargetFolders folders(std::make_shared<const TFolder>(target));
    const TZipArchive archive = OpenZip(zipFile, error);
    if (!archive) return false;
    std::vector<TZipEntry> entries;
    if (!ListZipEntries(archive.get(), zipFile, entries, error)) return false;

    // Everything is unpacked beside its place first, so a failure leaves the folder as it was.
    std::vector<std::unique_ptr<TPendingFile>> files;
    for (const TZipEntry& entry : entries) {
        if (entry.Folder && !folders.Open(entry.Name, error)) return CannotUnpack(entry, error, error);
        if (!entry.Folder && !Unpack(archive.get(), entry, folders, files, error)) return false;
    }
    for (const auto& file : files)
        if (!file->Commit(error)) return false;
    folders.Keep();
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
