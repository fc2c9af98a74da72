/*
 * Builds an output's frame in three steps, each on the result of the one before: a flipped copy, a
 * rescale to the fitted size and a letterbox. ASrc itself is only read.
 */
#include "modules/video/uVideoOutputFrame.h"

#include <cstring>

#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

TuFrame* PrepareOutputFrame(TObject* AOwner, const TuFrame* ASrc, int32_t W, int32_t H, bool APermanent,
                            TRect* AFitted) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!ASrc || !pool || W <= 0 || H <= 0 || ASrc->Width() <= 0 || ASrc->Height() <= 0) return nullptr;
    TuFrame* flipped = pool->getNewFrame(AOwner, ASrc);
    if (!flipped) return nullptr;
    const int32_t sw = ASrc->Width(), sh = ASrc->Height();
    const size_t row = static_cast<size_t>(sw) * sizeof(TuPixel);
    // With 1080 rows, row 0 lands on row 1079.
    for (int32_t y = 0; y < sh; ++y)
        std::memcpy(flipped->getScanLine(sh - 1 - y), ASrc->GetData() + static_cast<int64_t>(y) * sw, row);
    const TRect fitted = FitRect(sw, sh, W, H);
    if (AFitted) *AFitted = fitted;
    const int32_t fw = fitted.Right - fitted.Left, fh = fitted.Bottom - fitted.Top;
    // A very long, thin picture can fit to zero pixels on one side. AFitted has been written by
    // then, even though the result is nil.
    if (fw <= 0 || fh <= 0) return nullptr;
    // A picture already at the fitted size skips the rescale.
    TuFrame* rescaled = fw == sw && fh == sh ? flipped : flipped->Rescale(AOwner, fw, fh, false, false);
    if (!rescaled) return nullptr;
    return LetterboxFrame(AOwner, rescaled, APermanent, static_cast<float>(W) / static_cast<float>(H));
}

} // namespace tarvo
