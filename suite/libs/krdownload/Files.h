#pragma once
// File and zip helpers shared by the exports of KRDownLoad.dll.
#include <zip.h>

#include <functional>
#include <memory>
#include <string>

// Writes text into a caller's error buffer of KRDOWNLOAD_ERROR_SIZE bytes, cut to fit; null is ignored.
void SetErrorText(char* buffer, const std::string& text);

// "<what> <name>: <reason of errno>".
std::string ErrnoText(const char* what, const std::string& name);

// Equal without regard to ASCII case; the trail byte of a code-page 936 character is compared exactly.
bool SameNameNoCase(const std::string& a, const std::string& b);

// The path with each segment that does not exist spelt as an existing entry of its folder that differs
// only in ASCII case, as a Windows file system would find it; segments without such an entry stay as given.
std::string FindNoCase(const std::string& path);

// A file written under a temporary name beside its final name. Commit renames it onto the final name;
// otherwise the destructor removes it, so a failure never leaves a partial file.
class TPendingFile {
public:
    explicit TPendingFile(std::string finalName);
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
    std::string FFinalName;
    std::string FTempName;
    int FFd = -1;
    bool FCommitted = false;
};

using TZipArchive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// Opens a zip for reading, its structure checked; null with the reason in error.
TZipArchive OpenZip(const std::string& path, std::string& error);

// Hands the unpacked content of an entry to sink piece by piece; false with the reason in error when the
// entry cannot be read or sink returns false (sink sets error then).
bool ReadZipEntry(zip_t* archive, zip_uint64_t index, const std::function<bool(const char*, size_t)>& sink,
                  std::string& error);
