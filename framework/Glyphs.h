#pragma once
// Disabled images for single-image button glyphs.
#include <memory>

#include "platform/vcl/Graphics.h"

// The embossed disabled image of glyph, of the same size: the glyph's dark pixels and its
// outline in button shadow over a highlight copy shifted one pixel right and down, on the
// button face. The glyph is first made 24 bits per pixel.
std::unique_ptr<TBitmap> MakeDisabledGlyph(TBitmap* glyph);

// A glyph strip of two images: glyph on the left, its disabled image on the right, keeping the
// glyph's transparency settings. Empty for an empty glyph.
std::unique_ptr<TBitmap> DoubledGlyph(TBitmap* glyph);

// Gives a button whose glyph holds one image the generated disabled image as its second one.
// Button is anything with Glyph(), SetGlyph(), NumGlyphs() and SetNumGlyphs().
template <class Button> void DoubleButtonGlyph(Button* button) {
    if (!button || button->NumGlyphs() != 1) return;
    auto doubled = DoubledGlyph(button->Glyph());
    if (!doubled) return;
    button->SetGlyph(doubled.get());
    button->SetNumGlyphs(2);
}
