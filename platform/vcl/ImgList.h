#pragma once
// Image lists: pictures of one size, kept by index, drawn by tool bars, list views and menus.
#include <functional>

#include "platform/vcl/Component.h"
#include "platform/vcl/Graphics.h"

class TCustomImageList : public TComponent {
    KR_CLASS(TCustomImageList, TComponent)
public:
    explicit TCustomImageList(TComponent* owner);
    ~TCustomImageList() override;

    int Width() const { return FWidth; }
    void SetWidth(int value);
    int Height() const { return FHeight; }
    void SetHeight(int value);
    int Count() const { return static_cast<int>(FImages.size()); }
    // Adds image cut into Width-wide pieces (at least one); returns the index of the first.
    // Where mask is given, its black pixels are kept and its white ones become transparent.
    int Add(TBitmap* image, TBitmap* mask);
    // As Add, with maskColor (clDefault: the bottom-left pixel) as the transparent colour.
    int AddMasked(TBitmap* image, TColor maskColor);
    void Delete(int index); // raises EInvalidOperation outside the list
    void Clear();
    // Copies image index into bitmap (resized to Width x Height); false outside the list.
    bool GetBitmap(int index, TBitmap* bitmap) const;
    void Draw(TCanvas* canvas, int x, int y, int index) const;

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& e) { FOnChange = e; }

private:
    struct TImage {
        std::unique_ptr<TBitmap> Picture;
        TColor Transparent;
    };
    int AddPieces(TBitmap* image, const std::function<bool(int, int)>& transparentAt);
    void Changed() { FOnChange(this); }
    int FWidth = 16;
    int FHeight = 16;
    std::vector<TImage> FImages;
    TNotifyEvent FOnChange;
};

class TImageList : public TCustomImageList {
    KR_CLASS(TImageList, TCustomImageList)
public:
    using TCustomImageList::TCustomImageList;
};
