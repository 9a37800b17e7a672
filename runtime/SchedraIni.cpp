/*
 * Reads the job service's settings: the registry gives a base path and a profile type, these
 * choose the INI file, and its keys fill the object. LoadConfig is the fixed path: it resets
 * shared fields, finds the file, hands it to the virtual ReadKeys and then makes the work folders
 * absolute. TSchedraIniC and TSchedraIniS supply ReadKeys, use the shared readers of the base
 * class and call LoadConfig in their constructors. The system code page must be known before
 * ReadCodePages runs, since it is the default UI code page and goes into ComputeKinds.
 */
#include "runtime/SchedraIni.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "Edition.h"
#include "runtime/IniFiles.h"
#include "runtime/Paths.h"
#include "runtime/SqlPassword.h"

// The three texts are kept as pointers, so they must outlive the object; the derived classes pass
// literals. The list is created here because LoadConfig clears it at once.
TSchedraIni::TSchedraIni(const char* pathValue, const char* fileName, const char* packageFolder)
    : FPathValue(pathValue), FFileName(fileName), FPackageFolder(packageFolder),
      FWorkDLLPaths(std::make_unique<TStringList>()) {}

TSchedraIni::~TSchedraIni() = default;

bool TSchedraIni::IsTrue(const AnsiString& value) {
    const AnsiString upper = UpperCase(value);
    return upper == "1" || upper == "Y" || upper == "YES" || upper == "TRUE";
}

void TSchedraIni::ComputeKinds() {
    // "950" gives 2 whatever the system is; "936" gives 4 only on a "950" system, else 0.
    FUIKind = FUICodePage == "950" ? 2 : FUICodePage == "936" && FSystemCodePage == "950" ? 4 : 0;
    // Nonzero only when the UI and the database use different Chinese code pages: 2 for "950" over
    // "936", 1 for the reverse.
    FDBKind = FUICodePage == "950" && FDBCodePage == "936"   ? 2
              : FUICodePage == "936" && FDBCodePage == "950" ? 1
                                                             : 0;
}

void TSchedraIni::ReadProductVersion(const TIniFile& ini) {
    FProductVersion = ini.ReadString("ProductVersion", "Version", "");
}

void TSchedraIni::ReadCodePages(const TIniFile& ini) {
    FUICodePage = ini.ReadString("CodePage", "UICodePage", FSystemCodePage);
    FDBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");
    ComputeKinds();
}

void TSchedraIni::ReadWorkDLLPaths(const TIniFile& ini) {
    // The entries arrive as "key=value"; LoadConfig later replaces each by its bare folder.
    ini.ReadSectionValues("WorkDLLPath", FWorkDLLPaths.get());
}

bool TSchedraIni::LoadConfig() {
    FErrorCode.clear();
    FBasePath.clear();
    FProfilePath.clear();
    FProfileType = "0";
    FUserName = "Default";
    // Set before the UI code page and ComputeKinds below, which both build on it. Code page 1252,
    // for example, becomes "437".
    FSystemCodePage = IntToStr(GetACP());
    if (FSystemCodePage != "936" && FSystemCodePage != "950") FSystemCodePage = "437";
    FUICodePage = FSystemCodePage;
    FDBCodePage = "936";
    FSupportCallBack = false;
    ComputeKinds();
    FWorkDLLPaths->Clear();

    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(SchedraKey)) {
            FErrorCode = "E;000015";
            return false;
        }
        FBasePath = registry.ReadString(FPathValue);
        FProfileType = registry.ReadString("ProfileType");
        registry.CloseKey();
    } catch (const std::exception&) {
        // A failed read ends with the same code as a key that does not open, so no registry
        // exception leaves LoadConfig.
        FErrorCode = "E;000015";
        return false;
    }
    if (FBasePath.empty()) return false;
    FBasePath = IncludeTrailingPathDelimiter(NativePath(FBasePath));

    FProfilePath = FBasePath;
    // An empty type counts like "0", the shared profile. Otherwise base "D:/KR/" and user "amy"
    // give "D:/KR/Profile/amy/", with the user name cut to 32 bytes.
    if (!FProfileType.empty() && FProfileType != "0") {
        AnsiString user;
        GetUserName(user);
        FUserName = user.substr(0, 32);
        FProfilePath = FBasePath + "Profile/" + FUserName + "/";
    }
    FIniFileName = FProfilePath + FFileName;
    // A user without a file of their own falls back to the one in the base path. If that is
    // missing too, TIniFile reads as empty and the defaults apply.
    if (!FileExists(FIniFileName)) {
        FProfilePath = FBasePath;
        FIniFileName = FProfilePath + FFileName;
    }

    const TIniFile ini(FIniFileName);
    // Dispatches to the derived class. The folders below are made absolute only after it succeeds,
    // since it also fills their list.
    if (!ReadKeys(ini)) return false;

    if (FWorkDLLPaths->Count() == 0) {
        FWorkDLLPaths->Add(FBasePath + FPackageFolder);
    } else {
        for (int i = 0; i < FWorkDLLPaths->Count(); ++i) {
            AnsiString folder = FWorkDLLPaths->ValueFromIndex(i);
            // IsDelimiter counts from 1, so the size is the index of the last character. With base
            // "D:/KR/" the entry "P1=libs" becomes "libs\" and then "D:/KR/libs/"; an empty value
            // becomes "\" and gives the base path itself.
            if (!IsDelimiter("\\/", folder, int(folder.size()))) folder += "\\";
            FWorkDLLPaths->SetStrings(i, ExpandToBase(folder, FBasePath));
        }
    }
    return true;
}

