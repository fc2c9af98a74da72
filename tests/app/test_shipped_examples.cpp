// The example workspaces, workspace templates and grid-line racks the bundle
// ships: each opens in the program with its modules and wires, the examples
// play on both of the device's channels, and a grid line's template appends a
// rack whose patch carries the line's channels from its input strip to its
// output strip. WriteExamples makes those files with the program itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "SoundTestSupport.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uSharedCell.h"
#include "app/grid/uGridElement.h"
#include "app/panels/pgComment.h"
#include "modules/widgets/pgPanelText.h"
#include "app/panels/uDevicesPanel.h"
#include "engine/devices/TuSetup_Panel.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "engine/commands/uInternalVars.h"
#include "engine/commands/uTemplates.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"
#include "modules/audio/pgMIDISampler.h"
#include "modules/light/uFixture.h"
#include "modules/video/pgVideoPlayer.h"
#include "modules/light/uFixtureParameter.h"
#include "modules/light/uLightMaster.h"
#include "tests/controls/TraceCatcher.h"
#include "tests/core/setup_file.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

constexpr int32_t ShippedSine = 338, ShippedLFO = 84;
constexpr int32_t ShippedSampler = 347;
constexpr int32_t ShippedStepSequencer = 269, ShippedFader = 3, ShippedFilter = 326;
constexpr int32_t PanelTextModuleNum = 79;
constexpr int32_t ShippedVideoPlayer = 871, ShippedVideoOut = 506, ShippedMirror = 538, ShippedVignette = 597,
                  ShippedPerspective = 520;
constexpr int32_t ShippedMIDISampler = 406, ShippedMIDIStepSequencer = 274;

const std::string Resources = std::string(TARVO_TEST_SOURCE_DIR) + "/resources";

std::vector<std::string> FilesIn(const std::string& AFolder, const std::string& AExt) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(AFolder, ec))
        if (e.path().extension() == AExt) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct TPatchCounts {
    int32_t Modules = 0, Wires = 0;
};

TPatchCounts Counts(const TuWorkspace_panel& W) {
    TPatchCounts c;
    for (TuRack* r : W.Racks())
        for (TuPatch* p : r->Patches) {
            c.Modules += p->TabModulesLength();
            c.Wires += int32_t(p->Wires().size());
        }
    return c;
}

int32_t CountOfType(const TuPatch& P, int32_t ANum) {
    int32_t n = 0;
    for (int32_t i = 0; i < P.TabModulesLength(); ++i)
        if (auto* m = dynamic_cast<TuModule*>(P.findModuleByIndex(i)); m && m->Num == ANum) ++n;
    return n;
}

// The control of M captioned ACaption (its index among M's controls in AIndex).
TuFader* ControlNamed(TuModule& M, const std::string& ACaption, int32_t* AIndex = nullptr) {
    for (int32_t t = 0; t < M.LengthTabFaders; ++t)
        if (TuFader* f = M.TabFaders[size_t(t)].Control; f && RemoveTrailingIndex(f->GetCaption()) == ACaption) {
            if (AIndex) *AIndex = t;
            return f;
        }
    ADD_FAILURE() << "no control " << ACaption;
    return nullptr;
}

// The control of M captioned ACaption set to AValue, as a person sets it.
void SetControl(TuModule& M, const std::string& ACaption, float AValue, bool ACallBack = true) {
    if (TuFader* f = ControlNamed(M, ACaption)) f->SetValue(AValue, ACallBack);
}

class ShippedExamples : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(Folder);
        ASSERT_FALSE(HasFatalFailure());
        // The grid-line templates load their racks from the bundle's templates;
        // what the program names, it names in English.
        for (const char* d : {"Templates", "Languages", "Medias"})
            fs::copy(Resources + "/" + d, Folder.Root + "/Contents/Resources/" + d, fs::copy_options::recursive);
        LoadLanguageIndex(0);
        // The bundle's files by name, as a start lists them: a workspace made
        // in another bundle finds its sounds here.
        ReadAllPackageFilesList();
        Setup = std::make_unique<test::TTestSetup>(Folder.Root);
        Form = test::BuildTestProgram();
        test::ServeMainWindow();
        test::RunBlocksHere(*Form);
    }
    void TearDown() override {
        Form.reset();
        Setup.reset();
        test::EndMainFormTest(Folder);
    }
    TuWorkspace_panel& Workspace() { return *Form->mainWorkspace(); }
    bool Open(const std::string& AFile) { return Workspace().OpenName(AFile, false, false, true, -1); }

    test::TAppFolder Folder;
    std::unique_ptr<test::TTestSetup> Setup;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ShippedExamples, EveryTutorialOpensWithItsWiresAndPlaysOnTheFirstChannel) {
    const std::vector<std::string> files = FilesIn(Resources + "/Library/Tutorial", ".wkp");
    ASSERT_GE(files.size(), 4u);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(Open(f));
        const TPatchCounts c = Counts(Workspace());
        EXPECT_GE(c.Modules, 2);
        EXPECT_GE(c.Wires, 1);
        const auto [left, right] = test::PlayBlocks(*Form, 40);
        EXPECT_GT(left, 0.005) << "the example is heard";
        EXPECT_LT(left, 1.0) << "and does not clip";
        EXPECT_NEAR(right, left, left * 0.05) << "on both channels";
    }
}

