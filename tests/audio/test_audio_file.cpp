// The sample object and the wave pool: sharing and giving back, where each
// kind of file loads (memory, disk, refused), waveform points, rates, saving,
// several threads loading and freeing the same files, and MP3 files through
// the lame program (the real one, and stand-ins that record or fail).
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/files/uAudioFile.h"
#include "audio/files/uWavePool.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"

namespace tarvo::test {
namespace {

// Trace lines written since the capture was made.
class TraceLines {
  public:
    // The ring index is taken as the last line already written, so the scan steps forward before
    // it reads: the slot at FStart is skipped and the slot at the current index is included.
    TraceLines() : FStart(TraceRingIndex()) {}
    bool Contains(const std::string& part) const {
        // TraceRingIndex() is read again on each pass, so lines added by another thread during the
        // scan are searched too. The capture must span fewer than TraceRingSize lines, since a
        // full lap brings the index back to FStart and looks like no lines at all.
        for (int32_t i = FStart; i != TraceRingIndex();) {
            i = (i + 1) % TraceRingSize;
            std::string text;
            bool lb = false;
            if (ReadTraceSlot(i, text, lb) && text.find(part) != std::string::npos) return true;
        }
        return false;
    }

  private:
    int32_t FStart;
};

using TAudioFilePtr = std::unique_ptr<TuAudioFile>;
// The pointer owns the object, and its destructor gives the wave back to the pool. Tests use
// reset() or the end of a scope to release a sample at a chosen moment.
TAudioFilePtr NewAudioFile(TWaveFormMode m = twmNone) {
    return TAudioFilePtr(TuAudioFile::CreateForRead(nullptr, m));
}

// The int16_t value runs from -10000 to 9999 and is divided by a power of two, so the float is
// exact and tests may compare with ==. Frame 10 of channel 1 gives 370 + 1000 - 10000 = -8630,
// over 32768. The 1000 offset makes swapped channels show.
float Ramp(int64_t i, int32_t c) { return float(int16_t((i * 37 + c * 1000) % 20000 - 10000)) / 32768.0f; }

class AudioFileTest : public AudioFilesTest {
  protected:
    void SetUp() override {
        AudioFilesTest::SetUp();
        SetEngineFormat(44100.0, 256);
        savedBuffer = TarvoSettings.WaveBufferSize;
        // In milliseconds: at 44.1 kHz one disk block is then 88,200 frames, the size that the
        // load cases are built around.
        TarvoSettings.WaveBufferSize = 2000;
        savedOpened = TarvoSettings.nbFilesOpened;
        savedMax = ExpertPolicy.NbMaxOpenedFiles;
        // The case with too many open files sets its count to 151, just past this limit.
        ExpertPolicy.NbMaxOpenedFiles = 150;
        // Warnings are traced only where a trace panel shows them.
        savedHooks = GetTraceHooks();
        // Working on a copy keeps the other hooks as they were and leaves savedHooks intact for
        // TearDown.
        TTraceHooks h = savedHooks;
        h.TracePanelExists = [] { return true; };
        SetTraceHooks(h);
        // The pool is shared by the whole process, so a wave left by an earlier test would upset
        // the counts and the record indexes used below.
        ASSERT_EQ(WavePool().Count(), 0);
    }
    void TearDown() override {
        // The locals of a test body are destroyed before TearDown runs, so samples held by a
        // TAudioFilePtr have been released by now.
        EXPECT_EQ(WavePool().Count(), 0) << "a sample was not given back";
        // The function returns a reference to the limit, which one load case lowers. SetUp does
        // not save it, so a fixed value is put back.
        TuAudioFile::InMemoryLimitBytes() = 1'000'000'000;
        SetTraceHooks(savedHooks);
        TarvoSettings.WaveBufferSize = savedBuffer;
        TarvoSettings.nbFilesOpened = savedOpened;
        ExpertPolicy.NbMaxOpenedFiles = savedMax;
        AudioFilesTest::TearDown();
    }
    // A 16-bit WAV of the given frames, channels and rate with the ramp's values.
    std::string Wav(const std::string& name, int64_t frames, int32_t channels = 2, int32_t rate = 44100) {
        const std::string f = Path(name);
        // Multiplying by 32768 undoes the division in Ramp, so the file holds the very integers
        // the ramp was made from and a loaded sample equals Ramp(i, c) exactly.
        WriteFileBytes(f, MakeWav16(frames, channels, rate,
                                    [](int64_t i, int32_t c) { return int16_t(std::lround(Ramp(i, c) * 32768)); }));
        return f;
    }
    int32_t savedBuffer = 0, savedOpened = 0, savedMax = 0;
    TTraceHooks savedHooks;
};

// ---- the pool ----------------------------------------------------------------

TEST_F(AudioFileTest, PoolSharesOneWaveAndFreesItWithItsLastUser) {
    const std::string f = Wav("shared.wav", 1000);
    // LoadSample takes the name by reference and may rewrite it, as the MP3 tests show, so each
    // load gets a string of its own and f stays as the reference.
    std::string n1 = f, n2 = dir + "/./shared.wav"; // another spelling of the same path
    auto a = NewAudioFile(), b = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(n1, 1, false, false, false, nullptr));
    // With a single user the answer is 0, and the file sits in record 0. The answer -1 stands both
    // for a file with two users and for a name the pool does not hold.
    EXPECT_EQ(WavePool().UsedOnce(f), 0);
    ASSERT_TRUE(b->LoadSample(n2, 1, false, false, false, nullptr));
    EXPECT_EQ(a->theWave, b->theWave);
    EXPECT_EQ(WavePool().Count(), 1);
    EXPECT_EQ(WavePool().getWavePoolRec(0).LockCount, 2);
    EXPECT_EQ(WavePool().UsedOnce(f), -1);
    EXPECT_EQ(WavePool().UsedOnce(Path("unknown.wav")), -1);
    a.reset();
    EXPECT_EQ(WavePool().getWavePoolRec(0).LockCount, 1);
    // Reading length and samples after the first user has gone shows that its release lowered the
    // count without freeing the wave.
    EXPECT_EQ(b->NumSamples(), 1000);
    EXPECT_FLOAT_EQ(b->theWave->PCM[1][10], Ramp(10, 1));
    b.reset();
    EXPECT_EQ(WavePool().Count(), 0);
}

TEST_F(AudioFileTest, PoolKeysNamesThatDifferInCaseApart) {
    // The lengths differ so that a mix-up of the two entries shows in NumSamples. The file system
    // must keep the two names apart, or the second write would replace the first file.
    const std::string lower = Wav("take.wav", 1000, 1), upper = Wav("TAKE.wav", 500, 1);
    std::string l = lower, u = upper;
    auto a = NewAudioFile(), b = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(l, 1, false, false, false, nullptr));
    ASSERT_TRUE(b->LoadSample(u, 1, false, false, false, nullptr));
    EXPECT_NE(a->theWave, b->theWave);
    EXPECT_EQ(a->NumSamples(), 1000);
    EXPECT_EQ(b->NumSamples(), 500);
    EXPECT_EQ(WavePool().Count(), 2);
}

