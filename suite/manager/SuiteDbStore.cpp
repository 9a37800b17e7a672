// The suite database through suite/store, for PostgreSQL: statements from outside run in a
// read-only transaction with a time limit, after the lexical check.
#include <algorithm>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "suite/manager/SqlCheck.h"
#include "suite/manager/SuiteDb.h"
#include "suite/store/Store.h"

namespace {

// "?" and "?N" outside quotes as the store's place-holders, one for each occurrence (the store
// binds by position); order receives the parameter index each one takes.
std::string StorePlaceholders(const std::string& sql, std::vector<size_t>& order) {
    // Two statements show the mapping. "A = ? AND B = ?" becomes "A = :p1 AND B = :p2" with order
    // {0, 1}. "?1 = '' OR C = ?1" becomes ":p1 = '' OR C = :p2" with order {0, 0}, so the one
    // parameter is bound twice.
    std::string out;
    size_t next = 0;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            // A doubled quote inside a text closes it and opens it again at once, so 'it''s ?'
            // keeps its question mark.
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            size_t end = i + 1;
            while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end]))) ++end;
            // Numbers in the statement start at 1, indexes at 0. A numbered place-holder does not
            // advance next.
            const size_t number = end > i + 1 ? std::stoul(sql.substr(i + 1, end - i - 1)) - 1 : next++;
            order.push_back(number);
            out += ":p" + std::to_string(order.size());
            i = end - 1;
        } else
            out += c;
    }
    return out;
}

// Null and empty keep the default Kind Null with an empty text. Types without a case of their own
// come out as Text.
TSuiteValue FromStore(const Variant& v) {
    TSuiteValue value;
    switch (v.VarType()) {
    case varNull:
    case varEmpty:
        break;
    case varInteger:
    case varSmallint:
    case varByte:
    case varBoolean:
        value.Kind = TSuiteValue::Integer;
        value.IntValue = v.AsInteger();
        value.TextValue = std::to_string(value.IntValue);
        break;
    case varDouble:
        value.Kind = TSuiteValue::Real;
        value.RealValue = v.AsDouble();
        value.TextValue = std::string(FloatToStr(value.RealValue));
        break;
    default:
        value.Kind = TSuiteValue::Text;
        value.TextValue = WideCharToMultiByte(CP_UTF8, v.AsWideString());
    }
    return value;
}

class TStoreDb : public TSuiteDb {
public:
    explicit TStoreDb(const TStoreConfig& config) {
        try {
            // No modules: the manager reads what others created and changes nothing.
            FStore = TStore::Open(config, {});
        } catch (const EStoreError& e) {
            throw ESuiteDbError("Cannot open the suite database: " + e.Message());
        }
    }

    TSuiteRows Select(const std::string& sql, const std::vector<std::string>& params) override {
        std::vector<size_t> order;
        const std::string statement = StorePlaceholders(sql, order);
        TStoreParams values;
        // One value for each place-holder, in the order they occur. An index past the end of
        // params binds an empty text, and surplus params are ignored.
        for (size_t index : order)
            values.push_back(index < params.size() ? MultiByteToWideChar(CP_UTF8, params[index]) : WideString());
        try {
            return FStore->Run([&](TStoreSession& s) { return Read(s, statement, values, SIZE_MAX); });
        } catch (const EStoreError& e) {
            throw ESuiteDbError("Suite database: " + e.Message());
        }
    }

    TSuiteRows SelectRestricted(const std::string& sql, const std::set<std::string>& allowed,
                                size_t maxRows) override {
        if (const std::string why = CheckReadOnlySelect(sql, allowed, PlainSqlFunctions()); !why.empty())
            throw ESuiteDbError("Statement refused: " + why);
        try {
            return FStore->Run([&](TStoreSession& s) {
                s.Exec("BEGIN TRANSACTION READ ONLY");
                // Covers the failing way out, so that an error in the statement does not leave the
                // session inside an open transaction.
                TScopeFail rollBack([&] { s.Exec("ROLLBACK"); });
                // The limit is in milliseconds, thus 10 seconds. SET LOCAL works inside a
                // transaction and lapses with it, so it must follow BEGIN and does not touch later
                // work on the session.
                s.Exec("SET LOCAL statement_timeout = 10000");
                TSuiteRows rows = Read(s, sql, {}, maxRows);
                // The guard above acts on failure alone, so success needs its own end of the
                // transaction. Nothing was written, hence there is nothing to commit.
                s.Exec("ROLLBACK");
                return rows;
            });
        } catch (const EStoreError& e) {
            throw ESuiteDbError("Statement refused: " + e.Message());
        }
    }

private:
    static TSuiteRows Read(TStoreSession& s, const std::string& sql, const TStoreParams& params, size_t maxRows) {
        TSuiteRows rows;
        // The store reads statements as GB2312 text.
        const std::vector<TStoreRow> found = s.Query(Utf8ToAnsi(sql, 936), params);
        for (const AnsiString& column : s.Columns())
            rows.Columns.push_back(column);
        for (const TStoreRow& row : found) {
            // Query has already returned the whole result, so maxRows bounds what is handed on and
            // not the work done; for statements from outside the time limit does that.
            if (rows.Rows.size() >= maxRows) break;
            std::vector<TSuiteValue> values;
            for (const Variant& v : row)
                values.push_back(FromStore(v));
            rows.Rows.push_back(std::move(values));
        }
        return rows;
    }

    std::unique_ptr<TStore> FStore;
};

} // namespace

std::unique_ptr<TSuiteDb> TSuiteDb::OpenStore(const TStoreConfig& config) {
    return std::make_unique<TStoreDb>(config);
}
