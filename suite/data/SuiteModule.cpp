#include "suite/data/SuiteModule.h"

#include <string>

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

} // namespace

const TSchemaModule& SuiteDataSchemaModule() {
    static const std::string schema = std::string(SuiteSuiteSql()) + "\n" + SuiteCatalogueSql();
    static const std::string demoSqlite = std::string(SuiteDemoSql()) + "\n" + DemoRights("char(10)") + ";\n";
    static const std::string demoPostgres = std::string(SuiteDemoSql()) + "\n" + DemoRights("chr(10)") + ";\n";
    static const TSchemaModule module{
        "data",
        {{schema.c_str(), schema.c_str()}},
        {{demoSqlite.c_str(), demoPostgres.c_str()}},
    };
    return module;
}
