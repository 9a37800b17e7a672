#pragma once
// The standard controls: labels, edits, memos, buttons, check boxes, radio buttons, group
// boxes, combo boxes and list boxes. Their windows are the widget set's; the model keeps the
// state and does what the native control would where the widget set reports the user's input.
#include "platform/vcl/Controls.h"

KR_ENUM(TTextLayout, tlTop, tlCenter, tlBottom)
KR_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)
KR_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth)
KR_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)
KR_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)
KR_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)

// The state a click moves a check box to: unchecked -> grayed (allowGrayed) or checked;
// checked -> unchecked; grayed -> checked.
TCheckBoxState NextCheckBoxState(TCheckBoxState state, bool allowGrayed);

class TCustomLabel : public TGraphicControl {
    KR_CLASS(TCustomLabel, TGraphicControl)
public:
    explicit TCustomLabel(TComponent* owner);

    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* control);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    // The caption as shown: "&&" becomes "&", a single "&" disappears (with ShowAccelChar).
    AnsiString DisplayText() const;
    // The caption's lines as painted (word wrap breaks at blanks and between double-byte
    // characters to fit the width).
    std::vector<AnsiString> DisplayLines() const;

protected:
    void Paint() override;
    bool CanAutoSize(int& width, int& height) override;
    void AdjustSize() override;
    bool DialogChar(char key) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TWinControl* FFocusControl = nullptr;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
    bool FTransparent = false;
};

class TLabel : public TCustomLabel {
    KR_CLASS(TLabel, TCustomLabel)
public:
    using TCustomLabel::TCustomLabel;
};

class TCustomEdit : public TWinControl {
    KR_CLASS(TCustomEdit, TWinControl)
public:
    explicit TCustomEdit(TComponent* owner);

    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value) { FMaxLength = std::max(value, 0); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase value);
    char PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char value);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

    // Byte positions in Text (a double-byte character is two).
    int SelStart() const { return FSelStart; }
    void SetSelStart(int value);
    int SelLength() const { return FSelLength; }
    void SetSelLength(int value);
    AnsiString SelText() const;
    void SetSelText(const AnsiString& value); // replaces the selection; the caret follows
    void SelectAll();
    void Clear() { SetText(AnsiString()); }

    // What the native edit does with typed text: replaces the selection, honouring ReadOnly,
    // MaxLength and CharCase, and reports the change. False when nothing could be typed.
    virtual bool UserInsert(const AnsiString& text);
    // The native edit's Backspace.
    virtual bool UserBackspace();
    void UserText(const AnsiString& text) override;
    unsigned DialogCode() const override { return DLGC_WANTCHARS | DLGC_WANTARROWS; }

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& e) { FOnChange = e; }

protected:
    void TextChanged() override;
    virtual void Change() { FOnChange(this); }
    void DoEnter() override;
    AnsiString ApplyCharCase(const AnsiString& text) const;

private:
    int FMaxLength = 0;
    bool FReadOnly = false;
    TEditCharCase FCharCase = ecNormal;
    char FPasswordChar = 0;
    bool FAutoSelect = true;
    bool FModified = false;
    int FSelStart = 0;
    int FSelLength = 0;
    TNotifyEvent FOnChange;
};

class TEdit : public TCustomEdit {
    KR_CLASS(TEdit, TCustomEdit)
public:
    using TCustomEdit::TCustomEdit;
};

class TMemo : public TCustomEdit {
    KR_CLASS(TMemo, TCustomEdit)
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    // The text as lines; the memo's Text is the lines joined by CR LF.
    TStrings* Lines() const { return FLines.get(); }
    void SetLines(TStrings* lines) { FLines->Assign(lines); }
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool value) { FWantReturns = value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool value) { FWantTabs = value; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    // The caret as (column, line), both from 0, from SelStart.
    TPoint CaretPos() const;
    void SetCaretPos(TPoint pos);

    bool UserInsert(const AnsiString& text) override;
    unsigned DialogCode() const override;

protected:
    void TextChanged() override;

private:
    void LinesChanged(TObject* sender);
    std::unique_ptr<TStringList> FLines;
    bool FSyncing = false;
    bool FWantReturns = true;
    bool FWantTabs = false;
    bool FWordWrap = true;
    TScrollStyle FScrollBars = ssNone;
    TAlignment FAlignment = taLeftJustify;
};

// Buttons, check boxes and radio buttons: the native click and the accelerator.
class TButtonControl : public TWinControl {
    KR_CLASS(TButtonControl, TWinControl)
public:
    explicit TButtonControl(TComponent* owner);

protected:
    void DefaultHandler(TMessage& message) override; // the space bar clicks
};

class TButton : public TButtonControl {
    KR_CLASS(TButton, TButtonControl)
public:
    explicit TButton(TComponent* owner);

    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    bool Default() const { return FDefault; }
    void SetDefault(bool value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    // Sets the form's ModalResult, then OnClick.
    void Click() override;
    void WndProc(TMessage& message) override;

protected:
    bool DialogKey(Word key, TShiftState shift) override;
    bool DialogChar(char key) override;

private:
    TModalResult FModalResult = mrNone;
    bool FDefault = false;
    bool FCancel = false;
    bool FActive = false; // Enter clicks it: the focused button, or the default one
};

class TCustomCheckBox : public TButtonControl {
    KR_CLASS(TCustomCheckBox, TButtonControl)
public:
    explicit TCustomCheckBox(TComponent* owner);

