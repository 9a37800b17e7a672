/*
 * Finds the output of one report run from the items of a web request and sends its web page or its
 * PDF. Both replies start with RunOf, which splits MainTable into job and run number and asks
 * FindRunReport for the run; Pick then chooses the file. A run without a usable web page gets a
 * small page that embeds ReportFile.aspx with the same items, so the browser's second request
 * finds the run anew. Nothing is remembered between the two requests.
 */
#include "suite/web/ReportSite.h"

#include "suite/queuemgr/ReportOutputs.h"

namespace {

// Works character by character, so the ampersands it writes are not escaped again. Single quotes
// stay as they are, so an attribute value built with it has to stand in double quotes.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    return out;
}

// Only the title is escaped here. The body goes in as HTML, so callers escape the text they put
// into it.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escape(title) + "</title></head><body>" +
           body + "</body></html>\n";
}

TReportSiteReply NotFound(const std::string& why) {
    return {404, "text/html; charset=utf-8",
            Page("404", "<h1>404</h1><p>" + Escape(why) + "</p>")};
}

// The run MainTable names: ReportID, then the job and run numbers, then ExtName. The run number
// begins with the job number's first eight characters, which fixes where the job number ends
// when both lengths vary.
std::optional<TRunReport> RunOf(const std::string& outputFolder, const TReportViewQuery& q) {
    const std::string& t = q.MainTable;
    // Demands at least one character between ReportID and ExtName, which also keeps the unsigned
    // subtractions below from wrapping around.
    if (q.ReportID.empty() || t.size() <= q.ReportID.size() + q.ExtName.size()) return std::nullopt;
    if (t.compare(0, q.ReportID.size(), q.ReportID) != 0) return std::nullopt;
    if (!q.ExtName.empty() && t.compare(t.size() - q.ExtName.size(), q.ExtName.size(), q.ExtName) != 0)
        return std::nullopt;
    std::string numbers = t.substr(q.ReportID.size(), t.size() - q.ReportID.size() - q.ExtName.size());
    std::string folder = outputFolder.empty() ? ServerOutputFolder() : outputFolder;
    // Tries the shortest job number first and leaves neither part empty. In 1212, job 1 fails
    // because run 212 does not begin with 1, while job 12 and run 12 fit. Several splits can fit,
    // as 1 and 111 or 11 and 11 do in 1111, so the first one for which FindRunReport finds a run
    // decides.
    for (size_t split = 1; split < numbers.size(); ++split) {
        std::string job = numbers.substr(0, split), run = numbers.substr(split);
        // A job number under eight characters is compared over its whole length, and a run number
        // shorter than the compared prefix cannot match.
        if (run.compare(0, std::min<size_t>(8, job.size()), job, 0, 8) != 0) continue;
        if (auto report = FindRunReport(folder, q.CompanyID, job, run)) return report;
    }
    return std::nullopt;
}

// The report's own file: ReportID's, else the first one.
const std::string* Pick(const std::vector<std::string>& files, const std::string& reportId, const char* ext) {
    for (const std::string& f : files)
        if (f == reportId + ext) return &f;
    // The result points into files, so the caller's report must stay alive while it is used.
    return files.empty() ? nullptr : &files[0];
}

std::string Items(const TReportViewQuery& q) {
    auto enc = [](const std::string& v) {
        std::string out;
        static const char* hex = "0123456789ABCDEF";
        // Unsigned, so that bytes from 0x80 up give a hex index of 0 to 15 and a valid argument to
        // isalnum. A space, 0x20, becomes %20.
        for (unsigned char c : v) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
                out += char(c);
            else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    return "UserID=" + enc(q.UserID) + "&CompanyID=" + enc(q.CompanyID) + "&DbName=" + enc(q.DbName) +
           "&Culture=" + enc(q.Culture) + "&ReportID=" + enc(q.ReportID) + "&ExtName=" + enc(q.ExtName) +
           "&MainTable=" + enc(q.MainTable);
}

} // namespace

TReportSiteReply ReportViewReply(const std::string& outputFolder, const TReportViewQuery& q) {
    auto report = RunOf(outputFolder, q);
    if (!report) return NotFound("No report for " + q.MainTable);
    if (const std::string* html = Pick(report->Htmls, q.ReportID, ".html")) {
        std::string body = ReadWholeFile(report->Folder + *html);
        // An empty body counts as no web page, and the PDF page below answers instead.
        if (!body.empty()) return {200, "text/html; charset=utf-8", body};
    }
    // The relative address keeps any prefix the site is under. Items encodes the values for the
    // query; Escape then protects the ampersands between them inside the attribute. Whether there
    // is a PDF is not checked here: without one, the embedded request gets the 404.
    return {200, "text/html; charset=utf-8",
            Page(q.ReportID + " " + report->Job + "/" + report->Run,
                 "<embed src=\"ReportFile.aspx?" + Escape(Items(q)) +
                     "\" type=\"application/pdf\" style=\"width:100%;height:95vh\">")};
}

TReportSiteReply ReportFileReply(const std::string& outputFolder, const TReportViewQuery& q) {
    auto report = RunOf(outputFolder, q);
    const std::string* pdf = report ? Pick(report->Pdfs, q.ReportID, ".pdf") : nullptr;
    if (!pdf) return NotFound("No report file for " + q.MainTable);
    std::string body = ReadWholeFile(report->Folder + *pdf);
    if (body.empty()) return NotFound("No report file for " + q.MainTable);
    return {200, "application/pdf", body};
}

// The handlers run after this function has returned, so they capture the folder and both helper
// lambdas by copy.
void MountReportSite(TWebServer& server, const std::string& outputFolder) {
    auto query = [](const httplib::Request& r) {
        TReportViewQuery q;
        auto get = [&](const char* name) { return r.has_param(name) ? r.get_param_value(name) : std::string(); };
        q.UserID = get("UserID");
        q.CompanyID = get("CompanyID");
        q.DbName = get("DbName");
        q.Culture = get("Culture");
        q.ReportID = get("ReportID");
        q.ExtName = get("ExtName");
        q.MainTable = get("MainTable");
        q.IsPageBreak = get("IsPageBreak");
        q.SendKey = get("SendKey");
        return q;
    };
    auto answer = [](httplib::Response& res, const TReportSiteReply& reply) {
        res.status = reply.HttpStatus;
        res.set_content(reply.Body, reply.ContentType);
    };
    // The site may sit under a folder of its host ("http://host/WebReport/"): any prefix is accepted.
    server.Http().Get(R"((?:/.*)?/Server/ReportView\.aspx)", [=](const httplib::Request& req, httplib::Response& res) {
        answer(res, ReportViewReply(outputFolder, query(req)));
    });
    server.Http().Get(R"((?:/.*)?/Server/ReportFile\.aspx)", [=](const httplib::Request& req, httplib::Response& res) {
        answer(res, ReportFileReply(outputFolder, query(req)));
    });
}
