// MERX52 jobs run by the job runner through MERX52S.DLL over the demo suite database.
#include <gtest/gtest.h>

#include "RunnerSupport.h"
#include "platform/win/Modules.h"
#include "suite/merx52s/SvrController.h"

namespace fs = std::filesystem;

namespace {

// Jobs in these tests carry narrow texts in code page 936, not wide strings.
AnsiString Gb(const char8_t* utf8) { return Utf8ToAnsi(U8(utf8), 936); }

// The five condition values, indexed from 1. dateStyle alone decides how the print date looks: 5
// gives 113/05/06 and 2 gives 05/06/2024, although the label beside it stays the same.
Variant Merx52Values(const Variant& docTypes, int dateStyle) {
    Variant v = VarArrayCreate({1, 5}, varVariant);
    v[1] = docTypes;
    v[2] = VarArrayOf({Gb(u8"每页打印"), true, "01", Gb(u8"制表:"), Gb(u8"审核:"), Gb(u8"核准:")});
    v[3] = VarArrayOf({Gb(u8"每页打印"), false, "02", Gb(u8"机密文件 请勿外流"), "", ""});
    v[4] = VarArrayOf({dateStyle, Gb(u8"民国年 YYYMMDD")});
    v[5] = "20240506";
    return v;
}

// Gives an empty text when pdftotext fails, so a check that expects a text in the report then
// fails too.
std::string PdfText(const std::string& pdf) {
    std::string txt = pdf + ".txt";
    if (std::system(("pdftotext -layout -enc UTF-8 '" + pdf + "' '" + txt + "'").c_str()) != 0) return "";
    std::string s = ReadText(txt);
    // The layout mode pads columns with spaces, so all of them are dropped. Texts to look for must
    // be written without spaces as well: the footer "机密文件 请勿外流" is found as "机密文件请勿外流".
    std::erase(s, ' ');
    return s;
}

class Merx52Run : public ::testing::Test {
protected:
    void SetUp() override {
        // The database is named after the running test, so the tests of this fixture do not see
        // each other's jobs.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = ScratchFolder();
        RegisterRunnerSchema();
        Store = TStore::Open(testdb::SQLiteConfig(info->name()));
        AddSuiteTables(*Store);
        Settings = ScratchSettings(Folder, KR_LIBRARY_FOLDER);
        Settings.RunnerId = "runner"; // one runner, whatever its settings
    }
    TTestJob Job(const std::string& no, const Variant& values, int genKinds) {
        TTestJob j;
        j.JobNo = no;
        j.Program = "MERX52";
        j.Company = "KRV"; // the demo rows' company
        j.Mode = 1;
        // Both times are the fake clock's present moment, so a job is due as soon as it is
        // inserted and RunDue takes it without the clock being moved.
        j.Submitted = j.RunTime = Clock.Moment;
        j.GenKinds = genKinds;
        j.Values = values;
        return j;
    }
    fs::path Folder;
    std::unique_ptr<TStore> Store;
    TRunnerSettings Settings;
    TFakeClock Clock{At(2024, 5, 6, 9, 0)};
};

// GenKinds 3 is 1 + 2, the report file and the web page; the same numbers open the lines of
// Outputs.
TEST_F(Merx52Run, ReportAndWebPageOfTheChosenDocumentTypes) {
    InsertJob(*Store, Job("20240506000001", Merx52Values(VarArrayOf({"\4", "B210", "C330"}), 5), 3));
    TJobRunner runner(*Store, Settings, Clock);
    ASSERT_EQ(runner.RunDue(), 1);
    auto runs = Runs(*Store, "20240506000001");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].Status, "done") << runs[0].Log;
    // The path is made of company, job number and run number; the run number is the clock's date,
    // 20240506, followed by 0001.
    std::string dir = Settings.OutputFolder + "KRV/20240506000001/202405060001/";
    EXPECT_EQ(runs[0].Outputs, "1\t" + dir + "MERX52.pdf\n2\t" + dir + "MERX52.html");
    std::string text = PdfText(dir + "MERX52.pdf");
    // the title from ADMMB, the company from ADMMA, the print date in Republic of China years
    EXPECT_NE(text.find(U8(u8"单据性质信息表")), std::string::npos) << text;
    EXPECT_NE(text.find(U8(u8"华新示范科技股份有限公司")), std::string::npos);
    // Republic of China years count from 1911: 2024 - 1911 = 113.
    EXPECT_NE(text.find("113/05/06"), std::string::npos);
    const char* inRange[] = {"B210", "B220", "B230", "B240", "B250", "B260", "C310", "C320", "C330"};
    size_t at = 0;
    for (const char* code : inRange) {
        // Each search starts at the previous hit, so the codes must also appear in this order.
        // B210 and C330 are the bounds themselves, and both belong to the range.
        size_t p = text.find(std::string(code), at);
        ASSERT_NE(p, std::string::npos) << code;
        at = p;
    }
    // One code below the range and two above it; C340 would show an upper bound that is taken too
    // far.
    for (const char* code : {"A150", "C340", "D410"}) EXPECT_EQ(text.find(code), std::string::npos) << code;
    EXPECT_NE(text.find(U8(u8"核准:")), std::string::npos);
    EXPECT_NE(text.find(U8(u8"机密文件请勿外流")), std::string::npos);
    std::string html = ReadText(dir + "MERX52.html");
    EXPECT_NE(html.find("<td>B230</td><td>" + U8(u8"销货单") + "</td>"), std::string::npos);
}

