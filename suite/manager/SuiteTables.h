#pragma once
// The records the validator checks and the lists the lookup window shows, by table and key.
#include <string>
#include <vector>

// A check or query: the statement's parameters are the caller's parameters in order (missing
// ones read as empty texts); every column of a row is an element of the result, in order.
struct TCheckDef {
    const char* Table;
    const char* Key;
    int ParamCount;
    const char* Sql;
    // Element of the result that holds the row's code, compared with the data limit of Table.
    int CodeElement;
    // Element that lists the products having the row (comma list, empty: all); -1: none.
    int ProductElement = -1;
    // Elements after this many are the statement's own (limit and product) and are not answered.
    int Answered = 0;
};

struct TLookupColumn {
    const char* Caption; // built-in text (GB2312)
    int Width;
};

// A lookup list: rows sorted by their code (element 0). Its statement takes ParamCount
// parameters, numbered ?1.. where it reads one twice.
struct TLookupDef {
    const char* Table;
    const char* Key;
    const char* Caption; // built-in text (GB2312)
    int ParamCount;
    const char* Sql;
    std::vector<TLookupColumn> Columns;
};

// nullptr for an unknown table or key (compared without regard to case).
const TCheckDef* FindCheck(const std::string& table, const std::string& key);
const TLookupDef* FindLookup(const std::string& table, const std::string& key);
const std::vector<TCheckDef>& AllChecks();
const std::vector<TLookupDef>& AllLookups();
