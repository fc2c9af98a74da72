// LTC: the coder's frame layout at the sample level, its output read by
// libltc frame for frame over the usual rates, libltc's own LTC (forward,
// reversed, faster and slower) read by the decoder, the level gate, a sample
// count past 32 bits, and the two modules in a patch with the master synchro.
#include <algorithm>
#include <set>

#include "core/model/uEVT.h"
#include "tests/modules/TimecodeTestSupport.h"
#include "tests/support/absent_library.h"

namespace tarvo::testing {
namespace {

// Sample indices i > 0 where the sign differs from sample i - 1.
std::vector<int64_t> Transitions(const std::vector<float>& A, int64_t AFrom, int64_t ATo) {
    std::vector<int64_t> t;
    for (int64_t i = std::max<int64_t>(1, AFrom); i < ATo; ++i)
        if ((A[size_t(i)] > 0) != (A[size_t(i - 1)] > 0)) t.push_back(i);
    return t;
}

constexpr double Time01020304At25 = 3723000.0 + 4 * 40.0; // 01:02:03, frame 04

TEST(LTCCoder, FrameAt48kAnd25HasTheBitsOfItsTimeAndItsEdges) {
    TuLTCCoder c;
    // Two frames, the time standing at 01:02:03:04.
    TEVT e(nullptr, 1920);
    std::vector<float> a;
    for (int f = 0; f < 2; ++f) {
        c.TimecodeEncode_LTC(e, 0, TLTCClock{48000, 25, Time01020304At25, 1920});
        a.insert(a.end(), e.Pvalue, e.Pvalue + e.Flen);
    }
    // LTC bits that are 1: frame units 4 (bit 2), seconds units 3 (16, 17),
    // minutes units 2 (33), hours units 1 (48), the sync word's 66..77 and 79.
    std::set<int> ones = {2, 16, 17, 33, 48, 79};
    for (int b = 66; b <= 77; ++b)
        ones.insert(b);
    std::vector<int64_t> want;
    for (int b = 0; b < 80; ++b) {
        if (b > 0) want.push_back(1920 + 24 * b);              // every bit boundary
        if (ones.count(b)) want.push_back(1920 + 24 * b + 13); // a 1 bit's middle, 13 samples in
    }
    std::vector<int64_t> got = Transitions(a, 1921, 2 * 1920);
    EXPECT_EQ(got, want);
    EXPECT_NE(a[1919] > 0, a[1920] > 0); // a frame starts with an edge too
    for (float v : a)
        ASSERT_EQ(std::fabs(v), 1.0f);
    // The same bits as the register holds them, other non-sync bits 0.
    for (int b = 0; b < 64; ++b)
        EXPECT_EQ(c.LTCBlock[size_t(79 - b)], ones.count(b) ? 1 : 0) << "bit " << b;
    EXPECT_EQ(c.ReadField(ltcFrames), 4);
    EXPECT_EQ(c.ReadField(ltcSeconds), 3);
    EXPECT_EQ(c.ReadField(ltcMinutes), 2);
    EXPECT_EQ(c.ReadField(ltcHours), 1);
}

TEST(LTCCoder, At2997FramesAre1602SamplesOfBits20Or21AndCountTo29) {
    TuLTCCoder c;
    const std::vector<float> a = EncodeLTC(c, 48000, 29.97f, 0, 3 * 1602, 1602);
    std::vector<int64_t> bounds;
    for (int64_t p = 1602; p < 2 * 1602 + 1; ++p)
        if (p == 1602 || p == 2 * 1602 || (p % 1602) * 80 / 1602 != ((p - 1) % 1602) * 80 / 1602)
            bounds.push_back(p);
    ASSERT_EQ(bounds.size(), 81u);
    for (size_t i = 1; i < bounds.size(); ++i) {
        const int64_t len = bounds[i] - bounds[i - 1];
        EXPECT_TRUE(len == 20 || len == 21) << len;
        EXPECT_NE(a[size_t(bounds[i]) - 1] > 0, a[size_t(bounds[i])] > 0) << "no edge at " << bounds[i];
    }
    c.BuildFrame(999.9, 29.97f);
    EXPECT_EQ(c.ReadField(ltcFrames), 29);
    EXPECT_EQ(c.LTCBlock[79 - 10], 0); // no drop-frame numbering
}

struct TRate {
    double Sr;
    float Fps;
};
class LTCRates : public ::testing::TestWithParam<TRate> {};

TEST_P(LTCRates, LibltcReadsEveryFrameAsTheMasterTimeAtItsStart) {
    const auto [sr, fps] = GetParam();
    const double start = 2 * 3600000.0 + 59 * 60000.0 + 58500.0; // crosses into hour 3
    const int64_t S = std::llround(sr / fps), n = 100 * S;
    TuLTCCoder c;
    const std::vector<TDecodedFrame> frames = DecodeWithLibltc(EncodeLTC(c, sr, fps, start, n), sr, fps);
    ASSERT_GE(frames.size(), 98u);
    int64_t previous = -1;
    for (const TDecodedFrame& f : frames) {
        const int64_t k = (f.Start + S / 2) / S; // the frame's index
        EXPECT_EQ(k, previous + 1) << "a frame is missing before " << k;
        previous = k;
        const int64_t blockStart = (k * S) / 64 * 64;
        // The frame's true start may sit exactly on a frame boundary: a hair past it.
        const TTimecodeFields want = MsToTimecode(start + double(blockStart) * 1000.0 / sr + 1e-6, fps);
        EXPECT_TRUE(f.T == want) << "frame " << k << ": " << f.T.hours << ":" << f.T.minutes << ":"
                                 << f.T.seconds << ":" << f.T.frames << " want " << want.hours << ":"
                                 << want.minutes << ":" << want.seconds << ":" << want.frames;
        EXPECT_FALSE(f.Reverse);
    }
}
INSTANTIATE_TEST_SUITE_P(Rates, LTCRates,
                         ::testing::Values(TRate{44100, 24}, TRate{44100, 25}, TRate{44100, 29.97f},
                                           TRate{44100, 30}, TRate{48000, 24}, TRate{48000, 25},
                                           TRate{48000, 29.97f}, TRate{48000, 30}, TRate{96000, 24},
                                           TRate{96000, 25}, TRate{96000, 29.97f}, TRate{96000, 30}));

TEST(LTCCoder, SampleCountPast32BitsKeepsTheSignal) {
    // 13 hours at 48 kHz is past the 32-bit count; start just below it and cross.
    TuLTCCoder c;
    c.GlobalPos = (int64_t(1) << 31) - 48000;
    const std::vector<TDecodedFrame> frames =
        DecodeWithLibltc(EncodeLTC(c, 48000, 25, 0, 4 * 48000), 48000, 25);
    EXPECT_GT(c.GlobalPos, int64_t(1) << 31);
    ASSERT_GE(frames.size(), 98u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(TimecodeToMs(frames[i].T.frames, frames[i].T.seconds, frames[i].T.minutes,
                               frames[i].T.hours, 25) -
                      TimecodeToMs(frames[i - 1].T.frames, frames[i - 1].T.seconds, frames[i - 1].T.minutes,
                                   frames[i - 1].T.hours, 25),
                  40.0);
}

// libltc's encoder: ACount frames from 01:02:03:00 at 48 kHz and 25 fps,
// forward or backward, at a vari-speed (libltc's: below 1 is faster), as floats.
std::vector<float> LibltcLTC(int ACount, bool AReverse, double ASpeed, double AGain = 1.0) {
    LTCEncoder* e = ltc_encoder_create(48000, 25, LTC_TV_625_50, 0);
    SMPTETimecode t{};
    t.hours = 1, t.mins = 2, t.secs = 3, t.frame = 0;
    ltc_encoder_set_timecode(e, &t);
    std::vector<float> out;
    for (int i = 0; i < ACount; ++i) {
        for (int b = 0; b < 10; ++b) {
            ltc_encoder_encode_byte(e, AReverse ? 9 - b : b, AReverse ? -ASpeed : ASpeed);
            ltcsnd_sample_t* buf = nullptr;
            const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
            for (int j = 0; j < n; ++j)
                out.push_back(float((double(buf[j]) - 128.0) / 127.0 * AGain));
        }
        if (AReverse)
            ltc_encoder_dec_timecode(e);
        else
            ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
    return out;
}

// The decoder's results over A, in blocks of 256, with offset AOffset.
std::vector<double> DecodeLTC(const std::vector<float>& A, float AFps, double AOffset = 0) {
    TuLTCCoder c;
    std::vector<double> results;
    TEVT e(nullptr, 256);
    for (size_t at = 0; at < A.size(); at += 256) {
        const int32_t n = int32_t(std::min<size_t>(256, A.size() - at));
        e.setLen(n);
        std::copy_n(A.data() + at, n, e.Pvalue);
        double r = -1;
        c.TimecodeDecode_LTC(e, AOffset, r, AFps);
        if (r != -1) results.push_back(r);
    }
    return results;
}

struct TLibltcCase {
    const char* Name;
    bool Reverse;
    double Speed;
};
class LibltcInput : public ::testing::TestWithParam<TLibltcCase> {};

TEST_P(LibltcInput, DecoderReadsEachFrame) {
    const TLibltcCase k = GetParam();
    const std::vector<double> r = DecodeLTC(LibltcLTC(50, k.Reverse, k.Speed), 25, 7);
    ASSERT_GE(r.size(), 45u);
    const double first = 3723000.0 + 7;
    for (size_t i = 1; i < r.size(); ++i)
        EXPECT_DOUBLE_EQ(r[i] - r[i - 1], k.Reverse ? -40.0 : 40.0) << i;
    const double last = k.Reverse ? first - 49 * 40.0 : first + 49 * 40.0;
    EXPECT_NEAR(r.back(), last, 40.0); // the frame being read when the audio ends may be the one before
}
INSTANTIATE_TEST_SUITE_P(Libltc, LibltcInput,
                         ::testing::Values(TLibltcCase{"forward", false, 1.0},
                                           TLibltcCase{"reversed", true, 1.0},
                                           TLibltcCase{"fast", false, 1 / 1.1},
                                           TLibltcCase{"slow", false, 1.1}),
                         [](const auto& i) { return std::string(i.param.Name); });

TEST(LTCCoder, LevelAtOrBelowTheGateDecodesNothing) {
    for (const auto& [gain, decodes] : {std::pair{0.04, false}, std::pair{0.3, true}})
        EXPECT_EQ(DecodeLTC(LibltcLTC(25, false, 1.0, gain), 25).empty(), !decodes) << gain;
}

TEST(LTCCoder, WithoutTheLibraryNothingIsDecodedAndTheErrorNamesIt) {
    const TAbsentLibraryScope absent(&SetLtcLibraryName, "libltc-absent.so.11", LtcSoname);
    if (!absent.Active()) GTEST_SKIP() << "libltc is bound in this process";
    const std::vector<float> audio = LibltcLTC(25, false, 1.0);
    EXPECT_TRUE(DecodeLTC(audio, 25).empty());
    EXPECT_EQ(LtcLibraryError(), "libltc-absent.so.11 could not be opened: LTC can not be read");
    // Encoding is our own and goes on without it.
    TuLTCCoder c;
    TEVT e(nullptr, 64);
    c.TimecodeEncode_LTC(e, 0, TLTCClock{48000, 25, 0, 64});
    ASSERT_EQ(e.Flen, 64);
    EXPECT_EQ(std::count(e.Pvalue, e.Pvalue + 64, 0.0f), 0);
}

// ---- The modules ----

class LTCModules : public TimecodeTest {
  protected:
    void SetUp() override {
        TimecodeTest::SetUp();
        SetEngineFormat(48000.0, 64);
        Master->frameRate = 25;
        SetMasterFrameRate(25);
        Gen = MakeTimecode(878);
        Dec = MakeTimecode(879);
    }
    void TearDown() override {
        SetMasterFrameRate(24);
        TimecodeTest::TearDown();
    }
    // One block: the generator's output straight into the decoder's inlet.
    void Run(int ABlocks, double AMasterStartMs, bool AMoving = true) {
        for (int i = 0; i < ABlocks; ++i) {
            Master->GlobTimecodePos = AMasterStartMs + (AMoving ? i * 64 / 48.0 : 0.0);
            Gen->Process();
            ByCaption(Gen, "LTC out")->EVT->copyto(*ByCaption(Dec, "LTC in")->EVT);
            Master->GlobTimecodePos = 0.0; // the decoder's master would be elsewhere
            Dec->Process();
            if (Master->GlobTimecodePos != 0.0) MasterSetTo = Master->GlobTimecodePos;
        }
    }
    double MasterSetTo = 0;
    float Out() { return ByCaption(Dec, "timecode out")->EVT->GetValue(); }
    TuModule *Gen = nullptr, *Dec = nullptr;
};

void SetNumber(TuModule* M, const char* AName, float V) {
    TEVT e(nullptr, 1);
    e.Pvalue[0] = V;
    M->CreateSettingsIfNeeded();
    M->SetSettingValueByName(AName, &e);
}
std::string Text(TuModule* M, const char* AName) {
    TEVT e(nullptr, 1);
    M->CreateSettingsIfNeeded();
    M->GetSettingValueByName(AName, &e);
    return e.GetText();
}

TEST_F(LTCModules, GeneratorIntoDecoderGivesTheFrameTimePlusBothOffsets) {
    SetNumber(Gen, "timecode offset", 1000);
    SetNumber(Dec, "timecode offset", 500);
    const double start = 3723000.0;
    Run(1500, start); // 50 frames
    const double end = start + 1500 * 64 / 48.0, got = Out() - 1500.0;
    EXPECT_NEAR(std::fmod(got, 40.0), 0.0, 0.5) << got; // a frame's start
    EXPECT_GE(got, end - 2 * 40.0 - 0.5);
    EXPECT_LE(got, end);
    EXPECT_NEAR(MasterSetTo, got + 1500.0, 0.5); // the master follows
    Drain(qtMain);
    EXPECT_EQ(Text(Dec, "as string").substr(0, 8), "01:02:06");
}

TEST_F(LTCModules, NothingAtOrBelow1msAndNothingWhileOff) {
    Run(300, 0, false); // 00:00:00:00 with no offset
    EXPECT_EQ(Out(), 0.0f);
    EXPECT_EQ(MasterSetTo, 0.0);
    Run(300, 10000);
    const float was = Out();
    EXPECT_GT(was, 9000.0f);
    ByCaption(Dec, "on")->SetValue(0, false);
    Run(300, 20000);
    EXPECT_EQ(Out(), was);
    ByCaption(Gen, "on")->SetValue(0, false);
    Gen->Process();
    const TEVT& out = *ByCaption(Gen, "LTC out")->EVT;
    ASSERT_EQ(out.Flen, 64);
    EXPECT_LT(std::fabs(out.Pvalue[10]), 1e-6f); // silence
}

} // namespace
} // namespace tarvo::testing
