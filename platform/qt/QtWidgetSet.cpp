#include "platform/qt/QtWidgetSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <unordered_map>

#include "platform/qt/QtCodePage.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtGraphics.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"

namespace {

// Counts the events being delivered, so that widgets whose deletion was deferred are deleted
// only when no event handler can still be using them.
class TQtApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        ++FDepth;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{FDepth};
        return QApplication::notify(receiver, event);
    }
    bool Delivering() const { return FDepth > 0; }

private:
    int FDepth = 0;
};

// The keys that are not letters, digits or function keys, by the key Qt names (on a US layout:
// a shifted digit or punctuation key names its shifted character).
const std::unordered_map<int, Word>& OtherKeys() {
    static const std::unordered_map<int, Word> keys = {
        {Qt::Key_Backspace, VK_BACK},
        {Qt::Key_Tab, VK_TAB},
        {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Return, VK_RETURN},
        {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Alt, VK_MENU},
        {Qt::Key_Escape, VK_ESCAPE},
        {Qt::Key_Space, VK_SPACE},
        {Qt::Key_PageUp, VK_PRIOR},
        {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_End, VK_END},
        {Qt::Key_Home, VK_HOME},
        {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Up, VK_UP},
        {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},
        {Qt::Key_Insert, VK_INSERT},
        {Qt::Key_Delete, VK_DELETE},
        {Qt::Key_Menu, VK_APPS},
        {Qt::Key_Semicolon, VK_OEM_1},
        {Qt::Key_Colon, VK_OEM_1},
        {Qt::Key_Equal, VK_OEM_PLUS},
        {Qt::Key_Plus, VK_OEM_PLUS},
        {Qt::Key_Comma, VK_OEM_COMMA},
        {Qt::Key_Less, VK_OEM_COMMA},
        {Qt::Key_Minus, VK_OEM_MINUS},
        {Qt::Key_Underscore, VK_OEM_MINUS},
        {Qt::Key_Period, VK_OEM_PERIOD},
        {Qt::Key_Greater, VK_OEM_PERIOD},
        {Qt::Key_Slash, VK_OEM_2},
        {Qt::Key_Question, VK_OEM_2},
        {Qt::Key_QuoteLeft, VK_OEM_3},
        {Qt::Key_AsciiTilde, VK_OEM_3},
        {Qt::Key_BracketLeft, VK_OEM_4},
        {Qt::Key_BraceLeft, VK_OEM_4},
        {Qt::Key_Backslash, VK_OEM_5},
        {Qt::Key_Bar, VK_OEM_5},
        {Qt::Key_BracketRight, VK_OEM_6},
        {Qt::Key_BraceRight, VK_OEM_6},
        {Qt::Key_Apostrophe, VK_OEM_7},
        {Qt::Key_QuoteDbl, VK_OEM_7},
        {Qt::Key_Exclam, '1'},
        {Qt::Key_At, '2'},
        {Qt::Key_NumberSign, '3'},
        {Qt::Key_Dollar, '4'},
        {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'},
        {Qt::Key_Ampersand, '7'},
        {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'},
    };
    return keys;
}

// The keypad's own keys; its Enter is Return's and, with Num Lock off, Qt names its movement keys.
const std::unordered_map<int, Word>& KeypadKeys() {
    static const std::unordered_map<int, Word> keys = {
        {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
        {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
    };
    return keys;
}

Word VirtualKey(const QKeyEvent& e) {
    int k = e.key();
    bool keypad = e.modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<Word>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return static_cast<Word>((keypad ? VK_NUMPAD0 : '0') + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (k - Qt::Key_F1));
    if (keypad)
        if (auto it = KeypadKeys().find(k); it != KeypadKeys().end()) return it->second;
    auto it = OtherKeys().find(k);
    return it == OtherKeys().end() ? 0 : it->second;
}

TMouseButton ButtonOf(Qt::MouseButton button) {
    return button == Qt::RightButton ? mbRight : button == Qt::MiddleButton ? mbMiddle : mbLeft;
}

// The graphic child under p (in control's coordinates), else control itself; local becomes
// p in the target's coordinates.
TControl* HitTest(TWinControl* control, QPoint p, QPoint& local) {
    for (int i = control->ControlCount() - 1; i >= 0; --i) {
        TControl* c = control->Controls(i);
        if (dynamic_cast<TWinControl*>(c) || !c->Visible() || !c->BoundsRect().Contains(Point(p.x(), p.y())))
            continue;
        local = p - QPoint(c->Left(), c->Top());
        return c;
    }
    local = p;
    return control;
}

// The control that gets a key's character: the focused one, wherever the key moved it.
TWinControl* FocusTarget(TWinControl* control) {
    TCustomForm* form = GetParentForm(control);
    return form && form->FocusedControl() ? form->FocusedControl() : control;
}

bool AnyFormVisible() {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->Visible()) return true;
    return false;
}

// The visible sub-items of parent as entries of menu; chosen maps each action to its item.
void AddMenuItems(QMenu& menu, TMenuItem* parent, std::unordered_map<QAction*, TMenuItem*>& chosen) {
    TFont* font = Screen->MenuFont();
    menu.setFont(ToQFont(*font));
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu.addSeparator();
            continue;
        }
        QString caption = ToQString(item->Caption(), font->Charset());
        if (item->Count() > 0) {
            QMenu* sub = menu.addMenu(caption);
            sub->setEnabled(item->Enabled());
            AddMenuItems(*sub, item, chosen);
            continue;
        }
        QAction* action = menu.addAction(caption);
        action->setEnabled(item->Enabled());
        action->setCheckable(item->Checked() || item->AutoCheck() || item->RadioItem());
        action->setChecked(item->Checked());
        chosen[action] = item;
    }
}

AnsiString ShortHint(const AnsiString& hint) {
    return hint.substr(0, hint.find('|'));
}

class TQtWidgetSet : public QObject, public TWidgetSet {
public:
    TQtWidgetSet() { qApp->installEventFilter(this); }

    TQtPeer* Find(const TWinControl* control) const {
        auto it = FPeers.find(control);
        return it == FPeers.end() ? nullptr : it->second.get();
    }

    void CreateWindow(TWinControl* control) override {
        QWidget* parent = nullptr;
        if (TQtPeer* p = Find(control->Parent()))
            parent = p->Widget();
        else if (!control->Parent() && !dynamic_cast<TCustomForm*>(control))
            if (TQtPeer* host = Find(FindControl(control->ParentWindow()))) parent = host->Widget();
        std::unique_ptr<TQtPeer> peer = CreatePeer(control, parent);
        TQtPeer* raw = peer.get();
        FByWidget[raw->Widget()] = raw;
        FPeers[control] = std::move(peer);
        raw->ApplyAll();
    }

    void DestroyWindow(TWinControl* control) override {
        auto it = FPeers.find(control);
        if (it == FPeers.end()) return;
        if (FCaptureWindow == control->Handle()) FCaptureWindow = 0;
        FByWidget.erase(it->second->Widget());
        FPeers.erase(it);
    }

    void Changed(TWinControl* control, TWidgetChange what) override {
        TQtPeer* peer = Find(control);
        if (!peer) return;
        if (what != wcHint)
            peer->Apply(what);
        else if (control == FHintTarget && FHintReceiver && QToolTip::isVisible())
            ShowHint(control, FHintReceiver, FHintAt); // the hint being shown changed
    }

    void Invalidate(TControl* control) override {
        if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
            if (TQtPeer* peer = Find(windowed)) peer->Widget()->update();
        } else if (TQtPeer* parent = Find(control->Parent()))
            parent->Widget()->update(
                QRect(control->Left(), control->Top(), control->Width(), control->Height()));
    }

    void SetFocus(TWinControl* control) override {
        TQtPeer* peer = Find(control);
        if (!peer) return;
        ++FSettingFocus;
        QWidget* widget = peer->Widget();
        QWidget* window = widget->window();
        if (window->isVisible() && !window->isActiveWindow()) {
            window->activateWindow();
            // Shown again before Qt saw it lose the activation, the window is still Qt's focus
            // window, so no activation will come to tell the widgets.
            if (QGuiApplication::focusWindow() == window->windowHandle())
                QApplication::setActiveWindow(window);
        }
        // Controls that paint themselves draw the focus rectangle where the focus is.
        if (QWidget* old = QApplication::focusWidget()) old->update();
        widget->setFocus(Qt::OtherFocusReason);
        widget->update();
        --FSettingFocus;
    }

    void ScreenCursorChanged() override {
        bool wanted = Screen->Cursor() != crDefault;
        if (FCursorOverridden && wanted)
            QGuiApplication::changeOverrideCursor(QtCursorShape(Screen->Cursor()));
        else if (wanted)
            QGuiApplication::setOverrideCursor(QtCursorShape(Screen->Cursor()));
        else if (FCursorOverridden)
            QGuiApplication::restoreOverrideCursor();
        FCursorOverridden = wanted;
    }

    TSize TextExtent(const TFont& font, const AnsiString& text) override { return QtTextExtent(font, text); }

    void RunModal(TCustomForm* form) override {
        for (;;) {
            // A modal form nobody can see cannot be answered: it ends as cancelled.
            if (!form->Visible() && form->ModalResult() == mrNone) form->SetModalResult(mrCancel);
            Application->ProcessMessages();
            if (form->ModalFinished()) return;
            ProcessEvents(true);
        }
    }

    void RunMessageDialog(TMessageForm* dialog) override {
        static const std::pair<QStyle::StandardPixmap, bool> kinds[] = {
            {QStyle::SP_MessageBoxWarning, true},
            {QStyle::SP_MessageBoxCritical, true},
            {QStyle::SP_MessageBoxInformation, true},
            {QStyle::SP_MessageBoxQuestion, false}, // the question has no sound of its own
        };
        QPointer<QLabel> icon;
        struct TRemove {
            QPointer<QLabel>& Icon;
            ~TRemove() { delete Icon.data(); }
        } remove{icon};
        TQtPeer* peer = Find(dialog);
        const TRect& r = dialog->IconRect();
        if (peer && dialog->DlgType() != mtCustom && !r.Empty()) {
            auto [pixmap, beeps] = kinds[dialog->DlgType()];
            icon = new QLabel(peer->Widget());
            icon->setObjectName("MessageIcon");
            icon->setAttribute(Qt::WA_TransparentForMouseEvents); // clicks are the form's
            icon->setGeometry(r.Left, r.Top, r.Width(), r.Height());
            icon->setPixmap(peer->Widget()->style()->standardIcon(pixmap).pixmap(r.Width(), r.Height()));
            icon->show();
            if (beeps) QApplication::beep();
        }
        RunModal(dialog);
    }

    TMenuItem* PopupMenu(TPopupMenu* popup, int x, int y) override {
        QMenu menu;
        std::unordered_map<QAction*, TMenuItem*> chosen;
        AddMenuItems(menu, popup->Items(), chosen);
        if (menu.isEmpty()) return nullptr;
        // The model's screen has each form's client area at the form's position.
        QPoint at(x, y);
        TCustomForm* form = Screen->ActiveForm();
        if (TQtPeer* peer = Find(form))
            at = peer->Widget()->mapToGlobal(QPoint(x - form->Left(), y - form->Top()));
        QAction* action = menu.exec(at);
        return action ? chosen[action] : nullptr;
    }

    void UpdateWindow(HWND handle) override {
        if (TQtPeer* peer = Find(FindControl(handle))) peer->Widget()->repaint();
    }

    void SetForegroundWindow(HWND handle) override {
        if (TQtPeer* peer = Find(FindControl(handle))) {
            peer->Widget()->window()->raise();
            peer->Widget()->window()->activateWindow();
        }
    }

    TSize ScreenSize() override {
        QSize size = QGuiApplication::primaryScreen()->size();
        return TSize{size.width(), size.height()};
    }

    bool ProcessEvents(bool wait) override {
        bool waiting = wait && AnyFormVisible() && Application->QueuedMessages() == 0;
        QCoreApplication::processEvents(waiting ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
        auto* app = dynamic_cast<TQtApplication*>(QCoreApplication::instance());
        if (app && !app->Delivering()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return AnyFormVisible();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (FForwarding) return false; // the native widget's turn, and Qt's propagation of it
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::ShortcutOverride:
        case QEvent::FocusIn:
        case QEvent::ToolTip:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        TQtPeer* peer = PeerOf(receiver);
        if (!peer || peer->NativeInput(receiver)) return false;
        auto* widget = static_cast<QWidget*>(receiver);
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            Key(peer, widget, static_cast<QKeyEvent*>(event));
            return true;
        case QEvent::ShortcutOverride:
            // Every key is the model's: Qt's shortcuts (button mnemonics) never fire.
            event->accept();
            return true;
        case QEvent::FocusIn:
            if (!FSettingFocus) FollowModelFocus(peer->Control());
            return false;
        case QEvent::ToolTip:
            ShowHint(peer, widget, static_cast<QHelpEvent*>(event));
            return true;
        case QEvent::Wheel:
            // Only the control with the model's focus turns; elsewhere the wheel does nothing.
            return FocusTarget(peer->Control()) != peer->Control();
        case QEvent::ContextMenu:
            // The model's right button up pops its own menu; native widgets show none of Qt's.
            event->accept();
            return true;
        default:
            Mouse(peer, widget, static_cast<QMouseEvent*>(event));
            return true;
        }
    }

private:
    // The peer whose widget holds receiver; the search stops at windows (popups are Qt's own).
    TQtPeer* PeerOf(QObject* receiver) const {
        for (QWidget* w = qobject_cast<QWidget*>(receiver); w; w = w->parentWidget()) {
            auto it = FByWidget.find(w);
            if (it != FByWidget.end()) return it->second;
            if (w->isWindow()) break;
        }
        return nullptr;
    }

    // Lets the native widget handle an event the model did not use; the event does not travel
    // on to the parents (they are the model's, which has seen it).
    void Forward(TQtPeer* peer, QWidget* receiver, QEvent* event) {
        QPointer<QObject> alive(peer->Context());
        {
            QSignalBlocker blocker(peer->ModelOwnsState() ? peer->Widget() : nullptr);
            FForwarding = true;
            QCoreApplication::sendEvent(receiver, event);
            FForwarding = false;
        }
        if (alive) peer->AfterNative();
    }

    void Key(TQtPeer* peer, QWidget* receiver, QKeyEvent* event) {
        TWinControl* control = peer->Control();
        QPointer<QObject> alive(peer->Context());
        TShiftState shift = QtShiftState(event->modifiers());
        Word key = VirtualKey(*event);
        bool used;
        QString typed = event->text();
        if (event->type() == QEvent::KeyRelease)
            used = key && TWidgetInput::KeyUp(control, key, shift);
        else {
            used = key && TWidgetInput::KeyDown(control, key, shift);
            if (!used && alive && !shift.Contains(ssAlt)) {
                typed = Characters(control, typed);
                used = typed.isEmpty() && !event->text().isEmpty();
            }
        }
        event->accept();
        // Native editing of what the model let through, in the control that still has the focus.
        if (used || !alive || FocusTarget(control) != control) return;
        if (typed == event->text()) {
            Forward(peer, receiver, event);
            return;
        }
        // A handler changed the key: the native widget types the new character.
        QKeyEvent changed(event->type(), Qt::Key_unknown, event->modifiers(), typed);
        Forward(peer, receiver, &changed);
    }

    // What the native widget is to type of a key's text: the single-byte characters as the
    // model's key press left them (the used ones dropped); a double-byte one as it arrives from
    // an input method. Empty once the control went away.
    QString Characters(TWinControl* control, const QString& text) {
        QString typed;
        for (QChar c : text) {
            if (c.isSurrogate()) { // outside the code pages: typed natively
                typed += c;
                continue;
            }
            TWinControl* target = FocusTarget(control);
            TFontCharset charset = target->Font()->Charset();
            AnsiString bytes = FromQString(QString(c), charset);
            if (bytes.size() != 1)
                typed += c;
            else if (char key = TWidgetInput::KeyPress(target, bytes[0]))
                typed += ToQString(AnsiString(1, key), charset);
            if (!Find(target)) return QString(); // the control went away
        }
        return typed;
    }

    void Mouse(TQtPeer* peer, QWidget* receiver, QMouseEvent* event) {
        TWinControl* control = peer->Control();
        QPointer<QObject> alive(peer->Context());
        event->accept();
        QPoint pos = receiver->mapTo(peer->Widget(), event->position().toPoint());
        TShiftState shift = QtShiftState(event->modifiers(), event->buttons());
        QPoint local;
        TControl* target = HitTest(control, pos, local);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (event->button() == Qt::LeftButton && peer->FocusOnClick() && control->CanFocus() &&
                !control->Focused() && (!TWidgetInput::FocusWanted(control) || !alive))
                return; // the model kept the focus elsewhere: the click does not happen
            if (event->type() == QEvent::MouseButtonDblClick) shift.Include(ssDouble);
            FCaptureWindow = control->Handle();
            FCaptureTarget = target;
            TWidgetInput::MouseDown(target, ButtonOf(event->button()), shift, local.x(), local.y());
            if (alive && !peer->OwnMouse(receiver, event)) Forward(peer, receiver, event);
            return;
        case QEvent::MouseButtonRelease:
            // The native widget first, so that a button is up again when its click runs.
            if (!peer->OwnMouse(receiver, event)) Forward(peer, receiver, event);
            if (!alive) return;
            target = Captured(control, pos, local, target);
            if (event->buttons() == Qt::NoButton) FCaptureWindow = 0;
            TWidgetInput::MouseUp(target, ButtonOf(event->button()), shift, local.x(), local.y());
            return;
        default:
            TWidgetInput::MouseMove(Captured(control, pos, local, target), shift, local.x(), local.y());
            if (alive && !peer->OwnMouse(receiver, event)) Forward(peer, receiver, event);
            return;
        }
    }

    // While a button is held, the mouse stays with the control it was pressed on.
    TControl* Captured(TWinControl* control, QPoint pos, QPoint& local, TControl* hit) const {
        if (FCaptureWindow != control->Handle()) return hit;
        if (FCaptureTarget == control) {
            local = pos;
            return control;
        }
        for (int i = 0; i < control->ControlCount(); ++i)
            if (control->Controls(i) == FCaptureTarget) {
                local = pos - QPoint(FCaptureTarget->Left(), FCaptureTarget->Top());
                return FCaptureTarget;
            }
        return hit;
    }

    // Qt moved the focus on its own (a window came back, a popup closed): back to the model's.
    void FollowModelFocus(TWinControl* control) {
        TCustomForm* form = GetParentForm(control);
        TWinControl* wanted = form && form->FocusedControl() ? form->FocusedControl() : form;
        if (!wanted || wanted == control) return;
        if (!wanted->HandleAllocated()) return; // going away
        HWND handle = wanted->Handle();
        QTimer::singleShot(0, this, [this, handle] {
            if (TWinControl* c = FindControl(handle)) SetFocus(c);
        });
    }

    void ShowHint(TQtPeer* peer, QWidget* receiver, QHelpEvent* event) {
        QPoint local;
        ShowHint(HitTest(peer->Control(), receiver->mapTo(peer->Widget(), event->pos()), local), receiver,
                 event->globalPos());
    }

    void ShowHint(TControl* target, QWidget* receiver, QPoint at) {
        FHintTarget = target;
        FHintReceiver = receiver;
        FHintAt = at;
        AnsiString hint = ShortHint(target->Hint());
        if (hint.empty() || !target->ShowHint() || !Application->ShowHint()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::setFont(ToQFont(*Screen->HintFont()));
        QToolTip::showText(at, ToQString(hint, Screen->HintFont()->Charset()), receiver);
    }

    std::unordered_map<const TWinControl*, std::unique_ptr<TQtPeer>> FPeers;
    std::unordered_map<const QWidget*, TQtPeer*> FByWidget;
    bool FForwarding = false;
    bool FCursorOverridden = false; // Screen->Cursor is Qt's override cursor
    int FSettingFocus = 0;
    HWND FCaptureWindow = 0;
    TControl* FCaptureTarget = nullptr; // compared, never followed, until found among the children
    // The control whose hint was shown last (compared, never followed), where and in which widget.
    TControl* FHintTarget = nullptr;
    QPointer<QWidget> FHintReceiver;
    QPoint FHintAt;
};

TQtWidgetSet* Installed = nullptr;

} // namespace

TQtPeer* FindPeer(const TWinControl* control) {
    return Installed && control ? Installed->Find(control) : nullptr;
}

void InstallQtWidgetSet(int& argc, char** argv) {
    if (!QCoreApplication::instance()) new TQtApplication(argc, argv);
    if (!Installed) Installed = new TQtWidgetSet;
    SetWidgetSet(Installed);
}

int RunQtEventLoop() {
    Application->Run(); // ProcessEvents answers false once no form is visible
    return 0;
}

QWidget* QtWidget(const TWinControl* control) {
    TQtPeer* peer = FindPeer(control);
    return peer ? peer->Widget() : nullptr;
}
