/*
 * Parses an edit mask into FPositions, one entry per place shown, and fits text to it. Text stays
 * the store of the value: typing and backspace read it into cells, one per position with 0 for
 * empty, change the cells and write them back through SetText. FCaret counts mask positions, not
 * characters of Text. With no positions the edit counts as unmasked and behaves as a plain
 * TCustomEdit.
 */
#include "platform/vcl/Mask.h"

#include <algorithm>
#include <cctype>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TCustomMaskEdit);
KR_PUBLISH(TMaskEdit, KR_PROP(TMaskEdit, EditMask), KR_PROP(TMaskEdit, Text), KR_PROP(TMaskEdit, MaxLength),
           KR_PROP(TMaskEdit, ReadOnly), KR_PROP(TMaskEdit, CharCase), KR_PROP(TMaskEdit, PasswordChar),
           KR_PROP(TMaskEdit, AutoSelect), KR_PROP(TMaskEdit, AutoSize), KR_PROP(TMaskEdit, ImeName),
           KR_PROP(TMaskEdit, OnChange));

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

// Reparses from scratch. For "00-00;0;*" the loop stops at the first semicolon with five
// positions, the 0 turns FSaveLiterals off, and the character after the second semicolon becomes
// FBlank.
void TCustomMaskEdit::SetEditMask(const AnsiString& value) {
    FEditMask = value;
    FPositions.clear();
    // Without this reset, a mask that leaves out the later fields would keep the settings of the
    // mask before it.
    FSaveLiterals = true;
    FBlank = '_';
    TCaseRule rule = crNone;
    std::size_t i = 0;
    for (; i < value.size() && value[i] != ';'; ++i) {
        char c = value[i];
        switch (c) {
        case '!':
            // Takes up no position; the character survives only in FEditMask.
            break;
        case '>':
            rule = crUpper;
            break;
        case '<':
            if (i + 1 < value.size() && value[i + 1] == '>') {
                ++i;
                rule = crNone;
            } else {
                rule = crLower;
            }
            break;
        case '\\':
            // Consuming the next character here keeps an escaped semicolon from ending the mask. A
            // backslash at the very end adds nothing.
            if (i + 1 < value.size()) FPositions.push_back({0, value[++i], rule});
            break;
        case 'L':
        case 'l':
        case 'A':
        case 'a':
        case 'C':
        case 'c':
        case '0':
        case '9':
        case '#':
            FPositions.push_back({c, 0, rule});
            break;
        case '/':
            // The separator is copied into the position, so a later change of DateSeparator has no
            // effect until the mask is set again.
            FPositions.push_back({0, DateSeparator, rule});
            break;
        case ':':
            FPositions.push_back({0, TimeSeparator, rule});
            break;
        case '_':
            FPositions.push_back({0, ' ', rule});
            break;
        default:
            FPositions.push_back({0, c, rule});
        }
    }
    if (i + 1 < value.size()) FSaveLiterals = value[i + 1] != '0';
    std::size_t second = value.find(';', i + 1);
    if (i < value.size() && second != AnsiString::npos && second + 1 < value.size())
        FBlank = value[second + 1];
    FCaret = 0;
    TextChanged();
}

// Expects a data position, since a literal would fall into the default case; the callers test Kind
// first or go through NextDataPos. Letters and digits are ASCII only, and upper and lower case
// kinds accept the same characters.
bool TCustomMaskEdit::Fits(const TMaskPos& pos, char c) const {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::iscntrl(u)) return false;
    switch (pos.Kind) {
    case 'L':
    case 'l':
        return u < 0x80 && std::isalpha(u);
    case 'A':
    case 'a':
        return u < 0x80 && std::isalnum(u);
    case '0':
    case '9':
        return u < 0x80 && std::isdigit(u);
    case '#':
        return (u < 0x80 && std::isdigit(u)) || c == '+' || c == '-';
    default: // C c: any single-byte character
        // A cell holds a single char, so a lead byte, which needs a second byte after it, is
        // refused.
        return !IsAnsiLeadByte(u);
    }
}

char TCustomMaskEdit::Cased(const TMaskPos& pos, char c) {
    // toupper and tolower are undefined for negative values, which a plain char above 0x7F can
    // have.
    unsigned char u = static_cast<unsigned char>(c);
    if (pos.Case == crUpper) return static_cast<char>(std::toupper(u));
    if (pos.Case == crLower) return static_cast<char>(std::tolower(u));
    return c;
}

// Walks mask and text side by side. With "00-00" and kept literals, "1234" still gives 1, 2, 3, 4,
// because a missing literal uses up no text.
std::vector<char> TCustomMaskEdit::Cells(const AnsiString& text) const {
    std::vector<char> cells(FPositions.size(), 0);
    std::size_t t = 0;
    for (std::size_t p = 0; p < FPositions.size(); ++p) {
        const TMaskPos& pos = FPositions[p];
        if (!pos.Kind) {
            // A kept literal stands in the text at its place; skip it when it is there.
            if (FSaveLiterals && t < text.size() && text[t] == pos.Literal) ++t;
            continue;
        }
        if (t >= text.size()) continue;
        char c = text[t++];
        // A character that does not fit has already been consumed, so its cell stays empty and the
        // ones after it keep their places: "1x-34" becomes "1 -34".
        if (c != FBlank && c != ' ' && Fits(pos, c)) cells[p] = Cased(pos, c);
    }
    return cells;
}

