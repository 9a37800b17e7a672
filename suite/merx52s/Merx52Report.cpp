/*
 * Turns a request array into a report of document types, as PDF or HTML files and on a printer if
 * asked. TMerx52Request::Read unpacks the array, and RunMerx52 then has BuildMerx52Report gather
 * titles and rows from the source, writes the files into a folder made of company, job and run,
 * and prints last, because the printer gets the finished PDF. Bad requests and failed writes raise
 * runtime_error with a Chinese text; a failed print is reported among the outputs instead, so the
 * files already made are not lost.
 */
#include "suite/merx52s/Merx52Report.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "runtime/Common.h"

extern char** environ;

std::string VarToUtf8(const Variant& value) {
    const Variant& v = value.Deref();
    if (v.IsEmpty() || v.IsNull()) return {};
    // Wide text goes straight to UTF-8; a detour through the ANSI code page could lose characters.
    if ((v.VarType() & varTypeMask) == varOleStr) return WideCharToMultiByte(CP_UTF8, v.AsWideString());
    if ((v.VarType() & varTypeMask) == varString) return AnsiToUtf8(v.AsString());
    return AnsiToUtf8(v.AsString());
}

namespace {

// Working on bytes is sound here, since no byte of a multi-byte UTF-8 character equals a blank,
// tab or line end. Text of blanks alone gives an empty string.
std::string TrimUtf8(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

// index is the array's own index, not an offset from LowBound. The result refers into array, which
// must outlive it.
const Variant& Element(const Variant& array, int index) {
    if (!array.IsArray() || array.DimCount() != 1 || index < array.LowBound() || index > array.HighBound())
        Fail(U8(u8"报表条件无法读取: 缺少第 ") + std::to_string(index) + U8(u8" 项"));
    return array[index];
}

// Empty, null and unconvertible values all give the fallback, so a badly filled option does not
// stop the report.
int IntOf(const Variant& v, int fallback) {
    try {
        return v.Deref().IsEmpty() || v.Deref().IsNull() ? fallback : v.Deref().AsInteger();
    } catch (const Exception&) {
        return fallback;
    }
}

bool BoolOf(const Variant& v) {
    try {
        return !v.Deref().IsEmpty() && !v.Deref().IsNull() && v.Deref().AsBoolean();
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

TMerx52Request TMerx52Request::Read(const Variant& request) {
    const Variant& r = request.Deref();
    if (!r.IsArray() || r.DimCount() != 1) Fail(U8(u8"请求不是数组"));
    int low = r.LowBound(), count = r.HighBound() - low + 1;
    TMerx52Request q;
    auto at = [&](int i) -> const Variant& { return r[low + i]; };
    // The number of elements alone tells the two layouts apart. The short one carries no output
    // mode, so Outputs keeps its default.
    if (count == 7) { // kind "B"
        q.JobNo = VarToUtf8(at(0));
        q.CompanyID = VarToUtf8(at(1));
        q.UserID = VarToUtf8(at(2));
        q.Values = at(3).Deref();
        q.DbName = VarToUtf8(at(4));
        q.RunNo = VarToUtf8(at(5));
        q.ProgramKind = "B";
    } else if (count == 12) {
        q.JobNo = VarToUtf8(at(0));
        q.ExtName = VarToUtf8(at(1));
        q.CompanyID = VarToUtf8(at(2));
        q.UserID = VarToUtf8(at(3));
        q.DbName = VarToUtf8(at(4));
        q.Values = at(5).Deref();
        int mode = IntOf(at(6), 1);
        // The mode serves as a set of flags in RunMerx52. A number outside 1 to 7, such as 0 or 8,
        // falls back to gkReport.
        q.Outputs = mode >= 1 && mode <= 7 ? mode : gkReport;
        q.ProgramKind = VarToUtf8(at(7));
        q.RunNo = VarToUtf8(at(8));
    } else {
        Fail(U8(u8"请求的元素个数不对: ") + std::to_string(count));
    }
    return q;
}

// Codes compare as text, byte by byte, with both ends included and an empty end left open. From
// "110" to "220", "1100" matches but "2201" does not, as it sorts after "220". An empty list
// matches nothing.
bool TDocTypeCondition::Matches(const std::string& code) const {
    if (!Range) return std::find(Codes.begin(), Codes.end(), code) != Codes.end();
    return (Begin.empty() || code >= Begin) && (End.empty() || code <= End);
}

std::string TDocTypeCondition::Describe() const {
    std::string text = U8(u8"选择单别: ");
    if (Range) return text + (Begin.empty() ? U8(u8"(起)") : Begin) + " ~ " + (End.empty() ? U8(u8"(止)") : End);
    for (size_t i = 0; i < Codes.size(); ++i) text += (i ? ", " : "") + Codes[i];
    return text;
}

TDocTypeCondition TDocTypeCondition::Read(const Variant& value) {
    const Variant& v = value.Deref();
    if (!v.IsArray() || v.DimCount() != 1 || v.HighBound() < v.LowBound())
        Fail(U8(u8"单别条件无法读取"));
    int low = v.LowBound();
    std::string mark = VarToUtf8(v[low]);
    TDocTypeCondition c;
    // The first element tells the form: "\4" is followed by begin and end, "\5" by any number of
    // codes. The range form relies on Range being true by default.
    if (mark == "\4") {
        if (v.HighBound() - low < 2) Fail(U8(u8"单别区间条件无法读取"));
        c.Begin = TrimUtf8(VarToUtf8(v[low + 1]));
        c.End = TrimUtf8(VarToUtf8(v[low + 2]));
    } else if (mark == "\5") {
        c.Range = false;
        for (int i = low + 1; i <= v.HighBound(); ++i) {
            const Variant& row = v[i].Deref();
            // A row is either the code itself or an array that starts with it. An empty array
            // gives an empty Variant, whose empty text is dropped below.
            const Variant& first = row.IsArray() ? (row.HighBound() >= row.LowBound() ? row[row.LowBound()] : Variant())
                                                 : row;
            std::string code = TrimUtf8(VarToUtf8(first));
            if (!code.empty()) c.Codes.push_back(code);
        }
    } else {
        Fail(U8(u8"单别条件无法读取"));
    }
    return c;
}

namespace {

// Kind "1" gets its name after a dot; an unknown kind such as "7" is shown as it came.
std::string KindText(const std::string& kind) {
    static const std::pair<const char*, const char8_t*> kinds[] = {
        {"1", u8"采购"}, {"2", u8"销售"}, {"3", u8"库存"}, {"4", u8"生产"}, {"5", u8"会计"}, {"9", u8"通用"}};
    for (auto& [k, t] : kinds)
        if (kind == k) return kind + "." + U8(t);
    return kind;
}

// [caption, every page, code, line 1, line 2, line 3]
TReportLines LinesOf(const Variant& value) {
    TReportLines lines;
    const Variant& v = value.Deref();
    if (!v.IsArray()) return lines;
    // Offsets 0 and 2, the caption and the code, are not used. A shorter array gives fewer lines
    // and is no error.
    int low = v.LowBound();
    if (v.HighBound() >= low + 1) lines.EveryPage = BoolOf(v[low + 1]);
    for (int i = low + 3; i <= low + 5 && i <= v.HighBound(); ++i) lines.Lines.push_back(TrimUtf8(VarToUtf8(v[i])));
    return lines;
}

TDateTime DateOf(const std::string& yyyymmdd) { return YMDToDate(yyyymmdd); }

} // namespace

TReportInput BuildMerx52Report(const TMerx52Request& q, TMerx52Source& source, const std::string& today) {
    const Variant& values = q.Values;
    if (!values.IsArray() || values.DimCount() != 1) Fail(U8(u8"报表条件无法读取"));
    TDocTypeCondition condition = TDocTypeCondition::Read(Element(values, 1));
    TReportInput in;
    in.SignOff = LinesOf(Element(values, 2));
    in.Footer = LinesOf(Element(values, 3));
    int style = 1;
    {
        const Variant& dateType = Element(values, 4).Deref();
        // The style comes as a plain value or as the first element of an array. What cannot be
        // read, or lies outside 1 to 5, becomes 1.
        style = IntOf(dateType.IsArray() && dateType.HighBound() >= dateType.LowBound() ? dateType[dateType.LowBound()]
                                                                                        : dateType,
                      1);
        if (style < 1 || style > 5) style = 1;
    }
    std::string printDate = values.HighBound() >= 5 ? TrimUtf8(VarToUtf8(values[5])) : std::string();
    TDateTime date = DateOf(printDate);
    // A date of 0 stands for none. The print date is tried as text first, then as a date value,
    // and at last today is taken.
    if (date == 0) {
        const Variant& pd = values.HighBound() >= 5 ? values[5].Deref() : Variant();
        if ((pd.VarType() & varTypeMask) == varDate) date = pd.AsDate();
    }
    if (date == 0) date = DateOf(today);
    in.PrintDate = FormatDateStyle(style, "/", date);
    in.Title = source.ProgramTitle("MERX52");
    if (in.Title.empty()) in.Title = "MERX52";
    in.Company = source.CompanyName(q.CompanyID);
    if (in.Company.empty()) in.Company = q.CompanyID;
    in.ConditionText = condition.Describe();
    in.Columns = {{U8(u8"单别"), 1}, {U8(u8"单据名称"), 3}, {U8(u8"单据性质"), 1.5}, {U8(u8"简称"), 2}};
    std::vector<TDocumentType> types = source.DocumentTypes();
    // Points into types, so that vector must stay unchanged until the rows are built.
    std::vector<const TDocumentType*> chosen;
    for (const TDocumentType& t : types)
        if (condition.Matches(t.Code)) chosen.push_back(&t);
    std::sort(chosen.begin(), chosen.end(), [](auto* a, auto* b) { return a->Code < b->Code; });
    in.Rows.reserve(chosen.size());
    // The cells follow the order of in.Columns above; change both together.
    for (const TDocumentType* t : chosen) in.Rows.push_back({t->Code, t->Name, KindText(t->Kind), t->ShortName});
    return in;
}

namespace {

// A folder name taken from the request: letters, digits, "-", "_" and "." only, never "." or "..".
std::string PathPart(const std::string& text, const char8_t* what) {
    // Without a slash the text stays a single folder level. The test for empty is needed because
    // all_of is true for an empty text.
    bool ok = !text.empty() && text != "." && text != ".." &&
              std::all_of(text.begin(), text.end(), [](unsigned char ch) {
                  return std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.';
              });
    if (!ok) Fail(U8(what) + U8(u8"不能用作文件夹名: ") + text);
    return text;
}

void MakeFolders(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories reports no error for a folder that already exists, so the outcome is
    // checked by looking at the folder and not by its return value.
    if (ec || !std::filesystem::is_directory(folder))
        Fail(U8(u8"无法建立输出文件夹 ") + folder + ": " + ec.message());
}

// Writes through a temporary file in the same folder, then renames it into place.
void WriteAtomically(const std::string& path, const std::function<void(const std::string&)>& write) {
    std::string temp = path + ".tmp-XXXXXX";
    // mkstemp fills in the X characters within temp itself and creates the file. The descriptor is
    // closed because write opens the file by name.
    int fd = mkstemp(temp.data());
    if (fd < 0) Fail(U8(u8"无法写入报表文件 ") + path + ": " + std::strerror(errno));
    close(fd);
    {
        TScopeFail remove([&] { unlink(temp.c_str()); });
        write(temp);
    }
    // Within one folder rename replaces an older file in a single step, so a reader sees the old
    // report or the new one, never half of one.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may change errno.
        int e = errno;
        unlink(temp.c_str());
        Fail(U8(u8"无法写入报表文件 ") + path + ": " + std::strerror(e));
    }
}

// Empty when the printer took the file, else why not.
std::string PrintFile(const TMerx52Settings& s, const std::string& file) {
    // The arguments go to the program directly, without a shell, so they need no quoting. "--"
    // ends the options. argv points into args, which must not change before the spawn.
    std::vector<std::string> args{s.PrintCommand, "-d", s.Printer, "--", file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp returns the error number itself and does not report through errno.
    int rc = posix_spawnp(&pid, s.PrintCommand.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return s.PrintCommand + ": " + std::strerror(rc);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    // A command ended by a signal has no exit code and shows as -1.
    return s.PrintCommand + U8(u8" 结束代码 ") + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

std::string TodayText() {
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    char buf[16];
    // Gives eight digits, the form DateOf reads: 5 March 2024 is "20240305".
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

} // namespace

std::vector<TMerx52Output> RunMerx52(const TMerx52Request& q, TMerx52Source& source, const TMerx52Settings& s) {
    if (s.OutputFolder.empty()) Fail(U8(u8"没有设定输出文件夹"));
    // Built before any folder is made, so unreadable conditions leave nothing on disk.
    TReportInput in = BuildMerx52Report(q, source, s.Today.empty() ? TodayText() : s.Today);
    std::string folder = s.OutputFolder;
    if (folder.back() != '/') folder += '/';
    // With output folder "/out", company "C1" and no job or run number this gives
    // "/out/C1/local/0001/". An empty company is refused. The same three values lead to the same
    // folder, where a new run replaces the files.
    folder += PathPart(q.CompanyID, u8"公司代号") + "/" + PathPart(q.JobNo.empty() ? "local" : q.JobNo, u8"工作编号") +
              "/" + PathPart(q.RunNo.empty() ? "0001" : q.RunNo, u8"运行编号") + "/";
    MakeFolders(folder);
    std::vector<TMerx52Output> out;
    std::string pdf = folder + "MERX52.pdf";
    // Printing needs the PDF too, but it is listed as an output only when the report itself was
    // asked for.
    if (q.Outputs & (gkReport | gkPrint)) {
        WriteAtomically(pdf, [&](const std::string& p) { WriteReportPdf(in, p); });
        if (q.Outputs & gkReport) out.push_back({gkReport, pdf});
    }
    if (q.Outputs & gkHtml) {
        std::string html = folder + "MERX52.html";
        WriteAtomically(html, [&](const std::string& p) { WriteReportHtml(in, p); });
        out.push_back({gkHtml, html});
    }
    if (q.Outputs & gkPrint) {
        if (s.Printer.empty()) {
            // Kind 0 marks a message: the text stands where the other entries have their path.
            out.push_back({0, U8(u8"未打印: 没有设定打印机")});
        } else {
            std::string why = PrintFile(s, pdf);
            if (why.empty())
                out.push_back({gkPrint, pdf});
            else
                out.push_back({0, U8(u8"未打印: ") + why});
        }
    }
    return out;
}
