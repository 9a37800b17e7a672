/*
 * Turns the command line into THostOptions, and those into the launch array for OpenForm.
 * ParseHostOptions walks the arguments once, overwriting the struct's defaults, and checks each
 * script action with IsHostAction before the plug-in is loaded. LaunchArray is called later, when
 * RunHost opens the window. The action names stand in three places that must agree: the lists
 * here, the branches of THostSession::Run and the text of HostUsage.
 */
#include "suite/host/HostOptions.h"

#include "platform/rtl/SysUtils.h"

namespace {
// Entries must be in lower case: SplitScript lowers the script first and IsHostAction compares
// exactly, so an entry "Show" would never match.
const char* const PlainActions[] = {"show", "hide",    "modal",   "close",   "cancel",  "ok",
                                    "free", "process", "results", "version", "visible", "caption"};
// The colon belongs to the prefix, so the number starts right after it, at 4 for "run:" and at 8
// for "message:", the offsets THostSession::Run uses too.
const char* const NumberedActions[] = {"run:", "message:"};

// A script of "Show, RUN:2" becomes "show" and "run:2". The name after "click:" is lowered as
// well, so click:btnOk reaches THostSession as click:btnok.
std::vector<AnsiString> SplitScript(const AnsiString& text) {
    std::vector<AnsiString> actions = SplitString(text, ",", stTrimmed);
    for (AnsiString& action : actions)
        action = LowerCase(action);
    return actions;
}
} // namespace

bool IsHostAction(const AnsiString& action) {
    for (const char* plain : PlainActions)
        if (action == plain) return true;
    // The length test refuses a bare "click:", whose six characters leave no name.
    if (action.starts_with("click:") && action.size() > 6) return true;
    int number;
    // "run:12" passes and "run:x" does not. The number itself is dropped here; THostSession::Run
    // converts the same text again with StrToInt and relies on this check.
    for (const AnsiString prefix : NumberedActions)
        if (action.starts_with(prefix) && TryStrToInt(action.substr(prefix.size()), number)) return true;
    return false;
}

// Reads from left to right, so the last of repeated options wins, as with --gui after --headless.
// It stops at the first mistake, and options read before that have then already changed. --help
// does not end the reading, so a mistake after it is still reported.
bool ParseHostOptions(const std::vector<AnsiString>& args, THostOptions& options, AnsiString& error,
                      bool displayAvailable) {
    bool scriptGiven = false;
    // Replaces the struct's own default and so must come before the loop, where --gui and
    // --headless overrule it.
    options.Gui = displayAvailable;
    for (size_t i = 0; i < args.size(); ++i) {
        const AnsiString& arg = args[i];
        // Takes the next argument whatever it looks like, so "--host-window -1" works, and moves i
        // past it so that the loop does not read the value as an option. With no argument left,
        // target keeps its old value.
        auto value = [&](AnsiString& target) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            target = args[++i];
            return true;
        };
        AnsiString text;
        if (arg == "--help" || arg == "-h")
            options.Help = true;
        else if (arg == "--headless")
            options.Gui = false;
        else if (arg == "--gui")
            options.Gui = true;
        else if (arg == "--no-extra")
            options.SendExtra = false;
        else if (arg == "--library") {
            if (!value(options.Library)) return false;
        } else if (arg == "--user") {
            if (!value(options.User)) return false;
        } else if (arg == "--company") {
            if (!value(options.Company)) return false;
        } else if (arg == "--db") {
            if (!value(options.Db)) return false;
        } else if (arg == "--extra") {
            if (!value(options.Extra)) return false;
        } else if (arg == "--host-window") {
            if (!value(text)) return false;
            if (!TryStrToInt(text, options.HostWindow)) {
                error = "--host-window needs a number, not '" + text + "'";
                return false;
            }
        } else if (arg == "--script") {
            if (!value(text)) return false;
            scriptGiven = true;
            options.Script = SplitScript(text);
            // One unknown action refuses the whole script, so no part of it runs.
            for (const AnsiString& action : options.Script)
                if (!IsHostAction(action)) {
                    error = "unknown action '" + action + "' in --script";
                    return false;
                }
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // Decided after the loop, because --gui and --script may come in either order. The default
    // script ends with close, which would take the window away before the user gets it, so with
    // real windows it is cut to show.
    if (options.Gui && !scriptGiven) options.Script = {"show"};
    return true;
}

Variant LaunchArray(const THostOptions& options) {
    // The order is fixed, as the plug-in gets no names. The defaults give ["796", "KRV", "KRV", 0,
    // ""]; without SendExtra the fifth element is left out, which is not the same as sending it
    // empty.
    std::vector<Variant> elements{options.User, options.Company, options.Db, options.HostWindow};
    if (options.SendExtra) elements.emplace_back(options.Extra);
    return VarArrayOf(elements);
}

// Written out by hand: the defaults repeat those of THostOptions and the exit statuses those of
// RunHost and main, so a change there needs one here.
AnsiString HostUsage() {
    return "usage: krhost [options]\n"
           "Loads the report plug-in, opens its window through the controller and runs a script of\n"
           "actions on it, printing every notification (and, headless, every dialog it answers).\n"
           "ResultCode and ResultValue come last, once the window is gone: a window the script left\n"
           "open is closed then.\n"
           "\n"
           "  --library PATH      the plug-in library (default: MERX52C.dll next to krhost)\n"
           "  --user ID           launch element 0, the user id (default 796)\n"
           "  --company ID        launch element 1, the company id (default KRV)\n"
           "  --db NAME           launch element 2, the database name (default KRV)\n"
           "  --host-window N     launch element 3, a window handle repainted when the window moves (default "
           "0)\n"
           "  --extra VALUE       launch element 4 (default empty)\n"
           "  --no-extra          send four elements only: OpenForm still answers 0, the window shows\n"
           "                      E;000038 and closes itself\n"
           "  --script ACTIONS    comma-separated actions, run after OpenForm (default show,close; with\n"
           "                      --gui, show):\n"
           "                        show, hide       SetFormVisible true / false\n"
           "                        modal            ShowFormModal\n"
           "                        close            the user closes the window with its close box\n"
           "                        cancel           the user clicks the Cancel button\n"
           "                        ok               the user clicks the OK button\n"
           "                        click:NAME       the user clicks the window's control NAME\n"
           "                        free             CloseForm\n"
           "                        process          deliver the posted messages\n"
           "                        results          GetResults\n"
           "                        version          GetVersion\n"
           "                        visible          GetFormVisible\n"
           "                        caption          print the window's caption\n"
           "                        run:MODE         RunRequest with that mode and no values\n"
           "                        message:TYPE     HostMessage of that type with no data\n"
           "  --headless          run without a display, answering every dialog (the default when\n"
           "                      DISPLAY and WAYLAND_DISPLAY are unset)\n"
           "  --gui               show real windows (Qt; the default with a display); after the script\n"
           "                      the user has the window until it closes\n"
           "  --help              this text\n"
           "\n"
           "Exit status: 0 when the window opened, 1 when OpenForm failed, 2 for a bad command line or\n"
           "a library that cannot be loaded, 3 when the library raised an error.\n";
}
