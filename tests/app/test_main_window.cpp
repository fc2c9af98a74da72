// The main window run for real, headless: its tool bar drawn (an offscreen
// screenshot), the views and hide-all, the caption, the arrow keys and
// shortcuts, the settings inspectors, full screen and the default size.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/browser/uBrowserPanel.h"
#include "app/form/fProgress.h"
#include "app/form/uForm.h"
#include "app/grid/uGridPanel.h"
#include "app/mainform/fInspector.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignViews.h"
#include "app/mainform/uInspectorPanels.h"
#include "app/mainform/uMainFormCommands.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uProgressFormPanel.h"
#include "app/mainform/uSettingsStandAlone.h"
#include "app/panels/uMasterPanel.h"
#include "app/remote/panBinds.h"
#include "app/settings/panSettings.h"
#include "app/settings/panTrash.h"
#include "app/uProgram.h"
#include "app/uStartupServices.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/base/uImagePool.h"
#include "controls/panels/uPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uTracePanel.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uBasicUtils.h"
#include "core/files/uFolders.h"
#include "core/ini/uDocumentGate.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uMessages.h"
#include "core/startup/uInitTarvo.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/modules/uVideoJobModule.h"
#include "engine/modules/uVideoJobPool.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uBusRegistry.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/audio/pgAudioSampler.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/filelists/uFileCollectionWave.h"
#include "modules/laser/pgLaserPlayer.h"
#include "modules/video/pgImagePlayerBase.h"
#include "modules/video/pgVideo.h"
#include "modules/video/pgVideoDeviceOut.h"
#include "modules/video/pgVideoGLShader.h"
#include "modules/video/pgVideoPlayer.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoOutWindow.h"
#include "platform/gl/uGLContext.h"
#include "platform/gl/uGLView.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiSynth.h"
#include "primitives/uFramePool.h"
#include "tests/core/setup_file.h"

namespace tarvo {
namespace {

struct TProbeChooser : TuColorChooserIntf {
    void ShowForInterface() override {
        Calls.push_back("interface");
        TuColorChooserIntf::ShowForInterface();
    }
    void ShowForControl(TuControlBase* C, uint32_t AColor) override {
        Calls.push_back("control " + std::to_string(AColor));
        TuColorChooserIntf::ShowForControl(C, AColor);
    }
    void ResetCaption() override { Calls.push_back("caption"); }
    std::vector<std::string> Calls;
};

class MainWindowTest : public ::testing::Test {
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
    }

    // The program as main() builds it; the window opens on its design view,
    // not on the start page, unless a test keeps it. AStandIns: what the test
    // watches in place of the shipped panels.
    void Start(const TProgramStandIns& AStandIns = nullptr, bool AStartPage = false) {
        form = BuildProgram([&](TMainFormPanelFactories& f) {
            if (!AStartPage) f.Panels.erase("StartPanel");
            if (AStandIns) AStandIns(f);
        });
        Serve();
    }

    // Message boxes answered Yes while Allow, else No; the last one's text in Asked.
    void AnswerMessages() {
        UiDialogs::SetResponder([this](const TDialogRequest& q) {
            TDialogAnswer a;
            if (q.Kind == TDialogKind::Message) {
                Asked = q.Text;
                a.Result = Allow ? mrYes : mrNo;
            }
            return a;
        });
    }
    std::string Asked;
    bool Allow = false;
    // A new folder outside the allowed ones, removed when the test ends.
    std::string OutsideFolder() {
        char name[] = "/tmp/tarvo-outside-XXXXXX";
        if (!mkdtemp(name)) return {};
        Outside.push_back(name);
        return name;
    }
    std::vector<std::string> Outside;

    void TearDown() override {
        for (const std::string& f : Outside)
            std::filesystem::remove_all(f);
        ForgetOutsideAnswers();
        form.reset();
        FinalisationTarvo();
        CloseLogFile();
        setup.reset();
        TarvoSettings.Quiting = 0;
        TarvoSettings.StartupLoadingDone = false;
        TarvoSettings.ReadyToPlay = false;
        TarvoSettings.HideAllState = false;
        TarvoSettings.CurrentWorkspaceNum = 0;
        KioskPolicy.ModeNoAudio = 0;
        KioskPolicy.ModeNoMultiWkp = 0;
        CurrentSelectedControl().clear();
        MainFormPanelFactories() = {};
        UiDialogs::SetResponder(nullptr);
        SetStartupServices({});
        folder.Remove();
    }

    static void Serve() { test::ServeMainWindow(); }
    // The program's English texts, for lines whose items are translated lists.
    void CopyEnglish() const {
        const std::string languages = root + "/Contents/Resources/Languages";
        std::filesystem::create_directories(languages);
        std::filesystem::copy_file(std::string(TARVO_TEST_SOURCE_DIR) + "/resources/Languages/language.en.txt",
                                   languages + "/language.en.txt");
    }

    TuWorkspaceViewsIntf& Views(int i) { return *form->WorkspaceViews[i]; }
    // Where the current workspace's racks end on the right (the menu's edge without racks).
    float RacksRight() const {
        float right = form->MenuLeft->GetWidth();
        for (const TuRack* r : form->currentWorkspace()->Racks())
            if (r->GetVisible()) right = std::max(right, r->GetAbsoluteRect().Right);
        return right;
    }
    TuPatchEditorIntf& Patch() { return *form->PatchMainPanel; }

    test::TAppFolder folder;
    std::string root;
    std::unique_ptr<test::TTestSetup> setup;
    std::unique_ptr<TMainForm> form;
};

// Pixels of the rectangle that stand out from the dark back of the window.
int BrightPixels(const TUiBitmap& B, const TRectF& R) {
    int n = 0;
    for (int y = int(R.Top); y < int(R.Bottom); ++y)
        for (int x = int(R.Left); x < int(R.Right); ++x) {
            const TAlphaColor c = B.Pixel(x, y);
            if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 3 * 0x60) ++n;
        }
    return n;
}

