/*
 * Runs HTTP requests through libcurl, either collecting the answer in memory or writing it to a
 * file. Addresses go through CheckedUrl first, then a fresh TTransfer per request sets the shared
 * rules (protocols, redirects, timeouts) and its Perform blocks until the transfer ends. Callbacks
 * receive the answer meanwhile through plain pointers to locals of the caller, which must outlive
 * Perform. A TXMLHTTPRequest needs Open before SetRequestHeader and Send; its response members are
 * filled only after a successful transfer. HttpDownloadToFile instead fills a temporary file,
 * renames it over the target at the end and turns an EHttpError into false plus a text.
 */
#include "platform/net/Http.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <curl/curl.h>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"

namespace {

struct TCurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct TSlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// True for a non-empty text of printable ASCII without blanks or separators, the form HTTP
// requires of method and header names: "Content-Type" passes, "X Y" and "X:" do not.
bool IsToken(const AnsiString& text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
    return !text.empty();
}

// Escapes only blanks, control characters and DEL, so "a b" becomes "a%20b". A '%' stays as it is,
// which keeps escapes already present from being encoded twice; bytes from 0x80 up pass unchanged
// too.
AnsiString EncodedUrl(const AnsiString& url) {
    AnsiString result;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            result += escape;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result;
}

// The address as libcurl is to use it; raises EHttpError unless it parses and names http or https.
AnsiString CheckedUrl(const AnsiString& url) {
    AnsiString encoded = EncodedUrl(url);
    CURLU* parsed = curl_url();
    if (!parsed) throw std::bad_alloc();
    char* scheme = nullptr;
    // Flags of 0 make libcurl refuse an address without a scheme instead of guessing one.
    CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, encoded.c_str(), 0);
    if (rc == CURLUE_OK) rc = curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    // The scheme is copied here because curl_free releases libcurl's string before the name is
    // tested.
    AnsiString name = scheme ? scheme : "";
    curl_free(scheme);
    curl_url_cleanup(parsed);
    if (rc != CURLUE_OK) throw EHttpError("Invalid address \"" + url + "\": " + curl_url_strerror(rc));
    if (name != "http" && name != "https")
        throw EHttpError("Unsupported protocol \"" + name + "\": only http and https are allowed");
    return encoded;
}

