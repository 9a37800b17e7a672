#pragma once
// The web report site: GET /Server/ReportView.aspx?UserID=..&CompanyID=..&DbName=..&Culture=..
// &ReportID=..&ExtName=..&MainTable=..&IsPageBreak='N'&SendKey=.. shows the web page of the run
// that MainTable names (ReportID + job number + run number + ExtName), from the output folder
// <company>/<job>/<run>/; a run without a web page shows its PDF. Unknown runs get a 404 page.
#include <optional>
#include <string>

#include "suite/web/WebServer.h"

struct TReportSiteReply {
    int HttpStatus = 200;
    std::string ContentType;
    std::string Body;
};

// The query items as the request carries them (already decoded by the server).
struct TReportViewQuery {
    std::string UserID, CompanyID, DbName, Culture, ReportID, ExtName, MainTable, IsPageBreak, SendKey;
};

// The answer to one ReportView request.
TReportSiteReply ReportViewReply(const std::string& outputFolder, const TReportViewQuery& query);
// The PDF of the same run, at /Server/ReportFile.aspx with the same items.
TReportSiteReply ReportFileReply(const std::string& outputFolder, const TReportViewQuery& query);

// outputFolder empty: the server's (ServerOutputFolder) at each request.
void MountReportSite(TWebServer& server, const std::string& outputFolder);
