/*
 * Takes over the painting of tabs: the constructor turns owner drawing on, and DrawTab hands each
 * tab to the assigned handler or, without one, paints it itself.
 */
#include "controls/ExtPageControl.h"

#include "controls/Painting.h"

KR_PUBLISH(TExtPageControl, KR_PROP(TExtPageControl, OnDrawTab));

TExtPageControl::TExtPageControl(TComponent* owner) : TPageControl(owner) {
    SetOwnerDraw(true);
}

void TExtPageControl::DrawTab(int tabIndex, const TRect& rect, bool active) {
    if (FOnDrawTab.Assigned()) {
        FOnDrawTab(this, tabIndex, rect, active);
        return;
    }
    TCanvas* canvas = Canvas();
    TTabSheet* page = PageOfTab(tabIndex);
    // A tab without a page is still filled, only with empty text.
    AnsiString text = page ? CaptionText(page->Caption()) : AnsiString();
    TRect r = active ? InflateRect(rect, -2, -2) : rect;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(active ? clActiveCaption : clInactiveCaption);
    canvas->FillRect(r);
    TFontStyles style = canvas->Font()->Style();
    // Bold is taken off explicitly, since the canvas font may still carry it from the active tab.
    canvas->Font()->SetStyle(active ? style.Include(fsBold) : style.Exclude(fsBold));
    canvas->Font()->SetColor(active ? clCaptionText : clInactiveCaptionText);
    DrawTextLine(canvas, active ? r : OffsetRect(r, 0, 2), text, true);
}