// "\5" marks a list of code and name pairs instead of a range. GenKinds 4 asks for printing only;
// without a printer the run still ends as done, with no outputs and a note in its log.
TEST_F(Merx52Run, ListOfTypesAndDirectPrintWithoutPrinter) {
    Variant list = VarArrayOf({"\5", VarArrayOf({"D420", Gb(u8"领料单")}), VarArrayOf({"A110", Gb(u8"请购单")})});
    InsertJob(*Store, Job("20240506000002", Merx52Values(list, 1), 4));
    TJobRunner runner(*Store, Settings, Clock);
    ASSERT_EQ(runner.RunDue(), 1);
    auto runs = Runs(*Store, "20240506000002");
    ASSERT_EQ(runs.at(0).Status, "done") << runs[0].Log;
    // nothing printed, and the status says so
    EXPECT_EQ(runs[0].Outputs, "");
    EXPECT_NE(runs[0].Log.find(U8(u8"未打印")), std::string::npos) << runs[0].Log;
}

// Both jobs are due in the same RunDue, so the failed one must not keep the other from running.
// The returned number counts failed runs too.
TEST_F(Merx52Run, UnreadableConditionAndUnwritableFolderFailTheRunOnly) {
    InsertJob(*Store, Job("20240506000003", Merx52Values(VarArrayOf({"\7", "x"}), 1), 1));
    // Empty bounds are still a readable range, so this job ends as done.
    InsertJob(*Store, Job("20240506000004", Merx52Values(VarArrayOf({"\4", "", ""}), 1), 1));
    TJobRunner runner(*Store, Settings, Clock);
    ASSERT_EQ(runner.RunDue(), 2);
    auto bad = Runs(*Store, "20240506000003");
    EXPECT_EQ(bad.at(0).Status, "failed");
    EXPECT_NE(bad[0].Log.find(U8(u8"单别条件无法读取")), std::string::npos) << bad[0].Log;
    EXPECT_EQ(Runs(*Store, "20240506000004").at(0).Status, "done");
    // an output folder under a file cannot be made
    std::ofstream(Folder / "file") << "x";
    // A second runner with its own copy of the settings. A regular file stands where a folder is
    // needed, so creating the folder fails whatever rights the user has.
    TRunnerSettings s = Settings;
    s.OutputFolder = (Folder / "file" / "Output").string() + "/";
    TJobRunner blocked(*Store, s, Clock);
    InsertJob(*Store, Job("20240506000005", Merx52Values(VarArrayOf({"\4", "", ""}), 1), 1));
    // Only the new job is taken: the first two were already run by the other runner.
    ASSERT_EQ(blocked.RunDue(), 1);
    auto unwritable = Runs(*Store, "20240506000005");
    EXPECT_EQ(unwritable.at(0).Status, "failed");
    EXPECT_NE(unwritable[0].Log.find(U8(u8"无法建立输出文件夹")), std::string::npos) << unwritable[0].Log;
}

} // namespace

