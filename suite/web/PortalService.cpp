/*
 * Answers a posted XML request with the users of one organisation, taken from a directory loaded
 * beforehand. The mounted handler settles the method name, PortalReply checks method, XML and
 * organisation in that order, and StatusReply builds the answer. Strings are UTF-8 outside the XML
 * document and wide inside it; the reply's own encoding is applied last, in Reply. Failures found
 * on the way are told by the Status code in the XML, while the HTTP status stays 200.
 */
#include "suite/web/PortalService.h"

#include <fstream>
#include <stdexcept>

#include "platform/win/CodePage.h"
#include "platform/xml/XmlDom.h"

namespace {
WideString Wide(const std::string& utf8) {
    return MultiByteToWideChar(CP_UTF8, utf8);
}

std::string Utf8(const WideString& text) {
    return WideCharToMultiByte(CP_UTF8, text);
}

// The size test keeps a lone quote whole, since that one character would count as both front and
// back. Only one surrounding pair is removed.
std::string Unquoted(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// The charset appears in the XML declaration and in the content type, and the code page that
// converts the body has to match both. Change the three together, or clients decode the bytes
// wrongly.
TPortalReply Reply(const TXMLDocument& doc, TPortalEncoding encoding) {
    const bool gb = encoding == TPortalEncoding::Gb2312;
    const std::string charset = gb ? "GB2312" : "UTF-8";
    const WideString text =
        u"<?xml version=\"1.0\" encoding=\"" + Wide(charset) + u"\"?>" + doc.DocumentElement().Xml();
    TPortalReply reply;
    reply.ContentType = "text/xml; charset=" + charset;
    reply.Body = WideCharToMultiByte(gb ? 936 : CP_UTF8, text);
    return reply;
}

TPortalReply StatusReply(const std::string& code, const std::string& description, TPortalEncoding encoding,
                         const std::vector<TPortalUser>* users = nullptr) {
    TXMLDocument doc;
    TXMLNode response = doc.AppendChild(doc.CreateElement(u"Response"));
    TXMLNode status = response.AppendChild(doc.CreateElement(u"Status"));
    status.SetAttribute(u"code", Wide(code));
    status.SetAttribute(u"Description", Wide(description));
    // Null leaves the Result element out, as in the failure replies; an empty list would still
    // give an empty Result.
    if (users) {
        TXMLNode result = response.AppendChild(doc.CreateElement(u"Result"));
        for (const TPortalUser& user : *users) {
            TXMLNode record = result.AppendChild(doc.CreateElement(u"Record"));
            for (const auto& [name, value] : {std::pair{u"Id", &user.Id}, std::pair{u"Name", &user.Name}}) {
                TXMLNode field = record.AppendChild(doc.CreateElement(u"Field"));
                field.SetAttribute(u"name", name);
                field.SetAttribute(u"value", Wide(*value));
            }
        }
    }
    return Reply(doc, encoding);
}
} // namespace

void TPortalDirectory::Add(const std::string& organization, const TPortalUser& user) {
    FUsers[organization].push_back(user);
}

const std::vector<TPortalUser>* TPortalDirectory::Users(const std::string& organization) const {
    auto it = FUsers.find(organization);
    // The pointer leads into FUsers, so it must not outlive the directory.
    return it == FUsers.end() ? nullptr : &it->second;
}

TPortalDirectory TPortalDirectory::FromFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    TPortalDirectory directory;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab1 = line.find('\t');
        // Without a first tab, tab2 becomes npos too, so one test below catches either missing
        // tab, along with an empty organisation or id. For A, tab, 7, tab, Bo the tabs are at 1
        // and 3: the id is the one character at 2, and the name runs from 4 to the end, further
        // tabs included.
        size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || tab1 == 0 || tab2 == tab1 + 1)
            throw std::runtime_error(path + ":" + std::to_string(number) +
                                     ": expected organisation, id and name");
        directory.Add(line.substr(0, tab1), {line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
    }
    return directory;
}

TPortalReply PortalReply(const TPortalDirectory& directory, const std::string& method,
                         const std::string& body, TPortalEncoding encoding) {
    // Checked before the body is parsed, so an unknown method gets code 2 even when its XML is
    // broken.
    if (method != "PORTAL.getAllUser") return StatusReply("2", "Unknown method: " + method, encoding);
    TXMLDocument request;
    if (!request.LoadXML(Wide(body)))
        return StatusReply("3", "The request is not XML: " + Utf8(request.ParseError().Reason()), encoding);
    TXMLNode organization = request.SelectSingleNode(u"/Request/Access/Organization[@name]");
    if (!organization) return StatusReply("3", "The request names no organization", encoding);
    const std::string name = Utf8(organization.GetAttribute(u"name"));
    const std::vector<TPortalUser>* users = directory.Users(name);
    if (!users) return StatusReply("1", "Unknown organization: " + name, encoding);
    return StatusReply("0", "OK", encoding, users);
}

void MountPortal(TWebServer& server, const TPortalDirectory& directory, TPortalEncoding encoding,
                 const std::string& path) {
    // The handler keeps a reference to directory, which must therefore outlive the server's
    // handling of requests.
    server.Http().Post(path, [&directory, encoding](const httplib::Request& req, httplib::Response& res) {
        std::string method = req.get_param_value("method");
        // The header counts only when the query item is missing or empty; SOAP clients commonly
        // send its value in quotes.
        if (method.empty()) method = Unquoted(req.get_header_value("SOAPAction"));
        TPortalReply reply = PortalReply(directory, method, req.body, encoding);
        res.status = reply.HttpStatus;
        res.set_content(reply.Body, reply.ContentType.c_str());
    });
}
