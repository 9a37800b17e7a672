#pragma once
// Language packages: XML files that re-label a form class's components and hold its message texts,
// one folder per interface language ("MultiLanguage/CHS", "CHT", "ENG" below the installation).
#include <optional>

#include "lang/DesignType.h"
#include "lang/LangReader.h"
#include "platform/vcl/Component.h"

KR_EXCEPTION(LanguageControllerError, Exception)

class TLanguageController : public TComponent {
    KR_CLASS(TLanguageController, TComponent)
public:
    explicit TLanguageController(TComponent* owner);
    ~TLanguageController() override;

    // A new path closes the package and clears PackageText.
    const AnsiString& PackageFile() const { return FPackageFile; }
    void SetPackageFile(const AnsiString& value);
    // Package XML as text, used instead of PackageFile when not empty; a change closes the package
    // (and, when not empty, clears PackageFile).
    TStrings* PackageText() const { return FPackageText.get(); }
    void SetPackageText(TStrings* value) { FPackageText->Assign(value); }
    // Names of components the package is not applied to by name; an open reader takes them at once.
    TStrings* ExcludeControls() const { return FExcludeControls.get(); }
    void SetExcludeControls(TStrings* value);

    // True while a package with a root element is open. Opening raises LanguageControllerError
    // "Cannot Find File %s!" without PackageText or PackageFile and the parser's reason when the
    // package cannot be read; while the component is read from a form file the value waits for
    // Loaded.
    bool Active() const;
    void SetActive(bool value);
    // Raises LanguageControllerError "No active LanguageController!" while closed.
    TLangReader* Reader() const;

    // Copied into the reader when the package opens.
    const TLoadComponentEvent& BeforeLoadComponent() const { return FBeforeLoadComponent; }
    void SetBeforeLoadComponent(const TLoadComponentEvent& event) { FBeforeLoadComponent = event; }
    const TLoadComponentEvent& AfterLoadComponent() const { return FAfterLoadComponent; }
    void SetAfterLoadComponent(const TLoadComponentEvent& event) { FAfterLoadComponent = event; }
    const TNotifyEvent& BeforeClose() const { return FBeforeClose; }
    void SetBeforeClose(const TNotifyEvent& event) { FBeforeClose = event; }
    const TNotifyEvent& BeforeOpen() const { return FBeforeOpen; }
    void SetBeforeOpen(const TNotifyEvent& event) { FBeforeOpen = event; }
    const TNotifyEvent& AfterOpen() const { return FAfterOpen; }
    void SetAfterOpen(const TNotifyEvent& event) { FAfterOpen = event; }
    const TNotifyEvent& AfterClose() const { return FAfterClose; }
    void SetAfterClose(const TNotifyEvent& event) { FAfterClose = event; }

protected:
    void Loaded() override;
    virtual void DoAfterClose() { FAfterClose(this); }
    virtual void DoAfterOpen() { FAfterOpen(this); }
    virtual void DoBeforeClose() { FBeforeClose(this); }
    virtual void DoBeforeOpen() { FBeforeOpen(this); }
    // The controller's current load events. Loading through the Reader calls the reader's own
    // notifications, with the events copied when the package opened, not these.
    virtual void DoAfterLoadComponent(TComponent* component, const TXMLNode& node) {
        FAfterLoadComponent(component, node);
    }
    virtual void DoBeforeLoadComponent(TComponent* component, const TXMLNode& node) {
        FBeforeLoadComponent(component, node);
    }
    // The code page the package's texts are given to the components in.
    virtual unsigned TextCodePage() const { return CP_ACP; }

private:
    void Open();
    void Close();
    void PackageTextChanged(TObject* sender);

    AnsiString FPackageFile;
    std::optional<TXMLDocument> FDocument;
    std::unique_ptr<TStringList> FExcludeControls;
    std::shared_ptr<TLangReader> FReader;
    std::unique_ptr<TStringList> FPackageText;
    bool FPendingActive = false;
    TLoadComponentEvent FBeforeLoadComponent, FAfterLoadComponent;
    TNotifyEvent FBeforeClose, FBeforeOpen, FAfterOpen, FAfterClose;
};

// The form's LangController: packages named by class, found by the configuration of DesignType.
// Their texts reach the components in the interface code page.
class TKrLangController : public TLanguageController {
    KR_CLASS(TKrLangController, TLanguageController)
public:
    using TLanguageController::TLanguageController;

    TDesignType DesignType() const { return FDesignType; }
    void SetDesignType(TDesignType value) { FDesignType = value; }
    // Sets PackageFile to GetLangFolder(DesignType) + name + ".Lng".
    const AnsiString& LangPackageName() const { return FLangPackageName; }
    void SetLangPackageName(const AnsiString& value);
    // The same, the language folder (GetLangFolder(DesignType())) found already by a caller that
    // names several packages in turn.
    void SetLangPackageNameIn(const AnsiString& langFolder, const AnsiString& value);

protected:
    unsigned TextCodePage() const override;

private:
    TDesignType FDesignType = dtClient;
    AnsiString FLangPackageName;
};

// "CHS" for "936", "CHT" for "950", "ENG" for "437", else empty.
AnsiString CodePageToLangCode(const AnsiString& codePage);
// The installation folder + "MultiLanguage/<code>/" for the interface code page; empty when the
// code page has no language or the folder does not exist.
AnsiString GetLangFolder(TDesignType designType);
// The "Msg" attribute of the first element named key in the package, in the interface code page;
// defaultText when there is no such package, element or attribute, or the package cannot be read.
// The package is read again on every call.
AnsiString GetLangString(TDesignType designType, const AnsiString& packageName, const AnsiString& key,
                         const AnsiString& defaultText);
