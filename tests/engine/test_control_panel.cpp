// A patch's control panel: its name shared with the patch, its minimum size,
// reduce and enlarge, the enable countdown, the commands each kind of patch
// shows, the commands it hands to its rack through the queue, and the
// controls modules place on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uVisualForm.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatchFileDialogs.h"
#include "tests/engine/patch_test_support.h"
#include "tests/engine/rack_test_support.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

// SetUp registers the test control module under this id, AddCtrl creates modules by it and
// TearDown unregisters it, so all three have to use the same value.
constexpr int32_t CtrlType = 9302;

// Gives each test one rack with one patch, whose control panel sits on a host panel in a shown
// window. P and CP are borrowed from the rack and are valid only until TearDown destroys the
// workspaces. Work that goes through the queues takes effect when Serve or Drain runs, so tests
// call one of them between an action and the check of its result.
class ControlPanelTest : public RackTest {
  protected:
    void SetUp() override {
        RackTest::SetUp();
        uitest::EnsureApp();
        InstallControlVisuals();
        Window = new TuVisualForm();
        Window->Form().SetClientSize(400, 300);
        Window->Form().Show();
        Host = new TuTestPanel(Window, 0, 0, 400, 300, "host");
        Host->SetVisible(true);
        // The type has to be in the table before a test calls AddCtrl, because AddModule gets
        // nothing but the id to tell it which module to build.
        TModuleTypeTable::AddFamily([](TModuleTypeTable& t) {
            t.Register({CtrlType, "TpgTestCtrlModule", [](const TModuleCreateArgs& a) -> TuModule* {
                            return NewModule<TpgTestCtrlModule>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
                        }});
        });
        Bundle = std::make_unique<TTempBundle>("tarvo-cpanel");
        Rack = AddRack("stage", 1, 0);
        P = Rack->Patches.front();
        CP = P->ControlPanel();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a null panel; TearDown still runs.
        ASSERT_NE(CP, nullptr);
        // Shown, as the rack container shows it.
        CP->SetParent(Host);
        CP->SetVisible(true);
        Serve();
    }
    // The order matters. The control panel is parented to Host, so the workspaces go while the
    // window still exists, and the control visuals are removed only after the window that uses
    // them. Host is not deleted here, as it was created with Window as its owner. The module type
    // is unregistered once the patches that could hold such modules are gone.
    void TearDown() override {
        Rack = nullptr;
        List.DestroyWorkspaces();
        delete Window;
        RemoveControlVisuals();
        RackTest::TearDown();
        TModuleTypeTable::Global().Unregister(CtrlType);
        Bundle.reset();
    }
    // Runs three rounds because a message handled in one queue may post to another or to the
    // window system. It does not loop until the queues are empty, so a chain of more than three
    // such hops could still leave work pending.
    static void Serve() {
        for (int i = 0; i < 3; ++i) {
            Drain(qtMain);
            Drain(qtGraphic);
            ProcessMessages();
        }
    }
    // A control module's panel as the module placed it, once shown.
    TuModule* AddCtrl() {
        TuModule* m = P->AddModule(CtrlType, 0, 0);
        Serve();
        return m;
    }
    static std::vector<std::string> CommandCaptions(TuControlBase& C) {
        std::vector<std::string> v;
        for (const TCommandType& c : C.Commands)
            v.push_back(c.Caption);
        return v;
    }
    // Returns null for a null module and for one that is not a control module, so callers assert
    // on the result or pass a module they know.
    static TuControlBase* Ctrl(TuModule* M) {
        auto* w = dynamic_cast<TuModuleWithCtrl*>(M);
        return w ? w->PanelControl() : nullptr;
    }
    static bool Has(const std::vector<std::string>& V, const std::string& S) {
        return std::find(V.begin(), V.end(), S) != V.end();
    }
    TuRack* Rack = nullptr;
    TuPatch* P = nullptr;
    TuControlPanel* CP = nullptr;
    TuVisualForm* Window = nullptr;
    TuTestPanel* Host = nullptr;
    std::unique_ptr<TTempBundle> Bundle;
};

