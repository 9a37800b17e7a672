/*
 * Lets the user drag a thin bar to resize the neighbour it is docked against. A left press picks
 * that neighbour and records its size and the mouse position; moves then work out the new size
 * from those two recorded values, and the release ends the drag and reports it. FDragged is
 * non-null just while a drag is on, and the move and release handlers do nothing without it.
 */
#include "platform/vcl/Splitter.h"

#include <algorithm>

#include "platform/vcl/ExtCtrls.h"

KR_PUBLISH(TSplitter, KR_PROP(TSplitter, MinSize), KR_PROP(TSplitter, Beveled), KR_PROP(TSplitter, OnMoved));

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
    SetParentColor(true);
}

void TSplitter::SetBeveled(bool value) {
    if (!AssignIfChanged(FBeveled, value)) return;
    Invalidate();
}

TControl* TSplitter::ResizedControl() const {
    if (!Parent()) return nullptr;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        // The edges must meet exactly. An alLeft control at 0 and 100 wide matches a splitter
        // whose Left is 100.
        bool touches = Align() == alLeft     ? c->Left() + c->Width() == Left()
                       : Align() == alRight  ? c->Left() == Left() + Width()
                       : Align() == alTop    ? c->Top() + c->Height() == Top()
                       : Align() == alBottom ? c->Top() == Top() + Height()
                                             : false;
        if (touches) return c;
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    FDragged = ResizedControl();
    // Screen coordinates are used because the splitter itself shifts as its neighbour is resized,
    // which would move its client coordinates under the mouse.
    FDownAt = ClientToScreen(Point(x, y));
    if (FDragged) FStartSize = Horizontal() ? FDragged->Width() : FDragged->Height();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!FDragged || !Parent()) return;
    TPoint at = ClientToScreen(Point(x, y));
    int delta = Horizontal() ? at.X - FDownAt.X : at.Y - FDownAt.Y;
    // A control on the right or bottom grows when the mouse moves towards smaller coordinates.
    if (Align() == alRight || Align() == alBottom) delta = -delta;
    // The room the two sides share: the dragged control and what lies beyond the splitter.
    int room = Horizontal() ? Parent()->ClientWidth() - Width() : Parent()->ClientHeight() - Height();
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        bool sameSide = c != FDragged && c != this && c->Visible() &&
                        (Horizontal() ? c->Align() == alLeft || c->Align() == alRight
                                      : c->Align() == alTop || c->Align() == alBottom);
        if (sameSide) room -= Horizontal() ? c->Width() : c->Height();
    }
    // With a parent 400 wide, a splitter of 3 and no other docked controls, room is 397, so
    // MinSize 30 allows 30..367. The inner max keeps the upper bound from falling below the lower
    // one in a narrow parent.
    int size = std::clamp(FStartSize + delta, FMinSize, std::max(FMinSize, room - FMinSize));
    if (Horizontal())
        FDragged->SetWidth(size);
    else
        FDragged->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!FDragged) return;
    FDragged = nullptr;
    FOnMoved(this);
}

void TSplitter::Paint() {
    TCanvas* canvas = Canvas();
    TRect r = ClientRect();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(r);
    if (FBeveled) Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
}
