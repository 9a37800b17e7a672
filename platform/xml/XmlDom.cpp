/*
 * Wraps a libxml2 tree in handles that share ownership of it. A document handle holds a shared
 * state, the state holds the current tree, and a node pairs a raw libxml2 pointer with a share of
 * its tree, so nodes outlive the document handle. The loaders hand a reading callback to one parse
 * routine, which collects the first error and then swaps in a new tree. Nodes that are created,
 * removed or replaced are noted in the tree, whose destructor frees those still loose before the
 * document itself. Text crosses the boundary as UTF-8 inwards and UTF-16 outwards, and libxml2's
 * messages are captured or silenced while an operation runs.
 */
#include "platform/xml/XmlDom.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_set>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

// Every node the handles hand out, created or detached by them, lives until its tree goes: a detached
// node is freed with the tree unless it has been attached again by then.
struct TXMLTree {
    // Takes ownership of doc. The encoding is duplicated with xmlStrdup because xmlFreeDoc
    // releases it together with the document.
    explicit TXMLTree(xmlDocPtr doc) : Doc(doc) {
        // Without an encoding libxml2 writes non-ASCII attribute text as character references.
        if (!Doc->encoding) Doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
    }
    ~TXMLTree();
    xmlDocPtr Doc;
    // Entries stay here after a node is attached again; the destructor tells the two cases apart
    // by the parent pointer. Being a set, it holds a node once however often it is detached.
    std::unordered_set<xmlNodePtr> Detached;
    // Weak, since the state already holds the tree: a shared pointer back would form a cycle and
    // neither would be freed.
    std::weak_ptr<TXMLDocState> Owner;
};

// Shared by the copies of a document handle. A load replaces Tree inside this state, so the copies
// all see the new content and the new error.
struct TXMLDocState {
    std::shared_ptr<TXMLTree> Tree;
    TXMLParseError Error;
};

namespace {

// Despite its name, XML_PARSE_NOENT substitutes entities: their replacement text lands in the tree
// instead of entity reference nodes.
constexpr int kParseOptions =
    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// A null pointer, which libxml2 uses for absent text, becomes the empty text.
WideString FromUtf8(const xmlChar* text) {
    return text ? MultiByteToWideChar(CP_UTF8, reinterpret_cast<const char*>(text)) : WideString();
}

std::string ToUtf8(const WideString& text) {
    return WideCharToMultiByte(CP_UTF8, text);
}

// Borrows the string's buffer. A temporary argument is fine within a single call, as in
// XmlChars(ToUtf8(value)), but the pointer must not be kept beyond that statement.
const xmlChar* XmlChars(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Turns libxml2's null result for a failed allocation into an exception, so callers can use the
// pointer at once.
template <class T> T* Created(T* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

// For strings that libxml2 allocates for the caller: copies the text, then releases it with
// libxml2's own deallocator.
WideString TakeXmlString(xmlChar* text) {
    WideString result = FromUtf8(text);
    xmlFree(text);
    return result;
}

xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// Runs from the public TXMLDocument constructor, before the first libxml2 call. Nodes and the
// private constructor need no call of their own, because they start from a document that already
// exists.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Process-wide on purpose: no document read by this program may pull in an external entity or DTD.
        xmlSetExternalEntityLoader(RefuseExternal);
        // Windows reads these names as its code pages, supersets of the iconv tables of the same names.
        xmlAddEncodingAlias("CP936", "GB2312");
        // The aliases apply to the encoding lookup in both directions, so saving as "GBK" also
        // goes through CP936.
        xmlAddEncodingAlias("CP936", "GBK");
        xmlAddEncodingAlias("CP950", "BIG5");
    });
}

xmlDocPtr NewEmptyDoc() {
    return Created(xmlNewDoc(BAD_CAST "1.0"));
}

// Code 0 means that nothing has been recorded yet; RecordFailure relies on it.
struct TParseFailure {
    int Code = 0;
    WideString Reason;
    int Line = 0;
    int Column = 0;
};

// Keeps the first failure, since later ones are often just consequences of it. The context's
// _private must already point to a TParseFailure, which Parse sets up before it calls the reader.
void RecordFailure(xmlParserCtxtPtr ctxt, int code, const WideString& reason, int line, int column) {
    auto* failure = static_cast<TParseFailure*>(ctxt->_private);
    if (failure->Code == 0) *failure = {code, reason, line, column};
}

