/*
 * Wraps POSIX file calls and path-string handling, reporting failure mostly by return value. The
 * existence tests go through StatPath, which follows symbolic links and refuses an empty path, and
 * deleting, reading and folder creation build on them. The Extract functions and ChangeFileExt
 * only cut strings at positions from LastDelimiter, which count from 1, with 0 for none.
 */
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"

namespace {

bool StatPath(const AnsiString& path, struct stat& info) {
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

} // namespace

bool FileExists(const AnsiString& fileName) {
    struct stat info;
    return StatPath(fileName, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const AnsiString& dir) {
    struct stat info;
    return StatPath(dir, info) && S_ISDIR(info.st_mode);
}

bool CreateDir(const AnsiString& dir) {
    return !dir.empty() && ::mkdir(dir.c_str(), 0777) == 0;
}

bool ForceDirectories(const AnsiString& dir) {
    const AnsiString path = ExcludeTrailingPathDelimiter(dir);
    if (path.empty()) return DirectoryExists(dir);
    if (DirectoryExists(path)) return true;
    const AnsiString parent = ExtractFileDir(path);
    // Parents come first. An empty parent means a relative name in the current folder, and a
    // parent equal to path ends the recursion.
    if (parent != path && !parent.empty() && !ForceDirectories(parent)) return false;
    // Another process may create the folder between the test and mkdir, so EEXIST on a folder
    // counts as success.
    return CreateDir(path) || (errno == EEXIST && DirectoryExists(path));
}

bool DeleteFile(const AnsiString& fileName) {
    return FileExists(fileName) && ::unlink(fileName.c_str()) == 0;
}

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
    // Windows refuses to replace an existing file; so do we.
    struct stat info;
    if (oldName.empty() || newName.empty() || StatPath(newName, info)) return false;
    return std::rename(oldName.c_str(), newName.c_str()) == 0;
}

TDateTime FileAge(const AnsiString& fileName) {
    struct stat info;
    // -1 marks a missing file or a folder.
    if (!StatPath(fileName, info) || S_ISDIR(info.st_mode)) return -1;
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
}

AnsiString ExtractFilePath(const AnsiString& fileName) {
    return fileName.substr(0, size_t(LastDelimiter("/", fileName)));
}

// "/a/b.txt" gives "/a", and "/b" gives "/".
AnsiString ExtractFileDir(const AnsiString& fileName) {
    int i = LastDelimiter("/", fileName);
    if (i > 1 && !IsDelimiter("/", fileName, i - 1)) --i; // keeps the root "/" whole
    return fileName.substr(0, size_t(i));
}

AnsiString ExtractFileName(const AnsiString& fileName) {
    return fileName.substr(size_t(LastDelimiter("/", fileName)));
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
    // The slash is searched for too, so a dot in a folder name does not count: "a.b/c" has no
    // extension.
    const int i = LastDelimiter("./", fileName);
    return i > 0 && fileName[size_t(i) - 1] == '.' ? fileName.substr(size_t(i) - 1) : AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
    int i = LastDelimiter("./", fileName);
    // Without an extension i points past the end, so the whole name is kept; extension must bring
    // its own dot.
    if (i == 0 || fileName[size_t(i) - 1] != '.') i = int(fileName.size()) + 1;
    return fileName.substr(0, size_t(i) - 1) + extension;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    return !path.empty() && IsDelimiter("/", path, int(path.size())) ? path : path + PathDelim;
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
    return !path.empty() && IsDelimiter("/", path, int(path.size())) ? path.substr(0, path.size() - 1) : path;
}

// Works on the text alone: links are not resolved and the path need not exist. In /home, "a/../b/"
// becomes "/home/b/", and ".." at the root is dropped.
AnsiString ExpandFileName(const AnsiString& fileName) {
    AnsiString path = fileName;
    if (path.empty() || path[0] != '/') {
        char buffer[4096];
        const AnsiString cwd = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
        path = IncludeTrailingPathDelimiter(cwd) + path;
    }
    std::vector<AnsiString> parts;
    std::istringstream in(path);
    for (AnsiString part; std::getline(in, part, '/');) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    AnsiString result;
    for (const AnsiString& part : parts)
        result += "/" + part;
    if (result.empty() || path.back() == '/') result += '/';
    return result;
}

bool TryReadFile(const AnsiString& fileName, AnsiString& content) {
    if (!FileExists(fileName)) return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Tests in, not buffer: inserting an empty file's contents sets buffer's failbit, yet such a
    // file reads as empty text.
    if (in.bad()) return false;
    content = buffer.str();
    return true;
}

AnsiString ReadTextFile(const AnsiString& fileName) {
    AnsiString content;
    // errno is cleared so that a failure without a system error, such as a folder's name, reports
    // 0 instead of a leftover number.
    if (errno = 0; !TryReadFile(fileName, content))
        throw EInOutError(Format("Cannot open file %s", {fileName}), errno);
    return content;
}

bool AppendTextLine(const AnsiString& fileName, const AnsiString& line) {
    if (fileName.empty()) return false;
    std::ofstream out(fileName, std::ios::binary | std::ios::app);
    out << line << "\r\n";
    // Flushing before the test lets a failed write show in the result; a failed open also answers
    // false.
    out.flush();
    return bool(out);
}
