/*
 * Serves two automation objects that are created by ProgID: one finds a run's report on disk and
 * shows it in a viewer window, the other hands an address to the shell and records the request. A
 * report call passes from the method registered in the constructor through shape checks on the
 * variant, then through the file search and text extraction of ReportOutputs, and ends in a new
 * viewer form. The viewer keeps its own copies of the page texts and the PDF path, so it does not
 * depend on the object that opened it. Texts stay UTF-8 until they go into a control or to the
 * shell. A navigation copies the object's current property values into a process-wide list, so a
 * caller sets the properties before it navigates.
 */
#include "suite/queuemgr/QueueManager.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Shell.h"
#include "suite/appserver/runner/Texts.h"
#include "suite/queuemgr/ReportOutputs.h"

KR_PUBLISH(TfrmReportViewer, KR_FIELD(TfrmReportViewer, lstPages), KR_FIELD(TfrmReportViewer, memPage),
           KR_FIELD(TfrmReportViewer, lblFiles), KR_FIELD(TfrmReportViewer, btnOpenPdf),
           KR_FIELD(TfrmReportViewer, btnClose), KR_METHOD(TfrmReportViewer, lstPagesClick),
           KR_METHOD(TfrmReportViewer, btnOpenPdfClick), KR_METHOD(TfrmReportViewer, btnCloseClick),
           KR_METHOD(TfrmReportViewer, FormClose));
KR_PUBLISH(TQueueManager);
KR_PUBLISH(TBrowserObject);

// ---- viewer ----------------------------------------------------------------------------------

void TfrmReportViewer::ShowReport(const std::string& job, const std::string& run,
                                  const std::vector<std::string>& pages, const std::string& files,
                                  const std::string& pdf) {
    // Both copies must be in place before the lstPagesClick call below, which reads FPages.
    FPages = pages;
    FPdf = pdf;
    SetCaption(Utf8ToAnsi(U8(u8"报表 ") + job + " / " + run));
    lstPages->Clear();
    // Labels count from 1 and the list from 0, so an item's index is also its index in FPages:
    // pages[0] is listed as page 1.
    for (size_t i = 0; i < pages.size(); ++i)
        lstPages->Items()->Add(Utf8ToAnsi(U8(u8"第 ") + std::to_string(i + 1) + U8(u8" 页")));
    lblFiles->SetCaption(Utf8ToAnsi(files));
    btnOpenPdf->SetEnabled(!pdf.empty());
    // The handler is called directly so that the memo is filled at once. With no pages the index
    // is -1, and the handler then empties the memo.
    lstPages->SetItemIndex(pages.empty() ? -1 : 0);
    lstPagesClick(lstPages);
    Show();
}

void TfrmReportViewer::lstPagesClick(TObject*) {
    int i = lstPages->ItemIndex();
    // The index is checked at both ends, since -1 stands for "nothing chosen"; the signed test
    // comes first because the cast to size_t would turn -1 into a huge number.
    AnsiString text = i >= 0 && size_t(i) < FPages.size() ? Utf8ToAnsi(FPages[i]) : AnsiString();
    // The memo's lines break at line feeds; tabs keep the columns apart.
    memPage->Lines()->SetText(StringReplace(text, "\n", "\r\n", {rfReplaceAll}));
}

void TfrmReportViewer::btnOpenPdfClick(TObject*) {
    if (!FPdf.empty()) ShellExecute("open", Utf8ToAnsi(FPdf), "", "");
}

void TfrmReportViewer::btnCloseClick(TObject*) { Close(); }

// caFree makes closing destroy the form. OpenReport creates a viewer per call and keeps no pointer
// to it, so with mere hiding each opened report would leave a form behind.
void TfrmReportViewer::FormClose(TObject*, TCloseAction& action) { action = caFree; }

// ---- queue manager ---------------------------------------------------------------------------

