// "Video To Laser" and "Video To 3D Points" on frames built in memory: the
// chains traced along outlines with their dwell points, what is never traced
// or kept, and the bright pixels as 3-D points.
#include <cstring>

#include "modules/laser/pgLaser.h"
#include "modules/laser/pgLaserVideo.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t VideoToLaser = 627, VideoTo3D = 668;

class LaserVideo : public VideoTest {
  protected:
    TuVideoJobModule* MakeLaser(int32_t ANum) {
        for (const TModuleKind& k : LaserModuleKinds())
            if (k.Num == ANum) {
                auto* m = dynamic_cast<TuVideoJobModule*>(k.Create(Patch, 0, 0, -1, -1));
                if (m) Made.push_back(m);
                return m;
            }
        ADD_FAILURE() << "no laser kind " << ANum;
        return nullptr;
    }
    TuFrame* Disc(int32_t N, float ACx, float ACy, float AR) {
        return Frame(N, N, [=](int32_t x, int32_t y) {
            const float dx = float(x) - ACx, dy = float(y) - ACy;
            return dx * dx + dy * dy <= AR * AR ? Px(255, 255, 255) : Px(0, 0, 0);
        });
    }
    struct TPoints {
        std::vector<float> XYZ, Status;
        std::vector<uint32_t> Colors;
        size_t Size() const { return Status.size(); }
    };
    static TPoints Read(TuModule* M, const char* AXYZ, const char* AColors, const char* AStatus) {
        TPoints p;
        const TEVT& xyz = *Terminal(M, AXYZ)->EVT;
        p.XYZ.assign(xyz.Pvalue, xyz.Pvalue + xyz.Flen);
        const TEVT& c = *Terminal(M, AColors)->EVT;
        for (int32_t i = 0; i < c.Flen; ++i)
            p.Colors.push_back(c.RawCell(i));
        if (AStatus) {
            const TEVT& s = *Terminal(M, AStatus)->EVT;
            p.Status.assign(s.Pvalue, s.Pvalue + s.Flen);
        } else {
            p.Status.resize(p.Colors.size());
        }
        return p;
    }
    static TPoints Laser(TuModule* M) { return Read(M, "laser xyz", "laser colors", "laser status"); }
    // The lit runs of a laser frame, each checked to sit between Dwell + 1
    // blanked points at its first and at its last pixel.
    static std::vector<size_t> Chains(const TPoints& P, int32_t ADwell) {
        std::vector<size_t> lengths;
        const size_t n = P.Size(), d = size_t(ADwell) + 1;
        size_t i = 0;
        while (i < n) {
            EXPECT_EQ(P.Status[i], 0.0f) << i;
            if (i + d > n) break;
            for (size_t k = 1; k < d; ++k)
                EXPECT_EQ(P.Status[i + k], 0.0f) << i + k;
            size_t j = i + d;
            while (j < n && P.Status[j] == 1.0f)
                ++j;
            EXPECT_GT(j, i + d) << "no lit run after the dwell at " << i;
            for (size_t k = i; k < i + d; ++k) // the first dwell sits on the chain's first pixel
                EXPECT_TRUE(P.XYZ[3 * k] == P.XYZ[3 * (i + d)] && P.XYZ[3 * k + 1] == P.XYZ[3 * (i + d) + 1])
                    << k;
            lengths.push_back(j - i - d);
            EXPECT_LE(j + d, n);
            for (size_t k = j; k < j + d && k < n; ++k) {
                EXPECT_EQ(P.Status[k], 0.0f) << k;
                EXPECT_TRUE(P.XYZ[3 * k] == P.XYZ[3 * (j - 1)] && P.XYZ[3 * k + 1] == P.XYZ[3 * (j - 1) + 1])
                    << k;
            }
            i = j + d;
        }
        return lengths;
    }
};

TEST_F(LaserVideo, DiscOutlineBecomesChainsWithDwellPoints) {
    TuVideoJobModule* m = MakeLaser(VideoToLaser);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Num, 627);
    EXPECT_EQ(m->GetCaption(), "Video To Laser");
    Run(m, {Disc(200, 100, 100, 60)});
    const TPoints p = Laser(m);
    ASSERT_GT(p.Size(), 0u);
    ASSERT_EQ(p.XYZ.size(), 3 * p.Size());
    const std::vector<size_t> chains = Chains(p, 30);
    ASSERT_FALSE(chains.empty());
    size_t lit = 0;
    for (size_t len : chains) {
        EXPECT_GT(len, 10u); // shorter chains are dropped
        lit += len;
    }
    EXPECT_EQ(p.Size(), lit + chains.size() * 62);
    for (size_t i = 0; i < p.Size(); ++i) {
        if (p.Status[i] == 1.0f) {
            EXPECT_EQ(p.Colors[i], 0xFFFFFFFFu) << i;
        }
        EXPECT_EQ(p.XYZ[3 * i + 2], 0.5f);
        // On the disc's outline: between 59 and 61 pixels from the centre.
        const float dx = p.XYZ[3 * i] * 200 - 100, dy = p.XYZ[3 * i + 1] * 200 - 100;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 60, 1.5) << i;
    }
    // The outline frame is published: white only on the outline.
    TuFrame* outline = Out(m);
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->GetPixelNoCheck(100, 40).I, 0xFFFFFFFFu);
    EXPECT_EQ(outline->GetPixelNoCheck(100, 100).I, PixelOpaqueBlack);
}

