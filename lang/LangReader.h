#pragma once
// Applying an open language package to a component and everything it owns.
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/vcl/TypInfo.h"
#include "platform/xml/XmlDom.h"

class TComponent;

// xComponentNode: the package element applied to xComponent.
KR_EVENT(TLoadComponentEvent, TComponent*, const TXMLNode&)

// Reads one element's attributes into one component. Attribute values become 8-bit text in the
// reader's code page.
class ILangRead {
public:
    virtual ~ILangRead() = default;
    virtual TComponent* GetComponent() const = 0;
    virtual TXMLNode GetNode() const = 0;
    virtual void SetComponent(TComponent* component) = 0;
    virtual void SetNode(const TXMLNode& node) = 0;
    // An integer picks the attribute by position, a text by name; anything else does nothing.
    virtual void ReadProperty(const Variant& indexOrName) = 0;
    // Every attribute, in document order.
    virtual void ReadProperties() = 0;
};

class TComponentRead : public TObject, public ILangRead {
    KR_CLASS(TComponentRead, TObject)
public:
    TComponentRead(TComponent* component, const TXMLNode& node, unsigned codePage = CP_ACP);

    TComponent* GetComponent() const override { return FComponent; }
    TXMLNode GetNode() const override { return FNode; }
    void SetComponent(TComponent* component) override { FComponent = component; }
    void SetNode(const TXMLNode& node) override { FNode = node; }
    void ReadProperty(const Variant& indexOrName) override;
    void ReadProperties() override;

protected:
    // The attribute's name is the property path, its text the value.
    virtual void ApplyAttribute(const TXMLNode& attribute);

private:
    TComponent* FComponent;
    TXMLNode FNode;
    unsigned FCodePage;
};

// Replacing the item texts keeps the selected item.
class TCustomComboBoxRead : public TComponentRead {
    KR_CLASS(TCustomComboBoxRead, TComponentRead)
public:
    using TComponentRead::TComponentRead;
    void ReadProperties() override;
};

// The same for the data-aware combo box.
class TwwDBCustomComboBoxRead : public TComponentRead {
    KR_CLASS(TwwDBCustomComboBoxRead, TComponentRead)
public:
    using TComponentRead::TComponentRead;
    void ReadProperties() override;
};

class TReaderFactory {
public:
    // The reader that suits the component's class.
    static std::unique_ptr<ILangRead> CreateReader(TComponent* component, const TXMLNode& node,
                                                   unsigned codePage = CP_ACP);
};

// Lives while its controller's package is open and, when held by a shared pointer, until its
// LoadComponent returns: a package may close or reopen its own controller.
class TLangReader : public TObject, public std::enable_shared_from_this<TLangReader> {
    KR_CLASS(TLangReader, TObject)
public:
    explicit TLangReader(const TXMLDocument& document, unsigned codePage = CP_ACP);
    ~TLangReader() override;

    // The package's root element applies to a form, the first element named like a component
    // (anywhere in the document) to that component; then the same for each component it owns.
    virtual void LoadComponent(TComponent* component);

    // Components with these names (trimmed, any case) get no element of their own.
    TStrings* ExcludeControls() const { return FExcludeControls.get(); }
    void SetExcludeControls(TStrings* names) { FExcludeControls->Assign(names); }
    const TLoadComponentEvent& BeforeLoadComponent() const { return FBeforeLoadComponent; }
    void SetBeforeLoadComponent(const TLoadComponentEvent& event) { FBeforeLoadComponent = event; }
    const TLoadComponentEvent& AfterLoadComponent() const { return FAfterLoadComponent; }
    void SetAfterLoadComponent(const TLoadComponentEvent& event) { FAfterLoadComponent = event; }

protected:
    virtual void DoAfterLoadComponent(TComponent* component, const TXMLNode& node);
    virtual void DoBeforeLoadComponent(TComponent* component, const TXMLNode& node);

private:
    bool IsExcluded(const AnsiString& name) const;
    void Read(TComponent* component, const TXMLNode& node);

    TXMLDocument FDocument;
    unsigned FCodePage;
    std::unique_ptr<TStringList> FExcludeControls;
    TLoadComponentEvent FBeforeLoadComponent;
    TLoadComponentEvent FAfterLoadComponent;
};
