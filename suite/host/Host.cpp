/*
 * Drives one plug-in run from loading the library to unloading it and turns what happens into
 * lines of text. RunHost obtains the controller, gives it the manager object, opens the window and
 * passes the script's actions one by one to THostSession, which calls the controller or plays the
 * user's input on the form. Notifications come back through Notified, and in a headless run
 * dialogs go to Answer. Both write to the same stream as the actions, so the output keeps the
 * order of events.
 */
#include "suite/host/Host.h"

#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/UserInput.h"
#include "platform/win/CodePage.h"
#include "platform/win/Modules.h"
#include "platform/win/System.h"
#include "plugin/ControllerAbi.h"
#include "suite/host/HostDisplay.h"

namespace {
// Texts from the plug-in are ANSI code page bytes; the terminal wants UTF-8 on one line.
std::string Printable(const AnsiString& text) {
    // Line breaks become visible escapes, so "a", a line feed and "b" print as a\nb on one line.
    return AnsiToUtf8(
        StringReplace(StringReplace(text, "\r", "\\r", rfReplaceAll), "\n", "\\n", rfReplaceAll));
}

// Empty and null get words of their own, so neither can be taken for an empty text. Arrays
// recurse, which prints a nested one as [0, [3]]; the loop goes by the array's own bounds, as they
// need not start at 0.
std::string Printable(const Variant& v) {
    if (v.IsEmpty()) return "(unassigned)";
    if (v.IsNull()) return "(null)";
    if (v.IsArray()) {
        std::string text = "[";
        for (int i = v.LowBound(); i <= v.HighBound(); ++i)
            text += (i > v.LowBound() ? ", " : "") + Printable(v[i]);
        return text + "]";
    }
    return Printable(VarToStr(v));
}

// The first button whose result is OK or Yes wins, in the order Describe lists them. A dialog with
// neither, such as one offering No and Cancel, is answered mrCancel. The line printed shows the
// text of a message dialog, but the name of any other form.
TModalResult Answer(TCustomForm& form, std::ostream& out) {
    TShownModal shown = THeadlessWidgetSet::Describe(form);
    out << "dialog " << Printable(shown.Caption) << ": "
        << Printable(shown.IsMessageDialog ? shown.Text : shown.Name) << "\n";
    for (const TShownButton& button : shown.Buttons)
        if (button.ModalResult == mrOk || button.ModalResult == mrYes) return button.ModalResult;
    return mrCancel;
}

// The installation's work-center manager, by its ProgID; without one the window still opens,
// without catalogue texts, lookups or system information.
Variant CreateManager(std::ostream& err) {
    // The empty Variant returned after a failure becomes the controller's ManagerObject, and the
    // run goes on.
    try {
        return CreateOleObject("VexaWorkCenter.Manager");
    } catch (const Exception& e) {
        err << "krhost: no work-center manager (VexaWorkCenter.Manager: " << Printable(e.Message())
            << "); messages, lookups and system information are unavailable\n";
        return {};
    }
}

class THostSession {
public:
    THostSession(TDLLBaseController* controller, std::ostream& out) : FController(controller), FOut(out) {
        // The session's address travels as the event's data, which is how the static Notified
        // finds FOut again.
        controller->OnNotify = TControllerNotifyEvent(&Notified, this);
    }

