// Waveform peak caches: sizes, values, reuse while the audio file is
// unchanged, and rebuilding when it changed or the cache cannot be trusted.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

#include "AudioTestSupport.h"
#include "core/files/uFolders.h"

namespace tarvo::test {
namespace {

// Checks the waveform peak cache from two sides: the peaks GetFilePeaks returns and the cache file
// that uFileGetPeakFileName names. Each test writes a WAV from PeakPattern, so expected peaks are
// recomputed from the formula, with channel 1 twice as loud as channel 0. The reuse test depends
// on its order: EnsureFilePeaks writes a good cache, its bytes are kept, and each edited copy must
// be refused by PeakFileIsValid before GetFilePeaks replaces it.
int16_t PeakPattern(int64_t i, int32_t c) { return int16_t(((i * 131) % 4001 - 2000) * (c + 1)); }

class WavePeaks : public AudioFilesTest {
  protected:
    // Creates the parent folders first, so a name such as "one/kick.wav" works and two files can
    // share a leaf name.
    std::string MakeFile(const std::string& name, int64_t frames, int32_t channels = 2) {
        const std::string f = Path(name);
        std::filesystem::create_directories(std::filesystem::path(f).parent_path());
        WriteFileBytes(f, MakeWav16(frames, channels, 8000, &PeakPattern));
        return f;
    }
    // Pushes the file's modification time a minute on.
    static void Touch(const std::string& f) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        // utimensat sets both times, so the access time is passed back as it was and only entry 1,
        // the modification time, moves.
        timespec t[2] = {st.st_atim, st.st_mtim};
        t[1].tv_sec += 60;
        ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), t, 0), 0);
    }
};

TEST_F(WavePeaks, SizesAndValues) {
    struct TCase {
        int64_t frames;
        int32_t peaks; // 0: no cache
        int64_t window;
    };
    // 50000 frames at 32 per peak give 1562 whole windows, 49984 frames; the last 16 frames belong
    // to no peak. 1023 frames is one too few for a cache.
    for (TCase c : {TCase{1023, 0, 0}, TCase{1024, 1024, 1}, TCase{50000, 1562, 32}}) {
        const std::string f = MakeFile("p" + std::to_string(c.frames) + ".wav", c.frames);
        TuWaveFile w;
        auto peaks = std::make_unique<TPeakDATA>();
        w.GetFilePeaks(f, *peaks, true, false);
        EXPECT_EQ(TarvoSettings.nbFilesOpened, 0);
        if (c.peaks == 0) {
            EXPECT_FALSE(peaks->header.valid);
            EXPECT_FALSE(std::filesystem::exists(uFileGetPeakFileName(f)));
            continue;
        }
        ASSERT_TRUE(peaks->header.valid) << c.frames;
        EXPECT_EQ(peaks->header.nbPeaks, c.peaks);
        EXPECT_EQ(peaks->header.nbChannels, 2);
        EXPECT_EQ(peaks->header.version, 100);
        // A 32-byte header, then one 4-byte float per peak and channel: 1562 peaks of two channels
        // make 32 + 12496 = 12528 bytes.
        EXPECT_EQ(std::filesystem::file_size(uFileGetPeakFileName(f)), 32u + uint64_t(c.peaks) * 2 * 4);
        int64_t wrong = 0;
        for (int32_t p = 0; p < c.peaks; ++p)
            for (int32_t ch = 0; ch < 2; ++ch) {
                float m = 0;
                for (int64_t i = p * c.window; i < (p + 1) * c.window; ++i)
                    m = std::max(m, std::fabs(float(PeakPattern(i, ch)) / 32768.0f));
                // A stored peak is the square of the window's largest absolute sample. Exact
                // comparison holds because samples stay within 4000 / 32768, and 4000 squared is
                // below 2^24, so the float product isn't rounded.
                wrong += peaks->pcm[size_t(ch)][size_t(p)] != m * m;
            }
        EXPECT_EQ(wrong, 0) << c.frames;
        TuWaveFile::ClearFilePeaks(*peaks);
        EXPECT_TRUE(peaks->pcm[0].empty());
        EXPECT_FALSE(peaks->header.valid);
    }
}

