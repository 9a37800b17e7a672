#pragma once
// Data sets, fields, field definitions, data sources and data links: an in-memory record engine
// that the client data set fills from a provider.
#include <memory>
#include <vector>

#include "platform/vcl/Component.h"

KR_EXCEPTION(EDatabaseError, Exception)

KR_ENUM(TFieldType, ftUnknown, ftString, ftInteger, ftBoolean, ftFloat, ftDateTime, ftMemo)
KR_ENUM(TDataSetState, dsInactive, dsBrowse, dsEdit, dsInsert)
KR_ENUM(TLocateOption, loCaseInsensitive, loPartialKey)
using TLocateOptions = SetOf<TLocateOption>;
KR_SET_INFO(TLocateOptions)
KR_ENUM(TUpdateStatus, usUnmodified, usModified, usInserted, usDeleted)

class TDataSet;
class TDataSource;
class TField;

KR_EVENT(TDataSetNotifyEvent, TDataSet*)
// (Sender, var Text, DisplayText): DisplayText is true for the text a control shows, false
// for the text being edited.
KR_EVENT(TFieldGetTextEvent, TField*, AnsiString&, bool)
KR_EVENT(TFieldSetTextEvent, TField*, const AnsiString&)
// (Sender, Field): Field is the one field that changed, or nullptr when the record or the data
// set as a whole changed.
KR_EVENT(TDataChangeEvent, TObject*, TField*)

// A column as a provider describes it.
struct TFieldDesc {
    AnsiString Name;
    TFieldType DataType = ftString;
    int Size = 0;
};

// What a provider delivers: the columns and the rows, one Variant per column.
struct TDataPacket {
    std::vector<TFieldDesc> Fields;
    std::vector<std::vector<Variant>> Rows;
};

class TFieldDef : public TCollectionItem {
    KR_CLASS(TFieldDef, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    void Assign(TPersistent* source) override;
    AnsiString DisplayName() const override { return FName; }

    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    int Size() const { return FSize; }
    void SetSize(int value) { FSize = value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }

private:
    AnsiString FName;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    bool FRequired = false;
};

class TFieldDefs : public TCollection {
    KR_CLASS(TFieldDefs, TCollection)
public:
    TFieldDefs();
    TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
    TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
    void Add(const AnsiString& name, TFieldType dataType, int size = 0, bool required = false);
    int IndexOf(const AnsiString& name) const;     // without regard to case; -1 when absent
    TFieldDef* Find(const AnsiString& name) const; // raises EDatabaseError "Field 'X' not found"
};

// A column of a data set's current record. Values are stored as the field's type (ftString and
// ftMemo as text, ftInteger as Integer, ftFloat as Double, ftDateTime as a date, ftBoolean as a
// Boolean); an unassigned or Null value is a null field. Reading a null field gives the empty
// text, 0 or False.
class TField : public TComponent {
    KR_CLASS(TField, TComponent)
public:
    explicit TField(TComponent* owner) : TField(owner, ftUnknown) {}
    ~TField() override;

    TDataSet* DataSet() const { return FDataSet; }
    // Adds the field to the data set's fields (a closed data set only).
    void SetDataSet(TDataSet* dataSet);
    // A field described inside its data set's description joins that data set.
    void SetParentComponent(TComponent* parent) override;
    const AnsiString& FieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& value);
    AnsiString DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const AnsiString& value) { FDisplayLabel = value; }
    AnsiString DisplayName() const { return DisplayLabel(); }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    // Position among the data set's fields; -1 without a data set.
    int Index() const;
    void SetIndex(int value);

    bool IsNull() const;
    Variant Value() const; // Null for a null field
    void SetValue(const Variant& value);
    Variant AsVariant() const { return Value(); }
    void SetAsVariant(const Variant& value) { SetValue(value); }
    AnsiString AsString() const;
    void SetAsString(const AnsiString& value); // the empty text makes a non-text field null
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value) { SetValue(Variant::FromDate(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value); }
    void Clear() { SetValue(Variant::Null()); }

    // The texts through OnGetText when assigned, else AsString; setting goes through OnSetText
    // when assigned, else SetAsString.
    AnsiString Text() const { return GetText(false); }
    void SetText(const AnsiString& value);
    AnsiString DisplayText() const { return GetText(true); }

    // The value turned into this field's type; raises when it does not fit.
    Variant Converted(const Variant& value) const;
    // 1-based column of the record the field reads while its data set is open; 0 otherwise.
    int FieldNo() const { return FFieldNo + 1; }

    const TFieldGetTextEvent& OnGetText() const { return FOnGetText; }
    void SetOnGetText(const TFieldGetTextEvent& e) { FOnGetText = e; }
    const TFieldSetTextEvent& OnSetText() const { return FOnSetText; }
    void SetOnSetText(const TFieldSetTextEvent& e) { FOnSetText = e; }

protected:
    TField(TComponent* owner, TFieldType dataType);

private:
    friend class TDataSet;
    AnsiString GetText(bool displayText) const;
    AnsiString ValueText(const Variant& v) const;

    TDataSet* FDataSet = nullptr;
    AnsiString FFieldName;
    AnsiString FDisplayLabel;
    TFieldType FDataType;
    int FSize = 0;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FRequired = false;
    int FFieldNo = -1; // the column of the record it reads, while the data set is open
    TFieldGetTextEvent FOnGetText;
    TFieldSetTextEvent FOnSetText;
};