    // Carries out one action. A name without a branch here does nothing and prints nothing.
    void Run(const AnsiString& action) {
        TDLLBaseController* c = FController;
        if (action == "show" || action == "hide")
            c->SetFormVisible(action == "show" ? -1 : 0);
        else if (action == "caption") {
            auto* form = dynamic_cast<TCustomForm*>(FindControl(c->GetFormHandle()));
            FOut << "caption " << (form ? Printable(form->Caption()) : std::string("(no window)")) << "\n";
        } else if (action == "visible")
            FOut << "visible " << c->GetFormVisible() << "\n";
        else if (action == "modal") {
            Variant result;
            c->ShowFormModal(result);
            FOut << "modal " << Printable(result) << "\n";
        } else if (action == "close")
            UserAction(action, [](TCustomForm& form) {
                TWidgetInput::CloseRequested(&form);
                return true;
            });
        else if (action == "cancel" || action == "ok")
            UserAction(action, [&action](TCustomForm& form) {
                return UserInput::ClickButton(form, action == "ok" ? "btnOk" : "btnCancel");
            });
        else if (action.starts_with("click:")) {
            const AnsiString name = action.substr(6);
            UserAction(action, [&name](TCustomForm& form) {
                auto* control = dynamic_cast<TControl*>(form.FindComponent(name));
                if (control) UserInput::Click(control);
                // False makes UserAction report that there was nothing to act on, both for an
                // unknown name and for a component that is not a TControl.
                return control != nullptr;
            });
        } else if (action == "free")
            c->CloseForm();
        else if (action == "process")
            Application->ProcessMessages();
        else if (action == "results") {
            Variant results;
            int status = c->GetResults(results);
            FOut << "results " << status << " " << Printable(results) << "\n";
        } else if (action == "version") {
            WideString version;
            c->GetVersion(version);
            FOut << "version " << WideCharToMultiByte(CP_UTF8, version) << "\n";
        } else if (action.starts_with("run:")) {
            int mode = StrToInt(action.substr(4));
            // For "run:3" the request is [0, [3]]: the mode stands alone in the inner array, with
            // no values after it.
            FOut << "run " << mode << ": " << c->RunRequest(VarArrayOf({0, VarArrayOf({mode})})) << "\n";
        } else if (action.starts_with("message:")) {
            int type = StrToInt(action.substr(8));
            FOut << "message " << type << ": " << c->HostMessage(type, 0, VarArrayOf({0})) << "\n";
        }
    }

private:
    static void Notified(void* data, int code, TDLLBaseController* controller) {
        std::ostream& out = static_cast<THostSession*>(data)->FOut;
        out << "notify " << code;
        // The job result is added for this code alone; for others the line holds just the number.
        if (code == ncFormDestroy)
            out << " ResultCode " << controller->ResultCode << " ResultValue "
                << Printable(controller->ResultValue);
        out << "\n";
    }

    // What the user does to the window; the messages it posts are delivered at once.
    template <class F> void UserAction(const AnsiString& action, F act) {
        // The form is looked up anew for each action, since an earlier one may have closed it.
        // Without a form act is not called, and a false from act prints the same line.
        auto* form = dynamic_cast<TCustomForm*>(FindControl(FController->GetFormHandle()));
        if (!form || !act(*form)) FOut << action << ": nothing to act on\n";
        Application->ProcessMessages();
    }

    TDLLBaseController* FController;
    std::ostream& FOut;
};
} // namespace

int RunHost(const THostOptions& options, std::ostream& out, std::ostream& err) {
    AnsiString path = options.Library.empty() ? ExtractFilePath(GetModuleFileName(nullptr)) + "MERX52C.dll"
                                              : options.Library;
    HMODULE library = LoadLibrary(path);
    if (!library) {
        err << "krhost: cannot load " << Printable(path) << ": " << Printable(GetLastErrorText()) << "\n";
        return 2;
    }
    auto getController = reinterpret_cast<TGetController>(GetProcAddress(library, GetControllerName));
    if (!getController) {
        err << "krhost: " << Printable(path) << " does not export " << GetControllerName << "\n";
        FreeLibrary(library);
        return 2;
    }
    // Set before the plug-in makes its controller, so that a dialog shown that early is answered
    // too. The responder holds out by reference and is taken off again at the end.
    if (!options.Gui)
        HeadlessWidgetSet()->SetResponder([&out](TCustomForm& form) { return Answer(form, out); });
    // This value stands until the last step of the try block, so an exception leaves 3 even when
    // the window had already opened.
    int status = 3;
    TDLLBaseController* controller = nullptr;
    try {
        controller = getController();
        controller->ManagerObject = CreateManager(err);
        THostSession session(controller, out);
        int opened = controller->OpenForm(LaunchArray(options));
        out << "OpenForm " << opened << "\n";
        for (const AnsiString& action : options.Script)
            session.Run(action);
        Application->ProcessMessages();
        if (options.Gui) RunHostDisplay();
        // The last lines are the window's final job result: a window still open closes first.
        controller->CloseForm();
        out << "ResultCode " << controller->ResultCode << "\n"
            << "ResultValue " << Printable(controller->ResultValue) << "\n";
        status = opened == 0 ? 0 : 1;
    } catch (const Exception& e) {
        err << "krhost: " << Printable(e.Message()) << "\n";
    }
    // The order matters: the controller's code lives in the library, so it is deleted, and
    // messages still queued are delivered, before FreeLibrary. If getController threw, the pointer
    // is still null and delete does nothing.
    delete controller;
    Application->ProcessMessages();
    HeadlessWidgetSet()->SetResponder(nullptr);
    FreeLibrary(library);
    return status;
}
