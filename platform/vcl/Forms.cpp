/*
 * Implements top-level windows, the program's message queue and the list of live forms. Each form
 * enters Screen's list in its constructor and leaves it in its destructor, while SetActive keeps
 * FActive and Screen->FActiveForm in step. Focus changes pass through SetWindowFocus, which sends
 * the focus messages, and SetFocusedControl, which walks the exit and enter chain. Closing never
 * deletes a form directly: Release posts CM_RELEASE, and the form is freed when Application
 * delivers it. Screen and Application must therefore exist before the first form is built.
 */
#include "platform/vcl/Forms.h"

#include <algorithm>

#include "platform/rtl/FileStamp.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormReader.h"

KR_PUBLISH(TScrollingWinControl);
KR_PUBLISH(TCustomForm);
// The names a form description can set on a TForm; the reader rejects a property it does not know.
KR_PUBLISH(TForm, KR_PROP(TForm, Caption), KR_PROP(TForm, BorderIcons), KR_PROP(TForm, BorderStyle),
           KR_PROP(TForm, Position), KR_PROP(TForm, KeyPreview), KR_PROP(TForm, ActiveControl),
           KR_PROP(TForm, WindowState), KR_PROP(TForm, Scaled), KR_PROP(TForm, FormStyle),
           KR_PROP(TForm, PixelsPerInch), KR_PROP(TForm, TextHeight), KR_PROP(TForm, OldCreateOrder),
           KR_PROP(TForm, ClientWidth), KR_PROP(TForm, ClientHeight), KR_PROP(TForm, OnCreate),
           KR_PROP(TForm, OnDestroy), KR_PROP(TForm, OnShow), KR_PROP(TForm, OnHide),
           KR_PROP(TForm, OnActivate), KR_PROP(TForm, OnDeactivate), KR_PROP(TForm, OnClose),
           KR_PROP(TForm, OnCloseQuery));

// Both are created during static initialization and have no owner. A form built by an earlier
// static initializer would find Screen still null in its constructor.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {
// Counts SetFocusedControl calls across all forms, so that a call in progress can tell whether a
// newer one has started.
int FocusCount = 0;

// False when the message's handler began another focus change. The caller must then stop, because
// the focus fields already describe the newer one.
bool SendFocusMessage(TWinControl* control, UINT msg) {
    int count = FocusCount;
    SendMessage(control->Handle(), msg, 0, 0);
    return count == FocusCount;
}

// Compares pointers without dereferencing form, so it may be asked about a form that has already
// been deleted.
bool Alive(TCustomForm* form) {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i) == form) return true;
    return false;
}
} // namespace

// Uses Application's own queue, so delivery waits for ProcessMessages or HandleMessage. True only
// means that the window existed when the message was posted; it may be gone by delivery.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(handle)) return false;
    Application->PostMessage(handle, msg, wParam, lParam);
    return true;
}

// ---- TCustomForm --------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner) {
    InitVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    if (Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
    Screen->RemoveForm(this);
}

// Runs after construction, so the virtual DoCreate reaches the derived class. An exception from
// OnCreate is reported and the form lives on; one from reading the description passes to the
// creator.
void TCustomForm::AfterConstruction() {
    TScrollingWinControl::AfterConstruction();
    ReadFormDescriptions(this);
    try {
        DoCreate();
    } catch (...) {
        Application->HandleException(this);
    }
    // Visible was only recorded during loading. Clearing it first lets SetVisible see a change;
    // otherwise it would return early and the form would not be shown.
    if (Visible()) {
        InitVisible(false);
        SetVisible(true);
    }
}

