/*
 * Ties a constant table of edition differences to the tests that check them. A test program
 * supplies a map from row Id to a member function of its fixture; CheckEditionRow finds the
 * function for one row and runs it on the fixture, and ExpectChecksMatchRows compares the whole
 * map with the rows of one TWhere value. The Id text is the link between a row and its check, so a
 * name changed on one side still compiles and shows up when the tests run.
 */
#pragma once
// Everything the 7.0 edition does differently from 9.0, one row per difference. Each row is
// checked in both edition trees by the program its Where names: test_plugin_editions reads the
// library the host loads and drives the window it opens through its controller, with the suite's
// work-center manager and application server; test_jobs_editions checks what no host can reach through the controller on
// the classes the window is made of.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A row carries one value, so EditionRowsOf splits the table into two lists with no row in common.
// Changing a row's value moves the duty of checking it, and its entry has to move to the other
// program's map as well.
enum class TWhere { Window, Class };

// The members are plain pointers to literals, which lets the table be constexpr and lets callers
// keep row addresses for the whole run.
struct TEditionRow {
    // Matched exactly, case included, and unique: FindEditionRow stops at the first match. The
    // window program also uses it as a GoogleTest parameter name, which may hold no spaces or
    // punctuation.
    const char* Id;
    const char* Subject;
    // In90 and In70 are printed with a failure but compared with nothing. The checks state their
    // expectations in code, so a change of behaviour has to be entered in both places.
    const char* In90;
    const char* In70;
    const char* How;
    TWhere Where;
};

// The order here is the order in which EditionRowsOf hands rows to the tests. A new row also needs
// an entry in the map of the program its Where names.
inline constexpr TEditionRow EditionRows[] = {
    {"LibrariesByName", "Deliverable: the libraries MERX52C links and loads",
     "links Glyphlib5 and the control package Ctlpack5 (its TKrBtnDBCombo); loads Krlanguage, Wscall, "
     "KRDownLoad and the server library by name",
     "links Glyphlib5 only: TKrBtnDBCombo unknown; loads Krlanguage, KRDownLoad and the server library: no Wscall",
     "the names in the library file the host loads; the class registry the library filled", TWhere::Window},
    {"DisabledGlyphs", "Base form: glyphs of one-image buttons",
     "FormCreate widens every one-image glyph to a normal and a disabled image (NumGlyphs 2)",
     "FormCreate only clears ImeName and applies the 437 font rule: glyphs stay as loaded (NumGlyphs 1)",
     "the window's date button and selection-panel buttons, NumGlyphs read by property name", TWhere::Window},
    {"HookTable", "Generic job form: table of virtual hooks",
     "25 hooks, PrepareDataSets the 7th",
     "24 hooks: no PrepareDataSets, the hooks after it one slot earlier",
     "on TfrmBaseGene: PrepareDataSets is a member or not; slot distances of LoadEnvironment and "
     "AfterSchemeValue from ArrangeSystemPage; text handlers of a string field of a window's own data set",
     TWhere::Class},
    {"CodedMessageWhileCancelFocused", "Message catalogue: ShowCodedMessage while Cancel has the focus",
     "does nothing: the run request's \"W;000014\" is neither shown nor recorded",
     "acts: the warning is shown",
     "focus on btnCancel, then the host's RunRequest naming a control the window lacks", TWhere::Window},
    {"RecordErrorWhileCancelFocused", "Message catalogue: RecordError while Cancel has the focus",
     "does nothing", "records the text in MessageTexts",
     "on the job-options window launched against the manager and the server, focus on btnCancel",
     TWhere::Class},
    {"DateExitWhileCancelFocused", "Field checks: DateFieldExit while Cancel has the focus",
     "no check: leaving a wrong print date for Cancel closes the window (result 2) silently",
     "checks: \"E;000005\" is shown and the window stays",
     "a wrong date typed into edPrintDate, then a click on btnCancel", TWhere::Window},
    {"ItemCategoryCaptions", "Server connection: item-category captions",
     "SysInfo of an empty SYS007-SYS010 gives its caption (\"商品分类方式四\")",
     "SysInfo gives the empty value",
     "SysInfo on the launched job-options window; the demo company's SYS010 is empty", TWhere::Class},
    {"ValidatorAndCounterCalls", "Server connection: CheckByValidator and CounterCall",
     "members of TfrmBaseGene", "not members", "requires-expressions on TfrmBaseGene", TWhere::Class},
    {"LookupArray", "Server connection: the lookup array of F2GetData",
     "19 elements, 17 the manager and 18 the user",
     "17 elements, ending after index 16",
     "F2 in the document-type list; the manager's lookup window reached through a relay that keeps the "
     "request and passes it on",
     TWhere::Window},
    {"CompletionNotice", "Job submission: the completion notice",
     "\"完成后通知\" with its recipient button; environment 12 is the recipient list",
     "the group \"通知方式\" with \"显示讯息\" and \"B.B.CALL\"; environment 12 is 1 to 4",
     "jobs submitted with the notice boxes set, the stored descriptions read back", TWhere::Window},
    {"HourlyCycle", "Periodic schedule: the hourly cycle and the run time",
     "\"每小时\" offered: cycle kind 3, run time the submission moment",
     "no \"每小时\" and no pnEveryHour: every run time composed of the date and the time fields",
     "the periodic page of the window, the stored schedule and environment 11", TWhere::Window},
    {"SchemeNameDialog", "Condition date rules editor", "the scheme-name dialog TfrmGeneCondition",
     "the same dialog", "btnInsert of the window opens it; its date-rule controls are there", TWhere::Window},
    {"RecipientDialogs", "Notification recipients: the dialogs",
     "btnNotify asks the counter for the Portal settings and opens TfrmNotify",
     "no recipient button; TfrmNotify, TfrmPortalUser and TfrmKRDialog unknown by name",
     "chkNotify and btnNotify clicked; the counter's calls through the relay; the class registry the "
     "library filled",
     TWhere::Window},
    {"WebServiceCalls", "Web service calls", "WebServiceCall and the XML routines",
     "none of them", "requires-expressions on the routines", TWhere::Class},
    {"WebReport", "Report options: the web report button", "btnWebDesign, shown by SYS181, 15 right of btnPeriod",
     "no btnWebDesign", "the window's components after it was shown", TWhere::Window},
    {"DirectQueryRecord", "Report options: the ADMMB record and the direct query",
     "element 3 \"Y\" disables btnQuery", "btnQuery stays enabled",
     "the program's ADMMB record marked in the suite database, then the window opened", TWhere::Window},
    {"WindowWidth", "Report options: the window's width", "80 pixels wider than created", "as created",
     "the width at the host's notification 256 against the width after OpenForm", TWhere::Window},
    {"PeriodicToggle", "Report options: the periodic toggle",
     "switches btnQuery, btnDesign and btnWebDesign; on release the ADMMB check runs again",
     "switches btnQuery and btnDesign only",
     "btnPeriod pressed and released with the ADMMB record marked", TWhere::Window},
    {"LabelledEdits", "Labels, edits and toggles: the labelled edits",
     "TKrEdit, TKrDBEdit and TKrBtnDBEdit known by name", "unknown",
     "the class registry that the library filled and its form reader creates from", TWhere::Window},
    {"UIToNative", "Chinese code conversion: UIToNative", "a member of TCodeConverter", "not a member",
     "a requires-expression on TCodeConverter", TWhere::Class},
    {"Configuration", "Client and server configuration: the 9.0 keys",
     "UserDefine, TaskMessageCenter Setting, SystemControlAddress and OtherSystemControlAddress read",
     "not read: the values stay empty", "TSchedraIniC and TSchedraIniS over files that set every key",
     TWhere::Class},
    {"ValidDateRange", "Common routines: IsValidYMD",
     "only 17530101 to 99991231: a print date 1700/01/01 is refused with \"E;000005\"",
     "every valid date: 1700/01/01 is taken", "the date typed into edPrintDate, then the field left",
     TWhere::Window},
    {"CommonRoutines", "Common routines: GetLongTempPath and StrToFloatDef", "exist", "do not exist",
     "requires-expressions on the routines", TWhere::Class},
};

