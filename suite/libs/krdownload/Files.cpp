/*
 * Finds files without regard to ASCII case, writes files that take their final name only when
 * complete, and reads zips whose entry names have been checked. FoldNameCase decides which names
 * are equal, both for lookups on disk and for zip entries that collide. A TPendingFile goes
 * through Open, Write, Close and Commit in that order, and its destructor removes the temporary
 * file unless Commit succeeded. Zip reading starts with OpenZip or OpenZipBuffer; ListZipEntries
 * then yields the indexes that ReadZipEntry takes.
 */
#include "suite/libs/krdownload/Files.h"

#include "platform/win/CodePage.h"
#include "suite/libs/krdownload/KRDownLoad.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

void SetErrorText(char* buffer, const std::string& text) {
    if (!buffer) return;
    // At most 255 bytes are copied, which leaves room for the terminating zero.
    const size_t length = std::min(text.size(), static_cast<size_t>(KRDOWNLOAD_ERROR_SIZE - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string ShortName(const std::string& name) {
    constexpr size_t limit = 60;
    if (name.size() <= limit) return name;
    // A 100-byte name keeps its last 57 bytes, 60 with the "...". If the first "/" in that tail
    // has text after it, the cut moves there to start at a whole segment; a "/" at the very end
    // would leave only itself and is ignored.
    std::string tail = name.substr(name.size() - (limit - 3));
    if (const size_t slash = tail.find('/'); slash != std::string::npos && slash + 1 < tail.size())
        tail.erase(0, slash);
    return "..." + tail;
}

std::string ErrnoText(const char* what, const std::string& name) {
    // Saved first, because building the strings could change errno. Callers must come here
    // straight from the failing call.
    const int code = errno;
    return std::string(what) + " " + ShortName(name) + ": " + std::strerror(code);
}

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string FoldNameCase(const std::string& name) {
    std::string folded = name;
    for (size_t i = 0; i < folded.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<Byte>(folded[i])))
            ++i; // the trail byte may look like a letter
        else if (folded[i] >= 'A' && folded[i] <= 'Z')
            folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
    }
    return folded;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    return FoldNameCase(a) == FoldNameCase(b);
}

TFolder::~TFolder() {
    close(FFd);
}

std::string FindEntryNoCase(int folderFd, const std::string& name) {
    struct stat st;
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    // A descriptor of its own: the listing must not move the folder's read position.
    const int listing = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fdopendir takes over the descriptor when it succeeds, and closedir then closes it; after a
    // failure it must be closed here.
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (!dir) {
        if (listing >= 0) close(listing);
        return name;
    }
    std::string found = name;
    while (const dirent* entry = readdir(dir)) {
        if (SameNameNoCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Walks the path from the left. With /srv/Data on disk but no "new" in it, "/srv/DATA/new/a.zip"
// becomes "/srv/Data/new/a.zip": after the first missing segment the rest is copied without a
// lookup. Repeated and trailing slashes drop out.
std::string FindNoCase(const std::string& path) {
    std::string result = path.starts_with('/') ? "/" : "";
    bool existing = true;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        std::string segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        if (existing && segment != "." && segment != "..") {
            const int folder =
                open(result.empty() ? "." : result.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                segment = FindEntryNoCase(folder, segment);
                close(folder);
            }
        }
        if (!result.empty() && !result.ends_with('/')) result += '/';
        result += segment;
        existing = existing && Exists(result);
    }
    return result;
}

TPendingFile::TPendingFile(std::string finalName, TFolderRef folder)
    : FFinalName(std::move(finalName)), FFolder(std::move(folder)) {}

TPendingFile::~TPendingFile() {
    if (FFd >= 0) close(FFd);
    if (!FCommitted && !FTempName.empty()) unlinkat(FolderFd(), FTempName.c_str(), 0);
}

int TPendingFile::FolderFd() const {
    return FFolder ? FFolder->Fd() : AT_FDCWD;
}

bool TPendingFile::Open(std::string& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        // The suffix takes 21 characters and a zero, within the buffer's 32. It follows the full
        // final name, so both names lie in one folder, as the rename in Commit needs.
        std::snprintf(suffix, sizeof suffix, ".part%08x%08x", random(), random());
        const std::string name = FFinalName + suffix;
        // O_EXCL makes the call fail on a taken name instead of opening that file. Only this
        // failure is worth another random suffix; other errors end the loop.
        FFd = openat(FolderFd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (FFd >= 0) {
            FTempName = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = ErrnoText("Cannot create a file beside", FFinalName);
    return false;
}

bool TPendingFile::Write(const void* data, size_t size, std::string& error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked: if it takes 60 of 100, the next turn passes the
        // other 40.
        const ssize_t done = write(FFd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            error = ErrnoText("Cannot write", FFinalName);
            return false;
        }
        bytes += done;
        size -= done;
    }
    return true;
}

bool TPendingFile::Close(std::string& error) {
    const int fd = FFd;
    // Forgotten before closing, so the destructor cannot close the same number again. A second
    // Close then succeeds without effect, which lets Commit follow an explicit Close.
    FFd = -1;
    if (fd >= 0 && close(fd) != 0) {
        error = ErrnoText("Cannot write", FFinalName);
        return false;
    }
    return true;
}

bool TPendingFile::Commit(std::string& error) {
    if (!Close(error)) return false;
    // The rename replaces the final name in one step, so others see either the old file or the
    // complete new one.
    if (renameat(FolderFd(), FTempName.c_str(), FolderFd(), FFinalName.c_str()) != 0) {
        error = ErrnoText("Cannot replace", FFinalName);
        return false;
    }
    FCommitted = true;
    return true;
}

namespace {

// The Unix file type (S_IFMT bits) an entry records, 0 when it records none; false when unreadable.
bool UnixType(zip_t* archive, zip_uint64_t index, mode_t& type) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    // Unix entries keep their mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, and masked
    // 0xA000, a symbolic link.
    type = system == ZIP_OPSYS_UNIX ? (attributes >> 16) & S_IFMT : 0;
    return true;
}

// The normalised name, or an empty text with the reason why the entry may not be unpacked.
std::string NormalisedName(const std::string& raw, mode_t type, std::string& reason) {
    if (raw.starts_with('/')) {
        reason = "absolute name";
        return "";
    }
    std::string name;
    // "a//./b/" becomes "a/b". The trailing "/" that marks a folder is lost here, so
    // ListZipEntries reads it from the raw name.
    for (size_t start = 0; start <= raw.size();) {
        const size_t end = std::min(raw.find('/', start), raw.size());
        const std::string segment = raw.substr(start, end - start);
        start = end + 1;
        if (segment == "..") {
            reason = "\"..\" in the name";
            return "";
        }
        if (segment.empty() || segment == ".") continue;
        if (!name.empty()) name += '/';
        name += segment;
    }
    if (name.empty())
        reason = "empty name";
    else if (type == S_IFLNK)
        reason = "symbolic link";
    else if (type != 0 && type != S_IFREG && type != S_IFDIR)
        reason = "special file";
    return reason.empty() ? name : "";
}

// Records where entries land; false when an entry lands on an earlier file, or a file and a folder
// share a name.
class TLandings {
public:
    bool Add(const TZipEntry& entry, const std::string& raw, std::string& other) {
        // For "a/b/c.txt" the folders "a" and "a/b" land first, which reveals an earlier file
        // named "a".
        for (size_t slash = entry.Name.find('/'); slash != std::string::npos;
             slash = entry.Name.find('/', slash + 1))
            if (!Land(entry.Name.substr(0, slash), true, raw, other)) return false;
        return Land(entry.Name, entry.Folder, raw, other);
    }

private:
    struct TLanding {
        bool Folder;
        std::string Raw;
    };
    bool Land(const std::string& name, bool folder, const std::string& raw, std::string& other) {
        const auto [landing, added] = FLandings.emplace(FoldNameCase(name), TLanding{folder, raw});
        // A folder may land repeatedly, as an entry or as a parent. "A.txt" after "a.txt" is
        // refused, and other gets the raw name of the earlier one, since emplace keeps the
        // existing record.
        if (added || (folder && landing->second.Folder)) return true;
        other = landing->second.Raw;
        return false;
    }

    std::map<std::string, TLanding> FLandings; // by the folded name
};

} // namespace

bool ListZipEntries(zip_t* archive, const std::string& zipName, std::vector<TZipEntry>& entries,
                    std::string& error) {
    TLandings landings;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        const std::string raw = name ? name : "";
        mode_t type = 0;
        // The later checks run only while reason is empty, and any reason refuses the zip. entries
        // then still holds the ones accepted before, so it is complete only after true.
        std::string reason = name && UnixType(archive, i, type) ? "" : "unreadable";
        TZipEntry entry{static_cast<zip_uint64_t>(i), "", raw.ends_with('/') || type == S_IFDIR};
        if (reason.empty()) entry.Name = NormalisedName(raw, type, reason);
        std::string other;
        if (reason.empty() && !landings.Add(entry, raw, other)) reason = "lands where [" + ShortName(other) + "] does";
        if (!reason.empty()) {
            error = "Refused " + ShortName(zipName) + ": entry [" + ShortName(raw) + "]: " + reason;
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

TZipArchive OpenZip(const std::string& path, std::string& error) {
    int code = 0;
    // zip_discard closes the archive without writing anything back.
    TZipArchive archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code), zip_discard);
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        error = "Cannot open the zip " + ShortName(path) + ": " + zip_error_strerror(&reason);
        zip_error_fini(&reason);
    }
    return archive;
}

TZipArchive OpenZipBuffer(const void* data, size_t size, const std::string& name, std::string& error) {
    zip_error_t reason;
    zip_error_init(&reason);
    // The 0 tells libzip not to free data, which stays the caller's.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &reason);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &reason) : nullptr;
    if (!archive) {
        // The archive takes over the source only when opening succeeds; otherwise it must be freed
        // here.
        if (source) zip_source_free(source);
        error = "Cannot open the zip " + ShortName(name) + ": " + zip_error_strerror(&reason);
    }
    zip_error_fini(&reason);
    return TZipArchive(archive, zip_discard);
}

bool ReadZipEntry(zip_t* archive, zip_uint64_t index, const std::function<bool(const char*, size_t)>& sink,
                  std::string& error) {
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, index, 0), zip_fclose);
    if (!file) {
        error = "Cannot unpack [" + ShortName(name ? name : "") + "]: " + zip_strerror(archive);
        return false;
    }
    char chunk[65536];
    zip_int64_t got = 0;
    // libzip verifies the checksum at the end of the entry, so a damaged one can fail after sink
    // has received its bytes. What sink collected counts only once this method returns true.
    while ((got = zip_fread(file.get(), chunk, sizeof chunk)) > 0)
        if (!sink(chunk, got)) return false;
    if (got < 0) {
        error = "Cannot unpack [" + ShortName(name ? name : "") + "]: " + zip_file_strerror(file.get());
        return false;
    }
    return true;
}
