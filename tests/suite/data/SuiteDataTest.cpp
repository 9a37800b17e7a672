/*
 * Runs the suite's three SQL texts in an in-memory SQLite database and checks that the rows hold
 * what the programs look up: message codes, the number of their places, and demo master data. The
 * fixture splits each text into statements and executes them one by one, so every database test
 * starts with its own full copy and reads single values from it. The splitter and the character
 * set of the texts are tested without a database.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>
#include <string>

#include "platform/win/CodePage.h"
#include "suite/data/SuiteData.h"

namespace {

// The tables hold UTF-8; literals of this file are GB2312 bytes unless written u8"".
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class SuiteDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK);
        // The order matters: the rows of the later texts go into tables that must exist by then.
        for (const char* text : {SuiteSuiteSql(), SuiteCatalogueSql(), SuiteDemoSql()})
            for (const std::string& statement : SplitSqlStatements(text)) {
                char* error = nullptr;
                // A failure here ends SetUp, and GoogleTest then skips the test body, so no test
                // reads a half-filled database; the message names the statement.
                ASSERT_EQ(sqlite3_exec(Db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
                    << (error ? error : "") << "\n" << statement;
            }
    }
    void TearDown() override { sqlite3_close(Db); }

    // Reads the first column of the first row. A statement that does not prepare fails the test
    // and, like an empty result, gives "(none)".
    std::string One(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(Db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        std::string value = "(none)";
        if (statement && sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    }

    sqlite3* Db = nullptr;
};

TEST(SplitSqlStatements, CommentLinesGoAndEachStatementEndsAtItsSemicolon) {
    // The semicolon inside 'a;b' must not split the INSERT, and the comment line in its middle
    // must go without joining the lines around it. The last statement has no semicolon and is
    // still returned, with a newline at its end.
    const auto statements = SplitSqlStatements("-- a comment\nCREATE TABLE A (X TEXT);\n\n"
                                               "INSERT INTO A VALUES\n-- inside\n('a;b');\nSELECT 1");
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0], "CREATE TABLE A (X TEXT)");
    EXPECT_EQ(statements[1], "INSERT INTO A VALUES\n('a;b')");
    EXPECT_EQ(statements[2], "SELECT 1\n");
}

TEST(SuiteSql, EveryTextHasItsCharactersInGB2312) {
    // A character that code page 936 lacks would not survive the way there and back, so the text
    // would differ from itself.
    for (const char* text : {SuiteSuiteSql(), SuiteCatalogueSql(), SuiteDemoSql()})
        EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(text, 936), 936), text);
}

TEST_F(SuiteDataTest, TheCatalogueHoldsEveryCodeTheProgramsUse) {
    const char* codes[] = {"E000001", "E000005", "E000006", "E000013", "E000015", "E000016", "E000030",
                           "E000036", "E000037", "E000038", "E100082", "I000003", "I000004", "I000005",
                           "I000008", "I000009", "I000010", "I000011", "R100235", "R100236", "R200235",
                           "W000002", "W000003", "W000004", "W000014"};
    for (const std::string code : codes) {
        // The first letter and the digits are separate key columns: E000001 is looked up as 'E'
        // and '000001'.
        const std::string text =
            One("SELECT MG003 FROM ADMMG WHERE MG001 = '" + code.substr(0, 1) + "' AND MG002 = '" + code.substr(1) + "'");
        EXPECT_NE(text, "(none)") << code;
        EXPECT_FALSE(text.empty()) << code;
    }
}

TEST_F(SuiteDataTest, PlacesMatchTheArgumentsTheCodesCarry) {
    // code, number of %s places: the arguments the callers pass.
    const std::pair<const char*, int> cases[] = {{"E000001", 1}, {"E000013", 1}, {"E100082", 2}, {"I000004", 1},
                                                 {"W000002", 3}, {"W000003", 3}, {"W000004", 1}, {"I000008", 0},
                                                 {"R100235", 0}, {"E000038", 0}};
    for (const auto& [code, places] : cases) {
        const std::string c = code;
        const std::string text =
            One("SELECT MG003 FROM ADMMG WHERE MG001 = '" + c.substr(0, 1) + "' AND MG002 = '" + c.substr(1) + "'");
        int found = 0;
        // Moves from one percent sign to the next and counts those followed by s, so another use
        // of the sign is not taken for a place.
        for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1))
            if (text.compare(at, 2, "%s") == 0) ++found;
        EXPECT_EQ(found, places) << code << ": " << text;
    }
}

TEST_F(SuiteDataTest, DemoRowsHoldWhatTheProgramReads) {
    EXPECT_EQ(One("SELECT MB002 FROM ADMMB WHERE MB001 = 'MERX52'"), U8(u8"单据性质信息表"));
    EXPECT_EQ(One("SELECT MA003 FROM ADMMA WHERE MA001 = 'KRV' AND MA002 = 'KRV002'"), U8(u8"华新示范科技股份有限公司"));
    // Selects the key itself, so only the presence of the row is tested, not its value.
    for (const char* name : {"KRV002", "Sys001", "Sys002", "SYS007", "SYS008", "SYS009", "SYS010", "SYS026", "SYS181"})
        EXPECT_NE(One(std::string("SELECT MA002 FROM ADMMA WHERE MA001 = 'KRV' AND MA002 = '") + name + "'"), "(none)")
            << name;
    EXPECT_GE(std::stoi(One("SELECT COUNT(*) FROM CMSMQ")), 24);
    EXPECT_GE(std::stoi(One("SELECT COUNT(*) FROM CMSMQ WHERE MQ003 = '9'")), 1);
    // Codes are compared as a number of characters: the longest has exactly four.
    EXPECT_EQ(std::stoi(One("SELECT MAX(LENGTH(MQ001)) FROM CMSMQ")), 4);
    // The query gives a row only for a value that occurs exactly once, so "(none)" means that
    // neither '1' nor '2' does.
    EXPECT_EQ(One("SELECT COUNT(*) FROM CMSMS WHERE MS001 IN ('1', '2') GROUP BY MS001 HAVING COUNT(*) < 2"),
              "(none)");
    EXPECT_NE(One("SELECT MA003 FROM KRVINTMA WHERE MA001 = 'StartupPortal'"), "(none)");
    EXPECT_NE(One("SELECT MA003 FROM KRVINTMA WHERE MA001 = 'Portal WS'"), "(none)");
}

} // namespace
