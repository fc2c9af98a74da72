// Reading audio files made at test time by sox and ffmpeg: every encoding we
// convert reads equal to sox's own float output; encodings we do not convert
// are refused.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioTestSupport.h"
#include "core/base/uEndians.h"
#include "core/files/uFiles.h"

namespace tarvo::test {
namespace {

// Makes audio files with sox or ffmpeg, reads them through TuWaveFile and compares the samples
// with other readers' results for the same file. FormatCases supplies the rows and ReadEqualToSox
// runs once for each: it builds the file, opens it, then expects either a refusal or the stated
// format and equal samples. The other tests cover file extensions, AIFF rates, partial reads,
// changes to samples in memory and the byte-swapping routines.
struct TFormatCase {
    const char* name;
    const char* file;              // made in the test's folder
    std::vector<std::string> make; // the command; "@" stands for the file
    int32_t bits;                  // expected nBitsPerSample; 0: refused
    int32_t channels;
    uint16_t tag; // expected wFormatTag (WAV only; 0: not checked)
    bool isFloat = false;
    const char* holds = nullptr; // bytes the made file must hold (the case is what it says)
};

const std::string Lavfi = "sine=frequency=440:duration=0.25:sample_rate=44100";

std::vector<TFormatCase> FormatCases() {
    // sox applies options to the file name that follows them, so the format options must stand
    // before "@" and the effects after it. The first two channels get different tones, 440 and 997
    // Hz, so swapped channels would show.
    auto sox = [&](std::vector<std::string> opts, const char* seconds = "0.25") {
        std::vector<std::string> c = {"sox", "-n", "-r", "44100"};
        c.insert(c.end(), opts.begin(), opts.end());
        c.push_back("@");
        c.insert(c.end(), {"synth", seconds, "sine", "440", "sine", "997", "gain", "-1"});
        return c;
    };
    // The generated tone is mono and "-ac 2" spreads it over two channels. Encoding options go
    // before "@" because ffmpeg applies them to the next output.
    auto ff = [&](std::vector<std::string> opts) {
        std::vector<std::string> c = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", Lavfi, "-ac", "2"};
        c.insert(c.end(), opts.begin(), opts.end());
        c.push_back("@");
        return c;
    };
    // Tag 1 is integer PCM, 3 is float and 0xFFFE the extensible header, whose real encoding sits
    // in a sub-format. The 13-second rows hold 44100 * 13 * 2 floats, 4,586,400 bytes, just past
    // the 4,194,304 of 4 MiB; a quarter of a second gives only 88,200.
    return {
        {"wav16", "a.wav", sox({"-b", "16", "-c", "2"}), 16, 2, 1},
        {"wav24", "a.wav", sox({"-b", "24", "-c", "2"}), 24, 2, 0xFFFE},
        {"wav32int", "a.wav", sox({"-e", "signed-integer", "-b", "32", "-c", "1"}), 32, 1, 0},
        {"wav32float", "a.wav", sox({"-e", "floating-point", "-b", "32", "-c", "2"}), 32, 2, 3, true},
        {"extensible_s32", "a.wav", ff({"-c:a", "pcm_s32le"}), 32, 2, 0xFFFE},
        {"extensible_f32", "a.wav", ff({"-c:a", "pcm_f32le"}), 32, 2, 0xFFFE, true},
        {"extensible_6ch", "a.wav", sox({"-b", "24", "-c", "6"}), 24, 6, 0xFFFE},
        {"bwf_bext", "a.bwf", ff({"-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "description=take one", "-f", "wav"}),
         24, 2, 0, false, "bext"},
        {"rf64", "a.wav", ff({"-c:a", "pcm_s16le", "-rf64", "always"}), 16, 2, 1, false, "RF64"},
        {"aiff16", "a.aiff", sox({"-b", "16", "-c", "2"}), 16, 2, 0},
        {"aiff24", "a.aif", sox({"-b", "24", "-c", "1"}), 24, 1, 0},
        {"aifc_none", "a.aif", sox({"-t", "aifc", "-e", "signed-integer", "-b", "16", "-c", "2"}), 16, 2, 0, false, "NONE"},
        {"aifc_sowt", "a.aif", ff({"-c:a", "pcm_s16le", "-f", "aiff"}), 16, 2, 0, false, "sowt"},
        {"aifc_fl32", "a.aif", ff({"-c:a", "pcm_f32be", "-f", "aiff"}), 32, 2, 0, true, "fl32"},
        {"flac16", "a.flac", sox({"-b", "16", "-c", "2"}), 16, 2, 0},
        {"flac24", "a.flac", sox({"-b", "24", "-c", "1"}), 24, 1, 0},
        // Past 4 MiB of samples the stereo split streams its stores: straight
        // from the file and from the decoder.
        {"wav32float_long", "a.wav", sox({"-e", "floating-point", "-b", "32", "-c", "2"}, "13"), 32, 2, 3,
         true},
        {"flac16_long", "a.flac", sox({"-b", "16", "-c", "2"}, "13"), 16, 2, 0},
        // Depths we do not convert.
        {"wav8", "a.wav", sox({"-b", "8", "-c", "1"}), 0, 0, 0},
        {"wav64float", "a.wav", sox({"-e", "floating-point", "-b", "64", "-c", "1"}), 0, 0, 0},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TFormatCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.name; }

class WaveFormats : public AudioFilesTest, public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(WaveFormats, ReadEqualToSox) {
    const TFormatCase& c = GetParam();
    const std::string file = Path(c.file);
    std::vector<std::string> cmd = c.make;
    // Replaces only arguments that are exactly "@"; one inside a longer argument would stay.
    std::replace(cmd.begin(), cmd.end(), std::string("@"), file);
    ASSERT_EQ(RunProgram(cmd), 0) << c.name;
    // Proves the tool really wrote the variant the row names: without it the "rf64" row could pass
    // on an ordinary RIFF file.
    if (c.holds) {
        ASSERT_NE(ReadFileBytes(file).find(c.holds), std::string::npos) << c.name;
    }

    TuWaveFile w;
    bool ok = false;
    w.OpenForRead(file, ok);
    // Refused rows end here, since there are no samples to compare.
    if (c.bits == 0) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(w.numSamples(), 0);
        return;
    }
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(w.waveFormat.data.nBitsPerSample, c.bits);
    EXPECT_EQ(w.waveFormat.data.nChannels, c.channels);
    EXPECT_EQ(w.GetSampleRate(), 44100.0);
    if (c.tag) {
        EXPECT_EQ(w.waveFormat.data.wFormatTag, c.tag);
    }
    EXPECT_EQ(TarvoSettings.nbFilesOpened, 1);
    int64_t got = 0;
    ASSERT_TRUE(w.ReadSampleData(w.numSamples(), got));
    EXPECT_EQ(got, w.numSamples());
    // The samples stay in w after the file is closed; Interleaved reads them from there below.
    w.CloseFileR();
    EXPECT_EQ(TarvoSettings.nbFilesOpened, 0);

    // sox carries samples as 32-bit integers and its float output keeps 25
    // bits: 16- and 24-bit samples compare exactly, 32-bit ones to sox's
    // precision, and exactly to a lossless reading (sox's own integers, or
    // ffmpeg's floats).
    const std::vector<float> ours = Interleaved(w), sox = SoxFloats(file);
    ASSERT_EQ(ours.size(), sox.size()) << c.name;
    // 2^-24 is half a step of a 24-bit sample, so it forgives rounding in sox's float output and
    // nothing larger.
    const float tolerance = c.bits == 32 ? std::ldexp(1.0f, -24) : 0.0f;
    // Mismatches are counted and checked once, so a wrong decoder gives one failure and not
    // thousands.
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        differ += std::fabs(ours[i] - sox[i]) > tolerance;
    EXPECT_EQ(differ, 0u) << c.name;
    // Two silent results would agree everywhere, so the comparison above needs a real signal to
    // mean something.
    EXPECT_GT(*std::max_element(ours.begin(), ours.end()), 0.05f); // not silence
    // Plain WAV samples are decoded by our own loop: they must be the
    // decoder's floats, bit for bit, like every other kind.
    SF_INFO info{};
    if (SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info)) {
        std::vector<float> decoded(size_t(info.frames * info.channels));
        // Counts frames, not single samples, hence the multiplication by channels when the buffer
        // is cut to what was read.
        const sf_count_t n = sf_readf_float(sf, decoded.data(), info.frames);
        sf_close(sf);
        decoded.resize(size_t(n * info.channels));
        ASSERT_EQ(ours.size(), decoded.size()) << c.name;
        // memcmp is stricter than ==, for instance it tells -0.0 from 0.0.
        EXPECT_EQ(std::memcmp(ours.data(), decoded.data(), ours.size() * sizeof(float)), 0)
            << c.name << " against the decoder";
    }
    if (c.bits == 32) {
        // Float files need ffmpeg because sox's 32-bit integers can't carry every float. The tag
        // alone doesn't settle it: "extensible_f32" reports 0xFFFE, so isFloat decides there.
        const std::vector<float> exact = w.waveFormat.data.wFormatTag == 3 || c.isFloat ? FfmpegFloats(file) : SoxIntegers(file);
        ASSERT_EQ(ours.size(), exact.size()) << c.name;
        differ = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            differ += ours[i] != exact[i];
        EXPECT_EQ(differ, 0u) << c.name << " against a lossless reading";
    }
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, WaveFormats, ::testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The copies hold a valid WAV, so only the extension can be the reason for refusing them. ok
// starts true, which shows that OpenForRead clears it on failure.
TEST_F(AudioFilesTest, OtherExtensionsAreNotOpened) {
    const std::string wav = Path("a.wav");
    ASSERT_EQ(RunProgram({"sox", "-n", "-b", "16", wav, "synth", "0.1", "sine", "300"}), 0);
    for (const char* name : {"a.mp3", "a.txt"}) {
        std::filesystem::copy_file(wav, Path(name));
        TuWaveFile w;
        bool ok = true;
        w.OpenForRead(Path(name), ok);
        EXPECT_FALSE(ok) << name;
    }
    TuWaveFile w;
    bool ok = true;
    w.OpenForRead(Path("missing.wav"), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TarvoSettings.nbFilesOpened, 0);
}

// AIFF rates are the stored 80-bit value rounded half to even.
TEST_F(AudioFilesTest, AiffRateRoundsHalfToEven) {
    const std::string file = Path("r.aif");
    ASSERT_EQ(RunProgram({"sox", "-n", "-r", "22050", "-b", "16", file, "synth", "0.1", "sine", "300"}), 0);
    const std::string base = ReadFileBytes(file);
    const size_t comm = base.find("COMM");
    ASSERT_NE(comm, std::string::npos);
    // 80-bit extended: exponent 16383 + 14 (2^14 <= rate < 2^15), mantissa rate * 2^(63-14).
    auto extended = [](double rate) {
        std::string e(10, '\0');
        // Since 2^14 <= rate, the scaled value has bit 63 set, the explicit leading one this
        // format stores. Rates such as 22050.5 fit a double exactly, so nothing is rounded here.
        const uint64_t m = uint64_t(std::ldexp(rate, 63 - 14));
        // 0x400D is 16397, that is 16383 + 14, with the sign bit clear.
        e[0] = char(0x40);
        e[1] = char(0x0D);
        // Most significant byte first: i = 0 takes bits 56 to 63.
        for (int i = 0; i < 8; ++i)
            e[size_t(2 + i)] = char((m >> (8 * (7 - i))) & 0xFF);
        return e;
    };
    // The two halves rule out simpler roundings: always rounding up would turn 22050.5 into 22051,
    // and cutting off would turn 22051.5 into 22051.
    for (auto [rate, want] : {std::pair{22050.5, 22050u}, {22051.5, 22052u}, {22050.0, 22050u}}) {
        std::string b = base;
        // Skips the 8 bytes of chunk id and size, then channels (2), frame count (4) and sample
        // size (2), to reach the 10-byte rate.
        b.replace(comm + 8 + 8, 10, extended(rate));
        WriteFileBytes(file, b);
        TuWaveFile w;
        bool ok = false;
        w.OpenForRead(file, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(w.waveFormat.data.nSamplesPerSec, want) << rate;
    }
}

TEST_F(AudioFilesTest, ReadDataKeepsLongerArraysUnlessAskedAndSampleRateFallsBack) {
    const std::string file = Path("a.wav");
    ASSERT_EQ(RunProgram({"sox", "-n", "-r", "8000", "-b", "16", file, "synth", "0.5", "sine", "300"}), 0);
    TuWaveFile w;
    bool ok = false;
    w.OpenForRead(file, ok);
    ASSERT_TRUE(ok);
    TPCMDATA data;
    // Longer than the read below and filled with 7, so both the kept length and the untouched tail
    // can be seen.
    data[0].assign(10000, 7.0f);
    int64_t got = 0;
    // The position is in bytes: mono 16-bit frames take 2 bytes, so this starts at frame 100. The
    // final false keeps a longer array as it is; true, as below, cuts it to the frames asked for.
    ASSERT_TRUE(w.ReadData(w.PosDebutData + 100 * 2, 50, got, data, false));
    EXPECT_EQ(got, 50);
    EXPECT_EQ(data[0].size(), 10000u);
    EXPECT_EQ(data[0][50], 7.0f);
    const std::vector<float> sox = SoxFloats(file);
    EXPECT_EQ(data[0][0], sox[100]);
    EXPECT_EQ(data[0][49], sox[149]);
    ASSERT_TRUE(w.ReadData(w.PosDebutData, 50, got, data, true));
    EXPECT_EQ(data[0].size(), 50u);
    // Reading past the end gives what the file holds.
    ASSERT_TRUE(w.ReadData(w.PosDebutData + (w.numSamples() - 10) * 2, 50, got, data, true));
    // Starting 10 frames before the end, a request for 50 still succeeds and reports 10.
    EXPECT_EQ(got, 10);
    w.waveFormat.data.nSamplesPerSec = 0;
    // A header rate of 0 gives 48000.
    EXPECT_EQ(w.GetSampleRate(), 48000.0);
}

TEST_F(AudioFilesTest, NormalizeAndResampleInMemory) {
    TuWaveFile w;
    w.waveFormat.data.nChannels = 1;
    // With location 1 the samples are in memory. The frame count and the array length are set
    // separately and must agree.
    w.location = 1;
    w.SetNumSamples(1000);
    w.PCM[0].assign(1000, 0.0f);
    w.Normalize(); // silence: nothing changes
    EXPECT_EQ(w.PCM[0][3], 0.0f);
    w.PCM[0][3] = -0.5f;
    w.PCM[0][4] = 0.25f;
    // The gain comes from the largest absolute value, here 0.5 from a negative sample, so all
    // samples double: -0.5 becomes -1 and 0.25 becomes 0.5.
    w.Normalize();
    EXPECT_EQ(w.PCM[0][3], -1.0f);
    EXPECT_EQ(w.PCM[0][4], 0.5f);
    w.ResampleInline(2);
    EXPECT_EQ(w.numSamples(), 2000);
    EXPECT_EQ(w.PCM[0].size(), 2000u);
    // At factor 2, old sample 3 lands on position 6.
    EXPECT_EQ(w.PCM[0][6], -1.0f); // integer positions keep their samples
    w.ResampleInline(0.5f);
    EXPECT_EQ(w.numSamples(), 1000);
    w.location = 0;
    // With location 0 the call leaves the frame count alone.
    w.ResampleInline(2);
    EXPECT_EQ(w.numSamples(), 1000);
}

TEST(ByteOrder, RoutinesReverseInPlace) {
    uint8_t a24[] = {1, 2, 3, 4, 5, 6};
    // The count is in elements, not bytes: 2 covers six bytes, and each group of three is reversed
    // by itself.
    SwapArray24(a24, 2);
    EXPECT_EQ(std::vector<uint8_t>(a24, a24 + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    uint8_t d[] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapDouble(d);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    uint8_t e[10];
    for (int i = 0; i < 10; ++i)
        e[i] = uint8_t(i);
    SwapExtended(e);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(e[i], 9 - i);
    uint8_t w16[] = {1, 2};
    // A count of zero must leave the buffer untouched.
    SwapArray16(w16, 0);
    EXPECT_EQ(w16[0], 1);
    SwapWord(w16);
    EXPECT_EQ(w16[0], 2);
    uint8_t l[] = {1, 2, 3, 4};
    SwapLongWord(l);
    EXPECT_EQ(std::vector<uint8_t>(l, l + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    uint8_t a32[] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapArray32(a32, 2);
    EXPECT_EQ(std::vector<uint8_t>(a32, a32 + 8), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
}

} // namespace
} // namespace tarvo::test
