/*
 * Sends a request through the suite's web-service library, which leaves its answer in a temporary
 * file, and makes such answers loadable as XML. WebServiceCall returns the file's text with
 * uniform line ends; LoadWebAnswer then passes an answer through NormaliseWebAnswer before
 * parsing. The attribute and element helpers translate between ANSI texts and the wide strings of
 * the document.
 */
#include "jobs/WebService.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Modules.h"
#include "platform/win/System.h"
#include "runtime/Common.h"
#include "suite/libs/wscall/Wscall.h"

namespace kr_jobs {

namespace {
// WscallFx(address, method, request, answer file): texts in the ANSI code page.
using TWscallFx = decltype(&WscallFx);

// ReadLn's rule: a line ends at CR LF, LF or CR.
AnsiString JoinLines(const AnsiString& content) {
    AnsiString answer;
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find_first_of("\r\n", start);
        if (end == AnsiString::npos) end = content.size();
        answer.append(content, start, end - start).append("\r\n");
        // CR LF is skipped as one break, so it adds no blank line: "a\rb" becomes "a\r\nb\r\n".
        // After a last line without a break, end equals the size and start moves past it, which
        // ends the loop.
        start = end + (content.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return answer;
}
} // namespace

AnsiString WebServiceAnswerFileName() {
    return GetLongPathName(GetTempPath()) + "~Norva_" + FormatDateTime("yyyymmddhhnnsszzz", Now()) + ".tmp";
}

AnsiString WebServiceCall(const AnsiString& address, const AnsiString& method, const AnsiString& request) {
    const AnsiString fileName = WebServiceAnswerFileName();
    AnsiString answer;
    HMODULE library = LoadLibrary("Wscall.dll"); // stays loaded, as the host expects
    // With T as the last command-line parameter, a message box halts the call after the library is
    // loaded and before its export is looked up.
    if (UpperCase(ParamStr(ParamCount())) == "T")
        ShowMessage("跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。");
    auto call = library ? reinterpret_cast<TWscallFx>(GetProcAddress(library, "WscallFx")) : nullptr;
    if (!call) return answer;
    call(address.c_str(), method.c_str(), request.c_str(), fileName.c_str());
    AnsiString content;
    const bool read = TryReadFile(fileName, content);
    // The file is deleted before the read result is tested, so the error path also removes it.
    DeleteFile(fileName);
    if (!read) throw EInOutError("Cannot open file " + fileName, 2);
    return JoinLines(content);
}

AnsiString NormaliseWebAnswer(const AnsiString& answer) {
    static const AnsiString kDocType = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";
    static const AnsiString kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
    // A lower-case copy of the first 100 characters, without line breaks, serves the tests only.
    // Its offsets do not match the answer, so the edits below search the answer itself.
    AnsiString head = LowerCase(answer.substr(0, 100));
    for (size_t at; (at = head.find("\r\n")) != AnsiString::npos;)
        head.erase(at, 2);
    head = Trim(head);
    const bool hasDocType = head.find("<!doctype") != AnsiString::npos;
    // The entity stdd has to be declared because a parser rejects an undeclared one; its value
    // makes &stdd; read back as that same literal text.
    if (head.rfind("<?xml", 0) != 0) return (hasDocType ? kDeclaration : kDeclaration + kDocType) + answer;

    AnsiString text = answer;
    const size_t close = text.find("?>");
    if (close == AnsiString::npos) return text; // a broken declaration: the parser says so
    // The later position is edited first so that close stays valid: for <?xml version="1.0"?>
    // close is 19, the document type goes in at 21, then the encoding at 19.
    if (!hasDocType) text.insert(close + 2, kDocType);
    if (head.find("encoding=") == AnsiString::npos) text.insert(close, " encoding=\"GB2312\"");
    return text;
}

TXMLNode FindOrAddElement(const TXMLNode& node, const AnsiString& name, bool add) {
    // name is used as an XPath first and as a tag name second, so with add it has to be a plain
    // element name.
    const WideString wide = MultiByteToWideChar(CP_ACP, name);
    TXMLNode found = TXMLNode(node).SelectSingleNode(wide);
    if (found || !add) return found;
    return TXMLNode(node).AppendChild(node.OwnerDocument().CreateElement(wide));
}

TXMLDocument LoadXmlText(const AnsiString& text) {
    TXMLDocument doc;
    doc.LoadXML(text);
    return doc;
}

TXMLDocument LoadWebAnswer(const AnsiString& answer) {
    return LoadXmlText(NormaliseWebAnswer(answer));
}

AnsiString GetAttributeText(const TXMLNode& element, const AnsiString& name) {
    return element.GetAttributeA(MultiByteToWideChar(CP_ACP, name));
}

void SetAttributeText(TXMLNode element, const AnsiString& name, const AnsiString& text) {
    element.SetAttribute(MultiByteToWideChar(CP_ACP, name), MultiByteToWideChar(CP_ACP, text));
}

} // namespace kr_jobs
