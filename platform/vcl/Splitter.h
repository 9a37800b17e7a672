#pragma once
// The splitter that resizes the control aligned before it.
#include "platform/vcl/Controls.h"

// Dragging the splitter resizes the control next to it on the side it is aligned to (for an
// alLeft splitter, the alLeft control whose right edge touches it), keeping MinSize pixels for
// that control and for the room on the other side.
class TSplitter : public TGraphicControl {
    KR_CLASS(TSplitter, TGraphicControl)
public:
    explicit TSplitter(TComponent* owner);

    int MinSize() const { return FMinSize; }
    void SetMinSize(int value) { FMinSize = std::max(value, 1); }
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool value);
    // The control the splitter resizes; nullptr when none touches it.
    TControl* ResizedControl() const;

    const TNotifyEvent& OnMoved() const { return FOnMoved; }
    void SetOnMoved(const TNotifyEvent& e) { FOnMoved = e; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    bool Horizontal() const { return Align() == alLeft || Align() == alRight; }
    TControl* FDragged = nullptr;
    TPoint FDownAt;
    int FStartSize = 0;
    int FMinSize = 30;
    bool FBeveled = false;
    TNotifyEvent FOnMoved;
};
