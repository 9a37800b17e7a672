/*
 * Checks that the controls of a form and the Qt widgets that show them stay in step in both
 * directions. Keys and clicks sent to a widget must pass through the control's rules and handlers,
 * and a change made on the control must show in the widget. The fixture shows a probe form whose
 * handlers record what they see, and waits until its window is active, because keys go to the
 * widget with Qt's focus. Input helpers pump both event queues before results are compared.
 * Actions for a modal dialog are queued before the call that opens it, since that call blocks.
 */
#include "platform/qt/QtWidgetSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

#include "platform/qt/QtGraphics.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StatusBar.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "platform/vcl/UserInput.h"

// The form under test. Its handlers either record what reached them, as FormKeyDown does, or obey
// a switch set by the test, as edCodeExit and PagesChanging do, so one form serves for accepted
// and refused input.
class TfrmQtProbe : public TForm {
    KR_CLASS(TfrmQtProbe, TForm)
public:
    using TForm::TForm;
    // These start null and are used by the tests as soon as NewComponent returns, so making the
    // form has to fill them. The names are the ones published below the class.
    TLabel* lblName = nullptr;
    TEdit* edName = nullptr;
    TEdit* edCode = nullptr;
    TCheckBox* chkAll = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    int NameChanges = 0;
    bool RequireCode = false;
    // Key codes in the order the form saw them, including those it then took for itself.
    std::vector<Word> FormKeys;
    TModalResult Answer = mrNone;

    void FormKeyDown(TObject*, Word& key, TShiftState) {
        // Recorded before F2 is zeroed, so a test can see the F2 that the focused control no
        // longer gets.
        FormKeys.push_back(key);
        if (key == VK_F2) key = 0;
    }
    // Enter moves on, as the job forms do (a memo keeps it).
    void FormKeyPress(TObject*, char& key) {
        if (key != '\r' || dynamic_cast<TMemo*>(ActiveControl())) return;
        // The focus moves first and the key is zeroed after, so the Enter is typed neither in the
        // control left nor in the one entered.
        SelectNext(ActiveControl(), true, true);
        key = 0;
    }
    void edNameChange(TObject*) { ++NameChanges; }
    int SpeedClicks = 0;
    void SpeedClick(TObject*) { ++SpeedClicks; }
    bool AllowPageChange = true;
    int PageChanges = 0;
    void PagesChanging(TObject*, bool& allow) { allow = AllowPageChange; }
    void PagesChange(TObject*) { ++PageChanges; }
    // An exit check that puts the focus back.
    void edCodeExit(TObject*) {
        // With RequireCode set and the edit empty, leaving it calls SetFocus from within the exit,
        // which undoes the move. Any text in the edit lets the focus go.
        if (RequireCode && edCode->Text().empty()) edCode->SetFocus();
    }
    // MessageDlg blocks until the dialog is answered, so Answer holds the result by the time the
    // click that started it returns.
    void btnOkClick(TObject*) { Answer = MessageDlg("保存方案吗?", mtConfirmation, {mbYes, mbNo}); }
};

// SpeedClick, PagesChanging and PagesChange are left out of this list; the tests that need them
// bind them in code.
KR_PUBLISH(TfrmQtProbe, KR_FIELD(TfrmQtProbe, lblName), KR_FIELD(TfrmQtProbe, edName),
           KR_FIELD(TfrmQtProbe, edCode), KR_FIELD(TfrmQtProbe, chkAll), KR_FIELD(TfrmQtProbe, btnOk),
           KR_FIELD(TfrmQtProbe, btnCancel), KR_METHOD(TfrmQtProbe, FormKeyDown),
           KR_METHOD(TfrmQtProbe, FormKeyPress), KR_METHOD(TfrmQtProbe, edNameChange),
           KR_METHOD(TfrmQtProbe, edCodeExit), KR_METHOD(TfrmQtProbe, btnOkClick));

namespace {

// Makes the expected text from a UTF-16 literal, so that it does not depend on the byte encoding
// the model's own strings use.
QString Q(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// Lets Qt and Application's queue run until nothing is left to do.
void Pump() {
    // Five rounds are a fixed bound, not a test for empty queues. Both queues run in each round
    // because work done in one may post to the other.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        Application->ProcessMessages();
    }
}

// Pixels of rect in image that differ from the colour at its first pixel.
int Ink(const QImage& image, QRect rect) {
    // The first pixel stands for the background, so a caller must choose a rectangle whose top
    // left corner is free of text, and which lies within the image.
    QRgb background = image.pixel(rect.topLeft());
    int ink = 0;
    // QRect's right and bottom are the last pixels inside the rectangle, hence the loops include
    // them.
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            ink += image.pixel(x, y) != background;
    return ink;
}

// A key as the window system delivers it: to the widget that has Qt's focus.
void SendKey(Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // After a window closes, the X server activates the next one when it gets round to it.
    (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 20000);
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has Qt's focus";
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    // The press may have moved the focus, as Tab does. The release then goes to the widget that
    // has the focus now, as it would from a real keyboard.
    QWidget* now = QApplication::focusWidget() ? QApplication::focusWidget() : target;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(now, &release);
    Pump();
}

void Type(const QString& text) {
    for (QChar c : text) {
        // An ASCII letter gets its key code by distance from A: 'b' becomes Key_A + 1, which is
        // Key_B. Other characters, digits among them, carry their text alone.
        Qt::Key key = c.isLetter() && c.unicode() < 0x80 ? Qt::Key(Qt::Key_A + (c.toUpper().unicode() - 'A'))
                                                         : Qt::Key_unknown;
        SendKey(key, QString(c));
    }
}

void Click(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    // A null point means the centre of the widget, so the pixel (0, 0) itself cannot be asked for.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
    Pump();
}

// Runs action inside the next modal loop, once its window is active. A form the action
// leaves open is aborted, so that a failing test cannot hang.
void WhenModal(std::function<void(TCustomForm&)> action) {
    // The zero timer fires at the next turn of an event loop. The caller must therefore open the
    // modal form right after this call; pumping events in between would run the action with no
    // modal form there.
    QTimer::singleShot(0, [action] {
        TCustomForm* form = Screen->ActiveForm();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->IsModal());
        // A failed assertion leaves only the function it stands in. The inner lambda confines
        // that, so the abort below still runs when the wait fails.
        [&] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(QtWidget(form), 20000));
            action(*form);
        }();
        // The pointer is compared with the active form before it is used, because the action may
        // have closed the form. A result other than mrNone means that the dialog was answered and
        // needs no abort.
        if (Screen->ActiveForm() == form && form->ModalResult() == mrNone) form->SetModalResult(mrAbort);
    });
}

class QtWidgetSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = NewComponent<TfrmQtProbe>(Application);
        Form->Show();
        Window = QtWidget(Form);
        ASSERT_NE(Window, nullptr);
        // Without an active window Qt has no focus widget, and SendKey would have nowhere to send
        // its keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window, 20000));
        Pump();
    }
    void TearDown() override {
        // The screen's cursor belongs to the whole application, so it is put back here in case a
        // test stopped before doing so.
        Screen->SetCursor(crDefault);
        // Frees whatever forms are left, including a dialog a failed test did not close. The first
        // is taken each time because the list shrinks, and a test that freed its form itself
        // leaves nothing to do.
        while (Screen->FormCount() > 0)
            Screen->Forms(0)->Free();
        Pump();
    }

    QWidget* Widget(TWinControl* control) const { return QtWidget(control); }
    TWinControl* ModelFocus() const { return Form->FocusedControl(); }
    // Qt's focus is where the model's is.
    void ExpectFocusOn(TWinControl* control) {
        // The model's focus is compared first, so a failure shows whether the model went wrong or
        // only Qt did not follow it.
        EXPECT_EQ(ModelFocus(), control) << (ModelFocus() ? ModelFocus()->Name() : "none");
        // Qt has a focus widget only in the active window, and the X server activates a window
        // again after a dialog closes in its own time.
        if (QWidget* widget = Widget(control)) EXPECT_TRUE(QTest::qWaitForWindowActive(widget->window(), 20000));
        EXPECT_EQ(QApplication::focusWidget(), Widget(control));
    }

    TfrmQtProbe* Form = nullptr;
    QWidget* Window = nullptr;
};

TEST_F(QtWidgetSetTest, TheFormIsATopLevelWindowWithItsControlsInPlace) {
    EXPECT_TRUE(Window->isWindow());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Window->windowTitle(), Q(u"报表条件"));
    EXPECT_EQ(Window->size(), QSize(360, 220));
    EXPECT_TRUE(Window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QWidget* edit = Widget(Form->edName);
    ASSERT_NE(qobject_cast<QLineEdit*>(edit), nullptr);
    EXPECT_EQ(edit->parentWidget(), Window);
    EXPECT_EQ(edit->geometry(), QRect(80, 8, 160, 21));
    EXPECT_EQ(qobject_cast<QCheckBox*>(Widget(Form->chkAll))->text(), Q(u"全部单据(&A)"));
    EXPECT_EQ(QFontInfo(edit->font()).pixelSize(), 13);
    ExpectFocusOn(Form->edName); // the first in tab order
}

TEST_F(QtWidgetSetTest, AFourCharacterLabelAtHeightMinus13Is52PixelsWide) {
    // Four characters, each as wide as the font's 13 pixels: 4 * 13 = 52.
    EXPECT_EQ(Form->lblName->Width(), 52);
    EXPECT_EQ(Form->lblName->Height(), QFontMetrics(ToQFont(*Form->lblName->Font())).height());
}

TEST_F(QtWidgetSetTest, TypingChangesTheModelsTextAndFiresOnChange) {
    Type("ab");
    EXPECT_EQ(Form->edName->Text(), "ab");
    // One change for each character typed. Were the widget's text reported a second time by the
    // model's update of it, this would be more.
    EXPECT_EQ(Form->NameChanges, 2);
    EXPECT_EQ(Form->edName->SelStart(), 2);
    // A Chinese character comes as text alone, as from an input method.
    SendKey(Qt::Key_unknown, Q(u"中"));
    EXPECT_EQ(Form->edName->Text(), "ab中");
    // SelStart counts bytes: two for "ab" and two for the Chinese character. The line edit counts
    // characters and stands at 3, so the position has to be converted between the two.
    EXPECT_EQ(Form->edName->SelStart(), 4); // bytes
    SendKey(Qt::Key_Backspace, "\b");
    EXPECT_EQ(Form->edName->Text(), "ab");
    SendKey(Qt::Key_Home);
    SendKey(Qt::Key_X, "x");
    EXPECT_EQ(Form->edName->Text(), "xab");
    EXPECT_EQ(Form->edName->SelStart(), 1); // the caret stayed where the user typed
    EXPECT_EQ(qobject_cast<QLineEdit*>(Widget(Form->edName))->cursorPosition(), 1);
}

TEST_F(QtWidgetSetTest, AKeyChangedByTheHandlerIsWhatTheEditTypes) {
    struct TUpper {
        void KeyPress(TObject*, char& key) {
            // A zeroed key is refused and must not be typed. It passes through toupper unchanged,
            // so it is still zero on return.
            if (key == '-') key = 0;
            // The cast matters because toupper is undefined for negative values, and a char with
            // its high bit set can be one.
            key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
        }
    } upper;
    Form->edName->SetOnKeyPress(TKeyPressEvent::Bind<&TUpper::KeyPress>(&upper));
    Type("ab");
    SendKey(Qt::Key_Minus, "-");
    SendKey(Qt::Key_C, "c");
    EXPECT_EQ(Form->edName->Text(), "ABC");
    EXPECT_EQ(qobject_cast<QLineEdit*>(Widget(Form->edName))->text(), "ABC");
    SendKey(Qt::Key_Backspace, "\b"); // unchanged keys keep their native meaning
    EXPECT_EQ(Form->edName->Text(), "AB");
}

TEST_F(QtWidgetSetTest, TheEditsRulesHoldForTypedText) {
    auto* edit = qobject_cast<QLineEdit*>(Widget(Form->edName));
    // With "ab" in the edit one byte is free. The two-byte character would make four and is
    // refused whole rather than cut in half, while "c" brings the text to exactly three and fits.
    Form->edName->SetMaxLength(3); // bytes
    Type("ab");
    SendKey(Qt::Key_unknown, Q(u"中")); // two bytes more: refused
    EXPECT_EQ(Form->edName->Text(), "ab");
    EXPECT_EQ(edit->text(), "ab");
    Type("c");
    EXPECT_EQ(Form->edName->Text(), "abc");
    Form->edName->SetMaxLength(0);
    // The text typed earlier is raised too, not just the new letter, as "XABC" shows. The caret
    // must survive that rewriting of the text and stay at 1, behind the x.
    Form->edName->SetCharCase(ecUpperCase);
    SendKey(Qt::Key_Home);
    Type("x");
    EXPECT_EQ(Form->edName->Text(), "XABC");
    EXPECT_EQ(edit->text(), "XABC");
    EXPECT_EQ(edit->cursorPosition(), 1);
}

// The simulated user (UserInput) works through the widget-set input interface: with the Qt set
// installed, what it does shows in the widgets.
TEST_F(QtWidgetSetTest, SimulatedInputShowsInTheWidgets) {
    // With the headless set installed the simulated input could work on the model alone, so the
    // test first makes sure that real widgets are being driven.
    ASSERT_NE(WidgetSet(), static_cast<TWidgetSet*>(HeadlessWidgetSet()));
    UserInput::Click(Form->edCode);
    ExpectFocusOn(Form->edCode);
    UserInput::Type("ab");
    Pump();
    EXPECT_EQ(qobject_cast<QLineEdit*>(Widget(Form->edCode))->text(), "ab");
    UserInput::PressKey(VK_TAB);
    Pump();
    ExpectFocusOn(Form->chkAll);
}

TEST_F(QtWidgetSetTest, ModelChangesReachTheWidgetWithoutComingBack) {
    auto* edit = qobject_cast<QLineEdit*>(Widget(Form->edName));
    Form->edName->SetText("计划");
    Pump();
    EXPECT_EQ(edit->text(), Q(u"计划"));
    // Setting the widget's text makes the widget report a change of its own. If that were passed
    // back to the model, the count would be 2.
    EXPECT_EQ(Form->NameChanges, 1); // the model's own change, once
    Form->edName->SelectAll();
    EXPECT_EQ(edit->selectedText(), Q(u"计划"));
    Form->edName->SetReadOnly(true);
    EXPECT_TRUE(edit->isReadOnly());
    Form->edName->SetBounds(10, 100, 90, 24);
    EXPECT_EQ(edit->geometry(), QRect(10, 100, 90, 24));
    // A negative height gives the character size in pixels, so -16 must come out as a font of 16
    // pixels.
    Form->edName->Font()->SetHeight(-16);
    EXPECT_EQ(QFontInfo(edit->font()).pixelSize(), 16);
    Form->edName->SetColor(clYellow);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 0));
    Form->chkAll->SetEnabled(false);
    EXPECT_FALSE(Widget(Form->chkAll)->isEnabled());
    Form->btnCancel->SetVisible(false);
    EXPECT_FALSE(Widget(Form->btnCancel)->isVisible());
    Form->chkAll->SetChecked(true);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Widget(Form->chkAll))->isChecked());
    Form->SetCaption("新标题");
    EXPECT_EQ(Window->windowTitle(), Q(u"新标题"));
}

