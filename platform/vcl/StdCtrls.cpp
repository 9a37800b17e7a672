/*
 * Implements the standard controls: labels and group boxes paint themselves, while edits, buttons,
 * combo boxes and list boxes hold their state here and report changes through WidgetChanged.
 * Methods named User... apply user input, with checks the plain setters do not make, and then go
 * through the same state. While a component is loading, edits, check boxes and radio buttons raise
 * no Change or Click, and a list's item index is parked until Loaded. Where the same data exists
 * twice, as with a memo's text and lines, a flag stops one update from setting off the other
 * again.
 */
#include "platform/vcl/StdCtrls.h"

#include <algorithm>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"

KR_PUBLISH(TCustomLabel);
KR_PUBLISH(TLabel, KR_PROP(TLabel, Caption), KR_PROP(TLabel, FocusControl), KR_PROP(TLabel, AutoSize),
           KR_PROP(TLabel, Alignment), KR_PROP(TLabel, Layout), KR_PROP(TLabel, WordWrap),
           KR_PROP(TLabel, ShowAccelChar), KR_PROP(TLabel, Transparent));
KR_PUBLISH(TCustomEdit);
KR_PUBLISH(TEdit, KR_PROP(TEdit, Text), KR_PROP(TEdit, MaxLength), KR_PROP(TEdit, ReadOnly),
           KR_PROP(TEdit, CharCase), KR_PROP(TEdit, PasswordChar), KR_PROP(TEdit, AutoSelect),
           KR_PROP(TEdit, AutoSize), KR_PROP(TEdit, ImeName), KR_PROP(TEdit, OnChange));
KR_PUBLISH(TMemo, KR_PROP(TMemo, Lines), KR_PROP(TMemo, MaxLength), KR_PROP(TMemo, ReadOnly),
           KR_PROP(TMemo, WantReturns), KR_PROP(TMemo, WantTabs), KR_PROP(TMemo, WordWrap),
           KR_PROP(TMemo, ScrollBars), KR_PROP(TMemo, Alignment), KR_PROP(TMemo, ImeName),
           KR_PROP(TMemo, OnChange));
KR_PUBLISH(TButtonControl);
KR_PUBLISH(TButton, KR_PROP(TButton, Caption), KR_PROP(TButton, ModalResult), KR_PROP(TButton, Default),
           KR_PROP(TButton, Cancel));
KR_PUBLISH(TCustomCheckBox);
KR_PUBLISH(TCheckBox, KR_PROP(TCheckBox, Caption), KR_PROP(TCheckBox, Checked), KR_PROP(TCheckBox, State),
           KR_PROP(TCheckBox, AllowGrayed), KR_PROP(TCheckBox, Alignment));
KR_PUBLISH(TRadioButton, KR_PROP(TRadioButton, Caption), KR_PROP(TRadioButton, Checked),
           KR_PROP(TRadioButton, Alignment));
KR_PUBLISH(TCustomGroupBox);
KR_PUBLISH(TGroupBox, KR_PROP(TGroupBox, Caption));
KR_PUBLISH(TControlStrings);
KR_PUBLISH(TCustomComboBox);
KR_PUBLISH(TComboBox, KR_PROP(TComboBox, Style), KR_PROP(TComboBox, Items), KR_PROP(TComboBox, ItemIndex),
           KR_PROP(TComboBox, Text), KR_PROP(TComboBox, Sorted), KR_PROP(TComboBox, DropDownCount),
           KR_PROP(TComboBox, ItemHeight), KR_PROP(TComboBox, MaxLength), KR_PROP(TComboBox, ImeName),
           KR_PROP(TComboBox, OnChange), KR_PROP(TComboBox, OnDropDown));
KR_PUBLISH(TCustomListBox);
KR_PUBLISH(TListBox, KR_PROP(TListBox, Items), KR_PROP(TListBox, ItemIndex), KR_PROP(TListBox, MultiSelect),
           KR_PROP(TListBox, Style), KR_PROP(TListBox, Sorted), KR_PROP(TListBox, ItemHeight),
           KR_PROP(TListBox, ImeName));

