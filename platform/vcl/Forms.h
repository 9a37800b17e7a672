#pragma once
// Forms, Application (title, posted-message queue, error dialog) and Screen.
#include <deque>
#include <functional>

#include "platform/vcl/Controls.h"

KR_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
KR_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
using TBorderIcons = SetOf<TBorderIcon>;
KR_SET_INFO(TBorderIcons)
KR_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
        poDesktopCenter, poMainFormCenter, poOwnerFormCenter)
KR_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)
KR_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize)

KR_EVENT(TCloseEvent, TObject*, TCloseAction&)
KR_EVENT(TCloseQueryEvent, TObject*, bool&)

class TScrollingWinControl : public TWinControl {
    KR_CLASS(TScrollingWinControl, TWinControl)
public:
    using TWinControl::TWinControl;
};

// A top-level window. Create forms with NewComponent<T>(owner) or Application->CreateForm:
// AfterConstruction reads the form descriptions of the class chain (the most basic first) and
// then fires OnCreate. A form closed with caFree is deleted by a posted release.
class TCustomForm : public TScrollingWinControl {
    KR_CLASS(TCustomForm, TScrollingWinControl)
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition value) { FPosition = value; }
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool value) { FKeyPreview = value; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState value);
    bool Scaled() const { return FScaled; }
    void SetScaled(bool value) { FScaled = value; }
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle value) { FFormStyle = value; }
    int PixelsPerInch() const { return 96; }
    void SetPixelsPerInch(int) {} // forms are designed and shown at 96 dpi
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int value) { FTextHeight = value; }
    bool OldCreateOrder() const { return FOldCreateOrder; }
    void SetOldCreateOrder(bool value) { FOldCreateOrder = value; }

    // The control that has (or gets, when the form is activated) the focus.
    TWinControl* ActiveControl() const { return FActiveControl; }
    // Raises EInvalidOperation "Cannot focus a disabled or invisible window" for a control
    // that cannot take the focus (checked after loading).
    void SetActiveControl(TWinControl* control);
    bool Active() const { return FActive; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    bool IsModal() const { return FModal; }

    void SetVisible(bool value) override;
    bool Showing() const override { return Visible(); }
    // Shows the form and makes it the active one.
    void BringToFrontAndActivate();
    // Shows the form modally until ModalResult becomes non-zero; returns it. Raises
    // EInvalidOperation "Cannot make a visible window modal" for a visible form.
    virtual TModalResult ShowModal();
    // For the widget set's modal loop: true once ModalResult is set and the close was
    // accepted (a refused close resets ModalResult and the loop goes on).
    bool ModalFinished();
    void Close();
    virtual bool CloseQuery();
    // Frees the form once the messages now queued have run.
    void Release();

    void FocusControl(TWinControl* control);
    // Moves the focus to control: OnExit from the old control up to the common parent, then
    // OnEnter down to the new one. False when a handler moved the focus elsewhere meanwhile.
    bool SetFocusedControl(TWinControl* control);
    // control is going away or cannot keep the focus.
    void DefocusControl(TWinControl* control, bool removing);
    TWinControl* FocusedControl() const { return FFocusedControl; }

    void WndProc(TMessage& message) override;

    const TNotifyEvent& OnCreate() const { return FOnCreate; }
    void SetOnCreate(const TNotifyEvent& e) { FOnCreate = e; }
    const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
    void SetOnDestroy(const TNotifyEvent& e) { FOnDestroy = e; }
    const TNotifyEvent& OnShow() const { return FOnShow; }
    void SetOnShow(const TNotifyEvent& e) { FOnShow = e; }
    const TNotifyEvent& OnHide() const { return FOnHide; }
    void SetOnHide(const TNotifyEvent& e) { FOnHide = e; }
    const TNotifyEvent& OnActivate() const { return FOnActivate; }
    void SetOnActivate(const TNotifyEvent& e) { FOnActivate = e; }
    const TNotifyEvent& OnDeactivate() const { return FOnDeactivate; }
    void SetOnDeactivate(const TNotifyEvent& e) { FOnDeactivate = e; }
    const TCloseEvent& OnClose() const { return FOnClose; }
    void SetOnClose(const TCloseEvent& e) { FOnClose = e; }
    const TCloseQueryEvent& OnCloseQuery() const { return FOnCloseQuery; }
    void SetOnCloseQuery(const TCloseQueryEvent& e) { FOnCloseQuery = e; }

protected:
    void CreateParams(TCreateParams& params) override;
    virtual void DoCreate() { FOnCreate(this); }
    virtual void DoDestroy() { FOnDestroy(this); }
    virtual void DoShow() { FOnShow(this); }
    virtual void DoHide() { FOnHide(this); }
    virtual void DoClose(TCloseAction& action) { FOnClose(this, action); }
    virtual void Activate() { FOnActivate(this); }
    virtual void Deactivate() { FOnDeactivate(this); }
    void Notification(TComponent* component, TOperation operation) override;
    // ShowModal's loop, run by the widget set.
    virtual void RunModal() { WidgetSet()->RunModal(this); }
    // Tab and Shift+Tab move through the tab order; arrows move among the focused control's siblings.
    bool DialogKey(Word key, TShiftState shift) override;

private:
    friend class TScreen;
    friend class TApplication;
    void SetActive(bool value);
    void SetWindowFocus();
    void PlaceOnScreen();

    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    bool FKeyPreview = false;
    TWindowState FWindowState = wsNormal;
    bool FScaled = true;
    TFormStyle FFormStyle = fsNormal;
    int FTextHeight = 13;
    bool FOldCreateOrder = false;
    TWinControl* FActiveControl = nullptr;
    TWinControl* FFocusedControl = nullptr;
    bool FActive = false;
    bool FModal = false;
    bool FShown = false; // placed on the screen once
    bool FDestroyFired = false;
    TModalResult FModalResult = mrNone;
    TNotifyEvent FOnCreate, FOnDestroy, FOnShow, FOnHide, FOnActivate, FOnDeactivate;
    TCloseEvent FOnClose;
    TCloseQueryEvent FOnCloseQuery;
};