int OrangePixels(const TUiBitmap& B, const TRectF& R) {
    int n = 0;
    for (int y = int(R.Top); y < int(R.Bottom); ++y)
        for (int x = int(R.Left); x < int(R.Right); ++x) {
            const TAlphaColor c = B.Pixel(x, y);
            if (((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0x70 && ((c >> 8) & 0xFF) < 0xD0 &&
                (c & 0xFF) < 0x50)
                ++n;
        }
    return n;
}

TEST_F(MainWindowTest, AnOffscreenScreenshotShowsTheToolBarButtonsDownTheLeftMenu) {
    Start();
    ASSERT_NE(form->MenuLeft, nullptr);
    ASSERT_NE(ImagePool(), nullptr);
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    const std::string png = root + "/main-window.png";
    ASSERT_TRUE(shot.SaveToFile(png));
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    TUiBitmap back;
    ASSERT_TRUE(back.LoadFromFile(png));
    ASSERT_EQ(back.Width(), shot.Width());

    // Every shown command is drawn in the left menu, one under the other in
    // table order; the hidden ones exist for their keys only.
    float lastTop = -1, lastLeft = -1;
    int shown = 0;
    for (const TMainCommand& c : MainFormCommands()) {
        SCOPED_TRACE(c.Field);
        TuFader* ctl = form->Command(c.Field);
        if (c.Kind == TMainCommandKind::PlaySwitch) continue;
        ASSERT_NE(ctl, nullptr);
        EXPECT_EQ(ctl->CallBackID, c.CallBackId);
        if (c.Hidden) {
            EXPECT_FALSE(ctl->GetVisible());
            continue;
        }
        ++shown;
        const TRectF r = ctl->GetAbsoluteRect();
        EXPECT_EQ(r.Width(), 34);
        EXPECT_LT(r.Right, form->MenuLeft->GetWidth() + 1);
        // Down the menu, into a further column when one is full.
        EXPECT_TRUE(r.Left > lastLeft || (r.Left == lastLeft && r.Top > lastTop));
        lastTop = r.Top;
        lastLeft = r.Left;
        // The icon's strokes, not the empty back.
        EXPECT_GT(BrightPixels(back, r), 15);
    }
    EXPECT_EQ(shown, 18);
    // Right of the menu only the new workspace's rack shows: beyond it the window is empty.
    const float right = RacksRight() + 20;
    EXPECT_EQ(BrightPixels(back, TRectF(right, 100, right + 200, 300)), 0);

    // A switched-on switch shows its "on" picture.
    ASSERT_NE(form->LockSwitch, nullptr);
    const TRectF lock = form->LockSwitch->GetAbsoluteRect();
    EXPECT_EQ(OrangePixels(back, lock), 0);
    form->LockSwitch->SetValue(1, true);
    Serve();
    form->Form().PaintTo(shot);
    EXPECT_GT(OrangePixels(shot, lock), 15);
}

TEST_F(MainWindowTest, StartUpMakesThePoolTheDragHintAndTheTracePanel) {
    Start();
    EXPECT_EQ(ImagePool(), form->ImagePool.get());
    EXPECT_TRUE(ImagePool()->IsInPool("grid.png"));
    EXPECT_EQ(DragHintPanel(), form->HintManager);
    EXPECT_EQ(TracePanel(), form->TracePanel);
    form->TracePanel->SetCanShow(true);
    form->TracePanel->SetVisible(true);
    EXPECT_NE(form->TracePanel->FloatingForm, nullptr); // in a window of its own
    TraceToPanel("a line for the panel", false, tmTraceOnly);
    Serve();
    EXPECT_GT(form->TracePanel->CptTrace, 0);
    // The binds panel is shown from the master panel's menu and hears of new buses.
    ASSERT_NE(TheMasterPanel(), nullptr);
    EXPECT_TRUE(std::any_of(TheMasterPanel()->MenuShowSwitches.begin(), TheMasterPanel()->MenuShowSwitches.end(),
                            [](TuShowSwitch* s) { return s->GetSnapshotName() == "TARVO_SHOWSWITCH_BINDS"; }));
    ASSERT_TRUE(BusServices().BindsPanel);
    EXPECT_NE(dynamic_cast<TuBindsPanel*>(BusServices().BindsPanel()), nullptr);
    form.reset();
    EXPECT_FALSE(BusServices().BindsPanel);
    EXPECT_EQ(ImagePool(), nullptr);
    EXPECT_EQ(DragHintPanel(), nullptr);
    EXPECT_EQ(TracePanel(), nullptr);
}

// The frame pool is the program's own from its start: a frame leased from it,
// and a video module of a workspace patch that makes its picture in it. It is
// gone with the program.
TEST_F(MainWindowTest, TheProgramsOwnStartUpInstallsTheFramePoolThatVideoModulesLeaseFrom) {
    Start(nullptr, true); // exactly as main() builds it
    ASSERT_NE(form->FramePoolNew, nullptr);
    TuFramePoolNew* pool = MainFramePool();
    ASSERT_EQ(pool, form->FramePoolNew.get());
    TuFrame* leased = pool->getNewFrame(nullptr, 64, 48, 1000);
    ASSERT_NE(leased, nullptr);
    EXPECT_EQ(leased->Width(), 64);
    EXPECT_EQ(leased->Height(), 48);
    EXPECT_TRUE(pool->Contains(leased));

    // "Fill Color" in the first patch of a new rack, run by the program's own
    // engine and video workers once the main switch is on.
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    TuPatch* patch = rack->Patches[0];
    auto* fill = dynamic_cast<TuVideoJobModule*>(patch->AddModule(547, 0, 0));
    ASSERT_NE(fill, nullptr);
    form->MainOn();
    const void* ref = nullptr;
    const bool published = test::PumpUntil(
        [&] {
            patch->LockPatch();
            const TEVT& out = *fill->VideoOut[1]->EVT;
            ref = out.Flen < 3 ? nullptr : GetEVTPointerAt(out, 0);
            patch->unLockPatch();
            return ref != nullptr;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(published);
    ASSERT_NE(ref, nullptr) << "the module published no frame";
    TuFrame* made = nullptr;
    pool->getFrameFromPointer(nullptr, ref, made);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(pool->Contains(made));
    EXPECT_EQ(made->Width(), 720);
    EXPECT_EQ(made->Height(), 480);

    form.reset();
    EXPECT_EQ(MainFramePool(), nullptr);
}

// The shader module draws, and so renders, only through its panel's view:
// in the program that view is inside the main window (its top header), and
// once the main switch is on its paints publish the module's picture.
TEST_F(MainWindowTest, AShaderModulesViewIsInTheMainWindowAndItsPaintsPublishItsPicture) {
    Start();
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    TuPatch* patch = rack->Patches[0];
    auto* shader = dynamic_cast<TpgVideo_OpenGL_Shader*>(patch->AddModule(687, 0, 0));
    ASSERT_NE(shader, nullptr);
    auto* panel = dynamic_cast<TuOpenGLShaderPanel*>(shader->panCtrl);
    ASSERT_TRUE(panel && panel->GLView());
    EXPECT_EQ(panel->GLView()->Form(), &form->Form()) << "the view paints in the main window";
    EXPECT_EQ(panel->Owner(), shader);
    // Without OpenGL the view paints black and the module renders nothing.
    if (!SharedGLContext()) return;
    form->MainOn();
    const bool published = test::PumpUntil(
        [&] {
            const TEVT& out = *shader->videoOut->EVT;
            return out.Flen >= 2 && GetEVTPointerAt(out, 0) != nullptr;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(published) << "the template's picture on \"video out\"";
}

// Every module of the video library that takes a video inlet and gives a
// video outlet (filters, mixers, mapping, drawing, conversions back to
// video), fed by "Fill Color" in a patch of the program's own start-up, gives
// frames on its outlet once the main switch is on: its job leases from the
// program's pool and the engine runs it.
TEST_F(MainWindowTest, EveryVideoModuleBetweenAVideoInletAndOutletGivesFramesInTheProgram) {
    Start();
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    TuPatch* patch = rack->Patches[0];
    TuModule* fill = patch->AddModule(547, 0, 0);
    ASSERT_NE(fill, nullptr);
    // A module that asks how it is made (how many inputs) takes what its question proposes.
    const auto asked = ModuleServices().RunCreationQuery;
    ModuleServices().RunCreationQuery = [](const TModuleQuery& Q, int32_t& R1, int32_t& R2) {
        R1 = Q.ListValues.empty() ? Q.Default1 : Q.ListDefaultIdx;
        R2 = Q.Default2;
        return true;
    };
    // The video terminals, not the "bitmap in" and "bitmap out" of the panel a module may show.
    const auto videoTerminals = [](TuModule& M, bool AIn) {
        std::vector<int32_t> found;
        for (int32_t i = 0; i < M.LengthTabFaders; ++i) {
            const TTabFaderElmt& e = M.TabFaders[size_t(i)];
            if ((AIn ? e.TerminalIn : e.TerminalOut) && e.Control && e.Control->EVT &&
                e.Control->EVT->FlowType.Value == BITMAP && e.Control->GetCaption().rfind("bitmap", 0) != 0)
                found.push_back(i);
        }
        return found;
    };
    const std::vector<int32_t> fillOut = videoTerminals(*fill, false);
    ASSERT_FALSE(fillOut.empty());
    struct TFed {
        int32_t Num;
        std::string Caption;
        TuModule* Module;
        int32_t Outlet;
    };
    const auto gives = [&](const TFed& f) {
        const TEVT& e = *f.Module->TabFaders[size_t(f.Outlet)].Control->EVT;
        return e.Flen >= 2 && GetEVTPointerAt(e, 0) != nullptr;
    };
    // A few modules at a time: every running module holds the frames it leased
    // over the last lease period (and a removed one's stay until theirs ends):
    // the whole library at once held gigabytes, more on a loaded machine.
    constexpr size_t Batch = 4;
    const std::vector<TModuleKind> kinds = VideoModuleKinds();
    size_t tried = 0;
    std::string silent;
    form->MainOn();
    for (size_t next = 0; next < kinds.size();) {
        std::vector<TFed> fed;
        for (; next < kinds.size() && fed.size() < Batch; ++next) {
            const TModuleKind& k = kinds[next];
            // The image player shows its image files; its inlet is what it records.
            if (k.Num == 547 || k.Num == 555) continue;
            TuModule* m = patch->AddModule(k.Num, 300, 0);
            if (!m) continue;
            const std::vector<int32_t> in = videoTerminals(*m, true), out = videoTerminals(*m, false);
            if (in.empty() || out.empty()) {
                patch->delModule(m);
                continue;
            }
            // Every video inlet: a mixer's second picture or a mask is the same one.
            for (int32_t i : in)
                ASSERT_TRUE(patch->addConnexion(patch->findModuleIndexByModule(fill), fillOut.front(), TTout,
                                                patch->findModuleIndexByModule(m), i, TTIn))
                    << k.Num;
            fed.push_back({k.Num, m->GetCaption(), m, out.front()});
        }
        tried += fed.size();
        test::PumpUntil(
            [&] {
                patch->LockPatch();
                const bool all = std::all_of(fed.begin(), fed.end(), gives);
                patch->unLockPatch();
                return all;
            },
            std::chrono::seconds(60));
        patch->LockPatch();
        for (const TFed& f : fed)
            if (!gives(f)) silent += " " + std::to_string(f.Num) + " \"" + f.Caption + "\"";
        patch->unLockPatch();
        for (const TFed& f : fed)
            patch->delModule(f.Module);
        test::ServeMainWindow();
    }
    ModuleServices().RunCreationQuery = asked;
    EXPECT_GT(tried, size_t(20)) << "the library's filters, mixers and mappings";
    EXPECT_TRUE(silent.empty()) << "no frame from:" << silent;
}

// The player's list window, shown by its "show list" (the list icon and the
// command of its panel do the same): a window titled with the module's
// caption that shows the list's buttons and files, not an empty one; shown
// again it hides.
TEST_F(MainWindowTest, TheVideoPlayersListWindowShowsItsFilesUnderTheModulesCaption) {
    Start(nullptr, true);
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* rack = ws->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    auto* player = dynamic_cast<TpgVideo_Player*>(rack->Patches[0]->AddModule(871, 0, 0, "", "", false, 2));
    ASSERT_NE(player, nullptr);
    player->AddFileToList(folder.Root + "/clip.mp4");
    player->ToggleFileList();
    test::ServeMainWindow();
    TuFileCollection* list = player->FilesList;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->GetVisible());
    TuFormBase* window = list->FloatingForm;
    ASSERT_NE(window, nullptr) << "the list shows in a window of its own";
    auto* shown = dynamic_cast<TuForm*>(window);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Form().Caption(), "Video Player");
    for (TuControlBase* c :
         std::initializer_list<TuControlBase*>{list, list->Addbtn, list->ListDisplay, list->CloseBtn}) {
        ASSERT_NE(c->ControlVisual(), nullptr) << c->GetCaption();
        EXPECT_EQ(c->GetParentForm(), window) << c->GetCaption() << " is drawn in the list's window";
    }
    player->ToggleFileList();
    test::ServeMainWindow();
    EXPECT_FALSE(list->GetVisible());
    // Its own "Close" button hides it as well: no window manager gives it a title bar.
    player->ToggleFileList();
    test::ServeMainWindow();
    ASSERT_TRUE(list->GetVisible());
    list->CallBack(list->CloseBtn, MsgControl, idFileColClose, 0);
    test::ServeMainWindow();
    EXPECT_FALSE(list->GetVisible());
    EXPECT_FALSE(shown->Form().Visible()) << "the window goes with the list";
}

// The player's open command asks for files with the list's filter; a file
// outside the allowed folders joins only once the person, told which
// folders are allowed, allows its folder for the document, and the other
// files of an allowed folder are not asked about again.
TEST_F(MainWindowTest, ThePlayersOpenCommandTakesAFileOutsideTheAllowedFoldersOnlyOnceItsFolderIsAllowed) {
    Start(nullptr, true);
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    auto* player = dynamic_cast<TpgVideo_Player*>(rack->Patches[0]->AddModule(871, 0, 0, "", "", false, 2));
    ASSERT_NE(player, nullptr);
    char outsideTemplate[] = "/tmp/tarvo-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outsideTemplate), nullptr);
    const std::string outside = outsideTemplate;
    const std::string inside = TarvoSettings.ApplicationPath + "/Clips";
    std::filesystem::create_directories(inside);
    for (const std::string& f : {inside + "/in.mp4", outside + "/a.mp4", outside + "/b.mp4"})
        std::ofstream(f) << "x";
    std::string chosen, filter, asked;
    bool allow = false;
    UiDialogs::SetResponder([&](const TDialogRequest& q) {
        TDialogAnswer a;
        if (q.Kind == TDialogKind::OpenFile) {
            filter = q.Filter;
            a.Result = mrOk;
            a.Files = {chosen};
        } else if (q.Kind == TDialogKind::Message) {
            asked = q.Text;
            a.Result = allow ? mrYes : mrNo;
        }
        return a;
    });
    const auto open = [&](const std::string& AFile) {
        chosen = AFile;
        asked.clear();
        player->CallBack(player, MsgControl, idVideoPlayerOpenFiles, 0);
        return player->FileNames();
    };
    EXPECT_EQ(open(inside + "/in.mp4"), std::vector<std::string>{inside + "/in.mp4"});
    EXPECT_TRUE(asked.empty()) << "a file in the allowed folders asks nothing";
    EXPECT_NE(filter.find("*.mp4"), std::string::npos) << "the dialog offers the list's kinds of file";
    EXPECT_EQ(open(outside + "/a.mp4").size(), 1u) << "refused, the file stays out";
    EXPECT_NE(asked.find("Files are read from:"), std::string::npos) << asked;
    EXPECT_NE(asked.find("\n  " + TarvoSettings.ApplicationPath + "\n"), std::string::npos)
        << "the allowed folders are named";
    EXPECT_NE(asked.find("Allow the folder " + outside), std::string::npos) << asked;
    allow = true;
    EXPECT_EQ(open(outside + "/a.mp4").size(), 2u) << "allowed, it joins";
    allow = false;
    EXPECT_EQ(open(outside + "/b.mp4").size(), 3u);
    EXPECT_TRUE(asked.empty()) << "the folder stays allowed for the document";
    ForgetOutsideAnswers();
    std::filesystem::remove_all(outside);
}

// A file dropped on the box of a module that plays files opens in that
// module and makes no other: a file outside the allowed folders only once
// the person, told which folders are allowed, allows its folder; a file of a
// kind the module does not play is left for the patch.
TEST_F(MainWindowTest, AFileDroppedOnTheBoxOfAModuleThatPlaysFilesOpensInIt) {
    Start(nullptr, true);
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    TuPatch* patch = rack->Patches[0];
    const auto listed = [](const TuFileCollection* AList, const std::string& AFile) {
        return AList && AList->Count() > 0 && AList->Items()[size_t(AList->Count() - 1)] == AFile;
    };
    struct TKind {
        int32_t Type;
        std::string File, Other; // a file it plays, one it does not
        std::function<bool(TuModule*, const std::string&)> Holds;
    };
    const std::vector<TKind> kinds = {
        {871, "clip.mp4", "hit.wav",
         [&](TuModule* m, const std::string& f) {
             return listed(dynamic_cast<TpgImage_Player_Base*>(m)->FileCollection(), f);
         }},
        {555, "still.png", "clip.mp4",
         [&](TuModule* m, const std::string& f) {
             return listed(dynamic_cast<TpgImage_Player_Base*>(m)->FileCollection(), f);
         }},
        {347, "hit.wav", "still.png",
         [&](TuModule* m, const std::string& f) {
             return listed(dynamic_cast<TpgAudio_Sampler_MIDI_Legacy*>(m)->FilesList, f);
         }},
        {623, "beam.ild", "clip.mp4",
         [&](TuModule* m, const std::string& f) {
             return listed(dynamic_cast<TpgLaser_Player_ILDA*>(m)->FilesList, f);
         }},
        {687, "look.fs", "clip.mp4",
         [](TuModule* m, const std::string& f) {
             return dynamic_cast<TpgVideo_OpenGL_Shader*>(m)->FShaderFileName == f;
         }},
        {275, "tune.mid", "clip.mp4", nullptr},
    };
    AnswerMessages();
    for (const TKind& k : kinds) {
        SCOPED_TRACE("module type " + std::to_string(k.Type));
        const std::string outside = OutsideFolder();
        ASSERT_FALSE(outside.empty());
        const std::string file = outside + "/" + k.File, other = outside + "/" + k.Other;
        for (const std::string& f : {file, other})
            std::ofstream(f) << "x";
        TuModule* m = patch->AddModule(k.Type, 0, 0, "", "", false, 2);
        ASSERT_NE(m, nullptr);
        const int32_t modules = patch->TabModulesLength();
        std::vector<std::string> rest;
        Asked.clear();
        Allow = false;
        EXPECT_EQ(DropFilesOnModule(*m, {other}, rest), 0);
        EXPECT_EQ(rest, std::vector<std::string>{other}) << "a kind it does not play goes to the patch";
        EXPECT_TRUE(Asked.empty()) << Asked;
        EXPECT_EQ(DropFilesOnModule(*m, {file}, rest), 0) << "refused, the file stays out";
        EXPECT_TRUE(rest.empty()) << "a refused file makes no other module";
        EXPECT_NE(Asked.find("\n  " + TarvoSettings.ApplicationPath + "\n"), std::string::npos)
            << "the allowed folders are named: " << Asked;
        EXPECT_NE(Asked.find("Allow the folder " + outside), std::string::npos) << Asked;
        if (k.Holds) {
            EXPECT_FALSE(k.Holds(m, file));
        }
        Allow = true;
        EXPECT_EQ(DropFilesOnModule(*m, {file}, rest), 1) << "allowed, it opens";
        if (k.Holds) {
            EXPECT_TRUE(k.Holds(m, file)) << "the module holds the dropped file";
        }
        EXPECT_EQ(patch->TabModulesLength(), modules) << "no module was made";
    }
}

// A file name that comes from a wire or the document and lies outside the
// allowed folders: refused at once, and the person is asked afterwards (on
// the main thread, not in the middle of the wire's message), once for its
// folder. Allowed, the next try of the name passes; refused, the folder is
// not asked about again however often the wire repeats the name.
TEST_F(MainWindowTest, ANameFromThePatchOutsideTheAllowedFoldersAsksOnceAndPassesOnceAllowed) {
    Start(nullptr, true);
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    auto* sampler =
        dynamic_cast<TpgAudio_Sampler_MIDI_Legacy*>(rack->Patches[0]->AddModule(347, 0, 0, "", "", false, 2));
    ASSERT_NE(sampler, nullptr);
    AnswerMessages();
    struct TReader {
        const char* What;
        std::function<bool(const std::string&)> Reads;
    };
    const std::vector<TReader> readers = {
        {"a module's file name inlet",
         [&](const std::string& f) { return !ModuleFilePath(*sampler, f, false).empty(); }},
        {"a file added to a sampler's list", [&](const std::string& f) { return sampler->AddFile(f); }},
        {"a clip or an array file opened",
         [](const std::string& f) { return ConsentToFileFolder(f, TFileFrom::Patch); }},
    };
    // The person's music and video folders, which the browser lists, ask nothing.
    for (const std::string& kept : {uFileGetMusicFolder() + "/take.wav", uFileGetMoviesFolder() + "/clip.mp4"}) {
        Asked.clear();
        EXPECT_TRUE(ConsentToFileFolder(kept, TFileFrom::Person)) << kept;
        EXPECT_TRUE(ConsentToFileFolder(kept, TFileFrom::Patch)) << kept;
        AskPendingFolderQuestions();
        EXPECT_TRUE(Asked.empty()) << Asked;
    }
    for (const TReader& r : readers) {
        SCOPED_TRACE(r.What);
        const std::string yesFolder = OutsideFolder(), noFolder = OutsideFolder();
        ASSERT_FALSE(yesFolder.empty() || noFolder.empty());
        const std::string yes = yesFolder + "/a.wav", no = noFolder + "/b.wav";
        for (const std::string& f : {yes, no})
            std::ofstream(f) << "x";
        Allow = true;
        Asked.clear();
        EXPECT_FALSE(r.Reads(yes));
        EXPECT_TRUE(Asked.empty()) << "nothing is asked while the name is handled";
        AskPendingFolderQuestions();
        EXPECT_NE(Asked.find("\n  " + TarvoSettings.ApplicationPath + "\n"), std::string::npos)
            << "the allowed folders are named: " << Asked;
        EXPECT_NE(Asked.find("Allow the folder " + yesFolder), std::string::npos) << Asked;
        EXPECT_TRUE(r.Reads(yes)) << "allowed, the next try passes";
        Allow = false;
        for (int i = 0; i < 3; ++i) {
            Asked.clear();
            EXPECT_FALSE(r.Reads(no));
            AskPendingFolderQuestions();
            EXPECT_EQ(Asked.empty(), i > 0) << "asked once, try " << i;
        }
    }
}

// The image player's panel offers the same: its open command takes the
// chosen picture into its list, and its list shows in a window of its own.
TEST_F(MainWindowTest, TheImagePlayersOpenCommandAddsThePictureAndItsListShowsInAWindow) {
    Start(nullptr, true);
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    TuModule* player = rack->Patches[0]->AddModule(555, 0, 0, "", "", false, 2);
    ASSERT_NE(player, nullptr);
    auto* images = dynamic_cast<TpgImage_Player_Base*>(player);
    ASSERT_TRUE(images && images->FileCollection());
    const std::string picture = TarvoSettings.ApplicationPath + "/still.png";
    std::ofstream(picture) << "x";
    UiDialogs::SetResponder([&](const TDialogRequest& q) {
        TDialogAnswer a;
        if (q.Kind == TDialogKind::OpenFile) {
            a.Result = mrOk;
            a.Files = {picture};
        }
        return a;
    });
    player->CallBack(player, MsgControl, idVideoPlayerOpenFiles, 0);
    ASSERT_EQ(images->FileCollection()->Count(), 1);
    EXPECT_EQ(images->FileCollection()->Items()[0], picture);
    player->CallBack(player, MsgControl, idVideoPlayerShowList, 0);
    test::ServeMainWindow();
    EXPECT_TRUE(images->FileCollection()->GetVisible());
    EXPECT_NE(images->FileCollection()->FloatingForm, nullptr) << "in a window of its own";
    player->CallBack(player, MsgControl, idVideoPlayerShowList, 0);
    test::ServeMainWindow();
    EXPECT_FALSE(images->FileCollection()->GetVisible());
}

// A workspace saved with a "Video Player" on a generated clip wired to
// "Video Device Out": opened again, the output's window shows at once (before
// any frame), and once the main switch is on it shows the clip. With
// TARVO_KEEP_WORKSPACE naming a folder, the clip and the workspace stay there.
TEST_F(MainWindowTest, AnOpenedWorkspaceShowsItsVideoOutputWindowAtOnceAndThePlayersClipInIt) {
    if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries";
    const char* keep = getenv("TARVO_KEEP_WORKSPACE");
    const std::string dir = keep ? keep : folder.Root;
    std::filesystem::create_directories(dir);
    const std::string clip = dir + "/clip.mp4", file = dir + "/clip-out.wkp";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 3 '" + clip +
                           "' < /dev/null")
                              .c_str()),
              0);
    Start(nullptr, true);
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* rack = ws->AddEmptyRack();
    ASSERT_TRUE(rack && !rack->Patches.empty());
    TuPatch* patch = rack->Patches[0];
    auto* player = dynamic_cast<TpgVideo_Player*>(patch->AddModule(871, 0, 0, "", "", false, 2));
    TuModule* out = patch->AddModule(VideoDeviceOutNum, 300, 0);
    ASSERT_TRUE(player && out);
    player->LoadFileListFromCommaText(clip);
    ASSERT_TRUE(patch->addConnexion(patch->findModuleIndexByModule(player),
                                    player->findFaderIndexByCaption("video out"), TTout,
                                    patch->findModuleIndexByModule(out), out->findFaderIndexByCaption("video in 1"),
                                    TTIn));
    ASSERT_TRUE(ws->SaveName(file, false, false));

    ws->ClearAll(true, false);
    ASSERT_TRUE(form->WorkspaceFiles->OpenName(*ws, file, false, false, true, -1));
    TpgDevice_Output_Video_Native* shown = nullptr;
    for (TuRack* r : ws->Racks())
        for (TuPatch* p : r->Patches)
            for (int32_t i = 0; i < p->TabModulesLength(); ++i)
                if (auto* o = dynamic_cast<TpgDevice_Output_Video_Native*>(p->findModuleByIndex(i))) shown = o;
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->Window(), nullptr) << "the program makes the output's window";
    TForm& window = shown->Window()->Form();
    EXPECT_TRUE(test::PumpUntil([&] { return window.Visible(); }, std::chrono::seconds(30)))
        << "the window shows at load, before any frame";

    // The test pattern's colour bars, not the watchdog's black.
    form->MainOn();
    auto coloured = [&] {
        TUiBitmap shot;
        window.PaintTo(shot);
        int n = 0;
        for (int y = 0; y < shot.Height(); y += 10)
            for (int x = 0; x < shot.Width(); x += 10) {
                const TAlphaColor c = shot.Pixel(x, y);
                if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 0x60) ++n;
            }
        return n > 50;
    };
    EXPECT_TRUE(test::PumpUntil(coloured, std::chrono::seconds(60))) << "the clip reached the window";
}

