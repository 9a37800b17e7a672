/*
 * Lays tool buttons out in a row and paints them with an image, a caption or as spacers. The bar
 * holds the settings its buttons share; a button reads them through ToolBar(), which is null
 * unless its parent is a bar. Setters that affect the layout ask for a Realign, and AlignControls
 * places the buttons. A click on a check button changes Down in NativeClick, and SetDown uses
 * Group to release its neighbours.
 */
#include "platform/vcl/ToolBar.h"

#include <algorithm>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"

KR_PUBLISH(TToolBar, KR_PROP(TToolBar, ButtonWidth), KR_PROP(TToolBar, ButtonHeight),
           KR_PROP(TToolBar, Images), KR_PROP(TToolBar, Flat), KR_PROP(TToolBar, EdgeBorders),
           KR_PROP(TToolBar, ShowCaptions));
KR_PUBLISH(TToolButton, KR_PROP(TToolButton, Caption), KR_PROP(TToolButton, Style),
           KR_PROP(TToolButton, ImageIndex), KR_PROP(TToolButton, Down), KR_PROP(TToolButton, Grouped),
           KR_PROP(TToolButton, AllowAllUp), KR_PROP(TToolButton, DropdownMenu));

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 150, 29);
    SetColor(clBtnFace);
    SetAlign(alTop);
}

int TToolBar::ButtonCount() const {
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        n += ClassCast<TToolButton>(Controls(i)) != nullptr;
    return n;
}

TToolButton* TToolBar::Buttons(int index) const {
    // index counts down at tool buttons only, so other controls on the bar are skipped. A negative
    // index never meets 0 and gives nullptr, which Group relies on at the left end.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = ClassCast<TToolButton>(Controls(i)); b && index-- == 0) return b;
    return nullptr;
}

void TToolBar::SetButtonWidth(int value) {
    if (!AssignIfChanged(FButtonWidth, value)) return;
    Realign();
    Invalidate();
}

void TToolBar::SetButtonHeight(int value) {
    if (!AssignIfChanged(FButtonHeight, value)) return;
    Realign();
    Invalidate();
}

void TToolBar::SetFlat(bool value) {
    if (!AssignIfChanged(FFlat, value)) return;
    Realign();
    Invalidate();
}

void TToolBar::SetEdgeBorders(TEdgeBorders value) {
    if (!AssignIfChanged(FEdgeBorders, value)) return;
    Realign();
    Invalidate();
}

void TToolBar::SetShowCaptions(bool value) {
    if (!AssignIfChanged(FShowCaptions, value)) return;
    Realign();
    Invalidate();
}

void TToolBar::SetImages(TCustomImageList* value) {
    // The old list stops reporting to this bar before the new one is registered. The registration
    // lets Notification clear FImages when the list goes away.
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value) value->FreeNotification(this);
    Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == FImages) FImages = nullptr;
}

void TToolBar::AlignControls(TRect& rect) {
    int x = rect.Left;
    for (int i = 0; TToolButton* b = Buttons(i); ++i) {
        // A hidden button takes no room. From left 0, a button 23 wide, a separator 8 wide and
        // another button start at 0, 23 and 31.
        if (!b->Visible()) continue;
        bool spacer = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        int w = spacer ? b->Width() : FButtonWidth;
        b->SetBounds(x, rect.Top, w, FButtonHeight);
        x += w;
    }
    TWinControl::AlignControls(rect);
}

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
}

void TToolButton::SetParent(TWinControl* parent) {
    TGraphicControl::SetParent(parent);
    if (TToolBar* bar = ToolBar()) bar->Realign();
}

void TToolButton::SetStyle(TToolButtonStyle value) {
    if (!AssignIfChanged(FStyle, value)) return;
    // A spacer is narrow unless given a width of its own.
    int buttonWidth = ToolBar() ? ToolBar()->ButtonWidth() : 23;
    // On a bar with ButtonWidth 23, a width of 23 becomes 8 while 12 is kept. This comes before
    // Realign, which places a spacer by its own Width.
    if ((value == tbsSeparator || value == tbsDivider) && Width() == buttonWidth) SetWidth(8);
    if (TToolBar* bar = ToolBar()) bar->Realign();
    Invalidate();
}

