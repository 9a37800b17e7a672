// The option window's outside objects: the manager's service objects, the environment read
// through them, the application server's connection and the program's server library.
#include <algorithm>

#include "controls/SelectPanel.h"
#include "framework/BaseGene.h"
#include "framework/Outside.h"
#include "lang/DesignType.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"
#include "platform/win/Modules.h"
#include "platform/win/System.h"
#include "runtime/Common.h"
#include "runtime/DownLoad.h"
#include "runtime/SchedraIni.h"
#include "suite/merx52s/SvrController.h"

namespace {
// The one system whose loader must keep a server library loaded once it was used.
const char* const KeepLoadedVersion = "4.90.73010104";

// Joins major, minor and build with dots, without padding, so 6, 1 and 7601 give "6.1.7601". A
// failed query gives an empty string, which can't equal KeepLoadedVersion, so RunJobLocally then
// unloads its library as usual.
AnsiString OSVersionText() {
    TOSVersionInfo info;
    if (!GetVersionEx(info)) return "";
    return IntToStr(static_cast<int>(info.dwMajorVersion)) + "." + IntToStr(static_cast<int>(info.dwMinorVersion)) +
           "." + IntToStr(static_cast<int>(info.dwBuildNumber));
}
} // namespace

// ---- Service objects ------------------------------------------------------------------------

void TfrmBaseGene::CreateServiceObjects() {
    // In library mode FManager is left as it stands, and the counter and validator below are taken
    // from whatever it already holds.
    if (!IsLibraryMode()) {
        try {
            FManager = Outside::Manager::Create();
        } catch (const Exception&) {
            FManager = Variant();
        }
    }
    const Outside::Manager manager(FManager);
    try {
        // The counter must be in FCounter before SysInfo("") runs, because that call fetches
        // through it. The KRV002 read comes last since a named read looks only in the cache that
        // SysInfo("") fills.
        FCounter = manager.ComCounter();
        SysInfo("");
        FCompanyName = SysInfo("KRV002");
    } catch (const Exception&) {
        // An exception from either SysInfo call lands here too and drops the counter. Later code
        // tests FCounter for empty, so the window goes on without it.
        FCounter = Variant();
    }
    try {
        // The validator has its own try, so a counter that can't be had doesn't cost the window
        // its validator.
        FValidator = manager.ComValidator();
    } catch (const Exception&) {
        FValidator = Variant();
    }
}

void TfrmBaseGene::CreateLookupObject() {
    // Without feature flag 4 no lookup object is requested and FF2Window is not touched.
    // ShowPhrase and LookupData check that it is assigned before using it.
    if (std::find(FFeatureFlags.begin(), FFeatureFlags.end(), 4) == FFeatureFlags.end()) return;
    try {
        FF2Window = Outside::Manager(FManager).ComF2Window();
    } catch (const Exception&) {
        FF2Window = Variant();
    }
}

void TfrmBaseGene::ReadEnvironmentVersion() {
    const Outside::Manager manager(FManager);
    manager.VersionType();
    try {
        FProductID = manager.ProductID();
    } catch (const Exception&) {
        // FProductID travels with validator calls, lookups and local jobs, so it needs a value
        // even when the manager can't supply one.
        FProductID = 3;
    }
}