// FDestroyFired keeps a second call from firing OnDestroy again. The form is hidden first, so
// OnHide comes before OnDestroy.
void TCustomForm::BeforeDestruction() {
    if (!FDestroyFired) {
        FDestroyFired = true;
        Destroying();
        if (Visible()) SetVisible(false);
        try {
            DoDestroy();
        } catch (...) {
            Application->HandleException(this);
        }
    }
    TScrollingWinControl::BeforeDestruction();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
    if (!AssignIfChanged(FBorderIcons, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
    if (!AssignIfChanged(FBorderStyle, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomForm::SetWindowState(TWindowState value) {
    if (!AssignIfChanged(FWindowState, value)) return;
    WidgetChanged(wcStyle);
}

void TCustomForm::CreateParams(TCreateParams& params) {
    TScrollingWinControl::CreateParams(params);
    params.WndParent = 0;
}

// SetVisible calls this on the first show only, so a form the user has moved keeps its place when
// shown again. Positions other than the four centring ones leave the bounds alone.
void TCustomForm::PlaceOnScreen() {
    TCustomForm* center = nullptr;
    switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
        break;
    case poMainFormCenter:
        center = Application->MainForm() != this ? Application->MainForm() : nullptr;
        break;
    case poOwnerFormCenter:
        center = ClassCast<TCustomForm>(Owner());
        break;
    default:
        return;
    }
    // Without a form to centre on, the whole screen is used. A 320x240 form on a 1920x1080 screen
    // lands at (800, 420); over an 800x600 form at (100, 100) it lands at (340, 280).
    TRect area = center ? center->BoundsRect() : Rect(0, 0, Screen->Width(), Screen->Height());
    SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
              Height());
}

void TCustomForm::SetVisible(bool value) {
    if (ComponentState().Contains(csLoading)) {
        InitVisible(value);
        return;
    }
    if (value == Visible()) return;
    if (value) {
        HandleNeeded();
        if (!FShown) {
            FShown = true;
            PlaceOnScreen();
        }
        // OnShow runs while Visible() is still false, so what the handler changes is in place
        // before the window appears. OnHide below likewise runs while the form still counts as
        // visible.
        DoShow();
        InitVisible(true);
        UpdateShowing();
        WidgetChanged(wcVisible);
        SetActive(true);
    } else {
        DoHide();
        InitVisible(false);
        UpdateShowing();
        WidgetChanged(wcVisible);
        if (FActive) {
            SetActive(false);
            // Hands activation to the most recently created form that is visible; the list is in
            // creation order, not stacking order.
            for (int i = Screen->FormCount() - 1; i >= 0; --i)
                if (Screen->Forms(i) != this && Screen->Forms(i)->Visible()) {
                    Screen->Forms(i)->SetActive(true);
                    break;
                }
        }
    }
}

void TCustomForm::BringToFrontAndActivate() {
    SetVisible(true);
    WidgetChanged(wcZOrder);
    SetActive(true);
}

void TCustomForm::SetActive(bool value) {
    if (!AssignIfChanged(FActive, value)) return;
    if (value) {
        // The old form is deactivated first, so its CM_DEACTIVATE comes before this form's
        // CM_ACTIVATE.
        if (Screen->FActiveForm && Screen->FActiveForm != this) Screen->FActiveForm->SetActive(false);
        Screen->FActiveForm = this;
        if (!FActiveControl) FActiveControl = FindNextControl(nullptr, true, true, false);
        Perform(CM_ACTIVATE, 0, 0);
        SetWindowFocus();
    } else {
        if (Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
        Perform(CM_DEACTIVATE, 0, 0);
    }
}

// Focuses the active control, or the form itself when there is none or it cannot take the focus.
void TCustomForm::SetWindowFocus() {
    if (ComponentState().Contains(csDestroying)) return;
    TWinControl* target = FActiveControl && FActiveControl->CanFocus() ? FActiveControl : this;
    TWinControl* old = FFocusedControl;
    if (old && old != target && old->HandleAllocated()) old->Perform(WM_KILLFOCUS, target->Handle(), 0);
    SendMessage(target->Handle(), WM_SETFOCUS, old && old->HandleAllocated() ? old->Handle() : 0, 0);
    // A handler may have moved the focus on during WM_SETFOCUS; the widget set is told only if
    // target still holds it.
    if (FFocusedControl == target) WidgetSet()->SetFocus(target);
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == FActiveControl) return;
    bool loading = ComponentState().Contains(csLoading);
    // While loading, CanFocus is not asked, but the control must still belong to this form. The
    // check comes before the assignment, so a refused control leaves the old one active.
    if (control && (control == this || GetParentForm(control) != this || (!loading && !control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    FActiveControl = control;
    if (!loading && FActive) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
    bool wasActive = FActive;
    SetActiveControl(control);
    // In a form that was not active, SetActiveControl only stored the control; activating the form
    // is what moves the focus to it.
    if (!wasActive) {
        if (!Visible() || !Enabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
        SetActive(true);
    }
}

// Going from A1 in panel A to B1 in panel B sends CM_EXIT to A1 and A, then CM_ENTER to B and B1.
// FFocusedControl is moved before each message, so a handler that changes the focus starts from
// the current position. The form itself is stored as a null FActiveControl.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
    ++FocusCount;
    FActiveControl = control != this ? control : nullptr;
    if (!FFocusedControl) FFocusedControl = this;
    if (FFocusedControl != control) {
        // Leave the old control's chain up to the common parent...
        while (FFocusedControl && !FFocusedControl->ContainsControl(control)) {
            TWinControl* leaving = FFocusedControl;
            FFocusedControl = FFocusedControl->Parent();
            if (!SendFocusMessage(leaving, CM_EXIT)) return false;
        }
        // ...then enter down to the new one.
        while (FFocusedControl != control) {
            TWinControl* entering = control;
            // Climbs from the target to the direct child of FFocusedControl, so that containers
            // are entered from the outside in.
            while (entering->Parent() != FFocusedControl)
                entering = entering->Parent();
            FFocusedControl = entering;
            if (!SendFocusMessage(entering, CM_ENTER)) return false;
        }
        Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    }
    return true;
}

// On removal the focus record moves to the parent without CM_EXIT. Clearing FActiveControl makes
// SetWindowFocus fall back to the form.
void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
    if (removing && control->ContainsControl(FFocusedControl)) FFocusedControl = control->Parent();
    if (control->ContainsControl(FActiveControl)) {
        FActiveControl = nullptr;
        if (FActive) SetWindowFocus();
    }
}

// Drops both pointers to a component being removed, so neither is left dangling.
void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TScrollingWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FActiveControl) FActiveControl = nullptr;
    if (component == FFocusedControl) FFocusedControl = nullptr;
}

// False leaves the key unclaimed, as for Alt combinations and Ctrl+Tab. A handled key returns true
// whether or not another control was found.
bool TCustomForm::DialogKey(Word key, TShiftState shift) {
    if (shift.Contains(ssAlt)) return false;
    switch (key) {
    case VK_TAB:
        if (shift.Contains(ssCtrl)) return false;
        SelectNext(FActiveControl, !shift.Contains(ssShift), true);
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        if (!FActiveControl || !FActiveControl->Parent()) return false;
        FActiveControl->Parent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
        return true;
    default:
        return false;
    }
}

TModalResult TCustomForm::ShowModal() {
    if (Visible() || !Enabled() || FModal || FFormStyle == fsMDIChild)
        throw EInvalidOperation("Cannot make a visible window modal");
    // Must be read before SetVisible(true), which makes this form the active one.
    TCustomForm* previous = Screen->ActiveForm();
    FModal = true;
    FModalResult = mrNone;
    {
        // Also runs when the loop throws. FModalResult is left alone, as it is the return value.
        TScopeExit restore([&] {
            FModal = false;
            if (Visible()) SetVisible(false);
        });
        SetVisible(true);
        const TStampBatch paused(TStampBatch::Paused);
        RunModal();
    }
    // Handlers run by the modal loop may have deleted or hidden the previous form, so Alive is
    // asked before the pointer is used.
    if (previous && previous != this && Alive(previous) && previous->Visible()) previous->SetActive(true);
    return FModalResult;
}

bool TCustomForm::ModalFinished() {
    // Termination counts as mrCancel, yet CloseQuery or a caNone from OnClose can still refuse and
    // keep the loop going.
    if (Application->Terminated()) FModalResult = mrCancel;
    if (FModalResult == mrNone) return false;
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    if (action == caNone) {
        FModalResult = mrNone;
        return false;
    }
    if (action == caFree) Release();
    return true;
}

void TCustomForm::Close() {
    // Only sets the result; ModalFinished then asks CloseQuery and OnClose, so they are not asked
    // here as well.
    if (FModal) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // For the main form, any action but caNone ends the program, whatever OnClose chose.
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        SetVisible(false);
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    FOnCloseQuery(this, canClose);
    return canClose;
}

// The message goes by handle, so a second Release is harmless: once the form is gone, DeliverNext
// finds no control and drops it.
void TCustomForm::Release() {
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CLOSE:
        Close();
        return;
    case CM_RELEASE:
        Free(); // nothing may touch the form after this
        return;
    case CM_ACTIVATE:
        Activate();
        return;
    case CM_DEACTIVATE:
        Deactivate();
        return;
    default:
        TScrollingWinControl::WndProc(m);
    }
}

// ---- TApplication -------------------------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}
TApplication::~TApplication() = default;

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Keeps MainForm() from returning a deleted form to Close and PlaceOnScreen.
    if (operation == opRemove && component == FMainForm) FMainForm = nullptr;
}

void TApplication::PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    FQueue.push_back(TQueuedMessage{handle, TMessage{msg, wParam, lParam, 0}});
}

