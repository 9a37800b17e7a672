#pragma once
// The printed form of a report: rows in, pages out. Every text here is UTF-8. The same pages
// become a PDF (Cairo and Pango), an HTML page, or plain text.
#include <string>
#include <vector>

// UTF-8 text from a u8 literal (built-in narrow literals are GB2312 bytes in this build).
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Footer or sign-off block: up to three lines, on every page or only after the last row.
struct TReportLines {
    bool EveryPage = false;
    std::vector<std::string> Lines; // empty lines are not printed
    bool Empty() const;
};

struct TReportColumn {
    std::string Caption;
    double Weight = 1; // share of the printable width
};

struct TReportInput {
    std::string Title;         // the program's name
    std::string Company;       // printed left of the print date
    std::string PrintDate;     // already in the report's date order
    std::string ConditionText; // one line describing what was selected
    std::vector<TReportColumn> Columns;
    std::vector<std::vector<std::string>> Rows;
    TReportLines SignOff; // printed above the footer
    TReportLines Footer;
};

struct TReportPage {
    size_t FirstRow = 0;
    size_t RowCount = 0;
    bool Last = false;
};

// Page geometry in points (A4 portrait).
struct TReportGeometry {
    double Width = 595.28, Height = 841.89, Margin = 36;
    double TitleHeight = 26, InfoLineHeight = 15, HeaderRowHeight = 18, RowHeight = 15, LineHeight = 15;
    double BlockGap = 8;
    double RowsTop() const; // from the page's top edge
    double BlockHeight(const TReportLines& lines) const;
};

// Pages so that every page holds its header, its rows and the blocks printed on it; the blocks
// printed only once go on the last page, which may then hold no row at all. A report without
// rows is one page.
std::vector<TReportPage> Paginate(const TReportInput& input, const TReportGeometry& geometry = {});

// "第 n 页 / 共 m 页"
std::string PageCaption(size_t page, size_t pageCount);

// Each raises std::runtime_error (UTF-8 text) when the file cannot be written.
void WriteReportPdf(const TReportInput& input, const std::string& path);
void WriteReportHtml(const TReportInput& input, const std::string& path);
void WriteReportText(const TReportInput& input, const std::string& path);

// The face the PDF is set in; fontconfig supplies it.
extern const char* const ReportFontFamily;