TEST_F(ControlPanelTest, PatchAndPanelPointAtEachOther) {
    EXPECT_EQ(P->GetControlPanel(), CP);
    EXPECT_EQ(CP->Patch(), P);
    EXPECT_TRUE(CP->CanReduce);
    EXPECT_TRUE(CP->GetToolBarSet().Contains(tbsReduce));
    EXPECT_TRUE(CP->GetToolBarSet().Contains(tbsEnable));
    EXPECT_EQ(CP->MinWidth, 114);
    EXPECT_EQ(CP->MinHeight, 100);
    // A sub-patch's panel never reduces.
    TuPatch sub(nullptr, ptSubpatch);
    EXPECT_FALSE(sub.ControlPanel()->CanReduce);
    EXPECT_FALSE(sub.ControlPanel()->GetToolBarSet().Contains(tbsReduce));
}

// Each reserved character becomes one space, then the ends are trimmed; inner runs are not
// collapsed. In the third case the closing quote, the space and the "<" give the three spaces
// between "lead" and "a". The two-byte characters U+0091 and U+0093 become one space each, while
// the accented letter stays. A tab is kept inside the name but trimmed at its end, and a name made
// only of reserved characters ends up empty.
TEST_F(ControlPanelTest, CaptionLosesReservedCharactersForPanelAndPatch) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"drums/bass:keys?", "drums bass keys"},   {"/:?*", ""},
        {"  \"lead\" <a=b> ", "lead   a b"},       {"x\xC2\x91y\xC2\x93z", "x y z"},
        {"caf\xC3\xA9 {1|2}", "caf\xC3\xA9  1 2"}, {"tab\tend\t", "tab\tend"},
    };
    for (const auto& c : cases) {
        CP->SetCaption(c.In);
        EXPECT_EQ(CP->GetCaption(), c.Out) << c.In;
        EXPECT_EQ(P->GetCaption(), c.Out) << c.In;
    }
    // Named from the patch side, the panel shows the same name.
    P->SetCaption("strings");
    EXPECT_EQ(CP->GetCaption(), "strings");
    // The qualified call reads the caption held by the base panel, so a name set on the patch must
    // reach that copy as well.
    EXPECT_EQ(CP->TuPanel::GetCaption(), "strings");
}

// An empty panel needs 114 by 100; one shown module control brings that down to 20 by 20. What
// counts is a shown control, not the presence of a module. doAutoResize comes before each check so
// that the minimum read belongs to the patch's present content.
TEST_F(ControlPanelTest, MinimumSizeLeavesRoomForTheTipOnlyWhileEmpty) {
    CP->SetVisible(true);
    CP->doAutoResize(false);
    EXPECT_EQ(CP->MinWidth, 114);
    EXPECT_EQ(CP->MinHeight, 100);
    TuModule* m = AddCtrl();
    ASSERT_NE(m, nullptr);
    CP->doAutoResize(false);
    EXPECT_EQ(CP->MinWidth, 20);
    EXPECT_EQ(CP->MinHeight, 20);
    // A module without a shown control leaves the tip's room.
    P->ClearPatch();
    P->flushToDelete();
    P->AddModule(ProbeType, 0, 0);
    CP->doAutoResize(false);
    EXPECT_EQ(CP->MinWidth, 114);
}

// The next free position is 4 below the lowest shown control, or 4 below the caption area when
// there is none. With a caption height of 18, say, the first control goes at 18 + 2 + 4 = 24; if
// it is 30 high, the next position is 58.
TEST_F(ControlPanelTest, ModuleControlsGoOnThePanelOneBelowTheOther) {
    const float top = CP->GetRealCaptionHeight() + 2;
    EXPECT_EQ(P->GetControlPanelBestYPos(), top + 4);
    TuModule* a = AddCtrl();
    ASSERT_NE(a, nullptr);
    TuControlBase* pa = Ctrl(a);
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa->Owner(), CP);
    EXPECT_EQ(pa->Parent(), CP);
    const float below = pa->GetTop() + pa->GetHeight() + 4;
    EXPECT_EQ(P->GetControlPanelBestYPos(), below);
    // The preset bar and hidden controls take no room.
    P->Presets()->SetCanShow(true);
    P->Presets()->SetVisible(true);
    // Moved down to 200, the bar would push the result far below the module's control if it were
    // counted.
    P->Presets()->SetTop(200);
    EXPECT_EQ(P->GetControlPanelBestYPos(), below);
    pa->SetCanShow(false);
    EXPECT_EQ(P->GetControlPanelBestYPos(), top + 4);
    // The module's control goes with the module.
    const int64_t stamp = pa->OriginalUID.load();
    // The stamp is read before the removal because pa dangles afterwards. Looking the control up
    // by stamp in the id list shows that it is gone without touching freed memory.
    P->delModule(a);
    P->flushToDelete();
    EXPECT_EQ(GetGlobalIDList()->FindByOriginalUID(stamp), nullptr);
}