TSchedraIniC::TSchedraIniC() : TSchedraIni("ClientPath", "SchedraC.ini", "C_PKG/") {
    // Called here and not in the base constructor, where ReadKeys would still be pure virtual.
    LoadConfig();
}

bool TSchedraIniC::ReadKeys(const TIniFile& ini) {
    // Emptied first, so a repeated LoadConfig that finds no name does not keep the old servers.
    FServers = Variant();
    // Nothing below assigns it for an empty token, so an old value would otherwise stay.
    FSharedToken.clear();
    FLangType = ini.ReadString("Client Components", "LangType", "ENG");
    ReadProductVersion(ini);
    if constexpr (KrEdition90)
        FCreateGifBeforeSendEF = ini.ReadString("UserDefine", "CreateGifBeforeSendEF", "Y");
    ReadCodePages(ini);
    FSupportCallBack = IsTrue(ini.ReadString("Server Information", "SupportCallBack", "0"));
    // The default address stands in only for a missing key; a key left empty ends in the error
    // below.
    AnsiString names = Trim(ini.ReadString("Server Information", "ComputerName", "127.0.0.1"));
    // One closing ";" is dropped, so "a;b;" gives two names and not an empty third.
    if (names.ends_with(";")) names.pop_back();
    const int port = ini.ReadInteger("Server Information", "ServerPort", 211);
    const auto positive = [&](const char* key, int fallback) {
        const int value = ini.ReadInteger("Server Information", key, fallback);
        // ReadInteger already covers missing and non-numeric values; this test adds zero and
        // negative ones.
        return value >= 1 ? value : fallback;
    };
    FConnectTimeoutMs = positive("ConnectTimeout", DefaultConnectTimeoutMs);
    FCallTimeoutMs = positive("CallTimeout", DefaultCallTimeoutMs);
    // Stored as krencode writes it, as the server's own. A text that is not in that form gives
    // the value it decodes to, without the decoder's report, which would quote part of it.
    const AnsiString token = Trim(ini.ReadString("DBPasswordCtrl", "SharedToken", ""));
    if (!IsEncodedText(token))
        FSharedToken = PasswordErrorMarker;
    else if (!token.empty())
        FSharedToken = DecodeSQLSa(token);
    ReadWorkDLLPaths(ini);
    if constexpr (KrEdition90) {
        FAutoCheckNewMsg = ini.ReadString("TaskMessageCenter Setting", "AutoCheckNewMsg", "1");
        FCheckInterval = ini.ReadString("TaskMessageCenter Setting", "CheckInterval", "1");
        FPopupMsg = ini.ReadString("TaskMessageCenter Setting", "PopupMsg", "1");
        FLoginCheck = ini.ReadString("TaskMessageCenter Setting", "LoginCheck", "0");
    }
    // Tested last, so the other settings are filled even when no server is named.
    if (names.empty()) {
        SetErrorCode("E;000016");
        return false;
    }
    std::vector<AnsiString> parts;
    while (true) {
        const size_t at = names.find(';');
        parts.push_back(names.substr(0, at));
        // Leaves before the erase, since at + 1 would wrap to 0 on npos.
        if (at == AnsiString::npos) break;
        names.erase(0, at + 1);
    }
    // names is not empty here, so there is at least one part and the upper bound is never
    // negative. Two names give columns 0 and 1, both with the same port.
    FServers = VarArrayCreate({0, 1, 0, static_cast<int>(parts.size()) - 1}, varVariant);
    for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
        FServers.At({0, i}) = parts[i];
        FServers.At({1, i}) = port;
    }
    return true;
}

