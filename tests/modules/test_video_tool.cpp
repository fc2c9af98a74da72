// The video tool: its four conversions as a fake ffmpeg records their
// arguments (a name with a quote and "$(...)" reaching it unchanged), the tool
// missing, a target already being written, the frames folder made ready, and
// with the real ffmpeg a motion-JPEG copy, the 10th-picture preview and the
// description lines.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoFileDecoder.h"
#include "modules/video/uVideoTool.h"
#include "tests/modules/VideoClipSupport.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

class VideoTool : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        ASSERT_TRUE(Docs.Made());
        SavedRoot = TarvoSettings.ApplicationPath;
        SavedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        SavedQuality = VideoPolicy.VideoConversionQuality;
        TarvoSettings.ApplicationPath = Docs.Root;
    }
    void TearDown() override {
        TarvoSettings.ApplicationPath = SavedRoot;
        ::setenv("PATH", SavedPath.c_str(), 1);
        VideoPolicy.VideoConversionQuality = SavedQuality;
        VideoTest::TearDown();
    }
    // Contents/Helpers/ffmpeg: writes its arguments, one a line, to argv.txt (after ASleep seconds).
    std::string FakeTool(const char* ASleep = "0") {
        const std::string helpers = Docs.Root + "/Contents/Helpers";
        std::filesystem::create_directories(helpers);
        const std::string tool = helpers + "/ffmpeg";
        std::ofstream(tool) << "#!/bin/sh\nsleep " << ASleep
                            << "\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << Docs.Root
                            << "/argv.txt'\n";
        ::chmod(tool.c_str(), 0755);
        return tool;
    }
    std::vector<std::string> RecordedArgv() {
        std::ifstream in(Docs.Root + "/argv.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    TTempDocuments Docs{"video-tool"};
    std::string SavedRoot, SavedPath;
    int32_t SavedQuality = 0;
};

TEST_F(VideoTool, TheFourConversionsPassTheirArgumentsVerbatim) {
    FakeTool();
    VideoPolicy.VideoConversionQuality = 7;
    const std::string src = Docs.Docs + "/my \"clip\" $(touch " + Docs.Root + "/pwned).mov";
    const std::string dst = Docs.Docs + "/out";
    struct {
        std::function<bool()> run;
        std::vector<std::string> argv; // after the tool's path and "-nostdin"
    } cases[] = {
        {[&] { return doExtractAudioFromVideo(src, dst + ".wav"); }, {"-i", src, "-vn", dst + ".wav"}},
        {[&] { return doConvertVideoToMotionJpeg(src, dst + ".avi"); },
         {"-i", src, "-c:v", "mjpeg", "-q:v", "7", dst + ".avi"}},
        {[&] { return doConvertVideoToHAP(src, dst + ".mov"); }, {"-i", src, "-c:v", "hap", dst + ".mov"}},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.run());
        std::vector<std::string> want{"-nostdin"};
        want.insert(want.end(), c.argv.begin(), c.argv.end());
        EXPECT_EQ(RecordedArgv(), want);
    }
    ASSERT_TRUE(doConvertVideoToImage(src, dst, "png"));
    const std::vector<std::string> got = RecordedArgv();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1], "-i");
    EXPECT_EQ(got[2], src);
    EXPECT_TRUE(std::regex_match(got[3], std::regex(".*/out/[0-9A-Za-z]{5}-%07d\\.png"))) << got[3];
    EXPECT_EQ(got[4], "-hide_banner");
    EXPECT_FALSE(std::filesystem::exists(Docs.Root + "/pwned"));
    // Targets beside the source.
    EXPECT_EQ(VideoConversionTarget(TVideoConversion::MotionJpeg, "/a/clip.mov"), "/a/clip.mjpeg.avi");
    EXPECT_EQ(VideoConversionTarget(TVideoConversion::Hap, "/a/clip.mov"), "/a/clip.hap.mov");
    EXPECT_EQ(VideoConversionTarget(TVideoConversion::Audio, "/a/clip.mov"), "/a/clip.audio.wav");
    EXPECT_EQ(VideoConversionTarget(TVideoConversion::Images, "/a/clip.mov"), "/a/clip-frames");
}

TEST_F(VideoTool, AMissingToolATargetBeingWrittenAndTheFramesFolder) {
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(doConvertVideoToHAP(Docs.Docs + "/a.mov", Docs.Docs + "/a.hap.mov"));
    EXPECT_TRUE(Traced("doConvertVideoToHAP command tool not found"));
    // A second conversion to a target still being written is refused.
    ::setenv("PATH", SavedPath.c_str(), 1); // the fake tool's shell needs "sleep"
    FakeTool("1");
    const std::string target = Docs.Docs + "/busy.avi";
    std::thread first([&] { doConvertVideoToMotionJpeg(Docs.Docs + "/a.mov", target); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(doConvertVideoToMotionJpeg(Docs.Docs + "/b.mov", target));
    first.join();
    EXPECT_TRUE(Traced("the target is being written"));
    EXPECT_TRUE(doConvertVideoToMotionJpeg(Docs.Docs + "/b.mov", target)); // free again
    // Only the tool's own images go from the frames folder.
    const std::string frames = Docs.Docs + "/clip-frames";
    ASSERT_TRUE(PrepareFramesFolder(frames));
    for (const char* f : {"Ab3x9-0000001.png", "Ab3x9-0000002.jpg", "holiday.png", "notes.txt"})
        std::ofstream(frames + "/" + f) << "x";
    ASSERT_TRUE(PrepareFramesFolder(frames));
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(frames))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"holiday.png", "notes.txt"}));
}

TEST_F(VideoTool, TheRealToolMakesAMotionJpegCopyAPreviewAndDescriptions) {
    if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries of the headers' majors";
    const std::string clip = TVideoClips::Get("h264.mp4");
    ASSERT_FALSE(clip.empty());
    // No Contents/Helpers here: the PATH's ffmpeg.
    const std::string copy = Docs.Docs + "/clip.mjpeg.avi";
    ASSERT_TRUE(doConvertVideoToMotionJpeg(clip, copy));
    TuVideoFileDecoder d;
    std::string error;
    ASSERT_TRUE(d.Open(copy, false, error)) << error;
    EXPECT_EQ(d.Info().codec, "mjpeg");
    // The preview is the 10th picture (frame 9).
    const std::string preview = Docs.Docs + "/preview.png";
    ASSERT_TRUE(doconvertToFrames(clip, preview));
    TuFrame f(nullptr, 1, 1);
    f.LoadFromFile(preview);
    ASSERT_EQ(f.Width(), 320);
    EXPECT_EQ(TVideoClips::FrameOfRed(f.GetPixelNoCheck(160, 120).R), 9);
    EXPECT_EQ(GetVideoFileDescription(clip), "320x240  2.000 s  25.000 fps  h264");
    EXPECT_EQ(GetVideoFileDescription(preview), "320x240");
    EXPECT_EQ(GetVideoFileDescription(Docs.Docs + "/notes.txt"), "");
}

} // namespace
} // namespace tarvo::testing
