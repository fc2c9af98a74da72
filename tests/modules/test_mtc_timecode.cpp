// MTC: the generator's quarter frames against bytes made with mido, their
// spacing over block sizes, the frame-rate snap and a standing time; the
// decoder on the old eight-in-one-block burst and on a running stream, what
// it ignores, and its hold on the master synchro.
#include <fstream>
#include <sstream>

#include "core/model/uEVT.h"
#include "tests/modules/TimecodeTestSupport.h"

namespace tarvo::testing {
namespace {

class MTCModules : public TimecodeTest {
  protected:
    void SetUp() override {
        TimecodeTest::SetUp();
        SetEngineFormat(48000.0, 64);
        Gen = MakeTimecode(880);
        Dec = MakeTimecode(881);
    }
    void TearDown() override {
        SetRate(24);
        TimecodeTest::TearDown();
    }
    void SetRate(float AFps) {
        Master->frameRate = AFps;
        SetMasterFrameRate(AFps);
    }
    // One generator block at master time AMs: its messages.
    std::vector<TMIDI> GenBlock(double AMs) {
        Master->GlobTimecodePos = AMs;
        Gen->Process();
        const TEVT& e = *ByCaption(Gen, "MTC out")->EVT;
        std::vector<TMIDI> m;
        for (int32_t i = 0; i < e.Flen; ++i)
            m.push_back(*e.GetMIDIArrayValue(i));
        return m;
    }
    // One decoder block of the messages M.
    void DecBlock(const std::vector<TMIDI>& M) {
        TEVT& e = *ByCaption(Dec, "MTC in")->EVT;
        e.setLen(0);
        for (const TMIDI& m : M)
            e.ConcatMIDI(m);
        Dec->Process();
    }
    static std::vector<TMIDI> Pieces(std::initializer_list<uint8_t> AData1, uint8_t AStatus = 0xF1) {
        std::vector<TMIDI> m;
        for (uint8_t d : AData1)
            m.push_back(TMIDI{1, AStatus, d, 0});
        return m;
    }
    float Out() { return ByCaption(Dec, "timecode out")->EVT->GetValue(); }
    TuModule *Gen = nullptr, *Dec = nullptr;
};

TEST_F(MTCModules, GeneratorSendsTheBytesMidoMakes) {
    std::ifstream f(std::string(TARVO_TEST_SOURCE_DIR) + "/tests/modules/reference/mtc_quarter_frames.txt");
    ASSERT_TRUE(f.good());
    std::string line;
    int cases = 0;
    while (std::getline(f, line)) {
        std::istringstream head(line);
        std::string word, bytes;
        float fps;
        int hh, mm, ss, ff, count;
        head >> word >> fps >> hh >> mm >> ss >> ff >> count;
        ASSERT_EQ(word, "case");
        std::getline(f, bytes);
        std::istringstream want(bytes.substr(6));
        SetRate(fps);
        Gen = MakeTimecode(880); // a fresh start
        const double start = TimecodeToMs(ff, ss, mm, hh, fps);
        std::vector<TMIDI> got;
        for (int b = 0; int(got.size()) < count && b < 1000; ++b)
            for (const TMIDI& m : GenBlock(start + b * 64 / 48.0))
                got.push_back(m);
        ASSERT_GE(int(got.size()), count) << line;
        for (int i = 0; i < count; ++i) {
            std::string hex;
            want >> hex;
            const unsigned v = unsigned(std::stoul(hex, nullptr, 16));
            EXPECT_EQ(got[size_t(i)].Msg, v >> 8) << line << " #" << i;
            EXPECT_EQ(got[size_t(i)].Data1, v & 0xFF) << line << " #" << i;
            EXPECT_EQ(got[size_t(i)].Channel, 1);
            EXPECT_EQ(got[size_t(i)].Data2, 0);
        }
        ++cases;
    }
    EXPECT_EQ(cases, 4);
}

TEST_F(MTCModules, OneQuarterFrameInTheBlockWhereItFallsAtEveryBlockSize) {
    for (int32_t block : {64, 128, 256, 512, 1024, 2048})
        for (float fps : {24.0f, 25.0f, 29.97f, 30.0f}) {
            SetEngineFormat(44100.0, block);
            SetRate(fps);
            Gen = MakeTimecode(880);
            const double blockMs = block * 1000.0 / 44100, quarterMs = 1000.0 / (4 * fps);
            const double start = 3600000.0 + 0.3; // inside a quarter frame
            int32_t expectPiece = -1, sent = 0;
            for (int b = 0; b < 200; ++b) {
                const double t = start + b * blockMs;
                const std::vector<TMIDI> m = GenBlock(t);
                if (b > 0) {
                    const auto q = [&](double x) { return int64_t(std::floor(x / quarterMs)); };
                    ASSERT_EQ(int64_t(m.size()), q(t) - q(t - blockMs))
                        << block << " " << fps << " block " << b;
                }
                for (const TMIDI& x : m) {
                    const int32_t piece = x.Data1 >> 4;
                    if (expectPiece >= 0) {
                        ASSERT_EQ(piece, expectPiece) << block << " " << fps;
                    }
                    expectPiece = (piece + 1) % 8;
                    ++sent;
                }
            }
            EXPECT_NEAR(sent, 199 * blockMs / quarterMs, 5) << block << " " << fps;
        }
}

TEST_F(MTCModules, GeneratorSnapsTheRateAndSendsNothingWhileTimeStands) {
    SetRate(27);
    std::vector<TMIDI> m;
    for (int b = 0; b < 60; ++b)
        for (const TMIDI& x : GenBlock(b * 64 / 48.0))
            m.push_back(x);
    EXPECT_FLOAT_EQ(MasterFrameRate(), 29.97f);
    EXPECT_FLOAT_EQ(Master->frameRate, 29.97f);
    ASSERT_GE(m.size(), 8u);
    EXPECT_EQ(m[7].Data1, 0x70 | (2 << 1));   // rate code 2
    EXPECT_TRUE(GenBlock(5000).size() <= 4u); // a jump: the current frame's quarters so far
    EXPECT_TRUE(GenBlock(5000).empty());
    EXPECT_TRUE(GenBlock(5000).empty());
    ByCaption(Gen, "on")->SetValue(0, false);
    EXPECT_TRUE(GenBlock(6000).empty());
}

TEST_F(MTCModules, DecoderReadsTheBurstOnceAtItsLastPiece) {
    TEVT off(nullptr, 1);
    off.Pvalue[0] = 250;
    Dec->CreateSettingsIfNeeded();
    Dec->SetSettingValueByName("timecode offset", &off);
    DecBlock(Pieces({0x05, 0x10, 0x2E, 0x31, 0x44, 0x51, 0x64}));
    EXPECT_EQ(Out(), 0.0f); // nothing before piece 7
    // The old burst: all eight in one block, read as it stands.
    DecBlock(Pieces({0x05, 0x10, 0x2E, 0x31, 0x44, 0x51, 0x64, 0x77}));
    const double want = TimecodeToMs(5, 30, 20, 20, 30) + 250;
    EXPECT_FLOAT_EQ(Out(), float(want));
    EXPECT_NEAR(static_cast<double>(Master->GlobTimecodePos), want, 8); // the synchro keeps it as a float
    EXPECT_FLOAT_EQ(MasterFrameRate(), 30.0f);
    // The same pieces in order over two blocks are a running stream: two frames later.
    DecBlock(Pieces({0x05, 0x10, 0x2E, 0x31, 0x44, 0x51, 0x64}));
    DecBlock(Pieces({0x77}));
    EXPECT_FLOAT_EQ(Out(), float(want + 2000.0 / 30));
    // Out of order: read as it stands.
    DecBlock(Pieces({0x10, 0x05, 0x2E, 0x31, 0x44, 0x51}));
    DecBlock(Pieces({0x64, 0x77}));
    EXPECT_FLOAT_EQ(Out(), float(want));
}

TEST_F(MTCModules, DecoderIgnoresOtherMessagesAndTimesOf1msOrLess) {
    DecBlock(Pieces({0x05, 0x10, 0x2E, 0x31, 0x44, 0x51, 0x64, 0x77}, 0x90)); // note-ons
    DecBlock(Pieces({0x85, 0x90, 0xF7}));
    EXPECT_EQ(Out(), 0.0f);
    DecBlock(Pieces({0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70})); // 00:00:00:00
    EXPECT_EQ(Out(), 0.0f);
    EXPECT_EQ(static_cast<double>(Master->GlobTimecodePos), 0.0);
    EXPECT_FLOAT_EQ(MasterFrameRate(), 24.0f);
}

TEST_F(MTCModules, SetMainTimecodeOffLeavesTheMasterAlone) {
    TEVT no(nullptr, 1);
    no.Pvalue[0] = 0;
    Dec->CreateSettingsIfNeeded();
    Dec->SetSettingValueByName("set main timecode", &no);
    DecBlock(Pieces({0x05, 0x10, 0x2E, 0x31, 0x44, 0x51, 0x64, 0x77}));
    EXPECT_FLOAT_EQ(Out(), float(TimecodeToMs(5, 30, 20, 20, 30)));
    EXPECT_EQ(static_cast<double>(Master->GlobTimecodePos), 0.0);
    EXPECT_FLOAT_EQ(MasterFrameRate(), 24.0f);
}

TEST_F(MTCModules, RunningStreamGetsItsTwoFrames) {
    SetRate(25);
    const double start = 3723000.0;
    double lastDecoded = 0;
    int decoded = 0;
    for (int b = 0; b < 300; ++b) {
        const double t = start + b * 64 / 48.0;
        const std::vector<TMIDI> m = GenBlock(t);
        DecBlock(m);
        if (Out() != lastDecoded) {
            lastDecoded = Out();
            ++decoded;
            // Piece 7 goes out 1.75 frames after the sequence's frame began:
            // the time read is that frame plus two, a quarter frame ahead.
            EXPECT_NEAR(lastDecoded - t, 10.0, 64 / 48.0 + 0.5) << b;
            EXPECT_NEAR(std::fmod(lastDecoded, 40.0), 0.0, 0.5);
        }
    }
    EXPECT_GE(decoded, 4);
}

} // namespace
} // namespace tarvo::testing
