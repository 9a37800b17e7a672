#pragma once
// HTTP over libcurl: a request object shaped after MSXML's XMLHTTP, and a download helper.
//
// Only http and https are spoken, redirects included; certificates are verified. An address goes out byte
// for byte as given (the caller's code page; nothing is URL-encoded) except that blanks and control
// characters are percent-encoded. Transfers block, one call at a time per object.
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"

KR_EXCEPTION(EHttpError, Exception)

struct THttpTimeouts {
    long ConnectMs = 10000; // to establish a connection
    long TotalMs = 60000;   // for the whole transfer, redirects included
};

class TXMLHTTPRequest : public TObject {
    KR_CLASS(TXMLHTTPRequest, TObject)
public:
    TXMLHTTPRequest();
    ~TXMLHTTPRequest() override;

    // Raises EHttpError for a method that is not an HTTP token, an address that does not parse or a
    // scheme other than http and https. An asynchronous request is carried out inside Send all the same.
    void Open(const AnsiString& method, const AnsiString& url, bool async = false);
    // Raises EHttpError for a name that is not a token or a value holding a line break.
    void SetRequestHeader(const AnsiString& name, const AnsiString& value);
    // Sends body (bytes, as given; ignored for GET and HEAD) and waits for the answer. Raises EHttpError
    // with libcurl's message when no answer came: refused, timed out, too many redirects... An HTTP error
    // status is an answer, not an error.
    void Send(const std::string& body = std::string());

    // 0 until an answer came.
    int Status() const { return FStatus; }
    const AnsiString& StatusText() const { return FStatusText; }
    // The body decoded by the charset of its Content-Type (UTF-8, GB2312/GBK, Big5, ISO-8859-1/Windows-1252);
    // without a charset, or with one not known here, as UTF-8, as MSXML does. A UTF-8 byte-order mark is
    // dropped.
    WideString ResponseText() const;
    const std::string& ResponseBody() const { return FResponseBody; }
    // The header of the final answer (after redirects), compared without regard to case; empty when absent.
    AnsiString GetResponseHeader(const AnsiString& name) const;

    const THttpTimeouts& Timeouts() const { return FTimeouts; }
    void SetTimeouts(const THttpTimeouts& timeouts) { FTimeouts = timeouts; }
    int MaxRedirects() const { return FMaxRedirects; }
    void SetMaxRedirects(int count) { FMaxRedirects = count; }

private:
    AnsiString FMethod;
    AnsiString FUrl;
    std::vector<AnsiString> FRequestHeaders; // "Name: value"
    THttpTimeouts FTimeouts;
    int FMaxRedirects = 10;
    int FStatus = 0;
    AnsiString FStatusText;
    std::vector<std::pair<AnsiString, AnsiString>> FResponseHeaders;
    std::string FResponseBody;
};

// Fetches url (http or https) into path: the answer goes to a temporary file beside path, which replaces
// path only when the whole answer came with a 2xx status. On failure returns false with a message in
// errorText and leaves path as it was.
bool HttpDownloadToFile(const AnsiString& url, const AnsiString& path, AnsiString& errorText,
                        const THttpTimeouts& timeouts = THttpTimeouts());