TQueueManager::TQueueManager(std::string outputFolder) : FOutputFolder(std::move(outputFolder)) {
    // One argument is the whole nested request. Three arguments are packed into an array of the
    // same shape, so both forms go through the same checks in OpenReport.
    RegisterMethod("OpenReport", [this](TArgs& a) -> Variant {
        if (a.Count() == 1) return OpenReport(a[0]);
        if (a.Count() == 3) return OpenReport(VarArrayOf({a[0], a[1], a[2]}));
        throw EOleSysError("The parameter count is wrong", DISP_E_BADPARAMCOUNT);
    });
}

namespace {

// Element i of a one-dimensional array, whatever its low bound.
bool Element(const Variant& array, int i, Variant& out) {
    // The array may arrive by reference, so it is followed to the real one before its bounds are
    // asked.
    const Variant& v = array.IsByRef() ? array.Deref() : array;
    if (!VarIsArray(v)) return false;
    int low = VarArrayLowBound(v, 1);
    // With bounds 1 to 2, i = 1 reads element 2, while i = 2 gives 3 > 2 and answers false. A
    // missing element is thus a plain false and not an exception, which OpenReport uses for its
    // optional third element.
    if (low + i > VarArrayHighBound(v, 1)) return false;
    out = v[low + i];
    // The element can itself be a reference. The temporary takes the value before out is
    // overwritten, so the caller gets a value of its own.
    if (out.IsByRef()) out = Variant(out.Deref());
    return true;
}

// A value that cannot be turned into text becomes an empty string. FindRunReport refuses an empty
// job or run, so such a request ends as orUnknownRun and no exception reaches the caller.
std::string Text(const Variant& v) {
    try {
        return AnsiToUtf8(Trim(VarToStr(v)));
    } catch (...) {
        return {};
    }
}

} // namespace

int TQueueManager::OpenReport(const Variant& request) {
    Variant run, job, runNo, show;
    // Element 0 must itself be an array with at least two cells, job and run number. Further cells
    // of it, and element 1 of the request, are not read.
    if (!Element(request, 0, run) || !Element(run, 0, job) || !Element(run, 1, runNo)) return orBadRequest;
    std::string jobText = Text(job), runText = Text(runNo);
    bool visible = true;
    // A missing third element, or one that does not convert to a boolean, leaves the viewer
    // visible.
    if (Element(request, 2, show)) {
        try {
            visible = show.AsBoolean();
        } catch (...) {
        }
    }
    std::string folder = FOutputFolder.empty() ? ServerOutputFolder() : FOutputFolder;
    // The company is passed empty because the request cells read here do not name one. The same
    // job and run under two companies is then ambiguous and also ends as orUnknownRun.
    auto report = FindRunReport(folder, "", jobText, runText);
    if (!report) return orUnknownRun;
    std::vector<std::string> pages;
    // Files are taken in their sorted order and their pages run on: files of 2 and 3 pages fill
    // entries 1 to 5 of the list.
    for (const std::string& html : report->Htmls) {
        auto more = HtmlPagesText(ReadWholeFile(report->Folder + html));
        pages.insert(pages.end(), more.begin(), more.end());
    }
    // The first PDF in sorted order is the one the viewer's button opens.
    std::string pdf = report->Pdfs.empty() ? std::string() : report->Folder + report->Pdfs[0];
    // Without any page text from HTML, the list gets one placeholder entry per PDF page, so a PDF
    // of 2 pages gives two entries. If the count is 0 the list stays empty, but the button still
    // opens the file.
    if (pages.empty() && !pdf.empty()) {
        int n = PdfPageCount(ReadWholeFile(pdf));
        for (int i = 1; i <= n; ++i)
            pages.push_back(U8(u8"PDF 第 ") + std::to_string(i) + U8(u8" 页: ") + report->Pdfs[0]);
    }
    std::string files;
    for (const auto* list : {&report->Pdfs, &report->Htmls})
        for (const std::string& f : *list) files += (files.empty() ? "" : "  ") + f;
    auto* viewer = NewComponent<TfrmReportViewer>(Application);
    viewer->ShowReport(jobText, runText, pages, files, pdf);
    // ShowReport ends with Show(), so hiding has to come after it.
    if (!visible) viewer->Hide();
    return orOpened;
}

