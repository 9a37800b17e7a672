/*
 * Holds the fixed SQL statements for record checks and lookup lists, and finds one by table and
 * key. The column order of each statement is part of its contract: callers address elements by
 * position, and the numbers after the SQL point into the same row. Adding or moving a column
 * therefore means adjusting those numbers or the captions with it.
 */
#include "suite/manager/SuiteTables.h"

#include <strings.h>

const std::vector<TCheckDef>& AllChecks() {
    // The three numbers are CodeElement, ProductElement and Answered. For CMSMT, 12, -1, 12 means
    // that elements 0 to 11 are answered, while element 12, the code MT001, is fetched just for
    // the data limit. Its LEFT JOINs keep the row when a footer or sign-off is missing, and
    // COALESCE turns those gaps into empty texts.
    static const std::vector<TCheckDef> checks{
        // 0 name, 1 kind, 2 system, 3 version, 4 log flag, 5 code, 6 direct query refused, 7 English name
        {"ADMMB", "01", 1,
         "SELECT MB002, MB003, MB007, MB009, MB004, MB001, MB006, MB005, MB008 FROM ADMMB WHERE UPPER(MB001) = UPPER(?)",
         5, 8, 8},
        // 0 code, 1 name, 2 kind, 3 direct query refused
        {"ADMMB", "11", 1,
         "SELECT MB001, MB002, MB003, MB006, MB008 FROM ADMMB WHERE UPPER(MB001) = UPPER(?)", 0, 4, 4},
        // 0 footer code, 1 may change, 2 name, 3-5 lines; 6 sign-off code, 7 may change, 8 name, 9-11 lines
        {"CMSMT", "01", 1,
         "SELECT T.MT002, T.MT003, COALESCE(F.MS003, ''), COALESCE(F.MS004, ''), COALESCE(F.MS005, ''), "
         "COALESCE(F.MS006, ''), T.MT004, T.MT005, COALESCE(S.MS003, ''), COALESCE(S.MS004, ''), "
         "COALESCE(S.MS005, ''), COALESCE(S.MS006, ''), T.MT001 FROM CMSMT T "
         "LEFT JOIN CMSMS F ON F.MS001 = '1' AND F.MS002 = T.MT002 "
         "LEFT JOIN CMSMS S ON S.MS001 = '2' AND S.MS002 = T.MT004 WHERE UPPER(T.MT001) = UPPER(?)",
         12, -1, 12},
        // 0 code, 1-3 lines, 4 name, 5 kind
        {"CMSMS", "01", 2,
         "SELECT MS002, MS004, MS005, MS006, MS003, MS001 FROM CMSMS WHERE MS001 = ? AND MS002 = ?", 0, -1, 6},
        // 0 site, 1 key, 2 description
        {"CMSMA", "02", 1, "SELECT MA002, MA001, MA003 FROM CMSMA WHERE MA001 = ?", 1, -1, 3},
        // 0 code, 1 name, 2 kind, 3 short name
        {"CMSMQ", "01", 1, "SELECT MQ001, MQ002, MQ003, MQ004 FROM CMSMQ WHERE MQ001 = ?", 0, -1, 4},
        // 0 number, 1 name, 2 mobile, 3 e-mail, 4 department
        {"KRVMA", "01", 1, "SELECT MA001, MA002, MA003, MA004, MA005 FROM KRVMA WHERE MA001 = ?", 0, -1, 5},
        // the application server's condition schemes: 0 name, 1 user, 2 program, 3 date
        {"GENES", "01", 3,
         "SELECT ncondition, creator, programme, create_date FROM condition_schemes WHERE ncondition = ? "
         "AND creator = ? AND UPPER(programme) = UPPER(?)",
         -1, -1, 4},
    };
    return checks;
}

const std::vector<TLookupDef>& AllLookups() {
    // Each list needs as many captions as its statement has columns, in the same order. In CMSMQ
    // an empty ?1 switches the filter off and lists every kind.
    static const std::vector<TLookupDef> lookups{
        {"CMSMQ", "10", "单据性质信息查询", 1,
         "SELECT MQ001, MQ002, MQ003, MQ004 FROM CMSMQ WHERE (?1 = '' OR MQ003 = ?1) ORDER BY MQ001",
         {{"单别", 60}, {"单据名称", 140}, {"性质", 50}, {"简称", 80}}},
        {"CMSMS", "01", "页尾及签核信息查询", 1,
         "SELECT MS002, MS003, MS004, MS005, MS006 FROM CMSMS WHERE MS001 = ? ORDER BY MS002",
         {{"代号", 50}, {"名称", 90}, {"第一行", 140}, {"第二行", 140}, {"第三行", 100}}},
        {"KRVMA", "04", "用户信息查询", 0,
         "SELECT MA001, MA002, MA003, MA004, MA005 FROM KRVMA ORDER BY MA001",
         {{"用户编号", 70}, {"姓名", 80}, {"手机", 100}, {"电子邮件", 150}, {"部门", 70}}},
    };
    return lookups;
}

// Both parts must match, since ADMMB stands in the table under "01" and "11". The pointer leads
// into a static list and stays valid while the program runs.
const TCheckDef* FindCheck(const std::string& table, const std::string& key) {
    for (const TCheckDef& check : AllChecks())
        if (strcasecmp(check.Table, table.c_str()) == 0 && strcasecmp(check.Key, key.c_str()) == 0) return &check;
    return nullptr;
}

const TLookupDef* FindLookup(const std::string& table, const std::string& key) {
    for (const TLookupDef& lookup : AllLookups())
        if (strcasecmp(lookup.Table, table.c_str()) == 0 && strcasecmp(lookup.Key, key.c_str()) == 0) return &lookup;
    return nullptr;
}
