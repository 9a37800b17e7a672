// QueueManagerC.Class1 and the browser object, headless: what OpenReport finds and shows, what
// it refuses, and what the browser object hands to the shell.
#include <gtest/gtest.h>

#include <memory>

#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"
#include "suite/queuemgr/QueueManager.h"
#include "suite/queuemgr/ReportOutputs.h"
#include "tests/OpenerRecorder.h"
#include "tests/suite/queuemgr/ReportSamples.h"

namespace {

// Walks Screen's forms from the last index down and gives the first TfrmReportViewer it meets, or
// nullptr when none is there. The tests get at the viewer this way because OpenReport answers only
// a number.
TfrmReportViewer* OpenViewer() {
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (auto* v = dynamic_cast<TfrmReportViewer*>(Screen->Forms(i))) return v;
    return nullptr;
}

// The loop ends because a freed viewer is no longer found on Screen; a form that stayed listed
// after Free would keep it running.
void CloseViewers() {
    while (TfrmReportViewer* v = OpenViewer()) v->Free();
}

class QueueManagerTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        Output = (Folder / "Output").string() + "/";
        // The first job has both files and the second just the PDF. The web page has two pages and
        // the PDF three, so the length of the page list tells which file it was built from.
        WriteRun(Output, "KRV", "20261225000001", "202612250001", true, true);
        WriteRun(Output, "KRV", "20261225000002", "202612250001", false, true);
    }
    void TearDown() override {
        // Viewers outlive the Open call that showed them, so they are freed here, before the base
        // class takes down the scratch folder their files are in.
        CloseViewers();
        TScratchTest::TearDown();
    }
    int Open(const Variant& request) {
        // The manager Variant is local to this call, and the tests look at the viewer after it has
        // gone, so a viewer has to outlast the Variant that opened it.
        Variant manager(static_cast<IDispatch*>(new TQueueManager(Output)));
        return OleCall(manager, "OpenReport", {request}).AsInteger();
    }
    // Job and run sit in an inner array of four, and that array is the first of three outer
    // elements. The refused shapes further down, a bare string and a flat array, lack the inner
    // array.
    static Variant Request(const char* job, const char* run) {
        return VarArrayOf({VarArrayOf({job, run, "ADMIN", 3}), "ADMIN", true});
    }
    std::string Output;
};

TEST_F(QueueManagerTest, OpenReportShowsTheRunsPagesFromItsWebPage) {
    ASSERT_EQ(Open(Request("20261225000001", "202612250001")), orOpened);
    TfrmReportViewer* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->Visible());
    EXPECT_EQ(AnsiToUtf8(viewer->Caption()), U8(u8"报表 20261225000001 / 202612250001"));
    // Two entries mean the web page was used although the run also has a PDF, which would have
    // given three.
    ASSERT_EQ(viewer->lstPages->Items()->Count(), 2);
    EXPECT_EQ(AnsiToUtf8(viewer->lstPages->Items()->Strings(1)), U8(u8"第 2 页"));
    // The first page's text is there without a click, with a tab between the cells of a row and
    // "&amp;" turned back into "&".
    std::string first = AnsiToUtf8(viewer->memPage->Lines()->Text());
    EXPECT_NE(first.find(U8(u8"A01\t采购单 & 退货")), std::string::npos) << first;
    EXPECT_EQ(first.find("B02"), std::string::npos);
    EXPECT_EQ(first.find("font-size"), std::string::npos); // the style sheet is not text
    viewer->lstPages->SetItemIndex(1);
    // The handler is called directly, so the page change does not depend on SetItemIndex raising a
    // click.
    viewer->lstPagesClick(viewer->lstPages);
    std::string second = AnsiToUtf8(viewer->memPage->Lines()->Text());
    EXPECT_NE(second.find(U8(u8"B02\t销货单")), std::string::npos);
    EXPECT_NE(second.find(U8(u8"经理: 王小明")), std::string::npos);
    EXPECT_TRUE(viewer->btnOpenPdf->Enabled());
    // The request names no company, so the KRV part of this path must come from looking through
    // the folders under Output.
    EXPECT_EQ(viewer->PdfFile(), Output + "KRV/20261225000001/202612250001/MERX52.pdf");
}

