/*
 * Finds the report files of a run on disk and turns them into text that can be shown. The path
 * starts at the server's output folder, goes through a search that checks names before it joins
 * them to a path, and ends with file names whose contents a caller reads and passes to the HTML or
 * PDF functions. An unknown folder, a name that is not plain or an unreadable file gives an empty
 * result, so callers test for emptiness. Nothing is remembered between calls, and a new call looks
 * at the disk again.
 */
#include "suite/queuemgr/ReportOutputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/CodePage.h"
#include "runtime/SchedraIni.h"
#include "suite/appserver/runner/JobRunner.h"

namespace fs = std::filesystem;

bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The test uses ASCII ranges and so does not depend on the locale. Path separators, blanks,
    // colons and the bytes of non-ASCII UTF-8 characters all fail it.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
               c == '.';
    });
}

std::string ServerOutputFolder() {
    TSchedraIniS ini;
    // An unknown server path gives an empty folder, which FindRunReport answers with "nothing
    // found".
    if (ini.ServerPath().empty()) return {};
    return AnsiToUtf8(TRunnerSettings::FromServerIni(ini).OutputFolder);
}

namespace {

std::optional<TRunReport> ReportIn(const fs::path& folder, const std::string& company, const std::string& job,
                                   const std::string& run) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::nullopt;
    TRunReport report;
    report.Folder = folder.string() + "/";
    report.Company = company;
    report.Job = job;
    report.Run = run;
    // With the error code, a folder that cannot be opened yields an iterator equal to the end: the
    // loop does not run and the result is the same as for a folder without reports.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        std::string name = entry.path().filename().string(), ext = entry.path().extension().string();
        // Only the copy of the extension is lowered: "A.PDF" is recognised as a PDF, while the
        // stored name keeps its case for opening the file.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name.empty() || name[0] == '.') continue; // files still being written have hidden names
        if (ext == ".pdf") report.Pdfs.push_back(name);
        if (ext == ".html" || ext == ".htm") report.Htmls.push_back(name);
    }
    // A folder without report files counts as no report, so it cannot make a run ambiguous in the
    // search over companies.
    if (report.Pdfs.empty() && report.Htmls.empty()) return std::nullopt;
    // Directory order is unspecified; sorting fixes which PDF comes first and how pages follow
    // each other. The order is by bytes, so "10.html" comes before "2.html".
    std::sort(report.Pdfs.begin(), report.Pdfs.end());
    std::sort(report.Htmls.begin(), report.Htmls.end());
    return report;
}

} // namespace

std::optional<TRunReport> FindRunReport(const std::string& outputFolder, const std::string& company,
                                        const std::string& job, const std::string& run) {
    // The names are checked before any path is built: joining an absolute path with "/" would
    // replace the output folder, and ".." would leave it.
    if (outputFolder.empty() || !IsPlainName(job) || !IsPlainName(run)) return std::nullopt;
    if (!company.empty()) {
        if (!IsPlainName(company)) return std::nullopt;
        return ReportIn(fs::path(outputFolder) / company / job / run, company, job, run);
    }
    // Without a company, each plainly named folder below the output folder is tried as one, and
    // the search goes on after a hit to learn whether there is a second.
    std::optional<TRunReport> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(outputFolder, error)) {
        std::string name = entry.path().filename().string();
        if (!IsPlainName(name) || !entry.is_directory(error)) continue;
        if (auto report = ReportIn(entry.path() / job / run, name, job, run)) {
            if (found) return std::nullopt; // the same numbers in two companies: not one run
            found = report;
        }
    }
    return found;
}

namespace {

// Decodes in one pass from left to right and does not look at its own output again. "&amp;lt;"
// therefore becomes "&lt;" and not "<": the first five characters give "&", then "lt;" is copied.
// An entity outside the table stays as it stands.
std::string DecodeEntities(const std::string& text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (auto [from, to] : entities) {
                size_t n = std::char_traits<char>::length(from);
                if (text.compare(i, n, from) == 0) {
                    out += to;
                    i += n;
                    replaced = true;
                    break;
                }
            }
        if (!replaced) out += text[i++];
    }
    return out;
}