// ---- browser ---------------------------------------------------------------------------------

namespace {
std::mutex requestsLock;
std::vector<TBrowserRequest>& Requests() {
    static std::vector<TBrowserRequest> requests;
    return requests;
}
} // namespace

// This is the live list and not a copy: a later Navigate adds to it and may move its elements, so
// pointers to single entries must not be kept.
const std::vector<TBrowserRequest>& BrowserRequests() { return Requests(); }

TBrowserObject::TBrowserObject() {
    // The pointer to member lets one lambda serve several fields: getter and setter both work on
    // FState, which Navigate later records as a whole.
    auto flag = [this](const char* name, bool TBrowserRequest::*member) {
        RegisterProperty(name, [this, member] { return FState.*member; },
                         [this, member](const Variant& v) { FState.*member = v.AsBoolean(); });
    };
    auto number = [this](const char* name, int TBrowserRequest::*member) {
        RegisterProperty(name, [this, member] { return FState.*member; },
                         [this, member](const Variant& v) { FState.*member = v.AsInteger(); });
    };
    flag("Visible", &TBrowserRequest::Visible);
    flag("MenuBar", &TBrowserRequest::MenuBar);
    flag("AddressBar", &TBrowserRequest::AddressBar);
    flag("ToolBar", &TBrowserRequest::ToolBar);
    number("Left", &TBrowserRequest::Left);
    number("Top", &TBrowserRequest::Top);
    number("Width", &TBrowserRequest::Width);
    number("Height", &TBrowserRequest::Height);
    RegisterProperty("LocationURL", [this] { return FState.Address; });
    RegisterMethod("Navigate", [this](TArgs& a) { Navigate(a[0].AsString()); });
}

void TBrowserObject::Navigate(const AnsiString& address) {
    FState.Address = address;
    // The shell's answer goes into FState before the state is copied into the list, so a failed
    // start is recorded with its result too.
    FState.ShellResult = ShellExecute("open", address, "", "");
    {
        // The lock covers the append alone; the shell call and the log file stay outside it.
        std::lock_guard<std::mutex> lock(requestsLock);
        Requests().push_back(FState);
    }
    // An unset or empty variable means no log, and a file that cannot be opened is passed over
    // without an error. Append mode keeps the lines of earlier calls.
    if (const char* log = std::getenv("KRV_BROWSER_LOG"); log && *log) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", FState.Address.c_str(), FState.Visible,
                         FState.Left, FState.Top, FState.Width, FState.Height, FState.MenuBar, FState.AddressBar,
                         FState.ToolBar, FState.ShellResult);
            std::fclose(f);
        }
    }
    // ShellExecute reports success with values above 32. The check comes last, so the request is
    // already in the list and the log when the exception leaves.
    if (FState.ShellResult <= 32)
        throw EOleSysError("The browser cannot be started (" + IntToStr(FState.ShellResult) + ")", E_UNEXPECTED);
}

// ---- registration ----------------------------------------------------------------------------

IDispatch* CreateQueueManagerObject(const char* progId) {
    if (!progId) return nullptr;
    if (SameText(progId, QueueManagerProgID)) return new TQueueManager;
    if (SameText(progId, BrowserProgID)) return new TBrowserObject;
    return nullptr;
}

void RegisterQueueManagerObjects() {
    // Each factory goes through CreateQueueManagerObject, which KrCreateObject also calls, so both
    // ways of creating an object yield the same classes.
    RegisterComServer(QueueManagerProgID, [] { return CreateQueueManagerObject(QueueManagerProgID); });
    RegisterComServer(BrowserProgID, [] { return CreateQueueManagerObject(BrowserProgID); });
}