namespace {
bool Loading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading);
}
// Signed, so that differences such as the room left under MaxLength can go below zero instead of
// wrapping round.
int Len(const AnsiString& s) {
    return static_cast<int>(s.size());
}
} // namespace

// ---- TCustomLabel -------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
    SetAutoSize(true);
}

void TCustomLabel::SetFocusControl(TWinControl* control) {
    if (control == FFocusControl) return;
    // The old target is released before the new one is registered, so notices come from the
    // current target. Notification relies on them to clear the pointer.
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = control;
    if (control) control->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // Without this, DialogChar would use a pointer to a control that has been freed.
    if (operation == opRemove && component == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    AdjustSize();
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value) {
    if (!AssignIfChanged(FLayout, value)) return;
    AdjustSize();
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool value) {
    if (!AssignIfChanged(FWordWrap, value)) return;
    AdjustSize();
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value) {
    if (!AssignIfChanged(FShowAccelChar, value)) return;
    AdjustSize();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool value) {
    if (!AssignIfChanged(FTransparent, value)) return;
    AdjustSize();
    Invalidate();
}

AnsiString TCustomLabel::DisplayText() const {
    const AnsiString& caption = Caption();
    if (!FShowAccelChar) return caption;
    AnsiString text;
    for (size_t i = 0; i < caption.size(); ++i) {
        // An ampersand is dropped and the character after it taken as it is: "&File" shows as
        // "File" and "A && B" as "A & B". One at the very end has nothing to mark and is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        text += caption[i];
    }
    return text;
}

std::vector<AnsiString> TCustomLabel::DisplayLines() const {
    std::vector<AnsiString> lines;
    for (AnsiString line : SplitString(DisplayText(), "\n")) {
        // Splitting at the line feed leaves the carriage return of a CR LF pair at the end of the
        // line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!FWordWrap) {
            lines.push_back(line);
        } else {
            // Break at the last blank that fits, or between characters when none does.
            while (WidgetSet()->TextExtent(*Font(), line).cx > Width() && line.size() > 1) {
                // The number of leading bytes that fit the width. It grows by whole characters, so
                // a double-byte one is not split.
                size_t fit = 0;
                for (size_t i = 0; i < line.size();) {
                    size_t step =
                        IsAnsiLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
                    if (WidgetSet()->TextExtent(*Font(), line.substr(0, i + step)).cx > Width()) break;
                    i += step;
                    fit = i;
                }
                // With "one two three" and room for nine characters, fit is 9 and the last blank
                // before it is at 7, so the line becomes "one two" and "three" goes on to the next
                // round. A blank exactly at fit is taken first, since the text before it just
                // fits.
                size_t blank = line[fit] == ' ' ? fit : line.rfind(' ', fit ? fit - 1 : 0);
                size_t least = IsAnsiLeadByte(static_cast<unsigned char>(line[0])) ? 2 : 1;
                // Without a usable blank the cut falls at fit, but it takes at least one
                // character. A cut of 0 would leave the line as it was and the loop would never
                // end.
                size_t cut =
                    blank != AnsiString::npos && blank > 0 && blank <= fit ? blank : std::max(fit, least);
                lines.push_back(line.substr(0, cut));
                line = line.substr(cut);
                // The blanks at the break are dropped, so that the next line starts with text. For
                // a rest of blanks alone the search returns npos, and the min turns that into
                // erasing all of it.
                line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
            }
            lines.push_back(line);
        }
    }
    return lines;
}

// Measures the lines as they will be painted. With word wrap the width is left alone, since the
// lines were broken to fit it, and the height alone follows the text: three lines of 17 pixels
// give 51.
bool TCustomLabel::CanAutoSize(int& width, int& height) {
    int lineHeight = WidgetSet()->TextExtent(*Font(), " ").cy;
    std::vector<AnsiString> lines = DisplayLines();
    int widest = 0;
    for (const AnsiString& l : lines)
        widest = std::max(widest, WidgetSet()->TextExtent(*Font(), l.empty() ? " " : l).cx);
    if (!FWordWrap) width = widest;
    height = lineHeight * static_cast<int>(lines.size());
    return true;
}