TEST_F(ControlPanelTest, ReduceAndEnlargeRestoreTheFullView) {
    CP->SetVisible(true);
    // Auto size is off so that 220 by 140, set below, is exactly what Reduce stores and Enlarge
    // has to bring back.
    CP->FAutoSize = 0;
    TuModule* m = AddCtrl();
    ASSERT_NE(m, nullptr);
    TuControlBase* child = Ctrl(m);
    child->SetVisible(true);
    CP->SetWidth(220);
    CP->SetHeight(140);
    CP->SetBackColor(0xFF123456);
    ASSERT_NE(P->Presets(), nullptr);
    P->Presets()->SetCanShow(true);
    P->Presets()->SetVisible(true);

    CP->Reduce();
    ASSERT_TRUE(CP->GetReduced());
    ASSERT_NE(CP->reducedScreenShot, nullptr);
    EXPECT_EQ(CP->GetWidth(), 110);
    // The thumbnail keeps the panel's proportions: 220 by 140 at a width of 110 gives a height of
    // 70. The reduced panel then ends at the thumbnail's lower edge.
    EXPECT_FLOAT_EQ(CP->reducedScreenShot->GetHeight(), 110.0f * 140 / 220);
    EXPECT_FLOAT_EQ(CP->GetHeight(), CP->reducedScreenShot->GetTop() + CP->reducedScreenShot->GetHeight());
    EXPECT_FALSE(child->GetVisible());
    EXPECT_FALSE(P->Presets()->GetVisible());
    EXPECT_FALSE(CP->GetToolBarSet().Contains(tbsReduce));
    // Reduced, the panel keeps the small minimum.
    CP->doAutoResize(false);
    EXPECT_EQ(CP->MinWidth, 20);
    // A second reduce changes nothing.
    TuPanel* thumb = CP->reducedScreenShot;
    const int64_t thumbStamp = thumb->OriginalUID.load();
    // If a second call stored the sizes again, widthBeforeReduce would become 110 and Enlarge
    // would return a half-width panel.
    CP->Reduce();
    EXPECT_EQ(CP->reducedScreenShot, thumb);
    EXPECT_EQ(CP->widthBeforeReduce, 220);

    CP->Enlarge();
    EXPECT_FALSE(CP->GetReduced());
    EXPECT_EQ(CP->reducedScreenShot, nullptr);
    // Asked by stamp: enlarging builds controls that may take the freed address.
    EXPECT_EQ(GetGlobalIDList()->FindByOriginalUID(thumbStamp), nullptr);
    EXPECT_EQ(CP->GetWidth(), 220);
    EXPECT_EQ(CP->GetHeight(), 140);
    EXPECT_EQ(CP->GetBackColor(), 0xFF123456u);
    EXPECT_TRUE(child->GetVisible());
    EXPECT_TRUE(P->Presets()->GetVisible());
    EXPECT_TRUE(CP->GetToolBarSet().Contains(tbsReduce));
    // Zero means that no width is stored. Enlarge must therefore do nothing on a panel that is not
    // reduced, or the width of 200 set next would be lost.
    EXPECT_EQ(CP->widthBeforeReduce, 0);
    // Enlarging a panel that is not reduced changes nothing.
    CP->SetWidth(200);
    CP->Enlarge();
    EXPECT_EQ(CP->GetWidth(), 200);
}