TEST_F(QtWidgetSetTest, CaptionsFollowTheFontsCharset) {
    // The caption is plain bytes, and the font's charset decides which characters they are. Under
    // the charset the form started with, the same four bytes need not read as these two
    // characters.
    Form->chkAll->Font()->SetCharset(CHINESEBIG5_CHARSET);
    Form->chkAll->SetCaption("\xA4\xE8\xAE\xD7"); // Big5
    EXPECT_EQ(qobject_cast<QCheckBox*>(Widget(Form->chkAll))->text(), Q(u"方案"));
}

TEST_F(QtWidgetSetTest, TabAndEnterMoveTheFocusThroughTheModel) {
    SendKey(Qt::Key_Tab, "\t");
    ExpectFocusOn(Form->edCode);
    SendKey(Qt::Key_Return, "\r"); // the form's key press moves on
    ExpectFocusOn(Form->chkAll);
    // Qt reports Shift+Tab as its own key, Key_Backtab, and the model must still take it as a step
    // back.
    SendKey(Qt::Key_Backtab, {}, Qt::ShiftModifier);
    ExpectFocusOn(Form->edCode);
    EXPECT_EQ(Form->edCode->Text(), ""); // neither key was typed
}

TEST_F(QtWidgetSetTest, AnExitCheckKeepsTheFocusAndQtFollows) {
    Form->edCode->SetFocus();
    Pump();
    Form->RequireCode = true;
    // The Tab leaves the edit, the exit handler finds it empty and takes the focus back, and Qt's
    // focus must end there as well. The same holds for the click below, which must not toggle the
    // box it landed on.
    SendKey(Qt::Key_Tab, "\t");
    ExpectFocusOn(Form->edCode);
    Click(Widget(Form->chkAll)); // refused too: the click does not happen
    ExpectFocusOn(Form->edCode);
    EXPECT_FALSE(Form->chkAll->Checked());
    Type("a");
    SendKey(Qt::Key_Tab, "\t");
    ExpectFocusOn(Form->chkAll);
}

TEST_F(QtWidgetSetTest, ClicksFocusAndToggleThroughTheModel) {
    auto* box = qobject_cast<QCheckBox*>(Widget(Form->chkAll));
    // The box must toggle exactly once. If Qt's button and the model both toggled it, the two
    // changes would cancel out and it would stay unchecked.
    Click(box);
    EXPECT_TRUE(Form->chkAll->Checked());
    EXPECT_TRUE(box->isChecked());
    ExpectFocusOn(Form->chkAll);
    Click(box);
    EXPECT_FALSE(Form->chkAll->Checked());
    EXPECT_FALSE(box->isChecked());
    SendKey(Qt::Key_Space, " "); // the model's space-bar click
    EXPECT_TRUE(Form->chkAll->Checked());
    EXPECT_TRUE(box->isChecked());
}

TEST_F(QtWidgetSetTest, KeysReachTheFormFirst) {
    SendKey(Qt::Key_F2);
    ASSERT_FALSE(Form->FormKeys.empty());
    EXPECT_EQ(Form->FormKeys.back(), VK_F2);
    SendKey(Qt::Key_A, "a");
    // The form sees the key code, which is 'A' for the letter key with or without Shift. The edit
    // types the character, a small a.
    EXPECT_EQ(Form->FormKeys.back(), 'A');
    EXPECT_EQ(Form->edName->Text(), "a");
}

TEST_F(QtWidgetSetTest, KeysReachTheModelAsTheirVirtualKeys) {
    // Qt names a key by the symbol it produced, while the model wants the key itself. Shifted
    // symbols therefore lead back to their key, as '!' to '1' and ')' to '0' on a US keyboard, and
    // the keypad flag tells two keys with one symbol apart: '*' is '8' with Shift but VK_MULTIPLY
    // on the keypad.
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        Word Expected;
    } cases[] = {
        {Qt::Key_Semicolon, {}, VK_OEM_1},
        {Qt::Key_Colon, Qt::ShiftModifier, VK_OEM_1},
        {Qt::Key_Equal, {}, VK_OEM_PLUS},
        {Qt::Key_Comma, {}, VK_OEM_COMMA},
        {Qt::Key_Minus, {}, VK_OEM_MINUS},
        {Qt::Key_Period, {}, VK_OEM_PERIOD},
        {Qt::Key_Slash, {}, VK_OEM_2},
        {Qt::Key_QuoteLeft, {}, VK_OEM_3},
        {Qt::Key_BracketLeft, {}, VK_OEM_4},
        {Qt::Key_Backslash, {}, VK_OEM_5},
        {Qt::Key_BraceRight, Qt::ShiftModifier, VK_OEM_6},
        {Qt::Key_Apostrophe, {}, VK_OEM_7},
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        {Qt::Key_ParenRight, Qt::ShiftModifier, '0'},
        {Qt::Key_Asterisk, Qt::ShiftModifier, '8'},
        {Qt::Key_0, Qt::KeypadModifier, VK_NUMPAD0},
        {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD0 + 7},
        {Qt::Key_Asterisk, Qt::KeypadModifier, VK_MULTIPLY},
        {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
        {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},
        {Qt::Key_Period, Qt::KeypadModifier, VK_DECIMAL},
        {Qt::Key_Slash, Qt::KeypadModifier, VK_DIVIDE},
        {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
        {Qt::Key_Menu, {}, VK_APPS},
        {Qt::Key_F12, {}, VK_F12},
        {Qt::Key_F13, {}, VK_F13},
        {Qt::Key_F24, {}, VK_F13 + 11},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a key which never arrives fails here instead of matching
        // what the previous case left behind.
        Form->FormKeys.clear();
        // The event carries no text, so this is about key codes alone and not about characters
        // typed into the edit.
        QKeyEvent press(QEvent::KeyPress, c.Key, c.Modifiers);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        ASSERT_FALSE(Form->FormKeys.empty()) << std::hex << c.Key;
        EXPECT_EQ(Form->FormKeys.back(), c.Expected) << std::hex << c.Key;
    }
}

TEST_F(QtWidgetSetTest, AcceleratorsAreTheModelsNotQts) {
    // The box's caption marks A as its accelerator. The letter must check the box and take the
    // focus there, and must not be typed into the edit that had the focus.
    SendKey(Qt::Key_A, "a", Qt::AltModifier);
    EXPECT_TRUE(Form->chkAll->Checked()); // once: Qt's mnemonic did not toggle it back
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Widget(Form->chkAll))->isChecked());
    ExpectFocusOn(Form->chkAll);
    EXPECT_EQ(Form->edName->Text(), "");
}

