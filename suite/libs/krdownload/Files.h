#pragma once
// File and zip helpers shared by the exports of KRDownLoad.dll.
#include <zip.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Writes text into a caller's error buffer of KRDOWNLOAD_ERROR_SIZE bytes, cut to fit; null is ignored.
void SetErrorText(char* buffer, const std::string& text);

// A file name or address as error texts show it: a long one keeps only its end (from a "/" where it
// can), so that a text naming up to three of them still fits the error buffer with its reason.
std::string ShortName(const std::string& name);

// "<what> <short name>: <reason of errno>".
std::string ErrnoText(const char* what, const std::string& name);

// ASCII letters in lower case; the trail byte of a double-byte character of the process's ANSI code
// page is left as it is.
std::string FoldNameCase(const std::string& name);
// Equal without regard to ASCII case, as FoldNameCase folds.
bool SameNameNoCase(const std::string& a, const std::string& b);

// An open folder for the *at calls of the files written in it; closed with its last user.
class TFolder {
public:
    explicit TFolder(int fd) : FFd(fd) {}
    ~TFolder();
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};
using TFolderRef = std::shared_ptr<const TFolder>;

// name, or when no entry of the folder has exactly that name, an entry whose name differs only in ASCII
// case, as a Windows file system would find it.
std::string FindEntryNoCase(int folderFd, const std::string& name);

// The path with each segment that does not exist spelt as an existing entry of its folder that differs
// only in ASCII case, as a Windows file system would find it; segments without such an entry stay as given.
std::string FindNoCase(const std::string& path);

// A file written under a temporary name beside its final name. Commit renames it onto the final name;
// otherwise the destructor removes it, so a failure never leaves a partial file. The names are relative
// to folder, or paths when folder is null. The temporary name is unpredictable, so no other file written
// at the same time (an entry of the same zip) can take its place before Commit.
class TPendingFile {
public:
    explicit TPendingFile(std::string finalName, TFolderRef folder = nullptr);
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // False with the reason in error when the temporary file could not be created.
    bool Open(std::string& error);
    bool Write(const void* data, size_t size, std::string& error);
    // Ends the writing; the temporary file may then be read back before Commit.
    bool Close(std::string& error);
    bool Commit(std::string& error);
    const std::string& TempName() const { return FTempName; }

private:
    int FolderFd() const;

    std::string FFinalName;
    TFolderRef FFolder;
    std::string FTempName;
    int FFd = -1;
    bool FCommitted = false;
};

using TZipArchive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// An entry of a zip under its normalised name: relative, plain segments joined by "/", no "." or empty
// segment.
struct TZipEntry {
    zip_uint64_t Index;
    std::string Name;
    bool Folder;
};

// The entries of a zip, named in error texts as zipName. False with the reason when the whole zip must be
// refused: an absolute name, a ".." segment, a name that is empty once normalised, a symbolic link or
// other special file, or two entries that land on one file or on a file and a folder (names compared as
// SameNameNoCase does, as unpacking finds them).
bool ListZipEntries(zip_t* archive, const std::string& zipName, std::vector<TZipEntry>& entries,
                    std::string& error);

// Opens a zip for reading, its structure checked; null with the reason in error.
TZipArchive OpenZip(const std::string& path, std::string& error);
// The same for a zip held in memory, named in error texts as name; data must outlive the archive.
TZipArchive OpenZipBuffer(const void* data, size_t size, const std::string& name, std::string& error);

// Hands the unpacked content of an entry to sink piece by piece; false with the reason in error when the
// entry cannot be read or sink returns false (sink sets error then).
bool ReadZipEntry(zip_t* archive, zip_uint64_t index, const std::function<bool(const char*, size_t)>& sink,
                  std::string& error);
