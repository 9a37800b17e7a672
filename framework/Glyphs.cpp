#include "framework/Glyphs.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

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
// What a doubled glyph is made of: the glyph's size and pixels, the transparent colour its mask
// is taken by and the button colours its disabled image is painted in.
struct TDoubledKey {
    int Width = 0, Height = 0;
    TColor Transparent = clNone, Face = clNone, Highlight = clNone, Shadow = clNone;
    // Shares the glyph's pixels, so that they stay as they are while kept here.
    std::unique_ptr<TBitmap> Source = std::make_unique<TBitmap>();

    bool operator==(const TDoubledKey& other) const {
        if (Width != other.Width || Height != other.Height || Transparent != other.Transparent ||
            Face != other.Face || Highlight != other.Highlight || Shadow != other.Shadow)
            return false;
        if (Source->PixelsId() == other.Source->PixelsId()) return true;
        const auto mine = Source->PixelData(), theirs = other.Source->PixelData();
        return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end());
    }
};

struct TDoubledKeyHash {
    size_t operator()(const TDoubledKey& key) const {
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        auto mix = [&](uint32_t value) {
            hash ^= value;
            hash *= 1099511628211ull;
        };
        for (TColor value : {TColor(key.Width), TColor(key.Height), key.Transparent, key.Face, key.Highlight,
                             key.Shadow})
            mix(static_cast<uint32_t>(value));
        for (TColor pixel : key.Source->PixelData())
            mix(static_cast<uint32_t>(pixel));
        return static_cast<size_t>(hash);
    }
};

// The strip of glyph and its disabled image, made once for every glyph of the same pixels.
// Glyphs that share their pixels with one seen before are found without looking at the pixels.
std::shared_ptr<const TBitmap> DoubledImageOf(TBitmap* glyph) {
    using TMade = std::unordered_map<TDoubledKey, std::shared_ptr<const TBitmap>, TDoubledKeyHash>;
    static std::mutex lock;
    static TMade made;
    static std::unordered_multimap<const void*, const TMade::value_type*> byPixels;

    glyph->SetPixelFormat(pf24bit);
    TDoubledKey key;
    key.Width = glyph->Width();
    key.Height = glyph->Height();
    key.Transparent = ColorToRGB(glyph->TransparentColor());
    key.Face = ColorToRGB(clBtnFace);
    key.Highlight = ColorToRGB(clBtnHighlight);
    key.Shadow = ColorToRGB(clBtnShadow);
    key.Source->Assign(glyph);

    const std::lock_guard<std::mutex> guard(lock);
    // An entry's pixels live as long as the entry, so their id cannot stand for other pixels.
    for (auto [at, end] = byPixels.equal_range(glyph->PixelsId()); at != end; ++at)
        if (at->second->first == key) return at->second->second;
    auto it = made.find(key);
    if (it == made.end()) {
        if (made.size() >= 512) { // glyph sets are small; this only bounds an odd caller
            byPixels.clear();
            made.clear();
        }
        const int w = key.Width, h = key.Height;
        auto disabled = MakeDisabledGlyph(glyph);
        auto strip = std::make_shared<TBitmap>();
        strip->Assign(glyph);
        strip->SetWidth(2 * w);
        BitBlt(strip->Canvas(), w, 0, w, h, disabled->Canvas(), 0, 0, SRCCOPY);
        it = made.emplace(std::move(key), std::move(strip)).first;
        byPixels.emplace(it->first.Source->PixelsId(), &*it);
    }
    return it->second;
}
} // namespace

std::unique_ptr<TBitmap> DoubledGlyph(TBitmap* glyph) {
    if (!glyph || glyph->Empty()) return nullptr;
    const std::shared_ptr<const TBitmap> image = DoubledImageOf(glyph);
    auto strip = std::make_unique<TBitmap>();
    strip->Assign(glyph);
    strip->AssignImage(*image);
    return strip;
}