TEST_F(QtWidgetSetTest, AButtonClickShowsARealMessageDialogAnsweredByClickingIt) {
    // The checks inside the action count for nothing if the action does not run, so the flag
    // proves that it did.
    bool seen = false;
    // QPointer turns null when its label is destroyed, which lets the test ask about the icon
    // after the dialog has gone.
    QPointer<QLabel> shownIcon;
    WhenModal([&](TCustomForm& dialog) {
        seen = true;
        QWidget* window = QtWidget(&dialog);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(window->windowTitle(), Q(u"Confirm"));
        // The question icon where the model left room for it, left of the message.
        auto* icon = window->findChild<QLabel*>("MessageIcon");
        ASSERT_NE(icon, nullptr);
        shownIcon = icon;
        const TRect& place = static_cast<TMessageForm&>(dialog).IconRect();
        EXPECT_EQ(icon->geometry(), QRect(place.Left, place.Top, place.Width(), place.Height()));
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_LE(place.Right, static_cast<TLabel*>(dialog.FindComponent("Message"))->Left());
        auto* yes = dynamic_cast<TButton*>(dialog.FindComponent("Yes"));
        ASSERT_NE(yes, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
        window->grab().save(QString(KR_BINARY_DIR) + "/qt-message-dialog.png");
        Click(QtWidget(yes));
    });
    // This call returns only after the dialog has been answered, since the button's handler waits
    // in MessageDlg. The queued action runs meanwhile, and everything below sees the state after
    // closing.
    Click(Widget(Form->btnOk));
    EXPECT_TRUE(seen);
    EXPECT_EQ(Form->Answer, mrYes);
    EXPECT_EQ(Screen->FormCount(), 1); // the dialog is gone
    EXPECT_TRUE(shownIcon.isNull()) << "the icon goes with the dialog";
    ExpectFocusOn(Form->btnOk);
}

TEST_F(QtWidgetSetTest, ShowModalEndsWithTheCancelKey) {
    // The fixture has already shown the form, and ShowModal is to start from a hidden one.
    Form->Hide();
    Pump();
    WhenModal([](TCustomForm&) { SendKey(Qt::Key_Escape, "\x1b"); });
    EXPECT_EQ(Form->ShowModal(), mrCancel);
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(QtWidgetSetTest, AModalFormNobodyCanSeeEndsCancelled) {
    Form->Hide();
    Pump();
    // Hiding gives no modal result, so the loop has to notice that nobody can answer any more. The
    // result must be mrCancel, which also tells it from the mrAbort that WhenModal gives to a form
    // left open.
    WhenModal([](TCustomForm& form) { form.Hide(); });
    EXPECT_EQ(Form->ShowModal(), mrCancel);
}

TEST_F(QtWidgetSetTest, AWindowSizedOutsideTheModelTellsIt) {
    Window->resize(400, 250);
    Pump();
    EXPECT_EQ(Form->Width(), 400);
    EXPECT_EQ(Form->Height(), 250);
    Form->SetBounds(50, 60, 300, 200);
    Pump();
    EXPECT_EQ(Window->size(), QSize(300, 200));
    // All four numbers are compared, because the resize event that follows SetBounds could
    // otherwise write a changed position or size back into the model.
    EXPECT_EQ(Form->BoundsRect(), Bounds(50, 60, 300, 200)); // its own change did not come back altered
}

TEST_F(QtWidgetSetTest, TheWindowStateFollowsTheUser) {
    // The cases run in turn on one window and end with the normal state, so that the
    // SetWindowState after the loop is a real change and not a repeat.
    const struct {
        Qt::WindowStates Qt;
        TWindowState Model;
    } cases[] = {{Qt::WindowMaximized, wsMaximized},
                 {Qt::WindowMinimized, wsMinimized},
                 {Qt::WindowNoState, wsNormal}};
    for (const auto& c : cases) {
        Window->setWindowState(c.Qt); // as the title bar's buttons do
        Pump();
        EXPECT_EQ(Form->WindowState(), c.Model) << c.Model;
    }
    Form->SetWindowState(wsMaximized);
    Pump();
    EXPECT_TRUE(Window->isMaximized());
    EXPECT_EQ(Form->WindowState(), wsMaximized) << "its own change did not come back altered";
}

TEST_F(QtWidgetSetTest, ClosingTheWindowAsksTheModel) {
    QCloseEvent close;
    // The event asks the model to close, and the form is hidden rather than freed, so both the
    // form and its window can still be read below.
    QCoreApplication::sendEvent(Window, &close);
    Pump();
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(QtWidgetSetTest, AFreedFormTakesItsWidgetsWithIt) {
    // Raw pointers would dangle after Free, while these turn null when the widgets are destroyed.
    // Setting Form to null keeps the rest of the test off the freed form; TearDown goes by the
    // screen's own list.
    QPointer<QWidget> window(Window), edit(Widget(Form->edName));
    Form->Free();
    Form = nullptr;
    Pump();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(edit.isNull());
}

TEST_F(QtWidgetSetTest, CursorsFollowTheModel) {
    QWidget* edit = Widget(Form->edName);
    Form->edName->SetCursor(crHandPoint);
    EXPECT_EQ(edit->cursor().shape(), Qt::PointingHandCursor);
    Form->edName->SetCursor(crDefault);
    EXPECT_FALSE(edit->testAttribute(Qt::WA_SetCursor)) << "the native widget's own cursor";
    auto* later = NewComponent<TEdit>(Form);
    // The edit has no parent yet and so no widget. The cursor must be remembered and applied when
    // SetParent leads to one being made.
    later->SetCursor(crHelp);
    later->SetParent(Form);
    ASSERT_NE(Widget(later), nullptr);
    EXPECT_EQ(Widget(later)->cursor().shape(), Qt::WhatsThisCursor) << "set before the window was made";

    // The screen's cursor shows over everything until it is crDefault again.
    const struct {
        TCursor Cursor;
        Qt::CursorShape Shape;
    } screens[] = {
        {crHourGlass, Qt::WaitCursor}, {crHandPoint, Qt::PointingHandCursor}, {crHourGlass, Qt::WaitCursor}};
    for (const auto& c : screens) {
        Screen->SetCursor(c.Cursor);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), c.Shape);
    }
    // Qt keeps override cursors on a stack. If each of the three settings had pushed one, a single
    // step back would leave two and the pointer would still not be null.
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one override, taken back once";
}

TEST_F(QtWidgetSetTest, HintsShowTheirShortPart) {
    QWidget* edit = Widget(Form->edCode);
    // A tooltip event is sent directly, so the test need not rest the mouse over the edit and
    // wait. It needs the position both in the widget and on the screen.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(edit, &help);
    EXPECT_EQ(QToolTip::text(), Q(u"单据代号"));
    // Only the part before the bar belongs in the tooltip; the longer part after it is left out.
    Form->edCode->SetHint("代号|状态栏的长说明"); // the hint being shown follows
    EXPECT_EQ(QToolTip::text(), Q(u"代号"));
    Form->edName->SetHint("别的"); // another control's hint leaves it
    EXPECT_EQ(QToolTip::text(), Q(u"代号"));
    // The tooltip is shared by the whole application, so it is hidden before the next test.
    QToolTip::hideText();
}

TEST_F(QtWidgetSetTest, ComboAndListChoicesGoThroughTheModel) {
    auto* combo = NewComponent<TComboBox>(Form);
    combo->SetParent(Form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(250, 8, 90, 21);
    combo->Items()->Add("甲");
    combo->Items()->Add("乙");
    combo->SetItemIndex(0);
    auto* list = NewComponent<TListBox>(Form);
    list->SetParent(Form);
    list->SetBounds(250, 40, 90, 60);
    list->Items()->Add("一");
    list->Items()->Add("二");
    Pump();

    auto* qcombo = qobject_cast<QComboBox*>(Widget(combo));
    ASSERT_NE(qcombo, nullptr);
    EXPECT_EQ(qcombo->count(), 2);
    EXPECT_EQ(qcombo->itemText(1), Q(u"乙"));
    EXPECT_EQ(qcombo->currentIndex(), 0);
    // From here the choice starts in Qt: the Down key must carry the model from item 0 to 1 and
    // take its text along.
    combo->SetFocus();
    Pump();
    SendKey(Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "乙");

    auto* qlist = qobject_cast<QListWidget*>(Widget(list));
    ASSERT_NE(qlist, nullptr);
    // visualItemRect answers in the coordinates of the viewport, so the click goes to the viewport
    // and not to the list widget around it.
    Click(qlist->viewport(), qlist->visualItemRect(qlist->item(1)).center());
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_TRUE(qlist->item(1)->isSelected());
    ExpectFocusOn(list);
}

TEST_F(QtWidgetSetTest, AComboBoxListIsFilledByOnDropDownBeforeItShows) {
    auto* combo = NewComponent<TComboBox>(Form);
    combo->SetParent(Form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(250, 8, 90, 21);
    struct TFiller {
        int Calls = 0;
        void DropDown(TObject* sender) {
            ++Calls;
            // Replaces all the items at once, so a second opening would give the same three and
            // not six.
            static_cast<TComboBox*>(sender)->Items()->SetText("甲\n乙\n丙");
        }
    } filler;
    combo->SetOnDropDown(TNotifyEvent::Bind<&TFiller::DropDown>(&filler));
    Pump();
    auto* qcombo = qobject_cast<QComboBox*>(Widget(combo));
    ASSERT_NE(qcombo, nullptr);
    EXPECT_EQ(qcombo->count(), 0);
    // The popup opens during this click. The handler must have run and its items reached the Qt
    // combo before that, or the list would show empty.
    Click(qcombo);
    EXPECT_EQ(filler.Calls, 1);
    EXPECT_EQ(qcombo->count(), 3);
    EXPECT_TRUE(qcombo->view()->isVisible());
    // An open popup holds the mouse and keyboard, so it is closed before the form is torn down.
    qcombo->hidePopup();
    Pump();
}

TEST_F(QtWidgetSetTest, MemosKeepTheirLinesInStep) {
    auto* memo = NewComponent<TMemo>(Form);
    memo->SetParent(Form);
    memo->SetBounds(250, 40, 100, 80);
    memo->Lines()->Add("一行");
    Pump();
    auto* edit = qobject_cast<QPlainTextEdit*>(Widget(memo));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), Q(u"一行"));
    memo->SetFocus();
    Pump();
    SendKey(Qt::Key_End);
    Type("ab");
    // The form's Enter handler leaves a memo alone, so the key makes a new line here instead of
    // moving the focus.
    SendKey(Qt::Key_Return, "\r");
    Type("c");
    // The model ends lines with CR and LF, Qt's text with LF alone. The last line has no ending,
    // so Text stops at "c".
    EXPECT_EQ(memo->Text(), "一行ab\r\nc");
    ASSERT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Lines()->Strings(1), "c");
    // Both numbers count from zero: behind the first character of the second line.
    EXPECT_EQ(memo->CaretPos(), Point(1, 1));
    memo->Lines()->Add("三");
    Pump();
    EXPECT_EQ(edit->toPlainText(), Q(u"一行ab\nc\n三"));
}

