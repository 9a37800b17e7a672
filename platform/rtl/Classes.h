#pragma once
// TPersistent, TStrings and TStringList with the behaviour of Delphi's Classes unit.
#include <vector>

#include "platform/rtl/Event.h"
#include "platform/rtl/Exception.h"

KR_EXCEPTION(EStreamError, Exception)
KR_EXCEPTION(EFOpenError, EStreamError)
KR_EXCEPTION(EFCreateError, EStreamError)
KR_EXCEPTION(EStringListError, EListError)

class TPersistent : public TObject {
    KR_CLASS(TPersistent, TObject)
public:
    // Copies source into this object; a source this class does not know raises
    // EConvertError "Cannot assign a <source class> to a <this class>".
    virtual void Assign(TPersistent* source);

protected:
    // The other half of Assign: lets a source that knows dest copy itself into it.
    virtual void AssignTo(TPersistent* dest);
    [[noreturn]] void AssignError(TPersistent* source);
};

// A list of texts, each with an object pointer (not owned). Descendants supply storage through
// the protected primitives; everything else is built on them. Indexes count from 0 and raise
// EListError "List index out of bounds (<index>)" when outside the list.
class TStrings : public TPersistent {
    KR_CLASS(TStrings, TPersistent)
public:
    int Count() const { return GetCount(); }
    AnsiString Strings(int index) const { return Get(index); }
    void SetStrings(int index, const AnsiString& s) { Put(index, s); }
    AnsiString operator[](int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    virtual int Add(const AnsiString& s); // returns the new line's index
    virtual int AddObject(const AnsiString& s, TObject* object);
    void AddStrings(const TStrings* strings);
    virtual void Insert(int index, const AnsiString& s) = 0;
    virtual void InsertObject(int index, const AnsiString& s, TObject* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    void Assign(TPersistent* source) override;

    // -1 when absent; texts compared as CompareStrings does (without regard to case here).
    virtual int IndexOf(const AnsiString& s) const;
    int IndexOfName(const AnsiString& name) const;
    int IndexOfObject(const TObject* object) const;

    // "name=value" lines. Names(i) is "" for a line without the separator; SetValues with an
    // empty value removes the line, with a new name appends one.
    AnsiString Names(int index) const;
    AnsiString Values(const AnsiString& name) const;
    void SetValues(const AnsiString& name, const AnsiString& value);
    AnsiString ValueFromIndex(int index) const;
    char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char c) { FNameValueSeparator = c; }

    // Every line followed by CR LF. SetText breaks at CR LF, LF or CR.
    AnsiString Text() const;
    void SetText(const AnsiString& text);
    // Lines separated by the delimiter; a line with blanks, quotes or delimiters is quoted,
    // doubling the quote. Reading, unquoted blanks separate lines too, as in Delphi 7.
    AnsiString DelimitedText() const;
    void SetDelimitedText(const AnsiString& text);
    AnsiString CommaText() const; // DelimitedText with ',' and '"'
    void SetCommaText(const AnsiString& text);
    char Delimiter() const { return FDelimiter; }
    void SetDelimiter(char c) { FDelimiter = c; }
    char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char c) { FQuoteChar = c; }

    // Nested calls count; a change inside is announced once, at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // The file's bytes as they stand. Raise EFOpenError / EFCreateError.
    virtual void LoadFromFile(const AnsiString& fileName);
    virtual void SaveToFile(const AnsiString& fileName) const;

protected:
    virtual AnsiString Get(int index) const = 0;
    virtual int GetCount() const = 0;
    virtual TObject* GetObject(int index) const { return nullptr; }
    virtual void Put(int index, const AnsiString& s);
    virtual void PutObject(int index, TObject* object) {}
    virtual void SetUpdateState(bool updating) {}
    virtual int CompareStrings(const AnsiString& a, const AnsiString& b) const;
    int UpdateCount() const { return FUpdateCount; }
    [[noreturn]] void Error(const AnsiString& format, int index) const;

private:
    int NameLength(const AnsiString& s) const; // -1 without a separator
    AnsiString JoinDelimited(char delimiter, char quote) const;
    void SplitDelimited(const AnsiString& text, char delimiter, char quote);

    int FUpdateCount = 0;
    char FDelimiter = ',';
    char FQuoteChar = '"';
    char FNameValueSeparator = '=';
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// < 0, 0, > 0 comparing the lines at index1 and index2.
using TStringListSortCompare = int (*)(TStringList* list, int index1, int index2);

class TStringList : public TStrings {
    KR_CLASS(TStringList, TStrings)
public:
    // A sorted list inserts at the sorted place; Duplicates says what a second equal text does
    // (dupError raises EStringListError "String list does not allow duplicates").
    int Add(const AnsiString& s) override;
    int AddObject(const AnsiString& s, TObject* object) override;
    // Inserting, and putting a text, are not allowed on a sorted list (EStringListError
    // "Operation not allowed on sorted list").
    void Insert(int index, const AnsiString& s) override;
    void InsertObject(int index, const AnsiString& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const AnsiString& s) const override; // binary search when sorted
    // Sorted lists only: true when found; index is where s is or would be inserted.
    bool Find(const AnsiString& s, int& index) const;
    virtual void Sort();
    virtual void CustomSort(TStringListSortCompare compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& event) { FOnChange = event; }
    const TNotifyEvent& OnChanging() const { return FOnChanging; }
    void SetOnChanging(const TNotifyEvent& event) { FOnChanging = event; }

protected:
    AnsiString Get(int index) const override;
    int GetCount() const override { return int(FList.size()); }
    TObject* GetObject(int index) const override;
    void Put(int index, const AnsiString& s) override;
    void PutObject(int index, TObject* object) override;
    void SetUpdateState(bool updating) override;
    int CompareStrings(const AnsiString& a, const AnsiString& b) const override;
    virtual void Changed();
    virtual void Changing();

private:
    struct TStringItem {
        AnsiString FString;
        TObject* FObject;
    };
    void CheckIndex(int index) const;
    void InsertItem(int index, const AnsiString& s, TObject* object);
    void QuickSort(int l, int r, TStringListSortCompare compare);

    std::vector<TStringItem> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
    TNotifyEvent FOnChange;
    TNotifyEvent FOnChanging;
};
