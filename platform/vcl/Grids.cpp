/*
 * Keeps a grid's geometry, current cell and scroll position, paints it, and turns keys and clicks
 * into cell moves; the string grid adds a table of texts and objects. Count changes run through
 * Resize, which brings fixed, current and first visible indexes back into range before SizeChanged
 * lets a descendant adjust its storage. Painting and hit testing both skip from the last fixed
 * index to the first scrolled one, so they must agree on cell sizes and line width. User input
 * reaches FocusCell, where a handler can refuse the move, or UserEditCell, which stores through
 * the virtual SetEditText. The column and row lists hold no text themselves and work on the grid's
 * cells.
 */
#include "platform/vcl/Grids.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"

KR_PUBLISH(TCustomGrid);
KR_PUBLISH(TDrawGrid, KR_PROP(TDrawGrid, ColCount), KR_PROP(TDrawGrid, DefaultColWidth),
           KR_PROP(TDrawGrid, DefaultRowHeight), KR_PROP(TDrawGrid, FixedColor),
           KR_PROP(TDrawGrid, FixedCols), KR_PROP(TDrawGrid, RowCount), KR_PROP(TDrawGrid, FixedRows),
           KR_PROP(TDrawGrid, GridLineWidth), KR_PROP(TDrawGrid, Options), KR_PROP(TDrawGrid, OnSelectCell),
           KR_PROP(TDrawGrid, OnDrawCell));
KR_PUBLISH(TStringGridStrings);
KR_PUBLISH(TStringGrid, KR_PROP(TStringGrid, OnGetEditText), KR_PROP(TStringGrid, OnSetEditText));

namespace {
[[noreturn]] void GridIndexError() {
    throw EInvalidOperation("Grid index out of range");
}
} // namespace

// Fills the size vectors directly from the default counts without calling SizeChanged, so a
// descendant with storage per cell has to size it in its own constructor.
TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 320, 120);
    SetTabStop(true);
    SetColor(clWindow);
    FColWidths.assign(FColCount, FDefaultColWidth);
    FRowHeights.assign(FRowCount, FDefaultRowHeight);
}

void TCustomGrid::Changed() {
    Invalidate();
    WidgetChanged(wcItems);
}

// Keeps at least one column and row, and one that is not fixed. The fixed counts must be reduced
// first, because they are the lower bounds of the clamps below and a clamp needs its low bound no
// higher than its high one. Going from 5 columns to 2 with 3 fixed gives FFixedCols 1, and FCol
// and FLeftCol then both become 1. The current cell moves here without SelectCell being asked.
void TCustomGrid::Resize(int cols, int rows) {
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    const int oldCols = FColCount, oldRows = FRowCount;
    FColWidths.resize(cols, FDefaultColWidth);
    FRowHeights.resize(rows, FDefaultRowHeight);
    FColCount = cols;
    FRowCount = rows;
    FFixedCols = std::min(FFixedCols, cols - 1);
    FFixedRows = std::min(FFixedRows, rows - 1);
    FCol = std::clamp(FCol, FFixedCols, cols - 1);
    FRow = std::clamp(FRow, FFixedRows, rows - 1);
    FLeftCol = std::clamp(FLeftCol, FFixedCols, cols - 1);
    FTopRow = std::clamp(FTopRow, FFixedRows, rows - 1);
    // Comes after the new counts are stored, since the string grid's override reads ColCount and
    // RowCount rather than the old values passed.
    SizeChanged(oldCols, oldRows);
    Changed();
}

void TCustomGrid::SetColCount(int value) {
    if (value != FColCount) Resize(value, FRowCount);
}

void TCustomGrid::SetRowCount(int value) {
    if (value != FRowCount) Resize(FColCount, value);
}

// A bad value raises before anything is changed. The current column is pushed out of the fixed
// area without asking SelectCell, and horizontal scrolling goes back to the first movable column,
// which keeps FLeftCol from falling below FFixedCols.
void TCustomGrid::SetFixedCols(int value) {
    if (value < 0 || value >= FColCount)
        throw EInvalidOperation("Fixed column count must be less than column count");
    FFixedCols = value;
    FCol = std::max(FCol, value);
    FLeftCol = value;
    Changed();
}

