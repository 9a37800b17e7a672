/*
 * Keeps a table of records in memory and tells the attached controls about it. Opening turns the
 * packet from LoadData into FRecords and binds each field to a column; FCursor then selects the
 * current record. Edits collect in FBuffer until Post moves them into FRecords or Cancel drops
 * them, and the first values of changed or deleted records are kept. Events run from the data set
 * through its sources to their links, and Post first uses the same way to collect input that is
 * still waiting in the links.
 */
#include "platform/db/DB.h"

#include <algorithm>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TFieldDef, KR_PROP(TFieldDef, Name), KR_PROP(TFieldDef, DataType), KR_PROP(TFieldDef, Size),
           KR_PROP(TFieldDef, Required));
KR_PUBLISH(TFieldDefs);
KR_PUBLISH(TField, KR_PROP(TField, FieldName), KR_PROP(TField, DisplayLabel), KR_PROP(TField, Size),
           KR_PROP(TField, Visible), KR_PROP(TField, ReadOnly), KR_PROP(TField, Required),
           KR_PROP(TField, Index), KR_PROP(TField, OnGetText), KR_PROP(TField, OnSetText));
KR_PUBLISH(TStringField);
KR_PUBLISH(TIntegerField);
KR_PUBLISH(TBooleanField);
KR_PUBLISH(TFloatField);
KR_PUBLISH(TDateTimeField);
KR_PUBLISH(TMemoField);
KR_PUBLISH(TDataSource, KR_PROP(TDataSource, DataSet), KR_PROP(TDataSource, Enabled),
           KR_PROP(TDataSource, OnDataChange), KR_PROP(TDataSource, OnStateChange));
KR_PUBLISH(TDataSet, KR_PROP(TDataSet, FieldDefs), KR_PROP(TDataSet, Active), KR_PROP(TDataSet, AfterOpen),
           KR_PROP(TDataSet, AfterClose), KR_PROP(TDataSet, BeforePost), KR_PROP(TDataSet, AfterPost),
           KR_PROP(TDataSet, AfterScroll));

namespace {
// The longest start of text that fits size bytes without splitting a double-byte character.
AnsiString CutToSize(const AnsiString& text, int size) {
    // A size of 0 or less means no limit, which DoOpen relies on when it converts a provider's
    // values.
    if (size <= 0 || static_cast<int>(text.size()) <= size) return text;
    int i = 0;
    while (i < size) {
        // Two double-byte characters cut to size 3 give 2 bytes: the second would end at 4, so it
        // is left out whole.
        int len = IsAnsiLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + len > size) break;
        i += len;
    }
    return text.substr(0, i);
}

Variant ConvertValue(TFieldType type, int size, const Variant& value) {
    const Variant& v = value.Deref();
    // Unassigned becomes Null, so stored values have a single form for "no value".
    if (v.IsEmpty() || v.IsNull()) return Variant::Null();
    switch (type) {
    case ftString:
        return CutToSize(v.AsString(), size);
    case ftMemo:
        return v.AsString();
    case ftInteger:
        return v.AsInteger();
    case ftFloat:
        return v.AsDouble();
    case ftDateTime:
        return Variant::FromDate(v.AsDate());
    case ftBoolean:
        return v.AsBoolean();
    case ftUnknown:
        break;
    }
    return v;
}

// The value is already what ConvertValue would make of it for that type.
bool StoredAs(TFieldType type, const Variant& value) {
    // Unassigned is not listed, so it goes through ConvertValue and becomes Null. The length of a
    // string plays no part, as DoOpen converts without a limit.
    switch (value.VarType()) {
    case varNull:
        return true;
    case varString:
        return type == ftString || type == ftMemo;
    case varInteger:
        return type == ftInteger;
    case varDouble:
        return type == ftFloat;
    case varDate:
        return type == ftDateTime;
    case varBoolean:
        return type == ftBoolean;
    }
    return false;
}

bool IsNullValue(const Variant* v) {
    return !v || v->IsEmpty() || v->IsNull();
}

// True, False, or a start of either ("T", "f"), without regard to case.
bool TextToBoolean(const AnsiString& text, bool& value) {
    AnsiString t = UpperCase(Trim(text));
    // Needed because an empty text is a start of every word and would read as True below.
    if (t.empty()) return false;
    if (AnsiString("TRUE").starts_with(t)) return value = true, true;
    if (AnsiString("FALSE").starts_with(t)) return value = false, true;
    return false;
}
} // namespace

