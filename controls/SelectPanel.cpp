/*
 * Builds a group box in which the user gives either a range between two edits or a list of rows,
 * and keeps its child controls in step with the chosen style. The constructor creates the children
 * and binds their events before it lets the first layout run. LayOut places the parts for a style
 * and is held off by FLayingOut, while ShowParts decides which of the two sub-panels is seen.
 * Leaving the control runs CheckBounds, which tidies the two bounds and swaps them when they stand
 * in the wrong order. Mouse and key events of the children are passed on through the panel's own
 * handlers.
 */
#include "controls/SelectPanel.h"

#include <functional>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TLyxCheckBox);
KR_PUBLISH(TLyxMaskEdit);
KR_PUBLISH(TSelectPanel, KR_PROP(TSelectPanel, Caption), KR_PROP(TSelectPanel, Style),
           KR_PROP(TSelectPanel, UserChoice), KR_PROP(TSelectPanel, HintWord),
           KR_PROP(TSelectPanel, BeginWords), KR_PROP(TSelectPanel, FinalWords),
           KR_PROP(TSelectPanel, ChildHints), KR_PROP(TSelectPanel, ValueType),
           KR_PROP(TSelectPanel, DateType), KR_PROP(TSelectPanel, DateSign),
           KR_PROP(TSelectPanel, AutoChangeDateSite), KR_PROP(TSelectPanel, EditMask),
           KR_PROP(TSelectPanel, Discard), KR_PROP(TSelectPanel, UseDiscard),
           KR_PROP(TSelectPanel, CanOpenWin), KR_PROP(TSelectPanel, GlyphIndex),
           KR_PROP(TSelectPanel, UseVertical), KR_PROP(TSelectPanel, OtherWidth),
           KR_PROP(TSelectPanel, OtherHeight), KR_PROP(TSelectPanel, Items), KR_PROP(TSelectPanel, Columns),
           KR_PROP(TSelectPanel, ColumnCaptions), KR_PROP(TSelectPanel, ShowColumnHeader),
           KR_PROP(TSelectPanel, ColumnsAutoSize), KR_PROP(TSelectPanel, HideSelection),
           KR_PROP(TSelectPanel, SortListBox), KR_PROP(TSelectPanel, CheckDuplicate),
           KR_PROP(TSelectPanel, OnStyleChanging), KR_PROP(TSelectPanel, OnStyleChange),
           KR_PROP(TSelectPanel, OnTypeClick), KR_PROP(TSelectPanel, OnOpenWinClick),
           KR_PROP(TSelectPanel, OnDeleteClick), KR_PROP(TSelectPanel, OnClearClick),
           KR_PROP(TSelectPanel, OnItemSelect), KR_PROP(TSelectPanel, OnItemChange),
           KR_PROP(TSelectPanel, OnItemChanging));

void TLyxMaskEdit::Change() {
    // While suppressed, a change of the text is not announced at all; it is not made up for later.
    if (!FSuppressChange) TMaskEdit::Change();
}

namespace {

TPanel* NewSubPanel(TSelectPanel* panel) {
    auto* sub = NewComponent<TPanel>(panel);
    sub->SetParent(panel);
    sub->SetBevelOuter(bvNone);
    sub->SetBevelInner(bvNone);
    sub->SetCaption(" ");
    return sub;
}

// The panel owns the button, whichever sub-panel is its parent. The layouts read the 23 by 23 size
// back from the button and only move it.
template <class T> T* NewButton(TSelectPanel* panel, TWinControl* parent, int glyph, int numGlyphs) {
    auto* button = NewComponent<T>(panel);
    button->SetParent(parent);
    button->SetBounds(0, 0, 23, 23);
    button->SetFlat(true);
    button->SetNumGlyphs(numGlyphs);
    button->SetGlyphIndex(glyph);
    return button;
}

int Right(const TControl* c) {
    return c->Left() + c->Width();
}
int Bottom(const TControl* c) {
    return c->Top() + c->Height();
}

} // namespace

