#include "framework/Glyphs.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {
int Brightness(TColor c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

// Black where the glyph draws (a dark pixel, or one next to the transparent colour), white elsewhere.
std::unique_ptr<TBitmap> DisabledMask(TBitmap* glyph, TColor transparent) {
    int w = glyph->Width(), h = glyph->Height();
    auto mask = std::make_unique<TBitmap>();
    mask->SetSize(w, h);
    auto at = [&](int x, int y) { return glyph->Pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TColor c = glyph->Pixel(x, y);
            bool marked = c != transparent && (Brightness(c) < 384 || at(x - 1, y) == transparent ||
                                               at(x + 1, y) == transparent || at(x, y - 1) == transparent ||
                                               at(x, y + 1) == transparent);
            mask->SetPixel(x, y, marked ? clBlack : clWhite);
        }
    mask->SetPixelFormat(pf1bit);
    return mask;
}
} // namespace

std::unique_ptr<TBitmap> MakeDisabledGlyph(TBitmap* glyph) {
    glyph->SetPixelFormat(pf24bit);
    int w = glyph->Width(), h = glyph->Height();
    auto mask = DisabledMask(glyph, ColorToRGB(glyph->TransparentColor()));
    auto result = std::make_unique<TBitmap>();
    result->SetSize(w, h);
    TCanvas* canvas = result->Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(0, 0, w, h));
    // With these colours ROP_DSPDxax paints the brush where the mask is black.
    SetTextColor(canvas, clWhite);
    SetBkColor(canvas, clBlack);
    canvas->Brush()->SetColor(clBtnHighlight);
    BitBlt(canvas, 1, 1, w, h, mask->Canvas(), 0, 0, ROP_DSPDxax);
    canvas->Brush()->SetColor(clBtnShadow);
    BitBlt(canvas, 0, 0, w, h, mask->Canvas(), 0, 0, ROP_DSPDxax);
    return result;
}

namespace {
// The disabled images made so far, by what they are made of: the glyph's size and pixels, its
// transparent colour and the button colours they are painted in.
std::shared_ptr<const TBitmap> DisabledImageOf(TBitmap* glyph) {
    static std::mutex lock;
    static std::map<std::vector<TColor>, std::shared_ptr<const TBitmap>> made;
    glyph->SetPixelFormat(pf24bit);
    const int w = glyph->Width(), h = glyph->Height();
    std::vector<TColor> key = {static_cast<TColor>(w), static_cast<TColor>(h),
                               ColorToRGB(glyph->TransparentColor()), ColorToRGB(clBtnFace),
                               ColorToRGB(clBtnHighlight), ColorToRGB(clBtnShadow)};
    key.reserve(key.size() + static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            key.push_back(glyph->Pixel(x, y));
    const std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(key);
    if (it == made.end()) {
        if (made.size() >= 512) made.clear(); // glyph sets are small; this only bounds an odd caller
        it = made.emplace(std::move(key), MakeDisabledGlyph(glyph)).first;
    }
    return it->second;
}
} // namespace

std::unique_ptr<TBitmap> DoubledGlyph(TBitmap* glyph) {
    if (!glyph || glyph->Empty()) return nullptr;
    const std::shared_ptr<const TBitmap> disabled = DisabledImageOf(glyph);
    int w = glyph->Width(), h = glyph->Height();
    auto strip = std::make_unique<TBitmap>();
    strip->Assign(glyph);
    strip->SetWidth(2 * w);
    TBitmap image;
    image.Assign(const_cast<TBitmap*>(disabled.get()));
    BitBlt(strip->Canvas(), w, 0, w, h, image.Canvas(), 0, 0, SRCCOPY);
    return strip;
}
