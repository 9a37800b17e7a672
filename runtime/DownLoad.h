#pragma once
// Bringing a local library up to date from the server through KRDownLoad.dll, loaded by name.
// The update runs only when the registry value "GoAhead" of Software\TOBR\Wexbrook is "1".
#include "platform/rtl/Object.h"
#include "platform/win/Modules.h"

// The download library for one update: loaded by the constructor, released by the destructor.
// A library that cannot be loaded leaves every export missing.
class TKRDownLoad : public TObject {
    KR_CLASS(TKRDownLoad, TObject)
public:
    TKRDownLoad();
    ~TKRDownLoad() override;

    // The SHA-256 the server names for the library ("" when none), passed to every download so
    // that a zip holding another library is refused.
    const AnsiString& Sha256() const { return FSha256; }
    void SetSha256(const AnsiString& value) { FSha256 = value; }

    // True when the local file must be replaced by the server's copy of that stamp. A missing
    // export raises Exception "function KrDownLoad.CompareFileToDown not found!".
    bool CompareFileToDown(const AnsiString& stamp, const AnsiString& localFile) const;
    // Copies remoteZip (a file name or an http(s) address) to localZip; false with the
    // library's error text.
    bool DownLoadFile(const AnsiString& remoteZip, const AnsiString& localZip, AnsiString& errorText) const;
    // Unpacks zipFile into folder; false with the library's error text.
    bool UnZipFilesOrDir(const AnsiString& zipFile, const AnsiString& folder, AnsiString& errorText) const;

private:
    using TCompare = int (*)(const char*, const char*);
    using TDownLoad = int (*)(int, const char*, const char*, const char*, const char*, const char*,
                              std::int32_t*, char*, std::int32_t*, unsigned char);
    using TUnZip = int (*)(const char*, const char*, char*, std::int32_t*);

    HMODULE FLibrary = nullptr;
    TCompare FCompare = nullptr;
    TDownLoad FDownLoad = nullptr;
    TUnZip FUnZip = nullptr;
    AnsiString FSha256;
};

bool IsUpgraderEnabled();
// Replaces localFile by the server's copy when the stamp says it is out of date: the zip
// serverFolder/<file name in lower case>.zip is downloaded into the temporary folder and unpacked
// beside localFile. interactive: a failed step is offered again through an Abort/Retry dialog.
// False with errorText (also written to the program's alert log) when the update failed; true
// when the file is current, was updated, or updates are switched off.
bool DownloadNewFile(const AnsiString& stamp, const AnsiString& serverFolder, const AnsiString& localFile,
                     bool interactive, AnsiString& errorText, const AnsiString& sha256 = "");
// DownloadNewFile with the stamp, the server folder and the SHA-256 (when named) of a file
// information answer ("<Modify>...</Modify>" or "Modify = '...'", the same for "Path" and "SHA256").
bool UpdateFromFileInfo(const AnsiString& fileInfo, const AnsiString& localFile, bool interactive,
                        AnsiString& errorText);

// What UpdateFromFileInfo reads from an answer.
struct TFileInfo {
    AnsiString Stamp;
    AnsiString Folder; // the path up to and including its last delimiter
    AnsiString Sha256;
};
TFileInfo ParseFileInfo(const AnsiString& fileInfo);
