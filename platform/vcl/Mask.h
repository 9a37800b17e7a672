#pragma once
// The mask edit. An edit mask is "mask;save;blank": the mask characters (L l letter, A a letter
// or digit, C c any character, 0 9 digit, # digit or sign: upper case required, lower case
// optional; > and < change the case of what follows, <> ends that; \ makes the next character a
// literal; / and : are the date and time separators; _ is a blank; ! is kept as a flag; any
// other character is a literal), then "0" when Text leaves the literals out (anything else keeps
// them), then the character shown in an empty position ("_" when not given).
#include "platform/vcl/StdCtrls.h"

class TCustomMaskEdit : public TCustomEdit {
    KR_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* owner);

    const AnsiString& EditMask() const { return FEditMask; }
    // Formats the current text into the new mask (so the text of an empty edit becomes the
    // mask's empty text: its literals with blanks, when literals are kept).
    void SetEditMask(const AnsiString& value);
    bool IsMasked() const { return !FPositions.empty(); }
    // What the edit shows: literals, typed characters and the blank character in empty positions.
    AnsiString EditText() const;
    void SetEditText(const AnsiString& value);
    // Text (Caption) holds the value: with literals kept, the edit text with blanks for empty
    // positions; without, the typed characters alone (empty positions as blanks, trailing ones
    // dropped). A text given is fitted to the mask.

    // Typing overwrites positions from the caret on, skipping literals; a character that does
    // not fit its position is refused (false).
    // A selection (with literals kept) is emptied first and typing starts at its start.
    bool UserInsert(const AnsiString& text) override;
    // Empties the position before the caret.
    bool UserBackspace() override;
    void UserText(const AnsiString& text) override;

protected:
    void TextChanged() override;
    void DoEnter() override;

private:
    enum TCaseRule { crNone, crUpper, crLower };
    struct TMaskPos {
        char Kind;    // 0 for a literal, else the mask character
        char Literal; // a literal's character
        TCaseRule Case;
    };
    bool Fits(const TMaskPos& pos, char c) const;
    static char Cased(const TMaskPos& pos, char c);
    // The characters of the data positions (0: empty) that a text stands for.
    std::vector<char> Cells(const AnsiString& text) const;
    AnsiString TextOf(const std::vector<char>& cells) const;
    AnsiString EditTextOf(const std::vector<char>& cells) const;
    int NextDataPos(int from) const; // -1 when none
    void PutCells(const std::vector<char>& cells);

    AnsiString FEditMask;
    std::vector<TMaskPos> FPositions;
    bool FSaveLiterals = true;
    char FBlank = '_';
    int FCaret = 0; // position in the edit text
};

class TMaskEdit : public TCustomMaskEdit {
    KR_CLASS(TMaskEdit, TCustomMaskEdit)
public:
    using TCustomMaskEdit::TCustomMaskEdit;
};