// What a module shows on its rack shows in a shipped workspace or library
// patch: its panel is visible, on the control panel of its patch, its caption
// in a colour one sees.
TEST_F(ShippedExamples, EveryShippedDocumentShowsItsModulesPanelsOnTheirRack) {
    size_t panels = 0;
    const auto expectPanelsShown = [&] {
        test::ServeMainWindow();
        for (TuRack* r : Workspace().Racks())
            for (TuPatch* p : r->Patches)
                for (int32_t i = 0; i < p->TabModulesLength(); ++i) {
                    auto* m = dynamic_cast<TuModule*>(p->findModuleByIndex(i));
                    TuControlBase* panel = m ? m->GetPanCtrl() : nullptr;
                    if (!panel) continue;
                    SCOPED_TRACE(m->GetCaption());
                    ++panels;
                    EXPECT_TRUE(panel->GetVisible());
                    EXPECT_EQ(panel->Parent(), p->GetControlPanel());
                    EXPECT_NE(ColorAlpha(panel->GetCaptionFontColor()), 0);
                    // Inside its rack's control panel, which stays inside the rack.
                    const TRectF at = panel->GetAbsoluteRect(), cp = p->GetControlPanel()->GetAbsoluteRect(),
                                 rack = r->GetAbsoluteRect();
                    EXPECT_LE(at.Right, cp.Right + 0.5f) << at.Left << "-" << at.Right << " in " << cp.Left << "-" << cp.Right;
                    EXPECT_LE(at.Bottom, cp.Bottom + 0.5f) << at.Top << "-" << at.Bottom << " in " << cp.Top << "-" << cp.Bottom;
                    EXPECT_LE(cp.Right, rack.Right + 0.5f) << cp.Left << "-" << cp.Right << " in " << rack.Left << "-" << rack.Right;
                    // Above the output strip: nothing of it, the note included, runs under the strip.
                    if (auto* out = dynamic_cast<TuControlBase*>(r->FirstOut()); out && out->GetVisible()) {
                        EXPECT_LE(at.Bottom, out->GetAbsoluteRect().Top + 0.5f) << at.Top << "-" << at.Bottom;
                    }
                }
    };
    for (const char* d : {"/Library/Tutorial", "/Library/Demos", "/Templates/Workspaces"})
        for (const std::string& f : FilesIn(Resources + d, ".wkp")) {
            SCOPED_TRACE(f);
            ASSERT_TRUE(Open(f));
            expectPanelsShown();
        }
    // Once a video example has switched video on, a rack that carries no
    // video still shows no video lines on its strips (eight empty rows each,
    // which took the place of the note).
    const TLongBool video = VideoPolicy.VideoActive;
    VideoPolicy.VideoActive = LongBoolTrue;
    for (const char* d : {"/Library/Tutorial", "/Library/Demos"})
        for (const std::string& f : FilesIn(Resources + d, ".wkp")) {
            SCOPED_TRACE(f + " with video on");
            ASSERT_TRUE(Open(f));
            test::ServeMainWindow();
            for (TuRack* r : Workspace().Racks())
                for (TuRackStripIntf* s : {r->FirstIn(), r->FirstOut()})
                    if (auto* strip = dynamic_cast<TuRackInOutPanel*>(s)) {
                        for (TuFader* v : strip->VideoVumeter) {
                            EXPECT_FALSE(v->GetVisible()) << strip->GetCaption();
                        }
                    }
        }
    VideoPolicy.VideoActive = video;
    for (const char* d : {"/Library/Audio", "/Library/Data"})
        for (const std::string& f : FilesIn(Resources + d, ".pat")) {
            SCOPED_TRACE(f);
            ASSERT_TRUE(Workspace().ClearAll(true, false));
            ASSERT_TRUE(Workspace().AddEmptyRack()->Patches.front()->openPatch(f));
            expectPanelsShown();
        }
    EXPECT_GE(panels, 7u);
}

TEST_F(ShippedExamples, WorkspaceTemplatesOpenAsARackReadyToPatch) {
    const std::vector<std::string> files = FilesIn(Resources + "/Templates/Workspaces", ".wkp");
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(Open(f));
        EXPECT_FALSE(Workspace().Racks().empty());
        if (f.find("Light Desk") != std::string::npos) {
            auto* master = dynamic_cast<TuMasterLightPanel*>(Workspace().DMXPanel);
            ASSERT_NE(master, nullptr);
            EXPECT_EQ(master->Plot(0).CalcPacketSize(), 1 + 3 + 4 + 10) << "its four fixtures on the first plot";
        }
        EXPECT_LT(test::PlayBlocks(*Form, 4).first, 1e-6) << "a template plays nothing by itself";
    }
}

// The light demo opens with its rig on the first plot and, the engine
// running, fills the plot's Art-Net frame with its look.
TEST_F(ShippedExamples, TheLightDemoFillsItsArtNetFrameWithItsLook) {
    ASSERT_TRUE(Open(Resources + "/Library/Demos/Light Rig.wkp"));
    auto* master = dynamic_cast<TuMasterLightPanel*>(Workspace().DMXPanel);
    ASSERT_NE(master, nullptr);
    TuPlot& plot = master->Plot(0);
    EXPECT_EQ(plot.CalcPacketSize(), 3 + 3 + 1 + 4) << "two RGB pars, a dimmer and an RGBW par";
    test::PlayBlocks(*Form, 20);
    const auto& dmx = plot.ArtNetPacket.Payload;
    // Channel by channel: the first par warm, the second cold, the dimmer at 80 %, the RGBW par amber.
    const int expected[] = {255, 128, 26, 51, 102, 255, 204, 255, 76, 0, 153};
    for (size_t c = 0; c < std::size(expected); ++c)
        EXPECT_EQ(int(dmx[c]), expected[c]) << "channel " << c + 1;
    ASSERT_TRUE(plot.NetworkSettings());
    EXPECT_TRUE(plot.NetworkSettings()->ArtNetsend) << "sent as Art-Net";
}

TuModule* FirstOfType(const TuWorkspace_panel& W, int32_t ANum) {
    for (TuRack* r : W.Racks())
        for (TuPatch* p : r->Patches)
            for (int32_t i = 0; i < p->TabModulesLength(); ++i)
                if (auto* m = dynamic_cast<TuModule*>(p->findModuleByIndex(i)); m && m->Num == ANum) return m;
    return nullptr;
}

// The video demo's player holds the bundle's clip, wherever the bundle lies,
// and its picture goes through two effects to the output.
TEST_F(ShippedExamples, TheVideoDemoPlaysTheBundlesClipThroughItsEffects) {
    ASSERT_TRUE(Open(Resources + "/Library/Demos/Video Effects.wkp"));
    auto* player = dynamic_cast<TpgVideo_Player*>(FirstOfType(Workspace(), ShippedVideoPlayer));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->FilesList->Count(), 1);
    EXPECT_EQ(player->FilesList->Items()[0], Folder.Root + "/Contents/Resources/Medias/Videos/Colour Rings.mp4");
    EXPECT_TRUE(fs::is_regular_file(player->FilesList->Items()[0]));
    EXPECT_EQ(Counts(Workspace()).Wires, 3);
    EXPECT_NE(FirstOfType(Workspace(), ShippedVideoOut), nullptr);
}

// The grid demo's elements find their fader and presets again; with the
// main switch on, its first section fades the tone in and its third recalls
// the higher pitch.
TEST_F(ShippedExamples, TheGridDemoFadesItsToneInAndRecallsItsPresets) {
    ASSERT_TRUE(Open(Resources + "/Library/Demos/Grid Show.wkp"));
    auto* grid = dynamic_cast<TuGridPanel*>(Workspace().GridPanel);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Sections.size(), 3u);
    ASSERT_EQ(grid->ElementsList.size(), 3u);
    // Each shows with the grid, though it was saved while the grid was not shown.
    for (const TuGridElement* e : grid->ElementsList) {
        EXPECT_FALSE(e->TargetIDNotFound) << e->GetCaption();
        EXPECT_TRUE(e->GetCanShow()) << e->GetCaption();
    }
    ASSERT_EQ(Workspace().Presets()->GetNbPresets(), 2);
    EXPECT_EQ(grid->ElementsList[1]->Target(), Workspace().Presets()->PresetAt(0));
    EXPECT_EQ(grid->ElementsList[2]->Target(), Workspace().Presets()->PresetAt(1));
    // Opened with its play on: the main switch (Space) alone runs the show.
    EXPECT_TRUE(grid->OnOffIsOn()) << "the grid is ready to play";
    const int32_t second = int32_t(TarvoSettings.SampleRate / TarvoSettings.BLOC);
    const double early = test::PlayBlocks(*Form, second / 2).first;
    const double later = test::PlayBlocks(*Form, 2 * second).first;
    EXPECT_GT(early, 0.002) << "the fade has begun";
    EXPECT_GT(later, 2 * early) << "and goes on";
    EXPECT_LT(later, 1.0);
    // On the third section its preset fades the pitch up, on the preset
    // thread's own clock: the blocks go on until it is there.
    test::PlayBlocks(*Form, 6 * second);
    EXPECT_EQ(grid->cursor.CurrentSectionNum, 2);
    auto* pitch = dynamic_cast<TuModule*>(Workspace().Racks().front()->Patches.front()->findModuleByIndex(2));
    ASSERT_NE(pitch, nullptr);
    TuFader* hz = ControlNamed(*pitch, "fader");
    ASSERT_NE(hz, nullptr);
    // Read as the block reads it: the preset thread writes the fader meanwhile.
    for (int i = 0; i < 1000 && std::fabs(LoadSharedCell(*hz->EVT) - 330) > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        test::PlayBlocks(*Form, 1);
    }
    EXPECT_NEAR(LoadSharedCell(*hz->EVT), 330, 1);
}