TSelectPanel::TSelectPanel(TComponent* owner)
    : TCustomGroupBox(owner), FBeginWords(std::make_unique<TStringList>()),
      FFinalWords(std::make_unique<TStringList>()), FChildHints(std::make_unique<TStringList>()),
      FColumnCaptions(std::make_unique<TStringList>()) {
    // SetBounds on the next line can already ask for a layout, and LayOut uses child pointers that
    // are not set yet.
    FLayingOut = true; // the children come first
    SetBounds(0, 0, 353, 45);
    FUserChoiceBox = NewComponent<TLyxCheckBox>(this);
    FUserChoiceBox->SetParent(this);
    FUserChoiceBox->SetBounds(16, 17, FUserChoiceBox->Width(), FUserChoiceBox->Height());
    FUserChoiceBox->SetCaption("区间选择");
    FUserChoiceBox->SetChecked(Designing());
    // Bound after the first tick is set, so that setting it cannot reach ApplyUserChoice in a
    // half-built panel.
    FUserChoiceBox->SetOnClick(TNotifyEvent::Bind<&TSelectPanel::UserChoiceClick>(this));

    FRangePanel = NewSubPanel(this);
    FBeginLabel = NewComponent<TLabel>(this);
    FBeginLabel->SetParent(FRangePanel);
    FBeginEdit = NewComponent<TLyxMaskEdit>(this);
    FBeginEdit->SetParent(FRangePanel);
    FBeginEdit->SetHeight(24);
    FBeginButton = NewButton<TF2Button>(this, FRangePanel, FGlyphIndex, 1);
    FEndLabel = NewComponent<TLabel>(this);
    FEndLabel->SetParent(FRangePanel);
    FEndEdit = NewComponent<TLyxMaskEdit>(this);
    FEndEdit->SetParent(FRangePanel);
    FEndEdit->SetHeight(FBeginEdit->Height());
    FEndButton = NewButton<TF2Button>(this, FRangePanel, FGlyphIndex, 1);

    FListPanel = NewSubPanel(this);
    FListView = NewComponent<TLyxListView>(this);
    FListView->SetParent(FListPanel);
    FListView->SetViewStyle(vsReport);
    FListView->SetMultiSelect(true);
    FListView->SetRowSelect(true);
    FListView->SetReadOnly(true);
    FListView->SetShowColumnHeaders(false);
    FListView->SetHideSelection(false);
    FListView->SetCursor(crHandPoint);
    FListView->SetSortType(stNone);
    FListView->SetOnSelectItem(TLVSelectItemEvent::Bind<&TSelectPanel::ListSelectItem>(this));
    FListButton = NewButton<TF2Button>(this, FListPanel, FGlyphIndex, 1);
    FListButton->SetAutoAlign(false);
    FDeleteButton = NewButton<TGSpeedButton>(this, FListPanel, 47, 1);
    FClearButton = NewButton<TGSpeedButton>(this, FListPanel, 4, 2);

    for (TControl* button : {FBeginButton, FEndButton, FListButton})
        button->SetOnClick(TNotifyEvent::Bind<&TSelectPanel::LookupClick>(this));
    FDeleteButton->SetOnClick(TNotifyEvent::Bind<&TSelectPanel::DeleteClick>(this));
    FClearButton->SetOnClick(TNotifyEvent::Bind<&TSelectPanel::ClearClick>(this));
    for (TControl* child : std::initializer_list<TControl*>{
             FUserChoiceBox, FRangePanel, FBeginLabel, FBeginEdit, FBeginButton, FEndLabel, FEndEdit,
             FEndButton, FListPanel, FListView, FListButton, FDeleteButton, FClearButton})
        FeedEventsFrom(child);

    // The first line is the word for bounds side by side, the second for bounds one above the
    // other; Words picks between them.
    FBeginWords->SetText("起\n起\n");
    FFinalWords->SetText("止\n止\n");
    // Nine lines in the order of HintedChildren, which pairs them with the controls by position.
    FChildHints->SetText("用户自定输入方式\n区间选择-起始信息\n区间选择-起始信息开窗\n区间选择-截止信息\n"
                         "区间选择-截止信息开窗\n多选-己选择的信息\n多选-信息开窗\n多选-删除一笔信息\n"
                         "多选-删除己选信息\n");
    FBeginWords->SetOnChange(TNotifyEvent::Bind<&TSelectPanel::WordsChange>(this));
    FFinalWords->SetOnChange(TNotifyEvent::Bind<&TSelectPanel::WordsChange>(this));
    FChildHints->SetOnChange(TNotifyEvent::Bind<&TSelectPanel::HintsChange>(this));
    // The lists were filled before their handlers were bound, so the hints are handed out here by
    // a direct call. The labels take their words when a range is laid out.
    HintsChange(nullptr);

    FLayingOut = false;
    ShowParts(FStyle);
    Relayout();
}

