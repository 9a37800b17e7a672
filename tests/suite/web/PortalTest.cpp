// The Portal web service: its replies, read back with the same DOM the plug-in uses, and the
// server over loopback.
#include <gtest/gtest.h>

#include "platform/win/CodePage.h"
#include "platform/xml/XmlDom.h"
#include "suite/web/PortalService.h"
#include "tests/ScratchTest.h"

namespace {
// A complete request for the organization KRV. The refusal cases are made from it by changing the
// organization name or cutting the text short.
const std::string kRequest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"u1\" "
    "password=\"\"/> "
    "    <Connection application=\"NORVA\" source=\"\"/>     <Organization name=\"KRV\"/>     <Locale "
    "language=\"zh_CN\"/>   </Access>  <RequestContent/> </Request>";

// The ACME user must not appear in replies for KRV, and the name with & and quotes comes back
// intact only if the reply escapes it.
TPortalDirectory Directory() {
    TPortalDirectory directory;
    directory.Add("KRV", {"P01", "王小明"});
    directory.Add("KRV", {"P02", "Linda & \"Co\""});
    directory.Add("ACME", {"A1", "someone"});
    return directory;
}

// All strings are UTF-8, whatever the encoding of the reply.
struct TReadReply {
    std::string Code, Description;
    std::vector<std::pair<std::string, std::string>> Users;
};

// Decodes the body from codePage to UTF-16, parses it and turns the values back into UTF-8, so
// replies in both encodings compare with the same literals. Users keep the order of the records in
// the document, which makes the comparisons check the order too.
TReadReply Read(const TPortalReply& reply, unsigned codePage) {
    TXMLDocument doc;
    EXPECT_TRUE(doc.LoadXML(MultiByteToWideChar(codePage, reply.Body))) << reply.Body;
    TReadReply read;
    TXMLNode status = doc.SelectSingleNode(u"//Status[@code]");
    read.Code = WideCharToMultiByte(CP_UTF8, status.GetAttribute(u"code"));
    read.Description = WideCharToMultiByte(CP_UTF8, status.GetAttribute(u"Description"));
    for (const TXMLNode& record : doc.SelectNodes(u"//Record"))
        read.Users.emplace_back(
            WideCharToMultiByte(CP_UTF8,
                                record.SelectSingleNode(u"Field[@name='Id']").GetAttribute(u"value")),
            WideCharToMultiByte(CP_UTF8,
                                record.SelectSingleNode(u"Field[@name='Name']").GetAttribute(u"value")));
    return read;
}

TEST(PortalReply, ListsTheUsersOfTheOrganizationInEitherEncoding) {
    const TPortalDirectory directory = Directory();
    const std::vector<std::pair<std::string, std::string>> users = {{"P01", "王小明"},
                                                                    {"P02", "Linda & \"Co\""}};
    TPortalReply utf8 = PortalReply(directory, "PORTAL.getAllUser", kRequest, TPortalEncoding::Utf8);
    EXPECT_EQ(utf8.ContentType, "text/xml; charset=UTF-8");
    // rfind with position 0 can match only at the start, so a result of 0 means the body begins
    // with this text.
    EXPECT_EQ(utf8.Body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response>", 0), 0u) << utf8.Body;
    EXPECT_NE(utf8.Body.find("王小明"), std::string::npos);
    TReadReply read = Read(utf8, CP_UTF8);
    EXPECT_EQ(read.Code, "0");
    EXPECT_EQ(read.Users, users);

    TPortalReply gb = PortalReply(directory, "PORTAL.getAllUser", kRequest, TPortalEncoding::Gb2312);
    EXPECT_EQ(gb.ContentType, "text/xml; charset=GB2312");
    EXPECT_EQ(gb.Body.rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>", 0), 0u);
    EXPECT_NE(gb.Body.find("\xCD\xF5\xD0\xA1\xC3\xF7"), std::string::npos); // 王小明 in GB2312
    // Code page 936 is a superset of GB2312, so it decodes the reply.
    EXPECT_EQ(Read(gb, 936).Users, users);
}

// Name becomes the last part of the test name, so it must be unique and hold only letters and
// digits. Description is the expected start of the reply's text, not all of it.
struct TRefusal {
    const char* Name;
    std::string Method, Body, Code, Description;
};

class PortalRefusal : public ::testing::TestWithParam<TRefusal> {};

// Status code 1 means an unknown organization, 2 an unknown method and 3 a request that cannot be
// used; none of them may carry user records.
TEST_P(PortalRefusal, AnswersAFailingStatusAndNoUsers) {
    TReadReply read =
        Read(PortalReply(Directory(), GetParam().Method, GetParam().Body, TPortalEncoding::Utf8), CP_UTF8);
    EXPECT_EQ(read.Code, GetParam().Code);
    EXPECT_EQ(read.Description.rfind(GetParam().Description, 0), 0u) << read.Description;
    EXPECT_TRUE(read.Users.empty());
}

// The 10 characters replaced are name="KRV" with its quotes. The new name goes in unescaped, so it
// must be valid inside an XML attribute.
std::string WithOrganization(const std::string& name) {
    std::string body = kRequest;
    body.replace(body.find("name=\"KRV\""), 10, "name=\"" + name + "\"");
    return body;
}

// The truncated request ends after 80 characters, within the Authentication tag. The external
// entity must be answered as a request that is not XML, so the file it points to never becomes an
// organization name.
INSTANTIATE_TEST_SUITE_P(
    Requests, PortalRefusal,
    ::testing::Values(
        TRefusal{"UnknownOrganization", "PORTAL.getAllUser", WithOrganization("NOBODY"), "1",
                 "Unknown organization: NOBODY"},
        TRefusal{"CaseMatters", "PORTAL.getAllUser", WithOrganization("krv"), "1",
                 "Unknown organization: krv"},
        TRefusal{"UnknownMethod", "PORTAL.dropAll", kRequest, "2", "Unknown method: PORTAL.dropAll"},
        TRefusal{"NoMethod", "", kRequest, "2", "Unknown method"},
        TRefusal{"NotXml", "PORTAL.getAllUser", "users please", "3", "The request is not XML"},
        TRefusal{"Truncated", "PORTAL.getAllUser", kRequest.substr(0, 80), "3", "The request is not XML"},
        TRefusal{"ExternalEntity", "PORTAL.getAllUser",
                 "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Request><Access><Organization "
                 "name=\"&x;\"/></Access></Request>",
                 "3", "The request is not XML"},
        TRefusal{"NoOrganization", "PORTAL.getAllUser", "<Request><Access/></Request>", "3",
                 "The request names no organization"}),
    [](const auto& info) { return std::string(info.param.Name); });

class PortalDirectoryTest : public TScratchTest {};

TEST_F(PortalDirectoryTest, ReadsTabSeparatedLinesAndRefusesBrokenOnes) {
    // The comment and the blank line are skipped, and both CRLF and LF endings are accepted. P2
    // has an empty name, which is allowed because the second tab is there.
    WriteFile(Folder / "users.tsv", "# comment\r\n\r\nKRV\tP1\t王小明\r\nKRV\tP2\t\nX\tY\tZ\n");
    TPortalDirectory directory = TPortalDirectory::FromFile((Folder / "users.tsv").string());
    ASSERT_NE(directory.Users("KRV"), nullptr);
    ASSERT_EQ(directory.Users("KRV")->size(), 2u);
    EXPECT_EQ((*directory.Users("KRV"))[0].Name, "王小明");
    EXPECT_EQ((*directory.Users("KRV"))[1].Name, "");
    // Y is a user id under X, not an organization, and an unknown organization gives a null
    // pointer, not an empty list.
    EXPECT_EQ(directory.Users("Y"), nullptr);
    // In turn: a missing name field, an empty organization and an empty user id.
    for (const char* broken : {"KRV\tP1\n", "\tP1\tname\n", "KRV\t\tname\n"}) {
        WriteFile(Folder / "broken.tsv", std::string("KRV\tP0\tok\n") + broken);
        try {
            TPortalDirectory::FromFile((Folder / "broken.tsv").string());
            // Reached only when FromFile did not throw.
            ADD_FAILURE() << broken;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("broken.tsv:2"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(TPortalDirectory::FromFile((Folder / "missing.tsv").string()), std::runtime_error);
}

TEST(PortalServer, AnswersOverLoopbackByQueryItemOrHeader) {
    // Declared before the server and so destroyed after it, which keeps the directory valid for as
    // long as the server can answer.
    const TPortalDirectory directory = Directory();
    TWebServer server;
    MountPortal(server, directory, TPortalEncoding::Utf8);
    // Start returns the port it listens on, and the client needs that number to connect.
    const int port = server.Start();
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.Address(), "http://127.0.0.1:" + std::to_string(port));

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    auto byQuery = client.Post("/PortalWS?method=PORTAL.getAllUser", kRequest, "text/xml");
    // The result is false when no reply arrived, and it must not be dereferenced then.
    ASSERT_TRUE(byQuery);
    EXPECT_EQ(byQuery->status, 200);
    EXPECT_EQ(Read({200, "", byQuery->body}, CP_UTF8).Users.size(), 2u);

    // SOAP clients send the action in quotes, so the service has to strip them before it compares
    // the method name.
    auto byHeader = client.Post("/PortalWS", {{"SOAPAction", "\"PORTAL.getAllUser\""}}, kRequest, "text/xml");
    ASSERT_TRUE(byHeader);
    EXPECT_EQ(Read({200, "", byHeader->body}, CP_UTF8).Code, "0");

    // A valid method does not help on another path: only /PortalWS is mounted.
    auto elsewhere = client.Post("/other?method=PORTAL.getAllUser", kRequest, "text/xml");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);
    server.Stop();
    // Once the server has stopped, nothing accepts the connection and the result holds no reply.
    EXPECT_FALSE(client.Post("/PortalWS?method=PORTAL.getAllUser", kRequest, "text/xml"));
}
} // namespace
