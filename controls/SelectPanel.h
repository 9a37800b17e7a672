#pragma once
// TSelectPanel: the group box in which a user enters one report condition, as a range (two bound
// edits), a list of chosen rows, or a free choice between the two; and the texts and values it
// exchanges with the job form (saved value, condition value, lookup results).
#include "controls/BitCheckBox.h"
#include "controls/GlyphButtons.h"
#include "controls/LyxListView.h"
#include "controls/SelectValues.h"
#include "platform/vcl/Mask.h"

// The user-choice box.
class TLyxCheckBox : public TBitCheckBox {
    KR_CLASS(TLyxCheckBox, TBitCheckBox)
public:
    using TBitCheckBox::TBitCheckBox;
};

// A bound edit: while SuppressChange is set, text changes fire no OnChange.
class TLyxMaskEdit : public TMaskEdit {
    KR_CLASS(TLyxMaskEdit, TMaskEdit)
public:
    using TMaskEdit::TMaskEdit;
    bool SuppressChange() const { return FSuppressChange; }
    void SetSuppressChange(bool value) { FSuppressChange = value; }

protected:
    void Change() override;

private:
    bool FSuppressChange = false;
};

class TSelectPanel;

KR_EVENT(TStyleChangingEvent, TObject*, TSelectStyle, TSelectStyle, bool&)
KR_EVENT(TStyleChangeEvent, TObject*, TSelectStyle, TSelectStyle)
// (SenderParent, Sender): the panel and the control the lookup is for.
KR_EVENT(TOpenWinClickEvent, TSelectPanel*, TWinControl*)
// (Sender, var Accept)
KR_EVENT(TDeleteClickEvent, TObject*, bool&)
// (Sender, xItem, xIndex, xIsSelect)
KR_EVENT(TItemSelectEvent, TObject*, TListItem*, int, bool)

class TSelectPanel : public TCustomGroupBox {
    KR_CLASS(TSelectPanel, TCustomGroupBox)
public:
    explicit TSelectPanel(TComponent* owner);
    ~TSelectPanel() override;

    TSelectStyle Style() const { return FStyle; }
    void SetStyle(TSelectStyle value);
    // The state of the user-choice box, which is checked at creation only while designing.
    bool UserChoice() const { return FUserChoiceBox->Checked(); }
    void SetUserChoice(bool value);
    const AnsiString& HintWord() const { return FUserChoiceBox->Caption(); }
    void SetHintWord(const AnsiString& value);
    TStrings* BeginWords() const { return FBeginWords.get(); }
    void SetBeginWords(TStrings* value) { FBeginWords->Assign(value); }
    TStrings* FinalWords() const { return FFinalWords.get(); }
    void SetFinalWords(TStrings* value) { FFinalWords->Assign(value); }
    TStrings* ChildHints() const { return FChildHints.get(); }
    void SetChildHints(TStrings* value) { FChildHints->Assign(value); }
    TValueType ValueType() const { return FValueType; }
    void SetValueType(TValueType value) { FValueType = value; }
    TDateType DateType() const { return FDateType; }
    void SetDateType(TDateType value) { FDateType = value; }
    const AnsiString& DateSign() const { return FDateSign; }
    void SetDateSign(const AnsiString& value) { FDateSign = value; }
    bool AutoChangeDateSite() const { return FAutoChangeDateSite; }
    void SetAutoChangeDateSite(bool value) { FAutoChangeDateSite = value; }
    const AnsiString& EditMask() const { return FEditMask; }
    // Both bound edits take the mask; BlankText becomes what an empty bound shows under it.
    void SetEditMask(const AnsiString& value);
    const AnsiString& Discard() const { return FDiscard; }
    void SetDiscard(const AnsiString& value) { FDiscard = value; }
    bool UseDiscard() const { return FUseDiscard; }
    void SetUseDiscard(bool value) { FUseDiscard = value; }
    bool CanOpenWin() const { return FCanOpenWin; }
    void SetCanOpenWin(bool value);
    int GlyphIndex() const { return FGlyphIndex; }
    // A picture that cannot be loaded leaves the lookup buttons on picture 0 and the index as it was.
    void SetGlyphIndex(int value);
    bool UseVertical() const { return FUseVertical; }
    void SetUseVertical(bool value); // only while Style is sp_Range
    int OtherWidth() const { return FOtherWidth; }
    void SetOtherWidth(int value) { FOtherWidth = value; }
    int OtherHeight() const { return FOtherHeight; }
    void SetOtherHeight(int value) { FOtherHeight = value; }
    TListItems* Items() const { return FListView->Items(); }
    void SetItems(TListItems* value) { FListView->SetItems(value); }
    TListColumns* Columns() const { return FListView->Columns(); }
    void SetColumns(TListColumns* value) { FListView->SetColumns(value); }
    // Reading gives the current captions; assigning makes one column per caption.
    TStrings* ColumnCaptions() const;
    void SetColumnCaptions(TStrings* value);
    bool ShowColumnHeader() const { return FListView->ShowColumnHeaders(); }
    void SetShowColumnHeader(bool value) { FListView->SetShowColumnHeaders(value); }
    bool ColumnsAutoSize() const { return FListView->ColumnsAutoSize(); }
    void SetColumnsAutoSize(bool value) { FListView->SetColumnsAutoSize(value); }
    bool HideSelection() const { return FListView->HideSelection(); }
    void SetHideSelection(bool value) { FListView->SetHideSelection(value); }
    bool SortListBox() const { return FListView->SortType() != stNone; }
    void SetSortListBox(bool value) { FListView->SetSortType(value ? stText : stNone); }
    TCheckDuplicate CheckDuplicate() const { return FListView->CheckDuplicate(); }
    // Anything but cd_None also sorts the list; outside range mode duplicates go at once.
    void SetCheckDuplicate(TCheckDuplicate value);

