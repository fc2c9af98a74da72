// The camera module on a fake camera backend: the setup's camera list with
// duplicate names tagged, capture on the device whose path matches, the "on"
// switch and a device patch's record switching it within a block, a format
// change when stopped, and frames of a moving pattern on "video out". A
// device of the machine is tried only where /dev/video* exists.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "core/model/uSharedRecords.h"
#include "core/services/uMessages.h"
#include "modules/video/pgVideoDeviceIn.h"
#include "platform/camera/uCamera.h"
#include "tests/modules/VideoTestSupport.h"
#include "tests/support/absent_library.h"

namespace tarvo::testing {
namespace {

// Captures produce a moving pattern (red = frame count) on a thread of their own.
class TFakeCameras : public TCameraBackend {
  public:
    // Each capture holds a reference to its backend and writes to that backend's log, so the
    // backend must outlive every capture made from it.
    struct TCapture : TCameraCapture {
        TFakeCameras& Owner;
        explicit TCapture(TFakeCameras& O) : Owner(O) {}
        // Destroying a joinable std::thread ends the process, so the thread is joined here first.
        ~TCapture() override { Stop(); }
        bool Start(const TCameraDevice& D, int32_t AFormat, TCameraFrameProc AOnFrame,
                   std::string&) override {
            // A restart joins the previous thread before Thread is assigned again; assigning over
            // a joinable std::thread would terminate the process.
            Stop();
            {
                std::lock_guard<std::mutex> g(Owner.Lock);
                // Logged as path, "#", format index: the third camera started with format -1 gives
                // "usb-0000:00:14.0-2#-1".
                Owner.Started.push_back(D.Path + "#" + std::to_string(AFormat));
            }
            // Stop() above left the flag set, so it is cleared before the thread exists; otherwise
            // the loop could end without a frame.
            Stop_ = false;
            Thread = std::thread([this, AOnFrame] {
                std::vector<uint8_t> px(8 * 4 * 4);
                // n is 8 bits wide, so the red value runs 0 to 255 and starts again at 0.
                for (uint8_t n = 0; !Stop_.load(); ++n) {
                    for (size_t i = 0; i < px.size(); i += 4)
                        px[i] = 1, px[i + 1] = 2, px[i + 2] = n, px[i + 3] = 255;
                    // The same buffer is refilled for the next frame, so these pixels hold still
                    // only during the call.
                    AOnFrame(8, 4, px.data());
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
            return true;
        }
        void Stop() override {
            // The flag is raised before the join, or the join would never return. A frame callback
            // must not call this, since the thread would be joining itself.
            Stop_ = true;
            if (Thread.joinable()) Thread.join();
        }
        bool Running() const override { return Thread.joinable(); }
        std::atomic<bool> Stop_{false};
        std::thread Thread;
    };
    std::vector<TCameraDevice> Devices() override { return List; }
    std::unique_ptr<TCameraCapture> NewCapture() override { return std::make_unique<TCapture>(*this); }
    // Returns a copy taken under the lock, so a test can read it while a capture is being started
    // elsewhere. The last entry is the latest start.
    std::vector<std::string> StartedCopy() {
        std::lock_guard<std::mutex> g(Lock);
        return Started;
    }
    // Two cameras share a name but differ in path and formats, which is what the tagging and the
    // selection by path are tested on.
    std::vector<TCameraDevice> List{
        {"Cam A", "/dev/v4l/by-id/usb-a", {"YUYV 640 x 480"}},
        {"USB Cam", "usb-0000:00:14.0-1", {"YUYV 640 x 480", "MJPG 1280 x 720"}},
        {"USB Cam", "usb-0000:00:14.0-2", {"YUYV 320 x 240"}},
    };
    std::mutex Lock;
    std::vector<std::string> Started;
};

class DeviceIn : public VideoUnfadedTest {
  protected:
    // The fake backend and an empty list are in place before the scan, so the list is filled from
    // the fake cameras alone. The previous list and comma text are kept for TearDown.
    void SetUp() override {
        VideoUnfadedTest::SetUp();
        SetCameraBackend(&Fake);
        SavedList = VideoPolicy.VideoInDevicesList;
        VideoPolicy.VideoInDevicesList = new TuList<TVideoInDevicesRec>();
        SavedComma = VideoPolicy.VideoInDevicesListCommaText;
        UpdateVideoInDevicesList();
    }
    void TearDown() override {
        // Modules are deleted while the test's device list and the fake backend are still in
        // place.
        for (TpgDevice_Input_Video* m : Modules)
            delete m;
        Modules.clear();
        delete VideoPolicy.VideoInDevicesList;
        VideoPolicy.VideoInDevicesList = SavedList;
        VideoPolicy.VideoInDevicesListCommaText = SavedComma;
        // Fake is a member of this fixture and dies with it, so the global backend must stop
        // pointing to it.
        SetCameraBackend(nullptr);
        VideoUnfadedTest::TearDown();
    }
    // The module is also entered in Modules, which TearDown deletes; a test that deletes one
    // itself must take it out of there. Null comes back if the kind is not found or has another
    // type.
    TpgDevice_Input_Video* MakeModule(TuComponent* AOwner) {
        static const std::vector<TModuleKind> kinds = VideoModuleKinds();
        for (const TModuleKind& k : kinds)
            if (k.Num == 505) {
                auto* m = dynamic_cast<TpgDevice_Input_Video*>(k.Create(AOwner, 0, 0, -1, -1));
                if (m) Modules.push_back(m);
                return m;
            }
        ADD_FAILURE() << "no kind 505";
        return nullptr;
    }
    // Handles what is queued for the main thread. The tests call it between Process() and reading
    // "running".
    static void Pump() {
        if (MessagesHandler(qtMain)) ProcessMessagesQueue(qtMain);
    }
    // ACount is compared with the module's running total, not with frames since the call. The wait
    // gives up after 30000 sleeps of 2 ms, about a minute at least.
    static bool WaitFrames(TpgDevice_Input_Video* M, int64_t ACount) {
        for (int i = 0; i < 30000 && M->FramesOut.load() < ACount; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return M->FramesOut.load() >= ACount;
    }
    TFakeCameras Fake;
    TuList<TVideoInDevicesRec>* SavedList = nullptr;
    std::string SavedComma;
    std::vector<TpgDevice_Input_Video*> Modules;
};

TEST_F(DeviceIn, DuplicateNamesAreTaggedAndListTheFormatsOfTheFirst) {
    auto& list = *VideoPolicy.VideoInDevicesList;
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].name, "Cam A");
    const std::regex tagged("USB Cam \\[#[0-9A-Fa-f]{4}\\]");
    EXPECT_TRUE(std::regex_match(list[1].name, tagged)) << list[1].name;
    EXPECT_TRUE(std::regex_match(list[2].name, tagged)) << list[2].name;
    EXPECT_NE(list[1].name, list[2].name);
    EXPECT_EQ(list[1].settingsCommaText, "YUYV 640 x 480,MJPG 1280 x 720");
    // The third camera offers only "YUYV 320 x 240" itself, yet its record carries the formats of
    // the first camera of that name.
    EXPECT_EQ(list[2].settingsCommaText, list[1].settingsCommaText);
    EXPECT_EQ(list[2].currentIndex, -1);
    // A second scan lists each camera once.
    UpdateVideoInDevicesList();
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(VideoPolicy.VideoInDevicesListCommaText, "Cam A," + list[1].name + "," + list[2].name);
}

TEST_F(DeviceIn, TheCameraListAndOnSwitchRunTheCameraOfThatPath) {
    TpgDevice_Input_Video* m = MakeModule(Unfaded.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Num, 505);
    ASSERT_NE(m->CameraComboBox, nullptr);
    // The index is set silently, then the callback is delivered by hand on the next line.
    m->CameraComboBox->ForceItemIndexNoCallBack(2); // the second "USB Cam"
    m->CallBack(m->CameraComboBox, 0, 2579, 0);
    ASSERT_TRUE(WaitFrames(m, 3));
    EXPECT_EQ(Fake.StartedCopy().back(), "usb-0000:00:14.0-2#-1");
    // Frames of the pattern on the outlet, the capture's B, G, R turned into R, G, B.
    TuFrame* f = nullptr;
    {
        // The capture is still delivering frames on its own thread, so the outlet's pointer is
        // turned into a frame under the patch lock.
        m->Patch()->LockPatch();
        Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(*m->BitMapFrameOut->EVT, 0), f);
        m->Patch()->unLockPatch();
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Width(), 8);
    // Blue and green are constant in the pattern; red changes with each frame, so it is not
    // compared.
    EXPECT_EQ(f->GetPixelNoCheck(0, 0).B, 1);
    EXPECT_EQ(f->GetPixelNoCheck(0, 0).G, 2);
    // "on" off: the next block stops it and the outlet empties.
    m->running = true;
    // Set without a callback, so Process() has to notice the change of the switch itself.
    m->OnOff->SetValueNoCallBack(0);
    m->Process();
    Pump();
    EXPECT_FALSE(m->running.load());
    const int64_t frames = m->FramesOut.load();
    // At 2 ms a frame, a capture still running would add up to about fifteen frames in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(m->FramesOut.load(), frames);
    EXPECT_EQ(m->BitMapFrameOut->EVT->Flen, 0);
    // A format change while stopped starts nothing.
    const size_t starts = Fake.StartedCopy().size();
    m->ChangeFormat();
    EXPECT_EQ(Fake.StartedCopy().size(), starts);
    // On again: running within the block.
    m->OnOff->SetValueNoCallBack(1);
    m->Process();
    Pump();
    EXPECT_TRUE(m->running.load());
    EXPECT_TRUE(WaitFrames(m, frames + 3));
}

TEST_F(DeviceIn, ADevicePatchFollowsItsRecordsSwitch) {
    // This patch lives on the test's stack and is gone before TearDown runs, which is why the
    // module is deleted at the end of the body.
    TTestPatch device;
    device.Type = ptVideoInDevice;
    // The caption equals the name of a listed camera, and the start logged further down is at that
    // camera's path.
    device.SetCaption("Cam A");
    TpgDevice_Input_Video* m = MakeModule(&device);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->inDevicePatch);
    EXPECT_EQ(m->CameraComboBox, nullptr);
    TVideoInDevicesRec* r = m->DeviceRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->InputModule, m);
    m->Process();
    Pump();
    EXPECT_FALSE(m->running.load());
    r->active = -1;
    // The index becomes the format handed to the capture, seen as "#0" in the log.
    r->currentIndex = 0;
    m->Process();
    Pump();
    EXPECT_TRUE(m->running.load());
    EXPECT_TRUE(WaitFrames(m, 2));
    EXPECT_EQ(Fake.StartedCopy().back(), "/dev/v4l/by-id/usb-a#0");
    r->active = 0;
    m->Process();
    Pump();
    EXPECT_FALSE(m->running.load());
    delete m;
    Modules.clear();
}

TEST(DeviceInMachine, AMachineCameraListsItsFormats) {
    bool any = false;
    std::error_code ec;
    // With an error code, a /dev that cannot be opened gives an empty loop instead of an
    // exception. rfind at position 0 is a prefix test: "video0" matches.
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec))
        any = any || e.path().filename().string().rfind("video", 0) == 0;
    if (!any) GTEST_SKIP() << "no /dev/video* on this machine (v4l2loopback needs a kernel module)";
    // The backend may still list nothing, and then the test passes without a check.
    for (const TCameraDevice& d : CameraBackend().Devices()) {
        EXPECT_FALSE(d.Name.empty());
        EXPECT_FALSE(d.Path.empty());
        for (const std::string& f : d.Formats)
            EXPECT_TRUE(std::regex_match(f, std::regex(".... [0-9]+ x [0-9]+"))) << f;
    }
}

// Before any camera use in this process: the library is opened on first use.
TEST(CameraLibrary, WithoutTheLibraryNoCameraIsListedOrOpenedAndTheErrorNamesIt) {
    const TAbsentLibraryScope absent(&SetCameraLibraryName, "libv4l2-absent.so.0", "libv4l2.so.0");
    if (!absent.Active()) GTEST_SKIP() << "libv4l2 is bound in this process";
    SetCameraBackend(nullptr);
    EXPECT_TRUE(CameraBackend().Devices().empty());
    const std::unique_ptr<TCameraCapture> c = CameraBackend().NewCapture();
    std::string e;
    // The null frame callback is never reached, because Start fails when the library cannot be
    // opened.
    EXPECT_FALSE(c->Start({"camera", "/dev/video0", {}}, -1, nullptr, e));
    EXPECT_EQ(e, "libv4l2-absent.so.0 could not be opened: no camera can be listed or opened");
    EXPECT_FALSE(c->Running());
}

} // namespace
} // namespace tarvo::testing
