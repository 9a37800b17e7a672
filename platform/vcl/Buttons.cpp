/*
 * Lays out and paints buttons that combine a picture with a caption, and keeps their group and
 * kind settings consistent. Both button classes own a TButtonGlyph, which cuts single images out
 * of a strip and computes positions. Their paint methods draw background and frame, then call
 * DrawButtonFace, which measures the caption, asks Place for the positions and draws the image
 * before the text. Speed buttons find the rest of their group by scanning the parent's controls,
 * so no separate group object exists.
 */
#include "platform/vcl/Buttons.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Forms.h"

KR_PUBLISH(TSpeedButton, KR_PROP(TSpeedButton, AllowAllUp), KR_PROP(TSpeedButton, GroupIndex),
           KR_PROP(TSpeedButton, Down), KR_PROP(TSpeedButton, Caption), KR_PROP(TSpeedButton, Flat),
           KR_PROP(TSpeedButton, Glyph), KR_PROP(TSpeedButton, Layout), KR_PROP(TSpeedButton, Margin),
           KR_PROP(TSpeedButton, NumGlyphs), KR_PROP(TSpeedButton, Spacing),
           KR_PROP(TSpeedButton, Transparent));
KR_PUBLISH(TBitBtn, KR_PROP(TBitBtn, Kind), KR_PROP(TBitBtn, Glyph), KR_PROP(TBitBtn, Layout),
           KR_PROP(TBitBtn, Margin), KR_PROP(TBitBtn, NumGlyphs), KR_PROP(TBitBtn, Spacing));

namespace {
// Drops the accelerator mark and keeps the character after it: "&Help" gives "Help" and "A && B"
// gives "A & B". An ampersand at the very end has nothing to mark and stays.
AnsiString WithoutAccel(const AnsiString& caption) {
    AnsiString text;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        text += caption[i];
    }
    return text;
}
} // namespace

// ---- TButtonGlyph -------------------------------------------------------------------------

TButtonGlyph::TButtonGlyph(TControl* owner) : FOwner(owner) {
    // The handler is bound to this object's address, so the glyph must stay where it was
    // constructed, as a member of its button does.
    FGlyph.SetOnChange(TNotifyEvent::Bind<&TButtonGlyph::Changed>(this));
}

// A 64 x 16 picture sets the count to 4, while 80 x 16 (five squares) and 40 x 16 leave it alone.
// A count set before such a picture arrives is overwritten.
void TButtonGlyph::Changed(TObject*) {
    // A strip of square images tells its own number of images.
    if (FGlyph.Height() > 0 && FGlyph.Width() % FGlyph.Height() == 0 &&
        FGlyph.Width() / FGlyph.Height() <= 4)
        FNumGlyphs = FGlyph.Width() / FGlyph.Height();
    FOwner->Invalidate();
}

void TButtonGlyph::SetNumGlyphs(int value) {
    // ImageSize divides by this count, so 0 must not get through: it becomes 1, and 9 becomes 4.
    FNumGlyphs = std::clamp(value, 1, 4);
    FOwner->Invalidate();
}

void TButtonGlyph::SetLayout(TButtonLayout value) {
    if (!AssignIfChanged(FLayout, value)) return;
    FOwner->Invalidate();
}

void TButtonGlyph::SetMargin(int value) {
    if (!AssignIfChanged(FMargin, value)) return;
    FOwner->Invalidate();
}

void TButtonGlyph::SetSpacing(int value) {
    if (!AssignIfChanged(FSpacing, value)) return;
    FOwner->Invalidate();
}

TSize TButtonGlyph::ImageSize() const {
    if (FGlyph.Empty()) return {};
    // The division rounds down: a strip 50 wide with 4 images gives 12 each, and the last two
    // columns are never drawn.
    return {FGlyph.Width() / FNumGlyphs, FGlyph.Height()};
}