// Warnings are passed over. An error recorded here does not by itself fail the load: Parse looks
// at it when no document came back. For parser errors int2 carries the column.
void OnParseError(void* userData, xmlErrorPtr error) {
    if (error->level >= XML_ERR_ERROR)
        RecordFailure(static_cast<xmlParserCtxtPtr>(userData), error->code,
                      FromUtf8(BAD_CAST(error->message ? error->message : "")), error->line, error->int2);
}

void OnXPathError(void* userData, xmlErrorPtr error) {
    auto* message = static_cast<std::string*>(userData);
    if (message->empty() && error->message) *message = error->message;
}

void IgnoreMessage(void*, const char*, ...) {}

// libxml2 reports I/O, encoding and XPath errors through its per-thread handlers, and prints some on
// stderr: while one operation runs they go to handler, with context, and nowhere else.
class TErrorHandlers {
public:
    // The initialisers read the current handlers before the body replaces them, and the destructor
    // puts them back, so these objects can be nested. The context must outlive the object.
    TErrorHandlers(void* context, xmlStructuredErrorFunc handler)
        : FStructured(xmlStructuredError), FStructuredContext(xmlStructuredErrorContext),
          FGeneric(xmlGenericError), FGenericContext(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(context, handler);
        xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
    }
    ~TErrorHandlers() {
        xmlSetStructuredErrorFunc(FStructuredContext, FStructured);
        xmlSetGenericErrorFunc(FGenericContext, FGeneric);
    }
    // A copy would restore the saved handlers a second time, possibly over newer ones.
    TErrorHandlers(const TErrorHandlers&) = delete;
    TErrorHandlers& operator=(const TErrorHandlers&) = delete;

private:
    xmlStructuredErrorFunc FStructured;
    void* FStructuredContext;
    xmlGenericErrorFunc FGeneric;
    void* FGenericContext;
};

// For "  a b\n" the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters remain:
// "a b". Text made of blanks alone gives the empty text.
WideString Trimmed(const WideString& text) {
    const char16_t* blanks = u" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == WideString::npos) return WideString();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A parsed "p:x" is stored as the name "x" plus a namespace with prefix "p", and is joined again
// here. One made by CreateElement or SetAttribute holds "p:x" whole with no namespace, so both
// give the same result.
std::string QualifiedName(xmlNodePtr node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix) name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

// libxml2 also hangs nodes under others, such as the text nodes that hold an attribute's value.
// FirstChild and LastChild use this test to keep those out of sight.
bool HasTreeChildren(xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_DTD_NODE:
        return true;
    default:
        return false;
    }
}

// The nodes that may be moved around the tree.
bool IsContent(xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    default:
        return false;
    }
}

// With no structured handler set, messages fall to the generic one, which drops them. A document
// goes through xmlSaveDoc, which can write the XML declaration; other nodes are written without
// one.
std::string Serialise(xmlNodePtr node, const char* encoding, int options) {
    TErrorHandlers quiet(nullptr, nullptr);
    xmlBufferPtr buffer = Created(xmlBufferCreate());
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, encoding, options);
    if (!save) {
        xmlBufferFree(buffer);
        throw EXmlError(AnsiString("Unsupported encoding: ") + encoding);
    }
    if (node->type == XML_DOCUMENT_NODE)
        xmlSaveDoc(save, reinterpret_cast<xmlDocPtr>(node));
    else
        xmlSaveTree(save, node);
    // Closing flushes the pending output into the buffer, so it has to come before the buffer is
    // read.
    xmlSaveClose(save);
    std::string result(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return result;
}

// Creates the file or empties an existing one, then writes until all bytes are out. A short write
// continues where it stopped: if 4 of 10 bytes were taken, the next call offers the remaining 6.
void WriteFile(const AnsiString& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted call is simply repeated; done has not moved, so no byte is lost or
        // written twice.
        ok = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) done += n;
    }
    // Saved before close, which may overwrite errno.
    int error = errno;
    // close stands before ok in the condition so that the descriptor is released after a failed
    // write too. Its own failure counts only if the writing succeeded; otherwise the earlier error
    // is the one reported.
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) throw EXmlError("Cannot write \"" + path + "\": " + strerror(error));
}

} // namespace