// The handlers point at this panel, so they are taken off before the members go; no late change of
// a list can then call into a panel that is being destroyed.
TSelectPanel::~TSelectPanel() {
    for (auto* list : {FBeginWords.get(), FFinalWords.get(), FChildHints.get()})
        list->SetOnChange({});
}

// True while the panel or its parent is being loaded. SetStyle and SetUseVertical then leave out
// ExchangeSize, so that a size being read is not swapped away.
bool TSelectPanel::Reading() const {
    return ComponentState().Contains(csLoading) ||
           (Parent() && Parent()->ComponentState().Contains(csLoading));
}

// ---- Style, choice and layout -------------------------------------------------------------

void TSelectPanel::SetStyle(TSelectStyle value) {
    // The handler can refuse the change through accept; nothing has been touched by then. In the
    // designer neither style event is fired.
    if (!Designing()) {
        bool accept = true;
        FOnStyleChanging(this, FStyle, value, accept);
        if (!accept) return;
    }
    if (!Designing()) ShowParts(value);
    // A range side by side has a size of its own, so going into or out of sp_Range swaps sizes.
    // With FUseVertical set there is no swap here, because SetUseVertical already made one when
    // the direction changed.
    if (value != FStyle && (FStyle == sp_Range || value == sp_Range) && !FUseVertical && !Reading())
        ExchangeSize();
    LayOut(value);
    TSelectStyle old = FStyle;
    // FStyle still holds the old style while the handler runs; the new one is its last argument.
    // ShowParts and LayOut take the style as a parameter for the same reason.
    if (!Designing()) FOnStyleChange(this, old, value);
    FStyle = value;
}

// Exactly one of the two sub-panels ends up visible. In sp_UserChoice the tick decides which:
// ticked shows the range, clear shows the list.
void TSelectPanel::ShowParts(TSelectStyle style) {
    FUserChoiceBox->SetVisible(style == sp_UserChoice);
    bool range = style == sp_Range || (style == sp_UserChoice && UserChoice());
    FRangePanel->SetVisible(range);
    FListPanel->SetVisible(!range);
}

// Swaps the current size with the remembered one, so the next call swaps back: 353 by 45 with 353
// by 180 remembered becomes 353 by 180 with 353 by 45 remembered. The old size is read first
// because SetBounds overwrites it. The caller has to lay out afterwards.
void TSelectPanel::ExchangeSize() {
    int width = Width(), height = Height();
    FLayingOut = true; // the new style is laid out afterwards
    {
        // This clears the flag rather than restoring its earlier value, so ExchangeSize must not
        // be called from inside a layout.
        TScopeExit restore([&] { FLayingOut = false; });
        SetBounds(Left(), Top(), FOtherWidth, FOtherHeight);
    }
    FOtherWidth = width;
    FOtherHeight = height;
}

void TSelectPanel::SetUserChoice(bool value) {
    // In the other styles the value is dropped, not kept for a later change to sp_UserChoice.
    if (FStyle != sp_UserChoice) return;
    FUserChoiceBox->SetChecked(value);
    ApplyUserChoice();
}

void TSelectPanel::UserChoiceClick(TObject*) {
    if (FStyle == sp_UserChoice) ApplyUserChoice();
}

// Common end of the setter and of a click on the box; both have checked that the style is
// sp_UserChoice. In the designer the parts are placed, but their visibility stays as it is and no
// event is fired.
void TSelectPanel::ApplyUserChoice() {
    LayOut(sp_UserChoice);
    if (Designing()) return;
    ShowParts(FStyle);
    FOnTypeClick(this);
}