TEST_F(AudioFileTest, PoolDeleteOutsideTheListDoesNothing) {
    // A local pool leaves the shared one alone, so the count checked in TearDown is not touched.
    TuWavePool pool;
    std::vector<TuWaveFile*> w;
    for (int i = 0; i < 3; ++i) {
        w.push_back(new TuWaveFile(nullptr));
        pool.Share(Path("f" + std::to_string(i)), w.back(), false);
    }
    // The valid indexes are 0 to 2, so -1 and 3 are the nearest ones outside on either side.
    pool.Delete(-1);
    pool.Delete(3);
    EXPECT_EQ(pool.Count(), 3);
    pool.Delete(0);
    ASSERT_EQ(pool.Count(), 2);
    // Deleting record 0 moves the later ones down by one, which is why two more calls with index 0
    // empty the pool.
    EXPECT_EQ(pool.getWavePoolRec(0).Wav, w[1]);
    EXPECT_EQ(pool.getWavePoolRec(1).Wav, w[2]);
    pool.Delete(0);
    pool.Delete(0);
}

// A copy taken without the pool must not be given back as another object's wave.
TEST_F(AudioFileTest, AFreshCopyBesideAPooledOneIsGivenBackByItself) {
    const std::string f = Wav("twice.wav", 1000);
    std::string n1 = f, n2 = f;
    auto a = NewAudioFile(), b = NewAudioFile();
    ASSERT_TRUE(a->LoadSampleInMemory(n1, false, false, false, nullptr));
    // The true argument asks for a fresh copy, although the pool already holds this file for a.
    ASSERT_TRUE(b->LoadSampleInMemory(n2, false, false, true, nullptr));
    EXPECT_NE(a->theWave, b->theWave);
    // Both waves come from the same file name, so a release that searched the pool by name would
    // hit the record that a still uses.
    b.reset();
    EXPECT_FLOAT_EQ(a->theWave->PCM[0][5], Ramp(5, 0)); // still alive
}

