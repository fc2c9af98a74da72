/*
 * Converts laser frames to three parallel float arrays and back, and dims a frame in place. A
 * round trip is not exact: joining sets z to 0 and gives blanked points colour 0.
 */
#include "modules/laser/uLaserPoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvo {

void SplitLaserPoints(const TuILDAFrame& AFrame, TEVT& AXYZ, TEVT& AColors, TEVT& AStatus) {
    // A negative size gives no points, and a size beyond the array is cut to it.
    const int32_t n = std::max<int32_t>(0, std::min<int32_t>(AFrame.size, int32_t(AFrame.frame.size())));
    AXYZ.setLen(3 * n);
    AColors.setLen(n);
    AStatus.setLen(n);
    AXYZ.Own();
    AColors.Own();
    AStatus.Own();
    for (int32_t i = 0; i < n; ++i) {
        const TuILDAFrameLine& p = AFrame.frame[size_t(i)];
        AXYZ.Pvalue[3 * i] = p.X;
        AXYZ.Pvalue[3 * i + 1] = p.Y;
        AXYZ.Pvalue[3 * i + 2] = p.Z;
        // Copies the bits, since converting the number to float would round away low colour bits.
        std::memcpy(&AColors.Pvalue[i], &p.Color, sizeof(float));
        AStatus.Pvalue[i] = (p.Color >> 24) != 0 ? 1.0f : 0.0f;
    }
}

void DimLaserColors(TuILDAFrame& AFrame, float AFactor) {
    // Factor 0.5 gives a = 128, so a channel of 200 becomes 200 * 128 / 255 = 100. A point dimmed
    // to black keeps its alpha and still counts as lit when split.
    const uint32_t a = uint32_t(std::nearbyint(std::clamp(AFactor, 0.0f, 1.0f) * 255.0f));
    const int32_t n = std::min<int32_t>(AFrame.size, int32_t(AFrame.frame.size()));
    // The first point keeps its colour: it carries the frame's blanking colour.
    for (int32_t i = 1; i < n; ++i) {
        TAlphaColor& c = AFrame.frame[size_t(i)].Color;
        if (c == 0) continue;
        const uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255,
                       b = (c & 0xFF) * a / 255;
        c = (c & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

void JoinLaserPoints(const TEVT& AXYZ, const TEVT& AStatus, const TEVT& AColors, bool AInverseX,
                     bool AInverseY, TuILDAFrameArray& AOut) {
    // One or two leftover cells are ignored: 8 cells make 2 points.
    const int32_t n = std::max<int32_t>(AXYZ.Flen, 0) / 3;
    AOut.resize(size_t(n));
    for (int32_t j = 0; j < n; ++j) {
        TuILDAFrameLine& p = AOut[size_t(j)];
        const float x = AXYZ.Pvalue[3 * j], y = AXYZ.Pvalue[3 * j + 1];
        p.X = AInverseX ? 1.0f - x : x;
        p.Y = AInverseY ? 1.0f - y : y;
        p.Z = 0;
        p.Color = AStatus.GetArrayValue(j) == 1.0f ? AColors.GetColorArrayValue(j) : 0;
    }
}

} // namespace tarvo
