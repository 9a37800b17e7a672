#include "controls/LyxListView.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/win/Collation.h"

KR_PUBLISH(TLyxListView, KR_PROP(TLyxListView, ColumnsAutoSize));

namespace {
int Length(const AnsiString& text) {
    return static_cast<int>(text.size());
}
} // namespace

TLyxListView::TLyxListView(TComponent* owner) : TListView(owner) {
    SetOnCompare(TLVCompareEvent::Bind<&TLyxListView::CompareItems>(this));
    SetOnColumnClick(TLVColumnClickEvent::Bind<&TLyxListView::HeaderClick>(this));
}

void TLyxListView::WidgetChanged(TWidgetChange what) {
    if (what == wcItems) FItemsChanged = true;
    TListView::WidgetChanged(what);
}

void TLyxListView::WndProc(TMessage& message) {
    // A press moves the focus to the list first and goes on only when the list took it.
    if (message.Msg == WM_LBUTTONDOWN && Enabled()) {
        if (CanFocus()) SetFocus();
        if (!Focused()) return;
    }
    TListView::WndProc(message);
}

void TLyxListView::BeginSort() {
    // One collation key per item and column compared, instead of a conversion per comparison.
    FSortKeys.clear();
    FSortKeys.reserve(Items()->Count());
    for (int i = 0; i < Items()->Count(); ++i) {
        const TListItem* item = Items()->Item(i);
        FSortKeys.push_back({InterfaceSortKey(ColumnText(item, FSortColumn)),
                             FSortColumn != 0 ? InterfaceSortKey(item->Caption()) : std::string(),
                             FSortColumn != 1 ? InterfaceSortKey(ColumnText(item, 1)) : std::string()});
    }
}

void TLyxListView::EndSort() {
    FSortKeys.clear();
    FSortKeys.shrink_to_fit();
}


void TLyxListView::CompareItems(TObject*, TListItem* a, TListItem* b, int, int& result) {
    // In the interface language's order (pinyin, stroke order), without regard to case. A sort
    // takes the keys made once per item; placing one row makes only the keys a comparison needs.
    const bool sorting = !FSortKeys.empty();
    const auto compare = [&](int column, std::string TSortKeys::*key) {
        if (sorting) return (FSortKeys[a->Index()].*key).compare(FSortKeys[b->Index()].*key);
        return InterfaceSortKey(ColumnText(a, column)).compare(InterfaceSortKey(ColumnText(b, column)));
    };
    result = compare(FSortColumn, &TSortKeys::Sort);
    if (result == 0 && FSortColumn != 0) result = compare(0, &TSortKeys::Caption);
    if (result == 0 && FSortColumn != 1) result = compare(1, &TSortKeys::Second);
    result = result < 0 ? -1 : result > 0 ? 1 : 0;
    if (!FSortAscending) result = -result;
}

void TLyxListView::HeaderClick(TObject*, TListColumn* column) {
    SortByColumn(column->Index());
}

void TLyxListView::SortByColumn(int column) {
    FSortAscending = column == FSortColumn ? !FSortAscending : true;
    FSortColumn = column;
    AlphaSort();
}

bool TLyxListView::SameCaption(int a, int b) const {
    const AnsiString& x = Items()->Item(a)->Caption();
    const AnsiString& y = Items()->Item(b)->Caption();
    return FCheckDuplicate == cd_CaseInsensitive ? AnsiUpperCase(x) == AnsiUpperCase(y) : x == y;
}

void TLyxListView::Survey() {
    FSubItemCount = 0;
    for (int i = 0; i < Items()->Count(); ++i)
        FSubItemCount = std::max(FSubItemCount, Items()->Item(i)->SubItems()->Count());
    FLongest.assign(Columns()->Count(), 0);
    for (int k = 0; k < Columns()->Count(); ++k)
        FLongest[k] = Length(Columns()->Items(k)->Caption());
    for (int i = 0; i < Items()->Count(); ++i) {
        TListItem* item = Items()->Item(i);
        while (item->SubItems()->Count() < FSubItemCount)
            item->SubItems()->Add("");
        for (int k = 0; k < Columns()->Count(); ++k)
            FLongest[k] = std::max(FLongest[k], Length(ColumnText(item, k)));
    }
    FItemsChanged = false;
}