TEST_F(AudioFileTest, ChangingASharedWaveTakesAPrivateCopy) {
    const std::string f = Wav("cow.wav", 1000);
    std::string n1 = f, n2 = f;
    auto a = NewAudioFile(), b = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(n1, 1, false, false, false, nullptr));
    ASSERT_TRUE(b->LoadSample(n2, 1, false, false, false, nullptr));
    // Factor 2 turns 1000 frames into 2000. The change must be made on a copy, because a still
    // reads the shared wave; b then leaves the pool record, whose count falls from 2 to 1.
    b->ResampleInline(2.0f);
    EXPECT_NE(a->theWave, b->theWave);
    EXPECT_EQ(b->NumSamples(), 2000);
    EXPECT_EQ(a->NumSamples(), 1000);
    EXPECT_EQ(WavePool().getWavePoolRec(0).LockCount, 1);
    // The sole user takes its wave out of the pool instead of copying it.
    TuWaveFile* w = a->theWave;
    a->MakeWavePrivate();
    EXPECT_EQ(a->theWave, w);
    EXPECT_EQ(WavePool().Count(), 0);
}

TEST_F(AudioFileTest, TwoThreadsLoadAndFreeTheSameFiles) {
    const std::vector<std::string> files = {Wav("t0.wav", 2000), Wav("t1.wav", 3000), Wav("t2.wav", 4000)};
    // The threads add up their failures here and the main thread checks the sum once both have
    // joined.
    std::atomic<int> bad{0};
    auto work = [&](int seed) {
        for (int i = 0; i < 150; ++i) {
            // Since 7 % 3 is 1, the file index moves on by one each round: seed 0 gives 0, 1, 2
            // and seed 1 gives 1, 2, 0. The threads run in any relation to each other, so loads,
            // shares and last releases of one file can overlap.
            const size_t k = size_t((i * 7 + seed) % 3);
            std::string n = files[k];
            auto a = NewAudioFile();
            // The files share the same ramp, so the length tells them apart: index 2 must have
            // 2000 + 1000 * 2 = 4000 frames.
            if (!a->LoadSample(n, 1, false, false, false, nullptr) || a->NumSamples() != int64_t(2000 + 1000 * k) ||
                a->theWave->PCM[0][100] != Ramp(100, 0))
                ++bad;
            // Depending on what the other thread holds at that moment, this either copies the wave
            // or takes it out of the pool, so both paths meet running loads.
            if (i % 5 == 0) a->MakeWavePrivate();
        }
    };
    std::thread t1(work, 0), t2(work, 1);
    t1.join();
    t2.join();
    EXPECT_EQ(bad, 0);
}

// ---- where a load puts the samples ----------------------------------------------

struct TLoadCase {
    const char* name;
    std::function<std::string(AudioFileTest&)> make; // the file to load
    // 0 asks for streaming from disk, 1 for loading into memory. The field where uses the same
    // values for the outcome, which may differ from what was asked.
    int32_t location;                                // asked
    // Runs after the file is written and before the object is created; may be null. The settings
    // changed here are restored in TearDown.
    std::function<void()> before;
    bool result;
    int32_t where; // the wave's location afterwards (-1: not checked)
    bool pooled;
    const char* trace; // a translation key or a text the trace holds; "" none
};

