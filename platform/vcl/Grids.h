#pragma once
// Grids: rows and columns of cells with fixed header rows and columns, a current cell moved by
// keys and clicks, and cell editing; the string grid keeps a text and an object per cell.
#include <map>

#include "platform/vcl/StdCtrls.h"

KR_ENUM(TGridOption, goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
        goDrawFocusSelected, goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs,
        goRowSelect, goAlwaysShowEditor, goThumbTracking)
using TGridOptions = SetOf<TGridOption>;
KR_SET_INFO(TGridOptions)
KR_ENUM(TGridDrawStateItem, gdSelected, gdFocused, gdFixed)
using TGridDrawState = SetOf<TGridDrawStateItem>;
KR_SET_INFO(TGridDrawState)

struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

KR_EVENT(TSelectCellEvent, TObject*, int, int, bool&) // (Sender, ACol, ARow, var CanSelect)
KR_EVENT(TDrawCellEvent, TObject*, int, int, TRect, TGridDrawState)
KR_EVENT(TGetEditEvent, TObject*, int, int, AnsiString&)
KR_EVENT(TSetEditEvent, TObject*, int, int, const AnsiString&)

class TCustomGrid : public TCustomControl {
    KR_CLASS(TCustomGrid, TCustomControl)
public:
    explicit TCustomGrid(TComponent* owner);

    int ColCount() const { return FColCount; }
    void SetColCount(int value);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int value);
    // Fixed columns and rows stay in place and are drawn as headers; at least one cell is not.
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int value);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int value); // every column gets it
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int value); // every row gets it
    int ColWidths(int index) const;      // raises EListError outside the columns
    void SetColWidths(int index, int value);
    int RowHeights(int index) const;
    void SetRowHeights(int index, int value);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int value);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor value);

    // The current cell. Moving it asks SelectCell (OnSelectCell), which may refuse.
    int Col() const { return FCol; }
    void SetCol(int value) { FocusCell(value, FRow); }
    int Row() const { return FRow; }
    void SetRow(int value) { FocusCell(FCol, value); }
    bool FocusCell(int col, int row); // false when refused or outside the movable cells
    TGridRect Selection() const;      // the current cell, or its row with goRowSelect
    int TopRow() const { return FTopRow; }
    void SetTopRow(int value);
    int LeftCol() const { return FLeftCol; }
    void SetLeftCol(int value);
    // Whether the current cell is being edited (always with goAlwaysShowEditor and goEditing).
    bool EditorMode() const;
    void SetEditorMode(bool value);

    // In client coordinates (the grid's lines not included); empty for a cell scrolled out.
    TRect CellRect(int col, int row) const;
    // The cell under a point; false (-1, -1) when none.
    bool MouseToCell(int x, int y, int& col, int& row) const;

    // The user typed text into the cell's editor: it goes through SetEditText.
    bool UserEditCell(int col, int row, const AnsiString& text);
    unsigned DialogCode() const override;

    const TSelectCellEvent& OnSelectCell() const { return FOnSelectCell; }
    void SetOnSelectCell(const TSelectCellEvent& e) { FOnSelectCell = e; }
    const TDrawCellEvent& OnDrawCell() const { return FOnDrawCell; }
    void SetOnDrawCell(const TDrawCellEvent& e) { FOnDrawCell = e; }

protected:
    virtual bool SelectCell(int col, int row);
    // Default painting of a cell: fill; the string grid adds its text.
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    virtual AnsiString GetEditText(int col, int row) { return AnsiString(); }
    virtual void SetEditText(int col, int row, const AnsiString& value) {}
    virtual bool CanEditCell(int col, int row) const;
    // The cell counts changed (storage follows).
    virtual void SizeChanged(int oldColCount, int oldRowCount) {}
    void Paint() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Loaded() override;

private:
    void Resize(int cols, int rows);
    void Changed();
    int FColCount = 5, FRowCount = 5;
    int FFixedCols = 1, FFixedRows = 1;
    int FDefaultColWidth = 64, FDefaultRowHeight = 24;
    std::vector<int> FColWidths, FRowHeights;
    int FGridLineWidth = 1;
    TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TColor FFixedColor = clBtnFace;
    int FCol = 1, FRow = 1;
    int FTopRow = 1, FLeftCol = 1;
    bool FEditorMode = false;
    TSelectCellEvent FOnSelectCell;
    TDrawCellEvent FOnDrawCell;
};

class TDrawGrid : public TCustomGrid {
    KR_CLASS(TDrawGrid, TCustomGrid)
public:
    using TCustomGrid::TCustomGrid;
};

class TStringGrid;

// A column or row of a string grid as a string list: reading and writing go to the cells.
class TStringGridStrings : public TStrings {
    KR_CLASS(TStringGridStrings, TStrings)
public:
    TStringGridStrings(TStringGrid* grid, bool column, int index)
        : FGrid(grid), FColumn(column), FIndex(index) {}
    // The list is as long as the column or row. Add fills the first empty cell, Insert moves
    // the later cells on (the last text drops out), Delete moves them back; what does not fit is
    // dropped. Clear empties the cells.
    int Add(const AnsiString& s) override;
    int AddObject(const AnsiString& s, TObject* object) override;
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;

protected:
    AnsiString Get(int index) const override;
    int GetCount() const override;
    TObject* GetObject(int index) const override;
    void Put(int index, const AnsiString& s) override;
    void PutObject(int index, TObject* object) override;

private:
    void CellOf(int index, int& col, int& row) const;
    TStringGrid* FGrid;
    bool FColumn;
    int FIndex;
};

class TStringGrid : public TDrawGrid {
    KR_CLASS(TStringGrid, TDrawGrid)
public:
    explicit TStringGrid(TComponent* owner);
    ~TStringGrid() override;

    // Outside the grid: the empty text (reading) or EListError (writing).
    AnsiString Cells(int col, int row) const;
    void SetCells(int col, int row, const AnsiString& value);
    TObject* Objects(int col, int row) const;
    void SetObjects(int col, int row, TObject* value);
    TStrings* Cols(int index);
    TStrings* Rows(int index);

    const TGetEditEvent& OnGetEditText() const { return FOnGetEditText; }
    void SetOnGetEditText(const TGetEditEvent& e) { FOnGetEditText = e; }
    const TSetEditEvent& OnSetEditText() const { return FOnSetEditText; }
    void SetOnSetEditText(const TSetEditEvent& e) { FOnSetEditText = e; }

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    AnsiString GetEditText(int col, int row) override;
    // Sets the cell, then OnSetEditText.
    void SetEditText(int col, int row, const AnsiString& value) override;
    void SizeChanged(int oldColCount, int oldRowCount) override;

public:
    // The alignment and font a cell's text is drawn with.
    virtual TAlignment CellAlignment(int col, int row) const { return taLeftJustify; }
    virtual const TFont& CellFont(int col, int row) const { return *Font(); }

private:
    struct TCell {
        AnsiString Text;
        TObject* Object = nullptr;
    };
    void CheckCell(int col, int row) const;
    std::vector<std::vector<TCell>> FCells; // [row][col]
    std::map<int, std::unique_ptr<TStringGridStrings>> FColLists, FRowLists;
    TGetEditEvent FOnGetEditText;
    TSetEditEvent FOnSetEditText;
};
