// The PostgreSQL password of SchedraS.ini: decoded, and handed to the server as one value, so a
// password holding quotes, backslashes or connection settings can never change which database is
// opened.
#include <gtest/gtest.h>

#include "runtime/SchedraIni.h"
#include "runtime/SqlPassword.h"
#include "suite/store/Store.h"
#include "tests/ScratchTest.h"
#include "tests/suite/store/TestDatabases.h"

namespace {

class PasswordTest : public TScratchTest {
protected:
    TStoreConfig FromIni(const TStoreConfig& db, const std::string& password) {
        SetRegistry(Key("Software\\KRV\\Schedra", Value("ServerPath", Path("srv/"))));
        WriteFile(Folder / "srv" / "SchedraS.ini",
                  "[DBE Setting]\r\nMainDBType=POSTGRESQL\r\nMainServerName=" + db.Host + ":" + std::to_string(db.Port) +
                      "\r\nMainDBName=" + db.Database + "\r\nMainUserName=" + db.User + "\r\nXXXXXX=" +
                      EncodeSQLSa(password) + "\r\n");
        TSchedraIniS ini;
        return TStoreConfig::FromServerIni(ini);
    }
    static bool HasTable(const TStoreConfig& db, const char* table) {
        return TStore::Open(db, {})->Run([&](TStoreSession& s) {
            return !s.Query("SELECT 1 FROM information_schema.tables WHERE table_name = :t", {Variant(table)}).empty();
        });
    }
};

TEST_F(PasswordTest, APasswordIsDecodedAndNeverReadAsMoreConnectionSettings) {
    const TStoreConfig db = testdb::TPostgresServer::Get().NewDatabase("password");
    TStoreConfig postgres = db;
    postgres.Database = "postgres";
    // The test server trusts every local login: a password that reached the server whole is
    // ignored, one that was split into settings would open the database "postgres" instead.
    const char* const passwords[] = {
        "s3cret",
        "x' dbname='postgres",
        "x\\' dbname=postgres",
        "a b dbname=postgres",
        "two words",
        " leading and trailing ",
        "\xC3\xA9t\xC3\xA9''\\\\",
    };
    int n = 0;
    for (const char* password : passwords) {
        SCOPED_TRACE(password);
        const TStoreConfig c = FromIni(db, password);
        EXPECT_EQ(c.Password, password);
        EXPECT_EQ(c.Database, db.Database);
        const std::string table = "marker" + std::to_string(++n);
        try {
            TStore::Open(c, {})->Run([&](TStoreSession& s) { s.Exec("CREATE TABLE " + table + " (x INTEGER)"); });
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message();
            continue;
        }
        EXPECT_TRUE(HasTable(db, table.c_str()));
        EXPECT_FALSE(HasTable(postgres, table.c_str()));
    }
}

} // namespace