// ---- Field definitions --------------------------------------------------------------------

void TFieldDef::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TFieldDef*>(source);
    if (!other) return TCollectionItem::Assign(source);
    FName = other->FName;
    FDataType = other->FDataType;
    FSize = other->FSize;
    FRequired = other->FRequired;
}

TFieldDefs::TFieldDefs() : TCollection(TFieldDef::StaticClass(), CollectionItemFactory<TFieldDef>()) {}

void TFieldDefs::Add(const AnsiString& name, TFieldType dataType, int size, bool required) {
    TFieldDef* def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(dataType);
    def->SetSize(size);
    def->SetRequired(required);
}

int TFieldDefs::IndexOf(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name)) return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const AnsiString& name) const {
    int i = IndexOf(name);
    if (i < 0) throw EDatabaseError(Format("Field '%s' not found", {name}));
    return Items(i);
}

// ---- Fields -------------------------------------------------------------------------------

TField::TField(TComponent* owner, TFieldType dataType) : TComponent(owner), FDataType(dataType) {}

TField::~TField() {
    // Keeps the data set from holding a pointer to a dead field. When the data set went first,
    // BeforeDestruction has already cleared FDataSet.
    if (FDataSet) FDataSet->RemoveField(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet) return;
    if (FDataSet) {
        // Raises before anything changes when the old data set is open; AddField makes the same
        // demand of the new one.
        FDataSet->CheckInactive();
        FDataSet->RemoveField(this);
    }
    if (dataSet) dataSet->AddField(this);
}

void TField::SetParentComponent(TComponent* parent) {
    if (auto* dataSet = dynamic_cast<TDataSet*>(parent)) SetDataSet(dataSet);
}

void TField::SetFieldName(const AnsiString& value) {
    // Fields are matched to columns by name when the data set opens, so a new name on an open one
    // would not agree with FFieldNo.
    if (FDataSet) FDataSet->CheckInactive();
    FFieldName = value;
}

void TField::SetSize(int value) {
    if (FDataSet) FDataSet->CheckInactive();
    FSize = value;
}

