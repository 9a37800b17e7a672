#pragma once
// TLyxListView: the list of chosen rows of a selection panel.
#include <string>
#include <vector>

#include "controls/SelectValues.h"
#include "platform/vcl/ListView.h"

// The list of chosen rows. Between BeginRows and EndRows rows are only appended; EndRows sorts,
// drops duplicates and sizes the columns once, so a large intake costs the same per row.
class TLyxListView : public TListView {
    KR_CLASS(TLyxListView, TListView)
public:
    explicit TLyxListView(TComponent* owner);

    bool ColumnsAutoSize() const { return FColumnsAutoSize; }
    void SetColumnsAutoSize(bool value) { FColumnsAutoSize = value; }
    TCheckDuplicate CheckDuplicate() const { return FCheckDuplicate; }
    void SetCheckDuplicate(TCheckDuplicate value) { FCheckDuplicate = value; }

    // A row: the caption and sub-items from values, with "DataN" columns appended for values
    // beyond the columns, every row padded with empty sub-items to the longest, duplicates
    // dropped and (with ColumnsAutoSize) the columns sized. False for no values or a failure;
    // never raises.
    bool AddRow(const TRowValues& values);
    void BeginRows();
    void EndRows();
    void ClearRows();
    // Each column as wide as "W" times the longest text (in bytes) in it, its caption included.
    void AutoSizeColumns();
    // Drops each row whose caption equals the caption of the row before it (exactly, or
    // without regard to case), going from the last row back to the second.
    bool RemoveDuplicates(); // true when any went

    // Rows sort on the sort column, then on column 0 and column 1, by text in the interface
    // language's order without regard to case; a click on a column header sorts by it, a second click reverses the direction.
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }
    void SortByColumn(int column);

protected:
    void WndProc(TMessage& message) override;
    void WidgetChanged(TWidgetChange what) override;
    int SortKeyOrder() const override { return FSortAscending ? 1 : -1; }
    // The collation keys of the sort column, column 0 and column 1 (each column once), joined so
    // that the bytes compare as the columns one after another.
    std::string SortKey(const TListItem* item) const override;
    void BeginSort() override;

private:
    void HeaderClick(TObject*, TListColumn* column);
    bool SameCaption(int a, int b) const;
    bool DeleteRows(const std::vector<bool>& doomed);
    // Adds delta to the counts of the lengths of the item's texts; the longest texts from the counts.
    void CountTexts(const TListItem* item, int delta);
    void LongestFromCounts();
    // Brings the padding and column-size records up to date after changes made elsewhere.
    void Survey();
    void ApplyColumnWidths();

    bool FColumnsAutoSize = true;
    TCheckDuplicate FCheckDuplicate = cd_None;
    int FSortColumn = 0;
    bool FSortAscending = true;
    int FRowsLevel = 0;
    // Set by every change of the items; AddRow's records hold only while it is clear.
    bool FItemsChanged = true;
    int FSubItemCount = 0;     // of every row
    std::vector<int> FLongest; // bytes of the longest text per column, captions included
    // Per column, how many rows have a text of each length (in bytes) above 0 in it.
    std::vector<std::vector<int>> FLengthCounts;
    unsigned FKeysCodePage = 0; // the interface code page the kept sort keys were made for
};
