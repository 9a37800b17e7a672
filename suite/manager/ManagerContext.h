#pragma once
// What the manager and the service objects it hands out share: the suite database (opened at
// the first need), its code page, and the conversions of texts at the objects' edge.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"
#include "suite/manager/SuiteDb.h"

// The entries of a comma list, trimmed, empty ones left out.
std::vector<std::string> SplitCommaList(const std::string& text);

class TManagerContext {
public:
    TManagerContext();

    // The database of the server configuration; raises ESuiteDbError when it cannot be opened.
    // A failed open is tried again at the next call (the file may have appeared meanwhile).
    TSuiteDb& Database();
    // Tests and tools: a database of their own instead of the configured one.
    void SetDatabase(std::unique_ptr<TSuiteDb> db) { FDb = std::move(db); }

    // "936" or "950": the code page texts are answered in and arguments arrive in.
    unsigned DBCodePage() const { return FDBCodePage; }
    void SetDBCodePage(unsigned value) { FDBCodePage = value; }
    int ProductID() const { return FProductID; }
    const AnsiString& ClientPath() const { return FClientPath; }
    const AnsiString& ServerPath() const { return FServerPath; }
    // The server's package folder (the work-library folder named "S_PKG", else the first one).
    const AnsiString& PackageFolder() const { return FPackageFolder; }

    // UTF-8 from the database to the caller's code page, and back. A text of the database's
    // Simplified Chinese answered in 950 is first turned into Traditional characters.
    AnsiString ToCaller(const std::string& utf8) const;
    std::string FromCaller(const Variant& value) const;
    // A value read from the database as the Variant the caller receives.
    Variant ToVariant(const TSuiteValue& value) const;

    // The catalogue's text of a code, UTF-8; an unknown code, or a catalogue that cannot be read,
    // gives a text naming the code, without format places.
    std::string MessageUtf8(const std::string& type, const std::string& number);

    // The tables a statement of SimpleSQL may read.
    const std::set<std::string>& SimpleSqlTables() const { return FSimpleSqlTables; }

private:
    std::unique_ptr<TSuiteDb> FDb;
    unsigned FDBCodePage = 936;
    int FProductID = 3;
    AnsiString FClientPath;
    AnsiString FServerPath;
    AnsiString FPackageFolder;
    std::set<std::string> FSimpleSqlTables;
};
