#pragma once
// The data-aware combo box of the InfoPower kit: shows one field of the data source's current
// record and writes the chosen item back. With MapList an item reads "shown text<TAB>stored value".
#include <memory>

#include "platform/db/DB.h"
#include "platform/vcl/StdCtrls.h"

class TwwDBCustomComboBox : public TCustomComboBox {
    KR_CLASS(TwwDBCustomComboBox, TCustomComboBox)
public:
    explicit TwwDBCustomComboBox(TComponent* owner);
    ~TwwDBCustomComboBox() override;

    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* value) { FDataLink->SetDataSource(value); }
    const AnsiString& DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const AnsiString& value) { FDataLink->SetFieldName(value); }
    TField* Field() const { return FDataLink->Field(); }
    bool MapList() const { return FMapList; }
    void SetMapList(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }

    // The parts of an item: before the first tab (shown) and after it (stored; the whole item
    // when it has no tab).
    static AnsiString DisplayPart(const AnsiString& item);
    static AnsiString ValuePart(const AnsiString& item);
    // What the field gets: the selected item's stored value with MapList, else the text.
    AnsiString Value() const;

    // The user's choice puts the data set into edit mode first; refused (false) when it cannot.
    bool UserSelect(int index) override;
    void UserText(const AnsiString& text) override;

protected:
    void Change() override;
    void DoExit() override; // writes a pending choice into the record

private:
    void DataChange(TObject*);
    void UpdateData(TObject*);
    void ShowValue(const AnsiString& value);
    std::unique_ptr<TFieldDataLink> FDataLink;
    bool FMapList = false;
    bool FReadOnly = false;
    bool FShowingField = false;
};

class TwwDBComboBox : public TwwDBCustomComboBox {
    KR_CLASS(TwwDBComboBox, TwwDBCustomComboBox)
public:
    using TwwDBCustomComboBox::TwwDBCustomComboBox;
};
