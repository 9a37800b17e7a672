#pragma once
// TControl and TWinControl: bounds and alignment, parent font and colour, window handles and
// window procedures, focus with OnEnter/OnExit in the order Windows gives them, keys with the
// form's key preview, dialog keys (Tab, Enter, Esc) and accelerator characters.
#include <algorithm>
#include <vector>

#include "platform/vcl/Component.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WidgetSet.h"

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

KR_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient)
KR_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
using TAnchors = SetOf<TAnchorKind>;
KR_SET_INFO(TAnchors)
KR_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)

enum TCursor : int {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};
const std::vector<TIdentMapEntry>& CursorIdents();
KR_INT_INFO(TCursor, CursorIdents())

KR_EVENT(TKeyEvent, TObject*, Word&, TShiftState)
KR_EVENT(TKeyPressEvent, TObject*, char&)
KR_EVENT(TMouseEvent, TObject*, TMouseButton, TShiftState, int, int)
KR_EVENT(TMouseMoveEvent, TObject*, TShiftState, int, int)

// The modifier keys held during the key or mouse message being handled; widget sets set
// them before they deliver one.
TShiftState KeyboardStateToShiftState();
void SetKeyboardShiftState(TShiftState shift);

class TWinControl;
class TCustomForm;
class TPopupMenu;

// Positions and sizes are clamped to +-MaxControlCoord pixels (a description or language package may
// say Width = 2147483647), so that the sums the geometry takes of a few of them stay within int.
constexpr int MaxControlCoord = 1 << 24;

class TControl : public TComponent {
    KR_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return FLeft; }
    void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
    int Top() const { return FTop; }
    void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
    int Width() const { return FWidth; }
    void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
    int Height() const { return FHeight; }
    void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
    virtual void SetBounds(int left, int top, int width, int height);
    static int ClampCoord(long long value) {
        return static_cast<int>(std::clamp<long long>(value, -MaxControlCoord, MaxControlCoord));
    }
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    // The client area; windowed controls with borders or captions make it smaller.
    virtual TRect ClientRect() const { return Rect(0, 0, FWidth, FHeight); }
    int ClientWidth() const { return ClientRect().Width(); }
    void SetClientWidth(int value) { SetWidth(ClampCoord(FWidth - ClientWidth() + static_cast<long long>(value))); }
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientHeight(int value) {
        SetHeight(ClampCoord(FHeight - ClientHeight() + static_cast<long long>(value)));
    }
    TPoint ClientOrigin() const; // screen position of the client area's top-left corner
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors value) { FAnchors = value; }
    bool AutoSize() const { return FAutoSize; }
    virtual void SetAutoSize(bool value);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent up to a top-level window showing too.
    virtual bool Showing() const;
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool value);

    // Caption and Text are the same text (a control publishes the one it shows).
    const AnsiString& Caption() const { return FText; }
    void SetCaption(const AnsiString& value) { SetText(value); }
    const AnsiString& Text() const { return FText; }
    void SetText(const AnsiString& value);
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool value);

    TFont* Font() const { return &FFont; }
    void SetFont(TFont* font) { FFont.Assign(font); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor value);
    // The menu a right click pops up (when the menu's AutoPopup is on).
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* value);

    // Calls the window procedure directly (no exception handling), as Perform does.
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void WndProc(TMessage& message);
    virtual void DefaultHandler(TMessage& message) {}

    virtual void Click();
    virtual void DblClick();
    // What the native control does when the user clicks it (a check box toggles first).
    virtual void NativeClick() { Click(); }

    void Invalidate();
    void Repaint() { Invalidate(); }
    void Refresh() { Invalidate(); }
    void Update() { Invalidate(); }
    void BringToFront();
    void SendToBack();
    // The character after a single "&" of the caption, upper-cased; 0 when none.
    static char AccelChar(const AnsiString& caption);
    static bool IsAccel(char key, const AnsiString& caption);

    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& e) { FOnClick = e; }
    const TNotifyEvent& OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(const TNotifyEvent& e) { FOnDblClick = e; }
    const TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
    void SetOnMouseDown(const TMouseEvent& e) { FOnMouseDown = e; }
    const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
    void SetOnMouseUp(const TMouseEvent& e) { FOnMouseUp = e; }
    const TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
    void SetOnMouseMove(const TMouseMoveEvent& e) { FOnMouseMove = e; }
    const TNotifyEvent& OnResize() const { return FOnResize; }
    void SetOnResize(const TNotifyEvent& e) { FOnResize = e; }

    // Paints into the parent's display list at this control's place (graphic controls).
    virtual void PaintTo(TDisplayList& list, TPoint origin) {}

