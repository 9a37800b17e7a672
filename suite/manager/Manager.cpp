/*
 * Implements the manager object whose methods and properties callers reach by registered name, and
 * the parsing of data limits. The constructor registers the entries; their functions work on one
 * shared context, which supplies folders and message texts and converts texts from and to the
 * caller's encoding. The counter, validator and lookup window objects are made on first use with
 * that same context. File requests are reduced to a bare name and resolved inside a fixed folder,
 * without regard to case.
 */
#include "suite/manager/Manager.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/CodePage.h"
#include "platform/win/Shell.h"
#include "runtime/Paths.h"

namespace {

// Gives lower-case hex, two digits per byte, or an empty text when the file cannot be opened.
AnsiString Sha256Hex(const AnsiString& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    char buffer[65536];
    // The last read is usually short and counts as failed, so gcount must be tested too or the end
    // of the file would be left out: 100000 bytes arrive as 65536 and then 34464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        EVP_DigestUpdate(ctx, buffer, static_cast<size_t>(in.gcount()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    AnsiString hex;
    for (unsigned i = 0; i < size; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The file of folder whose name equals name without regard to case; empty when none.
AnsiString FindInFolder(const AnsiString& folder, const AnsiString& name) {
    // The folder must end in a separator, as the name is simply appended. An exact match wins over
    // names that differ only in case; otherwise the first match listed is returned in its spelling
    // on disk.
    if (FileExists(folder + name)) return folder + name;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(folder), error))
        if (SameText(entry.path().filename().string(), name) && entry.is_regular_file(error))
            return folder + entry.path().filename().string();
    return {};
}

} // namespace

// A limit without a table name applies to no table.
bool TDataLimit::Limits(const std::string& table) const {
    return !Table.empty() && SameText(Table, table);
}

// Unlike table names, codes must match exactly, case included. With no codes listed, nothing is
// allowed.
bool TDataLimit::Allows(const std::string& code) const {
    for (const std::string& allowed : Codes)
        if (allowed == code) return true;
    return false;
}

// The text is a table name followed by codes, separated by the byte 3. "dept", "A01", an empty
// part and "B02" give the table DEPT and the codes A01 and B02. An empty, null or array value
// gives a limit that applies to no table.
TDataLimit ParseDataLimit(const TManagerContext& context, const Variant& text) {
    TDataLimit limit;
    const Variant& v = text.Deref();
    if (v.IsEmpty() || v.IsNull() || v.IsArray()) return limit;
    const std::string all = context.FromCaller(v);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = all.find('\3'); at != std::string::npos; at = all.find('\3', start)) {
        parts.push_back(all.substr(start, at - start));
        start = at + 1;
    }
    // Adds what follows the last separator, or the whole text when there is none, so parts[0]
    // exists even for an empty text.
    parts.push_back(all.substr(start));
    limit.Table = UpperCase(Trim(parts[0]));
    for (size_t i = 1; i < parts.size(); ++i)
        if (!parts[i].empty()) limit.Codes.push_back(parts[i]);
    return limit;
}

// A null context is replaced by a new one, so the functions below can use FContext unchecked. Most
// of them capture this and must not be called once the manager is gone.
TWorkCenterManager::TWorkCenterManager(std::shared_ptr<TManagerContext> context)
    : FContext(context ? std::move(context) : std::make_shared<TManagerContext>()) {
    RegisterMethod("GetMessage",
                   [this](TArgs& a) { return GetMessage(VarToStr(a[0]), VarToStr(a[1])); });
    RegisterProperty("VersionType", [] { return Variant(AnsiString("9.0")); });
    RegisterProperty("ProductID", [this] { return Variant(FContext->ProductID()); });
    // One object of each kind per manager: what a caller writes into one stays for the next.
    RegisterProperty("Com_Counter", [this] {
        if (FCounter.IsEmpty()) FCounter = Variant(NewCounter(FContext));
        return FCounter;
    });
    RegisterProperty("Com_Validator", [this] {
        if (FValidator.IsEmpty()) FValidator = Variant(NewValidator(FContext));
        return FValidator;
    });
    RegisterProperty("Com_F2Window", [this] {
        if (FF2Window.IsEmpty()) FF2Window = Variant(NewF2Window(FContext));
        return FF2Window;
    });
    RegisterMethod("CallHelp", [this](TArgs& a) {
        const Variant& topic = a[0];
        // A difference of bounds below 1 means fewer than two elements. The code is then read
        // relative to the lower bound, so the array may start at any index.
        if (!topic.IsArray() || topic.HighBound() - topic.LowBound() < 1)
            throw EOleSysError("CallHelp takes the array [system, help code]", DISP_E_BADPARAMCOUNT);
        const AnsiString code = Trim(VarToStr(topic[topic.LowBound() + 1]));
        const AnsiString folder = IncludeTrailingPathDelimiter(FContext->ClientPath() + "Help");
        AnsiString page;
        // A help code is a file name, never a path.
        if (!code.empty() && code.find_first_of("/\\") == AnsiString::npos && code != "." && code != "..")
            for (const char* extension : {".htm", ".html"})
                if (page.empty()) page = FindInFolder(folder, code + extension);
        // ShellExecute reports success by a value above 32. A missing page and a failed opening
        // both end in the same message.
        if (page.empty() || ShellExecute("open", page, "", folder) <= 32)
            MessageDlg(Format(Utf8ToAnsi(FContext->MessageUtf8("I", "900001")), {folder + code + ".htm"}), mtInformation,
                       {mbOK}, 0);
    });
    RegisterMethod("GetFileList", [this](TArgs& a) {
        const Variant& names = a[0];
        const Variant& name = names.IsArray() ? names[names.LowBound()] : names;
        return GetFileList(VarToStr(name));
    });
}

AnsiString TWorkCenterManager::GetMessage(const AnsiString& type, const AnsiString& number) {
    return FContext->ToCaller(FContext->MessageUtf8(FContext->FromCaller(type), FContext->FromCaller(number)));
}

AnsiString TWorkCenterManager::GetFileList(const AnsiString& fileName) {
    // Only the last part of the given path counts; the file is looked up in the package folder
    // whatever folder the caller names.
    const AnsiString name = ExtractFileName(NativePath(Trim(fileName)));
    if (name.empty() || name == "." || name == ".." || FContext->PackageFolder().empty()) return {};
    const AnsiString file = FindInFolder(FContext->PackageFolder(), name);
    struct stat st;
    if (file.empty() || stat(file.c_str(), &st) != 0) return {};
    // The stamp is 14 digits in UTC plus the terminating zero, which fits in 16 bytes.
    char stamp[16];
    std::tm parts{};
    gmtime_r(&st.st_mtime, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &parts);
    // The name comes from the file found, so it shows the spelling on disk, not the caller's.
    return "<File><Name>" + ExtractFileName(file) + "</Name><Modify>" + stamp + "</Modify><Path>" + file +
           "</Path><Size>" + IntToStr(static_cast<int>(st.st_size)) + "</Size><SHA256>" + Sha256Hex(file) +
           "</SHA256></File>";
}
