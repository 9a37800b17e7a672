#pragma once
// Shared by the MERX52 report tests: a table of document types and the condition values of a job.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/CodePage.h"
#include "suite/merx52s/Merx52Report.h"

class TTableSource : public TMerx52Source {
public:
    std::vector<TDocumentType> Types;
    std::string Title = U8(u8"单据性质一览表");
    std::string ProgramTitle(const std::string& code) override { return code == "MERX52" ? Title : ""; }
    std::string CompanyName(const std::string& id) override { return id == "DEMO" ? U8(u8"示范公司") : ""; }
    std::vector<TDocumentType> DocumentTypes() override { return Types; }
};

// n document types "A000".. in reverse order, so that the report has to sort them.
inline std::vector<TDocumentType> ManyTypes(int n) {
    std::vector<TDocumentType> t;
    for (int i = n - 1; i >= 0; --i) {
        char code[8];
        std::snprintf(code, sizeof code, "A%03d", i);
        t.push_back({code, U8(u8"采购单") + std::to_string(i), "1", U8(u8"采") + std::to_string(i)});
    }
    return t;
}

// GB2312 text from a u8 literal, as the plug-in sends its texts.
inline AnsiString Gb(const char8_t* utf8) { return Utf8ToAnsi(U8(utf8), 936); }

// [caption, every page, code, line 1, line 2, line 3]
inline Variant LinesValue(bool everyPage, const char8_t* l1, const char8_t* l2 = u8"", const char8_t* l3 = u8"") {
    return VarArrayOf({Gb(u8"每页打印"), everyPage, "01", Gb(l1), Gb(l2), Gb(l3)});
}

// The condition values of a MERX52 job, bounds 1..5.
inline Variant JobValues(const Variant& docTypes, const Variant& signOff, const Variant& footer, int dateStyle,
                         const char* printDate) {
    Variant v = VarArrayCreate({1, 5}, varVariant);
    v[1] = docTypes;
    v[2] = signOff;
    v[3] = footer;
    v[4] = VarArrayOf({dateStyle, Gb(u8"公历 YYYYMMDD")});
    v[5] = printDate;
    return v;
}

inline Variant RangeOf(const char* b, const char* e) { return VarArrayOf({"\4", b, e}); }

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Blanks taken out: pdftotext spaces CJK text as it measures it.
inline std::string NoBlanks(std::string s) {
    std::erase(s, ' ');
    return s;
}

// The text of a PDF line by line as laid out, without blanks, pages separated by form feeds.
inline std::string PdfText(const std::filesystem::path& pdf) {
    std::filesystem::path txt = pdf.string() + ".txt";
    std::string cmd = "pdftotext -layout -enc UTF-8 '" + pdf.string() + "' '" + txt.string() + "'";
    if (std::system(cmd.c_str()) != 0) return "(pdftotext failed)";
    return NoBlanks(ReadAll(txt));
}

inline std::vector<std::string> Pages(const std::string& text) {
    std::vector<std::string> pages;
    size_t start = 0;
    for (;;) {
        size_t p = text.find('\f', start);
        std::string page = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (p == std::string::npos) {
            if (page.find_first_not_of("\n ") != std::string::npos) pages.push_back(page);
            break;
        }
        pages.push_back(page);
        start = p + 1;
    }
    return pages;
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}
