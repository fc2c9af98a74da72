// The grid arranger against an injected clock: its lifecycle and registry,
// section end rules, elements switching their targets on and off on the
// right samples with their fades, an audio element playing into its line,
// goto requests from other threads during playback, and the grid record in
// grid and workspace files (saved again identical, damaged files read in part).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "app/panels/uMasterPanel.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uWaveCurve.h"
#include "engine/structure/uClusterRegistry.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uDurationUnits.h"
#include "engine/synchro/uQuantize.h"
#include "modules/controls/pgCluster.h"
#include "modules/light/uArtNetDMXManager.h"
#include "modules/light/uFixture.h"
#include "modules/light/uLightMaster.h"
#include "modules/video/pgVideoPlayer.h"
#include "modules/video/uFFmpegBinding.h"
#include "primitives/uFramePool.h"
#include "tests/app/DocumentTestSupport.h"
#include "tests/app/GridTestSupport.h"
#include "tests/app/LightRigSupport.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/modules/LightTestSupport.h"
#include "tests/modules/VideoClipSupport.h"

namespace tarvo::test {
namespace {

constexpr int64_t SectionSamples = 6144; // 128 ms at 48 kHz: 48 blocks

class GridTest : public GridDocumentTest {
  protected:
    void TearDown() override {
        FreeGrid();
        if (Synchro) Synchro->Free();
        GridDocumentTest::TearDown();
    }
    TuGridPanel* MakeGrid() override {
        if (!Synchro) Synchro = new TuSynchroPanel(nullptr, 0, 0, 300, 65);
        TuGridPanel* g = GridDocumentTest::MakeGrid();
        g->SetSynchro(Synchro);
        g->RecallPresetHook = [this](TuPresetButton* b, float ms, int32_t shape) {
            Recalled.emplace_back(b, ms);
            RecalledShapes.push_back(shape);
        };
        return g;
    }
    // Every section 128 ms long.
    void ShortSections(int32_t n) {
        Grid->SetNbSections(n);
        for (TuGridSection* s : Grid->Sections) {
            s->DurationFormat = duMs;
            s->SetDuration(128);
        }
    }
    void Start() {
        Grid->OnOffSwitch->SetValueNoCallBack(1);
        Grid->RequestGotoSection(0, true);
    }
    TuSwitch* NewSwitch(const char* ACaption) {
        TuSwitch* s = TuSwitch::CreateSwitch(Main().AddEmptyRack(), ACaption, 0, 0);
        s->CallBackID = -1;
        return s;
    }

    TuSynchroPanel* Synchro = nullptr;
    std::vector<std::pair<TuPresetButton*, float>> Recalled;
    std::vector<int32_t> RecalledShapes;
};

TEST_F(GridTest, ANewGridAndTheRegistryOfGrids) {
    EXPECT_EQ(Grid->NbSections(), 5);
    EXPECT_EQ(Grid->NbLines(), 5);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, -1);
    EXPECT_EQ(Grid->CommaTextSectionsList, "0,1,2,3,4");
    EXPECT_EQ(Grid->GetNextCaption(), "-");
    // At least two lines, and never fewer than the highest line in use + 1.
    Grid->SetNbLines(0);
    EXPECT_EQ(Grid->NbLines(), 2);
    Grid->AddElement(3, 0, 1)->SetAbstract("a", "b");
    Grid->SetNbLines(0);
    EXPECT_EQ(Grid->NbLines(), 4);
    EXPECT_EQ(Grid->LineHeader(2)->GetTarvoObjectCaption(), "line02");
    Grid->LineHeader(2)->SetCaption("drums");
    EXPECT_EQ(Grid->LineHeader(2)->GetCaption(), "3 drums");
    // Captions arriving from elsewhere lose their leading index.
    Grid->CommaTextSectionsList = "\"0 intro\",\"1 verse\"";
    Grid->SetCommaTextSectionsList();
    EXPECT_EQ(Grid->Section(1)->SectionCaption(), "verse");
    EXPECT_EQ(Grid->Section(2)->SectionCaption(), "");

    const size_t before = GridPanelsList().Count();
    TuGridPanel* other = MakeGrid();
    EXPECT_EQ(GridPanelsList().Count(), before + 1);
    EXPECT_EQ(GridPanelsList().Find(other->GridId()), other);
    const int64_t id = other->GridId();
    other->Free();
    EXPECT_EQ(GridPanelsList().Find(id), nullptr);
    EXPECT_EQ(GridPanelsList().Count(), before);
}

// Section end rules: which section is current after n blocks.
struct TEndRule {
    const char* Name;
    int32_t Loop, Repeat, NextMode, GotoNum;
    bool Continue;
    int32_t Blocks, Expected;
};

// A position's samples: the section's start plus its fraction of the
// section rounded (half to even), whatever the start's parity.
TEST_F(GridTest, PosToSampleRoundsTheFractionOfTheSection) {
    TuGridSection* s = Grid->Section(1);
    s->PosStartSample = 11025;
    s->PosDurationSample = 11025;
    s->PosEndSample = 22049;
    EXPECT_EQ(Grid->PosToSample(1.5), 11025 + 5512);
    s->PosStartSample = 11026;
    EXPECT_EQ(Grid->PosToSample(1.5), 11026 + 5512);
    s->PosDurationSample = 3;
    EXPECT_EQ(Grid->PosToSample(1.5), 11026 + 2);
}

class GridEndRules : public GridTest, public ::testing::WithParamInterface<TEndRule> {};

TEST_P(GridEndRules, TheSectionDecidesWhatFollows) {
    const TEndRule& r = GetParam();
    ShortSections(4);
    TuGridSection* s = Grid->Section(0);
    s->LoopMode = r.Loop;
    s->NumberOfRepeat = r.Repeat;
    s->NextSectionMode = r.NextMode;
    s->EndGotoLineNum = r.GotoNum;
    Grid->ContinueSwitch->SetValueNoCallBack(r.Continue ? 1 : 0);
    Start();
    Play(r.Blocks);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, r.Expected) << r.Name;
    if (r.Continue) {
        EXPECT_FALSE(Grid->ContinueIsOn()) << "the jump switches continue off";
    }
    if (r.Loop == glmPause && r.Expected == 0) {
        EXPECT_EQ(Grid->cursor.GlobalSamplePos, s->PosEndSample) << "a paused section stays at its end";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GridEndRules,
    ::testing::Values(TEndRule{"once", glmNext, 1, gnmNext, 0, false, 50, 1},
                      TEndRule{"three passes, not yet", glmNext, 3, gnmNext, 0, false, 140, 0},
                      TEndRule{"three passes", glmNext, 3, gnmNext, 0, false, 146, 1},
                      TEndRule{"loop", glmLoop, 1, gnmNext, 0, false, 500, 0},
                      TEndRule{"pause", glmPause, 1, gnmNext, 0, false, 300, 0},
                      TEndRule{"continue skips the loop", glmLoop, 1, gnmNext, 0, true, 50, 1},
                      TEndRule{"last", glmNext, 1, gnmLast, 0, false, 50, 3},
                      TEndRule{"goto", glmNext, 1, gnmGoto, 2, false, 50, 2},
                      TEndRule{"goto past the end is clamped", glmNext, 1, gnmGoto, 40, false, 50, 3},
                      TEndRule{"previous of the first", glmNext, 1, gnmPrevious, 0, false, 50, 0}),
    [](const auto& i) {
        std::string n = i.param.Name;
        for (char& c : n)
            if (!isalnum(uint8_t(c))) c = '_';
        return n;
    });

TEST_F(GridTest, RandomNeverPicksTheCurrentSection) {
    ShortSections(3);
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(Grid->Section(1)->GetRandomSectionNumber(), 1);
    Grid->SetNbSections(1);
    EXPECT_EQ(Grid->Section(0)->GetRandomSectionNumber(), 0);
}

TEST_F(GridTest, RequestsAreConsumedByTheBlockAndClamped) {
    ShortSections(5);
    Start();
    Play(1);
    Grid->RequestGotoSection(7, false);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0) << "nothing moves before the block";
    Play(1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 4);
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, Grid->Section(4)->PosStartSample + Bloc);
    Grid->RequestGotoSection(-3, false);
    Play(1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0);
    // A speed of 0.3 advances Round(0.3 x 128) = 38 samples; 10 counts as 100.
    Grid->GlobalSpeed->SetValue(0.3f, false);
    EXPECT_EQ(Grid->GetGlobalSpeedIncrement(), 38);
    Grid->GlobalSpeed->SetValue(10, false);
    EXPECT_EQ(Grid->GetGlobalSpeedIncrement(), 100 * Bloc);
    // A held lock skips the block: the cursor stays.
    Grid->GlobalSpeed->SetValue(1, false);
    const int64_t at = Grid->cursor.GlobalSamplePos;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CallLocked(Grid->GridLocker, nullptr, [&] {
            held = true;
            while (!release)
                std::this_thread::yield();
        });
    });
    while (!held)
        std::this_thread::yield();
    Play(3);
    release = true;
    holder.join();
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, at);
}

