/*
 * Cuts an SQL text into statements line by line, without parsing SQL: a semicolon ends a statement
 * only as the last character of a trimmed line, so two statements on one line stay together.
 */
#include "suite/data/SuiteData.h"

#include <sstream>

std::vector<std::string> SplitSqlStatements(const char* text) {
    std::vector<std::string> statements;
    std::istringstream lines(text ? text : "");
    std::string line;
    std::string current;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
        const size_t last = line.find_last_not_of(" \t\r");
        line = line.substr(0, last + 1);
        if (line.back() == ';') {
            current += line.substr(0, line.size() - 1);
            statements.push_back(current);
            current.clear();
        } else
            current += line + "\n";
    }
    // A last statement without its semicolon still counts; an empty rest does not.
    if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
    return statements;
}