TEST_F(WavePeaks, ReusedUntilTheFileChangesOrTheCacheCannotBeTrusted) {
    const std::string f = MakeFile("song.wav", 20000);
    const std::string cache = uFileGetPeakFileName(f);
    TuWaveFile w;
    auto peaks = std::make_unique<TPeakDATA>();
    TuWaveFile::EnsureFilePeaks(f, false);
    ASSERT_TRUE(TuWaveFile::PeakFileIsValid(f, *peaks));
    const std::string good = ReadFileBytes(cache);

    // Without loading: valid, nothing allocated.
    bool ok = false;
    w.OpenForRead(f, ok);
    ASSERT_TRUE(ok);
    w.LoadFilePeaks(f, *peaks, false);
    EXPECT_TRUE(peaks->header.valid);
    EXPECT_TRUE(peaks->pcm[0].empty());

    // Each damage makes the cache invalid; the next GetFilePeaks writes it anew.
    struct TDamage {
        const char* name;
        void (*apply)(std::string&);
    };
    // The edits follow the header layout: version at byte 0, signature up to byte 7, valid flag at
    // 8, channels at 24, number of peaks at 28. Truncation drops just the last float.
    const TDamage damages[] = {
        {"version 99", [](std::string& b) { PutLE32(b, 0, 99); }},
        {"signature", [](std::string& b) { b[7] = 'X'; }},
        {"not valid", [](std::string& b) { b[8] = 0; }},
        {"no peaks", [](std::string& b) { PutLE32(b, 28, 0); }},
        {"more peaks than the file holds", [](std::string& b) { PutLE32(b, 28, 100000); }},
        {"truncated", [](std::string& b) { b.resize(b.size() - 4); }},
        {"channels out of range", [](std::string& b) { PutLE32(b, 24, 145); }},
    };
    for (const TDamage& d : damages) {
        std::string b = good;
        d.apply(b);
        WriteFileBytes(cache, b);
        // Has to come before GetFilePeaks, which overwrites the damaged file.
        EXPECT_FALSE(TuWaveFile::PeakFileIsValid(f, *peaks)) << d.name;
        w.GetFilePeaks(f, *peaks, true, false);
        EXPECT_TRUE(peaks->header.valid) << d.name;
        // The audio file hasn't changed, so a rebuild must give identical bytes, its stored age
        // included.
        EXPECT_TRUE(ReadFileBytes(cache) == good) << d.name;
    }

    // A new modification time of the audio file: rebuilt with the new age.
    Touch(f);
    EXPECT_FALSE(TuWaveFile::PeakFileIsValid(f, *peaks));
    w.GetFilePeaks(f, *peaks, true, false);
    EXPECT_TRUE(peaks->header.valid);
    // Bytes 16 to 23 hold the audio file's age. This step comes last because the rebuilt cache no
    // longer equals the kept bytes.
    EXPECT_NE(ReadFileBytes(cache).substr(16, 8), good.substr(16, 8));
    EXPECT_EQ(TarvoSettings.nbFilesOpened, 0);
}

TEST_F(WavePeaks, NamesKeepFilesApartAndFitTheFileSystem) {
    const std::string a = MakeFile("one/kick.wav", 2000), b = MakeFile("two/kick.wav", 2000);
    EXPECT_NE(uFileGetPeakFileName(a), uFileGetPeakFileName(b));
    EXPECT_EQ(std::filesystem::path(uFileGetPeakFileName(a)).filename().string().substr(0, 8), "kick.wav");
    // A name of 240 bytes, multi-byte characters at the cut.
    std::string longName;
    // Ends at 236 bytes, 240 with ".wav". The 11-byte suffix alone would bring that to 251, so
    // little room is left under 255 for anything that keeps names apart.
    while (longName.size() < 236)
        longName += "\xC3\xA9"; // é
    const std::string f = MakeFile(longName + ".wav", 2000);
    const std::string leaf = std::filesystem::path(uFileGetPeakFileName(f)).filename().string();
    EXPECT_LE(leaf.size(), 255u);
    EXPECT_EQ(leaf.substr(leaf.size() - 11), ".tarvo.peak");
    // A lead byte such as 0xC3 masks to 0xC0 and fails; its continuation byte 0xA9 masks to 0x80
    // and passes.
    EXPECT_NE(uint8_t(leaf[leaf.size() - 44]) & 0xC0, 0xC0); // no character cut in half
    TuWaveFile::EnsureFilePeaks(f, false);
    auto peaks = std::make_unique<TPeakDATA>();
    EXPECT_TRUE(TuWaveFile::PeakFileIsValid(f, *peaks));
}

} // namespace
} // namespace tarvo::test
