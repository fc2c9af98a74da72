// The devices panel in the real main window, headless: default devices made,
// saved as device files and restored (a changed file wins), device sets, a
// hostile caption that stays in the device folder, caption look-ups and
// cleaning, default MIDI devices, MIDI clock tempo, OSC filters, and an
// offscreen picture of the two columns.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uFloatingPanelSection.h"
#include "app/panels/uDevicesPanel.h"
#include "app/panels/uDirectToDisk.h"
#include "app/panels/uMIDIClockSender.h"
#include "app/panels/uMasterPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackStripItem.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uWorkspace.h"
#include "platform/camera/uCamera.h"
#include "platform/ui/uUiBitmap.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class DevicesPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(Answer);
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        // The blocks run here, one at a time.
        form->ModeNoAudioThreader.reset();
        panel = TheDevicesPanel();
        ASSERT_NE(panel, nullptr);
        panel->ClearAll(true);
        Folder = TuDevices_Panel::DefaultDevicesFolder();
    }

    void TearDown() override {
        form.reset();
        TarvoSettings.LoadingOrSaving = false;
        test::EndMainFormTest(folder);
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> r;
        for (TuPatch* p : panel->Patches)
            r.push_back(p->GetCaption());
        return r;
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuDevices_Panel* panel = nullptr;
    std::string Folder;
    bool Answer = true;
};

// An unbound strip item whose caption names a rack ("...-" and the rack's
// caption) binds to that rack when the racks' device lists are refreshed,
// and that rack gets the partner item; an item naming its own rack stays unbound.
TEST_F(DevicesPanelTest, AStripItemBindsToTheRackItsCaptionNames) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    TuRack* mix = ws->AddEmptyRack();
    TuRack* drums = ws->AddEmptyRack();
    ASSERT_TRUE(mix && drums);
    mix->SetCaption("mix");
    drums->SetCaption("drums");
    auto* in = dynamic_cast<TuRackInOutPanel*>(mix->FirstIn());
    ASSERT_NE(in, nullptr);
    TuItemDeviceRackInOut* waiting = in->AddDeviceFrom(nullptr, true, true, true);
    TuItemDeviceRackInOut* self = in->AddDeviceFrom(nullptr, true, true, true);
    TuItemDeviceRackInOut* plain = in->AddDeviceFrom(nullptr, true, true, true);
    ASSERT_TRUE(waiting && self && plain);
    waiting->SetCaption("in-Drums");
    self->SetCaption("in-mix");
    plain->SetCaption("drums");
    ws->UpdateDevicesList();
    EXPECT_EQ(waiting->srcrack, drums);
    EXPECT_EQ(self->srcrack, nullptr) << "a rack never feeds itself";
    EXPECT_EQ(plain->srcrack, nullptr) << "no dash, no rack";
    auto* out = dynamic_cast<TuRackInOutPanel*>(drums->FirstOut());
    ASSERT_NE(out, nullptr);
    const auto partners = std::count_if(out->Devices.begin(), out->Devices.end(),
                                        [&](TuItemDeviceRackInOut* it) { return it->srcrack == mix; });
    EXPECT_EQ(partners, 1);
    // Refreshed again: the bound item stays as it is, no second partner.
    ws->UpdateDevicesList();
    EXPECT_EQ(std::count_if(out->Devices.begin(), out->Devices.end(),
                            [&](TuItemDeviceRackInOut* it) { return it->srcrack == mix; }),
              1);

    // Two more racks of captions already taken: the item naming its own
    // rack's caption binds to the other rack of that caption, and of two
    // racks of one caption the first that can feed the item does (the first
    // "drums" feeds this rack already, one item per pair of racks).
    TuRack* mix2 = ws->AddEmptyRack();
    TuRack* drums2 = ws->AddEmptyRack();
    ASSERT_TRUE(mix2 && drums2);
    mix2->SetCaption("MIX");
    drums2->SetCaption("drums");
    TuItemDeviceRackInOut* late = in->AddDeviceFrom(nullptr, true, true, true);
    ASSERT_NE(late, nullptr);
    late->SetCaption("late-drums");
    ws->UpdateDevicesList();
    EXPECT_EQ(self->srcrack, mix2) << "the other rack of its own caption feeds it";
    EXPECT_EQ(late->srcrack, drums2) << "the next rack of the caption";
    EXPECT_EQ(waiting->srcrack, drums);
}

TEST_F(DevicesPanelTest, DefaultDevicesAreMadeSavedAsFilesAndRestored) {
    panel->CreateDefaultAudioDevices();
    const std::vector<std::string> all = {"input 1",         "input 2",        "Stereo In",
                                          "Stereo Out",      "Surround 4 Out", "Surround 8 Out",
                                          "Surround 16 Out", "Pre-listen Out"};
    // The window's start wrote the files: the switched-off surround outputs
    // wait for their first look-up, then take their places.
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"input 1", "input 2", "Stereo In", "Stereo Out", "Pre-listen Out"}));
    EXPECT_TRUE(panel->HasDeferredDevices());
    EXPECT_NE(panel->GetPatchByCaption("Surround 4 Out", {ptAudioOutDevice}), nullptr);
    EXPECT_EQ(Captions(), all);
    for (const std::string& c : all)
        EXPECT_TRUE(fs::exists(Folder + "/" + c + ".device")) << c;
    // An 8-channel output: the device module and 8 inputs wired to its terminals 0 to 7, off at first.
    TuPatch* s8 = panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice});
    ASSERT_NE(s8, nullptr);
    EXPECT_EQ(s8->TabModulesLength(), 9);
    for (int32_t k = 1; k <= 8; ++k)
        EXPECT_TRUE(s8->ConnexionExists(k, 0, 0, k - 1)) << k;
    EXPECT_FALSE(s8->GetEnabled());
    TuPatch* stereo = panel->GetPatchByCaption("Stereo Out", {ptAudioOutDevice});
    ASSERT_NE(stereo, nullptr);
    EXPECT_TRUE(stereo->GetEnabled());
    EXPECT_EQ(stereo->TabModulesLength(), 3);
    EXPECT_EQ(panel->GetPatchByCaption("Stereo In", {ptAudioInDevice})->TabModulesLength(), 3);

    // The panel data: an empty device is left out and leaves no gap.
    panel->AddPatch(ptDataInDevice)->SetCaption("empty one");
    TuMemIniFile ini("");
    panel->SaveData(ini, "DEFAULT DEVICES");
    EXPECT_EQ(ini.ReadInteger("DEFAULT DEVICES", "CNT", 0), int64_t(all.size()));
    EXPECT_EQ(ini.ReadInteger("DEFAULT DEVICES", "VERSION", 0), 124);
    EXPECT_TRUE(ini.SectionExists("DEFAULT DEVICESE1-"));
    stereo->deviceID = 7;
    panel->LoadData(ini, "DEFAULT DEVICES");
    EXPECT_EQ(Captions(), all) << "the saved devices, then the defaults find them by caption";
    EXPECT_EQ(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice})->TabModulesLength(), 9);
    EXPECT_EQ(panel->SaveVersion, 124);
}

