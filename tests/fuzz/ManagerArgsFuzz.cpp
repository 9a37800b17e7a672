// The manager's lookup and SIMPLESQL arguments: the lookup table and key, and the statement that
// must pass as one read-only SELECT of the allowed tables before a database sees it.
#include <sqlite3.h>

#include "suite/manager/SqlCheck.h"
#include "suite/manager/SuiteTables.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const std::string table = input.Text();
    const std::string key = input.Text();
    const std::string sql = input.Rest();
    (void)FindLookup(table, key);
    static const std::set<std::string> tables = [] {
        std::set<std::string> names;
        for (const TLookupDef& lookup : AllLookups()) names.insert(lookup.Table);
        return names;
    }();
    if (!CheckReadOnlySelect(sql, tables, PlainSqlFunctions()).empty()) return 0;
    // What passes is one statement that reads: SQLite must agree wherever it can prepare it
    // (without the tables, a statement naming one does not prepare).
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        return opened;
    }();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, &tail) == SQLITE_OK && statement) {
        const bool readOnly = sqlite3_stmt_readonly(statement);
        sqlite3_finalize(statement);
        if (!readOnly) __builtin_trap();
        // After the one statement only blanks, semicolons and comments: SQLite finds no statement
        // (and no error) in the rest.
        const char* const end = sql.c_str() + sql.size();
        if (tail && tail < end) {
            sqlite3_stmt* next = nullptr;
            if (sqlite3_prepare_v2(db, tail, int(end - tail), &next, nullptr) != SQLITE_OK || next) {
                sqlite3_finalize(next);
                __builtin_trap();
            }
        }
    }
    return 0;
}
