/*
 * Splits a report's rows into pages and writes them as a PDF, an HTML document or tab-separated
 * text. Paginate is the shared step: each writer calls it first with the default geometry, so the
 * three outputs break at the same rows and carry the same page numbers. The PDF is drawn through
 * TPdfWriter, which reuses one Pango layout, while the other two build strings and pass them to
 * TFile. Write errors may surface only at the end, in cairo_surface_finish or TFile::Close, so a
 * file counts as complete only once its writer has returned.
 */
#include "suite/merx52s/Report.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

const char* const ReportFontFamily = "WenQuanYi Zen Hei";

// True also for a block with no lines at all, since all_of holds on an empty range.
bool TReportLines::Empty() const {
    return std::all_of(Lines.begin(), Lines.end(), [](const std::string& l) { return l.empty(); });
}

// With the default sizes this is 36 + 26 + 30 + 18 + 4 = 114 points. The last 4 separate the first
// row from the rule under the captions; Page positions its rows with this same value, so
// pagination and drawing agree.
double TReportGeometry::RowsTop() const {
    return Margin + TitleHeight + 2 * InfoLineHeight + HeaderRowHeight + 4;
}

// Counts just the lines that will be printed, plus one gap above them: two filled lines out of
// three take 8 + 2 * 15 = 38 points. A block with nothing to print takes no space, not even the
// gap.
double TReportGeometry::BlockHeight(const TReportLines& lines) const {
    if (lines.Empty()) return 0;
    size_t n = std::count_if(lines.Lines.begin(), lines.Lines.end(), [](const std::string& l) { return !l.empty(); });
    return BlockGap + LineHeight * double(n);
}

namespace {

// Height to keep free at the foot of a page: blocks set for every page, and on the last page the
// others as well. The condition must match the one the writers use when printing blocks.
double BlocksOn(const TReportInput& in, const TReportGeometry& g, bool last) {
    double h = 0;
    for (const TReportLines* b : {&in.SignOff, &in.Footer})
        if (b->EveryPage || last) h += g.BlockHeight(*b);
    return h;
}

// Whole rows that fit. The small addend keeps a quotient that rounding left just under a whole
// number from losing a row, and the early 0 avoids converting a negative value to size_t.
size_t Capacity(double space, double rowHeight) {
    return space <= 0 ? 0 : size_t(std::floor(space / rowHeight + 1e-9));
}

} // namespace

// Default geometry leaves 841.89 - 36 - 114 = 691.89 points, or 46 rows. A three-line footer
// printed once takes 53 of them, so the last page holds 42. Then 50 rows split into 46 and 4,
// while 45 rows fill one page and leave a last page with the footer and no rows.
std::vector<TReportPage> Paginate(const TReportInput& in, const TReportGeometry& g) {
    double space = g.Height - g.Margin - g.RowsTop();
    // At least one row per page, even if the blocks use up the space; otherwise the loop below
    // would never reduce remaining.
    size_t perPage = std::max<size_t>(1, Capacity(space - BlocksOn(in, g, false), g.RowHeight));
    size_t onLast = Capacity(space - BlocksOn(in, g, true), g.RowHeight);
    std::vector<TReportPage> pages;
    size_t start = 0, remaining = in.Rows.size();
    for (;;) {
        // Tested before taking rows, so a report without rows still gets its one page. onLast may
        // be 0, in which case the loop ends when remaining reaches 0.
        if (remaining <= onLast) {
            pages.push_back({start, remaining, true});
            break;
        }
        size_t take = std::min(perPage, remaining);
        pages.push_back({start, take, false});
        start += take;
        remaining -= take;
    }
    return pages;
}

// Page numbers start at 1 here, so the writers pass their index plus one.
std::string PageCaption(size_t page, size_t pageCount) {
    return U8(u8"第 ") + std::to_string(page) + U8(u8" 页 / 共 ") + std::to_string(pageCount) + U8(u8" 页");
}

