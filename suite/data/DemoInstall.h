#pragma once
// The demo installation: a registry file, the client and server folders with SchedraC.ini and
// SchedraS.ini, the suite database built from the SQL of this folder, the log, output and
// package folders, and in the server's package folder a link to the built server library of
// the demo program (MERX52S.DLL), all under one folder.
#include <string>

struct TDemoLayout {
    std::string Folder;    // where the installation goes (made when missing)
    std::string BinFolder; // where the suite's libraries are (VexaWorkCenter.dll, ReportCounterS.dll)
    bool Reset = false;    // lay it out again over an existing one
};

// The registry file of an installation under folder.
std::string DemoRegistryFile(const std::string& folder);

// Lays the installation out. An existing one (its registry file is there) is left as it is,
// unless Reset; then the files of the layout are written again and the database rebuilt.
// Answers "" when done or left alone, else what failed.
std::string LayOutDemo(const TDemoLayout& layout, bool* created = nullptr);

// Builds a new suite database file from the schema, the catalogue and (with demo) the demo
// rows; an existing file is replaced. Answers "" or what failed.
std::string BuildSuiteDatabase(const std::string& file, bool demo);
