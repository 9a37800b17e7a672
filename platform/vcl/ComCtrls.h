#pragma once
// Page controls and their tab sheets. The other common controls have files of their own
// (ListView.h, TreeView.h, StatusBar.h, ToolBar.h, Animate.h).
#include "platform/vcl/Forms.h"

KR_EVENT(TTabChangingEvent, TObject*, bool&)

class TPageControl;

// A page. Only the active page is visible; OnShow and OnHide follow its showing.
class TTabSheet : public TWinControl {
    KR_CLASS(TTabSheet, TWinControl)
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* pageControl);
    void SetParent(TWinControl* parent) override;
    int PageIndex() const;
    void SetPageIndex(int value);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool value);
    // The place of the page's tab among the visible tabs; -1 when its tab is hidden.
    int TabIndex() const;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }

    const TNotifyEvent& OnShow() const { return FOnShow; }
    void SetOnShow(const TNotifyEvent& e) { FOnShow = e; }
    const TNotifyEvent& OnHide() const { return FOnHide; }
    void SetOnHide(const TNotifyEvent& e) { FOnHide = e; }

protected:
    void ShowingChanged() override;
    void TextChanged() override;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    int FImageIndex = -1;
    TNotifyEvent FOnShow, FOnHide;
};

class TPageControl : public TWinControl {
    KR_CLASS(TPageControl, TWinControl)
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int index) const; // in PageIndex order; raises EListError outside
    TTabSheet* ActivePage() const { return FActivePage; }
    // Changing the page in code fires neither OnChanging nor OnChange. A focus inside the old
    // page moves to the new one (a refused focus keeps the old page).
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int value);
    int TabIndex() const { return FActivePage ? FActivePage->TabIndex() : -1; }
    // The page after (or before) current, wrapping; checkTabVisible skips hidden tabs.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    // As the user does it: OnChanging may refuse; OnChange after the change.
    void SelectNextPage(bool goForward);
    // The tab at a visible-tab index; nullptr when none.
    TTabSheet* PageOfTab(int tabIndex) const;
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool value);
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int value);

    // Tabs drawn by the control: DrawTab runs for each visible tab when the widget set paints.
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool value);
    TCanvas* Canvas() const { return FCanvas.Get(); }
    // Where the tab at a visible-tab index stands (an empty rectangle for none): a row from
    // the left, each tab TabWidth wide or its caption's width plus 12.
    TRect TabRect(int tabIndex) const;
    // The area the pages fill, below the tabs.
    TRect DisplayRect() const;
    TRect AlignClientRect() const override { return DisplayRect(); }
    // The user clicked the tab at tabIndex.
    bool UserSelect(int tabIndex) override;

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& e) { FOnChange = e; }
    const TTabChangingEvent& OnChanging() const { return FOnChanging; }
    void SetOnChanging(const TTabChangingEvent& e) { FOnChanging = e; }

protected:
    virtual bool CanChange();
    virtual void Change() { FOnChange(this); }
    // Draws one tab on Canvas (owner-drawn tabs only).
    virtual void DrawTab(int tabIndex, const TRect& rect, bool active) {}
    void PaintSelf(TDisplayList& list) override;
    void AlignControls(TRect& rect) override;
    bool DialogKey(Word key, TShiftState shift) override; // Ctrl+Tab, Ctrl+Shift+Tab
    void Loaded() override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void TabsChanged();
    int TabRowHeight() const;

    std::vector<TTabSheet*> FPages;
    TLazyControlCanvas FCanvas;
    bool FOwnerDraw = false;
    TTabSheet* FActivePage = nullptr;
    bool FMultiLine = false;
    int FTabHeight = 0;
    int FTabWidth = 0;
    TNotifyEvent FOnChange;
    TTabChangingEvent FOnChanging;
};