void TSelectPanel::SetUseVertical(bool value) {
    // The direction can be changed only while the style is sp_Range; otherwise the call does
    // nothing.
    if (FStyle != sp_Range || value == FUseVertical) return;
    FUseVertical = value;
    if (!Reading()) ExchangeSize();
    Relayout();
}

void TSelectPanel::SetHintWord(const AnsiString& value) {
    FUserChoiceBox->SetCaption(value);
    Relayout();
}

void TSelectPanel::SetCanOpenWin(bool value) {
    FCanOpenWin = value;
    for (TControl* button : {FBeginButton, FEndButton, FListButton})
        button->SetVisible(value);
    // The range layouts give the edits the room of hidden buttons. The list keeps its button
    // column either way, since the delete and clear buttons stay there.
    Relayout();
}

void TSelectPanel::SetGlyphIndex(int value) {
    // One button tries the picture, so a bad one is reported once.
    FBeginButton->SetGlyphIndex(value);
    // An empty glyph counts as a picture that did not load: the three buttons then take index 0,
    // and FGlyphIndex is left unchanged.
    bool loaded = !FBeginButton->Glyph()->Empty();
    for (TF2Button* button : {FBeginButton, FEndButton, FListButton})
        button->SetGlyphIndex(loaded ? value : 0);
    if (loaded) FGlyphIndex = value;
}

void TSelectPanel::BoundsChanged() {
    TCustomGroupBox::BoundsChanged();
    Relayout();
}

void TSelectPanel::FontChanged() {
    TCustomGroupBox::FontChanged();
    // The sub-panels start below a line of the panel's own font, so a new font moves them.
    Relayout();
}

// A single line serves both directions, and an empty list gives an empty label.
AnsiString TSelectPanel::Words(const TStrings* words, bool vertical) const {
    if (words->Count() >= 2) return words->Strings(vertical ? 1 : 0);
    return words->Count() == 1 ? words->Strings(0) : AnsiString();
}

void TSelectPanel::WordsChange(TObject* sender) {
    auto* words = static_cast<TStringList*>(sender);
    if (words->Count() > 2) {
        words->Delete(words->Count() - 1); // comes back here until two are left
        return;
    }
    // With two lines the layout has to choose by direction. With one or none there is no choice,
    // so the label is set directly and nothing is moved.
    if (words->Count() >= 2) {
        Relayout();
        return;
    }
    TLabel* label = words == FBeginWords.get() ? FBeginLabel : FEndLabel;
    label->SetCaption(Words(words, false));
}

// Line k of FChildHints belongs to child k of this list, so a change of order here needs the same
// change in the texts set by the constructor.
std::vector<TControl*> TSelectPanel::HintedChildren() const {
    return {FUserChoiceBox, FBeginEdit,  FBeginButton,  FEndEdit,    FEndButton,
            FListView,      FListButton, FDeleteButton, FClearButton};
}

void TSelectPanel::HintsChange(TObject*) {
    std::vector<TControl*> children = HintedChildren();
    // Lines beyond the children are ignored, and children beyond the lines keep the hint they had.
    for (int k = 0; k < FChildHints->Count() && k < static_cast<int>(children.size()); ++k)
        children[k]->SetHint(FChildHints->Strings(k));
}

