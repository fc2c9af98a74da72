// Smoothing: the one-pole filter against its formula at block and audio
// rate, the colour fade with halves rounded to even, and the attack/release
// glide with times read cyclically.
#include <cmath>

#include "modules/data/pgDataSmooth.h"
#include "tests/modules/DataTestSupport.h"

namespace tarvo::testing {
namespace {

// Smooth terminals.
enum { sBypass, sIn, sOut, sSmooth, sAudioRate };

class Smoothing : public DataModulesTest {};

TEST_F(Smoothing, BlockRatePoleFollowsTheFormulaAndSnaps) {
    auto* m = dynamic_cast<TpgData_Filter_Smooth*>(MakeData(70));
    ASSERT_NE(m, nullptr);
    const float c = std::exp(-44100.0f / (1000.0f * 100.0f));
    EXPECT_NEAR(m->smoothCoeff, 0.6434, 1e-4);
    EXPECT_FLOAT_EQ(float(m->smoothCoeff), c);

    // An array input gives one value: its first, smoothed.
    Feed(m, sIn, {1, 5, 9});
    float y = 0;
    for (int b = 0; b < 30; ++b) {
        m->Process();
        y = std::fabs(y - 1) <= 1e-4f ? 1 : c * y + (1 - c) * 1;
        const E out = Out(m, sOut);
        ASSERT_EQ(out.Len, 1);
        ASSERT_FLOAT_EQ(out.V[0], y) << b;
    }
    // Within 1e-4 of the state the input passes exactly.
    Feed(m, sIn, {1.00005f});
    m->Process();
    EXPECT_EQ(Out(m, sOut).V[0], 1.00005f);

    UserSets(m, sBypass, 1);
    Feed(m, sIn, {7, 8});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, sOut), {7, 8}));
}

TEST_F(Smoothing, AudioRatePoleFillsABlockAndFollowsTheFormatChange) {
    auto* m = dynamic_cast<TpgData_Filter_Smooth*>(MakeData(70));
    ASSERT_NE(m, nullptr);
    UserSets(m, sAudioRate, 1);
    const float c = std::exp(-(44100.0f / 128.0f) / (1000.0f * 100.0f));
    EXPECT_NEAR(m->smoothCoeff, 0.99656, 1e-5);
    EXPECT_FLOAT_EQ(float(m->smoothCoeff), c);
    // Raised to the block size it is the block-rate pole.
    EXPECT_NEAR(std::pow(m->smoothCoeff, 128), std::exp(-0.441), 1e-5);

    Feed(m, sIn, {2});
    float y = 0;
    for (int b = 0; b < 3; ++b) {
        m->Process();
        const E out = Out(m, sOut);
        ASSERT_EQ(out.Len, 128);
        for (int i = 0; i < 128; ++i) {
            y = c * y + (1 - c) * 2;
            ASSERT_FLOAT_EQ(out.V[size_t(i)], y) << b << ":" << i;
        }
    }
    EXPECT_LT(y, 2);
    EXPECT_GT(y, 1.4f); // three blocks of the block-rate pole: 2 (1 - 0.6434^3)

    // The pole follows the engine's sample rate and block size.
    SetEngineFormat(48000, 64);
    m->SetSamplerate(48000);
    EXPECT_FLOAT_EQ(float(m->smoothCoeff), std::exp(-(48000.0f / 64.0f) / (1000.0f * 100.0f)));
}

// Colour smooth terminals.
enum { cBypass, cIn, cOut, cSmooth };

void FeedColor(TuModule* M, uint32_t C) {
    TEVT ev(nullptr, 1);
    ev.setLen(1);
    ev.SetRawCell(0, C);
    M->TabFader(cIn).Control->SetEVTValue(&ev);
}

uint32_t OutColor(TuModule* M) {
    return M->TabFader(cOut).Control->EVT->RawCell(0);
}

TEST_F(Smoothing, ColourFadesLinearlyWithHalvesToEven) {
    TarvoSettings.BlocDurationMs = 10;
    auto* m = dynamic_cast<TpgColor_Smooth*>(MakeData(408));
    ASSERT_NE(m, nullptr);
    // Shorter than a block: the output follows at once.
    UserSets(m, cSmooth, 5);
    FeedColor(m, 0xFF000000);
    m->Process();
    EXPECT_EQ(OutColor(m), 0xFF000000u);

    UserSets(m, cSmooth, 100);
    FeedColor(m, 0xFFFFFFFF);
    ASSERT_EQ(m->nbiterations, 10);
    const uint32_t shown[] = {26, 51, 76, 102, 128, 153, 178, 204, 230, 255};
    for (uint32_t v : shown) {
        m->Process();
        EXPECT_EQ(OutColor(m), 0xFF000000u | v << 16 | v << 8 | v) << v;
    }
    // A new colour mid-fade starts from the colour shown.
    FeedColor(m, 0xFF0000FF);
    m->Process();
    EXPECT_EQ(OutColor(m), 0xFFE6E6FFu); // 255 - 25.5 = 229.5 shows as 230
    for (int b = 0; b < 12; ++b)
        m->Process();
    EXPECT_EQ(OutColor(m), 0xFF0000FFu);
}

// Attack/release terminals.
enum { arBypass, arIn, arOut, arAttack, arRelease, arFreeze };

TEST_F(Smoothing, AttackReleaseGlidesLinearlyPerElement) {
    SetEngineFormat(1000, 10); // a block is 10 ms
    auto* m = dynamic_cast<TpgData_Filter_Smooth_Attack_Release*>(MakeData(374));
    ASSERT_NE(m, nullptr);
    Feed(m, arAttack, {100, 200});
    Feed(m, arRelease, {50});
    Feed(m, arIn, {1, 1, 1, 1});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, arOut), {0.1f, 0.05f, 0.1f, 0.05f})) << Show(Out(m, arOut));
    for (int b = 0; b < 9; ++b)
        m->Process();
    EXPECT_TRUE(Equal(Out(m, arOut), {1, 0.5f, 1, 0.5f})) << Show(Out(m, arOut));

    // Freeze holds without losing the targets.
    UserSets(m, arFreeze, 1);
    for (int b = 0; b < 5; ++b)
        m->Process();
    EXPECT_TRUE(Equal(Out(m, arOut), {1, 0.5f, 1, 0.5f}));
    UserSets(m, arFreeze, 0);

    // A fall of element 0 from 1 to 0 takes the release time (5 blocks); the
    // others keep their glide.
    Feed(m, arIn, {0, 1, 1, 1});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, arOut), {0.8f, 0.55f, 1, 0.55f})) << Show(Out(m, arOut));
    for (int b = 0; b < 4; ++b)
        m->Process();
    EXPECT_NEAR(Out(m, arOut).V[0], 0, 1e-6);
}

TEST_F(Smoothing, AttackReleaseZeroTimes) {
    auto* m = MakeData(374);
    ASSERT_NE(m, nullptr);
    // Attack 0: a rise is reached in the next block.
    Feed(m, arAttack, {0});
    Feed(m, arIn, {3});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, arOut), {3}));
    // A fall still glides by the release time.
    Feed(m, arIn, {0});
    m->Process();
    EXPECT_GT(Out(m, arOut).V[0], 0);
    // Both 0: a plain copy, arrays included.
    Feed(m, arRelease, {0});
    Feed(m, arIn, {4, 5});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, arOut), {4, 5}));
}

} // namespace
} // namespace tarvo::testing
