// The video recorder: takes written through the FFmpeg libraries and read back
// by ffprobe and ffmpeg (codec, pixel format, size, rate, every frame), the
// letter-boxed picture, the folder and name rules, and a take's end by the
// switch, by a failed start and by deleting the module.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideoRecorder.h"
#include "modules/video/uFFmpegBinding.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Standard output of a command line made of test-owned paths.
std::string Output(const std::string& ACommand) {
    // Stays empty when the command cannot be started, so callers see a failed run as missing
    // output rather than as an error.
    std::string out;
    if (FILE* p = ::popen(ACommand.c_str(), "r")) {
        char buf[4096];
        size_t n;
        // Appends by byte count, since the output may be raw RGB with zero bytes in it, and stops
        // when fread returns 0.
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// What ffprobe reported about a file's first video stream. A missing or unreadable file leaves the
// defaults, empty strings and zeros, which then fail the callers' comparisons.
struct TProbe {
    std::string codec, pixfmt, rate;
    int width = 0, height = 0, frames = 0;
};

// With -count_frames ffprobe decodes the stream and counts, so frames is what can really be read
// back, not a number taken from the file's header. The path is put between single quotes and so
// must not contain one.
TProbe Probe(const std::string& AFile) {
    std::istringstream in(Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                 "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames "
                                 "-of default=noprint_wrappers=1 '" +
                                 AFile + "'"));
    TProbe p;
    std::string line;
    while (std::getline(in, line)) {
        // Each line is key=value, for example "r_frame_rate=25/1". The rate stays text, so it is
        // compared as a fraction without rounding; lines without "=" are skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        if (k == "codec_name") p.codec = v;
        if (k == "pix_fmt") p.pixfmt = v;
        if (k == "r_frame_rate") p.rate = v;
        if (k == "width") p.width = std::atoi(v.c_str());
        if (k == "height") p.height = std::atoi(v.c_str());
        if (k == "nb_read_frames") p.frames = std::atoi(v.c_str());
    }
    return p;
}

// Gives each test a folder of its own under /tmp, holding the takes, the movies folder and the
// trash, and points the environment and the settings at it until TearDown.
class VideoRecorder : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        if (!FFmpegCalls()) GTEST_SKIP() << "no FFmpeg libraries";
        std::string tmpl = "/tmp/tarvo-rec-XXXXXX";
        // mkdtemp replaces the X's inside tmpl itself, so Dir can only be taken from it
        // afterwards.
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        Dir = tmpl;
        Movies = Dir + "/Movies";
        fs::create_directories(Movies);
        // The movies folder comes from the user's folder list.
        fs::create_directories(Dir + "/config");
        // The temporary stream is closed at the end of this statement, so the list is on disk
        // before a test asks for the movies folder.
        std::ofstream(Dir + "/config/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"" << Movies << "\"\n";
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) SavedConfig = v, HadConfig = true;
        ::setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
        // The trash of a bundle of the test's own.
        SavedRoot = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = Dir;
    }
    void TearDown() override {
        // The base class finishes first, while the test's folder and settings are still in place.
        VideoTest::TearDown();
        TarvoSettings.ApplicationPath = SavedRoot;
        if (HadConfig)
            ::setenv("XDG_CONFIG_HOME", SavedConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        // Dir is still empty when SetUp skipped the test, because TearDown runs then as well. The
        // error code keeps a failed removal from throwing.
        if (!Dir.empty()) fs::remove_all(Dir, ec);
    }
    // Makes a recorder with only its folder and file name set; size and rate stay as they were
    // created. Returns null after a failed expectation, so callers assert the result before using
    // it.
    TpgVideo_Recorder* Recorder(const std::string& APath, const std::string& AName) {
        auto* m = dynamic_cast<TpgVideo_Recorder*>(Make(676));
        EXPECT_TRUE(m);
        if (!m) return nullptr;
        EXPECT_EQ(m->GetCaption(), "Recorder");
        Terminal(m, "path")->SetTextValue(APath);
        Terminal(m, "file name")->SetTextValue(AName);
        return m;
    }
    // A job with the frame clock at the wall clock: the references' stamps are
    // the wall clock's, and encoding a take can outlast their window.
    static void Take(TpgVideo_Recorder* M, TuFrame* AInput) {
        FrozenFrameClock::Now = GetElapsedMs();
        Run(M, {AInput});
    }
    // Sets the switch silently, then delivers its message by hand, so CallBack runs once and
    // already finds the new state.
    static void Record(TpgVideo_Recorder* M, bool AOn) {
        M->Rec()->SetValueNoCallBack(AOn ? 1 : 0);
        M->CallBack(M->Rec(), MsgControl, VideoRecorderRecordId, 0);
    }
    // Green in the top tenth, below it red on the left and blue on the right, so a flipped,
    // mirrored or channel-swapped picture shows up in the spots checked.
    TuFrame* Input1080() {
        return Frame(1920, 1080, [](int32_t x, int32_t y) {
            if (y < 108) return Px(0, 255, 0);
            return x < 960 ? Px(255, 0, 0) : Px(0, 0, 255);
        });
    }
    // Dir stays empty until the folder exists; SavedConfig means something only when HadConfig is
    // true, which tells a variable that was unset from one that was empty.
    std::string Dir, Movies, SavedConfig, SavedRoot;
    bool HadConfig = false;
};