    TLyxMaskEdit* BeginEdit() const { return FBeginEdit; }
    TLyxMaskEdit* EndEdit() const { return FEndEdit; }
    TLyxListView* ListView() const { return FListView; }
    TLyxCheckBox* UserChoiceBox() const { return FUserChoiceBox; }
    TF2Button* BeginButton() const { return FBeginButton; }
    TF2Button* EndButton() const { return FEndButton; }
    TF2Button* ListButton() const { return FListButton; }
    TGSpeedButton* DeleteButton() const { return FDeleteButton; }
    TGSpeedButton* ClearButton() const { return FClearButton; }
    TPanel* RangePanel() const { return FRangePanel; }
    TPanel* ListPanel() const { return FListPanel; }
    TLabel* BeginLabel() const { return FBeginLabel; }
    TLabel* EndLabel() const { return FEndLabel; }

    // The value lives in the bound edits (sp_Range, or sp_UserChoice with the box checked),
    // otherwise in the rows.
    bool IsRangeMode() const;
    // What an empty bound edit shows under the current EditMask.
    const AnsiString& BlankText() const { return FBlankText; }
    bool AddRow(const TRowValues& values) { return FListView->AddRow(values); }
    // The rows of a lookup (or a saved list) at the cost of one row each; false when a row
    // could not be added.
    bool AddRows(const std::vector<TRowValues>& rows);
    void ClearRows() { FListView->ClearRows(); }
    // The rows: each item's caption, then its sub-items.
    std::vector<TRowValues> Rows() const;
    void AutoSizeColumns() { FListView->AutoSizeColumns(); }
    // The date a bound holds in DateType order with DateSign; 0 for none.
    TDateTime ParseBoundDate(const AnsiString& text) const;
    // The exit check: trims and, by ValueType, puts the bounds in order.
    void CheckBounds();

    // The saved-value string: the style's name, then the bounds or the rows, fields ending at #3.
    AnsiString SavedValue() const;
    // Reads a saved value without changing Style; an unknown first field is ignored. A
    // sp_Discrete list with a row that cannot be added raises Exception "parse spSaveValue error".
    bool LoadSavedValue(const AnsiString& saved);
    // Clears the rows and adds those of a saved list; false when a row could not be added (the
    // others are kept).
    bool RebuildRows(const AnsiString& rows);
    // The panel's element of the job's condition array, put at target[index]: [#4, begin, end]
    // in range mode, else [#5, row 1, ..., row n] with each row [caption, sub-items...].
    void ConditionValue(Variant& target, int index) const;
    // Nothing entered: a bound edit showing only its blank text (range mode) or no rows.
    bool IsEmpty() const;
    // Puts the answer of a lookup for target (ListView or a bound edit) into the panel: only
    // the values up to index 3 of each row unless allColumns; with UseDiscard a row's values
    // are joined with Discard. An empty or null answer changes nothing.
    void PutLookupResult(TWinControl* target, const Variant& result, bool allColumns);

    void SetFocus() override;
    void SetEnabled(bool value) override;