void TCustomLabel::AdjustSize() {
    int w = Width(), h = Height();
    // While properties are still being read the bounds are left alone. CanAutoSize changes w and h
    // in place, so they start out as the current size.
    if (!AutoSize() || ComponentState().Contains(csReading) || !CanAutoSize(w, h)) return;
    // Right-aligned text keeps its right edge: a label at 100 and 65 wide that shrinks to 40 moves
    // to 125. Other alignments keep the left edge.
    int left = FAlignment == taRightJustify ? Left() + Width() - w : Left();
    SetBounds(left, Top(), w, h);
}

void TCustomLabel::Paint() {
    TCanvas* canvas = Canvas();
    TRect client = ClientRect();
    if (!FTransparent) {
        canvas->Brush()->SetColor(Color());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->FillRect(client);
    }
    // A clear brush makes the text draw without a background box, which a transparent label
    // depends on.
    canvas->Brush()->SetStyle(bsClear);
    std::vector<AnsiString> lines = DisplayLines();
    int lineHeight = canvas->TextHeight(" ");
    int total = lineHeight * static_cast<int>(lines.size());
    // Text taller than the label gives a negative y when centred or at the bottom, so its first
    // lines are cut off.
    int y = FLayout == tlTop      ? 0
            : FLayout == tlCenter ? (client.Height() - total) / 2
                                  : client.Height() - total;
    for (const AnsiString& line : lines) {
        int w = canvas->TextWidth(line);
        int x = FAlignment == taLeftJustify    ? 0
                : FAlignment == taRightJustify ? client.Width() - w
                                               : (client.Width() - w) / 2;
        if (Enabled()) {
            canvas->Font()->SetColor(Font()->Color());
            canvas->TextOut(x, y, line);
        } else {
            // Disabled text looks engraved: a light copy one pixel down and right, then the dark
            // text over it. The order matters, as the light copy would otherwise cover the dark
            // one.
            canvas->Font()->SetColor(clBtnHighlight);
            canvas->TextOut(x + 1, y + 1, line);
            canvas->Font()->SetColor(clBtnShadow);
            canvas->TextOut(x, y, line);
        }
        y += lineHeight;
    }
}

// A label cannot take the focus, so its accelerator sends the focus to FocusControl. Returning
// true reports the key as used; false lets the search go on.
bool TCustomLabel::DialogChar(char key) {
    if (!FFocusControl || !Enabled() || !FShowAccelChar || !IsAccel(key, Caption()) ||
        !FFocusControl->CanFocus())
        return false;
    FFocusControl->SetFocus();
    return true;
}

// ---- TCustomEdit --------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

void TCustomEdit::SetReadOnly(bool value) {
    if (!AssignIfChanged(FReadOnly, value)) return;
    WidgetChanged(wcState);
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
    FCharCase = value;
    // Text already present is converted at once. Going back to normal case does not restore the
    // former letters, because they are not kept.
    SetText(ApplyCharCase(Text()));
}

void TCustomEdit::SetPasswordChar(char value) {
    if (!AssignIfChanged(FPasswordChar, value)) return;
    WidgetChanged(wcState);
}

AnsiString TCustomEdit::ApplyCharCase(const AnsiString& text) const {
    switch (FCharCase) {
    case ecUpperCase:
        return AnsiUpperCase(text);
    case ecLowerCase:
        return AnsiLowerCase(text);
    default:
        return text;
    }
}

void TCustomEdit::TextChanged() {
    AnsiString cased = ApplyCharCase(Text());
    if (cased != Text()) {
        SetText(cased); // comes back here once with the cased text
        return;
    }
    // The start is limited first because the room for the length depends on it. If the text
    // shrinks to 4 characters under a selection at 6 of length 3, the result is start 4 and length
    // 0.
    FSelStart = std::min(FSelStart, Len(Text()));
    FSelLength = std::min(FSelLength, Len(Text()) - FSelStart);
    TWinControl::TextChanged();
    if (!Loading(this)) Change();
}

