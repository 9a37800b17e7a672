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

const std::string& TLyxListView::SortKey(const AnsiString& text) {
    // Keys of texts seen, so that a sort converts each text once, not once per comparison.
    if (FSortKeys.size() > 4 * static_cast<size_t>(Items()->Count()) + 1024) FSortKeys.clear();
    auto found = FSortKeys.find(text);
    if (found == FSortKeys.end()) found = FSortKeys.emplace(text, InterfaceSortKey(text)).first;
    return found->second;
}

int TLyxListView::CompareColumn(const TListItem* a, const TListItem* b, int column) {
    const std::string& x = column == 0 ? SortKey(a->Caption()) : SortKey(ColumnText(a, column));
    const std::string& y = column == 0 ? SortKey(b->Caption()) : SortKey(ColumnText(b, column));
    return x.compare(y);
}

void TLyxListView::CompareItems(TObject*, TListItem* a, TListItem* b, int, int& result) {
    // In the interface language's order (pinyin, stroke order), without regard to case.
    result = CompareColumn(a, b, FSortColumn);
    if (result == 0 && FSortColumn != 0) result = CompareColumn(a, b, 0);
    if (result == 0 && FSortColumn != 1) result = CompareColumn(a, b, 1);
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
            int at = item->Index();
            std::vector<bool> doomed(Items()->Count(), false);
            if (at + 1 < Items()->Count() && SameCaption(at + 1, at)) doomed[at + 1] = true;
            if (at > 0 && SameCaption(at, at - 1)) doomed[at] = true;
            removed = DeleteRows(doomed);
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
    FSortKeys.clear();
}

bool TLyxListView::RemoveDuplicates() {
    if (FCheckDuplicate == cd_None) return false;
    std::vector<bool> doomed(Items()->Count(), false);
    for (int i = Items()->Count() - 1; i >= 1; --i)
        if (SameCaption(i, i - 1)) doomed[i] = true;
    return DeleteRows(doomed);
}

bool TLyxListView::DeleteRows(const std::vector<bool>& doomed) {
    int count = static_cast<int>(std::count(doomed.begin(), doomed.end(), true));
    if (count == 0) return false;
    if (count <= 16) {
        for (int i = static_cast<int>(doomed.size()) - 1; i >= 0; --i)
            if (doomed[i]) Items()->Delete(i);
        return true;
    }
    // Each deletion moves the rows after it; many are cheaper as one rebuild of the rest.
    struct TKept {
        AnsiString Caption;
        std::vector<AnsiString> SubItems;
        void* Data;
        bool Selected;
        bool Checked;
    };
    std::vector<TKept> kept;
    for (int i = 0; i < Items()->Count(); ++i) {
        if (doomed[i]) continue;
        TListItem* item = Items()->Item(i);
        TKept k{item->Caption(), {}, item->Data(), item->Selected(), item->Checked()};
        for (int s = 0; s < item->SubItems()->Count(); ++s)
            k.SubItems.push_back(item->SubItems()->Strings(s));
        kept.push_back(std::move(k));
    }
    Items()->BeginUpdate();
    try {
        Items()->Clear();
        for (const TKept& k : kept) {
            TListItem* item = Items()->Add();
            item->SetCaption(k.Caption);
            for (const AnsiString& s : k.SubItems)
                item->SubItems()->Add(s);
            item->SetData(k.Data);
            item->SetChecked(k.Checked);
            if (k.Selected) item->SetSelected(true);
        }
    } catch (...) {
        Items()->EndUpdate();
        throw;
    }
    Items()->EndUpdate();
    return true;
}
