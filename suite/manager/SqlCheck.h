#pragma once
// A first look at a statement from outside, before any database sees it: it must be exactly one
// SELECT (or WITH ... SELECT) that names only allowed tables (or its own WITH names) and calls
// only allowed functions, with no word that writes, attaches or changes settings. The database
// checks again on its side (a read-only connection or transaction); this check is what makes the
// table and function lists hold on every kind of database.
#include <set>
#include <string>

// Answers "" when the statement passes, else why not. Names are compared in upper case.
std::string CheckReadOnlySelect(const std::string& sql, const std::set<std::string>& tables,
                                const std::set<std::string>& functions);

// Functions a statement from outside may call: they read nothing but their arguments.
const std::set<std::string>& PlainSqlFunctions();
