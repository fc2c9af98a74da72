// The setup window's five video commands in the real main window: each asks
// for a video through the open panel (starting in and remembering the last
// image folder), returns at once and runs the bundle's tool in the background
// with the target beside the source; a cancelled panel runs nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "engine/devices/TuSetup_Panel.h"
#include "modules/video/uVideoTool.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class SetupVideoCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        UiDialogs::SetResponder([this](const TDialogRequest& q) {
            TDialogAnswer a;
            if (q.Kind != TDialogKind::OpenFile) {
                a.Result = mrOk;
                return a;
            }
            Asked.push_back(q);
            if (!Chosen.empty()) {
                a.Result = mrOk;
                a.Files = {Chosen};
            }
            return a;
        });
        form = test::BuildTestProgram();
        ASSERT_NE(SetupPanel(), nullptr);
        savedRoot = TarvoSettings.ApplicationPath;
        savedQuality = VideoPolicy.VideoConversionQuality;
        savedLast = TarvoSettings.LastImagePath;
        TarvoSettings.ApplicationPath = folder.Root;
        // The bundle's tool: after half a second, one line per run into runs.txt,
        // then one line per argument into argv.txt (written whole, then renamed).
        fs::create_directories(folder.Root + "/Contents/Helpers");
        const std::string tool = folder.Root + "/Contents/Helpers/ffmpeg";
        std::ofstream(tool) << "#!/bin/sh\nsleep 0.5\necho run >> '" << folder.Root
                            << "/runs.txt'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << folder.Root << "/argv.tmp'\nmv '" << folder.Root << "/argv.tmp' '"
                            << folder.Root << "/argv.txt'\n";
        ::chmod(tool.c_str(), 0755);
        fs::create_directories(folder.Root + "/media");
        source = folder.Root + "/media/my clip.mov";
        std::ofstream(source) << "x";
    }
    // The conversions' threads tell the window when they end. The tool writes
    // its arguments before it exits, so a conversion can still be running
    // (holding its target) when its run has been seen.
    static void WaitForConversions() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (RunningVideoConversions() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(RunningVideoConversions(), 0);
    }
    void TearDown() override {
        WaitForConversions();
        form.reset();
        TarvoSettings.ApplicationPath = savedRoot;
        VideoPolicy.VideoConversionQuality = savedQuality;
        TarvoSettings.LastImagePath = savedLast;
        test::EndMainFormTest(folder);
    }
    void Press(intptr_t AId) { SetupPanel()->CallBack(nullptr, MsgControl, AId, 0); }
    // The arguments of the tool's next run (after its path), taken away.
    std::vector<std::string> NextRun() {
        const std::string f = folder.Root + "/argv.txt";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(f) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(f);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        in.close();
        fs::remove(f);
        return lines;
    }
    int Runs() {
        std::ifstream in(folder.Root + "/runs.txt");
        int n = 0;
        for (std::string l; std::getline(in, l);)
            ++n;
        return n;
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    std::vector<TDialogRequest> Asked;
    std::string Chosen, source, savedRoot, savedLast;
    int32_t savedQuality = 0;
};

TEST_F(SetupVideoCommands, EachAsksForAVideoAndConvertsItBesideItInTheBackground) {
    VideoPolicy.VideoConversionQuality = 3;
    TarvoSettings.LastImagePath = folder.Root + "/start";
    // Cancelled: nothing runs and the folder stays.
    Press(0xFF8103);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Folder, folder.Root + "/start");
    EXPECT_EQ(Asked[0].Filter, VideoFilesFilter);
    EXPECT_EQ(TarvoSettings.LastImagePath, folder.Root + "/start");

    Chosen = source;
    const std::string base = folder.Root + "/media/my clip";
    struct {
        intptr_t id;
        std::vector<std::string> argv; // after "-nostdin"
    } cases[] = {
        {0xFF8103, {"-i", source, "-c:v", "mjpeg", "-q:v", "3", base + ".mjpeg.avi"}},
        {0xFF8105, {"-i", source, "-c:v", "hap", base + ".hap.mov"}},
        {0xFF8104, {"-i", source, "-vn", base + ".audio.wav"}},
    };
    int runs = 0;
    for (const auto& c : cases) {
        Press(c.id);
        // The command came back before the tool's half second was over.
        EXPECT_FALSE(fs::exists(folder.Root + "/argv.txt")) << std::hex << c.id;
        std::vector<std::string> want{"-nostdin"};
        want.insert(want.end(), c.argv.begin(), c.argv.end());
        EXPECT_EQ(NextRun(), want) << std::hex << c.id;
        EXPECT_EQ(Runs(), ++runs) << "the cancelled command ran nothing";
    }
    EXPECT_EQ(TarvoSettings.LastImagePath, folder.Root + "/media");
    EXPECT_EQ(Asked.back().Folder, TarvoSettings.LastImagePath);

    // Images go into "<name>-frames", made beside the source, named by the tool's pattern.
    // Both kinds write that one folder: the second starts once the first has ended.
    for (const char* ext : {"jpg", "png"}) {
        WaitForConversions();
        Press(std::string(ext) == "jpg" ? 0xFF8102 : 0xFF8106);
        const std::vector<std::string> got = NextRun();
        ASSERT_EQ(got.size(), 5u) << ext;
        EXPECT_EQ(got[2], source);
        EXPECT_TRUE(std::regex_match(
            got[3], std::regex(std::regex_replace(base, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                               "-frames/[0-9A-Za-z]{5}-%07d\\." + ext)))
            << got[3];
        EXPECT_TRUE(fs::is_directory(base + "-frames"));
    }
}

} // namespace
} // namespace tarvo