TEST_F(VideoRecorder, ATakeHoldsEveryFrameLetterboxedAtItsSizeAndRate) {
    TpgVideo_Recorder* m = Recorder(Dir, "take");
    ASSERT_TRUE(m);
    Record(m, true);
    ASSERT_TRUE(m->Recording());
    TuFrame* input = Input1080();
    for (int i = 0; i < 30; ++i)
        Take(m, input);
    EXPECT_EQ(m->Count(), 30u);
    // The take has to be ended before the file is probed, as ending it writes the frames the
    // encoder still holds.
    Record(m, false);
    EXPECT_FALSE(m->Recording());
    const std::string file = Dir + "/take.mov"; // ".mov" appended
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(m->TakeFile(), file);
    const TProbe p = Probe(file);
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.pixfmt, "yuv420p");
    EXPECT_EQ(p.width, 720);
    EXPECT_EQ(p.height, 480);
    EXPECT_EQ(p.rate, "25/1");
    EXPECT_EQ(p.frames, 30) << "the encoder's held-back frames are written too";

    // The first frame, decoded: 1920 x 1080 fitted as 720 x 405 from row 37, black above and below.
    const std::string raw =
        Output("ffmpeg -v error -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    // near() indexes raw without a bounds check, so a short or empty decode has to end the test
    // here.
    ASSERT_EQ(raw.size(), size_t(720 * 480 * 3));
    auto near = [&](int x, int y, int r, int g, int b) {
        const unsigned char* q =
            reinterpret_cast<const unsigned char*>(raw.data()) + (size_t(y) * 720 + x) * 3;
        // The tolerance of 16 absorbs the losses of H.264 and of the conversion to YUV and back.
        return std::abs(q[0] - r) <= 16 && std::abs(q[1] - g) <= 16 && std::abs(q[2] - b) <= 16;
    };
    // The scale is 720 / 1920 = 0.375, so the picture covers rows 37 to 441 and its green band
    // about 40 rows from 37. Row 50 is thus green, row 300 comes from source row 701, and columns
    // 180 and 540 from 480 and 1440. The black spots keep five rows or more from the edges, where
    // compression blurs.
    struct Spot {
        int x, y, r, g, b;
    } spots[] = {{360, 10, 0, 0, 0},   {360, 32, 0, 0, 0},    {360, 448, 0, 0, 0},  {360, 470, 0, 0, 0},
                 {360, 50, 0, 255, 0}, {180, 300, 255, 0, 0}, {540, 300, 0, 0, 255}};
    for (const Spot& s : spots)
        EXPECT_TRUE(near(s.x, s.y, s.r, s.g, s.b)) << s.x << ", " << s.y;
}