TXMLTree::~TXMLTree() {
    // Collect first: freeing one detached subtree frees the detached nodes inside it.
    std::vector<xmlNodePtr> loose;
    // A node with a parent has been attached again, or sits inside another detached subtree, and
    // is freed along with whatever holds it.
    for (xmlNodePtr node : Detached)
        if (!node->parent) loose.push_back(node);
    // These go before the document, because xmlFreeNode consults the node's document for the
    // dictionary that may own its strings.
    for (xmlNodePtr node : loose)
        xmlFreeNode(node);
    xmlFreeDoc(Doc);
}

// ---- TXMLNode

xmlNodePtr TXMLNode::Need() const {
    if (!FNode) throw EXmlError("The XML node is not assigned");
    return FNode;
}

// Once unlinked, the node is out of xmlFreeDoc's reach, so it is noted for the tree's destructor.
// It is not freed here because other handles may still point to it.
void TXMLNode::Detach(xmlNodePtr node) const {
    xmlUnlinkNode(node);
    FTree->Detached.insert(node);
}

// libxml2 numbers its types 1 to 12 as the DOM does, so those are cast directly: XML_ELEMENT_NODE,
// 1, is ntElement. Its own types lie above that; three have a DOM counterpart and are mapped by
// hand, and the rest give ntReserved.
TNodeType TXMLNode::NodeType() const {
    switch (xmlNodePtr node = Need(); node->type) {
    case XML_DTD_NODE:
        return ntDocType;
    case XML_HTML_DOCUMENT_NODE:
        return ntDocument;
    case XML_ENTITY_DECL:
        return ntEntity;
    default:
        return node->type <= XML_NOTATION_NODE ? static_cast<TNodeType>(node->type) : ntReserved;
    }
}

WideString TXMLNode::NodeName() const {
    switch (xmlNodePtr node = Need(); node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return FromUtf8(XmlChars(QualifiedName(node)));
    case XML_TEXT_NODE:
        return u"#text";
    case XML_CDATA_SECTION_NODE:
        return u"#cdata-section";
    case XML_COMMENT_NODE:
        return u"#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return u"#document";
    case XML_DOCUMENT_FRAG_NODE:
        return u"#document-fragment";
    default:
        return FromUtf8(node->name);
    }
}

WideString TXMLNode::Text() const {
    return TakeXmlString(xmlNodeGetContent(Need()));
}

AnsiString TXMLNode::TextA(unsigned codePage) const {
    return WideCharToMultiByte(codePage, Text());
}

void TXMLNode::SetText(const WideString& text) {
    xmlNodePtr node = Need();
    std::string value = ToUtf8(text);
    switch (node->type) {
    case XML_ELEMENT_NODE:
        // Unlinking the first child moves node->children on to the next, which ends the loop. The
        // old children are detached rather than freed, so handles to them stay valid.
        while (node->children)
            Detach(node->children);
        // Empty text also adds a text node, so the element has one child afterwards.
        AppendChild(TXMLNode(FTree, Created(xmlNewDocText(node->doc, XmlChars(value)))));
        break;
    case XML_ATTRIBUTE_NODE:
        // Taken literally: xmlNodeSetContent would read entity references in an attribute's value.
        xmlFreeNodeList(node->children);
        // xmlNewDocText returns an unlinked node, so both ends of the attribute's child list and
        // the parent pointer are set by hand.
        node->children = node->last = Created(xmlNewDocText(node->doc, XmlChars(value)));
        node->children->parent = node;
        break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        // For these types libxml2 stores the content as given, without reading entity references.
        xmlNodeSetContent(node, XmlChars(value));
        break;
    default:
        throw EXmlError("The text of this node cannot be set");
    }
}