// A module reaches the grid of its own workspace: its request for the next
// section is served by the grid's next block (the last section starts again).
TEST_F(GridTest, AModuleMovesTheGridOfItsWorkspaceOn) {
    struct TRestore {
        TModuleServices Services = ModuleServices();
        ~TRestore() { ModuleServices() = Services; }
    } restore;
    InstallGridModuleServices([] { return static_cast<TuWorkspace_panel*>(nullptr); });
    const TModuleServices& s = ModuleServices();
    ASSERT_TRUE(s.GridNextSection);
    ShortSections(3);
    TuModule* m = Main().AddEmptyRack()->Patches[0]->AddModule(101, 0, 0);
    ASSERT_NE(m, nullptr);
    Start();
    Play(3);
    for (int32_t expected : {1, 2, 2}) {
        s.GridNextSection(m);
        EXPECT_NE(Grid->cursor.GlobalSamplePos, Grid->Section(expected)->PosStartSample + Bloc);
        Play(1);
        EXPECT_EQ(Grid->cursor.CurrentSectionNum, expected);
        EXPECT_EQ(Grid->cursor.GlobalSamplePos, Grid->Section(expected)->PosStartSample + Bloc);
        Play(3);
    }
    // Outside any workspace a module reaches the current workspace's grid.
    InstallGridModuleServices([this] { return &Main(); });
    s.GridNextSection(nullptr);
    Play(1);
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, Grid->Section(2)->PosStartSample + Bloc);
}

// A video player whose module an element plays drives the current section's
// cursor while its claim is fresh (the section neither moves nor ends), and
// sets the section's length; a module no element plays reaches no section.
TEST_F(GridTest, AVideoClaimHoldsTheSectionCursorUntilItExpires) {
    struct TRestore {
        TModuleServices Services = ModuleServices();
        double Clock = EngineClockMs;
        ~TRestore() { ModuleServices() = Services, EngineClockMs = Clock; }
    } restore;
    InstallGridModuleServices([] { return static_cast<TuWorkspace_panel*>(nullptr); });
    const TModuleServices& s = ModuleServices();
    ASSERT_TRUE(s.GridSectionVideoSync && s.GridSectionSetDuration);
    ShortSections(2);
    TuModule* m = Main().AddEmptyRack()->Patches[0]->AddModule(101, 0, 0);
    TuModule* other = Main().AddEmptyRack()->Patches[0]->AddModule(101, 0, 0);
    ASSERT_TRUE(m && other);
    Grid->AddElement(0, 0, 2)->SetTargetObject(m);
    EngineClockMs = 5000;
    Start();
    Play(3);
    EXPECT_EQ(s.GridSectionVideoSync(other, 0.5, true), -1);
    EXPECT_DOUBLE_EQ(s.GridSectionVideoSync(m, 0.25, true), 0.128);
    // Far past the section's end: still section 0, the cursor where the video put it.
    Play(100);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0);
    EXPECT_DOUBLE_EQ(Grid->Section(0)->CursorPos, 0.25);
    EngineClockMs = 6001;
    Play(1);
    EXPECT_NE(Grid->Section(0)->CursorPos, 0.25);
    // A claim given up frees the cursor at once.
    EngineClockMs = 7000;
    s.GridSectionVideoSync(m, 0.75, true);
    Play(1);
    EXPECT_DOUBLE_EQ(Grid->Section(0)->CursorPos, 0.75);
    s.GridSectionVideoSync(m, 0.75, false);
    Play(1);
    EXPECT_NE(Grid->Section(0)->CursorPos, 0.75);
    s.GridSectionSetDuration(m, 2.5);
    EXPECT_EQ(Grid->Section(0)->DurationFormat, duSeconds);
    EXPECT_FLOAT_EQ(Grid->Section(0)->Duration(), 2.5f);
    EXPECT_EQ(Grid->Section(0)->PosDurationSample, 120000);
    EXPECT_DOUBLE_EQ(s.GridSectionVideoSync(m, 0, false), 2.5);
}

// A video player in a running patch of a rack that a grid element plays, with
// "sync to grid section" on: the section's cursor is the player's place and
// its length the clip's, whatever the grid's own clock says.
TEST_F(GridTest, AVideoPlayerDrivesTheSectionItsElementPlaysIn) {
    if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries of the headers' majors";
    struct TRestore {
        TModuleServices Services = ModuleServices();
        ~TRestore() { ModuleServices() = Services; }
    } restore;
    TuFramePoolNew pool;
    TuFramePoolNew* savedPool = MainFramePool();
    SetMainFramePool(&pool);
    struct TPoolBack {
        TuFramePoolNew* P;
        ~TPoolBack() { SetMainFramePool(P); }
    } poolBack{savedPool};
    InstallGridModuleServices([] { return static_cast<TuWorkspace_panel*>(nullptr); });
    const std::string clip = tarvo::testing::TVideoClips::Get("mjpeg.avi");
    ASSERT_FALSE(clip.empty());
    ShortSections(2);
    Grid->Section(0)->LoopMode = glmNext;
    TuPatch* patch = Main().AddEmptyRack()->Patches[0];
    auto* p = dynamic_cast<TpgVideo_Player*>(patch->AddModule(871, 0, 0));
    ASSERT_NE(p, nullptr);
    p->GridSectionSyncSwitch->SetValueNoCallBack(1);
    p->LoadFileListFromCommaText(clip);
    for (int i = 0; i < 12000 && (!p->FrameQueue || p->FrameQueue->Count() < 20); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Grid->AddElement(0, 0, 2)->SetTargetObject(p);
    Start();
    // The patch runs (past its first block, no stop counted down). 60 blocks
    // pass the section's own end (48) but not the element's (96).
    patch->EndBlock(1);
    for (int b = 0; b < 60; ++b) {
        Grid->ProcessGrid();
        p->Process();
    }
    Grid->ProcessGrid();
    ASSERT_GT(p->Position->EVT->GetValue(), 0.0f) << "a running patch's player plays";
    EXPECT_DOUBLE_EQ(Grid->Section(0)->CursorPos, p->Position->EVT->GetValue());
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0) << "the section ended on its own clock";
    Drain(qtMain);
    EXPECT_FLOAT_EQ(Grid->Section(0)->Duration(), 2.0f);
    EXPECT_EQ(Grid->Section(0)->DurationFormat, duSeconds);
    // The player and its decoder go while the pool its frames came from is still there.
    Main().ClearAll(true, false);
    Drain(qtMain);
}

// Other computers hear the sections list and each section the grid enters,
// from the main thread; a section they sent is entered without echoing it.
// The tool bar: its controls left to right, its buttons moving the cursor
// through the main queue, its section list and time fields following the block.
TEST_F(GridTest, TheToolBarDrivesTheTransportAndShowsTheSection) {
    std::vector<TuControlBase*> bar{Grid->OnOffSwitch,      Grid->RestartBtn,    Grid->ReplayBtn,
                                    Grid->PreviousBtn,      Grid->NextBtn,       Grid->gotoLastBtn,
                                    Grid->ContinueSwitch,   Grid->FitSizeBtn,    Grid->LockSwitch,
                                    Grid->AutoScrollSwitch, Grid->GlobalSpeed,   Grid->ElapsedTime,
                                    Grid->RemainingTime,    Grid->SectionCaption};
    for (size_t i = 1; i < bar.size(); ++i) {
        ASSERT_NE(bar[i], nullptr) << i;
        EXPECT_GE(bar[i]->GetLeft(), bar[i - 1]->GetLeft() + bar[i - 1]->GetWidth()) << bar[i]->GetCaption();
        EXPECT_EQ(bar[i]->GetTop(), 0);
    }
    EXPECT_EQ(Grid->FitSizeBtn->GetLeft(), Grid->ContinueSwitch->GetLeft() + 20 + 30);

    ShortSections(5);
    Grid->Section(2)->SetCaption("verse");
    EXPECT_EQ(Grid->SectionCaption->Count(), 5);
    EXPECT_EQ(Grid->SectionCaption->Items()[2], "2 verse");
    Start();
    Play(2);
    auto press = [&](TuButton* B) {
        B->SetValue(1, true);
        B->SetOFFValue();
        MessagesHandler(qtMain)->ProcessPostedMsg();
        Play(1);
    };
    struct TStep {
        TuButton* Button;
        int32_t Section;
    };
    for (const TStep& st : std::vector<TStep>{{Grid->NextBtn, 1},
                                              {Grid->gotoLastBtn, 4},
                                              {Grid->PreviousBtn, 3},
                                              {Grid->ReplayBtn, 3},
                                              {Grid->RestartBtn, 0}}) {
        Play(10);
        press(st.Button);
        EXPECT_EQ(Grid->cursor.CurrentSectionNum, st.Section) << st.Button->GetCaption();
        EXPECT_EQ(Grid->cursor.GlobalSamplePos, Grid->Section(st.Section)->PosStartSample + Bloc)
            << st.Button->GetCaption() << ": the section starts afresh";
        EXPECT_EQ(Grid->SectionCaption->getItemIndex(), st.Section) << "the list shows the section";
    }
    // An item chosen in the list plays that section from its start.
    Grid->SectionCaption->SetValue(2, true);
    MessagesHandler(qtMain)->ProcessPostedMsg();
    Play(1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 2);
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, Grid->Section(2)->PosStartSample + Bloc);

    // The section writes the time fields in whole seconds (every block here).
    const int32_t slowMax = TarvoSettings.SlowCptMax, slow = TarvoSettings.SlowCpt;
    TarvoSettings.SlowCptMax = 1;
    TarvoSettings.SlowCpt = 0;
    Grid->Section(2)->DurationFormat = duSeconds;
    Grid->Section(2)->SetDuration(10);
    Grid->RecalcSectionsSamplePos();
    Play(int32_t(2.5 * 48000 / Bloc));
    EXPECT_EQ(Grid->ElapsedTime->EVT->GetText(), "02s ");
    EXPECT_EQ(Grid->RemainingTime->EVT->GetText(), "07s ");
    TarvoSettings.SlowCptMax = slowMax;
    TarvoSettings.SlowCpt = slow;

    // Fit size brings every section back into the panel after a zoom.
    Grid->FitAllSize(true);
    const float fitted = Grid->TotalSectionsWidth();
    Grid->doZoom(3, 300);
    ASSERT_NE(Grid->TotalSectionsWidth(), fitted);
    press(Grid->FitSizeBtn);
    EXPECT_FLOAT_EQ(Grid->TotalSectionsWidth(), fitted);
}