// Reduce is called directly here, so the refusal has to come from the method itself and not just
// from a missing toolbar button.
TEST_F(ControlPanelTest, APanelThatMayNotReduceNeverDoes) {
    CP->SetVisible(true);
    CP->CanReduce = 0;
    CP->Reduce();
    EXPECT_FALSE(CP->GetReduced());
    EXPECT_EQ(CP->reducedScreenShot, nullptr);
}

// With the grip disabled, SetLocked(false) is ignored and the panel stays locked. Locking is done
// before the grip is turned off, and the unlock is asked for again once the grip is back.
TEST_F(ControlPanelTest, UnlockingNeedsTheResizeGrip) {
    CP->SetLocked(true);
    CP->ResizeGripEnabled = 0;
    CP->SetLocked(false);
    EXPECT_TRUE(CP->GetLocked());
    CP->ResizeGripEnabled = LongBoolTrue;
    CP->SetLocked(false);
    EXPECT_FALSE(CP->GetLocked());
}

// A patch that has processed and was last served at engine count 99 of 100 counts as running and
// gets a countdown of 3; one that never ran gets 0. Both counters change together in the cases, so
// the test does not tell which of them decides.
TEST_F(ControlPanelTest, DisablingARunningPatchStartsItsStopCountdown) {
    const struct {
        bool Ran;
        int32_t Countdown;
    } cases[] = {{true, 3}, {false, 0}};
    for (const auto& c : cases) {
        // Enabling first makes the later SetEnabled(false) a real change, and clearing AboutToStop
        // keeps the 3 of the first case from showing up in the second.
        CP->SetEnabled(true);
        P->AboutToStop = 0;
        TarvoSettings.EngineCount = 100;
        P->FProcessCounter = c.Ran ? 5 : 0;
        P->lastEngineCount = c.Ran ? 99 : 0;
        CP->SetEnabled(false);
        EXPECT_EQ(P->AboutToStop.load(), c.Countdown) << c.Ran;
        // The patch takes the state: it is what the patch saves.
        EXPECT_FALSE(P->GetEnabled());
    }
    // Starts from a faded grid so that the 1.0 checked below can only come from enabling the
    // patch.
    P->GridFadeCoeff = 0.25f;
    CP->SetEnabled(true);
    EXPECT_TRUE(P->GetEnabled());
    EXPECT_EQ(P->GridFadeCoeff, 1.0f);
    EXPECT_TRUE(P->JustActivatedNow());
}

// The workspace's rack container hears of a device or procedure renamed (so
// that strips bind the items of its new name) and of any patch turned on or
// off; its grid realigns after a header colour, unless the kiosk has none.
TEST_F(ControlPanelTest, RenamesEnableChangesAndHeaderColoursReachTheWorkspace) {
    TuTestPanel workspace(nullptr), design(nullptr);
    TuControlBase* ws = &workspace;
    CP->FParentWorkspace = ws;
    std::vector<TuControlBase*> realigned;
    // The services are shared by the whole program, so a copy is kept and put back at the end. The
    // lambdas below capture locals by reference and must not outlive this test.
    TModuleServices& svc = ModuleServices();
    const TModuleServices saved = svc;
    svc.DesignPanel = [&](TuControlBase* w) { return w == ws ? &design : nullptr; };
    svc.RealignWorkspaceGrid = [&](TuControlBase* w) { realigned.push_back(w); };
    // Returns the LParam of each device list refresh received and then forgets all messages, so
    // every check sees only what arrived since the last one.
    const auto refreshes = [&] {
        std::vector<intptr_t> v;
        for (const TReceived& r : design.Got())
            if (r.WParam == idRefreshDevicesList) v.push_back(r.LParam);
        design.Forget();
        return v;
    };
    const struct {
        TPatchType Type;
        bool Refresh;
    } kinds[] = {{ptNormal, false}, {ptSubpatch, false}, {ptAudioInDevice, true}, {ptProcedure, true}};
    // A rename carries the address of the renamed patch and is there as soon as SetCaption
    // returns. The enable change further down carries 0 and is read only after Serve.
    for (const auto& k : kinds) {
        TuPatch patch(nullptr, k.Type);
        patch.ControlPanel()->FParentWorkspace = ws;
        patch.ControlPanel()->SetCaption("mic 1");
        EXPECT_EQ(refreshes(), k.Refresh ? std::vector<intptr_t>{reinterpret_cast<intptr_t>(&patch)}
                                         : std::vector<intptr_t>{})
            << int(k.Type);
    }
    for (bool on : {false, true}) {
        CP->SetEnabled(on);
        Serve();
        EXPECT_EQ(refreshes(), std::vector<intptr_t>{0}) << on;
    }
    CP->SetHeaderColor(0xFF336699);
    EXPECT_EQ(CP->GetHeaderColor(), 0xFF336699u);
    EXPECT_EQ(realigned, std::vector<TuControlBase*>{ws});
    // The kiosk policy is global too, so it is set just around this one call. The count staying at
    // 1 shows that the second colour caused no realignment.
    KioskPolicy.ModeNoGrid = LongBoolTrue;
    CP->SetHeaderColor(0xFF112233);
    KioskPolicy.ModeNoGrid = 0;
    EXPECT_EQ(realigned.size(), 1u);
    svc = saved;
    // The workspace panel is a local that dies with this test, while CP lives on until TearDown
    // and must not keep a pointer to it.
    CP->FParentWorkspace = nullptr;
}

