/*
 * Implements assignment between persistent objects, a list of texts built on a few storage
 * primitives, and a vector-backed list that can keep itself sorted. The base list does its bulk
 * work through the virtual Get, Put, Insert and Delete, so a descendant's ordering rules and
 * notifications apply there too. Multi-step edits are bracketed by BeginUpdate and EndUpdate,
 * whose shared counter holds back single notifications until the outermost bracket closes. In the
 * sorted list, binary search relies on the lines being ordered by the current CompareStrings, so
 * whatever alters that order must sort again.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <fstream>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

// ---- TPersistent -------------------------------------------------------------------------

void TPersistent::Assign(TPersistent* source) {
    if (!source) AssignError(nullptr);
    // The class that doesn't know the source hands over to the source's AssignTo. If that isn't
    // overridden either, the call comes back to this object's AssignError, so the message still
    // names source and target the right way round.
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) {
    dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* source) {
    throw EConvertError(Format("Cannot assign a %s to a %s",
                               {source ? source->ClassName() : AnsiString("nil"), ClassName()}));
}

// ---- TStrings ----------------------------------------------------------------------------

void TStrings::Error(const AnsiString& format, int index) const {
    throw EListError(Format(format, {index}));
}

int TStrings::Add(const AnsiString& s) {
    const int index = GetCount();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const AnsiString& s, TObject* object) {
    const int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings* strings) {
    BeginUpdate();
    // The guard closes the bracket on leaving the scope, also when an insertion raises; otherwise
    // the count would stay up and the list would remain silent.
    TScopeExit restore([&] { EndUpdate(); });
    for (int i = 0; i < strings->Count(); ++i)
        AddObject(strings->Get(i), strings->GetObject(i));
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
    Insert(index, s);
    PutObject(index, object);
}

// Replaces a line by deleting and reinserting it, for descendants without a cheaper way. The
// object is fetched first because Delete removes it together with the text.
void TStrings::Put(int index, const AnsiString& s) {
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

void TStrings::Exchange(int index1, int index2) {
    BeginUpdate();
    TScopeExit restore([&] { EndUpdate(); });
    // Both halves of the first line are saved because the next two calls overwrite them.
    const AnsiString s = Get(index1);
    TObject* object = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, object);
}

// newIndex is the line's final position, counted after the removal: moving 0 to 2 in A, B, C
// leaves B, C, then inserts A at 2, giving B, C, A.
void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    BeginUpdate();
    TScopeExit restore([&] { EndUpdate(); });
    const AnsiString s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

void TStrings::Assign(TPersistent* source) {
    auto* strings = dynamic_cast<TStrings*>(source);
    if (!strings) return TPersistent::Assign(source);
    // Clearing the target would empty the source as well if they were the same list.
    if (strings == this) return;
    BeginUpdate();
    TScopeExit restore([&] { EndUpdate(); });
    Clear();
    AddStrings(strings);
}

int TStrings::CompareStrings(const AnsiString& a, const AnsiString& b) const {
    return AnsiCompareText(a, b);
}

int TStrings::IndexOf(const AnsiString& s) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

int TStrings::IndexOfName(const AnsiString& name) const {
    for (int i = 0; i < GetCount(); ++i) {
        const AnsiString s = Get(i);
        const int p = NameLength(s);
        if (p >= 0 && CompareStrings(s.substr(0, size_t(p)), name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

int TStrings::NameLength(const AnsiString& s) const {
    // AnsiPos counts from 1 and gives 0 when nothing is found, so subtracting 1 yields the name's
    // length or -1. "=x" gives 0, an empty name, which is not the same as having no separator.
    return AnsiPos(AnsiString(1, FNameValueSeparator), s) - 1;
}

AnsiString TStrings::Names(int index) const {
    const AnsiString s = Get(index);
    const int p = NameLength(s);
    return p < 0 ? AnsiString() : s.substr(0, size_t(p));
}

AnsiString TStrings::Values(const AnsiString& name) const {
    const int i = IndexOfName(name);
    return i < 0 ? AnsiString() : Get(i).substr(name.size() + 1);
}

void TStrings::SetValues(const AnsiString& name, const AnsiString& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    // A new name first gets an empty line, so that Put below serves both cases; for an existing
    // name, Put keeps the line's object.
    if (i < 0) i = Add(AnsiString());
    Put(i, name + FNameValueSeparator + value);
}

AnsiString TStrings::ValueFromIndex(int index) const {
    const AnsiString s = Get(index);
    const int p = NameLength(s);
    return p < 0 ? AnsiString() : s.substr(size_t(p) + 1);
}

AnsiString TStrings::Text() const {
    AnsiString text;
    for (int i = 0; i < GetCount(); ++i)
        text.append(Get(i)).append("\r\n");
    return text;
}

// Each pass takes one line and then at most one CR followed by at most one LF. "a\r\n\nb" gives
// "a", "" and "b". A break at the very end adds no empty line, so what Text writes reads back with
// the same number of lines.
void TStrings::SetText(const AnsiString& text) {
    BeginUpdate();
    TScopeExit restore([&] { EndUpdate(); });
    Clear();
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        Add(text.substr(i, end - i));
        i = end;
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
}

AnsiString TStrings::JoinDelimited(char delimiter, char quote) const {
    const int count = GetCount();
    // A single empty line is written as two quotes, because an empty result would read back as a
    // list with no lines.
    if (count == 1 && Get(0).empty()) return AnsiString(2, quote);
    AnsiString result;
    for (int i = 0; i < count; ++i) {
        const AnsiString s = Get(i);
        bool needsQuotes = false;
        for (size_t j = 0; j < s.size() && !needsQuotes; ++j) {
            // The second byte of a double-byte character can have the same value as the quote or
            // delimiter, so the pair is skipped whole.
            if (IsAnsiLeadByte(static_cast<unsigned char>(s[j])) && j + 1 < s.size()) {
                ++j;
                continue;
            }
            needsQuotes = static_cast<unsigned char>(s[j]) <= ' ' || s[j] == quote || s[j] == delimiter;
        }
        if (i > 0) result += delimiter;
        result += needsQuotes ? AnsiQuotedStr(s, quote) : s;
    }
    return result;
}

// Reads one item per pass, then the blanks and at most one delimiter after it. With ',' and '"',
// the text a b,"c ""d""" gives three lines: a, b and c "d".
void TStrings::SplitDelimited(const AnsiString& text, char delimiter, char quote) {
    auto blank = [&](size_t i) { return i < text.size() && static_cast<unsigned char>(text[i]) <= ' '; };
    BeginUpdate();
    TScopeExit restore([&] { EndUpdate(); });
    Clear();
    size_t i = 0;
    while (blank(i))
        ++i;
    while (i < text.size()) {
        AnsiString s;
        if (text[i] == quote) {
            // Doubled quotes stand for one; a missing closing quote takes the rest.
            for (++i; i < text.size(); ++i) {
                if (text[i] == quote) {
                    if (i + 1 < text.size() && text[i + 1] == quote)
                        ++i;
                    else {
                        ++i;
                        break;
                    }
                } else if (IsAnsiLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
                    // Copies the lead byte here and leaves the trail byte to the append below, so
                    // a trail byte equal to the quote doesn't end the item.
                    s += text[i++];
                }
                s += text[i];
            }
        } else {
            const size_t start = i;
            while (i < text.size() && !blank(i) && text[i] != delimiter)
                i += IsAnsiLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
            s = text.substr(start, i - start);
        }
        Add(s);
        while (blank(i))
            ++i;
        if (i < text.size() && text[i] == delimiter) {
            // A delimiter as the last character still announces one more, empty item: "a," gives
            // "a" and "". The loop would otherwise end without adding it.
            if (i + 1 == text.size()) Add(AnsiString());
            do
                ++i;
            while (blank(i));
        }
    }
}

AnsiString TStrings::DelimitedText() const {
    return JoinDelimited(FDelimiter, FQuoteChar);
}
void TStrings::SetDelimitedText(const AnsiString& text) {
    SplitDelimited(text, FDelimiter, FQuoteChar);
}
AnsiString TStrings::CommaText() const {
    return JoinDelimited(',', '"');
}
void TStrings::SetCommaText(const AnsiString& text) {
    SplitDelimited(text, ',', '"');
}

void TStrings::BeginUpdate() {
    if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    // The count reaches 0 before the announcement, and an EndUpdate without a matching BeginUpdate
    // does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(const AnsiString& fileName) {
    AnsiString content;
    // The file is read before the list is touched, so a failed read leaves the lines as they were.
    if (!TryReadFile(fileName, content)) throw EFOpenError(Format("Cannot open file %s", {fileName}));
    SetText(content);
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
    // Binary mode keeps the CR LF written by Text from being translated. The flush below pushes
    // out buffered data, so that a write error shows up in the last check.
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EFCreateError(Format("Cannot create file %s", {fileName}));
    out << Text();
    out.flush();
    if (!out) throw EFCreateError(Format("Cannot create file %s", {fileName}));
}

// ---- TStringList -------------------------------------------------------------------------

namespace {
const char* const SListIndexError = "List index out of bounds (%d)";

[[noreturn]] void StringListError(const char* message) {
    throw EStringListError(message);
}
} // namespace

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
}

void TStringList::Changed() {
    if (UpdateCount() == 0) FOnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0) FOnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
    if (updating)
        FOnChanging(this);
    else
        FOnChange(this);
}

AnsiString TStringList::Get(int index) const {
    CheckIndex(index);
    return FList[size_t(index)].FString;
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return FList[size_t(index)].FObject;
}

// Changes the text in place, with one pair of notifications instead of the pairs that deleting and
// inserting would cause. A sorted list refuses, since a new text could break its order; objects
// may still be replaced.
void TStringList::Put(int index, const AnsiString& s) {
    if (FSorted) StringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    Changing();
    FList[size_t(index)].FString = s;
    Changed();
}

void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    FList[size_t(index)].FObject = object;
    Changed();
}

// Does no checking of its own: callers pass an index from 0 to the count and, for a sorted list,
// the one Find returned.
void TStringList::InsertItem(int index, const AnsiString& s, TObject* object) {
    Changing();
    FList.insert(FList.begin() + index, TStringItem{s, object});
    Changed();
}

int TStringList::Add(const AnsiString& s) {
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const AnsiString& s, TObject* object) {
    int index = GetCount();
    // An unsorted list skips Find and appends. In a sorted one Find sets the index even when it
    // fails, and that is where the line goes. With dupIgnore the existing line's index is returned
    // and the new object is dropped.
    if (FSorted && Find(s, index)) {
        if (FDuplicates == dupIgnore) return index;
        if (FDuplicates == dupError) StringListError("String list does not allow duplicates");
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::Insert(int index, const AnsiString& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const AnsiString& s, TObject* object) {
    if (FSorted) StringListError("Operation not allowed on sorted list");
    if (index < 0 || index > GetCount()) Error(SListIndexError, index);
    InsertItem(index, s, object);
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    FList.erase(FList.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (FList.empty()) return;
    Changing();
    FList.clear();
    Changed();
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(FList[size_t(index1)], FList[size_t(index2)]);
    Changed();
}

int TStringList::CompareStrings(const AnsiString& a, const AnsiString& b) const {
    return FCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Binary search that narrows towards the first line not less than s. For B in A, C it ends with
// index 1, the place to insert.
bool TStringList::Find(const AnsiString& s, int& index) const {
    bool found = false;
    int l = 0, h = GetCount() - 1;
    while (l <= h) {
        const int i = (l + h) / 2;
        const int c = CompareStrings(FList[size_t(i)].FString, s);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates one match is enough, and l = i ends the loop as h is
                // already i - 1. With dupAccept the search goes on to the left: for B in B, B, B,
                // C it first hits 1 and ends at 0, the first equal line.
                if (FDuplicates != dupAccept) l = i;
            }
        }
    }
    index = l;
    return found;
}

int TStringList::IndexOf(const AnsiString& s) const {
    if (!FSorted) return TStrings::IndexOf(s);
    int index;
    return Find(s, index) ? index : -1;
}

void TStringList::QuickSort(int l, int r, TStringListSortCompare compare) {
    // The bounds checks keep an inconsistent comparison from running off the list.
    do {
        // The pivot is tracked by index because the comparison takes positions, not texts. When a
        // swap moves it, p follows: a pivot at 1 swapped with 3 is afterwards compared at 3.
        int i = l, j = r, p = (l + r) / 2;
        do {
            while (i < r && compare(this, i, p) < 0)
                ++i;
            while (j > l && compare(this, j, p) > 0)
                --j;
            if (i <= j) {
                std::swap(FList[size_t(i)], FList[size_t(j)]);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurses into the left part only; the outer loop carries on with the right part.
        if (l < j) QuickSort(l, j, compare);
        l = i;
    } while (l < r);
}

void TStringList::CustomSort(TStringListSortCompare compare) {
    // A sorted list keeps its own order, so the call does nothing there. Fewer than two lines need
    // no sorting and cause no notification.
    if (FSorted || GetCount() < 2) return;
    Changing();
    QuickSort(0, GetCount() - 1, compare);
    Changed();
}

void TStringList::Sort() {
    // The lambda captures nothing, as it must to convert to the plain function pointer; the list
    // therefore arrives as an argument.
    CustomSort([](TStringList* list, int a, int b) {
        return list->CompareStrings(list->FList[size_t(a)].FString, list->FList[size_t(b)].FString);
    });
}

void TStringList::SetSorted(bool value) {
    if (FSorted == value) return;
    // Sorting has to come before the flag is set, because CustomSort returns at once on a sorted
    // list. Equal lines already present stay, whatever the duplicates setting.
    if (value) Sort();
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (!AssignIfChanged(FCaseSensitive, value)) return;
    if (FSorted) {
        // The new case rule can change the order that Find depends on, so the lines are sorted
        // again. The flag is lowered meanwhile, or Sort would do nothing.
        FSorted = false;
        Sort();
        FSorted = true;
    }
}