TEST_F(GridTest, SectionsGoToOtherComputersAndOneFromThemIsNotSentBack) {
    struct TRestore {
        decltype(ControlServices().ShowControlHelp) Help = ControlServices().ShowControlHelp;
        ~TRestore() {
            GridSectionsInfoSender() = nullptr;
            ControlServices().ShowControlHelp = Help;
        }
    } restore;
    std::vector<std::pair<int32_t, std::string>> sent;
    GridSectionsInfoSender() = [&](int32_t ACurrent, const std::string& AList) {
        sent.emplace_back(ACurrent, AList);
    };
    // The grid's own message sends them: no help page opens as a section begins.
    int helpPages = 0;
    ControlServices().ShowControlHelp = [&](TuControlBase*, bool) { return ++helpPages > 0; };
    ShortSections(3);
    Grid->Section(1)->SetCaption("verse");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (std::pair<int32_t, std::string>{-1, Grid->CommaTextSectionsList}));
    EXPECT_NE(Grid->CommaTextSectionsList.find("1 verse"), std::string::npos);
    sent.clear();
    Start();
    Play(1);
    EXPECT_TRUE(sent.empty()) << "nothing is sent from the block";
    Drain(qtMain);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().first, 0);
    // From another computer: entered, not sent back.
    Grid->GotoSectionFromNetwork(2);
    Play(1);
    Drain(qtMain);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 2);
    EXPECT_EQ(sent.size(), 1u);
    // The section it is on already does not restart it.
    const double pos = Grid->cursor.GlobalSamplePos;
    Grid->GotoSectionFromNetwork(2);
    Play(1);
    EXPECT_GT(Grid->cursor.GlobalSamplePos, pos);
    // A jump of its own is sent again.
    Grid->RequestGotoSection(1, true);
    Play(1);
    Drain(qtMain);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().first, 1);
    EXPECT_EQ(helpPages, 0);
}

TEST_F(GridTest, APressOnASectionOfAStoppedGridStartsItThere) {
    ShortSections(4);
    Grid->Section(2)->CallBack(nullptr, MsgControl, 2, 0);
    EXPECT_TRUE(Grid->OnOffIsOn());
    // The switch's own report arrives later and must not take the press back.
    Grid->CallBack(Grid->OnOffSwitch, MsgControl, idGridOnOff, 0);
    Play(1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 2);
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, Grid->Section(2)->PosStartSample + Bloc);
}

// A section that quantizes is entered at its quantize point, by the press
// its predecessor's end queued once, however many blocks it waits.
TEST_F(GridTest, AQuantizedSectionIsEnteredAtItsQuantizePoint) {
    struct TRestore {
        ~TRestore() {
            ClearQuantizeQueue();
            StandardControlServices().TransportRunning = nullptr;
            StandardControlServices().AddQuantizedChange = nullptr;
        }
    } restore;
    bool running = true;
    StandardControlServices().TransportRunning = [&running] { return running; };
    StandardControlServices().AddQuantizedChange = [](TuControlBase* C, int32_t L, bool LA, float V) {
        AddQuantizedChange(C, nullptr, L, LA, false, V);
    };
    ShortSections(3);
    Grid->Section(0)->LoopMode = glmNext;
    Grid->Section(1)->LoopMode = glmNext;
    Grid->Section(1)->EditRemoteLine().Quantize = 2; // bar
    Grid->Section(1)->CreateSettingsIfNeeded();
    EXPECT_NE(Grid->Section(1)->GetSetting("quantize"), nullptr);
    Start();
    Play(48 + 10);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0);
    EXPECT_TRUE(IsWaitingForQuantize(Grid->Section(1)));
    ProcessQuantizeQueue(3, lhpDirect, nullptr); // a beat is no bar
    Drain(qtMain);
    Play(1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0);
    ProcessQuantizeQueue(2, lhpDirect, nullptr);
    Drain(qtMain);
    EXPECT_FALSE(IsWaitingForQuantize(Grid->Section(1)));
    Play(1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 1);
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, Grid->Section(1)->PosStartSample + Bloc);
    // With the transport stopped nothing waits: the next section follows at once.
    running = false;
    Grid->Section(2)->EditRemoteLine().Quantize = 2;
    Play(48);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 2);
}

// Past the last section the next playlist entry or the next workspace is
// asked for once, however many blocks pass before it opens.
TEST_F(GridTest, PastTheLastSectionTheNextWorkspaceOpens) {
    const std::string next = Dir + "/next.wkp";
    Main().AddEmptyRack();
    ASSERT_TRUE(Main().SaveName(next, false, false));
    Main().ClearAll(true, false);
    ShortSections(2);
    for (TuGridSection* s : Grid->Sections)
        s->LoopMode = glmNext;
    int entries = 0;
    Grid->OpenNextPlayListEntry = [&entries] { ++entries; };
    Grid->LoadNextPlayList = LongBoolTrue;
    Start();
    Play(2 * 48 + 10);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 1);
    EXPECT_EQ(entries, 0) << "opened from the main thread";
    Drain(qtAsync);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0) << "the cursor is reset";

    Grid->LoadNextPlayList = 0;
    Grid->NextWorkspaceName = Dir + "/missing.wkp";
    Grid->RequestGotoSection(1, true);
    Play(48 + 2);
    testing::TracedLines().clear();
    Drain(qtAsync);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 1) << "nothing opened: the grid stays on its last section";
    bool traced = false;
    for (const std::string& l : testing::TracedLines())
        traced = traced || l.find("missing.wkp") != std::string::npos;
    EXPECT_TRUE(traced);

    Grid->NextWorkspaceName = next;
    Play(2);
    Drain(qtAsync);
    EXPECT_EQ(Main().Racks().size(), 1u);
    EXPECT_EQ(Grid->NbSections(), 5) << "the next workspace's grid";
    EXPECT_TRUE(Grid->NextWorkspaceName.empty());
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0);
}

// A press on a section that carries a timecode time moves the running
// timecode there, as a jump (no cue between the two times fires).
TEST_F(GridTest, APressOnASectionMovesTheRunningTimecodeToItsTime) {
    ShortSections(3);
    Grid->Section(2)->EditRemoteLine().TimeCodeIn = 61000;
    struct TCase {
        bool TimecodeOn;
        double Before, After;
    } cases[] = {{true, 1000, 61000}, {true, 60600, 60600}, {true, 61400, 61400}, {false, 1000, 1000}};
    for (const TCase& c : cases) {
        Synchro->TimecodeON->SetValueNoCallBack(c.TimecodeOn ? 1 : 0);
        Synchro->GlobTimecodePos = c.Before;
        Synchro->GlobPreviousTimecodePos = c.Before;
        Grid->Section(2)->CallBack(nullptr, MsgControl, 2, 0);
        EXPECT_DOUBLE_EQ(double(Synchro->GlobTimecodePos), c.After) << c.Before;
        EXPECT_DOUBLE_EQ(double(Synchro->GlobPreviousTimecodePos), c.After) << c.Before;
    }
    Play(1);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 2);
}