// The panel's lines: where it shows first, the hint lines last; the resize grip
// says it is global (its key unchanged); "is visible" hidden but wired both ways.
TEST_F(ControlPanelTest, SettingsLinesPutThePlaceFirstAndTheHintsLast) {
    CP->CreateSettings();
    std::vector<std::string> names;
    for (int32_t i = 0; i < CP->nbOfSettings; ++i)
        names.push_back(CP->Settings[size_t(i)].SavedName);
    // Guards the index of the last but one name below, which would wrap around on a shorter list.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(names[0], "location");
    EXPECT_EQ(names[names.size() - 2], "hint string");
    EXPECT_EQ(names.back(), "hint");
    PTSettingsType grip = CP->GetSetting("resize grip enabled");
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->DisplayedCaption, "resize grip enabled (global)");
    EXPECT_FALSE(CP->GetSettingVisibility("is visible"));
    ASSERT_NE(CP->GetSetting("is visible"), nullptr);
    EXPECT_EQ(CP->GetSetting("is visible")->inOutletMode, siomInOut);
}

// The list follows the type the patch was constructed with, so the device and the sub-patch can be
// checked without a rack. A device can be deleted but not duplicated or exported; a sub-patch
// offers neither deletion nor the clear, save and duplicate commands.
TEST_F(ControlPanelTest, EachKindOfPatchListsItsOwnCommands) {
    CP->CreateCommands();
    auto normal = CommandCaptions(*CP);
    EXPECT_TRUE(Has(normal, "patch"));
    EXPECT_TRUE(Has(normal, "cmd_delete_patch"));
    EXPECT_TRUE(Has(normal, "cmd_duplicate_patch"));
    EXPECT_TRUE(Has(normal, "cmd_paste_patch"));
    EXPECT_FALSE(Has(normal, "cmd_modular"));

    TuPatch device(nullptr, ptAudioInDevice);
    device.ControlPanel()->CreateCommands();
    auto dev = CommandCaptions(*device.ControlPanel());
    EXPECT_TRUE(Has(dev, "devices"));
    EXPECT_FALSE(Has(dev, "patch"));
    EXPECT_TRUE(Has(dev, "cmd_delete_patch"));
    EXPECT_FALSE(Has(dev, "cmd_duplicate_patch"));
    EXPECT_FALSE(Has(dev, "cmd_export_patch"));

    TuPatch sub(nullptr, ptSubpatch);
    sub.ControlPanel()->CreateCommands();
    auto s = CommandCaptions(*sub.ControlPanel());
    for (const char* c : {"cmd_delete_patch", "cmd_clear_patch", "cmd_save_patch", "cmd_duplicate_patch"})
        EXPECT_FALSE(Has(s, c)) << c;
}

