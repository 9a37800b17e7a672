#pragma once
// The suite's own tables as a module of the suite database (suite/store): step 1 the schema and
// the message catalogue; its demo rows those of Demo.sql and the demo users' rights (the
// application server's user_rights table).
struct TSchemaModule;

const TSchemaModule& SuiteDataSchemaModule();