// The using line makes the protected Wav public, so that the lambdas in the case table, which are
// outside the class, can call it. Their cast from AudioFileTest is valid because the parameterised
// test object derives from this class.
class LoadSampleCases : public AudioFileTest, public ::testing::WithParamInterface<TLoadCase> {
  public:
    using AudioFileTest::Wav;
};

TEST_P(LoadSampleCases, GoesWhereTheFileFits) {
    const TLoadCase& c = GetParam();
    std::string f = c.make(*this);
    if (c.before) c.before();
    TraceLines traced;
    auto a = NewAudioFile();
    EXPECT_EQ(a->LoadSample(f, c.location, false, false, false, nullptr), c.result);
    if (c.where >= 0) {
        ASSERT_NE(a->theWave, nullptr);
        EXPECT_EQ(a->theWave->location, c.where);
    }
    // Checked after refused loads as well: an object that got no wave must not count as sharing
    // one.
    EXPECT_EQ(a->WaveIsShared(), c.pooled);
    if (*c.trace) {
        // The trace holds translated text, so a key is translated first; a text that is no key is
        // searched for as it stands.
        const std::string t = TranslationKeyExists(c.trace) ? Translate(c.trace) : std::string(c.trace);
        EXPECT_TRUE(traced.Contains(t)) << t;
    }
}