// A workspace file dropped from outside on the window (here on its back
// panel) opens, as the drag's hint "Drop to open this workspace" says.
TEST_F(MainWindowTest, AWorkspaceFileDroppedOnTheWindowOpens) {
    Start(nullptr, true);
    TuWorkspace_panel* ws = form->mainWorkspace();
    const std::string file = folder.Root + "/dropped.wkp";
    ASSERT_NE(ws->AddEmptyRack(), nullptr);
    ASSERT_NE(ws->AddEmptyRack(), nullptr);
    const size_t saved = ws->Racks().size();
    ASSERT_TRUE(ws->SaveName(file, false, false));
    ws->ClearAll(true, false);
    ASSERT_NE(ws->Racks().size(), saved);
    TuControlBaseVisual* back = VisualOf(form->backPanel);
    ASSERT_NE(back, nullptr);
    TDragObject drop;
    drop.Files = {file};
    back->doOnDragDrop(back, drop, {10, 10});
    EXPECT_EQ(ws->Racks().size(), saved) << "the dropped workspace's racks are there";
}

// The menu shows icons only: the mouse over one shows the command's name
// beside it, and leaving the menu hides it again.
TEST_F(MainWindowTest, TheMouseOverAMenuIconShowsWhatItDoes) {
    Start();
    TuFader* browser = form->Command("ShowBrowserBtn");
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(form->HintManager, nullptr);
    const TRectF r = browser->GetAbsoluteRect();
    const TPointF at{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    UiSynth::MouseMove(form->Form(), at);
    Serve();
    EXPECT_TRUE(form->HintManager->GetVisible());
    EXPECT_EQ(form->HintManager->GetCaption(), browser->GetCaption());
    EXPECT_FALSE(browser->GetCaption().empty());
    const TRectF h = form->HintManager->GetAbsoluteRect();
    EXPECT_GT(h.Left, at.X); // beside the mouse, not under it
    EXPECT_GT(h.Width(), 10);
    TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
    form->Form().PaintTo(shot);
    EXPECT_GT(BrightPixels(shot, h), 10); // its text on the dark window

    UiSynth::MouseMove(form->Form(), {form->MenuLeft->GetWidth() + 200, 300});
    Serve();
    EXPECT_FALSE(form->HintManager->GetVisible());
}

// Records what the info line was asked to say.
struct TProbeInfoLine : TuInfoMessagePanelIntf {
    void ShowMessage(const std::string& AText, bool, int32_t, int32_t) override { Said.push_back(AText); }
    std::vector<std::string> Said;
};

// A left click in the middle of a control of the window, as the mouse gives it.
void Click(TMainForm& AForm, TuControlBase* ACtl) {
    const TRectF r = ACtl->GetAbsoluteRect();
    const TPointF at{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    UiSynth::MouseMove(AForm.Form(), at);
    UiSynth::MouseDown(AForm.Form(), TMouseButton::mbLeft, at);
    UiSynth::MouseUp(AForm.Form(), TMouseButton::mbLeft, at);
    test::ServeMainWindow();
}

TEST_F(MainWindowTest, TheGridAndTheInterfaceBuilderOpenFromTheMenuAsTheMouseAndTheKeysSendIt) {
    Start([](TMainFormPanelFactories& f) {
        f.QuantizePanel = [](TMainForm&) { return std::make_unique<TProbeInfoLine>(); };
    });
    auto& line = static_cast<TProbeInfoLine&>(*form->QuantizePanel);
    const std::string notYet = Translate("trace_panel_not_available");
    auto saidNotYet = [&] {
        return std::any_of(line.Said.begin(), line.Said.end(),
                           [&](const std::string& s) { return s.find(notYet) != std::string::npos; });
    };
    TuWorkspaceViewsIntf& v = *form->currentViews();
    ASSERT_NE(dynamic_cast<TuDesignViews*>(&v), nullptr);
    ASSERT_NE(dynamic_cast<TuDesignViews&>(v).Grid(), nullptr);
    line.Said.clear();
    // "Show the grid" clicked in the left menu: a new workspace's empty grid shows.
    TuFader* grid = form->Command("ShowGridNew");
    ASSERT_NE(grid, nullptr);
    Click(*form, grid);
    EXPECT_FALSE(saidNotYet());
    EXPECT_TRUE(v.GridPanel->GetVisible());
    // Ctrl+G hides it and shows it again.
    form->Form().DispatchKey(true, 'G', U'g', ssCtrl);
    Serve();
    EXPECT_FALSE(v.GridPanel->GetVisible());
    form->Form().DispatchKey(true, 'G', U'g', ssCtrl);
    Serve();
    EXPECT_TRUE(v.GridPanel->GetVisible());
    EXPECT_FALSE(saidNotYet());
    // The interface builder's switch in the menu takes the racks' place and gives it back.
    ASSERT_NE(form->ShowIB, nullptr);
    Click(*form, form->ShowIB);
    EXPECT_FALSE(saidNotYet());
    EXPECT_TRUE(form->ShowIB->IsOn());
    EXPECT_TRUE(v.IBPanel->GetVisible());
    EXPECT_FALSE(v.DesignPanel->GetVisible());
    Click(*form, form->ShowIB);
    EXPECT_FALSE(form->ShowIB->IsOn());
    EXPECT_FALSE(v.IBPanel->GetVisible());
    EXPECT_TRUE(v.DesignPanel->GetVisible());
    EXPECT_FALSE(saidNotYet());
}

TEST_F(MainWindowTest, AMenuCommandWhosePanelTheProgramLacksSaysItIsNotAvailableAndOpensNothing) {
    // This program has no start page.
    Start([](TMainFormPanelFactories& f) {
        f.QuantizePanel = [](TMainForm&) { return std::make_unique<TProbeInfoLine>(); };
    });
    auto& line = static_cast<TProbeInfoLine&>(*form->QuantizePanel);
    TuFader* ctl = form->Command("ShowStartPage");
    ASSERT_NE(ctl, nullptr);
    line.Said.clear();
    Click(*form, ctl);
    ASSERT_EQ(line.Said.size(), 1u);
    EXPECT_EQ(line.Said[0], Translate("cmd_show_start_page") + ": " + Translate("trace_panel_not_available"));
    // Nothing opened in place of the page: the racks still show.
    EXPECT_FALSE(form->StartPageVisible());
    EXPECT_TRUE(form->currentViews()->DesignPanel->GetVisible());
    EXPECT_FALSE(form->currentViews()->IBPanel->GetVisible());
    EXPECT_FALSE(form->PanelNamed("BrowserPanel")->GetVisible());
    // The window's own request for it stays silent.
    line.Said.clear();
    form->CallBack(form.get(), MsgControl, 0xFF7, 0);
    Serve();
    EXPECT_TRUE(line.Said.empty());
}

TEST_F(MainWindowTest, TheSettingsCommandOpensTheInspectorAndTheTrashShowsItsListThere) {
    Start();
    TuSettings_Panel* inspector = InspectorOf(form->MainSettingsPanel.get());
    ASSERT_NE(inspector, nullptr);
    EXPECT_FALSE(inspector->GetVisible());
    // The menu's settings command shows the focused workspace's settings.
    form->CallBack(form->Command("ShowSettings"), MsgControl, 0xFF16, 0);
    Serve();
    EXPECT_TRUE(inspector->GetVisible());
    EXPECT_EQ(inspector->ControlToEdit, form->currentWorkspace());
    EXPECT_FALSE(inspector->SettingsLine.empty());
    // A click on the trash shows its list in the inspector; a second hides it.
    auto* trash = dynamic_cast<TuControlPanelIntf*>(form->PanelNamed("TrashPanel"));
    ASSERT_NE(trash, nullptr);
    ASSERT_NE(dynamic_cast<TuTrashPanel*>(trash->Control), nullptr);
    EXPECT_EQ(trash->Control->Parent(), form->MenuLeft);
    const std::string trashed = root + "/Old Song.wkp";
    { std::ofstream(trashed) << "x"; }
    ASSERT_TRUE(MoveFileToTrash("backup", trashed));
    form->CallBack(trash->Control, MsgControl, 0xFF9, 0);
    Serve();
    EXPECT_EQ(inspector->ControlToEdit, trash->Control);
    TuListBox* list = static_cast<TuTrashPanel*>(trash->Control)->tvTrash;
    ASSERT_EQ(list->Count(), 1);
    EXPECT_NE(inspector->FindSettingFader("empty recycle bin"), nullptr);
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    // The inspector stands at the window's right edge with its rows drawn.
    const TRectF r = inspector->GetAbsoluteRect();
    EXPECT_GT(r.Left, F.ClientWidth() / 2.0f);
    EXPECT_GT(BrightPixels(shot, r), 50);
    // The trash's list shows its item: text on the list's back.
    EXPECT_GT(BrightPixels(shot, list->GetAbsoluteRect()), 20);
    form->CallBack(trash->Control, MsgControl, 0xFF9, 0);
    Serve();
    EXPECT_FALSE(inspector->GetVisible());
    // The control model edits through the inspector now.
    form->currentWorkspace()->EditSettings("", true, false, true);
    Serve();
    EXPECT_TRUE(inspector->GetVisible());
    EXPECT_EQ(inspector->ControlToEdit, form->currentWorkspace());
}

TEST_F(MainWindowTest, TheCurrentWorkspaceFollowsItsNumberUnlessThereIsOnlyOne) {
    Start();
    TuWorkspace_panel* main = form->WorkspaceList->mainWorkspace;
    TuWorkspace_panel* extra = form->WorkspaceList->additionalWorkspace;
    ASSERT_NE(extra, nullptr);
    TarvoSettings.CurrentWorkspaceNum = 1;
    EXPECT_EQ(form->currentWorkspace(), extra);
    EXPECT_EQ(form->currentViews(), form->WorkspaceViews[1].get());
    KioskPolicy.ModeNoMultiWkp = LongBoolTrue;
    EXPECT_EQ(form->currentWorkspace(), main);
    EXPECT_EQ(form->currentViews(), form->WorkspaceViews[0].get());
    EXPECT_EQ(form->additionalWorkspace(), nullptr);
    // Switching is refused with one workspace.
    form->ToggleWorkspace();
    EXPECT_EQ(TarvoSettings.CurrentWorkspaceNum.load(), 1);
    KioskPolicy.ModeNoMultiWkp = 0;
    TarvoSettings.CurrentWorkspaceNum = 0;

    // The other workspace takes the design view and sets the caption.
    form->ToggleWorkspace();
    Serve();
    EXPECT_EQ(form->currentWorkspace(), extra);
    EXPECT_TRUE(Views(1).Workspace->GetVisible());
    EXPECT_FALSE(Views(0).Workspace->GetVisible());
    EXPECT_TRUE(Views(1).DesignPanel->GetVisible()); // the interface builder was not asked for
    EXPECT_FALSE(Views(1).IBPanel->GetVisible());
}

TEST_F(MainWindowTest, HideAllTwiceBringsBackWhatWasShownAndKeepsATallerGrid) {
    Start();
    TuPanelIntf* browser = form->PanelNamed("BrowserPanel");
    TuPanelIntf& grid = *Views(0).GridPanel;
    // A grid with content, and two patches of the workspace.
    TuGridPanel* g = dynamic_cast<TuDesignViews&>(Views(0)).Grid();
    ASSERT_NE(g, nullptr);
    g->AddElement(0, 0, 1);
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* r1 = ws->AddEmptyRack();
    TuRack* r2 = ws->AddEmptyRack();
    ASSERT_TRUE(r1 && r2 && !r1->Patches.empty() && !r2->Patches.empty());
    TuPatch* patch = r1->Patches[0];
    TuPatch* other = r2->Patches[0];
    Serve();
    Patch().ShowItem(patch);
    Patch().SetCanShow(true);
    Patch().SetVisible(true);
    Patch().SetWidth(400);
    browser->SetVisible(true);
    form->MainSettingsPanel->SetCanShow(true);
    form->MainSettingsPanel->SetVisible(true);
    grid.SetVisible(false);
    grid.SetHeight(120);

    form->CallBack(form.get(), MsgControl, 0xFF10, 0); // the hide-all command
    EXPECT_TRUE(TarvoSettings.HideAllState.load());
    EXPECT_FALSE(Patch().GetVisible());
    EXPECT_FALSE(browser->GetVisible());
    EXPECT_FALSE(form->MainSettingsPanel->GetVisible());
    EXPECT_TRUE(grid.GetVisible()); // a grid with content shows alone
    // Meanwhile the patch editor shows something else, narrower, and the grid grows.
    Patch().ShowItem(other);
    Patch().SetWidth(200);
    grid.SetHeight(300);

    form->CallBack(form.get(), MsgControl, 0xFF10, 0);
    EXPECT_FALSE(TarvoSettings.HideAllState.load());
    EXPECT_TRUE(Patch().GetVisible());
    EXPECT_EQ(Patch().GetWidth(), 400);
    EXPECT_EQ(Patch().GetCurrentPatch(), patch);
    EXPECT_TRUE(browser->GetVisible());
    EXPECT_TRUE(form->MainSettingsPanel->GetVisible());
    EXPECT_TRUE(grid.GetVisible());
    EXPECT_EQ(grid.GetHeight(), 300);

    // A patch editor that was hidden stays hidden.
    Patch().SetVisible(false);
    form->ProcessHideAll();
    form->ProcessHideAll();
    EXPECT_FALSE(Patch().GetVisible());
}

TEST_F(MainWindowTest, TheCaptionShowsTheWorkspaceBesideTheApplicationName) {
    Start();
    const std::string app = TarvoSettings.ApplicationDisplayName;
    ASSERT_FALSE(app.empty());
    struct Case {
        std::string File, Caption, Stored;
    } cases[] = {
        {"", app, ""},
        {"/shows/Concert.wkp", app + "-Concert", "Concert.wkp"},
        {"/shows/Concert.Encrypted.wkp", app + "-Concert", "Concert.wkp"},
        {"/shows/notes.txt", app + "-notes.txt", "notes.txt"},
        {"/x/" + app, app, app},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        form->SetMainFormCaption(c.File);
        EXPECT_EQ(form->Form().Caption(), c.Caption);
        EXPECT_EQ(TarvoSettings.ApplicationCurrentWorkspaceName, c.Stored);
    }
}

TEST_F(MainWindowTest, ArrowKeysMoveAndSizeSelectedControlsOnlyWhileLocked) {
    Start();
    auto* panel = new TuPanel(form->backPanel, 300, 100, 200, 200);
    auto* ctl = new TuPanel(panel, 10, 20, 30, 40);
    ctl->ResizeGripEnabled = ctl->CanResize = LongBoolTrue;
    auto* fixed = new TuPanel(panel, 100, 100, 30, 40); // no grip: never moved
    CurrentSelectedControl() = {fixed, ctl};
    struct Case {
        intptr_t Command;
        TRectF Bounds; // left, top, width, height after the key
    } cases[] = {
        {0xEFF11, {11, 20, 30, 40}},  {0xEFF10, {10, 20, 30, 40}}, {0xEFF111, {10, 21, 30, 40}},
        {0xEFF101, {10, 20, 30, 40}}, {0xEFF12, {10, 20, 30, 39}}, {0xEFF13, {10, 20, 30, 40}},
        {0xEFF14, {10, 20, 29, 40}},  {0xEFF15, {10, 20, 30, 40}},
    };
    // Unlocked: nothing moves.
    EXPECT_FALSE(form->MoveKeyArrow(1));
    EXPECT_EQ(ctl->GetLeft(), 10);
    form->LockSwitch->SetValue(1, true);
    Serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        form->CallBack(form.get(), MsgControl, c.Command, 0);
        EXPECT_EQ(ctl->GetLeft(), c.Bounds.Left);
        EXPECT_EQ(ctl->GetTop(), c.Bounds.Top);
        EXPECT_EQ(ctl->GetWidth(), c.Bounds.Right);
        EXPECT_EQ(ctl->GetHeight(), c.Bounds.Bottom);
        EXPECT_EQ(fixed->GetLeft(), 100);
        EXPECT_EQ(fixed->GetWidth(), 30);
    }
    // The arrow key itself reaches the command through its shortcut.
    form->Form().DispatchKey(true, 39, 0, 0); // right
    Serve();
    EXPECT_EQ(ctl->GetLeft(), 11);
    // Escape unlocks.
    form->Form().DispatchKey(true, 27, 0, 0);
    Serve();
    EXPECT_FALSE(form->LockSwitch->IsOn());
    CurrentSelectedControl().clear();
}

// The menu's automation switch arms recording: a recordable control touched
// then records its moves; the switch off disarms it and stops the recording.
TEST_F(MainWindowTest, TheAutomationSwitchArmsTheRecordingOfTouchedControls) {
    Start();
    ASSERT_NE(form->RecAutomationSwitch, nullptr);
    auto* fader = TuFader::CreateFloatSlider(form->backPanel, "f", 10, 10, "", "%.2f");
    fader->CanRecord = LongBoolTrue;
    form->RecAutomationSwitch->SetValue(1, true);
    Serve();
    EXPECT_TRUE(TarvoSettings.IsRecording.load());
    const TVisualServices& v = VisualServices();
    ASSERT_TRUE(v.StartRecord) << "a touched control can start its recording";
    v.StartRecord(fader);
    EXPECT_TRUE(fader->IsRecording);
    form->RecAutomationSwitch->SetValue(0, true);
    Serve();
    EXPECT_FALSE(TarvoSettings.IsRecording.load());
    v.StopRecord(fader);
    EXPECT_FALSE(fader->IsRecording);
    fader->Free();
}

TEST_F(MainWindowTest, ShortcutsPressTheirToolBarCommands) {
    // The start page shows at start.
    Start(nullptr, true);
    // Tab: hide all; Ctrl+I: the interface builder switch; Ctrl+F: full screen.
    form->Form().DispatchKey(true, 9, 0, 0);
    Serve();
    EXPECT_TRUE(TarvoSettings.HideAllState.load());
    // While the start page shows, the interface builder stays away.
    ASSERT_TRUE(form->StartPageVisible());
    form->Form().DispatchKey(true, 'I', U'i', ssCtrl);
    Serve();
    EXPECT_FALSE(Views(0).IBPanel->GetVisible());
    // Leaving the start page shows the design view and sets the switch back.
    form->ShowDesignPanel();
    Serve();
    EXPECT_FALSE(form->StartPageVisible());
    EXPECT_FALSE(form->ShowIB->IsOn());
    EXPECT_TRUE(Views(0).DesignPanel->GetVisible());
    form->Form().DispatchKey(true, 'I', U'i', ssCtrl);
    Serve();
    EXPECT_TRUE(form->ShowIB->IsOn());
    EXPECT_TRUE(Views(0).IBPanel->GetVisible());
    EXPECT_FALSE(Views(0).DesignPanel->GetVisible());
    form->Form().DispatchKey(true, 'I', U'i', ssCtrl);
    Serve();
    EXPECT_FALSE(Views(0).IBPanel->GetVisible());
    EXPECT_TRUE(Views(0).DesignPanel->GetVisible());
    form->Form().DispatchKey(true, 'F', U'f', ssCtrl);
    Serve();
    EXPECT_TRUE(form->FFullScreen);
    EXPECT_EQ(form->MenuLeft->GetBorderWidth(), 6);
    form->SetFullScreenOff();
    EXPECT_FALSE(form->FFullScreen);
    EXPECT_EQ(form->MenuLeft->GetBorderWidth(), 0);
    // A letter without its modifier is no shortcut.
    EXPECT_FALSE(form->DispatchShortCut('I', 0));
}

// Words typed where no text field took them: their letters are typed words,
// their spaces do not switch the engine; a Space on its own does.
TEST_F(MainWindowTest, TheSpacesOfTypedWordsLeaveTheEngineAsItWas) {
    Start();
    TarvoSettings.StartupLoadingDone = true;
    auto key = [&](char32_t c) {
        const uint16_t k = c >= U'a' && c <= U'z' ? uint16_t(c - U'a' + U'A') : uint16_t(c);
        form->Form().DispatchKey(true, k, c, 0);
        form->Form().DispatchKey(false, k, c, 0);
        Serve();
    };
    form->MainOn();
    ASSERT_TRUE(form->OnOff.IsOn());
    key(U' ');
    EXPECT_FALSE(form->OnOff.IsOn()) << "a Space alone stops the engine";
    key(U' ');
    EXPECT_TRUE(form->OnOff.IsOn()) << "and starts it";
    for (const char32_t c : std::u32string(U"set freq 300 now"))
        key(c);
    EXPECT_TRUE(form->OnOff.IsOn()) << "the spaces between typed words do nothing";
    EXPECT_TRUE(IsTypedWordKey(U'q', 0));
    EXPECT_FALSE(IsTypedWordKey(U'q', ssCtrl));
    EXPECT_FALSE(IsTypedWordKey(U' ', 0));
}

TEST_F(MainWindowTest, InspectorsAreFoundByTheControlTheyEdit) {
    Start();
    auto* module = new TuPanel(form->backPanel, 0, 0, 100, 100);
    auto* knob = new TuPanel(module, 0, 0, 10, 10);
    knob->FModuleParent = module;
    auto* other = new TuPanel(form->backPanel, 0, 0, 10, 10);
    TuSettingsPanelIntf standAlone;
    form->AddSettingsPanel(&standAlone);
    standAlone.Execute(module, "", false, false, false);

    // The stand-alone inspector that already edits a control is reused.
    form->ExecuteSettingsPanel(module, "design", false, false, false);
    EXPECT_EQ(form->MainSettingsPanel->ControlToEdit, nullptr);
    form->ExecuteSettingsPanel(other, "", false, false, false);
    EXPECT_EQ(form->MainSettingsPanel->ControlToEdit, other);
    EXPECT_TRUE(form->SettingsPanelAlreadyExists(module, false));
    EXPECT_FALSE(form->SettingsPanelAlreadyExists(other, false));
    EXPECT_TRUE(form->SettingsPanelAlreadyExists(other, true));
    // A control of a module finds the inspector of its module.
    EXPECT_EQ(form->getSettingsPanelForControl(knob), &standAlone);
    EXPECT_EQ(form->getSettingsPanelForControl(other), form->MainSettingsPanel.get());
    // Deleting a control: the docked inspector forgets it, stand-alone ones close.
    form->CloseSettingsPanelsForControl(other);
    EXPECT_EQ(form->MainSettingsPanel->ControlToEdit, nullptr);
    form->CloseSettingsPanelsForControl(module);
    EXPECT_FALSE(standAlone.GetVisible());
    EXPECT_EQ(form->getSettingsPanelForControl(knob), nullptr);
    form->RemoveSettingsPanel(&standAlone);
    EXPECT_EQ(form->SettingsPanels.size(), 1u);

    // The setup command opens the setup in the docked inspector, then hides it.
    form->CallBack(form.get(), MsgControl, 0xFF6, 0);
    EXPECT_TRUE(form->MainSettingsPanel->ShowsSetupPanel());
    EXPECT_TRUE(form->MainSettingsPanel->GetVisible());
    form->CallBack(form.get(), MsgControl, 0xFF6, 0);
    EXPECT_FALSE(form->MainSettingsPanel->GetVisible());
}

// The inspector's row of line ASavedName of the control it edits, or null.
TuControlBase* RowOf(const TuSettings_Panel& AInspector, const std::string& ASavedName) {
    const int32_t i = AInspector.ControlToEdit->GetSettingIndex(ASavedName);
    for (TuControlBase* r : AInspector.SettingsLine)
        if (i >= 0 && r && r->Tag == i) return r;
    return nullptr;
}

// The tabs whose switches the inspector shows, in their order.
std::vector<std::string> ShownTabs(const TuSettings_Panel& AInspector) {
    std::vector<std::string> tabs;
    for (size_t i = 0; i < AInspector.TabSwitches.size(); ++i)
        if (const TuSwitch* sw = AInspector.TabSwitches[i]; sw && sw->GetCanShow())
            tabs.push_back(AInspector.ControlToEdit->GetSettingsTabName(int32_t(i)));
    return tabs;
}

// The catalogue's tabs that are not hidden, in their order.
std::vector<std::string> VisibleSetupTabs(const TuSetup_Panel& ASetup) {
    std::vector<std::string> tabs;
    for (int32_t i = 0; i < ASetup.GetSettingsTabsCount(); ++i)
        if (ASetup.SettingsTabVisible(ASetup.GetSettingsTabName(i))) tabs.push_back(ASetup.GetSettingsTabName(i));
    return tabs;
}

// A rack's header button edited in the inspector (its preset switch, say)
// is titled by its name, not by the key its caption keeps.
TEST_F(MainWindowTest, AHeaderButtonInTheInspectorIsTitledByItsName) {
    CopyEnglish();
    Start();
    TuSettings_Panel* inspector = InspectorOf(form->MainSettingsPanel.get());
    ASSERT_NE(inspector, nullptr);
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    ASSERT_NE(rack, nullptr);
    rack->UpdateToolBarSet(); // the header's buttons, as the shown rack makes them
    auto* preset = dynamic_cast<TuControlBase*>(rack->ToolBarMember(tbsPreset));
    ASSERT_NE(preset, nullptr);
    ASSERT_TRUE(preset->isToolBarControl);
    form->ExecuteSettingsPanel(preset, "", false, false, false);
    Serve();
    ASSERT_EQ(inspector->ControlToEdit, preset);
    EXPECT_EQ(inspector->GetCaption(), "Presets");
    // A control of a patch keeps its own caption, even one that is a key.
    auto* other = new TuPanel(form->backPanel, 0, 0, 10, 10);
    other->SetCaption("toolbar-preset");
    form->ExecuteSettingsPanel(other, "", false, false, false);
    Serve();
    EXPECT_EQ(inspector->GetCaption(), "toolbar-preset");
}

TEST_F(MainWindowTest, TheSetupCommandEditsTheWholeSetupInTheInspector) {
    CopyEnglish();
    Start();
    TuSettings_Panel* inspector = InspectorOf(form->MainSettingsPanel.get());
    TuSetup_Panel* setup = SetupPanel();
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(setup, nullptr);
    form->CallBack(form->Command("ShowSetupBtn"), MsgControl, 0xFF6, 0);
    Serve();
    ASSERT_TRUE(inspector->GetVisible());
    ASSERT_EQ(inspector->ControlToEdit, setup);
    EXPECT_TRUE(form->MainSettingsPanel->ShowsSetupPanel());
    // Every tab of the catalogue, in its order, the global one shown first.
    const std::vector<std::string> tabs = VisibleSetupTabs(*setup);
    ASSERT_GE(tabs.size(), 5u);
    EXPECT_EQ(tabs.size(), size_t(setup->GetSettingsTabsCount())) << "nothing hidden by default";
    EXPECT_EQ(tabs.front(), "tab_global");
    for (const char* t : {"tab_folders", "tab_network", "tab_modular"})
        EXPECT_NE(std::find(tabs.begin(), tabs.end(), t), tabs.end()) << t;
    EXPECT_EQ(ShownTabs(*inspector), tabs);
    EXPECT_EQ(inspector->GetCurrentTabName(), "tab_global");

    // A value edited through its row reaches the setting and its reaction:
    // the pump's period follows the refresh speed.
    auto* speed = dynamic_cast<TuListBox*>(RowOf(*inspector, "refresh speed"));
    ASSERT_NE(speed, nullptr);
    const int32_t was = TarvoSettings.RefreshSpeed;
    speed->setItemIndex(3); // "very slow (80 ms)"
    EXPECT_EQ(TarvoSettings.RefreshSpeed, 3);
    EXPECT_EQ(TarvoSettings.RefreshSpeedMsInt.load(), 80u);
    EXPECT_EQ(form->MessagesTimer->Interval(), 80);
    speed->setItemIndex(was);
    EXPECT_EQ(TarvoSettings.RefreshSpeedMsInt.load(), uint32_t(RefreshSpeedIndexToMs(was)));

    // A named tab opens on that tab; a tab chosen by hand is the one shown
    // again next time.
    form->MainSettingsPanel->EditSetup("network");
    EXPECT_EQ(inspector->GetCurrentTabName(), "tab_network");
    EXPECT_NE(RowOf(*inspector, "host name"), nullptr);
    EXPECT_EQ(RowOf(*inspector, "refresh speed"), nullptr);
    const int32_t folders = setup->GetSettingsTabNum("tab_folders");
    inspector->TabSwitches[size_t(folders)]->SetValue(1, true);
    EXPECT_EQ(inspector->GetCurrentTabName(), "tab_folders");
    form->MainSettingsPanel->SetVisible(false);
    form->MainSettingsPanel->EditSetup("");
    EXPECT_EQ(inspector->GetCurrentTabName(), "tab_folders");

    // A tab the kiosk hides has no switch and is not opened even by name;
    // the setup still opens in protect mode.
    KioskPolicy.HiddenSetupTabList = "tab_folders,tab_network";
    setup->SetProtectMode(true);
    form->MainSettingsPanel->EditSetup("network");
    KioskPolicy.HiddenSetupTabList.clear();
    EXPECT_TRUE(inspector->GetVisible());
    std::vector<std::string> left = tabs;
    std::erase_if(left, [](const std::string& t) { return t == "tab_folders" || t == "tab_network"; });
    EXPECT_EQ(ShownTabs(*inspector), left);
    EXPECT_EQ(inspector->GetCurrentTabName(), "tab_global");
    EXPECT_EQ(RowOf(*inspector, "host name"), nullptr);
    TarvoSettings.StartupLoadingDone = true;
    setup->SetProtectMode(false);

    // Another control's settings take the inspector over.
    form->CallBack(form->Command("ShowSettings"), MsgControl, 0xFF16, 0);
    Serve();
    EXPECT_EQ(inspector->ControlToEdit, form->currentWorkspace());
    EXPECT_FALSE(form->MainSettingsPanel->ShowsSetupPanel());
}

// Every tab of the setup as the inspector draws it: the tab's switch and the
// rows that fit are drawn, a known line of each tab among them.
TEST_F(MainWindowTest, AnOffscreenScreenshotOfEachSetupTabShowsItsRows) {
    const struct {
        const char* Tab;
        const char* Line; // a line the tab shows near its top; none without plug-in devices
    } rows[] = {
        {"tab_global", "main language"},   {"tab_audio", "block size"},
        {"tab_midi", "MIDI options"},    {"tab_light", "num of plots"},
        {"tab_video", "video active"},                 {"tab_laser", "laser speed"},
        {"tab_folders", "patch library 1"},      {"tab_plugins", ""},
        {"tab_modular", "wire opacity"},        {"tab_network", "network active"},
        {"tab_expert", "fullscreen at startup"},               {"tab_kiosk", "toggle kiosk mode"},
        {"tab_about", "tarvo version number"},
    };
    CopyEnglish();
    Start();
    TuSettings_Panel* inspector = InspectorOf(form->MainSettingsPanel.get());
    ASSERT_NE(inspector, nullptr);
    form->MainSettingsPanel->EditSetup("");
    Serve();
    const std::vector<std::string> tabs = ShownTabs(*inspector);
    ASSERT_GE(tabs.size(), 5u);
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    for (const std::string& tab : tabs) {
        SCOPED_TRACE(tab);
        const auto* row = std::find_if(std::begin(rows), std::end(rows), [&](const auto& r) { return tab == r.Tab; });
        ASSERT_NE(row, std::end(rows)) << "a tab without a line to look for";
        form->MainSettingsPanel->EditSetup(tab);
        Serve();
        ASSERT_EQ(inspector->GetCurrentTabName(), tab);
        form->Form().PaintTo(shot);
        if (const char* keep = getenv("TARVO_KEEP_SHOT")) {
            std::string name = keep;
            const size_t dot = name.rfind('.');
            name.insert(dot == std::string::npos ? name.size() : dot, "-" + tab);
            shot.SaveToFile(name);
        }
        const TRectF panel = inspector->GetAbsoluteRect();
        EXPECT_GT(panel.Left, F.ClientWidth() / 2.0f);
        // The tab's switch shows its caption.
        const TuSwitch* sw = inspector->TabSwitches[size_t(SetupPanel()->GetSettingsTabNum(tab))];
        EXPECT_GT(BrightPixels(shot, sw->GetAbsoluteRect()), 10);
        if (!*row->Line) continue;
        // The known line's row is drawn, and so is nearly every row shown
        // inside the panel.
        const TuControlBase* known = RowOf(*inspector, row->Line);
        ASSERT_NE(known, nullptr) << row->Line;
        ASSERT_TRUE(known->GetVisible() && known->GetCanShow());
        EXPECT_GT(BrightPixels(shot, known->GetAbsoluteRect()), 10) << row->Line;
        int inside = 0, drawn = 0;
        for (const TuControlBase* r : inspector->SettingsLine) {
            if (!r || !r->GetVisible() || !r->GetCanShow()) continue;
            const TRectF a = r->GetAbsoluteRect();
            if (a.Height() < 10 || a.Top < panel.Top || a.Bottom > panel.Bottom) continue;
            ++inside;
            if (BrightPixels(shot, a) > 5) ++drawn;
        }
        EXPECT_GE(inside, 2);
        EXPECT_GE(drawn * 4, inside * 3) << drawn << " of " << inside;
    }
    // Right of the racks and left of the inspector the window stays empty.
    const TRectF between(RacksRight() + 10, 100, inspector->GetAbsoluteRect().Left - 10, 300);
    ASSERT_GT(between.Width(), 20);
    EXPECT_EQ(BrightPixels(shot, between), 0);
}

TEST_F(MainWindowTest, TheColourCommandEditsTheDesignedControlOrTheWholeInterface) {
    Start([](TMainFormPanelFactories& f) {
        f.ColorChooser = [](TMainForm&, bool) { return std::make_unique<TProbeChooser>(); };
    });
    auto& chooser = static_cast<TProbeChooser&>(*form->ColorChooserFull);
    auto* designed = new TuPanel(form->backPanel, 0, 0, 10, 10);
    designed->SetHeaderColor(0xFF112233);
    designed->CanEditDesign = LongBoolTrue;
    auto* plain = new TuPanel(form->backPanel, 0, 0, 10, 10);
    form->CallBack(form.get(), MsgControl, 0xFF8D, 0);
    EXPECT_TRUE(chooser.GetVisible());
    form->CallBack(form.get(), MsgControl, 0xFF8D, 0); // shown: the command hides it
    EXPECT_FALSE(chooser.GetVisible());
    form->LatestClickedControlForEditDesign = designed;
    form->SetColorForm();
    form->LatestClickedControlForEditDesign = plain;
    form->SetColorForm();
    EXPECT_EQ(chooser.Calls,
              (std::vector<std::string>{"interface", "control " + std::to_string(0xFF112233u), "caption"}));
}

TEST_F(MainWindowTest, TheDefaultSizeComesFromTheSetupWithinTheScreen) {
    const TRectF screen = GetUiScreens().front();
    struct Case {
        std::string W, H;
        int32_t ExpectW, ExpectH;
    } cases[] = {
        {"", "", 1244, 700},
        {"50", "99", 1244, 700},
        {"640", "400", 640, 400},
        {"100000", "100000", int32_t(screen.Width()), int32_t(screen.Height())},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        setup->Set({{"window width at startup", c.W}, {"window height at startup", c.H}});
        form->setDefaultSize();
        const int32_t w = std::min(c.ExpectW, int32_t(screen.Width()));
        const int32_t h = std::min(c.ExpectH, int32_t(screen.Height()));
        EXPECT_EQ(form->Form().ClientWidth(), w);
        EXPECT_EQ(form->Form().ClientHeight(), h);
        EXPECT_EQ(form->Form().Left(), int32_t(screen.Left + (screen.Width() - float(w)) / 2));
    }
}

// The setup file through the window: the loaded lines take effect, and a save
// writes the lines and keeps the keys no line writes (a deployment's own).
TEST_F(MainWindowTest, TheSetupFileKeepsHandWrittenKeysBesideTheSettingsLines) {
    test::WriteBytes(SetupPolicy.SetupFileName,
                     "[VERSION]\nsave version=" + std::to_string(CurrentSaveVersion) +
                         "\ntarvo version=" + TarvoSettings.ApplicationDisplayShortName +
                         "\n[SETUP]\nmax number of threads=7\nblock size=3\nignored racks number=2,3\n");
    Start();
    EXPECT_EQ(TarvoSettings.MaxThreads.load(), 7);
    EXPECT_EQ(TarvoSettings.BLOC.load(), 64) << "the loaded block size took effect";
    TarvoSettings.MaxThreads = 9;
    form->SaveSetup();
    const std::string text = test::ReadBytes(SetupPolicy.SetupFileName);
    EXPECT_NE(text.find("max number of threads=9\n"), std::string::npos);
    EXPECT_NE(text.find("ignored racks number=2,3\n"), std::string::npos);
    EXPECT_NE(text.find("refresh speed=1\n"), std::string::npos);
    SetEngineFormat(44100.0, 128);
}

// Closing the setup keeps it: the file holds what was set before any quit.
// The setup is the program's: changing it leaves the workspace unchanged.
TEST_F(MainWindowTest, ClosingTheSetupSavesItAndLeavesTheWorkspaceUnchanged) {
    Start();
    std::filesystem::remove(SetupPolicy.SetupFileName);
    form->MainSettingsPanel->EditSetup("");
    ASSERT_TRUE(form->MainSettingsPanel->ShowsSetupPanel());
    TarvoSettings.MaxThreads = 5;
    form->mainWorkspace()->HasChanged = false;
    form->MainSettingsPanel->SetVisible(false);
    EXPECT_NE(test::ReadBytes(SetupPolicy.SetupFileName).find("max number of threads=5\n"), std::string::npos)
        << "closing the setup wrote it";
    EXPECT_FALSE(form->mainWorkspace()->HasChanged);
    // Another inspector closing writes nothing.
    std::filesystem::remove(SetupPolicy.SetupFileName);
    form->MainSettingsPanel->Execute(form->mainWorkspace(), "", true, true, false);
    form->MainSettingsPanel->SetVisible(false);
    EXPECT_FALSE(std::filesystem::exists(SetupPolicy.SetupFileName));
}

// The main language line offers only the languages whose file ships.
TEST_F(MainWindowTest, TheLanguageLineOffersOnlyShippedLanguages) {
    Start();
    form->MainSettingsPanel->EditSetup("");
    TuSetup_Panel* setup = SetupPanel();
    ASSERT_NE(setup, nullptr);
    const TSettingsType* line = nullptr;
    for (int32_t i = 0; i < setup->nbOfSettings; ++i)
        if (setup->Settings[size_t(i)].SavedName == "main language") line = &setup->Settings[size_t(i)];
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->List, "en");
}