// Compares contents, not addresses, and returns null for an unknown id, so the caller must test
// the result before using it.
inline const TEditionRow* FindEditionRow(std::string_view id) {
    // The loop variable has to be a reference: the address of a copy would dangle after the
    // return.
    for (const TEditionRow& row : EditionRows)
        if (id == row.Id) return &row;
    return nullptr;
}

// Returns pointers into the table, in table order, and an empty vector if no row matches. The
// table is constant-initialized, so a call during the setup of other static objects is fine too.
inline std::vector<const TEditionRow*> EditionRowsOf(TWhere where) {
    std::vector<const TEditionRow*> rows;
    for (const TEditionRow& row : EditionRows)
        if (row.Where == where) rows.push_back(&row);
    return rows;
}

// A program's checks by row, each a member of its fixture.
template <class Fixture> using TEditionChecks = std::map<std::string_view, void (Fixture::*)()>;

// type_identity_t keeps the first parameter out of template deduction, so Fixture comes from the
// map alone. A TEST_P body passes *this, whose type is a class derived from the fixture; deducing
// from both arguments would conflict and not compile.
template <class Fixture>
void CheckEditionRow(std::type_identity_t<Fixture>& fixture, const TEditionChecks<Fixture>& checks,
                     const TEditionRow& row) {
    // Stays in force while the check runs, so failures inside the check carry both editions'
    // descriptions too.
    SCOPED_TRACE(std::string(row.Subject) + ": 9.0 " + row.In90 + "; 7.0 " + row.In70);
    const auto check = checks.find(row.Id);
    // ASSERT leaves this function on a missing entry, so the end iterator is not dereferenced
    // below.
    ASSERT_NE(check, checks.end()) << "no check for " << row.Id;
    (fixture.*check->second)();
}

// Every check names a row of this program, and every row of it has its check.
template <class Fixture> void ExpectChecksMatchRows(const TEditionChecks<Fixture>& checks, TWhere where) {
    // First direction: a key must name a row, and that row must belong to this program.
    for (const auto& [id, check] : checks) {
        const TEditionRow* row = FindEditionRow(id);
        // Fatal because the next line dereferences row; the remaining keys and the size comparison
        // are then skipped.
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->Where, where) << id;
    }
    // Second direction: map keys are unique and were just matched to rows of this kind, so equal
    // counts mean no row is left out. With rows A, B and C and checks for A and B, 2 against 3
    // fails.
    EXPECT_EQ(checks.size(), EditionRowsOf(where).size());
}
