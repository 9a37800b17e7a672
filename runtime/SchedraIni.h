#pragma once
// The configuration of the background job service: the folders in the registry key
// Software\KRV\Schedra and the files SchedraC.ini (client) and SchedraS.ini (server). Created,
// read at once and freed by whoever needs a value; they never write. Reading never raises: a
// failure leaves the defaults and a message code in ErrorCode().
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

class TIniFile;

class TSchedraIni : public TObject {
    KR_CLASS(TSchedraIni, TObject)
public:
    ~TSchedraIni() override;

    // True when the registry gave a base path and the file (or its absence) was read through.
    bool LoadConfig();

    const AnsiString& ProfilePath() const { return FProfilePath; }
    const AnsiString& ProfileType() const { return FProfileType; }
    const AnsiString& UserName() const { return FUserName; }
    // "936", "950", or "437" for any other ANSI code page.
    const AnsiString& SystemCodePage() const { return FSystemCodePage; }
    const AnsiString& UICodePage() const { return FUICodePage; }
    const AnsiString& DBCodePage() const { return FDBCodePage; }
    Byte UIKind() const { return FUIKind; }
    Byte DBKind() const { return FDBKind; }
    bool SupportCallBack() const { return FSupportCallBack; }
    const AnsiString& IniFileName() const { return FIniFileName; }
    const AnsiString& ErrorCode() const { return FErrorCode; }
    const AnsiString& ProductVersion() const { return FProductVersion; }
    // Absolute folders of the work libraries, each with a trailing delimiter.
    TStringList* WorkDLLPaths() const { return FWorkDLLPaths.get(); }

protected:
    // pathValue: the registry value of the base path; packageFolder: the work-library folder
    // used when the file names none.
    TSchedraIni(const char* pathValue, const char* fileName, const char* packageFolder);
    const AnsiString& BasePath() const { return FBasePath; }
    // Reads the file's keys in their order; false stops LoadConfig with that result.
    virtual bool ReadKeys(const TIniFile& ini) = 0;
    // The keys both files share; ReadCodePages also computes the kinds again.
    void ReadProductVersion(const TIniFile& ini);
    void ReadCodePages(const TIniFile& ini);
    void ReadWorkDLLPaths(const TIniFile& ini);
    void SetErrorCode(const AnsiString& code) { FErrorCode = code; }
    // The rule of "SupportCallBack": "1", "Y", "YES" or "TRUE" in any case.
    static bool IsTrue(const AnsiString& value);

    bool FSupportCallBack = false;

private:
    void ComputeKinds();

    const char* FPathValue;
    const char* FFileName;
    const char* FPackageFolder;
    AnsiString FBasePath;
    AnsiString FProfilePath;
    AnsiString FProfileType = "0";
    AnsiString FUserName = "Default";
    AnsiString FSystemCodePage;
    AnsiString FUICodePage;
    AnsiString FDBCodePage = "936";
    Byte FUIKind = 0;
    Byte FDBKind = 0;
    AnsiString FIniFileName;
    AnsiString FErrorCode;
    AnsiString FProductVersion;
    std::unique_ptr<TStringList> FWorkDLLPaths;
};

class TSchedraIniC : public TSchedraIni {
    KR_CLASS(TSchedraIniC, TSchedraIni)
public:
    TSchedraIniC();

    const AnsiString& ClientPath() const { return BasePath(); }
    // [0..1, 0..n-1]: row 0 the application server names in file order, row 1 the port of each;
    // Unassigned when no name is configured.
    const Variant& Servers() const { return FServers; }
    const AnsiString& LangType() const { return FLangType; }
    // 9.0 only (empty in 7.0): the sections "UserDefine" and "TaskMessageCenter Setting".
    const AnsiString& CreateGifBeforeSendEF() const { return FCreateGifBeforeSendEF; }
    const AnsiString& AutoCheckNewMsg() const { return FAutoCheckNewMsg; }
    const AnsiString& CheckInterval() const { return FCheckInterval; }
    const AnsiString& PopupMsg() const { return FPopupMsg; }
    const AnsiString& LoginCheck() const { return FLoginCheck; }
    // [DBPasswordCtrl] SharedToken, decoded: what the connection's hello carries to a server that
    // requires a shared token; empty when the file has none. A secret: never logged or shown.
    const AnsiString& SharedToken() const { return FSharedToken; }
    // [Server Information] ConnectTimeout and CallTimeout, in milliseconds: how long the
    // connection to the application server waits for the server to answer its hello, and for the
    // answer of a call. A missing value, or one below 1, gives the default.
    int ConnectTimeoutMs() const { return FConnectTimeoutMs; }
    int CallTimeoutMs() const { return FCallTimeoutMs; }
    static constexpr int DefaultConnectTimeoutMs = 10000;
    static constexpr int DefaultCallTimeoutMs = 300000;

protected:
    bool ReadKeys(const TIniFile& ini) override;

private:
    Variant FServers;
    AnsiString FLangType;
    AnsiString FCreateGifBeforeSendEF;
    AnsiString FAutoCheckNewMsg;
    AnsiString FCheckInterval;
    AnsiString FPopupMsg;
    AnsiString FLoginCheck;
    AnsiString FSharedToken;
    int FConnectTimeoutMs = DefaultConnectTimeoutMs;
    int FCallTimeoutMs = DefaultCallTimeoutMs;
};

class TSchedraIniS : public TSchedraIni {
    KR_CLASS(TSchedraIniS, TSchedraIni)
public:
    TSchedraIniS();

    const AnsiString& ServerPath() const { return BasePath(); }
    // [0..3, 0..7]: row 0 main database (alias, user, password, type, name, server, connection
    // and command time-outs), row 1 temporary database (the same with the driver name in column
    // 5), row 2 server (computer name, server port, client socket port, database code order),
    // row 3 exchange database (alias, user, password as stored). Unused cells are Unassigned.
    const Variant& DBSettings() const { return FDBSettings; }
    // 1 for an "ORACLE" main database, 2 for "DB2" (any case), else 0.
    Byte MainDBKind() const { return FMainDBKind; }
    // 9.0 only (empty in 7.0); the main server name when the file leaves them blank.
    const AnsiString& SystemControlAddress() const { return FSystemControlAddress; }
    const AnsiString& OtherSystemControlAddress() const { return FOtherSystemControlAddress; }
    // Replaces the content of paths with WorkDLLPaths.
    void GetWorkDLLPaths(TStrings* paths) const;

protected:
    bool ReadKeys(const TIniFile& ini) override;

private:
    Variant FDBSettings;
    Byte FMainDBKind = 0;
    AnsiString FSystemControlAddress;
    AnsiString FOtherSystemControlAddress;
};