// The document is built node by node: a comment c followed by a root a gives the declaration,
// "<!--c-->" and "<a/>", each ending in a line feed.
WideString TXMLNode::Xml() const {
    xmlNodePtr node = Need();
    if (node->type == XML_DOCUMENT_NODE) {
        WideString result = u"<?xml version=\"1.0\"?>\n";
        for (xmlNodePtr child = node->children; child; child = child->next)
            result += TXMLNode(FTree, child).Xml() + u"\n";
        return result;
    }
    std::string text = Serialise(node, "UTF-8", XML_SAVE_NO_DECL);
    // libxml2 writes an attribute with the space that separates it from the tag name; ' id="5"'
    // becomes 'id="5"'.
    if (node->type == XML_ATTRIBUTE_NODE && !text.empty() && text[0] == ' ') text.erase(0, 1);
    return FromUtf8(XmlChars(text));
}

AnsiString TXMLNode::XmlA(unsigned codePage) const {
    return WideCharToMultiByte(codePage, Xml());
}

// libxml2 does link an attribute to its element and to its neighbours, so this method and the two
// sibling methods test for the type explicitly. A top-level node's parent is the document node,
// where a walk upwards ends.
TXMLNode TXMLNode::ParentNode() const {
    xmlNodePtr node = Need();
    return node->type == XML_ATTRIBUTE_NODE || !node->parent ? TXMLNode() : TXMLNode(FTree, node->parent);
}

TXMLNode TXMLNode::FirstChild() const {
    xmlNodePtr node = Need();
    return HasTreeChildren(node) && node->children ? TXMLNode(FTree, node->children) : TXMLNode();
}

TXMLNode TXMLNode::LastChild() const {
    xmlNodePtr node = Need();
    return HasTreeChildren(node) && node->last ? TXMLNode(FTree, node->last) : TXMLNode();
}

TXMLNode TXMLNode::NextSibling() const {
    xmlNodePtr node = Need();
    return node->type == XML_ATTRIBUTE_NODE || !node->next ? TXMLNode() : TXMLNode(FTree, node->next);
}

TXMLNode TXMLNode::PreviousSibling() const {
    xmlNodePtr node = Need();
    return node->type == XML_ATTRIBUTE_NODE || !node->prev ? TXMLNode() : TXMLNode(FTree, node->prev);
}

TXMLNodeList TXMLNode::ChildNodes() const {
    std::vector<TXMLNode> nodes;
    for (TXMLNode child = FirstChild(); child; child = child.NextSibling())
        nodes.push_back(child);
    return TXMLNodeList(std::move(nodes));
}

// The cast works because xmlAttr and xmlNode start with the same fields, up to and including ns,
// which QualifiedName reads. Parsed namespace declarations are kept apart from the properties and
// do not appear here.
TXMLNamedNodeMap TXMLNode::Attributes() const {
    std::vector<TXMLNode> nodes;
    if (xmlNodePtr node = Need(); node->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = node->properties; a; a = a->next)
            nodes.push_back(TXMLNode(FTree, reinterpret_cast<xmlNodePtr>(a)));
    return TXMLNamedNodeMap(std::move(nodes));
}

// Tells an attribute with an empty value from a missing one; GetAttribute returns the empty text
// for both.
bool TXMLNode::HasAttribute(const WideString& name) const {
    return Attributes().GetNamedItem(name).Assigned();
}

WideString TXMLNode::GetAttribute(const WideString& name) const {
    TXMLNode attribute = Attributes().GetNamedItem(name);
    return attribute ? attribute.Text() : WideString();
}

AnsiString TXMLNode::GetAttributeA(const WideString& name, unsigned codePage) const {
    return WideCharToMultiByte(codePage, GetAttribute(name));
}

void TXMLNode::SetAttribute(const WideString& name, const WideString& value) {
    xmlNodePtr node = Need();
    std::string key = ToUtf8(name);
    if (node->type != XML_ELEMENT_NODE) throw EXmlError("Only an element has attributes");
    if (xmlValidateQName(XmlChars(key), 0) != 0)
        throw EXmlError("Invalid attribute name \"" + WideCharToMultiByte(CP_ACP, name) + "\"");
    // xmlNewProp does not look for an attribute of the same name, so this lookup is what prevents
    // duplicates. Changing the existing node also lets handles to it see the new value.
    if (TXMLNode existing = Attributes().GetNamedItem(name))
        existing.SetText(value);
    else
        Created(xmlNewProp(node, XmlChars(key), XmlChars(ToUtf8(value))));
}

