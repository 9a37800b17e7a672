/*
 * Applies a parsed language package to a component and, recursively, to the components it owns.
 * For each component, LoadComponent looks up a matching XML node, and Read hands it to a reader
 * chosen by the component's class, between the before and after notifications. The reader turns
 * each attribute into a property assignment, with the text in the code page given at construction.
 */
#include "lang/LangReader.h"

#include "lang/PropertyPath.h"
#include "platform/db/wwDBComb.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

// ---- TComponentRead -----------------------------------------------------------------------

TComponentRead::TComponentRead(TComponent* component, const TXMLNode& node, unsigned codePage)
    : FComponent(component), FNode(node), FCodePage(codePage) {}

void TComponentRead::ReadProperty(const Variant& indexOrName) {
    const TXMLNamedNodeMap attributes = FNode.Attributes();
    TXMLNode attribute;
    // The mask leaves the base type: integers select an attribute by position, strings by name.
    // Other types and attributes that are not found change nothing.
    switch (VarType(indexOrName) & varTypeMask) {
    case varByte:
    case varSmallint:
    case varInteger:
        attribute = attributes.Item(indexOrName.AsInteger());
        break;
    case varString:
    case varOleStr:
        attribute = attributes.GetNamedItem(indexOrName.AsWideString());
        break;
    default:
        return;
    }
    if (attribute) ApplyAttribute(attribute);
}

void TComponentRead::ReadProperties() {
    const int count = FNode.Attributes().Length();
    for (int i = 0; i < count; ++i)
        ReadProperty(i);
}

void TComponentRead::ApplyAttribute(const TXMLNode& attribute) {
    // The attribute's name serves as the property path, so Caption="Open" sets Caption. Only the
    // value is converted with FCodePage.
    ApplyPropertyPath(FComponent, WideToAnsi(attribute.NodeName()), attribute.TextA(FCodePage));
}

namespace {

template <class Read> void KeepItemIndex(TComponent* component, Read read) {
    auto* combo = static_cast<TCustomComboBox*>(component);
    // Replacing a combo box's items loses its selection, so the index is put back afterwards: with
    // the second entry chosen, index 1 is restored and shows the translated second entry.
    const int index = combo->ItemIndex();
    read();
    combo->SetItemIndex(index);
}

} // namespace

void TCustomComboBoxRead::ReadProperties() {
    KeepItemIndex(GetComponent(), [this] { TComponentRead::ReadProperties(); });
}

void TwwDBCustomComboBoxRead::ReadProperties() {
    KeepItemIndex(GetComponent(), [this] { TComponentRead::ReadProperties(); });
}

std::unique_ptr<ILangRead> TReaderFactory::CreateReader(TComponent* component, const TXMLNode& node,
                                                        unsigned codePage) {
    // The first match wins, so a class that fits both tests gets the reader tested here.
    if (component->Is<TwwDBCustomComboBox>())
        return std::make_unique<TwwDBCustomComboBoxRead>(component, node, codePage);
    if (component->Is<TCustomComboBox>())
        return std::make_unique<TCustomComboBoxRead>(component, node, codePage);
    return std::make_unique<TComponentRead>(component, node, codePage);
}

// ---- TLangReader --------------------------------------------------------------------------

TLangReader::TLangReader(const TXMLDocument& document, unsigned codePage)
    : FDocument(document), FCodePage(codePage), FExcludeControls(std::make_unique<TStringList>()) {}

TLangReader::~TLangReader() = default;

void TLangReader::LoadComponent(TComponent* component) {
    // A load event may close the controller, which drops its reference to this reader. The local
    // one keeps the reader and its document alive until the walk returns.
    const std::shared_ptr<TLangReader> keepAlive = weak_from_this().lock();
    // A form takes the root element's attributes whatever that element is called, and the
    // exclusion list does not prevent it. A node found by the form's name is applied afterwards.
    if (component->Is<TCustomForm>())
        if (const TXMLNode root = FDocument.DocumentElement()) Read(component, root);
    const AnsiString& name = component->Name();
    // The search covers the whole document, so components of the same name under different owners
    // share the first matching node. Excluding a component skips only its own node; the components
    // it owns are still visited.
    if (!name.empty() && !IsExcluded(name))
        if (const TXMLNode node = FDocument.SelectSingleNode(u"//" + AnsiToWide(name))) Read(component, node);
    for (int i = 0; i < component->ComponentCount(); ++i)
        LoadComponent(component->Components(i));
}

void TLangReader::Read(TComponent* component, const TXMLNode& node) {
    DoBeforeLoadComponent(component, node);
    TReaderFactory::CreateReader(component, node, FCodePage)->ReadProperties();
    DoAfterLoadComponent(component, node);
}

bool TLangReader::IsExcluded(const AnsiString& name) const {
    const AnsiString trimmed = Trim(name);
    // Spaces around the name and letter case do not matter here: " btnok " excludes btnOK. The XML
    // search by name is case-sensitive.
    for (int i = 0; i < FExcludeControls->Count(); ++i)
        if (AnsiSameText(Trim(FExcludeControls->Strings(i)), trimmed)) return true;
    return false;
}

void TLangReader::DoAfterLoadComponent(TComponent* component, const TXMLNode& node) {
    FAfterLoadComponent(component, node);
}

void TLangReader::DoBeforeLoadComponent(TComponent* component, const TXMLNode& node) {
    FBeforeLoadComponent(component, node);
}
