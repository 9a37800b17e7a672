#include "suite/libs/krdownload/Files.h"
#include "suite/libs/krdownload/KRDownLoad.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct TRequest {
    std::string Sha256;
    std::string Agent;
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
        if (got <= 0 || !target.Write(chunk, got, error)) {
            ok = got == 0;
            break;
        }
    }
    close(fd);
    return ok;
}

struct TTransfer {
    TPendingFile* Target;
    std::string Error;
};

size_t WriteReceived(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    // A short count makes libcurl end the transfer with a write error.
    return transfer->Target->Write(data, size * count, transfer->Error) ? size * count : 0;
}

bool Fetch(const TRequest& request, TPendingFile& target, int32_t* status, std::string& error) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        error = "Cannot start an HTTP transfer";
        return false;
    }
    TTransfer transfer{&target, {}};
    char curlError[CURL_ERROR_SIZE] = "";
    const std::string agent = request.Agent.empty() ? "KRDownLoad" : request.Agent + " KRDownLoad";
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.RemoteZip.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.TimeOut);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.TimeOut);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteReceived);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(h);
    long httpStatus = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &httpStatus);
    if (status) *status = static_cast<int32_t>(httpStatus);
    if (code == CURLE_OK) return true;
    error = "Cannot fetch " + request.RemoteZip + ": " +
            (!transfer.Error.empty() ? transfer.Error
             : *curlError            ? curlError
                                     : curl_easy_strerror(code));
    return false;
}

// The library a zip carries is named as the zip without its folder and its ".zip".
std::string LibraryName(const std::string& localZip) {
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

bool CheckLibraryHash(const TRequest& request, const std::string& zipFile, std::string& error) {
    const TZipArchive archive = OpenZip(zipFile, error);
    if (!archive) return false;
    const std::string library = LibraryName(request.LocalZip);
    zip_int64_t found = -1;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
        if (!name || !SameNameNoCase(name, library)) continue;
        // Two spellings of one name would both land on the library: the hash could vouch for one only.
        if (found >= 0) {
            error = "The zip from " + request.RemoteZip + " holds " + library + " twice";
            return false;
        }
        found = i;
    }
    if (found < 0) {
        error = "The zip from " + request.RemoteZip + " holds no " + library;
        return false;
    }
    const std::string hex = EntrySha256(archive.get(), found, error);
    if (hex.empty()) return false;
    if (hex == request.Sha256) return true;
    error = "The SHA-256 of " + library + " in the zip from " + request.RemoteZip + " is " + hex + ", not " +
            request.Sha256;
    return false;
}

bool DownLoad(const TRequest& request, int32_t* size, int32_t* status, std::string& error) {
    if (request.RemoteZip.empty() || request.LocalZip.empty()) {
        error = "No zip file name given";
        return false;
    }
    TPendingFile target(request.LocalZip);
    if (!target.Open(error)) return false;
    const bool fetched = IsHttp(request.RemoteZip) ? Fetch(request, target, status, error)
                                                   : CopyFile(request.RemoteZip, target, error);
    if (!fetched || !target.Close(error)) return false;
    if (!request.Sha256.empty() && !CheckLibraryHash(request, target.TempName(), error)) return false;
    if (!target.Commit(error)) return false;
    if (size) *size = static_cast<int32_t>(std::min<long long>(target.Written(), INT32_MAX));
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
        SetErrorText(ErrorText, std::string("Not a SHA-256: ") + Sha256);
        return 0;
    }
    request.Agent = Agent ? Agent : "";
    request.TimeOut = ParseTimeOut(TimeOut);
    request.RemoteZip = RemoteZip ? RemoteZip : "";
    request.LocalZip = LocalZip ? LocalZip : "";
    if (DownLoad(request, Size, Status, error)) return 1;
    SetErrorText(ErrorText, error);
    return 0;
}