void TCustomGrid::SetFixedRows(int value) {
    if (value < 0 || value >= FRowCount)
        throw EInvalidOperation("Fixed row count must be less than row count");
    FFixedRows = value;
    FRow = std::max(FRow, value);
    FTopRow = value;
    Changed();
}

// Overwrites widths set one by one through SetColWidths; columns added later by Resize start with
// this width too.
void TCustomGrid::SetDefaultColWidth(int value) {
    FDefaultColWidth = value;
    FColWidths.assign(FColCount, value);
    Changed();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
    FDefaultRowHeight = value;
    FRowHeights.assign(FRowCount, value);
    Changed();
}

int TCustomGrid::ColWidths(int index) const {
    if (index < 0 || index >= FColCount) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FColWidths[index];
}

void TCustomGrid::SetColWidths(int index, int value) {
    // Called only for its range check, which raises before the write below could go outside the
    // vector.
    ColWidths(index);
    FColWidths[index] = std::max(value, 0);
    Changed();
}

int TCustomGrid::RowHeights(int index) const {
    if (index < 0 || index >= FRowCount) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FRowHeights[index];
}

void TCustomGrid::SetRowHeights(int index, int value) {
    RowHeights(index);
    FRowHeights[index] = std::max(value, 0);
    Changed();
}

void TCustomGrid::SetGridLineWidth(int value) {
    FGridLineWidth = std::max(value, 0);
    Changed();
}

void TCustomGrid::SetOptions(TGridOptions value) {
    FOptions = value;
    // Forgets the editing state, so that turning goEditing on again later does not bring the
    // editor back by itself.
    if (!value.Contains(goEditing)) FEditorMode = false;
    Changed();
}

void TCustomGrid::SetFixedColor(TColor value) {
    if (!AssignIfChanged(FFixedColor, value)) return;
    Invalidate();
}

void TCustomGrid::SetTopRow(int value) {
    FTopRow = std::clamp(value, FFixedRows, FRowCount - 1);
    Invalidate();
}

void TCustomGrid::SetLeftCol(int value) {
    FLeftCol = std::clamp(value, FFixedCols, FColCount - 1);
    Invalidate();
}

// The answer starts as true and goes to the handler by reference, so a move is allowed unless the
// handler clears it.
bool TCustomGrid::SelectCell(int col, int row) {
    bool can = true;
    FOnSelectCell(this, col, row, can);
    return can;
}

// Asking for the cell that is already current succeeds without raising the event. Otherwise
// SelectCell is asked before any field changes, so a refusal leaves the position and scrolling as
// they were. A target above the top row or left of the left column becomes the new first one.
bool TCustomGrid::FocusCell(int col, int row) {
    if (col < FFixedCols || col >= FColCount || row < FFixedRows || row >= FRowCount) return false;
    if (col == FCol && row == FRow) return true;
    if (!SelectCell(col, row)) return false;
    FCol = col;
    FRow = row;
    if (row < FTopRow) FTopRow = row;
    if (col < FLeftCol) FLeftCol = col;
    Invalidate();
    WidgetChanged(wcItemIndex);
    return true;
}

TGridRect TCustomGrid::Selection() const {
    if (FOptions.Contains(goRowSelect)) return {FFixedCols, FRow, FColCount - 1, FRow};
    return {FCol, FRow, FCol, FRow};
}

bool TCustomGrid::EditorMode() const {
    return FEditorMode || (FOptions.Contains(goAlwaysShowEditor) && FOptions.Contains(goEditing));
}

void TCustomGrid::SetEditorMode(bool value) {
    FEditorMode = value && FOptions.Contains(goEditing);
    WidgetChanged(wcState);
}

// Row selection rules out editing even when goEditing is set, and so does a fixed cell.
bool TCustomGrid::CanEditCell(int col, int row) const {
    return FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && col >= FFixedCols &&
           col < FColCount && row >= FFixedRows && row < FRowCount;
}

bool TCustomGrid::UserEditCell(int col, int row, const AnsiString& text) {
    if (!CanEditCell(col, row)) return false;
    SetEditText(col, row, text);
    Invalidate();
    return true;
}

// Without these codes a dialog would use arrows, and Tab, to move between controls, and KeyDown
// would not get them.
unsigned TCustomGrid::DialogCode() const {
    unsigned code = DLGC_WANTARROWS;
    if (FOptions.Contains(goTabs)) code |= DLGC_WANTTAB;
    if (FOptions.Contains(goEditing)) code |= DLGC_WANTCHARS;
    return code;
}