TEST_F(VideoRecorder, NamesAreReducedToAFileAndAMissingFolderMeansTheMoviesFolder) {
    struct Case {
        std::string path, name, want;
    } cases[] = {
        {Dir, "clip.mp4", Dir + "/clip.mp4"},
        {Dir, "../../escape.mp4", Dir + "/escape.mp4"},
        {Dir + "/missing", "lost", Movies + "/lost.mov"},
        {"", "empty.mkv", Movies + "/empty.mkv"},
    };
    for (const Case& c : cases) {
        bool fallback = false;
        EXPECT_EQ(TVideoRecorder::TargetFile(c.path, c.name, &fallback), c.want) << c.name;
        // A prefix test: the fallback flag must be set exactly for the cases whose expected file
        // lies in the movies folder.
        EXPECT_EQ(fallback, c.want.rfind(Movies, 0) == 0) << c.name;
    }
    // A take into a missing folder: warned, written into the movies folder.
    TpgVideo_Recorder* m = Recorder(Dir + "/missing", "lost");
    ASSERT_TRUE(m);
    Record(m, true);
    EXPECT_TRUE(Traced(Translate("warning_invalid_video_record_path")));
    TuFrame* input = Frame(720, 480, Px(10, 200, 30));
    for (int i = 0; i < 5; ++i)
        Take(m, input);
    Record(m, false);
    EXPECT_EQ(Probe(Movies + "/lost.mov").frames, 5);
    // The same name again: the old take goes to the trash, the new one is whole.
    Record(m, true);
    for (int i = 0; i < 3; ++i)
        Take(m, input);
    Record(m, false);
    // 3 and not 8: the second take replaces the first instead of being appended to it.
    EXPECT_EQ(Probe(Movies + "/lost.mov").frames, 3);
    std::vector<std::string> trashed;
    std::error_code ec;
    // With the error code a missing trash folder gives an empty walk instead of an exception, and
    // the count below then fails with the folder's name.
    for (const auto& e : fs::recursive_directory_iterator(uFileGetTrashFolder(), ec))
        if (e.is_regular_file()) trashed.push_back(e.path().string());
    ASSERT_EQ(trashed.size(), 1u) << uFileGetTrashFolder();
    EXPECT_EQ(Probe(trashed[0]).frames, 5) << "the first take, kept in the trash";
}

TEST_F(VideoRecorder, SettingsChangedDuringATakeWaitForTheNextOne) {
    TpgVideo_Recorder* m = Recorder(Dir, "fixed.mp4");
    ASSERT_TRUE(m);
    SetValue(m, "width", 321); // odd: rounded down for 4:2:0
    SetValue(m, "height", 240);
    Record(m, true);
    TuFrame* input = Frame(320, 240, Px(100, 100, 100));
    Take(m, input);
    // Cleared so that the message found below can only come from the change made during the take.
    TracedLines().clear();
    SetValue(m, "width", 640);
    m->CallBack(nullptr, MsgControl, VideoParamsInletId, 0);
    for (int i = 0; i < 4; ++i)
        Take(m, input);
    // The four frames after the refused change still go into the same take, at 320 x 240, which
    // makes five with the first.
    EXPECT_TRUE(Traced("impossible to change settings when recording video"));
    Record(m, false);
    const TProbe p = Probe(Dir + "/fixed.mp4");
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.frames, 5);
    // The next take takes the new width.
    Record(m, true);
    // The width of 640 is not set again: the value refused during the last take was kept and
    // applies from this start.
    Take(m, input);
    Record(m, false);
    EXPECT_EQ(Probe(Dir + "/fixed.mp4").width, 640);
}

TEST_F(VideoRecorder, AFailedStartSwitchesRecordOffAndDeletingTheModuleClosesATake) {
    // No 4:2:0 GIF encoder: nothing can be written.
    TpgVideo_Recorder* bad = Recorder(Dir, "anim.gif");
    ASSERT_TRUE(bad);
    // The start fails within this call, so the switch is already off again when it returns, and
    // the job run below adds no frame.
    Record(bad, true);
    EXPECT_FALSE(bad->Recording());
    EXPECT_FALSE(bad->Rec()->IsOn());
    Run(bad, {Frame(64, 64, Px(1, 2, 3))});
    EXPECT_EQ(bad->Count(), 0u);

    TpgVideo_Recorder* m = Recorder(Dir, "kept.mov");
    ASSERT_TRUE(m);
    Record(m, true);
    TuFrame* input = Frame(720, 480, Px(50, 60, 70));
    for (int i = 0; i < 12; ++i)
        Take(m, input);
    // Taken out of the list before the delete, so that Made keeps no pointer to a module that is
    // gone.
    Made.erase(std::find(Made.begin(), Made.end(), m));
    m->StopVideoJobs();
    delete m;
    // Record was never switched off here, so all 12 frames being readable shows that the deletion
    // itself completed the file.
    EXPECT_EQ(Probe(Dir + "/kept.mov").frames, 12);
}

} // namespace
} // namespace tarvo::testing
