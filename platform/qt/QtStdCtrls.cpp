// Peers of the standard controls: edits, memos, buttons, check boxes, radio buttons, combo
// boxes and list boxes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

#include "platform/qt/QtCodePage.h"
#include "platform/qt/QtControls.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Set while PushSelection writes to the model, in the edit and memo peers alike. SetSelStart and
// SetSelLength are two calls, so an echo of the first through ApplyState would see the new start
// with the old length; ApplyState therefore leaves the widget's selection alone while this is
// true.
bool PushingSelection = false;

// The model's selection is set from the widget's; the model's echo must not move it back.
class TPushScope {
public:
    TPushScope() { PushingSelection = true; }
    ~TPushScope() { PushingSelection = false; }
};

int Len(const QString& s) {
    return static_cast<int>(s.size());
}

// Model texts end lines with CR LF, Qt's text documents with LF.
AnsiString ToModelLines(const AnsiString& text) {
    // Puts a CR before every LF, so the input must have bare LF ends: "a\nb" grows from 3 to 4
    // bytes, while a text already using CR LF would get a second CR.
    AnsiString out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
AnsiString ToQtLines(const AnsiString& text) {
    AnsiString out;
    // Drops a CR only when an LF follows it directly, so "a\r\nb" becomes "a\nb"; a lone CR or one
    // at the very end stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Byte positions of the model against character positions of the widget.
int CharPos(const AnsiString& text, int bytePos, TFontCharset charset) {
    // Decodes the bytes before the position and counts the characters they give. With a
    // double-byte character followed by "a", byte position 3 is character position 2. The max
    // matters because a negative count would turn into a huge unsigned one and take the whole
    // text.
    return Len(ToQString(text.substr(0, std::max(bytePos, 0)), charset));
}
int BytePos(const QString& text, int charPos, TFontCharset charset) {
    // The reverse of CharPos: encodes the characters before the position and counts the bytes, so
    // the result depends on the charset.
    return static_cast<int>(FromQString(text.left(charPos), charset).size());
}

// Refuses typing that would pass the edit's MaxLength, counted in bytes as the model does.
class TByteLimit : public QValidator {
public:
    TByteLimit(TCustomEdit* edit, QObject* parent) : QValidator(parent), FEdit(edit) {}
    // Invalid makes the line edit drop the change and keep its old text. With a limit of 4, three
    // double-byte characters are refused, since they take 6 bytes; a limit of 0 or less means
    // none. The limit is read at each call, so a change in the model applies from the next
    // keystroke.
    State validate(QString& input, int&) const override {
        int max = FEdit->MaxLength();
        return max > 0 && static_cast<int>(FromQString(input, FEdit->Font()->Charset()).size()) > max
                   ? Invalid
                   : Acceptable;
    }

private:
    TCustomEdit* FEdit;
};

// The Apply methods carry text, state and selection from the model to the line edit; Edited and
// PushSelection carry the user's changes back. The latter two return at once while Applying() is
// true, which keeps the peer's own writes from coming back as user input.
class TEditPeer : public TQtPeer {
public:
    TEditPeer(TCustomEdit* edit, QWidget* parent) : TQtPeer(edit, new QLineEdit(parent)), FEdit(edit) {
        QLineEdit* line = Line();
        // The validator is a child of Context() and is deleted with it. The connections below also
        // name Context(), so none of their lambdas runs once it is gone.
        line->setValidator(new TByteLimit(edit, Context()));
        // QLineEdit emits textEdited for the user's changes only, not for setText.
        QObject::connect(line, &QLineEdit::textEdited, Context(),
                         [this](const QString& text) { Edited(text); });
        // Both signals are needed: a caret that moves with nothing selected changes no selection,
        // and a selection may change on its own.
        QObject::connect(line, &QLineEdit::selectionChanged, Context(), [this] { PushSelection(); });
        QObject::connect(line, &QLineEdit::cursorPositionChanged, Context(), [this] { PushSelection(); });
    }

protected:
    void ApplyText() override {
        QString text = ToQString(FEdit->Text(), Charset());
        // setText moves the caret to the end and clears the undo history, so a text that is
        // already shown, such as the echo of typing, must not be set again.
        if (Line()->text() == text) return;
        Line()->setText(text);
        ApplySelection();
    }
    void ApplyState() override {
        Line()->setReadOnly(FEdit->ReadOnly());
        // The password character only switches the mode on; which character hides the text is left
        // to Qt.
        Line()->setEchoMode(FEdit->PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
        if (!PushingSelection) ApplySelection();
    }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    QLineEdit* Line() const { return static_cast<QLineEdit*>(Widget()); }

    void ApplySelection() {
        const AnsiString& text = FEdit->Text();
        int start = CharPos(text, FEdit->SelStart(), Charset());
        int end = CharPos(text, FEdit->SelStart() + FEdit->SelLength(), Charset());
        // An empty range needs setCursorPosition, because a selection of length zero would not
        // place the caret.
        if (end > start)
            Line()->setSelection(start, end - start);
        else
            Line()->setCursorPosition(start);
    }
    void Edited(const QString& text) {
        if (Applying()) return;
        // Handlers run by TextEdited may destroy this peer. The pointer turns null with Context(),
        // and after that no member may be touched.
        QPointer<QObject> alive(Context());
        // Read before the model is told, since the model's reply can move the caret.
        int cursor = Line()->cursorPosition();
        TWidgetInput::TextEdited(FEdit, FromQString(text, Charset()));
        if (!alive) return;
        // The model put its caret at the end; the user's caret stays where it was typed.
        {
            TQtApplyScope scope;
            // A handler may have shortened the text, so the old position is capped at the new
            // length. The scope keeps this move from being pushed by the signal; PushSelection
            // then reports it once.
            Line()->setCursorPosition(std::min(cursor, Len(Line()->text())));
        }
        PushSelection();
    }
    void PushSelection() {
        if (Applying() || !FEdit->Focused()) return;
        QLineEdit* line = Line();
        QString text = line->text();
        // Without a selection, start and end are both the caret and the length sent is 0. With a
        // double-byte character followed by a selected "ab", the widget's range 1 to 3 becomes
        // byte start 2 and length 2.
        int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        int end = start + (line->hasSelectedText() ? Len(line->selectedText()) : 0);
        int byteStart = BytePos(text, start, Charset());
        TPushScope scope;
        FEdit->SetSelStart(byteStart);
        FEdit->SetSelLength(BytePos(text, end, Charset()) - byteStart);
    }

    TCustomEdit* FEdit;
};

// Works like the edit's peer, but positions and texts must also be converted between CR LF and LF,
// which changes their length.
class TMemoPeer : public TQtPeer {
public:
    TMemoPeer(TMemo* memo, QWidget* parent) : TQtPeer(memo, new QPlainTextEdit(parent)), FMemo(memo) {
        QPlainTextEdit* edit = Edit();
        // Unlike QLineEdit's textEdited, textChanged also fires for setPlainText, so the
        // Applying() test in Edited is what tells typing from the peer's own writes.
        QObject::connect(edit, &QPlainTextEdit::textChanged, Context(), [this] { Edited(); });
        QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, Context(),
                         [this] { PushSelection(); });
        QObject::connect(edit, &QPlainTextEdit::selectionChanged, Context(), [this] { PushSelection(); });
    }

protected:
    void ApplyText() override {
        QString text = ToQString(ToQtLines(FMemo->Text()), Charset());
        // setPlainText resets the caret and the undo history, so an unchanged text is left alone.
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
        // The model names the bars to show, so each is either always on or always off, never shown
        // as needed.
        auto policy = [](bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
        Edit()->setHorizontalScrollBarPolicy(policy(bars == ssHorizontal || bars == ssBoth));
        Edit()->setVerticalScrollBarPolicy(policy(bars == ssVertical || bars == ssBoth));
    }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    QPlainTextEdit* Edit() const { return static_cast<QPlainTextEdit*>(Widget()); }

    void ApplySelection() {
        AnsiString text = FMemo->Text();
        // The prefix is cut in model bytes first and converted afterwards. In "ab\r\ncd", SelStart
        // 4 gives the prefix "ab\n" and so position 3.
        int start = Len(ToQString(ToQtLines(text.substr(0, FMemo->SelStart())), Charset()));
        int end =
            Len(ToQString(ToQtLines(text.substr(0, FMemo->SelStart() + FMemo->SelLength())), Charset()));
        QTextCursor cursor = Edit()->textCursor();
        // The first call moves anchor and caret together; the second moves only the caret and so
        // spans the selection.
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        Edit()->setTextCursor(cursor);
    }
    int ModelBytes(const QString& text, int pos) const {
        // The reverse of ApplySelection's conversion: position 3 in "ab\ncd" covers "ab\r\n",
        // which is 4 bytes.
        return static_cast<int>(ToModelLines(FromQString(text.left(pos), Charset())).size());
    }
    void Edited() {
        if (Applying()) return;
        AnsiString text = ToModelLines(FromQString(Edit()->toPlainText(), Charset()));
        // QPlainTextEdit takes no validator, so the limit is checked after the change, and the
        // whole change is undone. A line break counts as two bytes: "ab\ncd" is 6 bytes and does
        // not fit a limit of 5.
        if (FMemo->MaxLength() > 0 && static_cast<int>(text.size()) > FMemo->MaxLength()) {
            TQtApplyScope scope; // the native memo took more than the model allows: back to the model's text
            ApplyText();
            return;
        }
        QPointer<QObject> alive(Context());
        int position = Edit()->textCursor().position();
        TWidgetInput::TextEdited(FMemo, text);
        if (!alive) return;
        {
            TQtApplyScope scope;
            QTextCursor cursor = Edit()->textCursor();
            cursor.setPosition(std::min(position, Len(Edit()->toPlainText())));
            Edit()->setTextCursor(cursor);
        }
        PushSelection();
    }
    void PushSelection() {
        if (Applying() || !FMemo->Focused()) return;
        QTextCursor cursor = Edit()->textCursor();
        QString text = Edit()->toPlainText();
        // selectionStart is never after selectionEnd, whichever way the user dragged, and both
        // equal the caret when nothing is selected, so the length cannot be negative.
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
    // Makes the widget set block the native widget's signals while it forwards an event to it.
    bool ModelOwnsState() const override { return true; }
    // Runs after a forwarded event. A native check box toggles itself on a click, so the model's
    // state is put back here; the widget changes for good only when the model does.
    void AfterNative() override {
        TQtApplyScope scope;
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
        // A grayed state keeps the third state on even if AllowGrayed is false, so that a state
        // set by code can be shown.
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
    // Unchecking works only with auto-exclusion off: Qt refuses to uncheck the checked button of
    // an exclusive group.
    void ApplyState() override { Button()->setChecked(static_cast<TRadioButton*>(Control())->Checked()); }
};

// Tells the model before its list drops down, so that OnDropDown can still fill it.
class TQtComboBox : public QComboBox {
public:
    TQtComboBox(TCustomComboBox* combo, QWidget* parent) : QComboBox(parent), FCombo(combo) {}
    // Called by the peer's destructor. It is also how showPopup, still running in the widget,
    // learns that the handler freed the combo box.
    void Detach() { FCombo = nullptr; }
    void showPopup() override {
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
        // activated comes from the user's choice only, also when the current item is chosen again;
        // setCurrentIndex does not emit it.
        QObject::connect(Combo(), &QComboBox::activated, Context(), [this](int index) { Selected(index); });
    }
    ~TComboBoxPeer() override { static_cast<TQtComboBox*>(Widget())->Detach(); }

protected:
    void ApplyStyle() override {
        QComboBox* combo = Combo();
        bool editable = FCombo->Style() != csDropDownList;
        // setEditable(true) creates a new line edit that needs the setup and connection below.
        // Leaving when nothing changed keeps one line edit from being connected twice, which would
        // report each edit twice.
        if (combo->isEditable() == editable) return;
        combo->setEditable(editable);
        if (!editable) return;
        // The items belong to the model, so Enter must not add the typed text to the list, nor may
        // Qt's default completer alter what is typed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->lineEdit()->setFocusPolicy(Qt::NoFocus);
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, Context(), [this](const QString& text) {
            if (!Applying()) TWidgetInput::TextEdited(FCombo, FromQString(text, Charset()));
        });
        ApplyText();
    }
    void ApplyItems() override {
        QComboBox* combo = Combo();
        // Clearing also loses the current index, so ApplyItemIndex must follow once the list is
        // filled.
        combo->clear();
        TStrings* items = FCombo->Items();
        for (int i = 0; i < items->Count(); ++i)
            combo->addItem(ToQString(items->Strings(i), Charset()));
        ApplyItemIndex();
    }
    void ApplyItemIndex() override {
        // In an editable box this replaces the typed text with the item's, or with nothing for
        // index -1; ApplyText then restores the model's text.
        Combo()->setCurrentIndex(FCombo->ItemIndex());
        ApplyText();
    }
    void ApplyText() override {
        QString text = ToQString(FCombo->Text(), Charset());
        // Setting an equal text again would move the caret while the user types. A box that is not
        // editable shows its current item and needs no text.
        if (Combo()->isEditable() && Combo()->currentText() != text) Combo()->setEditText(text);
    }
    QPalette::ColorRole FaceRole() const override { return QPalette::Base; }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(Widget()); }
    void Selected(int index) {
        if (Applying()) return;
        QPointer<QObject> alive(Context());
        TWidgetInput::ItemSelected(FCombo, index);
        if (!alive) return;
        TQtApplyScope scope; // a refused choice shows the model's item again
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

    // After a forwarded key the native row may have moved: with the model at 2 and the widget at
    // 3, row 3 is selected through the model. If the rows agree, the model's selection is still
    // reapplied, as the key may have changed it natively.
    void AfterNative() override {
        int row = List()->currentRow();
        if (row >= 0 && row != FList->ItemIndex()) {
            Select(row);
            return;
        }
        TQtApplyScope scope;
        ApplyItemIndex();
    }
    // True keeps the event from the native list. Only the viewport's mouse is taken, so scroll
    // bars still work natively; a point below the last item gives row -1 and selects nothing.
    bool OwnMouse(QObject* receiver, QMouseEvent* event) override {
        if (receiver != List()->viewport()) return false;
        int row = List()->indexAt(event->position().toPoint()).row();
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
        // NoUpdate moves the current row without touching the selection, which the loop then
        // copies item by item; a multiple selection would otherwise be disturbed.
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
    // The model decides what the click or key selects, so its answer is shown afterwards, even if
    // it kept the old item.
    void Select(int row) {
        QPointer<QObject> alive(Context());
        TWidgetInput::ItemSelected(FList, row);
        if (!alive) return;
        TQtApplyScope scope;
        ApplyItemIndex();
    }

    TCustomListBox* FList;
};

// Runs during static initialization, before main. The && chain stops at the first registration
// that answers false.
const bool registered = RegisterQtPeerOf<TCustomEdit, TEditPeer>() && RegisterQtPeerOf<TMemo, TMemoPeer>() &&
                        RegisterQtPeerOf<TButton, TButtonPeer<QPushButton>>() &&
                        RegisterQtPeerOf<TCustomCheckBox, TCheckBoxPeer>() &&
                        RegisterQtPeerOf<TRadioButton, TRadioButtonPeer>() &&
                        RegisterQtPeerOf<TCustomComboBox, TComboBoxPeer>() &&
                        RegisterQtPeerOf<TCustomListBox, TListBoxPeer>();

} // namespace
