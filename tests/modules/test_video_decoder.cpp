// The video file decoder on clips made by ffmpeg: what each container and
// codec says about itself, every picture decoded in order at the output size,
// seeks, sound de-interleaved per channel, and damaged files refused.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fuzz/video_fuzz_body.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoFileDecoder.h"
#include "tests/core/TraceCapture.h"
#include "tests/modules/VideoClipSupport.h"

namespace tarvo::testing {
namespace {

// Opens generated clips with the decoder, drives Step until a picture, sound or the end comes out,
// and compares the result with what the clip was made to contain. The clips encode the frame
// number in their colours, so a pixel tells which picture was decoded. The order is Open,
// SetOutputSize, Step until stPicture, then ScalePicture. Loops around Step are bounded, so a
// decoder that never ends fails a check instead of hanging the run. Tests skip themselves when the
// decoding libraries cannot be bound.
struct TClipCase {
    const char* name;
    const char* codec;
    double nbFrames; // what the file says (500000: nothing)
    int tolerance;   // of the colours after the codec
};

class VideoDecoder : public ::testing::TestWithParam<TClipCase> {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running; the tests without this fixture repeat
        // the check themselves.
        if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries of the headers' majors";
    }
};

// The centre pixel of the picture last decoded, scaled to W x H.
std::vector<uint8_t> Scaled(TuVideoFileDecoder& D) {
    // Room for the whole picture, not one pixel: 4 bytes each, rows without padding. At 160 x 120
    // that is 76800 bytes with a stride of 640, so the output size must be set before this is
    // called.
    std::vector<uint8_t> rgba(size_t(D.OutWidth()) * D.OutHeight() * 4);
    EXPECT_TRUE(D.ScalePicture(rgba.data(), D.OutWidth() * 4));
    return rgba;
}

TEST_P(VideoDecoder, EveryPictureComesOutInOrderWithItsColours) {
    const TClipCase& c = GetParam();
    const std::string path = TVideoClips::Get(c.name);
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << c.name;
    TuVideoFileDecoder d;
    std::string error;
    ASSERT_TRUE(d.Open(path, false, error)) << error;
    EXPECT_EQ(d.Info().codec, c.codec);
    EXPECT_EQ(d.Info().width, 320);
    EXPECT_EQ(d.Info().height, 240);
    EXPECT_DOUBLE_EQ(d.Info().fps, 25);
    EXPECT_DOUBLE_EQ(d.Info().nbFrames, c.nbFrames);
    // At 25 pictures a second each lasts 40 ms: 50 pictures give 2000 ms. The raw streams, which
    // state no count, give 500000 * 40 = 20000000 ms, yet the loop below must still find 50
    // pictures.
    EXPECT_DOUBLE_EQ(d.Info().durationMs, c.nbFrames * 40);
    d.SetOutputSize(160, 120);
    int32_t pictures = 0;
    for (int steps = 0; steps < 1000; ++steps) {
        const auto r = d.Step();
        if (r == TuVideoFileDecoder::stEof) break;
        // Steps that yield no picture also use up the 1000 allowed.
        if (r != TuVideoFileDecoder::stPicture) continue;
        const std::vector<uint8_t> px = Scaled(d);
        // Byte offset of pixel (80, 60): (9600 + 80) * 4 = 38720. Picture k is red 5k, green 128,
        // blue 255 - 5k there, so the last one, 49, is (245, 128, 10).
        const size_t centre = (size_t(60) * 160 + 80) * 4;
        EXPECT_NEAR(px[centre], pictures * 5, c.tolerance) << c.name << " picture " << pictures;
        EXPECT_NEAR(px[centre + 1], 128, c.tolerance);
        EXPECT_NEAR(px[centre + 2], 255 - pictures * 5, c.tolerance);
        EXPECT_EQ(px[centre + 3], 255);
        // Neighbouring pictures differ by 5 in red, less than the tolerance of some codecs. The
        // time, 40 ms apart and checked to 1 ms, still tells them apart.
        EXPECT_NEAR(d.PictureSeconds(), pictures * 0.04, 0.001) << c.name;
        ++pictures;
    }
    EXPECT_EQ(pictures, 50) << c.name;
    // The end is lasting: another Step after it reports the end again.
    EXPECT_EQ(d.Step(), TuVideoFileDecoder::stEof);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, VideoDecoder,
    ::testing::Values(TClipCase{"h264.mp4", "h264", 50, 4}, TClipCase{"hap.mov", "hap", 50, 12},
                      TClipCase{"mjpeg.avi", "mjpeg", 50, 6}, TClipCase{"vp9.webm", "vp9", 50, 5},
                      TClipCase{"raw.mjpeg", "mjpeg", 500000, 6}, TClipCase{"raw.h264", "h264", 500000, 8},
                      TClipCase{"png_%03d.png", "png", 50, 6}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "png_%03d.png" becomes
        // "png__03d_png".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Steps to the next picture and returns its frame number, read from the red of the top left pixel.
// -1 means the clip ended, -2 that 400 steps brought neither a picture nor the end.
int32_t NextPictureFrame(TuVideoFileDecoder& D) {
    for (int steps = 0; steps < 400; ++steps) {
        const auto r = D.Step();
        if (r == TuVideoFileDecoder::stPicture) return TVideoClips::FrameOfRed(Scaled(D)[0]);
        if (r == TuVideoFileDecoder::stEof) return -1;
    }
    return -2;
}

// Hardware decoding asked for where no render device exists: the pictures
// come from the software decoder, and the refusal is traced once per run.
class VideoDecoderHardware : public TraceCapture {};

TEST_F(VideoDecoderHardware, WithoutARenderDeviceThePicturesComeFromSoftwareTracedOnce) {
    if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries of the headers' majors";
    std::error_code ec;
    if (std::filesystem::exists("/dev/dri", ec)) GTEST_SKIP() << "this machine has a render device";
    const std::string path = TVideoClips::Get("h264.mp4");
    ASSERT_FALSE(path.empty());
    // Two decoders in turn ask for hardware, and the trace is counted after both, so the second
    // must not repeat the message.
    for (int round = 0; round < 2; ++round) {
        TuVideoFileDecoder d;
        d.SetHardwareDecoding(true);
        std::string error;
        ASSERT_TRUE(d.Open(path, false, error)) << error;
        // Reports what is in use after Open, not what was asked for.
        EXPECT_FALSE(d.HardwareDecoding());
        d.SetOutputSize(320, 240);
        TuVideoFileDecoder::TStep r = TuVideoFileDecoder::stRead;
        for (int steps = 0; steps < 100 && r != TuVideoFileDecoder::stPicture; ++steps)
            r = d.Step();
        ASSERT_EQ(r, TuVideoFileDecoder::stPicture);
        EXPECT_NEAR(Scaled(d)[(size_t(120) * 320 + 160) * 4 + 2], 255, 3); // frame 0's blue
    }
    // Both outputs are searched and added up, so the message must appear in just one of them, one
    // time.
    int traced = 0;
    for (const std::vector<std::string>& lines : {Errors(), PanelLines()})
        for (const std::string& l : lines)
            traced += l.find("hardware video decoding off") != std::string::npos ? 1 : 0;
    EXPECT_EQ(traced, 1);
}

TEST(VideoDecoderSeek, SeeksLandOnTheirFramesAndBackToTheFirst) {
    if (!FFmpegCalls()) GTEST_SKIP();
    TuVideoFileDecoder d;
    std::string error;
    // Every frame of the motion-JPEG clip is a key frame.
    ASSERT_TRUE(d.Open(TVideoClips::Get("mjpeg.avi"), false, error)) << error;
    d.SetOutputSize(8, 8);
    // Moves past the target first, so that the seek to frame 20 has to go backwards.
    for (int i = 0; i < 30; ++i)
        NextPictureFrame(d);
    // The position is in microseconds: 2000 ms * 1000 * 20 / 50 = 800000, which is 0.8 s or frame
    // 20 at 40 ms each.
    ASSERT_TRUE(d.Seek(int64_t(std::nearbyint(2000.0 * 1000 * 20 / 50)), false));
    EXPECT_EQ(NextPictureFrame(d), 20);
    ASSERT_TRUE(d.Seek(0, false));
    EXPECT_EQ(NextPictureFrame(d), 0);
    // H.264 with one key frame: a key-frame seek lands before its target, then decodes on.
    ASSERT_TRUE(d.Open(TVideoClips::Get("h264.mp4"), false, error)) << error;
    d.SetOutputSize(8, 8);
    for (int i = 0; i < 30; ++i)
        NextPictureFrame(d);
    ASSERT_TRUE(d.Seek(0, false));
    EXPECT_EQ(NextPictureFrame(d), 0);
    // The second picture shows that decoding carries on in order after the seek, with none left
    // over from around frame 30.
    EXPECT_EQ(NextPictureFrame(d), 1);
}

// RMS of each channel over every audio frame of the clip.
std::vector<double> ChannelLevels(const std::string& APath, int32_t& AChannels, int32_t& ARate) {
    TuVideoFileDecoder d;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(d.Open(APath, true, error)) << error;
    AChannels = d.Info().audioChannels;
    ARate = d.Info().audioRate;
    std::vector<double> sum(size_t(std::max(AChannels, 0)), 0.0);
    size_t n = 0;
    std::vector<float> samples;
    for (int steps = 0; steps < 5000; ++steps) {
        const auto r = d.Step();
        if (r == TuVideoFileDecoder::stEof) break;
        if (r != TuVideoFileDecoder::stAudio) continue;
        EXPECT_EQ(d.AudioFrameChannels(), AChannels);
        for (int32_t c = 0; c < AChannels; ++c) {
            d.AudioChannel(c, samples);
            for (float s : samples)
                sum[size_t(c)] += double(s) * s;
        }
        // Added once per audio frame, not per channel, so n is the number of samples in each
        // channel and the right divisor for every sum.
        n += size_t(d.AudioSamples());
    }
    // Without any sound the levels are 0 instead of a division by zero.
    for (double& s : sum)
        s = n ? std::sqrt(s / double(n)) : 0;
    return sum;
}

TEST(VideoDecoderAudio, PackedAndPlanarSoundIsDeinterleavedPerChannel) {
    if (!FFmpegCalls()) GTEST_SKIP();
    // AAC decodes to planar floats, PCM in Matroska to packed 16-bit.
    for (const char* clip : {"h264_aac.mp4", "h264_51.mp4", "h264_pcm.mkv"}) {
        int32_t channels = 0, rate = 0;
        const std::vector<double> level = ChannelLevels(TVideoClips::Get(clip), channels, rate);
        EXPECT_EQ(channels, std::string(clip) == "h264_51.mp4" ? 6 : 2) << clip;
        EXPECT_EQ(rate, 48000) << clip;
        // Even channels carry a tone whose level matches a sine of amplitude 0.5 (0.5 / sqrt(2) =
        // 0.3536), odd ones are silent. Stereo left interleaved would spread the tone over both
        // channels at about 0.25, well outside the tolerance.
        for (int32_t c = 0; c < channels; ++c)
            EXPECT_NEAR(level[size_t(c)], c % 2 ? 0.0 : 0.3536, 0.02) << clip << " channel " << c;
    }
}

TEST(VideoDecoderDamage, DamagedFilesAreRefusedWithTheirReason) {
    if (!FFmpegCalls()) GTEST_SKIP();
    const std::string dir = TVideoClips::Folder();
    ASSERT_FALSE(dir.empty());
    auto write = [&](const std::string& AName, const std::string& ABytes) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(dir + "/" + AName, std::ios::binary) << ABytes;
        return dir + "/" + AName;
    };
    std::ifstream src(TVideoClips::Get("h264.mp4"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
    // Get runs first and makes the numbered pictures. If it fails, the empty name opens nothing
    // and the size check below stops the test; that check also covers the fixed offsets used
    // further down.
    std::ifstream png(TVideoClips::Get("png_%03d.png").empty() ? "" : dir + "/png_001.png", std::ios::binary);
    std::string onePng((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    ASSERT_GT(onePng.size(), 100u);
    // A PNG declaring 9000 x 5000 pixels, above 8192 x 4320 (width and height follow the
    // 8-byte signature and the chunk's length and type).
    std::string huge = onePng;
    // Big-endian, as PNG stores them: 0x2328 is 9000 and 0x1388 is 5000. They go to offset 16,
    // after 8 + 4 + 4 bytes.
    const char size[8] = {0, 0, 0x23, 0x28, 0, 0, 0x13, char(0x88)};
    huge.replace(16, 8, size, 8);
    struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {write("empty.mp4", ""), "could not open source file"},
        {write("garbage.mp4", std::string(4096, '\x5a')), "could not open source file"},
        {dir + "/missing.mp4", "could not open source file"},
        {write("huge.png", huge), "could not open video codec"},
    };
    for (const auto& c : cases) {
        TuVideoFileDecoder d;
        std::string error;
        EXPECT_FALSE(d.Open(c.path, true, error)) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
        EXPECT_FALSE(d.IsOpen());
    }
    // Opened or refused, a truncated file or a broken picture ends without a hang.
    std::string brokenPng = onePng;
    // The signature and header chunk end at byte 33, so the declared size stays intact and the
    // damage falls on what follows. The pattern is fixed, so each run breaks the file alike.
    for (size_t i = 60; i < brokenPng.size(); ++i)
        brokenPng[i] = char(i * 7);
    for (const std::string& path :
         {write("truncated.mp4", whole.substr(0, whole.size() / 2)), write("broken.png", brokenPng)}) {
        TuVideoFileDecoder d;
        std::string error;
        // Refusing the file is an accepted outcome here; only an opened one has to reach its end.
        if (!d.Open(path, true, error)) continue;
        int steps = 0;
        while (d.Step() != TuVideoFileDecoder::stEof && steps < 10000)
            ++steps;
        EXPECT_LT(steps, 10000) << path;
    }
}

TEST(VideoDecoderMemory, ThreePicturesDecodeFromMemoryAndCutFilesEndCleanly) {
    if (!FFmpegCalls()) GTEST_SKIP();
    for (const char* clip : {"h264_aac.mp4", "vp9.webm", "hap.mov"}) {
        std::ifstream in(TVideoClips::Get(clip), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << clip;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        // The count stops at 3 although the clip holds more pictures. The shortened inputs below,
        // from no bytes at all to all but the last, may yield fewer but not more.
        EXPECT_EQ(fuzz::FuzzVideoDecodeOnce(data, bytes.size()), 3) << clip;
        // Cut anywhere, the bytes decode what they can and end.
        for (size_t cut : {size_t(0), size_t(17), bytes.size() / 3, bytes.size() - 1})
            EXPECT_LE(fuzz::FuzzVideoDecodeOnce(data, cut), 3) << clip << " cut at " << cut;
    }
}

} // namespace
} // namespace tarvo::testing