// A sampler bank in the bundle names its sounds in the bundle's own form and
// opens with them, wherever the bundle lies.
TEST_F(ShippedExamples, TheKitBankOpensWithTheBundlesSounds) {
    const std::string bank = Resources + "/Medias/Banks/Small Kit.samplerbank";
    auto* kit = dynamic_cast<TpgAudio_Sampler_MIDI*>(
        Workspace().AddEmptyRack()->Patches.front()->AddModule(ShippedMIDISampler, 0, 0, "", "", false, 2));
    ASSERT_NE(kit, nullptr);
    ASSERT_TRUE(kit->OpenName(bank));
    ASSERT_EQ(kit->ElementCount(), 3);
    const struct {
        const char* Sound;
        int Note;
    } kitMap[] = {{"Kick", 36}, {"Snare", 38}, {"Hat", 42}};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kitMap[i].Sound);
        TMIDI_Sampler_Element* e = kit->Element(i);
        EXPECT_EQ(e->Range().NoteMin, kitMap[i].Note);
        ASSERT_EQ(e->FilesList->Count(), 1);
        EXPECT_EQ(e->FilesList->Items()[0],
                  Folder.Root + "/Contents/Resources/Medias/Audio/Small Kit/" + kitMap[i].Sound + ".wav");
    }
}

// The device set a stage starts from opens on the devices panel with its
// devices in place of those there; its four-speaker output, shipped alone
// too, adds itself when dropped on the panel.
TEST_F(ShippedExamples, TheStageDeviceSetOpensItsDevicesAndItsSpeakersDropAlone) {
    TuDevices_Panel* devices = TheDevicesPanel();
    ASSERT_NE(devices, nullptr);
    const auto captions = [&] {
        std::vector<std::string> c;
        for (TuPatch* p : devices->Patches)
            c.push_back(p->GetCaption());
        return c;
    };
    devices->ClearAll(true);
    devices->AddNewDevice(2); // a MIDI input
    ASSERT_TRUE(devices->OpenName(Resources + "/Library/Devices/Stage Devices.deviceset"));
    const std::vector<std::string> opened = captions();
    for (const char* c : {"Stereo In", "Stereo Out", "Four Speakers", "Desk OSC In", "Pre-listen Out"})
        EXPECT_NE(std::find(opened.begin(), opened.end(), c), opened.end()) << c;
    EXPECT_EQ(std::find(opened.begin(), opened.end(), "MIDI in device 0"), opened.end())
        << "the set replaces the devices that were there";
    TuPatch* four = devices->GetPatchByCaption("Four Speakers", {ptAudioOutDevice});
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->TabModulesLength(), 5) << "the output and its four inputs";
    EXPECT_EQ(four->Wires().size(), 4u);
    TuPatch* desk = devices->GetPatchByCaption("Desk OSC In", {ptOSCINDevice});
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(desk->portFilter, 9000);

    devices->ClearAll(true);
    ASSERT_TRUE(devices->DropFile(Resources + "/Library/Devices/Four Speakers.device"));
    four = devices->GetPatchByCaption("Four Speakers", {ptAudioOutDevice});
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->Wires().size(), 4u);
}

// What the bundle ships names no folder of the computer it was made on: its
// files are named from the bundle or from the document.
TEST_F(ShippedExamples, NoShippedDocumentNamesTheFolderItWasMadeIn) {
    for (const char* folder : {"/Library", "/Templates", "/Medias/Banks"})
        for (const auto& e : fs::recursive_directory_iterator(Resources + folder)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                EXPECT_EQ(line.find("/tmp/"), std::string::npos) << e.path() << ":" << n << ": " << line;
        }
}

// Each grid-line template, run as the grid runs it, appends one rack whose
// patch joins as many inlets from the rack's input to as many outlets.
TEST_F(ShippedExamples, GridLineTemplatesAppendARackCarryingEachChannel) {
    const std::vector<TTemplateRec> all =
        ScanTemplateFolders({Folder.Root + "/Contents/Resources/Templates/IML"});
    for (const int32_t n : {2, 4, 8, 16}) {
        const std::string name = "GRIDRACK" + std::to_string(n);
        SCOPED_TRACE(name);
        const auto t = std::find_if(all.begin(), all.end(), [&](const TTemplateRec& r) { return r.name == name; });
        ASSERT_NE(t, all.end());
        EXPECT_TRUE(t->Error.empty()) << t->Error;
        const size_t before = Workspace().Racks().size();
        ASSERT_TRUE(RunTemplate(*t, 0));
        test::ServeMainWindow();
        ASSERT_EQ(Workspace().Racks().size(), before + 1);
        const TuRack* r = Workspace().Racks().back();
        ASSERT_FALSE(r->Patches.empty());
        const TuPatch& p = *r->Patches.front();
        EXPECT_EQ(CountOfType(p, ModuleTypeAudioIn), n);
        EXPECT_EQ(CountOfType(p, ModuleTypeAudioOut), n);
        EXPECT_EQ(int32_t(p.Wires().size()), n);
    }
}

// What a wire's load says when a terminal it names moved or went.
constexpr const char* MovedWire = "the terminals of wire ";

