/*
 * Keeps a combo box and one field of a data set in step in both directions. A change in the data
 * link arrives in DataChange, which shows the field's text; a choice by the user first needs edit
 * mode, is marked as modified in Change and reaches the field through UpdateData. With a map list,
 * ShowValue and Value translate between the stored and the shown part of an item.
 */
#include "platform/db/wwDBComb.h"
#include "platform/rtl/ScopeGuard.h"

KR_PUBLISH(TwwDBCustomComboBox);
KR_PUBLISH(TwwDBComboBox, KR_PROP(TwwDBComboBox, DataSource), KR_PROP(TwwDBComboBox, DataField),
           KR_PROP(TwwDBComboBox, MapList), KR_PROP(TwwDBComboBox, ReadOnly), KR_PROP(TwwDBComboBox, Style),
           KR_PROP(TwwDBComboBox, Items), KR_PROP(TwwDBComboBox, ItemIndex), KR_PROP(TwwDBComboBox, Sorted),
           KR_PROP(TwwDBComboBox, DropDownCount), KR_PROP(TwwDBComboBox, ImeName),
           KR_PROP(TwwDBComboBox, OnChange));

TwwDBCustomComboBox::TwwDBCustomComboBox(TComponent* owner)
    : TCustomComboBox(owner), FDataLink(std::make_unique<TFieldDataLink>()) {
    FDataLink->SetOnDataChange(TNotifyEvent::Bind<&TwwDBCustomComboBox::DataChange>(this));
    FDataLink->SetOnUpdateData(TNotifyEvent::Bind<&TwwDBCustomComboBox::UpdateData>(this));
}

TwwDBCustomComboBox::~TwwDBCustomComboBox() = default;

// "Yes<TAB>Y" gives "Yes"; without a tab, find returns npos and substr keeps the whole item.
AnsiString TwwDBCustomComboBox::DisplayPart(const AnsiString& item) {
    return item.substr(0, item.find('\t'));
}

AnsiString TwwDBCustomComboBox::ValuePart(const AnsiString& item) {
    std::size_t tab = item.find('\t');
    return tab == AnsiString::npos ? item : item.substr(tab + 1);
}

void TwwDBCustomComboBox::SetMapList(bool value) {
    FMapList = value;
    DataChange(nullptr);
}

AnsiString TwwDBCustomComboBox::Value() const {
    if (FMapList && ItemIndex() >= 0) return ValuePart(Items()->Strings(ItemIndex()));
    return Text();
}

void TwwDBCustomComboBox::ShowValue(const AnsiString& value) {
    int index = -1;
    // Stops at the first match, so of several items with the same stored value the first is
    // selected.
    for (int i = 0; i < Items()->Count() && index < 0; ++i)
        if ((FMapList ? ValuePart(Items()->Strings(i)) : Items()->Strings(i)) == value) index = i;
    SetItemIndex(index);
    if (index >= 0 && FMapList)
        TCustomComboBox::SetText(DisplayPart(Items()->Strings(index)));
    else if (index < 0 && Style() != csDropDownList)
        TCustomComboBox::SetText(value);
}

void TwwDBCustomComboBox::DataChange(TObject*) {
    if (!Field()) return;
    // Setting the text can lead to Change, which must not mark the record as modified for a value
    // that came from it.
    FShowingField = true;
    TScopeExit restore([&] { FShowingField = false; });
    ShowValue(Field()->Text());
}

void TwwDBCustomComboBox::UpdateData(TObject*) {
    Field()->SetText(Value());
}

bool TwwDBCustomComboBox::UserSelect(int index) {
    // ReadOnly is tested first, so a read-only box does not put the data set into edit mode.
    // Without a field the box works as a plain one.
    if (Field() && (FReadOnly || !FDataLink->Edit())) return false;
    return TCustomComboBox::UserSelect(index);
}

void TwwDBCustomComboBox::UserText(const AnsiString& text) {
    if (Field() && (FReadOnly || !FDataLink->Edit())) return;
    TCustomComboBox::UserText(text);
}

void TwwDBCustomComboBox::Change() {
    if (!FShowingField && FDataLink->Editing()) FDataLink->Modified();
    TCustomComboBox::Change();
}

void TwwDBCustomComboBox::DoExit() {
    FDataLink->UpdateRecord();
    TCustomComboBox::DoExit();
}
