/*
 * Checks the XML document classes from parsing to saving: decoding, XPath selection, navigation,
 * edits, error reports, entity handling and the lifetime of nodes. Most tests load a short text,
 * act through node handles and compare the text, the serialised XML or a one-line summary of the
 * nodes found. Parameterised suites run one body over a table of cases. Tests that need files
 * write them into the working folder first, so that folder must be writable.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/xml/XmlDom.h"

namespace {

// Narrow literals in this file are GB2312 bytes at run time; other encodings are spelt in hex.
void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // caller loads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing or empty file gives an empty string, which then fails the caller's comparison.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the byte order mark FF FE and then each unit with its low byte first: U+4E2D becomes 2D
// 4E. A surrogate pair needs no special care, as its two units are written one after the other.
std::string Utf16LeWithBom(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Resolves against the working folder, where WriteBytes puts its files, so the entity tests can
// also name them by full path.
std::string Absolute(const std::string& name) {
    return std::filesystem::absolute(name).string();
}

// Parses text that the test expects to be well formed. A failure is recorded with the parser's
// reason but does not stop the caller, which then goes on with an empty document.
TXMLDocument Loaded(const WideString& text) {
    TXMLDocument doc;
    EXPECT_TRUE(doc.LoadXML(text)) << WideCharToMultiByte(CP_UTF8, doc.ParseError().Reason());
    return doc;
}

// ---- Encodings

struct EncodingCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    const char* Name;
    // The whole file content, declaration and byte order mark included, in the encoding under
    // test.
    std::string Bytes;
    // Expected both as the element's text and as its attribute a, so each case decodes the
    // characters in two places.
    WideString Text;
};

class LoadFileEncoding : public testing::TestWithParam<EncodingCase> {};

// Loads the same bytes twice, by file name and from memory, and expects equal results. The file is
// rewritten for each case, so nothing carries over between them.
TEST_P(LoadFileEncoding, DecodesByTheDeclaration) {
    const EncodingCase& c = GetParam();
    WriteBytes("encoded.xml", c.Bytes);
    TXMLDocument doc;
    ASSERT_TRUE(doc.Load("encoded.xml")) << WideCharToMultiByte(CP_UTF8, doc.ParseError().Reason());
    EXPECT_EQ(doc.ParseError().ErrorCode(), 0);
    EXPECT_EQ(doc.DocumentElement().Text(), c.Text);
    EXPECT_EQ(doc.DocumentElement().GetAttribute(u"a"), c.Text);

    // The same bytes from memory read as the file does.
    TXMLDocument fromBytes;
    ASSERT_TRUE(fromBytes.LoadBytes(c.Bytes)) << WideCharToMultiByte(CP_UTF8, fromBytes.ParseError().Reason());
    EXPECT_EQ(fromBytes.DocumentElement().Text(), c.Text);
    EXPECT_EQ(fromBytes.DocumentElement().GetAttribute(u"a"), c.Text);
}

// The hex bytes are the expected characters in the named encoding: D6 D0 CE C4 is 中文 in GB2312,
// and 81 40 is the 丂 that only the wider code page holds. The UTF-16 cases carry a byte order
// mark, which is enough without a declaration; with neither mark nor declaration the bytes are
// read as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadFileEncoding,
    testing::Values(
        EncodingCase{"Utf8Declared",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\xE4\xB8\xAD\xE6\x96\x87\">"
                     "\xE4\xB8\xAD\xE6\x96\x87</r>",
                     u"中文"},
        EncodingCase{"Utf8ByDefault", "<r a=\"\xE4\xB8\xAD\xE6\x96\x87\">\xE4\xB8\xAD\xE6\x96\x87</r>",
                     u"中文"},
        EncodingCase{
            "Gb2312",
            "<?xml version=\"1.0\" encoding=\"GB2312\"?><r a=\"\xD6\xD0\xCE\xC4\">\xD6\xD0\xCE\xC4</r>",
            u"中文"},
        // Windows reads GB2312 as code page 936, which has characters GB2312 lacks.
        EncodingCase{
            "Gb2312AsCodePage936",
            "<?xml version=\"1.0\" encoding=\"gb2312\"?><r a=\"\xD6\xD0\x81\x40\">\xD6\xD0\x81\x40</r>",
            u"中丂"},
        EncodingCase{"Gbk",
                     "<?xml version=\"1.0\" encoding=\"GBK\"?><r a=\"\xCE\xC4\x81\x40\">\xCE\xC4\x81\x40</r>",
                     u"文丂"},
        EncodingCase{
            "Big5", "<?xml version=\"1.0\" encoding=\"Big5\"?><r a=\"\xC2\xB2\xC5\xE9\">\xC2\xB2\xC5\xE9</r>",
            u"簡體"},
        EncodingCase{"Utf16WithBom",
                     Utf16LeWithBom(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"中文\">中文</r>"),
                     u"中文"},
        EncodingCase{"Utf16BomWithoutDeclaration", Utf16LeWithBom(u"<r a=\"中文\">中文</r>"), u"中文"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return info.param.Name; });

// Wide text is already decoded, so converting it again by the GB2312 declaration would spoil it.
TEST(LoadXML, WideTextIgnoresTheDeclaredEncoding) {
    TXMLDocument doc = Loaded(u"<?xml version=\"1.0\" encoding=\"GB2312\"?><r>中文</r>");
    EXPECT_EQ(doc.DocumentElement().Text(), u"中文");
}

// The UTF-8 declaration is the telling case: D6 D0 is no valid UTF-8 sequence, so a parser that
// obeyed it would reject the text instead of returning 中文.
TEST(LoadXML, AnsiTextIsDecodedFromTheAnsiCodePage) {
    // Whatever the declaration says, the bytes are code page 936 (the default ANSI code page).
    for (const char* declaration :
         {"<?xml version=\"1.0\" encoding=\"GB2312\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", ""}) {
        TXMLDocument doc;
        ASSERT_TRUE(doc.LoadXML(AnsiString(declaration) + "<r a=\"张三\">中文</r>")) << declaration;
        EXPECT_EQ(doc.DocumentElement().Text(), u"中文") << declaration;
        EXPECT_EQ(doc.DocumentElement().GetAttribute(u"a"), u"张三") << declaration;
    }
}

TEST(LoadXML, AnsiHelpersConvertToTheGivenCodePage) {
    TXMLDocument doc = Loaded(u"<r a=\"张三\">中文</r>");
    TXMLNode r = doc.DocumentElement();
    // Without an argument the result is in the default ANSI code page, the one this file's narrow
    // literals use. An explicit code page changes the bytes: 中文 is A4 A4 A4 E5 in 950.
    EXPECT_EQ(r.TextA(), "中文");
    EXPECT_EQ(r.TextA(950), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(r.TextA(CP_UTF8), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(r.GetAttributeA(u"a"), "张三");
    EXPECT_EQ(r.XmlA(), "<r a=\"张三\">中文</r>");
}

// ---- XPath

const char16_t* const kAnswer = uR"(<Root a="1">
  <Status code="0" Description="ok"/>
  <Records>
    <Record><Field name="Id" value="U01"/><Field name="Name" value="张三"/></Record>
    <Record><Field name="Id" value="U02"/></Record>
  </Records>
  <sMsg Msg="消息"/>
</Root>)";

// Sums up a list in one string so that a test can compare names, order and count at once.
// Attributes add their value, and Field elements add their value attribute: the fields of the
// first Record in kAnswer give Field=U01,Field=张三. An empty list gives an empty string.
WideString Describe(const TXMLNodeList& nodes) {
    WideString result;
    for (const TXMLNode& node : nodes) {
        if (!result.empty()) result += u",";
        result += node.NodeName();
        if (node.NodeType() == ntAttribute) result += u"=" + node.Text();
        if (node.NodeName() == u"Field") result += u"=" + node.GetAttribute(u"value");
    }
    return result;
}

struct XPathCase {
    const char16_t* Context; // selected from the document; nullptr: the document itself
    // Evaluated from the context node; one that starts with a slash searches from the document all
    // the same.
    const char16_t* Expression;
    // The Describe summary of the matches in document order; an empty string means that nothing
    // may be found.
    const char16_t* Found;
};

class Selection : public testing::TestWithParam<XPathCase> {};

// Runs the expression as a list and as a single selection. The single result must be the first
// item of the list, or unassigned when the list is empty.
TEST_P(Selection, SelectsRelativeToTheContextNode) {
    const XPathCase& c = GetParam();
    TXMLDocument doc = Loaded(kAnswer);
    TXMLNode context = c.Context ? doc.SelectSingleNode(c.Context) : doc.Node();
    // Stops here if the context expression found nothing, since selecting from an unassigned node
    // would say nothing about the case itself.
    ASSERT_TRUE(context.Assigned());
    TXMLNodeList nodes = context.SelectNodes(c.Expression);
    EXPECT_EQ(Describe(nodes), c.Found);
    TXMLNode first = context.SelectSingleNode(c.Expression);
    EXPECT_EQ(first.Assigned(), nodes.Length() > 0);
    if (first) {
        EXPECT_TRUE(first == nodes.Item(0));
    }
}

// //Record[1] means the first Record within its parent; both records share one parent here, so it
// picks a single node. The pair //Records and //Status shows that a leading // leaves the context
// node and finds an element outside it.
INSTANTIATE_TEST_SUITE_P(
    XPath, Selection,
    testing::Values(XPathCase{nullptr, u"//Record", u"Record,Record"},
                    XPathCase{nullptr, u"//Status[@code]", u"Status"},
                    XPathCase{nullptr, u"//Status[@Description]/@Description", u"Description=ok"},
                    XPathCase{u"//Record[1]", u"Field[@name='Id']", u"Field=U01"},
                    XPathCase{u"//Record[1]", u"Field[@name='Name']", u"Field=张三"},
                    XPathCase{u"//Record[2]", u"Field[@name='Name']", u""},
                    XPathCase{u"//Record[2]", u"Field", u"Field=U02"},
                    XPathCase{nullptr, u"//Field", u"Field=U01,Field=张三,Field=U02"},
                    XPathCase{nullptr, u"//sMsg/@Msg", u"Msg=消息"},
                    XPathCase{nullptr, u"/Root/*", u"Status,Records,sMsg"},
                    XPathCase{u"//Records", u"..", u"Root"}, XPathCase{u"//Records", u"//Status", u"Status"},
                    XPathCase{u"/Root", u"@*", u"a=1"}, XPathCase{nullptr, u"/", u"#document"},
                    XPathCase{nullptr, u"//Nothing", u""}));

// Numbered children are the ones the name test "R" + i selects, found in one pass.
TEST(Selection, NumberedChildrenAreThoseTheNameTestSelects) {
    // The documents cover names that come close without matching: R01, R1x, R, the lower-case r1,
    // a prefixed p:R1, a deeper R1 and an R1 in a default namespace. The plain name test selects
    // none of these, so their slots have to stay unassigned.
    for (const char16_t* xml :
         {u"<Root><R1 a='1'/><R2 a='2'/><R3 a='3'/></Root>",
          u"<Root><R3 a='3'/>text<R1 a='1'/><!-- c --><R2 a='2'/></Root>", // any order, other nodes counted
          u"<Root><R1 a='first'/><R1 a='second'/><R2 a='2'/></Root>",      // the first of a name
          u"<Root><R01 a='0'/><R1x a='x'/><R a='-'/><r1 a='r'/><R2 a='2'/></Root>",
          u"<Root xmlns:p='urn:p'><p:R1 a='p'/><R2 a='2'/><R5 a='far'/></Root>",
          u"<Root><Q><R1 a='deep'/></Q><R9999999999 a='big'/></Root>", u"<Root/>",
          u"<Root xmlns='urn:d'><R1 a='default namespace'/></Root>"}) {
        TXMLDocument doc;
        ASSERT_TRUE(doc.LoadXML(WideString(xml)));
        TXMLNode root = doc.DocumentElement();
        // Counts text and comments too, so it can exceed the highest number in use. The second
        // document has five children, of which three are elements: slots for R1 to R3 are filled
        // and those for R4 and R5 are unassigned.
        const int count = root.ChildNodes().Length();
        const std::vector<TXMLNode> numbered = NumberedChildElements(root, u"R", count);
        ASSERT_EQ(static_cast<int>(numbered.size()), count);
        for (int i = 1; i <= count; ++i) {
            // Slot i - 1 belongs to the name R followed by i. Where there is no such child both
            // sides are unassigned, and two unassigned nodes compare equal.
            TXMLNode expected = root.SelectSingleNode(u"R" + MultiByteToWideChar(CP_UTF8, std::to_string(i)));
            EXPECT_TRUE(numbered[i - 1] == expected) << WideCharToMultiByte(CP_UTF8, xml) << " R" << i;
        }
    }
}

// Some of these are not syntax errors: count(//Record) is valid but yields a number instead of
// nodes, and foo:bar uses a prefix that is not bound. They have to raise as well, since returning
// an empty list would look like a search without matches.
TEST(Selection, BadExpressionsRaise) {
    TXMLDocument doc = Loaded(kAnswer);
    for (const char16_t* expression :
         {u"//[", u"Field[@name='Id'", u"", u"count(//Record)", u"foo:bar", u"bogus()", u"//Record/"}) {
        try {
            doc.DocumentElement().SelectNodes(expression);
            ADD_FAILURE() << "no exception for " << WideCharToMultiByte(CP_UTF8, expression);
        } catch (const EXmlError& e) {
            // The message must quote the failing expression, in the ANSI code page, so that a log
            // shows which one it was.
            EXPECT_NE(e.Message().find("\"" + WideCharToMultiByte(CP_ACP, expression) + "\""),
                      AnsiString::npos)
                << e.Message();
        }
    }
    EXPECT_THROW(doc.SelectSingleNode(u"//["), EXmlError);
}

// ---- Nodes

TEST(Nodes, AttributesKeepDocumentOrder) {
    TXMLDocument doc = Loaded(u"<e z=\"1\" a=\"2\" m=\"3\"/>");
    TXMLNode e = doc.DocumentElement();
    // Fetched before the edits below and kept, to show afterwards what an old list still gives.
    TXMLNamedNodeMap attributes = e.Attributes();
    ASSERT_EQ(attributes.Length(), 3);
    EXPECT_EQ(Describe(attributes), u"z=1,a=2,m=3");
    EXPECT_EQ(attributes.Item(1).Text(), u"2");
    // An index outside 0 to 2 gives an unassigned node and does not raise.
    EXPECT_FALSE(attributes.Item(3).Assigned());
    EXPECT_FALSE(attributes.Item(-1).Assigned());
    EXPECT_EQ(attributes.GetNamedItem(u"m").Text(), u"3");
    // Names are matched by case, so M does not find m.
    EXPECT_FALSE(attributes.GetNamedItem(u"M").Assigned());
    EXPECT_TRUE(e.HasAttribute(u"a"));
    EXPECT_FALSE(e.HasAttribute(u"x"));
    EXPECT_EQ(e.GetAttribute(u"x"), u"");

    // Setting an existing name changes its value in place, while a new name goes to the end. With
    // z removed, z=1,a=2,m=3 becomes a=two,m=3,n=4. Removing a name that is not there does
    // nothing.
    e.SetAttribute(u"a", u"two");
    e.SetAttribute(u"n", u"4");
    e.RemoveAttribute(u"z");
    e.RemoveAttribute(u"absent");
    EXPECT_EQ(Describe(e.Attributes()), u"a=two,m=3,n=4");
    // The handle of a removed attribute stays readable.
    EXPECT_EQ(attributes.Item(0).Text(), u"1");
}

TEST(Nodes, TypesNamesAndNavigation) {
    // One document with each node type that the table below looks for, plus an element e without
    // children for the navigation checks.
    TXMLDocument doc = Loaded(
        u"<!DOCTYPE r [<!ENTITY e \"v\">]><!--top--><r a=\"1\">t<![CDATA[x<y]]><?pi data?><!--in--><e/></r>");
    // The text of a document or element joins the text and CDATA beneath it and passes over
    // comments and processing instructions: t and x<y give tx<y. The other types return their own
    // content, and nameless ones report a fixed name such as #text.
    struct {
        const char16_t* Path;
        TNodeType Type;
        const char16_t* Name;
        const char16_t* Text;
    } const cases[] = {
        {u"/", ntDocument, u"#document", u"tx<y"},
        {u"/r", ntElement, u"r", u"tx<y"},
        {u"/r/@a", ntAttribute, u"a", u"1"},
        {u"/r/text()[1]", ntText, u"#text", u"t"},
        {u"/r/text()[2]", ntCData, u"#cdata-section", u"x<y"},
        {u"/r/processing-instruction()", ntProcessingInstr, u"pi", u"data"},
        {u"/r/comment()", ntComment, u"#comment", u"in"},
        {u"/comment()", ntComment, u"#comment", u"top"},
    };
    for (const auto& c : cases) {
        TXMLNode node = doc.SelectSingleNode(c.Path);
        ASSERT_TRUE(node.Assigned()) << WideCharToMultiByte(CP_UTF8, c.Path);
        EXPECT_EQ(node.NodeType(), c.Type) << WideCharToMultiByte(CP_UTF8, c.Path);
        EXPECT_EQ(node.NodeName(), c.Name);
        EXPECT_EQ(node.Text(), c.Text);
    }
    // The document type has no XPath of its own, so it is reached by navigation. It is the first
    // of three top-level nodes, before the comment and r.
    TXMLNode doctype = doc.Node().FirstChild();
    EXPECT_EQ(doctype.NodeType(), ntDocType);
    EXPECT_EQ(doctype.NodeName(), u"r");
    EXPECT_EQ(doc.Node().ChildNodes().Length(), 3);

    TXMLNode r = doc.DocumentElement();
    EXPECT_EQ(Describe(r.ChildNodes()), u"#text,#cdata-section,pi,#comment,e");
    EXPECT_EQ(r.FirstChild().NextSibling().NodeType(), ntCData);
    EXPECT_EQ(r.LastChild().NodeName(), u"e");
    EXPECT_EQ(r.LastChild().PreviousSibling().NodeType(), ntComment);
    EXPECT_FALSE(r.LastChild().NextSibling().Assigned());
    EXPECT_FALSE(r.LastChild().FirstChild().Assigned());
    EXPECT_TRUE(r.ParentNode() == doc.Node());
    EXPECT_FALSE(doc.Node().ParentNode().Assigned());
    // An attribute is not a child of its element, so its handle has no parent, sibling or child,
    // though it can still serialise itself.
    TXMLNode a = r.Attributes().Item(0);
    EXPECT_FALSE(a.ParentNode().Assigned());
    EXPECT_FALSE(a.NextSibling().Assigned());
    EXPECT_FALSE(a.FirstChild().Assigned());
    EXPECT_EQ(a.Xml(), u"a=\"1\"");
}

// Line breaks and indentation between tags do not become text nodes. Code that walks ChildNodes by
// index can therefore count on R1 at 0 and R2 at 1 even in an indented file.
TEST(Nodes, WhitespaceBetweenElementsIsDropped) {
    TXMLDocument doc = Loaded(u"<Root>\n  <R1 ID=\"1\"/>\n  <R2 ID=\"2\"/>\n</Root>\n");
    EXPECT_EQ(Describe(doc.DocumentElement().ChildNodes()), u"R1,R2");
    EXPECT_EQ(doc.DocumentElement().Xml(), u"<Root><R1 ID=\"1\"/><R2 ID=\"2\"/></Root>");
}

// ---- Building and serialising

TEST(Building, RecipientListRoundTripsThroughGb2312Text) {
    TXMLDocument doc;
    // AppendChild returns the node now in the tree, so calls can be chained, as the R2 line below
    // does.
    TXMLNode root = doc.AppendChild(doc.CreateElement(u"Root"));
    TXMLNode r1 = root.AppendChild(doc.CreateElement(u"R1"));
    for (auto [name, value] :
         {std::pair{u"ID", u"A01"}, {u"Name", u"张三"}, {u"Type", u"5"}, {u"Msg", u"YNN"}})
        r1.SetAttribute(name, value);
    root.AppendChild(doc.CreateElement(u"R2")).SetAttribute(u"ID", u"<&\"'>");
    EXPECT_TRUE(doc.DocumentElement() == root);
    // In an attribute value <, &, the double quote and > are escaped. The apostrophe stays as it
    // is, because values are written in double quotes.
    EXPECT_EQ(root.Xml(), u"<Root><R1 ID=\"A01\" Name=\"张三\" Type=\"5\" Msg=\"YNN\"/><R2 "
                          u"ID=\"&lt;&amp;&quot;'&gt;\"/></Root>");
    // The declaration names no encoding, as this is wide text; a caller that converts it to bytes
    // puts its own declaration in front, as the next step does.
    EXPECT_EQ(doc.Xml(), u"<?xml version=\"1.0\"?>\n" + root.Xml() + u"\n");

    // XmlA covers the element alone, so there is no second declaration after the one added here.
    AnsiString list = "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + root.XmlA();
    EXPECT_NE(list.find("Name=\"张三\""), AnsiString::npos);
    TXMLDocument reread;
    ASSERT_TRUE(reread.LoadXML(list));
    EXPECT_EQ(reread.SelectSingleNode(u"/Root/R1").GetAttribute(u"Name"), u"张三");
    EXPECT_EQ(reread.SelectSingleNode(u"/Root/R2").GetAttribute(u"ID"), u"<&\"'>");
    EXPECT_EQ(reread.DocumentElement().ChildNodes().Length(), 2);
}

// Text given to CreateTextNode or SetText is content, not markup: a&amp; stays those six
// characters and is written out as a&amp;amp;. Neighbouring text nodes are not merged, so both
// handles go on standing for their own piece.
TEST(Building, TextNodesStaySeparateAndTextIsLiteral) {
    TXMLDocument doc;
    TXMLNode root = doc.AppendChild(doc.CreateElement(u"r"));
    TXMLNode first = root.AppendChild(doc.CreateTextNode(u"a&amp;"));
    TXMLNode second = root.AppendChild(doc.CreateTextNode(u"<b>"));
    EXPECT_EQ(root.ChildNodes().Length(), 2);
    EXPECT_EQ(first.Text(), u"a&amp;");
    EXPECT_EQ(root.Text(), u"a&amp;<b>");
    EXPECT_EQ(root.Xml(), u"<r>a&amp;amp;&lt;b&gt;</r>");

    // Replaces both earlier text nodes with a single new one.
    root.SetText(u"new &lt;");
    EXPECT_EQ(root.Xml(), u"<r>new &amp;lt;</r>");
    // Replaced children are detached, not freed.
    EXPECT_FALSE(second.ParentNode().Assigned());
    EXPECT_EQ(second.Text(), u"<b>");
    root.SetAttribute(u"v", u"1");
    root.Attributes().Item(0).SetText(u"&amp;");
    EXPECT_EQ(root.GetAttribute(u"v"), u"&amp;");
}

TEST(Building, MovingAndRemovingNodes) {
    TXMLDocument doc = Loaded(u"<r><a><x/></a><b/></r>");
    TXMLNode a = doc.SelectSingleNode(u"/r/a");
    TXMLNode b = doc.SelectSingleNode(u"/r/b");
    TXMLNode x = doc.SelectSingleNode(u"//x");
    // Appending a node that already has a parent moves it, so a is left empty and x appears once,
    // under b.
    b.AppendChild(x);
    EXPECT_EQ(doc.Xml(), u"<?xml version=\"1.0\"?>\n<r><a/><b><x/></b></r>\n");
    // The removed node keeps its subtree: x is still its child, and the whole branch can be put
    // back elsewhere, as happens further down.
    TXMLNode removed = doc.DocumentElement().RemoveChild(b);
    EXPECT_FALSE(removed.ParentNode().Assigned());
    EXPECT_EQ(doc.DocumentElement().Xml(), u"<r><a/></r>");
    EXPECT_EQ(removed.Xml(), u"<b><x/></b>");
    EXPECT_TRUE(x.ParentNode() == removed);
    a.AppendChild(removed);
    EXPECT_EQ(doc.DocumentElement().Xml(), u"<r><a><b><x/></b></a></r>");
}

// Each change breaks a rule of the tree: no cycles, one root element, no loose text at the top,
// children only where they are allowed, and nodes only from the same document. Bad names and
// unassigned handles are refused too.
TEST(Building, ImpossibleChangesRaise) {
    TXMLDocument doc = Loaded(u"<r k=\"v\"><a><x/></a>text</r>");
    TXMLDocument other = Loaded(u"<o/>");
    TXMLNode r = doc.DocumentElement();
    TXMLNode a = doc.SelectSingleNode(u"/r/a");
    TXMLNode x = doc.SelectSingleNode(u"//x");
    TXMLNode text = doc.SelectSingleNode(u"/r/text()");
    // Each change is stored with a short name that is printed if it fails to raise. The lambdas
    // run only in the loop below and share one tree.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"under itself", [&] { a.AppendChild(a); }},
        {"under its descendant", [&] { x.AppendChild(a); }},
        {"second root", [&] { doc.AppendChild(doc.CreateElement(u"second")); }},
        {"text at the top", [&] { doc.AppendChild(doc.CreateTextNode(u"t")); }},
        {"under a text node", [&] { text.AppendChild(doc.CreateElement(u"e")); }},
        {"an attribute", [&] { r.AppendChild(doc.SelectSingleNode(u"/r/@k")); }},
        {"from another document", [&] { r.AppendChild(other.DocumentElement()); }},
        {"the document", [&] { r.AppendChild(doc.Node()); }},
        {"remove a grandchild", [&] { r.RemoveChild(x); }},
        {"attribute of a text node", [&] { text.SetAttribute(u"a", u"1"); }},
        {"bad element name", [&] { doc.CreateElement(u"1bad"); }},
        {"empty element name", [&] { doc.CreateElement(u""); }},
        {"bad attribute name", [&] { r.SetAttribute(u"a b", u"1"); }},
        {"text of the document", [&] { doc.Node().SetText(u"t"); }},
        {"unassigned node", [&] { TXMLNode().NodeName(); }},
        {"unassigned child", [&] { r.AppendChild(TXMLNode()); }},
    };
    for (const auto& [name, change] : cases)
        EXPECT_THROW(change(), EXmlError) << name;
    // A refused change must leave the tree as it was, so after the whole table it still equals the
    // loaded text.
    EXPECT_EQ(doc.DocumentElement().Xml(), u"<r k=\"v\"><a><x/></a>text</r>");
}

// ---- Saving

struct SaveCase {
    // Passed to Save and expected letter for letter in the declaration of the saved file.
    const char* Encoding;
    std::string Bytes; // of the two Chinese characters
};

class Saving : public testing::TestWithParam<SaveCase> {};

TEST_P(Saving, WritesTheChosenEncodingAndReadsBack) {
    const SaveCase& c = GetParam();
    // The last character lies outside the range of GB2312 and Big5, so it comes back only if it
    // was saved in another form, such as a character reference.
    const WideString text = u"中文€\U0001F600";
    TXMLDocument doc;
    doc.AppendChild(doc.CreateElement(u"r")).SetText(text);
    doc.Save("saved.xml", c.Encoding);
    std::string bytes = ReadBytes("saved.xml");
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the file begins with the declaration.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"" + std::string(c.Encoding) + "\"?>", 0), 0u)
        << bytes;
    // Compares just the first two characters byte by byte; the reload below covers the rest of the
    // text.
    EXPECT_NE(bytes.find("<r>" + c.Bytes), std::string::npos) << bytes;
    TXMLDocument reread;
    ASSERT_TRUE(reread.Load("saved.xml"));
    EXPECT_EQ(reread.DocumentElement().Text(), text);
}

INSTANTIATE_TEST_SUITE_P(Encodings, Saving,
                         testing::Values(SaveCase{"GB2312", "\xD6\xD0\xCE\xC4"},
                                         SaveCase{"Big5", "\xA4\xA4\xA4\xE5"},
                                         SaveCase{"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87"}));

TEST(Saving, FailuresRaise) {
    TXMLDocument doc = Loaded(u"<r/>");
    // The encoding has to be refused before a file is left behind, which the next line checks.
    EXPECT_THROW(doc.Save("bad-encoding.xml", "NO-SUCH-ENCODING"), EXmlError);
    EXPECT_FALSE(std::filesystem::exists("bad-encoding.xml"));
    EXPECT_THROW(doc.Save("no-such-folder/x.xml"), EXmlError);
}

// ---- Parse errors

struct BrokenCase {
    const char* Name;
    // Loaded both as ANSI text and as the content of a file, so the cases stay within ASCII, where
    // the two read alike.
    std::string Text;
    // The parser's own error number, passed on unchanged.
    int Code;
    // Only a part of the message, so the wording around it may differ.
    const char* Reason;
    // Counted from 1, at the place where the parser gave up.
    int Line;
};

class ParseErrors : public testing::TestWithParam<BrokenCase> {};

// A broken text must give the same error from memory and from a file, and must leave an empty
// document rather than the previous or a half-built tree.
TEST_P(ParseErrors, FailWithTheParsersReason) {
    const BrokenCase& c = GetParam();
    for (bool fromFile : {false, true}) {
        // Starts from a loaded document, so that the checks at the end show its content is gone.
        TXMLDocument doc = Loaded(u"<previous/>");
        WriteBytes("broken.xml", c.Text);
        EXPECT_FALSE(fromFile ? doc.Load("broken.xml") : doc.LoadXML(c.Text));
        const TXMLParseError& error = doc.ParseError();
        EXPECT_EQ(error.ErrorCode(), c.Code);
        EXPECT_NE(error.ReasonA().find(c.Reason), AnsiString::npos) << error.ReasonA();
        // The reason must come without a line break at its end, so it can be put into a message as
        // it is.
        EXPECT_NE(error.Reason().back(), u'\n');
        EXPECT_EQ(error.Line(), c.Line);
        EXPECT_GT(error.LinePos(), 0);
        EXPECT_FALSE(doc.DocumentElement().Assigned());
        EXPECT_EQ(doc.Node().ChildNodes().Length(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Broken, ParseErrors,
    testing::Values(
        BrokenCase{"Empty", "", 4, "Document is empty", 1},
        BrokenCase{"NotXml", "N", 4, "Start tag expected", 1},
        BrokenCase{"Garbage", "\x01\x02\x03 binary", 4, "Start tag expected", 1},
        BrokenCase{"Truncated", "<Root><R1 ID=\"1\"/><R2", 73, "Couldn't find end of Start Tag R2", 1},
        BrokenCase{"Unclosed", "<Root>\n<R1/>", 77, "Premature end of data in tag Root", 2},
        BrokenCase{"Mismatched", "<a>\n<b></a>", 76, "Opening and ending tag mismatch: b line 2 and a", 2},
        BrokenCase{"TwoRoots", "<a/><b/>", 5, "Extra content at the end of the document", 1},
        BrokenCase{"UndefinedEntity", "<a>&x;</a>", 26, "Entity 'x' not defined", 1},
        BrokenCase{"UnquotedAttribute", "<a b=c/>", 39, "AttValue: \" or ' expected", 1}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.Name; });

TEST(ParseErrors, ASuccessfulLoadClearsTheError) {
    TXMLDocument doc;
    EXPECT_FALSE(doc.LoadXML(u"<a>"));
    EXPECT_NE(doc.ParseError().ErrorCode(), 0);
    // The same object is used again: the second load must reset both the code and the reason left
    // by the first.
    EXPECT_TRUE(doc.LoadXML(u"<a/>"));
    EXPECT_EQ(doc.ParseError().ErrorCode(), 0);
    EXPECT_EQ(doc.ParseError().Reason(), u"");
}

TEST(ParseErrors, UnreadableFiles) {
    // A wide text is decoded already: only a file can name an encoding that is unknown or does not fit.
    WriteBytes("unknown-encoding.xml", "<?xml version=\"1.0\" encoding=\"nope\"?><a/>");
    // FF FF is not a character in the declared encoding, so decoding fails inside the element.
    WriteBytes("bad-bytes.xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?><a>\xFF\xFF</a>");
    // Does not fail if the folder is left from an earlier run.
    std::filesystem::create_directory("folder.xml");
    const struct {
        const char* Path;
        int Code;
        const char* Reason;
    } cases[] = {
        {"missing.xml", 1549, "Cannot open \"missing.xml\": No such file or directory"}, // XML_IO_LOAD_ERROR
        {"unknown-encoding.xml", 32, "Unsupported encoding nope"}, // XML_ERR_UNSUPPORTED_ENCODING
        {"bad-bytes.xml", 6003, "input conversion failed"},        // XML_I18N_CONV_FAILED
        {"folder.xml", 1517, "Is a directory"},                    // XML_IO_EISDIR
    };
    for (const auto& c : cases) {
        TXMLDocument doc;
        EXPECT_FALSE(doc.Load(c.Path)) << c.Path;
        EXPECT_EQ(doc.ParseError().ErrorCode(), c.Code) << c.Path;
        EXPECT_NE(doc.ParseError().ReasonA().find(c.Reason), AnsiString::npos) << doc.ParseError().ReasonA();
    }
}

// The parser's depth limit must end this as an ordinary error. Without such a limit, 100000 open
// elements could exhaust the stack in code that recurses through them.
TEST(ParseErrors, DeepNestingFailsCleanly) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    TXMLDocument doc;
    EXPECT_FALSE(doc.LoadXML(deep));
    EXPECT_NE(doc.ParseError().ReasonA().find("Excessive depth"), AnsiString::npos)
        << doc.ParseError().ReasonA();
}

// ---- Entities

TEST(Entities, InternalEntitiesExpand) {
    // The character reference 160 is U+00A0, so x&nbsp;y turns into three characters in the
    // attribute, and the element text does likewise.
    TXMLDocument doc = Loaded(u"<!DOCTYPE r [<!ENTITY nbsp \"&#160;\">]><r a=\"x&nbsp;y\">1&nbsp;2</r>");
    EXPECT_EQ(doc.DocumentElement().Text(), u"1\u00A02");
    EXPECT_EQ(doc.DocumentElement().GetAttribute(u"a"), u"x\u00A0y");
}

// The entity's replacement text is &amp;stdd; and is parsed when the entity is used. Its &amp;
// then yields a plain ampersand that no longer starts a reference, so the result is the literal
// &stdd; and not an endless loop.
TEST(Entities, TheWebAnswerEntityYieldsItsOwnReference) {
    TXMLDocument doc;
    ASSERT_TRUE(doc.LoadXML(
        AnsiString("<?xml version=\"1.0\" encoding=\"GB2312\"?><!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>"
                   "<r v=\"a&stdd;\">中&stdd;</r>")));
    EXPECT_EQ(doc.DocumentElement().Text(), u"中&stdd;");
    EXPECT_EQ(doc.DocumentElement().GetAttribute(u"v"), u"a&stdd;");
}

TEST(Entities, ExternalEntitiesAndDtdsAreNeverRead) {
    // Both files must exist with a known word in them; otherwise a parser that did follow the
    // references would go unnoticed.
    WriteBytes("secret.txt", "TOPSECRET");
    WriteBytes("secret.ent", "<!ENTITY leak \"TOPSECRET\">");
    const std::string secret = Absolute("secret.txt");
    const std::string entities = Absolute("secret.ent");
    // The forms tried are a relative path, a full path, a file URL used in both text and
    // attribute, a public identifier, a parameter entity, an external DTD and an XInclude element.
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]><r>[&x;]</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret + "\">]><r>[&x;]</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r a=\"&x;\">[&x;]</r>",
        "<!DOCTYPE r [<!ENTITY x PUBLIC \"-//X//Y\" \"secret.txt\">]><r>[&x;]</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + entities + "\"> %p;]><r>[&leak;]</r>",
        "<!DOCTYPE r SYSTEM \"" + entities + "\"><r>[&leak;]</r>",
        "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret +
            "\" parse=\"text\"/></r>",
    };
    for (const std::string& text : documents) {
        WriteBytes("outside.xml", text);
        for (bool fromFile : {false, true}) {
            TXMLDocument doc;
            bool loaded = fromFile ? doc.Load("outside.xml") : doc.LoadXML(AnsiString(text));
            // Refusing the document and loading it without the outside content are both
            // acceptable; only the word from the files must not appear.
            if (loaded) {
                EXPECT_EQ(doc.Xml().find(u"TOPSECRET"), WideString::npos) << text;
            }
        }
    }
}

TEST(Entities, NoConnectionIsOpened) {
    // Non-blocking, so that accept at the end returns at once when nobody has connected, instead
    // of hanging the test.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    // The address was bound with port 0, which lets the system pick a free one; the URL needs the
    // real number, so it is read back here.
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    for (const std::string& text : {"<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\">]><r>&x;</r>",
                                    "<!DOCTYPE r SYSTEM \"" + url + "\"><r/>",
                                    "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><r/>"}) {
        TXMLDocument doc;
        // The result does not matter here, as only an attempt to connect counts.
        doc.LoadXML(AnsiString(text));
    }
    // The socket was listening before the loads, so a connection made during them would be waiting
    // in its queue. The error code then tells an empty queue from other failures.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    close(listener);
}

// Builds nested entities in which each level names the one below fanOut times, so the payload
// appears fanOut to the power of levels times. With payload ha, 1 level and fan-out 2, e1 is
// &e0;&e0; and the body expands to haha.
std::string EntityBomb(const std::string& payload, int levels, int fanOut) {
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE bomb [<!ENTITY e0 \"" + payload + "\">";
    for (int level = 1; level <= levels; ++level) {
        text += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < fanOut; ++i)
            text += "&e" + std::to_string(level - 1) + ";";
        text += "\">";
    }
    return text + "]><bomb>&e" + std::to_string(levels) + ";</bomb>";
}

// The first bomb grows by depth: 10 to the power of 9 copies of three characters. The second has a
// single level and grows by width: 100000 copies of 10000 characters, a thousand million in all. A
// limit on nesting alone would miss the second.
TEST(Entities, ExpansionBombsFailCleanly) {
    for (const std::string& bomb :
         {EntityBomb("lol", 9, 10), EntityBomb(std::string(10000, 'x'), 1, 100000)}) {
        TXMLDocument doc;
        EXPECT_FALSE(doc.LoadXML(AnsiString(bomb)));
        EXPECT_EQ(doc.ParseError().ErrorCode(), 89) << doc.ParseError().ReasonA(); // XML_ERR_ENTITY_LOOP
        EXPECT_FALSE(doc.DocumentElement().Assigned());
    }
}

// ---- Lifetime

TEST(Lifetime, NodesKeepTheirDocumentAlive) {
    TXMLNode field;
    {
        // The document object ends with this block, and from then on the node handle alone holds
        // the tree.
        TXMLDocument doc = Loaded(kAnswer);
        field = doc.SelectSingleNode(u"//Field[@name='Name']");
    }
    EXPECT_EQ(field.GetAttribute(u"value"), u"张三");
    EXPECT_EQ(field.ParentNode().NodeName(), u"Record");
    TXMLDocument owner = field.OwnerDocument();
    EXPECT_EQ(owner.DocumentElement().NodeName(), u"Root");
    // The tree can still be changed through a document obtained from the node, and the new element
    // is found from the root, so both handles see one document.
    field.AppendChild(owner.CreateElement(u"added"));
    EXPECT_TRUE(owner.SelectSingleNode(u"//added").ParentNode() == field);
}

TEST(Lifetime, ReloadingLeavesOldNodesValid) {
    TXMLDocument doc = Loaded(u"<old><child/></old>");
    TXMLNode old = doc.DocumentElement();
    // Belongs to the document but not to its tree, so walking the tree from the root would not
    // reach it; it must survive the reload too.
    TXMLNode created = doc.CreateElement(u"never-appended");
    TXMLDocument copy = doc;
    ASSERT_TRUE(doc.LoadXML(u"<new/>"));
    EXPECT_EQ(copy.DocumentElement().NodeName(), u"new"); // copies share the document
    EXPECT_EQ(old.FirstChild().NodeName(), u"child");
    EXPECT_EQ(old.OwnerDocument().DocumentElement().NodeName(), u"old");
    EXPECT_EQ(created.NodeName(), u"never-appended");
    // Node old still belongs to the replaced document, so this is an append across documents and
    // is refused.
    EXPECT_THROW(doc.DocumentElement().AppendChild(old.FirstChild()), EXmlError);
    // A load that fails replaces the content as well, and old must outlast that too.
    EXPECT_FALSE(doc.LoadXML(u"<broken"));
    EXPECT_EQ(old.Xml(), u"<old><child/></old>");
}

} // namespace