TSchedraIniS::TSchedraIniS()
    : TSchedraIni("ServerPath", "SchedraS.ini", "S_PKG/"),
      FDBSettings(VarArrayCreate({0, 3, 0, 7}, varVariant)) {
    LoadConfig();
}

bool TSchedraIniS::ReadKeys(const TIniFile& ini) {
    const char* dbe = "DBE Setting";
    const char* ctrl = "DBPasswordCtrl";
    auto set = [this](int row, int column, const Variant& value) { FDBSettings.At({row, column}) = value; };
    ReadProductVersion(ini);
    ReadCodePages(ini);
    set(0, 1, ini.ReadString(dbe, "MainUserName", "sa"));
    set(0, 2, DecodeSQLSa(ini.ReadString(dbe, "XXXXXX", "")));
    set(0, 0, ini.ReadString(dbe, "MainAlias", "Vexa"));
    set(0, 3, ini.ReadString(dbe, "MainDBType", "MSSQL"));
    set(0, 4, ini.ReadString(dbe, "MainDBName", ""));
    // Kept aside because the 9.0 addresses below fall back to it.
    const AnsiString mainServer = ini.ReadString(dbe, "MainServerName", "");
    set(0, 5, mainServer);
    if constexpr (KrEdition90) {
        FSystemControlAddress = ini.ReadString(dbe, "SystemControlAddress", "");
        // Trim serves the test only; an address that is not blank is kept as read.
        if (Trim(FSystemControlAddress).empty()) FSystemControlAddress = mainServer;
        FOtherSystemControlAddress = ini.ReadString(dbe, "OtherSystemControlAddress", "");
        if (Trim(FOtherSystemControlAddress).empty()) FOtherSystemControlAddress = mainServer;
    }
    set(0, 6, ini.ReadInteger(dbe, "MainConnectionTimeOut", 300));
    set(0, 7, ini.ReadInteger(dbe, "MainCommandTimeOut", 3000));
    set(1, 0, ini.ReadString(dbe, "TempAlias", "VexaTemp"));
    set(1, 1, ini.ReadString(dbe, "TempUserName", "sa"));
    set(1, 2, DecodeSQLSa(ini.ReadString(dbe, "TempPassword", "")));
    set(1, 3, ini.ReadString(dbe, "TempDBType", "PARADOX"));
    set(1, 4, ini.ReadString(dbe, "TempDBName", ""));
    set(1, 5, ini.ReadString(dbe, "TempDriverName", "PostgreSQL"));
    set(1, 6, ini.ReadInteger(dbe, "TempConnectionTimeOut", 300));
    set(1, 7, ini.ReadInteger(dbe, "TempCommandTimeOut", 3000));
    set(2, 0, Trim(ini.ReadString(ctrl, "ComputerName", "")));
    set(2, 1, ini.ReadInteger(ctrl, "ServerPort", 211));
    set(2, 2, ini.ReadInteger(ctrl, "ClientSocketPort", 1024));
    // The server file keeps this key in "DBPasswordCtrl", the client file in "Server Information".
    FSupportCallBack = IsTrue(ini.ReadString(ctrl, "SupportCallBack", "0"));
    set(2, 3, ini.ReadString(dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN"));
    set(3, 0, ini.ReadString(dbe, "EctAlias", "EDIDATA"));
    set(3, 1, ini.ReadString(dbe, "EctUserName", "sa"));
    set(3, 2, ini.ReadString(dbe, "EctPassword", ""));
    ReadWorkDLLPaths(ini);
    // Read back from the cell filled above, so that line must come first. The default "MSSQL"
    // gives kind 0.
    const AnsiString dbType = UpperCase(VarToStr(FDBSettings.At({0, 3})));
    FMainDBKind = dbType == "ORACLE" ? 1 : dbType == "DB2" ? 2 : 0;
    return true;
}

void TSchedraIniS::GetWorkDLLPaths(TStrings* paths) const {
    // Copies the entries, so the caller's list stays valid after this object is freed.
    paths->Assign(WorkDLLPaths());
}
