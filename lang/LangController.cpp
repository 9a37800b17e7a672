/*
 * Opens one XML language package at a time, from text or from a file, and finds the folder, file
 * and code page the configuration selects for it. A new package file or text goes through
 * SetActive, which postpones the change while the form is loading and otherwise runs Open or Close
 * when the state differs. Open builds the document and its reader together and Close drops both.
 * GetLangString takes a separate path: it parses the package itself and involves no controller.
 */
#include "lang/LangController.h"

#include <algorithm>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/FileStamp.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/SchedraIni.h"

KR_PUBLISH(TLanguageController, KR_PROP(TLanguageController, PackageFile),
           KR_PROP(TLanguageController, PackageText), KR_PROP(TLanguageController, ExcludeControls),
           KR_PROP(TLanguageController, Active), KR_PROP(TLanguageController, BeforeLoadComponent),
           KR_PROP(TLanguageController, AfterLoadComponent), KR_PROP(TLanguageController, BeforeClose),
           KR_PROP(TLanguageController, BeforeOpen), KR_PROP(TLanguageController, AfterOpen),
           KR_PROP(TLanguageController, AfterClose));
KR_PUBLISH(TKrLangController, KR_PROP(TKrLangController, DesignType),
           KR_PROP(TKrLangController, LangPackageName));

namespace {

// The entry of folder named name, or when none has exactly that name, one whose name differs only in
// ASCII case, as Windows finds it; name itself when there is neither (listed false then).
AnsiString EntryNoCase(const AnsiString& folder, const AnsiString& name, bool* listed = nullptr) {
    const auto entries = FolderEntries(folder);
    if (listed) *listed = true;
    // The exact name is tried first, so where a folder holds both "chs" and "CHS", asking for
    // "CHS" does not depend on the order of the listing.
    if (std::find(entries->begin(), entries->end(), name) != entries->end()) return name;
    for (const AnsiString& found : *entries)
        if (SameText(found, name)) return found;
    if (listed) *listed = false;
    return name;
}

// A folder that its parent's listing does not hold does not exist: it is not asked for again.
AnsiString LangFolder(const TSchedraIni& ini) {
    const AnsiString code = CodePageToLangCode(ini.UICodePage());
    if (code.empty()) return AnsiString();
    AnsiString folder = BasePathOf(ini);
    bool listed = false;
    folder += EntryNoCase(folder, "MultiLanguage", &listed) + "/";
    if (!listed) return AnsiString();
    folder += EntryNoCase(folder, code, &listed) + "/";
    // A listed entry can still be a plain file, so its stamp has to confirm a folder.
    return listed && FileStampOf(folder).Folder ? folder : AnsiString();
}

AnsiString PackageFileName(const AnsiString& folder, const AnsiString& packageName, bool* listed = nullptr) {
    // An empty folder means the current directory: "./" is listed, but the result stays a bare
    // file name. Asking for "Main" where "main.lng" is listed gives "main.lng"; without a match it
    // gives "Main.Lng".
    return folder + EntryNoCase(folder.empty() ? AnsiString("./") : folder, packageName + ".Lng", listed);
}

// Package texts are shown in the interface font: Big5 for a Big5 interface, GB for a Chinese one, and
// otherwise the font of the ANSI code page (an English interface shows "’" and "°" through it too).
unsigned InterfaceCodePage(const TSchedraIni& ini) {
    const AnsiString codePage = ini.UICodePage();
    return codePage == "950" ? 950 : codePage == "936" ? 936 : CP_ACP;
}

AnsiString ReadLangMsg(const AnsiString& folder, const AnsiString& packageName, const AnsiString& key,
                       const AnsiString& defaultText, unsigned codePage) {
    bool listed = false;
    const AnsiString fileName = PackageFileName(folder, packageName, &listed);
    if (!listed) return defaultText;
    if (const TFileStamp stamp = FileStampOf(fileName); !stamp.Exists || stamp.Folder) return defaultText;
    try {
        TXMLDocument document;
        if (!document.Load(fileName)) return defaultText;
        const TXMLNode root = document.DocumentElement();
        if (!root) return defaultText;
        // For the key "Saved" the path is "//Saved/@Msg", so the element may stand at any depth,
        // and one without the attribute is passed over for a later one that has it.
        const TXMLNode message = root.SelectSingleNode(AnsiToWide(Format("//%s/@%s", {key, "Msg"})));
        return message ? message.TextA(codePage) : defaultText;
    } catch (const std::exception&) {
        return defaultText;
    }
}

} // namespace

// ---- TLanguageController ------------------------------------------------------------------

TLanguageController::TLanguageController(TComponent* owner)
    : TComponent(owner), FExcludeControls(std::make_unique<TStringList>()),
      FPackageText(std::make_unique<TStringList>()) {
    FPackageText->SetOnChange(TNotifyEvent::Bind<&TLanguageController::PackageTextChanged>(this));
}

// Destruction does not go through Close, so BeforeClose and AfterClose are not called for a
// package still open.
TLanguageController::~TLanguageController() = default;

