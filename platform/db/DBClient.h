#pragma once
// The client data set: rows and field definitions from a provider of a remote server, indexes
// with key searches, and the change log sent back with ApplyUpdates.
#include "platform/db/DB.h"

KR_ENUM(TUpdateKind, ukModify, ukInsert, ukDelete)

// One change: OldValues as the record was loaded (empty for an insert), NewValues as it is now
// (empty for a delete); one Variant per column of the delta's fields.
struct TDeltaRecord {
    TUpdateKind Kind = ukModify;
    std::vector<Variant> OldValues;
    std::vector<Variant> NewValues;
};

struct TDeltaPacket {
    std::vector<TFieldDesc> Fields;
    std::vector<TDeltaRecord> Records;
};

// A connection to an application server whose providers are reached by name (the socket
// connection implements it). Both calls raise when the server or the provider fails.
class TCustomRemoteServer : public TComponent {
    KR_CLASS(TCustomRemoteServer, TComponent)
public:
    using TComponent::TComponent;
    virtual TDataPacket GetRecords(const AnsiString& providerName) = 0;
    // Applies the changes in order and answers the indexes of the records it did not apply:
    // those that failed, and those it never reached because more than maxErrors failed (-1: no
    // limit).
    virtual std::vector<int> ApplyUpdates(const AnsiString& providerName, const TDeltaPacket& delta,
                                          int maxErrors) = 0;
};

KR_ENUM(TIndexOption, ixPrimary, ixUnique, ixDescending, ixCaseInsensitive)
using TIndexOptions = SetOf<TIndexOption>;
KR_SET_INFO(TIndexOptions)

class TIndexDef : public TCollectionItem {
    KR_CLASS(TIndexDef, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    void Assign(TPersistent* source) override;
    AnsiString DisplayName() const override { return FName; }

    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }
    // ";"-separated field names.
    const AnsiString& Fields() const { return FFields; }
    void SetFields(const AnsiString& value) { FFields = value; }
    TIndexOptions Options() const { return FOptions; }
    void SetOptions(TIndexOptions value) { FOptions = value; }

private:
    AnsiString FName;
    AnsiString FFields;
    TIndexOptions FOptions;
};

class TIndexDefs : public TCollection {
    KR_CLASS(TIndexDefs, TCollection)
public:
    TIndexDefs();
    TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
    void Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
    TIndexDef* FindIndexForName(const AnsiString& name) const; // nullptr when absent (any case)
};

// The current index (IndexFieldNames, or the IndexDefs entry named by IndexName) orders the
// records; FindKey, FindNearest and a Locate on the index's leading fields search it by halving.
// Texts are ordered byte-wise, or without regard to case for an ixCaseInsensitive index.
class TClientDataSet : public TDataSet {
    KR_CLASS(TClientDataSet, TDataSet)
public:
    explicit TClientDataSet(TComponent* owner);
    ~TClientDataSet() override;

    const AnsiString& ProviderName() const { return FProviderName; }
    void SetProviderName(const AnsiString& value);
    TCustomRemoteServer* RemoteServer() const { return FRemoteServer; }
    void SetRemoteServer(TCustomRemoteServer* value);

    // Opens an empty data set with the columns of FieldDefs.
    void CreateDataSet();

    TIndexDefs* IndexDefs() const { return FIndexDefs.get(); }
    void SetIndexDefs(TIndexDefs* value) { FIndexDefs->Assign(value); }
    const AnsiString& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const AnsiString& value);
    const AnsiString& IndexName() const { return FIndexName; }
    void SetIndexName(const AnsiString& value);

    // The first record whose leading index fields equal the keys (one per field, at most as
    // many as the index has); raises EDatabaseError "No index currently active" without one.
    bool FindKey(const std::vector<Variant>& keys);
    // The first record at or after the keys in index order, else the last record.
    void FindNearest(const std::vector<Variant>& keys);
    bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;

    // Sends the change log to the provider; the records it applied leave the log. Answers the
    // number that failed. Raises when there is no provider or the server raises (the log is kept).
    int ApplyUpdates(int maxErrors);
    // Makes the current values the loaded ones (the log is emptied).
    void MergeChangeLog();

protected:
    TDataPacket LoadData() override;
    void DataLoaded() override;
    int PostPosition(int position) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    struct TIndexField {
        int Column;
        TField* Field;
    };
    std::vector<TFieldDesc> Columns() const; // as FieldDefs describe them
    void SetupIndex();
    void Sort();
    int CompareRecords(const TRecordData& a, const TRecordData& b) const;
    int CompareKeys(const TRecordData& rec, const std::vector<Variant>& keys, bool caseInsensitive,
                    bool partial) const;
    int LowerBound(const std::vector<Variant>& keys, bool caseInsensitive, bool partial) const;
    std::vector<Variant> IndexKeys(const std::vector<Variant>& keys) const;

    AnsiString FProviderName;
    TCustomRemoteServer* FRemoteServer = nullptr;
    std::unique_ptr<TIndexDefs> FIndexDefs;
    AnsiString FIndexFieldNames;
    AnsiString FIndexName;
    std::vector<TIndexField> FIndex; // empty: records in the order they came
    bool FIndexCaseInsensitive = false;
    bool FIndexDescending = false;
    bool FCreating = false;
};