TEST_F(ControlPanelTest, DeleteReachesTheRackOnlyThroughTheQueue) {
    TuPatch* second = Rack->AddPatch();
    TuControlPanel* cp2 = second->ControlPanel();
    ASSERT_EQ(Rack->Patches.size(), 2u);
    const int64_t stamp2 = cp2->OriginalUID.load();
    // Deleting at once would free the panel while its own CallBack is still running. The command
    // is therefore only posted, and the rack removes the patch when the main queue is drained.
    cp2->CallBack(cp2, MsgControl, idCpDeletePatch, 0);
    // The panel is still there when its own callback returns.
    EXPECT_EQ(Rack->Patches.size(), 2u);
    EXPECT_TRUE(IsLive(cp2));
    Drain(qtMain);
    ASSERT_EQ(Rack->Patches.size(), 1u);
    EXPECT_EQ(Rack->Patches.front(), P);
    EXPECT_EQ(GetGlobalIDList()->FindByOriginalUID(stamp2), nullptr);
    // A patch without rack, container or devices panel posts nothing.
    TuPatch alone(nullptr);
    EXPECT_FALSE(alone.ControlPanel()->DoPanelParentCallBack(idCpDeletePatch));
}

TEST_F(ControlPanelTest, PasteNeedsAClipboardPatchAndDuplicateARack) {
    std::error_code ec;
    // The patch clipboard is a file, so one left by an earlier test would make the first paste
    // succeed. The error code overload keeps a failed removal from throwing.
    std::filesystem::remove(P->PatchClipboardFilename(), ec);
    CP->CallBack(CP, MsgControl, idCpPastePatch, 0);
    EXPECT_EQ(Rack->Patches.size(), 1u);
    EXPECT_TRUE(Traced("warning_clipboard_empty"));

    P->AddModule(ProbeType, 0, 0);
    CP->CallBack(CP, MsgControl, idCpCopyPatch, 0);
    // Paste and duplicate have added their patch by the time CallBack returns; unlike delete, they
    // need no Drain before the check.
    CP->CallBack(CP, MsgControl, idCpPastePatch, 0);
    ASSERT_EQ(Rack->Patches.size(), 2u);
    EXPECT_EQ(Rack->Patches.back()->TabModulesLength(), 1);

    CP->CallBack(CP, MsgControl, idCpDuplicatePatch, 0);
    ASSERT_EQ(Rack->Patches.size(), 3u);
    EXPECT_EQ(Rack->Patches[1]->TabModulesLength(), 1);
    // Without a rack neither does anything.
    TuPatch alone(nullptr);
    alone.ControlPanel()->CallBack(alone.ControlPanel(), MsgControl, idCpPastePatch, 0);
    alone.ControlPanel()->CallBack(alone.ControlPanel(), MsgControl, idCpDuplicatePatch, 0);
    EXPECT_EQ(Rack->Patches.size(), 3u);
}

// Open, save as and export ask their dialog first; a cancelled dialog changes nothing.
TEST_F(ControlPanelTest, OpenSaveAsAndExportGoThroughTheirDialogs) {
    const std::string file = Bundle->root + "/kept.pat", out = Bundle->root + "/export";
    std::filesystem::create_directories(out);
    bool answer = false;
    int asked = 0;
    TPatchFileDialogs& d = PatchFileDialogs();
    d.Save = [&](std::string& AName, std::string& AFolder, const std::string&, const std::string& AExt) {
        ++asked;
        EXPECT_EQ(AExt, "pat");
        AName = file;
        AFolder = Bundle->root;
        return answer;
    };
    d.Open = [&](std::string& AName, std::string&, const std::string& AFilter) {
        ++asked;
        EXPECT_NE(AFilter.find("*.pat"), std::string::npos);
        AName = file;
        return answer;
    };
    d.ChooseFolder = [&](const std::string&, std::string& AFolder) {
        ++asked;
        AFolder = out;
        return answer;
    };
    d.Ask = [](const std::string&) { return false; };
    AddCtrl();
    const auto command = [&](intptr_t AId) { CP->CallBack(CP, MsgControl, AId, 0); };
    for (intptr_t id : {idCpSavePatchAs, idCpOpenPatch, idCpExportPatch})
        command(id);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(std::filesystem::exists(file)) << "cancelled";
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_EQ(P->TabModulesLength(), 1);

    answer = true;
    command(idCpSavePatchAs);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(P->GetFileName(), file);
    command(idCpExportPatch);
    EXPECT_FALSE(std::filesystem::is_empty(out)) << "exported";
    // Opening the file in a patch of another rack, which starts without modules, shows that the
    // saved file really holds the one module.
    TuPatch* q = AddRack("other", 1, 0)->Patches.front();
    q->ControlPanel()->CallBack(q->ControlPanel(), MsgControl, idCpOpenPatch, 0);
    EXPECT_EQ(q->TabModulesLength(), 1);
    EXPECT_EQ(q->GetFileName(), file);
    // The dialogs are shared, and the lambdas refer to locals of this test, so they are reset
    // before those locals go away.
    d = TPatchFileDialogs{};
}