// The main language line loads the language and the menu shows it at once.
TEST_F(MainWindowTest, TheLanguageLineRetranslatesTheMenu) {
    Start();
    const std::string languages = TarvoSettings.ApplicationPath + "/Contents/Resources/Languages/";
    std::filesystem::create_directories(languages);
    test::WriteBytes(languages + "language.fr.txt", "[fr]\ncmd_show_setup=Afficher la configuration\n");
    TarvoSettings.LanguageIndex = 1;
    SetupPanel()->CallBack(SetupPanel(), MsgControl, CallBackLanguage, 0);
    TuFader* setupBtn = form->Command("ShowSetupBtn");
    ASSERT_NE(setupBtn, nullptr);
    EXPECT_EQ(setupBtn->GetCaption(), "Afficher la configuration");
    EXPECT_EQ(setupBtn->MouseOverHint, "Afficher la configuration");
    TarvoSettings.LanguageIndex = 0;
    SetupPanel()->CallBack(SetupPanel(), MsgControl, CallBackLanguage, 0);
    EXPECT_NE(setupBtn->GetCaption(), "Afficher la configuration");
}

// Protect mode hides what the audience must not reach and leaves what the
// kiosk switches allow; leaving it shows the commands again.
TEST_F(MainWindowTest, ProtectModeHidesWhatTheKioskSwitchesSay) {
    Start();
    TuSetup_Panel* panel = SetupPanel();
    ASSERT_NE(panel, nullptr);
    KioskPolicy.HideSetup = 0;
    KioskPolicy.HideSaveWorkspace = 0;
    KioskPolicy.HideOpenWorkspace = LongBoolTrue;
    EXPECT_TRUE(panel->SetProtectMode(true));
    EXPECT_TRUE(KioskPolicy.State.IsOn());
    const struct {
        const char* Field;
        bool CanShow;
    } on[] = {{"ShowIB", false},          {"ShowBrowserBtn", false},  {"ShowSettings", false},
              {"ShowSetupBtn", true},     {"SaveWorkspaceBtn", true}, {"OpenWorkspaceBtn", false},
              {"LockSwitch", false},      {"ZoomPlusBtn", true}};
    for (const auto& row : on) {
        SCOPED_TRACE(row.Field);
        ASSERT_NE(form->Command(row.Field), nullptr);
        EXPECT_EQ(form->Command(row.Field)->GetCanShow(), row.CanShow);
    }
    EXPECT_FALSE(form->PanelNamed("BrowserPanel")->GetCanShow());
    EXPECT_FALSE(form->MainSettingsPanel->GetCanShow());
    EXPECT_TRUE(form->MenuLeft->GetCanShow()) << "some commands still show";

    // Leaving it during the start-up loading only clears the state.
    TarvoSettings.StartupLoadingDone = false;
    panel->SetProtectMode(false);
    EXPECT_FALSE(form->Command("ShowIB")->GetCanShow());
    TarvoSettings.StartupLoadingDone = true;
    panel->SetProtectMode(false);
    EXPECT_TRUE(form->Command("ShowIB")->GetCanShow());
    EXPECT_FALSE(form->Command("SaveWorkspaceBtn")->GetCanShow()) << "exists for protect mode only";
    EXPECT_FALSE(form->Command("OpenWorkspaceBtn")->GetCanShow());

    // With every command of the menu hidden, the menu goes too.
    for (TSharedBool32* h : {&KioskPolicy.HideZoom, &KioskPolicy.HideMainOnOff, &KioskPolicy.HideRecAutomationSwitch,
                             &KioskPolicy.HideMIDIlearn, &KioskPolicy.HideSetup, &KioskPolicy.HideSaveWorkspace,
                             &KioskPolicy.HideOpenWorkspace, &KioskPolicy.HideDevicesButton,
                             &KioskPolicy.HideStartPageButton})
        *h = LongBoolTrue;
    panel->SetProtectMode(true);
    EXPECT_FALSE(form->MenuLeft->GetCanShow());
    panel->SetProtectMode(false);
    EXPECT_TRUE(form->MenuLeft->GetCanShow());
    for (TSharedBool32* h : {&KioskPolicy.HideZoom, &KioskPolicy.HideMainOnOff, &KioskPolicy.HideMIDIlearn,
                             &KioskPolicy.HideSetup, &KioskPolicy.HideSaveWorkspace, &KioskPolicy.HideStartPageButton})
        *h = 0;
}