TEST_F(QtWidgetSetTest, GraphicControlsAreHitByTheirParentsWidget) {
    auto* button = NewComponent<TSpeedButton>(Form);
    button->SetParent(Form);
    button->SetBounds(250, 150, 40, 25);
    button->SetOnClick(TNotifyEvent::Bind<&TfrmQtProbe::SpeedClick>(Form));
    Pump();
    // A speed button has no widget of its own, so the click goes to the form's window and the
    // model finds the control under it. The button covers 250 to 290 across, which puts 260 inside
    // and the 300 used next outside.
    Click(Window, QPoint(260, 160));
    EXPECT_EQ(Form->SpeedClicks, 1);
    Click(Window, QPoint(300, 160)); // beside it
    EXPECT_EQ(Form->SpeedClicks, 1);
}

TEST_F(QtWidgetSetTest, PageTabsAreDrawnWhereTheModelPutsThemAndClickedThroughIt) {
    auto* pages = NewComponent<TPageControl>(Form);
    pages->SetParent(Form);
    pages->SetBounds(8, 100, 200, 110);
    TTabSheet* sheets[2];
    for (TTabSheet*& sheet : sheets) {
        sheet = NewComponent<TTabSheet>(Form);
        sheet->SetPageControl(pages);
    }
    sheets[0]->SetCaption("基本选项");
    sheets[1]->SetCaption("系统选项");
    pages->SetActivePage(sheets[0]);
    // The handlers are bound after the first page is made active, so that setting it is not
    // counted among PageChanges.
    pages->SetOnChanging(TTabChangingEvent::Bind<&TfrmQtProbe::PagesChanging>(Form));
    pages->SetOnChange(TNotifyEvent::Bind<&TfrmQtProbe::PagesChange>(Form));
    Pump();
    QWidget* widget = Widget(pages);
    EXPECT_TRUE(Widget(sheets[0])->isVisible());
    EXPECT_FALSE(Widget(sheets[1])->isVisible());
    TRect second = pages->TabRect(1);
    QPoint onSecond(second.Left + second.Width() / 2, second.Top + second.Height() / 2);

    // The same click is tried three times: refused by OnChanging, refused by the exit check of the
    // edit, then let through. OnChange must fire for the last alone, so PageChanges ends at 1.
    Form->AllowPageChange = false;
    Click(widget, onSecond);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    Form->AllowPageChange = true;
    Form->edCode->SetFocus();
    Form->RequireCode = true; // the exit check keeps the focus: the click does not happen
    Click(widget, onSecond);
    ExpectFocusOn(Form->edCode);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    Form->edCode->SetText("1");
    Click(widget, onSecond);
    ExpectFocusOn(pages);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_EQ(Form->PageChanges, 1);
    EXPECT_FALSE(Widget(sheets[0])->isVisible());
    EXPECT_TRUE(Widget(sheets[1])->isVisible());
    // The tab captions are inked inside their tab rectangles.
    QImage image = widget->grab().toImage();
    // The background is taken from the tab's lower left corner, beside the caption. The loops keep
    // 4 pixels from the sides and 2 from top and bottom, so the tab's border is not counted as
    // text.
    QColor background = image.pixelColor(second.Left + 1, second.Bottom - 2);
    int ink = 0;
    for (int x = second.Left + 4; x < second.Right - 4; ++x)
        for (int y = second.Top + 2; y < second.Bottom - 2; ++y)
            ink += image.pixelColor(x, y) != background;
    EXPECT_GT(ink, 20);
}

