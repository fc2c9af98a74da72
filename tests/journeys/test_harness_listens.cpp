// The journeys judge sound by what the harness hears: checked here against a
// real JACK client whose tone is known (jackd2's example client plays a sine
// table of 200 samples at 0.2 on its left output).
#include <cmath>

#include "tests/journeys/JourneyHarness.h"

namespace tarvo::journey {
namespace {

class JourneyHarness : public TJourney {};

TEST_F(JourneyHarness, HearsAJackClientsSineAtItsFrequencyAndLevel) {
    if (FindOnPath("jack_simple_client").empty()) GTEST_SKIP() << "no jack_simple_client (Debian jackd2)";
    TChild peer;
    ASSERT_TRUE(peer.Start({"jack_simple_client"}, {}, Folder() / "peer-output.txt"));
    ListenTo("jack_simple_client");
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<float> heard = Listen(1.0);
    ASSERT_FALSE(heard.empty());
    const double rate = SampleRate(), hz = rate / 200.0;
    const TSound s = Analyse(heard, rate);
    EXPECT_NEAR(s.Frequency, hz, 0.5);
    EXPECT_NEAR(s.Rms, 0.2 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(s.Peak, 0.2, 0.005);
    EXPECT_NEAR(ToneAmplitude(heard, rate, hz), 0.2, 0.005);
    EXPECT_LT(ToneAmplitude(heard, rate, hz * 2.5), 0.01) << "nothing heard where the sine has no energy";
}

// A block the engine drops under load is silence in the recording: the level
// is the one of the blocks that sound, and the frequency holds.
TEST(JourneySoundAnalysis, ADroppedBlockDecidesNeitherTheLevelNorTheFrequency) {
    const double rate = 48000, hz = 200, amplitude = 0.5;
    std::vector<float> x(static_cast<size_t>(rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate));
    std::fill(x.begin() + 20000, x.begin() + 20512, 0.0f);
    const TSound s = Analyse(x, rate);
    EXPECT_NEAR(s.Rms, amplitude / std::sqrt(2.0), 0.002);
    EXPECT_NEAR(s.Frequency, hz, 0.5);
    EXPECT_NEAR(ToneAmplitude(x, rate, hz), amplitude, 0.01);
}

} // namespace
} // namespace tarvo::journey
