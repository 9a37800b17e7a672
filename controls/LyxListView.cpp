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
    // A change of the interface language changes the order.
    if (FKeysCodePage != InterfaceCodePage()) SortKeysChanged();
    FKeysCodePage = InterfaceCodePage();
}

std::string TLyxListView::SortKey(const TListItem* item) const {
    // In the interface language's order (pinyin, stroke order), without regard to case. Between
    // the columns go two zero bytes, and a zero byte inside a column's key becomes 0 1, so that a
    // column whose key ends first sorts first.
    std::string key;
    bool first = true;
    const auto add = [&](int column) {
        if (!first) key.append(2, '\0');
        first = false;
        const std::string part = InterfaceSortKey(ColumnText(item, column));
        for (size_t at = 0;;) {
            const size_t zero = part.find('\0', at);
            key.append(part, at, zero == std::string::npos ? std::string::npos : zero + 1 - at);
            if (zero == std::string::npos) break;
            key += '\1';
            at = zero + 1;
        }
    };
    add(FSortColumn);
    if (FSortColumn != 0) add(0);
    if (FSortColumn != 1) add(1);
    return key;
}

void TLyxListView::HeaderClick(TObject*, TListColumn* column) {
    SortByColumn(column->Index());
}

void TLyxListView::SortByColumn(int column) {
    FSortAscending = column == FSortColumn ? !FSortAscending : true;
    if (column != FSortColumn) SortKeysChanged();
    FSortColumn = column;
    AlphaSort();
}

bool TLyxListView::SameCaption(int a, int b) const {
    const AnsiString& x = Items()->Item(a)->Caption();
    const AnsiString& y = Items()->Item(b)->Caption();
    return FCheckDuplicate == cd_CaseInsensitive ? AnsiSameText(x, y) : x == y;
}

void TLyxListView::CountTexts(const TListItem* item, int delta) {
    for (int k = 0; k < Columns()->Count(); ++k) {
        const size_t length = ColumnText(item, k).size();
        if (length == 0) continue;
        std::vector<int>& counts = FLengthCounts[k];
        if (counts.size() <= length) counts.resize(length + 1, 0);
        counts[length] += delta;
    }
}

void TLyxListView::LongestFromCounts() {
    for (int k = 0; k < Columns()->Count(); ++k) {
        std::vector<int>& counts = FLengthCounts[k];
        while (!counts.empty() && counts.back() == 0)
            counts.pop_back();
        FLongest[k] = std::max(Length(Columns()->Items(k)->Caption()), static_cast<int>(counts.size()) - 1);
    }
}

void TLyxListView::Survey() {
    FSubItemCount = 0;
    for (int i = 0; i < Items()->Count(); ++i)
        FSubItemCount = std::max(FSubItemCount, Items()->Item(i)->SubItems()->Count());
    FLengthCounts.assign(Columns()->Count(), {});
    FLongest.assign(Columns()->Count(), 0);
    for (int i = 0; i < Items()->Count(); ++i) {
        TListItem* item = Items()->Item(i);
        while (item->SubItems()->Count() < FSubItemCount)
            item->SubItems()->Add("");
        CountTexts(item, 1);
    }
    LongestFromCounts();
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
            FLengthCounts.emplace_back();
        }
        TListItem* item = Items()->Add();
        for (size_t i = 1; i < values.size(); ++i)
            item->SubItems()->Add(values[i]);
        item->SetCaption(values[0]); // last, so a sorted list places the whole row
        if (values[0].empty()) PlaceAgain(item); // the caption did not change

        int subItems = static_cast<int>(values.size()) - 1;
        if (subItems > FSubItemCount) {
            FSubItemCount = subItems;
            for (int i = 0; i < Items()->Count(); ++i)
                while (Items()->Item(i)->SubItems()->Count() < FSubItemCount)
                    Items()->Item(i)->SubItems()->Add("");
        }
        while (item->SubItems()->Count() < FSubItemCount)
            item->SubItems()->Add("");
        CountTexts(item, 1);
        for (int k = 0; k < Columns()->Count(); ++k)
            FLongest[k] = std::max(FLongest[k], Length(ColumnText(item, k)));
        if (batch) return true;

        bool removed = false;
        if (FCheckDuplicate != cd_None && changedElsewhere) {
            FItemsChanged = false; // surveyed above, and this row counted
            removed = RemoveDuplicates();
        } else if (FCheckDuplicate != cd_None) {
            // The rows had no equal neighbours, so only the new row can have made a pair.
            const int at = item->Index();
            if (at + 1 < Items()->Count() && SameCaption(at + 1, at)) {
                CountTexts(Items()->Item(at + 1), -1);
                Items()->Delete(at + 1);
                removed = true;
            }
            if (at > 0 && SameCaption(at, at - 1)) {
                CountTexts(item, -1);
                Items()->Delete(at);
                removed = true;
            }
            if (removed) LongestFromCounts(); // the longest texts may have gone with a row
        }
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
    // The rows were only appended, each with its records: sorting them changes none.
    const bool current = !FItemsChanged;
    Items()->EndUpdate();
    FItemsChanged = !current;
    if (FCheckDuplicate != cd_None) RemoveDuplicates();
    if (!FColumnsAutoSize) return;
    if (FItemsChanged) Survey();
    ApplyColumnWidths();
}

void TLyxListView::ClearRows() {
    Items()->Clear();
}

bool TLyxListView::RemoveDuplicates() {
    if (FCheckDuplicate == cd_None) return false;
    std::vector<bool> doomed(Items()->Count(), false);
    for (int i = Items()->Count() - 1; i >= 1; --i) {
        // The rows are seldom in memory order (after a sort): fetch ahead.
        if (i >= 9) __builtin_prefetch(&Items()->Item(i - 9)->Caption());
        if (SameCaption(i, i - 1)) doomed[i] = true;
    }
    return DeleteRows(doomed);
}

bool TLyxListView::DeleteRows(const std::vector<bool>& doomed) {
    if (std::find(doomed.begin(), doomed.end(), true) == doomed.end()) return false;
    const bool current = !FItemsChanged;
    if (current)
        for (size_t i = 0; i < doomed.size(); ++i)
            if (doomed[i]) CountTexts(Items()->Item(static_cast<int>(i)), -1);
    Items()->DeleteMarked(doomed);
    if (current) {
        LongestFromCounts();
        FItemsChanged = false;
    }
    return true;
}