TEST_F(MainWindowTest, DetachedInspectorsCascadeOnePerControlAndAreFreedAfterClosing) {
    for (auto [count, offset] : {std::pair{1, 20}, {2, 30}, {9, 100}, {10, 10}, {11, 20}})
        EXPECT_FLOAT_EQ(StandAloneOffset(size_t(count)), float(offset)) << count;
    Start();
    TuSettings_Panel* docked = InspectorOf(form->MainSettingsPanel.get());
    ASSERT_NE(docked, nullptr);
    auto* a = new TuPanel(form->backPanel, 0, 0, 100, 100);
    auto* b = new TuPanel(form->backPanel, 0, 0, 100, 100);
    auto detach = [&](TuControlBase* C) {
        docked->Execute(C, "", true, true, false);
        docked->CallBack(docked, MsgControl, idPinDetach, 0);
    };
    detach(a);
    ASSERT_EQ(form->SettingsPanels.size(), 2u);
    TuSettingsPanelIntf* windowA = form->SettingsPanels[1];
    EXPECT_EQ(windowA->ControlToEdit, a);
    EXPECT_NE(docked->ControlToEdit, a); // the docked inspector went back to the workspace
    detach(a);                           // a second window for the same control is refused
    EXPECT_EQ(form->SettingsPanels.size(), 2u);
    detach(b);
    ASSERT_EQ(form->SettingsPanels.size(), 3u);
    EXPECT_EQ(form->getSettingsPanelForControl(b), form->SettingsPanels[2]);

    TuSettings_Panel_Stand_Alone* panelA = nullptr;
    for (int32_t i = 0; i < form->backPanel->ComponentCount(); ++i)
        if (auto* p = dynamic_cast<TuSettings_Panel_Stand_Alone*>(form->backPanel->Components(i));
            p && p->Listed() == windowA)
            panelA = p;
    ASSERT_NE(panelA, nullptr);
    EXPECT_EQ(panelA->PinSwitch, nullptr);
    EXPECT_EQ(panelA->PinButton, nullptr);
    EXPECT_TRUE(panelA->GetFloatingWindow());

    // Deleting the control closes its window: unlisted at once, freed later.
    const int64_t stampA = panelA->OriginalUID.load();
    form->CloseSettingsPanelsForControl(a);
    EXPECT_EQ(form->SettingsPanels.size(), 2u);
    EXPECT_EQ(form->getSettingsPanelForControl(a), nullptr);
    EXPECT_TRUE(IsLive(panelA));
    Serve();
    // Asked by stamp: the freed panel's address may hold a newer control.
    EXPECT_EQ(GetGlobalIDList()->FindByOriginalUID(stampA), nullptr);
    EXPECT_EQ(form->SettingsPanels[1]->ControlToEdit, b);
}


