#pragma once
// TBitCheckBox: a check box drawn from one picture per state (strips of an enabled and an
// optional disabled image), with the caption beside it.
#include <memory>

#include "platform/vcl/StdCtrls.h"

class TBitCheckBox : public TCustomControl {
    KR_CLASS(TBitCheckBox, TCustomControl)
public:
    explicit TBitCheckBox(TComponent* owner);
    ~TBitCheckBox() override;

    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState value);
    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value) { FAllowGrayed = value; }
    // taRightJustify: picture on the left, caption right of it; taLeftJustify: the reverse.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool value);

    // Setting copies the picture; an empty one brings the built-in picture back. A picture whose
    // width is a multiple of its height sets its image count (1 or 2).
    TBitmap* CheckedGlyph() const { return &FGlyphs[cbChecked]; }
    void SetCheckedGlyph(TBitmap* value) { SetGlyph(cbChecked, value); }
    TBitmap* UncheckedGlyph() const { return &FGlyphs[cbUnchecked]; }
    void SetUncheckedGlyph(TBitmap* value) { SetGlyph(cbUnchecked, value); }
    TBitmap* GrayedGlyph() const { return &FGlyphs[cbGrayed]; }
    void SetGrayedGlyph(TBitmap* value) { SetGlyph(cbGrayed, value); }
    int CheckedNumGlyphs() const { return FNumGlyphs[cbChecked]; }
    void SetCheckedNumGlyphs(int value) { SetNumGlyphs(cbChecked, value); }
    int UncheckedNumGlyphs() const { return FNumGlyphs[cbUnchecked]; }
    void SetUncheckedNumGlyphs(int value) { SetNumGlyphs(cbUnchecked, value); }
    int GrayedNumGlyphs() const { return FNumGlyphs[cbGrayed]; }
    void SetGrayedNumGlyphs(int value) { SetNumGlyphs(cbGrayed, value); }

    // Unchecked -> grayed (AllowGrayed) or checked; checked -> unchecked; grayed -> checked.
    void Toggle();
    // Toggles, fires OnClick, then takes the focus when it can.
    void Click() override;
    // The caption's place as painted.
    TRect CaptionRect();

protected:
    void Paint() override;
    bool DialogChar(char key) override;
    void DefaultHandler(TMessage& message) override; // the space bar clicks
    void TextChanged() override;
    void FontChanged() override;
    void EnabledChanged() override;
    void DoEnter() override;
    void DoExit() override;

private:
    void SetGlyph(TCheckBoxState state, TBitmap* value);
    void SetNumGlyphs(TCheckBoxState state, int value);
    int ImageWidth(TCheckBoxState state) const;

    TCheckBoxState FState = cbUnchecked;
    bool FAllowGrayed = false;
    TAlignment FAlignment = taRightJustify;
    bool FCtl3D = true;
    mutable TBitmap FGlyphs[3]; // parts of the box, handed out from a const box
    int FNumGlyphs[3] = {1, 1, 1};
};

// The built-in pictures "CHECKED", "UNCHECKED" and "GRAYED" (19 x 14); false for another name.
bool LoadCheckGlyphResource(TBitmap* bitmap, const AnsiString& name);
