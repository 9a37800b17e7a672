/*
 * Keeps a table of records in memory, orders it by an index and exchanges it with a remote
 * provider. On opening, LoadData fetches the rows and DataLoaded builds the index through
 * SetupIndex, which sorts FRecords. The key searches halve that same FRecords, so they depend on
 * it staying sorted by FIndex and its two flags; PostPosition keeps it so when a record is posted.
 * Edits gather in each record's Status and OldValues and in FDeleted, until ApplyUpdates sends
 * them or MergeChangeLog drops them.
 */
#include "platform/db/DBClient.h"

#include <algorithm>
#include <set>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TIndexDef, KR_PROP(TIndexDef, Name), KR_PROP(TIndexDef, Fields), KR_PROP(TIndexDef, Options));
KR_PUBLISH(TIndexDefs);
KR_PUBLISH(TClientDataSet, KR_PROP(TClientDataSet, ProviderName), KR_PROP(TClientDataSet, RemoteServer),
           KR_PROP(TClientDataSet, IndexDefs), KR_PROP(TClientDataSet, IndexFieldNames),
           KR_PROP(TClientDataSet, IndexName));

void TIndexDef::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TIndexDef*>(source);
    // A source of another class, or null, for which dynamic_cast also gives null, is left to the
    // inherited Assign.
    if (!other) return TCollectionItem::Assign(source);
    FName = other->FName;
    FFields = other->FFields;
    FOptions = other->FOptions;
}

TIndexDefs::TIndexDefs() : TCollection(TIndexDef::StaticClass(), CollectionItemFactory<TIndexDef>()) {}

void TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
    // The cast holds because the constructor hands the collection a factory that makes TIndexDef
    // items.
    auto* def = static_cast<TIndexDef*>(TCollection::Add());
    def->SetName(name);
    def->SetFields(fields);
    def->SetOptions(options);
}

TIndexDef* TIndexDefs::FindIndexForName(const AnsiString& name) const {
    // With two entries of the same name the first one wins.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name)) return Items(i);
    return nullptr;
}

TClientDataSet::TClientDataSet(TComponent* owner)
    : TDataSet(owner), FIndexDefs(std::make_unique<TIndexDefs>()) {}

TClientDataSet::~TClientDataSet() {
    // Called from the body, while FIndexDefs and the other members still exist; they are gone by
    // the time the base destructor runs.
    TClientDataSet::BeforeDestruction();
}

void TClientDataSet::SetProviderName(const AnsiString& value) {
    CheckInactive();
    FProviderName = value;
}

void TClientDataSet::SetRemoteServer(TCustomRemoteServer* value) {
    if (value == FRemoteServer) return;
    CheckInactive();
    // The server is not owned. The notification is moved from the old server to the new one, so
    // that Notification can clear the pointer when the server is destroyed first.
    if (FRemoteServer) FRemoteServer->RemoveFreeNotification(this);
    FRemoteServer = value;
    if (FRemoteServer) FRemoteServer->FreeNotification(this);
}

void TClientDataSet::Notification(TComponent* component, TOperation operation) {
    TDataSet::Notification(component, operation);
    if (operation == opRemove && component == FRemoteServer) FRemoteServer = nullptr;
}

void TClientDataSet::CreateDataSet() {
    CheckInactive();
    // While this flag is set LoadData answers with columns and no rows instead of asking the
    // provider. The scope guard resets it even when Open raises; otherwise the next ordinary Open
    // would come up empty.
    FCreating = true;
    TScopeExit restore([&] { FCreating = false; });
    Open();
}

std::vector<TFieldDesc> TClientDataSet::Columns() const {
    std::vector<TFieldDesc> columns;
    for (int i = 0; i < FieldDefs()->Count(); ++i) {
        const TFieldDef* d = FieldDefs()->Items(i);
        columns.push_back({d->Name(), d->DataType(), d->Size()});
    }
    return columns;
}

TDataPacket TClientDataSet::LoadData() {
    if (FCreating) {
        TDataPacket packet;
        // FieldDefs take precedence; the field objects describe the columns only when there are no
        // definitions.
        packet.Fields = Columns();
        if (packet.Fields.empty())
            for (int i = 0; i < FieldCount(); ++i)
                packet.Fields.push_back({Fields(i)->FieldName(), Fields(i)->DataType(), Fields(i)->Size()});
        return packet;
    }
    if (FProviderName.empty() || !FRemoteServer) return TDataSet::LoadData();
    return FRemoteServer->GetRecords(FProviderName);
}

// ---- Indexes ------------------------------------------------------------------------------

void TClientDataSet::SetIndexFieldNames(const AnsiString& value) {
    if (Active()) CheckBrowseMode();
    FIndexFieldNames = value;
    FIndexName.clear();
    if (Active()) SetupIndex();
}

