/*
 * Cuts, counts and replaces parts of texts, names dialog buttons and joins a counted array into
 * one marked text. GetField, FieldCount and SplitFirst treat an empty separator alike, as one that
 * is never found, so the whole text is one field. The routines share no changing state; SplitFirst
 * alone alters its argument.
 */
#include "runtime/Common.h"

AnsiString GetField(const AnsiString& text, const AnsiString& separator, int n) {
    if (n < 1) return "";
    size_t start = 0;
    for (int field = 1; field < n; ++field) {
        const size_t at = separator.empty() ? AnsiString::npos : text.find(separator, start);
        if (at == AnsiString::npos) return "";
        start = at + separator.size();
    }
    // For field 2 of a,b,c start is 2 and the next comma is at 3, so one character, b, is
    // returned.
    const size_t end = separator.empty() ? AnsiString::npos : text.find(separator, start);
    return text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
}

int FieldCount(const AnsiString& text, const AnsiString& separator) {
    if (text.empty()) return 0;
    int count = 1;
    if (separator.empty()) return count;
    // The search resumes after a whole separator, so overlapping matches count once: aa in aaa
    // gives 2 fields.
    for (size_t at = text.find(separator); at != AnsiString::npos;
         at = text.find(separator, at + separator.size()))
        ++count;
    return count;
}

AnsiString SplitFirst(AnsiString& text, const AnsiString& separator) {
    const size_t at = separator.empty() ? AnsiString::npos : text.find(separator);
    AnsiString head;
    if (at == AnsiString::npos) {
        // Swapping leaves text empty, so a repeated call then returns empty text.
        head.swap(text);
    } else {
        head = text.substr(0, at);
        text.erase(0, at + separator.size());
    }
    return head;
}

AnsiString ReplaceAll(const AnsiString& text, const AnsiString& oldText, const AnsiString& newText,
                      bool trim) {
    if (SameText(oldText, newText)) return text;
    AnsiString result = text;
    if (!oldText.empty()) {
        // Searching again from the start ends only when every replacement shortens the text: a new
        // text as long as the old one can bring it back (inside itself, or with its neighbours),
        // and then every occurrence is replaced once, left to right.
        const bool restart = newText.size() < oldText.size();
        size_t from = 0;
        for (size_t at = result.find(oldText); at != AnsiString::npos; at = result.find(oldText, from)) {
            result.replace(at, oldText.size(), newText);
            // With ab removed, aabb first becomes ab, and the search from 0 then clears that too.
            from = restart ? 0 : at + newText.size();
        }
    }
    return trim ? Trim(result) : result;
}

bool IsLocalHost(const AnsiString& host) {
    return host == "127.0.0.1";
}

AnsiString ButtonCaption(const AnsiString& buttonName) {
    static const struct {
        const char* Name;
        const char* Caption;
    } captions[] = {
        {"Yes", "是(&Y)"},       {"No", "否(&N)"},         {"OK", "确定"},         {"Cancel", "取消"},
        {"Abort", "中断(&A)"},   {"Retry", "重试(&R)"},    {"Ignore", "忽略(&I)"}, {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"}, {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
    };
    for (const auto& c : captions)
        if (buttonName == c.Name) return c.Caption;
    return buttonName;
}

WideString JoinCountedArray(const WideString& prefix, const Variant& counted) {
    const WideString mark(1, u'\x03');
    try {
        // Element 0 holds the count and is itself written out: prefix P with 2, a, b gives P, 2, a
        // and b, each followed by the mark.
        WideString result = prefix + mark + VarToWideStr(counted[0]) + mark;
        const int count = counted[0].AsInteger();
        for (int i = 1; i <= count; ++i)
            result += VarToWideStr(counted[i]) + mark;
        return result;
    } catch (const Exception&) {
        // A failure part way drops everything joined so far, prefix included.
        return WideString();
    }
}