// Works in two ways: an empty name loads the cache from the counter and returns an empty string,
// while any other name is answered from the cache without a call to the server.
AnsiString TfrmBaseGene::SysInfo(const AnsiString& name) {
    if (name.empty()) {
        const Outside::Counter counter(FCounter);
        if (FCounter.IsEmpty()) return "";
        AnsiString company = FCompanyID;
        const Variant answer = counter.GetSysInfo(company);
        // The answer has to be a table whose first dimension covers 0 and 1, names in row 0 and
        // values in row 1. With a second dimension of 0 to 9, ten pairs go into the cache; any
        // other shape leaves the cache as it was.
        if (answer.DimCount() != 2 || answer.LowBound(1) > 0 || answer.HighBound(1) < 1) return "";
        for (int i = answer.LowBound(2); i <= answer.HighBound(2); ++i)
            FSysInfoCache.SetValues(VarToStr(answer.At({0, i})), VarToStr(answer.At({1, i})));
        return "";
    }
    AnsiString value;
    try {
        value = FSysInfoCache.Values(name);
    } catch (const Exception&) {
        value.clear();
    }
    if constexpr (KrEdition90) {
        // Edition 90 fills in a caption when the cache has nothing for SYS007 to SYS010. For
        // example, "sys008" matches index 1 regardless of case and gives "Inv.Cate.2" under code
        // page 437, the Chinese caption otherwise.
        if (value.empty()) {
            static const char* const Names[] = {"SYS007", "SYS008", "SYS009", "SYS010"};
            static const char* const Chinese[] = {"商品分类方式一", "商品分类方式二", "商品分类方式三",
                                                  "商品分类方式四"};
            // The fourth English caption follows the first three.
            static const char* const English[] = {"Inv.Cate.1", "Inv.Cate.2", "Inv.Cate.3", "Inv.Cate.4"};
            for (int i = 0; i < 4; ++i)
                if (SameText(name, Names[i])) value = UICodePage() == "437" ? English[i] : Chinese[i];
        }
    }
    // Conversion is applied to the returned copy, so the cache keeps the text as the server sent
    // it and repeated reads don't convert it twice.
    if (FormConverted) value = VarToStr(ConvertServerText(value));
    return value;
}

// ---- Program master record ------------------------------------------------------------------

void TfrmBaseGene::ReadProgramMaster() {
    try {
        Variant result;
        // The final false selects CheckValue rather than QueryData. Element 0 of the answer is the
        // program name, 4 the log flag and 7 the name used under code page 437.
        if (ValidatorCall("ADMMB", "01", VarArrayOf({FProgramCode}), result, false)) {
            FProgramName = VarToStr(result[0]);
            FWantLog = VarToStr(result[4]) == "Y";
            // The bound is tested first because an answer may end before element 7: with a high
            // bound of 6 the name from element 0 stays.
            if (result.HighBound() > 6 && UICodePage() == "437") FProgramName = VarToStr(result[7]);
        } else
            FProgramName.clear();
    } catch (const Exception&) {
        // When reading the answer throws, the program code stands in for the name and logging is
        // off, so the window can still open with a caption.
        FProgramName = FProgramCode;
        FWantLog = false;
    }
}

// ---- Validator, counter, lookups ------------------------------------------------------------

bool TfrmBaseGene::ValidatorCall(const AnsiString& table, const AnsiString& key, const Variant& params,
                                 Variant& result, bool query) {
    // Parameters are converted on the way out and the result on the way back, so callers work with
    // the window's own text on both sides.
    Variant serverParams = ConvertForServer(params);
    const Outside::Validator validator(FValidator);
    // False covers three cases the caller can't tell apart: no validator, a call that threw, and a
    // value that wasn't found.
    if (FValidator.IsEmpty()) return false;
    try {
        validator.SetProductID(FProductID);
    } catch (const Exception&) {
    }
    try {
        // Sends the limit text that StoreRights built, ahead of every check. It and the product ID
        // have separate try blocks, so a validator that refuses one setting still gets the other
        // and still runs the check.
        AnsiString limited = WideCharToMultiByte(CP_ACP, FBaseLimitedText);
        validator.SetBaseLimited(limited);
    } catch (const Exception&) {
    }
    bool found = false;
    try {
        AnsiString t = table, k = key, db = FDbName;
        found = query ? validator.QueryData(t, k, db, serverParams, result)
                      : validator.CheckValue(t, k, db, serverParams, result);
    } catch (const Exception&) {
        return false;
    }
    if (FormConverted) result = ConvertServerText(result);
    return found;
}