// The small file has 14,989 frames of 4 bytes plus a 44-byte header, 60,000 bytes, and goes to
// memory although disk was asked. Files of 100,000 frames exceed one block and can stream. The
// lowered memory limit is 100,000 frames * 2 channels * 4 bytes = 800,000 bytes, and a file of
// just that size is already streamed.
INSTANTIATE_TEST_SUITE_P(
    AudioFile, LoadSampleCases,
    ::testing::Values(
        // 60,000 bytes is less than one disk block (88,200 frames at 44.1 kHz and 2 s).
        TLoadCase{"small_file_asked_on_disk",
                  [](AudioFileTest& t) { return static_cast<LoadSampleCases&>(t).Wav("small.wav", 14989); }, 0,
                  nullptr, true, 1, true, ""},
        TLoadCase{"large_file_on_disk",
                  [](AudioFileTest& t) { return static_cast<LoadSampleCases&>(t).Wav("large.wav", 100000); }, 0,
                  nullptr, true, 0, false, ""},
        TLoadCase{"too_many_files_on_disk",
                  [](AudioFileTest& t) { return static_cast<LoadSampleCases&>(t).Wav("many.wav", 100000); }, 0,
                  [] { TarvoSettings.nbFilesOpened = 151; }, true, 1, true,
                  "too many files opened on disk, loaded in memory (many.wav)"},
        TLoadCase{"too_large_for_memory_streams",
                  [](AudioFileTest& t) { return static_cast<LoadSampleCases&>(t).Wav("huge.wav", 100000); }, 1,
                  [] { TuAudioFile::InMemoryLimitBytes() = 100000 * 2 * 4; }, true, 0, false, ""},
        TLoadCase{"eight_bit_refused",
                  [](AudioFileTest& t) {
                      const std::string f = t.Path("eight.wav");
                      // MakeWav16 writes 16-bit samples, so sox, which must be installed, makes
                      // the 8-bit file.
                      EXPECT_EQ(RunProgram({"sox", "-n", "-r", "44100", "-b", "8", "-c", "1", f, "synth", "0.1",
                                            "sine", "300"}),
                                0);
                      return f;
                  },
                  1, nullptr, false, -1, false, "error_invalid_bitspersample"},
        TLoadCase{"missing_file", [](AudioFileTest& t) { return t.Path("missing.wav"); }, 1, nullptr, false, -1,
                  false, "error_cant_read_file"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(AudioFileTest, AFileAlreadyPooledLoadsFromThePoolWhenAskedOnDisk) {
    std::string f = Wav("pooled.wav", 100000), g = f;
    auto a = NewAudioFile(), b = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(f, 1, false, false, false, nullptr));
    // Alone, a file of 100,000 frames would stream from disk when asked with 0. The pooled wave
    // takes precedence over the location asked.
    ASSERT_TRUE(b->LoadSample(g, 0, false, false, false, nullptr));
    EXPECT_EQ(b->theWave, a->theWave);
    EXPECT_EQ(WavePool().getWavePoolRec(0).LockCount, 2);
}

TEST_F(AudioFileTest, ADiskFileStreamsItsSamplesAndHasItsPeaks) {
    std::string f = Wav("stream.wav", 100000);
    auto a = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(f, 0, false, false, false, nullptr));
    a->preLoad(0);
    // The block is read in the background, and SampleIsInTampon stays negative until frame 0 is
    // there. The loop gives up after 60,000 waits of at least 1 ms, so a block that never arrives
    // fails the test instead of hanging it.
    for (int i = 0; i < 60000 && a->theWave->SampleIsInTampon(0) < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // GetPCM counts channels from 1 while Ramp counts from 0, so channel 2 is compared with
    // Ramp(500, 1).
    EXPECT_FLOAT_EQ(a->theWave->GetPCM(2, 500, 0, false), Ramp(500, 1));
    TPeakDATA peaks;
    EXPECT_TRUE(TuWaveFile::PeakFileIsValid(f, peaks));
}

// ---- waveform points ---------------------------------------------------------------

struct TWaveFormCase {
    const char* name;
    TWaveFormMode mode;
    int64_t frames;
    // Fractions of the file's length; values outside 0 to 1 are allowed and clamped.
    float minpos, maxpos;
    int32_t sizeMax;
    // A length of 1 means that no curve could be made and a single zero is stored.
    int32_t length; // points expected
};

class WaveFormCases : public AudioFileTest, public ::testing::WithParamInterface<TWaveFormCase> {};

TEST_P(WaveFormCases, AlternatingMagnitudes) {
    const TWaveFormCase& c = GetParam();
    // Frame i of channel c holds (i + 1) / frames, negative on odd frames, channel 2 at half.
    const std::string f = Path("wf.wav");
    WriteFileBytes(f, MakeWav16(c.frames, 2, 44100, [&](int64_t i, int32_t ch) {
                       // The magnitude grows with each frame, so the loudest frame of any stretch
                       // is its last one, and a point's value reveals which frames it was taken
                       // from.
                       const double v = double(i + 1) / double(c.frames) * (ch ? 0.5 : 1.0) * 32767.0;
                       return int16_t(std::lround(i % 2 ? -v : v));
                   }));
    std::string n = f;
    auto a = NewAudioFile(c.mode);
    ASSERT_TRUE(a->LoadSample(n, 1, false, false, false, nullptr));
    TEVT wf(nullptr, 0);
    a->CreateSelfWaveForm(wf, c.minpos, c.maxpos, c.sizeMax);
    ASSERT_EQ(wf.Flen, c.length);
    if (c.length == 1) {
        EXPECT_EQ(wf.GetArrayValue(0), 0.0f);
        return;
    }
    // Points of several channels are interleaved: 200 values for 100 points give 2 per point, and
    // point i of channel ch is at i * 2 + ch.
    const int32_t per = c.length / c.sizeMax;
    const float lo = std::clamp(c.minpos, 0.0f, 1.0f), hi = std::clamp(c.maxpos, 0.0f, 1.0f);
    // In the cases that get this far a point covers 80 frames: 8000 / 100 for the whole file, 4000
    // / 50 for its second half.
    const double step = double(c.frames) * (hi - lo) / c.sizeMax;
    for (int32_t i = 0; i < c.sizeMax; ++i)
        for (int32_t ch = 0; ch < per; ++ch) {
            const float v = wf.GetArrayValue(i * per + ch);
            // The sign follows the point's index, not the sample: the loudest frame, 80 * i + 19,
            // is odd and so negative in the file for all points, yet odd points must come out
            // positive.
            EXPECT_EQ(v < 0, i % 2 == 0) << i;
            // The loudest of the first quarter of the point's frames: its last one.
            const int64_t last = int64_t(double(c.frames) * lo + i * step) + std::max<int64_t>(1, int64_t(step) / 4) - 1;
            // For point 0 of the whole file the window is 80 / 4 = 20 frames, its last frame is 19
            // and the value 20 / 8000 = 0.0025. In the second half the last frame is 4019, which
            // gives 4020 / 8000 = 0.5025.
            const double want = double(last + 1) / double(c.frames) * (ch ? 0.5 : 1.0);
            // The tolerance covers the rounding to 16 bits and the 32767 to 32768 scale, each
            // about 3e-5.
            EXPECT_NEAR(std::fabs(v), want, 2e-4) << i << " " << ch;
        }
}

INSTANTIATE_TEST_SUITE_P(AudioFile, WaveFormCases,
                         ::testing::Values(TWaveFormCase{"fewer_frames_than_points", twmMono, 1000, 0, 1, 2000, 1},
                                           TWaveFormCase{"range_clamped_to_file", twmMono, 8000, -0.5f, 1.5f, 100, 100},
                                           TWaveFormCase{"second_half", twmMono, 8000, 0.5f, 1, 50, 50},
                                           TWaveFormCase{"one_curve_per_channel", twmMultichannel, 8000, 0, 1, 100, 200}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(AudioFileTest, NoWaveFormWithoutAMode) {
    std::string f = Wav("none.wav", 8000);
    auto a = NewAudioFile(twmNone);
    ASSERT_TRUE(a->LoadSample(f, 1, false, false, false, nullptr));
    TEVT wf(nullptr, 3);
    a->CreateSelfWaveForm(wf, 0, 1, 100);
    // The event keeps its three values: without a mode it is not even resized.
    EXPECT_EQ(wf.Flen, 3);
}

// ---- rates and saving ------------------------------------------------------------------

TEST_F(AudioFileTest, RatesAgainstTheEngine) {
    auto empty = NewAudioFile();
    EXPECT_EQ(empty->SampleRateFactor(), 1.0);
    EXPECT_EQ(empty->NumSamplesSampleRateCorrected(), 0);
    // With no wave loaded, the engine's rate from SetUp is reported.
    EXPECT_EQ(empty->SampleRate(), 44100.0);
    std::string f = Wav("rate.wav", 44100, 1, 44100);
    SetEngineFormat(48000.0, 256);
    auto a = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(f, 1, false, false, false, nullptr));
    EXPECT_DOUBLE_EQ(a->SampleRateFactor(), 48000.0 / 44100.0);
    // One second of 44,100 frames becomes 44,100 * 48,000 / 44,100 = 48,000 engine frames, while
    // the duration in milliseconds does not depend on the engine.
    EXPECT_EQ(a->NumSamplesSampleRateCorrected(), 48000);
    EXPECT_DOUBLE_EQ(a->RealDurationMs(), 1000.0);
}

TEST_F(AudioFileTest, ASavedSampleReadsBackWithItsRateAndSamples) {
    std::string f = Wav("at44.wav", 5000, 2, 44100);
    SetEngineFormat(48000.0, 256);
    auto a = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(f, 1, false, false, false, nullptr));
    const std::string out = Path("saved.wav");
    ASSERT_TRUE(a->SaveToFile(out, 2, false));
    EXPECT_EQ(a->FileName, out);
    const TWaveCaracteristics w = GetWaveFormat(out);
    // The engine runs at 48 kHz here, so 44,100 shows that the file's own rate is written.
    EXPECT_EQ(w.waveFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(w.waveFormat.nBitsPerSample, 32);
    EXPECT_EQ(w.waveFormat.nChannels, 2);
    EXPECT_NEAR(w.lengthsec, 5000.0 / 44100.0, 1e-6);
    TuWaveFile back;
    ASSERT_TRUE(LoadWhole(back, out));
    ASSERT_EQ(back.numSamples(), 5000);
    // The file has 32 bits per sample, so the ramp survives exactly and no tolerance is needed.
    // Every seventh frame is compared.
    for (int64_t i = 0; i < 5000; i += 7)
        for (int32_t c = 0; c < 2; ++c)
            ASSERT_EQ(back.PCM[size_t(c)][size_t(i)], Ramp(i, c)) << i;
}

TEST_F(AudioFileTest, ARecordingBufferIsSavedAtTheEngineRateOfItsCreation) {
    SetEngineFormat(48000.0, 256);
    TAudioFilePtr r(TuAudioFile::CreateForWrite(nullptr, twmNone));
    // The engine changes after the buffer was created; the saved file must still say 48,000.
    SetEngineFormat(96000.0, 256);
    TuWaveFile& w = *r->theWave;
    // The recording is set up by hand: channel count, samples, length and location must agree,
    // with 1 for samples held in memory.
    w.waveFormat.data.nChannels = 1;
    w.PCM[0].assign(480, 0.25f);
    w.SetNumSamples(480);
    w.location = 1;
    const std::string out = Path("rec.wav");
    ASSERT_TRUE(r->SaveToFile(out, 1, true));
    EXPECT_EQ(GetWaveFormat(out).waveFormat.nSamplesPerSec, 48000u);
    TuWaveFile back;
    ASSERT_TRUE(LoadWhole(back, out));
    EXPECT_EQ(back.PCM[0][100], 1.0f); // normalised
}

TEST_F(AudioFileTest, SavingNothingOrToAnUnwritablePlaceFails) {
    TraceLines traced;
    auto empty = NewAudioFile();
    EXPECT_FALSE(empty->SaveToFile(Path("none.wav"), 1, false));
    EXPECT_TRUE(traced.Contains(Translate("error_empty_file")));
    std::string f = Wav("src.wav", 100);
    auto a = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(f, 1, false, false, false, nullptr));
    EXPECT_FALSE(a->SaveToFile(Path("no/such/folder/x.wav"), 2, false));
    // A failed save must not leave a file behind either.
    EXPECT_FALSE(uFileExists(Path("no/such/folder/x.wav")));
}

TEST_F(AudioFileTest, FormatOfAMissingFileAndMailWithoutAnAddress) {
    // A file that cannot be read is reported by a channel count of zero.
    EXPECT_EQ(GetWaveFormat(Path("missing.wav")).waveFormat.nChannels, 0);
    TraceLines traced;
    auto a = NewAudioFile();
    a->SendByEMail("");
    EXPECT_TRUE(traced.Contains(Translate("error_invalid_mail_address")));
}

// ---- MP3 through lame ----------------------------------------------------------------

class Mp3Test : public AudioFileTest {
  protected:
    void SetUp() override {
        AudioFileTest::SetUp();
        // The value is copied into a string because the pointer from getenv may not outlive a
        // later setenv.
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        helpers = TarvoSettings.ApplicationPath + "/Contents/Helpers";
        std::filesystem::create_directories(helpers);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        AudioFileTest::TearDown();
    }
    // A stand-in lame in the bundle: records its arguments, then runs body.
    void FakeLame(const std::string& body) {
        const std::string p = helpers + "/lame";
        // Each run appends one line, so an empty calls.txt means that lame never ran. The exit
        // status of body becomes that of the program.
        WriteFileBytes(p, "#!/bin/sh\necho \"$@\" >> \"" + Path("calls.txt") + "\"\n" + body + "\n");
        ::chmod(p.c_str(), 0755);
    }
    std::string Calls() { return ReadFileBytes(Path("calls.txt")); }
    // A real MP3 made by the real lame.
    std::string Mp3(const std::string& name) {
        const std::string src = Wav("mp3src.wav", 22050, 2);
        const std::string f = Path(name);
        EXPECT_EQ(RunProgram({"lame", "--quiet", src, f}), 0);
        std::filesystem::remove(src);
        return f;
    }
    std::string savedPath, helpers;
};

TEST_F(Mp3Test, AnMp3BesideItsWavRunsNothing) {
    FakeLame("exit 1");
    WriteFileBytes(Path("Song.MP3"), "not decoded");
    const std::string wav = Wav("Song.wav", 1000);
    std::string n = Path("Song.MP3");
    auto a = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(n, 1, false, false, false, nullptr));
    // LoadSample puts the name of the file it really read into its argument.
    EXPECT_EQ(n, wav);
    EXPECT_EQ(Calls(), "");
}

TEST_F(Mp3Test, OnlyTheLastExtensionIsReplaced) {
    std::string n = Mp3("a.b.mp3");
    auto a = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(n, 1, false, false, false, nullptr));
    EXPECT_EQ(n, Path("a.b.wav"));
    // MP3 encoding pads the sound, so the decoded file may be longer than the 22,050 frames of the
    // source.
    EXPECT_GE(a->NumSamples(), 22050);
    EXPECT_EQ(a->NBChannels(), 2);
    EXPECT_FALSE(uFileExists(Path("a.wav")));
}

