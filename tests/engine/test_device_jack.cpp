// The audio device library on a JACK server of the test's own, at the periods
// and rates users run: the engine follows the server's time whatever the
// period, a sine from a JACK client crosses the engine into another JACK
// client with the engine's gain and the stream's one period of delay, and a
// stalled server never holds up the device's close.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "sdk/TarvoSDK.h"
#include "tests/engine/device_library_support.h"

namespace tarvo::testing {
namespace {

#ifdef __SANITIZE_THREAD__
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

// A port's buffer lies in the server's shared memory, and the server hands it
// from the client that writes it to the clients that read it through its own
// process and semaphores, which the race checker cannot see. The test's two
// clients share this process with the engine's, so the checker would take the
// server's order for a race between them: the test's own copies in and out of
// port buffers are left out of its view (the engine's side stays checked).
struct TServerOrderedCopy {
#ifdef __SANITIZE_THREAD__
    TServerOrderedCopy() {
        __tsan_ignore_thread_begin();
    }
    ~TServerOrderedCopy() {
        __tsan_ignore_thread_end();
    }
#else
    TServerOrderedCopy() {}
#endif
};

constexpr float Gain = 0.5f;
constexpr double ToneHz = 441.0;

// Two JACK clients of the test: a source playing a sine into the device's
// first input and a sink recording its first output. Every sample is placed
// by the server's frame time, so the delay through the engine is exact.
class TJackPeers {
  public:
    explicit TJackPeers(const std::string& server) {
        const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
        FSource = jack_client_open("tarvo-test-source", options, nullptr, server.c_str());
        FSink = jack_client_open("tarvo-test-sink", options, nullptr, server.c_str());
        if (!FSource || !FSink) return;
        FRate = jack_get_sample_rate(FSource);
        FOut = jack_port_register(FSource, "sine", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        FIn = jack_port_register(FSink, "rec", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        Recorded.assign(size_t(FRate) * 3, 0.0f);
        jack_set_process_callback(FSource, &TJackPeers::Play, this);
        jack_set_process_callback(FSink, &TJackPeers::Record, this);
        Ok = FOut && FIn && jack_activate(FSource) == 0 && jack_activate(FSink) == 0;
    }
    ~TJackPeers() {
        for (jack_client_t* c : {FSource, FSink})
            if (c) {
                jack_deactivate(c);
                jack_client_close(c);
            }
    }
    // Source -> sink directly, or source -> the engine's first input and its
    // first output -> sink.
    bool Connect(bool direct) {
        const char** ins = jack_get_ports(FSource, "Tarvo.*:inport 0", nullptr, JackPortIsInput);
        const char** outs = jack_get_ports(FSource, "Tarvo.*:outport 0", nullptr, JackPortIsOutput);
        const std::string sine = jack_port_name(FOut), rec = jack_port_name(FIn);
        bool ok = ins && outs;
        if (ok) {
            jack_disconnect(FSource, sine.c_str(), rec.c_str());
            jack_disconnect(FSource, sine.c_str(), ins[0]);
            jack_disconnect(FSink, outs[0], rec.c_str());
            ok = direct ? jack_connect(FSource, sine.c_str(), rec.c_str()) == 0
                        : jack_connect(FSource, sine.c_str(), ins[0]) == 0 &&
                              jack_connect(FSink, outs[0], rec.c_str()) == 0;
        }
        jack_free(ins);
        jack_free(outs);
        return ok;
    }
    // One recording of n frames (after a few cycles for the connections to
    // settle): the delay at which the recording is the signal times gain in
    // at least 90 % of the server's cycles (-1 when none is; a machine busy
    // with other work may spoil a few cycles), the share of cycles that match
    // there, the engine blocks run and the server frames passed meanwhile.
    struct TTake {
        size_t Frames = 0;
        int64_t Delay = -1;
        double Matched = 0;
        uint64_t Blocks = 0;
        int64_t ServerFrames = 0;
    };
    TTake Take(size_t n, float gain, int32_t period) {
        TTake take;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        StartFrame = -1;
        Frames = 0;
        Want = std::min(n, Recorded.size() - 4096);
        const uint64_t start = CycleStart;
        Recording = true;
        // A machine busy with other work slows the server's cycles down.
        const bool done = WaitUntil([&] { return Frames >= Want; }, std::chrono::seconds(30));
        Recording = false;
        const uint64_t end = CycleStart;
        take.Blocks = uint32_t(uint32_t(end) - uint32_t(start));
        take.ServerFrames = uint32_t(uint32_t(end >> 32) - uint32_t(start >> 32));
        if (!done) return take;
        take.Frames = Frames;
        const int64_t t0 = StartFrame;
        auto matched = [&](int64_t delay) {
            size_t cycles = 0, good = 0;
            for (size_t c = take.Frames / 2 / size_t(period); (c + 1) * size_t(period) <= take.Frames; ++c) {
                ++cycles;
                bool ok = true;
                for (size_t k = c * size_t(period); ok && k < (c + 1) * size_t(period); ++k)
                    ok = std::abs(Recorded[k] - gain * Sine(t0 + int64_t(k) - delay)) < 1e-3f;
                good += ok;
            }
            return cycles ? double(good) / double(cycles) : 0.0;
        };
        for (int64_t d = 0; d < 4200 && take.Delay < 0; ++d)
            if (const double m = matched(d); m >= 0.9) {
                take.Delay = d;
                take.Matched = m;
            }
        return take;
    }
    float Sine(int64_t frame) const {
        uint32_t h = uint32_t(frame) * 2654435761u;
        h ^= h >> 15;
        const float noise = float(h & 0xFFFF) / 65536.0f - 0.5f;
        return 0.4f * float(std::sin(2.0 * M_PI * ToneHz * double(frame) / FRate)) + 0.1f * noise;
    }
    // The frame time of recorded sample 0 and how many were recorded.
    std::atomic<int64_t> StartFrame{-1};
    std::atomic<size_t> Frames{0};
    std::atomic<bool> Recording{false};
    std::atomic<size_t> Want{0};
    // The server's frame time (high half) and the engine's block count (low
    // half) at the start of the last cycle, both modulo 2^32.
    std::atomic<uint64_t> CycleStart{0};
    std::vector<float> Recorded;
    bool Ok = false;

  private:
    static int Play(jack_nframes_t n, void* arg) {
        auto* self = static_cast<TJackPeers*>(arg);
        auto* buf = static_cast<float*>(jack_port_get_buffer(self->FOut, n));
        const int64_t t = jack_last_frame_time(self->FSource);
        {
            const TServerOrderedCopy copy;
            for (jack_nframes_t k = 0; k < n; ++k)
                buf[k] = self->Sine(t + k);
        }
        // At the start of the cycle, before the engine's share of it (the
        // server runs the source first and waits for every client).
        self->CycleStart = uint64_t(uint32_t(t)) << 32 | uint32_t(TarvoSettings.EngineCount);
        return 0;
    }
    static int Record(jack_nframes_t n, void* arg) {
        auto* self = static_cast<TJackPeers*>(arg);
        if (!self->Recording) return 0;
        const auto* buf = static_cast<const float*>(jack_port_get_buffer(self->FIn, n));
        const int64_t t = jack_last_frame_time(self->FSink);
        if (self->StartFrame < 0) self->StartFrame = t;
        const size_t at = size_t(t - self->StartFrame);
        if (at >= self->Want || at + n > self->Recorded.size()) return 0;
        {
            const TServerOrderedCopy copy;
            std::copy(buf, buf + n, self->Recorded.begin() + std::ptrdiff_t(at));
        }
        self->Frames = at + n;
        return 0;
    }
    jack_client_t *FSource = nullptr, *FSink = nullptr;
    jack_port_t *FOut = nullptr, *FIn = nullptr;
    double FRate = 48000;
};

struct TJackCase {
    int Rate, Period;
};

class DeviceOnJack : public DeviceLibraryTest, public ::testing::WithParamInterface<TJackCase> {
  protected:
    // Loads the devices until the audio device has claimed the slot (the
    // server may still be coming up) and starts it; false when it did not.
    bool StartAudioDevice(TTestEngineStep& step) {
        // A busy machine may keep the server from answering the first probes in time.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto claimed = [&] {
            return Panel->AudioDevice && Panel->AudioDevice->ShortFname() == "DeviceAudio";
        };
        Panel->FindDevices();
        while (!claimed() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Panel->FindDevices();
        }
        if (!claimed()) return false;
        SetEngineBlockStep(&step);
        Panel->LoadAudioDeviceOnly();
        Pump(1); // opens the stream; the server's rate and period come back as notices
        if (!RunBlocks(1)) return false;
        Pump();
        return true;
    }
};

// The engine runs the blocks the server's time owes, at the server's rate,
// whether the period is the block (the direct path) or several blocks (the
// FIFO path); and what a JACK client plays reaches another one through the
// engine's gain, delayed by the stream's period only.
TEST_P(DeviceOnJack, TheEngineFollowsTheServerAndItsAudioCrossesItWithTheGain) {
    const TJackCase c = GetParam();
    JackSession jack(c.Rate, c.Period, false);
    if (!jack.up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    // The step scales input 1 onto output 1.
    auto step = std::make_unique<TTestEngineStep>(2, 2);
    step->OnProcess = [s = step.get()] {
        for (int32_t k = 0; k < s->Out[0].Flen; ++k)
            s->Out[0].Pvalue[k] = Gain * (s->In[0].Flen > k ? s->In[0].Pvalue[k] : 0.0f);
    };
    Step = std::move(step);
    ASSERT_TRUE(StartAudioDevice(*Step)) << ::testing::PrintToString(Errors());
    EXPECT_EQ(TarvoSettings.SampleRate, double(c.Rate)) << "the engine follows the server's rate";
    const int32_t B = TarvoSettings.BLOC;
    EXPECT_EQ(B, c.Period <= 512 ? c.Period : 128) << "a period the engine can take becomes its block";

    TJackPeers peers(jack.name);
    ASSERT_TRUE(peers.Ok);
    // The delay of the server itself from one client to the next, the
    // reference for the engine's.
    ASSERT_TRUE(peers.Connect(true));
    const TJackPeers::TTake direct = peers.Take(size_t(c.Rate) / 4, 1.0f, c.Period);
    ASSERT_TRUE(peers.Connect(false));
    const TJackPeers::TTake through = peers.Take(size_t(c.Rate) / 2, Gain, c.Period);
    ASSERT_GT(through.Frames, 0u);

    // Rate: for every frame of the server's clock, the engine ran its share of blocks.
    const double engineFrames = double(through.Blocks) * B;
    EXPECT_NEAR(engineFrames / double(through.ServerFrames), 1.0, 0.01)
        << through.Blocks << " blocks of " << B << " in " << through.ServerFrames << " server frames";

    // Signal: the recorded output is the played signal times the gain, one
    // server period later than through a direct connection: the stream hands
    // each callback the input of the server's previous cycle, and the engine,
    // on either path, adds nothing to it.
    ASSERT_GE(direct.Delay, 0) << "no delay fits the direct connection";
    EXPECT_EQ(through.Delay, direct.Delay + c.Period) << "direct: " << direct.Delay;
    EXPECT_GE(through.Matched, 0.9);
    Panel->DestroyDevices();
}

INSTANTIATE_TEST_SUITE_P(PeriodsAndRates, DeviceOnJack,
                         ::testing::Values(TJackCase{44100, 64}, TJackCase{48000, 64}, TJackCase{44100, 128},
                                           TJackCase{48000, 128}, TJackCase{44100, 256},
                                           TJackCase{48000, 256}, TJackCase{44100, 1024},
                                           TJackCase{48000, 1024}, TJackCase{44100, 2048},
                                           TJackCase{48000, 2048}),
                         [](const auto& info) {
                             return std::to_string(info.param.Rate) + "Hz" +
                                    std::to_string(info.param.Period);
                         });

// The bundle's audio device running on the session's server.
class StalledJackTest : public DeviceLibraryTest {
  protected:
    void SetUp() override {
        DeviceLibraryTest::SetUp();
        // Calls left behind on a stalled server may still be writing to it
        // when the session ends it: that must not end the test program.
        savedPipe = std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        DeviceLibraryTest::TearDown();
        std::signal(SIGPIPE, savedPipe);
    }
    // After a stall: the calls left behind return once the server answers again.
    static void Settle() { std::this_thread::sleep_for(std::chrono::seconds(2)); }
    void (*savedPipe)(int) = SIG_DFL;
    // False (with the reason in Skip) when the server or the stream does not run.
    bool StartOnJack(JackSession& jack) {
        if (!jack.up) {
            Skip = "jackd (Debian jackd2) could not start a dummy server here";
            return false;
        }
        UseStep(2, 2);
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::seconds(30); // a busy machine answers late
        Panel->FindDevices();
        while (!(Panel->AudioDevice && Panel->AudioDevice->ShortFname() == "DeviceAudio") &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Panel->FindDevices();
        }
        if (!(Panel->AudioDevice && Panel->AudioDevice->ShortFname() == "DeviceAudio")) return false;
        Panel->LoadAudioDeviceOnly();
        Pump(1);
        return RunBlocks(10);
    }
    std::string Skip;
};

// A server that stops answering for three seconds (SIGSTOP, as a machine
// under load may make it) drops the client; closing the device then returns
// within its time limit and says that it left the stream behind.
TEST_F(StalledJackTest, AStalledServerNeverHoldsUpTheDevicesClose) {
    JackSession jack(48000, 256, false);
    const bool running = StartOnJack(jack);
    if (!Skip.empty()) GTEST_SKIP() << Skip;
    ASSERT_TRUE(running);
    jack.Pause(true);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    jack.Pause(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    Panel->DestroyDevices();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 2000.0) << "the close waits at most its time limit";
}

// A reopen (a changed setting) while the server does not answer: the old
// stream is left behind within its limit, the new one is given up within the
// opening's limit with a clear error, and the caller (the main thread) goes on.
TEST_F(StalledJackTest, AStalledServerNeverHoldsUpAReopen) {
    JackSession jack(48000, 256, false);
    const bool running = StartOnJack(jack);
    if (!Skip.empty()) GTEST_SKIP() << Skip;
    ASSERT_TRUE(running);
    jack.Pause(true);
    const auto start = std::chrono::steady_clock::now();
    Panel->AudioDevice->PostToModule(TSDK_MSG_VALUE_CHANGE, 3 /* buffer size */, 0);
    Pump(1);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    jack.Pause(false);
    Settle();
    EXPECT_LT(ms, 20000.0) << "closing and opening each wait at most their time limits";
    EXPECT_TRUE(Traced("audio device: cannot open the stream"));
    Panel->DestroyDevices();
}

// "rescan devices" while the server does not answer: the MIDI device lists
// the ports within its limit and says that the rescan failed.
TEST_F(StalledJackTest, AStalledServerNeverHoldsUpAMIDIRescan) {
    JackSession jack(48000, 256, false);
    const bool running = StartOnJack(jack);
    if (!Skip.empty()) GTEST_SKIP() << Skip;
    ASSERT_TRUE(running);
    TuDeviceModule* midi = Panel->MIDIDevice;
    ASSERT_NE(midi, nullptr);
    ASSERT_EQ(ControlIndex(*midi, "rescan devices"), 1);
    jack.Pause(true);
    const auto start = std::chrono::steady_clock::now();
    midi->SetControl(1, 1.0f);
    Pump(1);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    jack.Pause(false);
    Settle();
    EXPECT_LT(ms, 6000.0) << "the listing waits at most its time limit";
    // Without an ALSA sequencer the MIDI device runs on the JACK server.
    if (!std::filesystem::exists("/dev/snd/seq")) {
        EXPECT_TRUE(Traced("MIDI device: rescan failed"));
    }
    Panel->DestroyDevices();
}

} // namespace
} // namespace tarvo::testing
