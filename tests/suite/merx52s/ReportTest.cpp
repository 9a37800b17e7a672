// The MERX52 report: rows chosen by the condition, pages with their header, footer and sign-off,
// the five date orders, and its PDF, HTML and print outputs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

#include "Merx52Support.h"
#include "suite/merx52s/Report.h"

namespace fs = std::filesystem;

namespace {

class Merx52Test : public ::testing::Test {
protected:
    // Gives each test its own directory, such as scratch/Merx52Test.HtmlEscapesItsTexts below the
    // current one. It is emptied before the test and not after it, so results of an earlier run
    // cannot satisfy a check and the files of the last run stay on disk.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = fs::current_path() / "scratch" / (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        // Only Folder itself exists at this point; the output folder and the levels below it are
        // left for RunMerx52 to create.
        Settings.OutputFolder = (Folder / "Output").string();
        // A fixed day keeps the results independent of the clock.
        Settings.Today = "20240601";
    }
    // Fills the request directly instead of going through TMerx52Request::Read. CompanyID, JobNo
    // and RunNo become levels of the output path, and DEMO is the one company TTableSource has a
    // name for.
    TMerx52Request Request(const Variant& values, int outputs = gkReport) {
        TMerx52Request q;
        q.JobNo = "20240601000001";
        q.RunNo = "0001";
        q.CompanyID = "DEMO";
        q.UserID = "DS";
        q.Outputs = outputs;
        q.Values = values;
        return q;
    }
    fs::path Folder;
    TTableSource Source;
    TMerx52Settings Settings;
};

// ---- pages ----------------------------------------------------------------------------------

struct TPageCase {
    size_t Rows;
    bool SignOffEveryPage, FooterEveryPage;
};

// The instantiated cases run as Cases/Pagination, apart from the plain TEST further down that uses
// the same suite name.
class Pagination : public ::testing::TestWithParam<TPageCase> {};

// Walks the pages in order and recomputes from the geometry what each of them holds. A page must
// not overflow, and must not break off early while another row would still fit.
TEST_P(Pagination, EveryRowOnceInOrderAndTheBlocksFit) {
    const TPageCase& c = GetParam();
    TReportInput in;
    in.Columns = {{"a"}, {"b"}};
    // The rows can all be alike, because a page refers to them by FirstRow and RowCount and not by
    // their content.
    in.Rows.assign(c.Rows, {"x", "y"});
    in.SignOff = {c.SignOffEveryPage, {"s1", "s2", "s3"}};
    in.Footer = {c.FooterEveryPage, {"f1", "", "f3"}};
    TReportGeometry g;
    auto pages = Paginate(in, g);
    ASSERT_FALSE(pages.empty());
    // The row the next page has to start with. Pages of 40 and 10 rows must have FirstRow 0 and 40
    // and leave 50 here.
    size_t next = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const TReportPage& p = pages[i];
        EXPECT_EQ(p.FirstRow, next);
        next += p.RowCount;
        EXPECT_EQ(p.Last, i + 1 == pages.size());
        double blocks = 0;
        // A block takes up room on the last page in any case, and on the others only when it is
        // asked for on every page.
        if (c.SignOffEveryPage || p.Last) blocks += g.BlockHeight(in.SignOff);
        if (c.FooterEveryPage || p.Last) blocks += g.BlockHeight(in.Footer);
        // The small tolerance absorbs floating-point rounding when a page is filled exactly to the
        // margin.
        EXPECT_LE(g.RowsTop() + p.RowCount * g.RowHeight + blocks, g.Height - g.Margin + 1e-6) << "page " << i;
        // A following page without rows is left out: there the rows had ended and only the
        // once-only blocks moved on, so this page need not be full. Testing p.Last first also
        // keeps pages[i + 1] inside the vector.
        if (!p.Last && pages[i + 1].RowCount > 0) {
            // a full page: one more row would not have fitted
            EXPECT_GT(g.RowsTop() + (p.RowCount + 1) * g.RowHeight + blocks, g.Height - g.Margin) << "page " << i;
        }
    }
    // Together with the FirstRow checks this proves that no row is lost or repeated.
    EXPECT_EQ(next, c.Rows);
}

