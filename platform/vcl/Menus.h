#pragma once
// Menus: items with captions, check marks and radio groups, short cuts and sub-items; pop-up and
// main menus hold a tree of them.
#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"

using TShortCut = Word;
// The key with the modifiers as a short cut: Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift);

class TMenu;

class TMenuItem : public TComponent {
    KR_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override; // frees its sub-items

    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value) { FCaption = value; }
    bool Checked() const { return FChecked; }
    // Checking a radio item unchecks the radio items of the same group among its siblings.
    void SetChecked(bool value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool value);
    Byte GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(Byte value);
    // Click checks (a radio item) or toggles (another item) before OnClick.
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool value) { FAutoCheck = value; }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut value) { FShortCut = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& value) { FHint = value; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }
    bool IsLine() const { return FCaption == "-"; }

    // Sub-items. An item belongs to one parent at a time.
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const; // raises EListError outside the list
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Delete(int index); // takes it out; the caller owns it then
    void Clear();           // frees the sub-items
    int IndexOf(const TMenuItem* item) const;
    TMenuItem* Parent() const { return FParent; }
    int MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
    // The menu the item tree belongs to (nullptr when none).
    TMenu* GetParentMenu() const;
    // The enabled, visible item of the tree whose short cut this is (nullptr when none).
    TMenuItem* FindShortCut(TShortCut shortCut);

    // What choosing the item does: AutoCheck, then OnClick (nothing when disabled).
    virtual void Click();
    void SetParentComponent(TComponent* parent) override;

    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& e) { FOnClick = e; }

private:
    friend class TMenu;
    void TurnSiblingsOff();
    AnsiString FCaption;
    bool FChecked = false;
    bool FRadioItem = false;
    Byte FGroupIndex = 0;
    bool FAutoCheck = false;
    TShortCut FShortCut = 0;
    bool FEnabled = true;
    bool FVisible = true;
    AnsiString FHint;
    int FImageIndex = -1;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr; // for the root item of a menu
    TNotifyEvent FOnClick;
};

class TMenu : public TComponent {
    KR_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;

    // The root item; the menu's entries are its sub-items.
    TMenuItem* Items() const { return FItems.get(); }
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* value);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool value) { FOwnerDraw = value; }
    // Runs the item whose short cut the key is; false when none.
    bool IsShortCut(Word key, TShiftState shift);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TMenuItem> FItems;
    TCustomImageList* FImages = nullptr;
    bool FOwnerDraw = false;
};

KR_ENUM(TPopupAlignment, paLeft, paRight, paCenter)

class TPopupMenu : public TMenu {
    KR_CLASS(TPopupMenu, TMenu)
public:
    using TMenu::TMenu;
    // Fires OnPopup and shows the menu at the screen point; the user's choice arrives as the
    // chosen item's Click.
    virtual void Popup(int x, int y);
    TPoint PopupPoint() const { return FPopupPoint; }
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool value) { FAutoPopup = value; }
    TPopupAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TPopupAlignment value) { FAlignment = value; }

    const TNotifyEvent& OnPopup() const { return FOnPopup; }
    void SetOnPopup(const TNotifyEvent& e) { FOnPopup = e; }

private:
    TPoint FPopupPoint;
    bool FAutoPopup = true;
    TPopupAlignment FAlignment = paLeft;
    TNotifyEvent FOnPopup;
};

class TMainMenu : public TMenu {
    KR_CLASS(TMainMenu, TMenu)
public:
    using TMenu::TMenu;
};
