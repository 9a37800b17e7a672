/*
 * Implements a tabbed page control and its pages. A sheet joins through SetParent, which leaves
 * the old page control before the new one takes it into FPages, whose order gives PageIndex and,
 * with hidden tabs skipped, TabIndex. SetActivePage does the switching without OnChanging or
 * OnChange; UserSelect and SelectNextPage wrap it with both. Changes to the tabs reach the widget
 * set through WidgetChanged, while DisplayRect gives the pages their bounds.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TTabSheet, KR_PROP(TTabSheet, Caption), KR_PROP(TTabSheet, PageIndex),
           KR_PROP(TTabSheet, TabVisible), KR_PROP(TTabSheet, ImageIndex), KR_PROP(TTabSheet, OnShow),
           KR_PROP(TTabSheet, OnHide));
KR_PUBLISH(TPageControl, KR_PROP(TPageControl, ActivePage), KR_PROP(TPageControl, MultiLine),
           KR_PROP(TPageControl, TabHeight), KR_PROP(TPageControl, TabWidth), KR_PROP(TPageControl, OnChange),
           KR_PROP(TPageControl, OnChanging));

// ---- TTabSheet ----------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    InitVisible(false);
    SetParentColor(true);
}

TTabSheet::~TTabSheet() {
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
    SetParent(pageControl);
}

// RemovePage needs the old FPageControl, and InsertPage may activate the sheet, so the new parent
// has to be in place between the two. Under any other kind of parent the sheet belongs to no page
// control.
void TTabSheet::SetParent(TWinControl* parent) {
    if (parent == Parent()) return;
    if (FPageControl) FPageControl->RemovePage(this);
    TWinControl::SetParent(parent);
    if (auto* pc = ClassCast<TPageControl>(parent)) pc->InsertPage(this);
}

int TTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    auto& pages = FPageControl->FPages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// Values out of range are clamped. With A, B, C, D, moving A to 2 first leaves B, C, D and then
// gives B, C, A, D, so value is the final index.
void TTabSheet::SetPageIndex(int value) {
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    int cur = PageIndex();
    value = std::clamp(value, 0, static_cast<int>(pages.size()) - 1);
    if (value == cur) return;
    pages.erase(pages.begin() + cur);
    pages.insert(pages.begin() + value, this);
    FPageControl->TabsChanged();
}

void TTabSheet::SetTabVisible(bool value) {
    if (!AssignIfChanged(FTabVisible, value)) return;
    if (!FPageControl) return;
    if (!value && FPageControl->ActivePage() == this) {
        // FTabVisible is already false here, so the search passes over this sheet and gives
        // nullptr when no other tab is visible.
        TTabSheet* next = FPageControl->FindNextPage(this, true, true);
        FPageControl->SetActivePage(next != this ? next : nullptr);
    }
    FPageControl->TabsChanged();
}

int TTabSheet::TabIndex() const {
    if (!FPageControl || !FTabVisible) return -1;
    // Counts only the visible tabs ahead: with A, a hidden B and C, sheet C has PageIndex 2 but
    // TabIndex 1.
    int index = 0;
    for (TTabSheet* p : FPageControl->FPages) {
        if (p == this) return index;
        if (p->FTabVisible) ++index;
    }
    return -1;
}

void TTabSheet::ShowingChanged() {
    if (Showing())
        FOnShow(this);
    else
        FOnHide(this);
}

void TTabSheet::TextChanged() {
    TWinControl::TextChanged();
    if (FPageControl) FPageControl->TabsChanged();
}

// ---- TPageControl -------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner)
    : TWinControl(owner) {
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
    SetParentColor(true);
}

TPageControl::~TPageControl() {
    // Pages go with the control; they must not call back into it.
    for (TTabSheet* p : FPages)
        p->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
    if (index < 0 || index >= PageCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FPages[index];
}

void TPageControl::InsertPage(TTabSheet* page) {
    FPages.push_back(page);
    page->FPageControl = this;
    page->SetBounds(DisplayRect().Left, DisplayRect().Top, DisplayRect().Width(), DisplayRect().Height());
    TabsChanged();
    // Under csLoading no page is activated; Loaded picks the first visible one if none is active
    // by then.
    if (!FActivePage && page->TabVisible() && !ComponentState().Contains(csLoading)) SetActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
    // The successor is sought before the erase, because FindNextPage starts from the page's place
    // in FPages. Removing an active B from A, B, C activates C; removing C wraps to A; a lone page
    // finds itself, which becomes nullptr.
    if (FActivePage == page) {
        TTabSheet* next = FindNextPage(page, true, true);
        SetActivePage(next != page ? next : nullptr);
    }
    FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
    page->FPageControl = nullptr;
    TabsChanged();
}

void TPageControl::TabsChanged() {
    WidgetChanged(wcItems);
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->FPageControl != this) return;
    if (page == FActivePage) return;
    TCustomForm* form = GetParentForm(this);
    // A focus inside the old page is first pulled up to that page, so the focused control can
    // refuse before anything has changed.
    if (form && FActivePage && FActivePage->ContainsControl(form->ActiveControl())) {
        form->SetActiveControl(FActivePage);
        if (form->ActiveControl() != FActivePage) {
            WidgetChanged(wcItemIndex); // the focus stayed: so does the page
            return;
        }
    }
    TTabSheet* old = FActivePage;
    if (page) {
        // A hidden control can't take the focus, so the new page is shown before CanFocus is
        // asked, and the old one is hidden only after the focus has been moved on.
        page->BringToFront();
        page->SetVisible(true);
        if (form && old && form->ActiveControl() == old)
            form->SetActiveControl(page->CanFocus() ? page : nullptr);
    }
    if (old) old->SetVisible(false);
    FActivePage = page;
    WidgetChanged(wcItemIndex);
    if (form && page && form->ActiveControl() == page) page->SelectFirst();
}

int TPageControl::ActivePageIndex() const {
    return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int value) {
    SetActivePage(value >= 0 && value < PageCount() ? FPages[value] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
    int count = PageCount();
    if (count == 0) return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), current);
    // An unknown current, nullptr included, starts at the far end, so that the first step lands on
    // page 0 going forward and on the last page going back.
    int start = it == FPages.end() ? (goForward ? count - 1 : 0) : static_cast<int>(it - FPages.begin());
    int i = start;
    // The start is tried last, so current itself comes back when no other page qualifies; callers
    // have to check for that.
    do {
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        if (!checkTabVisible || FPages[i]->TabVisible()) return FPages[i];
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward) {
    TTabSheet* page = FindNextPage(FActivePage, goForward, true);
    if (!page || page == FActivePage || !CanChange()) return;
    SetActivePage(page);
    Change();
}

TTabSheet* TPageControl::PageOfTab(int tabIndex) const {
    for (TTabSheet* p : FPages)
        if (p->TabIndex() == tabIndex && tabIndex >= 0) return p;
    return nullptr;
}

bool TPageControl::UserSelect(int tabIndex) {
    TTabSheet* page = PageOfTab(tabIndex);
    if (!page || page == FActivePage || !CanChange()) return false;
    SetActivePage(page);
    // A refused focus keeps the old page, and OnChange must not fire then.
    if (FActivePage != page) return false;
    Change();
    return true;
}

bool TPageControl::CanChange() {
    bool allow = true;
    FOnChanging(this, allow);
    return allow;
}

void TPageControl::SetMultiLine(bool value) {
    if (!AssignIfChanged(FMultiLine, value)) return;
    WidgetChanged(wcStyle);
}

void TPageControl::SetTabHeight(int value) {
    if (!AssignIfChanged(FTabHeight, value)) return;
    // The row height enters into DisplayRect, so the pages need new bounds; the tab width doesn't.
    Realign();
}

void TPageControl::SetTabWidth(int value) {
    if (!AssignIfChanged(FTabWidth, value)) return;
    WidgetChanged(wcStyle);
}

void TPageControl::SetOwnerDraw(bool value) {
    if (!AssignIfChanged(FOwnerDraw, value)) return;
    WidgetChanged(wcStyle);
    Invalidate();
}

int TPageControl::TabRowHeight() const {
    return FTabHeight > 0 ? FTabHeight : WidgetSet()->TextExtent(*Font(), "0").cy + 8;
}

TRect TPageControl::TabRect(int tabIndex) const {
    // With automatic widths, captions 30 and 40 wide give tabs at 2 and 44, which are 42 and 52
    // wide.
    int left = 2;
    for (TTabSheet* p : FPages) {
        if (!p->TabVisible()) continue;
        int width = FTabWidth > 0 ? FTabWidth : WidgetSet()->TextExtent(*Font(), p->Caption()).cx + 12;
        if (p->TabIndex() == tabIndex) return Bounds(left, 2, width, TabRowHeight());
        left += width;
    }
    return TRect{};
}

void TPageControl::PaintSelf(TDisplayList& list) {
    if (!FOwnerDraw) return;
    TControlCanvas* canvas = FCanvas.Get();
    canvas->SetTarget(&list, {});
    canvas->SetFont(Font());
    // Runs even when DrawTab throws, so the canvas doesn't hold on to a list it was given for this
    // paint only.
    TScopeExit restore([&] { canvas->SetTarget(nullptr, {}); });
    for (TTabSheet* p : FPages)
        if (p->TabVisible()) DrawTab(p->TabIndex(), TabRect(p->TabIndex()), p == FActivePage);
}

TRect TPageControl::DisplayRect() const {
    int tab = TabRowHeight();
    TRect client = ClientRect();
    // A client area of 289 by 193 with a tab row of 21 gives (4, 25, 285, 189). The max calls keep
    // a tiny control from getting a negative size.
    return Rect(4, tab + 4, std::max(client.Right - 4, 4), std::max(client.Bottom - 4, tab + 4));
}

void TPageControl::AlignControls(TRect& rect) {
    TRect display = DisplayRect();
    for (TTabSheet* p : FPages)
        p->SetBoundsRect(display);
    TWinControl::AlignControls(rect);
}

bool TPageControl::DialogKey(Word key, TShiftState shift) {
    TCustomForm* form = GetParentForm(this);
    // Acts only while the focus is inside this control. The key then counts as handled even if
    // there is no other page to go to.
    if (key != VK_TAB || !shift.Contains(ssCtrl) || !form || !ContainsControl(form->FocusedControl()))
        return false;
    SelectNextPage(!shift.Contains(ssShift));
    return true;
}

void TPageControl::Loaded() {
    TWinControl::Loaded();
    if (!FActivePage)
        if (TTabSheet* first = FindNextPage(nullptr, true, true)) SetActivePage(first);
}