// The case with 0 rows still has to yield a page, since the test refuses an empty result. The
// counts from 45 to 47 differ by single rows, and 10000 rows give a long run of pages.
INSTANTIATE_TEST_SUITE_P(Cases, Pagination,
                         ::testing::Values(TPageCase{0, false, false}, TPageCase{1, true, true},
                                           TPageCase{45, false, false}, TPageCase{46, false, false},
                                           TPageCase{47, false, true}, TPageCase{50, true, false},
                                           TPageCase{200, true, true}, TPageCase{200, false, false},
                                           TPageCase{10000, true, false}));

// Fills one page with rows exactly, so that the two blocks find no room there and have to go to a
// second page that has no rows.
TEST(Pagination, OnceOnlyBlocksMayNeedAPageOfTheirOwn) {
    TReportInput in;
    in.Columns = {{"a"}};
    in.SignOff = {false, {"s1", "s2", "s3"}};
    in.Footer = {false, {"f1", "f2", "f3"}};
    TReportGeometry g;
    // The cast drops the fraction: if 10.5 rows fitted, full would be 10 and half a row would stay
    // free, too little for two blocks of three lines.
    size_t full = size_t((g.Height - g.Margin - g.RowsTop()) / g.RowHeight);
    in.Rows.assign(full, {"x"});
    auto pages = Paginate(in, g);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].RowCount, full);
    EXPECT_EQ(pages[1].RowCount, 0u);
    EXPECT_TRUE(pages[1].Last);
}

// ---- conditions -----------------------------------------------------------------------------

TEST(DocTypeCondition, RangesAndLists) {
    // In lists codes the condition must accept, Out codes it must reject.
    struct {
        Variant Value;
        std::vector<std::string> In, Out;
    } cases[] = {
        {RangeOf("B", "D"), {"B", "C", "D", "C9"}, {"A", "E", "D1"}},
        {RangeOf("  ", "B"), {"", "A", "B"}, {"C"}},   // open begin
        {RangeOf("C", ""), {"C", "Z"}, {"B"}},          // open end
        {RangeOf("", ""), {"A", "Z"}, {}},
        {VarArrayOf({"\5", VarArrayOf({"X1", "name"}), VarArrayOf({WideString(u"B2 ")}), VarArrayOf({})}),
         {"X1", "B2"}, {"B", "X", "A"}},
    };
    for (auto& c : cases) {
        // Codes compare as strings: in the range B to D, "C9" lies inside but "D1" sorts after "D"
        // and falls outside. A bound that is empty or only blanks leaves its side open. In the
        // list form the first element of each entry is the code, "B2 " has to match "B2", and an
        // entry without elements is tolerated.
        TDocTypeCondition cond = TDocTypeCondition::Read(c.Value);
        for (auto& code : c.In) EXPECT_TRUE(cond.Matches(code)) << code;
        for (auto& code : c.Out) EXPECT_FALSE(cond.Matches(code)) << code;
    }
}

TEST(DocTypeCondition, RefusesOtherShapes) {
    // In turn: an empty value, a plain string, a range without its end, an unknown kind mark, and
    // an array with no elements, whose bounds are 0 to -1.
    for (const Variant& v : {Variant(), Variant("A"), VarArrayOf({"\4", "A"}), VarArrayOf({"\6", "A", "B"}),
                             VarArrayCreate({0, -1}, varVariant)})
        EXPECT_THROW(TDocTypeCondition::Read(v), std::runtime_error);
}

// ---- the report's rows and texts ---------------------------------------------------------------

TEST_F(Merx52Test, RowsOfTheRangeSortedWithTitleCompanyAndLines) {
    // The source delivers C, A, B, D, so the order A01, B01, C01 checked below can only come from
    // sorting. D01 lies past the end of the range and has to disappear.
    Source.Types = {{"C01", U8(u8"销货单"), "2", U8(u8"销")}, {"A01", U8(u8"采购单"), "1", U8(u8"采")},
                    {"B01", U8(u8"入库单"), "3", U8(u8"入")}, {"D01", U8(u8"出库单"), "3", ""}};
    TReportInput in = BuildMerx52Report(
        Request(JobValues(RangeOf("A01", "C01"), LinesValue(true, u8"核准:", u8"审核:"), LinesValue(false, u8"页脚一"), 1,
                          "20240501")),
        Source, "20240601");
    EXPECT_EQ(in.Title, U8(u8"单据性质一览表"));
    EXPECT_EQ(in.Company, U8(u8"示范公司"));
    // The date given in the job goes before the current day, which is passed as 20240601.
    EXPECT_EQ(in.PrintDate, "2024/05/01");
    ASSERT_EQ(in.Rows.size(), 3u);
    EXPECT_EQ(in.Rows[0][0], "A01");
    EXPECT_EQ(in.Rows[1][0], "B01");
    EXPECT_EQ(in.Rows[2][0], "C01");
    EXPECT_EQ(in.Rows[2][1], U8(u8"销货单"));
    // The third column joins the type's kind digit with its name, so "2" becomes the text expected
    // here.
    EXPECT_EQ(in.Rows[2][2], U8(u8"2.销售"));
    EXPECT_TRUE(in.SignOff.EveryPage);
    EXPECT_EQ(in.SignOff.Lines[0], U8(u8"核准:"));
    EXPECT_FALSE(in.Footer.EveryPage);
    EXPECT_EQ(in.Footer.Lines[0], U8(u8"页脚一"));
}