#if KR_EDITION_NUMBER == 90
// True means the input may stand. On false, messageCode holds kind, number and text split by
// semicolons, such as "E;000001;" plus the text; a kind other than E or W fails with messageCode
// empty.
bool TfrmBaseGene::CheckByValidator(const Variant& table, const Variant& key, const Variant& params, Variant& value,
                                    int index, const AnsiString& kind, AnsiString& messageCode) {
    messageCode.clear();
    // While Cancel has the focus everything passes, so a half-filled field can't hold the user
    // back from cancelling. The value argument is not changed on this path.
    if (btnCancel && btnCancel->Focused()) return true;
    Variant result;
    if (!params.IsEmpty() && !params.IsNull()) {
        // Index -2 is a marker rather than a position: it switches the call to QueryData. On a
        // zero-based array it then lies out of bounds below, so the whole result is returned.
        if (!ValidatorCall(VarToStr(table), VarToStr(key), params, result, index == -2)) {
            AnsiString text;
            GetMessageText("I", "000008", text);
            if (kind == "E")
                messageCode = "E;000001;" + text;
            else if (kind == "W")
                messageCode = "W;000004;" + text;
            return false;
        }
    }
    value = Variant();
    if (result.IsEmpty() || result.IsNull()) return true;
    // An index inside the bounds picks one element, any other returns the result whole. For bounds
    // 0 to 4, index 2 gives the third element and index 9 the entire array.
    if (result.IsArray() && index >= result.LowBound() && index <= result.HighBound())
        value = result[index];
    else
        value = result;
    return true;
}

void TfrmBaseGene::CounterCall(const AnsiString& name, Variant& params, Variant& result) {
    // Cleared first, so without a counter the caller gets an empty result and not a leftover.
    // Unlike ValidatorCall, this method lets an exception from the call reach the caller.
    result = Variant();
    if (FCounter.IsEmpty()) return;
    result = Outside::Counter(FCounter).GetCounter(UpperCase(name), params, FCompanyID, FDbName);
    if (FormConverted) result = ConvertServerText(result);
}
#endif

void TfrmBaseGene::ShowPhrase(TWinControl* control) {
    const Outside::F2Window window(FF2Window);
    if (!window.Assigned() || !control) return;
    AnsiString user = FUserID, db = FDbName;
    AnsiString text = window.GetPhrase(user, db, static_cast<int>(Handle()));
    if (FormConverted) text = VarToStr(ConvertServerText(text));
    // An empty phrase leaves the control's present text alone.
    if (!text.empty()) control->SetText(text);
}

void TfrmBaseGene::LookupData(const AnsiString& table, const AnsiString& code, const Variant& params,
                              const AnsiString& currentText, bool multi, Variant& result) {
    const Outside::F2Window window(FF2Window);
    if (!window.Assigned()) {
        result = Variant();
        return;
    }
    const AnsiString limited = WideCharToMultiByte(CP_ACP, FBaseLimitedText);
    // The lookup reads its arguments by position, so the order is part of the contract. These
    // seventeen take indexes 0 to 16, with FLookupRight2 at 15 ahead of FLookupRight1 at 16;
    // edition 90 appends the manager at 17 and the user at 18.
    std::vector<Variant> request{table,
                                 code,
                                 ConvertForServer(params),
                                 multi,
                                 ConvertForServer(currentText),
                                 FCompanyID,
                                 FDbName,
                                 static_cast<int>(Handle()),
                                 1,
                                 false,
                                 FProductID,
                                 AnsiString(),
                                 AnsiString(),
                                 AnsiString(),
                                 limited,
                                 FLookupRight2,
                                 FLookupRight1};
    if constexpr (KrEdition90) {
        request.push_back(FManager);
        request.push_back(FUserID);
    }
    result = window.F2GetData(VarArrayOf(request));
    if (FormConverted) result = ConvertServerText(result);
}

void TfrmBaseGene::LookupIntoPanel(TWinControl* control, const AnsiString& table, const AnsiString& code,
                                   const Variant& params, const AnsiString& currentText, bool allColumns) {
    // The panel is found as the owner of the control, so the control must be one that a
    // TSelectPanel owns; a null control ends in the same message.
    auto* panel = control ? dynamic_cast<TSelectPanel*>(control->Owner()) : nullptr;
    if (!panel) {
        AnsiString text;
        GetResString("TfrmBaseGene", "sBBM", "同学, 你吗帮帮忙, 这个 Procedure 是专门给TSelectPanel元件用的!", false,
                     text);
        ShowMessageDlg(text, mtError, {mbOK});
        return;
    }
    // The list view asks for a multiple selection, the begin and end edits for a single one. Any
    // other control of the panel is ignored without a message.
    const bool list = control == panel->ListView();
    if (!list && control != panel->BeginEdit() && control != panel->EndEdit()) return;
    Variant result;
    LookupData(table, code, params, currentText, list, result);
    panel->PutLookupResult(control, result, allColumns);
}

