/*
 * Keeps a local library current: an answer text is parsed into stamp, folder and hash, the stamp
 * is compared with the local file, and an outdated file is replaced from a zip that is downloaded
 * and then unpacked. UpdateFromFileInfo feeds DownloadNewFile, which asks IsUpgraderEnabled first
 * and then runs both steps through WithRetry on a TKRDownLoad that lives for that one update. A
 * failed step travels as an error text, becomes an exception in WithRetry and ends in
 * DownloadNewFile as false plus a log line.
 */
#include "runtime/DownLoad.h"

#include <functional>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "runtime/AlertLog.h"
#include "runtime/Paths.h"

namespace {

const char* const LogName = "KRDownLoadNewFileU";
constexpr int ErrorSize = 256; // the library writes at most this much, with its zero

// The text between open and the next close; false when either is missing.
bool Between(const AnsiString& text, const AnsiString& open, const AnsiString& close, AnsiString& value) {
    const size_t start = text.find(open);
    if (start == AnsiString::npos) return false;
    // The search starts behind the open text, so an opening quote is not found again as the
    // closing one. In "Path = 'a/b'" the open text is 8 characters long, the end is found at 11
    // and the value is "a/b".
    const size_t end = text.find(close, start + open.size());
    if (end == AnsiString::npos) return false;
    value = text.substr(start + open.size(), end - start - open.size());
    return true;
}

AnsiString InfoValue(const AnsiString& fileInfo, const AnsiString& name) {
    AnsiString value;
    // The tag form wins. With neither form present value keeps its initial "", since Between
    // writes it only on success.
    if (!Between(fileInfo, "<" + name + ">", "</" + name + ">", value))
        Between(fileInfo, name + " = '", "'", value);
    return value;
}

// Runs step until it succeeds. A failure raises the text failure makes of the local file and the
// error text at once, or, when interactive, after the user chose anything but Retry in the
// error dialog.
void WithRetry(bool interactive, const char* failure, const AnsiString& localFile,
               const std::function<bool(AnsiString&)>& step, AnsiString& errorText) {
    while (true) {
        // Cleared before each try, so a success after a retry does not return the text of the
        // earlier failure.
        errorText.clear();
        if (step(errorText)) return;
        const AnsiString text = Format(failure, {localFile, errorText});
        if (!interactive || MessageDlg(text, mtError, TMsgDlgButtons{mbAbort, mbRetry}, 0) != mrRetry)
            throw Exception(text);
    }
}

} // namespace

TKRDownLoad::TKRDownLoad() : FLibrary(LoadLibrary("KRDownLoad.dll")) {
    if (!FLibrary) return;
    // GetProcAddress gives null for a missing export, so each method tests its own pointer before
    // the call.
    FCompare = reinterpret_cast<TCompare>(GetProcAddress(FLibrary, "CompareFileToDown"));
    FDownLoad = reinterpret_cast<TDownLoad>(GetProcAddress(FLibrary, "KRDownLoadFileEx"));
    FUnZip = reinterpret_cast<TUnZip>(GetProcAddress(FLibrary, "UnZipFilesOrDir"));
}

TKRDownLoad::~TKRDownLoad() {
    if (FLibrary) FreeLibrary(FLibrary);
}

bool TKRDownLoad::CompareFileToDown(const AnsiString& stamp, const AnsiString& localFile) const {
    // There is no error text parameter here, so a missing export is raised; the two methods below
    // report it as a failed step, which goes through WithRetry.
    if (!FCompare) throw Exception("function KrDownLoad.CompareFileToDown not found!");
    return FCompare(stamp.c_str(), localFile.c_str()) != 0;
}

bool TKRDownLoad::DownLoadFile(const AnsiString& remoteZip, const AnsiString& localZip,
                               AnsiString& errorText) const {
    if (!FDownLoad) {
        errorText = "function KrDownLoad.KRDownLoadFile not found!";
        return false;
    }
    // Zeroed, so it reads as an empty text when the library writes nothing.
    char error[ErrorSize + 1] = {};
    std::int32_t size = 0, status = 0;
    const bool done = FDownLoad(0, FSha256.c_str(), "TOBR", "60", remoteZip.c_str(), localZip.c_str(), &size,
                                error, &status, 0);
    if (!done) errorText = error;
    return done;
}