// Styles 4 and 5 count years from 1911: 2005 - 1911 = 94, printed as "94" in style 4 and padded to
// "094" in style 5.
TEST_F(Merx52Test, FiveDateOrdersWithRepublicYears) {
    // The styles start at 1, so entry 0 only fills the place and is not read.
    const char* expected[] = {"", "2005/05/01", "05/01/2005", "01/05/2005", "94/05/01", "094/05/01"};
    for (int style = 1; style <= 5; ++style) {
        TReportInput in = BuildMerx52Report(
            Request(JobValues(RangeOf("", ""), LinesValue(false, u8""), LinesValue(false, u8""), style, "20050501")),
            Source, "20240601");
        EXPECT_EQ(in.PrintDate, expected[style]) << style;
    }
    // 2024 - 1911 = 113 already has three digits, so style 5 adds no zero.
    TReportInput roc = BuildMerx52Report(
        Request(JobValues(RangeOf("", ""), LinesValue(false, u8""), LinesValue(false, u8""), 5, "20240501")), Source,
        "20240601");
    EXPECT_EQ(roc.PrintDate, "113/05/01");
    // no print date: today's, in the order asked for
    TReportInput today = BuildMerx52Report(
        Request(JobValues(RangeOf("", ""), LinesValue(false, u8""), LinesValue(false, u8""), 4, "")), Source,
        "20240601");
    // Style 4 sets no limit of two digits: the year 113 is printed whole.
    EXPECT_EQ(today.PrintDate, "113/06/01");
}

TEST_F(Merx52Test, UnreadableConditionsAreErrors) {
    EXPECT_THROW(BuildMerx52Report(Request(Variant("x")), Source, "20240601"), std::runtime_error);
    // Bounds 1 to 2 hold the document types and the sign-off but lack the footer, date style and
    // print date.
    Variant shortValues = VarArrayCreate({1, 2}, varVariant);
    shortValues[1] = RangeOf("A", "B");
    EXPECT_THROW(BuildMerx52Report(Request(shortValues), Source, "20240601"), std::runtime_error);
    // All five values are present here, but none of the first three is an array.
    EXPECT_THROW(BuildMerx52Report(Request(JobValues("A", Variant(), Variant(), 1, "")), Source, "20240601"),
                 std::runtime_error);
}

TEST(Merx52RequestRead, BothLayouts) {
    // Read hands the values on without interpreting them. This array would not do as a MERX52
    // condition, yet reading the request has to succeed.
    Variant values = VarArrayOf({1});
    // The long layout has 12 elements, with the values at index 5 and the wanted outputs at index
    // 6, where 3 stands for report and HTML together.
    Variant r = VarArrayOf({WideString(u"J1"), "EXT", "DEMO", "DS", "DB", values, 3, "R", "J10001", 9, 1, "936"});
    TMerx52Request q = TMerx52Request::Read(r);
    EXPECT_EQ(q.JobNo, "J1");
    EXPECT_EQ(q.ExtName, "EXT");
    EXPECT_EQ(q.CompanyID, "DEMO");
    EXPECT_EQ(q.DbName, "DB");
    EXPECT_EQ(q.RunNo, "J10001");
    EXPECT_EQ(q.Outputs, gkReport | gkHtml);
    EXPECT_TRUE(q.Values.IsArray());
    // The short layout has 7 elements, with the values at index 3. It carries no set of outputs,
    // so the report file is expected, and the program kind has to come out as "B".
    Variant b = VarArrayOf({"J2", "DEMO", "DS", values, "DB", "0002", 9});
    TMerx52Request qb = TMerx52Request::Read(b);
    EXPECT_EQ(qb.JobNo, "J2");
    EXPECT_EQ(qb.RunNo, "0002");
    EXPECT_EQ(qb.ProgramKind, "B");
    EXPECT_EQ(qb.Outputs, gkReport);
    // a mode that is not a set of outputs means the report file
    r[6] = 0;
    EXPECT_EQ(TMerx52Request::Read(r).Outputs, gkReport);
    EXPECT_THROW(TMerx52Request::Read(VarArrayOf({"J", "C"})), std::runtime_error);
    EXPECT_THROW(TMerx52Request::Read(Variant("J")), std::runtime_error);
}