void TSelectPanel::LayOut(TSelectStyle style) {
    // A call that comes while the flag is set is dropped, not queued. The constructor and the
    // callers of ExchangeSize therefore lay out once more after the flag is cleared.
    if (FLayingOut) return;
    FLayingOut = true;
    TScopeExit restore([&] { FLayingOut = false; });
    int textHeight = WidgetSet()->TextExtent(*Font(), "0").cy;
    TSize box = WidgetSet()->TextExtent(*FUserChoiceBox->Font(), FUserChoiceBox->Caption());
    FUserChoiceBox->SetBounds(FUserChoiceBox->Left(), FUserChoiceBox->Top(), box.cx + 24, box.cy + 2);
    if (style == sp_UserChoice) {
        FUserChoiceBox->SetBounds(16, textHeight + 1, FUserChoiceBox->Width(), FUserChoiceBox->Height());
        // With both text heights 12 the box starts at 13 and the sub-panels at 13 + 12 + 2 = 27;
        // in a panel 200 high they are 200 - 27 - 2 = 171 high.
        int top = FUserChoiceBox->Top() + box.cy + 2;
        for (TPanel* sub : {FRangePanel, FListPanel})
            sub->SetBounds(2, top, Width() - 2 - 2, Height() - top - 2);
        // Both parts are laid out, since a tick can bring up either one. The range is stacked here
        // whatever FUseVertical says.
        LayOutVerticalRange();
        LayOutList();
    } else {
        TPanel* shown = style == sp_Range ? FRangePanel : FListPanel;
        // For a panel of 353 by 45 with a text height of 12 and a bevel width of 1, both
        // sub-panels stand at (2, 15) and are 348 by 27.
        int top = textHeight + 3, bevel = shown->BevelWidth();
        for (TPanel* sub : {FRangePanel, FListPanel})
            sub->SetBounds(2, top, Width() - 2 - bevel - 2, Height() - top - bevel - 2);
        if (style == sp_Discrete)
            LayOutList();
        else if (FUseVertical)
            LayOutVerticalRange();
        else
            LayOutHorizontalRange();
    }
}

void TSelectPanel::LayOutHorizontalRange() {
    // The captions come first because the label widths read below can follow from them.
    FBeginLabel->SetCaption(Words(FBeginWords.get(), false));
    FEndLabel->SetCaption(Words(FFinalWords.get(), false));
    int editHeight = FBeginEdit->Height();
    int top = (FRangePanel->Height() - editHeight) / 2;
    FBeginLabel->SetBounds(2, top, FBeginLabel->Width(), FBeginLabel->Height());
    int editLeft = Right(FBeginLabel) + 1;
    if (FCanOpenWin) {
        // The room left for the two edits together: 348 wide with labels of 12 and buttons of 23
        // leaves 268, so 134 for each edit.
        int room = FRangePanel->Width() - 2 - FBeginLabel->Width() - 8 - FBeginButton->Width() -
                   FEndButton->Width() - FEndLabel->Width();
        FBeginEdit->SetBounds(editLeft, top, room / 2, editHeight);
        FBeginButton->SetBounds(Right(FBeginEdit) + 2, top, FBeginButton->Width(), FBeginButton->Height());
        FEndLabel->SetBounds(Right(FBeginButton) + 2, top, FEndLabel->Width(), FEndLabel->Height());
        FEndEdit->SetBounds(Right(FEndLabel) + 2, top, room / 2, editHeight);
        FEndButton->SetBounds(Right(FEndEdit) + 2, top, FEndButton->Width(), FEndButton->Height());
    } else {
        // The hidden buttons stay where they were; SetCanOpenWin lays out again when they are
        // shown.
        int room = FRangePanel->Width() - 2 - FBeginLabel->Width() - FEndLabel->Width() - 4;
        FBeginEdit->SetBounds(editLeft, top, room / 2, editHeight);
        FEndLabel->SetBounds(Right(FBeginEdit) + 4, top, FEndLabel->Width(), FEndLabel->Height());
        FEndEdit->SetBounds(Right(FEndLabel) + 2, top, room / 2, editHeight);
    }
}

void TSelectPanel::LayOutVerticalRange() {
    FBeginLabel->SetCaption(Words(FBeginWords.get(), true));
    FEndLabel->SetCaption(Words(FFinalWords.get(), true));
    int editHeight = FBeginEdit->Height();
    // The space left over is split into three equal gaps: a height of 78 with edits of 24 gives
    // 10, so the rows start at 10 and 44 and the last gap is 10 as well.
    int gap = (FRangePanel->Height() - 2 * editHeight) / 3;
    // Both rows go by the width of the begin label, so the edits line up. At 349 wide, with a
    // label of 12 and a button of 23, the edits run from 16 to 324 and the buttons start at 325.
    int width =
        FRangePanel->Width() - 2 - FBeginLabel->Width() - (FCanOpenWin ? FBeginButton->Width() + 4 : 2);
    int editLeft = 2 + FBeginLabel->Width() + 2;
    int tops[] = {gap, gap + gap + editHeight};
    TLabel* labels[] = {FBeginLabel, FEndLabel};
    TLyxMaskEdit* edits[] = {FBeginEdit, FEndEdit};
    TF2Button* buttons[] = {FBeginButton, FEndButton};
    for (int row = 0; row < 2; ++row) {
        labels[row]->SetBounds(2, tops[row], labels[row]->Width(), labels[row]->Height());
        edits[row]->SetBounds(editLeft, tops[row], width, editHeight);
        buttons[row]->SetBounds(editLeft + width + 1, tops[row], buttons[row]->Width(),
                                buttons[row]->Height());
    }
}

