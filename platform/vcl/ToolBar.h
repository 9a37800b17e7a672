#pragma once
// The tool bar and its buttons.
#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"

class TPopupMenu;

KR_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider)
KR_ENUM(TEdgeBorder, ebLeft, ebTop, ebRight, ebBottom)
using TEdgeBorders = SetOf<TEdgeBorder>;
KR_SET_INFO(TEdgeBorders)

class TToolButton;

// Lays its tool buttons out in one row, left to right in the order they were put on it:
// ButtonWidth x ButtonHeight each, separators and dividers as wide as their own Width.
class TToolBar : public TWinControl {
    KR_CLASS(TToolBar, TWinControl)
public:
    explicit TToolBar(TComponent* owner);

    int ButtonCount() const;
    TToolButton* Buttons(int index) const; // nullptr outside the buttons
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int value);
    int ButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
    void SetEdgeBorders(TEdgeBorders value);
    bool ShowCaptions() const { return FShowCaptions; }
    void SetShowCaptions(bool value);

protected:
    void AlignControls(TRect& rect) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    int FButtonWidth = 23;
    int FButtonHeight = 22;
    TCustomImageList* FImages = nullptr;
    bool FFlat = false;
    TEdgeBorders FEdgeBorders{ebTop};
    bool FShowCaptions = false;
};

class TToolButton : public TGraphicControl {
    KR_CLASS(TToolButton, TGraphicControl)
public:
    explicit TToolButton(TComponent* owner);

    TToolBar* ToolBar() const { return ClassCast<TToolBar>(Parent()); }
    void SetParent(TWinControl* parent) override;
    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    // A check button stays down; Grouped check buttons next to each other are exclusive.
    bool Down() const { return FDown; }
    void SetDown(bool value);
    bool Grouped() const { return FGrouped; }
    void SetGrouped(bool value) { FGrouped = value; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value) { FAllowAllUp = value; }
    TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(TPopupMenu* value);

    // The button part: a check button toggles, then OnClick.
    void NativeClick() override;
    // The arrow of a drop-down button: pops its menu up under the button.
    void DropDownClick();

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::vector<TToolButton*> Group() const; // the grouped check buttons around this one
    TToolButtonStyle FStyle = tbsButton;
    int FImageIndex = -1;
    bool FDown = false;
    bool FGrouped = false;
    bool FAllowAllUp = false;
    TPopupMenu* FDropdownMenu = nullptr;
};
