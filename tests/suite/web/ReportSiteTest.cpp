// The web report site over loopback: the address the report window builds shows that run's web
// page, a run with only its PDF shows the PDF, anything else gets a 404 page.
#include <gtest/gtest.h>

#include "suite/web/ReportSite.h"
#include "tests/suite/queuemgr/ReportSamples.h"

namespace {

class ReportSiteTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        Output = (Folder / "Output").string() + "/";
        WriteRun(Output, "KRV", "20261225000001", "202612250001", true, true);
        WriteRun(Output, "KRV", "20261225000002", "202612250001", false, true);
        WriteRun(Output, "KRV", "20261225000003", "202612250001", true, false);
        WriteFile(Folder / "Output/KRV/secret.html", "not a report");
        MountReportSite(Server, Output);
        Server.Start();
    }
    void TearDown() override {
        Server.Stop();
        TScratchTest::TearDown();
    }
    // The query as the report window writes it: values as they are, no URL encoding.
    static std::string Address(const std::string& company, const std::string& mainTable,
                               const std::string& ext = "") {
        return "/Server/ReportView.aspx?UserID=ADMIN&CompanyID=" + company + "&DbName=KRV&Culture=zh-CHS&ReportID=MERX52"
               "&ExtName=" + ext + "&MainTable=" + mainTable + "&IsPageBreak='N'&SendKey=20261225103000";
    }
    httplib::Result Get(const std::string& path) {
        httplib::Client client(Server.Host(), Server.Port());
        client.set_connection_timeout(30);
        client.set_read_timeout(30);
        return client.Get(path);
    }
    TWebServer Server;
    std::string Output;
};

TEST_F(ReportSiteTest, TheRunsWebPageIsShown) {
    auto res = Get(Address("KRV", "MERX5220261225000001202612250001"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res->body, TwoPageHtml());
}

TEST_F(ReportSiteTest, ARunWithoutAWebPageShowsItsPdf) {
    auto res = Get(Address("KRV", "MERX5220261225000002202612250001"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    size_t src = res->body.find("src=\"");
    ASSERT_NE(src, std::string::npos) << res->body;
    std::string file = res->body.substr(src + 5, res->body.find('"', src + 5) - src - 5);
    for (size_t at; (at = file.find("&amp;")) != std::string::npos;) file.replace(at, 5, "&");
    ASSERT_EQ(file.rfind("ReportFile.aspx?", 0), 0u) << file; // beside the page, wherever the site sits
    auto pdf = Get("/Server/" + file);
    ASSERT_TRUE(pdf) << file;
    EXPECT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(pdf->body, ThreePagePdf());
    auto none = Get("/Server/ReportFile.aspx?CompanyID=KRV&ReportID=MERX52&MainTable=MERX5220261225000003202612250001");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404); // that run has no PDF
}

TEST_F(ReportSiteTest, UnknownRunsGetA404Page) {
    const std::string cases[] = {
        Address("KRV", "MERX5220261225000009202612250001"),         // no such job
        Address("KRV", "MERX5220261225000001202612250002"),         // no such run
        Address("ACME", "MERX5220261225000001202612250001"),        // another company
        Address("KRV", "MERX5220261225000001202612250001", "A"),    // the variant's name is not at the end
        Address("KRV", "MERX5120261225000001202612250001"),         // another program
        Address("..", "MERX52KRV202612250001"),                     // not a plain name
        Address("KRV", "MERX52..secret.html"),
        Address("KRV", "MERX52"),
        "/Server/ReportView.aspx",
    };
    for (const std::string& path : cases) {
        auto res = Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_NE(res->body.find("<h1>404</h1>"), std::string::npos) << path;
        EXPECT_EQ(res->body.find("not a report"), std::string::npos) << path;
    }
}

TEST_F(ReportSiteTest, TheSiteMaySitUnderAFolder) {
    // The configured site address ends in "/", the window adds "/Server/...".
    auto res = Get("/WebReport/" + Address("KRV", "MERX5220261225000001202612250001"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, TwoPageHtml());
    auto other = Get("/Server/ReportViewXaspx?MainTable=MERX5220261225000001202612250001");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
}

TEST_F(ReportSiteTest, TheVariantsNameEndsTheMainTable) {
    WriteRun(Output, "KRV", "20261225000004", "202612250001", true, false);
    auto res = Get(Address("KRV", "MERX5220261225000004202612250001B2", "B2"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, TwoPageHtml());
}

TEST(ReportSite, ItListensOnLoopbackByDefault) {
    TWebServer server;
    MountReportSite(server, "");
    server.Start();
    EXPECT_EQ(server.Host(), "127.0.0.1");
    EXPECT_GT(server.Port(), 0);
    server.Stop();
}

} // namespace