void TSelectPanel::LayOutList() {
    // The list gets what the button column leaves: 348 - (23 + 3) = 322, with the buttons at 324.
    // They are then placed from the top down, each one on the bottom edge of the one before, so
    // the order of the calls matters.
    FListView->SetBounds(0, 0, FListPanel->Width() - (FListButton->Width() + 3), FListPanel->Height());
    FListButton->SetBounds(Right(FListView) + 2, FListView->Top(), FListButton->Width(),
                           FListButton->Height());
    FDeleteButton->SetBounds(FListButton->Left(), Bottom(FListButton), FDeleteButton->Width(),
                             FDeleteButton->Height());
    FClearButton->SetBounds(FListButton->Left(), Bottom(FDeleteButton), FClearButton->Width(),
                            FClearButton->Height());
}

// ---- Properties of the list and the bounds ------------------------------------------------

void TSelectPanel::SetEditMask(const AnsiString& value) {
    FEditMask = value;
    AnsiString kept = FBeginEdit->Text();
    // The edit is emptied and refilled below; the flag keeps that detour from being announced as a
    // change of the begin bound.
    FBeginEdit->SetSuppressChange(true);
    TScopeExit restore([&] { FBeginEdit->SetSuppressChange(false); });
    FBeginEdit->SetText("");
    FBeginEdit->SetEditMask(value);
    FEndEdit->SetEditMask(value);
    // What an empty edit reads as under the new mask, which may be the mask's literals and blanks
    // rather than "". It must be taken before the old text returns, as CheckBounds and
    // ParseBoundDate tell unfilled bounds by it.
    FBlankText = FBeginEdit->Text();
    FBeginEdit->SetText(kept);
}

TStrings* TSelectPanel::ColumnCaptions() const {
    // Refilled from the columns on each call, so the result is a snapshot: editing it does not
    // touch the columns, and the next call overwrites it. The panel keeps ownership.
    FColumnCaptions->Clear();
    for (int k = 0; k < Columns()->Count(); ++k)
        FColumnCaptions->Add(Columns()->Items(k)->Caption());
    return FColumnCaptions.get();
}

void TSelectPanel::SetColumnCaptions(TStrings* value) {
    // The columns are made anew, so earlier widths are lost and AutoSizeColumns has to set them
    // again.
    Columns()->Clear();
    for (int k = 0; k < value->Count(); ++k)
        Columns()->Add()->SetCaption(value->Strings(k));
    FListView->AutoSizeColumns();
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate value) {
    FListView->SetCheckDuplicate(value);
    if (value == cd_None) return;
    // RemoveDuplicates compares a row only with the one before it, so equal captions must first be
    // brought together by sorting.
    SetSortListBox(true);
    if (!IsRangeMode()) FListView->RemoveDuplicates();
}

// The same rule as in ShowParts, but for the current style; it also holds in the designer, where
// the visible parts may differ.
bool TSelectPanel::IsRangeMode() const {
    return FStyle == sp_Range || (FStyle == sp_UserChoice && UserChoice());
}

TDateTime TSelectPanel::ParseBoundDate(const AnsiString& text) const {
    // The leading :: is needed to reach the free function, which the member of the same name
    // hides.
    return ::ParseBoundDate(text, FDateType, FDateSign, FBlankText);
}

bool TSelectPanel::AddRows(const std::vector<TRowValues>& rows) {
    bool all = true;
    FListView->BeginRows();
    {
        // The guard pairs BeginRows with EndRows even when an exception leaves the loop; without
        // EndRows the put-off sorting and sizing would not be done.
        TScopeExit restore([&] { FListView->EndRows(); });
        for (const TRowValues& row : rows)
            all = FListView->AddRow(row) && all;
    }
    return all;
}