// Lowering works byte by byte and keeps the length, so a position found in the lowered text is
// valid in the original; HtmlPagesText relies on this.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The visible text of a piece of HTML.
std::string VisibleText(const std::string& html) {
    std::string out, pending;
    bool skipping = false; // inside <style> or <script>
    for (size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            size_t next = html.find('<', i);
            if (next == std::string::npos) next = html.size();
            if (!skipping) {
                std::string piece = html.substr(i, next - i);
                // Line feeds of the source are removed, since line breaks in the result come from
                // the tags below.
                piece.erase(std::remove(piece.begin(), piece.end(), '\n'), piece.end());
                if (!piece.empty()) out += DecodeEntities(piece);
            }
            i = next;
            continue;
        }
        size_t end = html.find('>', i);
        // A tag without its ">" ends the scan, and the rest of the text is dropped.
        if (end == std::string::npos) break;
        std::string tag = Lower(html.substr(i + 1, end - i - 1));
        i = end + 1;
        bool closing = !tag.empty() && tag[0] == '/';
        // The leading slash goes first, or the cut at "/" would leave an empty name. "/td" becomes
        // "td", "br/" becomes "br", and "p class=x" becomes "p".
        std::string name = tag.substr(closing ? 1 : 0);
        name = name.substr(0, name.find_first_of(" \t\r\n/"));
        if (name == "style" || name == "script") {
            // Until the closing tag, text is left out and other tags have no effect.
            skipping = !closing;
            continue;
        }
        if (skipping) continue;
        // Closing cells leave a tab and closing blocks a line feed:
        // "<tr><td>A</td><td>B</td></tr>" first gives "A", tab, "B", tab, and then the row's end
        // removes the last tab and adds a line feed.
        if (closing && (name == "td" || name == "th" || name == "span")) {
            out += '\t';
        } else if (closing && (name == "tr" || name == "p" || name == "div" || name == "h1" || name == "h2" ||
                               name == "title" || name == "section")) {
            while (!out.empty() && out.back() == '\t') out.pop_back();
            // Blocks that close together, such as a paragraph inside a div, yield one line break
            // and not an empty line; "br" adds its break in any case.
            if (!out.empty() && out.back() != '\n') out += '\n';
        } else if (name == "br") {
            out += '\n';
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\t')) out.pop_back();
    return out;
}

} // namespace

std::vector<std::string> HtmlPagesText(const std::string& html) {
    std::vector<std::string> pages;
    // Markers are searched in the lowered copy, while the pages are cut from html, so their text
    // keeps its case.
    const std::string lower = Lower(html);
    const std::string marker = "<section class=\"page\"";
    size_t at = lower.find(marker);
    if (at == std::string::npos) {
        size_t body = lower.find("<body");
        std::string text = VisibleText(html.substr(body == std::string::npos ? 0 : body));
        // A body without text yields no page, and OpenReport then falls back to the PDF.
        if (!text.empty()) pages.push_back(text);
        return pages;
    }
    while (at != std::string::npos) {
        size_t next = lower.find(marker, at + marker.size());
        // A page runs from its marker to the next one, the last to the end of the text. A page
        // without text is still added, so the numbering stays in step with the sections.
        pages.push_back(VisibleText(html.substr(at, (next == std::string::npos ? html.size() : next) - at)));
        at = next;
    }
    return pages;
}

int PdfPageCount(const std::string& pdf) {
    if (pdf.compare(0, 5, "%PDF-") != 0) return 0;
    int pages = 0;
    for (size_t at = pdf.find("/Type"); at != std::string::npos; at = pdf.find("/Type", at + 5)) {
        size_t v = at + 5;
        while (v < pdf.size() && (pdf[v] == ' ' || pdf[v] == '\r' || pdf[v] == '\n')) ++v;
        // The character after "/Page" decides: "/Type /Page" followed by ">" or a blank counts,
        // while in "/Type /Pages" the "s" is alphanumeric and the page tree node is left out.
        if (pdf.compare(v, 5, "/Page") == 0 && (v + 5 >= pdf.size() || !std::isalnum((unsigned char)pdf[v + 5])))
            ++pages;
    }
    return pages;
}

std::string ReadWholeFile(const std::string& path) {
    // Binary mode keeps the bytes unchanged. An empty file and an unreadable one look the same to
    // the caller.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
