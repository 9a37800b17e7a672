#pragma once
// QueueManagerC.Class1: opens a run's report in the report viewer window; and
// InternetExplorer.Application: the browser object, which hands the address to the user's browser
// through the shell's "open" verb and records what it was asked.
#include <string>
#include <vector>

#include "platform/com/AutoObject.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

inline constexpr const char* QueueManagerProgID = "QueueManagerC.Class1";
inline constexpr const char* BrowserProgID = "InternetExplorer.Application";

// Results of OpenReport.
enum : int { orOpened = 0, orUnknownRun = 1, orBadRequest = 2 };

// The report viewer: the run's pages on the left, the chosen page's text on the right, the
// report files below; "打开PDF" hands the PDF to the shell's "open" verb.
class TfrmReportViewer : public TForm {
    KR_CLASS(TfrmReportViewer, TForm)
public:
    using TForm::TForm;

    TListBox* lstPages = nullptr;
    TMemo* memPage = nullptr;
    TLabel* lblFiles = nullptr;
    TButton* btnOpenPdf = nullptr;
    TButton* btnClose = nullptr;

    // Texts are UTF-8; the window shows them in the ANSI code page.
    void ShowReport(const std::string& job, const std::string& run, const std::vector<std::string>& pages,
                    const std::string& files, const std::string& pdf);
    const std::string& PdfFile() const { return FPdf; }

    void lstPagesClick(TObject* sender);
    void btnOpenPdfClick(TObject* sender);
    void btnCloseClick(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);

private:
    std::vector<std::string> FPages;
    std::string FPdf;
};

class TQueueManager : public TAutoObject {
    KR_CLASS(TQueueManager, TAutoObject)
public:
    // outputFolder empty: the server's (ServerOutputFolder) at each call.
    explicit TQueueManager(std::string outputFolder = {});
    // OpenReport([[job number, run number, user, product], user, show]) (also as three arguments):
    // the viewer shows the run's report; orUnknownRun for a job or run without a report,
    // orBadRequest for a request of another shape.
    int OpenReport(const Variant& request);

private:
    std::string FOutputFolder;
};

struct TBrowserRequest {
    std::string Address; // as it was given, ANSI
    bool Visible = false, MenuBar = true, AddressBar = true, ToolBar = true;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int ShellResult = 0; // what ShellExecute answered
};

class TBrowserObject : public TAutoObject {
    KR_CLASS(TBrowserObject, TAutoObject)
public:
    TBrowserObject();
    // Opens the address in the user's browser (ShellExecute "open"); records the request.
    // Raises EOleSysError when the browser cannot be started.
    void Navigate(const AnsiString& address);
    const TBrowserRequest& State() const { return FState; }

private:
    TBrowserRequest FState;
};

// Every Navigate of this process, in order; each is also appended as one line to the file that
// the environment variable KRV_BROWSER_LOG names (tab-separated: address, visible, left, top,
// width, height, menu bar, address bar, tool bar, shell result).
const std::vector<TBrowserRequest>& BrowserRequests();

// Makes both ProgIDs known in this process (as the library's KrCreateObject does).
void RegisterQueueManagerObjects();
// The library's factory: a new object of either ProgID, else nullptr.
IDispatch* CreateQueueManagerObject(const char* progId);
