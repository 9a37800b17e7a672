/*
 * Gives buttons their picture by library number and turns a click into a lookup request for the
 * tied control. TF2Button holds a plain pointer to that control and relies on free notification to
 * drop it in time. Its setters end in AlignButton, unless the tie is refused, and its click
 * focuses the control before SendLookupRequest goes out.
 */
#include "controls/GlyphButtons.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "suite/libs/glyphlib5/Glyphlib5.h"

KR_PUBLISH(TGSpeedButton, KR_PROP(TGSpeedButton, GlyphIndex), KR_PROP(TGSpeedButton, HintIndex));
KR_PUBLISH(TF2Button, KR_PROP(TF2Button, F2Control), KR_PROP(TF2Button, AutoAlign), KR_PROP(TF2Button, Gap));

void SendLookupRequest(TComponent* owner, TWinControl* target) {
    // An owner that is no windowed control gives way to the target's form; with neither, the
    // request is dropped.
    auto* window = ClassCast<TWinControl>(owner);
    if (!window) window = GetParentForm(target);
    if (window) SendMessage(window->Handle(), WM_F2LOOKUP, 0, reinterpret_cast<LPARAM>(target));
}

// ---- TGSpeedButton ------------------------------------------------------------------------

void TGSpeedButton::SetGlyphIndex(int value) {
    if (!AssignIfChanged(FGlyphIndex, value)) return;
    // The number stands as caption until a picture has loaded, so it remains for a number out of
    // range or after a failed load.
    SetCaption(IntToStr(value));
    try {
        TBitmap picture;
        if (value > 0 && value <= GetMaxBmpID() && LoadBmp(&picture, value)) {
            SetGlyph(&picture);
            SetCaption("");
            // Counts square images side by side: a 32 by 16 picture holds 2 glyphs.
            SetNumGlyphs(picture.Width() / picture.Height());
        } else {
            SetGlyph(&picture);
        }
    } catch (const std::exception&) {
        TBitmap none;
        SetGlyph(&none);
        MessageDlg("读取 BMP 发生错误", mtError, {mbOK});
    }
}

// ---- TF2Button ----------------------------------------------------------------------------

TF2Button::TF2Button(TComponent* owner) : TGSpeedButton(owner) {
    SetFlat(true);
    SetGlyphIndex(LookupGlyph);
}

void TF2Button::SetF2Control(TWinControl* value) {
    // The duplicate search needs the parent's component list, so it is skipped while the button
    // has no parent.
    if (value && Parent())
        for (int i = 0; i < Parent()->ComponentCount(); ++i) {
            auto* other = ClassCast<TF2Button>(Parent()->Components(i));
            if (!other || other == this || other->F2Control() != value) continue;
            MessageDlg("不能同时有两个 F2Button 指到同一个 Edit.", mtError, {mbOK});
            return;
        }
    if (FF2Control != value) {
        if (FF2Control) FF2Control->RemoveFreeNotification(this);
        FF2Control = value;
        if (value) value->FreeNotification(this);
    }
    AlignButton();
}

void TF2Button::SetAutoAlign(bool value) {
    FAutoAlign = value;
    AlignButton();
}

void TF2Button::SetGap(Byte value) {
    FGap = value;
    AlignButton();
}

void TF2Button::AlignButton() {
    if (!FAutoAlign || !FF2Control) return;
    int side = FF2Control->Height();
    SetBounds(FF2Control->Left() + FF2Control->Width() + FGap, FF2Control->Top(), side, side);
}

void TF2Button::Click() {
    TGSpeedButton::Click();
    if (!FF2Control || !FF2Control->Enabled()) return;
    if (FF2Control->CanFocus()) FF2Control->SetFocus();
    if (FF2Control->Focused()) SendLookupRequest(FF2Control->Owner(), FF2Control);
}

void TF2Button::Notification(TComponent* component, TOperation operation) {
    TGSpeedButton::Notification(component, operation);
    // Otherwise AlignButton and Click would go on using a freed control.
    if (operation == opRemove && component == FF2Control) FF2Control = nullptr;
}
