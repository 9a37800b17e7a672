/*
 * Posts a request text to a web service over HTTP and stores the decoded answer in a file. The
 * export turns null texts into empty ones and hands over to Call, which sends the request, checks
 * status and size, decodes the body through AnswerText and passes the result to WriteWhole. A
 * successful write returns at once; a rejected answer, a failed write or a standard or suite
 * exception leaves a reason, which becomes one line in the log. The functions share no state, so
 * each call stands alone.
 */
#include "suite/libs/wscall/Wscall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/net/Http.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/System.h"

namespace {

// 32 * 2^20 = 33554432 bytes, which still fits the int that the error text casts it to.
constexpr size_t kMaxAnswer = 32u << 20; // more is no web-service answer this suite reads

// Accepts only a positive number that fills the whole variable: "5000" gives 5000, while "5s", "0"
// and "-1" give the fallback.
long MillisecondsFrom(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return *end == 0 && value > 0 ? value : fallback;
}

// The log name is appended without a separator, so both folders must end in one. An answer file
// named without a folder logs to the temporary folder.
AnsiString LogPath(const AnsiString& answerFile) {
    AnsiString folder = ExtractFilePath(answerFile);
    return (folder.empty() ? GetTempPath() : folder) + "Wscall.log";
}

// The address without a user name or password before its host.
AnsiString Shown(const AnsiString& address) {
    size_t scheme = address.find("://");
    size_t hostStart = scheme == AnsiString::npos ? 0 : scheme + 3;
    size_t hostEnd = address.find_first_of("/?#", hostStart);
    size_t at = address.rfind('@', hostEnd == AnsiString::npos ? AnsiString::npos : hostEnd);
    if (at == AnsiString::npos || at < hostStart) return address;
    return address.substr(0, hostStart) + address.substr(at + 1);
}

// The temporary folder may be shared: a link put in the log's place is not followed.
void Log(const AnsiString& answerFile, const AnsiString& text) {
    const AnsiString line = "[" + FormatDateTime("yyyy/mm/dd hh:nn:ss:zzz", Now()) + "] " + text + "\r\n";
    int fd = open(LogPath(answerFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // write may take only part of the line, so the loop goes on from what was written. A failure
    // other than an interruption ends the logging silently, as there is nowhere left to report it.
    for (size_t done = 0; done < line.size();) {
        ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    close(fd);
}

// Escapes the UTF-8 bytes, not the ANSI ones, so 中 becomes %E4%B8%AD. The bytes are read unsigned
// because isalnum and the table index need non-negative values.
AnsiString QueryEscaped(const AnsiString& text) {
    static const char* const kHex = "0123456789ABCDEF";
    AnsiString out;
    for (unsigned char c : AnsiToUtf8(text)) {
        if (std::isalnum(c) || std::strchr("-._~", c))
            out += static_cast<char>(c);
        else
            out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return out;
}

// The encoding named by the answer's XML declaration, in lower case; empty when none.
AnsiString DeclaredEncoding(const std::string& body) {
    size_t start = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (body.compare(start, 5, "<?xml") != 0) return AnsiString();
    size_t close = body.find("?>", start);
    // Without a closing "?>" only the next 200 bytes are searched, not the whole answer.
    AnsiString declaration = LowerCase(body.substr(start, close == std::string::npos ? 200 : close - start));
    size_t at = declaration.find("encoding");
    if (at == AnsiString::npos) return AnsiString();
    size_t quote = declaration.find_first_of("\"'", at);
    if (quote == AnsiString::npos) return AnsiString();
    // The value ends at the same kind of quote that opened it, so both encoding="GBK" and
    // encoding='GBK' give gbk.
    size_t end = declaration.find(declaration[quote], quote + 1);
    return end == AnsiString::npos ? AnsiString() : declaration.substr(quote + 1, end - quote - 1);
}

// The answer as text: by the charset of its Content-Type, else by its declaration, else UTF-8.
WideString AnswerText(const TXMLHTTPRequest& http) {
    if (LowerCase(http.GetResponseHeader("Content-Type")).find("charset=") != AnsiString::npos)
        return http.ResponseText();
    const std::string& body = http.ResponseBody();
    AnsiString encoding = DeclaredEncoding(body);
    unsigned codePage = CP_UTF8;
    if (encoding == "gb2312" || encoding == "gbk" || encoding == "gb18030")
        codePage = 936;
    else if (encoding == "big5")
        codePage = 950;
    // The byte order mark would otherwise be decoded as a character in front of the text.
    size_t bom = codePage == CP_UTF8 && body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return MultiByteToWideChar(codePage, std::string_view(body).substr(bom));
}

// The whole text replaces the file, or the file is left as it was.
bool WriteWhole(const AnsiString& path, const AnsiString& text, AnsiString& reason) {
    // The temporary file lies in the answer's own folder, so the rename stays within one file
    // system and swaps the file in one step. mkstemp replaces the six X in place, hence the
    // writable copy.
    AnsiString temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        reason = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += n;
    }
    // The data is forced to disk before the rename, so that a crash cannot leave the final name on
    // a half-written file.
    if (ok) ok = fsync(fd) == 0;
    if (!ok) reason = AnsiString("cannot write the answer: ") + std::strerror(errno);
    // close can report a late write error. The descriptor is closed in either case, but an earlier
    // reason is kept.
    if (close(fd) != 0 && ok) {
        ok = false;
        reason = AnsiString("cannot write the answer: ") + std::strerror(errno);
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = "cannot write " + path + ": " + std::strerror(errno);
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

void Call(const AnsiString& address, const AnsiString& method, const AnsiString& request,
          const AnsiString& answerFile) {
    const AnsiString what = "POST " + Shown(address) + " method " + method + ": ";
    AnsiString reason;
    try {
        TXMLHTTPRequest http;
        THttpTimeouts timeouts;
        timeouts.ConnectMs = MillisecondsFrom("WSCALL_CONNECT_TIMEOUT_MS", 10000);
        timeouts.TotalMs = MillisecondsFrom("WSCALL_TIMEOUT_MS", 30000);
        http.SetTimeouts(timeouts);
        const char* separator = address.find('?') == AnsiString::npos ? "?" : "&";
        http.Open("POST", address + separator + "method=" + QueryEscaped(method));
        http.SetRequestHeader("Content-Type", "text/xml; charset=utf-8");
        http.SetRequestHeader("SOAPAction", "\"" + method + "\"");
        http.Send(AnsiToUtf8(request));
        if (http.Status() < 200 || http.Status() > 299)
            reason = "HTTP status " + IntToStr(http.Status()) + " " + http.StatusText();
        else if (http.ResponseBody().size() > kMaxAnswer)
            reason = "the answer is larger than " + IntToStr(static_cast<int>(kMaxAnswer)) + " bytes";
        else if (WriteWhole(answerFile, WideCharToMultiByte(CP_ACP, AnswerText(http)), reason))
            return;
    } catch (const Exception& e) {
        reason = e.Message();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    Log(answerFile, what + reason);
}

} // namespace

extern "C" void WscallFx(const char* Address, const char* Method, const char* Request,
                         const char* AnswerFile) {
    if (!AnswerFile || !*AnswerFile) return; // nowhere to answer, nowhere to log
    try {
        Call(Address ? Address : "", Method ? Method : "", Request ? Request : "", AnswerFile);
    } catch (...) {
        // nothing may leave the export
    }
}