    const TStyleChangingEvent& OnStyleChanging() const { return FOnStyleChanging; }
    void SetOnStyleChanging(const TStyleChangingEvent& e) { FOnStyleChanging = e; }
    const TStyleChangeEvent& OnStyleChange() const { return FOnStyleChange; }
    void SetOnStyleChange(const TStyleChangeEvent& e) { FOnStyleChange = e; }
    const TNotifyEvent& OnTypeClick() const { return FOnTypeClick; }
    void SetOnTypeClick(const TNotifyEvent& e) { FOnTypeClick = e; }
    const TOpenWinClickEvent& OnOpenWinClick() const { return FOnOpenWinClick; }
    void SetOnOpenWinClick(const TOpenWinClickEvent& e) { FOnOpenWinClick = e; }
    const TDeleteClickEvent& OnDeleteClick() const { return FOnDeleteClick; }
    void SetOnDeleteClick(const TDeleteClickEvent& e) { FOnDeleteClick = e; }
    const TNotifyEvent& OnClearClick() const { return FOnClearClick; }
    void SetOnClearClick(const TNotifyEvent& e) { FOnClearClick = e; }
    const TItemSelectEvent& OnItemSelect() const { return FOnItemSelect; }
    void SetOnItemSelect(const TItemSelectEvent& e) { FOnItemSelect = e; }
    const TLVChangeEvent& OnItemChange() const { return FListView->OnChange(); }
    void SetOnItemChange(const TLVChangeEvent& e) { FListView->SetOnChange(e); }
    const TLVChangingEvent& OnItemChanging() const { return FListView->OnChanging(); }
    void SetOnItemChanging(const TLVChangingEvent& e) { FListView->SetOnChanging(e); }

protected:
    void DoExit() override; // the exit check, then OnExit
    void BoundsChanged() override;
    void FontChanged() override;

private:
    bool Designing() const { return ComponentState().Contains(csDesigning); }
    bool Reading() const;
    void ShowParts(TSelectStyle style);
    void ExchangeSize();
    void Relayout() { LayOut(FStyle); }
    void LayOut(TSelectStyle style);
    void LayOutHorizontalRange();
    void LayOutVerticalRange();
    void LayOutList();
    void PlaceSubPanels(int top, int rightGap, int bottomGap);
    AnsiString Words(const TStrings* words, bool vertical) const;
    void WordsChange(TObject* sender);
    void HintsChange(TObject*);
    void UserChoiceClick(TObject*);
    void ApplyUserChoice();
    void LookupClick(TObject* sender);
    void DeleteClick(TObject* sender);
    void ClearClick(TObject* sender);
    void ListSelectItem(TObject*, TListItem* item, bool selected);
    void ChildKeyDown(TObject* sender, Word& key, TShiftState shift) { OnKeyDown()(sender, key, shift); }
    void ChildKeyUp(TObject* sender, Word& key, TShiftState shift) { OnKeyUp()(sender, key, shift); }
    void ChildKeyPress(TObject* sender, char& key) { OnKeyPress()(sender, key); }
    void ChildClick(TObject* sender);
    void ChildDblClick(TObject* sender);
    void ChildMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ChildMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ChildMouseMove(TObject* sender, TShiftState shift, int x, int y);
    // The sender a child's click or mouse event reaches the panel's handlers with, and where.
    TObject* EventSender(TObject* child, int& x, int& y) const;
    void FeedEventsFrom(TControl* child);
    std::vector<TControl*> HintedChildren() const;

    TLyxCheckBox* FUserChoiceBox;
    TPanel* FRangePanel;
    TLabel* FBeginLabel;
    TLyxMaskEdit* FBeginEdit;
    TF2Button* FBeginButton;
    TLabel* FEndLabel;
    TLyxMaskEdit* FEndEdit;
    TF2Button* FEndButton;
    TPanel* FListPanel;
    TLyxListView* FListView;
    TF2Button* FListButton;
    TGSpeedButton* FDeleteButton;
    TGSpeedButton* FClearButton;

    TSelectStyle FStyle = sp_Range;
    std::unique_ptr<TStringList> FBeginWords, FFinalWords, FChildHints;
    mutable std::unique_ptr<TStringList> FColumnCaptions;
    TValueType FValueType = vt_String;
    TDateType FDateType = dt_NoneCare;
    AnsiString FDateSign = "/";
    bool FAutoChangeDateSite = true;
    AnsiString FEditMask;
    AnsiString FDiscard;
    bool FUseDiscard = false;
    bool FCanOpenWin = true;
    int FGlyphIndex = 8;
    bool FUseVertical = false;
    int FOtherWidth = 200, FOtherHeight = 105;
    AnsiString FBlankText;
    bool FLayingOut = false;

    TStyleChangingEvent FOnStyleChanging;
    TStyleChangeEvent FOnStyleChange;
    TNotifyEvent FOnTypeClick, FOnClearClick;
    TOpenWinClickEvent FOnOpenWinClick;
    TDeleteClickEvent FOnDeleteClick;
    TItemSelectEvent FOnItemSelect;
};