TEST_F(QueueManagerTest, ARunWithOnlyItsPdfListsThePdfsPages) {
    ASSERT_EQ(Open(Request("20261225000002", "202612250001")), orOpened);
    TfrmReportViewer* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    // With no web page in the folder, the list takes its length from the three page objects of the
    // PDF.
    EXPECT_EQ(viewer->lstPages->Items()->Count(), 3);
    EXPECT_NE(AnsiToUtf8(viewer->lblFiles->Caption()).find("MERX52.pdf"), std::string::npos);
}

TEST_F(QueueManagerTest, RequestsItCannotServeAnswerNonZeroAndOpenNothing) {
    // The same job and run exist under two companies. The request cannot say which one is meant,
    // so it is refused rather than answered with either.
    WriteRun(Output, "OTHER", "20261225000009", "202612250001", true, false);
    WriteRun(Output, "KRV", "20261225000009", "202612250001", true, false);
    // A request of the right shape that leads to no single report gives orUnknownRun; one of the
    // wrong shape gives orBadRequest.
    const struct {
        Variant Request;
        int Result;
    } cases[] = {
        {Request("20261225000003", "202612250001"), orUnknownRun},   // no such job
        {Request("20261225000001", "202612250002"), orUnknownRun},   // no such run
        {Request("ERROR", "ERROR0001"), orUnknownRun},               // a failed registration
        {Request("..", "KRV"), orUnknownRun},                        // not a plain name
        {Request("../KRV/20261225000001", "202612250001"), orUnknownRun},
        {Request("20261225000009", "202612250001"), orUnknownRun},   // two companies' runs
        {Variant("20261225000001"), orBadRequest},
        {VarArrayOf({"20261225000001", "ADMIN", true}), orBadRequest},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Open(c.Request), c.Result);
        // Checked after each case, so a refusal that left a viewer behind would show up at the
        // request that caused it.
        EXPECT_EQ(OpenViewer(), nullptr);
    }
    std::filesystem::create_directories(Output + "KRV/20261225000004/202612250001"); // empty
    // The folder exists but holds neither a web page nor a PDF, which counts the same as having no
    // run at all.
    EXPECT_EQ(Open(Request("20261225000004", "202612250001")), orUnknownRun);
}

TEST_F(QueueManagerTest, TheViewerClosesAndFreesItself) {
    ASSERT_EQ(Open(Request("20261225000001", "202612250001")), orOpened);
    OpenViewer()->btnClose->Click();
    // A VCL form that frees itself on closing is released through the message queue, so the
    // messages are handled before Screen is searched again.
    Application->ProcessMessages();
    EXPECT_EQ(OpenViewer(), nullptr);
}

