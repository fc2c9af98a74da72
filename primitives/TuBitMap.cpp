/*
 * Resizes, crops, tints and masks bitmaps in place, and moves pictures between bitmaps and frames.
 * Pixels are reached by mapping the bitmap, and a mapping that succeeds is paired with an Unmap on
 * the way out. Crop and MakeMiniature build their result in a temporary bitmap and assign it back,
 * then refresh FData. The transfers work in two steps: the target gets its size first, then the
 * pixels are copied under the bitmap's Locker with red and blue exchanged. Resizing must stay
 * outside that lock, because it may wait for the main thread.
 */
#include "primitives/TuBitMap.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmapFirstUse.h"
#include "platform/ui/uUiCanvas.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundI(float V) {
    return int32_t(std::nearbyint(V));
}

} // namespace

TuBitMap::TuBitMap(int32_t AWidth, int32_t AHeight) : TUiBitmap(AWidth, AHeight) {}

TuBitMap::TuBitMap(const std::string& AFileName) : TUiBitmap() {
    if (AFileName.empty()) {
        SetSize(1, 1);
        return;
    }
    // The pool's and the controls' pictures: many never show, or not soon.
    if (!LoadFromFileOnFirstUse(*this, AFileName)) throw std::runtime_error("Cannot load the image file " + AFileName);
}

// The marker is cleared before the lock is freed, so IsDestroyed already answers true while the
// rest is taken down. A marker that is already gone means there is nothing left to free.
TuBitMap::~TuBitMap() {
    if (CheckCode != BitmapAliveCode) return;
    CheckCode = 0;
    FreeLocker(Locker);
}

void TuBitMap::SetSizeThreadSafe(int32_t W, int32_t H) {
    if (IsDestroyed() || (W == Width() && H == Height())) return;
    RunOnMainThreadAndWait([&] { SetSize(W, H); });
    // FData is read again because the resize may have moved the pixel memory.
    Data();
}

// FData keeps the address after the unmapping. When the bitmap cannot be mapped, the address from
// the last successful mapping is returned, or null if there was none.
uint8_t* TuBitMap::Data() {
    TBitmapData d;
    if (Map(TMapAccess::Read, d)) {
        FData = d.Data;
        Unmap(d);
    }
    return FData;
}

void TuBitMap::Crop(float L, float T, float W, float H) {
    // W and H are edges, not sizes: Crop(10, 5, 110, 55) gives a picture of 100 × 50 that starts
    // at (10, 5).
    int32_t nw = RoundI(W - L), nh = RoundI(H - T), x0 = RoundI(L), y0 = RoundI(T);
    TUiBitmap tmp(nw, nh);
    TBitmapData src, dst;
    if (!tmp.IsEmpty() && Map(TMapAccess::Read, src)) {
        if (tmp.Map(TMapAccess::Write, dst)) {
            // Rows of the area that lie inside the picture; the rest stays transparent.
            int32_t xs = std::max(0, x0), xe = std::min(Width(), x0 + nw);
            // The area may stick out of the picture. With a width of 50, L = -10 and W = 40, x0 is
            // -10, xs is 0 and xe is 40: 40 pixels land from column 10 of the result on, and
            // columns 0 to 9 stay as they were created.
            for (int32_t y = 0; y < nh && xe > xs; ++y) {
                int32_t sy = y0 + y;
                if (sy < 0 || sy >= Height()) continue;
                // Each side uses its own Pitch, as a mapped row can be longer than its pixels.
                std::memcpy(dst.Data + y * dst.Pitch + (xs - x0) * 4, src.Data + sy * src.Pitch + xs * 4,
                            size_t(xe - xs) * 4);
            }
            tmp.Unmap(dst);
        }
        Unmap(src);
    }
    SetSize(tmp.Width(), tmp.Height());
    Assign(tmp);
    Data();
}

void TuBitMap::MakeMiniature(const TRectF& DestRect) {
    TRectF fitted = FitRect({0, 0, float(Width()), float(Height())}, DestRect);
    TUiBitmap tmp(RoundI(DestRect.Width()), RoundI(DestRect.Height()));
    if (!tmp.IsEmpty() && tmp.Canvas().BeginScene()) {
        tmp.Canvas().Clear(0);
        tmp.Canvas().DrawBitmap(*this, BoundsF(), fitted, 1, false);
        tmp.Canvas().EndScene();
    }
    // Only now may this bitmap change size, since it was the source of the drawing until EndScene.
    SetSize(tmp.Width(), tmp.Height());
    Assign(tmp);
    Data();
}

void TuBitMap::SetBitMapColor(TAlphaColor AColor) {
    TBitmapData d;
    if (!Map(TMapAccess::ReadWrite, d)) return;
    const uint32_t r = RedOf(AColor), g = GreenOf(AColor), b = BlueOf(AColor);
    for (int32_t y = 0; y < d.Height; ++y) {
        uint8_t* p = d.Data + y * d.Pitch;
        for (int32_t x = 0; x < d.Width; ++x, p += 4) {
            // Red and blue of the colour act crosswise, as the program always did.
            p[0] = uint8_t(p[0] * r >> 8);
            p[1] = uint8_t(p[1] * g >> 8);
            p[2] = uint8_t(p[2] * b >> 8);
        }
    }
    Unmap(d);
}