TEST_F(Mp3Test, AFailingDecoderLeavesNoWav) {
    // Writes part of its output, then fails.
    FakeLame("for last; do :; done; echo partial > \"$last\"; exit 1");
    std::string n = Mp3("bad.mp3");
    TraceLines traced;
    auto a = NewAudioFile();
    EXPECT_FALSE(a->LoadSample(n, 1, false, false, false, nullptr));
    // rfind with position 0 tests for a prefix: the first recorded call must be the decoding of
    // this MP3, with a further argument after it.
    EXPECT_EQ(Calls().rfind("--decode " + Path("bad.mp3") + " ", 0), 0u) << Calls();
    EXPECT_FALSE(uFileExists(Path("bad.wav")));
    // A partial output must not stay under a temporary name either.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".part") << e.path();
    EXPECT_TRUE(traced.Contains(Translate("error_cant_read_file")));
}

TEST_F(Mp3Test, AnMp3NewerThanItsWavIsDecodedAgain) {
    const std::string wav = Wav("new.wav", 1000);
    std::string n = Mp3("new.mp3");
    const auto t = std::filesystem::last_write_time(n);
    // Both files were written moments apart, so the WAV is dated a minute earlier to make the
    // order certain.
    std::filesystem::last_write_time(wav, t - std::chrono::seconds(60));
    auto a = NewAudioFile();
    ASSERT_TRUE(a->LoadSample(n, 1, false, false, false, nullptr));
    EXPECT_GE(a->NumSamples(), 22050); // the decoded MP3, not the old 1000 frames
}