void TApplication::DeliverNext() {
    // Copied and removed before delivery, because the handler may post messages or drain the queue
    // itself.
    TQueuedMessage q = FQueue.front();
    FQueue.pop_front();
    if (TWinControl* control = FindControl(q.Handle)) control->MainWndProc(q.Message);
}

void TApplication::ProcessMessages() {
    WidgetSet()->ProcessEvents(false);
    // The inner loop checks for an empty queue too, since a handler that pumps messages may take
    // entries counted in n.
    for (int round = 0; round < MaxDrainRounds && !FQueue.empty(); ++round)
        for (size_t n = FQueue.size(); n > 0 && !FQueue.empty(); --n)
            DeliverNext();
}

void TApplication::HandleMessage() {
    if (FQueue.empty())
        WidgetSet()->ProcessEvents(true);
    else
        DeliverNext();
}

void TApplication::Run() {
    while (!FTerminated) {
        // The queue is tested again because processing events may have posted something. If there
        // was no event and nothing is queued, Run returns even without Terminate.
        if (FQueue.empty() && !WidgetSet()->ProcessEvents(true) && FQueue.empty()) return;
        ProcessMessages();
    }
}

// Rethrows the current exception to sort it by type; outside a catch block there is none and
// nothing happens. Foreign exceptions are wrapped, so OnException always receives an Exception.
void TApplication::HandleException(TObject* sender) {
    std::exception_ptr current = std::current_exception();
    if (!current) return;
    auto report = [&](Exception& e) {
        try {
            if (FOnException)
                FOnException(sender, e);
            else
                ShowException(e);
        } catch (...) {
            // The error display itself failed; nothing is left to tell.
        }
    };
    try {
        std::rethrow_exception(current);
    } catch (EAbort&) {
    } catch (Exception& e) {
        report(e);
    } catch (std::exception& e) {
        Exception wrapped(e.what());
        report(wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        report(wrapped);
    }
}

void TApplication::ShowException(const Exception& e) {
    AnsiString message = e.Message();
    // A last byte above '.' gets a full stop: "File not found" does, "Done." and "Done!" do not.
    // The unsigned cast matters for ANSI letters from 0x80 up, which would be negative as signed
    // char and miss it.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    TForm* dialog = CreateMessageDialog(message, mtError, {mbOK});
    dialog->SetCaption(FTitle);
    TScopeExit restore([&] { dialog->Free(); });
    dialog->ShowModal();
}

// ---- TScreen ------------------------------------------------------------------------------

TScreen::TScreen(TComponent* owner)
    : TComponent(owner), FIconFont(std::make_unique<TFont>()), FHintFont(std::make_unique<TFont>()),
      FMenuFont(std::make_unique<TFont>()) {}
TScreen::~TScreen() = default;

TWinControl* TScreen::ActiveControl() const {
    return FActiveForm ? FActiveForm->ActiveControl() : nullptr;
}

TCustomForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= FormCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FForms[index];
}

void TScreen::SetCursor(TCursor value) {
    if (!AssignIfChanged(FCursor, value)) return;
    WidgetSet()->ScreenCursorChanged();
}

int TScreen::Width() const {
    return WidgetSet()->ScreenSize().cx;
}
int TScreen::Height() const {
    return WidgetSet()->ScreenSize().cy;
}

void TScreen::AddForm(TCustomForm* form) {
    FForms.push_back(form);
}

// Keeps the remaining forms in creation order, which Forms() exposes and SetVisible relies on.
void TScreen::RemoveForm(TCustomForm* form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
}