TEST_F(QtWidgetSetTest, ABitButtonPaintsItselfAndClicksThroughTheModel) {
    auto* button = NewComponent<TBitBtn>(Form);
    button->SetParent(Form);
    button->SetBounds(250, 110, 80, 30);
    button->SetCaption("打印");
    button->SetOnClick(TNotifyEvent::Bind<&TfrmQtProbe::SpeedClick>(Form));
    Pump();
    QWidget* widget = Widget(button);
    EXPECT_EQ(qobject_cast<QPushButton*>(widget), nullptr); // the model's picture, not Qt's button
    Click(widget);
    EXPECT_EQ(Form->SpeedClicks, 1);
    ExpectFocusOn(button);
    QImage image = widget->grab().toImage();
    // One pixel is the corner and the other the centre of the 80 by 30 button. Equal colours would
    // mean that nothing was painted.
    EXPECT_NE(image.pixelColor(0, 0), image.pixelColor(40, 15)); // a frame and a face
}

// Classes the widget set was never told about take the peer of their nearest known ancestor;
// a painted descendant of a native control asks for the painted kind.
class TQtProbeMemo : public TMemo {
    KR_CLASS(TQtProbeMemo, TMemo)
public:
    using TMemo::TMemo;
};
// Descends from a button but is registered for the peer of TWinControl, so it must not become a
// QPushButton as its ancestor does.
class TQtProbePaintedButton : public TButton {
    KR_CLASS(TQtProbePaintedButton, TButton)
public:
    using TButton::TButton;
};
// Has no registration of its own and must take the one of its parent class, not that of TButton
// further up the chain.
class TQtProbePaintedButtonChild : public TQtProbePaintedButton {
    KR_CLASS(TQtProbePaintedButtonChild, TQtProbePaintedButton)
public:
    using TQtProbePaintedButton::TQtProbePaintedButton;
};

TEST_F(QtWidgetSetTest, PeersAreChosenAlongTheClassChain) {
    // This must come before the first such control gets a parent, because the kind of widget is
    // chosen when the widget is made.
    RegisterPeerClass(TQtProbePaintedButton::StaticClass(), TWinControl::StaticClass());
    auto make = [this](TWinControl* control) {
        control->SetParent(Form);
        Pump();
        return Widget(control);
    };
    QWidget* memo = make(NewComponent<TQtProbeMemo>(Form));
    QWidget* button = make(NewComponent<TButton>(Form));
    QWidget* painted = make(NewComponent<TQtProbePaintedButton>(Form));
    QWidget* paintedChild = make(NewComponent<TQtProbePaintedButtonChild>(Form));
    QWidget* bitButton = make(NewComponent<TBitBtn>(Form));
    // A plain custom control is the sample of the painted kind, against which the others are
    // compared.
    QWidget* panel = make(NewComponent<TCustomControl>(Form));
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(memo), nullptr);
    EXPECT_NE(qobject_cast<QPushButton*>(button), nullptr);
    for (QWidget* w : {painted, paintedChild, bitButton, panel}) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(qobject_cast<QPushButton*>(w), nullptr);
        // Equal meta-objects mean the same Qt class. Failing the cast to QPushButton would only
        // rule out one class.
        EXPECT_EQ(w->metaObject(), panel->metaObject()); // the model's painted canvas
    }
}

// A class may only ask for one of its ancestors' peers.
TEST(QtPeerClasses, OnlyAnAncestorCanBeAsked) {
    // Both requests are ignored. TButton is no ancestor of TCustomControl, and a class does not
    // count as its own ancestor, so neither leaves a registration behind.
    RegisterPeerClass(TCustomControl::StaticClass(), TButton::StaticClass());
    RegisterPeerClass(TButton::StaticClass(), TButton::StaticClass());
    EXPECT_EQ(RegisteredPeerClass(TCustomControl::StaticClass()), nullptr);
    EXPECT_EQ(RegisteredPeerClass(TButton::StaticClass()), nullptr);
    RegisterPeerClass(TQtProbePaintedButton::StaticClass(), TWinControl::StaticClass());
    EXPECT_EQ(RegisteredPeerClass(TQtProbePaintedButton::StaticClass()), TWinControl::StaticClass());
}

TEST_F(QtWidgetSetTest, TheEventLoopRunsUntilTheLastFormCloses) {
    // Zero timers fire in the order they were started. Type sends its key before it pumps events,
    // so the "q" is in the edit even if that pumping already runs the second timer and closes the
    // form.
    QTimer::singleShot(0, [this] { Type("q"); });
    QTimer::singleShot(0, [this] { Form->Close(); });
    EXPECT_EQ(RunQtEventLoop(), 0);
    EXPECT_EQ(Form->edName->Text(), "q");
    EXPECT_FALSE(Window->isVisible());
    EXPECT_FALSE(WidgetSet()->ProcessEvents(true)); // nothing can come any more: no waiting
}

TEST_F(QtWidgetSetTest, TheScreenshotShowsTheChineseCaptions) {
    Form->edName->SetText("月报");
    Pump();
    QImage image = Window->grab().toImage();
    ASSERT_TRUE(image.save(QString(KR_BINARY_DIR) + "/qt-probe-form.png"));
    // The mapped font has a glyph for each of the label's characters (no box), and the label
    // shows exactly what that font draws of them.
    const QString caption = Q(u"方案名称");
    QFont font = ToQFont(*Form->lblName->Font());
    // Glyph 0 is the one a font draws for a character it lacks. The screenshot alone could match
    // an expected picture made of the same boxes, so the glyphs are checked first.
    const QList<quint32> glyphs = QRawFont::fromFont(font).glyphIndexesForString(caption);
    ASSERT_EQ(glyphs.size(), 4);
    for (quint32 glyph : glyphs)
        EXPECT_NE(glyph, 0u);
    QRect label(Form->lblName->Left(), Form->lblName->Top(), Form->lblName->Width(), Form->lblName->Height());
    // Both pictures are brought to one format, so that the comparison is about pixel colours. The
    // label is cut out of the window's picture by its bounds in the form.
    QImage shown = image.copy(label).convertToFormat(QImage::Format_RGB32);
    QImage expected(label.size(), QImage::Format_RGB32);
    expected.fill(ToQColor(Form->Color()));
    {
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(ToQColor(Form->lblName->Font()->Color()));
        painter.drawText(expected.rect(), Qt::AlignLeft | Qt::AlignTop, caption);
    }
    EXPECT_EQ(shown, expected);
    // Guards against two equally blank pictures: the expected one must hold more than 40 inked
    // pixels, ten for each character.
    EXPECT_GT(Ink(expected, expected.rect()), 4 * 10);
}