TEST_F(MainWindowTest, TypedCommandWordsActInTheMainWindowButNotWhileATextFieldHasTheKeys) {
    Start();
    const bool god = ExpertPolicy.GodMode.IsOn();
    auto type = [&](const char* AWord) {
        for (const char* c = AWord; *c; ++c) {
            form->Form().DispatchKey(true, uint16_t(*c - 32), char32_t(*c), 0);
            form->Form().DispatchKey(false, uint16_t(*c - 32), char32_t(*c), 0);
        }
        Serve();
    };
    type("god");
    EXPECT_NE(ExpertPolicy.GodMode.IsOn(), god);
    int field = 0;
    TarvoSettings.CurrentLocalEditControlVisual = &field; // an in-place editor is open
    type("god");
    TarvoSettings.CurrentLocalEditControlVisual = nullptr;
    EXPECT_NE(ExpertPolicy.GodMode.IsOn(), god);
    type("inspector");
    ASSERT_NE(InspectorForm(), nullptr);
    EXPECT_TRUE(InspectorForm()->Form().Visible());
    form->CallBack(form.get(), MsgControl, 0xFF22, 0); // the menu's inspector command
    EXPECT_FALSE(InspectorForm()->Form().Visible());
    delete InspectorForm();
    type("god");
    EXPECT_EQ(ExpertPolicy.GodMode.IsOn(), god);
}