// The default audio devices of the start's load wait for its first idle
// moment; a look-up, showing the panel, the quit's save or a workspace's
// recorder rows make them sooner, in the places and with the recorder's
// Stereo Out row they have when made at once. The first idle moment leaves
// the switched-off outputs waiting for their own first use.
TEST_F(DevicesPanelTest, TheStartsDefaultDevicesComeAtItsFirstIdleMomentOrWhenFirstNeeded) {
    const std::vector<std::string> defaults = {"input 1", "input 2", "Stereo In", "Stereo Out", "Pre-listen Out"};
    const std::vector<std::string> all = {"input 1",         "input 2",        "Stereo In",
                                          "Stereo Out",      "Surround 4 Out", "Surround 8 Out",
                                          "Surround 16 Out", "Pre-listen Out"};
    auto* section =
        dynamic_cast<TuFloatingPanelSection<TuDirectToDiskPanelIntf, TuDirectToDiskPanel>*>(form->DirectToDiskPanel.get());
    ASSERT_NE(section, nullptr);
    TuDirectToDiskPanel* recorder = section->Panel;
    auto madeDefaults = [&] {
        std::vector<std::string> r;
        for (const std::string& c : Captions())
            if (std::find(defaults.begin(), defaults.end(), c) != defaults.end()) r.push_back(c);
        return r;
    };
    auto stereoOutRows = [&] {
        TuPatch* out = panel->GetPatchByCaption("Stereo Out", {ptAudioOutDevice});
        return std::count_if(recorder->Items().begin(), recorder->Items().end(),
                             [&](TuItemDirectToDisk* it) { return out && it->Target() == out; });
    };
    struct TCase {
        const char* Name;
        std::function<void()> Need;
        bool SwitchedOffMade; // the look-ups make every waiting device
        int64_t Rows;
    };
    const TCase cases[] = {
        {"an input's caption",
         [&] { EXPECT_NE(panel->GetPatchByCaption("Stereo In", {ptAudioInDevice}), nullptr); }, true, 1},
        {"the first input", [&] { EXPECT_EQ(panel->GetFirstPatch(ptAudioInDevice)->GetCaption(), "input 1"); },
         true, 1},
        {"the first output",
         [&] { EXPECT_EQ(panel->GetFirstPatch(ptAudioOutDevice)->GetCaption(), "Stereo Out"); }, true, 1},
        {"showing the panel",
         [&] {
             panel->SetVisible(true);
             panel->SetVisible(false);
         },
         true, 1},
        {"the quit's save",
         [&] {
             TuMemIniFile ini("");
             panel->SaveData(ini, "DEFAULT DEVICES");
             EXPECT_EQ(ini.ReadInteger("DEFAULT DEVICES", "CNT", 0), 8);
         },
         true, 1},
        {"a workspace's recorder rows",
         [&] {
             TuMemIniFile ini("");
             ASSERT_TRUE(DocumentServices().LoadDirectToDiskSection);
             DocumentServices().LoadDirectToDiskSection(ini);
         },
         false, 0},
        {"the first idle moment", [&] { test::ServeFirstIdle(); }, false, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        recorder->ClearItems(true);
        TuMemIniFile none("");
        form->LoadStartDevicesState([&] { panel->LoadData(none, "DEFAULT DEVICES"); });
        EXPECT_TRUE(Captions().empty()) << "the load made none";
        EXPECT_TRUE(recorder->Items().empty());
        c.Need();
        EXPECT_EQ(madeDefaults(), defaults);
        EXPECT_EQ(panel->HasDeferredDevices(), !c.SwitchedOffMade);
        EXPECT_EQ(stereoOutRows(), c.Rows);
        EXPECT_EQ(recorder->Items().size(), size_t(c.Rows));
        if (!c.SwitchedOffMade) {
            EXPECT_EQ(panel->GetFirstPatch(ptAudioOutDevice)->GetCaption(), "Stereo Out");
            EXPECT_TRUE(panel->HasDeferredDevices()) << "the first output stands before the switched-off ones";
            EXPECT_NE(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice}), nullptr);
        }
        EXPECT_EQ(Captions(), all) << "every device in its place";
    }
}

// Surround outputs switched off in their files are made when something could
// need them, in their places in the list and in the outputs column; a look-up
// of another device, a new rack and the engine's blocks leave them waiting.
TEST_F(DevicesPanelTest, SwitchedOffSurroundOutputsAreMadeWhenFirstNeeded) {
    const std::vector<std::string> all = {"input 1",         "input 2",        "Stereo In",
                                          "Stereo Out",      "Surround 4 Out", "Surround 8 Out",
                                          "Surround 16 Out", "Pre-listen Out"};
    const std::vector<std::string> outs = {"Stereo Out", "Surround 4 Out", "Surround 8 Out",
                                           "Surround 16 Out", "Pre-listen Out"};
    auto column = [&] {
        std::vector<std::string> r;
        TuDevicesContainerPanel* col = panel->OutputsContainer;
        for (int32_t i = 0; i < col->ComponentCount(); ++i)
            if (auto* it = dynamic_cast<TuDeviceItemPanel*>(col->Components(i)))
                r.push_back(it->GetCaption());
        return r;
    };
    auto fresh = [&] {
        panel->ClearAll(true);
        panel->CreateDefaultAudioDevices();
        EXPECT_TRUE(panel->HasDeferredDevices());
        EXPECT_EQ(Captions().size(), all.size() - 3);
    };
    fresh();
    EXPECT_NE(panel->GetPatchByCaption("Stereo Out", {ptAudioOutDevice}), nullptr);
    EXPECT_NE(panel->GetPatchByCaption("Pre-listen", {ptAudioOutDevice}), nullptr);
    EXPECT_EQ(panel->GetFirstPatch(ptAudioOutDevice)->GetCaption(), "Stereo Out");
    EXPECT_EQ(panel->GetPatchByCaption("Surround 8 Out", {ptAudioInDevice}), nullptr);
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    ASSERT_NE(ws->AddEmptyRack(), nullptr);
    panel->ProcessIn();
    panel->ProcessOut();
    EXPECT_TRUE(panel->HasDeferredDevices()) << "nothing asked for them";

    // A workspace whose rack plays through one of them.
    const std::string show = folder.Root + "/surround.wkp";
    ws->ClearAll(true, false);
    ws->AddEmptyRack();
    dynamic_cast<TuRackInOutPanel*>(ws->Racks()[0]->FirstOut())->AddDeviceOutByName("Surround 8 Out");
    ASSERT_TRUE(ws->SaveName(show, false, false));

    struct TCase {
        const char* Name;
        std::function<void()> Need;
    };
    const TCase cases[] = {
        {"a caption look-up",
         [&] { EXPECT_NE(panel->GetPatchByCaption("surround 8", {ptAudioOutDevice}), nullptr); }},
        {"a strip's exact name", [&] { EXPECT_EQ(panel->GetPatchOrderOrder("Surround 16 Out"), 6); }},
        {"a rack's output by name",
         [&] {
             ws->ClearAll(true, false);
             TuRack* r = ws->AddEmptyRack();
             auto* out = dynamic_cast<TuRackInOutPanel*>(r->FirstOut());
             ASSERT_NE(out, nullptr);
             out->AddDeviceOutByName("Surround 4 Out");
             ASSERT_EQ(out->Devices.size(), 2u);
             EXPECT_EQ(out->Devices[1]->SrcPatch(),
                       panel->GetPatchByCaption("Surround 4 Out", {ptAudioOutDevice}));
             EXPECT_EQ(out->BusCount(), 4);
         }},
        {"a workspace that names one",
         [&] {
             ws->ClearAll(true, false);
             ASSERT_TRUE(form->WorkspaceFiles->OpenName(*ws, show, false, false, true, -1));
             ASSERT_EQ(ws->Racks().size(), 1u);
             auto* out = dynamic_cast<TuRackInOutPanel*>(ws->Racks()[0]->FirstOut());
             ASSERT_TRUE(out && out->Devices.size() == 2u);
             EXPECT_EQ(out->Devices[1]->SrcPatch(),
                       panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice}));
         }},
        {"showing the panel", [&] { panel->SetVisible(true); }},
        {"saving the panel",
         [&] {
             TuMemIniFile ini("");
             panel->SaveData(ini, "DEFAULT DEVICES");
             EXPECT_EQ(ini.ReadInteger("DEFAULT DEVICES", "CNT", 0), int64_t(all.size()));
         }},
        {"saving the device files", [&] { panel->SaveAllAsSeparateFiles(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fresh();
        c.Need();
        EXPECT_FALSE(panel->HasDeferredDevices());
        EXPECT_EQ(Captions(), all);
        EXPECT_EQ(column(), outs);
        TuPatch* s16 = panel->GetPatchByCaption("Surround 16 Out", {ptAudioOutDevice});
        ASSERT_NE(s16, nullptr);
        EXPECT_FALSE(s16->GetEnabled());
        EXPECT_EQ(s16->TabModulesLength(), 17);
    }
    panel->SetVisible(false);

    // Without the stereo devices a surround output is the first output there is.
    panel->ClearAll(true);
    panel->AlwaysCreateDefaultDevice = 0;
    panel->CreateDefaultAudioDevices();
    ASSERT_NE(panel->GetFirstPatch(ptAudioOutDevice), nullptr);
    EXPECT_EQ(panel->GetFirstPatch(ptAudioOutDevice)->GetCaption(), "Surround 4 Out");
    panel->AlwaysCreateDefaultDevice = -1;

    // A removed device before their place: they go where it was.
    fresh();
    panel->RemovePatch(panel->GetPatchByCaption("Stereo Out", {ptAudioOutDevice}), true);
    EXPECT_NE(panel->GetPatchByCaption("Surround 4 Out", {ptAudioOutDevice}), nullptr);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"input 1", "input 2", "Stereo In", "Surround 4 Out",
                                                    "Surround 8 Out", "Surround 16 Out", "Pre-listen Out"}));

    // A file that switches the output on makes it at once.
    panel->ClearAll(true);
    const std::string file = Folder + "/Surround 8 Out.device";
    std::string text = uFileReadAllText(file);
    const size_t at = text.find("DEVICEENABLED=0");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 15, "DEVICEENABLED=1");
    uFileWriteAllText(file, text);
    panel->CreateDefaultAudioDevices();
    ASSERT_TRUE(panel->HasDeferredDevices());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"input 1", "input 2", "Stereo In", "Stereo Out",
                                                    "Surround 8 Out", "Pre-listen Out"}));
    EXPECT_NE(panel->GetPatchByCaption("Surround 16", {ptAudioOutDevice}), nullptr);
    EXPECT_EQ(Captions(), all);
    EXPECT_TRUE(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice})->GetEnabled());
}