TEST_F(LaserVideo, WhatIsNeverTracedOrKept) {
    TuVideoJobModule* m = MakeLaser(VideoToLaser);
    // A square from the border ring inwards: its left and top edges lie in
    // the ring of width 2 and are never traced.
    Run(m, {Frame(100, 100, [](int32_t x, int32_t y) {
            return x >= 1 && x <= 60 && y >= 1 && y <= 60 ? Px(255, 255, 255) : Px(0, 0, 0);
        })});
    TPoints p = Laser(m);
    ASSERT_GT(p.Size(), 0u);
    // 100 x 100 is rescaled to 200 x 200: the square spans 2..121.
    for (size_t i = 0; i < p.Size(); ++i) {
        EXPECT_GE(p.XYZ[3 * i], 2.0f / 200) << i;
        EXPECT_GE(p.XYZ[3 * i + 1], 2.0f / 200) << i;
    }
    // A 3 x 3 spot gives a chain of at most 8 pixels: dropped unless "min line size" allows it.
    TuFrame* spot = Frame(200, 200, [](int32_t x, int32_t y) {
        return x >= 50 && x < 53 && y >= 50 && y < 53 ? Px(255, 255, 255) : Px(0, 0, 0);
    });
    Run(m, {spot});
    EXPECT_EQ(Laser(m).Size(), 0u);
    SetValue(m, "min line size", 0);
    SetValue(m, "dwell", 0);
    Run(m, {spot});
    p = Laser(m);
    const std::vector<size_t> chains = Chains(p, 0); // one blanked point on each side
    ASSERT_FALSE(chains.empty());
    EXPECT_EQ(p.Size(), 8u + 2 * chains.size());
    // A frame colour of alpha 0 blanks everything.
    Terminal(m, "frame color")->EVT->SetColorValue(0x00FF0000u);
    Run(m, {Disc(200, 100, 100, 60)});
    p = Laser(m);
    ASSERT_GT(p.Size(), 0u);
    for (size_t i = 0; i < p.Size(); ++i)
        ASSERT_EQ(p.Status[i], 0.0f) << i;
}

TEST_F(LaserVideo, BrightPixelsBecome3DPoints) {
    TuVideoJobModule* m = MakeLaser(VideoTo3D);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetCaption(), "Video To 3D Points");
    EXPECT_LT(m->findFaderIndexByCaption("laser xyz"), 0);
    EXPECT_GE(m->findFaderIndexByCaption("xyz"), 0);
    auto points = [&] { return Read(m, "xyz", "colors", nullptr); };
    Run(m, {Frame(64, 48, Px(0, 0, 0))});
    EXPECT_EQ(points().Size(), 0u);
    EXPECT_TRUE(points().XYZ.empty());
    // Every pixel of a white frame at the largest size.
    SetValue(m, "size precision", 500);
    Run(m, {Frame(64, 48, Px(255, 255, 255))});
    TPoints p = points();
    ASSERT_EQ(p.Size(), 250000u);
    ASSERT_EQ(p.XYZ.size(), 750000u);
    // Column by column, each from the top.
    EXPECT_EQ(p.XYZ[3], 0.0f);
    EXPECT_EQ(p.XYZ[4], 1.0f / 500);
    EXPECT_EQ(p.XYZ[3 * 500], 1.0f / 500);
    EXPECT_EQ(p.XYZ[3 * 500 + 1], 0.0f);
    EXPECT_EQ(p.XYZ[3 * 249999 + 2], 0.5f);
    // Threshold 0: any colour byte above 0; colours as ARGB.
    SetValue(m, "size precision", 10);
    SetValue(m, "threshold", 0);
    Run(m, {Frame(10, 10,
                  [](int32_t x, int32_t y) { return x == 3 && y == 7 ? Px(0, 0, 1, 200) : Px(0, 0, 0); })});
    p = points();
    ASSERT_EQ(p.Size(), 1u);
    EXPECT_EQ(p.XYZ[0], 0.3f);
    EXPECT_EQ(p.XYZ[1], 0.7f);
    EXPECT_EQ(p.Colors[0], 0xC8000001u);
}

} // namespace
} // namespace tarvo::testing