namespace {

// MERX52S.DLL driven through the contract alone, as the option window's local run drives it.
TEST_F(Merx52Run, LibraryAnswersBothLayoutsAndNeverRaises) {
    HMODULE module = LoadLibrary(std::string(KR_LIBRARY_FOLDER) + "/MERX52S.DLL");
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<TGetSvrController>(GetProcAddress(module, GetSvrControllerName));
    ASSERT_NE(get, nullptr);
    // The controller is created inside the library but owned here, so the library must stay loaded
    // as long as it lives.
    std::unique_ptr<TSvrController> c(get());
    // Widens the value byte by byte, so names and values must be ASCII.
    auto pair = [](const char* n, const std::string& v) { return VarArrayOf({n, WideString(v.begin(), v.end())}); };
    // Comes before the first Run, because the output folder, the database and the date to print
    // are given here and are not part of a request.
    c->SetEnvironment(VarArrayOf({pair("OutputFolder", Settings.OutputFolder), pair("StoreKind", "SQLITE"),
                                  pair("StoreDatabase", Store->Config().Database), pair("Today", "20240506")}));
    Variant values = Merx52Values(VarArrayOf({"\4", "E510", ""}), 2);
    // kind "B": seven elements, the report file
    ASSERT_EQ(c->Run(VarArrayOf({"20240506000009", "KRV", "DS", values, "KRV", "0003", 3})), 0)
        << WideCharToMultiByte(CP_UTF8, c->GetErrorText());
    EXPECT_EQ(c->GetErrorText(), u"");
    Variant outputs;
    c->GetOutputs(outputs);
    // The upper bound of a zero-based array: 0 means one output, and -1, as checked further down,
    // means none.
    ASSERT_EQ(outputs.HighBound(), 0);
    // Job number and run number come straight from the request, 20240506000009 and 0003.
    std::string pdf = Settings.OutputFolder + "KRV/20240506000009/0003/MERX52.pdf";
    EXPECT_EQ(outputs[0][0].AsInteger(), 1);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, outputs[0][1].AsWideString()), pdf);
    std::string text = PdfText(pdf);
    EXPECT_NE(text.find("E510"), std::string::npos);
    EXPECT_NE(text.find("05/06/2024"), std::string::npos); // date order 2
    EXPECT_EQ(text.find("D450"), std::string::npos);
    // the direct query's request: twelve elements, mode 1, narrow GB2312 texts
    ASSERT_EQ(c->Run(VarArrayOf({"", "", "KRV", "DS", "KRV", values, 1, "R", "0001", 3, 1, "936"})), 0)
        << WideCharToMultiByte(CP_UTF8, c->GetErrorText());
    // This request has no job number, and its files go to a folder named "local" instead.
    EXPECT_TRUE(fs::exists(Settings.OutputFolder + "KRV/local/0001/MERX52.pdf"));
    // new settings replace the earlier ones for the runs that follow
    const std::string other = Settings.OutputFolder + "other/";
    c->SetEnvironment(VarArrayOf({pair("OutputFolder", other), pair("StoreKind", "SQLITE"),
                                  pair("StoreDatabase", Store->Config().Database), pair("Today", "20250102")}));
    ASSERT_EQ(c->Run(VarArrayOf({"", "", "KRV", "DS", "KRV", values, 2, "R", "0002", 3, 1, "936"})), 0)
        << WideCharToMultiByte(CP_UTF8, c->GetErrorText());
    // The same controller is used again, so a folder remembered from the first settings would show
    // here. Mode 2 writes the web page where mode 1 wrote the PDF.
    EXPECT_FALSE(fs::exists(Settings.OutputFolder + "KRV/local/0002/MERX52.html"));
    ASSERT_TRUE(fs::exists(other + "KRV/local/0002/MERX52.html"));
    // requests it cannot read: an error text and -1, nothing raised
    for (const Variant& bad : {Variant(), VarArrayOf({"J"}), VarArrayOf({"J", "KRV", "DS", Variant("x"), "KRV", "1", 3})}) {
        // The three requests are an empty value, an array that is too short, and one of the right
        // length with a text where the values belong. They follow successful runs, so GetOutputs
        // must not hand back an earlier run's files.
        EXPECT_EQ(c->Run(bad), -1);
        EXPECT_NE(c->GetErrorText(), u"");
        c->GetOutputs(outputs);
        EXPECT_EQ(outputs.HighBound(), -1);
    }
    // The controller has to go before the library is unloaded, because its destructor is code
    // inside that library.
    c.reset();
    FreeLibrary(module);
}

} // namespace