// The saved panel keeps its bytes whether the surround outputs were never
// used (made only to be saved) or used and changed before saving: both save
// what outputs made at once save (but for the patches' own fresh ids), and
// load back and save the same bytes again.
TEST_F(DevicesPanelTest, SavedDevicesKeepTheirBytesWithTheSurroundOutputsUsedOrNot) {
    auto saved = [&] {
        TuMemIniFile ini("");
        panel->SaveData(ini, "DEFAULT DEVICES");
        return ini.Items().Text();
    };
    // Each patch takes a fresh id when made; the rest is the content.
    auto content = [](const std::string& AText) {
        std::string r;
        size_t at = 0;
        while (at < AText.size()) {
            const size_t end = std::min(AText.find('\n', at), AText.size());
            const std::string line = AText.substr(at, end - at);
            if (line.rfind("UID=", 0) != 0 && line.rfind("PRESETUID=", 0) != 0) r += line + "\n";
            at = end + 1;
        }
        return r;
    };
    // The reference: every output made at once (the files' first writing).
    fs::remove_all(Folder);
    panel->CreateDefaultAudioDevices();
    ASSERT_FALSE(panel->HasDeferredDevices());
    const std::string reference = content(saved());
    for (bool used : {false, true}) {
        SCOPED_TRACE(used ? "used" : "never used");
        panel->ClearAll(true);
        panel->CreateDefaultAudioDevices();
        ASSERT_TRUE(panel->HasDeferredDevices());
        if (used) {
            TuPatch* s8 = panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice});
            ASSERT_NE(s8, nullptr);
            s8->SetEnabled(true);
        }
        const std::string a = saved();
        EXPECT_EQ(content(a) == reference, !used);
        TuMemIniFile ini("");
        ini.Items().SetText(a);
        panel->LoadData(ini, "DEFAULT DEVICES");
        EXPECT_FALSE(panel->HasDeferredDevices()) << "the saved sections made them";
        EXPECT_EQ(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice})->GetEnabled(), used);
        EXPECT_TRUE(saved() == a) << "saved again, the bytes differ";
    }
}

// A device's control panel waits hidden without its tool bar; shown, it makes
// the whole bar, which shows the device's state. A rack's patch makes its bar at once.
TEST_F(DevicesPanelTest, ADevicesControlPanelMakesItsToolBarWhenFirstShown) {
    panel->CreateDefaultAudioDevices();
    const TToolBar members[] = {tbsEnable, tbsMinimize, tbsReduce, tbsPreset};
    ASSERT_FALSE(panel->Patches.empty());
    for (TuPatch* p : panel->Patches) {
        TuControlPanel* cp = p->ControlPanel();
        ASSERT_NE(cp, nullptr);
        EXPECT_FALSE(cp->GetVisible()) << p->GetCaption();
        for (TToolBar m : members)
            EXPECT_EQ(cp->ToolBarMember(m), nullptr) << p->GetCaption() << " member " << int(m);
    }
    for (const char* caption : {"Surround 8 Out", "Stereo Out"}) {
        TuPatch* p = panel->GetPatchByCaption(caption, {ptAudioOutDevice});
        ASSERT_NE(p, nullptr);
        TuControlPanel* cp = p->ControlPanel();
        cp->SetVisible(true);
        for (TToolBar m : members)
            EXPECT_NE(cp->ToolBarMember(m), nullptr) << caption << " member " << int(m);
        ASSERT_NE(cp->TBEnable, nullptr);
        EXPECT_EQ(cp->TBEnable->IsOn(), p->GetEnabled()) << caption;
        EXPECT_EQ(cp->GetCaption(), caption);
    }
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_NE(rack, nullptr);
    TuPatch* inRack = rack->AddPatch();
    ASSERT_TRUE(inRack && inRack->ControlPanel());
    for (TToolBar m : members)
        EXPECT_NE(inRack->ControlPanel()->ToolBarMember(m), nullptr) << "member " << int(m);
}

// Rack strips find their devices by caption: a new rack plays through the
// first audio output, a saved item waits for its device under its caption
// and binds when the device comes, and binds again when it is made anew.
TEST_F(DevicesPanelTest, RackStripsBindTheirDevicesByCaption) {
    panel->AlwaysCreateSurroundDevice = 0;
    panel->CreateDefaultAudioDevices();
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    auto items = [](TuRack* R) {
        std::vector<std::string> r;
        if (auto* s = dynamic_cast<TuRackInOutPanel*>(R->FirstOut()))
            for (TuItemDeviceRackInOut* it : s->Devices)
                r.push_back(it->GetCaption() + (it->SrcPatch() ? "" : " (unbound)"));
        return r;
    };
    TuRack* rack = ws->AddEmptyRack();
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out"}));
    auto* out = dynamic_cast<TuRackInOutPanel*>(rack->FirstOut());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->BusCount(), 2);
    out->AddDeviceOutByName("surround 8");
    EXPECT_EQ(items(rack).size(), 1u) << "no such device yet";

    // Saved with a surround output that this computer does not have yet.
    panel->AlwaysCreateSurroundDevice = -1;
    panel->CreateDefaultAudioDevices();
    out->AddDeviceOutByName("Surround 8 Out");
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out"}));
    EXPECT_EQ(out->BusCount(), 8);
    const std::string file = folder.Root + "/bound.wkp";
    ASSERT_TRUE(ws->SaveName(file, false, false));
    panel->RemovePatch(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice}), true);
    ws->ClearAll(true, false);
    ASSERT_TRUE(form->WorkspaceFiles->OpenName(*ws, file, false, false, true, -1));
    ASSERT_EQ(ws->Racks().size(), 1u);
    rack = ws->Racks()[0];
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out (unbound)"}));
    // The device comes: the waiting item takes it.
    panel->CreateDefaultAudioDevices();
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out"}));
    // Removed, the item keeps the caption and takes the device made anew.
    panel->RemovePatch(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice}), true);
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out (unbound)"}));
    panel->CreateDefaultAudioDevices();
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out"}));
    // No devices: a new rack has none.
    KioskPolicy.ModeNoDevice = -1;
    TuRack* bare = ws->AddEmptyRack();
    KioskPolicy.ModeNoDevice = 0;
    EXPECT_TRUE(items(bare).empty());
}

// A device renamed from its control panel: a strip item waiting under the
// new name takes it at once; an item bound to another device keeps that one.
TEST_F(DevicesPanelTest, ADeviceRenamedOnItsControlPanelBindsTheItemWaitingForTheName) {
    panel->AlwaysCreateSurroundDevice = -1;
    panel->CreateDefaultAudioDevices();
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    TuRack* rack = ws->AddEmptyRack();
    auto* out = dynamic_cast<TuRackInOutPanel*>(rack->FirstOut());
    ASSERT_NE(out, nullptr);
    ASSERT_FALSE(out->Devices.empty());
    TuItemDeviceRackInOut* bound = out->Devices.front();
    TuPatch* before = bound->SrcPatch();
    ASSERT_NE(before, nullptr);
    TuItemDeviceRackInOut* waiting = out->AddDeviceFrom(nullptr, true, true, true);
    ASSERT_NE(waiting, nullptr);
    waiting->SetCaption("Stage Out");
    TuPatch* dev = panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice});
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(waiting->SrcPatch(), nullptr);
    dev->ControlPanel()->SetCaption("Stage Out");
    EXPECT_EQ(waiting->SrcPatch(), dev);
    EXPECT_EQ(bound->SrcPatch(), before);
}