// ---- outputs --------------------------------------------------------------------------------

TEST_F(Merx52Test, PdfHoldsTheChosenTypesInOrderWithLinesOnEveryPage) {
    // Yields A000 to A119 in descending order. The range below keeps A010 to A109, which leaves
    // ten codes outside at either end and 100 rows inside.
    Source.Types = ManyTypes(120);
    auto outputs = RunMerx52(Request(JobValues(RangeOf("A010", "A109"), LinesValue(true, u8"核准: 王小明", u8"审核: 李四"),
                                               LinesValue(true, u8"机密文件 请勿外传"), 1, "20240501"),
                                     gkReport | gkHtml),
                             Source, Settings);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].Kind, gkReport);
    fs::path pdf = outputs[0].Text;
    // The path is built from the output folder, company, job number and run number, in that order.
    EXPECT_EQ(pdf, Folder / "Output/DEMO/20240601000001/0001/MERX52.pdf");
    std::string text = PdfText(pdf);
    // Split before the condition line is erased from text, so every page keeps its own copy. The
    // rfind("A0") below therefore finds a code even on a page whose rows all start with A1.
    auto pages = Pages(text);
    // the condition line names the bounds on every page; leave it out when counting rows
    std::string condition = NoBlanks(U8(u8"选择单别: A010 ~ A109"));
    EXPECT_EQ(Count(text, condition), pages.size());
    // Without this, A010 and A109 would be counted once more for every page. The search starts
    // over after each erase because the positions behind it have moved.
    for (size_t p = text.find(condition); p != std::string::npos; p = text.find(condition)) text.erase(p, condition.size());
    ASSERT_GE(pages.size(), 2u) << text;
    // every chosen code once, in order; none outside the range
    size_t at = 0;
    // Searching on from the previous hit proves the order, and counting over the whole text proves
    // that no code is repeated.
    for (int i = 10; i <= 109; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "A%03d", i);
        size_t p = text.find(code, at);
        ASSERT_NE(p, std::string::npos) << code;
        EXPECT_EQ(Count(text, code), 1u) << code;
        at = p;
    }
    EXPECT_EQ(Count(text, "A009"), 0u);
    EXPECT_EQ(Count(text, "A110"), 0u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string& page = pages[i];
        EXPECT_NE(page.find(U8(u8"单据性质一览表")), std::string::npos) << "page " << i;
        // PdfText has taken the blanks out of the page, so an expected text that contains blanks
        // must lose them too or it could never match.
        EXPECT_NE(page.find(NoBlanks(U8(u8"打印日期: 2024/05/01"))), std::string::npos) << "page " << i;
        // The loop counts pages from 0, the caption from 1.
        EXPECT_NE(page.find(NoBlanks(PageCaption(i + 1, pages.size()))), std::string::npos) << "page " << i;
        EXPECT_NE(page.find(U8(u8"单据名称")), std::string::npos) << "page " << i;
        EXPECT_NE(page.find(NoBlanks(U8(u8"核准: 王小明"))), std::string::npos) << "page " << i;
        EXPECT_NE(page.find(NoBlanks(U8(u8"审核: 李四"))), std::string::npos) << "page " << i;
        EXPECT_NE(page.find(NoBlanks(U8(u8"机密文件 请勿外传"))), std::string::npos) << "page " << i;
        // the sign-off comes after the page's rows and before the footer
        EXPECT_LT(page.rfind("A0"), page.find(U8(u8"核准"))) << "page " << i;
        EXPECT_LT(page.find(U8(u8"核准")), page.find(U8(u8"机密文件"))) << "page " << i;
    }
    // the HTML has the same pages
    std::string html = ReadAll(outputs[1].Text);
    EXPECT_EQ(Count(html, "<section class=\"page\">"), pages.size());
    // The HTML is read as it was written, so here the footer is looked for with its blank.
    EXPECT_EQ(Count(html, U8(u8"机密文件 请勿外传")), pages.size());
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // 109 - 10 + 1 = 100 rows. The pattern includes the start of a code, so other table rows do
    // not count.
    EXPECT_EQ(Count(html, "<tr><td>A"), 100u);
    EXPECT_LT(html.find("<td>A010</td>"), html.find("<td>A109</td>"));
    // nothing left under a temporary name
    for (auto& e : fs::directory_iterator(pdf.parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Both blocks have their every-page flag off, and open bounds select all 120 types, enough for
// several pages.
TEST_F(Merx52Test, LinesNotAskedForEveryPageOnlyAfterTheLastRow) {
    Source.Types = ManyTypes(120);
    auto outputs = RunMerx52(
        Request(JobValues(RangeOf("", ""), LinesValue(false, u8"签核一行"), LinesValue(false, u8"页脚一行"), 1, "20240501")),
        Source, Settings);
    auto pages = Pages(PdfText(outputs.at(0).Text));
    // With three pages or more, the loop below covers a middle page as well as the first.
    ASSERT_GE(pages.size(), 3u);
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        EXPECT_EQ(Count(pages[i], U8(u8"签核一行")), 0u) << i;
        EXPECT_EQ(Count(pages[i], U8(u8"页脚一行")), 0u) << i;
    }
    EXPECT_EQ(Count(pages.back(), U8(u8"签核一行")), 1u);
    EXPECT_EQ(Count(pages.back(), U8(u8"页脚一行")), 1u);
    // A119 is the last of the 120 codes, so the blocks share the page with the end of the rows.
    EXPECT_NE(pages.back().find("A119"), std::string::npos);
}

// Needs pdffonts and pdftoppm on the path, since a command that cannot be started gives a status
// other than 0 and ends the test.
TEST_F(Merx52Test, ScreenshotOfTheFirstPageShowsChineseGlyphs) {
    Source.Types = {{"A01", U8(u8"采购单"), "1", U8(u8"采")}};
    auto outputs = RunMerx52(
        Request(JobValues(RangeOf("", ""), LinesValue(false, u8""), LinesValue(false, u8"页脚"), 1, "20240501")),
        Source, Settings);
    fs::path pdf = outputs.at(0).Text;
    // the text is set in the CJK face, embedded
    std::string fonts = (Folder / "fonts.txt").string();
    ASSERT_EQ(std::system(("pdffonts '" + pdf.string() + "' > '" + fonts + "'").c_str()), 0);
    EXPECT_NE(ReadAll(fonts).find("WenQuanYi"), std::string::npos) << ReadAll(fonts);
    // the first page as a picture; the title's band is inked, the band under the footer is not
    fs::path shot = fs::current_path() / "merx52-first-page";
    // This picture goes to the current directory, outside Folder, so the clean-up in SetUp does
    // not remove it. The tool adds ".png" to the name itself.
    ASSERT_EQ(std::system(("pdftoppm -png -gray -r 72 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" +
                           shot.string() + "'")
                              .c_str()),
              0);
    // The same page again as a PGM, whose uncompressed grey values can be read without an image
    // library.
    fs::path pgm = Folder / "page";
    ASSERT_EQ(std::system(("pdftoppm -r 72 -f 1 -l 1 -singlefile -gray '" + pdf.string() + "' '" +
                           pgm.string() + "'")
                              .c_str()),
              0);
    std::string img = ReadAll(pgm.string() + ".pgm");
    int w = 0, h = 0, maxv = 0, used = 0;
    // %n stores how many characters the header took and does not count as a converted item, so a
    // complete header returns 3.
    ASSERT_EQ(std::sscanf(img.c_str(), "P5 %d %d %d%n", &w, &h, &maxv, &used), 3);
    // Exactly one whitespace byte separates the header from the pixels, hence the + 1.
    const unsigned char* px = reinterpret_cast<const unsigned char*>(img.data()) + used + 1;
    // Counts pixels darker than mid-grey over the full width, from row y0 up to but not including
    // y1.
    auto dark = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) n += px[y * w + x] < 128;
        return n;
    };
    // At 72 dpi one pixel is one point, so this is the band from 36 to 60 points below the top
    // edge.
    EXPECT_GT(dark(36, 60), 100);   // the title, in glyphs of the CJK face
    EXPECT_EQ(dark(h - 30, h), 0);  // the margin stays blank
    EXPECT_TRUE(fs::exists(shot.string() + ".png"));
}