// An element's icon says what its target is; a target without one (a fader)
// leaves none, also after another target.
TEST_F(GridTest, AnElementsIconFollowsItsTarget) {
    TuRack* rack = Main().AddEmptyRack();
    TuPatch* patch = rack->Patches[0];
    TuItemDeviceRackInOut* device = Out(rack)->AddDeviceFrom(nullptr, true, true, false);
    TuModule* module = patch->AddModule(101, 0, 0);
    TuFader* fader = TuFader::CreateFloatSlider(rack, "f", 0, 0, "", "%.2f");
    ASSERT_TRUE(device && module);
    TuGridElement* e = Grid->AddElement(0, 0, 1);
    const struct {
        TuComponent* Target;
        const char* Icon;
    } cases[] = {{rack, "rack ico.png"},        {patch, "patch ico.png"}, {device, "device ico.png"},
                 {module, "module ico.png"},    {fader, ""},              {rack, "rack ico.png"}};
    for (const auto& c : cases) {
        e->SetTargetObject(c.Target);
        EXPECT_EQ(e->GetUserBackGroundBitmapName2(), c.Icon) << c.Icon;
    }
}

// Racks, patches and rack device items are switched on while their element
// plays and off after it; a patch takes its rack along, a target switched
// off by hand while it plays comes back, and a rack that always runs stays
// on when the grid switches everything off.
TEST_F(GridTest, RacksPatchesAndDeviceItemsFollowTheirElements) {
    ShortSections(4);
    TuRack* rack = Main().AddEmptyRack();
    TuRack* holder = Main().AddEmptyRack();
    TuPatch* patch = holder->Patches[0];
    TuControlBase* panel = patch->GetControlPanel();
    ASSERT_NE(panel, nullptr);
    TuItemDeviceRackInOut* device = Out(rack)->AddDeviceFrom(nullptr, true, true, false);
    ASSERT_NE(device, nullptr);
    rack->SetEnabled(false);
    holder->SetEnabled(false);
    panel->SetEnabled(false);
    device->SetEnabled(false);
    TuGridElement* re = Grid->AddElement(0, 1, 1);
    re->SetTargetObject(rack);
    Grid->AddElement(1, 1, 2)->SetTargetObject(patch);
    Grid->AddElement(2, 2, 1)->SetTargetObject(device);
    EXPECT_EQ(GridTargetKindOf(rack), gtkRack);
    EXPECT_EQ(GridTargetKindOf(patch), gtkPatch);
    EXPECT_EQ(GridTargetKindOf(device), gtkDeviceItem);
    for (TuGridSection* s : Grid->Sections)
        s->LoopMode = glmNext;
    Start();
    Play(47);
    EXPECT_FALSE(rack->GetEnabled());
    Play(1); // the first block of section 1
    EXPECT_TRUE(rack->GetEnabled());
    EXPECT_TRUE(panel->GetEnabled());
    EXPECT_TRUE(holder->GetEnabled()) << "the patch's rack comes along";
    EXPECT_FALSE(device->GetEnabled());
    EXPECT_FLOAT_EQ(rack->GridFadeCoeff, 1);
    rack->SetEnabled(false);
    Play(1);
    EXPECT_TRUE(rack->GetEnabled()) << "switched on again while it plays";
    Play(50); // into section 2, the rack's element left two blocks ago
    EXPECT_FALSE(rack->GetEnabled());
    EXPECT_TRUE(panel->GetEnabled());
    EXPECT_TRUE(device->GetEnabled());
    Play(48); // into section 3
    EXPECT_FALSE(panel->GetEnabled());
    EXPECT_FALSE(device->GetEnabled());

    // Everything off: an always-running rack stays on.
    rack->SetEnabled(true);
    rack->FAlwaysCalculated = LongBoolTrue;
    Grid->DeActivateAll();
    EXPECT_TRUE(rack->GetEnabled());
    rack->FAlwaysCalculated = 0;
    Grid->DeActivateAll();
    EXPECT_FALSE(rack->GetEnabled());
}

// Racks shown when active on the grid are restored while they play and
// minimized after; a rack whose played patches are all off goes off too.
TEST_F(GridTest, RacksShownWhenActiveFollowTheGrid) {
    ShortSections(3);
    for (TuGridSection* s : Grid->Sections)
        s->LoopMode = glmNext;
    TuRack* rack = Main().AddEmptyRack();
    TuRack* holder = Main().AddEmptyRack();
    TuPatch* patch = holder->Patches[0];
    for (TuRack* r : {rack, holder}) {
        r->ShowWhenActiveOnGrid = LongBoolTrue;
        r->SetEnabled(false);
        r->SetMinimized(true);
    }
    patch->GetControlPanel()->SetEnabled(false);
    Drain(qtGraphic); // panels minimize from the graphic queue
    ASSERT_TRUE(rack->GetMinimizedProp());
    Grid->AddElement(0, 1, 1)->SetTargetObject(rack);
    Grid->AddElement(1, 1, 1)->SetTargetObject(patch);
    auto follow = [&] {
        Grid->UpdateMinimizedElements();
        Drain(qtGraphic);
    };
    Start();
    Play(49);
    follow();
    EXPECT_FALSE(rack->GetMinimizedProp());
    EXPECT_FALSE(holder->GetMinimizedProp());
    Play(50);
    follow();
    EXPECT_TRUE(rack->GetMinimizedProp());
    EXPECT_TRUE(holder->GetMinimizedProp());
    EXPECT_FALSE(holder->GetEnabled());

    // Each time, the master section sends the remote feedback of the racks on again.
    auto* master = new TuMasterPanel(nullptr, 0, 0, 400, 30);
    int32_t resent = 0;
    master->OnRemoteUpdateGridRacks = [&resent] { ++resent; };
    follow();
    EXPECT_EQ(resent, 0) << "from the main queue";
    Drain(qtMain);
    EXPECT_EQ(resent, 1);
    master->Free();
}

// A fixture element keeps its fixture by id: it fades the fixture's
// parameters to its values while it plays and back to 0 after, is saved and
// read back, and a fixture that goes leaves it in the grid doing nothing.
TEST_F(GridTest, AFixtureElementPlaysItsFixtureAndOutlivesIt) {
    TGridLightRig rig(Main());
    auto* master = rig.Master.get();
    TuFixture* f = rig.Add({"Dimmer", "Pan"});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Params().size(), 2u);
    // The rig's block after each grid block, as the engine runs them.
    auto play = [&](int32_t ABlocks) {
        for (int32_t i = 0; i < ABlocks; ++i) {
            Play(1);
            rig.Block();
        }
    };
    auto value = [&](size_t i) { return f->Params()[i]->Value(); };

    ShortSections(4);
    for (TuGridSection* s : Grid->Sections)
        s->LoopMode = glmNext;
    TuGridElement* e = Grid->AddElement(0, 1, 1);
    e->SetFixture(*f);
    EXPECT_EQ(e->TargetKind(), gtkFixture);
    EXPECT_EQ(e->Target(), nullptr) << "the element holds no pointer to the fixture";
    e->ObjectSettingsValues = {0.8f, 0.4f};
    e->ObjectSettingsFades[1] = 0; // pan jumps, and stays after the element
    Start();
    play(48 + 24); // half-way through section 1
    EXPECT_FLOAT_EQ(value(0), 0.8f);
    EXPECT_FLOAT_EQ(value(1), 0.4f);
    play(48 + 24); // section 2: the element is over
    EXPECT_FLOAT_EQ(value(0), 0) << "a faded parameter goes back to 0";
    EXPECT_FLOAT_EQ(value(1), 0.4f);

    // Saved and read back with its fixture's id and its values.
    const std::string file = Dir + "/fixture.grid";
    ASSERT_TRUE(Grid->SaveName(file));
    ASSERT_TRUE(Grid->OpenNameAll(file));
    ASSERT_EQ(Grid->ElementsList.size(), 1u);
    e = Grid->ElementsList[0];
    EXPECT_EQ(e->TargetKind(), gtkFixture);
    EXPECT_EQ(e->FixtureID, f->FUID);
    EXPECT_EQ(e->ObjectSettingsValues, (std::vector<float>{0.8f, 0.4f}));
    EXPECT_EQ(e->ObjectSettingsFades[1], 0);
    EXPECT_TRUE(e->FixtureIsThere());

    // The fixture goes: the element stays, harmless, through deletions and playing.
    master->Plot(0).RemoveFixture(f);
    f = nullptr;
    EXPECT_FALSE(e->FixtureIsThere());
    Grid->RemoveInvalidGridElements();
    ASSERT_EQ(Grid->ElementsList.size(), 1u);
    Grid->RequestGotoSection(1, true);
    play(60);
    CallLocked(Grid->GridLocker, nullptr, [&] { EXPECT_EQ(e->LiveFixture(), nullptr); });
}

