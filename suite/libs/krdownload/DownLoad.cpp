/*
 * Copies a zip from an http(s) address or a file to a local name, replacing that name as the last
 * step. The exported function turns its C arguments into a request for DownLoad, which fills a
 * temporary file beside the target, closes it, checks the library's hash in it when one was given,
 * and then renames it. The order matters: the check reads the temporary file by name, so writing
 * must have ended, and a failure before the rename leaves the old zip in place. Failing steps put
 * their reason into one error string, which the export copies to the caller's buffer.
 */
#include "platform/net/Http.h"
#include "suite/libs/krdownload/Files.h"
#include "suite/libs/krdownload/KRDownLoad.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sha256 is in lower case, or empty for no check; TimeOut is in seconds.
struct TRequest {
    std::string Sha256;
    long TimeOut = 60;
    std::string RemoteZip;
    std::string LocalZip;
};

bool IsHttp(const std::string& name) {
    const auto startsWithNoCase = [&name](const std::string& prefix) {
        return name.size() >= prefix.size() && SameNameNoCase(name.substr(0, prefix.size()), prefix);
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}

// The whole text must be a number from 1 to INT_MAX: "90" gives 90, while "90s", "0" and "-5" give
// 60.
long ParseTimeOut(const char* text) {
    if (!text || !*text) return 60;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    return *end == '\0' && seconds > 0 && seconds <= INT_MAX ? seconds : 60;
}

// The expected hash in lower case, or an empty text for no check; false for anything but 64 hex digits.
bool ParseSha256(const char* text, std::string& hash) {
    hash.clear();
    if (!text || !*text) return true;
    for (const char* c = text; *c; ++c) {
        if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
        // Lower case, because CheckLibraryHash compares this text byte by byte with the lower-case
        // output of EntrySha256.
        hash += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return hash.size() == 64;
}

bool CopyFile(const std::string& source, TPendingFile& target, std::string& error) {
    const std::string found = FindNoCase(source);
    const int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText("Cannot open", source);
        return false;
    }
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = ErrnoText("Cannot read", source);
        // The end of the file gives got == 0 and success. A failed write leaves got above 0, so ok
        // becomes false with the error that Write has set.
        if (got <= 0 || !target.Write(chunk, got, error)) {
            ok = got == 0;
            break;
        }
    }
    close(fd);
    return ok;
}

// HttpDownloadToFile replaces the file at target's temporary name only with a complete answer.
bool Fetch(const TRequest& request, const TPendingFile& target, std::string& error) {
    const long limitMs = request.TimeOut * 1000;
    // The download goes to the temporary name, not through target's descriptor. That name works as
    // a path here because DownLoad creates target without a folder.
    if (HttpDownloadToFile(request.RemoteZip, target.TempName(), error, THttpTimeouts{limitMs, limitMs}))
        return true;
    error = "Cannot fetch " + ShortName(request.RemoteZip) + ": " + error;
    return false;
}

// The library a zip carries is named as the zip without its folder and its ".zip".
std::string LibraryName(const std::string& localZip) {
    // Without a "/", rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
    // "/tmp/Foo.dll.zip" gives "Foo.dll"; a bare ".zip" is not shortened.
    std::string name = localZip.substr(localZip.rfind('/') + 1);
    if (name.size() > 4 && SameNameNoCase(name.substr(name.size() - 4), ".zip")) name.resize(name.size() - 4);
    return name;
}

// The SHA-256 of an entry's content in lower-case hexadecimal; empty with the reason in error.
std::string EntrySha256(zip_t* archive, zip_uint64_t index, std::string& error) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool hashing = digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
    const auto update = [&](const char* data, size_t size) {
        hashing = hashing && EVP_DigestUpdate(digest.get(), data, size) == 1;
        return hashing;
    };
    // hashing tells two failures apart: if still true, the entry could not be read and error is
    // already set; if false, the digest failed and the reason is set below.
    if (!ReadZipEntry(archive, index, update, error) && hashing) return "";
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashSize = 0;
    if (!hashing || EVP_DigestFinal_ex(digest.get(), hash, &hashSize) != 1) {
        error = "Cannot compute a SHA-256";
        return "";
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < hashSize; ++i) {
        hex += digits[hash[i] >> 4];
        hex += digits[hash[i] & 15];
    }
    return hex;
}

// Entries are named as unpacking places them and no two land on one file, so only the entry checked can
// land on the library.
bool CheckLibraryHash(const TRequest& request, const std::string& zipFile, std::string& error) {
    const TZipArchive archive = OpenZip(zipFile, error);
    if (!archive) return false;
    std::vector<TZipEntry> entries;
    if (!ListZipEntries(archive.get(), request.RemoteZip, entries, error)) return false;
    const std::string library = LibraryName(request.LocalZip);
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const TZipEntry& entry) {
        // The whole normalised name must match, so "bin/Foo.dll" does not count as "Foo.dll".
        return !entry.Folder && SameNameNoCase(entry.Name, library);
    });
    if (found == entries.end()) {
        error = "The zip from " + ShortName(request.RemoteZip) + " holds no " + ShortName(library);
        return false;
    }
    const std::string hex = EntrySha256(archive.get(), found->Index, error);
    if (hex.empty()) return false;
    if (hex == request.Sha256) return true;
    error = "The SHA-256 of " + ShortName(library) + " is " + hex + ", not " + request.Sha256 +
            ", in the zip from " + ShortName(request.RemoteZip);
    return false;
}

bool DownLoad(const TRequest& request, int32_t* size, std::string& error) {
    if (request.RemoteZip.empty() || request.LocalZip.empty()) {
        error = "No zip file name given";
        return false;
    }
    // On an early return target's destructor removes the temporary file, if one was created.
    TPendingFile target(request.LocalZip);
    if (!target.Open(error)) return false;
    const bool fetched = IsHttp(request.RemoteZip) ? Fetch(request, target, error)
                                                   : CopyFile(request.RemoteZip, target, error);
    if (!fetched || !target.Close(error)) return false;
    if (!request.Sha256.empty() && !CheckLibraryHash(request, target.TempName(), error)) return false;
    if (!target.Commit(error)) return false;
    struct stat st;
    // The copy is already in place, so a failed stat still counts as success and leaves the 0 set
    // by the export. A file of 3 GB reports 2147483647.
    if (size && stat(request.LocalZip.c_str(), &st) == 0)
        *size = static_cast<int32_t>(std::min<long long>(st.st_size, INT32_MAX));
    return true;
}

} // namespace

extern "C" int KRDownLoadFileEx(int ParentWindow, const char* Sha256, const char* Agent, const char* TimeOut,
                                const char* RemoteZip, const char* LocalZip, int32_t* Size, char* ErrorText,
                                int32_t* Status, unsigned char ShowProgress) {
    if (Size) *Size = 0;
    if (Status) *Status = 0;
    TRequest request;
    std::string error;
    if (!ParseSha256(Sha256, request.Sha256)) {
        // Sha256 is not null here, since ParseSha256 accepts null as no check.
        SetErrorText(ErrorText, std::string("Not a SHA-256: ") + Sha256);
        return 0;
    }
    request.TimeOut = ParseTimeOut(TimeOut);
    request.RemoteZip = RemoteZip ? RemoteZip : "";
    request.LocalZip = LocalZip ? LocalZip : "";
    // A C caller cannot catch C++ exceptions, so those derived from std::exception become an error
    // text.
    try {
        if (DownLoad(request, Size, error)) return 1;
    } catch (const std::exception& e) {
        error = e.what();
    }
    SetErrorText(ErrorText, error);
    return 0;
}