protected:
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    // Construction-time visibility, without the effects of showing or hiding.
    void InitVisible(bool value) { FVisible = value; }
    virtual void Resize() { FOnResize(this); }
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    // Notifications after a change of the control's own state.
    virtual void TextChanged();
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void EnabledChanged();
    virtual void VisibleChanged();
    // The parent's font or colour changed (or the control was put on a parent).
    virtual void ParentFontChanged();
    virtual void ParentColorChanged();
    // An accelerator character or dialog key reached the control; true when it acted.
    virtual bool DialogChar(char key) { return false; }
    virtual bool DialogKey(Word key, TShiftState shift) { return false; }
    // Autosizing: the size the control wants (true when it has one).
    virtual bool CanAutoSize(int& width, int& height) { return false; }
    virtual void AdjustSize();
    // Tells the widget set; windowed controls pass it to their window.
    virtual void WidgetChanged(TWidgetChange what);
    void RequestAlign();
    virtual void BoundsChanged() {}

    bool FClicked = false;

private:
    friend class TWinControl;
    void FontChange(TObject* sender);
    void UpdateAnchorGaps();
    void ParentShowHintChanged();

    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors{akLeft, akTop};
    bool FAutoSize = false;
    bool FVisible = true;
    bool FEnabled = true;
    AnsiString FText;
    AnsiString FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    mutable TFont FFont; // a part of the control, as Font() hands it out from a const control
    bool FParentFont = true;
    bool FSettingParentFont = false;
    TColor FColor = clWindow;
    bool FParentColor = false;
    TCursor FCursor = crDefault;
    TPopupMenu* FPopupMenu = nullptr;
    // Distances to the parent's right and bottom edges, kept by akRight and akBottom.
    int FAnchorRightGap = 0, FAnchorBottomGap = 0;
    TNotifyEvent FOnClick, FOnDblClick, FOnResize;
    TMouseEvent FOnMouseDown, FOnMouseUp;
    TMouseMoveEvent FOnMouseMove;
};

// Window creation parameters; forms change them in CreateParams.
struct TCreateParams {
    AnsiString Caption;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = 0; // the parent window: the parent control's, or for a top-level one 0 or another's
};

class TWinControl : public TControl {
    KR_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // Child controls in z-order (the last is on top).
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const;
    bool ContainsControl(const TControl* control) const; // itself or a descendant
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // Sends the message to each child in turn until one sets a non-zero Result.
    void Broadcast(TMessage& message);

    HWND Handle();
    bool HandleAllocated() const { return FHandle != 0; }
    void HandleNeeded() { Handle(); }
    HWND ParentWindow() const { return FParentWindow; }
    void SetParentWindow(HWND handle) { FParentWindow = handle; }
    // Delivers a message as a window does: an escaping exception goes to HandleException.
    void MainWndProc(TMessage& message);
    void WndProc(TMessage& message) override;

    int TabOrder() const;
    void SetTabOrder(int value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool value) { FTabStop = value; }
    // Windowed children in tab order.
    std::vector<TWinControl*> TabList() const;
    // All windowed descendants in tab order (depth first).
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    virtual bool CanFocus() const;
    bool Focused() const;
    virtual void SetFocus(); // raises EInvalidOperation when the control cannot take the focus
    // The control after (or before) current in tab order among this control's descendants;
    // checkTabStop skips controls without TabStop, checkParent keeps to current's parent.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                 bool checkParent) const;
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    void SelectFirst();
    // What keys the control handles itself (DLGC_ flags), as WM_GETDLGCODE answers.
    virtual unsigned DialogCode() const { return 0; }
    // The input method asked for while the control has the focus (edit-like controls publish it).
    const AnsiString& ImeName() const { return FImeName; }
    void SetImeName(const AnsiString& value) { FImeName = value; }
    // Re-checks Showing for this control and its windowed descendants, firing ShowingChanged.
    void UpdateShowing();

