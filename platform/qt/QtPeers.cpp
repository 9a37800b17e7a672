/*
 * Keeps a Qt widget in step with each model control, in both directions. Changes in the model
 * arrive through TQtPeer::Apply, which calls the matching hook of the peer; user input travels
 * back from Qt's signals and events to the model. ApplyDepth marks the first direction, so that
 * signals raised by the peer's own updates are not taken for input. A call into the model may run
 * program code that frees the control, so peers that go on working afterwards first check that
 * their context object still exists. CreatePeer chooses the peer class, and ApplyAll brings its
 * widget up to date in one go.
 */
#include "platform/qt/QtPeers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>
#include <QValidator>

#include "platform/qt/QtFonts.h"
#include "platform/qt/QtListPeers.h"
#include "platform/qt/QtPaint.h"
#include "platform/qt/QtText.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A count rather than a flag: when scopes nest, closing the inner one takes it from 2 to 1 and
// Applying() stays true. It is shared by all peers, so updating one widget also mutes reports from
// the others.
int ApplyDepth = 0;
// Set while PushSelection writes to the model, and read by the ApplyState of the edit and the
// memo.
bool PushingSelection = false;

// Scoped, so the count is given back on early returns and exceptions as well.
class TApplyScope {
public:
    TApplyScope() { ++ApplyDepth; }
    ~TApplyScope() { --ApplyDepth; }
};

// The model's selection is set from the widget's; the model's echo must not move it back.
class TPushScope {
public:
    // A plain flag, so these scopes must not be nested: the end of an inner one would clear it for
    // the outer.
    TPushScope() { PushingSelection = true; }
    ~TPushScope() { PushingSelection = false; }
};

// Qt's sizes are wider than int; the model's positions and the std::min calls below need int.
int Len(const QString& s) {
    return static_cast<int>(s.size());
}

// Model texts end lines with CR LF, Qt's text documents with LF.
AnsiString ToModelLines(const AnsiString& text) {
    // Expects text with bare LF, as Qt delivers it: "a\nb" grows from 3 to 4 bytes. Text that
    // already had CR LF would get a second CR.
    AnsiString out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
AnsiString ToQtLines(const AnsiString& text) {
    AnsiString out;
    // Drops a CR only when LF follows. A lone CR stays, even as the last byte.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Byte positions of the model against character positions of the widget.
int CharPos(const AnsiString& text, int bytePos, TFontCharset charset) {
    // Decodes the bytes before the position and counts the characters. With a two-byte character
    // followed by "a", byte position 3 is character position 2. A negative position counts as 0,
    // and one past the end is cut to the whole text.
    return Len(ToQString(text.substr(0, std::max(bytePos, 0)), charset));
}
int BytePos(const QString& text, int charPos, TFontCharset charset) {
    // The way back: encodes the characters before the position and counts the bytes.
    return static_cast<int>(FromQString(text.left(charPos), charset).size());
}

// Forms and controls that paint themselves: the model's display list on the control's colour.
class TQtCanvas : public QWidget {
public:
    // Without a parent the widget becomes a top-level window.
    TQtCanvas(TWinControl* control, QWidget* parent)
        : QWidget(parent, parent ? Qt::Widget : Qt::Window), FControl(control) {}
    // The widget outlives its peer until Qt carries out the deferred deletion; events arriving in
    // between find no control and do nothing with the model.
    void Detach() { FControl = nullptr; }

protected:
    // Three layers in order: the control's colour, the model's picture, then what PaintNative adds
    // on top.
    void paintEvent(QPaintEvent*) override {
        if (!FControl) return;
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(FControl->Color()));
        PaintDisplayList(painter, TWidgetInput::Paint(FControl));
        PaintNative(painter);
    }
    // What the native control draws itself, after the model's picture.
    virtual void PaintNative(QPainter& painter) {}
    TWinControl* Control() const { return FControl; }
    // Tab and Backtab move the focus through the model, never through Qt's focus chain.
    bool focusNextPrevChild(bool) override { return true; }
    // Refuses Qt's own closing, so the window stays until the model decides to hide or free the
    // form.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (auto* form = dynamic_cast<TCustomForm*>(FControl)) TWidgetInput::CloseRequested(form);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        auto* form = dynamic_cast<TCustomForm*>(FControl);
        // Reports only a window that gained activation while the model does not yet count the form
        // as active, which keeps an activation started by the model from coming back.
        if (event->type() == QEvent::ActivationChange && form && isActiveWindow() && form->Visible() &&
            !form->Active())
            TWidgetInput::Activated(form);
        // Minimised is tested first because Qt can keep the maximised state of a window while it
        // is minimised.
        if (event->type() == QEvent::WindowStateChange && form && !TQtPeer::Applying())
            TWidgetInput::WindowStateChanged(form, isMinimized()   ? wsMinimized
                                                   : isMaximized() ? wsMaximized
                                                                   : wsNormal);
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        ReportBounds();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        ReportBounds();
    }

private:
    // The user (or the window manager) moved or sized a top-level window.
    void ReportBounds() {
        // Child widgets are placed by the model and have nothing to report. Moves made while
        // applying, or while the window is hidden, are not the user's.
        if (!FControl || !isWindow() || TQtPeer::Applying() || !isVisible()) return;
        QPoint at = frameGeometry().topLeft();
        // The position is that of the frame but the size that of the client area, the same mix
        // TFormPeer::ApplyBounds sets. A client area of 300 by 200 in a frame at (100, 80) is
        // reported as 100, 80, 300, 200.
        TRect bounds = Bounds(at.x(), at.y(), width(), height());
        if (bounds != FControl->BoundsRect()) TWidgetInput::BoundsChanged(FControl, bounds);
    }

    TWinControl* FControl;
};

