// Video modules without a video inlet (the players of image folders and
// lists, the stream player and the IP camera, the camera input) and those
// whose result is not a frame (the recorder's movie file, the analysis values
// and the conversions to arrays, the pixel mapper's universe, laser and 3-D
// points), each in a patch of the program's own start-up: they lease from the
// program's frame pool and its engine and video workers run them once the
// main switch is on. And a shader file dropped on a patch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AppTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/uProgram.h"
#include "app/uStartupServices.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uListbox.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/model/uSharedRecords.h"
#include "core/startup/uInitTarvo.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uVideoJobModule.h"
#include "engine/modules/uVideoJobPool.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/light/pgLightPixelMapper.h"
#include "modules/light/uLightMaster.h"
#include "modules/video/pgImagePlayerMulti.h"
#include "modules/video/pgVideoDeviceIn.h"
#include "modules/video/pgVideoGLShader.h"
#include "modules/video/pgVideoRecorder.h"
#include "modules/video/uFFmpegBinding.h"
#include "platform/camera/uCamera.h"
#include "platform/gl/uGLContext.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"
#include "tests/core/setup_file.h"
#include "tests/modules/OscTestSupport.h"
#include "tests/modules/StreamServerSupport.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// A camera of the test: 64 x 48 pictures, blue 10 and green 20 everywhere,
// red counting the pictures, on a capture thread of its own as a V4L2
// capture delivers them.
class TPatternCamera : public TCameraBackend {
  public:
    struct TCapture : TCameraCapture {
        ~TCapture() override { Stop(); }
        bool Start(const TCameraDevice&, int32_t, TCameraFrameProc AOnFrame, std::string&) override {
            Stop();
            FStop = false;
            FThread = std::thread([this, AOnFrame] {
                std::vector<uint8_t> px(64 * 48 * 4);
                for (uint8_t n = 0; !FStop.load(); ++n) {
                    for (size_t i = 0; i < px.size(); i += 4)
                        px[i] = 10, px[i + 1] = 20, px[i + 2] = n, px[i + 3] = 255;
                    AOnFrame(64, 48, px.data());
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
            return true;
        }
        void Stop() override {
            FStop = true;
            if (FThread.joinable()) FThread.join();
        }
        bool Running() const override { return FThread.joinable(); }
        std::atomic<bool> FStop{false};
        std::thread FThread;
    };
    std::vector<TCameraDevice> Devices() override {
        return {{"Test Pattern", "test-pattern-0", {"BGR4 64 x 48"}}};
    }
    std::unique_ptr<TCameraCapture> NewCapture() override { return std::make_unique<TCapture>(); }
};

class VideoSourcesInProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        ASSERT_TRUE(folder.Make());
        root = folder.Root;
        SetProgramParameters({"tarvo"});
        UiDialogs::SetResponder([](const TDialogRequest&) { return TDialogAnswer{}; });
        InstallStartupServices();
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
        setup = std::make_unique<test::TTestSetup>(root);
        media = root + "/media";
        fs::create_directories(media);
    }
    void TearDown() override {
        form.reset();
        FinalisationTarvo();
        CloseLogFile();
        setup.reset();
        TarvoSettings.Quiting = 0;
        TarvoSettings.StartupLoadingDone = false;
        TarvoSettings.ReadyToPlay = false;
        TarvoSettings.CurrentWorkspaceNum = 0;
        MainFormPanelFactories() = {};
        UiDialogs::SetResponder(nullptr);
        SetStartupServices({});
        folder.Remove();
    }
    // The program as main() builds it, on its design view; the first patch of a new rack.
    void Start() {
        form = BuildProgram([](TMainFormPanelFactories& f) { f.Panels.erase("StartPanel"); });
        test::ServeMainWindow();
        TuRack* rack = form->mainWorkspace()->AddEmptyRack();
        ASSERT_TRUE(rack && !rack->Patches.empty());
        patch = rack->Patches[0];
    }
    TuModule* Add(int32_t ANum, float AX = 0) {
        TuModule* m = patch->AddModule(ANum, AX, 0);
        EXPECT_NE(m, nullptr) << ANum;
        return m;
    }
    static TuFader* Control(TuModule* M, const std::string& ACaption) {
        const int32_t i = M->findFaderIndexByCaption(ACaption);
        EXPECT_GE(i, 0) << M->GetCaption() << " has no \"" << ACaption << "\"";
        return i < 0 ? nullptr : M->TabFader(i).Control;
    }
    bool Wire(TuModule* AFrom, const std::string& AOut, TuModule* ATo, const std::string& AIn) {
        return patch->addConnexion(
            patch->findModuleIndexByModule(AFrom), AFrom->findFaderIndexByCaption(AOut), TTout,
            patch->findModuleIndexByModule(ATo), ATo->findFaderIndexByCaption(AIn), TTIn);
    }
    // The live frame of the pool that a video outlet references, read as the block reads it.
    TuFrame* FrameOn(TuModule* M, const std::string& AOut) {
        TuFader* c = Control(M, AOut);
        if (!c) return nullptr;
        patch->LockPatch();
        const TEVT& e = *c->EVT;
        const void* ref = e.Flen < 3 ? nullptr : GetEVTPointerAt(e, 0);
        patch->unLockPatch();
        TuFrame* f = nullptr;
        if (ref) MainFramePool()->getFrameFromPointer(nullptr, ref, f);
        return f;
    }
    // A video module's job writes its outlets under the job's lock, the other
    // modules' outlets change under the patch lock: a read holds both, the
    // job's first, as the job takes them.
    template <class TRead>
    auto ReadOutlet(TuModule* M, TRead&& ARead) {
        auto* v = dynamic_cast<TuVideoJobModule*>(M);
        TuVideoJobs* jobs = v ? v->Jobs() : nullptr;
        if (jobs) Lock(jobs->JobThreadLocker, nullptr);
        patch->LockPatch();
        auto r = ARead();
        patch->unLockPatch();
        if (jobs) UnLock(jobs->JobThreadLocker);
        return r;
    }
    // The value, or the first value of an array, of an outlet.
    float Value(TuModule* M, const std::string& AOut) {
        TuFader* c = Control(M, AOut);
        if (!c) return NAN;
        return ReadOutlet(M, [c] { return c->EVT->Flen > 0 ? c->EVT->GetValue() : NAN; });
    }
    std::vector<float> Array(TuModule* M, const std::string& AOut) {
        TuFader* c = Control(M, AOut);
        if (!c) return {};
        return ReadOutlet(M, [c] {
            return std::vector<float>(c->EVT->Pvalue, c->EVT->Pvalue + std::max<int32_t>(0, c->EVT->Flen));
        });
    }
    static bool Until(const std::function<bool()>& APred, int ASeconds = 60) {
        return test::PumpUntil(APred, std::chrono::seconds(ASeconds));
    }
    // A W x H PNG in the bundle's media folder, every pixel AFill(x, y).
    std::string Png(const std::string& AName, int32_t W, int32_t H,
                    const std::function<TuPixel(int32_t, int32_t)>& AFill) {
        TuFrame f(nullptr, W, H);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                f.SetPixelNoCheck(x, y, AFill(x, y));
        const std::string path = media + "/" + AName;
        f.SaveToFile(path);
        return path;
    }
    static TuPixel Px(uint8_t R, uint8_t G, uint8_t B) {
        TuPixel p;
        p.R = R, p.G = G, p.B = B, p.A = 255;
        return p;
    }

