#pragma once
// The platform bitmap: 32-bit pixels in the byte order B, G, R, A with straight
// (not premultiplied) alpha, rows without padding. Create, resize, map for
// reading or writing, draw into it through a canvas, load and save image files.
// A bitmap may be created and mapped on any thread, but one bitmap must not be
// used by two threads at once (callers serialise, e.g. TuBitMap's lock).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TCanvas;

enum class TMapAccess : int32_t { Read, Write, ReadWrite };

struct TBitmapData {
    uint8_t* Data = nullptr; // first byte of the first row
    int32_t Pitch = 0;       // bytes per row (width × 4: rows have no padding)
    int32_t Width = 0, Height = 0;
    int32_t BytesPerPixel = 4;
};

class TUiBitmap {
  public:
    TUiBitmap();
    TUiBitmap(int32_t AWidth, int32_t AHeight);
    TUiBitmap(const TUiBitmap&) = delete;
    TUiBitmap& operator=(const TUiBitmap&) = delete;
    virtual ~TUiBitmap();

    int32_t Width() const;
    int32_t Height() const;
    bool IsEmpty() const;
    TRectF BoundsF() const { return {0, 0, float(Width()), float(Height())}; }
    // Size change; the picture is lost (cleared to transparent) when the size
    // differs. A bitmap mapped by another thread is resized once that thread
    // unmaps it (a bounded wait); one mapped by the caller, or still mapped after
    // the wait, keeps its size and the answer is false.
    bool SetSize(int32_t AWidth, int32_t AHeight);
    int32_t BytesPerPixel() const { return 4; }

    // Maps the pixel memory; false for an empty bitmap or when already mapped.
    // Any thread; the memory stays in place until Unmap.
    bool Map(TMapAccess Access, TBitmapData& Data);
    void Unmap(TBitmapData& Data);
    bool IsMapped() const;

    void Clear(TAlphaColor Color);
    // Copies size and picture of Source.
    void Assign(const TUiBitmap& Source);
    // Colour of one pixel (0 outside).
    TAlphaColor Pixel(int32_t X, int32_t Y) const;
    void SetPixel(int32_t X, int32_t Y, TAlphaColor Color);

    // A canvas that draws into this bitmap; BeginScene/EndScene around its use.
    TCanvas& Canvas();

    // Image files. Loading reads PNG, JPEG, BMP, GIF, TIFF, ICO and WebP where the
    // toolkit's readers are installed; false and an unchanged bitmap on failure.
    bool LoadFromFile(const std::string& FileName);
    bool LoadFromMemory(const uint8_t* Data, size_t Size);
    // Format from the extension ("png", "jpg", "bmp" ...); false on failure.
    bool SaveToFile(const std::string& FileName) const;
    bool SaveToPngStream(std::vector<uint8_t>& Out) const;

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

  private:
    std::unique_ptr<Impl> FImpl;
};

// A picture made ready for the windows at a size of its own: scaled once over
// an opaque background and kept in the pixel form of the windows, so that the
// painting thread copies it as it is, neither scaling, converting nor blending
// it (TCanvas::DrawReadyPicture). Made on any thread; the source must not be
// used by another thread meanwhile.
class TUiReadyPicture {
  public:
    TUiReadyPicture(const TUiBitmap& Source, int32_t AWidth, int32_t AHeight, TAlphaColor ABackground);
    // The background alone.
    TUiReadyPicture(int32_t AWidth, int32_t AHeight, TAlphaColor ABackground);
    // A copy of the part of Source from (ALeft, ATop) on, AWidth x AHeight
    // (what lies outside Source is black).
    TUiReadyPicture(const TUiReadyPicture& Source, int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
    TUiReadyPicture(const TUiReadyPicture&) = delete;
    TUiReadyPicture& operator=(const TUiReadyPicture&) = delete;
    ~TUiReadyPicture();

    int32_t Width() const;
    int32_t Height() const;
    bool IsEmpty() const;
    // Draws over the picture with a canvas of the calling thread, set as a
    // window's paint sets it: what a window would show, drawn meanwhile by a
    // worker (its text with the worker's own fonts). Any thread, while no other
    // thread draws or paints the picture.
    void Draw(const std::function<void(TCanvas&)>& APaint);

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

  private:
    std::unique_ptr<Impl> FImpl;
};

// Image files as plain pixel arrays (B, G, R, A as 32-bit values, rows without
// padding), with every format the toolkit reads; the signatures of the frame
// side's image codec, so the program can install these there. Any thread.
bool UiLoadImageFile(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
                     std::string& AError);
bool UiSaveImageFile(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels,
                     std::string& AError);

} // namespace tarvo