int TField::Index() const {
    if (!FDataSet) return -1;
    auto& list = FDataSet->FFields;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TField::SetIndex(int value) {
    if (FDataSet) FDataSet->MoveField(this, value);
}

bool TField::IsNull() const {
    // Also true without a data set, before it opens and when there is no current record, since
    // FieldValue returns nullptr then.
    return IsNullValue(FDataSet ? FDataSet->FieldValue(this) : nullptr);
}

Variant TField::Value() const {
    const Variant* v = FDataSet ? FDataSet->FieldValue(this) : nullptr;
    return IsNullValue(v) ? Variant::Null() : *v;
}

void TField::SetValue(const Variant& value) {
    if (!FDataSet) throw EDatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
    FDataSet->SetFieldValue(this, value);
}

Variant TField::Converted(const Variant& value) const {
    // The field's own size applies here, so an assigned string is cut to it, while strings that
    // came from the provider keep their full length.
    return ConvertValue(FDataType, FSize, value);
}

AnsiString TField::ValueText(const Variant& v) const {
    if (v.IsNull()) return AnsiString();
    switch (FDataType) {
    case ftBoolean:
        return v.AsBoolean() ? "True" : "False";
    case ftDateTime:
        return DateTimeToStr(v.AsDate());
    case ftFloat:
        return FloatToStr(v.AsDouble());
    default:
        return v.AsString();
    }
}

AnsiString TField::AsString() const {
    return ValueText(Value());
}

void TField::SetAsString(const AnsiString& value) {
    if (FDataType == ftString || FDataType == ftMemo || FDataType == ftUnknown) return SetValue(value);
    // Blank input clears a number, date or boolean where the conversion below would raise; text
    // fields have returned above and keep blanks as they are.
    if (Trim(value).empty()) return Clear();
    switch (FDataType) {
    case ftInteger:
        return SetValue(StrToInt(value));
    case ftFloat:
        return SetValue(StrToFloat(value));
    case ftDateTime:
        return SetAsDateTime(StrToDateTime(value));
    case ftBoolean: {
        bool b = false;
        if (!TextToBoolean(value, b))
            throw EDatabaseError(
                Format("'%s' is not a valid boolean value for field '%s'", {value, DisplayName()}));
        return SetValue(b);
    }
    default:
        return SetValue(value);
    }
}

int TField::AsInteger() const {
    Variant v = Value();
    // Null reads as 0 here and in the other numeric getters, and as False in AsBoolean; IsNull
    // tells the difference.
    return v.IsNull() ? 0 : v.AsInteger();
}

double TField::AsFloat() const {
    Variant v = Value();
    return v.IsNull() ? 0.0 : v.AsDouble();
}

TDateTime TField::AsDateTime() const {
    Variant v = Value();
    return v.IsNull() ? 0.0 : v.AsDate();
}

bool TField::AsBoolean() const {
    Variant v = Value();
    return !v.IsNull() && v.AsBoolean();
}

AnsiString TField::GetText(bool displayText) const {
    if (!FOnGetText) return AsString();
    AnsiString text;
    // The handler starts from an empty text and has to supply all of it; the field's own text is
    // not filled in beforehand.
    FOnGetText(const_cast<TField*>(this), text, displayText);
    return text;
}

void TField::SetText(const AnsiString& value) {
    if (FOnSetText)
        FOnSetText(this, value);
    else
        SetAsString(value);
}

TField* CreateFieldOfType(TFieldType dataType, TComponent* owner) {
    switch (dataType) {
    case ftString:
        return NewComponent<TStringField>(owner);
    case ftInteger:
        return NewComponent<TIntegerField>(owner);
    case ftBoolean:
        return NewComponent<TBooleanField>(owner);
    case ftFloat:
        return NewComponent<TFloatField>(owner);
    case ftDateTime:
        return NewComponent<TDateTimeField>(owner);
    case ftMemo:
        return NewComponent<TMemoField>(owner);
    case ftUnknown:
        break;
    }
    return NewComponent<TField>(owner);
}

// ---- Data links and sources ---------------------------------------------------------------

TDataLink::~TDataLink() {
    if (FDataSource) std::erase(FDataSource->FLinks, this);
}

void TDataLink::SetDataSource(TDataSource* value) {
    if (value == FDataSource) return;
    // The link leaves the old source's list before joining the new one, so it stands in just one
    // list and gets each event once.
    if (FDataSource) std::erase(FDataSource->FLinks, this);
    FDataSource = value;
    if (FDataSource) FDataSource->FLinks.push_back(this);
    StateChanged();
}

TDataSet* TDataLink::DataSet() const {
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    return FActive;
}

bool TDataLink::Edit() {
    // FActive implies a source with an open data set, so DataSet() is not null here. FEditing is
    // not set by this call directly but by the state event that comes back through StateChanged,
    // so the result tells whether the link has seen the edit mode.
    if (FActive && !FEditing && DataSet()->State() == dsBrowse) DataSet()->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // Writing a field can lead back here, for example when a handler posts; the inner call returns
    // at once. The guard resets the flag even when UpdateData throws.
    if (FUpdating) return;
    FUpdating = true;
    TScopeExit restore([&] { FUpdating = false; });
    UpdateData();
}

void TDataLink::StateChanged() {
    TDataSet* ds = DataSet();
    bool active = FDataSource && FDataSource->Enabled() && ds && ds->Active();
    // The handlers run on a change only: going from browse to edit calls EditingChanged but not
    // ActiveChanged. Activation comes first, so a link has looked up its field before it hears
    // about editing.
    if (active != FActive) {
        FActive = active;
        ActiveChanged();
    }
    bool editing = active && (ds->State() == dsEdit || ds->State() == dsInsert);
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

void TFieldDataLink::SetFieldName(const AnsiString& value) {
    if (!AssignIfChanged(FFieldName, value)) return;
    UpdateField();
    RecordChanged(nullptr);
}

void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
    // Default fields are freed when the data set closes, so the pointer is looked up afresh at
    // each change of activity or name. An unknown name gives nullptr and no error.
    FField = Active() && !FFieldName.empty() ? DataSet()->FindField(FFieldName) : nullptr;
}

void TFieldDataLink::ActiveChanged() {
    // The field has to be current before the handler and the data event look at it.
    UpdateField();
    FOnActiveChange(this);
    RecordChanged(nullptr);
}

void TFieldDataLink::RecordChanged(TField* field) {
    // A null field means the whole record changed; otherwise only the link's own field matters.
    if (field && field != FField) return;
    // New data replaces what the control shows, so input not yet written no longer counts.
    FModified = false;
    FOnDataChange(this);
}

void TFieldDataLink::UpdateData() {
    if (!FModified) return;
    if (FField) FOnUpdateData(this);
    // Not reached when the handler throws, so input refused by a conversion stays pending.
    FModified = false;
}

TDataSource::~TDataSource() {
    // The links are still attached at this point and learn that they are inactive; only then are
    // their pointers cut.
    SetDataSet(nullptr);
    for (TDataLink* link : FLinks)
        link->FDataSource = nullptr;
}

void TDataSource::SetDataSet(TDataSet* value) {
    if (value == FDataSet) return;
    if (FDataSet) {
        std::erase(FDataSet->FSources, this);
        FDataSet->RemoveFreeNotification(this);
    }
    FDataSet = value;
    if (FDataSet) {
        FDataSet->FSources.push_back(this);
        FDataSet->FreeNotification(this);
    }
    DataEvent(deStateChange, nullptr);
}

void TDataSource::SetEnabled(bool value) {
    if (!AssignIfChanged(FEnabled, value)) return;
    // The links are told directly because DataEvent does nothing on a disabled source, and being
    // disabled is just what they must learn. The loop runs on a copy, as handlers may unlink.
    for (TDataLink* link : std::vector<TDataLink*>(FLinks))
        link->StateChanged();
}

TDataSetState TDataSource::State() const {
    return FDataSet && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDataSet) {
        FDataSet = nullptr;
        DataEvent(deStateChange, nullptr);
    }
}