// A text longer than Size is cut at Size bytes, never inside a double-byte character.
class TStringField : public TField {
    KR_CLASS(TStringField, TField)
public:
    explicit TStringField(TComponent* owner) : TField(owner, ftString) { SetSize(20); }
};
class TIntegerField : public TField {
    KR_CLASS(TIntegerField, TField)
public:
    explicit TIntegerField(TComponent* owner) : TField(owner, ftInteger) {}
};
class TBooleanField : public TField {
    KR_CLASS(TBooleanField, TField)
public:
    explicit TBooleanField(TComponent* owner) : TField(owner, ftBoolean) {}
};
class TFloatField : public TField {
    KR_CLASS(TFloatField, TField)
public:
    explicit TFloatField(TComponent* owner) : TField(owner, ftFloat) {}
};
class TDateTimeField : public TField {
    KR_CLASS(TDateTimeField, TField)
public:
    explicit TDateTimeField(TComponent* owner) : TField(owner, ftDateTime) {}
};
class TMemoField : public TField {
    KR_CLASS(TMemoField, TField)
public:
    explicit TMemoField(TComponent* owner) : TField(owner, ftMemo) {}
};

// A new field of the class for dataType (TStringField for ftString, ...).
TField* CreateFieldOfType(TFieldType dataType, TComponent* owner);

// Ties a control or another client to a data source; the data set tells it what happened.
class TDataLink : public TPersistent {
    KR_CLASS(TDataLink, TPersistent)
public:
    TDataLink() = default;
    ~TDataLink() override;
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const;
    // A data source is set and its data set is open.
    bool Active() const;
    bool Editing() const { return FEditing; }
    // Puts the data set into edit mode; false when it cannot be edited.
    bool Edit();
    // Asks the client to write its pending value into the record (before a post).
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    // The current record, or one field of it (field != nullptr), has other values now.
    virtual void RecordChanged(TField* field) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void StateChanged();
    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
    bool FUpdating = false;
};

// The link of a single-field control: reaches the field by name and keeps the control informed.
class TFieldDataLink : public TDataLink {
    KR_CLASS(TFieldDataLink, TDataLink)
public:
    const AnsiString& FieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& value);
    TField* Field() const { return FField; }
    // The control changed its value; it will be asked for it through OnUpdateData.
    void Modified() { FModified = true; }
    bool IsModified() const { return FModified; }
    void Reset(); // drops a pending change and shows the field's value again

    const TNotifyEvent& OnDataChange() const { return FOnDataChange; }
    void SetOnDataChange(const TNotifyEvent& e) { FOnDataChange = e; }
    const TNotifyEvent& OnUpdateData() const { return FOnUpdateData; }
    void SetOnUpdateData(const TNotifyEvent& e) { FOnUpdateData = e; }
    const TNotifyEvent& OnActiveChange() const { return FOnActiveChange; }
    void SetOnActiveChange(const TNotifyEvent& e) { FOnActiveChange = e; }

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    AnsiString FFieldName;
    TField* FField = nullptr;
    bool FModified = false;
    TNotifyEvent FOnDataChange, FOnUpdateData, FOnActiveChange;
};

class TDataSource : public TComponent {
    KR_CLASS(TDataSource, TComponent)
public:
    explicit TDataSource(TComponent* owner) : TComponent(owner) {}
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    TDataSetState State() const;

    const TDataChangeEvent& OnDataChange() const { return FOnDataChange; }
    void SetOnDataChange(const TDataChangeEvent& e) { FOnDataChange = e; }
    const TNotifyEvent& OnStateChange() const { return FOnStateChange; }
    void SetOnStateChange(const TNotifyEvent& e) { FOnStateChange = e; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    enum TEventKind { deStateChange, deDataChange, deUpdateRecord };
    void DataEvent(TEventKind kind, TField* field);
    std::vector<TDataLink*> FLinks;
    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    TDataChangeEvent FOnDataChange;
    TNotifyEvent FOnStateChange;
};

// Rows held in memory in the current order. Fields are the persistent fields given to the data
// set (SetDataSet) or, without any, one default field per field definition made at Open.
// Reading fields of an empty data set gives null values.
class TDataSet : public TComponent {
    KR_CLASS(TDataSet, TComponent)
public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;
    void BeforeDestruction() override;

