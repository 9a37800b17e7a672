#include "suite/manager/SqlCheck.h"

#include <cctype>
#include <vector>

namespace {

struct TToken {
    enum TKind { Word, QuotedName, Text, Number, Symbol } Kind;
    std::string Value; // words and names in upper case
};

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Splits sql into tokens; false (with why) for what this check does not read: dollar quotes,
// escape strings, unterminated quotes or comments.
bool Tokenize(const std::string& sql, std::vector<TToken>& tokens, std::string& why) {
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (sql.compare(i, 2, "--") == 0) {
            while (i < n && sql[i] != '\n') ++i;
        } else if (sql.compare(i, 2, "/*") == 0) {
            const size_t end = sql.find("*/", i + 2);
            if (end == std::string::npos) return why = "an unterminated comment", false;
            i = end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            std::string value;
            ++i;
            while (true) {
                if (i >= n) return why = "an unterminated quote", false;
                if (sql[i] == close) {
                    if (close != ']' && i + 1 < n && sql[i + 1] == close) {
                        value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += sql[i++];
            }
            tokens.push_back({c == '\'' ? TToken::Text : TToken::QuotedName, c == '\'' ? value : Upper(value)});
        } else if (std::isalpha(c) || c == '_' || c >= 0x80) {
            size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' ||
                             static_cast<unsigned char>(sql[i]) >= 0x80))
                ++i;
            if (i < n && (sql[i] == '\'' || sql[i] == '$'))
                return why = "prefixed strings and dollar quotes are not accepted", false;
            tokens.push_back({TToken::Word, Upper(sql.substr(start, i - start))});
        } else if (std::isdigit(c)) {
            size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) ++i;
            tokens.push_back({TToken::Number, sql.substr(start, i - start)});
        } else if (c == '$') {
            return why = "dollar quotes and numbered parameters are not accepted", false;
        } else {
            tokens.push_back({TToken::Symbol, std::string(1, static_cast<char>(c))});
            ++i;
        }
    }
    return true;
}

// Words that may stand before "(" without being a function call.
const std::set<std::string>& ParenWords() {
    static const std::set<std::string> words{"SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "EXISTS", "ON",
                                             "AS", "JOIN", "USING", "VALUES", "WHEN", "THEN", "ELSE", "OVER",
                                             "FILTER", "ANY", "ALL", "SOME", "BY", "HAVING", "UNION", "EXCEPT",
                                             "INTERSECT", "IS", "LIKE", "BETWEEN", "CASE", "WITH", "RECURSIVE",
                                             "DISTINCT", "CAST", "ROW", "LIMIT", "OFFSET", "END"};
    return words;
}

const std::set<std::string>& WritingWords() {
    static const std::set<std::string> words{
        "INSERT", "UPDATE", "DELETE", "MERGE",  "UPSERT",  "CREATE",  "DROP",    "ALTER",
        "ATTACH", "DETACH", "PRAGMA", "INTO",   "COPY",    "GRANT",        "REVOKE",  "TRUNCATE", "VACUUM",
        "REINDEX", "ANALYZE", "LOCK", "SET",    "RESET",   "CALL",         "DO",      "EXECUTE",  "PREPARE",
        "LISTEN", "NOTIFY", "LOAD",   "BEGIN",  "COMMIT",  "ROLLBACK",     "SAVEPOINT", "RELEASE", "RETURNING",
        "CONFLICT", "NOTHING", "TABLE" /* TABLE name reads a table outside any FROM list */};
    return words;
}

// Words that end a FROM clause at its own depth.
const std::set<std::string>& FromClauseEnds() {
    static const std::set<std::string> words{"WHERE", "GROUP", "HAVING", "WINDOW", "ORDER", "LIMIT", "OFFSET",
                                             "FETCH", "FOR", "UNION", "EXCEPT", "INTERSECT"};
    return words;
}

bool IsName(const TToken& t) {
    return t.Kind == TToken::Word || t.Kind == TToken::QuotedName;
}

bool IsSymbol(const TToken& t, const char* symbol) {
    return t.Kind == TToken::Symbol && t.Value == symbol;
}

// The index after the ")" that closes the "(" at open; the end when it is never closed.
size_t AfterParentheses(const std::vector<TToken>& tokens, size_t open) {
    int depth = 0;
    for (size_t k = open; k < tokens.size(); ++k) {
        if (IsSymbol(tokens[k], "(")) ++depth;
        if (IsSymbol(tokens[k], ")") && --depth == 0) return k + 1;
    }
    return tokens.size();
}

// The WITH whose list holds the name at index at: found backwards over whole parentheses; the
// end when there is none.
size_t WithOf(const std::vector<TToken>& tokens, size_t at) {
    int depth = 0;
    for (size_t k = at; k-- > 0;) {
        if (IsSymbol(tokens[k], ")")) ++depth;
        if (IsSymbol(tokens[k], "(") && depth-- == 0) break;
        if (depth == 0 && tokens[k].Kind == TToken::Word && tokens[k].Value == "WITH") return k;
    }
    return tokens.size();
}

// The index of the ")" that closes the parentheses around index at; the end at the top level.
size_t ScopeEnd(const std::vector<TToken>& tokens, size_t at) {
    int depth = 0;
    for (size_t k = at; k < tokens.size(); ++k) {
        if (IsSymbol(tokens[k], "(")) ++depth;
        if (IsSymbol(tokens[k], ")") && depth-- == 0) return k;
    }
    return tokens.size();
}

} // namespace

