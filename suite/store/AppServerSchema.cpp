// The application server's part of the suite database. Times are texts "YYYY-MM-DD hh:nn:ss.zzz"
// (they sort as they read); dates of the client's world stay "yyyymmdd".
#include "suite/store/Store.h"

namespace {

// Shared by both dialects except the generated keys.
#define KR_TABLES(SERIAL)                                                                                   \
    "CREATE TABLE condition_schemes ("                                                                      \
    " ncondition VARCHAR(200) NOT NULL,"                                                                    \
    " creator VARCHAR(60) NOT NULL,"                                                                        \
    " programme VARCHAR(60) NOT NULL,"                                                                      \
    " scondition TEXT NOT NULL DEFAULT '',"                                                                 \
    " vcondition TEXT NOT NULL DEFAULT '',"                                                                 \
    " create_date VARCHAR(8) NOT NULL DEFAULT '',"                                                          \
    " PRIMARY KEY (creator, programme, ncondition));"                                                       \
    "CREATE TABLE job_counters ("                                                                           \
    " day VARCHAR(8) NOT NULL PRIMARY KEY,"                                                                 \
    " last_no INTEGER NOT NULL);"                                                                           \
    "CREATE TABLE jobs ("                                                                                   \
    " job_no VARCHAR(40) NOT NULL PRIMARY KEY,"                                                             \
    " program_code VARCHAR(60) NOT NULL,"                                                                   \
    " company_id VARCHAR(60) NOT NULL DEFAULT '',"                                                          \
    " user_id VARCHAR(60) NOT NULL DEFAULT '',"                                                             \
    " db_name VARCHAR(60) NOT NULL DEFAULT '',"                                                             \
    " server_prog_id VARCHAR(100) NOT NULL DEFAULT '',"                                                     \
    " program_kind VARCHAR(10) NOT NULL DEFAULT '',"                                                        \
    " mode INTEGER NOT NULL,"                                                                               \
    " run_time VARCHAR(23) NOT NULL,"                                                                       \
    " submitted_at VARCHAR(23) NOT NULL,"                                                                   \
    " recipients TEXT NOT NULL DEFAULT '',"                                                                 \
    " gen_kinds INTEGER,"                                                                                   \
    " ext_name VARCHAR(100),"                                                                               \
    " periodic INTEGER NOT NULL DEFAULT 0,"                                                                 \
    " cycle_time VARCHAR(5),"                                                                               \
    " cycle_kind INTEGER,"                                                                                  \
    " cycle_params VARCHAR(100),"                                                                           \
    " range_start VARCHAR(8),"                                                                              \
    " range_kind INTEGER,"                                                                                  \
    " range_count INTEGER,"                                                                                 \
    " range_end VARCHAR(8),"                                                                                \
    " date_rules TEXT NOT NULL DEFAULT '',"                                                                 \
    " description TEXT NOT NULL,"                                                                           \
    " computer_name VARCHAR(100) NOT NULL DEFAULT '',"                                                      \
    " client_run INTEGER NOT NULL DEFAULT 0,"                                                               \
    " status VARCHAR(20) NOT NULL DEFAULT 'waiting',"                                                       \
    " next_run VARCHAR(23),"                                                                                \
    " runs_done INTEGER NOT NULL DEFAULT 0);"                                                               \
    "CREATE INDEX jobs_due ON jobs (status, next_run);"                                                     \
    "CREATE TABLE runs ("                                                                                   \
    " job_no VARCHAR(40) NOT NULL REFERENCES jobs (job_no) ON DELETE CASCADE,"                              \
    " run_no VARCHAR(40) NOT NULL,"                                                                         \
    " status VARCHAR(20) NOT NULL DEFAULT 'running',"                                                       \
    " started_at VARCHAR(23),"                                                                              \
    " ended_at VARCHAR(23),"                                                                                \
    " outputs TEXT NOT NULL DEFAULT '',"                                                                    \
    " log TEXT NOT NULL DEFAULT '',"                                                                        \
    " log_time VARCHAR(23),"                                                                                \
    " runner VARCHAR(200) NOT NULL DEFAULT '',"                                                             \
    " PRIMARY KEY (job_no, run_no));"                                                                       \
    "CREATE TABLE notices ("                                                                                \
    " id " SERIAL ","                                                                                       \
    " job_no VARCHAR(40) NOT NULL REFERENCES jobs (job_no) ON DELETE CASCADE,"                              \
    " run_no VARCHAR(40) NOT NULL DEFAULT '',"                                                              \
    " recipient_id VARCHAR(60) NOT NULL,"                                                                   \
    " recipient_name VARCHAR(200) NOT NULL DEFAULT '',"                                                     \
    " recipient_type VARCHAR(10) NOT NULL DEFAULT '',"                                                      \
    " msg_flags VARCHAR(10) NOT NULL DEFAULT '',"                                                           \
    " text TEXT NOT NULL DEFAULT '',"                                                                       \
    " created_at VARCHAR(23) NOT NULL,"                                                                     \
    " delivered_at VARCHAR(23));"                                                                           \
    "CREATE TABLE runner_lease ("                                                                           \
    " name VARCHAR(40) NOT NULL PRIMARY KEY,"                                                               \
    " holder VARCHAR(200) NOT NULL,"                                                                        \
    " expires_at VARCHAR(23) NOT NULL);"                                                                    \
    "CREATE TABLE user_rights ("                                                                            \
    " user_id VARCHAR(60) NOT NULL,"                                                                        \
    " program_code VARCHAR(60) NOT NULL DEFAULT '',"                                                        \
    " rights VARCHAR(60) NOT NULL,"                                                                         \
    " limit_header TEXT NOT NULL DEFAULT '',"                                                               \
    " limits TEXT NOT NULL DEFAULT '',"                                                                     \
    " PRIMARY KEY (user_id, program_code));"

// The module has one step, with the same tables in two texts: SQLite's first, PostgreSQL's second,
// differing in the key type of notices.id. ApplySchema stores the number of steps as the version,
// so a database holding version 1 does not run this step again. A change to the tables therefore
// needs a further step at the end of the list; an edit to this text would reach new databases
// only. In the text, jobs must come before runs and notices, whose foreign keys refer to it.
const TSchemaModule module{
    "appserver",
    {
        {KR_TABLES("INTEGER PRIMARY KEY AUTOINCREMENT"), KR_TABLES("BIGSERIAL PRIMARY KEY")},
    },
    {},
};

} // namespace

// RegisteredSchemaModules puts this module at the head of its list, so its tables exist before the
// steps of other modules run. It also skips a registered module of the same name, so this one
// cannot be replaced through the registry.
const TSchemaModule& AppServerSchemaModule() {
    return module;
}
