#pragma once
// The video frame: one picture of 8-bit RGBA pixels with its lease data.
// A frame has no lock; frames move between threads under the lease rules of
// the frame pool (uFramePool.h): the module holding the lease writes, readers
// obtain the frame through the pool.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/uObject.h"
#include "core/base/uPointTypes.h"

namespace tarvo {

// Platform colour: alpha in the highest byte, then red, green, blue.
using TAlphaColor = uint32_t;

inline constexpr int32_t FrameCheckCode = 0xABC123;
inline constexpr uint32_t PixelOpaqueBlack = 0xFF000000u;
inline constexpr uint32_t PixelOpaqueWhite = 0xFFFFFFFFu;

// Pixel memory that arrives zero-filled, so that a new frame is not written
// twice: large blocks come straight from fresh pages of the system, in huge
// pages where it lends them (a 1080p frame then takes four address
// translations instead of two thousand), small ones from calloc. Elements
// added without a value keep the zeros the memory already holds.
void* AllocateZeroedPixels(size_t ABytes);
void FreeZeroedPixels(void* APointer, size_t ABytes);
template <class T> struct TZeroedAllocator {
    using value_type = T;
    TZeroedAllocator() = default;
    template <class U> TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateZeroedPixels(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeZeroedPixels(p, n * sizeof(T)); }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...);
    }
    template <class U> bool operator==(const TZeroedAllocator<U>&) const noexcept { return true; }
};

// Size class of a pixel count (0..6): the pool reuses a frame only for a
// request of the same class.
int32_t FrameSizeClass(int64_t APixels);

// The millisecond clock of leases and frame references. It is GetElapsedMs
// unless a test installs its own clock (nullptr restores the default).
using TFrameClock = double (*)();
void SetFrameClock(TFrameClock AClock);
double FrameNowMs();

class TuFrame : public TObject {
  public:
    TuFrame(TObject* AOwner, int32_t AW, int32_t AH);
    ~TuFrame() override;
    TuFrame(const TuFrame&) = delete;
    TuFrame& operator=(const TuFrame&) = delete;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t RealSize() const { return FRealSize; }
    TuPixel* Data() { return GetData(); }
    TuPixel* GetData() { return FPixels.empty() ? nullptr : FPixels.data(); }
    const TuPixel* GetData() const { return FPixels.empty() ? nullptr : FPixels.data(); }
    int32_t NbPixels() const { return FWidth * FHeight; }
    int32_t GetNbPixels() const { return FWidth * FHeight; }

    // Life cycle and size. The pixel array only grows (apart from TrimSize), so
    // a frame changes size without reallocating; old bytes are then read with
    // the new row length.
    void SetSize(int32_t AW, int32_t AH);
    void TrimSize();
    bool isValidFrame() const;
    bool isOutDated() const;

    // Pixel access.
    TuPixel* getScanLine(int32_t AIndex) { return FPixels.data() + static_cast<int64_t>(AIndex) * FWidth; }
    TuPixel* GetPixel(int32_t X, int32_t Y);
    int32_t XYtoIndex(int32_t X, int32_t Y) const;
    void IndexToXY(int32_t I, int32_t& X, int32_t& Y) const;
    void SetPixelNoCheck(int32_t AX, int32_t AY, TuPixel APixel) { FPixels[AX + AY * FWidth] = APixel; }
    TuPixel GetPixelNoCheck(int32_t AX, int32_t AY) const { return FPixels[AX + AY * FWidth]; }
    void SetPixelBounded(int32_t AX, int32_t AY, TuPixel APixel);
    TuPixel GetPixelBounded(int32_t AX, int32_t AY) const;
    TuPixel GetPixelNotBounded(int32_t AX, int32_t AY) const;
    void AddPixelNoCheck(int32_t AX, int32_t AY, TuPixel APixel);
    void AddPixelBounded(int32_t AX, int32_t AY, TuPixel APixel);
    void SetPixelARGB(int32_t AX, int32_t AY, int32_t A, int32_t R, int32_t G, int32_t B);
    TAlphaColor GetColorNoCheck(int32_t AX, int32_t AY) const;
    // The caller keeps x in 0..width-1 and y in 0..height-1.
    void BilinearInterpolationAt(float x, float y, TuPixel& result) const;

    // Whole-frame operations.
    void Clear(TAlphaColor AColor);
    void Erase();
    void CopyFrom(const TuFrame* ASrc);
    void CopyTo(TuFrame* ADest) const;
    void Add(const TuFrame* AToAdd);
    void Concat(int32_t APosX, const TuFrame* AToConcat);
    void ApplyTransparency();
    void ApplyTransparencyIfHasAlpha();
    void TestHasAlpha();
    void ApplyDimmer();

    // Drawing; colours are platform colours. Addition mode adds red, green and
    // blue with saturation and keeps the alpha; otherwise the pixel is replaced.
    void FillRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value);
    void HorzLine(int32_t X1, int32_t Y, int32_t X2, TAlphaColor Value, bool AAdditionMode);
    void VertLine(int32_t X, int32_t Y1, int32_t Y2, TAlphaColor Value, bool AAdditionMode);
    void DrawRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value, bool AAdditionMode);
    void Line(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value, bool L, bool AAdditionMode);
    void AntialisedLine(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, TAlphaColor LineColor,
                        bool AAdditionMode);

    // Image files (the format follows the extension). Files hold the true
    // colours; a frame saved and loaded again is byte for byte the same.
    // Failures are traced and the call returns normally.
    void SaveToFile(const std::string& AFname);
    void LoadFromFile(const std::string& AFname);

    // A scaled copy from the main pool (uFrameScale.cpp); the frame itself for
    // a size that is not above 0.
    TuFrame* Rescale(TObject* AOwner, int32_t ANewW, int32_t ANewH, bool APermanent, bool AForceLowQuality);

    float Dimmer = 1.0f;      // brightness still to apply, 0..1 (1: none)
    bool HasAlpha = false;    // holds pixels meant to be transparent
    bool Permanent = false;   // never reused by the pool
    int32_t checkcode = 0;    // alive marker: FrameCheckCode while the frame lives
    double TimeStamp = 0;     // end of the lease on the frame clock
    double HandedOut = 0;     // when the pool last handed the frame out, on the frame clock
    TObject* Owner = nullptr; // last object that obtained the frame; not owned
    int32_t Holds = 0;        // readers holding the frame (TFrameHolds); never handed out while above 0
    int32_t resolutionIndex = 0;

  private:
    friend class TuFramePoolNew; // sets width and height of a reused frame directly
    void PlotNoCheck(int32_t X, int32_t Y, TuPixel APixel, bool AAdditionMode);
    bool ClipLine(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2) const;

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FRealSize = 0;
    std::vector<TuPixel, TZeroedAllocator<TuPixel>> FPixels;
};

// True when the frame exists, is alive and its array holds RealSize pixels.
bool isValidFrame(const TuFrame* AFrame);

} // namespace tarvo