// The documents the bundle ships were saved by earlier builds: each opens
// with every wire on the terminal number it was saved under, which still
// carries the name saved beside it. A module whose terminals moved would
// have its wires reconnected by name, or lost, and say so; a copy of a
// shipped patch whose wire names a terminal its module no longer has shows
// that this is seen.
TEST_F(ShippedExamples, EveryShippedDocumentFindsItsWiresOnTheTerminalsItSavedThemOn) {
    testing::TTraceCatcher traced(testing::TTraceCatcher::BesideTheProgram);
    const auto movedWires = [&] {
        std::vector<std::string> said = traced.LinesWith(MovedWire);
        traced.Clear();
        return said;
    };
    int32_t wires = 0;
    const auto wiresOf = [&] {
        test::ServeMainWindow();
        const TPatchCounts c = Counts(Workspace());
        for (TuRack* r : Workspace().Racks())
            for (TuPatch* p : r->Patches)
                for (const TPatchWire& w : p->Wires())
                    EXPECT_TRUE(w.valid) << w.SrcName << "|" << w.DstName;
        wires += c.Wires;
    };
    for (const char* d : {"/Library/Tutorial", "/Library/Demos", "/Templates/Workspaces"})
        for (const std::string& f : FilesIn(Resources + d, ".wkp")) {
            SCOPED_TRACE(f);
            ASSERT_TRUE(Open(f));
            wiresOf();
            EXPECT_EQ(movedWires(), std::vector<std::string>{});
        }
    for (const std::string& f : FilesIn(Resources + "/Templates/Racks", ".rack")) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(Workspace().ClearAll(true, false));
        ASSERT_TRUE(Workspace().AddEmptyRack()->OpenName(f, true));
        wiresOf();
        EXPECT_EQ(movedWires(), std::vector<std::string>{});
    }
    const auto openPatch = [&](const std::string& f) {
        EXPECT_TRUE(Workspace().ClearAll(true, false));
        return Workspace().AddEmptyRack()->Patches.front()->openPatch(f);
    };
    for (const char* d : {"/Library/Audio", "/Library/Data"})
        for (const std::string& f : FilesIn(Resources + d, ".pat")) {
            SCOPED_TRACE(f);
            ASSERT_TRUE(openPatch(f));
            wiresOf();
            EXPECT_EQ(movedWires(), std::vector<std::string>{});
        }
    EXPECT_GE(wires, 40);

    // The same patch with its first wire's outlet named as no terminal is.
    std::ifstream in(Resources + "/Library/Audio/Sine Tone.pat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string firstWire = "WN0=out|";
    const size_t at = text.find(firstWire);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, firstWire.size(), "WN0=gone|");
    const std::string tampered = Folder.Root + "/tampered.pat";
    std::ofstream(tampered) << text;
    ASSERT_TRUE(openPatch(tampered));
    const std::vector<std::string> said = movedWires();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("gone|audio in are gone"), std::string::npos) << said[0];
}

// ---- The files, made with the program ------------------------------------------------------

// A module as a person adds it; one that asks a question on its way in gets AAnswer without asking.
TuModule* Add(TuPatch& P, int32_t ANum, float AX, float AY, int32_t AAnswer = -1) {
    TuModule* m = AAnswer < 0 ? P.AddModule(ANum, AX, AY, "", "", true) : P.AddModule(ANum, AX, AY, "", "", false, AAnswer);
    EXPECT_NE(m, nullptr) << ANum;
    return m;
}

bool Wire(TuPatch& P, TuModule* AFrom, int32_t AOut, TuModule* ATo, int32_t AIn) {
    return AFrom && ATo &&
           P.addConnexion(P.findModuleIndexByModule(AFrom), AOut, TTout, P.findModuleIndexByModule(ATo), AIn,
                          TTIn);
}

// A wire from AFrom's outlet captioned AOut to ATo's inlet captioned AIn.
bool Wire(TuPatch& P, TuModule* AFrom, const std::string& AOut, TuModule* ATo, const std::string& AIn) {
    int32_t out = -1, in = -1;
    return AFrom && ATo && ControlNamed(*AFrom, AOut, &out) && ControlNamed(*ATo, AIn, &in) &&
           Wire(P, AFrom, out, ATo, in);
}

