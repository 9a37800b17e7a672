/*
 * Declares a bar that owns a collection of panels, each with a text, a width and an alignment. The
 * collection holds a plain pointer back to its bar, so that an edit to one panel can reach the
 * widget. Simple text is stored apart from the panels, so switching between the two displays loses
 * neither.
 */
#pragma once
// The status bar and its panels.
#include "platform/vcl/Controls.h"

class TStatusBar;

class TStatusPanel : public TCollectionItem {
    KR_CLASS(TStatusPanel, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    void Assign(TPersistent* source) override;
    AnsiString DisplayName() const override { return FText; }
    const AnsiString& Text() const { return FText; }
    void SetText(const AnsiString& value);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

private:
    AnsiString FText;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels : public TCollection {
    KR_CLASS(TStatusPanels, TCollection)
public:
    explicit TStatusPanels(TStatusBar* owner);
    // The cast holds because the constructor gives the base collection a factory that makes
    // TStatusPanel items.
    TStatusPanel* Items(int index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }

protected:
    void Update(TCollectionItem* item) override;

private:
    // Not owned. The bar holds this collection in a unique_ptr and so outlives it.
    TStatusBar* FOwner;
};

// Panels side by side, or with SimplePanel one text across the bar.
class TStatusBar : public TWinControl {
    KR_CLASS(TStatusBar, TWinControl)
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return FPanels.get(); }
    // The bar keeps its own collection object and hands the argument to Assign, so pointers
    // obtained from Panels stay valid and the caller still owns what it passed.
    void SetPanels(TStatusPanels* value) { FPanels->Assign(value); }
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool value);
    const AnsiString& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const AnsiString& value);
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool value);
    // Where panel index lies in the bar (the last one reaches the right end).
    TRect PanelRect(int index) const;

private:
    friend class TStatusPanels;
    std::unique_ptr<TStatusPanels> FPanels;
    bool FSimplePanel = false;
    AnsiString FSimpleText;
    bool FSizeGrip = true;
};