namespace {

std::string PrintDateText(const TReportInput& in) { return U8(u8"打印日期: ") + in.PrintDate; }

// Returns pointers into b.Lines, which must outlive the result unchanged. It drops the same empty
// lines that BlockHeight leaves out, so the space reserved matches what is printed.
std::vector<const std::string*> PrintedLines(const TReportLines& b) {
    std::vector<const std::string*> out;
    for (const std::string& l : b.Lines)
        if (!l.empty()) out.push_back(&l);
    return out;
}

// Column edges across the printable width, from the weights.
std::vector<double> ColumnEdges(const TReportInput& in, double left, double width) {
    double total = 0;
    // A weight of zero or less counts as 1, here and in the loop below alike, so that the shares
    // add up to the full width.
    for (const TReportColumn& c : in.Columns) total += c.Weight > 0 ? c.Weight : 1;
    // One more edge than columns, so column c runs from edges[c] to edges[c + 1]. Weights 1 and 3
    // over a width of 400 from 36 give 36, 136 and 436.
    std::vector<double> edges{left};
    double x = left;
    for (const TReportColumn& c : in.Columns) {
        x += width * (c.Weight > 0 ? c.Weight : 1) / (total > 0 ? total : 1);
        edges.push_back(x);
    }
    return edges;
}

// Draws pages on a cairo context. WriteReportPdf sets the pointers before the first Page call and
// releases them itself; In is a reference, so the input must outlive the writer.
struct TPdfWriter {
    const TReportInput& In;
    TReportGeometry G;
    cairo_t* Cr = nullptr;
    PangoLayout* Layout = nullptr;
    PangoFontDescription* Body = nullptr;
    PangoFontDescription* Bold = nullptr;
    PangoFontDescription* TitleFont = nullptr;

    enum TAlign { Left, Center, Right };
    // What the layout is currently set to, true only while Text is the one place that changes
    // these settings. The starting values force the first font and width to be set, and Left is
    // Pango's own default alignment.
    PangoFontDescription* FFont = nullptr;
    int FWidth = -2;
    TAlign FAlign = Left;

    // Text in one line, cut with "…" when wider than width, its top at y.
    void Text(const std::string& text, PangoFontDescription* font, double x, double y, double width,
              TAlign align) {
        // Each setting makes Pango lay the text out afresh: set only what changed.
        if (font != FFont) pango_layout_set_font_description(Layout, FFont = font);
        // Pango measures in units of 1/PANGO_SCALE point, so the comparison is made on the scaled
        // integer.
        if (int w = int(width * PANGO_SCALE); w != FWidth) pango_layout_set_width(Layout, FWidth = w);
        if (align != FAlign)
            pango_layout_set_alignment(Layout, (FAlign = align) == Left ? PANGO_ALIGN_LEFT
                                               : align == Center        ? PANGO_ALIGN_CENTER
                                                                        : PANGO_ALIGN_RIGHT);
        pango_layout_set_text(Layout, text.data(), int(text.size()));
        cairo_move_to(Cr, x, y);
        pango_cairo_show_layout(Cr, Layout);
    }

    void Rule(double x0, double x1, double y, double width) {
        cairo_set_line_width(Cr, width);
        cairo_move_to(Cr, x0, y);
        cairo_line_to(Cr, x1, y);
        cairo_stroke(Cr);
    }

    // Stacks upward from bottom and moves it to the block's top, gap included, for the next block.
    // From 805.89, three lines start at 760.89 and bottom becomes 752.89.
    void Block(const TReportLines& b, double& bottom) {
        auto lines = PrintedLines(b);
        if (lines.empty()) return;
        double y = bottom - G.LineHeight * double(lines.size());
        double printable = G.Width - 2 * G.Margin;
        for (const std::string* l : lines) {
            Text(*l, Body, G.Margin, y, printable, Left);
            y += G.LineHeight;
        }
        bottom -= G.BlockHeight(b);
    }

