#pragma once
// The spin edit: an edit for a whole number, with up and down steps.
#include "platform/vcl/StdCtrls.h"

class TSpinEdit : public TCustomEdit {
    KR_CLASS(TSpinEdit, TCustomEdit)
public:
    explicit TSpinEdit(TComponent* owner);

    // The text as a number; MinValue when it is not one.
    int Value() const;
    // Kept within MinValue..MaxValue unless the two are equal (no limits then).
    void SetValue(int value);
    int MinValue() const { return FMinValue; }
    void SetMinValue(int value) { FMinValue = value; }
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value) { FMaxValue = value; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int value) { FIncrement = value; }
    // Without it the text can only be changed by stepping.
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool value) { FEditorEnabled = value; }

    void UpClick() { Step(FIncrement); }
    void DownClick() { Step(-FIncrement); }
    // Only digits and signs can be typed.
    bool UserInsert(const AnsiString& text) override;

protected:
    void KeyDown(Word& key, TShiftState shift) override; // Up and Down step
    void DoExit() override;                              // an out-of-range value is brought in

private:
    void Step(int delta);
    int CheckValue(int value) const;
    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
    bool FEditorEnabled = true;
};
