#pragma once
// The bitmap the program draws into and shows: control and panel buffers, image
// pool pictures, video previews. The platform bitmap with an alive marker, a lock
// that serialises mapping between threads and a size change made on the main
// thread; plus the transfers between bitmaps (B, G, R, A) and frames (R, G, B, A).
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/uObject.h"
#include "core/model/uLockers.h"
#include "platform/ui/uUiBitmap.h"
#include "primitives/TuFrame.h"

namespace tarvo {

inline constexpr int32_t BitmapAliveCode = 0xABC123;

class TuBitMap : public TUiBitmap, public TObject {
  public:
    TuBitMap(int32_t AWidth, int32_t AHeight);
    // Loads an image file; an empty name gives a 1 × 1 bitmap. A file that
    // cannot be read throws (the caller decides what to do).
    explicit TuBitMap(const std::string& AFileName);
    ~TuBitMap() override;

    uint8_t* FData = nullptr;   // pixel memory as last mapped
    TuLocker* Locker = nullptr; // created by the first transfer
    int32_t CheckCode = BitmapAliveCode;

    bool IsDestroyed() const { return CheckCode != BitmapAliveCode; }
    // Any thread: resizes on the main thread and waits (at once on the main
    // thread; nothing when the size is already W × H). Never call it while
    // holding this bitmap's Locker.
    void SetSizeThreadSafe(int32_t W, int32_t H);
    // Refreshes FData (maps for reading, takes the address, unmaps) and returns it.
    uint8_t* Data();
    // Keeps the area from (L, T) to the right and bottom edges (W, H).
    void Crop(float L, float T, float W, float H);
    // The whole picture fitted into DestRect (proportions kept, centred); the
    // bitmap takes DestRect's size with transparent borders.
    void MakeMiniature(const TRectF& DestRect);
    // Tints: blue byte × red of AColor >> 8, green × green >> 8, red × blue >> 8.
    void SetBitMapColor(TAlphaColor AColor);
    // Darkens the corners outside a rounded rectangle of radius ARoundSize
    // (colour bytes × mask >> 8; alpha kept).
    void MakeRoundBitmap(float ARoundSize);

    // Image files in the user-interface layer's formats, as 32-bit pixels
    // (B, G, R, A bytes); false with AError when the file cannot be read or written.
    static bool LoadPixelsFromFile(const std::string& AFileName, int32_t& AW, int32_t& AH,
                                   std::vector<uint32_t>& APixels, std::string& AError);
    static bool SavePixelsToFile(const std::string& AFileName, int32_t AW, int32_t AH,
                                 const uint32_t* APixels, std::string& AError);
};

// Transfers between bitmaps (B, G, R, A) and frames (R, G, B, A); each maps the
// bitmap only under its Locker. An invalid frame is left alone and the answer
// is true; a bitmap that cannot be mapped gives false.
// The frame takes the bitmap's size and picture; HasAlpha false, Dimmer 1.
bool BitmapToFrame(TuBitMap* ABitmap, TuFrame* AFrame);
// AData holds AW × AH frame pixels: the bitmap is sized to them on the main
// thread, then filled.
bool PixelsToBitmap(const void* AData, TuBitMap* ABitmap, int32_t AW, int32_t AH);
// Applies the frame's dimmer to the frame itself, then PixelsToBitmap.
bool FrameToBitmap(TuFrame* AFrame, TuBitMap* ABitmap);
// The same for a frame that is read only (another's published frame): its
// dimmer is applied to a copy.
bool ReadFrameToBitmap(const TuFrame* AFrame, TuBitMap* ABitmap);

} // namespace tarvo