// ---- Rights ---------------------------------------------------------------------------------

void TfrmBaseGene::StoreRights(const Variant& answer) {
    const Variant& a = answer.Deref();
    // A short or malformed answer reads as empty elements: every right stays granted.
    auto element = [&a](int i) {
        return a.IsArray() && a.DimCount() == 1 && i >= a.LowBound() && i <= a.HighBound() ? a[i].Deref() : Variant();
    };
    const Variant firstElement = element(1);
    const AnsiString first = firstElement.IsArray() ? AnsiString() : VarToStr(firstElement);
    const std::vector<AnsiString> fields = SplitString(first, ",");
    const AnsiString rights = fields.size() > 3 ? fields[3] : AnsiString();
    // Rights are letters in the fourth comma-separated field, and only an N withdraws one. From
    // "a,b,c,YYYYYYNY" the seventh letter is N, so FLookupRight1 becomes false, while the eighth
    // is Y and FLookupRight2 stays true. A string too short to reach the letter grants the right.
    FLookupRight1 = !(rights.size() >= 7 && rights[6] == 'N');
    FLookupRight2 = !(rights.size() >= 8 && rights[7] == 'N');
    const Variant header = element(4);
    FBaseLimitedText = JoinCountedArray(header.IsArray() ? WideString() : VarToWideStr(header), element(5));
    // Called last, when both lookup rights and the limit text already hold their new values.
    RightsApplied();
}

// ---- The application server -----------------------------------------------------------------

bool TfrmBaseGene::ConfigureServerAddress() {
    try {
        // The connection is closed before its address, port, token and timeouts change.
        MainMidas->Close();
        const std::shared_ptr<const TSchedraIni> read = ReadSchedraIni(dtClient);
        // The cast relies on dtClient yielding the client kind of configuration. The shared
        // pointer must outlive this reference, so it stays in scope to the end of the block.
        const auto& config = static_cast<const TSchedraIniC&>(*read);
        if (!FMessageCodes.empty()) {
            ShowCodedMessage(FMessageCodes);
            return false;
        }
        const Variant& servers = config.Servers();
        // Column 0 is the server used: row 0 holds its address and row 1 its port. With an empty
        // table the address and port set earlier remain, but token and timeouts are still applied.
        if (servers.DimCount() == 2 && servers.HighBound(2) >= servers.LowBound(2)) {
            MainMidas->SetAddress(VarToStr(servers.At({0, 0})));
            MainMidas->SetObjectBroker(nullptr);
            MainMidas->SetPort(servers.At({1, 0}).AsInteger());
        }
        // A server off loopback admits only clients that know its shared token.
        MainMidas->SetToken(config.SharedToken());
        MainMidas->SetConnectTimeout(config.ConnectTimeoutMs());
        MainMidas->SetCallTimeout(config.CallTimeoutMs());
    } catch (const Exception& e) {
        RecordError(e.Message());
        return false;
    }
    return true;
}

bool TfrmBaseGene::ConnectAppServer() {
    try {
        // Emptied before anything can fail, so a failed attempt doesn't leave the former server
        // object in use.
        FAppServer = Variant();
        if (MainMidas->Connected()) MainMidas->Close();
        // The comparison is on text, so a name such as "localhost" takes the remote branch. A
        // local server is created directly as a COM object and handed to MainMidas, without
        // opening the connection.
        FLocalServer = MainMidas->Address() == "127.0.0.1";
        if (FLocalServer) {
            const Variant server = CreateOleObject(MainMidas->ServerName());
            MainMidas->SetAppServer(server);
            FAppServer = server;
        } else {
            MainMidas->Open();
            if (MainMidas->Connected()) FAppServer = MainMidas->AppServer();
        }
    } catch (const Exception& e) {
        RecordError(e.Message());
        return false;
    }
    return true;
}

