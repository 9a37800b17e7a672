// The web-service call through Wscall.dll and the XML routines of the recipient dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "jobs/WebService.h"
#include "platform/win/System.h"
#include "runtime/Common.h"
#include "runtime/Common90.h"
#include "tests/framework/FrameworkTest.h"
#include "tests/jobs/PortalProcess.h"
#include "tests/platform/net/TinyHttpServer.h"

namespace {
// The entity's replacement text is itself parsed when it is used: &amp; becomes an ampersand and
// the rest is plain text, so a reference to stdd reads as the literal characters &stdd; again.
const AnsiString kDocType = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";
const AnsiString kGbDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

// Name becomes the suffix of the generated test's name, so it may hold only letters, digits and
// underscores.
struct TNormalCase {
    const char* Name;
    AnsiString Answer, Expected;
};

class NormaliseTest : public ::testing::TestWithParam<TNormalCase> {};

TEST_P(NormaliseTest, AddsWhatTheHeadLacks) {
    EXPECT_EQ(NormaliseWebAnswer(GetParam().Answer), GetParam().Expected);
}

// Puts the DOCTYPE at offset 141, after the 21 characters of the declaration, which is beyond the
// part of the answer that is searched for one.
const AnsiString kPadding(120, ' ');
// The encoding goes inside an existing declaration and the DOCTYPE straight after it, before any
// line break that follows. Each is added only when the head lacks it, so DocTypePastTheHead ends
// up with two DOCTYPEs. An encoding that is already there is kept, even when it is not GB2312.
INSTANTIATE_TEST_SUITE_P(
    Answers, NormaliseTest,
    ::testing::Values(
        TNormalCase{"VersionOnly", "<?xml version=\"1.0\"?><a/>",
                    "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + kDocType + "<a/>"},
        TNormalCase{"NoDeclaration", "<a/>", kGbDeclaration + kDocType + "<a/>"},
        TNormalCase{"DocTypeAndEncodingAnyCase", "<?XML version=\"1.0\" ENCODING=\"UTF-8\"?><!doctype a><a/>",
                    "<?XML version=\"1.0\" ENCODING=\"UTF-8\"?><!doctype a><a/>"},
        TNormalCase{"EncodingWithoutDocType", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kDocType + "\r\n<a/>"},
        TNormalCase{"DocTypeWithoutDeclaration", "<!DOCTYPE a><a/>", kGbDeclaration + "<!DOCTYPE a><a/>"},
        TNormalCase{"LeadingLineBreaksAreNotTheHead", "\r\n\r\n  <?xml version=\"1.0\"?><a/>",
                    "\r\n\r\n  <?xml version=\"1.0\" encoding=\"GB2312\"?>" + kDocType + "<a/>"},
        TNormalCase{"DocTypePastTheHead", "<?xml version=\"1.0\"?>" + kPadding + "<!DOCTYPE a><a/>",
                    "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + kDocType + kPadding + "<!DOCTYPE a><a/>"},
        TNormalCase{"Empty", "", kGbDeclaration + kDocType}),
    [](const auto& info) { return std::string(info.param.Name); });

// Checks the entity both in element text and in an attribute value, since the parser expands the
// two separately.
TEST(LoadWebAnswer, TheEntityStddStandsForItsOwnReference) {
    TXMLDocument doc = LoadWebAnswer("<?xml version=\"1.0\"?><a b=\"1&stdd;2\">x&stdd;y</a>");
    ASSERT_TRUE(doc.DocumentElement()) << doc.ParseError().ReasonA();
    EXPECT_EQ(doc.DocumentElement().TextA(), "x&stdd;y");
    EXPECT_EQ(GetAttributeText(doc.DocumentElement(), "b"), "1&stdd;2");
    // Without the normalisation the reference is an undeclared entity.
    EXPECT_FALSE(LoadXmlText("<a>x&stdd;y</a>").DocumentElement());
}

// The name is held in GB bytes, which are not valid UTF-8, so a parser that believed this
// declaration could not read it.
TEST(LoadWebAnswer, ReadsGbTextWhateverTheDeclarationSays) {
    TXMLDocument doc = LoadWebAnswer("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"王小明\"/>");
    ASSERT_TRUE(doc.DocumentElement());
    EXPECT_EQ(GetAttributeText(doc.DocumentElement(), "n"), "王小明");
}

struct TBadAnswer {
    const char* Name;
    AnsiString Text;
};

class BadAnswerTest : public ::testing::TestWithParam<TBadAnswer> {};

// An answer that cannot be parsed raises nothing. It leaves a document without a root on which
// lookups still work: a single-node search gives an empty node and a list search gives length 0.
// Callers therefore have to test the node they get.
TEST_P(BadAnswerTest, LeavesTheDocumentEmpty) {
    TXMLDocument doc = LoadWebAnswer(GetParam().Text);
    EXPECT_FALSE(doc.DocumentElement()) << doc.Node().XmlA();
    EXPECT_FALSE(doc.SelectSingleNode(u"//Status[@code]"));
    EXPECT_EQ(doc.SelectNodes(u"//Record").Length(), 0);
}

// Entity a is 10 characters and each later one repeats the one before it ten times, so j would
// expand to 10 to the power of 10 characters. The reference stands in an attribute, so the parser
// meets it while loading and has to give up instead of building the text.
const AnsiString kLaughs =
    "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
    "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
    "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
    "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\"><!ENTITY j \"&i;&i;&i;&i;&i;&i;&i;&i;&i;&i;\">]>"
    "<Response><Status code=\"0\" Description=\"&j;\"/></Response>";

// HtmlPage fails because its br element is never closed. Truncated stops inside a tag, after a
// Status that already shows code 0, and that code must not be found.
INSTANTIATE_TEST_SUITE_P(Answers, BadAnswerTest,
                         ::testing::Values(TBadAnswer{"Empty", ""}, TBadAnswer{"Blank", "\r\n"},
                                           TBadAnswer{"Truncated",
                                                      "<?xml version=\"1.0\"?><Response><Status code=\"0\""},
                                           TBadAnswer{"NotXml", "Service Unavailable\r\n"},
                                           TBadAnswer{"HtmlPage", "<html><body><p>Error<br></body></html>"},
                                           TBadAnswer{"BillionLaughs", kLaughs}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LoadXmlText, NeverReadsAnExternalEntity) {
    // The process id keeps parallel runs of the test program from sharing the file.
    const auto secret = std::filesystem::temp_directory_path() / ("krv-secret-" + std::to_string(getpid()));
    WriteFile(secret, "SECRET");
    // The texts reach outside the document in different ways: a general entity used in the
    // content, a parameter entity used inside the DTD, and a DTD named by address.
    for (const AnsiString& text : std::vector<AnsiString>{
             "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret.string() + "\">]><a>&e;</a>",
             "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + secret.string() + "\"> %p;]><a/>",
             "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/a.dtd\"><a>&e;</a>"}) {
        TXMLDocument doc = LoadXmlText(text);
        // A non-fatal check, so a failing text neither hides the others nor skips the removal of
        // the file below.
        EXPECT_EQ(doc.Node().XmlA().find("SECRET"), AnsiString::npos) << text;
    }
    std::filesystem::remove(secret);
}

TEST(XmlRoutines, FindOrAddElementAndAttributes) {
    TXMLDocument doc = LoadXmlText("<Root><R1 ID=\"7\"/><G><R1 ID=\"8\"/></G></Root>");
    TXMLNode root = doc.DocumentElement();
    // The name is a path relative to the given node, so this finds the direct child with ID 7 and
    // not the R1 inside G, which needs the path G/R1.
    TXMLNode found = FindOrAddElement(root, "R1", false);
    ASSERT_TRUE(found);
    EXPECT_EQ(GetAttributeText(found, "ID"), "7");
    EXPECT_EQ(GetAttributeText(FindOrAddElement(root, "G/R1", true), "ID"), "8");
    // With false a miss gives an empty node and must leave the tree as it was; the child count on
    // the next line proves that nothing was added.
    EXPECT_FALSE(FindOrAddElement(root, "R2", false));
    EXPECT_EQ(root.ChildNodes().Length(), 2);
    TXMLNode added = FindOrAddElement(root, "R2", true);
    ASSERT_TRUE(added);
    EXPECT_EQ(root.LastChild(), added);
    EXPECT_EQ(FindOrAddElement(root, "R2", true), added); // found the second time

    // A missing attribute reads as an empty text, so the result does not tell it from one that is
    // present but empty.
    EXPECT_EQ(GetAttributeText(added, "Name"), "");
    SetAttributeText(added, "Name", "陈美玲");
    SetAttributeText(added, "ID", "9");
    SetAttributeText(added, "Name", "王小明"); // keeps its place
    EXPECT_EQ(GetAttributeText(added, "Name"), "王小明");
    EXPECT_EQ(root.XmlA(), "<Root><R1 ID=\"7\"/><G><R1 ID=\"8\"/></G><R2 Name=\"王小明\" ID=\"9\"/></Root>");
    // A name that is not a valid path raises even with adding allowed, so no element is made from
    // it.
    EXPECT_THROW(FindOrAddElement(root, "R[", true), EXmlError);

    TXMLDocument fresh = NewXmlDocument();
    EXPECT_FALSE(fresh.DocumentElement());
    // Given the document node itself, the routine creates the root element.
    EXPECT_TRUE(FindOrAddElement(fresh.Node(), "Root", true));
    EXPECT_EQ(fresh.DocumentElement().XmlA(), "<Root/>");
}

class WebServiceCallTest : public TFrameworkTest {
protected:
    void TearDown() override {
        // The variable belongs to the whole process, so the short limit set by one test would
        // otherwise apply to those that follow. TearDown also runs after a failed assertion.
        unsetenv("WSCALL_TIMEOUT_MS");
        TFrameworkTest::TearDown();
    }
    // The answer files of this test's process, in the temporary folder.
    static std::vector<std::string> AnswerFiles() {
        std::vector<std::string> names;
        // Looks for leftovers by the prefix alone; rfind with position 0 matches only at the start
        // of the name.
        for (const auto& entry : std::filesystem::directory_iterator(GetLongTempPath()))
            if (entry.path().filename().string().rfind("~Norva_", 0) == 0)
                names.push_back(entry.path().string());
        return names;
    }
    std::string UsersFile() {
        // The portal is given its users in UTF-8, so the Chinese name is converted from the ANSI
        // text of the source, while the other fields are plain ASCII. The first column is the
        // organisation that a request has to name.
        WriteFile(Folder / "users.tsv", "KRV\tP0001\t" + AnsiToUtf8("王小明") + "\nKRV\tP0002\tLinda\n");
        return (Folder / "users.tsv").string();
    }
};

TEST_F(WebServiceCallTest, TheAnswerFileIsNamedByTheTimeInTheLongTempFolder) {
    const AnsiString name = WebServiceAnswerFileName();
    EXPECT_EQ(name.rfind(GetLongTempPath() + "~Norva_", 0), 0u) << name;
    EXPECT_TRUE(std::regex_match(name.substr(GetLongTempPath().size()), std::regex("~Norva_[0-9]{17}\\.tmp")))
        << name;
    // 7 is the length of "~Norva_", so the date is the first 8 of the 17 digits.
    EXPECT_EQ(name.substr(GetLongTempPath().size() + 7, 8), FormatDateTime("yyyymmdd", Now()));
}

TEST_F(WebServiceCallTest, AsksThePortalAndReadsTheAnswerLineByLine) {
    // The portal answers in either encoding, yet the expected name is the same literal both times:
    // the call has to hand back ANSI text whatever came over the wire.
    for (const char* encoding : {"UTF-8", "GB2312"}) {
        TPortalProcess portal(UsersFile(), encoding);
        const AnsiString request =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Organization name=\"KRV\"/> "
            "   </Access>  <RequestContent/> </Request>";
        const AnsiString answer = WebServiceCall(portal.Address(), "PORTAL.getAllUser", request);
        // Stops here on an empty answer, because size() - 2 below would wrap around.
        ASSERT_FALSE(answer.empty()) << encoding;
        EXPECT_EQ(answer.substr(answer.size() - 2), "\r\n");
        TXMLDocument doc = LoadWebAnswer(answer);
        EXPECT_EQ(GetAttributeText(doc.SelectSingleNode(u"//Status[@code]"), "code"), "0") << answer;
        TXMLNodeList records = doc.SelectNodes(u"//Record");
        ASSERT_EQ(records.Length(), 2) << answer;
        EXPECT_EQ(GetAttributeText(records.Item(0).SelectSingleNode(u"Field[@name='Name']"), "value"),
                  "王小明");
        // The answer passes through a temporary file, which has to be gone by the time the call
        // returns.
        EXPECT_TRUE(AnswerFiles().empty());
        // Stopping inside the loop checks that the portal exits with 0 before the next one starts.
        EXPECT_EQ(portal.Stop(), 0);
    }
    EXPECT_TRUE(Headless().Shown().empty()); // no tracing prompt without the "T" argument
}

TEST_F(WebServiceCallTest, JoinsTheLinesOfTheAnswerWithCrLf) {
    // LF, CR LF and a lone CR each end a line. The empty line between "four" and "last" is kept,
    // and "last" gains a line end although the server sent none.
    TTinyHttpServer server([](const THttpRequestSeen&, TTinyHttpServer::TConnection& c) {
        c.Send(TTinyHttpServer::Answer(200, "OK", "one\ntwo\r\nthree\rfour\n\nlast",
                                       "Content-Type: text/plain; charset=utf-8\r\n"));
    });
    EXPECT_EQ(WebServiceCall(server.Url("/"), "M", "<R/>"), "one\r\ntwo\r\nthree\r\nfour\r\n\r\nlast\r\n");
    EXPECT_TRUE(AnswerFiles().empty());
}

TEST_F(WebServiceCallTest, AnUnknownOrganisationGetsTheFailingStatusAsItsAnswer) {
    // A refusal by the service is an ordinary answer, not an exception: code is "1" instead of "0"
    // and Description carries the reason, so a caller must read the status before it uses any
    // records.
    TPortalProcess portal(UsersFile());
    TXMLDocument doc =
        LoadWebAnswer(WebServiceCall(portal.Address(), "PORTAL.getAllUser",
                                     "<Request><Access><Organization name=\"NOBODY\"/></Access></Request>"));
    EXPECT_EQ(GetAttributeText(doc.SelectSingleNode(u"//Status[@code]"), "code"), "1");
    EXPECT_EQ(GetAttributeText(doc.SelectSingleNode(u"//Status[@Description]"), "Description"),
              "Unknown organization: NOBODY");
}

TEST_F(WebServiceCallTest, AServiceThatIsDownOrSlowRaisesTheReadErrorAndLeavesNoFile) {
    // The pause of 20 seconds is far beyond the 300 ms limit set next, so the call can only end by
    // its timeout.
    TTinyHttpServer slow([](const THttpRequestSeen&, TTinyHttpServer::TConnection& c) { c.Pause(20000); });
    setenv("WSCALL_TIMEOUT_MS", "300", 1);
    const std::string down =
        "http://127.0.0.1:" + std::to_string(TTinyHttpServer::UnusedPort()) + "/PortalWS";
    // One address has nothing listening and the other accepts but does not answer in time; both
    // must surface as the same exception type.
    for (const std::string& address : {down, slow.Url("/PortalWS")}) {
        try {
            WebServiceCall(address, "PORTAL.getAllUser", "<Request/>");
            // Reached only when the call returns normally, which would hide the failure from the
            // caller.
            ADD_FAILURE() << address;
        } catch (const EInOutError& e) {
            // The message names the answer file, which shows that the error comes from reading
            // that file and not from the connection.
            EXPECT_NE(e.Message().find("~Norva_"), AnsiString::npos) << e.Message();
        }
        EXPECT_TRUE(AnswerFiles().empty());
    }
}

TEST_F(WebServiceCallTest, NotXmlComesBackAsItWas) {
    TTinyHttpServer server([](const THttpRequestSeen&, TTinyHttpServer::TConnection& c) {
        c.Send(TTinyHttpServer::Answer(200, "OK", "<html>Portal maintenance", "Content-Type: text/html\r\n"));
    });
    // The call does not judge the content: it returns the page with a line end added, and the
    // mistake shows only later, when the loaded document has no Status node.
    const AnsiString answer = WebServiceCall(server.Url("/"), "PORTAL.getAllUser", "<Request/>");
    EXPECT_EQ(answer, "<html>Portal maintenance\r\n");
    EXPECT_FALSE(LoadWebAnswer(answer).SelectSingleNode(u"//Status[@code]"));
}

// The test program is run once more with a last argument "T" (see CMakeLists.txt).
TEST_F(WebServiceCallTest, TheTracingPromptComesOnlyWithTheLastArgumentT) {
    TTinyHttpServer server([](const THttpRequestSeen&, TTinyHttpServer::TConnection& c) {
        c.Send(TTinyHttpServer::Answer(200, "OK", "<a/>"));
    });
    // Without arguments ParamStr(0) is the program's own path, which is not "T", so a plain run
    // expects no prompt.
    const bool tracing = UpperCase(ParamStr(ParamCount())) == "T";
    EXPECT_EQ(WebServiceCall(server.Url("/"), "M", "<R/>"), "<a/>\r\n");
    // Has to be an assertion, since the checks below index the first entry.
    ASSERT_EQ(Headless().Shown().size(), tracing ? 1u : 0u);
    if (tracing) {
        EXPECT_TRUE(Headless().Shown()[0].IsMessageDialog);
        EXPECT_EQ(Headless().Shown()[0].Text, "跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。");
    }
}
} // namespace