TEST_F(DevicesPanelTest, AChangedDeviceFileWinsOverTheBuiltInContent) {
    // The user's "Stereo Out" holds one more input module.
    TuPatch* own = panel->CreateDefaultPatch(ptAudioOutDevice, "Stereo Out", 2, 0);
    own->AddModule(ModuleTypeAudioIn, 100, 400);
    fs::create_directories(Folder);
    ASSERT_TRUE(own->SavePatch(Folder + "/Stereo Out.device"));
    delete own;
    panel->AlwaysCreateSurroundDevice = 0;
    panel->CreateDefaultAudioDevices();
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"input 1", "input 2", "Stereo In", "Stereo Out", "Pre-listen Out"}));
    EXPECT_EQ(panel->GetPatchByCaption("Stereo Out", {ptAudioOutDevice})->TabModulesLength(), 4);
    // Without either setting only the pre-listen output is made.
    panel->ClearAll(true);
    panel->AlwaysCreateDefaultDevice = 0;
    panel->CreateDefaultAudioDevices();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Pre-listen Out"}));
}

TEST_F(DevicesPanelTest, DeviceSetsAndDeviceFilesReplaceAndAddDevices) {
    panel->AddNewDevice(0);
    panel->AddNewDevice(1);
    panel->AddNewDevice(2);
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"AUDIO in device 0", "AUDIO out device 1", "MIDI in device 2"}));
    EXPECT_EQ(panel->AddNewDevice(10), nullptr);
    const std::string set = folder.Root + "/show.deviceset";
    ASSERT_TRUE(panel->SaveName(set));
    panel->ClearAll(true);
    panel->AlwaysCreateDefaultDevice = 0;
    panel->AlwaysCreateSurroundDevice = 0;
    ASSERT_TRUE(panel->OpenName(set));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"AUDIO in device 0", "AUDIO out device 1",
                                                    "MIDI in device 2", "Pre-listen Out"}));
    EXPECT_FALSE(TarvoSettings.LoadingOrSaving.IsOn()) << "the loading flag is cleared";

    // A dropped device file adds one device, named after what it stands for.
    TuPatch* one = panel->CreateDefaultPatch(ptAudioOutDevice, "Desk Out", 4, 0);
    const std::string file = folder.Root + "/desk.device";
    ASSERT_TRUE(one->SavePatch(file));
    delete one;
    EXPECT_TRUE(panel->DropFile(file));
    EXPECT_EQ(Captions().back(), "Desk Out");
    EXPECT_EQ(panel->Patches.back()->TabModulesLength(), 5);
    EXPECT_FALSE(panel->DropFile(folder.Root + "/other.wav"));
    // A dropped set asks first; declined, nothing changes.
    Answer = false;
    EXPECT_TRUE(panel->DropFile(set));
    EXPECT_EQ(Captions().back(), "Desk Out");
}

// An audio device whose state is one line of text, as a library's chunk.
class TChunkAudioDevice : public TuDeviceModule {
  public:
    int32_t ModuleType() const override { return 1; }
    std::string ShortFname() const override { return "chunk audio"; }
    std::string PortCaption(int32_t) const override { return {}; }
    bool ControlValue(const std::string&, float&) const override { return false; }
    void SaveData(TFastIniFile& ini, const std::string& name) override {
        ini.WriteString(name, "CHUNK", Chunk);
    }
    void LoadData(TFastIniFile& ini, const std::string& name) override {
        Chunk = ini.ReadString(name, "CHUNK", "");
        ++Loads;
    }
    std::string Chunk;
    int Loads = 0;
};

// A device set keeps the sound device chosen with it: opened, the audio
// device takes that choice again; a set saved without one leaves it alone.
TEST_F(DevicesPanelTest, ADeviceSetKeepsTheAudioDevicesChoice) {
    TuSetup_Panel* setup = SetupPanel();
    ASSERT_NE(setup, nullptr);
    TChunkAudioDevice audio;
    TuDeviceModule* saved = setup->AudioDevice;
    setup->AudioDevice = &audio;
    audio.Chunk = "backend=JACK device=studio serverbuffer=128";
    panel->AddNewDevice(1);
    const std::string set = folder.Root + "/studio.deviceset";
    ASSERT_TRUE(panel->SaveName(set));
    audio.Chunk = "backend=null";
    ASSERT_TRUE(panel->OpenName(set));
    EXPECT_EQ(audio.Chunk, "backend=JACK device=studio serverbuffer=128");

    setup->AudioDevice = nullptr;
    const std::string bare = folder.Root + "/bare.deviceset";
    ASSERT_TRUE(panel->SaveName(bare));
    setup->AudioDevice = &audio;
    const int loads = audio.Loads;
    ASSERT_TRUE(panel->OpenName(bare));
    EXPECT_EQ(audio.Loads, loads) << "a set without a sound device's choice keeps the one in use";
    setup->AudioDevice = saved;
}

// What a device keeps besides its modules goes into device sets and device
// files and comes back; the device's settings lines edit those fields.
TEST_F(DevicesPanelTest, DeviceFieldsGoIntoSetsAndFilesAndAreItsSettings) {
    TuPatch* out = panel->AddNewDevice(3);
    TuPatch* osc = panel->AddNewDevice(6);
    ASSERT_TRUE(out && osc);
    out->SendTimeClock = 1;
    out->MotorizedDevice = 1;
    osc->ThreadedDevice = 1;
    osc->IPfilterString = "10.1.2.3";
    osc->portFilter = 9000;
    const auto kept = [&](const char* AWhy) {
        TuPatch* o = panel->GetPatchByCaption("MIDI out device 0", {ptMIDIOutDevice});
        TuPatch* i = panel->GetPatchByCaption("OSC in device 1", {ptOSCINDevice});
        ASSERT_TRUE(o && i) << AWhy;
        EXPECT_TRUE(o->SendTimeClock && o->MotorizedDevice && !o->ReceiveMIDIClock) << AWhy;
        EXPECT_TRUE(i->ThreadedDevice) << AWhy;
        EXPECT_EQ(i->IPfilterString, "10.1.2.3") << AWhy;
        EXPECT_EQ(i->portFilter, 9000) << AWhy;
    };
    const std::string set = folder.Root + "/fields.deviceset";
    ASSERT_TRUE(panel->SaveName(set));
    panel->SaveAllAsSeparateFiles();
    panel->ClearAll(true);
    panel->AlwaysCreateDefaultDevice = 0;
    panel->AlwaysCreateSurroundDevice = 0;
    ASSERT_TRUE(panel->OpenName(set));
    kept("device set");
    panel->ClearAll(true);
    panel->TryAddDevicePatch(TuDevices_Panel::DeviceFileOf("MIDI out device 0"), "MIDI out device 0",
                             ptMIDIOutDevice, 2);
    panel->TryAddDevicePatch(TuDevices_Panel::DeviceFileOf("OSC in device 1"), "OSC in device 1",
                             ptOSCINDevice, -1);
    kept("device files");

    // The lines of each kind, and a change of "send midi clock" reported to the panel.
    TuPatch* o = panel->GetPatchByCaption("MIDI out device 0", {ptMIDIOutDevice});
    TuPatch* i = panel->GetPatchByCaption("OSC in device 1", {ptOSCINDevice});
    o->CreateSettingsIfNeeded();
    i->CreateSettingsIfNeeded();
    for (const char* line : {"send midi clock", "motorized device"})
        EXPECT_GE(o->GetSettingIndex(line), 0) << line;
    EXPECT_LT(o->GetSettingIndex("threaded device"), 0);
    for (const char* line : {"ip filter", "port filter", "threaded device"})
        EXPECT_GE(i->GetSettingIndex(line), 0) << line;
    EXPECT_LT(i->GetSettingIndex("send midi clock"), 0);
    ASSERT_TRUE(o->OnDeviceSettingChanged);
}