TEST_F(MainWindowTest, TheSplashOfTheStartClosesItselfOnceLoadingIsDone) {
    Start();
    TProgressForm* splash = ProgressFormOf(form->ProgressForm.get());
    ASSERT_NE(splash, nullptr);
    TarvoSettings.StartupLoadingDone = false;
    splash->Affiche();
    ASSERT_TRUE(splash->Form().Visible());
    EXPECT_FALSE(splash->TimerEnabled()) << "still loading: it stays";
    form->CallBack(form.get(), MsgReady, 0, 0);
    EXPECT_TRUE(splash->TimerEnabled());
    splash->NextCloseTime = GetElapsedMs() - 1;
    splash->TimerTimer();
    EXPECT_FALSE(splash->Form().Visible());
}

// A panel the first frame does not show is made on its first use: what it was
// told it may show before is given to it then; a late call to make it after
// it went does nothing.
TEST(DeferredPanelTest, IsMadeOnFirstUseWithWhatItWasToldBefore) {
    struct TRecorded : TuPanelIntf {
        explicit TRecorded(int& AMade) { ++AMade; }
    };
    int made = 0;
    auto make = [&made] { return std::make_unique<TRecorded>(made); };
    {
        TuDeferredPanelIntf p(make);
        p.SetCanShow(false);
        p.SetVisible(false);
        EXPECT_FALSE(p.GetVisible());
        EXPECT_FALSE(p.GetCanShow());
        p.Reorganize();
        EXPECT_EQ(made, 0);
        p.SetVisible(true);
        ASSERT_EQ(made, 1);
        EXPECT_TRUE(p.IsMade());
        EXPECT_FALSE(p.Made()->GetCanShow());
        EXPECT_TRUE(p.GetVisible());
        p.MakeLater()();
        EXPECT_EQ(made, 1);
    }
    std::function<void()> later;
    {
        TuDeferredPanelIntf p(make);
        later = p.MakeLater();
        EXPECT_EQ(p.GetWidth(), 0.0f); // measuring it makes it
        EXPECT_EQ(made, 2);
    }
    {
        TuDeferredPanelIntf p(make);
        p.MakeLater()();
        EXPECT_EQ(made, 3);
    }
    later();
    EXPECT_EQ(made, 3);
}

// The browser's command opens the program's own browser, made by then, with
// its tabs, also where the start gave no idle moment to make it.
TEST_F(MainWindowTest, TheBrowserCommandOpensTheBrowserWithItsTabs) {
    Start();
    TuPanelIntf* browser = form->PanelNamed("BrowserPanel");
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->GetVisible());
    form->CallBack(form.get(), MsgControl, 0xFF18, 0);
    Serve();
    EXPECT_TRUE(browser->GetVisible());
    auto* d = dynamic_cast<TuDeferredPanelIntf*>(browser);
    ASSERT_NE(d, nullptr);
    auto* c = dynamic_cast<TuControlPanelIntf*>(d->Made());
    ASSERT_NE(c, nullptr);
    auto* b = dynamic_cast<TuBrowserPanelTarvo*>(c->Control);
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->nbOfSettings, 0);
    form->CallBack(form.get(), MsgControl, 0xFF18, 0);
    Serve();
    EXPECT_FALSE(browser->GetVisible());
}

} // namespace
} // namespace tarvo
