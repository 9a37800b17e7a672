/*
 * Declares the classes that tests fill from component descriptions and the forms they operate
 * without a display. TLoadProbe and TGadget take values through published setters and keep them
 * for a test to inspect, while TGadgetRoot and the two forms supply published handlers that write
 * to EventLog. The forms also have public switches that decide what their handlers answer.
 * TVclTest wraps each test, so that one test's log entries and forms do not reach the next.
 */
#pragma once
// Forms and components the tests read from descriptions and drive headless.
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/StdCtrls.h"

// What the handlers saw, in order.
extern std::vector<AnsiString> EventLog;

// Records the loading states it was read in and when Loaded ran.
class TLoadProbe : public TComponent {
    KR_CLASS(TLoadProbe, TComponent)
public:
    using TComponent::TComponent;
    const AnsiString& Mark() const { return FMark; }
    void SetMark(const AnsiString& mark);
    // Result of the last SetMark call: true only if the component was in both csLoading and
    // csReading at that moment.
    bool ReadWhileLoading = false;

protected:
    void Loaded() override;

private:
    AnsiString FMark;
};

// Item type of TGadget's Items. Assign copies caption and width from another TGadgetItem and
// leaves other sources to the base class.
class TGadgetItem : public TCollectionItem {
    KR_CLASS(TGadgetItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& v) { FCaption = v; }
    int Width() const { return FWidth; }
    void SetWidth(int v) { FWidth = v; }
    void Assign(TPersistent* source) override;

private:
    AnsiString FCaption;
    // Stays 50 until SetWidth or Assign replaces it.
    int FWidth = 50;
};

KR_ENUM(TGadgetMode, gmOff, gmSlow, gmFast)
using TGadgetEvent = TEvent<TObject*, int>;

// One published property of every kind.
class TGadget : public TComponent {
    KR_CLASS(TGadget, TComponent)
public:
    explicit TGadget(TComponent* owner);
    ~TGadget() override;

    int Count() const { return FCount; }
    void SetCount(int v) { FCount = v; }
    char Letter() const { return FLetter; }
    void SetLetter(char v) { FLetter = v; }
    TGadgetMode Mode() const { return FMode; }
    void SetMode(TGadgetMode v) { FMode = v; }
    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }
    TFontStyles Styles() const { return FStyles; }
    void SetStyles(TFontStyles v) { FStyles = v; }
    double Ratio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    const AnsiString& Title() const { return FTitle; }
    void SetTitle(const AnsiString& v) { FTitle = v; }
    TColor Shade() const { return FShade; }
    void SetShade(TColor v) { FShade = v; }
    TFont* Font() const { return FFont.get(); }
    // Assigns into the gadget's own font instead of taking over the pointer, so a pointer got
    // earlier from Font() stays the same and the caller keeps its object. SetLines, SetItems and
    // SetGlyph work the same way.
    void SetFont(TFont* v) { FFont->Assign(v); }
    TStrings* Lines() const { return FLines.get(); }
    void SetLines(TStrings* v) { FLines->Assign(v); }
    TCollection* Items() const { return FItems.get(); }
    void SetItems(TCollection* v) { FItems->Assign(v); }
    TBitmap* Glyph() const { return FGlyph.get(); }
    void SetGlyph(TBitmap* v) { FGlyph->Assign(v); }
    TComponent* Buddy() const { return FBuddy; }
    // Stores the bare pointer. The gadget does not own the component, which must therefore outlive
    // its use through Buddy().
    void SetBuddy(TComponent* v) { FBuddy = v; }
    const TNotifyEvent& OnPing() const { return FOnPing; }
    void SetOnPing(const TNotifyEvent& e) { FOnPing = e; }
    const TGadgetEvent& OnCount() const { return FOnCount; }
    void SetOnCount(const TGadgetEvent& e) { FOnCount = e; }
    // Has no field behind it, so no description can change the 7.
    int ReadOnlyValue() const { return 7; }

private:
    int FCount = 0;
    char FLetter = 'a';
    TGadgetMode FMode = gmOff;
    bool FActive = false;
    TFontStyles FStyles;
    double FRatio = 0;
    AnsiString FTitle;
    TColor FShade = clBlack;
    // This and the next three are created in the constructor and never replaced, so their getters
    // do not return null.
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TStringList> FLines;
    std::unique_ptr<TCollection> FItems;
    std::unique_ptr<TBitmap> FGlyph;
    TComponent* FBuddy = nullptr;
    TNotifyEvent FOnPing;
    TGadgetEvent FOnCount;
};

// A root for descriptions read in tests, with published handlers.
class TGadgetRoot : public TComponent {
    KR_CLASS(TGadgetRoot, TComponent)
public:
    using TComponent::TComponent;
    void GadgetPing(TObject* sender) { EventLog.push_back("ping"); }
    // The number becomes part of the entry: n = 3 logs "count 3".
    void GadgetCount(TObject* sender, int n) { EventLog.push_back("count " + std::to_string(n)); }
};

// The controls and handlers are published under exactly these names. Renaming one means changing
// its KR_PUBLISH entry and the descriptions that mention it.
class TfrmTestBase : public TForm {
    KR_CLASS(TfrmTestBase, TForm)
public:
    using TForm::TForm;

    TPanel* pnlBottom = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;
    TPageControl* pgMain = nullptr;
    TTabSheet* tsFirst = nullptr;
    TTabSheet* tsSecond = nullptr;
    TLabel* lblName = nullptr;
    TEdit* edName = nullptr;
    TEdit* edCode = nullptr;
    TMemo* memNotes = nullptr;

    // The answer pgMainChanging gives; false refuses the page change.
    bool AllowPageChange = true;
    bool ThrowOnOk = false;
    // The action FormClose puts in place of the one it is passed.
    TCloseAction CloseAction = caHide;
    // Key code that FormKeyDown sets to 0, which keeps the key from further handling. The initial
    // 0 swallows nothing.
    Word SwallowKey = 0;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyPress(TObject* sender, char& key);
    void FormClose(TObject* sender, TCloseAction& action);
    void btnOkClick(TObject* sender);
    void ControlEnter(TObject* sender);
    void ControlExit(TObject* sender);
    void edNameKeyDown(TObject* sender, Word& key, TShiftState shift);
    void pgMainChanging(TObject* sender, bool& allowChange);
    void pgMainChange(TObject* sender);
    void tsSecondShow(TObject* sender);
};

// Adds a check box and a load probe to the inherited form, so a test can see a derived form read
// together with its base.
class TfrmTestChild : public TfrmTestBase {
    KR_CLASS(TfrmTestChild, TfrmTestBase)
public:
    using TfrmTestBase::TfrmTestBase;
    TCheckBox* chkActive = nullptr;
    // Logs "loaded" and its name when its loading ends, which shows where that falls among the
    // form's own events.
    TLoadProbe* probeChild = nullptr;
    void chkActiveClick(TObject* sender);
};

// Resets the headless widget set and the event log; frees the forms a test left behind.
class TVclTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Dereferences without a check, so a headless widget set must be in place before SetUp runs.
    THeadlessWidgetSet& Headless() { return *HeadlessWidgetSet(); }
};