void TButtonGlyph::Place(const TRect& client, TSize textSize, TPoint offset, TPoint& glyphPos,
                         TRect& textBounds) const {
    const TButtonLayout layout = FLayout;
    int margin = FMargin, spacing = FSpacing;
    const TSize glyph = ImageSize();
    const int cw = client.Width(), ch = client.Height();
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    TPoint textPos;
    if (horizontal) {
        // Across the layout direction, picture and caption are centred separately, with an odd
        // remainder rounded up: a 16 high picture in 21 starts at 3.
        glyphPos.Y = (ch - glyph.cy + 1) / 2;
        textPos.Y = (ch - textSize.cy + 1) / 2;
    } else {
        glyphPos.X = (cw - glyph.cx + 1) / 2;
        textPos.X = (cw - textSize.cx + 1) / 2;
    }
    // With only one of the two present there is no gap to keep. This also replaces a spacing of
    // -1, so the lone part is centred by the plain formula below.
    if (textSize.cx == 0 || glyph.cx == 0) spacing = 0;
    const int room = horizontal ? cw : ch;
    const int glyphLen = horizontal ? glyph.cx : glyph.cy, textLen = horizontal ? textSize.cx : textSize.cy;
    if (margin == -1) {
        // Centred: with spacing -1 the free room is shared in three equal parts.
        if (spacing == -1) {
            // With room 100, picture 16 and text 40, the 44 left over give 14 for both: the
            // picture starts at 14 and the text at 44, ending at 84.
            margin = spacing = (room - glyphLen - textLen) / 3;
        } else {
            // With the same sizes and spacing 4, margin is 41 / 2 = 20: the picture starts at 20
            // and the text at 40, ending at 80.
            margin = (room - glyphLen - spacing - textLen + 1) / 2;
        }
    } else if (spacing == -1) {
        // A fixed margin of 10 leaves 34, so 17 goes before the text and 17 after it.
        spacing = (room - margin - glyphLen - textLen) / 2;
    }
    switch (layout) {
    case blGlyphLeft:
        glyphPos.X = margin;
        textPos.X = glyphPos.X + glyph.cx + spacing;
        break;
    case blGlyphRight:
        // Measured back from the far edge: width 100, margin 20 and picture 16 put the picture at
        // 64, and a 40 wide text with spacing 4 at 20.
        glyphPos.X = cw - margin - glyph.cx;
        textPos.X = glyphPos.X - spacing - textSize.cx;
        break;
    case blGlyphTop:
        glyphPos.Y = margin;
        textPos.Y = glyphPos.Y + glyph.cy + spacing;
        break;
    case blGlyphBottom:
        glyphPos.Y = ch - margin - glyph.cy;
        textPos.Y = glyphPos.Y - spacing - textSize.cy;
        break;
    }
    // Everything above is relative to client's corner; its origin and the pressed offset are added
    // only here, so both parts move together.
    glyphPos = Point(glyphPos.X + client.Left + offset.X, glyphPos.Y + client.Top + offset.Y);
    textBounds = Bounds(textPos.X + client.Left + offset.X, textPos.Y + client.Top + offset.Y, textSize.cx,
                        textSize.cy);
}

void TButtonGlyph::Draw(TCanvas* canvas, TPoint pos, int index) const {
    const TSize size = ImageSize();
    if (size.cx == 0) return;
    if (index >= FNumGlyphs) index = 0;
    // The wanted image is copied into a bitmap of its own: with 16 wide images, index 2 takes
    // columns 32 to 47.
    TBitmap image;
    image.SetSize(size.cx, size.cy);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            image.SetPixel(x, y, FGlyph.Pixel(index * size.cx + x, y));
    // Taken from the whole strip, so every image leaves out the same colour.
    image.SetTransparentColor(FGlyph.TransparentColor());
    image.SetTransparent(true);
    canvas->Draw(pos.X, pos.Y, &image);
}

void DrawButtonFace(TCanvas* canvas, const TControl& button, const TButtonGlyph& glyph, bool pressed,
                    int imageIndex, const TRect& client) {
    AnsiString text = WithoutAccel(button.Caption());
    TSize textSize = text.empty() ? TSize{} : canvas->TextExtent(text);
    TPoint glyphPos;
    TRect textBounds;
    glyph.Place(client, textSize, pressed ? Point(1, 1) : Point(0, 0), glyphPos, textBounds);
    glyph.Draw(canvas, glyphPos, imageIndex);
    if (text.empty()) return;
    // A clear brush keeps the text from filling its background over the face already painted.
    canvas->Brush()->SetStyle(bsClear);
    if (button.Enabled()) {
        canvas->Font()->SetColor(button.Font()->Color());
    } else {
        // Disabled text looks engraved: a light copy one pixel down and right, then the dark text
        // over it. The order matters, as the light copy would otherwise cover the dark one.
        canvas->Font()->SetColor(clBtnHighlight);
        canvas->TextOut(textBounds.Left + 1, textBounds.Top + 1, text);
        canvas->Font()->SetColor(clBtnShadow);
    }
    canvas->TextOut(textBounds.Left, textBounds.Top, text);
}

// ---- TSpeedButton -------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), FGlyph(this) {
    SetBounds(0, 0, 23, 22);
    SetColor(clBtnFace);
}

