#pragma once
// Glyphlib5: button pictures by number. Picture n is the file Glyphlib5/nnnn.bmp (four digits)
// in the library's own folder, or in the folder named by the environment variable
// KRV_GLYPHLIB5_DIR when it is set.
#define GLYPHLIB5_API __attribute__((visibility("default")))

class TBitmap;

// The highest picture number present; 0 when there is none.
GLYPHLIB5_API int GetMaxBmpID();
// Loads picture Index into Bitmap; false (Bitmap untouched) when there is no such picture.
// A damaged picture file, or one without pixels, raises EInvalidGraphic and leaves Bitmap as it
// was, so a picture loaded is never empty.
GLYPHLIB5_API bool LoadBmp(TBitmap* Bitmap, int Index);