// Writes the shipped files below the folder TARVO_WRITE_EXAMPLES names (the
// repository's resources folder); without it there is nothing to do.
TEST_F(ShippedExamples, WriteExamples) {
    const char* target = std::getenv("TARVO_WRITE_EXAMPLES");
    if (!target || !*target) GTEST_SKIP() << "TARVO_WRITE_EXAMPLES names no folder";
    const std::string out = target;
    TuWorkspace_panel& w = Workspace();

    auto fresh = [&](const std::string& ACaption) {
        EXPECT_TRUE(w.ClearAll(true, false));
        TuRack* r = w.AddEmptyRack();
        r->SetCaption(ACaption);
        return r;
    };
    auto save = [&](const std::string& AFile) {
        fs::create_directories(fs::path(out + "/" + AFile).parent_path());
        EXPECT_TRUE(w.SaveName(out + "/" + AFile, false, false)) << AFile;
    };
    auto fromLibrary = [&](const std::string& ACaption, const std::string& APatch) {
        TuRack* r = fresh(ACaption);
        EXPECT_TRUE(r->Patches.front()->openPatch(out + "/Library/Audio/" + APatch)) << APatch;
        r->Patches.front()->SetFileName("");
        return r;
    };

    // A module's panel narrowed to the rack's width, as a person sizes a wide
    // panel to fit its rack.
    auto fitOnRack = [](TuRack& R, TuModule* M) {
        TuControlBase* panel = M ? M->GetPanCtrl() : nullptr;
        ASSERT_NE(panel, nullptr);
        // Measured once the window laid the rack out; the control panel keeps
        // the panel's margin on its right as on its left.
        test::ServeMainWindow();
        const float room = R.GetAbsoluteRect().Right - panel->Parent()->GetAbsoluteRect().Left - 2 * panel->GetLeft();
        ASSERT_GT(room, 100) << "the rack is laid out";
        if (panel->GetWidth() > room) panel->SetWidth(room);
    };
    // The library's patches, made on a rack as a person makes them, so that
    // their panels are placed and drawn in the program's colours.
    auto savePatch = [&](TuPatch& P, const std::string& AFile) {
        fs::create_directories(fs::path(out + "/" + AFile).parent_path());
        EXPECT_TRUE(P.SavePatch(out + "/" + AFile)) << AFile;
    };
    // A second Audio Out under the first, fed from the same outlet: the
    // patch's second Audio Out plays on the second channel, so the example
    // is heard on both.
    auto bothChannels = [&](TuPatch& P, TuModule* ASource, int32_t AOutlet, TuModule* AFirst) {
        ASSERT_NE(AFirst, nullptr);
        TuModule* right = Add(P, ModuleTypeAudioOut, AFirst->GetLeft(), AFirst->GetTop() + 110);
        EXPECT_TRUE(Wire(P, ASource, AOutlet, right, test::FirstTerminal(*right, false))) << ASource->GetCaption();
    };
    // A note in the patch saying what the example shows and what to try.
    auto note = [&](TuRack& R, const std::string& AText, const std::vector<std::string>& ARackLines) {
        TuPatch& p = *R.Patches.front();
        auto* c = dynamic_cast<TpgPatch_Comment*>(p.AddModule(CommentModuleNum, 40, 330, "", "", false, 0, 0));
        ASSERT_NE(c, nullptr);
        c->SetText(AText);
        c->doCreateBitMap();
        // The same in short on the rack, under its controls: seen as it opens.
        auto* t = dynamic_cast<TpgPanel_Text*>(Add(p, PanelTextModuleNum, 40, 460));
        ASSERT_NE(t, nullptr);
        TuPanelText* panel = t->TextPanel();
        ASSERT_NE(panel, nullptr);
        std::string lines;
        for (const std::string& l : ARackLines)
            lines += (lines.empty() ? "" : ",") + l;
        t->commaText->SetTextValue(lines);
        panel->SetCommentText(lines);
        test::ServeMainWindow();
        TuControlBase* holder = panel->Parent();
        ASSERT_NE(holder, nullptr) << "the rack is laid out";
        float top = 4;
        for (int32_t i = 0; i < holder->ComponentCount(); ++i)
            if (auto* other = dynamic_cast<TuControlBase*>(holder->Components(i));
                other && other != panel && other->GetVisible())
                top = std::max(top, other->GetTop() + other->GetHeight() + 6);
        panel->SetLeft(2);
        panel->SetWidth(holder->GetWidth() - 4);
        panel->SetHeight(15.0f * float(ARackLines.size()) + 8);
        panel->SetTop(top);
    };
    {
        // A tone whose level a fader on the rack's control panel sets.
        TuRack* r = fresh("tone with volume fader");
        TuPatch& p = *r->Patches.front();
        TuModule* fader = Add(p, ShippedFader, 40, 40);
        TuModule* osc = Add(p, ShippedSine, 200, 40);
        TuModule* o = Add(p, ModuleTypeAudioOut, 400, 40);
        SetControl(*osc, "frequency", 330);
        EXPECT_TRUE(Wire(p, fader, "fader", osc, "amplitude"));
        EXPECT_TRUE(Wire(p, osc, test::FirstTerminal(*osc, true), o, test::FirstTerminal(*o, false)));
        bothChannels(p, osc, test::FirstTerminal(*osc, true), o);
        savePatch(p, "Library/Audio/Tone With Volume Fader.pat");
    }
    {
        // White noise through a low-pass filter whose curve shows on the rack.
        TuRack* r = fresh("filtered noise");
        TuPatch& p = *r->Patches.front();
        TuModule* osc = Add(p, ShippedSine, 40, 40);
        TuModule* filter = Add(p, ShippedFilter, 200, 40, 2); // two channels
        TuModule* o = Add(p, ModuleTypeAudioOut, 400, 40);
        SetControl(*osc, "frequency", 200);
        SetControl(*osc, "amplitude", 0.3f);
        if (auto* type = dynamic_cast<TuListBox*>(ControlNamed(*osc, "type"))) type->setItemIndex(3); // white noise
        SetControl(*filter, "freq", 490);
        EXPECT_TRUE(Wire(p, osc, "out", filter, "in"));
        EXPECT_TRUE(Wire(p, filter, "out", o, "audio in"));
        int32_t filterOut = -1;
        ASSERT_NE(ControlNamed(*filter, "out", &filterOut), nullptr);
        bothChannels(p, filter, filterOut, o);
        savePatch(p, "Library/Audio/Filtered Noise.pat");
    }
    {
        // A plain tone, at the oscillator's own frequency and level.
        TuRack* r = fresh("sine tone");
        TuPatch& p = *r->Patches.front();
        TuModule* osc = Add(p, ShippedSine, 40, 40);
        TuModule* o = Add(p, ModuleTypeAudioOut, 260, 40);
        SetControl(*osc, "frequency", 440);
        SetControl(*osc, "amplitude", 0.5f);
        EXPECT_TRUE(Wire(p, osc, "out", o, "audio in"));
        bothChannels(p, osc, test::FirstTerminal(*osc, true), o);
        savePatch(p, "Library/Audio/Sine Tone.pat");
    }
    {
        // A tone whose pitch a slow LFO sways a little around 440 Hz.
        TuRack* r = fresh("lfo vibrato");
        TuPatch& p = *r->Patches.front();
        TuModule* lfo = Add(p, ShippedLFO, 40, 40);
        TuModule* osc = Add(p, ShippedSine, 220, 40);
        TuModule* o = Add(p, ModuleTypeAudioOut, 400, 40);
        SetControl(*lfo, "freq", 5);
        SetControl(*lfo, "min", 430);
        SetControl(*lfo, "max", 450);
        SetControl(*osc, "frequency", 200);
        SetControl(*osc, "amplitude", 0.5f);
        EXPECT_TRUE(Wire(p, lfo, "out", osc, "frequency"));
        EXPECT_TRUE(Wire(p, osc, "out", o, "audio in"));
        bothChannels(p, osc, test::FirstTerminal(*osc, true), o);
        savePatch(p, "Library/Data/LFO Vibrato.pat");
    }
    {
        TuRack* r = fresh("first sound");
        TuPatch& p = *r->Patches.front();
        TuModule* osc = Add(p, ShippedSine, 40, 40);
        TuModule* o = Add(p, ModuleTypeAudioOut, 260, 40);
        EXPECT_TRUE(Wire(p, osc, test::FirstTerminal(*osc, true), o, test::FirstTerminal(*o, false)));
        bothChannels(p, osc, test::FirstTerminal(*osc, true), o);
        note(*r, "First Sound: a sine oscillator wired to an Audio Out for each channel.\n"
                 "Try: press Space to hear its 200 Hz tone, then change its frequency in its settings.", {"First Sound: a sine tone", "on both channels.", "Try: press Space", "then set its frequency", "in the oscillator's settings."});
        save("Library/Tutorial/First Sound.wkp");
    }
    {
        // The library's patch, its fader a little below the middle.
        TuRack* r = fromLibrary("volume fader", "Tone With Volume Fader.pat");
        TuModule* fader = FirstOfType(w, ShippedFader);
        ASSERT_NE(fader, nullptr);
        SetControl(*fader, "fader", 0.4f);
        note(*r, "Volume Fader: a 330 Hz tone whose level the fader on the rack sets.\n"
                 "Try: press Space, then drag the fader on the rack's control panel.", {"Volume Fader: a 330 Hz tone.", "Try: press Space", "then move the fader", "to set its level."});
        save("Library/Tutorial/Volume Fader.wkp");
    }
    {
        // The sampler plays the bundle's bell in a loop: its file is named as the bundle's.
        TuRack* r = fresh("sampler");
        TuPatch& p = *r->Patches.front();
        TuModule* s =
            p.AddModule(ShippedSampler, 40, 40, "./Contents/Resources/Medias/Audio/Tones/Soft Bell.wav", "", true);
        ASSERT_NE(s, nullptr);
        fitOnRack(*r, s);
        SetControl(*s, "play loop", 1, false);
        TuModule* o = Add(p, ModuleTypeAudioOut, 300, 40);
        EXPECT_TRUE(Wire(p, s, test::FirstTerminal(*s, true), o, test::FirstTerminal(*o, false)));
        bothChannels(p, s, test::FirstTerminal(*s, true), o);
        note(*r, "Sampler Loop: the sampler plays the bundle's soft bell over and over.\n"
                 "Try: press Space, then choose another sound in the sampler's list.", {"Sampler Loop: a soft bell", "played over and over.", "Try: press Space then pick", "another sound in its list."});
        save("Library/Tutorial/Sampler Loop.wkp");
    }
    note(*fromLibrary("filtered tone", "Filtered Noise.pat"),
         "Filtered Tone: white noise through a low-pass filter, its curve drawn on the rack.\n"
         "Try: press Space, then drag the curve's point to move the filter's frequency.", {"Filtered Tone: white noise", "through a low-pass filter.", "Try: press Space then drag", "the curve's point to move", "the filter's frequency."});
    save("Library/Tutorial/Filtered Tone.wkp");
    {
        // Eight steps of a tune, in hertz, into an oscillator: one fader sets
        // its volume, the other how long the row of steps lasts.
        TuRack* r = fresh("step sequencer");
        TuPatch& p = *r->Patches.front();
        // Each fader left of the inlet it drives, its wire crossing no box.
        TuModule* seq = Add(p, ShippedStepSequencer, 200, 40, 0);
        ASSERT_NE(seq, nullptr);
        SetControl(*seq, "max", 800);
        SetControl(*seq, "min", 200);
        SetControl(*seq, "num of steps", 8);
        if (auto* sync = dynamic_cast<TuListBox*>(ControlNamed(*seq, "synchro"))) sync->setItemIndex(1); // duration
        if (TuFader* values = ControlNamed(*seq, "values")) {
            const float tune[] = {220, 262, 330, 392, 330, 262, 294, 247};
            values->EVT->setLen(int32_t(std::size(tune)));
            for (size_t i = 0; i < std::size(tune); ++i)
                values->EVT->Pvalue[i] = tune[i];
            values->doCallBack1(0);
        }
        TuModule* osc = Add(p, ShippedSine, 420, 40);
        TuModule* volume = Add(p, ShippedFader, 300, 260);
        TuModule* length = Add(p, ShippedFader, 40, 150);
        TuModule* o = Add(p, ModuleTypeAudioOut, 640, 40);
        // The row's length in milliseconds, shown without decimals.
        SetControl(*length, "precision", 0);
        SetControl(*volume, "fader", 0.4f);
        SetControl(*length, "max", 4800);
        SetControl(*length, "min", 800);
        SetControl(*length, "fader", 2400);
        EXPECT_TRUE(Wire(p, seq, "out", osc, "frequency"));
        EXPECT_TRUE(Wire(p, volume, "fader", osc, "amplitude"));
        EXPECT_TRUE(Wire(p, length, "fader", seq, "duration"));
        EXPECT_TRUE(Wire(p, osc, test::FirstTerminal(*osc, true), o, test::FirstTerminal(*o, false)));
        bothChannels(p, osc, test::FirstTerminal(*osc, true), o);
        note(*r, "Step Sequencer: eight steps of a tune played by an oscillator.\n"
                 "Try: press Space; one fader sets the volume, the other how long the row of steps lasts.", {"Step Sequencer: eight steps", "of a tune.", "Try: press Space; one fader", "sets the volume and the", "other the row's length."});
        save("Library/Tutorial/Step Sequencer.wkp");
    }
    {
        // The bundle's clip, mirrored and darkened at its edges, in the output window.
        // The player's panel in one row of panels, 68 high, above the note.
        const auto placePanel = [](TuModule* M, float ALeft, float AWidth) {
            TuControlBase* panel = M ? M->GetPanCtrl() : nullptr;
            ASSERT_NE(panel, nullptr);
            panel->SetLeft(ALeft);
            panel->SetTop(24);
            panel->SetWidth(AWidth);
            panel->SetHeight(68);
        };
        TuRack* r = fresh("video effects");
        TuPatch& p = *r->Patches.front();
        auto* player = dynamic_cast<TpgVideo_Player*>(Add(p, ShippedVideoPlayer, 40, 40, 0));
        ASSERT_NE(player, nullptr);
        player->AddFileToList(Folder.Root + "/Contents/Resources/Medias/Videos/Colour Rings.mp4");
        SetControl(*player, "play loop", 1);
        TuModule* mirror = Add(p, ShippedMirror, 260, 40);
        TuModule* vignette = Add(p, ShippedVignette, 260, 200);
        TuModule* o = Add(p, ShippedVideoOut, 480, 40);
        EXPECT_TRUE(Wire(p, player, "video out", mirror, "video in"));
        EXPECT_TRUE(Wire(p, mirror, "video out", vignette, "video in"));
        EXPECT_TRUE(Wire(p, vignette, "video out", o, "video in"));
        placePanel(player, 2, 120);
        note(*r, "Video Effects: the bundle's clip, mirrored and darkened at its edges.\n"
                 "Try: press Space; the output window opens and plays the picture.", {"Video Effects: the clip", "mirrored and darkened", "at its edges.", "Try: press Space: the output", "window plays the picture."});
        save("Library/Demos/Video Effects.wkp");
        // The mapping to start from: a player for the user's clip, its picture
        // set on the wall by its four corners, to the output window.
        r = fresh("video mapping");
        TuPatch& q = *r->Patches.front();
        TuModule* empty = Add(q, ShippedVideoPlayer, 40, 40, 0);
        TuModule* corners = Add(q, ShippedPerspective, 260, 40);
        TuModule* out = Add(q, ShippedVideoOut, 480, 40);
        EXPECT_TRUE(Wire(q, empty, "video out", corners, "video in"));
        EXPECT_TRUE(Wire(q, corners, "video out", out, "video in"));
        placePanel(empty, 2, 94);
        placePanel(corners, 98, 94);
        save("Templates/Workspaces/Video Mapping.wkp");
    }

    {
        // A rig of the bundle's fixtures on the first plot, lit in a warm look,
        // sent as Art-Net (to this computer until the address is changed).
        note(*fresh("light rig"), "Light Rig: four fixtures on the light plot in a warm look, sent as Art-Net.\n"
                                  "Try: switch Art-Net on in the setup, then press Space.", {"Light Rig: four fixtures", "in a warm look as Art-Net.", "Try: switch Art-Net on", "in the setup; press Space."});
        auto* master = dynamic_cast<TuMasterLightPanel*>(w.DMXPanel);
        ASSERT_NE(master, nullptr);
        TuPlot& plot = master->Plot(0);
        const std::string lib = Folder.Root + "/Contents/Resources/Medias/Fixtures/Generic/";
        struct TLit {
            const char* File;
            std::vector<float> Values;
        };
        const TLit rig[] = {{"RGB Par 3ch.dmx", {1.0f, 0.5f, 0.1f}},
                            {"RGB Par 3ch.dmx", {0.2f, 0.4f, 1.0f}},
                            {"Dimmer.dmx", {0.8f}},
                            {"RGBW Par.dmx", {1.0f, 0.3f, 0.0f, 0.6f}}};
        // Two by two, under the plot's tool bar: the whole rig in the plot's
        // window as it first opens.
        const auto spot = [](size_t i) { return std::pair{10.0f + float(i % 2) * 95, 40.0f + float(i / 2) * 60}; };
        for (size_t n = 0; n < std::size(rig); ++n) {
            const TLit& l = rig[n];
            TuFixture* f = plot.CreateFixtureFromFile(lib + l.File, spot(n).first, spot(n).second);
            ASSERT_NE(f, nullptr) << l.File;
            for (size_t i = 0; i < l.Values.size() && i < f->Params().size(); ++i)
                f->Params()[i]->SetValueDirect(l.Values[i]);
        }
        save("Library/Demos/Light Rig.wkp");
        // The light desk to start from: the same kinds of fixture, dark, and a moving head.
        fresh("light desk");
        size_t n = 0;
        for (const char* file : {"Dimmer.dmx", "RGB Par 3ch.dmx", "RGBW Par.dmx", "Moving Head.dmx"}) {
            EXPECT_NE(plot.CreateFixtureFromFile(lib + file, spot(n).first, spot(n).second), nullptr) << file;
            ++n;
        }
        save("Templates/Workspaces/Light Desk.wkp");
    }
    fresh("performance");
    save("Templates/Workspaces/Empty Performance.wkp");
    {
        // A bank of the bundle's small kit on the notes of a drum map (kick
        // 36, snare 38, hat 42), beside its sounds in the bundle.
        TuRack* r = fresh("kit");
        auto* kit = dynamic_cast<TpgAudio_Sampler_MIDI*>(Add(*r->Patches.front(), ShippedMIDISampler, 40, 40, 2));
        ASSERT_NE(kit, nullptr);
        const std::string sounds = Folder.Root + "/Contents/Resources/Medias/Audio/Small Kit/";
        EXPECT_NE(kit->addSample(sounds + "Kick.wav", 36, 36, 0, 127), nullptr);
        EXPECT_NE(kit->addSample(sounds + "Snare.wav", 38, 38, 0, 127), nullptr);
        EXPECT_NE(kit->addSample(sounds + "Hat.wav", 42, 42, 0, 127), nullptr);
        fs::create_directories(out + "/Medias/Banks");
        EXPECT_TRUE(kit->SaveName(out + "/Medias/Banks/Small Kit.samplerbank"));
    }
    {
        // A show on the grid: a tone whose volume fader the first section
        // fades in, then two presets of its pitch fader, each recalled with
        // a fade, the last section going back to the first.
        TuRack* r = fresh("grid show");
        TuPatch& p = *r->Patches.front();
        TuModule* osc = Add(p, ShippedSine, 300, 40);
        TuModule* volume = Add(p, ShippedFader, 40, 40);
        TuModule* pitch = Add(p, ShippedFader, 40, 150);
        TuModule* o = Add(p, ModuleTypeAudioOut, 520, 40);
        SetControl(*pitch, "max", 1000);
        SetControl(*pitch, "min", 100);
        SetControl(*pitch, "precision", 0);
        EXPECT_TRUE(Wire(p, volume, "fader", osc, "amplitude"));
        EXPECT_TRUE(Wire(p, pitch, "fader", osc, "frequency"));
        EXPECT_TRUE(Wire(p, osc, test::FirstTerminal(*osc, true), o, test::FirstTerminal(*o, false)));
        bothChannels(p, osc, test::FirstTerminal(*osc, true), o);
        note(*r, "Grid Show: the grid fades a tone in, then recalls a low and a high preset of its pitch.\n"
                 "Try: press Space to play the show; Ctrl+G shows the grid, its cursor running.", {"Grid Show: the grid fades", "a tone in and recalls a low", "and a high preset.", "Try: press Space; Ctrl+G", "shows the grid playing."});
        TuFader* level = ControlNamed(*volume, "fader");
        ASSERT_NE(level, nullptr);
        level->SetValue(0.4f, true);
        TuPresetPanel& presets = *w.Presets();
        // Named as the sections that recall them: the grid shows their names.
        for (const auto& [hz, name] : {std::pair{220.0f, "low"}, {330.0f, "high"}}) {
            SetControl(*pitch, "fader", hz);
            presets.AddNewPreset();
            ASSERT_NE(presets.PresetAt(presets.GetNbPresets() - 1), nullptr);
            presets.PresetAt(presets.GetNbPresets() - 1)->SetCaption(name);
        }
        SetControl(*pitch, "fader", 220);
        SetControl(*pitch, "fader", 220);
        level->SetValue(0, true);
        auto* grid = dynamic_cast<TuGridPanel*>(w.GridPanel);
        ASSERT_NE(grid, nullptr);
        grid->SetNbSections(3);
        grid->SetNbLines(2);
        const char* names[] = {"fade in", "low", "high"};
        for (int32_t i = 0; i < 3; ++i) {
            TuGridSection* sec = grid->Section(i);
            sec->SetCaption(names[i]);
            sec->SetDuration(4);
            sec->LoopMode = glmNext;
        }
        grid->Section(2)->NextSectionMode = gnmFirst;
        TuGridElement* fade = grid->AddElement(0, 0, 1);
        fade->FaderSimpleMode = true;
        fade->SetTargetObject(level);
        ASSERT_NE(fade->FaderSimpleObject, nullptr);
        fade->FaderSimpleObject->SetValue(0.4f, false);
        fade->FadeInDuration = 3;
        fade->RecalcSamplePos();
        for (int32_t i = 0; i < 2; ++i) {
            TuGridElement* e = grid->AddElement(1, 1 + i, 1);
            e->SetTargetObject(presets.PresetAt(i));
            e->FadeInDuration = 1.5f;
            e->RecalcSamplePos();
        }
        save("Library/Demos/Grid Show.wkp");
    }

    {
        // A stage's devices: the stereo defaults, four speakers of their own
        // (also shipped alone, as a device file to drop on the devices
        // panel) and OSC from a control desk on port 9000. The set names no
        // sound card of the computer it was made on.
        TuDevices_Panel* devices = TheDevicesPanel();
        ASSERT_NE(devices, nullptr);
        TuSetup_Panel* setup = SetupPanel();
        ASSERT_NE(setup, nullptr);
        TuDeviceModule* audio = setup->AudioDevice;
        setup->AudioDevice = nullptr;
        devices->ClearAll(true);
        devices->AlwaysCreateDefaultDevice = LongBoolTrue;
        devices->AlwaysCreateSurroundDevice = 0;
        devices->CreateDefaultAudioDevices();
        const std::string speakers = out + "/Library/Devices/Four Speakers.device";
        fs::create_directories(fs::path(speakers).parent_path());
        TuPatch* four = devices->CreateDefaultPatch(ptAudioOutDevice, "Four Speakers", 4, 0);
        ASSERT_NE(four, nullptr);
        // Ready to play once dropped: the set's surround output starts switched on.
        four->SetEnabled(true);
        EXPECT_TRUE(four->SavePatch(speakers));
        delete four;
        EXPECT_TRUE(devices->DropFile(speakers));
        TuPatch* desk = devices->AddNewDevice(6); // an OSC input
        ASSERT_NE(desk, nullptr);
        desk->SetCaption("Desk OSC In");
        desk->portFilter = 9000;
        EXPECT_TRUE(devices->SaveName(out + "/Library/Devices/Stage Devices.deviceset"));
        setup->AudioDevice = audio;
    }

    // The racks of grid lines: one inlet to one outlet for every channel.
    for (const int32_t n : {2, 4, 8, 16}) {
        TuRack* r = fresh("grid line");
        TuPatch& p = *r->Patches.front();
        for (int32_t c = 0; c < n; ++c) {
            TuModule* i = Add(p, ModuleTypeAudioIn, 40, 40 + 40 * c);
            TuModule* o = Add(p, ModuleTypeAudioOut, 260, 40 + 40 * c);
            EXPECT_TRUE(Wire(p, i, test::FirstTerminal(*i, true), o, test::FirstTerminal(*o, false)));
        }
        const std::string file = out + "/Templates/Racks/grid-line-" + std::to_string(n) + ".rack";
        fs::create_directories(fs::path(file).parent_path());
        EXPECT_TRUE(r->doSaveName(file, false)) << file;
    }
}

