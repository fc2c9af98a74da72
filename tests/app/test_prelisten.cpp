// Pre-listening in the main window: the blocks a file gives the pre-listen
// output (its length in blocks, mono on both sides, the gain, no output in
// kiosk mode), what is ignored, and a large file started on a running engine
// without holding the engine back while it opens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "tests/modules/FileListTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uInfoMessagePanel.h"
#include "app/mainform/uPreListen.h"
#include "audio/files/uWavePool.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uPolicies.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uNoAudioClock.h"
#include "tests/audio/AudioTestSupport.h"

namespace tarvo {
namespace {

// The pre-listen output: every block pair it is given.
struct TPrelistenProbe : TuDevicesPanelIntf {
    void AddAudioToDefaultOut(const TEVT& L, const TEVT& R) override {
        std::lock_guard g(Guard);
        Left.emplace_back(L.Pvalue, L.Pvalue + L.Flen);
        Right.emplace_back(R.Pvalue, R.Pvalue + R.Flen);
    }
    std::mutex Guard;
    std::vector<std::vector<float>> Left, Right;
};
TPrelistenProbe* gProbe = nullptr;

class PreListen : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        // The devices panel hears what the pre-listening sends out.
        form = test::BuildTestProgram([](TMainFormPanelFactories& f) {
            f.DevicesPanel = [](TMainForm&) {
                auto p = std::make_unique<TPrelistenProbe>();
                gProbe = p.get();
                return p;
            };
        });
        SetEngineFormat(44100.0, 64);
        savedGain = TarvoSettings.PrelistenGain;
        TarvoSettings.PrelistenGain = 0;
        player = dynamic_cast<TuPreListen*>(form->WavePool.get());
        savedNoAudio = KioskPolicy.ModeNoAudio;
    }
    void TearDown() override {
        TarvoSettings.PrelistenGain = savedGain;
        KioskPolicy.ModeNoDevice = 0;
        KioskPolicy.ModeNoAudio = savedNoAudio;
        form.reset();
        gProbe = nullptr;
        test::EndMainFormTest(folder);
    }
    void StopClock() { form->ModeNoAudioThreader.reset(); }
    // One engine block of pre-listening, as the engine runs it.
    void Block() {
        TLockedScope lock(Lockers.MainAudioLock);
        player->doPrelisten();
    }
    // A 16-bit file whose frame i holds (i % 1000 + 1) / 2^15 on channel 1
    // and the negative on channel 2.
    std::string File(const std::string& name, int64_t frames, int32_t channels) {
        const std::string f = folder.Root + "/" + name;
        test::WriteFileBytes(f, test::MakeWav16(frames, channels, 44100, [](int64_t i, int32_t c) {
                                 const int16_t v = int16_t(i % 1000 + 1);
                                 return int16_t(c ? -v : v);
                             }));
        return f;
    }
    static float At(int64_t i) { return float(i % 1000 + 1) / 32768.0f; }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuPreListen* player = nullptr;
    float savedGain = 0;
    int32_t savedNoAudio = 0;
};