// Clearing also updates the minimum size by itself: it is back at 114 with no doAutoResize call
// here, and the name falls back to "patch".
TEST_F(ControlPanelTest, ClearCommandEmptiesThePatchAndRenamesIt) {
    CP->SetCaption("drums");
    AddCtrl();
    CP->SetWidth(300);
    CP->CallBack(CP, MsgControl, idCpClearPatch, 0);
    EXPECT_TRUE(P->TPatchModel::IsEmpty());
    EXPECT_EQ(P->GetCaption(), "patch");
    EXPECT_EQ(CP->MinWidth, 114);
    EXPECT_GE(CP->GetWidth(), 114);
}

TEST_F(ControlPanelTest, CaptionAndControlsComeBackWithTheRack) {
    CP->SetCaption("drums");
    AddCtrl();
    TuMemIniFile ini("");
    Rack->SaveData(ini, "RACK");
    TuRack* other = AddRack("copy", 1, 0);
    other->LoadData(ini, "RACK");
    // Loading has two stages, and LoadDataAtTheEnd follows LoadData on the same section, before
    // anything is checked.
    other->LoadDataAtTheEnd(ini, "RACK");
    TuPatch* q = other->Patches.front();
    TuControlPanel* cq = q->ControlPanel();
    EXPECT_EQ(cq->GetCaption(), "drums");
    EXPECT_EQ(cq->TuPanel::GetCaption(), "drums");
    ASSERT_EQ(q->TabModulesLength(), 1);
    // The restored control must belong to the new rack's panel and not to the one it was saved
    // from.
    EXPECT_EQ(Ctrl(q->findModuleByIndex(0))->Owner(), cq);
}

// A rack's hidden preset strip is made when first needed; saved before that,
// the rack's preset sections read as those of a strip made at once (each
// control's own id aside).
TEST_F(ControlPanelTest, ARacksHiddenPresetStripWaitsAndSavesAsOneMadeAtOnce) {
    // Both racks get the same name and arguments, so their preset sections can differ only by when
    // the strip was built.
    TuRack* made = AddRack("stage", 1, 0);
    made->Presets()->EnsureStrip();
    TuRack* waiting = AddRack("stage", 1, 0);
    // If the strip were already built here, the test would compare two racks made the same way and
    // prove nothing.
    ASSERT_FALSE(waiting->Presets()->StripBuilt());
    auto presetLines = [](TuRack* R) {
        TuMemIniFile ini("");
        R->SaveData(ini, "RACK");
        TStringList all, kept;
        ini.GetStrings(all);
        bool inPresets = false;
        for (const std::string& line : all) {
            // A line starting with "[" opens a section, and the flag stays on until the next one.
            // rfind with position 0 is a prefix test, so "[RACKPRESETS1]" would turn it on and
            // "[RACK]" turn it off. The header lines are kept as well, so section names are
            // compared too.
            if (!line.empty() && line[0] == '[') inPresets = line.rfind("[RACKPRESETS", 0) == 0;
            if (inPresets && line.find("UID=") == std::string::npos) kept.push_back(line);
        }
        return kept;
    };
    const TStringList expected = presetLines(made);
    const TStringList got = presetLines(waiting);
    // Saving is itself a moment of need: SaveData has built the strip that was still waiting
    // above.
    EXPECT_TRUE(waiting->Presets()->StripBuilt());
    // Two empty lists would be equal as well, so the comparison counts only if some preset lines
    // were found.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got, expected);
}

} // namespace
} // namespace tarvo::testing
