#pragma once
// Data-aware edit: shows one field of the data source's current record and writes what the user
// typed back into it when the focus leaves. Without an open data source nothing can be typed.
#include <memory>

#include "platform/db/DB.h"
#include "platform/vcl/Mask.h"

class TDBEdit : public TCustomMaskEdit {
    KR_CLASS(TDBEdit, TCustomMaskEdit)
public:
    explicit TDBEdit(TComponent* owner);
    ~TDBEdit() override;

    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* value) { FDataLink->SetDataSource(value); }
    const AnsiString& DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const AnsiString& value) { FDataLink->SetFieldName(value); }
    TField* Field() const { return FDataLink->Field(); }

    // The user types only while the data set can be put into edit mode.
    bool UserInsert(const AnsiString& text) override;
    void UserText(const AnsiString& text) override;

protected:
    void Change() override;
    void DoExit() override;

private:
    void DataChange(TObject*);
    void UpdateData(TObject*);
    std::unique_ptr<TFieldDataLink> FDataLink;
    bool FShowingField = false;
};