    TCheckBoxState State() const { return FState; }
    // A change fires OnClick (not while loading).
    void SetState(TCheckBoxState value);
    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value) { FAllowGrayed = value; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    // Moves to NextCheckBoxState.
    virtual void Toggle();
    void NativeClick() override { Toggle(); }

protected:
    bool DialogChar(char key) override;

private:
    TCheckBoxState FState = cbUnchecked;
    bool FAllowGrayed = false;
    TAlignment FAlignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
    KR_CLASS(TCheckBox, TCustomCheckBox)
public:
    using TCustomCheckBox::TCustomCheckBox;
};

class TRadioButton : public TButtonControl {
    KR_CLASS(TRadioButton, TButtonControl)
public:
    explicit TRadioButton(TComponent* owner);

    bool Checked() const { return FChecked; }
    // Checking unchecks the other radio buttons of the same parent and group class and fires
    // OnClick (not while the button is read).
    void SetChecked(bool value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    void NativeClick() override { SetChecked(true); }

protected:
    bool DialogChar(char key) override;
    // Radio buttons check exclusively among the siblings of the same group class.
    virtual TClass RadioGroupClass() const { return TRadioButton::StaticClass(); }

private:
    bool FChecked = false;
    TAlignment FAlignment = taRightJustify;
};

class TCustomGroupBox : public TCustomControl {
    KR_CLASS(TCustomGroupBox, TCustomControl)
public:
    explicit TCustomGroupBox(TComponent* owner);
    // Inside the frame, below the caption.
    TRect AlignClientRect() const override;

protected:
    void Paint() override;
    bool DialogChar(char key) override;
    void FontChanged() override;

private:
    // The caption line's height, measured once per font and widget set: alignment asks often.
    mutable int FCaptionHeight = -1;
    mutable const TWidgetSet* FMeasuredBy = nullptr;
};

class TGroupBox : public TCustomGroupBox {
    KR_CLASS(TGroupBox, TCustomGroupBox)
public:
    using TCustomGroupBox::TCustomGroupBox;
};

// The item lists of combo and list boxes: a string list that tells its control, with the item
// inserted or deleted, so that the control's selection stays on its item as in Windows.
class TControlStrings : public TStringList {
    KR_CLASS(TControlStrings, TStringList)
public:
    explicit TControlStrings(TWinControl* control) : FControl(control) {}
    int AddObject(const AnsiString& s, TObject* object) override;
    void InsertObject(int index, const AnsiString& s, TObject* object) override;
    void Delete(int index) override;

protected:
    void Changed() override;

private:
    template <class F> auto Quietly(F change);
    void Tell(int index, int delta);
    TWinControl* FControl;
    bool FQuiet = false; // an edit that tells the control itself afterwards
};

class TCustomComboBox : public TWinControl {
    KR_CLASS(TCustomComboBox, TWinControl)
public:
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle value);
    TStrings* Items() const { return FItems.get(); }
    void SetItems(TStrings* items) { FItems->Assign(items); }
    int ItemIndex() const { return FItemIndex; }
    // -1 or an item; the text follows (no OnChange: only the user's choice fires it).
    void SetItemIndex(int value);
    bool Sorted() const { return FItems->Sorted(); }
    void SetSorted(bool value) { FItems->SetSorted(value); }
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int value) { FDropDownCount = value; }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value) { FItemHeight = value; }
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value) { FMaxLength = value; }
    // Drop-down list style: the text selects the item with that text (or none).
    void SetText(const AnsiString& value);

    bool UserSelect(int index) override; // OnClick, then OnChange
    void UserText(const AnsiString& text) override;
    void UserDropDown() { FOnDropDown(this); }
    unsigned DialogCode() const override;
    // The items changed: an item was inserted (delta 1) or deleted (-1) at index, or with
    // delta 0 anything. The index follows its item and is -1 once the item is gone; a
    // drop-down list then shows no text, the edit of the other styles keeps its text.
    void ItemsChanged(int index = -1, int delta = 0);

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& e) { FOnChange = e; }
    const TNotifyEvent& OnDropDown() const { return FOnDropDown; }
    void SetOnDropDown(const TNotifyEvent& e) { FOnDropDown = e; }

protected:
    virtual void Change() { FOnChange(this); }
    void Loaded() override;

private:
    std::unique_ptr<TControlStrings> FItems;
    TComboBoxStyle FStyle = csDropDown;
    int FItemIndex = -1;
    int FItemIndexRead = -1; // as read, applied once the items are there
    int FDropDownCount = 8;
    int FItemHeight = 16;
    int FMaxLength = 0;
    TNotifyEvent FOnChange, FOnDropDown;
};

class TComboBox : public TCustomComboBox {
    KR_CLASS(TComboBox, TCustomComboBox)
public:
    using TCustomComboBox::TCustomComboBox;
};

class TCustomListBox : public TWinControl {
    KR_CLASS(TCustomListBox, TWinControl)
public:
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    TStrings* Items() const { return FItems.get(); }
    void SetItems(TStrings* items) { FItems->Assign(items); }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value);
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    int SelCount() const; // -1 without MultiSelect, as Windows answers
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle value);
    bool Sorted() const { return FItems->Sorted(); }
    void SetSorted(bool value) { FItems->SetSorted(value); }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value) { FItemHeight = value; }
    void Clear() { FItems->Clear(); }

    // The user clicked an item: it becomes the item index (and toggles with MultiSelect); OnClick.
    bool UserSelect(int index) override;
    unsigned DialogCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    // As the combo box's; the selected states move with their items.
    void ItemsChanged(int index = -1, int delta = 0);

protected:
    void Loaded() override;

private:
    std::unique_ptr<TControlStrings> FItems;
    std::vector<bool> FSelected;
    int FItemIndex = -1;
    int FItemIndexRead = -1;
    bool FMultiSelect = false;
    TListBoxStyle FStyle = lbStandard;
    int FItemHeight = 16;
};

class TListBox : public TCustomListBox {
    KR_CLASS(TListBox, TCustomListBox)
public:
    using TCustomListBox::TCustomListBox;
};