// ---- Focus, enabling and the exit check ---------------------------------------------------

void TSelectPanel::SetFocus() {
    TCustomGroupBox::SetFocus();
    // In list mode the focus moves on to the list, so that the keys work on the rows at once.
    if (!IsRangeMode() && FListView->CanFocus()) FListView->SetFocus();
}

void TSelectPanel::SetEnabled(bool value) {
    TCustomGroupBox::SetEnabled(value);
    // A std::function, because the lambda has to call itself for nested controls. Each child gets
    // the same value, so one that was disabled on its own comes back enabled with the panel.
    std::function<void(TWinControl*)> enable = [&](TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* child = parent->Controls(i);
            child->SetEnabled(value);
            if (auto* windowed = ClassCast<TWinControl>(child)) enable(windowed);
        }
    };
    enable(this);
}

void TSelectPanel::DoExit() {
    // Done before the inherited call, so that an exit handler fired there sees the bounds already
    // trimmed and in order.
    CheckBounds();
    TCustomGroupBox::DoExit();
}

void TSelectPanel::CheckBounds() {
    AnsiString first = FBeginEdit->Text(), last = FEndEdit->Text();
    // With position 0, rfind tests the first character only: a mask that starts with "!" skips the
    // trimming.
    if (FBeginEdit->EditMask().rfind('!', 0) != 0) {
        first = Trim(first);
        last = Trim(last);
        FBeginEdit->SetText(first);
        FEndEdit->SetText(last);
    }
    // With one bound empty the range is open on that side, and there is no order to check.
    if (first.empty() || last.empty()) return;
    // Trimmed on both sides: step 1 may have trimmed the bounds, never the blank text.
    auto blank = [&](const AnsiString& bound) {
        AnsiString text = Trim(bound);
        return text == Trim(FBlankText) || (FUseDiscard && text == Trim(FDiscard));
    };
    bool exchange = false;
    switch (FValueType) {
    case vt_Number:
        // Compared as numbers, "10" and "9" are exchanged, which a text comparison would not do.
        // Text that is no number counts as 0.
        exchange = StrToIntDef(first, 0) > StrToIntDef(last, 0);
        break;
    case vt_Float: {
        // The normal form is written back even when the order is right, and a swap below uses it
        // too.
        first = NormalFloatBound(first);
        last = NormalFloatBound(last);
        FBeginEdit->SetText(first);
        FEndEdit->SetText(last);
        double a = 0, b = 0;
        TryStrToFloat(first, a);
        TryStrToFloat(last, b);
        exchange = a > b;
        break;
    }
    case vt_Date:
        // An unfilled bound or the discard word has no place in the order of dates, so the bounds
        // then stay put. FAutoChangeDateSite governs this case only.
        if (!FAutoChangeDateSite || blank(first) || blank(last)) break;
        exchange = FDateType == dt_NoneCare ? CompareStr(first, last) > 0
                                            : ParseBoundDate(first) > ParseBoundDate(last);
        break;
    case vt_String:
    case vt_Time:
        // CompareStr goes by character code, so capitals come before small letters: "a" to "Z"
        // becomes "Z" to "a".
        exchange = !blank(first) && !blank(last) && CompareStr(first, last) > 0;
        break;
    case vt_OtherMask:
        break;
    }
    if (!exchange) return;
    FBeginEdit->SetText(last);
    FEndEdit->SetText(first);
}

// ---- The children's events ----------------------------------------------------------------

void TSelectPanel::LookupClick(TObject* sender) {
    if (Designing()) return;
    // The cast gives the branches a common type. Any sender other than the list and begin buttons
    // is taken for the end button.
    TWinControl* target = sender == FListButton    ? static_cast<TWinControl*>(FListView)
                          : sender == FBeginButton ? FBeginEdit
                                                   : FEndEdit;
    if (target->CanFocus()) target->SetFocus();
    // The focus is on the target before the owner gets the request; OnOpenWinClick follows with
    // the same target, whatever came of the request.
    SendLookupRequest(Owner(), target);
    FOnOpenWinClick(this, target);
}

