#include "suite/data/SuiteModule.h"

#include <string>

#include "platform/win/CodePage.h"
#include "suite/data/SuiteData.h"
#include "suite/store/Store.h"

namespace {

// 796 may look everything up; 801 may not open lookups of MERX52 and sees four document types
// there; 802 has no multiple choice. newline() is the dialect's character 10.
std::string DemoRights(const char* newline) {
    const std::string lf = std::string(" || ") + newline + " || ";
    return "INSERT INTO user_rights (user_id, program_code, rights, limit_header, limits) VALUES "
           "('796', '', 'YYYYYYYY', '', ''), "
           "('801', 'MERX52', 'YYYYYYNN', 'CMSMQ', '9010'" + lf + "'9020'" + lf + "'E510'" + lf + "'E520'), "
           "('802', '', 'YYYYYYYN', '', '')";
}

// The store reads statements as the program's own texts, GB2312 bytes; the SQL files are UTF-8
// and hold only characters GB2312 has (the module's test reads them back).
std::string Gb(const std::string& utf8) {
    return Utf8ToAnsi(utf8, 936);
}

} // namespace

const TSchemaModule& SuiteDataSchemaModule() {
    static const std::string schema = Gb(std::string(SuiteSuiteSql()) + "\n" + SuiteCatalogueSql());
    static const std::string demoSqlite = Gb(std::string(SuiteDemoSql()) + "\n" + DemoRights("char(10)") + ";\n");
    static const std::string demoPostgres = Gb(std::string(SuiteDemoSql()) + "\n" + DemoRights("chr(10)") + ";\n");
    static const TSchemaModule module{
        "data",
        {{schema.c_str(), schema.c_str()}},
        {{demoSqlite.c_str(), demoPostgres.c_str()}},
    };
    return module;
}