    void Page(const TReportPage& p, size_t number, size_t count) {
        double left = G.Margin, printable = G.Width - 2 * G.Margin;
        double y = G.Margin;
        Text(In.Title, TitleFont, left, y, printable, Center);
        y += G.TitleHeight;
        Text(In.Company, Body, left, y, printable / 3, Left);
        Text(PrintDateText(In), Body, left + printable / 3, y, printable / 3, Center);
        Text(PageCaption(number, count), Body, left + 2 * printable / 3, y, printable / 3, Right);
        y += G.InfoLineHeight;
        Text(In.ConditionText, Body, left, y, printable, Left);
        y += G.InfoLineHeight;
        // Captions and cells share these edges; each text starts 2 points inside its column and is
        // 4 narrower, leaving 2 free on either side.
        auto edges = ColumnEdges(In, left, printable);
        for (size_t c = 0; c < In.Columns.size(); ++c)
            Text(In.Columns[c].Caption, Bold, edges[c] + 2, y + 2, edges[c + 1] - edges[c] - 4, Left);
        Rule(left, left + printable, y + G.HeaderRowHeight, 0.8);
        y = G.RowsTop();
        for (size_t r = p.FirstRow; r < p.FirstRow + p.RowCount; ++r) {
            const auto& row = In.Rows[r];
            // Cells beyond the last column are not drawn, and a short row leaves its remaining
            // columns blank.
            for (size_t c = 0; c < In.Columns.size() && c < row.size(); ++c)
                if (!row[c].empty()) Text(row[c], Body, edges[c] + 2, y + 1, edges[c + 1] - edges[c] - 4, Left);
            y += G.RowHeight;
        }
        double bottom = G.Height - G.Margin;
        // The footer goes first because Block works upward: it takes the bottom margin line and
        // the sign-off lands above it.
        if (In.Footer.EveryPage || p.Last) Block(In.Footer, bottom);
        if (In.SignOff.EveryPage || p.Last) Block(In.SignOff, bottom);
        // Emits the page and starts a blank one, so each Page call yields one PDF page.
        cairo_show_page(Cr);
    }
};

// Cairo reports failures through a status that stays set on the surface, not through return
// values, so one check covers all the earlier work on it.
void CheckSurface(cairo_surface_t* s, const std::string& path) {
    cairo_status_t st = cairo_surface_status(s);
    if (st != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(U8(u8"无法写入报表文件 ") + path + ": " + cairo_status_to_string(st));
}

// Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all above 0x7F
// and cannot match a case. "A<B" becomes "A&lt;B".
std::string HtmlEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

// Owns the handle. If a writer throws midway the destructor closes the file quietly; on the normal
// path Close must be called, since it alone reports errors.
struct TFile {
    FILE* F;
    std::string Path;
    explicit TFile(const std::string& path) : F(std::fopen(path.c_str(), "wb")), Path(path) {
        if (!F) throw std::runtime_error(U8(u8"无法写入报表文件 ") + path);
    }
    ~TFile() {
        if (F) std::fclose(F);
    }
    // The result of fwrite can be dropped because the stream's error flag stays set until Close
    // reads it.
    void Put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), F); }
    void Close() {
        // ferror has to come before fclose, which ends the stream; fclose in turn may fail while
        // flushing buffered data, so both results count.
        bool bad = std::ferror(F) != 0;
        bad = std::fclose(F) != 0 || bad;
        // Cleared before the throw, so the destructor does not close the handle a second time.
        F = nullptr;
        if (bad) throw std::runtime_error(U8(u8"无法写入报表文件 ") + Path);
    }
};

} // namespace

void WriteReportPdf(const TReportInput& in, const std::string& path) {
    TPdfWriter w{in};
    auto pages = Paginate(in, w.G);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create(path.c_str(), w.G.Width, w.G.Height), cairo_surface_destroy);
    // Creation returns a surface in an error state, not null, when the path cannot be opened.
    CheckSurface(surface.get(), path);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, in.Title.c_str());
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    w.Cr = cr.get();
    cairo_set_source_rgb(w.Cr, 0, 0, 0);
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_cairo_create_layout(w.Cr), g_object_unref);
    w.Layout = layout.get();
    // Line breaks inside a text no longer start a new line, so a cell stays within its row;
    // ellipsizing then cuts what exceeds the width.
    pango_layout_set_single_paragraph_mode(w.Layout, TRUE);
    pango_layout_set_ellipsize(w.Layout, PANGO_ELLIPSIZE_END);
    auto font = [](const std::string& face) { return pango_font_description_from_string(face.c_str()); };
    std::string family = std::string(ReportFontFamily) + ", Noto Sans CJK SC, sans";
    w.Body = font(family + " 9");
    w.Bold = font(family + " Bold 9");
    w.TitleFont = font(family + " Bold 15");
    for (size_t i = 0; i < pages.size(); ++i) w.Page(pages[i], i + 1, pages.size());
    // The layout keeps its own copy of a font description, so these can go before it. They are
    // freed ahead of the last CheckSurface, which may throw.
    pango_font_description_free(w.Body);
    pango_font_description_free(w.Bold);
    pango_font_description_free(w.TitleFont);
    layout.reset();
    // The context is released before the surface is finished, as nothing may be drawn after that.
    cr.reset();
    cairo_surface_finish(surface.get());
    // Finishing writes out the rest of the file, so a write failure may show only now.
    CheckSurface(surface.get(), path);
}