TEST_F(Merx52Test, DirectPrintHandsThePdfToThePrinterOrSaysWhyNot) {
    Source.Types = ManyTypes(3);
    Variant values = JobValues(RangeOf("", ""), LinesValue(false, u8""), LinesValue(false, u8""), 1, "20240501");
    // no printer configured: a note, and no file for the printer is claimed
    auto none = RunMerx52(Request(values, gkPrint), Source, Settings);
    ASSERT_EQ(none.size(), 1u);
    // Kind 0 marks an entry whose Text is a message and not the path of a file.
    EXPECT_EQ(none[0].Kind, 0);
    EXPECT_NE(none[0].Text.find(U8(u8"未打印")), std::string::npos);
    // a print command that records what it was given
    fs::path lp = Folder / "fake-lp";
    // The script writes each argument it receives on a line of its own into "printed" beside
    // itself. The unnamed stream closes at the end of the statement, so the file is complete
    // before it is run.
    std::ofstream(lp) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/printed\"\n";
    // A newly written file is not executable, and the print command has to be.
    fs::permissions(lp, fs::perms::owner_all);
    Settings.Printer = "office";
    Settings.PrintCommand = lp.string();
    auto printed = RunMerx52(Request(values, gkPrint | gkHtml), Source, Settings);
    // The HTML comes first and the print entry second, whatever the order of the flags in the
    // request.
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[1].Kind, gkPrint);
    // "--" ends the options, so the path after it is taken as a file name. The path printed has to
    // be the one reported in the output.
    EXPECT_EQ(ReadAll(Folder / "printed"), "-d\noffice\n--\n" + printed[1].Text + "\n");
    // a printer that refuses
    std::ofstream(lp) << "#!/bin/sh\nexit 3\n";
    // Rewriting the script kept its permissions, so it can run without setting them again.
    auto refused = RunMerx52(Request(values, gkPrint), Source, Settings);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Kind, 0);
    // The script's exit status, 3, is looked for in the message.
    EXPECT_NE(refused[0].Text.find("3"), std::string::npos);
}