// The position is the sum of the fixed cells before the index and the scrolled cells from the
// first visible one, each with its grid line. With widths of 64, a line of 1, one fixed column and
// FLeftCol 3, column 3 starts at 65 and column 4 at 130, while columns 1 and 2 give an empty
// rectangle.
TRect TCustomGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= FColCount || row < 0 || row >= FRowCount) return {};
    if ((col >= FFixedCols && col < FLeftCol) || (row >= FFixedRows && row < FTopRow)) return {};
    auto offset = [this](int index, int fixed, int first, const std::vector<int>& sizes) {
        int pos = 0;
        for (int i = 0; i < std::min(index, fixed); ++i)
            pos += sizes[i] + FGridLineWidth;
        for (int i = first; i < index; ++i)
            pos += sizes[i] + FGridLineWidth;
        return pos;
    };
    int x = offset(col, FFixedCols, FLeftCol, FColWidths), y = offset(row, FFixedRows, FTopRow, FRowHeights);
    return Bounds(x, y, FColWidths[col], FRowHeights[row]);
}

bool TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
    auto find = [this](int pos, int count, int fixed, int first, const std::vector<int>& sizes) {
        int at = 0;
        for (int i = 0; i < count; ++i) {
            // Jumps over the cells scrolled out of view, as CellRect does.
            if (i == fixed) i = first;
            if (i >= count) break;
            // The line after a cell counts as part of it: with a width of 64 and a line of 1,
            // positions 0 to 64 hit the first column and 65 the next one shown.
            if (pos >= at && pos < at + sizes[i] + FGridLineWidth) return i;
            at += sizes[i] + FGridLineWidth;
        }
        return -1;
    };
    col = find(x, FColCount, FFixedCols, FLeftCol, FColWidths);
    row = find(y, FRowCount, FFixedRows, FTopRow, FRowHeights);
    if (col < 0 || row < 0) col = row = -1;
    return col >= 0;
}

void TCustomGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(state.Contains(gdFixed)      ? FFixedColor
                              : state.Contains(gdSelected) ? clHighlight
                                                           : Color());
    canvas->FillRect(rect);
}

void TCustomGrid::Paint() {
    TCanvas* canvas = Canvas();
    const TRect client = ClientRect();
    const TGridRect sel = Selection();
    for (int row = 0; row < FRowCount; ++row) {
        // Skips the rows scrolled away. This relies on FTopRow never being less than FFixedRows; a
        // smaller value would send the loop back over the same rows again and again. The column
        // loop depends on FLeftCol in the same way.
        if (row == FFixedRows) row = FTopRow;
        TRect first = CellRect(0, row);
        if (first.Top >= client.Bottom) break;
        for (int col = 0; col < FColCount; ++col) {
            if (col == FFixedCols) col = FLeftCol;
            TRect r = CellRect(col, row);
            if (r.Left >= client.Right) break;
            TGridDrawState state;
            bool fixed = col < FFixedCols || row < FFixedRows;
            if (fixed) state.Include(gdFixed);
            if (!fixed && col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom)
                state.Include(gdSelected);
            if (col == FCol && row == FRow && Focused()) state.Include(gdFocused);
            DrawCell(col, row, r, state);
            // Runs after the default drawing, so a handler paints over it, but before the grid
            // lines and the focus rectangle, which stay on top.
            FOnDrawCell(this, col, row, r, state);
            bool vert = FOptions.Contains(fixed ? goFixedVertLine : goVertLine);
            bool horz = FOptions.Contains(fixed ? goFixedHorzLine : goHorzLine);
            canvas->Brush()->SetColor(fixed ? clBlack : clSilver);
            if (vert && FGridLineWidth > 0)
                canvas->FillRect(Rect(r.Right, r.Top, r.Right + FGridLineWidth, r.Bottom));
            // Extends past the right edge by the line width to fill the corner the vertical line
            // leaves open. For a cell 0,0 to 64,24 and a width of 1, the vertical line covers y 0
            // to 24 and this one x 0 to 65.
            if (horz && FGridLineWidth > 0)
                canvas->FillRect(Rect(r.Left, r.Bottom, r.Right + FGridLineWidth, r.Bottom + FGridLineWidth));
            if (state.Contains(gdFocused) && !FOptions.Contains(goRowSelect)) canvas->DrawFocusRect(r);
        }
    }
}

