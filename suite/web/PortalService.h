#pragma once
// The Portal web service: "PORTAL.getAllUser" answers the users of the organisation the request
// names. The reply is a Response element holding Status (code "0" and Description "OK" on success)
// and, on success, one Record per user with Field elements named "Id" and "Name".
#include <map>
#include <string>
#include <vector>

#include "suite/web/WebServer.h"

struct TPortalUser {
    std::string Id, Name; // UTF-8
};

class TPortalDirectory {
public:
    void Add(const std::string& organization, const TPortalUser& user);
    // nullptr for an organisation the Portal does not know.
    const std::vector<TPortalUser>* Users(const std::string& organization) const;
    // Lines "organisation<TAB>id<TAB>name" in UTF-8; empty lines and lines starting with "#" are
    // skipped. Raises std::runtime_error naming the file and line of anything else.
    static TPortalDirectory FromFile(const std::string& path);

private:
    std::map<std::string, std::vector<TPortalUser>> FUsers;
};

enum class TPortalEncoding { Utf8, Gb2312 };

struct TPortalReply {
    int HttpStatus = 200;
    std::string ContentType;
    std::string Body;
};

// The reply to one call; method comes from the query item "method" or the SOAPAction header.
TPortalReply PortalReply(const TPortalDirectory& directory, const std::string& method,
                         const std::string& body, TPortalEncoding encoding);

// Answers POST requests to path.
void MountPortal(TWebServer& server, const TPortalDirectory& directory, TPortalEncoding encoding,
                 const std::string& path = "/PortalWS");
