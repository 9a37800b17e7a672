#pragma once
// XML documents and nodes over libxml2, shaped after the MSXML DOM the program was written against.
//
// Texts come out as WideString (UTF-16, as MSXML's BSTRs); the ...A helpers return them in a code page
// (CP_ACP by default). Documents load synchronously. Parsing expands entities declared in the internal DTD
// subset but never reads an external entity or DTD, never touches the network and keeps libxml2's default
// limits on depth, text size and entity expansion: outside input can make a load fail, nothing more.
// Whitespace-only text between elements is dropped, as MSXML does with preserveWhiteSpace off.
//
// TXMLDocument, TXMLNode and the lists are handles: copies refer to the same document or node, and every
// node keeps its document's tree alive, so a node stays valid after the document handle is gone. Loading
// gives the document a new tree; nodes of the old one stay valid and detached from it. Using an unassigned
// node, an invalid name, an invalid XPath or an impossible tree change raises EXmlError.
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/win/CodePage.h"

KR_EXCEPTION(EXmlError, Exception)

// The DOM node types, numbered as in the DOM (ntElement = 1 ... ntNotation = 12).
enum TNodeType {
    ntReserved,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

struct _xmlNode;
struct _xmlDoc;
struct _xmlParserCtxt;
struct TXMLTree;
struct TXMLDocState;
class TXMLDocument;
class TXMLNodeList;
class TXMLNamedNodeMap;

class TXMLNode {
public:
    TXMLNode() = default;
    bool Assigned() const { return FNode != nullptr; }
    explicit operator bool() const { return Assigned(); }
    bool operator==(const TXMLNode& other) const { return FNode == other.FNode; }

    TNodeType NodeType() const;
    // The qualified name of an element or attribute; "#text", "#comment", "#document"... for the others.
    WideString NodeName() const;
    // The text content: the concatenated text of all descendant text and CDATA nodes for an element or
    // the document, the value of an attribute, the content of a text, comment or processing instruction.
    WideString Text() const;
    AnsiString TextA(unsigned codePage = CP_ACP) const;
    // An element's children are replaced by one text node; other nodes get their content replaced.
    void SetText(const WideString& text);
    // The node serialised without indentation; for the document, the declaration (without an encoding)
    // and each top-level node on a line.
    WideString Xml() const;
    AnsiString XmlA(unsigned codePage = CP_ACP) const;

    // Attributes have no parent and no siblings, as in the DOM.
    TXMLNode ParentNode() const;
    TXMLNode FirstChild() const;
    TXMLNode LastChild() const;
    TXMLNode NextSibling() const;
    TXMLNode PreviousSibling() const;
    bool HasChildNodes() const { return FirstChild().Assigned(); }
    // A snapshot: later changes to the tree do not show in it.
    TXMLNodeList ChildNodes() const;
    // An element's attributes in document order (a snapshot); empty for other nodes.
    TXMLNamedNodeMap Attributes() const;

    bool HasAttribute(const WideString& name) const;
    // The empty text when the element has no such attribute.
    WideString GetAttribute(const WideString& name) const;
    AnsiString GetAttributeA(const WideString& name, unsigned codePage = CP_ACP) const;
    // An existing attribute keeps its place; a new one is added last.
    void SetAttribute(const WideString& name, const WideString& value);
    void RemoveAttribute(const WideString& name);

    // XPath 1.0 relative to this node; the first match in document order, or an unassigned node.
    TXMLNode SelectSingleNode(const WideString& xpath) const;
    TXMLNodeList SelectNodes(const WideString& xpath) const;

    // Moves child (of this node's document) to the end of this node's children; returns it.
    TXMLNode AppendChild(const TXMLNode& child);
    // Detaches child from this node; it stays usable and may be appended again.
    TXMLNode RemoveChild(const TXMLNode& child);
    TXMLDocument OwnerDocument() const;

private:
    friend class TXMLDocument;
    friend std::vector<TXMLNode> NumberedChildElements(const TXMLNode&, const WideString&, int);
    TXMLNode(std::shared_ptr<TXMLTree> tree, _xmlNode* node) : FTree(std::move(tree)), FNode(node) {}
    _xmlNode* Need() const;
    void Detach(_xmlNode* node) const;
    TXMLNodeList Select(const WideString& xpath, bool firstOnly) const;

