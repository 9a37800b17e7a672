/*
 * Holds CheckReadOnlySelect to its contract from both sides: statements that must come back with
 * an empty reason, and statements that must come back with a reason containing a given fragment.
 * Both tests pass the same table set and the functions from PlainSqlFunctions(), so the SQL text
 * is the one thing that differs between cases. No database is opened here. A new SQL construct
 * needs a row in the passing list, the refused list or both.
 */
#include <gtest/gtest.h>

#include "suite/manager/SqlCheck.h"

namespace {

// Spelled in upper case, while "select ma003 from krvintma;" has to pass, so the lookup must not
// depend on the case used in the statement.
const std::set<std::string> Tables{"KRVINTMA", "CMSMQ"};

struct TCase {
    const char* Sql;
    const char* Why; // a part of the reason; "" passes
};

TEST(CheckReadOnlySelect, PassesPlainSelectsOverTheAllowedTables) {
    // Several rows guard against refusing too much: one trailing semicolon, DELETE inside a
    // string, DROP inside a comment, a WITH name read like a table, and commas after ON. In
    // "b.MQ001 IN ('A', 'B'), CMSMQ c" the first comma separates values and the second starts
    // another table.
    const char* passing[] = {
        "SELECT MA003 FROM KRVINTMA WHERE MA001='StartupPortal' ",
        "select ma003 from krvintma;",
        "SELECT A.MA003 FROM KRVINTMA A, CMSMQ AS Q WHERE A.MA001 = Q.MQ001",
        "SELECT MQ001 FROM CMSMQ LEFT JOIN KRVINTMA K ON K.MA001 = MQ001 ORDER BY MQ001 LIMIT 3",
        "WITH t AS (SELECT MA003 FROM KRVINTMA) SELECT UPPER(MA003), COUNT(*) FROM t GROUP BY 1",
        "SELECT 'DELETE; FROM x' AS a FROM KRVINTMA -- DROP TABLE\n",
        "SELECT MA003 FROM KRVINTMA WHERE MA001 IN (SELECT MQ001 FROM CMSMQ)",
        "SELECT * FROM (SELECT MA003 FROM KRVINTMA) t, CMSMQ q WHERE q.MQ001 = t.MA003",
        "SELECT * FROM (VALUES (1)) v, KRVINTMA",
        "SELECT * FROM KRVINTMA a JOIN CMSMQ b ON a.MA001 = b.MQ001 AND b.MQ001 IN ('A', 'B'), CMSMQ c WHERE 1 = 1",
        "SELECT MQ001 FROM CMSMQ WHERE MQ001 IN (SELECT MA001 FROM KRVINTMA) ORDER BY MQ001",
        "WITH a AS (SELECT 1), b (x) AS (SELECT * FROM a) SELECT * FROM a, b",
        "SELECT * FROM KRVINTMA WHERE 1 IN (WITH t AS (SELECT 1) SELECT * FROM t)",
        "WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT i FROM n",
    };
    for (const char* sql : passing)
        EXPECT_EQ(CheckReadOnlySelect(sql, Tables, PlainSqlFunctions()), "") << sql;
}

TEST(CheckReadOnlySelect, RefusesWhatWritesOrReadsBeyondItsTables) {
    // Many rows place ADMMG, which is not in Tables, behind something a simple scan could stop at:
    // a subquery, a function call, a column list, TABLESAMPLE or parentheses. In "KRVINTMA AS k
    // (a, b), ADMMG" the comma inside the parentheses names columns, but the one after them brings
    // in a table that must be noticed.
    const TCase cases[] = {
        {"", "empty"},
        {";", "empty"},
        {"SELECT", "incomplete"},
        {"SELECT 1; SELECT 2", "one statement"},
        {"SELECT 1; DELETE FROM KRVINTMA", "one statement"},
        {"UPDATE KRVINTMA SET MA003 = 'Y'", "only a SELECT"},
        {"WITH x AS (DELETE FROM KRVINTMA RETURNING *) SELECT * FROM x", "DELETE"},
        {"SELECT * INTO other FROM KRVINTMA", "INTO"},
        {"ATTACH 'x.db' AS x", "only a SELECT"},
        {"PRAGMA table_info(KRVINTMA)", "only a SELECT"},
        {"SELECT MG003 FROM ADMMG", "ADMMG"},
        {"SELECT * FROM KRVINTMA, ADMMG", "ADMMG"},
        {"SELECT * FROM KRVINTMA JOIN KRVMA ON 1 = 1", "KRVMA"},
        {"SELECT * FROM main.KRVINTMA", "qualified"},
        {"SELECT * FROM \"ADMMG\"", "ADMMG"},
        {"SELECT name FROM sqlite_master", "SQLITE_MASTER"},
        {"SELECT * FROM pg_catalog.pg_user", "qualified"},
        {"SELECT pg_read_file('/etc/passwd')", "PG_READ_FILE"},
        {"SELECT load_extension('x')", "LOAD_EXTENSION"},
        {"SELECT nextval('s')", "NEXTVAL"},
        {"SELECT * FROM generate_series(1, 3)", "GENERATE_SERIES"},
        {"SELECT $$x$$", "dollar"},
        {"SELECT E'\\''", "prefixed"},
        {"SELECT 'open", "unterminated"},
        {"SELECT 1 /* open", "unterminated"},
        {"SELECT ? FROM KRVINTMA", "parameters"},
        {"SELECT * FROM KRVINTMA FOR UPDATE", "UPDATE"},
        {"SELECT * FROM (ADMMG)", "parentheses"},
        {"SELECT * FROM (ADMMG CROSS JOIN KRVINTMA)", "parentheses"},
        {"SELECT * FROM KRVINTMA, (ADMMG AS g JOIN CMSMQ ON 1 = 1)", "parentheses"},
        {"SELECT * FROM ((\"ADMMG\"))", "parentheses"},
        {"SELECT * FROM KRVINTMA WHERE MA001 IN (SELECT MG001 FROM (ADMMG))", "parentheses"},
        {"SELECT * FROM (SELECT MA003 FROM KRVINTMA) t, ADMMG", "ADMMG"},
        {"SELECT * FROM (SELECT 1) AS t, KRVINTMA k, ADMMG g", "ADMMG"},
        {"SELECT * FROM KRVINTMA, UPPER('x') u, ADMMG", "ADMMG"},
        {"SELECT * FROM KRVINTMA a JOIN CMSMQ b ON a.MA001 = b.MQ001, ADMMG", "ADMMG"},
        {"SELECT * FROM KRVINTMA AS k (a, b), ADMMG", "ADMMG"},
        {"SELECT * FROM (SELECT 1) AS t (x), ADMMG g", "ADMMG"},
        {"SELECT * FROM KRVINTMA TABLESAMPLE BERNOULLI (50) REPEATABLE (1), ADMMG", "ADMMG"},
        {"SELECT * FROM KRVINTMA k CROSS JOIN LATERAL (SELECT * FROM ADMMG) x", "LATERAL"},
        {"SELECT * FROM KRVINTMA, ONLY ADMMG", "ONLY"},
        {"SELECT MA001, MA003 FROM KRVINTMA UNION ALL TABLE ADMMG", "TABLE"},
        {"SELECT * FROM KRVINTMA WHERE MA001 IN (TABLE ADMMG)", "TABLE"},
        // a WITH name stands for its own rows only after its definition and inside its statement
        {"WITH ADMMG AS (SELECT * FROM ADMMG) SELECT * FROM ADMMG", "ADMMG"},
        {"WITH a AS (SELECT * FROM ADMMG), ADMMG AS (SELECT 1) SELECT * FROM a", "ADMMG"},
        {"SELECT * FROM ADMMG WHERE 1 IN (WITH ADMMG AS (SELECT 1) SELECT * FROM ADMMG)", "ADMMG"},
        {"SELECT * FROM KRVINTMA WHERE 1 IN (WITH ADMMG AS (SELECT 1) SELECT 1) AND 2 IN (SELECT * FROM ADMMG)",
         "ADMMG"},
    };
    for (const TCase& c : cases) {
        const std::string why = CheckReadOnlySelect(c.Sql, Tables, PlainSqlFunctions());
        // Tested apart from the fragment, because find("") succeeds at position 0 and a row with
        // an empty Why would otherwise accept a statement that passed.
        EXPECT_NE(why, "") << c.Sql;
        // The match is case-sensitive, and names are expected in upper case: sqlite_master has to
        // be reported as SQLITE_MASTER.
        EXPECT_NE(why.find(c.Why), std::string::npos) << c.Sql << ": " << why;
    }
}

} // namespace
