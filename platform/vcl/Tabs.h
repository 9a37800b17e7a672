#pragma once
// The tab set: a row of tabs, one of them selected.
#include "platform/vcl/Controls.h"

KR_EVENT(TTabChangeEvent, TObject*, int, bool&) // (Sender, NewTab, var AllowChange)

class TTabSet : public TCustomControl {
    KR_CLASS(TTabSet, TCustomControl)
public:
    explicit TTabSet(TComponent* owner);
    ~TTabSet() override;

    TStrings* Tabs() const { return FTabs.get(); }
    void SetTabs(TStrings* value) { FTabs->Assign(value); }
    int TabIndex() const { return FTabIndex; }
    // -1 or a tab (else EInvalidOperation); OnChange may refuse; a change fires OnClick.
    void SetTabIndex(int value);
    TColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(TColor value);
    TColor UnselectedColor() const { return FUnselectedColor; }
    void SetUnselectedColor(TColor value);
    // Where tab index is drawn: side by side from the left, each as wide as its text and 10.
    TRect TabRect(int index) const;
    // The user clicked tab index.
    bool UserSelect(int index) override;

    const TTabChangeEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TTabChangeEvent& e) { FOnChange = e; }

protected:
    void Paint() override;
    void Loaded() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void TabsChanged(TObject*);
    std::unique_ptr<TStringList> FTabs;
    int FTabIndex = -1;
    TColor FSelectedColor = clBtnFace;
    TColor FUnselectedColor = clWindow;
    TTabChangeEvent FOnChange;
};