// ---- Patching templates --------------------------------------------------------------------

// The first terminal of M that is an outlet (AOut) or an inlet, of a flow sharing a bit with AFlows.
int32_t TerminalOf(const TuModule& M, bool AOut, uint32_t AFlows) {
    for (int32_t t = 0; t < M.LengthTabFaders; ++t) {
        const TTabFaderElmt& e = M.TabFaders[size_t(t)];
        const uint32_t flow = e.Control && e.Control->EVT ? uint32_t(e.Control->EVT->FlowType) : e.FlowType;
        if ((AOut ? e.TerminalOut : e.TerminalIn) && (flow & AFlows)) return t;
    }
    return -1;
}

// Each patching template the bundle ships is offered where a person asks for
// it (Alt+right-click on an outlet, an inlet, a wire or an empty spot of the
// patch), places its module there and wires it to the terminal it was asked on.
TEST_F(ShippedExamples, PatchingTemplatesPlaceAModuleWiredToTheTerminalTheyWereAskedOn) {
    const std::vector<TTemplateRec> all =
        ScanTemplateFolders({Folder.Root + "/Contents/Resources/Templates/IML/Patching"});
    ASSERT_GE(all.size(), 10u);
    for (const TTemplateRec& t : all)
        EXPECT_TRUE(t.Error.empty()) << t.name << ": " << t.Error;
    TuPatch& p = *Workspace().Racks().front()->Patches.front();
    TuModule* sine = Add(p, ShippedSine, 20, 20);
    TuModule* fader = Add(p, ShippedFader, 20, 200);
    TuModule* out = Add(p, ModuleTypeAudioOut, 400, 20);
    TuModule* sw = Add(p, 9, 20, 400);
    ASSERT_TRUE(sine && fader && out && sw);
    enum TWhere { wTerminal, wWire, wEmpty };
    const struct {
        const char* What;
        TuModule* M;
        bool Out;
        uint32_t Flows;
        TWhere Where;
    } asks[] = {
        {"an audio outlet", sine, true, AUDIO, wTerminal},
        {"a data outlet", fader, true, ALL_DATA, wTerminal},
        {"a data inlet", sine, false, ALL_DATA, wTerminal},
        {"an audio inlet", out, false, AUDIO, wTerminal},
        {"a switch inlet", sw, false, SWITCH | TRIGGER, wTerminal},
        {"an audio wire", sine, true, AUDIO, wWire},
        {"a data wire", fader, true, ALL_DATA, wWire},
        {"an empty spot", nullptr, false, 0, wEmpty},
    };
    std::set<std::string> offered;
    for (const auto& a : asks) {
        SCOPED_TRACE(a.What);
        const int32_t term = a.M ? TerminalOf(*a.M, a.Out, a.Flows) : -1;
        if (a.M) {
            ASSERT_GE(term, 0);
        }
        const TTabFaderElmt* e = a.M ? &a.M->TabFaders[size_t(term)] : nullptr;
        // As the patch editor sets them before it shows the templates.
        SetTargetPatchVar(p.UID(), &p, false);
        SetIntegerVar("MOUSE_X", 250);
        SetIntegerVar("MOUSE_Y", 300);
        SetIntegerVar("ON_WIRE", a.Where == wWire ? 1 : 0);
        SetIntegerVar("EMPTY_ZONE", a.Where == wEmpty ? 1 : 0);
        SetModuleVar("SRC_MODULE", a.M);
        SetIntegerVar("SRC_MODULE_ID", a.M ? a.M->Num : -1);
        SetIntegerVar("SRC_TERM_NUM", term);
        SetIntegerVar("SRC_TERM_IN_OUT", a.M ? (a.Out ? TTout : TTIn) : 0);
        SetStringVar("SRC_TERM_NAME", e && e->Control ? e->Control->GetCaption() : "");
        SetStringVar("SRC_SAVED_NAME", e ? e->Caption : "");
        SetIntegerVar("SRC_TERM_FLOW_TYPE", e && e->Control ? int64_t(e->Control->EVT->FlowType) : 0);
        SetStringVar("DROP_FILEEXT", "");
        const std::vector<int32_t> fit = FittingTemplates(all, CurrentTemplateSituation(""));
        ASSERT_FALSE(fit.empty()) << "a template is offered";
        for (int32_t i : fit) {
            const TTemplateRec& t = all[size_t(i)];
            SCOPED_TRACE(t.name);
            offered.insert(t.name);
            const int32_t modules = p.TabModulesLength();
            const size_t wires = p.Wires().size();
            ASSERT_TRUE(RunTemplate(t, p.UID()));
            test::ServeMainWindow();
            ASSERT_EQ(p.TabModulesLength(), modules + 1) << "one module placed";
            TuModule* placed = dynamic_cast<TuModule*>(p.findModuleByIndex(modules));
            ASSERT_NE(placed, nullptr);
            EXPECT_NEAR(placed->GetLeft(), 250, 40);
            if (a.Where == wEmpty) {
                EXPECT_EQ(p.Wires().size(), wires);
            } else {
                const int32_t src = p.findModuleIndexByModule(a.M);
                const bool wired = std::any_of(p.Wires().begin(), p.Wires().end(), [&](const TPatchWire& w) {
                    return w.valid && (a.Out ? (w.SrcModule == src && w.SrcTerm == term && w.DstModule == modules)
                                             : (w.DstModule == src && w.DstTerm == term && w.SrcModule == modules));
                });
                EXPECT_TRUE(wired) << "the placed module is wired to the terminal asked on";
            }
            EXPECT_TRUE(p.delModule(placed));
        }
    }
    for (const TTemplateRec& t : all)
        EXPECT_TRUE(offered.count(t.name)) << t.name << " is offered somewhere";
}

} // namespace
} // namespace tarvo
