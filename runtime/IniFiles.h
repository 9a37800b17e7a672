#pragma once
// A read-only INI file with the Windows profile semantics: sections and keys without regard to
// case, the first occurrence wins, values trimmed and one pair of surrounding quotes removed.
// The file is read once, when the object is created; bytes are kept as stored.
#include <vector>

#include "platform/rtl/Object.h"

class TStrings;

class TIniFile : public TObject {
    KR_CLASS(TIniFile, TObject)
public:
    // A missing or unreadable file reads as an empty one.
    explicit TIniFile(const AnsiString& fileName);
    // A file's text already in memory, read as the file would be.
    TIniFile(const AnsiString& fileName, const AnsiString& text);

    const AnsiString& FileName() const { return FFileName; }
    bool SectionExists(const AnsiString& section) const;
    AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                          const AnsiString& defaultValue) const;
    // A value that is not a number gives the default.
    int ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue) const;
    bool ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) const;
    // The section's key names, in file order.
    void ReadSection(const AnsiString& section, TStrings* strings) const;
    // The section's entries as "key=value", in file order.
    void ReadSectionValues(const AnsiString& section, TStrings* strings) const;

private:
    void Parse(const AnsiString& text);

    struct TEntry {
        AnsiString Key;
        AnsiString Value;
    };
    struct TSection {
        AnsiString Name;
        std::vector<TEntry> Entries; // the first of equal keys only
    };

    const TSection* FindSection(const AnsiString& section) const;
    const TEntry* FindEntry(const AnsiString& section, const AnsiString& ident) const;

    AnsiString FFileName;
    std::vector<TSection> FSections; // the first of equal names only
};