// Does nothing when there is no such attribute. Handles to a removed one stay usable, as it is
// detached and not freed.
void TXMLNode::RemoveAttribute(const WideString& name) {
    if (TXMLNode attribute = Attributes().GetNamedItem(name)) Detach(attribute.FNode);
}

// No match is an empty list, whereas an expression that yields something other than nodes, such as
// "count(x)", raises EXmlError. The inner block puts the previous error handlers back before
// results are examined.
TXMLNodeList TXMLNode::Select(const WideString& xpath, bool firstOnly) const {
    xmlNodePtr node = Need();
    std::string expression = ToUtf8(xpath);
    std::string failure;
    xmlXPathObjectPtr result;
    {
        TErrorHandlers handlers(&failure, OnXPathError);
        xmlXPathContextPtr context = Created(xmlXPathNewContext(node->doc));
        context->node = node;
        result = xmlXPathEvalExpression(XmlChars(expression), context);
        xmlXPathFreeContext(context);
    }
    AnsiString quoted = "\"" + WideCharToMultiByte(CP_ACP, xpath) + "\"";
    if (!result) {
        if (failure.empty()) failure = "Invalid expression";
        throw EXmlError("Invalid XPath expression " + quoted + ": " +
                        WideCharToMultiByte(CP_ACP, Trimmed(FromUtf8(XmlChars(failure)))));
    }
    std::vector<TXMLNode> nodes;
    if (result->type == XPATH_NODESET && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr && !(firstOnly && !nodes.empty()); ++i)
            // Namespace nodes are not nodes of the tree; libxml2 hands out copies of them.
            if (xmlNodePtr found = result->nodesetval->nodeTab[i]; found->type != XML_NAMESPACE_DECL)
                nodes.push_back(TXMLNode(FTree, found));
    }
    // The type is read before the result is freed, and the freeing comes before the throw so that
    // neither path leaks. Freeing the result releases the set, not the tree nodes it lists.
    bool isNodeSet = result->type == XPATH_NODESET;
    xmlXPathFreeObject(result);
    if (!isNodeSet) throw EXmlError("The XPath expression " + quoted + " does not select nodes");
    return TXMLNodeList(std::move(nodes));
}

TXMLNode TXMLNode::SelectSingleNode(const WideString& xpath) const {
    return Select(xpath, true).Item(0);
}

TXMLNodeList TXMLNode::SelectNodes(const WideString& xpath) const {
    return Select(xpath, false);
}

// All checks come before the first change, so a refused call leaves the tree as it was.
TXMLNode TXMLNode::AppendChild(const TXMLNode& child) {
    xmlNodePtr parent = Need();
    xmlNodePtr node = child.Need();
    // Each tree frees its own nodes, so a node may not move between trees. This also refuses nodes
    // kept from before a reload of the same document.
    if (child.FTree != FTree) throw EXmlError("The node belongs to another document");
    bool toDocument = parent->type == XML_DOCUMENT_NODE;
    bool allowed = IsContent(node) &&
                   (parent->type == XML_ELEMENT_NODE ||
                    (toDocument && node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE));
    if (!allowed) throw EXmlError("The node cannot be inserted here");
    // The present root may be appended again, which moves it behind the other top-level nodes.
    if (toDocument && node->type == XML_ELEMENT_NODE) {
        xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        if (root && root != node) throw EXmlError("Only one top level element is allowed in an XML document");
    }
    // Starts at the parent itself, so appending a node to itself is caught too. Without this check
    // the links would form a cycle cut off from the document.
    for (xmlNodePtr ancestor = parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == node) throw EXmlError("A node cannot be inserted under itself");
    // Linked by hand: xmlAddChild would merge a text node into its neighbour and free it.
    xmlUnlinkNode(node);
    // The document pointer needs no update, as both nodes share one tree. The node may remain in
    // Detached: with a parent set, the destructor skips it.
    node->parent = parent;
    node->prev = parent->last;
    node->next = nullptr;
    if (parent->last)
        parent->last->next = node;
    else
        parent->children = node;
    parent->last = node;
    return child;
}