TEST_F(Mp3Test, WithoutLameTheLoadFailsAndSaysSo) {
    // The MP3 must be made before PATH is changed, since the real lame encodes it.
    std::string n = Mp3("lone.mp3");
    ::setenv("PATH", Path("empty-path").c_str(), 1);
    TraceLines traced;
    auto a = NewAudioFile();
    EXPECT_FALSE(a->LoadSample(n, 1, false, false, false, nullptr));
    EXPECT_TRUE(traced.Contains("DecodeMP3 command tool not found"));
    EXPECT_TRUE(traced.Contains(Translate("error_cant_read_file")));
}

TEST_F(Mp3Test, AReadOnlyFolderGivesAClearError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::create_directories(Path("ro"));
    std::string n = Path("ro/x.mp3");
    // The MP3 is made in the writable test folder and copied, because the WAV decoded from it
    // belongs beside it in the folder that is about to become read-only.
    std::filesystem::copy_file(Mp3("x.mp3"), n);
    ::chmod(Path("ro").c_str(), 0555);
    TraceLines traced;
    auto a = NewAudioFile();
    EXPECT_FALSE(a->LoadSample(n, 1, false, false, false, nullptr));
    ::chmod(Path("ro").c_str(), 0755);
    EXPECT_TRUE(traced.Contains(Translate("error_folder_read_only")));
}

TEST_F(Mp3Test, ConvertToMp3ReplacesAnOldMp3) {
    std::string f = Wav("take.wav", 22050);
    WriteFileBytes(Path("take.mp3"), "old");
    auto a = NewAudioFile();
    a->ConvertToMp3(f);
    EXPECT_EQ(f, Path("take.mp3"));
    // The old file had 3 bytes, so more than 1000 shows that it was replaced. ConvertToMp3 returns
    // nothing; success is seen in f, which now names the MP3.
    EXPECT_GT(ReadFileBytes(f).size(), 1000u);
}

} // namespace
} // namespace tarvo::test