// A fixture element's settings: a goal value per parameter (the fixture's
// own when it is dropped), an "active" and a "fade on" switch each, the
// colour and the dimmer where the fixture has them. The element's own keys
// carry them into its file; the lines are not saved.
TEST_F(GridTest, AFixtureElementsSettingsEditItsGoals) {
    TGridLightRig rig(Main());
    ShortSections(4);
    for (TuGridSection* s : Grid->Sections)
        s->LoopMode = glmNext;
    const struct {
        const char* Name;
        std::vector<std::string> Definition;
        bool Colour, Dimmer;
    } kinds[] = {
        {"dimmer and colour", {"Dim", "d,0,255", "R", "G", "B"}, true, true},
        {"a dimmer alone", {"Dim", "d,0,255"}, false, false},
        {"two reds", {"R", "G", "B", "R", "G", "B"}, false, false},
        {"no dimmer", {"Pan", "Tilt"}, false, false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Name);
        TuFixture* f = rig.Add(k.Definition);
        ASSERT_NE(f, nullptr);
        TuGridElement* e = Grid->AddElement(3, 0, 1);
        e->SetFixture(*f);
        e->CreateSettings();
        EXPECT_EQ(e->GetSetting("rgb color") != nullptr, k.Colour);
        EXPECT_EQ(e->GetSetting("global fixture dimmer") != nullptr, k.Dimmer);
        Grid->RemoveElement(e);
    }

    TuFixture* f = rig.Add({"Dim", "d,0,255", "R", "G", "B"});
    const std::vector<float> now{0.5f, 0.2f, 0.4f, 0.6f};
    for (size_t i = 0; i < now.size(); ++i)
        f->Params()[i]->SetValueDirect(now[i]);
    f->BorderColor = 0xFF123456;
    // Dropped: the goals are where the fixture stands, the colour its own.
    Grid->FWeAreInDropMode = true;
    TuGridElement* e = Grid->AddElement(0, 1, 1);
    e->SetFixture(*f);
    f->Params()[0]->SetValueDirect(0.9f);
    e->CreateSettings();
    Grid->FWeAreInDropMode = false;
    EXPECT_EQ(e->ObjectSettingsValues, (std::vector<float>{0.9f, 0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(e->FixtureColor, 0xFF123456u);
    for (const char* line : {"dim", "r", "g", "b", "active : r", "fade on : dim"})
        EXPECT_NE(e->GetSetting(line), nullptr) << line;
    // Later values of the fixture are not the element's.
    f->Params()[0]->SetValueDirect(0.5f);
    e->CreateSettings();
    EXPECT_FLOAT_EQ(e->ObjectSettingsValues[0], 0.9f);

    // The colour line writes the three colour goals, and shows what they make.
    e->FixtureColor = 0xFF336699;
    e->CallBack(e, MsgControl, TuGridElement::idElementFixtureColor, 0);
    EXPECT_EQ(e->ObjectSettingsValues,
              (std::vector<float>{0.9f, 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f}));
    e->FixtureColor = 0;
    e->CreateSettings();
    EXPECT_EQ(e->FixtureColor, 0xFF336699u);
    // A parameter switched off hides its value line, and the element leaves it alone.
    e->ObjectSettingsActive[2] = 0;
    e->CreateSettings();
    EXPECT_TRUE(e->GetSetting("g")->Invisible);
    EXPECT_FALSE(e->GetSetting("r")->Invisible);
    EXPECT_EQ(e->GetSetting("active : g")->CallbackID, TuGridElement::idElementFixtureActive + 2);
    *e->GetSetting("global fixture dimmer")->PValFloat = 0.5f;
    Start();
    for (int32_t i = 0; i < 48 + 24; ++i) {
        Play(1);
        rig.Block();
    }
    EXPECT_FLOAT_EQ(f->Params()[0]->Value(), 0.45f) << "the dimmer scales the master";
    EXPECT_FLOAT_EQ(f->Params()[1]->Value(), 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(f->Params()[2]->Value(), 0.4f);

    // Its record holds its own keys only, and reads back the same.
    TuMemIniFile ini("");
    e->SaveData(ini, "E");
    for (const char* line : {"rgb color", "global fixture dimmer", "dim", "g", "active : g", "fade on : g"})
        EXPECT_FALSE(ini.ValueExists("E", line)) << line;
    TuGridElement* back = Grid->AddElement(1, 0, 1);
    back->LoadData(ini, "E");
    EXPECT_EQ(back->ObjectSettingsValues, e->ObjectSettingsValues);
    EXPECT_EQ(back->ObjectSettingsActive, e->ObjectSettingsActive);
    EXPECT_FLOAT_EQ(back->FixtureMasterDimmer, 0.5f);
    EXPECT_EQ(back->FixtureColor, 0xFF336699u);
    EXPECT_TRUE(back->GetSetting("g")->Invisible);
}

// A group's element read from a file starts the group's parameters from 0;
// a fixture's element leaves its fixture as it stands.
TEST_F(GridTest, AFixtureGroupsElementResetsTheGroupWhenRead) {
    TGridLightRig rig(Main());
    TuFixture* member = rig.Add({"Dim", "d,0,255"});
    TuFixture* single = rig.Add({"Dim", "d,0,255"});
    TuFixtureGroup* group = rig.Master->Plot(0).CreateGroup();
    group->AddFixture(member);
    for (TuFixture* f : {static_cast<TuFixture*>(group), single}) {
        TuGridElement* e = Grid->AddElement(f == single ? 1 : 0, 0, 1);
        e->SetFixture(*f);
        // Nothing faded: a grid that is read lets go of faded parameters.
        std::fill(e->ObjectSettingsFades.begin(), e->ObjectSettingsFades.end(), 0);
    }
    const std::string file = Dir + "/group.grid";
    ASSERT_TRUE(Grid->SaveName(file));
    member->Params()[0]->SetValueDirect(0.7f);
    single->Params()[0]->SetValueDirect(0.7f);
    ASSERT_TRUE(Grid->OpenNameAll(file));
    rig.Block();
    EXPECT_FLOAT_EQ(member->Params()[0]->Value(), 0);
    EXPECT_FLOAT_EQ(single->Params()[0]->Value(), 0.7f);
}

// A cluster target fades the members marked for it from where they stood
// toward the cluster's values; the others take the values at once.
TEST_F(GridTest, AClusterTargetFadesTheMembersMarkedForIt) {
    std::unique_ptr<TuList<TClusterItem>> list;
    std::unique_ptr<TModuleRefList> modules;
    if (!TarvoSettings.ClustersList) {
        list = std::make_unique<TuList<TClusterItem>>();
        modules = std::make_unique<TModuleRefList>();
        TarvoSettings.ClustersList = list.get();
        TarvoSettings.ClustersModulesList = modules.get();
    }
    struct TRestore {
        bool Own;
        ~TRestore() {
            if (Own) TarvoSettings.ClustersList = nullptr, TarvoSettings.ClustersModulesList = nullptr;
        }
    } restore{list != nullptr};
    TuRack* rack = Main().AddEmptyRack();
    TuFader* a = TuFader::CreateFloatSlider(rack, "a", 0, 0, "", "%.3f");
    TuFader* b = TuFader::CreateFloatSlider(rack, "b", 0, 0, "", "%.3f");
    for (TuFader* f : {a, b}) {
        f->CallBackID = -1;
        f->SetValueNoCallBack(0);
        AddToClustersList("mix", f);
    }
    ShortSections(3);
    TuGridElement* e = Grid->AddElement(0, 0, 2);
    ASSERT_TRUE(e->SetModule(606));
    auto* cluster = dynamic_cast<TpgCluster*>(e->Target());
    ASSERT_NE(cluster, nullptr);
    cluster->ClusterName->SetTextValue("mix");
    MessagesHandler(qtMain)->ProcessPostedMsg();
    ASSERT_EQ(cluster->ClustersList.size(), 2u);
    for (auto& o : cluster->ClustersList)
        o.localFader->SetValueNoCallBack(1);
    e->FadeInDuration = 0.064f; // 24 blocks
    e->RecalcSamplePos();
    e->CreateSettings();
    ASSERT_NE(e->GetSetting("fade on : b"), nullptr);
    ASSERT_EQ(e->ObjectSettingsFades.size(), 2u);
    e->ObjectSettingsFades[1] = 0;
    Start();
    Play(12);
    EXPECT_NEAR(e->GridFadeCoeff, 0.5, 0.05);
    EXPECT_NEAR(a->EVT->GetValue(), e->GridFadeCoeff, 1e-4);
    EXPECT_FLOAT_EQ(b->EVT->GetValue(), 1);
    Play(20);
    EXPECT_FLOAT_EQ(a->EVT->GetValue(), 1);
    Grid->Clear(true, true);
    RemoveFromClustersList(a);
    RemoveFromClustersList(b);
}

TEST_F(GridTest, TheTimeLineFollowsTheEngineRate) {
    ShortSections(3);
    TuSwitch* s = NewSwitch("s");
    TuGridElement* e = Grid->AddElement(0, 1.5, 1);
    e->SetTargetObject(s);
    Start();
    Play(1);
    SetEngineFormat(44100.0, Bloc);
    Play(1);
    EXPECT_EQ(Grid->Section(1)->PosStartSample, 5644); // Trunc(128 ms x 44.1)
    EXPECT_EQ(e->FStartPosSample, 5644 + 2822);
}

TEST_F(GridTest, GotoRequestsFromThreeThreadsDuringPlayback) {
    ShortSections(6);
    for (int l = 0; l < 3; ++l)
        Grid->AddElement(l, l * 1.5, 1.2)->SetTargetObject(NewSwitch("s"));
    Start();
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                Grid->RequestGotoSection((i * 7 + t) % 9 - 1, (i & 1) != 0);
                if (i % 5 == 0) Grid->RequestNextSection(i % 6);
                if (i % 11 == 0) Grid->MasterTempoChanged();
                std::this_thread::yield();
            }
        });
    for (int b = 0; b < 3000; ++b) {
        Grid->ProcessGrid();
        const int32_t c = Grid->cursor.CurrentSectionNum;
        ASSERT_GE(c, 0);
        ASSERT_LT(c, 6);
        const TuGridSection* s = Grid->Section(c);
        ASSERT_GE(Grid->cursor.GlobalSamplePos, s->PosStartSample);
        ASSERT_LE(Grid->cursor.GlobalSamplePos, s->PosEndSample + 2 * Bloc);
    }
    stop = true;
    for (auto& t : senders)
        t.join();
}

// The block moves a file element's end at each tempo change while the main
// thread lays the grid out: the layout reads the ends under the grid's lock
// (the race checker reports a read without it).
TEST_F(GridTest, LayingOutWhileTempoChangesMoveAFileElementsEnd) {
    ShortSections(3);
    const std::string wav = Dir + "/long.wav";
    WriteFileBytes(wav, MakeWav16(96000, 1, 48000, [](int64_t, int32_t) { return 16384; }));
    TuGridElement* e = Grid->AddElement(0, 0.5, 1);
    ASSERT_TRUE(e->setAudioFile(wav));
    Start();
    std::atomic<bool> stop{false};
    std::thread block([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 2 == 0) Grid->MasterTempoChanged();
            Grid->ProcessGrid();
        }
    });
    for (int k = 0; k < 300; ++k)
        Grid->RealignAll();
    stop = true;
    block.join();
    EXPECT_GT(e->FEndSection, e->FStartSection);
}