TXMLNode TXMLNode::RemoveChild(const TXMLNode& child) {
    xmlNodePtr parent = Need();
    xmlNodePtr node = child.Need();
    // An attribute's parent pointer also names its element, so the parent test alone would let one
    // through; IsContent refuses it.
    if (node->parent != parent || !IsContent(node)) throw EXmlError("The node is not a child of this node");
    Detach(node);
    return child;
}

TXMLDocument TXMLNode::OwnerDocument() const {
    Need();
    std::shared_ptr<TXMLDocState> state = FTree->Owner.lock();
    // The recorded state may be gone, or may have moved on to another tree through a later load.
    // Either way this tree gets a fresh state, recorded so that later calls share it while it
    // lives.
    if (!state || state->Tree != FTree) {
        state = std::make_shared<TXMLDocState>();
        state->Tree = FTree;
        FTree->Owner = state;
    }
    return TXMLDocument(state);
}

// Compares the prefix as written, not the namespace it stands for, and is case-sensitive.
TXMLNode TXMLNamedNodeMap::GetNamedItem(const WideString& name) const {
    for (const TXMLNode& node : *this)
        if (node.NodeName() == name) return node;
    return TXMLNode();
}

// With prefix "item" and count 3, "item2" fills entry 1, while "item", "item02" and "item4" are
// passed over, as is a second "item2". A count of zero or less gives an empty vector.
std::vector<TXMLNode> NumberedChildElements(const TXMLNode& node, const WideString& prefix, int count) {
    std::vector<TXMLNode> found(std::max(count, 0));
    const std::string start = ToUtf8(prefix);
    for (TXMLNode child = node.FirstChild(); child; child = child.NextSibling()) {
        const xmlNode* element = child.FNode;
        if (element->type != XML_ELEMENT_NODE || element->ns) continue;
        const std::string_view name(reinterpret_cast<const char*>(element->name));
        if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0) continue;
        const std::string_view digits = name.substr(start.size());
        // Refusing a leading zero leaves one spelling per number and keeps the number at 1 or
        // more, so number - 1 is a valid index. Nine digits reach at most 999999999, which fits an
        // int.
        if (digits[0] == '0' || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        int number = 0;
        for (char c : digits) number = number * 10 + (c - '0');
        if (number <= count && !found[number - 1]) found[number - 1] = child;
    }
    return found;
}

AnsiString TXMLParseError::ReasonA(unsigned codePage) const {
    return WideCharToMultiByte(codePage, FReason);
}

// ---- TXMLDocument

TXMLDocument::TXMLDocument() : FState(std::make_shared<TXMLDocState>()) {
    InitLibrary();
    FState->Tree = std::make_shared<TXMLTree>(NewEmptyDoc());
    FState->Tree->Owner = FState;
}

// Runs read with a fresh parser context and installs the outcome. The error handlers receive that
// context and reach the failure record through its _private field.
bool TXMLDocument::Parse(const std::function<xmlDocPtr(xmlParserCtxtPtr)>& read) {
    TParseFailure failure;
    xmlDocPtr doc;
    {
        xmlParserCtxtPtr ctxt = Created(xmlNewParserCtxt());
        ctxt->_private = &failure;
        TErrorHandlers handlers(ctxt, OnParseError);
        doc = read(ctxt);
        xmlFreeParserCtxt(ctxt);
    }

    // The tree is replaced even after a failure, by an empty document, so the previous content
    // does not linger. Nodes still held elsewhere keep the old tree alive.
    FState->Tree = std::make_shared<TXMLTree>(doc ? doc : NewEmptyDoc());
    FState->Tree->Owner = FState;
    TXMLParseError& error = FState->Error;
    error = TXMLParseError();
    if (doc) return true;
    // Falls back to a general code when the parser reported nothing, so a failed load does not
    // show 0, the mark of success.
    error.FErrorCode = failure.Code ? failure.Code : XML_ERR_INTERNAL_ERROR;
    error.FReason = failure.Reason.empty() ? u"The document could not be read" : Trimmed(failure.Reason);
    error.FLine = failure.Line;
    error.FLinePos = failure.Column;
    return false;
}