void TToolButton::SetImageIndex(int value) {
    if (!AssignIfChanged(FImageIndex, value)) return;
    Invalidate();
}

std::vector<TToolButton*> TToolButton::Group() const {
    std::vector<TToolButton*> group;
    TToolBar* bar = ToolBar();
    if (!bar || !FGrouped || FStyle != tbsCheck) return group;
    auto grouped = [](TToolButton* b) { return b && b->FGrouped && b->FStyle == tbsCheck; };
    int self = 0;
    // There is no end test: the button must be among its parent's controls.
    while (bar->Buttons(self) != this)
        ++self;
    int first = self, last = self;
    // The run grows both ways until another kind of button or the end of the row. For grouped
    // check, separator, grouped check, grouped check, the last button gets first 2 and last 3.
    while (grouped(bar->Buttons(first - 1)))
        --first;
    while (grouped(bar->Buttons(last + 1)))
        ++last;
    for (int i = first; i <= last; ++i)
        group.push_back(bar->Buttons(i));
    return group;
}

void TToolButton::SetDown(bool value) {
    if (!AssignIfChanged(FDown, value)) return;
    // Only pressing releases the others. Letting a button up is not held back by AllowAllUp here;
    // NativeClick tests that.
    if (value)
        for (TToolButton* other : Group())
            if (other != this && other->FDown) {
                other->FDown = false;
                other->Invalidate();
            }
    Invalidate();
}

void TToolButton::NativeClick() {
    if (FStyle == tbsCheck) {
        // A grouped button that is down stays down without AllowAllUp, yet Click still runs. The
        // state changes first, so a click handler sees the new Down.
        if (!FDown)
            SetDown(true);
        else if (!FGrouped || FAllowAllUp)
            SetDown(false);
    }
    Click();
}

void TToolButton::DropDownClick() {
    if (!FDropdownMenu) return;
    TPoint p = ClientToScreen(Point(0, Height()));
    FDropdownMenu->Popup(p.X, p.Y);
}

void TToolButton::SetDropdownMenu(TPopupMenu* value) {
    if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
    FDropdownMenu = value;
    if (value) value->FreeNotification(this);
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == FDropdownMenu) FDropdownMenu = nullptr;
}

void TToolButton::Paint() {
    TCanvas* canvas = Canvas();
    TRect r = ClientRect();
    if (FStyle == tbsSeparator) return;
    if (FStyle == tbsDivider) {
        // A dark and a light line side by side form a groove; at width 8 they are at 3 and 4.
        int x = r.Width() / 2 - 1;
        canvas->Pen()->SetColor(clBtnShadow);
        canvas->MoveTo(x, 0);
        canvas->LineTo(x, r.Bottom);
        canvas->Pen()->SetColor(clBtnHighlight);
        canvas->MoveTo(x + 1, 0);
        canvas->LineTo(x + 1, r.Bottom);
        return;
    }
    TToolBar* bar = ToolBar();
    // A pressed button looks sunken even on a flat bar; a raised edge needs a bar that is not
    // flat.
    if (FDown)
        Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
    else if (bar && !bar->Flat())
        Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
    const int shift = FDown ? 1 : 0;
    const bool captions = bar && bar->ShowCaptions() && !Caption().empty();
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    int imageBottom = 0;
    if (images && FImageIndex >= 0 && FImageIndex < images->Count()) {
        int x = (Width() - images->Width()) / 2 + shift;
        // With a caption the image sits near the top, otherwise it is centred: 16 high in 22 gives
        // 3, or 4 when down.
        int y = (captions ? 2 : (Height() - images->Height()) / 2) + shift;
        images->Draw(canvas, x, y, FImageIndex);
        imageBottom = y + images->Height();
    }
    if (!captions) return;
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    int w = canvas->TextWidth(Caption());
    // Without an image imageBottom is 0 and the text starts at 1; below a 16 high image drawn at 2
    // it starts at 19.
    canvas->TextOut((Width() - w) / 2 + shift, imageBottom + 1, Caption());
}
