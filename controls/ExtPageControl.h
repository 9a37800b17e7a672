#pragma once
// TExtPageControl: a page control that draws its own tabs (or lets OnDrawTab draw them).
#include "platform/vcl/ComCtrls.h"

// (Control, TabIndex, Rect, Active); TabIndex counts only the pages whose tab is visible.
KR_EVENT(TDrawTabEvent, TPageControl*, int, const TRect&, bool)

class TExtPageControl : public TPageControl {
    KR_CLASS(TExtPageControl, TPageControl)
public:
    explicit TExtPageControl(TComponent* owner);

    const TDrawTabEvent& OnDrawTab() const { return FOnDrawTab; }
    void SetOnDrawTab(const TDrawTabEvent& e) { FOnDrawTab = e; }

protected:
    // The active tab in the active-caption colours and bold, a little inside its rectangle; the
    // others in the inactive-caption colours, their text two pixels lower.
    void DrawTab(int tabIndex, const TRect& rect, bool active) override;

private:
    TDrawTabEvent FOnDrawTab;
};