void TCustomEdit::SetSelStart(int value) {
    FSelStart = std::clamp(value, 0, Len(Text()));
    // Moving the start drops the selection, so set SelStart before SelLength.
    FSelLength = 0;
    WidgetChanged(wcState);
}

void TCustomEdit::SetSelLength(int value) {
    // The length stops at the end of the text: with 10 characters and the start at 7, a request
    // for 5 gives 3.
    FSelLength = std::clamp(value, 0, Len(Text()) - FSelStart);
    WidgetChanged(wcState);
}

AnsiString TCustomEdit::SelText() const {
    return Text().substr(FSelStart, FSelLength);
}

// Replaces the selection and leaves the caret after the new text. "abcdef" with start 1 and length
// 3, given "X", becomes "aXef" with the caret at 2. ReadOnly and MaxLength are not checked here;
// UserInsert does that.
void TCustomEdit::SetSelText(const AnsiString& value) {
    // Saved first, because SetText runs TextChanged, which may move FSelStart.
    int start = FSelStart;
    AnsiString text = Text();
    text.replace(FSelStart, FSelLength, value);
    SetText(text);
    FSelStart = std::min(start + Len(value), Len(Text()));
    FSelLength = 0;
    WidgetChanged(wcState);
}

void TCustomEdit::SelectAll() {
    FSelStart = 0;
    FSelLength = Len(Text());
    WidgetChanged(wcState);
}

bool TCustomEdit::UserInsert(const AnsiString& typed) {
    if (FReadOnly) return false;
    // The case is applied before measuring, so that the limit is checked against the bytes that
    // really go in.
    AnsiString text = ApplyCharCase(typed);
    if (FMaxLength > 0) {
        // The selected text is about to be replaced and so counts as free: MaxLength 10 with 9
        // characters, 2 of them selected, leaves room for 3. A MaxLength of 0 means no limit.
        int room = FMaxLength - (Len(Text()) - FSelLength);
        if (room <= 0) return false;
        // Never cut a double-byte character in two.
        int keep = 0;
        while (keep < Len(text)) {
            int step = IsAnsiLeadByte(static_cast<unsigned char>(text[keep])) && keep + 1 < Len(text) ? 2 : 1;
            if (keep + step > room) break;
            keep += step;
        }
        // Nothing fits, for instance a double-byte character with room for one byte. Leaving here
        // keeps the selection, which an empty insert would delete.
        if (keep == 0) return false;
        text.resize(keep);
    }
    SetSelText(text);
    FModified = true;
    return true;
}

// Deletes the selection or, without one, the character before the caret. That character is first
// made the selection, so both cases end in SetSelText. Returns false when the control is read-only
// or there is nothing to delete.
bool TCustomEdit::UserBackspace() {
    if (FReadOnly) return false;
    if (FSelLength == 0) {
        if (FSelStart == 0) return false;
        // The character before the caret: two bytes when it is a double-byte one.
        int start = 0, prev = 0;
        // The walk starts at the beginning because a trail byte cannot be told from a single-byte
        // character by looking backwards. For a single-byte character followed by a double-byte
        // one and the caret at 3, prev ends at 1 and two bytes go.
        while (start < FSelStart) {
            prev = start;
            start += IsAnsiLeadByte(static_cast<unsigned char>(Text()[start])) ? 2 : 1;
        }
        FSelLength = FSelStart - prev;
        FSelStart = prev;
    }
    SetSelText(AnsiString());
    FModified = true;
    return true;
}

void TCustomEdit::UserText(const AnsiString& text) {
    SetText(text);
    // Text that was replaced as a whole gives no hint of the old caret, so the caret goes to the
    // end.
    FSelStart = Len(Text());
    FSelLength = 0;
    FModified = true;
}

void TCustomEdit::DoEnter() {
    // Selecting comes before the inherited call, so an OnEnter handler can still set a selection
    // of its own.
    if (FAutoSelect) SelectAll();
    TWinControl::DoEnter();
}