void WriteReportHtml(const TReportInput& in, const std::string& path) {
    auto pages = Paginate(in);
    TFile f(path);
    f.Put("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscape(in.Title) +
          "</title>\n<style>\n"
          "body{font-family:\"" + std::string(ReportFontFamily) + "\",sans-serif;font-size:10pt}\n"
          ".page{break-after:page;margin-bottom:2em}\n.page:last-child{break-after:auto}\n"
          "h1{font-size:15pt;text-align:center;margin:0 0 .4em}\n"
          ".info{display:flex;justify-content:space-between}\n"
          "table{border-collapse:collapse;width:100%}\nth{text-align:left;border-bottom:1px solid #000}\n"
          "td,th{padding:1px 4px}\n.lines p{margin:0}\n"
          "</style>\n</head>\n<body>\n");
    // The head up to the page number and the table head are the same on each page, so they are
    // built and escaped once.
    std::string pageHeadTail = "<div class=\"info\"><span>" + HtmlEscape(in.Company) + "</span><span>" +
                               HtmlEscape(PrintDateText(in)) + "</span><span>";
    std::string columns = "<table>\n<thead><tr>";
    for (const TReportColumn& c : in.Columns) columns += "<th>" + HtmlEscape(c.Caption) + "</th>";
    columns += "</tr></thead>\n<tbody>\n";
    auto block = [&](const TReportLines& b, const char* cls) {
        auto lines = PrintedLines(b);
        if (lines.empty()) return;
        f.Put(std::string("<div class=\"lines ") + cls + "\">");
        for (const std::string* l : lines) f.Put("<p>" + HtmlEscape(*l) + "</p>");
        f.Put("</div>\n");
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        const TReportPage& p = pages[i];
        f.Put("<section class=\"page\">\n<h1>" + HtmlEscape(in.Title) + "</h1>\n" + pageHeadTail +
              HtmlEscape(PageCaption(i + 1, pages.size())) + "</span></div>\n<div class=\"condition\">" +
              HtmlEscape(in.ConditionText) + "</div>\n" + columns);
        std::string rows;
        for (size_t r = p.FirstRow; r < p.FirstRow + p.RowCount; ++r) {
            rows += "<tr>";
            // Runs over the columns, not the row's cells: a short row is padded with empty cells
            // to keep the table even, and surplus cells are dropped.
            for (size_t c = 0; c < in.Columns.size(); ++c)
                rows += "<td>" + (c < in.Rows[r].size() ? HtmlEscape(in.Rows[r][c]) : std::string()) + "</td>";
            rows += "</tr>\n";
        }
        f.Put(rows + "</tbody>\n</table>\n");
        // Sign-off comes before footer because HTML flows downward, the reverse of the drawing
        // order in the PDF.
        if (in.SignOff.EveryPage || p.Last) block(in.SignOff, "signoff");
        if (in.Footer.EveryPage || p.Last) block(in.Footer, "footer");
        f.Put("</section>\n");
    }
    f.Put("</body>\n</html>\n");
    f.Close();
}

void WriteReportText(const TReportInput& in, const std::string& path) {
    auto pages = Paginate(in);
    TFile f(path);
    for (size_t i = 0; i < pages.size(); ++i) {
        const TReportPage& p = pages[i];
        // A form feed precedes each page except the first, so the file neither starts nor ends
        // with one.
        std::string text = (i ? "\f" : "") + in.Title + "\n" + in.Company + "\t" + PrintDateText(in) + "\t" +
                           PageCaption(i + 1, pages.size()) + "\n" + in.ConditionText + "\n";
        for (size_t c = 0; c < in.Columns.size(); ++c) text += (c ? "\t" : "") + in.Columns[c].Caption;
        text += "\n";
        for (size_t r = p.FirstRow; r < p.FirstRow + p.RowCount; ++r) {
            // Writes each cell the row has, whatever the number of columns, with tabs between
            // cells and none at the end.
            for (size_t c = 0; c < in.Rows[r].size(); ++c) text += (c ? "\t" : "") + in.Rows[r][c];
            text += "\n";
        }
        for (const TReportLines* b : {&in.SignOff, &in.Footer})
            if (b->EveryPage || p.Last)
                for (const std::string* l : PrintedLines(*b)) text += *l + "\n";
        f.Put(text);
    }
    f.Close();
}