void TLanguageController::SetPackageFile(const AnsiString& value) {
    if (!AssignIfChanged(FPackageFile, value)) return;
    // If this triggers PackageTextChanged, the path just assigned survives, because that handler
    // clears it only when the text has lines.
    FPackageText->Clear();
    // During loading this records false as the pending value, so Active has to be set after
    // PackageFile or it is lost.
    SetActive(false);
}

void TLanguageController::PackageTextChanged(TObject*) {
    // During loading the path and the pending Active value stay as they are. When text is read
    // after a path, both remain and Open uses the text.
    if (ComponentState().Contains(csLoading)) return;
    if (FPackageText->Count() > 0) FPackageFile.clear();
    SetActive(false);
}

void TLanguageController::SetExcludeControls(TStrings* value) {
    if (value)
        FExcludeControls->Assign(value);
    else
        FExcludeControls->Clear();
    if (FReader) FReader->SetExcludeControls(FExcludeControls.get());
}

bool TLanguageController::Active() const {
    // Derived from the document rather than stored, so a failed Open leaves the controller
    // inactive without further bookkeeping.
    return FDocument && FDocument->DocumentElement();
}

void TLanguageController::SetActive(bool value) {
    if (ComponentState().Contains(csLoading)) {
        FPendingActive = value;
        return;
    }
    // Setting true on an open package does nothing; to read a changed file again, it must be
    // closed first.
    if (value == Active()) return;
    if (value)
        Open();
    else
        Close();
}

void TLanguageController::Loaded() {
    // The inherited call comes first because it ends the csLoading state; before that, SetActive
    // would only record the value again.
    TComponent::Loaded();
    SetActive(FPendingActive);
}

TLangReader* TLanguageController::Reader() const {
    if (!Active()) throw LanguageControllerError("No active LanguageController!");
    return FReader.get();
}

void TLanguageController::Open() {
    DoBeforeOpen();
    // BeforeOpen has already run, so a handler can still choose the package. Both members are
    // emptied before parsing, and the new document is stored only after its error code is checked.
    FDocument.reset();
    FReader.reset();
    TXMLDocument document;
    if (FPackageText->Count() > 0)
        document.LoadXML(FPackageText->Text());
    else if (FPackageFile.empty())
        throw LanguageControllerError(Format("Cannot Find File %s!", {FPackageFile}));
    else
        document.Load(FPackageFile);
    if (document.ParseError().ErrorCode() != 0)
        throw LanguageControllerError(document.ParseError().ReasonA());
    FDocument = document;
    // The reader must be held by a shared_ptr, since LoadComponent takes a reference to itself
    // through weak_from_this. The code page is fixed here, so a changed configuration counts from
    // the next Open.
    FReader = std::make_shared<TLangReader>(document, TextCodePage());
    FReader->SetExcludeControls(FExcludeControls.get());
    FReader->SetBeforeLoadComponent(FBeforeLoadComponent);
    FReader->SetAfterLoadComponent(FAfterLoadComponent);
    DoAfterOpen();
}

void TLanguageController::Close() {
    // Handlers of BeforeClose can still use Reader(); in AfterClose it raises, as the document is
    // gone.
    DoBeforeClose();
    FDocument.reset();
    FReader.reset();
    DoAfterClose();
}

// ---- TKrLangController --------------------------------------------------------------------

void TKrLangController::SetLangPackageName(const AnsiString& value) {
    // The check here spares the folder search for an unchanged name. It also means that a later
    // change of DesignType does not move the package, so DesignType has to be set before the name.
    if (value == FLangPackageName) return;
    SetLangPackageNameIn(GetLangFolder(FDesignType), value);
}

void TKrLangController::SetLangPackageNameIn(const AnsiString& langFolder, const AnsiString& value) {
    if (!AssignIfChanged(FLangPackageName, value)) return;
    SetPackageFile(PackageFileName(langFolder, value));
}

unsigned TKrLangController::TextCodePage() const {
    return InterfaceCodePage(*ReadSchedraIni(FDesignType));
}

// ---- Packages -----------------------------------------------------------------------------

AnsiString CodePageToLangCode(const AnsiString& codePage) {
    static const struct {
        const char* CodePage;
        const char* Code;
    } codes[] = {{"936", "CHS"}, {"950", "CHT"}, {"437", "ENG"}};
    for (const auto& c : codes)
        if (codePage == c.CodePage) return c.Code;
    return AnsiString();
}

AnsiString GetLangFolder(TDesignType designType) {
    return LangFolder(*ReadSchedraIni(designType));
}

AnsiString GetLangString(TDesignType designType, const AnsiString& packageName, const AnsiString& key,
                         const AnsiString& defaultText) {
    // Folder and code page come from the same configuration object, so they agree even if the
    // configuration changes during the call.
    const std::shared_ptr<const TSchedraIni> ini = ReadSchedraIni(designType);
    return ReadLangMsg(LangFolder(*ini), packageName, key, defaultText, InterfaceCodePage(*ini));
}