// ---- TMemo --------------------------------------------------------------------------------

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner), FLines(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 185, 89);
    // Entering a memo keeps its caret and selection, unlike a single-line edit with AutoSelect on.
    SetAutoSelect(false);
    FLines->SetOnChange(TNotifyEvent::Bind<&TMemo::LinesChanged>(this));
}

TMemo::~TMemo() {
    // Detached first, so that the list cannot call back into a memo that is being destroyed.
    FLines->SetOnChange(TNotifyEvent());
}

// Rebuilds the text after an edit to Lines. The break goes between lines and not after the last,
// so "a" and "b" give "a", CR LF, "b". FSyncing is set during SetText so that TextChanged does not
// load the same text back into the list.
void TMemo::LinesChanged(TObject*) {
    if (FSyncing) return;
    AnsiString text;
    for (int i = 0; i < FLines->Count(); ++i)
        text += (i ? "\r\n" : "") + FLines->Strings(i);
    FSyncing = true;
    TScopeExit restore([&] { FSyncing = false; });
    SetText(text);
}

void TMemo::TextChanged() {
    // Here the text was set directly, so the list follows it, and the flag makes LinesChanged
    // ignore the notice this causes. The flag is cleared again before the inherited call, so a
    // Change handler may edit Lines.
    if (!FSyncing) {
        FSyncing = true;
        TScopeExit restore([&] { FSyncing = false; });
        FLines->SetText(Text());
    }
    TCustomEdit::TextChanged();
}

void TMemo::SetWordWrap(bool value) {
    if (!AssignIfChanged(FWordWrap, value)) return;
    WidgetChanged(wcStyle);
}

void TMemo::SetScrollBars(TScrollStyle value) {
    if (!AssignIfChanged(FScrollBars, value)) return;
    WidgetChanged(wcStyle);
}

void TMemo::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    WidgetChanged(wcStyle);
}

TPoint TMemo::CaretPos() const {
    const AnsiString& text = Text();
    int line = 0, lineStart = 0;
    for (int i = 0; i < SelStart() && i < Len(text); ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return Point(SelStart() - lineStart, line);
}

void TMemo::SetCaretPos(TPoint pos) {
    const AnsiString& text = Text();
    int offset = 0;
    for (int line = 0; line < pos.Y && offset < Len(text); ++offset)
        if (text[offset] == '\n') ++line;
    int end = offset;
    while (end < Len(text) && text[end] != '\r' && text[end] != '\n')
        ++end;
    SetSelStart(std::min(offset + std::max(pos.X, 0), end));
}

bool TMemo::UserInsert(const AnsiString& typed) {
    AnsiString text;
    for (size_t i = 0; i < typed.size(); ++i) {
        text += typed[i];
        // A lone carriage return, as the Enter key sends it, becomes CR LF, because the line
        // counting here looks for line feeds. Pairs already complete are not doubled.
        if (typed[i] == '\r' && (i + 1 >= typed.size() || typed[i + 1] != '\n')) text += '\n';
    }
    return TCustomEdit::UserInsert(text);
}

unsigned TMemo::DialogCode() const {
    unsigned code = DLGC_WANTCHARS | DLGC_WANTARROWS;
    // Claims all keys, so that Enter starts a new line instead of pressing the form's default
    // button.
    if (FWantReturns) code |= DLGC_WANTALLKEYS;
    if (FWantTabs) code |= DLGC_WANTTAB;
    return code;
}

// ---- Buttons ------------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TButtonControl::DefaultHandler(TMessage& message) {
    if (message.Msg == WM_CHAR && message.WParam == ' ' && Enabled()) NativeClick();
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool value) {
    FDefault = value;
    TCustomForm* form = GetParentForm(this);
    TWinControl* focused = form ? form->ActiveControl() : nullptr;
    // FActive marks the button that Enter presses. A focused button takes that role itself; while
    // some other control has the focus, it falls to the Default button.
    FActive = ClassCast<TButton>(focused) ? focused == this : FDefault;
}

void TButton::Click() {
    // Set before the inherited Click, so that an OnClick handler can still change the result, for
    // instance to keep the dialog open.
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
    TButtonControl::Click();
}

