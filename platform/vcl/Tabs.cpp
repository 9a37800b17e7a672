/*
 * Shows a string list as a row of tabs and keeps the index of the selected one. A left click goes
 * from MouseDown through UserSelect to SetTabIndex, where OnChange can veto the move before Click
 * runs. Painting and hit testing both use TabRect, so clicks match what is drawn.
 */
#include "platform/vcl/Tabs.h"

#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TTabSet, KR_PROP(TTabSet, Tabs), KR_PROP(TTabSet, TabIndex), KR_PROP(TTabSet, SelectedColor),
           KR_PROP(TTabSet, UnselectedColor), KR_PROP(TTabSet, OnChange));

TTabSet::TTabSet(TComponent* owner) : TCustomControl(owner), FTabs(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 185, 21);
    SetColor(clBtnFace);
    FTabs->SetOnChange(TNotifyEvent::Bind<&TTabSet::TabsChanged>(this));
}

TTabSet::~TTabSet() {
    // Unhooked first, so that nothing the list reports while being destroyed reaches a control
    // already half gone.
    FTabs->SetOnChange(TNotifyEvent());
}

void TTabSet::TabsChanged(TObject*) {
    // With index 2, going from three tabs to two leaves none selected, without OnChange or Click.
    if (FTabIndex >= FTabs->Count()) FTabIndex = -1;
    Invalidate();
}

void TTabSet::SetTabIndex(int value) {
    if (ComponentState().Contains(csLoading)) {
        FTabIndex = value; // checked once the tabs are read
        return;
    }
    if (value == FTabIndex) return;
    if (value < -1 || value >= FTabs->Count())
        throw EInvalidOperation(Format("Tab index %d out of bounds", {value}));
    bool allow = true;
    // The handler still sees the old TabIndex and gets the new one as value; allow stays true
    // unless it is cleared.
    FOnChange(this, value, allow);
    if (!allow) return;
    FTabIndex = value;
    Invalidate();
    Click();
}

void TTabSet::Loaded() {
    TCustomControl::Loaded();
    if (FTabIndex >= FTabs->Count()) FTabIndex = -1;
}

void TTabSet::SetSelectedColor(TColor value) {
    if (!AssignIfChanged(FSelectedColor, value)) return;
    Invalidate();
}

void TTabSet::SetUnselectedColor(TColor value) {
    if (!AssignIfChanged(FUnselectedColor, value)) return;
    Invalidate();
}

bool TTabSet::UserSelect(int index) {
    // Keeps a bad index from reaching the exception in SetTabIndex.
    if (index < 0 || index >= FTabs->Count()) return false;
    SetTabIndex(index);
    // False when OnChange refused; true also for a tab that was already selected.
    return FTabIndex == index;
}

TRect TTabSet::TabRect(int index) const {
    int left = 0, width = 0;
    for (int i = 0; i <= index && i < FTabs->Count(); ++i) {
        // Texts 30 and 40 wide give tabs from 0 to 40 and 40 to 90.
        left += width;
        width = WidgetSet()->TextExtent(*Font(), FTabs->Strings(i)).cx + 10;
    }
    return Rect(left, 0, left + width, ClientHeight());
}

void TTabSet::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft)
        for (int i = 0; i < FTabs->Count(); ++i)
            if (TabRect(i).Contains(Point(x, y))) {
                UserSelect(i);
                break;
            }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TTabSet::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    for (int i = 0; i < FTabs->Count(); ++i) {
        TRect r = TabRect(i);
        // The previous round left the brush clear for its text.
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(i == FTabIndex ? FSelectedColor : FUnselectedColor);
        canvas->FillRect(r);
        canvas->Brush()->SetColor(clBtnShadow);
        canvas->FrameRect(r);
        canvas->Brush()->SetStyle(bsClear);
        canvas->Font()->SetColor(Font()->Color());
        const AnsiString& text = FTabs->Strings(i);
        canvas->TextOut(r.Left + 5, (r.Height() - canvas->TextHeight(text)) / 2, text);
    }
}