void TCustomGrid::KeyDown(Word& key, TShiftState shift) {
    // The inherited handling comes first and gets the key by reference; if it sets the key to 0,
    // the switch falls to the default and the cell stays.
    TCustomControl::KeyDown(key, shift);
    int col = FCol, row = FRow;
    switch (key) {
    case VK_LEFT:
        --col;
        break;
    case VK_RIGHT:
        ++col;
        break;
    case VK_UP:
        --row;
        break;
    case VK_DOWN:
        ++row;
        break;
    case VK_HOME:
        col = FFixedCols;
        break;
    case VK_END:
        col = FColCount - 1;
        break;
    case VK_PRIOR:
        row = FFixedRows;
        break;
    case VK_NEXT:
        row = FRowCount - 1;
        break;
    case VK_TAB:
        if (!FOptions.Contains(goTabs)) return;
        // Wraps at the row ends. With 5 columns, 1 of them fixed, Tab in column 4 goes to column 1
        // of the next row, and Shift+Tab in column 1 goes to column 4 of the row before.
        col += shift.Contains(ssShift) ? -1 : 1;
        if (col >= FColCount) col = FFixedCols, ++row;
        if (col < FFixedCols) col = FColCount - 1, --row;
        break;
    default:
        return;
    }
    // No bounds are checked above, because FocusCell rejects a target outside the movable cells.
    // The key is cleared even when the move fails, so an arrow at the edge still counts as
    // handled.
    FocusCell(col, row);
    key = 0;
}

// Clicks on fixed cells neither take the focus nor move the current cell. The inherited handling
// runs last, when the cell has already moved.
void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    int col = -1, row = -1;
    if (button == mbLeft && MouseToCell(x, y, col, row) && col >= FFixedCols && row >= FFixedRows) {
        if (CanFocus() && !Focused()) SetFocus();
        FocusCell(col, row);
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::Loaded() {
    TCustomControl::Loaded();
    // Called directly because SetColCount and SetRowCount return early on an unchanged count. It
    // repeats the clamps, SizeChanged and the change notice once loading is done.
    Resize(FColCount, FRowCount);
}

// ---- TStringGridStrings -------------------------------------------------------------------

void TStringGridStrings::CellOf(int index, int& col, int& row) const {
    col = FColumn ? FIndex : index;
    row = FColumn ? index : FIndex;
}

int TStringGridStrings::GetCount() const {
    return FColumn ? FGrid->RowCount() : FGrid->ColCount();
}

AnsiString TStringGridStrings::Get(int index) const {
    int col, row;
    CellOf(index, col, row);
    return FGrid->Cells(col, row);
}

// The index is checked against the list's length here; SetCells then checks the cell itself, which
// matters when the grid has shrunk below FIndex since the list was made.
void TStringGridStrings::Put(int index, const AnsiString& s) {
    if (index < 0 || index >= GetCount()) Error("List index out of bounds (%d)", index);
    int col, row;
    CellOf(index, col, row);
    FGrid->SetCells(col, row, s);
}

TObject* TStringGridStrings::GetObject(int index) const {
    int col, row;
    CellOf(index, col, row);
    return FGrid->Objects(col, row);
}

void TStringGridStrings::PutObject(int index, TObject* object) {
    if (index < 0 || index >= GetCount()) Error("List index out of bounds (%d)", index);
    int col, row;
    CellOf(index, col, row);
    FGrid->SetObjects(col, row, object);
}

// A cell is free only when it has neither text nor object. Returns -1 when none is free. Adding an
// empty text leaves its cell free, so the next Add returns the same index.
int TStringGridStrings::Add(const AnsiString& s) {
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i).empty() && !GetObject(i)) {
            Put(i, s);
            return i;
        }
    return -1;
}

int TStringGridStrings::AddObject(const AnsiString& s, TObject* object) {
    int i = Add(s);
    if (i >= 0) PutObject(i, object);
    return i;
}

// Works from the end down so that each cell is read before it is overwritten: inserting X at 1
// into A, B, C gives A, X, B. Objects move with their texts, and the new cell starts without one.
// An index outside the list is ignored.
void TStringGridStrings::Insert(int index, const AnsiString& s) {
    if (index < 0 || index >= GetCount()) return;
    for (int i = GetCount() - 1; i > index; --i) {
        Put(i, Get(i - 1));
        PutObject(i, GetObject(i - 1));
    }
    Put(index, s);
    PutObject(index, nullptr);
}