// Files dragged onto the panel, a column or an item: a device file adds its
// device, a device set replaces the devices once confirmed, other files are
// refused. A double click on an item opens its device in the patch editor,
// and a device's control panel deletes its device through the panel.
TEST_F(DevicesPanelTest, DropsDoubleClicksAndTheDevicesControlPanels) {
    panel->SetFloatingWindow(false);
    panel->SetCanShow(true);
    panel->SetVisible(true);
    panel->AddNewDevice(0);
    panel->doReorganize(true);
    test::ServeMainWindow();
    auto drag = [&](TuControlBase* AOnto, const std::string& AFile) {
        TuControlBaseVisual* onto = VisualOf(AOnto);
        EXPECT_NE(onto, nullptr);
        if (!onto) return false;
        TDragObject d;
        d.Files = {AFile};
        const bool accepted = onto->doAcceptDragOver(onto, d, {5, 5});
        if (accepted) onto->doOnDragDrop(onto, d, {5, 5});
        test::ServeMainWindow();
        return accepted;
    };
    TuPatch* one = panel->CreateDefaultPatch(ptMIDIOutDevice, "Synth Port", 2, 0);
    const std::string file = folder.Root + "/synth.device";
    ASSERT_TRUE(one->SavePatch(file));
    delete one;
    EXPECT_TRUE(drag(panel->OutputsContainer, file));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"AUDIO in device 0", "Synth Port"}));
    const std::string notes = folder.Root + "/notes.txt";
    { std::ofstream(notes) << "x"; }
    EXPECT_FALSE(drag(panel, notes));

    const std::string set = folder.Root + "/two.deviceset";
    ASSERT_TRUE(panel->SaveName(set));
    panel->AlwaysCreateDefaultDevice = 0;
    panel->AlwaysCreateSurroundDevice = 0;
    panel->AddNewDevice(4);
    test::ServeMainWindow();
    TuDeviceItemPanel* item = nullptr;
    for (int32_t i = 0; i < panel->InputsContainer->ComponentCount(); ++i)
        if (auto* it = dynamic_cast<TuDeviceItemPanel*>(panel->InputsContainer->Components(i))) item = it;
    ASSERT_NE(item, nullptr);
    Answer = false;
    EXPECT_TRUE(drag(item, set));
    EXPECT_EQ(panel->Patches.size(), 3u) << "declined";
    Answer = true;
    EXPECT_TRUE(drag(panel, set));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"AUDIO in device 0", "Synth Port", "Pre-listen Out"}));

    // A double click on an item.
    panel->doReorganize(true);
    test::ServeMainWindow();
    for (int32_t i = 0; i < panel->InputsContainer->ComponentCount(); ++i)
        if (auto* it = dynamic_cast<TuDeviceItemPanel*>(panel->InputsContainer->Components(i))) item = it;
    TuControlBaseVisual* v = VisualOf(item);
    ASSERT_NE(v, nullptr);
    v->DblClick();
    ASSERT_TRUE(form->PatchMainPanel);
    EXPECT_EQ(form->PatchMainPanel->GetCurrentPatch(), item->Patch);

    // The delete command of a device's control panel.
    TuPatch* synth = panel->GetPatchByCaption("Synth Port", {ptMIDIOutDevice});
    ASSERT_TRUE(synth && synth->ControlPanel());
    synth->ControlPanel()->CallBack(nullptr, MsgControl, idCpDeletePatch, 0);
    test::ServeMainWindow();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"AUDIO in device 0", "Pre-listen Out"}));
}

// What a person drops on a rack's strip: a device of the strip's side from
// the devices panel (once), another rack (with its partner item there), and
// nothing else; a reduced strip takes nothing.
TEST_F(DevicesPanelTest, ARackStripTakesTheDevicesAndRacksDroppedOnIt) {
    panel->SetFloatingWindow(false);
    panel->SetCanShow(true);
    panel->SetVisible(true);
    panel->AlwaysCreateSurroundDevice = 0;
    panel->CreateDefaultAudioDevices();
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    TuRack* mix = ws->AddEmptyRack();
    TuRack* drums = ws->AddEmptyRack();
    ASSERT_TRUE(mix && drums);
    panel->doReorganize(true);
    test::ServeMainWindow();
    auto* in = dynamic_cast<TuRackInOutPanel*>(mix->FirstIn());
    auto* out = dynamic_cast<TuRackInOutPanel*>(mix->FirstOut());
    ASSERT_TRUE(in && out);
    auto item = [&](const std::string& ACaption) -> TuControlBase* {
        for (TuDevicesContainerPanel* col : {panel->InputsContainer, panel->OutputsContainer})
            for (int32_t i = 0; i < col->ComponentCount(); ++i)
                if (auto* it = dynamic_cast<TuDeviceItemPanel*>(col->Components(i)); it && it->GetCaption() == ACaption)
                    return it;
        return nullptr;
    };
    // Accepted or not, and the items the strip then holds.
    auto drop = [&](TuRackInOutPanel* AStrip, TuControlBase* ASource) {
        TuControlBaseVisual* onto = VisualOf(AStrip);
        TuControlBaseVisual* from = VisualOf(ASource);
        EXPECT_TRUE(onto && from);
        if (!onto || !from) return false;
        TDragObject d;
        d.Source = from;
        const bool accepted = onto->doAcceptDragOver(onto, d, {5, 5});
        if (accepted) onto->doOnDragDrop(onto, d, {5, 5});
        test::ServeMainWindow();
        return accepted;
    };
    TuPatch* stereoIn = panel->GetPatchByCaption("Stereo In", {ptAudioInDevice});
    ASSERT_NE(stereoIn, nullptr);
    const size_t outs = out->Devices.size();

    EXPECT_TRUE(drop(in, item("Stereo In")));
    ASSERT_EQ(in->Devices.size(), 1u);
    EXPECT_EQ(in->Devices[0]->SrcPatch(), stereoIn);
    drop(in, item("Stereo In"));
    EXPECT_EQ(in->Devices.size(), 1u) << "a device once";
    EXPECT_FALSE(drop(in, item("Pre-listen Out"))) << "an output device feeds no input strip";
    EXPECT_FALSE(drop(out, item("input 1"))) << "an input device takes no rack output";
    EXPECT_TRUE(drop(out, item("Pre-listen Out")));
    EXPECT_EQ(out->Devices.size(), outs + 1);

    EXPECT_FALSE(drop(in, mix)) << "a rack never feeds itself";
    EXPECT_TRUE(drop(in, drums));
    ASSERT_EQ(in->Devices.size(), 2u);
    EXPECT_EQ(in->Devices[1]->srcrack, drums);
    auto* drumsOut = dynamic_cast<TuRackInOutPanel*>(drums->FirstOut());
    ASSERT_NE(drumsOut, nullptr);
    EXPECT_EQ(std::count_if(drumsOut->Devices.begin(), drumsOut->Devices.end(),
                            [&](TuItemDeviceRackInOut* it) { return it->srcrack == mix; }),
              1)
        << "the other rack sends to this one";

    out->SetReduced(true);
    EXPECT_FALSE(drop(out, item("Stereo Out"))) << "a reduced strip takes nothing";
}

// A camera the setup switches on gets its video input device, captioned with
// its name made a file name and numbered with its index; the device's camera
// module finds its camera by that caption. A camera switched off gets none.
TEST_F(DevicesPanelTest, CamerasSwitchedOnInTheSetupBecomeVideoInputDevices) {
    struct TNoCameras : TCameraBackend {
        std::vector<TCameraDevice> Devices() override { return {}; }
        std::unique_ptr<TCameraCapture> NewCapture() override { return nullptr; }
    } none;
    SetCameraBackend(&none);
    TuList<TVideoInDevicesRec>* saved = VideoPolicy.VideoInDevicesList;
    TuList<TVideoInDevicesRec> cameras;
    TVideoInDevicesRec desk, spare;
    desk.name = "Desk: Cam";
    desk.index = 0;
    desk.active = 1;
    spare.name = "Spare";
    spare.index = 1;
    cameras.Add(desk);
    cameras.Add(spare);
    VideoPolicy.VideoInDevicesList = &cameras;
    TSetupPanelHost& setup = SetupPanelHost();
    ASSERT_TRUE(setup.CameraSwitched);
    setup.CameraSwitched(1);
    EXPECT_TRUE(Captions().empty()) << "a camera switched off";
    setup.CameraSwitched(0);
    cameras[1].active = 1;
    setup.CameraSwitched(1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Desk  Cam", "Spare"}));
    TuPatch* p = panel->GetPatchByCaption("Desk  Cam", {ptVideoInDevice});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->deviceID, 0);
    EXPECT_EQ(panel->GetPatchByCaption("Spare", {ptVideoInDevice})->deviceID, 1);
    EXPECT_NE(cameras[0].InputModule, nullptr) << "the device's module found its camera";
    EXPECT_EQ(cameras[0].InputModule, static_cast<void*>(p->findModuleByIndex(0)));
    // Made again (the setup switched it once more): the same device.
    setup.CameraSwitched(0);
    EXPECT_EQ(panel->Patches.size(), 2u);
    panel->ClearAll(true);
    EXPECT_EQ(cameras[0].InputModule, nullptr);
    VideoPolicy.VideoInDevicesList = saved;
    SetCameraBackend(nullptr);
}

