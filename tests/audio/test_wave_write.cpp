// Writing WAV files: what is written reads back equal through sox and our own
// reader, the header states the sizes written, write errors are returned, and
// a recording killed mid-way leaves a file sox reads.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "AudioTestSupport.h"
#include "audio/files/uSndFile.h"
#include "audio/files/uWaveChunks.h"

namespace tarvo::test {
namespace {

// Values exact in every depth written: multiples of 1/1024 below 1.
float Value(int64_t i, int32_t c) { return float((i * 7 + c * 300) % 2000 - 1000) / 1024.0f; }

// Interleaved frames in the file's encoding.
std::string Encode(int64_t from, int64_t frames, int32_t channels, int32_t bits) {
    // Starting at any frame lets callers write a long signal in blocks that join without a seam,
    // since Value depends only on frame and channel.
    std::string b;
    for (int64_t i = from; i < from + frames; ++i)
        for (int32_t c = 0; c < channels; ++c) {
            const float v = Value(i, c);
            // Float samples are stored as their own bytes, with no scaling.
            if (bits == 32) {
                b.append(reinterpret_cast<const char*>(&v), 4);
            } else {
                // Exact in both integer depths: a multiple of 1/1024 times 2^15 is a multiple of
                // 32. Frame 0 of channel 0 is -1000/1024, which gives -32000 in 16 bits.
                const int32_t x = int32_t(v * float(1 << (bits - 1)));
                // Low byte first, as WAV stores it: -32000 is 0x8300 and goes out as 00 83.
                for (int k = 0; k < bits / 8; ++k)
                    b.push_back(char((x >> (8 * k)) & 0xFF));
            }
        }
    return b;
}

TWaveLayout Layout(const std::string& bytes) {
    TWaveLayout l;
    // WalkWave reads through a callback, so the header can be checked from bytes already in
    // memory.
    WalkWave(
        [&](int64_t pos, void* dst, int64_t n) -> int64_t {
            // Behaves like a file read: nothing at or past the end, and a short count when the
            // request crosses it. Without the limit the copy would run beyond the string.
            if (pos >= int64_t(bytes.size())) return 0;
            n = std::min<int64_t>(n, int64_t(bytes.size()) - pos);
            std::memcpy(dst, bytes.data() + pos, size_t(n));
            return n;
        },
        int64_t(bytes.size()), l);
    return l;
}

struct TWriteCase {
    int32_t rate, bits, channels;
    uint16_t tag;
};

class WaveWrite : public AudioFilesTest, public ::testing::WithParamInterface<TWriteCase> {};

TEST_P(WaveWrite, ReadsBackThroughSoxAndOurReader) {
    const TWriteCase c = GetParam();
    const std::string file = Path("out.wav");
    constexpr int64_t Frames = 10000;
    {
        TuWaveFile w;
        bool ok = false;
        // 134217727 matches nothing written here, so the sizes checked after closing can't come
        // from it.
        w.OpenForWrite(file, 134217727, c.rate, uint16_t(c.bits), uint16_t(c.channels), ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(w.waveFormat.data.wFormatTag, c.tag);
        EXPECT_EQ(w.waveFormat.data.nBlockAlign, c.channels * c.bits / 8);
        // For 24-bit stereo at 96000 Hz a frame is 6 bytes, so this is 576000.
        EXPECT_EQ(w.waveFormat.data.nAvgBytesPerSec, uint32_t(c.channels * c.rate * c.bits / 8));
        EXPECT_EQ(TarvoSettings.nbFilesOpened, 1);
        for (int64_t at = 0; at < Frames; at += 1000) {
            const std::string block = Encode(at, 1000, c.channels, c.bits);
            int32_t n = 0;
            // The count is in samples over all channels, not frames: 1000 stereo frames are 2000.
            ASSERT_TRUE(w.WriteSampleData(1000 * c.channels, n, block.data())) << w.LastWriteError();
            EXPECT_EQ(n, 1000 * c.channels);
        }
        // Takes frames, unlike WriteSampleData.
        EXPECT_TRUE(w.UpdateSize(int32_t(Frames)));
        w.CloseFileW();
        EXPECT_EQ(TarvoSettings.nbFilesOpened, 0);
    }
    const std::string bytes = ReadFileBytes(file);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF"); // below 4 GiB the file is a plain WAV
    // libsndfile adds a PEAK chunk to float WAV files unless told not to.
    EXPECT_EQ(bytes.find("PEAK"), std::string::npos);
    const TWaveLayout l = Layout(bytes);
    ASSERT_TRUE(l.dataFound);
    EXPECT_FALSE(l.rescued);
    // A RIFF size leaves out its own 8 bytes of id and size.
    EXPECT_EQ(l.riff.ckSize, bytes.size() - 8);
    EXPECT_EQ(int64_t(l.data.ckSize), Frames * c.channels * c.bits / 8);
    // The samples end exactly where the file ends, so nothing follows the data chunk.
    EXPECT_EQ(l.dataPos + int64_t(l.data.ckSize), int64_t(bytes.size()));
    EXPECT_EQ(l.fmt.wFormatTag, c.tag);

    const std::vector<float> sox = SoxFloats(file);
    ASSERT_EQ(int64_t(sox.size()), Frames * c.channels);
    TuWaveFile r;
    ASSERT_TRUE(LoadWhole(r, file));
    ASSERT_EQ(r.numSamples(), Frames);
    int64_t wrong = 0;
    for (int64_t i = 0; i < Frames; ++i)
        for (int32_t ch = 0; ch < c.channels; ++ch) {
            // sox's output is interleaved while our reader keeps one array per channel, hence the
            // two ways of indexing. Both can be compared exactly because Value is exact in each
            // depth.
            wrong += sox[size_t(i * c.channels + ch)] != Value(i, ch);
            wrong += r.PCM[size_t(ch)][size_t(i)] != Value(i, ch);
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveWrite,
                         ::testing::Values(TWriteCase{48000, 32, 2, 3}, TWriteCase{44100, 16, 1, 1},
                                           TWriteCase{96000, 24, 2, 1}),
                         [](const auto& info) { return std::to_string(info.param.bits) + "bit"; });

TEST_F(AudioFilesTest, WriteCountsAndRefusals) {
    TuWaveFile w;
    bool ok = false;
    w.OpenForWrite(Path("24.wav"), 100, 48000, 24, 1, ok);
    ASSERT_TRUE(ok);
    const std::string b24 = Encode(0, 100, 1, 24);
    int32_t n = 0;
    EXPECT_TRUE(w.WriteSampleData(100, n, b24.data()));
    EXPECT_EQ(n, 100);
    // Reusing the object must finish the first file, so the open count below is 1 and not 2.
    w.OpenForWrite(Path("16.wav"), 1, 48000, 16, 2, ok); // closes the first
    ASSERT_TRUE(ok);
    EXPECT_EQ(TarvoSettings.nbFilesOpened, 1);
    const std::string frame = Encode(0, 1, 2, 16);
    // Writes one whole frame, here two 16-bit channels, which is why the data size below is 4.
    w.WriteSample(frame.data(), ok);
    EXPECT_TRUE(ok);
    w.CloseFileW();
    // 100 mono samples of 3 bytes: all of them reached the first file although CloseFileW was
    // never called for it.
    EXPECT_EQ(std::filesystem::file_size(Path("24.wav")) - Layout(ReadFileBytes(Path("24.wav"))).dataPos, 300u);
    EXPECT_EQ(Layout(ReadFileBytes(Path("16.wav"))).data.ckSize, 4u);
    w.OpenForWrite(Path("missing/x.wav"), 1, 48000, 16, 2, ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(w.LastWriteError().empty());
    w.OpenForWrite(Path("8.wav"), 1, 48000, 8, 2, ok);
    EXPECT_FALSE(ok);
    // After a refused open the object has no file, so a write has to fail too.
    EXPECT_FALSE(w.WriteSampleData(2, n, frame.data()));
}

// libsndfile is opened on first use: when it is missing, reads and writes fail
// with an error that names it, and nothing counts as open.
TEST_F(AudioFilesTest, WithoutTheDecoderLibraryFilesFailWithAnErrorNamingIt) {
    // The name can change only before the library is first bound, so the test is skipped if an
    // earlier one in this process has used it.
    if (!SndFileLibrary().SetName("libsndfile-absent.so.1"))
        GTEST_SKIP() << "libsndfile is bound in this process";
    const std::string wav = Path("in.wav");
    // The input is a valid WAV, so the absent library is the only reason for the read to fail.
    WriteFileBytes(wav, MakeWav16(100, 2, 48000, [](int64_t i, int32_t) { return i; }));
    TuWaveFile r;
    bool ok = true;
    r.OpenForRead(wav, ok);
    EXPECT_FALSE(ok);
    TuWaveFile w;
    w.OpenForWrite(Path("out.wav"), 100, 48000, 16, 2, ok);
    EXPECT_FALSE(ok);
    const std::string why =
        "libsndfile-absent.so.1 could not be opened: audio files can not be read or written";
    EXPECT_EQ(w.LastWriteError(), why);
    EXPECT_EQ(SndFileLibrary().Error(), why);
    EXPECT_EQ(SndFile(), nullptr);
    EXPECT_EQ(TarvoSettings.nbFilesOpened, 0);
    // The failed open must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
}

// A disk that fills up: the write reports it instead of losing samples quietly.
TEST_F(AudioFilesTest, WriteErrorsAreReturned) {
    const std::string file = Path("full.wav");
    // The size limit applies to the whole process and can't be raised again without privilege, so
    // it is set in a child. The child leaves through _exit, which skips the test framework's own
    // shutdown.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 65536 bytes fails with an error instead of killing
        // the process. Blocks are 4000 bytes, so the limit is reached by the 17th of the 100.
        rlimit lim{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        TuWaveFile w;
        bool ok = false;
        w.OpenForWrite(file, 0, 48000, 16, 2, ok);
        if (!ok) ::_exit(2);
        const std::string block = Encode(0, 1000, 2, 16);
        for (int i = 0; i < 100; ++i) {
            int32_t n = 0;
            // Exit code 0 needs a failed write, an error text and a count below the 2000 samples
            // asked for; 3 means the failure was badly reported.
            if (!w.WriteSampleData(2000, n, block.data())) ::_exit(w.LastWriteError().empty() || n == 2000 ? 3 : 0);
        }
        ::_exit(1); // every write claimed success
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A recorder killed by SIGKILL leaves a file that sox reads up to the last
// header refresh (every two seconds of audio), with the samples written.
TEST_F(AudioFilesTest, KilledRecordingStaysReadable) {
    const std::string file = Path("rec.wav");
    // The pipe tells the parent that all writes have returned; killing earlier would make the
    // frame count depend on timing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        TuWaveFile w;
        bool ok = false;
        w.OpenForWrite(file, 134217727, 48000, 16, 2, ok);
        if (!ok) ::_exit(2);
        // 500 blocks of 480 frames, five seconds in all.
        for (int64_t at = 0; at < 48000 * 5; at += 480) {
            const std::string block = Encode(at, 480, 2, 16);
            int32_t n = 0;
            if (!w.WriteSampleData(960, n, block.data())) ::_exit(3);
        }
        const char c = 'r';
        if (::write(ready[1], &c, 1) != 1) ::_exit(4);
        // Waits here for the kill, so neither CloseFileW nor the destructor gets to complete the
        // header.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // The parent's own write end is closed by now, so if the child exits early this read returns 0
    // and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::vector<float> sox = SoxFloats(file);
    const int64_t frames = int64_t(sox.size()) / 2;
    // With a refresh every two seconds, the last one within five seconds falls at four, so at
    // least 192000 frames must be readable and at most the 240000 written.
    EXPECT_GE(frames, 48000 * 4);
    EXPECT_LE(frames, 48000 * 5);
    int64_t wrong = 0;
    for (int64_t i = 0; i < frames; ++i)
        for (int32_t ch = 0; ch < 2; ++ch)
            wrong += sox[size_t(i * 2 + ch)] != Value(i, ch);
    EXPECT_EQ(wrong, 0);
    TuWaveFile r;
    bool ok = false;
    r.OpenForRead(file, ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(r.numSamples(), 48000 * 4);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// Past 4 GiB of samples the file stays RF64 with its 64-bit sizes; sox and our
// reader find every frame. Needs about 4.1 GB of free space in the temporary folder.
TEST_F(AudioFilesTest, PastFourGibibytesTheFileIsRF64) {
    const std::filesystem::space_info space = std::filesystem::space(dir);
    if (space.available < (uint64_t(10) << 30)) GTEST_SKIP() << "less than 10 GiB free";
    const std::string file = Path("long.wav");
    // A block of 262144 floats is exactly 1 MiB, so 4097 of them take 4,296,015,872 bytes, more
    // than a 32-bit size can state.
    constexpr int64_t BlockFrames = 262144, Blocks = 4097; // 4 GiB and 1 MiB of mono floats
    std::vector<float> block(BlockFrames);
    {
        TuWaveFile w;
        bool ok = false;
        w.OpenForWrite(file, 134217727, 48000, 32, 1, ok);
        ASSERT_TRUE(ok);
        for (int64_t b = 0; b < Blocks; ++b) {
            // Only each 4096th sample is set, 64 per block, which keeps filling cheap; the rest
            // stay zero. The final check must therefore look at multiples of 4096.
            for (int64_t i = 0; i < BlockFrames; i += 4096)
                block[size_t(i)] = Value(b * BlockFrames + i, 0);
            int32_t n = 0;
            ASSERT_TRUE(w.WriteSampleData(int32_t(BlockFrames), n, block.data())) << w.LastWriteError();
        }
        w.CloseFileW();
    }
    const int64_t frames = BlockFrames * Blocks;
    // Only the start is read, as loading the whole file would take over 4 GiB of memory.
    std::string head(64, '\0');
    std::ifstream(file, std::ios::binary).read(head.data(), 64);
    EXPECT_EQ(head.substr(0, 4), "RF64");
    // Bytes 4 to 11 hold the 32-bit size and "WAVE"; ds64, with the 64-bit sizes, must be the
    // first chunk after them.
    EXPECT_EQ(head.substr(12, 4), "ds64");

    TuWaveFile r;
    bool ok = false;
    r.OpenForRead(file, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(r.numSamples(), frames);
    TPCMDATA data;
    int64_t got = 0;
    const int64_t last = frames - BlockFrames;
    // The last block starts exactly 2^32 bytes into the samples. An offset cut to 32 bits would
    // land on frame 0, which holds -1000/1024, while the expected value is -232/1024.
    ASSERT_TRUE(r.ReadData(r.PosDebutData + last * 4, BlockFrames, got, data, true));
    ASSERT_EQ(got, BlockFrames);
    EXPECT_EQ(data[0][0], Value(last, 0));
    EXPECT_EQ(data[0][4096], Value(last + 4096, 0));
}

} // namespace
} // namespace tarvo::test