// A grid of four lines and three sections: an audio file, a MIDI generator
// module, a preset, a fader following its curve, a module and a switch.
class GridShow : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        if (HasFatalFailure()) return;
        ShortSections(3);
        Grid->SetNbLines(4);
        Wav = Dir + "/tone.wav";
        WriteFileBytes(
            Wav, MakeWav16(SectionSamples, 2, 48000, [](int64_t, int32_t c) { return c ? 8192 : 16384; }));
        Audio = Grid->AddElement(0, 0, 1);
        ASSERT_TRUE(Audio->setAudioFile(Wav));
        Midi = Grid->AddElement(1, 0, 2);
        ASSERT_TRUE(Midi->SetModule(101));
        Main().Presets()->AddNewPreset();
        Preset = Grid->AddElement(1, 2, 0.9999999);
        Preset->FadeInDuration = 0.25f;
        Preset->SetTargetObject(Main().Presets()->PresetAt(0));
        // Targets the workspace saves with their ids: controls of a module in a rack.
        TuModule* m = Main().AddEmptyRack()->Patches[0]->AddModule(101, 0, 0);
        Fader = static_cast<TuFader*>(FindControl(m, "interval", gtkFader));
        Switch = static_cast<TuSwitch*>(FindControl(m, "no repeat", gtkSwitch));
        ASSERT_TRUE(Fader && Switch);
        Curve = Grid->AddElement(2, 1, 1);
        Curve->SetTargetObject(Fader);
        ASSERT_NE(Curve->FaderCurve, nullptr);
        Curve->FaderCurve->AddPoint(0.5f, CurveMiddle());
        Module = Grid->AddElement(3, 1, 1);
        ASSERT_TRUE(Module->SetModule(38));
        Grid->AddElement(3, 0, 1)->SetTargetObject(Switch);
    }
    static TuControlBase* FindControl(TuModule* M, const std::string& ACaption, TGridTargetKind AKind) {
        for (int32_t i = 0; M && i < int32_t(M->TabFaders.size()); ++i)
            if (TuControlBase* c = M->TabFader(i).Control;
                c && c->GetCaption() == ACaption && GridTargetKindOf(c) == AKind)
                return c;
        return nullptr;
    }
    // The curve's middle point: three quarters up the fader's range.
    float CurveMiddle() const { return Fader->EVT->FMin + 0.75f * (Fader->EVT->FMax - Fader->EVT->FMin); }
    std::string Wav;
    TuGridElement *Audio = nullptr, *Midi = nullptr, *Preset = nullptr, *Curve = nullptr, *Module = nullptr;
    TuFader* Fader = nullptr;
    TuSwitch* Switch = nullptr;
};

TEST_F(GridShow, ElementsStartAndEndOnTheirSamples) {
    EXPECT_EQ(Audio->FStartPosSample, 0);
    EXPECT_EQ(Audio->FEndPosSample, SectionSamples);
    EXPECT_EQ(Curve->FStartPosSample, SectionSamples);
    // The last element ends 1e-7 short of the grid's end.
    EXPECT_EQ(Preset->FEndPosSample, 3 * SectionSamples);
    EXPECT_EQ(Grid->Section(2)->PosEndSample, 3 * SectionSamples - 1);
    Grid->Section(0)->LoopMode = Grid->Section(1)->LoopMode = Grid->Section(2)->LoopMode = glmNext;
    Grid->Section(2)->LoopMode = glmLoop;
    Start();
    std::vector<std::pair<int64_t, bool>> switchAt;
    for (int b = 0; b < 3 * 48; ++b) {
        Grid->ProcessGrid();
        const int64_t g = Grid->cursor.GlobalSamplePos;
        switchAt.emplace_back(g, Switch->IsOn());
        if (g < SectionSamples) {
            // The audio plays into line 0 at the file's level, both channels.
            ASSERT_EQ(Grid->LineHeader(0)->NbChannels(), 2);
            EXPECT_NEAR(Grid->LineHeader(0)->AudioOut[0]->Pvalue[5], 0.5f, 1e-3) << g;
            EXPECT_NEAR(Grid->LineHeader(0)->AudioOut[1]->Pvalue[5], 0.25f, 1e-3) << g;
        } else if (g >= SectionSamples + 2 * Bloc) {
            EXPECT_NEAR(Grid->LineHeader(0)->AudioOut[0]->Pvalue[5], 0.0f, 1e-6) << g;
        }
        if (g == SectionSamples + SectionSamples / 2) {
            EXPECT_NEAR(Fader->EVT->GetValue(), CurveMiddle(), 0.02f * (Fader->EVT->FMax - Fader->EVT->FMin));
        }
    }
    // The switch is on over its span and off soon after it.
    for (const auto& [g, on] : switchAt) {
        if (g < SectionSamples) {
            EXPECT_TRUE(on) << g;
        }
        if (g >= SectionSamples + 2 * Bloc) {
            EXPECT_FALSE(on) << g;
        }
    }
    // The preset was queued once, with its fade, when section 2 began.
    ASSERT_EQ(Recalled.size(), 1u);
    EXPECT_EQ(Recalled[0].first, Main().Presets()->PresetAt(0));
    EXPECT_FLOAT_EQ(Recalled[0].second, 250.0f);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 2);
}

// A preset element without a fade of its own recalls with the fade its preset was stored
// with: the panel's global time, the preset's own time and its shape.
TEST_F(GridShow, APresetElementWithoutItsOwnFadeTakesThePresets) {
    TuPresetButton* b = Main().Presets()->PresetAt(0);
    b->FadeDuration = 2;
    b->FadeShape = 3;
    Main().Presets()->GlobalFadeDuration = 0.5f;
    Preset->FadeInDuration = 0;
    Grid->Section(0)->LoopMode = Grid->Section(1)->LoopMode = Grid->Section(2)->LoopMode = glmNext;
    Start();
    while (Grid->cursor.CurrentSectionNum < 2 && Recalled.empty())
        Grid->ProcessGrid();
    for (int k = 0; k < 4; ++k)
        Grid->ProcessGrid();
    ASSERT_EQ(Recalled.size(), 1u);
    EXPECT_FLOAT_EQ(Recalled[0].second, 2500.0f);
    EXPECT_EQ(RecalledShapes[0], 3);
}