// ---- Jobs run in the client -----------------------------------------------------------------

bool TfrmBaseGene::LocateServerLibrary(TStrings* paths, const AnsiString& programCode, AnsiString& library) {
    const Outside::Manager manager(FManager);
    // An exception while asking the manager is recorded and counts as not up to date, so the
    // search moves on to the next path.
    auto upToDate = [&](const AnsiString& candidate) {
        AnsiString errorText;
        try {
            const AnsiString info = manager.GetFileList(LowerCase(ExtractFileName(candidate)));
            return UpdateFromFileInfo(info, candidate, false, errorText);
        } catch (const Exception& e) {
            RecordError(e.Message());
            return false;
        }
    };
    const AnsiString fileName = programCode + "S.DLL";
    int remembered = -1;
    for (int i = 0; i < paths->Count(); ++i) {
        // Path and file name are joined as they are, so each path must end with its separator.
        const AnsiString candidate = (*paths)[i] + fileName;
        if (remembered < 0 && UpperCase((*paths)[i]).find("S_PKG") != AnsiString::npos) remembered = i;
        if (FileExists(candidate) && upToDate(candidate)) {
            library = candidate;
            return true;
        }
    }
    if (paths->Count() == 0) return false;
    // No path had a usable copy, so one place gets a last try even if the file isn't there: the
    // first path containing S_PKG, or else the first path. The count check above keeps index 0
    // valid.
    const AnsiString candidate = (*paths)[remembered >= 0 ? remembered : 0] + fileName;
    if (!upToDate(candidate)) return false;
    library = candidate;
    return true;
}

bool TfrmBaseGene::RunJobLocally(const AnsiString& jobNo, const AnsiString& programCode, const AnsiString& extName,
                                 const AnsiString& companyID, const AnsiString& userID,
                                 const AnsiString& /*serverProgID*/, const AnsiString& programKind,
                                 const AnsiString& dbName, const Variant& values, int mode,
                                 const AnsiString& runNo) {
    Application->ProcessMessages();
    // The destructor handles pending messages on every way out, early returns included.
    struct TAfter {
        ~TAfter() { Application->ProcessMessages(); }
    } after;
    TSchedraIniS config;
    config.LoadConfig();
    TStringList paths;
    config.GetWorkDLLPaths(&paths);
    AnsiString libraryFile;
    if (!LocateServerLibrary(&paths, programCode, libraryFile)) return false;
    HMODULE library = LoadLibrary(libraryFile);
    if (!library) return false;
    bool ran = false;
    if (auto get = reinterpret_cast<TGetSvrController>(GetProcAddress(library, GetSvrControllerName))) {
        Variant request;
        // The two request layouts differ in more than length: kind B has seven elements with
        // values before dbName, the others have twelve with dbName before values.
        if (SameText(programKind, "B"))
            request = VarArrayOf({jobNo, companyID, userID, values, dbName, runNo, FProductID});
        else
            request = VarArrayOf({jobNo, extName, companyID, userID, dbName, values, mode, UpperCase(programKind),
                                  runNo, FProductID, FInConditionFill ? 1 : 0, UICodePage()});
        TSvrController* controller = nullptr;
        try {
            controller = get();
            // A run that reports failure by its result is a failed run too; its error text says why.
            ran = controller && controller->Run(request) == 0;
        } catch (const std::exception& e) {
            // Exception carries its text in Message(), other standard exceptions in what(), so the
            // cast decides which one is recorded.
            const auto* error = dynamic_cast<const Exception*>(&e);
            RecordError(error ? error->Message() : AnsiString(e.what()));
            ran = false;
        }
        // The controller came from the library, so it is read and deleted while the library is
        // still loaded. Reading its error text has its own try so that the delete is reached even
        // if that throws.
        if (controller) {
            AnsiString text;
            try {
                text = WideCharToMultiByte(CP_ACP, controller->GetErrorText());
            } catch (const std::exception&) {
            }
            // An empty text after a run that raised would wipe the reason just recorded.
            if (!text.empty() || ran) RecordError(text);
            delete controller;
        }
    }
    if (OSVersionText() != KeepLoadedVersion) FreeLibrary(library);
    return ran;
}
