/*
 * Writes sample report runs to disk for the queue manager's tests. WriteRun makes the run's folder
 * and fills it with a two-page web page, a three-page PDF or both, and the differing page counts
 * let a test see which file was read.
 */
#pragma once
// A run's report as the server library leaves it: <output>/<company>/<job>/<run>/.
#include <string>

#include "tests/ScratchTest.h"

// A u8 literal is UTF-8 whatever character set the compiler uses for plain literals, but its
// char8_t type does not convert to std::string by itself.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Two pages; the second carries the sign-off line.
inline std::string TwoPageHtml() {
    return U8(u8"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>单据性质表</title>"
              u8"<style>body{font-size:10pt}</style></head><body>\n"
              u8"<section class=\"page\">\n<h1>单据性质表</h1>\n<table><thead><tr><th>单别</th><th>名称</th></tr>"
              u8"</thead>\n<tbody>\n<tr><td>A01</td><td>采购单 &amp; 退货</td></tr>\n</tbody></table>\n</section>\n"
              u8"<section class=\"page\">\n<h1>单据性质表</h1>\n<table><tbody>\n<tr><td>B02</td><td>销货单</td></tr>\n"
              u8"</tbody></table>\n<div class=\"lines signoff\"><p>经理: 王小明</p></div>\n</section>\n</body></html>\n");
}

// The page objects are all a viewer counts.
inline std::string ThreePagePdf() {
    // The page objects are spelled with a blank, without one, and with a line break after the
    // name.
    return "%PDF-1.5\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n4 0 obj << /Type/Page /Parent 2 0 R >> endobj\n"
           "5 0 obj << /Type /Page\n/Parent 2 0 R >> endobj\n%%EOF\n";
}

inline void WriteRun(const std::filesystem::path& output, const std::string& company, const std::string& job,
                     const std::string& run, bool html, bool pdf) {
    auto folder = output / company / job / run;
    // Made even when both flags are false, which leaves an empty run folder.
    std::filesystem::create_directories(folder);
    if (html) WriteFile(folder / "MERX52.html", TwoPageHtml());
    if (pdf) WriteFile(folder / "MERX52.pdf", ThreePagePdf());
}
