#pragma once
// Panels.
#include "platform/vcl/Forms.h"

KR_ENUM(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace)

// Draws a frame of width pixels inside rect (top and left in top, bottom and right in bottom)
// and shrinks rect by it.
void Frame3D(TCanvas* canvas, TRect& rect, TColor top, TColor bottom, int width);

class TCustomPanel : public TCustomControl {
    KR_CLASS(TCustomPanel, TCustomControl)
public:
    explicit TCustomPanel(TComponent* owner);

    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; } // bsNone or bsSingle
    void SetBorderStyle(TFormBorderStyle value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

    TRect ClientRect() const override;
    // Inside the border and the bevels.
    TRect AlignClientRect() const override;

protected:
    void Paint() override;

private:
    void Relayout();
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TFormBorderStyle FBorderStyle = bsNone;
    TAlignment FAlignment = taCenter;
};

class TPanel : public TCustomPanel {
    KR_CLASS(TPanel, TCustomPanel)
public:
    using TCustomPanel::TCustomPanel;
};
