// Wscall.dll loaded by file name: what it sends, the answer file it leaves, and the failures that
// leave no file and a reason in its log.
#include <gtest/gtest.h>

#include <filesystem>

#include "suite/libs/wscall/Wscall.h"
#include "tests/platform/net/TinyHttpServer.h"
#include "tests/ScratchTest.h"
#include "tests/suite/libs/Library.h"

namespace {
using TWscallFx = decltype(WscallFx);

class WscallTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        ASSERT_TRUE(Library.Loaded());
        Call = Library.Export<TWscallFx>("WscallFx");
        ASSERT_NE(Call, nullptr);
        AnswerFile = (Folder / "~Norva_answer.tmp").string();
    }
    void TearDown() override {
        unsetenv("WSCALL_TIMEOUT_MS");
        TScratchTest::TearDown();
    }
    void Fx(const std::string& address, const std::string& method = "PORTAL.getAllUser",
            const std::string& request = "<Request/>") {
        Call(address.c_str(), method.c_str(), request.c_str(), AnswerFile.c_str());
    }
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder))
            if (entry.path().extension() != ".reg") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Log() const { return ReadFile(Folder / "Wscall.log"); }

    TLibrary Library{"Wscall.dll"};
    TWscallFx* Call = nullptr;
    std::string AnswerFile;
};

TEST_F(WscallTest, PostsTheRequestNamingTheMethodInTheQueryAndAHeader) {
    TTinyHttpServer server([](const THttpRequestSeen&, TTinyHttpServer::TConnection& c) {
        c.Send(TTinyHttpServer::Answer(200, "OK", "<A/>", "Content-Type: text/xml; charset=utf-8\r\n"));
    });
    // The request arrives in the ANSI code page (GB2312) and goes out as UTF-8.
    Fx(server.Url("/ws"), "PORTAL.getAllUser",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R n=\"\xD6\xD0\"/>");
    Fx(server.Url("/ws?org=a b"), "Get Users");
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Method, "POST");
    EXPECT_EQ(seen[0].Target, "/ws?method=PORTAL.getAllUser");
    EXPECT_NE(seen[0].Head.find("SOAPAction: \"PORTAL.getAllUser\""), std::string::npos) << seen[0].Head;
    EXPECT_NE(seen[0].Head.find("Content-Type: text/xml; charset=utf-8"), std::string::npos);
    EXPECT_EQ(seen[0].Body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R n=\"\xE4\xB8\xAD\"/>");
    EXPECT_EQ(seen[1].Target, "/ws?org=a%20b&method=Get%20Users");
}

struct TAnswerCase {
    const char* Name;
    std::string Headers;
    std::string Body;
    std::string File; // in the ANSI code page, GB2312 here
};

class WscallAnswerTest : public WscallTest, public ::testing::WithParamInterface<TAnswerCase> {};

TEST_P(WscallAnswerTest, WritesTheWholeAnswerInTheAnsiCodePage) {
    TTinyHttpServer server([](const THttpRequestSeen&, TTinyHttpServer::TConnection& c) {
        c.Send(TTinyHttpServer::Answer(200, "OK", GetParam().Body, GetParam().Headers));
    });
    Fx(server.Url("/"));
    EXPECT_EQ(ReadFile(AnswerFile), GetParam().File);
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"~Norva_answer.tmp"});
}