TEST_F(Merx52Test, UnwritableOutputFolderIsAnError) {
    // A regular file stands where a directory would be needed, so creating the folder below it
    // fails whatever rights the user has.
    std::ofstream(Folder / "file") << "x";
    Settings.OutputFolder = (Folder / "file" / "Output").string();
    Variant values = JobValues(RangeOf("", ""), LinesValue(false, u8""), LinesValue(false, u8""), 1, "20240501");
    try {
        RunMerx52(Request(values), Source, Settings);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(U8(u8"无法建立输出文件夹")), std::string::npos) << e.what();
    }
}

TEST_F(Merx52Test, RequestTextsCannotLeaveTheOutputFolder) {
    Variant values = JobValues(RangeOf("", ""), LinesValue(false, u8""), LinesValue(false, u8""), 1, "20240501");
    // The job number becomes a directory name, so the dot names and anything with a slash must be
    // refused.
    for (const char* job : {"..", "a/b", "../x", "."}) {
        TMerx52Request q = Request(values);
        q.JobNo = job;
        EXPECT_THROW(RunMerx52(q, Source, Settings), std::runtime_error) << job;
    }
    TMerx52Request q = Request(values);
    // The company is a path level too: Output/../DEMO would be DEMO directly in Folder, which the
    // last check expects not to exist.
    q.CompanyID = "../DEMO";
    EXPECT_THROW(RunMerx52(q, Source, Settings), std::runtime_error);
    EXPECT_FALSE(fs::exists(Folder / "DEMO"));
}

TEST_F(Merx52Test, HtmlEscapesItsTexts) {
    // Special characters are spread over the code, the name and the short name, and the footer
    // below adds another tag.
    Source.Types = {{"A<1", "x & \"y\"", "9", "<b>"}};
    auto out = RunMerx52(Request(JobValues(RangeOf("", ""), LinesValue(false, u8""), LinesValue(false, u8"<i>"), 1,
                                           "20240501"),
                                 gkHtml),
                         Source, Settings);
    std::string html = ReadAll(out.at(0).Text);
    EXPECT_NE(html.find("<td>A&lt;1</td><td>x &amp; &quot;y&quot;</td>"), std::string::npos) << html;
    // The search covers the whole file, so the report's own markup must not use the b or i tags in
    // this form either.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
}

} // namespace