    std::shared_ptr<TXMLTree> FTree;
    _xmlNode* FNode = nullptr;
};

class TXMLNodeList {
public:
    TXMLNodeList() = default;
    explicit TXMLNodeList(std::vector<TXMLNode> nodes) : FNodes(std::move(nodes)) {}
    int Length() const { return static_cast<int>(FNodes.size()); }
    // An unassigned node when index is out of range.
    TXMLNode Item(int index) const { return index >= 0 && index < Length() ? FNodes[index] : TXMLNode(); }
    auto begin() const { return FNodes.begin(); }
    auto end() const { return FNodes.end(); }

private:
    std::vector<TXMLNode> FNodes;
};

class TXMLNamedNodeMap : public TXMLNodeList {
public:
    using TXMLNodeList::TXMLNodeList;
    // The attribute with that qualified name, or an unassigned node.
    TXMLNode GetNamedItem(const WideString& name) const;
};

// The child elements of node named prefix + "1", prefix + "2", ... prefix + count (no namespace,
// the way an XPath name test without prefix selects them): entry i - 1 is the first child element
// named prefix + i, or an unassigned node. One pass over the children.
std::vector<TXMLNode> NumberedChildElements(const TXMLNode& node, const WideString& prefix, int count);

class TXMLParseError {
public:
    // 0 after a successful load; otherwise libxml2's error number (xmlParserErrors).
    int ErrorCode() const { return FErrorCode; }
    // libxml2's message, trimmed.
    const WideString& Reason() const { return FReason; }
    AnsiString ReasonA(unsigned codePage = CP_ACP) const;
    int Line() const { return FLine; }
    int LinePos() const { return FLinePos; }

private:
    friend class TXMLDocument;
    int FErrorCode = 0;
    WideString FReason;
    int FLine = 0;
    int FLinePos = 0;
};

class TXMLDocument {
public:
    // A new, empty document.
    TXMLDocument();

    // A file, path in bytes as given. The declaration's encoding is honoured (GB2312 is read as code page
    // 936 and Big5 as 950, as Windows does; a UTF-16 file is recognised by its byte-order mark).
    bool Load(const AnsiString& path);
    // A file's bytes already in memory, read as Load reads the file.
    bool LoadBytes(const std::string& bytes);
    // Text that is already decoded: the declaration's encoding is ignored, as MSXML's loadXML does.
    bool LoadXML(const WideString& text);
    // Text in the ANSI code page, decoded to UTF-16 first (as the implicit conversion to a BSTR does).
    bool LoadXML(const AnsiString& text);
    const TXMLParseError& ParseError() const;

    // Writes the document with a declaration naming encoding ("GB2312", "Big5", "UTF-8", ...); characters
    // the encoding lacks are written as character references. Raises EXmlError when it cannot.
    void Save(const AnsiString& path, const AnsiString& encoding = "UTF-8") const;

    // The document node itself: children, XPath from the top, serialisation.
    TXMLNode Node() const;
    TXMLNode DocumentElement() const;
    TXMLNode CreateElement(const WideString& name) const;
    TXMLNode CreateTextNode(const WideString& text) const;
    TXMLNode AppendChild(const TXMLNode& child) const { return Node().AppendChild(child); }
    TXMLNode SelectSingleNode(const WideString& xpath) const { return Node().SelectSingleNode(xpath); }
    TXMLNodeList SelectNodes(const WideString& xpath) const { return Node().SelectNodes(xpath); }
    WideString Xml() const { return Node().Xml(); }

private:
    friend class TXMLNode;
    explicit TXMLDocument(std::shared_ptr<TXMLDocState> state) : FState(std::move(state)) {}
    bool Parse(const std::function<_xmlDoc*(_xmlParserCtxt*)>& read);

    std::shared_ptr<TXMLDocState> FState;
};