void TSpeedButton::SetGroupIndex(int value) {
    if (!AssignIfChanged(FGroupIndex, value)) return;
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool value) {
    if (FGroupIndex == 0) value = false;
    // A button that is down stays down while AllowAllUp is off, whatever value is asked for.
    if (value == FDown || (FDown && !FAllowAllUp)) return;
    FDown = value;
    if (value) UpdateExclusive();
    Invalidate();
}

void TSpeedButton::SetAllowAllUp(bool value) {
    if (!AssignIfChanged(FAllowAllUp, value)) return;
    UpdateExclusive();
}

// This button's state wins: if it is down, the others in its group come up, and its AllowAllUp is
// copied to them either way. Callers therefore set their own field first. Without a parent nothing
// happens.
void TSpeedButton::UpdateExclusive() {
    if (FGroupIndex == 0 || !Parent()) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = ClassCast<TSpeedButton>(Parent()->Controls(i));
        if (!other || other == this || other->FGroupIndex != FGroupIndex) continue;
        if (FDown && other->FDown) {
            // Written directly, because SetDown would refuse to raise the button while AllowAllUp
            // is off.
            other->FDown = false;
            other->Invalidate();
        }
        other->FAllowAllUp = FAllowAllUp;
    }
}

void TSpeedButton::SetFlat(bool value) {
    if (!AssignIfChanged(FFlat, value)) return;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool value) {
    if (!AssignIfChanged(FTransparent, value)) return;
    Invalidate();
}

void TSpeedButton::NativeClick() {
    // An up button asks to go down; a down one asks to come up only with AllowAllUp, and otherwise
    // asks for down again, which SetDown ignores. Click follows in each case and sees the new
    // state.
    if (FGroupIndex != 0) SetDown(!FDown || !FAllowAllUp);
    Click();
}

void TSpeedButton::Paint() {
    TCanvas* canvas = Canvas();
    TRect r = ClientRect();
    if (!FFlat || !FTransparent) {
        canvas->Brush()->SetColor(Color());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->FillRect(r);
    }
    if (FDown)
        Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
    else if (!FFlat)
        Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
    // Disabled takes precedence over down. A strip too short for image 3 falls back to image 0 in
    // Draw.
    int image = !Enabled() ? 1 : FDown ? 3 : 0;
    DrawButtonFace(canvas, *this, FGlyph, FDown, image, r);
}

// ---- TBitBtn ------------------------------------------------------------------------------

TBitBtn::TBitBtn(TComponent* owner)
    : TButton(owner), FGlyph(this) {}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetKind(TBitBtnKind value) {
    if (!AssignIfChanged(FKind, value)) return;
    struct TKindInfo {
        const char* Caption;
        TModalResult Result;
    };
    // Indexed by the kind's value, so the rows must keep the order of TBitBtnKind.
    static const TKindInfo kinds[] = {{"", mrNone},          {"OK", mrOk},       {"Cancel", mrCancel},
                                      {"&Help", mrNone},     {"&Yes", mrYes},    {"&No", mrNo},
                                      {"&Close", mrNone},    {"Abort", mrAbort}, {"&Retry", mrRetry},
                                      {"&Ignore", mrIgnore}, {"&All", mrAll}};
    if (value == bkCustom) return;
    // A form description stores the caption before the kind: a caption read there stays.
    if (!ComponentState().Contains(csLoading) || Caption().empty()) SetCaption(kinds[value].Caption);
    SetModalResult(kinds[value].Result);
    // Both flags are assigned each time, so going from bkOK to bkCancel also clears Default.
    SetDefault(value == bkOK || value == bkYes);
    SetCancel(value == bkCancel || value == bkNo);
}

void TBitBtn::Click() {
    TCustomForm* form = FKind == bkClose ? GetParentForm(this) : nullptr;
    // Only a bkClose button that has a parent form takes the path below, which goes round
    // TButton::Click.
    if (!form) return TButton::Click();
    form->Close();
    TButtonControl::Click();
}

void TBitBtn::PaintSelf(TDisplayList& list) {
    TControlCanvas* canvas = FCanvas.Get();
    canvas->SetTarget(&list, {});
    // Has to come before DrawButtonFace, which measures the caption with the canvas's current
    // font.
    canvas->SetFont(Font());
    // The canvas outlives this call while list belongs to the caller, so the target is detached on
    // every way out, exceptions included.
    TScopeExit restore([&] { canvas->SetTarget(nullptr, {}); });
    TRect r = ClientRect();
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(r);
    Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
    DrawButtonFace(canvas, *this, FGlyph, false, Enabled() ? 0 : 1, r);
    // Drawn last, two pixels inside r, so that the face does not cover it.
    if (Focused()) canvas->DrawFocusRect(InflateRect(r, -2, -2));
}