    // Lays the children out by their Align (alTop, alBottom, alLeft, alRight, alClient in
    // that order) and their anchors.
    void Realign();
    void DisableAlign() { ++FAlignLevel; }
    void EnableAlign();
    // The client area that alignment fills (panels leave room for their bevels).
    virtual TRect AlignClientRect() const { return ClientRect(); }

    // A user selection reached the control (list item, page); false when refused.
    virtual bool UserSelect(int index) { return false; }
    // The user typed text into the native widget.
    virtual void UserText(const AnsiString& text) { SetText(text); }

    const TNotifyEvent& OnEnter() const { return FOnEnter; }
    void SetOnEnter(const TNotifyEvent& e) { FOnEnter = e; }
    const TNotifyEvent& OnExit() const { return FOnExit; }
    void SetOnExit(const TNotifyEvent& e) { FOnExit = e; }
    const TKeyEvent& OnKeyDown() const { return FOnKeyDown; }
    void SetOnKeyDown(const TKeyEvent& e) { FOnKeyDown = e; }
    const TKeyPressEvent& OnKeyPress() const { return FOnKeyPress; }
    void SetOnKeyPress(const TKeyPressEvent& e) { FOnKeyPress = e; }
    const TKeyEvent& OnKeyUp() const { return FOnKeyUp; }
    void SetOnKeyUp(const TKeyEvent& e) { FOnKeyUp = e; }

    // The display list of the control and its graphic children (what the widget set paints).
    virtual TDisplayList PaintWindow();
    void PaintTo(TDisplayList& list, TPoint origin) override {}

    // Key handling as the window procedure runs it; each returns true when the key was used.
    bool DoKeyDown(Word& key, TShiftState shift);
    bool DoKeyPress(char& key);
    bool DoKeyUp(Word& key, TShiftState shift);

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateHandle();
    virtual void DestroyHandle();
    virtual void DoEnter() { FOnEnter(this); }
    virtual void DoExit() { FOnExit(this); }
    virtual void KeyDown(Word& key, TShiftState shift) { FOnKeyDown(this, key, shift); }
    virtual void KeyPress(char& key) { FOnKeyPress(this, key); }
    virtual void KeyUp(Word& key, TShiftState shift) { FOnKeyUp(this, key, shift); }
    // Native painting of the window itself; custom controls paint their canvas here.
    virtual void PaintSelf(TDisplayList& list) {}
    // Showing changed (the control or a parent was shown or hidden).
    virtual void ShowingChanged() {}
    void WidgetChanged(TWidgetChange what) override;
    void FontChanged() override;
    void ColorChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void BoundsChanged() override;
    void Loaded() override;
    virtual void AlignControls(TRect& rect);

private:
    friend class TControl;
    void KeyMessage(TMessage& message);
    void CharMessage(TMessage& message);
    void UpdateTabOrder(int value);

    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    HWND FHandle = 0;
    HWND FParentWindow = 0;
    bool FTabStop = false;
    int FAlignLevel = 0;
    bool FRealigning = false;
    TNotifyEvent FOnEnter, FOnExit;
    TKeyEvent FOnKeyDown, FOnKeyUp;
    TKeyPressEvent FOnKeyPress;
    int FTabOrderRead = -1; // TabOrder as read, applied once the parent has loaded
    AnsiString FImeName;
    bool FShowing = false;
    TRect FNotifiedBounds; // last announced by WM_MOVE and WM_SIZE
};

// A control drawn by the program, without a window of its own (labels, bevels, speed buttons).
class TGraphicControl : public TControl {
    KR_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const { return FCanvas.Get(); }
    void PaintTo(TDisplayList& list, TPoint origin) override;

protected:
    virtual void Paint() {}

private:
    TLazyControlCanvas FCanvas;
};

// A windowed control drawn by the program.
class TCustomControl : public TWinControl {
    KR_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;
    TCanvas* Canvas() const { return FCanvas.Get(); }

protected:
    virtual void Paint() {}
    void PaintSelf(TDisplayList& list) override;

private:
    TLazyControlCanvas FCanvas;
};

// The form a control sits on (nullptr when none); a form is its own parent form.
TCustomForm* GetParentForm(const TControl* control);
// The windowed control behind a handle of the table; nullptr when none.
TWinControl* FindControl(HWND handle);