bool TXMLDocument::Load(const AnsiString& path) {
    return Parse([&](xmlParserCtxtPtr ctxt) -> xmlDocPtr {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            WideString reason = u"Cannot open \"" + MultiByteToWideChar(CP_ACP, path) + u"\": " +
                                MultiByteToWideChar(CP_ACP, strerror(errno));
            RecordFailure(ctxt, XML_IO_LOAD_ERROR, reason, 0, 0);
            return nullptr;
        }
        xmlDocPtr doc = xmlCtxtReadFd(ctxt, fd, nullptr, nullptr, kParseOptions);
        // xmlCtxtReadFd leaves the descriptor open, so it is closed here whether or not parsing
        // succeeded.
        close(fd);
        return doc;
    });
}

bool TXMLDocument::LoadBytes(const std::string& bytes) {
    return Parse([&](xmlParserCtxtPtr ctxt) -> xmlDocPtr {
        // libxml2 takes the length as an int; a larger size would be cut by the cast below.
        if (bytes.size() > INT_MAX) {
            RecordFailure(ctxt, XML_ERR_INTERNAL_ERROR, u"The text is too long", 0, 0);
            return nullptr;
        }
        return xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                 kParseOptions);
    });
}

// Hands the UTF-16 units over in place, naming the machine's byte order. XML_PARSE_IGNORE_ENC
// keeps a declaration such as encoding="GB2312" from switching the decoder away from it.
bool TXMLDocument::LoadXML(const WideString& text) {
    static const char* const kNativeUtf16 =
        std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    return Parse([&](xmlParserCtxtPtr ctxt) -> xmlDocPtr {
        // The limit is on bytes, two per unit: at most 1073741823 units, which make 2147483646
        // bytes and still fit an int.
        if (text.size() > INT_MAX / sizeof(char16_t)) {
            RecordFailure(ctxt, XML_ERR_INTERNAL_ERROR, u"The text is too long", 0, 0);
            return nullptr;
        }
        return xmlCtxtReadMemory(ctxt, reinterpret_cast<const char*>(text.data()),
                                 static_cast<int>(text.size() * sizeof(char16_t)), nullptr, kNativeUtf16,
                                 kParseOptions | XML_PARSE_IGNORE_ENC);
    });
}

bool TXMLDocument::LoadXML(const AnsiString& text) {
    return LoadXML(MultiByteToWideChar(CP_ACP, text));
}

const TXMLParseError& TXMLDocument::ParseError() const {
    return FState->Error;
}

void TXMLDocument::Save(const AnsiString& path, const AnsiString& encoding) const {
    // Serialising finishes before WriteFile opens the path, so an unsupported encoding raises
    // while an existing file is still untouched.
    WriteFile(path, Serialise(reinterpret_cast<xmlNodePtr>(FState->Tree->Doc), encoding.c_str(), 0));
}

TXMLNode TXMLDocument::Node() const {
    return TXMLNode(FState->Tree, reinterpret_cast<xmlNodePtr>(FState->Tree->Doc));
}

// Finds the first element among the top-level nodes, past comments and processing instructions; an
// empty document gives an unassigned node.
TXMLNode TXMLDocument::DocumentElement() const {
    xmlNodePtr root = xmlDocGetRootElement(FState->Tree->Doc);
    return root ? TXMLNode(FState->Tree, root) : TXMLNode();
}

TXMLNode TXMLDocument::CreateElement(const WideString& name) const {
    std::string key = ToUtf8(name);
    if (xmlValidateQName(XmlChars(key), 0) != 0)
        throw EXmlError("Invalid element name \"" + WideCharToMultiByte(CP_ACP, name) + "\"");
    xmlNodePtr node = Created(xmlNewDocNode(FState->Tree->Doc, nullptr, XmlChars(key), nullptr));
    // Registered at once, so an element that is never appended is still freed with the tree.
    FState->Tree->Detached.insert(node);
    return TXMLNode(FState->Tree, node);
}

// The text is taken literally and escaped on output: "a<b" is written as "a&lt;b".
TXMLNode TXMLDocument::CreateTextNode(const WideString& text) const {
    xmlNodePtr node = Created(xmlNewDocText(FState->Tree->Doc, XmlChars(ToUtf8(text))));
    FState->Tree->Detached.insert(node);
    return TXMLNode(FState->Tree, node);
}
