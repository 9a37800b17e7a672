/*
 * Runs TStore against both SQLite and PostgreSQL through one parameterised fixture, so the same
 * expectations hold for either database. A test opens a database with a short list of schema
 * modules and then works through callbacks that receive a TStoreSession from Run, Transaction or
 * GroupCommit. Results are mostly read back in a later call, which shows what was really
 * committed. Failures arrive as EStoreError, whose Kind tells them apart. The remaining tests
 * cover SQLite locking, a lost PostgreSQL connection, the server's settings, the text form of
 * Variant trees and the sharing of transactions between threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "runtime/SchedraIni.h"
#include "suite/store/Store.h"
#include "tests/ScratchTest.h"
#include "tests/suite/store/TestDatabases.h"

using testdb::TKind;

namespace {

// A module's version is the number of its steps that have been applied, so the length and order of
// the list matter: {CreateNotes} is version 1, {CreateNotes, AddColour} version 2.
TSchemaModule Module(const std::string& name, std::vector<TSchemaStep> steps) {
    return TSchemaModule{name, std::move(steps), {}};
}

// Both texts of the step are the same because this SQL runs unchanged on SQLite and PostgreSQL.
const TSchemaStep CreateNotes{"CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)",
                              "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"};
// Two statements in one step. The ALTER must run first, since the INSERT gives three values and
// needs the new column.
const TSchemaStep AddColour{"ALTER TABLE notes ADD COLUMN colour TEXT; INSERT INTO notes VALUES (99, 'x;y', 'red')",
                            "ALTER TABLE notes ADD COLUMN colour TEXT; INSERT INTO notes VALUES (99, 'x;y', 'red')"};

class StoreTest : public ::testing::TestWithParam<TKind> {
protected:
    TStoreConfig NewConfig() { return testdb::NewConfig(GetParam(), "store"); }
    std::unique_ptr<TStore> OpenNotes() { return TStore::Open(Config = NewConfig(), {Module("notes", {CreateNotes})}); }
    // The table name is pasted into the text because SQL takes no parameter there, so pass fixed
    // names. A missing table raises EStoreError, which the test of a failing step relies on.
    static int Count(TStore& store, const std::string& table) {
        return store.Run([&](TStoreSession& s) { return s.Query("SELECT COUNT(*) FROM " + table)[0][0].AsInteger(); });
    }
    TStoreConfig Config;
};

TEST_P(StoreTest, OpenAppliesEveryRegisteredModuleOnceAndRecordsItsVersion) {
    const TStoreConfig config = NewConfig();
    {
        // Without a module list, Open applies the registered modules. The inner block closes this
        // store before the second one opens the same database.
        auto store = TStore::Open(config);
        EXPECT_EQ(store->ModuleVersion("appserver"), static_cast<int>(AppServerSchemaModule().Steps.size()));
        EXPECT_EQ(Count(*store, "condition_schemes"), 0);
        EXPECT_EQ(Count(*store, "jobs"), 0);
    }
    // A second open finds everything in place and changes nothing.
    auto again = TStore::Open(config);
    EXPECT_EQ(again->ModuleVersion("appserver"), static_cast<int>(AppServerSchemaModule().Steps.size()));
}

TEST_P(StoreTest, NewStepsOfAModuleAreAppliedOnTopOfTheOldOnes) {
    const TStoreConfig config = NewConfig();
    TStore::Open(config, {Module("notes", {CreateNotes})})->Transaction([](TStoreSession& s) {
        s.Exec("INSERT INTO notes (id, body) VALUES (:id, :body)", {1, "kept"});
    });
    // The database is recorded at version 1, so just the second step may run; repeating
    // CreateNotes would fail because the table is already there.
    auto store = TStore::Open(config, {Module("notes", {CreateNotes, AddColour})});
    EXPECT_EQ(store->ModuleVersion("notes"), 2);
    auto rows = store->Run([](TStoreSession& s) { return s.Query("SELECT id, body, colour FROM notes ORDER BY id"); });
    // One row was written before the upgrade and has NULL in the new column, the other was
    // inserted by the step itself.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].AsString(), "kept");
    EXPECT_TRUE(rows[0][2].IsNull());
    // The ";" inside the quoted text did not split the step.
    EXPECT_EQ(rows[1][1].AsString(), "x;y");
    EXPECT_EQ(rows[1][2].AsString(), "red");
}

TEST_P(StoreTest, ADatabaseOfANewerVersionIsRefused) {
    const TStoreConfig config = NewConfig();
    // This brings the database to version 2, while the next Open knows a single step and so could
    // not tell what the second one changed.
    TStore::Open(config, {Module("notes", {CreateNotes, AddColour})});
    try {
        TStore::Open(config, {Module("notes", {CreateNotes})});
        FAIL() << "opened a newer database";
    } catch (const EStoreError& e) {
        EXPECT_EQ(e.Kind(), TStoreErrorKind::Version);
        // The message has to name the module, so that whoever reads it knows which part is too
        // old.
        EXPECT_NE(e.Message().find("notes"), std::string::npos) << e.Message();
    }
}

TEST_P(StoreTest, AFailingStepLeavesTheDatabaseAsItWas) {
    const TStoreConfig config = NewConfig();
    const TSchemaStep broken{"CREATE TABLE broken (", "CREATE TABLE broken ("};
    EXPECT_THROW(TStore::Open(config, {Module("notes", {CreateNotes, broken})}), EStoreError);
    // Opened with no modules, so that this Open applies nothing and shows what the failed one left
    // behind. A module without a recorded version reads as 0.
    auto store = TStore::Open(config, {});
    EXPECT_EQ(store->ModuleVersion("notes"), 0);
    // The first step went with the failed transaction.
    EXPECT_THROW(Count(*store, "notes"), EStoreError);
}

TEST_P(StoreTest, ValuesOfEveryKindComeBackAsTheyWentIn) {
    auto store = OpenNotes();
    const AnsiString gbk = "方案一";         // GB2312 bytes at run time
    const WideString wide = u"繁體\U0001F600"; // a character outside GB2312, and one beyond the BMP
    store->Transaction([&](TStoreSession& s) {
        // The date column is plain TEXT, so the test also fixes the form in which a date is
        // written.
        s.Exec("CREATE TABLE kinds (n INTEGER, r REAL, a TEXT, w TEXT, d TEXT, z TEXT)");
        s.Exec("INSERT INTO kinds VALUES (:n, :r, :a, :w, :d, :z)",
               {-123456, 2.5, gbk, wide, Variant::FromDate(EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9, 10)),
                Variant::Null()});
    });
    auto rows = store->Run([](TStoreSession& s) { return s.Query("SELECT n, r, a, w, d, z FROM kinds"); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].AsInteger(), -123456);
    EXPECT_DOUBLE_EQ(rows[0][1].AsDouble(), 2.5);
    // Text comes back wide from Query although this value went in as an AnsiString; AsString turns
    // it into the narrow bytes again.
    EXPECT_EQ(rows[0][2].VarType(), varOleStr);
    EXPECT_EQ(rows[0][2].AsString(), gbk);
    EXPECT_EQ(rows[0][3].AsWideString(), wide);
    // Year first, with fixed widths and milliseconds, so sorting the text also sorts by time.
    EXPECT_EQ(rows[0][4].AsString(), "2024-05-06 07:08:09.010");
    EXPECT_TRUE(rows[0][5].IsNull());
    // Stored as UTF-8: three Chinese characters take nine bytes.
    const char* bytes = store->Kind() == TStoreKind::SQLite ? "SELECT length(CAST(a AS BLOB)) FROM kinds"
                                                            : "SELECT octet_length(a) FROM kinds";
    EXPECT_EQ(store->Run([&](TStoreSession& s) { return s.Query(bytes)[0][0].AsInteger(); }), 9);
}

TEST_P(StoreTest, ValuesNeverBecomeSql) {
    auto store = OpenNotes();
    // Pasted into the INSERT, this would close the value and drop the table. It is bound as a
    // parameter both when written and when searched for, and must match itself exactly.
    const AnsiString hostile = "x'); DROP TABLE notes; --";
    store->Transaction([&](TStoreSession& s) { s.Exec("INSERT INTO notes (id, body) VALUES (:id, :b)", {1, hostile}); });
    auto rows = store->Run([&](TStoreSession& s) { return s.Query("SELECT body FROM notes WHERE body = :b", {hostile}); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].AsString(), hostile);
}

TEST_P(StoreTest, BadTextsAreRefusedAndNothingIsWritten) {
    auto store = OpenNotes();
    const std::vector<Variant> bad = {
        Variant(AnsiString("\xB7\x20")),       // a lead byte followed by a byte no GBK character has
        Variant(WideString(u"a\xD800z")),      // a lone surrogate
    };
    for (const Variant& value : bad) {
        try {
            store->Transaction([&](TStoreSession& s) {
                // A valid row goes first, so the count of 0 below proves that the refused text
                // undid the whole transaction and not just its own statement. It also leaves id 1
                // free for the next bad value.
                s.Exec("INSERT INTO notes (id, body) VALUES (1, 'first')");
                s.Exec("INSERT INTO notes (id, body) VALUES (2, :b)", {value});
            });
            ADD_FAILURE() << "stored a bad text";
        } catch (const EStoreError& e) {
            // Text as the kind separates a value that cannot be converted from a broken constraint
            // or a database fault.
            EXPECT_EQ(e.Kind(), TStoreErrorKind::Text) << e.Message();
        }
        EXPECT_EQ(Count(*store, "notes"), 0);
    }
}

TEST_P(StoreTest, ATransactionThatRaisesIsRolledBackWhole) {
    auto store = OpenNotes();
    EXPECT_THROW(store->Transaction([](TStoreSession& s) {
        s.Exec("INSERT INTO notes (id, body) VALUES (1, 'a')");
        // The repeated primary key makes the second insert fail after the first has succeeded.
        s.Exec("INSERT INTO notes (id, body) VALUES (1, 'again')");
    }),
                 EStoreError);
    EXPECT_EQ(Count(*store, "notes"), 0);
    // The same failure once more, this time caught so that its kind can be read.
    try {
        store->Transaction([](TStoreSession& s) {
            s.Exec("INSERT INTO notes (id, body) VALUES (1, 'a')");
            s.Exec("INSERT INTO notes (id, body) VALUES (1, 'again')");
        });
    } catch (const EStoreError& e) {
        EXPECT_EQ(e.Kind(), TStoreErrorKind::Constraint) << e.Message();
    }
    // The store must still be usable after two rollbacks, and id 1 must be free again.
    store->Transaction([](TStoreSession& s) { s.Exec("INSERT INTO notes (id, body) VALUES (1, 'a')"); });
    EXPECT_EQ(Count(*store, "notes"), 1);
}

TEST_P(StoreTest, ASavepointThatRaisesUndoesOnlyItsOwnWrites) {
    auto store = OpenNotes();
    auto insert = [](TStoreSession& s, int id) {
        s.Exec("INSERT INTO notes (id, body) VALUES (:i, 'n')", {Variant(id)});
    };
    store->Transaction([&](TStoreSession& s) {
        insert(s, 1);
        // Row 2 goes in, then the second row 1 breaks the key, so the savepoint takes row 2 back
        // and passes the error on. PostgreSQL refuses further statements after an error until such
        // a rollback, so the inserts that follow depend on it.
        EXPECT_THROW(s.Savepoint([&] {
            insert(s, 2);
            insert(s, 1);
        }),
                     EStoreError);
        s.Savepoint([&] {
            insert(s, 3);
            // Undoing the inner savepoint removes row 4 but not row 3, which the outer one wrote
            // before it. Any exception counts, not just those of the store.
            EXPECT_THROW(s.Savepoint([&] {
                insert(s, 4);
                throw Exception("given up");
            }),
                         Exception);
            insert(s, 5);
        });
    });
    auto ids = store->Run([](TStoreSession& s) { return s.Query("SELECT id FROM notes ORDER BY id"); });
    std::vector<int> kept;
    for (const auto& row : ids) kept.push_back(row[0].AsInteger());
    // Rows 2 and 4 fell with their savepoints; 1, 3 and 5 stayed.
    EXPECT_EQ(kept, (std::vector<int>{1, 3, 5}));
}

TEST_P(StoreTest, GroupCommitAnswersEachCallerAndRollsBackOnlyTheOneThatFailed) {
    auto store = OpenNotes();
    constexpr int threads = 8, each = 20;
    std::vector<std::thread> pool;
    std::atomic<int> failures{0}, answered{0};
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                // Ids are spaced by 1000 per thread, so threads never collide and the one source
                // of duplicates is the deliberate second insert below.
                const int id = t * 1000 + i;
                try {
                    Variant v = store->GroupCommit([&](TStoreSession& s) -> Variant {
                        s.Exec("INSERT INTO notes (id, body) VALUES (:id, 'n')", {id});
                        // Every fifth of thread 0's calls breaks after its insert.
                        if (t == 0 && i % 5 == 0) s.Exec("INSERT INTO notes (id, body) VALUES (:id, 'dup')", {id});
                        return id;
                    });
                    // Compares the answer with the caller's own id, which would catch a result
                    // handed to the wrong thread of a group.
                    if (v.AsInteger() == id) ++answered;
                } catch (const EStoreError&) {
                    ++failures;
                }
            }
        });
    for (auto& th : pool) th.join();
    // Thread 0 fails at i = 0, 5, 10 and 15, which makes 4 failures, and 8 * 20 - 4 = 156 callers
    // get their answer.
    EXPECT_EQ(failures.load(), each / 5);
    EXPECT_EQ(answered.load(), threads * each - each / 5);
    EXPECT_EQ(Count(*store, "notes"), threads * each - each / 5);
    // Ids below 1000 are thread 0's, and the multiples of 5 among them are the failed calls. Their
    // first insert had worked, so a count of 0 shows that it was undone, while the total above
    // shows that the neighbours in the group were kept.
    EXPECT_EQ(store->Run([](TStoreSession& s) {
        return s.Query("SELECT COUNT(*) FROM notes WHERE id < 1000 AND (id % 5) = 0")[0][0].AsInteger();
    }),
              0);
}

// The same statement texts, run again and again, follow the table as it changes, and many texts
// in turn (more than a session keeps prepared) each run as written.
TEST_P(StoreTest, StatementsRunAgainFollowTheirTableAndManyTextsEachRunAsWritten) {
    auto store = OpenNotes();
    const std::string insert = "INSERT INTO notes (id, body) VALUES (:i, :b)";
    // The star makes the result depend on the table as it is when the statement runs, so a
    // statement prepared for the two-column table would give a wrong answer after the change.
    const std::string select = "SELECT * FROM notes ORDER BY id";
    // Everything happens in one Run, and so in one session, because that is where prepared
    // statements are kept.
    store->Run([&](TStoreSession& s) {
        s.Exec(insert, {Variant(1), Variant("a")});
        ASSERT_EQ(s.Query(select).size(), 1u);
        EXPECT_EQ(s.Columns(), (std::vector<AnsiString>{"id", "body"}));
        // The table is replaced by one with a third column while the texts of insert and select
        // stay the same.
        s.Exec("DROP TABLE notes");
        s.Exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL, colour TEXT DEFAULT 'red')");
        s.Exec(insert, {Variant(2), Variant("b")});
        const auto rows = s.Query(select);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 3u);
        EXPECT_EQ(rows[0][2].AsString(), "red");
        EXPECT_EQ(s.Columns(), (std::vector<AnsiString>{"id", "body", "colour"}));
        // Exec answers the number of rows it changed. It returns no columns of its own, so Columns
        // keeps describing the last query.
        EXPECT_EQ(s.Exec("UPDATE notes SET colour = :c WHERE id = :i", {Variant("blue"), Variant(2)}), 1);
        EXPECT_EQ(s.Columns(), (std::vector<AnsiString>{"id", "body", "colour"})) << "the last query's columns";
        // The numbers are written into the SQL on purpose: a hundred rounds give a hundred
        // different INSERT texts and as many SELECT texts.
        for (int i = 10; i < 110; ++i) {
            s.Exec("INSERT INTO notes (id, body) VALUES (" + std::to_string(i) + ", :b)", {Variant(std::to_string(i))});
            EXPECT_EQ(s.Query("SELECT body FROM notes WHERE id = " + std::to_string(i))[0][0].AsString(),
                      std::to_string(i));
            // Row 2 is already there, so after the round for i = 10 the table has 2 rows, which is
            // i - 8.
            EXPECT_EQ(s.Query("SELECT COUNT(*) FROM notes")[0][0].AsInteger(), i - 8);
        }
        // A failed run must leave the statement fit for use, since the very same text is run again
        // with a free key.
        EXPECT_THROW(s.Exec(insert, {Variant(2), Variant("again")}), EStoreError) << "the key is taken";
        EXPECT_EQ(s.Exec(insert, {Variant(3), Variant("c")}), 1) << "the statement that failed runs again";
        EXPECT_EQ(s.Query("SELECT body FROM notes WHERE id = 3")[0][0].AsString(), "c");
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreTest, ::testing::Values(TKind::SQLite, TKind::PostgreSQL),
                         [](const auto& info) { return testdb::KindName(info.param); });

TEST(SQLiteStoreTest, ADatabaseLockedByAnotherProgramGivesABusyError) {
    TStoreConfig config = testdb::SQLiteConfig("locked");
    // The writer gives up after 50 ms, which keeps the test short.
    config.BusyTimeoutMs = 50;
    auto first = TStore::Open(config, {Module("notes", {CreateNotes})});
    auto second = TStore::Open(config, {Module("notes", {CreateNotes})});
    // BEGIN IMMEDIATE takes SQLite's write lock at once. The transaction stays open after Run
    // returns, until the ROLLBACK further down.
    first->Run([](TStoreSession& s) { s.Exec("BEGIN IMMEDIATE"); });
    try {
        second->Transaction([](TStoreSession& s) { s.Exec("INSERT INTO notes (id, body) VALUES (1, 'x')"); });
        ADD_FAILURE() << "wrote into a locked database";
    } catch (const EStoreError& e) {
        EXPECT_EQ(e.Kind(), TStoreErrorKind::Busy) << e.Message();
        EXPECT_NE(e.Message().find("locked"), std::string::npos) << e.Message();
    }
    first->Run([](TStoreSession& s) { s.Exec("ROLLBACK"); });
    // With the lock gone the same insert works, so a busy error does not spoil the store.
    second->Transaction([](TStoreSession& s) { s.Exec("INSERT INTO notes (id, body) VALUES (1, 'x')"); });
    // These are settings of an opened store: write-ahead logging, synchronous at 2, which is FULL,
    // and foreign keys, which SQLite leaves off by default for each new connection.
    EXPECT_EQ(second->Run([](TStoreSession& s) { return s.Query("PRAGMA journal_mode")[0][0].AsString(); }), "wal");
    EXPECT_EQ(second->Run([](TStoreSession& s) { return s.Query("PRAGMA synchronous")[0][0].AsInteger(); }), 2);
    EXPECT_EQ(second->Run([](TStoreSession& s) { return s.Query("PRAGMA foreign_keys")[0][0].AsInteger(); }), 1);
}

TEST(SQLiteStoreTest, AFileThatIsNoDatabaseCannotBeOpened) {
    const std::string path = testdb::NewSQLiteFile("garbage");
    // SQLite does not read a file when it is opened but on first use, so Open has to touch the
    // content to notice this, even with no modules to apply.
    WriteFile(path, std::string(4096, 'x'));
    TStoreConfig config;
    config.Database = path;
    EXPECT_THROW(TStore::Open(config, {}), EStoreError);
}

// The configuration of the server picks the database.
class StoreConfigTest : public TScratchTest {
protected:
    TStoreConfig FromIni(const std::string& dbe) {
        // The registry leads to the server folder and the folder holds the ini file, so both are
        // written before TSchedraIniS is created.
        SetRegistry(Key("Software\\KRV\\Schedra", Value("ServerPath", Path("srv/"))));
        WriteFile(Folder / "srv" / "SchedraS.ini", "[DBE Setting]\r\n" + dbe);
        TSchedraIniS ini;
        return TStoreConfig::FromServerIni(ini);
    }
};

TEST_F(StoreConfigTest, SettingsChooseTheKindAndTheDatabase) {
    TStoreConfig c = FromIni("MainDBType=sqlite\r\nMainDBName=data/suite.db\r\n");
    EXPECT_EQ(c.Kind, TStoreKind::SQLite);
    // A relative file name is taken from the server's folder, not from the current directory; the
    // absolute one below is kept as it is.
    EXPECT_EQ(c.Database, Path("srv/data/suite.db"));
    c = FromIni("MainDBType=SQLITE\r\nMainDBName=/var/lib/suite.db\r\n");
    EXPECT_EQ(c.Database, "/var/lib/suite.db");
    c = FromIni("MainDBType=POSTGRESQL\r\nMainServerName=db.example:6543\r\nMainDBName=suite\r\nMainUserName=kr\r\n");
    EXPECT_EQ(c.Kind, TStoreKind::PostgreSQL);
    // The server name is split at the colon into host and port.
    EXPECT_EQ(c.Host, "db.example");
    EXPECT_EQ(c.Port, 6543);
    EXPECT_EQ(c.Database, "suite");
    EXPECT_EQ(c.User, "kr");
    c = FromIni("MainDBType=POSTGRESQL\r\nMainServerName=localhost\r\nMainDBName=suite\r\n");
    EXPECT_EQ(c.Host, "localhost");
    // 0 stands for a port that was not given.
    EXPECT_EQ(c.Port, 0);
}

TEST_F(StoreConfigTest, OtherDatabaseTypesAndMissingNamesAreStartUpErrorsNamingTheSetting) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "MainDBType"}, // the default, MSSQL
        {"MainDBType=ORACLE\r\n", "MainDBType"},
        {"MainDBType=SQLITE\r\n", "MainDBName"},
        {"MainDBType=POSTGRESQL\r\nMainServerName=h\r\n", "MainDBName"},
        {"MainDBType=POSTGRESQL\r\nMainServerName=h:port\r\nMainDBName=x\r\n", "MainServerName"},
    };
    // Each entry pairs the settings with the name the message must contain. "h:port", for example,
    // has no number after the colon, so the message has to point to MainServerName.
    for (const auto& [dbe, setting] : cases) {
        try {
            FromIni(dbe);
            ADD_FAILURE() << dbe;
        } catch (const EStoreError& e) {
            EXPECT_EQ(e.Kind(), TStoreErrorKind::Config);
            EXPECT_NE(e.Message().find(setting), std::string::npos) << e.Message();
        }
    }
}

TEST(VariantTreeTest, TreesReadBackExactly) {
    // The bounds come in pairs of low and high, so this is 1..2 by -1..1, six elements. Filled row
    // by row with 0 to 5, element (2, 1) gets the 5 checked below.
    Variant grid = VarArrayCreate({1, 2, -1, 1}, varVariant);
    int k = 0;
    for (int i = 1; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j) grid.At({i, j}) = k++;
    // An array of plain integers with the low bound 5, so both the element type and the bound must
    // survive the trip.
    Variant ints = VarArrayCreate({5, 6}, varInteger);
    ints[5] = 7;
    // One value of each sort, among them a text with a zero byte inside, nested arrays and an
    // array from 3 to 2, which is empty. The length 6 is needed because the text would otherwise
    // end at the zero byte.
    Variant tree = VarArrayOf({Variant(), Variant::Null(), true, false, Variant(Byte(200)), Variant(SmallInt(-3)), -70000,
                               1.25, Variant::FromDate(45000.5), AnsiString("方案\0x", 6), WideString(u"寬\U0001F600"),
                               VarArrayOf({VarArrayOf({"deep"}), VarArrayCreate({3, 2}, varVariant)}), grid, ints});
    const Variant back = DecodeVariantTree(EncodeVariantTree(tree));
    // Comparing the encoded forms covers the entire tree at once; the checks after it look at
    // values and types that a fault shared by both directions could hide.
    EXPECT_EQ(EncodeVariantTree(back), EncodeVariantTree(tree));
    ASSERT_EQ(back.HighBound(), tree.HighBound());
    EXPECT_EQ(back[9].AsString(), AnsiString("方案\0x", 6));
    EXPECT_EQ(back[10].AsWideString(), u"寬\U0001F600");
    EXPECT_EQ(back[12].LowBound(2), -1);
    EXPECT_EQ(back[12].At({2, 1}).AsInteger(), 5);
    EXPECT_EQ(back[13].VarType(), varArray | varInteger);
    EXPECT_EQ(back[13][5].AsInteger(), 7);
    // The empty array keeps its bounds and is not turned into one from 0.
    EXPECT_EQ(back[11][1].HighBound(), 2);
    EXPECT_EQ(back[8].VarType(), varDate);
    EXPECT_EQ(back[5].VarType(), varSmallint);
}

// Every array a Variant can hold is stored so that it reads back, also one of many dimensions.
TEST(VariantTreeTest, ArraysOfManyDimensionsReadBack) {
    for (int dims : {9, 64}) {
        SCOPED_TRACE(dims);
        std::vector<int> bounds;
        // Each dimension runs from 0 to 0, so the array has a single element however many
        // dimensions there are.
        for (int d = 0; d < dims; ++d) bounds.insert(bounds.end(), {0, 0});
        Variant cube = VarArrayCreate(bounds, varVariant);
        // Reached by its flat position, which spares writing out 64 indexes.
        VarArrayElement(cube, 0) = "corner";
        const Variant back = DecodeVariantTree(EncodeVariantTree(cube));
        EXPECT_EQ(back.DimCount(), dims);
        EXPECT_EQ(VarArrayElement(back, 0).AsString(), "corner");
    }
}

TEST(VariantTreeTest, DamagedTextIsAnErrorNeverACrash) {
    const AnsiString good = EncodeVariantTree(VarArrayOf({"abc", VarArrayOf({1, 2})}));
    // Empty text, half a byte, letters that are no hex digits, a byte too many and a byte too few.
    std::vector<AnsiString> damaged = {"", "4", "zz", good + "00", good.substr(0, good.size() - 2),
                                       "41" "0c" "01" "00000000" "ffffff7f"}; // a huge array with no elements
    // A byte takes two digits, so this cuts the text after every third byte. The loop stops short
    // of the whole text, which is valid and would not raise.
    for (size_t cut = 0; cut + 2 < good.size(); cut += 6) damaged.push_back(good.substr(0, cut));
    for (const auto& text : damaged) EXPECT_THROW(DecodeVariantTree(text), EStoreError) << text;
}

} // namespace

namespace {

TEST_P(StoreTest, NarrowQueriesGiveTextsInTheAskedCodePage) {
    auto store = OpenNotes();
    store->Transaction([](TStoreSession& s) {
        s.Exec("INSERT INTO notes (id, body) VALUES (1, :b)", {WideString(u"方案")});
        s.Exec("INSERT INTO notes (id, body) VALUES (2, :b)", {WideString(u"plain")});
        s.Exec("INSERT INTO notes (id, body) VALUES (3, :b)", {WideString(u"\U0001F600")});
    });
    // 950 is the Big5 code page, a different one from the GB2312 of the narrow texts in this test
    // program.
    auto rows = store->Run([](TStoreSession& s) { return s.QueryNarrow("SELECT body, id FROM notes ORDER BY id", {}, 950); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].VarType(), varString);
    EXPECT_EQ(rows[0][0].AsString(), WideCharToMultiByte(950, u"方案"));
    EXPECT_EQ(rows[1][0].AsString(), "plain");
    // Big5 has no such character, so a single question mark takes its place and the row is still
    // delivered.
    EXPECT_EQ(rows[2][0].AsString(), "?");
    EXPECT_EQ(rows[2][1].AsInteger(), 3);
}


// A sink that keeps what it is handed, each cell as the Variant it stands for.
struct TKeptCells final : TStoreCellSink {
    // Cells arrive row after row in one flat list, so with four columns cell i belongs to row i /
    // 4 and column i % 4.
    std::vector<Variant> Cells;
    std::vector<char> Calls; // which call took each cell: n(ull), i(nteger), r(eal), t(ext), v(alue)
    void Null() override { Cells.push_back(Variant::Null()), Calls.push_back('n'); }
    void Integer(int value) override { Cells.push_back(value), Calls.push_back('i'); }
    void Real(double value) override { Cells.push_back(value), Calls.push_back('r'); }
    // Copied at once, because a string_view does not own the bytes it points to.
    void Text(std::string_view narrow) override { Cells.push_back(AnsiString(narrow)), Calls.push_back('t'); }
    void Value(const Variant& value) override { Cells.push_back(value), Calls.push_back('v'); }
};

TEST_P(StoreTest, CellsHandedToASinkAreTheNarrowQuerysValues) {
    auto store = OpenNotes();
    // PostgreSQL text cannot hold a zero byte, so that case is tried on SQLite alone.
    const bool sqlite = GetParam() == TKind::SQLite;
    store->Transaction([&](TStoreSession& s) {
        s.Exec("CREATE TABLE cells (id INTEGER, t TEXT, n BIGINT, r DOUBLE PRECISION)");
        // Numbers beyond 32 bits as literals: a Variant holds none.
        const struct {
            Variant Text;
            const char* Number;
            Variant Real;
        } rows[] = {
            {WideString(u"方案"), "7", 0.5},
            {WideString(u"plain"), "NULL", -2.0},
            {WideString(u"\U0001F600"), "5000000000", Variant::Null()},
            {sqlite ? WideString(std::u16string(u"a\0b", 3)) : WideString(u"ab"), "-2147483648", 1e300},
            {WideString(u""), "2147483647", 3.0},
            {Variant::Null(), "-5000000000", 0.0},
        };
        int id = 0;
        for (const auto& row : rows)
            s.Exec(AnsiString("INSERT INTO cells VALUES (:i, :t, ") + row.Number + ", :r)", {++id, row.Text, row.Real});
    });
    // Ids start at 1, so a bound of 0 selects all six rows and the 99 used near the end selects
    // none.
    const char* sql = "SELECT t, n, r, id FROM cells WHERE id > :low ORDER BY id";
    for (unsigned codePage : {936u, 950u}) {
        TKeptCells sink;
        int columns = 0;
        const auto rows = store->Run([&](TStoreSession& s) {
            // The sink and the ordinary query read the same table in the same call, and the second
            // serves as the expected result for the first.
            columns = s.QueryNarrowInto(sql, {0}, codePage, sink);
            return s.QueryNarrow(sql, {0}, codePage);
        });
        EXPECT_EQ(columns, 4);
        ASSERT_EQ(rows.size(), 6u);
        ASSERT_EQ(sink.Cells.size(), rows.size() * 4);
        for (std::size_t i = 0; i < sink.Cells.size(); ++i) {
            const Variant& want = rows[i / 4][i % 4];
            const Variant& got = sink.Cells[i];
            EXPECT_EQ(got.VarType(), want.VarType()) << "cell " << i << " in code page " << codePage;
            // The values are compared only when the types agree and are not Null; a wrong type has
            // been reported just above.
            if (got.VarType() == want.VarType() && !want.IsNull()) {
                EXPECT_TRUE(got == want) << "cell " << i << ": " << got.AsString() << " for " << want.AsString();
            }
        }
        // Cells 0, 8 and 12 are the texts of the first, third and fourth rows; 9 and 13 are the
        // numbers of the third and fourth.
        EXPECT_EQ(sink.Cells[0].AsString(), WideCharToMultiByte(codePage, u"方案"));
        EXPECT_EQ(sink.Cells[8].AsString(), "?");
        EXPECT_EQ(sink.Cells[12].AsString(), sqlite ? std::string("a\0b", 3) : std::string("ab"));
        // 5000000000 does not fit a 32-bit integer and comes back as a double, while -2147483648
        // just fits and stays an integer.
        EXPECT_EQ(sink.Cells[9].VarType(), varDouble) << "beyond 32 bits";
        EXPECT_EQ(sink.Cells[13].AsInteger(), INT32_MIN);
    }
    // Many rows, so that texts are converted in several groups; on SQLite also stored texts that
    // are no valid UTF-8 (whole, cut short, stray bytes), each of which must read as alone.
    store->Transaction([&](TStoreSession& s) {
        s.Exec("CREATE TABLE many (id INTEGER, t TEXT)");
        // Characters of one byte and of two, and some neither code page has.
        const Variant texts[] = {WideString(u"方案"), WideString(u"plain"), WideString(u"\U0001F600尾"),
                                 WideString(u"繁體字"), WideString(u""), WideString(u"é€ü한국ㄅ¥§"),
                                 WideString(u"\u00A0\u07FF\u0800\uFFFD\uFFFF")};
        // The seven texts take turns, so neighbouring rows differ in length and in how many
        // characters the code page lacks.
        for (int i = 0; i < 3000; ++i) s.Exec("INSERT INTO many VALUES (:i, :t)", {i, texts[i % 7]});
        if (sqlite)
            for (const char* hex : {"E696", "E69641", "C080", "EDA080", "80E696B9", "F0", "E696B9F4908080", "FF41"}) {
                // SQLite stores such bytes unchecked. With a good character once after and once
                // before them, the test shows whether damaged bytes swallow their neighbour.
                s.Exec(AnsiString("INSERT INTO many VALUES (-1, CAST(X'") + hex + "' AS TEXT) || '方')");
                s.Exec(AnsiString("INSERT INTO many VALUES (-2, '方' || CAST(X'") + hex + "' AS TEXT))");
            }
    });
    for (unsigned codePage : {936u, 950u}) {
        TKeptCells sink;
        // Ids -1 and -2 occur several times, so the text is a second sort key; without it the two
        // queries could return those rows in different orders.
        const char* all = "SELECT t, id FROM many ORDER BY id, t";
        const auto rows = store->Run([&](TStoreSession& s) {
            s.QueryNarrowInto(all, {}, codePage, sink);
            return s.QueryNarrow(all, {}, codePage);
        });
        ASSERT_EQ(sink.Cells.size(), rows.size() * 2);
        // Differences are counted rather than reported one by one, since there are more than 6000
        // cells.
        int differences = 0;
        for (std::size_t i = 0; i < sink.Cells.size(); ++i)
            if (sink.Cells[i].VarType() != rows[i / 2][i % 2].VarType() || !(sink.Cells[i] == rows[i / 2][i % 2]))
                ++differences;
        EXPECT_EQ(differences, 0) << "code page " << codePage;
    }

    // No rows: the columns still count.
    TKeptCells none;
    // The column count comes from the statement and not from the rows, so it is 4 even when the
    // sink receives nothing.
    EXPECT_EQ(store->Run([&](TStoreSession& s) { return s.QueryNarrowInto(sql, {99}, 936, none); }), 4);
    EXPECT_TRUE(none.Cells.empty());
    // A failing statement raises as a query does.
    EXPECT_THROW(store->Run([&](TStoreSession& s) { return s.QueryNarrowInto("SELECT nothing FROM nowhere", {}, 936, none); }),
                 EStoreError);
}

} // namespace

namespace {

TEST(PostgreSQLStoreTest, ALostConnectionFailsOneCallAndIsMadeAgain) {
    const TStoreConfig config = testdb::NewConfig(TKind::PostgreSQL, "lost");
    auto store = TStore::Open(config, {Module("notes", {CreateNotes})});
    store->Transaction([](TStoreSession& s) { s.Exec("INSERT INTO notes (id, body) VALUES (1, 'before')"); });
    // A second store on the same database, used to cut the first one's connection from outside.
    auto admin = TStore::Open(config, {});
    admin->Run([](TStoreSession& s) {
        // Ends the other connections to this database; pg_backend_pid keeps the admin's own out of
        // it.
        s.Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    });
    // The first call after the cut gets the error and is not silently repeated, so row 2 must be
    // absent at the end.
    EXPECT_THROW(store->Transaction([](TStoreSession& s) { s.Exec("INSERT INTO notes (id, body) VALUES (2, 'lost')"); }),
                 EStoreError);
    // The next call connects again without the store being reopened.
    store->Transaction([](TStoreSession& s) { s.Exec("INSERT INTO notes (id, body) VALUES (3, 'after')"); });
    auto rows = store->Run([](TStoreSession& s) { return s.Query("SELECT id FROM notes ORDER BY id"); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].AsInteger(), 3);
}

} // namespace

namespace {

// While one group commits, the callers that come meanwhile wait and go together in the next one.
TEST(GroupCommitTest, CallersThatArriveDuringACommitShareTheNextTransaction) {
    auto store = TStore::Open(testdb::SQLiteConfig("group"), {Module("notes", {CreateNotes})});
    constexpr int followers = 7;
    std::atomic<bool> leaderIn{false};
    std::thread leader([&] {
        store->GroupCommit([&](TStoreSession& s) -> Variant {
            // Set from inside the callback, so the followers are started only when the first
            // transaction is already running.
            leaderIn = true;
            // Hold the first transaction open until every follower is queued behind it.
            while (store->GroupWaiting() < followers) std::this_thread::yield();
            s.Exec("INSERT INTO notes (id, body) VALUES (0, 'leader')");
            return 0;
        });
    });
    while (!leaderIn) std::this_thread::yield();
    std::vector<std::thread> pool;
    for (int i = 1; i <= followers; ++i)
        pool.emplace_back([&, i] {
            store->GroupCommit([&](TStoreSession& s) -> Variant {
                s.Exec("INSERT INTO notes (id, body) VALUES (:id, 'follower')", {i});
                return i;
            });
        });
    // The leader can finish only once all seven followers are waiting, so they cannot slip into
    // its transaction or come too late for the next one.
    leader.join();
    for (auto& t : pool) t.join();
    // One transaction for the leader and one for the seven followers together; if each caller had
    // its own, this would be 8.
    EXPECT_EQ(store->GroupTransactions(), 2);
    EXPECT_EQ(store->Run([](TStoreSession& s) { return s.Query("SELECT COUNT(*) FROM notes")[0][0].AsInteger(); }), 8);
}

} // namespace