void TuBitMap::MakeRoundBitmap(float ARoundSize) {
    if (IsEmpty()) return;
    // The mask has the bitmap's own size, so one pair of loops can walk both. It is white inside
    // the rounded rectangle and 0 outside.
    TUiBitmap mask(Width(), Height());
    if (mask.Canvas().BeginScene()) {
        TCanvas& c = mask.Canvas();
        c.Clear(0);
        c.Fill.Kind = TBrushKind::Solid;
        c.Fill.Color = claWhite;
        c.FillRect(mask.BoundsF(), ARoundSize, ARoundSize, AllCorners, 1);
        c.EndScene();
    }
    TBitmapData d, m;
    if (!Map(TMapAccess::ReadWrite, d)) return;
    if (!mask.Map(TMapAccess::Read, m)) {
        // The first mapping has to be given back on this path too.
        Unmap(d);
        return;
    }
    for (int32_t y = 0; y < d.Height; ++y) {
        uint8_t* p = d.Data + y * d.Pitch;
        const uint8_t* q = m.Data + y * m.Pitch;
        for (int32_t x = 0; x < d.Width; ++x, p += 4, q += 4) {
            // The mask is white, so a single colour byte tells the coverage. Inside, 200 becomes
            // 200 * 255 >> 8 = 199; outside, it becomes 0.
            uint32_t k = q[2];
            p[0] = uint8_t(p[0] * k >> 8);
            p[1] = uint8_t(p[1] * k >> 8);
            p[2] = uint8_t(p[2] * k >> 8);
        }
    }
    mask.Unmap(m);
    Unmap(d);
}

bool BitmapToFrame(TuBitMap* ABitmap, TuFrame* AFrame) {
    if (!isValidFrame(AFrame)) return true;
    if (!ABitmap || ABitmap->IsDestroyed()) return false;
    AFrame->SetSize(ABitmap->Width(), ABitmap->Height());
    // A frame that could not grow keeps its old size: copying would overrun it.
    if (AFrame->Width() != ABitmap->Width() || AFrame->Height() != ABitmap->Height()) return false;
    // Stays false when the mapping fails, and HasAlpha and Dimmer then keep their old values.
    bool ok = false;
    CallLocked(ABitmap->Locker, ABitmap, [&] {
        TBitmapData d;
        if (!ABitmap->Map(TMapAccess::Read, d)) return;
        CopyPixelsSwapRB(d.Data, AFrame->GetData(), d.Width, d.Height);
        ABitmap->Unmap(d);
        ok = true;
    });
    if (!ok) return false;
    // The pixels are new, so an old Dimmer must not darken them at the next ApplyDimmer. HasAlpha
    // is set without looking at the copied alpha bytes.
    AFrame->HasAlpha = false;
    AFrame->Dimmer = 1;
    return true;
}

bool FrameToBitmap(TuFrame* AFrame, TuBitMap* ABitmap) {
    if (!isValidFrame(AFrame)) return true;
    // The pixels are darkened for good and Dimmer returns to 1, so sending the same frame again
    // does not darken it twice.
    AFrame->ApplyDimmer();
    return PixelsToBitmap(AFrame->GetData(), ABitmap, AFrame->Width(), AFrame->Height());
}

bool ReadFrameToBitmap(const TuFrame* AFrame, TuBitMap* ABitmap) {
    if (!isValidFrame(AFrame)) return true;
    if (AFrame->Dimmer >= 1.0f)
        return PixelsToBitmap(AFrame->GetData(), ABitmap, AFrame->Width(), AFrame->Height());
    TuFrame copy(nullptr, AFrame->Width(), AFrame->Height());
    // The copy takes over the Dimmer as well, so FrameToBitmap darkens the copy and the source
    // keeps its pixels.
    AFrame->CopyTo(&copy);
    return FrameToBitmap(&copy, ABitmap);
}

bool PixelsToBitmap(const void* AData, TuBitMap* ABitmap, int32_t AW, int32_t AH) {
    if (!ABitmap || ABitmap->IsDestroyed()) return false;
    // Sized before the lock is taken: the main thread may itself wait for the lock.
    ABitmap->SetSizeThreadSafe(AW, AH);
    // With nothing to copy the call still succeeds, and the resize above has already been asked
    // for.
    if (!AData || AW <= 0 || AH <= 0) return true;
    bool ok = false;
    CallLocked(ABitmap->Locker, ABitmap, [&] {
        TBitmapData d;
        if (!ABitmap->Map(TMapAccess::Write, d)) return;
        // The size change did not take, or the bitmap changed size since:
        // nothing is copied, and the bitmap is left unmapped for the next transfer.
        ok = d.Width == AW && d.Height == AH;
        if (ok) CopyPixelsSwapRB(AData, d.Data, AW, AH);
        ABitmap->Unmap(d);
    });
    return ok;
}

bool TuBitMap::LoadPixelsFromFile(const std::string& AFileName, int32_t& AW, int32_t& AH,
                                  std::vector<uint32_t>& APixels, std::string& AError) {
    return UiLoadImageFile(AFileName, AW, AH, APixels, AError);
}

bool TuBitMap::SavePixelsToFile(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels,
                                std::string& AError) {
    return UiSaveImageFile(AFileName, AW, AH, APixels, AError);
}

} // namespace tarvo