void TButton::WndProc(TMessage& message) {
    if (message.Msg == CM_FOCUSCHANGED) {
        auto* sender = reinterpret_cast<TWinControl*>(message.LParam);
        // The message brings the newly focused control. When that is another button, even the
        // Default button gives up Enter until the focus moves on.
        FActive = ClassCast<TButton>(sender) ? sender == this : FDefault;
    }
    TButtonControl::WndProc(message);
}

bool TButton::DialogKey(Word key, TShiftState shift) {
    // Enter goes by FActive but Escape by FCancel, whatever has the focus. Any shift state, or a
    // button that cannot take the focus, leaves the key to others.
    if (!((key == VK_RETURN && FActive) || (key == VK_ESCAPE && FCancel)) || !shift.Empty() || !CanFocus())
        return false;
    Click();
    return true;
}

bool TButton::DialogChar(char key) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    Click();
    return true;
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::SetState(TCheckBoxState value) {
    if (!AssignIfChanged(FState, value)) return;
    WidgetChanged(wcState);
    // A change made by the program also clicks, not just one made by the user. Loading a saved
    // state does not.
    if (!Loading(this)) Click();
}

void TCustomCheckBox::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    WidgetChanged(wcStyle);
}

// With grayed allowed the cycle is unchecked, grayed, checked, unchecked; without it, unchecked
// and checked alternate. A grayed box becomes checked in both cases.
TCheckBoxState NextCheckBoxState(TCheckBoxState state, bool allowGrayed) {
    if (state == cbUnchecked) return allowGrayed ? cbGrayed : cbChecked;
    return state == cbChecked ? cbUnchecked : cbChecked;
}

void TCustomCheckBox::Toggle() {
    SetState(NextCheckBoxState(FState, FAllowGrayed));
}

bool TCustomCheckBox::DialogChar(char key) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    // SetFocus may fail to bring the focus here, and then the state must not change.
    if (Focused()) Toggle();
    return true;
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 113, 17);
    SetTabStop(false);
}

void TRadioButton::SetChecked(bool value) {
    if (!AssignIfChanged(FChecked, value)) return;
    // The tab stop follows the check, so that Tab enters a group at its checked button.
    SetTabStop(value);
    WidgetChanged(wcState);
    if (!value) return;
    // Unchecks the siblings of the same RadioGroupClass. Each of those calls returns at the test
    // above, so they neither search the siblings again nor click.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* other = ClassCast<TRadioButton>(parent->Controls(i));
                other && other != this && other->RadioGroupClass() == RadioGroupClass())
                other->SetChecked(false);
    if (!Loading(this)) Click();
}

void TRadioButton::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    WidgetChanged(wcStyle);
}

bool TRadioButton::DialogChar(char key) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    if (Focused()) SetChecked(true);
    return true;
}

// ---- TCustomGroupBox ----------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 105);
    SetParentColor(true);
}

// The area left for child controls: below the caption and 2 pixels in from each side. A 185 by 105
// client area with a 13-pixel caption gives 2,15 to 183,103. The caption height is cached and
// measured again when it is negative or the widget set has changed.
TRect TCustomGroupBox::AlignClientRect() const {
    TRect r = ClientRect();
    TWidgetSet* widgets = WidgetSet();
    if (FCaptionHeight < 0 || FMeasuredBy != widgets) {
        FCaptionHeight = widgets->TextExtent(*Font(), "0").cy;
        FMeasuredBy = widgets;
    }
    r.Top += FCaptionHeight;
    return InflateRect(r, -2, -2);
}

void TCustomGroupBox::FontChanged() {
    // Cleared before the inherited call, so that an alignment it may start measures the new font.
    FCaptionHeight = -1;
    TCustomControl::FontChanged();
}