void TClientDataSet::SetIndexName(const AnsiString& value) {
    if (Active()) CheckBrowseMode();
    FIndexName = value;
    FIndexFieldNames.clear();
    if (Active()) SetupIndex();
}

void TClientDataSet::DataLoaded() {
    SetupIndex();
}

void TClientDataSet::SetupIndex() {
    // IndexFieldNames wins over IndexName, though the setters clear one when the other is set.
    // Plain field names carry no options, so such an index is ascending and case-sensitive.
    AnsiString names = FIndexFieldNames;
    TIndexOptions options;
    if (names.empty() && !FIndexName.empty()) {
        const TIndexDef* def = FIndexDefs->FindIndexForName(FIndexName);
        if (!def) Error(Format("Index '%s' not found", {FIndexName}));
        names = def->Fields();
        options = def->Options();
    }
    // An unknown index name has raised before this point, so the previous FIndex is still whole in
    // that case.
    FIndex.clear();
    for (TField* f : FieldList(names))
        FIndex.push_back({f->FieldNo() - 1, f});
    FIndexCaseInsensitive = options.Contains(ixCaseInsensitive);
    FIndexDescending = options.Contains(ixDescending);
    if (FIndex.empty()) return;
    // Sorting moves the owning pointers and not the records, so the address still identifies the
    // current record afterwards and the cursor can follow it to its new place.
    const TRecordData* current = Cursor() >= 0 ? FRecords[Cursor()].get() : nullptr;
    Sort();
    if (!current) return;
    auto it =
        std::find_if(FRecords.begin(), FRecords.end(), [&](const auto& r) { return r.get() == current; });
    SetCursor(static_cast<int>(it - FRecords.begin()));
}

void TClientDataSet::Sort() {
    // The sort is stable: records with equal keys keep their order relative to each other.
    std::stable_sort(FRecords.begin(), FRecords.end(),
                     [this](const auto& a, const auto& b) { return CompareRecords(*a, *b) < 0; });
}

int TClientDataSet::CompareRecords(const TRecordData& a, const TRecordData& b) const {
    for (const TIndexField& f : FIndex) {
        int r = CompareValue(a.Values[f.Column], b.Values[f.Column], FIndexCaseInsensitive, false);
        // The first differing field decides. Descending flips the sign for the whole index, so
        // FRecords is ascending in terms of this function either way, which the halving searches
        // need.
        if (r) return FIndexDescending ? -r : r;
    }
    return 0;
}

int TClientDataSet::CompareKeys(const TRecordData& rec, const std::vector<Variant>& keys,
                                bool caseInsensitive, bool partial) const {
    // Compares only as many leading fields as there are keys, so there must not be more keys than
    // index fields. Partial matching applies to the last key alone: with index A;B;C and two keys,
    // A must match in full, B may match in part and C is ignored.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        bool lastPartial = partial && i + 1 == keys.size();
        int r = CompareValue(rec.Values[FIndex[i].Column], keys[i], caseInsensitive, lastPartial);
        if (r) return FIndexDescending ? -r : r;
    }
    return 0;
}

int TClientDataSet::LowerBound(const std::vector<Variant>& keys, bool caseInsensitive, bool partial) const {
    // Gives the first record not before the keys, or RecordCount when all are before them: key 3
    // in 1, 3, 3, 7 gives 1, key 9 gives 4. The descending order 7, 3, 3, 1 also gives 1 for key
    // 3, as CompareKeys flips the sign. caseInsensitive must agree with the order the records were
    // sorted in.
    auto it = std::partition_point(FRecords.begin(), FRecords.end(), [&](const auto& rec) {
        return CompareKeys(*rec, keys, caseInsensitive, partial) < 0;
    });
    return static_cast<int>(it - FRecords.begin());
}

std::vector<Variant> TClientDataSet::IndexKeys(const std::vector<Variant>& keys) const {
    CheckActive();
    if (FIndex.empty()) Error("No index currently active");
    // CompareKeys reads FIndex[i] for each key without a check, so the count is limited here.
    if (keys.empty() || keys.size() > FIndex.size())
        Error(
            Format("%d key values given for an index of %d fields", {int(keys.size()), int(FIndex.size())}));
    std::vector<Variant> converted;
    // Keys are converted by their index field, so that they compare with stored values as the same
    // kind of value.
    for (std::size_t i = 0; i < keys.size(); ++i)
        converted.push_back(FIndex[i].Field->Converted(keys[i]));
    return converted;
}

bool TClientDataSet::FindKey(const std::vector<Variant>& keys) {
    CheckBrowseMode();
    std::vector<Variant> k = IndexKeys(keys);
    int pos = LowerBound(k, FIndexCaseInsensitive, false);
    // The position may be one past the end, so it is tested before the record is read. On a miss
    // the cursor stays where it was.
    if (pos >= RecordCount() || CompareKeys(*FRecords[pos], k, FIndexCaseInsensitive, false) != 0)
        return false;
    SetCursor(pos);
    return true;
}