TEST_F(GridShow, AStillCursorDropsTheAudioAndTracesItOnce) {
    Start();
    Play(4);
    Grid->GlobalSpeed->SetValue(0, false);
    testing::TracedLines().clear();
    Play(20);
    int drops = 0;
    for (const std::string& l : testing::TracedLines())
        if (l.find("ProcessWave Drop in tone") != std::string::npos) ++drops;
    EXPECT_EQ(drops, 1);
    EXPECT_NEAR(Grid->LineHeader(0)->AudioOut[0]->Pvalue[5], 0.0f, 1e-6);
}

TEST_F(GridTest, ALineOutputAddedToInOneBlockIsSilentInTheNextAndFollowsTheBlockSize) {
    ASSERT_GE(Grid->LineHeaders.size(), 1u);
    TuLineHeader* h = Grid->LineHeaders[0];
    h->SetNbChannels(2);
    TEVT block(nullptr, Bloc);
    for (int32_t i = 0; i < Bloc; ++i)
        block.Pvalue[i] = 0.5f;
    // Twice: the second block comes after clears that had nothing to do.
    for (int32_t round = 0; round < 2; ++round) {
        h->ClearAudioEvt();
        h->SetAudioEvt(2, block);
        EXPECT_NEAR(h->AudioOut[1]->Pvalue[Bloc - 1], 0.5f, 1e-6) << round;
        for (int32_t idle = 0; idle < 2; ++idle) {
            h->ClearAudioEvt();
            EXPECT_TRUE(h->AudioOut[1]->isSilence()) << round << " " << idle;
        }
    }
    // An output made later, and a new block size, on lines nothing plays into.
    h->SetNbChannels(3);
    h->AudioOut[2]->Pvalue[0] = 1;
    h->ClearAudioEvt();
    EXPECT_TRUE(h->AudioOut[2]->isSilence());
    SetEngineFormat(48000.0, 2 * Bloc);
    h->ClearAudioEvt();
    EXPECT_EQ(h->AudioOut[0]->Flen, 2 * Bloc);
    SetEngineFormat(48000.0, Bloc);
    h->ClearAudioEvt();
    EXPECT_EQ(h->AudioOut[0]->Flen, Bloc);
}

TEST_F(GridTest, AFileAtAnotherRatePlaysResampledAtItsLevel) {
    ShortSections(2);
    const std::string wav = Dir + "/slow.wav";
    WriteFileBytes(wav, MakeWav16(44100, 1, 44100, [](int64_t, int32_t) { return 16384; }));
    TuGridElement* e = Grid->AddElement(0, 0, 1);
    ASSERT_TRUE(e->setAudioFile(wav));
    EXPECT_NEAR(e->WaveSampleRateFactor, 48000.0 / 44100.0, 1e-9);
    EXPECT_EQ(e->WaveEndPosSample, 48000);
    Start();
    Play(10);
    for (int i = 0; i < Bloc; ++i)
        ASSERT_NEAR(Grid->LineHeader(0)->AudioOut[0]->Pvalue[i], 0.5f, 1e-3) << i;
}

TEST_F(GridTest, FadesInOutAndCancel) {
    Grid->SetNbSections(3);
    for (TuGridSection* s : Grid->Sections)
        s->SetDuration(2); // 2 s
    TuFader* f = TuFader::CreateFloatSlider(Main().AddEmptyRack(), "f", 0, 0, "", "%.2f");
    f->CallBackID = -1;
    f->SetValue(0, false);
    TuGridElement* e = Grid->AddElement(0, 0, 0.5); // 1 s
    e->FaderSimpleMode = true;
    e->SetTargetObject(f);
    ASSERT_NE(e->FaderSimpleObject, nullptr);
    e->FaderSimpleObject->SetValue(1, false);
    e->FadeInDuration = 0.5f;
    e->RecalcSamplePos();
    ASSERT_EQ(e->FadeInDurationSample, 24000);
    Start();
    for (int b = 0; b < 100; ++b) {
        Grid->ProcessGrid();
        EXPECT_NEAR(e->GridFadeCoeff, std::min(1.0, double(e->LocalPosSample) / 24000), 1e-4);
        EXPECT_NEAR(f->EVT->GetValue(), e->GridFadeCoeff, 1e-4);
    }
    Play(100);
    EXPECT_FLOAT_EQ(e->GridFadeCoeff, 1);
    EXPECT_EQ(e->GridFadeState, 0);
    // A value fades in only: after its end the fader keeps the goal and the element lets go.
    Play(int32_t((48000 - Grid->cursor.GlobalSamplePos) / Bloc) + 4);
    EXPECT_EQ(e->FActiveCursor, nullptr);
    EXPECT_FLOAT_EQ(f->EVT->GetValue(), 1);

    // A cancel during the fade-in: full level at once and no new fade-in.
    f->SetValue(0, false);
    Grid->RequestGotoSection(0, true);
    Play(10);
    ASSERT_EQ(e->GridFadeState, 1);
    TarvoSettings.ESCPressedAsked = true;
    Play(1);
    EXPECT_FLOAT_EQ(e->GridFadeCoeff, 1);
    EXPECT_FALSE(TarvoSettings.ESCPressedAsked) << "every block clears the request";
    Play(5);
    EXPECT_EQ(e->GridFadeState, 0);
}

TEST_F(GridTest, AFadeOutStartsFromTheLevelTheFadeInReached) {
    Grid->SetNbSections(2);
    for (TuGridSection* s : Grid->Sections)
        s->SetDuration(5);
    TuSwitch* s = NewSwitch("s");
    TuGridElement* e = Grid->AddElement(0, 0, 0.06); // 0.3 s with a 1 s fade-in
    e->SetTargetObject(s);
    e->FadeInDuration = 1;
    e->FadeOutDuration = 1;
    e->RecalcSamplePos();
    Start();
    float last = 1;
    bool fadingOut = false;
    for (int b = 0; b < 2000 && !(fadingOut && !e->FActiveCursor); ++b) {
        Grid->ProcessGrid();
        if (e->GridFadeState == 2) {
            if (!fadingOut) {
                EXPECT_LE(e->GridFadeCoeff, 0.3f + 1e-3);
            }
            EXPECT_LE(e->GridFadeCoeff, last + 1e-6);
            fadingOut = true;
        }
        last = e->GridFadeCoeff;
    }
    EXPECT_TRUE(fadingOut);
    Play(2);
    EXPECT_FALSE(s->IsOn());
}

TEST_F(GridTest, AdjacentElementsOnOneTargetDoNotLetItGo) {
    ShortSections(3);
    TuSwitch* s = NewSwitch("s");
    Grid->AddElement(0, 0, 1)->SetTargetObject(s);
    Grid->AddElement(0, 1, 1)->SetTargetObject(s);
    Start();
    for (int b = 0; b < 2 * 48 - 1; ++b) {
        Grid->ProcessGrid();
        ASSERT_TRUE(s->IsOn()) << b;
    }
}

TEST_F(GridShow, ARackThatGoesTakesTheElementsOnItsControlsAlong) {
    Start();
    Play(60);
    TuRack* r = Main().Racks().back();
    ASSERT_EQ(Grid->ElementsList.size(), 6u);
    Main().RemoveRack(r);
    ASSERT_EQ(Grid->ElementsList.size(), 4u);
    for (TuGridElement* e : Grid->ElementsList)
        EXPECT_TRUE(e->Target() != Fader && e->Target() != Switch);
    // The first section loops; its audio still plays after the rack went.
    Play(200);
    EXPECT_NEAR(Grid->LineHeader(0)->AudioOut[0]->Pvalue[5], 0.5f, 1e-3);
}

TEST_F(GridShow, SavedLoadedAndSavedAgainIdentical) {
    Audio->FadeInDuration = 0.01f;
    Grid->Section(1)->SetCaption("verse");
    Grid->Section(2)->TempoMode = 1;
    Grid->Section(2)->Tempo = 128;
    Grid->LineHeader(3)->SetCaption("lights");
    const std::string a = Dir + "/a.grid", b = Dir + "/b.grid";
    ASSERT_TRUE(Grid->SaveName(a));
    ASSERT_TRUE(Grid->OpenNameAll(a));
    EXPECT_FALSE(Grid->LastLoadPartial);
    ASSERT_EQ(Grid->ElementsList.size(), 6u);
    EXPECT_EQ(Grid->ElementsList[0]->TargetKind(), gtkAudio);
    EXPECT_EQ(Grid->ElementsList[1]->TargetKind(), gtkModule);
    EXPECT_EQ(Grid->ElementsList[2]->Target(), Main().Presets()->PresetAt(0));
    EXPECT_EQ(Grid->ElementsList[3]->Target(), Fader);
    EXPECT_EQ(Grid->ElementsList[5]->Target(), Switch);
    EXPECT_EQ(Grid->Section(1)->SectionCaption(), "verse");
    EXPECT_FLOAT_EQ(Grid->Section(2)->Tempo, 128);
    EXPECT_EQ(Grid->LineHeader(3)->GetCaption(), "4 lights");
    ASSERT_TRUE(Grid->SaveName(b));
    EXPECT_EQ(FileBytes(a), FileBytes(b));
    auto ini = InitLoadData(a, false);
    ASSERT_TRUE(ini);
    for (const char* k : {"enabled", "NBLINES", "NBROWS", "HEIGHT", "LASTZOOMWIDTH", "CNT", "LINEHEIGHT3",
                          "LINETOP0", "LINEHEADERWIDTH"})
        EXPECT_TRUE(ini->ValueExists("GR", k)) << k;
    for (const char* s : {"GRBTN-0SE", "GRBTN-2SE", "GREL0", "GREL5", "GRHEADER-3SE"})
        EXPECT_TRUE(ini->SectionExists(s)) << s;
    FinalLoadData(ini, false);
}