TEST_F(DevicesPanelTest, AHostileCaptionStaysInTheDeviceFolder) {
    const std::string outside = fs::path(Folder).parent_path().string() + "/victim.device";
    fs::create_directories(Folder);
    std::ofstream(outside) << "keep";
    // A device set whose device is captioned to climb out of the folder.
    TuMemIniFile ini("");
    TuPatch* p = panel->CreateDefaultPatch(ptAudioOutDevice, "x", 2, 0);
    p->SetCaption("../victim");
    p->SaveData(ini, "DEE1-");
    delete p;
    ini.WriteInteger("DE", "CNT", 1);
    panel->AlwaysCreateDefaultDevice = 0;
    panel->AlwaysCreateSurroundDevice = 0;
    panel->LoadData(ini, "DE");
    ASSERT_GE(panel->Patches.size(), 1u);
    TuPatch* hostile = panel->Patches.front();
    panel->SaveAllAsSeparateFiles();
    const std::string inside = TuDevices_Panel::DeviceFileOf(hostile->GetCaption());
    EXPECT_EQ(fs::path(inside).parent_path(), fs::path(Folder));
    EXPECT_TRUE(fs::exists(inside));
    panel->RemovePatch(hostile, true);
    EXPECT_FALSE(fs::exists(inside));
    std::ifstream in(outside);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep") << "neither written nor deleted";
    for (const char* c : {"../../etc/passwd", "..", "a/../../b", "\\..\\x"}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(fs::path(TuDevices_Panel::DeviceFileOf(c)).parent_path(), fs::path(Folder));
    }
}

TEST_F(DevicesPanelTest, CaptionLookUpsAndCleaning) {
    panel->AddPatch(ptAudioInDevice)->SetCaption("input 10");
    panel->AddPatch(ptAudioInDevice)->SetCaption("input 1");
    panel->AddPatch(ptAudioOutDevice)->SetCaption("out");
    EXPECT_EQ(panel->GetPatchByCaption("input 1", {ptAudioInDevice}), panel->Patches[0]) << "containment";
    EXPECT_EQ(panel->GetPatchByCaption("OUT", {ptAudioInDevice}), nullptr) << "another kind";
    EXPECT_EQ(panel->GetPatchOrderOrder("Input 1"), 1) << "equality";
    EXPECT_EQ(panel->GetPatchOrderOrder("none"), -1);
    panel->Patches[1]->deviceID = 3;
    EXPECT_EQ(panel->GetPatchByID(3, ptAudioInDevice), panel->Patches[1]);
    EXPECT_EQ(panel->GetFirstPatch(ptAudioOutDevice), panel->Patches[2]);

    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"IN Korg", "Korg"},
        {"OUT Korg", "Korg"},
        {"Korg INPUT 1 input", "Korg  1"},
        {"Korg Input 1", "Korg Input 1"},
        {"OUTPUT Desk", "Desk"},
        {"  plain ", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanDeviceCaption(c.In), c.Out) << c.In;
}

TEST_F(DevicesPanelTest, DefaultMIDIDevicesFollowThePortList) {
    panel->Host.MIDIInNames = [] { return std::vector<std::string>{"Keys", "Pads", "Spare"}; };
    panel->Host.MIDIInActive = [](int32_t i) { return i == 1; };
    panel->Host.MIDIOutNames = [] { return std::vector<std::string>{"Lights"}; };
    panel->Host.MIDIOutActive = [](int32_t) { return false; };
    panel->CreateDefaultMIDIDevices();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Keys", "Pads", "Lights"}))
        << "the first entry even when off, an inactive later one not";
    EXPECT_EQ(panel->Patches[1]->deviceID, 1);
    EXPECT_EQ(panel->Patches[2]->PatchType(), ptMIDIOutDevice);
    EXPECT_EQ(TarvoSettings.MIDIinDriverCount.load(), 3);
    // A known device only gets the new id.
    panel->Host.MIDIInNames = [] { return std::vector<std::string>{"Pads"}; };
    panel->CreateDefaultMIDIDevices();
    EXPECT_EQ(panel->Patches.size(), 3u);
    EXPECT_EQ(panel->Patches[1]->deviceID, 0);
    EXPECT_EQ(panel->AddNewDeviceMIDIFromTarvo()->deviceID, 64);
    EXPECT_EQ(panel->AddNewDeviceMIDIFromTarvo(), panel->Patches.back()) << "made once";
}

// The main thread numbers the known MIDI devices anew while the block walks
// the device patches, under the main audio lock as a block runs.
TEST_F(DevicesPanelTest, KnownMIDIDevicesAreNumberedAnewWhileTheBlockWalksThem) {
    bool swapped = false;
    panel->Host.MIDIInNames = [&] {
        return swapped ? std::vector<std::string>{"Pads", "Keys"} : std::vector<std::string>{"Keys", "Pads"};
    };
    panel->Host.MIDIInActive = [](int32_t) { return true; };
    panel->Host.MIDIOutNames = [] { return std::vector<std::string>{}; };
    panel->Host.MIDIOutActive = [](int32_t) { return false; };
    panel->CreateDefaultMIDIDevices();
    ASSERT_EQ(Captions(), (std::vector<std::string>{"Keys", "Pads"}));
    for (TuPatch* p : panel->Patches)
        p->ReceiveMIDIClock = LongBoolTrue;
    std::atomic<bool> stop{false};
    std::thread block([&] {
        while (!stop.load())
            CallLocked(Lockers.MainAudioLock, nullptr, [&] { panel->ProcessIn(); });
    });
    for (int32_t i = 0; i < 20; ++i) {
        swapped = !swapped;
        panel->CreateDefaultMIDIDevices();
    }
    stop = true;
    block.join();
    EXPECT_EQ(panel->Patches.size(), 2u);
    EXPECT_EQ(panel->Patches[0]->deviceID, 0); // "Keys" first again after an even number of swaps
    EXPECT_EQ(panel->Patches[1]->deviceID, 1);
}

