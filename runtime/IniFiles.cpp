/*
 * Parses INI text once into sections and entries held in memory and answers every later read from
 * there. Both constructors end in Parse, which drops repeated names as it goes. The typed reads
 * build on each other, ReadBool on ReadInteger and that on ReadString, so they share one lookup
 * and one treatment of missing keys.
 */
#include "runtime/IniFiles.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

AnsiString Unquote(const AnsiString& value) {
    // The length test keeps a lone quote from counting as both ends. Callers trim first, so spaces
    // inside the quotes survive.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

TIniFile::TIniFile(const AnsiString& fileName) : FFileName(fileName) {
    AnsiString text;
    try {
        text = ReadTextFile(fileName);
    } catch (const Exception&) {
        // No sections are added, so each read gives its default.
        return;
    }
    Parse(text);
}

TIniFile::TIniFile(const AnsiString& fileName, const AnsiString& text) : FFileName(fileName) {
    Parse(text);
}

void TIniFile::Parse(const AnsiString& text) {
    TSection* current = nullptr; // entries before the first section header belong nowhere
    for (const AnsiString& line : SplitString(text, "\n", stTrimmed)) {
        if (line.front() == ';') continue;
        if (line.front() == '[') {
            // A header without "]" takes the rest of the line as its name.
            const size_t close = line.find(']');
            const AnsiString name =
                Trim(line.substr(1, close == AnsiString::npos ? AnsiString::npos : close - 1));
            // A repeated section leaves current null, so its entries are skipped and not merged
            // into the first. Resetting it here also matters because emplace_back may move the
            // sections and leave an old pointer dangling.
            current = nullptr;
            if (!FindSection(name)) current = &FSections.emplace_back(TSection{name, {}});
            continue;
        }
        if (!current) continue;
        const size_t equal = line.find('=');
        // A line without "=" becomes a key with an empty value, as substr then takes the whole
        // line.
        TEntry entry{Trim(line.substr(0, equal)), ""};
        if (equal != AnsiString::npos) entry.Value = Unquote(Trim(line.substr(equal + 1)));
        bool known = false;
        for (const TEntry& e : current->Entries)
            if (SameText(e.Key, entry.Key)) known = true;
        if (!known) current->Entries.push_back(std::move(entry));
    }
}

const TIniFile::TSection* TIniFile::FindSection(const AnsiString& section) const {
    for (const TSection& s : FSections)
        if (SameText(s.Name, section)) return &s;
    return nullptr;
}

const TIniFile::TEntry* TIniFile::FindEntry(const AnsiString& section, const AnsiString& ident) const {
    const TSection* s = FindSection(section);
    if (!s) return nullptr;
    for (const TEntry& e : s->Entries)
        if (SameText(e.Key, ident)) return &e;
    return nullptr;
}

bool TIniFile::SectionExists(const AnsiString& section) const {
    return FindSection(section) != nullptr;
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                const AnsiString& defaultValue) const {
    const TEntry* e = FindEntry(section, ident);
    // A key that is present but empty gives "", not the default.
    return e ? e->Value : defaultValue;
}

int TIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue) const {
    // The empty text stands for a missing key; it is not a number, so StrToIntDef returns the
    // default.
    return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) const {
    // Only numbers count: "Y" or "TRUE" gives the default, "2" gives true.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::ReadSection(const AnsiString& section, TStrings* strings) const {
    strings->Clear();
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            strings->Add(e.Key);
}

void TIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings) const {
    strings->Clear();
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            strings->Add(e.Key + "=" + e.Value);
}
