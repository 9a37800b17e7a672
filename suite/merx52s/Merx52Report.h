#pragma once
// The MERX52 report: the document types of "CMSMQ" chosen by the job's condition, written as the
// outputs the job asks for.
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"
#include "suite/merx52s/Report.h"

struct TDocumentType {
    std::string Code, Name, Kind, ShortName; // UTF-8
};

// Where the report's rows and names come from (the suite database, or a test's table).
class TMerx52Source {
public:
    virtual ~TMerx52Source() = default;
    virtual std::string ProgramTitle(const std::string& programCode) = 0; // empty when unknown
    virtual std::string CompanyName(const std::string& companyId) = 0;   // empty when unknown
    virtual std::vector<TDocumentType> DocumentTypes() = 0;              // every row, any order
};

// Output kinds, the bits of the job's GenKinds.
enum : int { gkReport = 1, gkHtml = 2, gkPrint = 4 };

struct TMerx52Settings {
    std::string OutputFolder;         // outputs go under OutputFolder/company/job/run/
    std::string Printer;              // empty: nothing is printed
    std::string PrintCommand = "lp";  // started as: PrintCommand -d Printer file
    std::string Today;                // "YYYYMMDD" for a missing print date; empty: the clock's date
};

// The request of Part kind "R" (twelve elements) or "B" (seven), read into one shape. Mode carries
// the outputs (GenKinds); a mode outside 1..7 means the report file alone.
struct TMerx52Request {
    std::string JobNo, RunNo, CompanyID, UserID, DbName, ExtName, ProgramKind;
    int Outputs = gkReport;
    Variant Values; // the job's condition values, bounds 1..5
    // Raises std::runtime_error (UTF-8 text) for an array of another shape.
    static TMerx52Request Read(const Variant& request);
};

struct TMerx52Output {
    int Kind; // gkReport, gkHtml or gkPrint; 0 for a note
    std::string Text; // the file, or the note
};

// The condition value of the document types: a range [#4, begin, end] (blank bounds are open) or a
// list [#5, row...] whose rows begin with the code.
struct TDocTypeCondition {
    bool Range = true;
    std::string Begin, End;          // trimmed; empty: open
    std::vector<std::string> Codes;  // list entry
    bool Matches(const std::string& code) const;
    std::string Describe() const;    // the line printed under the title
    static TDocTypeCondition Read(const Variant& value); // raises std::runtime_error
};

// Rows and texts of the report for one request, ready for Report.h.
TReportInput BuildMerx52Report(const TMerx52Request& request, TMerx52Source& source, const std::string& today);

// Writes the outputs the request asks for under the output folder (each file under a temporary
// name first, then renamed) and hands the PDF to the printer when asked. Raises std::runtime_error
// (UTF-8 text) when a file cannot be written; a print that cannot be made is a note.
std::vector<TMerx52Output> RunMerx52(const TMerx52Request& request, TMerx52Source& source,
                                     const TMerx52Settings& settings);

// Text of a Variant as UTF-8: wide texts from UTF-16, narrow ones from the ANSI code page.
std::string VarToUtf8(const Variant& value);