TEST_F(DevicesPanelTest, RemoteFeedbackGoesToTheActiveMIDIOutputDevices) {
    TuList<TMidiOutDevice> outs;
    TuList<TMidiOutDevice>* saved = std::exchange(TarvoSettings.MIDIRemoteOutDevicesList, &outs);
    auto ids = [&] {
        std::vector<int32_t> r;
        for (int32_t i = 0; i < outs.Count(); ++i)
            r.push_back(outs[i].ID);
        return r;
    };
    panel->Host.MIDIInNames = [] { return std::vector<std::string>{}; };
    panel->Host.MIDIOutNames = [] { return std::vector<std::string>{"Faders", "Lights", "Spare"}; };
    panel->Host.MIDIOutActive = [](int32_t i) { return i < 2; };
    // The feedback worker sleeps while there is nowhere to send: it is woken
    // whenever a list with outputs in it is made.
    int listed = 0;
    panel->Host.FeedbackOutputsListed = [&] { ++listed; };
    panel->CreateDefaultMIDIDevices();
    EXPECT_TRUE(ids().empty()) << "feedback goes only to motorized devices";
    EXPECT_EQ(listed, 0);
    EXPECT_FALSE(panel->HasMotorizedDevice());
    panel->Patches[0]->MotorizedDevice = true;
    panel->Patches[1]->MotorizedDevice = true;
    EXPECT_TRUE(panel->HasMotorizedDevice());
    panel->CreateMIDIRemoteDevicesList();
    EXPECT_EQ(ids(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(outs[0].deviceName, panel->Patches[0]->OriginalDeviceCaptionCleaned.empty()
                                      ? panel->Patches[0]->GetCaption()
                                      : panel->Patches[0]->OriginalDeviceCaptionCleaned);

    // "MIDI feedback to all devices": every output, device or not.
    TarvoSettings.MIDIFeedbackToAll = 1;
    panel->CallBack(panel, MsgControl, CallBackMIDIFeedbackToAll, 0);
    EXPECT_EQ(ids(), (std::vector<int32_t>{0, 1, 2}));
    TarvoSettings.MIDIFeedbackToAll = 0;
    panel->RemovePatch(panel->Patches[1], true);
    EXPECT_EQ(ids(), (std::vector<int32_t>{0}));
    TarvoSettings.MIDIRemoteOutDevicesList = saved;
}

TEST_F(DevicesPanelTest, MIDIClockSetsTheTempoAndNoSpanGivesNone) {
    std::vector<int32_t> tempi;
    std::vector<double> positions;
    panel->Host.SetTempo = [&](int32_t t) { tempi.push_back(t); };
    panel->Host.ResyncPos = [&](double p) { positions.push_back(p); };
    float bar = 4;
    panel->Host.BarLength = [&] { return bar; };
    auto msg = [&](uint8_t AMsg, double ATime, uint8_t D1 = 0, uint8_t D2 = 0) {
        TGlobalMIDIEvtDataElement e;
        e.midi = {1, AMsg, D1, D2};
        e.Time = ATime;
        panel->ProcessTimeClockIn(e);
    };
    auto clocks = [&](double AStep) {
        for (int i = 0; i < 48; ++i)
            msg(0xF8, 1000 + i * AStep);
    };
    clocks(10);
    EXPECT_EQ(tempi, std::vector<int32_t>{250});
    clocks(0);
    EXPECT_EQ(tempi.size(), 1u) << "equal time stamps give no tempo";
    msg(0xF2, 0, 5, 0);
    EXPECT_EQ(panel->ClockCountReceive, 30);
    EXPECT_EQ(positions, std::vector<double>{1.25});
    for (int i = 0; i < 18; ++i)
        msg(0xF8, 2000 + i * 10);
    EXPECT_EQ(tempi.size(), 1u) << "no measurement across a song position";
    msg(0xF2, 0, 0, 1);
    EXPECT_EQ(panel->ClockCountReceive, 0);
    EXPECT_EQ(positions.back(), 0.0);
    bar = 0;
    msg(0xF2, 0, 5, 0);
    EXPECT_EQ(positions.size(), 2u) << "a bar of no length gives no position";
    int starts = 0, stops = 0;
    panel->Host.Start = [&] { ++starts; };
    panel->Host.Stop = [&] { ++stops; };
    msg(0xFA, 0);
    msg(0xFC, 0);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(panel->ClockCountReceive, 0);
}

// Waits until ADone is true; false after a minute, which only a hang reaches.
template <class F> bool Eventually(F ADone) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ADone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The timing clock counts 24 ticks a beat of engine time, whatever wall time
// does, follows a tempo change, skips a long pause instead of bursting, and
// sends nothing once stopped.
TEST(MIDIClockSender, TicksFollowEngineTimeAtTwentyFourABeat) {
    std::atomic<double> now{1000}, tempo{125}; // 125 a minute: a tick every 20 ms
    std::atomic<int> ticks{0};
    auto sender = std::make_unique<TMIDIClockSender>(TMIDIClockSender::TSource{
        [&] { return now.load(); }, [&] { return tempo.load(); }, [&] { ++ticks; }});
    // Engine time in blocks of 5 ms; after each block every due tick and no other.
    const auto run = [&](double AUntil, double APeriod, int AFirst, double AFrom) {
        for (; now.load() + 5 <= AUntil;) {
            now = now.load() + 5;
            sender->Wake();
            const int want = AFirst + int(std::floor((now.load() - AFrom) / APeriod));
            ASSERT_TRUE(Eventually([&] { return ticks.load() >= want; })) << now.load();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            ASSERT_EQ(ticks.load(), want) << "at " << now.load();
        }
    };
    ASSERT_TRUE(Eventually([&] { return ticks.load() == 1; })) << "the first tick at once";
    // Four beats of 480 ms.
    run(1000 + 4 * 480 - 5, 20, 1, 1000);
    EXPECT_EQ(ticks.load(), 4 * 24);
    // Half the tempo from the next tick on (at 2920): a tick every 40 ms.
    tempo = 62.5;
    run(2920 + 4 * 960 - 5, 40, 97, 2920);
    EXPECT_EQ(ticks.load(), 8 * 24);
    // A long pause: one tick where time stands now, not the missed ones.
    const int before = ticks.load();
    now = now.load() + 60000;
    sender->Wake();
    ASSERT_TRUE(Eventually([&] { return ticks.load() > before; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), before + 1);
    // No tempo, no clock.
    tempo = 0;
    now = now.load() + 1000;
    sender->Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), before + 1);
    sender.reset();
    tempo = 125;
    now = now.load() + 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), before + 1) << "joined: nothing after it stopped";
}

// Each MIDI output device with "send midi clock" and an active port (device 0
// is the shared computers) gets its clock thread, sending 0xF8 to that port
// at the master synchro's tempo; the thread goes when the setting goes off or
// the device is removed.
TEST_F(DevicesPanelTest, MIDIOutputsWithSendMidiClockGetTheirTimingClock) {
    std::mutex m;
    std::vector<std::pair<int32_t, TMIDI>> sent;
    panel->Host.MIDISend = [&](int32_t ADevice, TMIDI AMessage) {
        std::lock_guard<std::mutex> l(m);
        sent.push_back({ADevice, AMessage});
    };
    panel->Host.MIDIOutActive = [](int32_t AID) { return AID != 5; };
    panel->Host.Tempo = [] { return 125.0; };
    panel->Host.SynchroOn = [] { return false; }; // no start or stop in the way
    // Blocks of the start may have seen the synchro on: one block with it off first.
    CallLocked(Lockers.MainAudioLock, panel, [&] { panel->ProcessOut(); });
    double engineMs = 0;
    panel->Host.EngineTimeMs = [&] { return engineMs; };
    TuPatch* clocked = panel->AddNewDevice(3);
    TuPatch* shared = panel->AddNewDevice(3);
    TuPatch* inactive = panel->AddNewDevice(3);
    TuPatch* portless = panel->AddNewDevice(3);
    TuPatch* off = panel->AddNewDevice(3);
    ASSERT_TRUE(clocked && shared && inactive && portless && off);
    const std::pair<TuPatch*, int32_t> ids[] = {
        {clocked, 2}, {shared, 0}, {inactive, 5}, {portless, -1}, {off, 3}};
    for (auto [p, id] : ids) {
        p->deviceID = id;
        p->SendTimeClock = p != off;
    }
    CallLocked(Lockers.MainAudioLock, panel, [&] { panel->ProcessOut(); });
    EXPECT_DOUBLE_EQ(panel->ClockTempo.load(), 125.0);
    panel->updateSendMidiClock();
    EXPECT_TRUE(panel->HasMIDIClock(clocked));
    EXPECT_FALSE(panel->HasMIDIClock(shared)) << "device 0 is the shared computers, not a port";
    EXPECT_FALSE(panel->HasMIDIClock(inactive));
    EXPECT_FALSE(panel->HasMIDIClock(portless));
    EXPECT_FALSE(panel->HasMIDIClock(off));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> l(m);
        return !sent.empty();
    }));
    {
        std::lock_guard<std::mutex> l(m);
        for (const auto& [id, msg] : sent) {
            EXPECT_EQ(id, 2);
            EXPECT_EQ(msg.Msg, 0xF8);
        }
    }
    // The setting switched off through its line stops the thread.
    clocked->SendTimeClock = 0;
    clocked->CallBack(clocked, MsgControl, TuPatch::idDeviceSettingChanged, 0);
    EXPECT_FALSE(panel->HasMIDIClock(clocked));
    // Moved to an active port it gets one; removed, it takes its thread with it.
    inactive->deviceID = 4;
    panel->updateSendMidiClock();
    ASSERT_TRUE(panel->HasMIDIClock(inactive));
    panel->RemovePatch(inactive, true);
    EXPECT_FALSE(panel->HasMIDIClock(inactive));
    std::lock_guard<std::mutex> l(m);
    const size_t n = sent.size();
    sent.clear();
    EXPECT_GT(n, 0u);
}

