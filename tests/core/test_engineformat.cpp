/*
 * Checks that the sample rate, the block size and the values derived from them are published as
 * one consistent set, even while another thread reads them. SetEngineFormat also updates the
 * settings and rebuilds the fade curves before it calls the listeners. The format is global, so
 * the fixture puts 44100 Hz and 128 samples back after a test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/model/uSetEngineFormat.h"

using namespace tarvo;

namespace {

class EngineFormat : public ::testing::Test {
  protected:
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        FinalizeMix();
    }
};

TEST_F(EngineFormat, ReadersNeverSeeOldAndNewValuesMixed) {
    struct TCase {
        double rate;
        int32_t bloc;
    };
    // Both values differ between the cases, so a mixed read such as 44100 with 512 matches
    // neither.
    const TCase cases[2] = {{44100.0, 64}, {96000.0, 512}};
    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0}, mixed{0};
    SetEngineFormat(cases[0].rate, cases[0].bloc);
    std::thread reader([&] {
        while (!done.load()) {
            const TEngineFormat f = GetEngineFormat();
            const bool known = (f.SampleRate == cases[0].rate && f.BLOC == cases[0].bloc) ||
                               (f.SampleRate == cases[1].rate && f.BLOC == cases[1].bloc);
            // Exact comparison works because the same formula is applied to the same values: 512
            // samples at 96000 Hz give 512 * 1000 / 96000, about 5.33 ms.
            const bool derived = f.BLOCF == static_cast<float>(f.BLOC) &&
                                 f.TickCountIncrement == f.BLOCF * 1000.0 / f.SampleRate &&
                                 f.TickCountIncrementx2 == f.TickCountIncrement * 2.0;
            if (!known || !derived) ++mixed;
            ++reads;
        }
    });
    // Writing goes on past 2000 rounds until 20000 reads are done, so a reader that starts late
    // still overlaps with the writes.
    for (int i = 0; i < 2000 || reads.load() < 20000; ++i)
        SetEngineFormat(cases[i % 2].rate, cases[i % 2].bloc);
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0) << "of " << reads.load() << " reads";
}

TEST_F(EngineFormat, TheSettingsNameThePublishedValuesAndListenersSeeRebuiltCurves) {
    std::vector<int32_t> heard;
    int32_t curveLen = -1;
    const int32_t h = AddEngineFormatListener([&](const TEngineFormat& f) {
        heard.push_back(f.BLOC);
        curveLen = EVTFadeIn.Flen; // the curves are rebuilt before listeners run
    });
    SetEngineFormat(48000.0, 256);
    EXPECT_EQ(TarvoSettings.BLOC, 256);
    EXPECT_EQ(TarvoSettings.BLOCF, 256.0f);
    EXPECT_EQ(TarvoSettings.SampleRate, 48000.0);
    EXPECT_DOUBLE_EQ(TarvoSettings.TickCountIncrement, 256.0 * 1000.0 / 48000.0);
    EXPECT_DOUBLE_EQ(TarvoSettings.TickCountIncrementx2, 2 * 256.0 * 1000.0 / 48000.0);
    EXPECT_EQ(EVTBlockSize(), 256);
    EXPECT_EQ(curveLen, 256);
    RemoveEngineFormatListener(h);
    SetEngineFormat(44100.0, 32);
    EXPECT_EQ(heard, (std::vector<int32_t>{256}));
}

} // namespace
