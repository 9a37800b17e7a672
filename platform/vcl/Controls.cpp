/*
 * Gives controls their place in a parent, their windows, messages, focus, layout and painting.
 * Window messages come in by handle through SendMessage, pass MainWndProc, which catches
 * exceptions, and are turned by WndProc into virtual calls and events. Setters store a value and
 * call a matching Changed method, which tells the widget set or repaints and, for font, colour and
 * hints, passes the change on to children that follow their parent. A change of bounds makes the
 * parent realign, which sets its children's bounds in turn; the FRealigning flag and the early
 * return in SetBounds end that circle. Windowed children are listed twice, in FControls for
 * stacking and in FTabList for tab order and window handling.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

// What every control publishes; each class adds its own (Caption or Text among them).
KR_PUBLISH(TControl, KR_PROP(TControl, Left), KR_PROP(TControl, Top), KR_PROP(TControl, Width),
           KR_PROP(TControl, Height), KR_PROP(TControl, Align), KR_PROP(TControl, Anchors),
           KR_PROP(TControl, Cursor), KR_PROP(TControl, Hint), KR_PROP(TControl, ShowHint),
           KR_PROP(TControl, ParentShowHint), KR_PROP(TControl, Visible), KR_PROP(TControl, Enabled),
           KR_PROP(TControl, Font), KR_PROP(TControl, ParentFont), KR_PROP(TControl, Color),
           KR_PROP(TControl, ParentColor), KR_PROP(TControl, OnClick), KR_PROP(TControl, OnDblClick),
           KR_PROP(TControl, OnMouseDown), KR_PROP(TControl, OnMouseUp), KR_PROP(TControl, OnMouseMove),
           KR_PROP(TControl, OnResize), KR_PROP(TControl, PopupMenu));
KR_PUBLISH(TWinControl, KR_PROP(TWinControl, TabOrder), KR_PROP(TWinControl, TabStop),
           KR_PROP(TWinControl, OnEnter), KR_PROP(TWinControl, OnExit), KR_PROP(TWinControl, OnKeyDown),
           KR_PROP(TWinControl, OnKeyPress), KR_PROP(TWinControl, OnKeyUp));
KR_PUBLISH(TGraphicControl);
KR_PUBLISH(TCustomControl);

namespace {

// The live windows by handle. Handles only grow, so a new one goes at the end and the list
// stays sorted without a node per window.
class THandleTable {
public:
    void Add(HWND handle, TWinControl* control) {
        // Handles are given out in rising order but may arrive here out of order; the sorted
        // insert keeps the binary search in Lower valid.
        if (FEntries.empty() || FEntries.back().first < handle)
            FEntries.emplace_back(handle, control);
        else
            FEntries.insert(Lower(handle), {handle, control});
    }
    void Remove(HWND handle) {
        const auto it = Lower(handle);
        if (it != FEntries.end() && it->first == handle) FEntries.erase(it);
    }
    TWinControl* Find(HWND handle) {
        const auto it = Lower(handle);
        return it != FEntries.end() && it->first == handle ? it->second : nullptr;
    }

private:
    using TEntry = std::pair<HWND, TWinControl*>;
    // Gives the first entry not below the handle, which may be the end or another window's, so
    // callers compare the handle before using it.
    std::vector<TEntry>::iterator Lower(HWND handle) {
        return std::lower_bound(FEntries.begin(), FEntries.end(), handle,
                                [](const TEntry& e, HWND h) { return e.first < h; });
    }
    std::vector<TEntry> FEntries;
};

THandleTable& HandleTable() {
    // Built at the first call, so use from another file's static initialisation finds it ready.
    static THandleTable table;
    return table;
}
HWND NextHandle = 0x100;
// Below the first value of NextHandle, so no control gets it and FindControl gives nullptr for it.
constexpr HWND DesktopHandle = 0x10;

// One state for the whole program, as last set by SetKeyboardShiftState. Key messages carry no
// shift flags, so the key handlers read it from here.
TShiftState CurrentShiftState;

// The flags of a mouse message have no bit for Alt, so ssAlt is not set here whatever the keyboard
// says.
TShiftState MouseShift(WPARAM flags) {
    TShiftState s;
    if (flags & MK_SHIFT) s.Include(ssShift);
    if (flags & MK_CONTROL) s.Include(ssCtrl);
    if (flags & MK_LBUTTON) s.Include(ssLeft);
    if (flags & MK_RBUTTON) s.Include(ssRight);
    if (flags & MK_MBUTTON) s.Include(ssMiddle);
    return s;
}

// Removes item, which the list holds once, searching from the end: controls go last first.
template <class T> void EraseFromEnd(std::vector<T*>& list, const T* item) {
    const auto it = std::find(list.rbegin(), list.rend(), item);
    if (it != list.rend()) list.erase(std::next(it).base());
}

// What dynamic_cast says, from the class chain: a cast across the shared libraries compares type names.
TWinControl* AsWinControl(TControl* control) {
    return control->Is<TWinControl>() ? static_cast<TWinControl*>(control) : nullptr;
}

bool Loading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading);
}

} // namespace

const std::vector<TIdentMapEntry>& CursorIdents() {
    static const std::vector<TIdentMapEntry> idents = {
        {crDefault, "crDefault"},     {crNone, "crNone"},           {crArrow, "crArrow"},
        {crCross, "crCross"},         {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},
        {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
        {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
        {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
        {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
        {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
        {crSizeAll, "crSizeAll"},
    };
    return idents;
}

TShiftState KeyboardStateToShiftState() {
    return CurrentShiftState;
}

void SetKeyboardShiftState(TShiftState shift) {
    CurrentShiftState = shift;
}

TCustomForm* GetParentForm(const TControl* control) {
    if (!control) return nullptr;
    // Climbs to the top of the parent chain, so a form placed inside another gives the outer one.
    // A chain that does not end in a form gives nullptr.
    while (control->Parent())
        control = control->Parent();
    return control->Is<TCustomForm>() ? static_cast<TCustomForm*>(const_cast<TControl*>(control)) : nullptr;
}

TWinControl* FindControl(HWND handle) {
    return HandleTable().Find(handle);
}

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* control = FindControl(handle);
    // A handle whose window is gone gives 0, the same as a message nobody answered.
    if (!control) return 0;
    TMessage m{msg, wParam, lParam, 0};
    control->MainWndProc(m);
    return m.Result;
}

bool IsWindow(HWND handle) {
    return FindControl(handle) != nullptr;
}

bool UpdateWindow(HWND handle) {
    if (!handle) return false;
    WidgetSet()->UpdateWindow(handle);
    return true;
}

bool SetForegroundWindow(HWND handle) {
    if (!handle) return false;
    WidgetSet()->SetForegroundWindow(handle);
    return true;
}

HWND GetDesktopWindow() {
    return DesktopHandle;
}

// ---- TControl -----------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // Every change to the font comes back through FontChange, whether it is made by the program or
    // by ParentFontChanged.
    FFont.SetOnChange(TNotifyEvent::Bind<&TControl::FontChange>(this));
}

TControl::~TControl() {
    // For a windowed control the parent is already gone here: its own destructor left it earlier.
    if (FParent) FParent->RemoveControl(this);
}

char TControl::AccelChar(const AnsiString& caption) {
    // Stops one short of the end, so a lone & in last place counts for nothing. "Save && E&xit"
    // gives X: the doubled & is skipped as a pair, and the next one marks the x.
    for (size_t i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == '&') {
            if (caption[i + 1] != '&')
                return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
            ++i;
        }
    return 0;
}

bool TControl::IsAccel(char key, const AnsiString& caption) {
    char accel = AccelChar(caption);
    // The first test keeps a caption without an accelerator (0) from matching a key of 0.
    return accel && accel == static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    // Leaving the old parent comes first: it takes away the focus and the window handle, which
    // belong to the old place. A null parent ends there.
    if (FParent) FParent->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left = ClampCoord(left);
    top = ClampCoord(top);
    width = ClampCoord(std::max(width, 0));
    height = ClampCoord(std::max(height, 0));
    // Also what lets layout settle: AlignControls calls this for children that are already in
    // place, and they return here without telling anyone.
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    bool sized = width != FWidth || height != FHeight;
    // Repaints the old place; the call at the end repaints the new one.
    Invalidate();
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    // While the parent lays out its children the gaps stay as they were, since the new bounds are
    // worked out from them. A child at left 10, width 80 in a client area 100 wide has a gap of
    // 10. Shrunk to 5, the area asks for a width of -15, which is stored as 0; back at 100, the
    // kept gap gives 80 again.
    if (!FParent || !FParent->FRealigning) UpdateAnchorGaps();
    BoundsChanged();
    RequestAlign();
    // A control still being read gets no Resize: the properties its handler would look at may not
    // have arrived yet.
    if (sized && !Loading(this)) Resize();
    Invalidate();
}

void TControl::UpdateAnchorGaps() {
    if (!FParent) return;
    TRect client = FParent->AlignClientRect();
    // Measured against AlignClientRect, the same area AlignControls measures from; the two must
    // agree or anchored controls would drift.
    FAnchorRightGap = client.Right - (FLeft + FWidth);
    FAnchorBottomGap = client.Bottom - (FTop + FHeight);
}

TPoint TControl::ClientOrigin() const {
    TPoint p{FLeft, FTop};
    if (FParent) {
        // Recursion up the parents: each level adds its own Left and Top, up to the topmost
        // control.
        TPoint o = FParent->ClientOrigin();
        p.X += o.X;
        p.Y += o.Y;
    }
    return p;
}

TPoint TControl::ClientToScreen(TPoint p) const {
    TPoint o = ClientOrigin();
    return Point(p.X + o.X, p.Y + o.Y);
}

TPoint TControl::ScreenToClient(TPoint p) const {
    TPoint o = ClientOrigin();
    return Point(p.X - o.X, p.Y - o.Y);
}

void TControl::SetAlign(TAlign value) {
    if (!AssignIfChanged(FAlign, value)) return;
    RequestAlign();
}

void TControl::RequestAlign() {
    // Controls that are neither aligned nor anchored right or bottom do not depend on the parent's
    // size, so their changes cost no layout.
    if (FParent && (FAlign != alNone || FAnchors.Contains(akRight) || FAnchors.Contains(akBottom)))
        FParent->Realign();
}

void TControl::SetAutoSize(bool value) {
    if (!AssignIfChanged(FAutoSize, value)) return;
    AdjustSize();
}

void TControl::AdjustSize() {
    int w = FWidth, h = FHeight;
    // w and h go in as the current size for CanAutoSize to adjust. Nothing happens during reading;
    // Loaded calls this again when the properties are in.
    if (FAutoSize && !ComponentState().Contains(csReading) && CanAutoSize(w, h)) SetBounds(FLeft, FTop, w, h);
}

void TControl::SetVisible(bool value) {
    if (value == FVisible) return;
    // Invalidate does nothing for an invisible control, so it is called on both sides of the
    // change: this call counts when hiding, the last one when showing.
    Invalidate();
    FVisible = value;
    VisibleChanged();
    RequestAlign();
    Invalidate();
}

bool TControl::Showing() const {
    // Needs the whole chain of parents to be showing, so a visible control on a hidden panel gives
    // false.
    return FVisible && FParent && FParent->Showing();
}

void TControl::SetEnabled(bool value) {
    if (!AssignIfChanged(FEnabled, value)) return;
    EnabledChanged();
}

void TControl::SetText(const AnsiString& value) {
    if (!AssignIfChanged(FText, value)) return;
    TextChanged();
}

void TControl::SetPopupMenu(TPopupMenu* value) {
    // Ends the notification with the old menu before taking the new one. The new menu reports its
    // end to Notification, which clears the pointer so that no dead menu is popped up.
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = value;
    if (value) value->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetShowHint(bool value) {
    // A value set directly ends the tie to the parent, even when it equals the current one.
    FParentShowHint = false;
    if (!AssignIfChanged(FShowHint, value)) return;
    if (auto* w = AsWinControl(this))
        for (TControl* c : w->FControls)
            c->ParentShowHintChanged();
}

void TControl::SetParentShowHint(bool value) {
    if (!AssignIfChanged(FParentShowHint, value)) return;
    ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
    if (!FParentShowHint || !FParent) return;
    SetShowHint(FParent->ShowHint());
    // SetShowHint has just cleared the flag, as it does for any direct setting, so it is put back
    // here.
    FParentShowHint = true;
}

void TControl::SetParentFont(bool value) {
    if (!AssignIfChanged(FParentFont, value)) return;
    ParentFontChanged();
}

void TControl::FontChange(TObject*) {
    // A font changed by anyone but ParentFontChanged is the control's own from now on and no
    // longer follows the parent.
    if (!FSettingParentFont) FParentFont = false;
    FontChanged();
}

void TControl::ParentFontChanged() {
    // Equal fonts stop the walk here, so a change does not run down a subtree that already has it.
    if (!FParentFont || !FParent || FFont.SameAs(*FParent->Font())) return;
    FSettingParentFont = true;
    TScopeExit restore([&] { FSettingParentFont = false; });
    // Assign comes back through FontChange, which tells this control and its children; the guard
    // above keeps ParentFont set meanwhile.
    FFont.Assign(FParent->Font());
}

void TControl::SetColor(TColor value) {
    FParentColor = false;
    if (!AssignIfChanged(FColor, value)) return;
    ColorChanged();
}

void TControl::SetHint(const AnsiString& value) {
    if (!AssignIfChanged(FHint, value)) return;
    WidgetChanged(wcHint);
}

void TControl::SetCursor(TCursor value) {
    if (!AssignIfChanged(FCursor, value)) return;
    WidgetChanged(wcCursor);
}

void TControl::SetParentColor(bool value) {
    if (!AssignIfChanged(FParentColor, value)) return;
    ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (!FParentColor || !FParent || FParent->Color() == FColor) return;
    // Written to the field, because SetColor would clear ParentColor.
    FColor = FParent->Color();
    ColorChanged();
}

void TControl::TextChanged() {
    WidgetChanged(wcText);
    AdjustSize();
}

void TControl::FontChanged() {
    WidgetChanged(wcFont);
    AdjustSize();
}

void TControl::ColorChanged() {
    WidgetChanged(wcColor);
}
void TControl::EnabledChanged() {
    WidgetChanged(wcEnabled);
}
void TControl::VisibleChanged() {
    WidgetChanged(wcVisible);
}

void TControl::WidgetChanged(TWidgetChange) {
    // A control without a window has no widget to update, so each kind of change is answered by a
    // repaint. TWinControl replaces this and passes the kind on.
    Invalidate();
}

void TControl::Invalidate() {
    // A control without a window is drawn as part of its parent's, so the parent's handle decides
    // whether there is anything to repaint.
    if (FVisible && FParent && FParent->HandleAllocated()) WidgetSet()->Invalidate(this);
}

void TControl::BringToFront() {
    if (!FParent) return;
    // The end of the list is the front, since children are painted in list order. The tab list is
    // separate and keeps its order.
    auto& list = FParent->FControls;
    list.erase(std::find(list.begin(), list.end(), this));
    list.push_back(this);
    WidgetChanged(wcZOrder);
}

void TControl::SendToBack() {
    if (!FParent) return;
    auto& list = FParent->FControls;
    list.erase(std::find(list.begin(), list.end(), this));
    list.insert(list.begin(), this);
    WidgetChanged(wcZOrder);
}

void TControl::Loaded() {
    TComponent::Loaded();
    // The gaps were first measured while properties were still coming in, perhaps against a parent
    // of another size.
    UpdateAnchorGaps();
    AdjustSize();
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    // Goes straight to WndProc, so it works before a window exists, and an exception reaches the
    // caller instead of Application.
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m) {
    // The coordinates are signed words: with the mouse held and dragged off to the left or above,
    // they are negative.
    int x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
    TShiftState shift = MouseShift(m.WParam);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!FEnabled) return;
        // A double click does not set FClicked, so the release that follows it raises no further
        // click.
        if (m.Msg == WM_LBUTTONDBLCLK) {
            shift.Include(ssDouble);
            DblClick();
        } else
            FClicked = true;
        MouseDown(mbLeft, shift, x, y);
        return;
    case WM_LBUTTONUP:
        if (!FEnabled) return;
        MouseUp(mbLeft, shift, x, y);
        if (FClicked) {
            // Cleared before the click is raised, because its handler may run more messages or
            // free the control; nothing here touches the control afterwards. A release outside the
            // client area clears the flag without a click.
            FClicked = false;
            if (ClientRect().Contains(Point(x, y))) NativeClick();
        }
        return;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (FEnabled) MouseDown(m.Msg == WM_RBUTTONDOWN ? mbRight : mbMiddle, shift, x, y);
        return;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        if (FEnabled) MouseUp(m.Msg == WM_RBUTTONUP ? mbRight : mbMiddle, shift, x, y);
        if (m.Msg == WM_RBUTTONUP && FPopupMenu && FPopupMenu->AutoPopup()) {
            // The message has client coordinates and the menu is given screen coordinates.
            TPoint p = ClientToScreen(Point(x, y));
            FPopupMenu->Popup(p.X, p.Y);
        }
        return;
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        return;
    case CM_DIALOGCHAR:
        m.Result = DialogChar(static_cast<char>(m.WParam)) ? 1 : 0;
        return;
    case CM_DIALOGKEY:
        // LParam holds the shift state as bits, the way KeyMessage packs it. A result of 1 means
        // the key was used and ends the Broadcast.
        m.Result =
            DialogKey(static_cast<Word>(m.WParam), TShiftState::FromBits(static_cast<unsigned>(m.LParam)))
                ? 1
                : 0;
        return;
    case CM_PARENTFONTCHANGED:
        ParentFontChanged();
        return;
    case CM_PARENTCOLORCHANGED:
        ParentColorChanged();
        return;
    default:
        DefaultHandler(m);
    }
}

void TControl::Click() {
    FOnClick(this);
}
void TControl::DblClick() {
    FOnDblClick(this);
}
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    FOnMouseDown(this, button, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    FOnMouseUp(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
    FOnMouseMove(this, shift, x, y);
}

// ---- TWinControl --------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Marks this first, so that Realign returns at once while children are being taken away.
    Destroying();
    // Leave the parent while this is still a windowed control, so its tab list forgets this one.
    if (FParent) FParent->RemoveControl(this);
    DestroyHandle();
    // A window takes its child windows with it, owned or not.
    while (!FControls.empty()) {
        // Unlinked from both lists and given no parent before it is freed, so the child's
        // destructor does not call RemoveControl on this half-destroyed window.
        TControl* c = FControls.back();
        FControls.pop_back();
        if (auto* w = AsWinControl(c)) EraseFromEnd(FTabList, w);
        c->FParent = nullptr;
        c->Free();
    }
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return FControls[index];
}

bool TWinControl::ContainsControl(const TControl* control) const {
    for (; control; control = control->Parent())
        if (control == this) return true;
    return false;
}

void TWinControl::InsertControl(TControl* control) {
    // Set first, because the Changed calls below read the parent through it.
    control->FParent = this;
    if (FControls.empty()) FControls.reserve(4); // most containers hold a few: one allocation, not three
    FControls.push_back(control);
    auto* w = AsWinControl(control);
    if (w) {
        if (FTabList.empty()) FTabList.reserve(4);
        FTabList.push_back(w);
    }
    control->ParentFontChanged();
    control->ParentColorChanged();
    control->ParentShowHintChanged();
    // Must come before RequestAlign, which would place an anchored control by gaps measured in its
    // former parent.
    control->UpdateAnchorGaps();
    // Without a window here the child waits; CreateHandle makes the children's windows when this
    // one gets its own.
    if (w && HandleAllocated()) w->HandleNeeded();
    if (w) w->UpdateShowing();
    control->RequestAlign();
    control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
    auto* w = AsWinControl(control);
    if (w) {
        // The focus goes while the control is still in the tree and has its window; after the next
        // lines the form could no longer find its way to it.
        if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(w, true);
        w->DestroyHandle();
        EraseFromEnd(FTabList, w);
    }
    // Invalidate works through the parent, so it has to run before FParent is cleared.
    control->Invalidate();
    EraseFromEnd(FControls, control);
    control->FParent = nullptr;
    // With no parent left the control no longer counts as showing, and ShowingChanged tells it and
    // its windowed children so.
    if (w) w->UpdateShowing();
    Realign();
}

void TWinControl::Broadcast(TMessage& message) {
    for (size_t i = 0; i < FControls.size(); ++i) {
        FControls[i]->WndProc(message);
        // The first child that sets a result has used the message, and the later ones do not see
        // it. The size is read each time round, as a handler may add or remove controls.
        if (message.Result != 0) return;
    }
}

HWND TWinControl::Handle() {
    // Asking for the handle is enough to create the window; code that only wants to know uses
    // HandleAllocated.
    if (!FHandle) CreateHandle();
    return FHandle;
}

void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = Text();
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    params.WndParent = FParent ? FParent->FHandle : FParentWindow;
}

void TWinControl::CreateHandle() {
    if (FHandle) return;
    if (FParent) FParent->HandleNeeded();
    TCreateParams params;
    CreateParams(params);
    // An overridden CreateParams may have chosen the window to sit in. It is kept, because
    // SetFocus later asks for it when there is no form.
    if (!FParent) FParentWindow = params.WndParent;
    FHandle = NextHandle++;
    // Registered before the widget exists, so messages sent during CreateWindow already find this
    // control.
    HandleTable().Add(FHandle, this);
    WidgetSet()->CreateWindow(this);
    for (TWinControl* w : FTabList)
        w->HandleNeeded();
}

void TWinControl::DestroyHandle() {
    if (!FHandle) return;
    // Children's windows go before the one that contains them. The controls stay in the list, so a
    // later CreateHandle brings their windows back.
    for (TWinControl* w : FTabList)
        w->DestroyHandle();
    WidgetSet()->DestroyWindow(this);
    // Comes after DestroyWindow, so messages sent while the window closes still arrive.
    HandleTable().Remove(FHandle);
    FHandle = 0;
}

void TWinControl::MainWndProc(TMessage& message) {
    // Exceptions from handlers end here and go to the application, and do not unwind through the
    // widget set that sent the message. The result stays as it was when the handler raised.
    try {
        WndProc(message);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TWinControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        KeyMessage(m);
        return;
    case WM_CHAR:
    case WM_SYSCHAR:
        CharMessage(m);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        Word key = static_cast<Word>(m.WParam);
        m.Result = DoKeyUp(key, KeyboardStateToShiftState()) ? 1 : 0;
        return;
    }
    case WM_SETFOCUS:
        // Keeps the form's idea of the focused control in step when the focus moves from the
        // window side and not through SetFocus.
        if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
        return;
    case WM_KILLFOCUS:
        return;
    case WM_SIZE:
        Realign();
        return;
    case WM_GETDLGCODE:
        m.Result = DialogCode();
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        // The control itself is asked first, then its children in turn, until one sets a result.
        // Windowed children do the same, so the whole subtree is searched depth first.
        TControl::WndProc(m);
        if (!m.Result) Broadcast(m);
        return;
    case CM_FOCUSCHANGED:
        Broadcast(m);
        return;
    default:
        TControl::WndProc(m);
    }
}

namespace {
// The form sees a key first when it previews keys; true when the key was used up.
template <class Key, class Handle> bool WithKeyPreview(TWinControl* control, Key& key, Handle handle) {
    TCustomForm* form = GetParentForm(control);
    // A form that has the focus itself is left out here; otherwise it would handle the same key
    // twice.
    if (form && form != control && form->KeyPreview()) {
        handle(static_cast<TWinControl*>(form));
        if (key == 0) return true;
    }
    handle(control);
    return key == 0;
}
} // namespace

bool TWinControl::DoKeyDown(Word& key, TShiftState shift) {
    return WithKeyPreview(this, key, [&](TWinControl* c) { c->KeyDown(key, shift); });
}

bool TWinControl::DoKeyPress(char& key) {
    return WithKeyPreview(this, key, [&](TWinControl* c) { c->KeyPress(key); });
}

bool TWinControl::DoKeyUp(Word& key, TShiftState shift) {
    return WithKeyPreview(this, key, [&](TWinControl* c) { c->KeyUp(key, shift); });
}

void TWinControl::KeyMessage(TMessage& m) {
    Word key = static_cast<Word>(m.WParam);
    TShiftState shift = KeyboardStateToShiftState();
    // A key passes four stages and stops at the first that uses it: the KeyDown handlers, which
    // use it up by setting it to 0, then accelerators, then dialog keys, and last the default
    // handling.
    if (DoKeyDown(key, shift)) {
        m.Result = 1;
        return;
    }
    TCustomForm* form = GetParentForm(this);
    // Alt must be the whole shift state, so Ctrl+Alt+F is no accelerator. Alt+F offers F to the
    // form and, through it, to its controls.
    if (form && shift == TShiftState{ssAlt} && std::isalnum(key) && key < 0x80 &&
        form->Perform(CM_DIALOGCHAR, key, 0)) {
        m.Result = 1;
        return;
    }
    unsigned mask = 0;
    switch (key) {
    case VK_TAB:
        mask = DLGC_WANTTAB;
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        mask = DLGC_WANTARROWS;
        break;
    case VK_RETURN:
    case VK_ESCAPE:
        mask = DLGC_WANTALLKEYS;
        break;
    }
    // A control keeps the keys its DialogCode claims: Tab goes to the form unless DLGC_WANTTAB is
    // set, in which case it falls through to the default handling. Keys outside the switch leave
    // the mask at 0 and skip this.
    if (mask && !(DialogCode() & mask) && form && form->Perform(CM_DIALOGKEY, key, shift.Bits())) {
        m.Result = 1;
        return;
    }
    // Passes on the key as the handlers left it, since they may have replaced it by another.
    m.WParam = key;
    DefaultHandler(m);
}

void TWinControl::CharMessage(TMessage& m) {
    char key = static_cast<char>(m.WParam);
    TCustomForm* form = GetParentForm(this);
    // Here accelerators come before the KeyPress handlers, the reverse of KeyMessage. Controls
    // that take text set DLGC_WANTCHARS, so typed letters are not taken for accelerators.
    if (!(DialogCode() & DLGC_WANTCHARS) && form &&
        form->Perform(CM_DIALOGCHAR, static_cast<unsigned char>(key), 0)) {
        m.Result = 1;
        return;
    }
    if (DoKeyPress(key)) {
        m.Result = 1;
        return;
    }
    // Without the cast a character above 127 would be sign-extended where char is signed; 0xE9
    // goes on as 233.
    m.WParam = static_cast<unsigned char>(key);
    DefaultHandler(m);
}

int TWinControl::TabOrder() const {
    if (!FParent) return -1;
    auto& list = FParent->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    // The order is not stored in the control: it is the place in the parent's tab list, so moving
    // one control renumbers its siblings.
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
    if (Loading(this))
        FTabOrderRead = value;
    else
        UpdateTabOrder(value);
}

void TWinControl::UpdateTabOrder(int value) {
    if (!FParent) return;
    auto& list = FParent->FTabList;
    int cur = TabOrder();
    if (cur < 0) return;
    int count = static_cast<int>(list.size());
    // Anything out of range means the end: in A B C, giving A the order 5 uses 2 and makes B C A.
    if (value < 0 || value >= count) value = count - 1;
    list.erase(list.begin() + cur);
    list.insert(list.begin() + value, this);
}

std::vector<TWinControl*> TWinControl::TabList() const {
    return FTabList;
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* w : FTabList) {
        list.push_back(w);
        // Depth first: the controls inside a panel come right after it and before its next
        // sibling.
        w->GetTabOrderList(list);
    }
}

bool TWinControl::CanFocus() const {
    TCustomForm* form = GetParentForm(this);
    if (!form) return false;
    // Stops below the form, whose own Visible and Enabled are not asked, so a control on a form
    // not yet shown can be chosen.
    for (const TWinControl* c = this; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

bool TWinControl::Focused() const {
    TCustomForm* form = GetParentForm(this);
    return FHandle && form && form->Active() && form->FocusedControl() == this;
}

void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    if (form)
        form->FocusControl(this);
    else if (FParentWindow && CanFocus())
        WidgetSet()->SetFocus(this);
    else
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int count = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    // With no current control the search starts one step before the first candidate. Among 3
    // controls, forward starts at 2 and tries 0 first; backward starts at 0 and tries 2 first.
    int start = it == list.end() ? (goForward ? count - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    do {
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        TWinControl* c = list[i];
        if (c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this))
            return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    // Moves that ignore tab stops stay among the direct children; those that respect them may
    // enter nested containers.
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop))
        next->SetFocus();
}

void TWinControl::SelectFirst() {
    TCustomForm* form = GetParentForm(this);
    if (!form) return;
    TWinControl* c = FindNextControl(nullptr, true, true, false);
    // Second choice: a control that can take the focus although Tab does not stop at it.
    if (!c) c = FindNextControl(nullptr, true, false, false);
    if (c) form->SetActiveControl(c);
}

void TWinControl::Realign() {
    // Three reasons to leave the layout alone: it is held back until EnableAlign, it is already
    // running and was asked for again by a child's SetBounds, or the children are being destroyed.
    if (FAlignLevel > 0 || FRealigning || ComponentState().Contains(csDestroying)) return;
    FRealigning = true;
    TScopeExit restore([&] { FRealigning = false; });
    TRect rect = AlignClientRect();
    AlignControls(rect);
}

void TWinControl::EnableAlign() {
    // Calls may be nested; only the last one realigns, and one too many does nothing.
    if (FAlignLevel > 0 && --FAlignLevel == 0) Realign();
}

void TWinControl::AlignControls(TRect& rect) {
    // Most containers have neither aligned nor right- or bottom-anchored children; for them
    // every step below would set each child to the bounds it has.
    const bool aligned =
        std::any_of(FControls.begin(), FControls.end(), [](TControl* c) { return c->Align() != alNone; });
    std::vector<TControl*> list;
    // The order decides who gets the corners. In an area of 200 by 100, a top bar of height 20
    // takes the full 200, a left panel of width 50 gets the remaining height of 80, and a client
    // control fills 150 by 80.
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        if (!aligned) break;
        list.clear();
        for (TControl* c : FControls)
            if (c->Align() == align && c->Visible()) list.push_back(c);
        // The current places give the order (the nearest to the edge first).
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case alTop:
                return a->Top() < b->Top();
            case alBottom:
                return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft:
                return a->Left() < b->Left();
            case alRight:
                return a->Left() + a->Width() > b->Left() + b->Width();
            default:
                return false;
            }
        });
        for (TControl* c : list) {
            switch (align) {
            case alTop:
                c->SetBounds(rect.Left, rect.Top, rect.Width(), c->Height());
                // Reads the height after SetBounds, so the strip removed is the one the control
                // really took.
                rect.Top += c->Height();
                break;
            case alBottom:
                c->SetBounds(rect.Left, rect.Bottom - c->Height(), rect.Width(), c->Height());
                rect.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(rect.Left, rect.Top, c->Width(), rect.Height());
                rect.Left += c->Width();
                break;
            case alRight:
                c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), rect.Height());
                rect.Right -= c->Width();
                break;
            default:
                // The rest is not cut down, so several alClient controls lie on top of each other
                // in the same area.
                c->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
        }
    }
    // Anchored controls keep their distance to the right and bottom edges.
    const bool anchored = std::any_of(FControls.begin(), FControls.end(), [](TControl* c) {
        return c->Align() == alNone && (c->Anchors().Contains(akRight) || c->Anchors().Contains(akBottom));
    });
    if (!anchored) return;
    // Taken anew, because rect has lost the aligned strips while the gaps were measured in the
    // whole area.
    TRect client = AlignClientRect();
    for (TControl* c : FControls) {
        if (c->Align() != alNone) continue;
        TAnchors a = c->Anchors();
        int left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
        if (a.Contains(akRight)) {
            // With client right 300 and a gap of 20 the edge belongs at 280. A child at left 10,
            // width 100 stretches to 270 when also anchored left; otherwise it keeps its width and
            // moves to left 180.
            int right = client.Right - c->FAnchorRightGap;
            if (a.Contains(akLeft))
                width = right - left;
            else
                left = right - width;
        }
        if (a.Contains(akBottom)) {
            int bottom = client.Bottom - c->FAnchorBottomGap;
            if (a.Contains(akTop))
                height = bottom - top;
            else
                top = bottom - height;
        }
        c->SetBounds(left, top, width, height);
    }
}

void TWinControl::WidgetChanged(TWidgetChange what) {
    if (FHandle) WidgetSet()->Changed(this, what);
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    // Children decide for themselves whether they follow. Looping by index copes with a list that
    // changes under a handler, which iterators would not.
    for (size_t i = 0; i < FControls.size(); ++i)
        FControls[i]->ParentFontChanged();
}

void TWinControl::ColorChanged() {
    TControl::ColorChanged();
    for (size_t i = 0; i < FControls.size(); ++i)
        FControls[i]->ParentColorChanged();
}

void TWinControl::EnabledChanged() {
    TControl::EnabledChanged();
    // A disabled control may not keep the focus, nor may anything inside it. A control without a
    // parent has no form around it to tell.
    if (!Enabled())
        if (TCustomForm* form = FParent ? GetParentForm(this) : nullptr) form->DefocusControl(this, false);
}

void TWinControl::VisibleChanged() {
    TControl::VisibleChanged();
    UpdateShowing();
    if (!Visible())
        if (TCustomForm* form = FParent ? GetParentForm(this) : nullptr) form->DefocusControl(this, false);
}

void TWinControl::UpdateShowing() {
    bool showing = Showing();
    // ShowingChanged runs only on a real change, though the children are asked each time, since
    // their own state may differ.
    if (showing != FShowing) {
        FShowing = showing;
        ShowingChanged();
    }
    for (size_t i = 0; i < FTabList.size(); ++i)
        FTabList[i]->UpdateShowing();
}

void TWinControl::BoundsChanged() {
    WidgetChanged(wcBounds);
    TRect old = FNotifiedBounds;
    // Stored before the messages go out: a handler that moves the control again starts from these
    // bounds and sends messages for its own change only.
    FNotifiedBounds = BoundsRect();
    if (old.Left != Left() || old.Top != Top()) Perform(WM_MOVE, 0, MakeLParam(Left(), Top()));
    if (old.Width() != Width() || old.Height() != Height())
        Perform(WM_SIZE, 0, MakeLParam(ClientWidth(), ClientHeight()));
}

void TWinControl::Loaded() {
    TControl::Loaded();
    std::stable_sort(FTabList.begin(), FTabList.end(), [](TWinControl* a, TWinControl* b) {
        // Controls without a read order go after those with one, and the stable sort keeps them in
        // order of insertion. Read values of 2, none and 0 give the third, the first, the second.
        auto key = [](TWinControl* c) { return c->FTabOrderRead < 0 ? 1 << 30 : c->FTabOrderRead; };
        return key(a) < key(b);
    });
    for (TWinControl* w : FTabList)
        w->FTabOrderRead = -1;
    Realign();
}

TDisplayList TWinControl::PaintWindow() {
    TDisplayList list;
    PaintSelf(list);
    // Windowed children have windows of their own and paint there. The others are drawn over this
    // control in list order, so later ones cover earlier ones.
    for (TControl* c : FControls)
        if (c->Visible() && !AsWinControl(c)) c->PaintTo(list, Point(c->Left(), c->Top()));
    return list;
}

// ---- Graphic and custom controls ----------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintTo(TDisplayList& list, TPoint origin) {
    TControlCanvas* canvas = FCanvas.Get();
    canvas->SetTarget(&list, origin);
    canvas->SetFont(Font());
    // The list belongs to the caller, so the canvas lets go of it even when Paint raises.
    TScopeExit restore([&] { canvas->SetTarget(nullptr, {}); });
    Paint();
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintSelf(TDisplayList& list) {
    TControlCanvas* canvas = FCanvas.Get();
    // The origin is zero because the list covers this control's own window; a TGraphicControl
    // draws into its parent's list and needs its offset there.
    canvas->SetTarget(&list, {});
    canvas->SetFont(Font());
    TScopeExit restore([&] { canvas->SetTarget(nullptr, {}); });
    Paint();
}