bool TKRDownLoad::UnZipFilesOrDir(const AnsiString& zipFile, const AnsiString& folder,
                                  AnsiString& errorText) const {
    if (!FUnZip) {
        errorText = "function KrDownLoad.UnZipFilesOrDir not found!";
        return false;
    }
    char error[ErrorSize + 1] = {};
    std::int32_t count = 0;
    const bool done = FUnZip(zipFile.c_str(), folder.c_str(), error, &count);
    if (!done) errorText = error;
    return done;
}

bool IsUpgraderEnabled() {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // A key that opens settles the answer here; one that does not open reaches the log line at
        // the end.
        if (registry.OpenKeyReadOnly("Software\\TOBR\\Wexbrook"))
            return Trim(registry.ReadString("GoAhead")) == "1";
    } catch (const std::exception& e) { // a "GoAhead" that is not a text
        WriteAppAlertLog(LogName, AnsiString("Read Upgrader Registry Error: ") + e.what(), 'D');
        return false;
    }
    WriteAppAlertLog(LogName, "Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH", 'D');
    return false;
}

bool DownloadNewFile(const AnsiString& stamp, const AnsiString& serverFolder, const AnsiString& localFile,
                     bool interactive, AnsiString& errorText, const AnsiString& sha256) {
    // Tested first, so the library is not even loaded when updates are switched off.
    if (!IsUpgraderEnabled()) return true;
    try {
        TKRDownLoad downLoad;
        downLoad.SetSha256(sha256);
        // Compared before the share test: a current file on a share still returns true, and only
        // an outdated one raises.
        if (!downLoad.CompareFileToDown(stamp, localFile)) return true;
        // "//" is how a Windows share ("\\server\share") reads here.
        if (AnsiPos("\\\\", localFile) > 0 || localFile.starts_with("//"))
            throw Exception(Format("Net File can't update![%s]", {localFile}));

        const AnsiString fileName = ExtractFileName(localFile);
        // NativePath leaves slashes, so testing for "/" is enough. An empty folder stays empty, as
        // a slash alone would point to the root.
        AnsiString folder = NativePath(Trim(serverFolder));
        if (!folder.empty() && !folder.ends_with("/")) folder += "/";
        // Folder and name are both lowered: "\\srv\Pkg" and "Foo.dll" give
        // "//srv/pkg/foo.dll.zip", while the local zip keeps the name "Foo.dll.zip".
        const AnsiString remoteZip = AnsiLowerCase(folder + fileName) + ".zip"; // whole characters only
        AnsiString temp = GetLongPathName(GetTempPath());
        if (temp.empty()) temp = GetTempPath(); // a temporary folder that does not exist (yet)
        const AnsiString localZip = IncludeTrailingPathDelimiter(temp) + fileName + ".zip";

        WithRetry(
            interactive, "DownLoad new file[%s] failed. %s", localFile,
            [&](AnsiString& error) { return downLoad.DownLoadFile(remoteZip, localZip, error); }, errorText);
        // Reached only after a successful download, because WithRetry otherwise raises.
        WithRetry(
            interactive, "Unzip new file[%s] failed. %s", localFile,
            [&](AnsiString& error) {
                return downLoad.UnZipFilesOrDir(localZip, ExtractFilePath(localFile), error);
            },
            errorText);
        return true;
    } catch (const Exception& e) {
        errorText = e.Message();
    } catch (const std::exception& e) {
        errorText = e.what();
    }
    WriteAppAlertLog(LogName, errorText, 'D');
    return false;
}

TFileInfo ParseFileInfo(const AnsiString& fileInfo) {
    TFileInfo info{InfoValue(fileInfo, "Modify"), InfoValue(fileInfo, "Path"), InfoValue(fileInfo, "SHA256")};
    // LastDelimiter counts from 1, so its result is also the length to keep: "pkg/Foo.dll" gives 4
    // and "pkg/". Without a delimiter it gives 0 and the folder becomes empty.
    info.Folder = info.Folder.substr(0, size_t(LastDelimiter("\\/:", info.Folder)));
    return info;
}

bool UpdateFromFileInfo(const AnsiString& fileInfo, const AnsiString& localFile, bool interactive,
                        AnsiString& errorText) {
    const TFileInfo info = ParseFileInfo(fileInfo);
    return DownloadNewFile(info.Stamp, info.Folder, localFile, interactive, errorText, info.Sha256);
}