// Adds a report list with two columns and three rows to the probe form. The helpers read the Qt
// side, the list's own state is read through List, and a test compares the two after acting on
// either.
class QtListViewTest : public QtWidgetSetTest {
protected:
    void SetUp() override {
        QtWidgetSetTest::SetUp();
        List = NewComponent<TListView>(Form);
        List->SetParent(Form);
        List->SetBounds(8, 40, 240, 120);
        List->SetViewStyle(vsReport);
        const std::pair<const char*, int> columns[] = {{"方案名称", 100}, {"创建时间", 80}};
        for (auto [caption, width] : columns) {
            TListColumn* column = List->Columns()->Add();
            column->SetCaption(caption);
            column->SetWidth(width);
        }
        for (const char* name : {"月报方案", "年报方案", "日报方案"}) {
            TListItem* item = List->Items()->Add();
            item->SetCaption(name);
            item->SubItems()->Add("2024-01-02");
        }
        List->SetOnColumnClick(TLVColumnClickEvent::Bind<&QtListViewTest::ColumnClick>(this));
        Pump();
        View = qobject_cast<QTreeView*>(Widget(List));
        ASSERT_NE(View, nullptr);
    }
    void ColumnClick(TObject*, TListColumn* column) { Clicked.push_back(column->Index()); }
    QAbstractItemModel* Items() const { return View->model(); }
    // The rectangle is in viewport coordinates, so clicks made with it go to View->viewport().
    QRect RowRect(int row, int column = 0) const { return View->visualRect(Items()->index(row, column)); }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(View->viewport(), Qt::LeftButton, modifiers, RowRect(row).center());
        Pump();
    }
    // The caption editor, when it has the focus.
    QLineEdit* Editor() const {
        // The editor is found through the focus: a line edit counts only if it lies within the
        // list's viewport, so the form's own edits give null.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor && View->viewport()->isAncestorOf(editor) ? editor : nullptr;
    }
    // Rows the widget shows selected.
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        // Asks Qt's selection model, not the list, about the first cell of each row.
        for (int i = 0; i < Items()->rowCount(); ++i)
            if (View->selectionModel()->isSelected(Items()->index(i, 0))) rows.push_back(i);
        return rows;
    }

    TListView* List = nullptr;
    QTreeView* View = nullptr;
    std::vector<int> Clicked;
};

TEST_F(QtListViewTest, AReportShowsTheColumnsAndItemsOfTheModel) {
    EXPECT_FALSE(View->isHeaderHidden());
    ASSERT_EQ(Items()->columnCount(), 2);
    EXPECT_EQ(Items()->headerData(0, Qt::Horizontal).toString(), Q(u"方案名称"));
    EXPECT_EQ(Items()->headerData(1, Qt::Horizontal).toString(), Q(u"创建时间"));
    EXPECT_EQ(View->header()->sectionSize(0), 100);
    EXPECT_EQ(View->header()->sectionSize(1), 80);
    ASSERT_EQ(Items()->rowCount(), 3);
    EXPECT_EQ(Items()->index(0, 0).data().toString(), Q(u"月报方案"));
    EXPECT_EQ(Items()->index(2, 1).data().toString(), "2024-01-02");
    // Drawn, not a blank box: the header and each cell of the first row carry ink.
    QImage image = View->grab().toImage();
    image.save(QString(KR_BINARY_DIR) + "/qt-list-view.png");
    // The picture covers the whole view with its header and frame, while cell rectangles start at
    // the viewport. This offset brings them into the picture.
    QPoint origin = View->viewport()->mapTo(View, QPoint(0, 0));
    EXPECT_GT(Ink(image, QRect(0, 0, 100, View->header()->height())), 20);
    for (int column : {0, 1})
        EXPECT_GT(Ink(image, RowRect(0, column).translated(origin)), 20) << column;

    // Model changes reach the widget.
    List->Items()->Item(0)->SetCaption("季报方案");
    List->Columns()->Items(1)->SetCaption("修改时间");
    List->Items()->Delete(2);
    Pump();
    EXPECT_EQ(Items()->index(0, 0).data().toString(), Q(u"季报方案"));
    EXPECT_EQ(Items()->headerData(1, Qt::Horizontal).toString(), Q(u"修改时间"));
    EXPECT_EQ(Items()->rowCount(), 2);
    // Sub-items have no place in this style, so the model must drop to one column and hide the
    // header.
    List->SetViewStyle(vsList); // a flat list of captions
    Pump();
    EXPECT_TRUE(View->isHeaderHidden());
    EXPECT_EQ(Items()->columnCount(), 1);
}

TEST_F(QtListViewTest, SelectionAndColumnClicksGoThroughTheModel) {
    ClickRow(1);
    ExpectFocusOn(List);
    ASSERT_NE(List->Selected(), nullptr);
    EXPECT_EQ(List->Selected()->Index(), 1);
    EXPECT_EQ(List->ItemFocused(), List->Items()->Item(1));
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    SendKey(Qt::Key_Down); // the native keys move the model's selection
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    List->SetItemIndex(0); // and the model's own change shows
    Pump();
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    List->SetMultiSelect(true);
    // Row 0 is selected already, and Ctrl adds row 2 to it. A plain click would have replaced the
    // selection.
    ClickRow(2, Qt::ControlModifier);
    EXPECT_EQ(List->SelCount(), 2);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));

    QHeaderView* header = View->header();
    // Ten pixels into the second section, clear of the border where a press would start resizing
    // the column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(1) + 10, 5));
    Pump();
    EXPECT_EQ(Clicked, std::vector<int>{1});
    List->SetColumnClick(false);
    // The earlier entry stays the only one: with column clicks switched off, this click on the
    // first header must add nothing.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    Pump();
    EXPECT_EQ(Clicked, std::vector<int>{1});
    // Resizing the section makes the header send the signal it sends when its border is dragged,
    // and the list's column must take the new width from it.
    header->resizeSection(0, 130); // the user sizes a column
    EXPECT_EQ(List->Columns()->Items(0)->Width(), 130);
}

