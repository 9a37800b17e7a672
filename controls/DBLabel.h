#pragma once
// TDBLabel: a label that sits beside the control it names (FocusControl) and, for a data-aware
// control, takes the display label of its field as caption.
#include "platform/vcl/StdCtrls.h"

KR_ENUM(TPos, psTop, psLeft, psRight, psBottom)

class TDBLabel : public TLabel {
    KR_CLASS(TDBLabel, TLabel)
public:
    explicit TDBLabel(TComponent* owner);

    TWinControl* FocusControl() const { return TLabel::FocusControl(); }
    // Refused (with an error dialog when the other label is not this one) when a TDBLabel
    // owned by this label's parent already names the control.
    void SetFocusControl(TWinControl* control);
    TPos Pos() const { return FPos; }
    void SetPos(TPos value);
    Byte Gap() const { return FGap; }
    void SetGap(Byte value);
    bool AutoAlign() const { return FAutoAlign; }
    void SetAutoAlign(bool value);
    bool AutoCaption() const { return FAutoCaption; }
    void SetAutoCaption(bool value);

    // Places the label by Pos and Gap (with AutoAlign) and renews its caption from the data
    // field (with AutoCaption).
    void RefreshLabel();

private:
    void PlaceLabel();
    void UpdateCaption();

    TPos FPos = psLeft;
    Byte FGap = 4;
    bool FAutoAlign = true;
    bool FAutoCaption = true;
};
