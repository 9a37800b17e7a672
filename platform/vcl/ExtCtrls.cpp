/*
 * Draws panels and works out the room they leave for aligned child controls. The setters for
 * bevels, border and alignment go through Relayout, which realigns the children and repaints.
 * Paint and AlignClientRect both start from ClientRect and take off the same bevel and border
 * widths, so a change to one has to be matched in the other.
 */
#include "platform/vcl/ExtCtrls.h"

KR_PUBLISH(TCustomPanel);
KR_PUBLISH(TPanel, KR_PROP(TPanel, Caption), KR_PROP(TPanel, BevelInner), KR_PROP(TPanel, BevelOuter),
           KR_PROP(TPanel, BevelWidth), KR_PROP(TPanel, BorderWidth), KR_PROP(TPanel, BorderStyle),
           KR_PROP(TPanel, Alignment));

// Each pass draws one ring and moves rect inward by a pixel: (0, 0, 10, 6) with width 1 leaves (1,
// 1, 9, 5). Right and Bottom drop first because they lie just outside the area.
void Frame3D(TCanvas* canvas, TRect& rect, TColor top, TColor bottom, int width) {
    TPen* pen = canvas->Pen();
    for (int i = 0; i < width; ++i) {
        --rect.Bottom;
        --rect.Right;
        pen->SetColor(top);
        canvas->MoveTo(rect.Left, rect.Bottom);
        canvas->LineTo(rect.Left, rect.Top);
        canvas->LineTo(rect.Right, rect.Top);
        pen->SetColor(bottom);
        canvas->LineTo(rect.Right, rect.Bottom);
        // LineTo leaves out its end point, so the line aims one pixel further left to cover the
        // corner.
        canvas->LineTo(rect.Left - 1, rect.Bottom);
        ++rect.Left;
        ++rect.Top;
    }
}

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

void TCustomPanel::Relayout() {
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
    if (!AssignIfChanged(FBevelInner, value)) return;
    Relayout();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
    if (!AssignIfChanged(FBevelOuter, value)) return;
    Relayout();
}

void TCustomPanel::SetBevelWidth(int value) {
    if (!AssignIfChanged(FBevelWidth, value)) return;
    Relayout();
}

void TCustomPanel::SetBorderWidth(int value) {
    if (!AssignIfChanged(FBorderWidth, value)) return;
    Relayout();
}

void TCustomPanel::SetBorderStyle(TFormBorderStyle value) {
    if (!AssignIfChanged(FBorderStyle, value)) return;
    Relayout();
}

void TCustomPanel::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    Relayout();
}

TRect TCustomPanel::ClientRect() const {
    // A single border is the window's sunken edge, outside the client area.
    int edge = FBorderStyle == bsSingle ? 2 : 0;
    return Rect(0, 0, std::max(Width() - 2 * edge, 0), std::max(Height() - 2 * edge, 0));
}

TRect TCustomPanel::AlignClientRect() const {
    // With both bevels on, a bevel width of 2 and a border width of 3 give an inset of 3 + 4 = 7
    // on each side.
    int bevels = (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
    return InflateRect(ClientRect(), -(FBorderWidth + bevels), -(FBorderWidth + bevels));
}

void TCustomPanel::Paint() {
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    // Frame3D shrinks the captured rect, so the calls below have to run from the outside in.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone) return;
        TColor top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
        TColor bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
        Frame3D(canvas, rect, top, bottom, FBevelWidth);
    };
    bevel(FBevelOuter);
    Frame3D(canvas, rect, Color(), Color(), FBorderWidth);
    bevel(FBevelInner);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);
    if (Caption().empty()) return;
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    TSize size = canvas->TextExtent(Caption());
    // Centred, a text 83 wide in a rect from 1 to 184 starts at 1 + (183 - 83) / 2 = 51.
    int x = FAlignment == taLeftJustify    ? rect.Left
            : FAlignment == taRightJustify ? rect.Right - size.cx
                                           : rect.Left + (rect.Width() - size.cx) / 2;
    canvas->TextOut(x, rect.Top + (rect.Height() - size.cy) / 2, Caption());
}