// libcurl takes any return value other than the number of bytes it handed over as a failed write,
// so the full size is returned.
size_t AppendTo(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One libcurl transfer under the rules every request here follows.
class TTransfer {
public:
    // libcurl copies the address, so url may be a temporary, but it keeps a pointer to FError: a
    // transfer must stay where it was constructed.
    TTransfer(const AnsiString& url, const THttpTimeouts& timeouts, int maxRedirects) {
        static std::once_flag once;
        // Global initialisation must happen once before any handle exists, even when the first
        // requests start on several threads.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        FCurl.reset(curl_easy_init());
        if (!FCurl) throw std::bad_alloc();
        CURL* curl = FCurl.get();
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, FError);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Applied to every redirect target, so a server cannot send the transfer on to another
        // scheme such as file.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        // curl_easy_setopt is variadic and reads a long here; an int passed without the cast would
        // have the wrong type.
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(maxRedirects));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.ConnectMs);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeouts.TotalMs);
        // Keeps libcurl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    }
    CURL* Handle() const { return FCurl.get(); }

    // Raises EHttpError with libcurl's message when the transfer fails.
    void Perform() {
        // Cleared so that a message left by an earlier run is not reported; when libcurl writes
        // none, the general text for the code is used.
        FError[0] = '\0';
        CURLcode rc = curl_easy_perform(FCurl.get());
        if (rc != CURLE_OK) throw EHttpError(FError[0] ? Trim(FError) : AnsiString(curl_easy_strerror(rc)));
    }

    long ResponseCode() const {
        long code = 0;
        curl_easy_getinfo(FCurl.get(), CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

private:
    std::unique_ptr<CURL, TCurlCleanup> FCurl;
    char FError[CURL_ERROR_SIZE] = {};
};

struct TResponseHead {
    AnsiString StatusText;
    std::vector<std::pair<AnsiString, AnsiString>> Headers;
};

// Each answer of a redirect chain starts with its status line; the last one is kept.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* target) {
    auto* head = static_cast<TResponseHead*>(target);
    AnsiString line = Trim(AnsiString(data, size * count));
    // "HTTP/1.1 404 Not Found" has its blanks at 8 and 12, leaving "Not Found"; "HTTP/2 200" has
    // no second blank and gives an empty text. Clearing the headers drops those of the preceding
    // redirect answer.
    if (line.starts_with("HTTP/")) {
        head->Headers.clear();
        size_t code = line.find(' ');
        size_t reason = code == AnsiString::npos ? code : line.find(' ', code + 1);
        head->StatusText = reason == AnsiString::npos ? AnsiString() : line.substr(reason + 1);
    } else if (size_t colon = line.find(':'); colon != AnsiString::npos) {
        head->Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return size * count;
}

// Picks the code page for decoding a body from its Content-Type value. A missing or unlisted
// charset counts as UTF-8.
unsigned CharsetCodePage(const AnsiString& contentType) {
    static const struct {
        const char* Name;
        unsigned CodePage;
    } kCharsets[] = {{"gb2312", 936},  {"gbk", 936},       {"x-gbk", 936},        {"cp936", 936},
                     {"big5", 950},    {"x-big5", 950},    {"cp950", 950},        {"iso-8859-1", 1252},
                     {"latin1", 1252}, {"us-ascii", 1252}, {"windows-1252", 1252}};
    AnsiString type = LowerCase(contentType);
    size_t at = type.find("charset=");
    if (at == AnsiString::npos) return CP_UTF8;
    // In "text/html; charset=gbk" the match is at 11 and the name starts at 19. Without a later
    // ';' the length computed from npos is huge and substr cuts it at the end of the text; with
    // one, the length ends just before it.
    AnsiString charset = type.substr(at + 8, type.find(';', at) - at - 8);
    std::erase_if(charset, [](char c) { return c == '"' || c == '\''; });
    charset = Trim(charset);
    for (const auto& known : kCharsets)
        if (charset == known.Name) return known.CodePage;
    return CP_UTF8;
}

// Carries the errno of a failed write out of the callback, whose return value can only tell
// libcurl that it failed.
struct TFileSink {
    int Fd;
    int Error = 0;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<TFileSink*>(target);
    size_t total = size * count;
    // write may take only part of the data or be interrupted by a signal, so the loop goes on from
    // what has been written.
    for (size_t done = 0; done < total;) {
        ssize_t n = write(sink->Fd, data + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink->Error = errno;
            return 0;
        }
        done += n;
    }
    return total;
}

AnsiString SystemError(const AnsiString& what, const AnsiString& path, int error) {
    return what + " \"" + path + "\": " + std::strerror(error);
}

// A new file beside path, named so that no other download picks the same one.
int CreateTemporary(const AnsiString& path, AnsiString& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".part" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        // O_EXCL makes open fail on an existing name, so another file is never overwritten; only
        // that failure leads to a new try with the next counter value.
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    int error = errno;
    // An empty name tells the caller's cleanup that there is no file to delete.
    temporary.clear();
    throw EHttpError(SystemError("Cannot create a file beside", path, error));
}

} // namespace

TXMLHTTPRequest::TXMLHTTPRequest() = default;
TXMLHTTPRequest::~TXMLHTTPRequest() = default;

// Both arguments are checked before any member changes, so a refused call leaves the previous
// request as it was. The method is stored in upper case because Send compares it with "GET",
// "HEAD" and "POST".
void TXMLHTTPRequest::Open(const AnsiString& method, const AnsiString& url, bool async) {
    if (!IsToken(method)) throw EHttpError("Invalid HTTP method \"" + method + "\"");
    FUrl = CheckedUrl(url);
    FMethod = UpperCase(method);
    FRequestHeaders.clear();
    FStatus = 0;
    FStatusText.clear();
    FResponseHeaders.clear();
    FResponseBody.clear();
}

void TXMLHTTPRequest::SetRequestHeader(const AnsiString& name, const AnsiString& value) {
    if (FUrl.empty()) throw EHttpError("The request is not open");
    // A line break in the value would end the header and let the rest pass as further header
    // lines.
    if (!IsToken(name) || value.find_first_of("\r\n") != AnsiString::npos)
        throw EHttpError("Invalid HTTP header \"" + name + "\"");
    FRequestHeaders.push_back(name + ": " + value);
}