void TDataSource::DataEvent(TEventKind kind, TField* field) {
    // A disabled source passes nothing on, neither to its links nor to its own handlers.
    if (!FEnabled) return;
    std::vector<TDataLink*> links(FLinks); // handlers may unlink
    switch (kind) {
    case deStateChange:
        for (TDataLink* link : links)
            link->StateChanged();
        FOnStateChange(this);
        break;
    case deDataChange:
        // Inactive links have no field bound and are passed over.
        for (TDataLink* link : links)
            if (link->Active()) link->RecordChanged(field);
        FOnDataChange(this, field);
        break;
    case deUpdateRecord:
        for (TDataLink* link : links)
            link->UpdateRecord();
        break;
    }
}

// ---- Data sets ----------------------------------------------------------------------------

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFieldDefs(std::make_unique<TFieldDefs>()) {}

TDataSet::~TDataSet() {
    // If BeforeDestruction has already run, DoClose finds the state inactive and returns at once.
    TDataSet::BeforeDestruction();
}

void TDataSet::BeforeDestruction() {
    // Cleared first, so closing during destruction does not call the handler.
    FAfterClose.Clear();
    DoClose();
    // Persistent fields belong to the form; they outlive or die apart from the data set.
    for (TField* f : FFields)
        f->FDataSet = nullptr;
    FFields.clear();
    TComponent::BeforeDestruction();
}

void TDataSet::Error(const AnsiString& message) const {
    // A named data set puts its name in front, as in "Orders: Dataset not in edit or insert mode".
    throw EDatabaseError(Name().empty() ? message : Name() + ": " + message);
}