void TLyxListView::ApplyColumnWidths() {
    int w = WidgetSet()->TextExtent(*Font(), "W").cx;
    for (int k = 0; k < Columns()->Count(); ++k)
        if (Columns()->Items(k)->Width() != w * FLongest[k]) Columns()->Items(k)->SetWidth(w * FLongest[k]);
}

void TLyxListView::AutoSizeColumns() {
    Survey();
    ApplyColumnWidths();
    FItemsChanged = false;
}

bool TLyxListView::AddRow(const TRowValues& values) {
    if (values.empty()) return false;
    try {
        bool batch = FRowsLevel > 0;
        // The records of the rows already there hold unless something else changed them.
        bool changedElsewhere = FItemsChanged && !batch;
        if (changedElsewhere) Survey();
        while (Columns()->Count() < static_cast<int>(values.size())) {
            TListColumn* column = Columns()->Add();
            column->SetCaption("Data" + IntToStr(Columns()->Count()));
            FLongest.push_back(Length(column->Caption()));
        }
        TListItem* item = Items()->Add();
        for (size_t i = 1; i < values.size(); ++i)
            item->SubItems()->Add(values[i]);
        item->SetCaption(values[0]); // last, so a sorted list places the whole row

        int subItems = static_cast<int>(values.size()) - 1;
        if (subItems > FSubItemCount) {
            FSubItemCount = subItems;
            for (int i = 0; i < Items()->Count(); ++i)
                while (Items()->Item(i)->SubItems()->Count() < FSubItemCount)
                    Items()->Item(i)->SubItems()->Add("");
        }
        while (item->SubItems()->Count() < FSubItemCount)
            item->SubItems()->Add("");
        for (int k = 0; k < Columns()->Count(); ++k)
            FLongest[k] = std::max(FLongest[k], Length(ColumnText(item, k)));
        if (batch) return true;

        bool removed = false;
        if (FCheckDuplicate != cd_None && changedElsewhere) {
            removed = RemoveDuplicates();
        } else if (FCheckDuplicate != cd_None) {
            // The rows had no equal neighbours, so only the new row can have made a pair.
            const int at = item->Index();
            if (at + 1 < Items()->Count() && SameCaption(at + 1, at)) {
                Items()->Delete(at + 1);
                removed = true;
            }
            if (at > 0 && SameCaption(at, at - 1)) {
                Items()->Delete(at);
                removed = true;
            }
        }
        if (removed) Survey(); // the longest texts may have gone with a row
        if (FColumnsAutoSize) ApplyColumnWidths();
        FItemsChanged = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TLyxListView::BeginRows() {
    if (FRowsLevel++ > 0) return;
    if (FItemsChanged) Survey();
    Items()->BeginUpdate();
}

void TLyxListView::EndRows() {
    if (FRowsLevel == 0 || --FRowsLevel > 0) return;
    Items()->EndUpdate();
    if (FCheckDuplicate != cd_None) RemoveDuplicates();
    if (FColumnsAutoSize) AutoSizeColumns();
}

void TLyxListView::ClearRows() {
    Items()->Clear();
}

bool TLyxListView::RemoveDuplicates() {
    if (FCheckDuplicate == cd_None) return false;
    std::vector<bool> doomed(Items()->Count(), false);
    for (int i = Items()->Count() - 1; i >= 1; --i)
        if (SameCaption(i, i - 1)) doomed[i] = true;
    return DeleteRows(doomed);
}

bool TLyxListView::DeleteRows(const std::vector<bool>& doomed) {
    if (std::find(doomed.begin(), doomed.end(), true) == doomed.end()) return false;
    Items()->DeleteMarked(doomed);
    return true;
}