TEST_F(GridShow, TheWorkspaceFileCarriesItsGrid) {
    // Controls that save no settings record of their own: a module's
    // terminals (the faders of an operator, a module's "on" switch) and a
    // control that saves nothing at all (an LFO's restart trigger).
    TuModule* op = Main().AddEmptyRack()->Patches[0]->AddModule(38, 0, 0);
    TuModule* gen = Main().AddEmptyRack()->Patches[0]->AddModule(101, 0, 0);
    TuModule* lfo = Main().AddEmptyRack()->Patches[0]->AddModule(84, 0, 0);
    auto* a = static_cast<TuFader*>(FindControl(op, "A", gtkFader));
    auto* on = static_cast<TuSwitch*>(FindControl(gen, "on", gtkSwitch));
    auto* trigger = static_cast<TuSwitch*>(FindControl(lfo, "restart trigger", gtkSwitch));
    ASSERT_TRUE(a && on && trigger);
    ASSERT_TRUE(trigger->DontNeedSave);
    Grid->AddElement(0, 1, 1)->SetTargetObject(a);
    Grid->AddElement(0, 2, 1)->SetTargetObject(on);
    Grid->AddElement(2, 0, 1)->SetTargetObject(trigger);
    on->SetValueNoCallBack(0); // where a stopped grid holds the switches it plays
    const std::string file = Dir + "/show.wkp", again = Dir + "/again.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    // Taken after the save: the workspace is named after its file.
    std::vector<std::string> captions;
    for (TuGridElement* e : Grid->ElementsList)
        captions.push_back(e->GetCaption());
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    EXPECT_FALSE(Main().LastLoadPartial);
    ASSERT_EQ(Grid->ElementsList.size(), captions.size());
    for (size_t i = 0; i < captions.size(); ++i) {
        TuGridElement* e = Grid->ElementsList[i];
        EXPECT_FALSE(e->TargetIDNotFound) << captions[i];
        EXPECT_EQ(e->GetCaption(), captions[i]);
    }
    // The reopened elements reach the reopened controls and preset.
    EXPECT_EQ(Grid->ElementsList[2]->Target(), Main().Presets()->PresetAt(0));
    EXPECT_EQ(GridTargetKindOf(Grid->ElementsList[6]->Target()), gtkFader);
    EXPECT_EQ(GridTargetKindOf(Grid->ElementsList[7]->Target()), gtkSwitch);
    EXPECT_EQ(GridTargetKindOf(Grid->ElementsList[8]->Target()), gtkSwitch);
    ASSERT_TRUE(Main().SaveName(again, true, false));
    EXPECT_EQ(FileBytes(file), FileBytes(again));
    Main().ClearAll(true, false);
    EXPECT_TRUE(Grid->IsEmpty());
}

// A workspace opened with something on its grid has the grid's play on
// when the setup asks for it ("auto play grid at startup", on unless set
// off): the cursor waits for the main switch alone. An empty grid, or the
// setting off, leaves the play as it was.
TEST_F(GridShow, AnOpenedShowWaitsForTheMainSwitchAlone) {
    const std::string show = Dir + "/show.wkp", bare = Dir + "/bare.wkp";
    ASSERT_TRUE(Main().SaveName(show, true, false));
    Grid->Clear(true, true);
    ASSERT_TRUE(Main().SaveName(bare, true, false));
    const bool saved = ExpertPolicy.AutoPlayGridAtStartUp.IsOn();
    struct TCase {
        const std::string& File;
        bool Asked, PlayOn;
    };
    for (const TCase& c : {TCase{show, true, true}, TCase{show, false, false}, TCase{bare, true, false}}) {
        SCOPED_TRACE(c.File + (c.Asked ? " with auto play" : " without auto play"));
        ExpertPolicy.AutoPlayGridAtStartUp = c.Asked ? LongBoolTrue : 0;
        Grid->OnOffSwitch->SetValueNoCallBack(0);
        ASSERT_TRUE(Main().OpenName(c.File, false, false, true, -1));
        EXPECT_EQ(Grid->OnOffIsOn(), c.PlayOn);
        EXPECT_FALSE(Main().HasChanged) << "nothing to save for it";
    }
    ExpertPolicy.AutoPlayGridAtStartUp = LongBoolTrue;
    ASSERT_TRUE(Main().OpenName(show, false, false, true, -1));
    ExpertPolicy.AutoPlayGridAtStartUp = saved ? LongBoolTrue : 0;
    ASSERT_TRUE(Grid->OnOffIsOn());
    bool mainOn = false;
    Grid->MainIsOn = [&] { return mainOn; };
    Play(8);
    EXPECT_EQ(Grid->cursor.GlobalSamplePos, 0) << "still while the engine is off";
    mainOn = true;
    Play(8);
    EXPECT_EQ(Grid->cursor.CurrentSectionNum, 0);
    EXPECT_GT(Grid->cursor.GlobalSamplePos, 0) << "the show runs with the main switch";
}

TEST_F(GridShow, RackAndPatchTargetsComeBackWithTheirWorkspace) {
    TuRack* rack = Main().AddEmptyRack();
    rack->SetCaption("strings");
    TuPatch* patch = Main().AddEmptyRack()->Patches[0];
    patch->AddModule(38, 0, 0);
    Grid->AddElement(0, 1, 1)->SetTargetObject(rack);
    Grid->AddElement(0, 2, 1)->SetTargetObject(patch);
    const std::string file = Dir + "/racks.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    std::vector<TGridTargetKind> kinds;
    for (const TuGridElement* e : Grid->ElementsList)
        if (!e->TargetIDNotFound) kinds.push_back(GridTargetKindOf(e->Target()));
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), gtkRack), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), gtkPatch), 1);
}

TEST_F(GridShow, ADamagedGridFileLoadsWhatItCanAndSaysSo) {
    const std::string a = Dir + "/a.grid";
    ASSERT_TRUE(Grid->SaveName(a));
    std::string text = FileBytes(a);
    // The fourth element's record is cut away; the count still says six.
    const size_t at = text.find("[GREL3]");
    ASSERT_NE(at, std::string::npos);
    text.erase(at);
    uFileWriteAllText(a, text);
    testing::TracedLines().clear();
    ASSERT_TRUE(Grid->OpenNameAll(a));
    EXPECT_TRUE(Grid->LastLoadPartial);
    EXPECT_TRUE(Traced("Grid file loaded in part"));
    EXPECT_EQ(Grid->ElementsList.size(), 3u);
    EXPECT_EQ(FileBytes(a), text) << "the damaged file stays as it is";
    // A record whose target is gone keeps a hidden placeholder until found.
    const std::string b = Dir + "/b.grid";
    ASSERT_TRUE(Grid->SaveName(b));
    std::string t2 = FileBytes(b);
    const std::string uid = "TARGETUID=" + std::to_string(Main().Presets()->PresetAt(0)->UID());
    ASSERT_NE(t2.find(uid), std::string::npos);
    t2.replace(t2.find(uid), uid.size(), "TARGETUID=123456789");
    uFileWriteAllText(b, t2);
    ASSERT_TRUE(Grid->OpenNameAll(b));
    EXPECT_FALSE(Grid->LastLoadPartial);
    ASSERT_EQ(Grid->ElementsList.size(), 3u);
    EXPECT_TRUE(Grid->ElementsList[2]->TargetIDNotFound);
    EXPECT_FALSE(Grid->OpenNameAll(Dir + "/missing.grid"));
}

TEST_F(GridTest, UnknownModuleTypesMakeNoElementTarget) {
    TuGridElement* e = Grid->AddElement(0, 0, 1);
    EXPECT_FALSE(e->SetModule(987654));
    EXPECT_EQ(e->Target(), nullptr);
}

} // namespace
} // namespace tarvo::test
