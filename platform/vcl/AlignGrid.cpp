/*
 * Stores optional settings for single cells, columns and rows in three sparse maps and works out
 * which of them applies to a given cell. Setters create a map entry on first use; getters only
 * look, so reading never adds one. One entry holds all kinds of setting, so its presence does not
 * mean that a particular setting was made. The user actions first check the column's editor, then
 * focus the cell, and only then change its text or fire the event.
 */
#include "platform/vcl/AlignGrid.h"

KR_PUBLISH(TStringAlignGrid, KR_PROP(TStringAlignGrid, Alignment), KR_PROP(TStringAlignGrid, CheckedText),
           KR_PROP(TStringAlignGrid, UncheckedText), KR_PROP(TStringAlignGrid, OnShowHintCell),
           KR_PROP(TStringAlignGrid, OnEditButtonClick));

TStringAlignGrid::TStringAlignGrid(TComponent* owner) : TStringGrid(owner) {}

TStringAlignGrid::~TStringAlignGrid() = default;

TStringAlignGrid::TExtras* TStringAlignGrid::Find(std::map<int, TExtras>& map, int key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Null means there is no entry for the key. Callers still have to test the setting itself, because
// an entry made by SetFontCol, for example, has no alignment of its own.
const TStringAlignGrid::TExtras* TStringAlignGrid::Find(const std::map<int, TExtras>& map, int key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

const TStringAlignGrid::TExtras* TStringAlignGrid::FindCell(int col, int row) const {
    auto it = FCells.find({col, row});
    return it == FCells.end() ? nullptr : &it->second;
}

// Copies into the TFont already in the slot when there is one, so a pointer handed out earlier by
// FontCell and its siblings stays valid until a null font empties the slot.
void TStringAlignGrid::SetFont(std::unique_ptr<TFont>& slot, TFont* font) {
    if (!font) return slot.reset();
    if (!slot) slot = std::make_unique<TFont>();
    slot->Assign(font);
}

// A null removes the list and lets CellList fall through to the next level. An empty list still
// counts as set, so it hides the column's and row's lists.
void TStringAlignGrid::SetList(std::unique_ptr<TStringList>& slot, TStrings* items) {
    if (!items) return slot.reset();
    if (!slot) slot = std::make_unique<TStringList>();
    slot->Assign(items);
}

// ---- Alignment ----------------------------------------------------------------------------

void TStringAlignGrid::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    Invalidate();
}

// Without the HasAlignment test, a column that has only a font would report the entry's default
// taLeftJustify instead of the grid's alignment. Rows are not consulted here.
TAlignment TStringAlignGrid::AlignCol(int col) const {
    const TExtras* e = Find(FCols, col);
    return e && e->HasAlignment ? e->Alignment : FAlignment;
}

void TStringAlignGrid::SetAlignCol(int col, TAlignment value) {
    // The flag is set even when value equals the grid's alignment, so the column keeps it when
    // SetAlignment later changes the grid's.
    FCols[col].HasAlignment = true;
    FCols[col].Alignment = value;
    Invalidate();
}

TAlignment TStringAlignGrid::AlignRow(int row) const {
    const TExtras* e = Find(FRows, row);
    return e && e->HasAlignment ? e->Alignment : FAlignment;
}

void TStringAlignGrid::SetAlignRow(int row, TAlignment value) {
    FRows[row].HasAlignment = true;
    FRows[row].Alignment = value;
    Invalidate();
}

TAlignment TStringAlignGrid::AlignCell(int col, int row) const {
    return CellAlignment(col, row);
}

void TStringAlignGrid::SetAlignCell(int col, int row, TAlignment value) {
    TExtras& e = FCells[{col, row}];
    e.HasAlignment = true;
    e.Alignment = value;
    Invalidate();
}

TAlignment TStringAlignGrid::CellAlignment(int col, int row) const {
    // The first entry with an alignment wins: with column 2 centred and row 5 right-aligned, cell
    // (2, 5) is centred. An entry without one is passed over, not taken as the end of the search.
    for (const TExtras* e : {FindCell(col, row), Find(FCols, col), Find(FRows, row)})
        if (e && e->HasAlignment) return e->Alignment;
    return FAlignment;
}

// ---- Fonts --------------------------------------------------------------------------------

TFont* TStringAlignGrid::FontCell(int col, int row) const {
    const TExtras* e = FindCell(col, row);
    return e ? e->Font.get() : nullptr;
}

void TStringAlignGrid::SetFontCell(int col, int row, TFont* font) {
    // The entry is created even when font is null; with an empty slot it reads as unset.
    SetFont(FCells[{col, row}].Font, font);
    Invalidate();
}

TFont* TStringAlignGrid::FontCol(int col) const {
    const TExtras* e = Find(FCols, col);
    return e ? e->Font.get() : nullptr;
}

void TStringAlignGrid::SetFontCol(int col, TFont* font) {
    SetFont(FCols[col].Font, font);
    Invalidate();
}

TFont* TStringAlignGrid::FixFontCol(int col) const {
    const TExtras* e = Find(FCols, col);
    return e ? e->FixFont.get() : nullptr;
}

void TStringAlignGrid::SetFixFontCol(int col, TFont* font) {
    SetFont(FCols[col].FixFont, font);
    Invalidate();
}

TFont* TStringAlignGrid::FontRow(int row) const {
    const TExtras* e = Find(FRows, row);
    return e ? e->Font.get() : nullptr;
}

void TStringAlignGrid::SetFontRow(int row, TFont* font) {
    SetFont(FRows[row].Font, font);
    Invalidate();
}

TFont* TStringAlignGrid::FixFontRow(int row) const {
    const TExtras* e = Find(FRows, row);
    return e ? e->FixFont.get() : nullptr;
}

void TStringAlignGrid::SetFixFontRow(int row, TFont* font) {
    SetFont(FRows[row].FixFont, font);
    Invalidate();
}

// The result refers to a font owned by the grid, so it must not be kept across a setter call that
// removes that font.
const TFont& TStringAlignGrid::CellFont(int col, int row) const {
    if (TFont* f = FontCell(col, row)) return *f;
    // A cell in either fixed band is fixed. With one fixed row, cell (3, 0) tries FixFontCol(3),
    // then FixFontRow(0), then the grid's font; FontCol(3) is not considered.
    bool fixed = col < FixedCols() || row < FixedRows();
    if (TFont* f = fixed ? FixFontCol(col) : FontCol(col)) return *f;
    if (TFont* f = fixed ? FixFontRow(row) : FontRow(row)) return *f;
    return *Font();
}

// ---- Item lists, hints and editors --------------------------------------------------------

TStrings* TStringAlignGrid::ListCell(int col, int row) const {
    const TExtras* e = FindCell(col, row);
    return e ? e->List.get() : nullptr;
}

void TStringAlignGrid::SetListCell(int col, int row, TStrings* items) {
    SetList(FCells[{col, row}].List, items);
}

TStrings* TStringAlignGrid::ListCol(int col) const {
    const TExtras* e = Find(FCols, col);
    return e ? e->List.get() : nullptr;
}

void TStringAlignGrid::SetListCol(int col, TStrings* items) {
    SetList(FCols[col].List, items);
}

TStrings* TStringAlignGrid::ListRow(int row) const {
    const TExtras* e = Find(FRows, row);
    return e ? e->List.get() : nullptr;
}

void TStringAlignGrid::SetListRow(int row, TStrings* items) {
    SetList(FRows[row].List, items);
}

TStrings* TStringAlignGrid::CellList(int col, int row) const {
    if (TStrings* l = ListCell(col, row)) return l;
    if (TStrings* l = ListCol(col)) return l;
    return ListRow(row);
}

AnsiString TStringAlignGrid::HintCell(int col, int row) const {
    const TExtras* e = FindCell(col, row);
    return e ? e->Hint : AnsiString();
}

void TStringAlignGrid::SetHintCell(int col, int row, const AnsiString& value) {
    FCells[{col, row}].Hint = value;
}

// The handler gets a local copy by reference, so it can replace the text for this call while the
// stored hint stays as it was.
AnsiString TStringAlignGrid::CellHint(int col, int row) {
    AnsiString hint = HintCell(col, row);
    FOnShowHintCell(this, col, row, hint);
    return hint;
}

TCellEditor TStringAlignGrid::EditorCol(int col) const {
    const TExtras* e = Find(FCols, col);
    return e ? e->Editor : ceText;
}

// There is no test for an unchanged value, so the widget is notified even when the same editor is
// set again.
void TStringAlignGrid::SetEditorCol(int col, TCellEditor value) {
    FCols[col].Editor = value;
    WidgetChanged(wcState);
}

bool TStringAlignGrid::CanUseEditor(int col, int row, TCellEditor editor) const {
    return CanEditCell(col, row) && EditorCol(col) == editor;
}

bool TStringAlignGrid::UserEditButtonClick(int col, int row) {
    // The editor is checked before FocusCell, so a refused click does not try to move the focus.
    // The event passes only the grid, which is why the cell has to be focused before it fires.
    if (!CanUseEditor(col, row, ceEditButton) || !FocusCell(col, row)) return false;
    FOnEditButtonClick(this);
    return true;
}

bool TStringAlignGrid::UserPickItem(int col, int row, int index) {
    TStrings* items = CellList(col, row);
    // An index from 0 to Count() - 1 is accepted: with three items, 2 is taken and 3 refused. This
    // too is settled before the focus moves.
    if (!CanUseEditor(col, row, cePickList) || !items || index < 0 || index >= items->Count()) return false;
    if (!FocusCell(col, row)) return false;
    SetEditText(col, row, items->Strings(index));
    return true;
}

bool TStringAlignGrid::UserToggle(int col, int row) {
    if (!CanUseEditor(col, row, ceTwoState) || !FocusCell(col, row)) return false;
    // Only an exact match with FCheckedText turns to unchecked. With the default texts "Y" becomes
    // "N", while "N", an empty cell or any other text becomes "Y".
    SetEditText(col, row, Cells(col, row) == FCheckedText ? FUncheckedText : FCheckedText);
    return true;
}
