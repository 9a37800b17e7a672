/*
 * Keeps a whole number as the text of an edit control and steps it up or down. The text is the
 * sole store of the number: reading parses it, while writing fits the number to the limits and
 * formats it back. Typing is checked by character and not by range, so a number outside the limits
 * can stand until the focus leaves.
 */
#include "platform/vcl/Spin.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TSpinEdit, KR_PROP(TSpinEdit, EditorEnabled), KR_PROP(TSpinEdit, Increment),
           KR_PROP(TSpinEdit, MaxValue), KR_PROP(TSpinEdit, MinValue), KR_PROP(TSpinEdit, Value),
           KR_PROP(TSpinEdit, MaxLength), KR_PROP(TSpinEdit, ReadOnly), KR_PROP(TSpinEdit, AutoSelect),
           KR_PROP(TSpinEdit, AutoSize), KR_PROP(TSpinEdit, ImeName), KR_PROP(TSpinEdit, OnChange));

TSpinEdit::TSpinEdit(TComponent* owner) : TCustomEdit(owner) {
    SetBounds(0, 0, 121, 22);
    SetText("0");
}

int TSpinEdit::CheckValue(int value) const {
    if (FMaxValue == FMinValue) return value;
    // std::clamp needs its low bound first, so limits of 10 and 5 still work as 5..10.
    return std::clamp(value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
}

int TSpinEdit::Value() const {
    int v = 0;
    return TryStrToInt(Trim(Text()), v) ? v : FMinValue;
}

void TSpinEdit::SetValue(int value) {
    SetText(IntToStr(CheckValue(value)));
}

void TSpinEdit::Step(int delta) {
    if (ReadOnly()) return;
    // Text that is no number counts as MinValue, so with MinValue 5 and a delta of 1 the step
    // gives 6.
    SetValue(Value() + delta);
}

bool TSpinEdit::UserInsert(const AnsiString& text) {
    if (!FEditorEnabled) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) return false;
    return TCustomEdit::UserInsert(text);
}

void TSpinEdit::KeyDown(Word& key, TShiftState shift) {
    if (key == VK_UP)
        UpClick();
    else if (key == VK_DOWN)
        DownClick();
    TCustomEdit::KeyDown(key, shift);
}

void TSpinEdit::DoExit() {
    if (CheckValue(Value()) != Value()) SetValue(Value());
    TCustomEdit::DoExit();
}