void TDataSet::CheckActive() const {
    if (!Active()) Error("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
    if (Active()) Error("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckEditing() const {
    if (FState != dsEdit && FState != dsInsert) Error("Dataset not in edit or insert mode");
}

TField* TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return FFields[index];
}

TField* TDataSet::FindField(const AnsiString& name) const {
    for (TField* f : FFields)
        if (SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const AnsiString& name) const {
    TField* f = FindField(name);
    if (!f) Error(Format("Field '%s' not found", {name}));
    return f;
}

std::vector<TField*> TDataSet::FieldList(const AnsiString& names) const {
    std::vector<TField*> list;
    // "ID;Name" gives two fields in that order; an unknown name raises in FieldByName.
    for (const AnsiString& name : SplitString(names, ";", stTrimmed))
        list.push_back(FieldByName(name));
    return list;
}

void TDataSet::AddField(TField* field) {
    // Columns are bound only while opening, so a field added later would have no column number.
    CheckInactive();
    field->FDataSet = this;
    FFields.push_back(field);
}

void TDataSet::RemoveField(TField* field) {
    std::erase(FFields, field);
    field->FDataSet = nullptr;
    // With -1 FieldValue returns nullptr, so a detached field reads as Null.
    field->FFieldNo = -1;
}

void TDataSet::MoveField(TField* field, int index) {
    int cur = field->Index();
    if (index < 0 || index >= FieldCount() || index == cur) return;
    // The index counts after the removal: moving A to 2 in A, B, C leaves B, C and then gives B,
    // C, A. Column numbers do not change, so values stay with their fields.
    FFields.erase(FFields.begin() + cur);
    FFields.insert(FFields.begin() + index, field);
}

const Variant* TDataSet::FieldValue(const TField* field) const {
    if (field->FFieldNo < 0) return nullptr;
    // Tested before the cursor, because an insert into an empty data set has values in FBuffer
    // while FCursor is still -1.
    if (FState == dsEdit || FState == dsInsert) return &FBuffer[field->FFieldNo];
    if (FCursor < 0) return nullptr;
    return &FRecords[FCursor]->Values[field->FFieldNo];
}

void TDataSet::SetFieldValue(TField* field, const Variant& value) {
    CheckEditing();
    if (field->ReadOnly()) Error(Format("Field '%s' cannot be modified", {field->DisplayName()}));
    // The conversion comes first: when it throws, the buffer keeps the old value and no event is
    // sent.
    FBuffer[field->FFieldNo] = field->Converted(value);
    DataChanged(field);
}

// ---- Opening and closing ------------------------------------------------------------------

void TDataSet::SetActive(bool value) {
    if (ComponentState().Contains(csLoading)) {
        // While the component is being streamed in, its other properties may not be set yet, so
        // the wish to open waits for Loaded.
        FStreamedActive = value;
        return;
    }
    if (value == Active()) return;
    if (value)
        DoOpen();
    else
        DoClose();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) SetActive(true);
}

TDataPacket TDataSet::LoadData() {
    // Raises before DoOpen has changed anything, so the data set stays closed.
    Error("Missing data provider or data packet");
}

void TDataSet::DoOpen() {
    TDataPacket packet = LoadData();
    const std::size_t columns = packet.Fields.size();
    // Records are built aside and taken over only after BindFields succeeds, so a bad packet
    // leaves the data set closed.
    std::vector<std::unique_ptr<TRecordData>> records;
    records.reserve(packet.Rows.size());
    for (std::size_t r = 0; r < packet.Rows.size(); ++r) {
        auto& row = packet.Rows[r];
        if (row.size() != columns)
            Error(Format("Row %d of the data packet has %d values for %d fields",
                         {int(r) + 1, int(row.size()), int(columns)}));
        auto rec = std::make_unique<TRecordData>();
        bool stored = true;
        // Stops at the first value of another type; only such rows pay for the conversion value by
        // value below.
        for (std::size_t c = 0; c < columns && stored; ++c) stored = StoredAs(packet.Fields[c].DataType, row[c]);
        if (stored) {
            // A provider's rows can be many: the row's values are taken as they are.
            rec->Values = std::move(row);
            records.push_back(std::move(rec));
            continue;
        }
        rec->Values.resize(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            const TFieldDesc& d = packet.Fields[c];
            try {
                if (StoredAs(d.DataType, row[c]))
                    rec->Values[c] = std::move(row[c]); // a provider's rows can be many: no copy
                else
                    rec->Values[c] = ConvertValue(d.DataType, 0, row[c]);
            } catch (const Exception& e) {
                Error(Format("Row %d, field '%s' of the data packet: %s", {int(r) + 1, d.Name, e.Message()}));
            }
        }
        records.push_back(std::move(rec));
    }
    // Can still raise when a persistent field has no column, so it comes before the state changes.
    BindFields(packet.Fields);
    FRecords = std::move(records);
    FDeleted.clear();
    FState = dsBrowse;
    {
        // DataLoaded runs on a data set that already counts as open; if it throws, everything is
        // closed again.
        TScopeFail undo([&] { DoClose(); });
        DataLoaded();
    }
    // The cursor is set before the first event, so links that bind their fields on the state
    // change can read the first record at once.
    FCursor = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
    NotifySources(TDataSource::deStateChange, nullptr);
    FAfterOpen(this);
    Scrolled();
}

void TDataSet::BindFields(const std::vector<TFieldDesc>& columns) {
    auto column = [&](const AnsiString& name) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (SameText(columns[c].Name, name)) return static_cast<int>(c);
        return -1;
    };
    // Checked before the definitions are rebuilt. A column without a persistent field is allowed
    // and simply has no field.
    if (!FDefaultFields)
        for (TField* f : FFields)
            if (column(f->FieldName()) < 0) Error(Format("Field '%s' not found", {f->FieldName()}));
    FFieldDefs->BeginUpdate();
    FFieldDefs->Clear();
    for (const TFieldDesc& d : columns)
        FFieldDefs->Add(d.Name, d.DataType, d.Size);
    FFieldDefs->EndUpdate();
    if (FFields.empty()) {
        // Tells DoClose that these fields belong to this opening and have to be freed.
        FDefaultFields = true;
        for (const TFieldDesc& d : columns) {
            TField* f = CreateFieldOfType(d.DataType, this);
            f->FFieldName = d.Name;
            // A string field takes even size 0, which means no limit; other types keep their own
            // size unless the column gives one.
            if (d.DataType == ftString || d.Size > 0) f->FSize = d.Size;
            f->FDataSet = this;
            FFields.push_back(f);
        }
    }
    // FFieldNo is the index into a record's Values, counted from 0, and has nothing to do with the
    // field's place in FFields.
    for (TField* f : FFields)
        f->FFieldNo = column(f->FieldName());
}

