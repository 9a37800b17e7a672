#pragma once
// Buttons with pictures: the speed button (a graphic control, with groups of buttons that stay
// down) and the bit button (a push button with a picture and a kind).
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

KR_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)
KR_ENUM(TBitBtnKind, bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore,
        bkAll)

// A strip of NumGlyphs images of equal width: up, disabled, clicked, down. A picture whose width is a whole
// multiple (up to 4) of its height sets NumGlyphs to that multiple; every change repaints the owner.
class TButtonGlyph {
public:
    explicit TButtonGlyph(TControl* owner);
    TBitmap* Glyph() const { return &FGlyph; }
    void SetGlyph(TBitmap* value) { FGlyph.Assign(value); }
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int value);
    // Where the picture sits, its distance from the edge (-1: centred) and from the caption
    // (-1: the free room shared).
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);
    TSize ImageSize() const; // of one image; 0 x 0 without a picture
    // Where the picture and the caption go in client, moved by offset (a pressed button's).
    void Place(const TRect& client, TSize textSize, TPoint offset, TPoint& glyphPos, TRect& textBounds) const;
    // Image index (0 up, 1 disabled, 2 clicked, 3 down) where the strip has it, else image 0,
    // drawn with the picture's transparent colour left out.
    void Draw(TCanvas* canvas, TPoint pos, int index) const;

private:
    void Changed(TObject*);
    mutable TBitmap FGlyph; // handed out from a const glyph, as the buttons' Glyph() is
    TControl* FOwner;
    int FNumGlyphs = 1;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
};

// Paints a button's picture and caption into canvas as a speed or bit button does.
void DrawButtonFace(TCanvas* canvas, const TControl& button, const TButtonGlyph& glyph, bool pressed,
                    int imageIndex, const TRect& client);

class TSpeedButton : public TGraphicControl {
    KR_CLASS(TSpeedButton, TGraphicControl)
public:
    explicit TSpeedButton(TComponent* owner);

    TBitmap* Glyph() const { return FGlyph.Glyph(); }
    void SetGlyph(TBitmap* value) { FGlyph.SetGlyph(value); }
    int NumGlyphs() const { return FGlyph.NumGlyphs(); }
    void SetNumGlyphs(int value) { FGlyph.SetNumGlyphs(value); }
    // Buttons of one parent with the same non-zero GroupIndex: at most one is down.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    bool Down() const { return FDown; }
    // Without a group a button never stays down; a down button of a group comes up only with
    // AllowAllUp (or when another button of its group goes down).
    void SetDown(bool value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value); // for the whole group
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    TButtonLayout Layout() const { return FGlyph.Layout(); }
    void SetLayout(TButtonLayout value) { FGlyph.SetLayout(value); }
    int Margin() const { return FGlyph.Margin(); }
    void SetMargin(int value) { FGlyph.SetMargin(value); }
    int Spacing() const { return FGlyph.Spacing(); }
    void SetSpacing(int value) { FGlyph.SetSpacing(value); }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    // The user's click: a group button goes down (or up with AllowAllUp), then OnClick.
    void NativeClick() override;

protected:
    void Paint() override;

private:
    void UpdateExclusive();
    TButtonGlyph FGlyph;
    int FGroupIndex = 0;
    bool FDown = false;
    bool FAllowAllUp = false;
    bool FFlat = false;
    bool FTransparent = true;
};

class TBitBtn : public TButton {
    KR_CLASS(TBitBtn, TButton)
public:
    explicit TBitBtn(TComponent* owner);
    ~TBitBtn() override;

    TBitmap* Glyph() const { return FGlyph.Glyph(); }
    void SetGlyph(TBitmap* value) { FGlyph.SetGlyph(value); }
    int NumGlyphs() const { return FGlyph.NumGlyphs(); }
    void SetNumGlyphs(int value) { FGlyph.SetNumGlyphs(value); }
    // A kind sets the caption, the modal result and Default/Cancel of that standard button.
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind value);
    TButtonLayout Layout() const { return FGlyph.Layout(); }
    void SetLayout(TButtonLayout value) { FGlyph.SetLayout(value); }
    int Margin() const { return FGlyph.Margin(); }
    void SetMargin(int value) { FGlyph.SetMargin(value); }
    int Spacing() const { return FGlyph.Spacing(); }
    void SetSpacing(int value) { FGlyph.SetSpacing(value); }
    // bkClose closes the form; the others act as a button with their modal result.
    void Click() override;

protected:
    void PaintSelf(TDisplayList& list) override;

private:
    TButtonGlyph FGlyph;
    TLazyControlCanvas FCanvas;
    TBitBtnKind FKind = bkCustom;
};
