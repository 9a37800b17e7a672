#pragma once
// Where a run's report lies: <output folder>/<company>/<job number>/<run number>/, as the job
// runner and the program's server library write it. Shared by the queue manager's viewer and the
// web report site. Paths and texts here are UTF-8.
#include <optional>
#include <string>
#include <vector>

// Letters, digits, "-", "_" and "."; not empty, not "." or "..": a name that stays inside a folder.
bool IsPlainName(const std::string& name);

// The server's output folder from this machine's SchedraS.ini ([Job Runner] OutputFolder, else
// the server path's "Output/"), with a trailing "/"; empty when the server path is unknown.
std::string ServerOutputFolder();

struct TRunReport {
    std::string Folder; // with a trailing "/"
    std::string Company, Job, Run;
    std::vector<std::string> Pdfs, Htmls; // file names inside Folder, sorted
};

// The run's report under outputFolder; company empty means any company's folder (there must be
// exactly one run of that job and run number). Nothing for names that are not plain, a folder that
// is missing or holds no report file.
std::optional<TRunReport> FindRunReport(const std::string& outputFolder, const std::string& company,
                                        const std::string& job, const std::string& run);

// The text of each page of a report's web page (sections of class "page"; the whole body when
// it has none): tags dropped, cells separated by tabs, rows and paragraphs by line breaks,
// entities decoded.
std::vector<std::string> HtmlPagesText(const std::string& html);

// The number of pages of a PDF file's text (its page objects); 0 when it is not a PDF.
int PdfPageCount(const std::string& pdf);

std::string ReadWholeFile(const std::string& path); // empty when unreadable