void TDataSet::DoClose() {
    // The state changes first, so a close called again from a handler returns here.
    if (!AssignIfChanged(FState, dsInactive)) return;
    FRecords.clear();
    FDeleted.clear();
    FBuffer.clear();
    FCursor = -1;
    FBof = FEof = true;
    if (FDefaultFields) {
        std::vector<TField*> fields;
        // The list is emptied and each FDataSet cleared before Free, so the field destructors do
        // not call RemoveField while the loop runs.
        fields.swap(FFields);
        for (TField* f : fields) {
            f->FDataSet = nullptr;
            f->Free();
        }
        FDefaultFields = false;
    }
    for (TField* f : FFields)
        f->FFieldNo = -1;
    NotifySources(TDataSource::deStateChange, nullptr);
    FAfterClose(this);
}

// ---- Moving -------------------------------------------------------------------------------

int TDataSet::RecNo() const {
    return Active() && FCursor >= 0 ? FCursor + 1 : 0;
}

void TDataSet::SetRecNo(int value) {
    // Posts a pending edit first, even when the number turns out to be out of range and the cursor
    // stays.
    CheckBrowseMode();
    if (value >= 1 && value <= RecordCount()) SetCursor(value - 1);
}

void TDataSet::SetCursor(int position) {
    // The position must be a valid index into FRecords; callers check it.
    FCursor = position;
    FBof = FEof = false;
    Scrolled();
}

void TDataSet::Scrolled() {
    DataChanged(nullptr);
    FAfterScroll(this);
}

void TDataSet::First() {
    CheckBrowseMode();
    FCursor = FRecords.empty() ? -1 : 0;
    FBof = true;
    // With one record or more the end is not reported yet, even when the first record is also the
    // last; it takes a further Next.
    FEof = FRecords.empty();
    Scrolled();
}

void TDataSet::Last() {
    CheckBrowseMode();
    FCursor = RecordCount() - 1;
    FEof = true;
    FBof = FRecords.empty();
    Scrolled();
}

void TDataSet::Next() {
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    // An empty data set has both flags set and leaves here, so the clamp below gets a last index
    // of at least 0.
    if (distance == 0 || (distance > 0 && FEof) || (distance < 0 && FBof)) return 0;
    const int last = RecordCount() - 1;
    // With three records and FCursor 1, MoveBy(5) clamps 6 to 2 and returns 1; FEof is set because
    // 6 lies past the last index. Next on the last record moves by 0 but sets FEof, which is what
    // ends a reading loop.
    const int target = std::clamp(FCursor + distance, 0, last);
    const int moved = target - FCursor;
    if (distance > 0) {
        FEof = FCursor + distance > last;
        if (moved) FBof = false;
    } else {
        FBof = FCursor + distance < 0;
        if (moved) FEof = false;
    }
    FCursor = target;
    // The links hear only of a real move, whereas AfterScroll also runs when the step just reached
    // an end.
    if (moved) DataChanged(nullptr);
    FAfterScroll(this);
    return moved;
}