// Peer of controls whose look comes from the model's display list, with little or nothing native
// in it.
class TCanvasPeer : public TQtPeer {
public:
    TCanvasPeer(TWinControl* control, QWidget* parent)
        : TCanvasPeer(control, new TQtCanvas(control, parent)) {}
    // Cuts the canvas off from the control before the base destructor hides it and schedules its
    // deletion.
    ~TCanvasPeer() override { static_cast<TQtCanvas*>(Widget())->Detach(); }
    // Buttons that paint themselves (bit buttons) take the focus as other buttons do.
    bool FocusOnClick() const override { return dynamic_cast<TButtonControl*>(Control()) != nullptr; }

protected:
    // Lets a derived peer bring its own kind of canvas.
    TCanvasPeer(TWinControl* control, TQtCanvas* canvas) : TQtPeer(control, canvas) {}
    // Makes Apply end every change with a repaint, since the picture is derived from the model.
    bool PaintsItself() const override { return true; }
};

// Page tabs as the style draws them, where the model places them; owner-drawn tabs are the
// model's picture. A click on a tab asks the model for its page.
class TQtPageCanvas : public TQtCanvas {
public:
    using TQtCanvas::TQtCanvas;

protected:
    void PaintNative(QPainter& painter) override {
        auto* pages = static_cast<TPageControl*>(Control());
        if (!pages) return;
        TRect display = pages->DisplayRect();
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        // The frame begins 2 pixels above the page area and reaches the widget's bottom: with
        // display.Top 24 and height 200 it starts at 22 and is 178 high. It is drawn before the
        // tabs, which may then overlap its upper edge.
        frame.rect = QRect(0, display.Top - 2, width(), height() - display.Top + 2);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
        if (pages->OwnerDraw()) return;
        // PageOfTab returning null ends the tabs, here and in OwnMouse.
        for (int i = 0; TTabSheet* page = pages->PageOfTab(i); ++i) {
            QStyleOptionTab tab;
            tab.initFrom(this);
            TRect r = pages->TabRect(i);
            tab.rect = QRect(r.Left, r.Top, r.Width(), r.Height());
            tab.shape = QTabBar::RoundedNorth;
            if (page == pages->ActivePage()) tab.state |= QStyle::State_Selected;
            style()->drawControl(QStyle::CE_TabBarTabShape, &tab, &painter, this);
            // The caption fits the model's tab, which is sized by the caption alone.
            painter.setPen(ToQColor(pages->Font()->Color()));
            painter.drawText(tab.rect, Qt::AlignCenter | Qt::TextShowMnemonic,
                             ToQString(page->Caption(), pages->Font()->Charset()));
        }
    }
};