void TCustomGroupBox::Paint() {
    TCanvas* canvas = Canvas();
    int h = canvas->TextHeight("0");
    // The frame starts at half the caption height, so that its top line runs through the middle of
    // the caption. Two frames one pixel apart, dark and then light, make it look engraved.
    TRect frame = Rect(0, h / 2, Width(), Height());
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(Rect(frame.Left, frame.Top, frame.Right - 1, frame.Bottom - 1));
    canvas->Brush()->SetColor(clBtnHighlight);
    canvas->FrameRect(Rect(frame.Left + 1, frame.Top + 1, frame.Right, frame.Bottom));
    if (Caption().empty()) return;
    // The text background takes the box's own colour and so covers the frame line behind the
    // caption.
    canvas->Brush()->SetColor(Color());
    canvas->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    AnsiString text;
    for (size_t i = 0; i < Caption().size(); ++i) {
        if (Caption()[i] == '&' && i + 1 < Caption().size()) ++i;
        text += Caption()[i];
    }
    canvas->TextOut(8, 0, text);
}

bool TCustomGroupBox::DialogChar(char key) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    SelectFirst();
    return true;
}

// ---- Combo and list boxes -----------------------------------------------------------------

template <class F> auto TControlStrings::Quietly(F change) {
    FQuiet = true;
    struct TRestore {
        bool& Quiet;
        ~TRestore() { Quiet = false; }
    } restore{FQuiet};
    return change();
}

int TControlStrings::AddObject(const AnsiString& s, TObject* object) {
    int count = Count();
    // The position comes from the base class, since a sorted list may not add at the end.
    int index = Quietly([&] { return TStringList::AddObject(s, object); });
    if (Count() > count) Tell(index, 1); // not a duplicate ignored
    return index;
}

void TControlStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
    Quietly([&] { TStringList::InsertObject(index, s, object); });
    Tell(index, 1);
}

void TControlStrings::Delete(int index) {
    Quietly([&] { TStringList::Delete(index); });
    Tell(index, -1);
}

void TControlStrings::Changed() {
    TStringList::Changed();
    // Reached by changes that do not run through Quietly. No single position is known for them, so
    // index -1 and delta 0 say that anything may have changed.
    if (!FQuiet) Tell(-1, 0);
}

void TControlStrings::Tell(int index, int delta) {
    if (auto* combo = ClassCast<TCustomComboBox>(FControl))
        combo->ItemsChanged(index, delta);
    else if (auto* list = ClassCast<TCustomListBox>(FControl))
        list->ItemsChanged(index, delta);
}