int TDataSet::CompareValue(const Variant& value, const Variant& key, bool caseInsensitive, bool partial) {
    bool vNull = value.IsEmpty() || value.IsNull(), kNull = key.IsEmpty() || key.IsNull();
    // Null sorts before any value and equals another Null: Null against 5 gives 0 - 1 = -1.
    if (vNull || kNull) return int(!vNull) - int(!kNull);
    if (value.VarType() == varString && key.VarType() == varString) {
        AnsiString v = value.AsString(), k = key.AsString();
        // For a partial match the value is cut to the key's length, so "Smithson" equals the key
        // "Smi".
        if (partial && v.size() > k.size()) v.resize(k.size());
        int r = caseInsensitive ? AnsiCompareText(v, k) : CompareStr(v, k);
        return (r > 0) - (r < 0);
    }
    return value < key ? -1 : (value == key ? 0 : 1);
}

std::vector<Variant> TDataSet::ConvertedKeys(const std::vector<TField*>& fields, const Variant& keyValues) {
    std::vector<Variant> keys;
    const Variant& kv = keyValues.Deref();
    // An array gives one key per element, whatever its lower bound; anything else is a single key.
    if (kv.IsArray()) {
        for (int i = kv.LowBound(); i <= kv.HighBound(); ++i)
            keys.push_back(kv[i]);
    } else {
        keys.push_back(kv);
    }
    // Fewer keys than fields pass here; Locate itself insists on equal numbers.
    if (keys.size() > fields.size() || keys.empty())
        throw EDatabaseError(
            Format("%d key values given for %d key fields", {int(keys.size()), int(fields.size())}));
    // Each key takes its field's type, so the text "5" finds the number 5 in an integer column.
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = fields[i]->Converted(keys[i]);
    return keys;
}

bool TDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields = FieldList(keyFields);
    std::vector<Variant> keys = ConvertedKeys(fields, keyValues);
    if (keys.size() != fields.size())
        Error(Format("%d key values given for %d key fields", {int(keys.size()), int(fields.size())}));
    const bool ci = options.Contains(loCaseInsensitive), partial = options.Contains(loPartialKey);
    // Scans from the top whatever the cursor's position, so the first match wins; without one the
    // cursor stays where it was.
    for (std::size_t r = 0; r < FRecords.size(); ++r) {
        const auto& values = FRecords[r]->Values;
        bool match = true;
        for (std::size_t i = 0; i < fields.size() && match; ++i)
            match = CompareValue(values[fields[i]->FieldNo() - 1], keys[i], ci, partial) == 0;
        if (match) {
            SetCursor(static_cast<int>(r));
            return true;
        }
    }
    return false;
}

// ---- Editing ------------------------------------------------------------------------------

void TDataSet::StartEditing(TDataSetState state, int insertPosition) {
    if (state == dsInsert) {
        // One Null for each column, not for each field, because FFieldNo indexes columns.
        FBuffer.assign(FFieldDefs->Count(), Variant::Null());
        FInsertPosition = insertPosition;
    } else {
        FBuffer = FRecords[FCursor]->Values;
    }
    // The buffer must be filled by now: once the state changes, FieldValue reads from it, and the
    // links react to the change at once.
    SetState(state);
    DataChanged(nullptr);
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) return;
    if (FRecords.empty()) return Insert();
    StartEditing(dsEdit, 0);
}

void TDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    // The new record goes before the current one, or to 0 in an empty data set. FCursor itself
    // stays put, so Cancel returns to the same record.
    StartEditing(dsInsert, std::max(FCursor, 0));
}

void TDataSet::Append() {
    CheckActive();
    CheckBrowseMode();
    StartEditing(dsInsert, RecordCount());
}