    bool Active() const { return FState != dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    TFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
    void SetFieldDefs(TFieldDefs* value) { FFieldDefs->Assign(value); }
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField* Fields(int index) const;                   // raises EListError outside 0..FieldCount-1
    TField* FindField(const AnsiString& name) const;   // without regard to case; nullptr when absent
    TField* FieldByName(const AnsiString& name) const; // raises EDatabaseError "Field 'X' not found"

    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance); // the number of records actually moved
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FRecords.empty(); }
    int RecordCount() const { return static_cast<int>(FRecords.size()); }
    // 1-based position of the current record; 0 for an empty or closed data set.
    int RecNo() const;
    void SetRecNo(int value);

    // The first record, in the current order, whose fields (";"-separated names) hold the values
    // (one Variant, or an array with one value per field). loPartialKey lets a text value match
    // the start of the field's text. True when found; the cursor moves there.
    virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);

    void Edit();
    void Insert(); // a new record before the current one
    void Append(); // a new record after the last one
    // Writes the edited record; raises EDatabaseError "Field 'X' must have a value" for an
    // empty required field. An exception from BeforePost leaves the record being edited.
    void Post();
    void Cancel();
    void Delete(); // raises EDatabaseError on an empty data set
    // Posts a record being edited (as data-aware controls need before they move).
    void CheckBrowseMode();

    // While disabled, data sources are not told of changes; the last EnableControls tells them once.
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Changes since the data were loaded or last merged: modified, inserted and deleted records.
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const; // of the current record

    const TDataSetNotifyEvent& AfterOpen() const { return FAfterOpen; }
    void SetAfterOpen(const TDataSetNotifyEvent& e) { FAfterOpen = e; }
    const TDataSetNotifyEvent& AfterClose() const { return FAfterClose; }
    void SetAfterClose(const TDataSetNotifyEvent& e) { FAfterClose = e; }
    const TDataSetNotifyEvent& BeforePost() const { return FBeforePost; }
    void SetBeforePost(const TDataSetNotifyEvent& e) { FBeforePost = e; }
    const TDataSetNotifyEvent& AfterPost() const { return FAfterPost; }
    void SetAfterPost(const TDataSetNotifyEvent& e) { FAfterPost = e; }
    const TDataSetNotifyEvent& AfterScroll() const { return FAfterScroll; }
    void SetAfterScroll(const TDataSetNotifyEvent& e) { FAfterScroll = e; }

protected:
    struct TRecordData {
        std::vector<Variant> Values;
        std::vector<Variant> OldValues; // as loaded, for a modified record
        TUpdateStatus Status = usUnmodified;
    };
    struct TDeletedRecord {
        std::vector<Variant> OldValues;
    };

    void Loaded() override;
    // Supplies the columns and rows when the data set opens.
    virtual TDataPacket LoadData();
    // The data are in (FieldDefs and fields are set up): indexes can be built now.
    virtual void DataLoaded() {}
    // Where a posted record goes: the position it is at, unless an order moves it.
    virtual int PostPosition(int position) { return position; }
    // Fires AfterScroll and tells the data sources (the cursor moved to another record).
    void Scrolled();
    void SetCursor(int position); // an index into the current order
    int Cursor() const { return FCursor; }
    void DataChanged(TField* field);
    // The fields of ";"-separated names; raises EDatabaseError when one is unknown.
    std::vector<TField*> FieldList(const AnsiString& names) const;
    // How a record's value compares with a key already converted to the field's type; partial
    // matches a text key against the start of the value.
    static int CompareValue(const Variant& value, const Variant& key, bool caseInsensitive, bool partial);
    static std::vector<Variant> ConvertedKeys(const std::vector<TField*>& fields, const Variant& keyValues);
    void CheckActive() const;
    void CheckInactive() const;
    [[noreturn]] void Error(const AnsiString& message) const;

    std::vector<std::unique_ptr<TRecordData>> FRecords;
    std::vector<TDeletedRecord> FDeleted;

private:
    friend class TField;
    friend class TDataSource;
    const Variant* FieldValue(const TField* field) const; // nullptr: no record
    void SetFieldValue(TField* field, const Variant& value);
    void AddField(TField* field);
    void RemoveField(TField* field);
    void MoveField(TField* field, int index);
    void BindFields(const std::vector<TFieldDesc>& columns);
    void DoOpen();
    void DoClose();
    void CheckEditing() const;
    void StartEditing(TDataSetState state, int insertPosition);
    void SetState(TDataSetState state);
    void NotifySources(int kind, TField* field);

    std::unique_ptr<TFieldDefs> FFieldDefs;
    std::vector<TField*> FFields;
    bool FDefaultFields = false;
    std::vector<TDataSource*> FSources;
    TDataSetState FState = dsInactive;
    bool FStreamedActive = false;
    int FCursor = -1;
    bool FBof = true;
    bool FEof = true;
    std::vector<Variant> FBuffer; // the record being edited or inserted
    int FInsertPosition = 0;
    int FDisableCount = 0;
    bool FChangedWhileDisabled = false;
    TDataSetNotifyEvent FAfterOpen, FAfterClose, FBeforePost, FAfterPost, FAfterScroll;
};
