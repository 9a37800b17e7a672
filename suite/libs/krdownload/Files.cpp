#include "suite/libs/krdownload/Files.h"

#include "suite/libs/krdownload/KRDownLoad.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

void SetErrorText(char* buffer, const std::string& text) {
    if (!buffer) return;
    const size_t length = std::min(text.size(), static_cast<size_t>(KRDOWNLOAD_ERROR_SIZE - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string ErrnoText(const char* what, const std::string& name) {
    return std::string(what) + " " + name + ": " + std::strerror(errno);
}

namespace {

bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case, or name itself.
std::string FindEntryNoCase(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return name;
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

} // namespace

bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

std::string FindNoCase(const std::string& path) {
    std::string result = path.starts_with('/') ? "/" : "";
    bool existing = true;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        std::string segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        const std::string folder = result;
        if (!result.empty() && !result.ends_with('/')) result += '/';
        if (existing && !Exists(result + segment) && segment != "." && segment != "..")
            segment = FindEntryNoCase(folder, segment);
        result += segment;
        existing = existing && Exists(result);
    }
    return result;
}

TPendingFile::TPendingFile(std::string finalName) : FFinalName(std::move(finalName)) {}

TPendingFile::~TPendingFile() {
    if (FFd >= 0) close(FFd);
    if (!FCommitted && !FTempName.empty()) unlink(FTempName.c_str());
}

bool TPendingFile::Open(std::string& error) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            FFinalName + ".part" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        FFd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    FFd = -1;
    if (fd >= 0 && close(fd) != 0) {
        error = ErrnoText("Cannot write", FFinalName);
        return false;
    }
    return true;
}

bool TPendingFile::Commit(std::string& error) {
    if (!Close(error)) return false;
    if (rename(FTempName.c_str(), FFinalName.c_str()) != 0) {
        error = ErrnoText("Cannot replace", FFinalName);
        return false;
    }
    FCommitted = true;
    return true;
}

TZipArchive OpenZip(const std::string& path, std::string& error) {
    int code = 0;
    TZipArchive archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code), zip_discard);
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        error = "Cannot open the zip " + path + ": " + zip_error_strerror(&reason);
        zip_error_fini(&reason);
    }
    return archive;
}

bool ReadZipEntry(zip_t* archive, zip_uint64_t index, const std::function<bool(const char*, size_t)>& sink,
                  std::string& error) {
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, index, 0), zip_fclose);
    if (!file) {
        error = std::string("Cannot unpack [") + (name ? name : "") + "]: " + zip_strerror(archive);
        return false;
    }
    char chunk[65536];
    zip_int64_t got = 0;
    while ((got = zip_fread(file.get(), chunk, sizeof chunk)) > 0)
        if (!sink(chunk, got)) return false;
    if (got < 0) {
        error = std::string("Cannot unpack [") + (name ? name : "") + "]: " + zip_file_strerror(file.get());
        return false;
    }
    return true;
}
