/*
 * Exercises TXMLHTTPRequest and HttpDownloadToFile over real sockets on 127.0.0.1. A test that
 * needs answers starts its own TTinyHttpServer, whose handler (Routes or a lambda) runs on the
 * server's thread while the test thread blocks in the client call. Checks then go two ways: what
 * the client reports, and what server.Requests() recorded as having arrived. The Download tests
 * also look at the folder on disk, so that a leftover or half-written file shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/net/Http.h"
#include "tests/platform/net/TinyHttpServer.h"

namespace {

using TConnection = TTinyHttpServer::TConnection;
namespace fs = std::filesystem;

// Serves a few fixed places; everything else is 404.
void Routes(const THttpRequestSeen& request, TConnection& connection) {
    // The whole target is compared, query included, so "/ok?x=1" would get the 404 answer.
    const std::string& target = request.Target;
    if (target == "/ok") {
        connection.Send(TTinyHttpServer::Answer(200, "OK", "fresh content"));
    } else if (target == "/moved") {
        connection.Send(TTinyHttpServer::Answer(302, "Found", "", "Location: /ok\r\n"));
    } else if (target == "/loop") {
        // Redirects to itself, so only the client's own redirect limit can end the exchange.
        connection.Send(TTinyHttpServer::Answer(302, "Found", "", "Location: /loop\r\n"));
    } else if (target == "/to-file") {
        connection.Send(TTinyHttpServer::Answer(302, "Found", "", "Location: file:///etc/passwd\r\n"));
    } else if (target == "/slow") {
        // Far longer than the time-outs the tests set (200 and 300 ms). Pause returns early once
        // the client hangs up, so no test waits the full ten seconds.
        connection.Pause(10000);
        connection.Send(TTinyHttpServer::Answer(200, "OK", "late"));
    } else if (target == "/half") {
        // Promises more than it sends, then hangs up.
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" +
                        std::string(50000, 'h'));
    } else {
        connection.Send(TTinyHttpServer::Answer(404, "Not Found", "no such page"));
    }
}

// Reads in binary so the bytes compare exactly. A file that cannot be opened gives "", the same as
// an empty one.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator returns entries in no fixed order; sorting makes the result comparable
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Turns the exception into its text so that a test can search it. When Send succeeds the result is
// "(no error)", which holds none of the searched texts, so those checks fail as they should.
// Exceptions of other types pass through.
AnsiString SendFailure(TXMLHTTPRequest& request) {
    try {
        request.Send();
    } catch (const EHttpError& e) {
        return e.Message();
    }
    return "(no error)";
}

// ---- Request

TEST(Request, GetGivesStatusHeadersAndBody) {
    TTinyHttpServer server([](const THttpRequestSeen&, TConnection& c) {
        c.Send(TTinyHttpServer::Answer(200, "OK", "hello", "Content-Type: text/plain\r\nX-Answer: 42\r\n"));
    });
    TXMLHTTPRequest request;
    request.Open("GET", server.Url("/Server/ReportView.aspx?UserID=U&IsPageBreak='N'"));
    request.SetRequestHeader("X-Test", "yes");
    request.Send();
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.StatusText(), "OK");
    EXPECT_EQ(request.ResponseBody(), "hello");
    EXPECT_EQ(request.ResponseText(), u"hello");
    // Header names are looked up without regard to case, and a header that is absent gives an
    // empty string rather than an exception.
    EXPECT_EQ(request.GetResponseHeader("x-answer"), "42");
    EXPECT_EQ(request.GetResponseHeader("X-Missing"), "");

    // The server records a request before it calls the handler, so the entry is there by the time
    // Send has returned.
    std::vector<THttpRequestSeen> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "GET");
    EXPECT_EQ(seen[0].Target, "/Server/ReportView.aspx?UserID=U&IsPageBreak='N'");
    // The leading line break proves that the header starts a line of its own.
    EXPECT_NE(seen[0].Head.find("\r\nX-Test: yes"), std::string::npos);
}

TEST(Request, AnErrorStatusIsAnAnswer) {
    TTinyHttpServer server(Routes);
    TXMLHTTPRequest request;
    request.Open("get", server.Url("/nowhere"));
    // Only a failed exchange raises; a complete answer with an error status is read through Status
    // and the body. The lower-case "get" must also reach the server as "GET".
    ASSERT_NO_THROW(request.Send());
    EXPECT_EQ(request.Status(), 404);
    EXPECT_EQ(request.StatusText(), "Not Found");
    EXPECT_EQ(request.ResponseBody(), "no such page");
    EXPECT_EQ(server.Requests().at(0).Method, "GET");
}

TEST(Request, PostSendsTheBodyAsGiven) {
    TTinyHttpServer server(Routes);
    TXMLHTTPRequest request;
    request.Open("POST", server.Url("/ok"));
    request.SetRequestHeader("Content-Type", "text/xml; charset=gb2312");
    // The body must arrive byte for byte, whatever charset the header names. It is over 2000 bytes
    // because some HTTP clients announce a larger body with an Expect header and wait for an
    // interim answer, which this server never sends.
    const std::string body = "<r>中文</r>" + std::string(2000, ' ');
    request.Send(body);
    EXPECT_EQ(request.Status(), 200);
    THttpRequestSeen seen = server.Requests().at(0);
    EXPECT_EQ(seen.Method, "POST");
    EXPECT_EQ(seen.Body, body);
    EXPECT_NE(seen.Head.find("Content-Type: text/xml; charset=gb2312"), std::string::npos);
    EXPECT_EQ(seen.Head.find("Expect:"), std::string::npos);
}

TEST(Request, AddressBytesGoOutAsGivenWithBlanksEncoded) {
    TTinyHttpServer server(Routes);
    TXMLHTTPRequest request;
    // Only the space and the tab are encoded, as %20 and %09; the Chinese bytes, quotes and
    // ampersand stay. The server cuts the target at the next space, so an unencoded one would
    // leave just "/a". The 404 answer does not matter here.
    request.Open("GET", server.Url("/a b?Name=张三\t&x='N'"));
    request.Send();
    EXPECT_EQ(server.Requests().at(0).Target, "/a%20b?Name=张三%09&x='N'");
}

// The cases cover a quoted charset name, a parameter after the charset, a byte order mark that is
// dropped from the text, and a missing or unknown charset, where the bytes are read as UTF-8.
// ResponseBody keeps the raw bytes in each case, the mark included.
TEST(Request, ResponseTextFollowsTheCharset) {
    const struct {
        const char* ContentType;
        std::string Body;
        WideString Text;
    } cases[] = {
        {"text/plain; charset=gb2312", "\xD6\xD0\xCE\xC4", u"中文"},
        {"text/xml; charset=\"GBK\"", "\xD6\xD0\x81\x40", u"中丂"},
        {"text/html; charset=big5", "\xA4\xA4\xA4\xE5", u"中文"},
        {"text/plain; charset=UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", u"中文"},
        {"text/plain", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87", u"中文"},
        {"text/plain; charset=iso-8859-1; format=flowed", "caf\xE9", u"café"},
        {"text/plain; charset=x-unknown", "\xE4\xB8\xAD", u"中"},
    };
    for (const auto& c : cases) {
        // The handler refers to the loop's case. That holds because the server is destroyed, and
        // its thread joined, before the loop moves on.
        TTinyHttpServer server([&](const THttpRequestSeen&, TConnection& connection) {
            connection.Send(TTinyHttpServer::Answer(200, "OK", c.Body,
                                                    "Content-Type: " + std::string(c.ContentType) + "\r\n"));
        });
        TXMLHTTPRequest request;
        request.Open("GET", server.Url("/"));
        request.Send();
        EXPECT_EQ(request.ResponseText(), c.Text) << c.ContentType;
        EXPECT_EQ(request.ResponseBody(), c.Body) << c.ContentType;
    }
}

TEST(Request, RedirectsAreFollowedWithinTheLimit) {
    TTinyHttpServer server(Routes);
    TXMLHTTPRequest request;
    request.Open("GET", server.Url("/moved"));
    request.Send();
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.StatusText(), "OK");
    EXPECT_EQ(request.ResponseBody(), "fresh content");
    // Two requests arrive: /moved, then /ok.
    EXPECT_EQ(server.Requests().size(), 2u);

    // A limit of 3 allows the first request plus three redirects, so /loop is fetched four times
    // before the failure. Afterwards Status is 0, not the last 302 nor the 200 of the previous
    // use.
    request.SetMaxRedirects(3);
    request.Open("GET", server.Url("/loop"));
    EXPECT_NE(SendFailure(request).find("Maximum (3) redirects followed"), AnsiString::npos);
    EXPECT_EQ(request.Status(), 0);
    EXPECT_EQ(server.Requests().size(), 2u + 4u);

    // With a limit of 0 the first redirect already counts as a failure; the 302 is not handed back
    // as an answer.
    request.SetMaxRedirects(0);
    request.Open("GET", server.Url("/moved"));
    EXPECT_NE(SendFailure(request), "(no error)");
}

TEST(Request, ARedirectToAnotherSchemeIsRefused) {
    TTinyHttpServer server(Routes);
    TXMLHTTPRequest request;
    request.Open("GET", server.Url("/to-file"));
    EXPECT_NE(SendFailure(request).find("not supported"), AnsiString::npos);
    // Nothing of the local file may end up in the response.
    EXPECT_EQ(request.ResponseBody(), "");
}

TEST(Request, ASlowServerHitsTheTimeOut) {
    TTinyHttpServer server(Routes);
    TXMLHTTPRequest request;
    // The defaults are ten seconds to connect and sixty in total.
    EXPECT_EQ(request.Timeouts().ConnectMs, 10000);
    EXPECT_EQ(request.Timeouts().TotalMs, 60000);
    request.SetTimeouts({1000, 200});
    request.Open("GET", server.Url("/slow"));
    EXPECT_NE(SendFailure(request).find("timed out"), AnsiString::npos);
    EXPECT_EQ(request.Status(), 0);
}

TEST(Request, ARefusedConnectionRaises) {
    TXMLHTTPRequest request;
    // The port is bound but not listening, so the connection is refused at once and no time-out is
    // involved.
    request.Open("GET", "http://127.0.0.1:" + std::to_string(TTinyHttpServer::UnusedPort()) + "/");
    EXPECT_NE(SendFailure(request).find("Couldn't connect to server"), AnsiString::npos);
    EXPECT_EQ(request.Status(), 0);
}

TEST(Request, BadUseRaises) {
    const AnsiString good = "http://127.0.0.1:1/";
    // Addresses fail for a foreign scheme, no scheme, a malformed host or being empty; methods
    // fail for being empty or holding a blank or a line break. A line break let through would add
    // a header line of its own to the request.
    const std::pair<AnsiString, AnsiString> opens[] = {
        {"GET", "ftp://127.0.0.1/x"},
        {"GET", "file:///etc/passwd"},
        {"GET", "127.0.0.1/x"},
        {"GET", "http://[bad"},
        {"GET", ""},
        {"GET\r\nX-Injected: 1", good},
        {"", good},
        {"GE T", good},
    };
    for (const auto& [method, url] : opens) {
        TXMLHTTPRequest request;
        EXPECT_THROW(request.Open(method, url), EHttpError) << method << " " << url;
    }
    TXMLHTTPRequest request;
    // Open has to come first: both Send and SetRequestHeader raise on a fresh object.
    EXPECT_THROW(request.Send(), EHttpError);
    EXPECT_THROW(request.SetRequestHeader("X-A", "1"), EHttpError);
    request.Open("GET", good);
    EXPECT_THROW(request.SetRequestHeader("X-A", "1\r\nX-Injected: 1"), EHttpError);
    EXPECT_THROW(request.SetRequestHeader("Bad Name", "1"), EHttpError);
    EXPECT_THROW(request.SetRequestHeader("", "1"), EHttpError);
}

// ---- Download

class Download : public testing::Test {
protected:
    // Runs before each Download test, so each starts with one file holding "old content". The
    // folder is relative to the working directory and is wiped first. The unnamed stream closes at
    // the end of its statement, which puts the bytes on disk before the test body runs.
    void SetUp() override {
        fs::remove_all(FFolder);
        fs::create_directory(FFolder);
        std::ofstream(FTarget, std::ios::binary) << "old content";
    }
    // Must stay above FTarget, which is built from it; members are initialised in the order they
    // are declared.
    const fs::path FFolder = "downloads";
    const fs::path FTarget = FFolder / "library.zip";
};

TEST_F(Download, ReplacesTheFileWhenTheWholeAnswerCame) {
    TTinyHttpServer server(Routes);
    for (const char* place : {"/ok", "/moved"}) {
        // A success has to clear an earlier error text.
        AnsiString error = "stale";
        EXPECT_TRUE(HttpDownloadToFile(server.Url(place), FTarget.string(), error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(ReadBytes(FTarget), "fresh content");
        EXPECT_EQ(FilesIn(FFolder), std::vector<std::string>{"library.zip"});
    }
    // The target need not exist beforehand.
    fs::remove(FTarget);
    AnsiString error;
    EXPECT_TRUE(HttpDownloadToFile(server.Url("/ok"), FTarget.string(), error)) << error;
    EXPECT_EQ(ReadBytes(FTarget), "fresh content");
}

TEST_F(Download, AFailureLeavesTheFileAsItWas) {
    TTinyHttpServer server(Routes);
    // Each text is a fragment expected in the error. For /half the server promises 100000 bytes
    // and sends 50000, which leaves 50000 remaining.
    const struct {
        std::string Url;
        const char* Error;
    } cases[] = {
        {server.Url("/missing"), "404"},
        {server.Url("/half"), "transfer closed with 50000 bytes remaining"},
        {server.Url("/slow"), "timed out"},
        {server.Url("/loop"), "redirects followed"},
        {"http://127.0.0.1:" + std::to_string(TTinyHttpServer::UnusedPort()) + "/", "Couldn't connect"},
        {"ftp://127.0.0.1/library.zip", "Unsupported protocol"},
    };
    for (const auto& c : cases) {
        AnsiString error;
        EXPECT_FALSE(HttpDownloadToFile(c.Url, FTarget.string(), error, {1000, 300})) << c.Url;
        EXPECT_NE(error.find(c.Error), AnsiString::npos) << c.Url << ": " << error;
        // A failure part way, as with /half, must neither touch the old file nor leave a second
        // one beside it.
        EXPECT_EQ(ReadBytes(FTarget), "old content") << c.Url;
        EXPECT_EQ(FilesIn(FFolder), std::vector<std::string>{"library.zip"}) << c.Url;
    }
}

TEST_F(Download, AFailedTransferCreatesNoFile) {
    TTinyHttpServer server(Routes);
    fs::remove(FTarget);
    AnsiString error;
    EXPECT_FALSE(HttpDownloadToFile(server.Url("/half"), FTarget.string(), error));
    EXPECT_TRUE(FilesIn(FFolder).empty());
    // A missing folder is reported, not created.
    EXPECT_FALSE(
        HttpDownloadToFile(server.Url("/ok"), (FFolder / "no-such-folder" / "x.zip").string(), error));
    EXPECT_NE(error.find("Cannot create a file beside"), AnsiString::npos) << error;
}

} // namespace
