/*
 * Paints a check box as a state picture with a caption beside it. Clicks, the space bar and the
 * caption's accelerator key all reach Toggle, which goes through SetState, where an unchanged
 * value asks for no repaint. Paint and CaptionRect both look up the picture and its image count by
 * the current state, in two arrays indexed by TCheckBoxState, so text and picture stay in step.
 * The default pictures are drawn in code from a character map.
 */
#include "controls/BitCheckBox.h"

#include <algorithm>
#include <array>

#include "controls/Painting.h"

KR_PUBLISH(TBitCheckBox, KR_PROP(TBitCheckBox, Caption), KR_PROP(TBitCheckBox, State),
           KR_PROP(TBitCheckBox, Checked), KR_PROP(TBitCheckBox, AllowGrayed),
           KR_PROP(TBitCheckBox, Alignment), KR_PROP(TBitCheckBox, Ctl3D),
           KR_PROP(TBitCheckBox, CheckedGlyph), KR_PROP(TBitCheckBox, UncheckedGlyph),
           KR_PROP(TBitCheckBox, GrayedGlyph), KR_PROP(TBitCheckBox, CheckedNumGlyphs),
           KR_PROP(TBitCheckBox, UncheckedNumGlyphs), KR_PROP(TBitCheckBox, GrayedNumGlyphs));

namespace {

// Indexed by TCheckBoxState, so the order has to match the enum: LoadCheckGlyphResource turns a
// name's position back into a state.
const char* const ResourceNames[] = {"UNCHECKED", "CHECKED", "GRAYED"};

// A sunken 13 x 13 box at (3, 0) of a 19 x 14 picture; x marks the check.
const char* const Box[] = {
    "ggggggggggggw", "gkkkkkkkkkkSw", "gkiiiiiiiiiSw", "gkiiiiiiixiSw", "gkiiiiiixxiSw",
    "gkixiiixxxiSw", "gkixxixxxiiSw", "gkixxxxxiiiSw", "gkiixxxiiiiSw", "gkiiixiiiiiSw",
    "gkiiiiiiiiiSw", "gSSSSSSSSSSSw", "wwwwwwwwwwwww",
};

} // namespace

bool LoadCheckGlyphResource(TBitmap* bitmap, const AnsiString& name) {
    auto found = std::find(std::begin(ResourceNames), std::end(ResourceNames), name);
    if (!bitmap || found == std::end(ResourceNames)) return false;
    auto state = static_cast<TCheckBoxState>(found - std::begin(ResourceNames));
    TColor inside = state == cbGrayed ? clSilver : clWhite;
    // An unchecked box takes the inside colour for its mark, so the x cells vanish and one map
    // serves all three states.
    TColor mark = state == cbChecked ? clBlack : state == cbGrayed ? clGray : inside;
    bitmap->SetSize(19, 14);
    bitmap->Canvas()->Brush()->SetColor(clFuchsia);
    bitmap->Canvas()->FillRect(Rect(0, 0, 19, 14));
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x) {
            TColor c;
            switch (Box[y][x]) {
            case 'g':
                c = clGray;
                break;
            case 'k':
                c = clBlack;
                break;
            case 'S':
                c = clSilver;
                break;
            case 'w':
                c = clWhite;
                break;
            case 'x':
                c = mark;
                break;
            default:
                c = inside;
                break;
            }
            bitmap->SetPixel(3 + x, y, c);
        }
    return true;
}

namespace {
// The built-in pictures, drawn once: every new box starts with copies of them.
TBitmap* BuiltInGlyph(TCheckBoxState state) {
    static std::array<TBitmap, 3> pictures;
    // The initialiser runs on the first call only; later calls just index the array. The returned
    // picture is shared, so callers copy from it and must not draw on it.
    static const bool drawn = [] {
        for (auto s : {cbUnchecked, cbChecked, cbGrayed})
            LoadCheckGlyphResource(&pictures[s], ResourceNames[s]);
        return true;
    }();
    (void)drawn;
    return &pictures[state];
}
} // namespace

TBitCheckBox::TBitCheckBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
    SetColor(clBtnFace);
    for (auto state : {cbUnchecked, cbChecked, cbGrayed}) {
        FGlyphs[state].Assign(BuiltInGlyph(state));
    }
}

TBitCheckBox::~TBitCheckBox() = default;

void TBitCheckBox::SetState(TCheckBoxState value) {
    if (!AssignIfChanged(FState, value)) return;
    Invalidate();
}

void TBitCheckBox::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    Invalidate();
}