const std::set<std::string>& PlainSqlFunctions() {
    static const std::set<std::string> names{
        "ABS", "AVG", "CHAR", "CHR", "COALESCE", "COUNT", "DATE", "DATETIME", "GROUP_CONCAT", "IFNULL", "IIF",
        "INSTR", "LENGTH", "LIKE", "LOWER", "LTRIM", "MAX", "MIN", "NULLIF", "REPLACE", "ROUND", "RTRIM",
        "STRFTIME", "SUBSTR", "SUBSTRING", "SUM", "TIME", "TOTAL", "TRIM", "UPPER", "GLOB", "CONCAT", "POSITION",
        "STRING_AGG", "LEFT", "RIGHT", "LPAD", "RPAD"};
    return names;
}

std::string CheckReadOnlySelect(const std::string& sql, const std::set<std::string>& tables,
                                const std::set<std::string>& functions) {
    std::vector<TToken> tokens;
    std::string why;
    if (!Tokenize(sql, tokens, why)) return why;
    while (!tokens.empty() && tokens.back().Kind == TToken::Symbol && tokens.back().Value == ";") tokens.pop_back();
    if (tokens.empty()) return "the statement is empty";
    if (tokens[0].Kind != TToken::Word || (tokens[0].Value != "SELECT" && tokens[0].Value != "WITH"))
        return "only a SELECT may be given";
    if (tokens.size() < 2) return "the statement is incomplete";

    // The statement's own WITH names: "name AS (" or "name (columns) AS (". A name stands for its
    // own rows from the end of its definition (from the name on with RECURSIVE) to the end of the
    // parentheses its WITH stands in; anywhere else it is a table like any other.
    struct TOwnName {
        std::string Name;
        size_t Site, From, To;
    };
    std::vector<TOwnName> own;
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (!IsName(tokens[i])) continue;
        size_t next = i + 1;
        if (IsSymbol(tokens[next], "(")) next = AfterParentheses(tokens, next);
        if (!(next + 1 < tokens.size() && tokens[next].Kind == TToken::Word && tokens[next].Value == "AS" &&
              IsSymbol(tokens[next + 1], "(")))
            continue;
        const size_t with = WithOf(tokens, i);
        if (with == tokens.size()) continue;
        const bool recursive = with + 1 < tokens.size() && tokens[with + 1].Kind == TToken::Word &&
                               tokens[with + 1].Value == "RECURSIVE";
        own.push_back({tokens[i].Value, i, recursive ? i : AfterParentheses(tokens, next + 1),
                       ScopeEnd(tokens, with)});
    }
    auto isOwn = [&own](const std::string& name, size_t at) {
        for (const TOwnName& o : own)
            if (o.Name == name && (at == o.Site || (at >= o.From && at < o.To))) return true;
        return false;
    };

    for (size_t i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        if (t.Kind == TToken::Symbol && t.Value == ";") return "only one statement may be given";
        if (t.Kind == TToken::Symbol && t.Value == "?") return "parameters are not accepted";
        if (!IsName(t)) continue;
        if (t.Kind == TToken::Word && WritingWords().count(t.Value)) return "the word " + t.Value + " is not allowed";
        if (t.Value.rfind("PG_", 0) == 0 || t.Value.rfind("SQLITE_", 0) == 0 || t.Value == "INFORMATION_SCHEMA")
            return "the system name " + t.Value + " may not be used";
        const bool call = i + 1 < tokens.size() && tokens[i + 1].Value == "(" && tokens[i + 1].Kind == TToken::Symbol;
        if (call && t.Kind == TToken::Word && !ParenWords().count(t.Value) && !isOwn(t.Value, i) &&
            !functions.count(t.Value))
            return "the function " + t.Value + " may not be called";
        if (t.Kind != TToken::Word || (t.Value != "FROM" && t.Value != "JOIN")) continue;
        // The FROM clause up to its end at this depth: an item (a table, a sub-query or a call)
        // starts after FROM, after every comma and after every JOIN; what lies between items
        // (aliases, ON conditions, sub-queries) is checked where it stands.
        bool itemStarts = true;
        for (size_t j = i + 1; j < tokens.size();) {
            const TToken& u = tokens[j];
            if (IsSymbol(u, ")") || IsSymbol(u, ";") ||
                (u.Kind == TToken::Word && FromClauseEnds().count(u.Value)))
                break;
            if (!itemStarts) {
                if (IsSymbol(u, ",") || (u.Kind == TToken::Word && u.Value == "JOIN")) itemStarts = true;
                j = IsSymbol(u, "(") ? AfterParentheses(tokens, j) : j + 1;
                continue;
            }
            itemStarts = false;
            if (IsSymbol(u, "(")) {
                const bool subQuery = j + 1 < tokens.size() && tokens[j + 1].Kind == TToken::Word &&
                                      (tokens[j + 1].Value == "SELECT" || tokens[j + 1].Value == "WITH" ||
                                       tokens[j + 1].Value == "VALUES");
                if (!subQuery) return "tables in parentheses are not accepted after " + t.Value;
                j = AfterParentheses(tokens, j);
                continue;
            }
            if (!IsName(u)) return "a table name is expected after " + t.Value;
            if (j + 1 < tokens.size() && tokens[j + 1].Value == ".") return "qualified table names are not accepted";
            if (j + 1 < tokens.size() && IsSymbol(tokens[j + 1], "(")) {
                j = AfterParentheses(tokens, j + 1); // a function, checked above
                continue;
            }
            if (!tables.count(u.Value) && !isOwn(u.Value, j)) return "the table " + u.Value + " may not be read";
            ++j;
        }
    }
    return "";
}
