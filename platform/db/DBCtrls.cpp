/*
 * Ties an edit control to a field through FDataLink. The link's data event fills the text from the
 * field, and its update event writes the text back. Typing first asks the link for edit mode and
 * is dropped if that is refused.
 */
#include "platform/db/DBCtrls.h"
#include "platform/rtl/ScopeGuard.h"

KR_PUBLISH(TDBEdit, KR_PROP(TDBEdit, DataSource), KR_PROP(TDBEdit, DataField), KR_PROP(TDBEdit, Text),
           KR_PROP(TDBEdit, EditMask), KR_PROP(TDBEdit, MaxLength), KR_PROP(TDBEdit, ReadOnly),
           KR_PROP(TDBEdit, CharCase), KR_PROP(TDBEdit, ImeName), KR_PROP(TDBEdit, OnChange));

TDBEdit::TDBEdit(TComponent* owner) : TCustomMaskEdit(owner), FDataLink(std::make_unique<TFieldDataLink>()) {
    FDataLink->SetOnDataChange(TNotifyEvent::Bind<&TDBEdit::DataChange>(this));
    FDataLink->SetOnUpdateData(TNotifyEvent::Bind<&TDBEdit::UpdateData>(this));
}

TDBEdit::~TDBEdit() = default;

void TDBEdit::DataChange(TObject*) {
    // Marks text set by the program, so that Change does not report it to the link as the user's
    // modification. The guard clears the mark even if SetText raises.
    FShowingField = true;
    TScopeExit restore([&] { FShowingField = false; });
    SetText(Field() ? Field()->Text() : AnsiString());
}

void TDBEdit::UpdateData(TObject*) {
    Field()->SetText(Text());
}

bool TDBEdit::UserInsert(const AnsiString& text) {
    // Going into edit mode shows the field again, so it comes before the typed text.
    return FDataLink->Edit() && TCustomMaskEdit::UserInsert(text);
}

void TDBEdit::UserText(const AnsiString& text) {
    if (FDataLink->Edit()) TCustomMaskEdit::UserText(text);
}

void TDBEdit::Change() {
    if (!FShowingField && FDataLink->Editing()) FDataLink->Modified();
    TCustomMaskEdit::Change();
}

void TDBEdit::DoExit() {
    // Stores the text before the inherited exit handling runs.
    FDataLink->UpdateRecord();
    TCustomMaskEdit::DoExit();
}