void TBitCheckBox::SetCtl3D(bool value) {
    if (!AssignIfChanged(FCtl3D, value)) return;
    Invalidate();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, TBitmap* value) {
    TBitmap* glyph = &FGlyphs[state];
    if (value && !value->Empty())
        glyph->Assign(value);
    else
        LoadCheckGlyphResource(glyph, ResourceNames[state]);
    // The height test keeps the remainder from dividing by zero. A 32 x 16 picture gives 2 images
    // and a 16 x 16 one gives 1; a width that is no multiple of the height leaves the count as it
    // was.
    if (glyph->Height() > 0 && glyph->Width() % glyph->Height() == 0)
        SetNumGlyphs(state, glyph->Width() / glyph->Height());
    Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int value) {
    // At least 1, since ImageWidth divides by this count.
    FNumGlyphs[state] = std::clamp(value, 1, 2);
    Invalidate();
}

int TBitCheckBox::ImageWidth(TCheckBoxState state) const {
    return FGlyphs[state].Width() / FNumGlyphs[state];
}

void TBitCheckBox::Toggle() {
    SetState(NextCheckBoxState(FState, FAllowGrayed));
}

void TBitCheckBox::Click() {
    Toggle();
    // The state has changed by now, so a click handler already reads the new one.
    TCustomControl::Click();
    if (Showing() && CanFocus()) SetFocus();
}

bool TBitCheckBox::DialogChar(char key) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    // The focus may not have arrived, and then the state stays; the key still counts as handled.
    if (Focused()) Toggle();
    return true;
}

void TBitCheckBox::DefaultHandler(TMessage& message) {
    if (message.Msg == WM_CHAR && message.WParam == ' ' && Enabled()) Click();
}

void TBitCheckBox::TextChanged() {
    TCustomControl::TextChanged();
    Invalidate();
}

void TBitCheckBox::FontChanged() {
    TCustomControl::FontChanged();
    Invalidate();
}

void TBitCheckBox::EnabledChanged() {
    TCustomControl::EnabledChanged();
    Invalidate();
}

// Paint draws the focus frame only while focused, so gaining or losing the focus needs a repaint.
void TBitCheckBox::DoEnter() {
    Invalidate();
    TCustomControl::DoEnter();
}

void TBitCheckBox::DoExit() {
    Invalidate();
    TCustomControl::DoExit();
}

TRect TBitCheckBox::CaptionRect() {
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    int textHeight = canvas->TextHeight("0");
    TRect r;
    // With the built-in picture, 19 wide and one image, the text starts at 23.
    r.Left = FAlignment == taRightJustify ? ImageWidth(FState) + 4 : 1;
    r.Right = r.Left + canvas->TextWidth(Caption());
    if (Caption().find('&') != AnsiString::npos) r.Right -= canvas->TextWidth("&");
    // A client height of 17 and a text height of 13 give top 0 and bottom 16.
    r.Top = (ClientHeight() - textHeight) / 2 - 2;
    r.Bottom = r.Top + textHeight + 3;
    return IntersectRect(r, ClientRect());
}

void TBitCheckBox::Paint() {
    TCanvas* canvas = Canvas();
    TRect client = ClientRect();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);

    // CaptionRect also sets the canvas font, so it comes before the text colour is chosen below.
    TRect caption = CaptionRect();
    AnsiString text = CaptionText(Caption());
    if (Enabled()) {
        canvas->Font()->SetColor(Font()->Color());
    } else {
        if (FCtl3D) {
            // The highlight copy, one pixel down and right, goes first so that the gray text lies
            // over it and looks engraved.
            canvas->Font()->SetColor(clBtnHighlight);
            DrawTextLine(canvas, OffsetRect(caption, 1, 1), text, false);
        }
        canvas->Font()->SetColor(clGrayText);
    }
    DrawTextLine(canvas, caption, text, false);
    if (Focused()) {
        TRect focus = InflateRect(caption, 1, 1);
        canvas->DrawFocusRect(Rect(std::max(focus.Left, client.Left), std::max(focus.Top, client.Top),
                                   std::min(focus.Right, client.Right),
                                   std::min(focus.Bottom, client.Bottom)));
    }

    TBitmap* glyph = &FGlyphs[FState];
    int width = ImageWidth(FState);
    int x = FAlignment == taRightJustify ? 0 : client.Width() - width;
    // The second image serves a disabled box, and only where the strip has one; otherwise image 0
    // is drawn.
    int image = !Enabled() && FNumGlyphs[FState] == 2 ? 1 : 0;
    DrawStripImage(canvas, x, (client.Height() - glyph->Height()) / 2, glyph, image, width);
}