// Moves from the index upwards, then blanks the last cell, as the length cannot shrink: deleting 0
// from A, B, C gives B, C and an empty cell.
void TStringGridStrings::Delete(int index) {
    if (index < 0 || index >= GetCount()) Error("List index out of bounds (%d)", index);
    for (int i = index; i + 1 < GetCount(); ++i) {
        Put(i, Get(i + 1));
        PutObject(i, GetObject(i + 1));
    }
    Put(GetCount() - 1, AnsiString());
    PutObject(GetCount() - 1, nullptr);
}

void TStringGridStrings::Clear() {
    for (int i = 0; i < GetCount(); ++i) {
        Put(i, AnsiString());
        PutObject(i, nullptr);
    }
}

// ---- TStringGrid --------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {
    // The base constructors do not call SizeChanged, so the cell table gets its first size here;
    // DrawCell indexes it without a check.
    SizeChanged(0, 0);
}

TStringGrid::~TStringGrid() = default;

// Cells that remain keep their contents at the same column and row. Those cut off lose their text
// and object pointer, and growing again brings back blank cells; the objects themselves are not
// deleted.
void TStringGrid::SizeChanged(int, int) {
    FCells.resize(RowCount());
    for (auto& row : FCells)
        row.resize(ColCount());
}

void TStringGrid::CheckCell(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) GridIndexError();
}

AnsiString TStringGrid::Cells(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return AnsiString();
    return FCells[row][col].Text;
}

void TStringGrid::SetCells(int col, int row, const AnsiString& value) {
    CheckCell(col, row);
    FCells[row][col].Text = value;
    Invalidate();
}

TObject* TStringGrid::Objects(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return nullptr;
    return FCells[row][col].Object;
}

// Stores only the pointer and does not repaint, as the default drawing uses just the text.
void TStringGrid::SetObjects(int col, int row, TObject* value) {
    CheckCell(col, row);
    FCells[row][col].Object = value;
}

// The list is made on first use and kept in the map, so later calls return the same pointer. The
// grid owns it: callers must not delete it or use it after the grid is gone.
TStrings* TStringGrid::Cols(int index) {
    if (index < 0 || index >= ColCount()) GridIndexError();
    auto& list = FColLists[index];
    if (!list) list = std::make_unique<TStringGridStrings>(this, true, index);
    return list.get();
}

TStrings* TStringGrid::Rows(int index) {
    if (index < 0 || index >= RowCount()) GridIndexError();
    auto& list = FRowLists[index];
    if (!list) list = std::make_unique<TStringGridStrings>(this, false, index);
    return list.get();
}

// The handler gets a copy of the text by reference, so it can change what is edited without
// touching the stored cell.
AnsiString TStringGrid::GetEditText(int col, int row) {
    AnsiString text = Cells(col, row);
    FOnGetEditText(this, col, row, text);
    return text;
}

void TStringGrid::SetEditText(int col, int row, const AnsiString& value) {
    // Stored before the event, so a handler that reads Cells finds the new text.
    SetCells(col, row, value);
    FOnSetEditText(this, col, row, value);
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    TDrawGrid::DrawCell(col, row, rect, state);
    const AnsiString& text = FCells[row][col].Text;
    if (text.empty()) return;
    TCanvas* canvas = Canvas();
    // Keeps the text from painting a background over the fill; the inherited DrawCell sets the
    // brush back to solid for the next cell.
    canvas->Brush()->SetStyle(bsClear);
    canvas->SetFont(const_cast<TFont*>(&CellFont(col, row)));
    if (state.Contains(gdSelected) && !state.Contains(gdFixed)) canvas->Font()->SetColor(clHighlightText);
    int w = canvas->TextWidth(text);
    TAlignment align = CellAlignment(col, row);
    // Left and right alignment keep 2 pixels from the edge. For a cell from 65 to 129 and a text
    // 20 wide, x is 67 on the left, 107 on the right and 87 centred.
    int x = align == taLeftJustify    ? rect.Left + 2
            : align == taRightJustify ? rect.Right - w - 2
                                      : (rect.Left + rect.Right - w) / 2;
    canvas->TextRect(rect, x, rect.Top + 2, text);
}