const std::string kBig = std::string(300000, 'x');
INSTANTIATE_TEST_SUITE_P(
    Encodings, WscallAnswerTest,
    ::testing::Values(
        TAnswerCase{"Utf8Charset", "Content-Type: text/xml; charset=UTF-8\r\n", "<a>\xE4\xB8\xAD</a>\r\n<b/>",
                    "<a>\xD6\xD0</a>\r\n<b/>"},
        TAnswerCase{"GbCharset", "Content-Type: text/xml; charset=GB2312\r\n", "<a>\xD6\xD0</a>",
                    "<a>\xD6\xD0</a>"},
        TAnswerCase{"GbDeclarationOnly", "Content-Type: text/xml\r\n",
                    "<?xml version='1.0' encoding='gb2312'?><a>\xD6\xD0</a>",
                    "<?xml version='1.0' encoding='gb2312'?><a>\xD6\xD0</a>"},
        TAnswerCase{"Utf8WithoutAnyCharset", "", "\xEF\xBB\xBF<a>\xE4\xB8\xAD</a>", "<a>\xD6\xD0</a>"},
        TAnswerCase{"Big5Declaration", "", "<?xml version=\"1.0\" encoding=\"Big5\"?><a>\xA4\xA4</a>",
                    "<?xml version=\"1.0\" encoding=\"Big5\"?><a>\xD6\xD0</a>"},
        TAnswerCase{"Empty", "", "", ""},
        TAnswerCase{"Large", "Content-Type: text/plain; charset=utf-8\r\n", kBig, kBig}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WscallTest, FailuresLeaveTheAnswerFileAsItWasAndTheReasonInTheLog) {
    TTinyHttpServer server([](const THttpRequestSeen& seen, TTinyHttpServer::TConnection& c) {
        if (seen.Target.rfind("/slow", 0) == 0)
            c.Pause(20000); // until the caller gives up
        else if (seen.Target.rfind("/truncated", 0) == 0)
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n<Response><Sta");
        else
            c.Send(TTinyHttpServer::Answer(500, "Internal Server Error", "<Fault/>"));
    });
    struct TFailure {
        std::string Address, Reason;
    } failures[] = {
        {server.Url("/broken"), "HTTP status 500"},
        {server.Url("/slow"), "timed out"},
        {server.Url("/truncated"), "transfer closed"},
        {"http://127.0.0.1:" + std::to_string(TTinyHttpServer::UnusedPort()) + "/", "POST http://127.0.0.1:"},
        {"ftp://127.0.0.1/", "ftp"},
        {"not an address", "not an address"},
    };
    WriteFile(AnswerFile, "earlier");
    for (const auto& failure : failures) {
        // A short time-out only where the service never answers.
        if (failure.Address.find("/slow") != std::string::npos)
            setenv("WSCALL_TIMEOUT_MS", "300", 1);
        else
            unsetenv("WSCALL_TIMEOUT_MS");
        Fx(failure.Address);
        EXPECT_EQ(ReadFile(AnswerFile), "earlier") << failure.Address;
        EXPECT_NE(Log().find(failure.Reason), std::string::npos) << failure.Address << "\n" << Log();
    }
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"Wscall.log", "~Norva_answer.tmp"}));
    int lines = 0;
    for (char c : Log())
        lines += c == '\n';
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(Log().rfind("[", 0), 0u);
}

TEST_F(WscallTest, TheLogNeverShowsAPasswordOfTheAddress) {
    Fx("http://portal:s3cret@127.0.0.1:" + std::to_string(TTinyHttpServer::UnusedPort()) + "/ws");
    EXPECT_EQ(Log().find("s3cret"), std::string::npos) << Log();
    EXPECT_NE(Log().find("http://127.0.0.1:"), std::string::npos) << Log();
    EXPECT_FALSE(std::filesystem::exists(AnswerFile));
}

TEST_F(WscallTest, ALinkInTheLogsPlaceIsNotFollowed) {
    WriteFile(Folder / "victim.txt", "mine");
    std::filesystem::create_symlink(Folder / "victim.txt", Folder / "Wscall.log");
    Fx("ftp://127.0.0.1/");
    EXPECT_EQ(ReadFile(Folder / "victim.txt"), "mine");
    EXPECT_FALSE(std::filesystem::exists(AnswerFile));
}

TEST_F(WscallTest, MissingTextsDoNothing) {
    Call(nullptr, nullptr, nullptr, nullptr);
    Call("http://127.0.0.1:1/", "m", "r", "");
    Call(nullptr, nullptr, nullptr, AnswerFile.c_str());
    EXPECT_FALSE(std::filesystem::exists(AnswerFile));
    EXPECT_NE(Log().find("Invalid address"), std::string::npos) << Log();
}
} // namespace
