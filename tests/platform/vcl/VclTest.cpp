/*
 * Publishes the test classes' properties, fields and methods by name and defines the handlers that
 * the forms run. Handlers append short texts to the global EventLog, so the order of events can be
 * read back from one vector. Some handlers also answer through a reference parameter, taking the
 * answer from public fields of the form that a test sets beforehand. The fixture empties the log
 * before each test and frees the forms still on Screen after it.
 */
#include <gtest/gtest.h>

#include "tests/platform/vcl/VclTest.h"

std::vector<AnsiString> EventLog;

KR_PUBLISH(TLoadProbe, KR_PROP(TLoadProbe, Mark));
KR_PUBLISH(TGadgetItem, KR_PROP(TGadgetItem, Caption), KR_PROP(TGadgetItem, Width));
// ReadOnlyValue goes through KR_PROP_RO because TGadget has no setter for it.
KR_PUBLISH(TGadget, KR_PROP(TGadget, Count), KR_PROP(TGadget, Letter), KR_PROP(TGadget, Mode),
           KR_PROP(TGadget, Active), KR_PROP(TGadget, Styles), KR_PROP(TGadget, Ratio),
           KR_PROP(TGadget, Title), KR_PROP(TGadget, Shade), KR_PROP(TGadget, Font), KR_PROP(TGadget, Lines),
           KR_PROP(TGadget, Items), KR_PROP(TGadget, Glyph), KR_PROP(TGadget, Buddy),
           KR_PROP(TGadget, OnPing), KR_PROP(TGadget, OnCount), KR_PROP_RO(TGadget, ReadOnlyValue));
KR_PUBLISH(TGadgetRoot, KR_METHOD(TGadgetRoot, GadgetPing), KR_METHOD(TGadgetRoot, GadgetCount));
KR_PUBLISH(TfrmTestBase, KR_FIELD(TfrmTestBase, pnlBottom), KR_FIELD(TfrmTestBase, btnOk),
           KR_FIELD(TfrmTestBase, btnCancel), KR_FIELD(TfrmTestBase, pgMain), KR_FIELD(TfrmTestBase, tsFirst),
           KR_FIELD(TfrmTestBase, tsSecond), KR_FIELD(TfrmTestBase, lblName), KR_FIELD(TfrmTestBase, edName),
           KR_FIELD(TfrmTestBase, edCode), KR_FIELD(TfrmTestBase, memNotes),
           KR_METHOD(TfrmTestBase, FormCreate), KR_METHOD(TfrmTestBase, FormDestroy),
           KR_METHOD(TfrmTestBase, FormKeyDown), KR_METHOD(TfrmTestBase, FormKeyPress),
           KR_METHOD(TfrmTestBase, FormClose), KR_METHOD(TfrmTestBase, btnOkClick),
           KR_METHOD(TfrmTestBase, ControlEnter), KR_METHOD(TfrmTestBase, ControlExit),
           KR_METHOD(TfrmTestBase, edNameKeyDown), KR_METHOD(TfrmTestBase, pgMainChanging),
           KR_METHOD(TfrmTestBase, pgMainChange), KR_METHOD(TfrmTestBase, tsSecondShow));
// Lists just the members the child adds; the inherited ones are published with TfrmTestBase.
KR_PUBLISH(TfrmTestChild, KR_FIELD(TfrmTestChild, chkActive), KR_FIELD(TfrmTestChild, probeChild),
           KR_METHOD(TfrmTestChild, chkActiveClick));

void TLoadProbe::SetMark(const AnsiString& mark) {
    FMark = mark;
    // Both flags are needed, and each call overwrites the result: a later SetMark outside loading
    // turns it back to false.
    ReadWhileLoading = ComponentState().Contains(csLoading) && ComponentState().Contains(csReading);
}

void TLoadProbe::Loaded() {
    TComponent::Loaded();
    EventLog.push_back("loaded " + Name());
}

void TGadgetItem::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TGadgetItem*>(source);
    // A null source or one of another class gives a null cast, and the inherited Assign then
    // decides what happens.
    if (!other) return TCollectionItem::Assign(source);
    FCaption = other->FCaption;
    FWidth = other->FWidth;
}

// The font, lines, items and glyph must exist from the start, because the setters assign into them
// and the getters hand out their pointers.
TGadget::TGadget(TComponent* owner)
    : TComponent(owner), FFont(std::make_unique<TFont>()), FLines(std::make_unique<TStringList>()),
      FItems(std::make_unique<TCollection>(TGadgetItem::StaticClass(), CollectionItemFactory<TGadgetItem>())),
      FGlyph(std::make_unique<TBitmap>()) {}
TGadget::~TGadget() = default;

void TfrmTestBase::FormCreate(TObject*) {
    EventLog.push_back("create " + Name());
}
void TfrmTestBase::FormDestroy(TObject*) {
    EventLog.push_back("destroy " + Name());
}

void TfrmTestBase::FormKeyDown(TObject* sender, Word& key, TShiftState) {
    EventLog.push_back("form keydown " + std::to_string(key));
    // Logged before it is cleared, so the log shows the original key code. With SwallowKey at 0
    // nothing changes, as only a key of 0 matches.
    if (key == SwallowKey) key = 0;
}

void TfrmTestBase::FormKeyPress(TObject*, char& key) {
    // In memNotes Enter is left alone, so it can still start a new line there.
    if (key != '\r' || ActiveControl() == memNotes) return;
    key = 0;
    SelectNext(ActiveControl(), true, true);
}

void TfrmTestBase::FormClose(TObject*, TCloseAction& action) {
    EventLog.push_back("close");
    action = CloseAction;
}

void TfrmTestBase::btnOkClick(TObject*) {
    EventLog.push_back("ok");
    // Thrown after logging, so "ok" is in the log even when the click fails.
    if (ThrowOnOk) throw Exception("boom");
}

void TfrmTestBase::ControlEnter(TObject* sender) {
    // The cast is unchecked: attach this handler only to events whose sender is a TComponent.
    EventLog.push_back("enter " + static_cast<TComponent*>(sender)->Name());
}
void TfrmTestBase::ControlExit(TObject* sender) {
    EventLog.push_back("exit " + static_cast<TComponent*>(sender)->Name());
}

void TfrmTestBase::edNameKeyDown(TObject*, Word& key, TShiftState) {
    EventLog.push_back("edName keydown " + std::to_string(key));
}

void TfrmTestBase::pgMainChanging(TObject*, bool& allowChange) {
    EventLog.push_back("changing");
    allowChange = AllowPageChange;
}

void TfrmTestBase::pgMainChange(TObject*) {
    // Needs pgMain to be bound and a page to be active.
    EventLog.push_back("change " + pgMain->ActivePage()->Name());
}
void TfrmTestBase::tsSecondShow(TObject*) {
    EventLog.push_back("show tsSecond");
}
void TfrmTestChild::chkActiveClick(TObject*) {
    EventLog.push_back("click chkActive");
}

void TVclTest::SetUp() {
    Headless().Reset();
    EventLog.clear();
    Application->SetOnException(TExceptionEvent());
}

void TVclTest::TearDown() {
    // Messages still queued are handled while the forms left behind exist.
    Application->ProcessMessages();
    // The count is read again each round, as freeing a form takes it off the Screen list; the loop
    // ends because of that.
    while (Screen->FormCount() > 0)
        Screen->Forms(Screen->FormCount() - 1)->Free();
    Headless().Reset();
}
