#pragma once
// TGSpeedButton takes its picture by number from Glyphlib5; TF2Button is one tied to an input
// control, beside which it stands and whose lookup (F2) it asks the form for.
#include "platform/vcl/Buttons.h"

// The lookup request: sent to a form's window with LParam = the control to look up for; the
// form treats it as F2 pressed in that control.
constexpr UINT WM_F2LOOKUP = WM_USER + 10;

// Sends the lookup request for target to the window of owner (or, when owner has no window, of
// target's form).
void SendLookupRequest(TComponent* owner, TWinControl* target);

// Glyphlib5's picture of the lookup buttons.
constexpr int LookupGlyph = 8;

class TGSpeedButton : public TSpeedButton {
    KR_CLASS(TGSpeedButton, TSpeedButton)
public:
    using TSpeedButton::TSpeedButton;

    int GlyphIndex() const { return FGlyphIndex; }
    // Loads picture n of Glyphlib5 (the caption shows n while there is none); 0 or a number
    // above the library's highest leaves the button without picture. A picture that cannot be
    // read is reported in an error dialog.
    void SetGlyphIndex(int value);
    int HintIndex() const { return FHintIndex; }
    void SetHintIndex(int value) { FHintIndex = value; }

private:
    int FGlyphIndex = 0;
    int FHintIndex = 0;
};

class TF2Button : public TGSpeedButton {
    KR_CLASS(TF2Button, TGSpeedButton)
public:
    explicit TF2Button(TComponent* owner);

    TWinControl* F2Control() const { return FF2Control; }
    // Refused when a TF2Button owned by this button's parent already serves the control (with an
    // error dialog when that is another button); otherwise aligns the button.
    void SetF2Control(TWinControl* value);
    bool AutoAlign() const { return FAutoAlign; }
    void SetAutoAlign(bool value);
    Byte Gap() const { return FGap; }
    void SetGap(Byte value);

    // With AutoAlign: a square as high as F2Control, Gap pixels right of it.
    void AlignButton();
    // OnClick, then the lookup request when F2Control took the focus.
    void Click() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TWinControl* FF2Control = nullptr;
    bool FAutoAlign = true;
    Byte FGap = 2;
};