// Blocks until the answer is complete. An HTTP error status such as 404 is a normal result; only a
// failed transfer raises, leaving status 0 and an empty response. Address and request headers are
// kept, so the request can be sent again.
void TXMLHTTPRequest::Send(const std::string& body) {
    if (FUrl.empty()) throw EHttpError("The request is not open");
    FStatus = 0;
    FStatusText.clear();
    FResponseHeaders.clear();
    FResponseBody.clear();

    TTransfer transfer(FUrl, FTimeouts, FMaxRedirects);
    CURL* curl = transfer.Handle();
    std::vector<AnsiString> lines = FRequestHeaders;
    // An empty "Expect:" keeps libcurl from waiting for a 100 Continue before a larger body.
    lines.push_back("Expect:");
    std::unique_ptr<curl_slist, TSlistFree> headers;
    for (const AnsiString& line : lines) {
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended) throw std::bad_alloc();
        // Appending to a non-empty list returns the same head, so ownership is given up first;
        // reset would otherwise free the list it is about to hold. If appending fails, the old
        // list is still owned and gets freed.
        headers.release();
        headers.reset(appended);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    if (FMethod == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (FMethod == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        // Replaces only the verb: a DELETE without a body travels like a GET, one with a body like
        // a POST. A body given for GET or HEAD is not sent.
        if (FMethod != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, FMethod.c_str());
        if (FMethod == "POST" || !body.empty()) {
            // The explicit size lets the body contain zero bytes. libcurl does not copy the data,
            // so body must stay unchanged until Perform returns.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        }
    }

    TResponseHead head;
    std::string received;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    transfer.Perform();

    FStatus = static_cast<int>(transfer.ResponseCode());
    FStatusText = std::move(head.StatusText);
    FResponseHeaders = std::move(head.Headers);
    FResponseBody = std::move(received);
}

WideString TXMLHTTPRequest::ResponseText() const {
    std::string_view body = FResponseBody;
    unsigned codePage = CharsetCodePage(GetResponseHeader("Content-Type"));
    // A UTF-8 byte order mark is dropped so that it does not become the first character of the
    // text.
    if (codePage == CP_UTF8 && body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    return MultiByteToWideChar(codePage, body);
}

// Names compare without regard to case; the first of several equal headers wins, and a missing one
// gives an empty string.
AnsiString TXMLHTTPRequest::GetResponseHeader(const AnsiString& name) const {
    AnsiString wanted = LowerCase(name);
    for (const auto& [key, value] : FResponseHeaders)
        if (LowerCase(key) == wanted) return value;
    return AnsiString();
}

bool HttpDownloadToFile(const AnsiString& url, const AnsiString& path, AnsiString& errorText,
                        const THttpTimeouts& timeouts) {
    errorText.clear();
    AnsiString temporary;
    int fd = -1;
    try {
        TTransfer transfer(CheckedUrl(url), timeouts, 10);
        // Created only once the address has been accepted and the transfer set up, and beside path
        // so that the final rename stays within one directory.
        fd = CreateTemporary(path, temporary);
        TFileSink sink{fd};
        CURL* curl = transfer.Handle();
        // Makes a status of 400 or more fail the transfer, so an error page is not saved as the
        // file.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        try {
            transfer.Perform();
        } catch (const EHttpError&) {
            // The system's reason, such as a full disk, says more than libcurl's general write
            // error.
            if (sink.Error) throw EHttpError(SystemError("Cannot write", temporary, sink.Error));
            throw;
        }
        // Catches what the option above lets through, for example a 304 or a redirect status
        // without a target.
        if (long code = transfer.ResponseCode(); code < 200 || code > 299)
            throw EHttpError("The server answered with status " + std::to_string(code));
        // The data must be on disk before the rename makes it visible under path. fd becomes -1 as
        // close is called, so the handler below does not close it twice; after a failed fsync it
        // is still set and is closed there.
        if (fsync(fd) != 0 || close(std::exchange(fd, -1)) != 0)
            throw EHttpError(SystemError("Cannot write", temporary, errno));
        // rename replaces an existing file in one step: until then path keeps its old content.
        if (rename(temporary.c_str(), path.c_str()) != 0)
            throw EHttpError(SystemError("Cannot replace", path, errno));
        return true;
    } catch (const EHttpError& e) {
        if (fd >= 0) close(fd);
        if (!temporary.empty()) unlink(temporary.c_str());
        errorText = e.Message();
        return false;
    }
}