TEST_F(PreListen, TheMainWindowPlaysAFileToThePrelistenOutput) {
    ASSERT_NE(player, nullptr) << "the main window's wave pool is the pre-listen player";
    ASSERT_NE(gProbe, nullptr);
    StopClock();
    const int32_t B = TarvoSettings.BLOC;
    struct Case {
        const char* name;
        int32_t channels;
        float gainDb;
        bool noDevice;
    } cases[] = {{"stereo_0dB", 2, 0, false},
                 {"mono_both_sides", 1, 0, false},
                 {"minus_80dB", 2, -80, false},
                 {"no_device", 2, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = File(std::string(c.name) + ".wav", 10 * int64_t(B), c.channels);
        TarvoSettings.PrelistenGain = c.gainDb;
        KioskPolicy.ModeNoDevice = c.noDevice ? LongBoolTrue : 0;
        gProbe->Left.clear();
        gProbe->Right.clear();
        player->StartPreListen(nullptr, f, int32_t(idInfoPrelisten));
        ASSERT_TRUE(player->IsOn());
        int blocks = 0;
        while (player->IsOn() && blocks < 20) {
            Block();
            ++blocks;
        }
        EXPECT_EQ(blocks, 10) << "nine whole blocks, then the last one ends the file";
        if (c.noDevice) {
            EXPECT_TRUE(gProbe->Left.empty()) << "nothing is heard";
            continue;
        }
        ASSERT_EQ(gProbe->Left.size(), 10u);
        const float gain = std::pow(10.0f, c.gainDb / 20.0f);
        for (int64_t k = 0; k < 10; ++k)
            for (int32_t j = 0; j < B; j += 7) {
                const int64_t i = k * B + j;
                const float want = At(i) * gain;
                ASSERT_NEAR(gProbe->Left[size_t(k)][size_t(j)], want, 1e-7) << i;
                ASSERT_NEAR(gProbe->Right[size_t(k)][size_t(j)], c.channels == 1 ? want : -want, 1e-7) << i;
            }
    }
}

TEST_F(PreListen, OtherNamesAreIgnoredAndStoppingIdleDoesNothing) {
    ASSERT_NE(player, nullptr);
    StopClock();
    player->StopPrelisten(); // nothing plays
    const std::string f = File("long.wav", 100000, 2);
    player->StartPreListen(nullptr, f, 0);
    Block();
    player->StartPreListen(nullptr, folder.Root + "/notes.txt", 0);
    EXPECT_TRUE(player->IsOn());
    EXPECT_EQ(player->PlayingFile(), f);
    EXPECT_EQ(player->ReadPos(), TarvoSettings.BLOC);
    player->StopPrelisten();
    EXPECT_FALSE(player->IsOn());
    EXPECT_EQ(WavePool().Count(), 0) << "the stopped player gave its sample back";
    // A file that cannot be read plays one silent block and stops.
    player->StartPreListen(nullptr, folder.Root + "/missing.wav", 0);
    Block();
    EXPECT_FALSE(player->IsOn());
}

TEST_F(PreListen, AListBoxDoubleClickReachesTheMainWindowsPlayer) {
    ASSERT_NE(player, nullptr);
    StopClock();
    ASSERT_TRUE(VisualServices().PreListen);
    const std::string f = File("listed.wav", 100000, 2);
    KioskPolicy.ModeNoAudio = LongBoolTrue;
    VisualServices().PreListen(nullptr, f);
    EXPECT_FALSE(player->IsOn()) << "without audio nothing pre-listens";
    KioskPolicy.ModeNoAudio = 0;
    VisualServices().PreListen(nullptr, f);
    EXPECT_TRUE(player->IsOn());
    EXPECT_EQ(player->PlayingFile(), f);
    player->StopPrelisten();
}

// The file opens and its peak cache is made before the engine lock is taken:
// the engine keeps running blocks meanwhile.
TEST_F(PreListen, ALargeFileStartsOnARunningEngineWithoutHoldingItBack) {
    ASSERT_NE(player, nullptr);
    const std::string f = folder.Root + "/large.wav";
    // A long take: 200 s of a 300 Hz sine in stereo, written here (a
    // synthesiser program takes minutes beside a loaded machine's work). Its
    // open reads it whole into memory and makes its peak cache, tens of engine
    // blocks at least; a larger file only costs the machine: each copy of the
    // suite beside this one writes it, and holds it as floats.
    constexpr int32_t rate = 48000;
    tarvo::testing::WriteWavChannels(f, 200 * rate, rate, 2, [](int32_t i, int32_t) {
        return int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 300.0 * (i % rate) / rate)));
    });
    if (HasFatalFailure()) return;
    ASSERT_GT(std::filesystem::file_size(f), 38'000'000u);
    StopClock();
    std::atomic<bool> run{true};
    std::atomic<int64_t> blocks{0}, worstWaitUs{0};
    std::thread engine([&] {
        while (run) {
            const auto t0 = std::chrono::steady_clock::now();
            {
                TLockedScope lock(Lockers.MainAudioLock);
                const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - t0)
                                        .count();
                if (waited > worstWaitUs) worstWaitUs = waited;
                player->doPrelisten();
            }
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const int64_t before = blocks;
    const auto t0 = std::chrono::steady_clock::now();
    player->StartPreListen(nullptr, f, 0);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    const int64_t during = blocks - before;
    run = false;
    engine.join();
    EXPECT_TRUE(player->IsOn());
    EXPECT_GT(during, 10) << "the engine ran while the file opened (" << ms << " ms)";
    std::printf("[ figures ] start took %lld ms, %lld blocks ran meanwhile, longest engine wait %lld us\n",
                (long long)ms, (long long)during, (long long)worstWaitUs.load());
    player->StopPrelisten();
}

} // namespace
} // namespace tarvo