TEST_F(QtListViewTest, CaptionsAreEditedAsTheModelAllows) {
    // FormKeyDown zeroes F2 before the list sees it, so the handler is removed to let the key
    // start an edit.
    Form->SetOnKeyDown({}); // the probe form takes F2 for itself
    struct TEditing {
        bool Allow = true;
        int Asked = 0;
        void Editing(TObject*, TListItem*, bool& allow) {
            ++Asked;
            allow = Allow;
        }
        // Changes the text on its way back, so the test can tell that the handler's text is stored
        // and not the typed one.
        void Edited(TObject*, TListItem*, AnsiString& text) { text += "2"; }
    } editing;
    List->SetOnEditing(TLVEditingEvent::Bind<&TEditing::Editing>(&editing));
    List->SetOnEdited(TLVEditedEvent::Bind<&TEditing::Edited>(&editing));
    ClickRow(0);
    editing.Allow = false;
    SendKey(Qt::Key_F2);
    EXPECT_EQ(editing.Asked, 1);
    EXPECT_EQ(Editor(), nullptr);
    editing.Allow = true;
    SendKey(Qt::Key_F2);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    // With everything selected the typed character replaces the old caption. The handler then
    // appends its "2", which gives the two-character result.
    editor->selectAll();
    SendKey(Qt::Key_unknown, Q(u"新"));
    SendKey(Qt::Key_Return, "\r"); // ends the edit: neither the form's Enter nor a default button
    EXPECT_EQ(List->Items()->Item(0)->Caption(), "新2");
    EXPECT_EQ(Items()->index(0, 0).data().toString(), Q(u"新2"));
    ExpectFocusOn(List);
    List->SetReadOnly(true);
    SendKey(Qt::Key_F2);
    // The count stays at 2 from the two earlier tries: a read-only list refuses without asking the
    // handler.
    EXPECT_EQ(editing.Asked, 2);
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(QtListViewTest, CheckBoxesToggleThroughTheModel) {
    List->SetCheckboxes(true);
    Pump();
    EXPECT_EQ(Items()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The place of the check box depends on the style, so the style is asked for it instead of a
    // fixed position. The option must describe the cell as the view draws it, with an indicator
    // and a text.
    QStyleOptionViewItem option;
    option.initFrom(View);
    option.rect = RowRect(1);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    QRect box = View->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, View);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, box.center());
    Pump();
    EXPECT_TRUE(List->Items()->Item(1)->Checked());
    EXPECT_EQ(Items()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(QtListViewTest, AHundredThousandItemsAreShownAndSelected) {
    constexpr int count = 100000;
    // The batch keeps the list from updating the view for each of the hundred thousand items.
    List->Items()->BeginUpdate();
    for (int i = 0; i < count; ++i)
        List->Items()->Add()->SetCaption(std::to_string(i));
    List->Items()->EndUpdate();
    Pump();
    EXPECT_EQ(Items()->rowCount(), count + 3);
    // The fixture's three rows come first, so there are count + 3 items and the last has index
    // count + 2.
    List->SetItemIndex(count + 2);
    Pump();
    EXPECT_EQ(SelectedRows(), std::vector<int>{count + 2});
    EXPECT_EQ(View->currentIndex().row(), count + 2);
    List->Items()->Clear();
    Pump();
    EXPECT_EQ(Items()->rowCount(), 0);
}

TEST_F(QtWidgetSetTest, ATreeViewShowsTheModelsNodesAndSelectsThroughIt) {
    auto* tree = NewComponent<TTreeView>(Form);
    tree->SetParent(Form);
    tree->SetBounds(8, 40, 200, 120);
    TTreeNode* root = tree->Items()->AddChild(nullptr, "全部单据");
    TTreeNode* first = tree->Items()->AddChild(root, "收款单");
    tree->Items()->AddChild(root, "付款单");
    root->SetExpanded(true);
    Pump();
    auto* widget = qobject_cast<QTreeWidget*>(Widget(tree));
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->topLevelItemCount(), 1);
    QTreeWidgetItem* top = widget->topLevelItem(0);
    EXPECT_EQ(top->text(0), Q(u"全部单据"));
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(1)->text(0), Q(u"付款单"));
    EXPECT_TRUE(top->isExpanded());

    Click(widget->viewport(), widget->visualItemRect(top->child(0)).center());
    ExpectFocusOn(tree);
    EXPECT_EQ(tree->Selected(), first);
    EXPECT_EQ(widget->currentItem(), top->child(0));
    // Up from the first child leads to its parent, so this also shows that the parent was expanded
    // in the widget.
    SendKey(Qt::Key_Up);
    EXPECT_EQ(tree->Selected(), root);
    tree->SetSelected(first);
    Pump();
    EXPECT_EQ(widget->currentItem(), top->child(0));
    // Here the change starts in the widget, and the node in the model must follow it.
    top->setExpanded(false); // as the expand button does
    Pump();
    EXPECT_FALSE(root->Expanded());
    tree->Items()->AddChild(first, "子项");
    Pump();
    // The path is walked again from the top of the widget, so the check does not depend on the
    // earlier item pointers outliving the update.
    EXPECT_EQ(widget->topLevelItem(0)->child(0)->child(0)->text(0), Q(u"子项"));
}

TEST_F(QtWidgetSetTest, AStatusBarPaintsItsPanelsTexts) {
    auto* bar = NewComponent<TStatusBar>(Form);
    bar->SetParent(Form);
    for (int width : {100, 50})
        bar->Panels()->Add()->SetWidth(width);
    bar->Panels()->Items(0)->SetText("就绪");
    Pump();
    QWidget* widget = Widget(bar);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(bar->Left(), bar->Top(), bar->Width(), bar->Height()));
    QImage before = widget->grab().toImage();
    // The panels span 0 to 100 and 100 to 150. Each rectangle starts 4 pixels in and ends short of
    // the panel's edge, so the dividers between panels are not counted as ink.
    QRect first(4, 4, 90, bar->Height() - 6), second(104, 4, 40, bar->Height() - 6);
    EXPECT_GT(Ink(before, first), 20);
    bar->Panels()->Items(1)->SetText("共三条");
    Pump();
    QImage after = widget->grab().toImage();
    // Setting the second panel's text must leave the first one's pixels as they were.
    EXPECT_EQ(after.copy(first), before.copy(first));
    EXPECT_GT(Ink(after, second), 20);
    EXPECT_EQ(Ink(before, second), 0);
    Click(widget);
    EXPECT_NE(ModelFocus(), bar) << "a status bar takes no focus";
}

void Wheel(QWidget* widget, int steps) {
    QPoint at = widget->rect().center();
    // One notch of a wheel is 120 units, and negative values turn it towards the user. One step
    // therefore gives -120, which moves a combo box to its next item.
    QWheelEvent wheel(at, widget->mapToGlobal(at), {}, QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
    Pump();
}

TEST_F(QtWidgetSetTest, TheWheelTurnsOnlyTheControlWithTheModelsFocus) {
    auto* combo = NewComponent<TComboBox>(Form);
    combo->SetParent(Form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(250, 8, 90, 21);
    combo->Items()->SetText("甲\n乙\n丙");
    combo->SetItemIndex(0);
    Pump();
    QWidget* widget = Widget(combo);
    // A Qt combo box would turn under the wheel without having the focus. Here neither side may
    // change, and the focus must stay where it was.
    Wheel(widget, 1);
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(qobject_cast<QComboBox*>(widget)->currentIndex(), 0);
    ExpectFocusOn(Form->edName);
    combo->SetFocus();
    Pump();
    Wheel(widget, 1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "乙");
}

TEST_F(QtWidgetSetTest, RightClicksPopTheModelsMenuAndNeverQts) {
    auto* menu = NewComponent<TPopupMenu>(Form);
    // The four entries cover the cases of the menu: an enabled item, a separator, an item hidden
    // below and one disabled below.
    const char* captions[] = {"复制(&C)", "-", "隐藏", "全部选中"};
    for (const char* caption : captions) {
        auto* item = NewComponent<TMenuItem>(Form);
        item->SetCaption(caption);
        menu->Items()->Add(item);
    }
    menu->Items()->Items(2)->SetVisible(false);
    menu->Items()->Items(3)->SetEnabled(false);
    struct TChoice {
        int Clicks = 0;
        void Click(TObject*) { ++Clicks; }
    } choice;
    menu->Items()->Items(0)->SetOnClick(TNotifyEvent::Bind<&TChoice::Click>(&choice));
    Form->edName->SetPopupMenu(menu);
    QWidget* edit = Widget(Form->edName);

    // Qt's own context menu of the edit never shows.
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(edit, &context);
    Pump();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QStringList shown;
    // Queued before the right click, because the menu is answered while it is open. The action
    // reads the entries first and then clicks one, which closes the menu.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        // Each entry is noted by its text, a separator as "-", and a disabled one gets "!" behind
        // it. The hidden item must be missing altogether, which leaves three entries of four.
        for (QAction* action : popup->actions())
            shown << (action->isSeparator() ? "-" : action->text()) + (action->isEnabled() ? "" : "!");
        QAction* first = popup->actions().value(0);
        ASSERT_NE(first, nullptr);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(first).center());
    });
    // The right mouse button is what opens the model's menu; the context menu event sent before
    // opened nothing.
    QTest::mouseClick(edit, Qt::RightButton, {}, QPoint(5, 5));
    Pump();
    EXPECT_EQ(shown, (QStringList{Q(u"复制(&C)"), "-", Q(u"全部选中!")}));
    EXPECT_EQ(choice.Clicks, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