// The master synchro's switch sends one start or stop to each MIDI output
// device with "send midi clock" and a port, in the block after it changed,
// and nothing while a document loads.
TEST_F(DevicesPanelTest, TheSynchroSwitchSendsStartAndStopToMIDIOutputs) {
    std::vector<std::pair<int32_t, TMIDI>> sent;
    panel->Host.MIDISend = [&](int32_t ADevice, TMIDI AMessage) { sent.push_back({ADevice, AMessage}); };
    bool on = false;
    panel->Host.SynchroOn = [&] { return on; };
    TuPatch* clocked = panel->AddPatch(ptMIDIOutDevice);
    TuPatch* silent = panel->AddPatch(ptMIDIOutDevice);
    TuPatch* portless = panel->AddPatch(ptMIDIOutDevice);
    ASSERT_TRUE(clocked && silent && portless);
    clocked->deviceID = 3;
    clocked->SendTimeClock = true;
    silent->deviceID = 4;
    portless->deviceID = -1;
    portless->SendTimeClock = true;
    auto block = [&] { CallLocked(Lockers.MainAudioLock, panel, [&] { panel->ProcessOut(); }); };
    // The first block takes the switch as it is (the window's synchro may have been on).
    block();
    sent.clear();
    block();
    EXPECT_TRUE(sent.empty()) << "no change, nothing sent";
    on = true;
    block();
    block();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 3);
    EXPECT_EQ(sent[0].second.Msg, 0xFA);
    EXPECT_EQ(sent[0].second.Channel, 1);
    on = false;
    block();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second.Msg, 0xFC);
    TarvoSettings.LoadingOrSaving = true;
    on = true;
    block();
    TarvoSettings.LoadingOrSaving = false;
    EXPECT_EQ(sent.size(), 2u) << "nothing while a document loads";
}

TEST_F(DevicesPanelTest, PreListenAudioWrittenInOneBlockIsSilentInTheNextAndIdlePortsFollowTheBlockSize) {
    panel->CreateDefaultAudioDevices();
    TuPatch* pre = panel->GetPatchByCaption("Pre-listen Out", {ptAudioOutDevice});
    ASSERT_NE(pre, nullptr);
    pre->SetEnabled(true);
    ASSERT_GE(pre->PortCount(pkAudioInPort), 2);
    const TEVT& left = *pre->Port(pkAudioInPort, 1)->NodePortEVT();
    const TEVT& right = *pre->Port(pkAudioInPort, 2)->NodePortEVT();
    const int32_t block = EVTBlockSize();
    TEVT l(nullptr, block), r(nullptr, block);
    for (int32_t i = 0; i < block; ++i) {
        l.Pvalue[i] = 0.25f;
        r.Pvalue[i] = -0.5f;
    }
    // Twice: the second write comes after blocks that had nothing to clear.
    for (int32_t round = 0; round < 2; ++round) {
        panel->ProcessIn();
        panel->AddAudioToDefaultOut(l, r);
        EXPECT_FLOAT_EQ(left.Pvalue[block - 1], 0.25f) << round;
        EXPECT_FLOAT_EQ(right.Pvalue[0], -0.5f) << round;
        for (int32_t idle = 0; idle < 2; ++idle) {
            panel->ProcessIn();
            EXPECT_TRUE(left.isSilence()) << round << " " << idle;
            EXPECT_TRUE(right.isSilence()) << round << " " << idle;
        }
    }
    // Ports no one writes still take a new block size.
    const int32_t was = EngineFormatValues.BLOC;
    EngineFormatValues.BLOC = was * 2;
    panel->ProcessIn();
    EngineFormatValues.BLOC = was;
    EXPECT_EQ(left.Flen, was * 2);
    EXPECT_EQ(right.Flen, was * 2);
    panel->ProcessIn();
    EXPECT_EQ(left.Flen, was);
}

TEST_F(DevicesPanelTest, OSCInputDevicesRunOnlyForAllowedSources) {
    TuPatch* any = panel->AddPatch(ptOSCINDevice);
    TuPatch* one = panel->AddPatch(ptOSCINDevice);
    one->IPfilterString = "192.168.1.5";
    TuPatch* port = panel->AddPatch(ptOSCINDevice);
    port->portFilter = 9000;
    TTarvoOscMessage m;
    m.senderIP = "10.0.0.2";
    m.localPort = 8000;
    auto runs = [&](TuPatch* p) { return p->FProcessCounter.load(); };
    panel->ProcessOSC(m);
    EXPECT_EQ(runs(any), 0u) << "nothing before an OSC device ran in a block";
    panel->ProcessIn();
    const uint64_t a = runs(any), o = runs(one), q = runs(port);
    panel->ProcessOSC(m);
    EXPECT_EQ(runs(any), a + 1);
    EXPECT_EQ(runs(one), o) << "another source";
    EXPECT_EQ(runs(port), q) << "another port";
    m.senderIP = "192.168.1.5";
    m.localPort = 9000;
    panel->ProcessOSC(m);
    EXPECT_EQ(runs(one), o + 1);
    EXPECT_EQ(runs(port), q + 1);
}

TEST_F(DevicesPanelTest, TheMainWindowOpensThePanelAndAnOffscreenPictureShowsBothColumns) {
    ASSERT_NE(panel->ShowSwitch, nullptr);
    EXPECT_EQ(panel->ShowSwitch->Owner(), TheMasterPanel()) << "opened from the master section";
    EXPECT_FALSE(form->DevicesPanel->GetVisible());
    form->CallBack(nullptr, MsgControl, 0xFF19, 0);
    EXPECT_TRUE(form->DevicesPanel->GetVisible()) << "the tool bar's devices command";
    panel->AddNewDevice(0);
    panel->AddNewDevice(3);
    panel->AddNewDevice(1);
    TuPatch* midiIn = panel->AddNewDevice(2);
    ASSERT_NE(midiIn, nullptr);
    panel->SetFloatingWindow(false);
    panel->SetCanShow(true);
    panel->SetVisible(true);
    panel->SetBoundsFast(0, 0, 400, 300);
    panel->doReorganize(true);
    test::ServeMainWindow();
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    auto share = [&](const TuControlBase* C, TAlphaColor AColor) {
        const TRectF r = C->GetAbsoluteRect();
        const double area = double(r.Right - r.Left) * double(r.Bottom - r.Top);
        return area > 0 ? test::Near(shot, r, AColor, 0) / area : 0.0;
    };
    auto item = [](TuDevicesContainerPanel* C, int32_t I) {
        std::vector<TuDeviceItemPanel*> r;
        for (int32_t i = 0; i < C->ComponentCount(); ++i)
            if (auto* it = dynamic_cast<TuDeviceItemPanel*>(C->Components(i))) r.push_back(it);
        return size_t(I) < r.size() ? r[size_t(I)] : nullptr;
    };
    TuDeviceItemPanel* in = item(panel->InputsContainer, 0);
    TuDeviceItemPanel* out0 = item(panel->OutputsContainer, 0);
    TuDeviceItemPanel* out1 = item(panel->OutputsContainer, 1);
    ASSERT_TRUE(in && out0 && out1);
    EXPECT_EQ(out0->GetCaption(), "AUDIO out device 2") << "ordered by kind";
    EXPECT_EQ(out1->GetCaption(), "MIDI out device 1");
    EXPECT_GT(share(in, Palette(clAudioFlow)), 0.3);
    EXPECT_GT(share(out0, Palette(clAudioFlow)), 0.3);
    EXPECT_GT(share(out1, Palette(clMIDIFlow)), 0.3);
    EXPECT_LT(in->GetAbsoluteRect().Right, out0->GetAbsoluteRect().Left + 1) << "inputs left of outputs";
    // The MIDI input's channel list shows on its control panel, under its item;
    // a device without controls shows none.
    TuDeviceItemPanel* midiItem = item(panel->InputsContainer, 1);
    ASSERT_TRUE(midiItem && midiItem->Patch == midiIn);
    TuControlPanel* cp = midiIn->ControlPanel();
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->Owner(), panel->InputsContainer);
    EXPECT_TRUE(cp->GetVisible());
    EXPECT_NE(cp->TBEnable, nullptr) << "its tool bar made when it showed";
    EXPECT_GE(cp->GetAbsoluteRect().Top + 1, midiItem->GetAbsoluteRect().Bottom);
    EXPECT_GT(share(cp, Palette(clMIDIFlow)), 0.005) << "the kind's colour on its header";
    EXPECT_LE(cp->GetAbsoluteRect().Right, panel->InputsContainer->GetAbsoluteRect().Right + 1);
    EXPECT_FALSE(in->Patch->ControlPanel()->GetVisible());
}

} // namespace
} // namespace tarvo