namespace {
// Where a selected item index goes when an item is inserted (delta 1) or deleted (-1) at index.
int FollowItem(int itemIndex, int count, int index, int delta) {
    // With item 2 selected, an insert at 1 moves the selection to 3, a delete at 1 moves it to 1,
    // and a delete at 2 ends it. Otherwise the index stays unless the list has become too short
    // for it.
    if (delta > 0 && index <= itemIndex) return itemIndex + 1;
    if (delta < 0 && index == itemIndex) return -1;
    if (delta < 0 && index < itemIndex) return itemIndex - 1;
    return itemIndex < count ? itemIndex : -1;
}
} // namespace

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), FItems(std::make_unique<TControlStrings>(this)) {
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
    if (!AssignIfChanged(FStyle, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomComboBox::SetItemIndex(int value) {
    if (Loading(this)) {
        // The items may not have been read yet, and a check against them would lose the index.
        // Loaded applies it.
        FItemIndexRead = value;
        return;
    }
    if (value < -1 || value >= FItems->Count()) value = -1;
    FItemIndex = value;
    // Calls the base setter, because this class's SetText would come straight back here for a
    // drop-down list.
    TControl::SetText(value >= 0 ? FItems->Strings(value) : AnsiString());
    WidgetChanged(wcItemIndex);
}

void TCustomComboBox::SetText(const AnsiString& value) {
    // A drop-down list can show nothing but its items, so the text is looked up, and an unknown
    // string clears the selection.
    if (FStyle == csDropDownList && !Loading(this))
        SetItemIndex(FItems->IndexOf(value));
    else
        TControl::SetText(value);
}

void TCustomComboBox::Loaded() {
    // The inherited call must come first: it ends the loading state, and until then SetItemIndex
    // would just park the value again.
    TWinControl::Loaded();
    if (FItemIndexRead >= 0) SetItemIndex(FItemIndexRead);
    FItemIndexRead = -1;
}

void TCustomComboBox::ItemsChanged(int index, int delta) {
    bool had = FItemIndex >= 0;
    FItemIndex = FollowItem(FItemIndex, FItems->Count(), index, delta);
    // A drop-down list must not go on showing a deleted item. The other styles keep their text,
    // which the user may have typed.
    if (had && FItemIndex < 0 && FStyle == csDropDownList) TControl::SetText(AnsiString());
    WidgetChanged(wcItems);
}

bool TCustomComboBox::UserSelect(int index) {
    // A bad index is refused here, whereas SetItemIndex would take it as a request to clear the
    // selection.
    if (index < 0 || index >= FItems->Count()) return false;
    SetItemIndex(index);
    // The handlers run after the selection is made, so they read the new index and text.
    Click();
    Change();
    return true;
}

void TCustomComboBox::UserText(const AnsiString& text) {
    if (FStyle == csDropDownList) return;
    TControl::SetText(FMaxLength > 0 && Len(text) > FMaxLength ? text.substr(0, FMaxLength) : text);
    Change();
}

unsigned TCustomComboBox::DialogCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), FItems(std::make_unique<TControlStrings>(this)) {
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::ItemsChanged(int index, int delta) {
    // FSelected holds one flag per item and has to shift with them: flags no, yes become no, no,
    // yes after an insert at 0. The resize afterwards covers general changes, where the flags stay
    // at their positions.
    if (delta > 0)
        FSelected.insert(FSelected.begin() + index, false);
    else if (delta < 0)
        FSelected.erase(FSelected.begin() + index);
    FSelected.resize(FItems->Count(), false);
    FItemIndex = FollowItem(FItemIndex, FItems->Count(), index, delta);
    WidgetChanged(wcItems);
}

void TCustomListBox::SetItemIndex(int value) {
    if (Loading(this)) {
        FItemIndexRead = value;
        return;
    }
    if (value < -1 || value >= FItems->Count()) value = -1;
    FItemIndex = value;
    // In single selection the flags mirror the index. In multiple selection they are independent,
    // and just the current item moves.
    if (!FMultiSelect)
        for (size_t i = 0; i < FSelected.size(); ++i)
            FSelected[i] = static_cast<int>(i) == value;
    WidgetChanged(wcItemIndex);
}

void TCustomListBox::Loaded() {
    TWinControl::Loaded();
    if (FItemIndexRead >= 0) SetItemIndex(FItemIndexRead);
    FItemIndexRead = -1;
}

void TCustomListBox::SetMultiSelect(bool value) {
    if (!AssignIfChanged(FMultiSelect, value)) return;
    WidgetChanged(wcStyle);
}

bool TCustomListBox::Selected(int index) const {
    // Checked here because indexing the vector does no check of its own. SetSelected calls this
    // method for the same test.
    if (index < 0 || index >= FItems->Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FSelected[index];
}

void TCustomListBox::SetSelected(int index, bool value) {
    Selected(index); // range check
    if (FMultiSelect) {
        FSelected[index] = value;
        WidgetChanged(wcItemIndex);
    } else if (value)
        SetItemIndex(index);
    else if (index == FItemIndex)
        SetItemIndex(-1);
}

int TCustomListBox::SelCount() const {
    // The count has a meaning for multiple selection alone; otherwise the answer is -1, not 0 or
    // 1.
    return FMultiSelect ? static_cast<int>(std::count(FSelected.begin(), FSelected.end(), true)) : -1;
}

void TCustomListBox::SetStyle(TListBoxStyle value) {
    if (!AssignIfChanged(FStyle, value)) return;
    WidgetChanged(wcStyle);
}

bool TCustomListBox::UserSelect(int index) {
    if (index < 0 || index >= FItems->Count()) return false;
    if (FMultiSelect) {
        // In multiple selection, choosing an item flips its flag and leaves the others, so
        // choosing it twice restores the first state.
        FSelected[index] = !FSelected[index];
        FItemIndex = index;
        WidgetChanged(wcItemIndex);
    } else
        SetItemIndex(index);
    Click();
    return true;
}