    test::TAppFolder folder;
    std::string root, media;
    std::unique_ptr<test::TTestSetup> setup;
    std::unique_ptr<TMainForm> form;
    TuPatch* patch = nullptr;
};

// The red of the centre pixel of a frame, -1 without one.
int32_t CentreRed(const TuFrame* F) {
    return F ? F->GetPixelNoCheck(F->Width() / 2, F->Height() / 2).R : -1;
}

TEST_F(VideoSourcesInProgram, ThePlayersOfAnImageFolderAndOfAnImageListShowTheirImages) {
    // Three images, red 40, 80 and 120: the multi-layer player cuts the folder
    // into layers side by side, the image player shows the file it is asked for.
    const std::string folderOf = media + "/sequence";
    fs::create_directories(folderOf);
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(Png("sequence/img" + std::to_string(i) + ".png", 32, 24,
                            [i](int32_t, int32_t) { return Px(uint8_t(40 * (i + 1)), 10, 20); }));
    Start();
    TuModule* layers = Add(603);
    TuModule* image = Add(555, 300);
    ASSERT_TRUE(layers && image);
    Control(layers, "number of layers")->SetValue(3, false);
    Control(layers, "folder")->SetTextValue(folderOf);
    Control(image, "list comma text")->SetTextValue(files[0] + "," + files[1] + "," + files[2]);
    form->MainOn();

    // One frame per layer side by side: file 0, 1 and 2 at frame 0.
    EXPECT_TRUE(Until([&] {
        const TuFrame* f = FrameOn(layers, "video out");
        return f && f->Width() == 96 && f->GetPixelNoCheck(16, 12).R == 40 &&
               f->GetPixelNoCheck(48, 12).R == 80 && f->GetPixelNoCheck(80, 12).R == 120;
    })) << "the folder's three images side by side on \"video out\"";
    EXPECT_EQ(Value(layers, "number of files"), 3);
    EXPECT_TRUE(Until([&] { return CentreRed(FrameOn(layers, "video preview out")) == 240; }))
        << "the preview adds the layers";

    // A list given whole selects its last file.
    EXPECT_TRUE(Until([&] { return CentreRed(FrameOn(image, "video out")) == 120; }))
        << "the list's last file";
    Control(image, "first")->SetValue(1, false);
    EXPECT_TRUE(Until([&] { return CentreRed(FrameOn(image, "video out")) == 40; })) << "\"first\"";
    Control(image, "next")->SetValue(1, false);
    EXPECT_TRUE(Until([&] { return CentreRed(FrameOn(image, "video out")) == 80; }))
        << "\"next\" shows the second";
    EXPECT_EQ(Value(image, "number of files"), 3);
}

TEST_F(VideoSourcesInProgram, TheStreamPlayerAndTheIPCameraShowAServedStream) {
    if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries";
    // ffmpeg serves its test picture (160 x 120) over HTTP, once per client.
    std::vector<std::unique_ptr<testing::TTool>> servers;
    Start();
    TuModule* flow = Add(553);
    TuModule* camera = Add(671, 300);
    ASSERT_TRUE(flow && camera);
    form->MainOn();
    // Pictures that change from one to the next (the test picture's counter
    // moves), from a server that listens before the module is pointed at it:
    // one connection, and a bound only a hang reaches.
    const auto shows = [&](TuModule* M, const std::string& AAddress) {
        const std::string url = testing::ServeTestStream(servers, root + "/ffmpeg");
        if (url.empty()) return std::string("no server");
        std::vector<uint8_t> first;
        std::string seen = "no frame";
        Control(M, AAddress)->SetTextValue(url);
        if (test::PumpUntil(
                [&] {
                    const TuFrame* f = FrameOn(M, "video out");
                    if (!f) return false;
                    seen = std::to_string(f->Width()) + " x " + std::to_string(f->Height());
                    std::vector<uint8_t> now;
                    for (int32_t y = 0; y < f->Height(); y += 4)
                        for (int32_t x = 0; x < f->Width(); x += 4)
                            now.push_back(f->GetPixelNoCheck(x, y).G);
                    if (first.empty()) first = now;
                    return now != first;
                },
                std::chrono::seconds(60)))
            return std::string();
        return seen;
    };
    EXPECT_EQ(shows(flow, "stream"), "") << "\"Player Flow\" shows the moving stream";
    EXPECT_EQ(shows(camera, "IP address"), "") << "\"IP Camera\" shows the moving stream";
}

TEST_F(VideoSourcesInProgram, TheCameraInputPutsTheCamerasPicturesOnVideoOut) {
    // The program lists the cameras of the installed capture backend at start.
    // Put back after the test, whatever it ends with: the program and its modules go first.
    struct TCameraScope {
        std::unique_ptr<TMainForm>& Form;
        TPatternCamera Camera;
        TuList<TVideoInDevicesRec>* SavedList = VideoPolicy.VideoInDevicesList;
        std::string SavedComma = VideoPolicy.VideoInDevicesListCommaText;
        explicit TCameraScope(std::unique_ptr<TMainForm>& AForm) : Form(AForm) {
            SetCameraBackend(&Camera);
            VideoPolicy.VideoInDevicesList = new TuList<TVideoInDevicesRec>();
        }
        ~TCameraScope() {
            Form.reset();
            SetCameraBackend(nullptr);
            delete VideoPolicy.VideoInDevicesList;
            VideoPolicy.VideoInDevicesList = SavedList;
            VideoPolicy.VideoInDevicesListCommaText = SavedComma;
        }
    } scope(form);
    Start();
    EXPECT_EQ(VideoPolicy.VideoInDevicesListCommaText, "Test Pattern");
    auto* in = dynamic_cast<TpgDevice_Input_Video*>(Add(505));
    ASSERT_NE(in, nullptr);
    in->CameraComboBox->SetValue(0, false);
    Control(in, "on")->SetValue(1, false);
    form->MainOn();
    int32_t firstRed = -1;
    EXPECT_TRUE(Until([&] {
        const TuFrame* f = FrameOn(in, "video out");
        if (!f || f->Width() != 64 || f->Height() != 48) return false;
        const TuPixel p = f->GetPixelNoCheck(10, 10);
        if (p.R == 0 && p.G == 0) return false;
        EXPECT_EQ(p.G, 20);
        EXPECT_EQ(p.B, 10) << "the capture's blue, green, red order turned";
        if (firstRed < 0) firstRed = p.R;
        return p.R != firstRed;
    })) << "the camera's moving pictures on \"video out\"";
}

// The first frame of a movie file as 8-bit RGB, by the ffmpeg program.
std::string FirstFrameRgb(const std::string& AFile) {
    std::string out;
    if (FILE* p = ::popen(
            ("ffmpeg -v error -i '" + AFile + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

TEST_F(VideoSourcesInProgram, TheRecorderWritesAMovieOfTheFramesItReceives) {
    if (!FFmpegCalls()) GTEST_SKIP() << "no FFmpeg libraries";
    Start();
    TuModule* fill = Add(547);
    auto* rec = dynamic_cast<TpgVideo_Recorder*>(Add(676, 300));
    ASSERT_TRUE(fill && rec);
    Control(fill, "color")->SetColorValue(0xFFC04020, -1); // red C0, green 40, blue 20
    ASSERT_TRUE(Wire(fill, "video out 1", rec, "video in 1"));
    Control(rec, "path")->SetTextValue(media);
    Control(rec, "file name")->SetTextValue("take");
    form->MainOn();
    // Recorded once the fill's colour is on its outlet: the frames of the
    // first blocks after the switch may still be empty (black), later on a
    // loaded machine.
    ASSERT_TRUE(Until([&] { return CentreRed(FrameOn(fill, "video out 1")) == 0xC0; }))
        << "the fill's colour on its outlet";
    rec->Rec()->SetValue(1, false);
    ASSERT_TRUE(Until([&] { return rec->Recording(); }));
    EXPECT_TRUE(Until([&] { return rec->Count() >= 25; })) << "frames of the engine reach the take";
    rec->Rec()->SetValue(0, false);
    ASSERT_TRUE(Until([&] { return !rec->Recording(); }));
    const std::string file = media + "/take.mov";
    ASSERT_TRUE(fs::exists(file));
    const std::string rgb = FirstFrameRgb(file);
    ASSERT_EQ(rgb.size(), size_t(720 * 480 * 3)) << "the recorder's size";
    for (const auto& [x, y] : {std::pair{10, 10}, {360, 240}, {700, 470}}) {
        const auto* q = reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * 720 + x) * 3;
        EXPECT_NEAR(q[0], 0xC0, 12) << x << ", " << y;
        EXPECT_NEAR(q[1], 0x40, 12) << x << ", " << y;
        EXPECT_NEAR(q[2], 0x20, 12) << x << ", " << y;
    }
}

TEST_F(VideoSourcesInProgram, TheAnalysisModulesGiveTheValuesOfTheFramesTheyReceive) {
    // The left half white, the right half blue 80, on 64 x 32.
    const std::string halves = Png("halves.png", 64, 32, [](int32_t x, int32_t) {
        return x < 32 ? Px(0xFF, 0xFF, 0xFF) : Px(0, 0, 0x80);
    });
    Start();
    TuModule* image = Add(555);
    ASSERT_NE(image, nullptr);
    Control(image, "fit aspect ratio to setup out format")->SetValue(0, false);
    Control(image, "list comma text")->SetTextValue(halves);
    struct TAnalysed {
        int32_t Num;
        TuModule* M;
    };
    std::vector<TAnalysed> all;
    for (int32_t num : {631, 691, 873, 636, 584, 761}) {
        TuModule* m = Add(num, 300);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(Wire(image, "video out", m, "video in 1")) << num;
        all.push_back({num, m});
    }
    TuModule *size = all[0].M, *average = all[1].M, *pixel = all[2].M, *density = all[3].M,
             *colours = all[4].M, *data = all[5].M;
    Control(pixel, "X")->SetValue(0.75f, false);
    Control(pixel, "Y")->SetValue(0.5f, false);
    Control(density, "grid width")->SetValue(2, false);
    Control(density, "grid height")->SetValue(1, false);
    form->MainOn();
    EXPECT_TRUE(Until([&] { return Value(size, "width") == 64 && Value(size, "height") == 32; }))
        << Value(size, "width") << " x " << Value(size, "height");
    const auto colour = [&](TuModule* M) {
        TuFader* c = Control(M, "color");
        return ReadOutlet(M, [c] { return c->EVT->Flen > 0 ? c->EVT->RawCell(0) : 0u; });
    };
    EXPECT_TRUE(Until([&] { return colour(average) == 0xFF7F7FBFu; }))
        << "the average of the halves: " << std::hex << colour(average);
    EXPECT_TRUE(Until([&] { return colour(pixel) == 0xFF000080u; }))
        << "the right half's blue at x 0.75: " << std::hex << colour(pixel);
    EXPECT_TRUE(Until([&] {
        const std::vector<float> d = Array(density, "grid density");
        return d.size() == 2 && d[0] == 1 && d[1] == 0;
    })) << "the white cell, scaled to 1, and the dark blue one below the threshold";
    // Every pixel, row by row: the first row starts white and ends blue.
    EXPECT_TRUE(Until([&] {
        TuFader* c = Control(colours, "color array");
        patch->LockPatch();
        const bool ok = c->EVT->Flen == 64 * 32 && c->EVT->RawCell(0) == 0xFFFFFFFFu &&
                        c->EVT->RawCell(63) == 0xFF000080u;
        patch->unLockPatch();
        return ok;
    })) << "\"Video to Color Arr\"";
    EXPECT_TRUE(Until([&] {
        const std::vector<float> d = Array(data, "data array");
        return d.size() == 64 * 32 && d[0] == 1 && d[63] == 14.0f / 255;
    })) << "\"Video to Data Arr\": the luminance of white and of blue 80";
}

TEST_F(VideoSourcesInProgram, VideoToLaserAndVideoTo3DPointsGiveThePointsOfTheFrame) {
    // A white disc of radius 60 at the centre of 200 x 200 black.
    const std::string disc = Png("disc.png", 200, 200, [](int32_t x, int32_t y) {
        const int32_t dx = x - 100, dy = y - 100;
        return dx * dx + dy * dy <= 3600 ? Px(255, 255, 255) : Px(0, 0, 0);
    });
    Start();
    TuModule* image = Add(555);
    TuModule* laser = Add(627, 300);
    TuModule* points = Add(668, 600);
    ASSERT_TRUE(image && laser && points);
    Control(image, "fit aspect ratio to setup out format")->SetValue(0, false);
    Control(image, "list comma text")->SetTextValue(disc);
    ASSERT_TRUE(Wire(image, "video out", laser, "video in 1"));
    ASSERT_TRUE(Wire(image, "video out", points, "video in 1"));
    Control(points, "size precision")->SetValue(20, false);
    form->MainOn();
    // The laser traces the disc's outline: every point lies on it.
    std::vector<float> xyz;
    EXPECT_TRUE(Until([&] {
        xyz = Array(laser, "laser xyz");
        return xyz.size() >= 3 * 50;
    })) << "points of the outline";
    int32_t off = 0;
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
        const float dx = xyz[i] * 200 - 100, dy = xyz[i + 1] * 200 - 100;
        if (std::abs(std::sqrt(dx * dx + dy * dy) - 60) > 2) ++off;
    }
    EXPECT_EQ(off, 0) << "points off the outline";
    // The 3-D points: the bright cells of a 20 x 20 grid, within the disc.
    EXPECT_TRUE(Until([&] {
        xyz = Array(points, "xyz");
        return !xyz.empty();
    })) << "points of the disc";
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
        const float dx = xyz[i] - 0.5f, dy = xyz[i + 1] - 0.5f;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 0.31f) << xyz[i] << ", " << xyz[i + 1];
    }
    EXPECT_NEAR(double(xyz.size() / 3), 113, 15) << "the disc's cells: pi 6 x 6 of 400";
}

TEST_F(VideoSourcesInProgram, ThePixelMapperSendsThePixelsUnderItsNodesToItsPlotsUniverse) {
    // Light on for this test, off again once the program has gone.
    struct TLightScope {
        std::unique_ptr<TMainForm>& Form;
        int32_t Saved = LightPolicy.LightDMXActive.load();
        explicit TLightScope(std::unique_ptr<TMainForm>& AForm) : Form(AForm) {
            LightPolicy.LightDMXActive = -1;
        }
        ~TLightScope() {
            Form.reset();
            LightPolicy.LightDMXActive = Saved;
        }
    } scope(form);
    // Two colours on a 4 x 2 picture, one under each of two nodes of a 4 x 2 grid.
    const std::string picture = Png("mapped.png", 4, 2, [](int32_t x, int32_t) {
        return x < 2 ? Px(0xC0, 0x40, 0x20) : Px(0x10, 0x80, 0xF0);
    });
    Start();
    auto* master = dynamic_cast<TuMasterLightPanel*>(form->mainWorkspace()->DMXPanel);
    ASSERT_NE(master, nullptr);
    TuModule* image = Add(555);
    auto* mapper = dynamic_cast<TpgVideo_Pixel_Mapper*>(Add(605, 300));
    ASSERT_TRUE(image && mapper);
    const int32_t universe = master->Plot(0).UniverseNum;
    mapper->NodesWidth->SetValueNoCallBack(4);
    mapper->NodesHeight->SetValueNoCallBack(2);
    mapper->ClearMapper();
    for (const auto& [x, y, channel] : {std::tuple{0, 0, 1}, {3, 1, 4}}) {
        TPixelNode* n = mapper->Node(x, y);
        ASSERT_NE(n, nullptr);
        n->enabled = -1, n->universe = universe, n->channel = channel, n->pixeltype = 0; // RGB
    }
    mapper->UpdateActivePixels();
    Control(image, "fit aspect ratio to setup out format")->SetValue(0, false);
    Control(image, "list comma text")->SetTextValue(picture);
    ASSERT_TRUE(Wire(image, "video out", mapper, "video in 1"));
    form->MainOn();
    std::vector<uint8_t> sent;
    EXPECT_TRUE(Until([&] {
        Lock(Lockers.LockDirectDMX, nullptr);
        const auto& payload = master->Plot(0).ArtNetPacket.Payload;
        sent.assign(payload.begin(), payload.begin() + 6);
        UnLock(Lockers.LockDirectDMX);
        return sent == std::vector<uint8_t>{0xC0, 0x40, 0x20, 0x10, 0x80, 0xF0};
    })) << "channels 1 to 6 of plot 1: "
        << int(sent[0]) << " " << int(sent[1]) << " " << int(sent[2]) << " " << int(sent[3]) << " "
        << int(sent[4]) << " " << int(sent[5]);
}

// A fragment shader file dropped on a patch makes the shader module that
// runs it: the file is its fragment shader and the header's input its inlet.
// A patch that names a file for the module loads its saved shader, not the file.
TEST_F(VideoSourcesInProgram, AShaderFileDroppedOnAPatchMakesTheShaderModuleThatRunsIt) {
    const std::string file = media + "/tint.fs";
    {
        std::ofstream out(file);
        out << "/*{ \"INPUTS\": [ { \"NAME\": \"amount\", \"TYPE\": \"float\", \"DEFAULT\": 0.5 } ] }*/\n"
               "void main() { gl_FragColor = vec4(amount, 0.0, 0.0, 1.0); }\n";
    }
    Start();
    ASSERT_EQ(DropFilesOnPatch(*patch, {file}, 10, 10), 1);
    ASSERT_EQ(patch->TabModulesLength(), 1);
    auto* shader = dynamic_cast<TpgVideo_OpenGL_Shader*>(patch->findModuleByIndex(0));
    ASSERT_NE(shader, nullptr) << "the shader module";
    EXPECT_EQ(shader->FShaderFileName, file) << "the file is loaded";
    EXPECT_NE(shader->sources[stFragment].find("gl_FragColor = vec4(amount"), std::string::npos)
        << shader->sources[stFragment];
    TuModule* named = patch->AddModule(687, 10, 200, file);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(dynamic_cast<TpgVideo_OpenGL_Shader*>(named)->FShaderFileName, "");
    // It compiles in its view's paint, with OpenGL.
    if (!SharedGLContext()) return;
    form->MainOn();
    EXPECT_TRUE(Until([&] { return shader->findFaderIndexByCaption("amount") >= 0; }))
        << "the header's input on the module";
}

} // namespace
} // namespace tarvo