TEST(ReportOutputs, WebPagesSplitIntoTheirPagesText) {
    EXPECT_EQ(HtmlPagesText(TwoPageHtml()).size(), 2u);
    // Paragraphs and table rows end up on lines of their own and cells are parted by tabs. Each
    // section of class "page" gives one entry, a body without such sections is a single page,
    // script text is dropped, and empty input gives no pages at all.
    const struct {
        std::string Html;
        std::vector<std::string> Pages;
    } cases[] = {
        {"<html><body><p>a&lt;b</p><p>c</p></body></html>", {"a<b\nc"}},
        {"<body><table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table></body>", {"1\t2\n3"}},
        {"<section class=\"page\"><p>x</p></section><section class=\"page\"><p>y</p></section>", {"x", "y"}},
        {"<head><script>var a = 1;</script></head><body>t</body>", {"t"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlPagesText(c.Html), c.Pages) << c.Html;
}

TEST(ReportOutputs, PdfPagesAreItsPageObjects) {
    EXPECT_EQ(PdfPageCount(ThreePagePdf()), 3);
    // The page marker alone is not enough without the %PDF header, and /Pages, the tree node whose
    // name merely starts with /Page, is not counted as a page.
    EXPECT_EQ(PdfPageCount("not a pdf /Type /Page"), 0);
    EXPECT_EQ(PdfPageCount("%PDF-1.4\n<< /Type /Pages >>"), 0);
}

// Job and run become folder names, so separators, blanks, bytes beyond ASCII and the names "." and
// ".." fail, while dots inside a longer name pass.
TEST(ReportOutputs, PlainNames) {
    for (const char* good : {"KRV", "20261225000001", "a-b_c.d"}) EXPECT_TRUE(IsPlainName(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a b", "a\\b", "\xb1\xa8"}) EXPECT_FALSE(IsPlainName(bad)) << bad;
}

// ---- browser ---------------------------------------------------------------------------------

class BrowserTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        Opener = std::make_unique<TOpenerRecorder>(Folder.string());
        // The environment belongs to the whole process, so TearDown has to unset this again or
        // later tests would log into a folder of this one.
        setenv("KRV_BROWSER_LOG", (Folder / "browser.log").c_str(), 1);
    }
    void TearDown() override {
        // The recorder was given the scratch folder, so it goes before that folder does.
        Opener.reset();
        unsetenv("KRV_BROWSER_LOG");
        TScratchTest::TearDown();
    }
    std::unique_ptr<TOpenerRecorder> Opener;
};

TEST_F(BrowserTest, NavigateOpensTheAddressAndRecordsTheWindowItWasAskedFor) {
    // The address carries "?", "&" and single quotes, which a command line could split or strip;
    // it has to arrive unchanged.
    const std::string address = "http://127.0.0.1:1/Server/ReportView.aspx?UserID=U&IsPageBreak='N'";
    // The request list is shared by the whole process, so the test counts from its present size
    // instead of from zero.
    size_t before = BrowserRequests().size();
    {
        Variant ie(static_cast<IDispatch*>(new TBrowserObject));
        OleSet(ie, "Visible", true);
        OleSet(ie, "Left", 0);
        OleSet(ie, "Top", 0);
        OleSet(ie, "Width", 1024);
        OleSet(ie, "Height", 720);
        OleSet(ie, "MenuBar", false);
        OleSet(ie, "AddressBar", false);
        OleSet(ie, "ToolBar", false);
        OleCall(ie, "Navigate", {address});
        EXPECT_EQ(OleGet(ie, "LocationURL").AsString(), address);
    }
    EXPECT_EQ(Opener->Next(), address);
    ASSERT_EQ(BrowserRequests().size(), before + 1);
    const TBrowserRequest& r = BrowserRequests().back();
    EXPECT_TRUE(r.Visible);
    EXPECT_FALSE(r.MenuBar || r.AddressBar || r.ToolBar);
    EXPECT_EQ(r.Width, 1024);
    EXPECT_EQ(r.Height, 720);
    // ShellExecute reports success with a value above 32.
    EXPECT_GT(r.ShellResult, 32);
    // One line per request, tab-separated: address, visibility, position, size, the three bar
    // flags and the shell's result, with booleans written as 1 or 0.
    EXPECT_EQ(ReadFile(Folder / "browser.log"), address + "\t1\t0\t0\t1024\t720\t0\t0\t0\t" +
                                                    std::to_string(r.ShellResult) + "\n");
}

TEST_F(BrowserTest, ABrowserThatCannotStartRaises) {
    setenv("KRV_OPENER", (Folder / "no-such-opener").c_str(), 1);
    Variant ie(static_cast<IDispatch*>(new TBrowserObject));
    // A program that fails to start must reach the caller as an exception from Navigate, not as a
    // call that seems to have worked.
    EXPECT_THROW(OleCall(ie, "Navigate", {"http://127.0.0.1:1/"}), EOleException);
}

} // namespace