// With literals kept the result has exactly one character per position, which lets selection
// offsets serve as mask positions. Inner blanks remain in both modes, so that Cells can read the
// text back into the same positions.
AnsiString TCustomMaskEdit::TextOf(const std::vector<char>& cells) const {
    AnsiString text;
    for (std::size_t p = 0; p < FPositions.size(); ++p) {
        if (!FPositions[p].Kind) {
            if (FSaveLiterals) text += FPositions[p].Literal;
        } else {
            text += cells[p] ? cells[p] : ' ';
        }
    }
    return FSaveLiterals ? text : TrimRight(text);
}

AnsiString TCustomMaskEdit::EditTextOf(const std::vector<char>& cells) const {
    AnsiString text;
    for (std::size_t p = 0; p < FPositions.size(); ++p)
        text += !FPositions[p].Kind ? FPositions[p].Literal : cells[p] ? cells[p] : FBlank;
    return text;
}

AnsiString TCustomMaskEdit::EditText() const {
    return IsMasked() ? EditTextOf(Cells(Text())) : Text();
}

void TCustomMaskEdit::SetEditText(const AnsiString& value) {
    if (!IsMasked()) return SetText(value);
    // The edit text has every literal at its place, whatever the mask keeps in Text.
    std::vector<char> cells(FPositions.size(), 0);
    // Matches by index alone: characters at literal places are ignored, and a value that is too
    // short leaves the remaining cells empty.
    for (std::size_t p = 0; p < FPositions.size() && p < value.size(); ++p)
        if (FPositions[p].Kind && value[p] != FBlank && Fits(FPositions[p], value[p]))
            cells[p] = Cased(FPositions[p], value[p]);
    SetText(TextOf(cells));
}

void TCustomMaskEdit::TextChanged() {
    if (IsMasked()) {
        AnsiString fitted = TextOf(Cells(Text()));
        // The comparison ends the recursion, and for a masked edit the base class is told of a
        // change only once Text is in fitted form.
        if (fitted != Text()) {
            SetText(fitted); // comes back here once with the fitted text
            return;
        }
    }
    TCustomEdit::TextChanged();
}

int TCustomMaskEdit::NextDataPos(int from) const {
    for (int p = std::max(from, 0); p < static_cast<int>(FPositions.size()); ++p)
        if (FPositions[p].Kind) return p;
    return -1;
}

// Callers set FCaret first, because the selection is placed from it here.
void TCustomMaskEdit::PutCells(const std::vector<char>& cells) {
    SetText(TextOf(cells));
    // The edit text and Text have the same places when the literals are kept.
    if (FSaveLiterals) SetSelStart(FCaret);
    SetModified(true);
}

bool TCustomMaskEdit::UserInsert(const AnsiString& typed) {
    if (!IsMasked()) return TCustomEdit::UserInsert(typed);
    if (ReadOnly()) return false;
    std::vector<char> cells = Cells(Text());
    // The cells are a local copy, so if the first typed character is refused the selected text
    // stays. Zeroing a cell at a literal place is harmless, as TextOf takes literals from the
    // mask.
    if (FSaveLiterals && SelLength() > 0) {
        for (int p = SelStart(); p < SelStart() + SelLength() && p < static_cast<int>(cells.size()); ++p)
            cells[p] = 0;
        FCaret = SelStart();
    }
    bool any = false;
    // Stops at the first misfit but keeps what came before. Typing "12a" into an empty "00-00" at
    // caret 0 fills two cells, then refuses the a at position 3, and the call still returns true.
    for (char c : typed) {
        int p = NextDataPos(FCaret);
        if (p < 0 || !Fits(FPositions[p], c)) break;
        cells[p] = Cased(FPositions[p], c);
        FCaret = p + 1;
        any = true;
    }
    if (!any) return false;
    PutCells(cells);
    return true;
}

bool TCustomMaskEdit::UserBackspace() {
    if (!IsMasked()) return TCustomEdit::UserBackspace();
    if (ReadOnly()) return false;
    // Steps back over literals: in "00-00" with the caret at 3, position 2 is the dash, so cell 1
    // is emptied and the caret moves to 1. Later characters do not shift left.
    int p = std::min(FCaret, static_cast<int>(FPositions.size())) - 1;
    while (p >= 0 && !FPositions[p].Kind)
        --p;
    if (p < 0) return false;
    std::vector<char> cells = Cells(Text());
    cells[p] = 0;
    FCaret = p;
    PutCells(cells);
    return true;
}

// Takes the text as edit text, with literals at their places, even when Text itself leaves them
// out.
void TCustomMaskEdit::UserText(const AnsiString& text) {
    if (!IsMasked()) return TCustomEdit::UserText(text);
    SetEditText(text);
    SetModified(true);
}

void TCustomMaskEdit::DoEnter() {
    FCaret = 0;
    TCustomEdit::DoEnter();
}
