#pragma once
// VexaWorkCenter.Manager: the work-center manager that the host hands to every controller, and
// the three service objects it hands out (Counter, Validator, F2Window). All of them answer
// late-bound calls; texts go out and come in in the database code page.
#include <memory>

#include "platform/com/AutoObject.h"
#include "suite/manager/ManagerContext.h"

constexpr const char* ManagerProgID = "VexaWorkCenter.Manager";

class TWorkCenterManager : public TAutoObject {
    KR_CLASS(TWorkCenterManager, TAutoObject)
public:
    // context: nullptr reads the installation's configuration.
    explicit TWorkCenterManager(std::shared_ptr<TManagerContext> context = nullptr);

    // The catalogue's text of a code in the database code page; an unknown code, or a
    // catalogue that cannot be read, answers a text naming the code (with no format places).
    AnsiString GetMessage(const AnsiString& type, const AnsiString& number);
    // The file information text of a file of the server's package folder; empty when the file
    // is not there.
    AnsiString GetFileList(const AnsiString& fileName);

private:
    std::shared_ptr<TManagerContext> FContext;
    Variant FCounter, FValidator, FF2Window;
};

// The service objects, made by the manager.
IDispatch* NewCounter(std::shared_ptr<TManagerContext> context);
IDispatch* NewValidator(std::shared_ptr<TManagerContext> context);
IDispatch* NewF2Window(std::shared_ptr<TManagerContext> context);

// The data limit of a BaseLimited text: the header (a table name) and the codes of that table
// the user may see. An empty header limits nothing.
struct TDataLimit {
    std::string Table;
    std::vector<std::string> Codes; // UTF-8
    bool Limits(const std::string& table) const;
    bool Allows(const std::string& code) const;
};
TDataLimit ParseDataLimit(const TManagerContext& context, const Variant& text);
