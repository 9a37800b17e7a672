/*
 * Cuts pictures into pieces of one size and keeps each with a colour that marks its transparent
 * pixels. Add and AddMasked differ in the test for transparency they hand to AddPieces, which does
 * the cutting for both. GetBitmap gives a piece back together with its key colour, and Draw paints
 * through GetBitmap.
 */
#include "platform/vcl/ImgList.h"

#include <set>

#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TCustomImageList);
KR_PUBLISH(TImageList, KR_PROP(TImageList, Width), KR_PROP(TImageList, Height),
           KR_PROP(TImageList, OnChange));

namespace {
// A colour the picture does not use, to stand for its transparent pixels.
TColor UnusedColor(const TBitmap& picture, const std::function<bool(int, int)>& transparentAt) {
    std::set<int> used;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (!transparentAt(x, y)) used.insert(picture.Pixel(x, y));
    int c = clFuchsia;
    // Tries the next colour value while the current one is taken, wrapping within 24 bits: if
    // 0xFF00FF is used, 0xFF0100 comes next.
    while (used.count(c))
        c = (c + 1) & 0xFFFFFF;
    return TColor(c);
}
} // namespace

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::SetWidth(int value) {
    if (value == FWidth) return;
    // At least 1, because AddPieces divides by the width. The pieces kept so far have the old
    // size, so they are dropped.
    FWidth = std::max(value, 1);
    Clear();
}

void TCustomImageList::SetHeight(int value) {
    if (value == FHeight) return;
    FHeight = std::max(value, 1);
    Clear();
}

int TCustomImageList::AddPieces(TBitmap* image, const std::function<bool(int, int)>& transparentAt) {
    int first = Count();
    // With a width of 16, a 70-pixel image gives 4 pieces and its last 6 columns are left out; a
    // 10-pixel image gives one piece with 6 transparent columns.
    int pieces = std::max(1, image->Width() / FWidth);
    for (int p = 0; p < pieces; ++p) {
        auto piece = std::make_unique<TBitmap>();
        piece->SetSize(FWidth, FHeight);
        // True where the piece is transparent. The bounds are tested first, so transparentAt is
        // not asked about pixels outside the image.
        auto inPiece = [&](int x, int y) {
            int sx = p * FWidth + x;
            return sx >= image->Width() || y >= image->Height() || transparentAt(sx, y);
        };
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x)
                if (!inPiece(x, y)) piece->SetPixel(x, y, image->Pixel(p * FWidth + x, y));
        // The opaque pixels must be in place by now, as the key has to differ from each of them.
        TColor key = UnusedColor(*piece, inPiece);
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x)
                if (inPiece(x, y)) piece->SetPixel(x, y, key);
        FImages.push_back({std::move(piece), key});
    }
    Changed();
    return first;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    if (!image) return -1;
    return AddPieces(image, [mask](int x, int y) { return mask && mask->Pixel(x, y) == clWhite; });
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
    if (!image) return -1;
    // The key is settled once, before cutting starts.
    TColor key = maskColor == clDefault ? image->Pixel(0, image->Height() - 1) : ColorToRGB(maskColor);
    return AddPieces(image, [image, key](int x, int y) { return image->Pixel(x, y) == key; });
}

void TCustomImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EInvalidOperation(Format("Image list index %d out of bounds", {index}));
    FImages.erase(FImages.begin() + index);
    Changed();
}

void TCustomImageList::Clear() {
    if (FImages.empty()) return;
    FImages.clear();
    Changed();
}

bool TCustomImageList::GetBitmap(int index, TBitmap* bitmap) const {
    if (!bitmap || index < 0 || index >= Count()) return false;
    bitmap->Assign(FImages[index].Picture.get());
    bitmap->SetTransparentColor(FImages[index].Transparent);
    bitmap->SetTransparent(true);
    return true;
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index) const {
    TBitmap image;
    if (GetBitmap(index, &image)) canvas->Draw(x, y, &image);
}