class TForm : public TCustomForm {
    KR_CLASS(TForm, TCustomForm)
public:
    using TCustomForm::TCustomForm;
};

KR_EVENT(TExceptionEvent, TObject*, Exception&)

class TApplication : public TComponent {
    KR_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    const AnsiString& Title() const { return FTitle; }
    void SetTitle(const AnsiString& value) { FTitle = value; }
    int HintHidePause() const { return FHintHidePause; }
    void SetHintHidePause(int value) { FHintHidePause = value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value) { FShowHint = value; }
    TCustomForm* MainForm() const { return FMainForm; }
    bool Terminated() const { return FTerminated; }
    void Terminate() { FTerminated = true; }

    // Creates a form owned by Application; the first one becomes the main form.
    template <class T> void CreateForm(T*& reference) {
        reference = NewComponent<T>(this);
        if (!FMainForm) FMainForm = reference;
    }

    // Queues a message for handle; the queue is Application's, one for the program.
    void PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
    // Delivers queued messages in order until the queue is empty, so what a message posts
    // (a close posting its release) runs in the same call. It goes round by round (a round is
    // what was queued when it began); a message that keeps posting itself stops the drain
    // after MaxDrainRounds rounds and the rest waits for the next call. Messages to windows
    // that are gone are dropped.
    void ProcessMessages();
    static constexpr int MaxDrainRounds = 1000;
    // Delivers one queued message, or lets the widget set wait for an event when none is queued.
    void HandleMessage();
    // Runs until Terminate or the main form closes.
    void Run();
    int QueuedMessages() const { return static_cast<int>(FQueue.size()); }

    // Call inside a catch block: the exception being handled goes to OnException when assigned,
    // else to ShowException; EAbort is silent.
    void HandleException(TObject* sender);
    // The standard error dialog: the message (with a final "." added) under the title.
    void ShowException(const Exception& e);
    const TExceptionEvent& OnException() const { return FOnException; }
    void SetOnException(const TExceptionEvent& e) { FOnException = e; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    struct TQueuedMessage {
        HWND Handle;
        TMessage Message;
    };
    void DeliverNext();
    AnsiString FTitle;
    int FHintHidePause = 2500;
    bool FShowHint = true;
    bool FTerminated = false;
    TCustomForm* FMainForm = nullptr;
    std::deque<TQueuedMessage> FQueue;
    TExceptionEvent FOnException;
};

class TScreen : public TComponent {
    KR_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* owner);
    ~TScreen() override;

    TCustomForm* ActiveForm() const { return FActiveForm; }
    TCustomForm* ActiveCustomForm() const { return FActiveForm; }
    TWinControl* ActiveControl() const;
    int FormCount() const { return static_cast<int>(FForms.size()); }
    TCustomForm* Forms(int index) const; // creation order
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor value);
    TFont* IconFont() const { return FIconFont.get(); }
    TFont* HintFont() const { return FHintFont.get(); }
    TFont* MenuFont() const { return FMenuFont.get(); }
    int Width() const;
    int Height() const;
    int PixelsPerInch() const { return 96; }

private:
    friend class TCustomForm;
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    std::vector<TCustomForm*> FForms;
    TCustomForm* FActiveForm = nullptr;
    TCursor FCursor = crDefault;
    std::unique_ptr<TFont> FIconFont, FHintFont, FMenuFont;
};

extern TApplication* Application;
extern TScreen* Screen;