void TSelectPanel::DeleteClick(TObject* sender) {
    bool accept = true;
    if (!Designing()) FOnDeleteClick(sender, accept);
    if (!accept) return;
    // From the last row to the first, as a deletion shifts the rows behind it: with rows 1 and 2
    // selected, deleting 2 first leaves 1 in its place.
    for (int i = Items()->Count() - 1; i >= 0; --i)
        if (Items()->Item(i)->Selected()) Items()->Delete(i);
}

void TSelectPanel::ClearClick(TObject* sender) {
    // Unlike a deletion this cannot be refused; the handler is told once the rows are gone.
    ClearRows();
    if (FListView->CanFocus()) FListView->SetFocus();
    if (!Designing()) FOnClearClick(sender);
}

void TSelectPanel::ListSelectItem(TObject*, TListItem* item, bool selected) {
    FOnItemSelect(this, item, item->Index(), selected);
}

// The list and the edits report as themselves with their own coordinates. Any other child reports
// as the panel, with x and y converted through the screen: (5, 3) on a label at (2, 10) in a
// sub-panel at (2, 27) becomes (9, 40), if neither has a border.
TObject* TSelectPanel::EventSender(TObject* child, int& x, int& y) const {
    if (child == FListView || child == FBeginEdit || child == FEndEdit) return child;
    TPoint at = ScreenToClient(static_cast<TControl*>(child)->ClientToScreen(Point(x, y)));
    x = at.X;
    y = at.Y;
    return const_cast<TSelectPanel*>(this);
}

void TSelectPanel::ChildClick(TObject* sender) {
    // A click carries no position; these only satisfy EventSender.
    int x = 0, y = 0;
    OnClick()(EventSender(sender, x, y));
}

void TSelectPanel::ChildDblClick(TObject* sender) {
    int x = 0, y = 0;
    OnDblClick()(EventSender(sender, x, y));
}

void TSelectPanel::ChildMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    // A statement of its own, because EventSender changes x and y. Inside the call below, the
    // order in which arguments are evaluated would decide whether the old or the new values are
    // passed. The other mouse handlers do the same.
    TObject* from = EventSender(sender, x, y);
    OnMouseDown()(from, button, shift, x, y);
}

void TSelectPanel::ChildMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    TObject* from = EventSender(sender, x, y);
    OnMouseUp()(from, button, shift, x, y);
}

void TSelectPanel::ChildMouseMove(TObject* sender, TShiftState shift, int x, int y) {
    TObject* from = EventSender(sender, x, y);
    OnMouseMove()(from, shift, x, y);
}

void TSelectPanel::FeedEventsFrom(TControl* child) {
    // The clicks of the user-choice box and of the buttons are their own actions.
    if (child != FUserChoiceBox && !ClassCast<TSpeedButton>(child)) {
        child->SetOnClick(TNotifyEvent::Bind<&TSelectPanel::ChildClick>(this));
        child->SetOnDblClick(TNotifyEvent::Bind<&TSelectPanel::ChildDblClick>(this));
    }
    child->SetOnMouseDown(TMouseEvent::Bind<&TSelectPanel::ChildMouseDown>(this));
    child->SetOnMouseUp(TMouseEvent::Bind<&TSelectPanel::ChildMouseUp>(this));
    child->SetOnMouseMove(TMouseMoveEvent::Bind<&TSelectPanel::ChildMouseMove>(this));
    // Key events belong to windowed controls, and the cast below is unchecked, so only descendants
    // of TWinControl may be named here.
    if (child == FUserChoiceBox || child == FBeginEdit || child == FEndEdit || child == FListView) {
        auto* windowed = static_cast<TWinControl*>(child);
        windowed->SetOnKeyDown(TKeyEvent::Bind<&TSelectPanel::ChildKeyDown>(this));
        windowed->SetOnKeyUp(TKeyEvent::Bind<&TSelectPanel::ChildKeyUp>(this));
        windowed->SetOnKeyPress(TKeyPressEvent::Bind<&TSelectPanel::ChildKeyPress>(this));
    }
}
