#pragma once
// The suite's own tables as SQL texts (UTF-8): the schema, the message catalogue every database
// holds, and the demo installation's rows. Statements end with ";" at the end of a line.
#include <string>
#include <vector>

// Version of the suite tables' schema that SuiteSuiteSql creates.
constexpr int SuiteSchemaVersion = 1;

const char* SuiteSuiteSql();
const char* SuiteCatalogueSql();
const char* SuiteDemoSql();

// The statements of an SQL text in order, without comment lines and without their final ";".
std::vector<std::string> SplitSqlStatements(const char* text);