void TDataSet::Post() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) return;
    // The order matters: links write their pending input into FBuffer first, BeforePost may then
    // change it, and the check for required fields sees the final values.
    NotifySources(TDataSource::deUpdateRecord, nullptr);
    FBeforePost(this);
    // A missing value raises with state and buffer untouched, so the user can fill it in and post
    // again.
    for (TField* f : FFields)
        if (f->Required() && IsNullValue(&FBuffer[f->FFieldNo]))
            Error(Format("Field '%s' must have a value", {f->DisplayName()}));
    int position;
    if (FState == dsInsert) {
        auto rec = std::make_unique<TRecordData>();
        rec->Values = std::move(FBuffer);
        rec->Status = usInserted;
        position = FInsertPosition;
        FRecords.insert(FRecords.begin() + position, std::move(rec));
    } else {
        TRecordData& rec = *FRecords[FCursor];
        // The old values are saved at the first change only, so later edits keep what was loaded.
        // An inserted record stays usInserted however often it is edited.
        if (rec.Status == usUnmodified) {
            rec.OldValues = rec.Values;
            rec.Status = usModified;
        }
        rec.Values = std::move(FBuffer);
        position = FCursor;
    }
    FBuffer.clear();
    // While PostPosition runs, the state is still an editing one and FBuffer is empty, so it must
    // work from FRecords and not from field values. The index it returns has to be valid there.
    FCursor = PostPosition(position);
    FBof = FEof = false;
    // Comes after the cursor is set, because from here on FieldValue reads FRecords[FCursor].
    SetState(dsBrowse);
    DataChanged(nullptr);
    FAfterPost(this);
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    // No event may run between this line and the state change, as FieldValue would index an empty
    // buffer.
    FBuffer.clear();
    SetState(dsBrowse);
    DataChanged(nullptr);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Post can raise, which also stops the move or insert that asked for browse mode.
    if (FState == dsEdit || FState == dsInsert) Post();
}

void TDataSet::Delete() {
    CheckActive();
    // A record not posted yet is not in FRecords, so dropping the buffer is the whole deletion.
    if (FState == dsInsert) return Cancel();
    Cancel();
    if (FRecords.empty()) Error("Cannot perform this operation on an empty dataset");
    TRecordData& rec = *FRecords[FCursor];
    // Keeps the values as they were loaded: OldValues for a modified record, Values for an
    // untouched one. A record inserted since opening leaves no trace. This must precede the erase,
    // which ends the life of rec.
    if (rec.Status != usInserted)
        FDeleted.push_back({rec.Status == usModified ? std::move(rec.OldValues) : std::move(rec.Values)});
    FRecords.erase(FRecords.begin() + FCursor);
    // Deleting the last of three records moves the cursor from 2 to 1; deleting the only one gives
    // -1.
    FCursor = std::min(FCursor, RecordCount() - 1);
    FBof = FEof = FRecords.empty();
    Scrolled();
}

int TDataSet::ChangeCount() const {
    // One loaded record deleted, one modified and one inserted make 3; a record inserted and
    // deleted again adds nothing.
    int n = static_cast<int>(FDeleted.size());
    for (const auto& rec : FRecords)
        if (rec->Status != usUnmodified) ++n;
    return n;
}

TUpdateStatus TDataSet::UpdateStatus() const {
    return FCursor >= 0 && Active() ? FRecords[FCursor]->Status : usUnmodified;
}

// ---- Notifications ------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
    if (!AssignIfChanged(FState, state)) return;
    NotifySources(TDataSource::deStateChange, nullptr);
}

void TDataSet::DataChanged(TField* field) {
    NotifySources(TDataSource::deDataChange, field);
}

void TDataSet::NotifySources(int kind, TField* field) {
    if (FDisableCount > 0) {
        // Held-back state and data events are remembered as one flag for EnableControls; a request
        // to write pending input is dropped.
        if (kind != TDataSource::deUpdateRecord) FChangedWhileDisabled = true;
        return;
    }
    // Runs on a copy, since handlers may attach or detach sources.
    for (TDataSource* source : std::vector<TDataSource*>(FSources))
        source->DataEvent(static_cast<TDataSource::TEventKind>(kind), field);
}

void TDataSet::EnableControls() {
    // Nested calls have to balance before anything is sent, and a surplus call returns without
    // taking the count below 0.
    if (FDisableCount == 0 || --FDisableCount > 0 || !FChangedWhileDisabled) return;
    FChangedWhileDisabled = false;
    // One event of each kind stands for all that were held back. The state goes first, so links
    // are active and bound when the data event arrives.
    NotifySources(TDataSource::deStateChange, nullptr);
    NotifySources(TDataSource::deDataChange, nullptr);
}