void TClientDataSet::FindNearest(const std::vector<Variant>& keys) {
    CheckBrowseMode();
    std::vector<Variant> k = IndexKeys(keys);
    // In an empty data set this is -1 and the cursor is not moved.
    int pos = std::min(LowerBound(k, FIndexCaseInsensitive, false), RecordCount() - 1);
    if (pos >= 0) SetCursor(pos);
}

bool TClientDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields = FieldList(keyFields);
    const bool ci = options.Contains(loCaseInsensitive), partial = options.Contains(loPartialKey);
    // Halving works only if the records are ordered just as the search compares them: same case
    // rule, same leading fields in the same order. With index A;B, "A" and "A;B" qualify, while
    // "B" and "B;A" go to the inherited search, as does anything on a descending index. The size
    // test also keeps FIndex[i] below in range.
    bool onIndex = !FIndexDescending && ci == FIndexCaseInsensitive && fields.size() <= FIndex.size();
    for (std::size_t i = 0; onIndex && i < fields.size(); ++i)
        onIndex = fields[i] == FIndex[i].Field;
    if (!onIndex || fields.empty()) return TDataSet::Locate(keyFields, keyValues, options);
    std::vector<Variant> keys = ConvertedKeys(fields, keyValues);
    if (keys.size() != fields.size())
        Error(Format("%d key values given for %d key fields", {int(keys.size()), int(fields.size())}));
    int pos = LowerBound(keys, ci, partial);
    if (pos >= RecordCount() || CompareKeys(*FRecords[pos], keys, ci, partial) != 0) return false;
    SetCursor(pos);
    return true;
}

int TClientDataSet::PostPosition(int position) {
    if (FIndex.empty()) return position;
    // The posted record may have a new key and be out of order, so it is taken out first; the
    // others are still sorted. Its emptied slot must be erased before the search, which
    // dereferences each entry.
    std::unique_ptr<TRecordData> rec = std::move(FRecords[position]);
    FRecords.erase(FRecords.begin() + position);
    auto it = std::partition_point(FRecords.begin(), FRecords.end(),
                                   [&](const auto& other) { return CompareRecords(*other, *rec) <= 0; });
    it = FRecords.insert(it, std::move(rec));
    return static_cast<int>(it - FRecords.begin());
}

// ---- Updates ------------------------------------------------------------------------------

int TClientDataSet::ApplyUpdates(int maxErrors) {
    CheckBrowseMode();
    // With nothing to send this succeeds even without a provider.
    if (ChangeCount() == 0) return 0;
    if (FProviderName.empty() || !FRemoteServer) Error("Missing data provider or data packet");
    TDeltaPacket delta;
    delta.Fields = Columns();
    // Deletes first, so that a key freed by one can be taken by a later insert or change.
    for (const TDeletedRecord& d : FDeleted)
        delta.Records.push_back({ukDelete, d.OldValues, {}});
    // Parallel to the delta's records after the deletes: changed[i] is delta record
    // FDeleted.size() + i. With two deletes, delta record 3 is changed[1].
    std::vector<TRecordData*> changed;
    for (const auto& rec : FRecords) {
        if (rec->Status == usModified)
            delta.Records.push_back({ukModify, rec->OldValues, rec->Values});
        else if (rec->Status == usInserted)
            delta.Records.push_back({ukInsert, {}, rec->Values});
        else
            continue;
        changed.push_back(rec.get());
    }
    // A set, so an index reported twice counts once; indexes outside the delta are dropped. The
    // log is not touched until the server has answered, so an exception leaves it complete.
    std::set<int> failed;
    for (int i : FRemoteServer->ApplyUpdates(FProviderName, delta, maxErrors))
        if (i >= 0 && i < static_cast<int>(delta.Records.size())) failed.insert(i);
    const int deletes = static_cast<int>(FDeleted.size());
    std::vector<TDeletedRecord> keptDeletes;
    for (int i = 0; i < deletes; ++i)
        if (failed.count(i)) keptDeletes.push_back(std::move(FDeleted[i]));
    FDeleted = std::move(keptDeletes);
    for (std::size_t i = 0; i < changed.size(); ++i) {
        // A failed record keeps its Status and OldValues and is sent again by the next call.
        if (failed.count(deletes + static_cast<int>(i))) continue;
        changed[i]->Status = usUnmodified;
        changed[i]->OldValues.clear();
    }
    return static_cast<int>(failed.size());
}

void TClientDataSet::MergeChangeLog() {
    CheckBrowseMode();
    // Nothing is sent: deleted records are forgotten and can no longer reach the provider.
    FDeleted.clear();
    for (const auto& rec : FRecords) {
        rec->Status = usUnmodified;
        rec->OldValues.clear();
    }
}
