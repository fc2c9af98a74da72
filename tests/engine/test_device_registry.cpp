/*
 * Checks how TuSetup_Panel finds device libraries, gives them to the audio, MIDI, laser and DMX
 * slots, and derives settings from them. Each test writes dummy library files into a temporary
 * tree, and a substitute loader turns a file's name into a fake device, so FindDevices runs
 * without real shared libraries. Results are read from the panel's slots and list, from the log
 * file and from captured trace lines. Settings and kiosk, video and light policies are global and
 * outlive a test, so the order of setup, changes and resets matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/model/uAudioDriverLayout.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/devices/TuSetup_Panel.h"
#include "tests/core/TraceCapture.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/fake_device.h"

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// The kind each test library declares, by short name; "Broken" fails to load.
const std::map<std::string, int32_t> Kinds = {
    {"DeviceAudioA", DeviceKindAudio}, {"DeviceAudioB", DeviceKindAudio},  {"DeviceMidi", DeviceKindMIDI},
    {"DeviceLaser", DeviceKindLaser},  {"DeviceHidden", DeviceKindHidden}, {"DeviceOther", 12},
};

// Only the file name decides the result: folder and extension are stripped and the rest is looked
// up in Kinds. A name not in the table throws, which is how "Broken" stands for a library that
// cannot be opened.
std::unique_ptr<TuDeviceModule> LoadFake(const std::string& path) {
    const std::string name = uFileRemoveExt(uFileExtractName(path));
    auto it = Kinds.find(name);
    if (it == Kinds.end()) throw std::runtime_error("cannot open " + name);
    auto d = std::make_unique<TFakeDevice>(it->second, name);
    // Neither value is usable as it stands: 300.4 is above the channel limit and 7.6 is
    // fractional. The channel count test expects 256 and 8 from them, so changing them changes
    // what that test proves.
    d->Controls = {{"num of inputs", 300.4f}, {"num of outputs", 7.6f}};
    return d;
}

class DeviceRegistryTest : public TraceCapture {
  protected:
    void SetUp() override {
        TraceCapture::SetUp();
        root = test::MakeTempFolder("tarvo-devices");
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_FALSE(root.empty());
        TarvoSettings.ApplicationPath = root;
        TarvoSettings.UserModuleExtension = "usr-linux64";
        // Both extensions are deliberately equal, so a search made once per extension would meet
        // every file twice. The count of 7 in the first test depends on this.
        TarvoSettings.UserModuleUniversalExtension = "usr-linux64";
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
        // Must be in place before FindDevices, since the files AddLibrary writes hold plain text
        // that no real loader could open.
        SetDeviceLibraryLoader(LoadFake);
        KioskPolicy.ModeNoAudio = 0;
        KioskPolicy.ModeNoLaser = 0;
        Panel = std::make_unique<TuSetup_Panel>();
    }
    void TearDown() override {
        // The panel goes first, while the loader, log and folder it was used with still exist. The
        // log is closed before the tree is removed, and the base class is torn down last,
        // mirroring SetUp.
        Panel.reset();
        SetDeviceLibraryLoader(nullptr);
        KioskPolicy.ModeNoAudio = 0;
        KioskPolicy.ModeNoLaser = 0;
        CloseLogFile();
        fs::remove_all(root);
        TraceCapture::TearDown();
    }
    void AddLibrary(const std::string& relative) {
        test::WriteBytes(fs::path(root) / "Contents/Resources/Devices" / relative, "not a real library");
    }
    // Maps an empty slot to a printable word, so a slot can be compared as a string without
    // dereferencing null.
    std::string Name(const TuDeviceModule* m) { return m ? m->ShortFname() : "(none)"; }
    std::vector<std::string> ListedNames() {
        std::vector<std::string> v;
        for (TuDeviceModule* m : Panel->DevicesModules)
            v.push_back(m->ShortFname());
        return v;
    }
    bool LogHas(const std::string& text) {
        std::ifstream in(CurrentLogFileName());
        for (std::string l; std::getline(in, l);)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Counts matches instead of reporting mere presence, so a test can require that an error was
    // raised exactly once.
    int ErrorsWith(const std::string& part) {
        auto e = Errors();
        return int(std::count_if(e.begin(), e.end(),
                                 [&](const std::string& s) { return s.find(part) != std::string::npos; }));
    }

    std::string root;
    std::unique_ptr<TuSetup_Panel> Panel;
};

TEST_F(DeviceRegistryTest, TheFirstLibraryOfEachKindTakesItsSlot) {
    for (const char* f : {"DeviceAudioA.usr-linux64", "sub/DeviceAudioB.usr-linux64",
                          "DeviceMidi.usr-linux64", "DeviceLaser.usr-linux64", "DeviceHidden.usr-linux64",
                          "DeviceOther.usr-linux64", "PluginWrapper.usr-linux64", "notes.txt"})
        AddLibrary(f);
    const TStringList files = Panel->GetDevicesFilesList();
    // Eight files were written; notes.txt has the wrong extension and is left out.
    EXPECT_EQ(files.size(), 7u); // each library once, though both extensions are the same
    Panel->FindDevices();

    // Which audio library comes first is the file search's order; that one wins.
    auto firstAudio = std::find_if(files.begin(), files.end(), [](const std::string& f) {
        return f.find("DeviceAudio") != std::string::npos;
    });
    const std::string winner = uFileRemoveExt(uFileExtractName(*firstAudio));
    const std::string loser = winner == "DeviceAudioA" ? "DeviceAudioB" : "DeviceAudioA";
    EXPECT_EQ(Name(Panel->AudioDevice), winner);
    // The losing audio library is reported once but stays loaded and listed, as the checks below
    // show; it only gets no slot.
    EXPECT_EQ(ErrorsWith("duplicated device:" + loser), 1);
    EXPECT_EQ(Name(Panel->MIDIDevice), "DeviceMidi");
    EXPECT_EQ(Name(Panel->LaserDevice), "DeviceLaser");
    EXPECT_EQ(Name(Panel->DMXDevice), "(none)");
    // Kind 6 is loaded but not listed; the plug-in wrapper is never loaded as a device.
    EXPECT_EQ(Panel->DeviceLibraries.size(), 6u);
    auto listed = ListedNames();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"DeviceAudioA", "DeviceAudioB", "DeviceLaser", "DeviceMidi",
                                                "DeviceOther"}));
    EXPECT_FALSE(KioskPolicy.ModeNoAudio.IsOn());
    EXPECT_TRUE(LogHas("Device found : PluginWrapper.usr-linux64"));

    Panel->SetPluginWrapperFileName();
    EXPECT_EQ(TarvoSettings.PluginWrapperShortFileName, "PluginWrapper");
    EXPECT_EQ(uFileExtractName(TarvoSettings.PluginWrapperFileName), "PluginWrapper.usr-linux64");
}

TEST_F(DeviceRegistryTest, KioskSwitchesKeepLibrariesOutOfTheirSlots) {
    for (const char* f : {"DeviceAudioA.usr-linux64", "DeviceLaser.usr-linux64"})
        AddLibrary(f);
    KioskPolicy.ModeNoAudio = LongBoolTrue; // not even loaded
    KioskPolicy.ModeNoLaser = LongBoolTrue; // loaded and listed, no slot
    Panel->FindDevices();
    EXPECT_EQ(Name(Panel->AudioDevice), "(none)");
    EXPECT_EQ(Name(Panel->LaserDevice), "(none)");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"DeviceLaser"}));
}

TEST_F(DeviceRegistryTest, WithoutAnAudioLibraryTheEngineRunsWithoutAudio) {
    AddLibrary("DeviceMidi.usr-linux64");
    AddLibrary("Broken.usr-linux64");
    Panel->FindDevices();
    EXPECT_EQ(Name(Panel->MIDIDevice), "DeviceMidi"); // the broken one did not stop the others
    EXPECT_TRUE(LogHas("Error : TuSetup_Panel.AddDeviceFromList-PatchHiden.AddModule:Broken.usr-linux64"));
    // SetUp cleared this switch, so it was FindDevices that turned it on after finding no audio
    // device.
    EXPECT_TRUE(KioskPolicy.ModeNoAudio.IsOn());
}

TEST_F(DeviceRegistryTest, AudioChannelCountsComeFromTheDeviceAtMost256) {
    AddLibrary("DeviceAudioA.usr-linux64");
    Panel->FindDevices();
    Panel->GetNbAudioInOut();
    // 300.4 is cut to the limit of 256, while 7.6 becomes 8, so the count is rounded and not
    // truncated.
    EXPECT_EQ(TarvoSettings.AudioNumOfInputs.load(), 256);
    EXPECT_EQ(TarvoSettings.AudioNumOfOutputs.load(), 8);
    // Published for the patches' driver layout as well.
    TAudioDriverLayout l;
    uint32_t generation = 0;
    ASSERT_TRUE(TryReadAudioDriverLayout(l, generation));
    EXPECT_EQ(l.Inputs, 256);
    EXPECT_EQ(l.Outputs, 8);
    // The published layout lives outside the panel, so it is withdrawn here and not left for later
    // tests.
    ClearAudioDriverLayout();
    Panel->DestroyDevices();
    EXPECT_EQ(Name(Panel->AudioDevice), "(none)");
    EXPECT_TRUE(Panel->DevicesModules.empty());
}

} // namespace

namespace {

// A buffer the engine runs in several blocks is no fault: only one that lasts
// longer than a light frame (40 ms at 25 frames a second) while frames go out
// is warned about, once.
TEST_F(DeviceRegistryTest, BufferWarningComesOnceAndOnlyForABufferLongerThanALightFrameWithFrameOutputs) {
    // Recounts all the lines captured so far on each call, so the result is a running total for
    // the test, not a count per case.
    auto warnings = [&] {
        const auto lines = PanelLines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("warning_buffer_too_large") != std::string::npos;
        });
    };
    const double rate = TarvoSettings.SampleRate;
    struct Case {
        float Buffer;
        double Rate;
        bool Video;
        // Expected running total after this case. The silent cases must therefore come before the
        // first warning: 2048 frames at 48000 last 42.7 ms and raise it to 1, and 4096 frames, at
        // 85.3 ms, leave it at 1.
        long Warnings;
    } cases[] = {
        {2048, 48000, false, 0}, // no video, DMX, Art-Net or sACN output
        {1024, 44100, true, 0},  // 23 ms: several blocks, no warning
        {1024, 48000, true, 0},
        {2048, 48000, true, 1},  // 43 ms
        {4096, 48000, true, 1},  // once a run
    };
    LightPolicy.LightSpeedFPS = 25;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Buffer << " frames at " << c.Rate);
        TarvoSettings.AudioBufferSize = c.Buffer;
        SetEngineFormat(c.Rate, TarvoSettings.BLOC);
        VideoPolicy.VideoActive = c.Video ? LongBoolTrue : 0;
        Panel->TestBufferSizeTooLarge();
        EXPECT_EQ(warnings(), c.Warnings);
    }
    VideoPolicy.VideoActive = 0;
    TarvoSettings.AudioBufferSize = 0;
    // Puts back the sample rate saved before the loop, since each case changed the engine's shared
    // format.
    SetEngineFormat(rate, TarvoSettings.BLOC);
}

TEST_F(DeviceRegistryTest, VideoSpeedAndVideoInputsByName) {
    // Zero and negative speeds fall back to 10 ms. Otherwise the interval is 1000 / fps with the
    // fraction dropped: 30 gives 33 and 60 gives 16, not 17.
    for (auto [fps, ms] : {std::pair{0, 10}, std::pair{-5, 10}, std::pair{30, 33}, std::pair{60, 16}}) {
        VideoPolicy.VideoSpeedFPS = fps;
        Panel->CalcVideoSpeed();
        EXPECT_EQ(VideoPolicy.VideoSpeedMS.load(), ms) << fps;
    }
    TuList<TVideoInDevicesRec> inputs;
    for (const char* name : {"usb camera", "caméra"}) {
        TVideoInDevicesRec rec;
        rec.name = name;
        inputs.Add(rec);
    }
    VideoPolicy.VideoInDevicesList = &inputs;
    // The result must be the address of the list's own entry, not of a copy.
    EXPECT_EQ(Panel->GetVideoDeviceInfoByName("USB CAMERA"), &inputs[0]);
    EXPECT_EQ(Panel->GetVideoDeviceInfoByName("CAMéRA"), &inputs[1]);
    EXPECT_EQ(Panel->GetVideoDeviceInfoByName("CAMÉRA"), nullptr); // only A to Z ignore case
    // The policy holds a bare pointer to the local list, which would dangle once this test
    // returns.
    VideoPolicy.VideoInDevicesList = nullptr;
}

TEST_F(DeviceRegistryTest, AvailabilityFollowsKioskSwitchesAndDevices) {
    AddLibrary("DeviceLaser.usr-linux64");
    EXPECT_FALSE(LaserIsActive());
    Panel->FindDevices();
    EXPECT_TRUE(LaserIsActive());
    // The laser device is still in its slot; the switch alone makes it unavailable, with no new
    // FindDevices call.
    KioskPolicy.ModeNoLaser = LongBoolTrue;
    EXPECT_FALSE(LaserIsActive());

    EXPECT_TRUE(MIDILearnIsAvailable());
    KioskPolicy.State = LongBoolTrue;
    KioskPolicy.HideMIDIlearn = LongBoolTrue;
    EXPECT_FALSE(MIDILearnIsAvailable());
    KioskPolicy.State = 0;
    KioskPolicy.HideMIDIlearn = 0;

    VideoPolicy.VideoActive = LongBoolTrue;
    EXPECT_TRUE(VideoIsActive());
    // The kiosk switch overrides VideoActive, which stays on here.
    KioskPolicy.ModeNoVideo = LongBoolTrue;
    EXPECT_FALSE(VideoIsActive());
    KioskPolicy.ModeNoVideo = 0;
    VideoPolicy.VideoActive = 0;
}

} // namespace
