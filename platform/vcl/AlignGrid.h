#pragma once
// The aligned string grid: a string grid whose columns, rows and single cells can carry their own
// alignment, fonts, item lists, hints and cell editors (a plain text, a text with an edit button,
// a drop-down list, a two-state cell).
#include "platform/vcl/Grids.h"

KR_ENUM(TCellEditor, ceText, ceEditButton, cePickList, ceTwoState)

// (Sender, ACol, ARow, var Hint)
KR_EVENT(TShowHintCellEvent, TObject*, int, int, AnsiString&)

class TStringAlignGrid : public TStringGrid {
    KR_CLASS(TStringAlignGrid, TStringGrid)
public:
    explicit TStringAlignGrid(TComponent* owner);
    ~TStringAlignGrid() override;

    // Alignment: a cell's own, else its column's, else its row's, else Alignment.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TAlignment AlignCol(int col) const;
    void SetAlignCol(int col, TAlignment value);
    TAlignment AlignRow(int row) const;
    void SetAlignRow(int row, TAlignment value);
    TAlignment AlignCell(int col, int row) const;
    void SetAlignCell(int col, int row, TAlignment value);
    TAlignment CellAlignment(int col, int row) const override;

    // Fonts: nullptr where none of its own is set; setting copies the font (nullptr removes).
    // A cell is drawn with its own font, else its column's (FixFontCol for fixed cells), else
    // its row's (FixFontRow), else the grid's.
    TFont* FontCell(int col, int row) const;
    void SetFontCell(int col, int row, TFont* font);
    TFont* FontCol(int col) const;
    void SetFontCol(int col, TFont* font);
    TFont* FixFontCol(int col) const;
    void SetFixFontCol(int col, TFont* font);
    TFont* FontRow(int row) const;
    void SetFontRow(int row, TFont* font);
    TFont* FixFontRow(int row) const;
    void SetFixFontRow(int row, TFont* font);
    const TFont& CellFont(int col, int row) const override;

    // Item lists of drop-down cells: nullptr where none is set; setting copies (nullptr removes).
    // A cell offers its own list, else its column's, else its row's.
    TStrings* ListCell(int col, int row) const;
    void SetListCell(int col, int row, TStrings* items);
    TStrings* ListCol(int col) const;
    void SetListCol(int col, TStrings* items);
    TStrings* ListRow(int row) const;
    void SetListRow(int row, TStrings* items);
    TStrings* CellList(int col, int row) const;

    // Hints: a cell's own text, passed through OnShowHintCell.
    AnsiString HintCell(int col, int row) const;
    void SetHintCell(int col, int row, const AnsiString& value);
    AnsiString CellHint(int col, int row);

    // Cell editors by column (ceText unless set).
    TCellEditor EditorCol(int col) const;
    void SetEditorCol(int col, TCellEditor value);
    // The two texts of a two-state cell ("Y" and "N" unless set).
    const AnsiString& CheckedText() const { return FCheckedText; }
    void SetCheckedText(const AnsiString& value) { FCheckedText = value; }
    const AnsiString& UncheckedText() const { return FUncheckedText; }
    void SetUncheckedText(const AnsiString& value) { FUncheckedText = value; }

    // The user at a cell editor; each goes through SetEditText (OnSetEditText) and is refused
    // (false) where the cell cannot be edited or has another editor.
    bool UserEditButtonClick(int col, int row); // fires OnEditButtonClick with the cell current
    bool UserPickItem(int col, int row, int index);
    bool UserToggle(int col, int row); // checked <-> unchecked; an empty cell counts as unchecked

    const TShowHintCellEvent& OnShowHintCell() const { return FOnShowHintCell; }
    void SetOnShowHintCell(const TShowHintCellEvent& e) { FOnShowHintCell = e; }
    const TNotifyEvent& OnEditButtonClick() const { return FOnEditButtonClick; }
    void SetOnEditButtonClick(const TNotifyEvent& e) { FOnEditButtonClick = e; }

private:
    struct TExtras {
        bool HasAlignment = false;
        TAlignment Alignment = taLeftJustify;
        std::unique_ptr<TFont> Font, FixFont;
        std::unique_ptr<TStringList> List;
        AnsiString Hint;
        TCellEditor Editor = ceText;
    };
    using TCellKey = std::pair<int, int>;
    static TExtras* Find(std::map<int, TExtras>& map, int key);
    static const TExtras* Find(const std::map<int, TExtras>& map, int key);
    const TExtras* FindCell(int col, int row) const;
    static void SetFont(std::unique_ptr<TFont>& slot, TFont* font);
    static void SetList(std::unique_ptr<TStringList>& slot, TStrings* items);
    bool CanUseEditor(int col, int row, TCellEditor editor) const;

    TAlignment FAlignment = taLeftJustify;
    std::map<int, TExtras> FCols, FRows;
    std::map<TCellKey, TExtras> FCells;
    AnsiString FCheckedText = "Y";
    AnsiString FUncheckedText = "N";
    TShowHintCellEvent FOnShowHintCell;
    TNotifyEvent FOnEditButtonClick;
};
