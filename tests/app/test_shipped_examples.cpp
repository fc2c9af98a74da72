// The example workspaces, workspace templates and grid-line racks the bundle
// ships: each opens in the program with its modules and wires, the examples
// play on the device's first channel, and a grid line's template appends a
// rack whose patch carries the line's channels from its input strip to its
// output strip. WriteExamples makes those files with the program itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "SoundTestSupport.h"
#include "controls/standard/uFader.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uTranslate.h"
#include "engine/commands/uTemplates.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/light/uFixture.h"
#include "modules/light/uFixtureParameter.h"
#include "modules/light/uLightMaster.h"
#include "tests/core/setup_file.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

constexpr int32_t ShippedSine = 338;
constexpr int32_t ShippedSampler = 347;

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
        EXPECT_LT(right, 1e-6);
    }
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

// ---- The files, made with the program ------------------------------------------------------

TuModule* Add(TuPatch& P, int32_t ANum, float AX, float AY) {
    TuModule* m = P.AddModule(ANum, AX, AY, "", "", true);
    EXPECT_NE(m, nullptr) << ANum;
    return m;
}

// The control of M captioned ACaption set to AValue.
void SetSwitch(TuModule& M, const std::string& ACaption, float AValue) {
    for (int32_t t = 0; t < M.LengthTabFaders; ++t)
        if (TuFader* f = M.TabFaders[size_t(t)].Control; f && RemoveTrailingIndex(f->GetCaption()) == ACaption) {
            f->SetValue(AValue, false);
            return;
        }
    ADD_FAILURE() << "no control " << ACaption;
}

bool Wire(TuPatch& P, TuModule* AFrom, int32_t AOut, TuModule* ATo, int32_t AIn) {
    return AFrom && ATo &&
           P.addConnexion(P.findModuleIndexByModule(AFrom), AOut, TTout, P.findModuleIndexByModule(ATo), AIn,
                          TTIn);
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

    {
        TuRack* r = fresh("first sound");
        TuPatch& p = *r->Patches.front();
        TuModule* osc = Add(p, ShippedSine, 40, 40);
        TuModule* o = Add(p, ModuleTypeAudioOut, 260, 40);
        EXPECT_TRUE(Wire(p, osc, test::FirstTerminal(*osc, true), o, test::FirstTerminal(*o, false)));
        save("Library/Tutorial/First Sound.wkp");
    }
    {
        TuRack* r = fromLibrary("volume fader", "Tone With Volume Fader.pat");
        TuPatch& p = *r->Patches.front();
        for (int32_t i = 0; i < p.TabModulesLength(); ++i)
            if (auto* m = dynamic_cast<TuModule*>(p.findModuleByIndex(i)))
                for (int32_t t = 0; t < m->LengthTabFaders; ++t)
                    if (auto* f = dynamic_cast<TuFader*>(m->TabFaders[size_t(t)].Control);
                        f && m->TabFaders[size_t(t)].TerminalOut)
                        f->SetValue(0.4f, false);
        save("Library/Tutorial/Volume Fader.wkp");
    }
    {
        // The sampler plays the bundle's bell in a loop: its file is named as the bundle's.
        TuRack* r = fresh("sampler");
        TuPatch& p = *r->Patches.front();
        TuModule* s =
            p.AddModule(ShippedSampler, 40, 40, "./Contents/Resources/Medias/Audio/Tones/Soft Bell.wav", "", true);
        ASSERT_NE(s, nullptr);
        SetSwitch(*s, "play loop", 1);
        TuModule* o = Add(p, ModuleTypeAudioOut, 300, 40);
        EXPECT_TRUE(Wire(p, s, test::FirstTerminal(*s, true), o, test::FirstTerminal(*o, false)));
        save("Library/Tutorial/Sampler Loop.wkp");
    }
    fromLibrary("filtered tone", "Filtered Noise.pat");
    save("Library/Tutorial/Filtered Tone.wkp");

    {
        // A rig of the bundle's fixtures on the first plot, lit in a warm look,
        // sent as Art-Net (to this computer until the address is changed).
        fresh("light rig");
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
        float x = 20;
        for (const TLit& l : rig) {
            TuFixture* f = plot.CreateFixtureFromFile(lib + l.File, x, 20);
            ASSERT_NE(f, nullptr) << l.File;
            for (size_t i = 0; i < l.Values.size() && i < f->Params().size(); ++i)
                f->Params()[i]->SetValueDirect(l.Values[i]);
            x += 110;
        }
        save("Library/Demos/Light Rig.wkp");
        // The light desk to start from: the same kinds of fixture, dark, and a moving head.
        fresh("light desk");
        x = 20;
        for (const char* file : {"Dimmer.dmx", "RGB Par 3ch.dmx", "RGBW Par.dmx", "Moving Head.dmx"}) {
            EXPECT_NE(plot.CreateFixtureFromFile(lib + file, x, 20), nullptr) << file;
            x += 110;
        }
        save("Templates/Workspaces/Light Desk.wkp");
    }
    fresh("performance");
    save("Templates/Workspaces/Empty Performance.wkp");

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

} // namespace
} // namespace tarvo