class TPageControlPeer : public TCanvasPeer {
public:
    TPageControlPeer(TPageControl* pages, QWidget* parent)
        : TCanvasPeer(pages, new TQtPageCanvas(pages, parent)), FPages(pages) {}
    // A tab control takes the focus on a click, as a button does.
    bool FocusOnClick() const override { return true; }
    bool OwnMouse(QObject*, QMouseEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton) return true;
        QPoint p = event->position().toPoint();
        for (int i = 0; FPages->PageOfTab(i); ++i)
            if (FPages->TabRect(i).Contains(Point(p.x(), p.y()))) {
                // Selecting a page can run program code that frees the control, so the loop ends
                // here and FPages is not touched again.
                TWidgetInput::ItemSelected(FPages, i);
                break;
            }
        return true;
    }

private:
    TPageControl* FPages;
};

class TFormPeer : public TCanvasPeer {
public:
    // The cast picks the constructor taking a parent widget; a bare nullptr would fit the canvas
    // constructor equally well. No parent means a top-level window.
    TFormPeer(TCustomForm* form) : TCanvasPeer(form, static_cast<QWidget*>(nullptr)), FForm(form) {}

protected:
    void ApplyBounds() override {
        QWidget* w = Widget();
        // setFixedSize sets the minimum and maximum size, which keeps the user from resizing the
        // window.
        if (Fixed())
            w->setFixedSize(FForm->Width(), FForm->Height());
        else {
            // Lifts the limits left from a time when the border was fixed; otherwise resize would
            // be held to the old size.
            w->setMinimumSize(0, 0);
            w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            w->resize(FForm->Width(), FForm->Height());
        }
        // For a window, move places the frame, so the frame's corner is what gets compared.
        if (w->frameGeometry().topLeft() != QPoint(FForm->Left(), FForm->Top()))
            w->move(FForm->Left(), FForm->Top());
    }
    void ApplyVisible() override {
        QWidget* w = Widget();
        if (!FForm->Visible()) {
            w->hide();
            return;
        }
        // Qt heeds a change of modality only when a window is shown, so it is set beforehand and
        // left alone on a visible window.
        if (!w->isVisible()) w->setWindowModality(FForm->IsModal() ? Qt::ApplicationModal : Qt::NonModal);
        // This is the call that shows the window, as each of Qt's three state functions does.
        ApplyWindowState();
        w->raise();
    }
    void ApplyText() override { Widget()->setWindowTitle(ToQString(FForm->Caption(), Charset())); }
    void ApplyStyle() override {
        QWidget* w = Widget();
        Qt::WindowFlags flags = WindowFlags();
        // Setting the flags hides the window and can recreate it, so unchanged flags are left
        // alone. When they do change, the visibility is noted first, the bounds are set again
        // because the new border may be fixed or free, and the window is shown only if it was
        // before.
        if (w->windowFlags() != flags) {
            bool shown = w->isVisible();
            w->setWindowFlags(flags); // hides the window
            ApplyBounds();
            if (shown) ApplyVisible();
        } else if (w->isVisible())
            ApplyWindowState();
    }

private:
    // The borders that the user cannot drag to a new size.
    bool Fixed() const {
        TFormBorderStyle style = FForm->BorderStyle();
        return style == bsSingle || style == bsDialog || style == bsToolWindow;
    }
    // Every branch shows the window, so callers must first make sure that it should be visible.
    void ApplyWindowState() {
        switch (FForm->WindowState()) {
        case wsMinimized:
            Widget()->showMinimized();
            break;
        case wsMaximized:
            Widget()->showMaximized();
            break;
        default:
            Widget()->showNormal();
        }
    }
    Qt::WindowFlags WindowFlags() const {
        TFormBorderStyle style = FForm->BorderStyle();
        TBorderIcons icons = FForm->BorderIcons();
        Qt::WindowFlags flags = Qt::Window;
        if (style == bsDialog) flags = Qt::Dialog;
        if (style == bsToolWindow || style == bsSizeToolWin) flags = Qt::Tool;
        if (style == bsNone) return flags | Qt::FramelessWindowHint;
        // Switches off Qt's default title bar buttons, so that the window gets just those added
        // below.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        // Without the system menu no other button is given either. A bsDialog form with
        // biSystemMenu and biMinimize gets the menu and the close button but no minimise button.
        if (!icons.Contains(biSystemMenu)) return flags;
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style != bsDialog && icons.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
        if (style != bsDialog && icons.Contains(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
        if (icons.Contains(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
        return flags;
    }

    TCustomForm* FForm;
};

// Refuses typing that would pass the edit's MaxLength, counted in bytes as the model does.
class TByteLimit : public QValidator {
public:
    TByteLimit(TCustomEdit* edit, QObject* parent) : QValidator(parent), FEdit(edit) {}
    // Invalid makes the line edit refuse the change. A limit of 4 admits two characters of two
    // bytes each, while a third would make 6. A MaxLength of 0 means no limit.
    State validate(QString& input, int&) const override {
        int max = FEdit->MaxLength();
        return max > 0 && static_cast<int>(FromQString(input, FEdit->Font()->Charset()).size()) > max
                   ? Invalid
                   : Acceptable;
    }

private:
    TCustomEdit* FEdit;
};

class TEditPeer : public TQtPeer {
public:
    TEditPeer(TCustomEdit* edit, QWidget* parent) : TQtPeer(edit, new QLineEdit(parent)), FEdit(edit) {
        QLineEdit* line = Line();
        // Owned by the context, so it goes with the peer and not with the widget, which lives a
        // little longer and would otherwise still consult FEdit.
        line->setValidator(new TByteLimit(edit, Context()));
        // textEdited is raised by the user's edits and not by setText, so ApplyText does not come
        // back this way.
        QObject::connect(line, &QLineEdit::textEdited, Context(),
                         [this](const QString& text) { Edited(text); });
        QObject::connect(line, &QLineEdit::selectionChanged, Context(), [this] { PushSelection(); });
        QObject::connect(line, &QLineEdit::cursorPositionChanged, Context(), [this] { PushSelection(); });
    }

protected:
    void ApplyText() override {
        QString text = ToQString(FEdit->Text(), Charset());
        // Setting an equal text again would move the caret and lose the undo history in the middle
        // of typing.
        if (Line()->text() == text) return;
        Line()->setText(text);
        ApplySelection();
    }
    void ApplyState() override {
        Line()->setReadOnly(FEdit->ReadOnly());
        Line()->setEchoMode(FEdit->PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
        // PushSelection sets start and length in two steps; applying the state between them would
        // put a half-written selection into the widget.
        if (!PushingSelection) ApplySelection();
    }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    QLineEdit* Line() const { return static_cast<QLineEdit*>(Widget()); }

    void ApplySelection() {
        const AnsiString& text = FEdit->Text();
        int start = CharPos(text, FEdit->SelStart(), Charset());
        int end = CharPos(text, FEdit->SelStart() + FEdit->SelLength(), Charset());
        // An empty selection just places the caret, which also clears what was selected before.
        if (end > start)
            Line()->setSelection(start, end - start);
        else
            Line()->setCursorPosition(start);
    }
    void Edited(const QString& text) {
        if (Applying()) return;
        QPointer<QObject> alive(Context());
        // Read before the model is told, because its echo may replace the text and move the caret.
        int cursor = Line()->cursorPosition();
        TWidgetInput::TextEdited(FEdit, FromQString(text, Charset()));
        // The model's handlers may have freed the control and with it this peer; from here on no
        // member may be touched.
        if (!alive) return;
        // The model put its caret at the end; the user's caret stays where it was typed.
        {
            TApplyScope scope;
            // The handler may have shortened the text, so the caret is held within it. The scope
            // mutes the signal this raises; the final position is pushed once below.
            Line()->setCursorPosition(std::min(cursor, Len(Line()->text())));
        }
        PushSelection();
    }
    void PushSelection() {
        if (Applying() || !FEdit->Focused()) return;
        QLineEdit* line = Line();
        QString text = line->text();
        // selectionStart is -1 when nothing is selected, hence the caret position instead.
        int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        int end = start + (line->hasSelectedText() ? Len(line->selectedText()) : 0);
        int byteStart = BytePos(text, start, Charset());
        TPushScope scope;
        FEdit->SetSelStart(byteStart);
        // The length is the difference of two byte positions. Selecting the two-byte character
        // after "a" gives bytes 1 and 3, so a length of 2.
        FEdit->SetSelLength(BytePos(text, end, Charset()) - byteStart);
    }

    TCustomEdit* FEdit;
};

class TMemoPeer : public TQtPeer {
public:
    TMemoPeer(TMemo* memo, QWidget* parent) : TQtPeer(memo, new QPlainTextEdit(parent)), FMemo(memo) {
        QPlainTextEdit* edit = Edit();
        // Unlike the line edit's textEdited, textChanged also comes from setPlainText, so Edited
        // depends on its Applying() check to ignore the peer's own updates.
        QObject::connect(edit, &QPlainTextEdit::textChanged, Context(), [this] { Edited(); });
        QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, Context(),
                         [this] { PushSelection(); });
        QObject::connect(edit, &QPlainTextEdit::selectionChanged, Context(), [this] { PushSelection(); });
    }

protected:
    void ApplyText() override {
        QString text = ToQString(ToQtLines(FMemo->Text()), Charset());
        // setPlainText resets the caret and the undo history, so it is kept for real differences.
        if (Edit()->toPlainText() == text) return;
        Edit()->setPlainText(text);
        ApplySelection();
    }
    void ApplyState() override {
        Edit()->setReadOnly(FMemo->ReadOnly());
        if (!PushingSelection) ApplySelection();
    }
    void ApplyStyle() override {
        Edit()->setLineWrapMode(FMemo->WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        TScrollStyle bars = FMemo->ScrollBars();
        // Bars are either always there or never, whatever the length of the text; Qt's default
        // would show them as needed.
        auto policy = [](bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
        Edit()->setHorizontalScrollBarPolicy(policy(bars == ssHorizontal || bars == ssBoth));
        Edit()->setVerticalScrollBarPolicy(policy(bars == ssVertical || bars == ssBoth));
    }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    QPlainTextEdit* Edit() const { return static_cast<QPlainTextEdit*>(Widget()); }

    void ApplySelection() {
        AnsiString text = FMemo->Text();
        // Line ends are converted before counting, as the widget has one character where the model
        // has two. A position between CR and LF keeps its lone CR and so lands just after the line
        // break: "a\r" counts 2, like "a\n".
        int start = Len(ToQString(ToQtLines(text.substr(0, FMemo->SelStart())), Charset()));
        int end =
            Len(ToQString(ToQtLines(text.substr(0, FMemo->SelStart() + FMemo->SelLength())), Charset()));
        QTextCursor cursor = Edit()->textCursor();
        // The first call moves anchor and caret together; the second moves the caret alone and so
        // spans the selection.
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        Edit()->setTextCursor(cursor);
    }
    int ModelBytes(const QString& text, int pos) const {
        // Counts the CR of each line end: in "a\nb" position 2 is byte 3 of the model.
        return static_cast<int>(ToModelLines(FromQString(text.left(pos), Charset())).size());
    }
    void Edited() {
        if (Applying()) return;
        AnsiString text = ToModelLines(FromQString(Edit()->toPlainText(), Charset()));
        // The limit is checked after the fact on the model's form of the text: with a MaxLength of
        // 3, "ab" and a line end take 4 bytes and are undone.
        if (FMemo->MaxLength() > 0 && static_cast<int>(text.size()) > FMemo->MaxLength()) {
            TApplyScope scope; // the native memo took more than the model allows: back to the model's text
            ApplyText();
            return;
        }
        QPointer<QObject> alive(Context());
        int position = Edit()->textCursor().position();
        TWidgetInput::TextEdited(FMemo, text);
        // As in the line edit, the peer may be gone by now.
        if (!alive) return;
        {
            TApplyScope scope;
            QTextCursor cursor = Edit()->textCursor();
            // Held within the text, since Qt ignores a cursor position that is out of range.
            cursor.setPosition(std::min(position, Len(Edit()->toPlainText())));
            Edit()->setTextCursor(cursor);
        }
        PushSelection();
    }
    void PushSelection() {
        // A memo without the model's focus does not report its selection, so caret moves caused
        // elsewhere leave the model's alone.
        if (Applying() || !FMemo->Focused()) return;
        QTextCursor cursor = Edit()->textCursor();
        QString text = Edit()->toPlainText();
        int start = ModelBytes(text, cursor.selectionStart());
        TPushScope scope;
        FMemo->SetSelStart(start);
        FMemo->SetSelLength(ModelBytes(text, cursor.selectionEnd()) - start);
    }

    TMemo* FMemo;
};

// Buttons, check boxes and radio buttons: the model clicks, toggles and checks; the native
// widget only shows it.
template <class W> class TButtonPeer : public TQtPeer {
public:
    TButtonPeer(TWinControl* control, QWidget* parent) : TQtPeer(control, new W(parent)) {}
    bool ModelOwnsState() const override { return true; }
    // Qt may have toggled the button while handling the input itself; the model's state is put
    // back over it.
    void AfterNative() override {
        TApplyScope scope;
        ApplyState();
    }

protected:
    W* Button() const { return static_cast<W*>(Widget()); }
    void ApplyText() override { Button()->setText(ToQString(Control()->Caption(), Charset())); }
    QPalette::ColorRole FaceRole() const override { return QPalette::Button; }
};

class TCheckBoxPeer : public TButtonPeer<QCheckBox> {
public:
    using TButtonPeer::TButtonPeer;

protected:
    void ApplyState() override {
        auto* box = static_cast<TCustomCheckBox*>(Control());
        // A grayed state turns tristate on even where the user may not choose it, as Qt needs it
        // to show the third state. It goes off again with the next state.
        Button()->setTristate(box->AllowGrayed() || box->State() == cbGrayed);
        Button()->setCheckState(box->State() == cbChecked  ? Qt::Checked
                                : box->State() == cbGrayed ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
    }
};

class TRadioButtonPeer : public TButtonPeer<QRadioButton> {
public:
    TRadioButtonPeer(TWinControl* control, QWidget* parent) : TButtonPeer(control, parent) {
        Button()->setAutoExclusive(false); // the model unchecks the siblings
    }

protected:
    // Without auto-exclusion Qt also obeys setChecked(false) on the checked button of a group,
    // which it would otherwise ignore.
    void ApplyState() override { Button()->setChecked(static_cast<TRadioButton*>(Control())->Checked()); }
};

// Tells the model before its list drops down, so that OnDropDown can still fill it.
class TQtComboBox : public QComboBox {
public:
    TQtComboBox(TCustomComboBox* combo, QWidget* parent) : QComboBox(parent), FCombo(combo) {}
    void Detach() { FCombo = nullptr; }
    void showPopup() override {
        // If the handler frees the combo box, the peer's destructor calls Detach and clears
        // FCombo. This widget itself survives the call because its deletion is deferred.
        if (FCombo) TWidgetInput::DroppingDown(FCombo);
        if (FCombo) QComboBox::showPopup(); // unless the handler freed the combo box
    }

private:
    TCustomComboBox* FCombo;
};

class TComboBoxPeer : public TQtPeer {
public:
    TComboBoxPeer(TCustomComboBox* combo, QWidget* parent)
        : TQtPeer(combo, new TQtComboBox(combo, parent)), FCombo(combo) {
        // activated is raised by the user's choice and not by setCurrentIndex.
        QObject::connect(Combo(), &QComboBox::activated, Context(), [this](int index) { Selected(index); });
    }
    ~TComboBoxPeer() override { static_cast<TQtComboBox*>(Widget())->Detach(); }

protected:
    void ApplyStyle() override {
        QComboBox* combo = Combo();
        bool editable = FCombo->Style() != csDropDownList;
        // Each switch to editable creates a new line edit, so the setup below runs once for each
        // of them and the signal is not connected twice.
        if (combo->isEditable() == editable) return;
        combo->setEditable(editable);
        if (!editable) return;
        // By default Qt would add a typed text to the list on Enter, and its completer would alter
        // the text being typed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        // The same rule as for the peer's widget: the focus comes from the model.
        combo->lineEdit()->setFocusPolicy(Qt::NoFocus);
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, Context(), [this](const QString& text) {
            if (!Applying()) TWidgetInput::TextEdited(FCombo, FromQString(text, Charset()));
        });
        ApplyText();
    }
    void ApplyItems() override {
        QComboBox* combo = Combo();
        // Clearing loses the current index, and the first item added becomes current by itself;
        // ApplyItemIndex then restores the model's choice.
        combo->clear();
        TStrings* items = FCombo->Items();
        for (int i = 0; i < items->Count(); ++i)
            combo->addItem(ToQString(items->Strings(i), Charset()));
        ApplyItemIndex();
    }
    void ApplyItemIndex() override {
        Combo()->setCurrentIndex(FCombo->ItemIndex());
        // Changing the index overwrites the edit field, so the model's text has to follow it.
        ApplyText();
    }
    void ApplyText() override {
        QString text = ToQString(FCombo->Text(), Charset());
        // A drop-down list shows just its current item and has no text to set. The comparison
        // spares the caret while typing.
        if (Combo()->isEditable() && Combo()->currentText() != text) Combo()->setEditText(text);
    }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(Widget()); }
    void Selected(int index) {
        if (Applying()) return;
        QPointer<QObject> alive(Context());
        TWidgetInput::ItemSelected(FCombo, index);
        // The choice may have led the program to free the combo box.
        if (!alive) return;
        TApplyScope scope; // a refused choice shows the model's item again
        ApplyItemIndex();
    }

    TCustomComboBox* FCombo;
};

// The model keeps the item index and the selection: a click picks the item through the
// model; the keys move the native current row, which the model is then told.
class TListBoxPeer : public TQtPeer {
public:
    TListBoxPeer(TCustomListBox* list, QWidget* parent)
        : TQtPeer(list, new QListWidget(parent)), FList(list) {}

    void AfterNative() override {
        int row = List()->currentRow();
        // A row that differs from the model's was moved by the keyboard, so the model is told.
        // Otherwise the model's index and selection are shown again.
        if (row >= 0 && row != FList->ItemIndex()) {
            Select(row);
            return;
        }
        TApplyScope scope;
        ApplyItemIndex();
    }
    bool OwnMouse(QObject* receiver, QMouseEvent* event) override {
        // Input outside the item area, such as on the scroll bars, is left to the widget.
        if (receiver != List()->viewport()) return false;
        int row = List()->indexAt(event->position().toPoint()).row();
        // A press below the last item finds row -1 and changes nothing.
        if (row >= 0 && event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton)
            Select(row);
        return true;
    }

protected:
    void ApplyItems() override {
        QListWidget* list = List();
        list->clear();
        TStrings* items = FList->Items();
        for (int i = 0; i < items->Count(); ++i)
            list->addItem(ToQString(items->Strings(i), Charset()));
        ApplyItemIndex();
    }
    void ApplyItemIndex() override {
        QListWidget* list = List();
        // NoUpdate moves the current row without touching the selection, which is then set item by
        // item; with multiple selection the two can differ.
        list->setCurrentRow(FList->ItemIndex(), QItemSelectionModel::NoUpdate);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(FList->Selected(i));
    }
    void ApplyStyle() override {
        List()->setSelectionMode(FList->MultiSelect() ? QAbstractItemView::MultiSelection
                                                      : QAbstractItemView::SingleSelection);
    }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    QListWidget* List() const { return static_cast<QListWidget*>(Widget()); }
    void Select(int row) {
        QPointer<QObject> alive(Context());
        TWidgetInput::ItemSelected(FList, row);
        if (!alive) return;
        TApplyScope scope;
        // Shows what the model made of the choice, even if it kept its old item.
        ApplyItemIndex();
    }

    TCustomListBox* FList;
};

} // namespace

// The context is a bare QObject with two uses: connections name it as receiver and end with it,
// and a QPointer to it tells whether the peer still lives.
TQtPeer::TQtPeer(TWinControl* control, QWidget* widget)
    : FControl(control), FWidget(widget), FContext(std::make_unique<QObject>()) {
    // Qt moves the focus only when the model says so (TWidgetSet::SetFocus).
    FWidget->setFocusPolicy(Qt::NoFocus);
}

// The peer can be destroyed from within one of its widget's own signals or events, so the widget
// is deleted later from the event loop. Until then it must stay silent and out of sight.
TQtPeer::~TQtPeer() {
    FContext.reset(); // no signal reaches this peer any more
    FWidget->blockSignals(true);
    FWidget->hide();
    FWidget->deleteLater();
}

bool TQtPeer::Applying() {
    return ApplyDepth > 0;
}

// The scope covers the whole update, so signals that the widget raises in response are not
// reported as input.
void TQtPeer::Apply(TWidgetChange what) {
    TApplyScope scope;
    switch (what) {
    case wcBounds:
        ApplyBounds();
        break;
    case wcVisible:
        ApplyVisible();
        break;
    case wcEnabled:
        FWidget->setEnabled(FControl->Enabled());
        break;
    case wcText:
        ApplyText();
        break;
    case wcFont:
        ApplyFont();
        break;
    case wcColor:
        ApplyColor();
        break;
    case wcState:
        ApplyState();
        break;
    case wcItems:
        ApplyItems();
        break;
    case wcItemIndex:
        ApplyItemIndex();
        break;
    case wcStyle:
        ApplyStyle();
        break;
    case wcCursor:
        ApplyCursor();
        break;
    case wcHint: // the widget set shows hints, reading them when asked for
        break;
    case wcZOrder:
        // A window has no siblings to be sorted among, so it is just brought to the front.
        if (FWidget->isWindow() || !FControl->Parent())
            FWidget->raise();
        else
            // Restack the siblings in the model's order, the last on top.
            for (int i = 0; i < FControl->Parent()->ControlCount(); ++i)
                if (TQtPeer* sibling = FindPeer(dynamic_cast<TWinControl*>(FControl->Parent()->Controls(i))))
                    sibling->Widget()->raise();
        break;
    }
    if (PaintsItself()) FWidget->update();
}

// Must run after construction, as the hooks are virtual. The style goes first because it can
// create parts that later steps fill, such as a combo box's line edit. Showing comes last, so that
// the widget appears with its final content and place.
void TQtPeer::ApplyAll() {
    TApplyScope scope;
    ApplyStyle();
    ApplyCursor();
    ApplyFont(); // with the texts, which are read by the font's character set
    ApplyState();
    FWidget->setEnabled(FControl->Enabled());
    ApplyBounds();
    ApplyVisible();
}

void TQtPeer::ApplyCursor() {
    // Unsetting lets the widget inherit its parent's cursor, which setting an arrow would not.
    if (FControl->Cursor() == crDefault)
        FWidget->unsetCursor();
    else
        FWidget->setCursor(QtCursorShape(FControl->Cursor()));
}

Qt::CursorShape QtCursorShape(TCursor cursor) {
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    // Qt names the diagonals by slashes: BDiag runs from north-east to south-west, FDiag from
    // north-west to south-east.
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
        return Qt::DragMoveCursor;
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void TQtPeer::ApplyBounds() {
    FWidget->setGeometry(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
}

void TQtPeer::ApplyVisible() {
    FWidget->setVisible(FControl->Visible());
}

// The font also carries the text colour and the character set, so colours are set again and texts
// and items decoded anew.
void TQtPeer::ApplyFont() {
    FWidget->setFont(ToQFont(*FControl->Font()));
    ApplyColor();
    ApplyText();
    ApplyItems();
}

void TQtPeer::ApplyColor() {
    QPalette palette = FWidget->palette();
    QColor background = ToQColor(FControl->Color()), text = ToQColor(FControl->Font()->Color());
    // The Disabled group is left out, so a disabled widget keeps the greyed text colours it
    // already had.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, background);
        // The role a widget fills its face with varies: Base for edits and lists, Button for
        // buttons.
        palette.setColor(group, FaceRole(), background);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, text);
    }
    FWidget->setPalette(palette);
}

// The first match wins, so special classes must be tested before the general ones they derive
// from: in VCL a TMemo is also a TCustomEdit, and a TBitBtn also a TButton. Moving the general
// test up would give a memo a one-line edit.
std::unique_ptr<TQtPeer> CreatePeer(TWinControl* control, QWidget* parent) {
    auto* form = dynamic_cast<TCustomForm*>(control);
    if (form && !parent)
        return std::make_unique<TFormPeer>(form); // a form put on a control is a painted child
    if (auto* pages = dynamic_cast<TPageControl*>(control))
        return std::make_unique<TPageControlPeer>(pages, parent);
    if (dynamic_cast<TBitBtn*>(control)) return std::make_unique<TCanvasPeer>(control, parent);
    // A null result means the control is of another kind, and the tests go on.
    if (std::unique_ptr<TQtPeer> list = CreateListPeer(control, parent)) return list;
    if (auto* memo = dynamic_cast<TMemo*>(control)) return std::make_unique<TMemoPeer>(memo, parent);
    if (auto* edit = dynamic_cast<TCustomEdit*>(control)) return std::make_unique<TEditPeer>(edit, parent);
    if (dynamic_cast<TButton*>(control)) return std::make_unique<TButtonPeer<QPushButton>>(control, parent);
    if (dynamic_cast<TCustomCheckBox*>(control)) return std::make_unique<TCheckBoxPeer>(control, parent);
    if (dynamic_cast<TRadioButton*>(control)) return std::make_unique<TRadioButtonPeer>(control, parent);
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
        return std::make_unique<TComboBoxPeer>(combo, parent);
    if (auto* list = dynamic_cast<TCustomListBox*>(control))
        return std::make_unique<TListBoxPeer>(list, parent);
    // Whatever matched nothing above, including a form placed on another control, is painted from
    // its display list, so the result is never null.
    return std::make_unique<TCanvasPeer>(control, parent);
}
