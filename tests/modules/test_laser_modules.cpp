// The laser player and the laser output: the player's frame clock, stepping,
// dimming and file list over real ILDA files, its video frames, and the
// output joining the three arrays into the points a laser device receives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/devices/TuSetup_Panel.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/laser/pgLaser.h"
#include "modules/laser/pgLaserOutput.h"
#include "modules/laser/pgLaserPlayer.h"
#include "modules/laser/uILDAWriter.h"
#include "modules/laser/uLaserPoints.h"
#include "modules/laser/uPlayerILDAPanel.h"
#include "platform/ui/uUiCanvas.h"
#include "tests/engine/fake_device.h"
#include "tests/modules/VideoTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/support/keep_globals.h"

namespace tarvo::testing {
namespace {

// A patch that neither fades nor stops, unless told.
struct TLaserPatch : TTestPatch {
    // A constant 1 for every fade mode keeps the grid fade from altering the colours and outlets
    // under test.
    float GetGridFadeCoeff(TGetGridFadeMode) override { return 1; }
    float GetAboutToStopCoeff() override { return AboutToStop; }
    // A test lowers this below 1 to play a patch that is about to stop.
    float AboutToStop = 1;
};

class LaserModulesTest : public VideoTest {
  protected:
    // The base is set up first. The patch has to exist before MakeLaser, which hands it to each
    // module.
    void SetUp() override {
        VideoTest::SetUp();
        // The setup panel a test makes sets the setup's factory values.
        KeepTheSetup(Kept);
        Laser = std::make_unique<TLaserPatch>();
        // One block is 512 / 48000 s, about 10.7 ms; the step counts in the clock test are worked
        // out from this.
        SetEngineFormat(48000.0, 512);
        // The process id keeps test processes that run at the same time out of each other's files.
        Dir = std::string(::testing::TempDir()) + "laser-" + std::to_string(::getpid()) + "/";
        std::filesystem::create_directories(Dir);
    }
    // The order matters. Modules go before the patch they were created with, and before the setup,
    // because the laser output still sends a frame to its device while being deleted. The kept
    // globals are restored once the setup panel is gone.
    void TearDown() override {
        for (TuModule* m : Made) {
            // Video jobs are stopped while the module is still whole, before its destructor
            // starts.
            if (auto* v = dynamic_cast<TuVideoJobModule*>(m)) v->StopVideoJobs();
            delete m;
        }
        Made.clear();
        Laser.reset();
        VideoTest::TearDown();
        Setup.reset();
        Kept.Restore();
        std::filesystem::remove_all(Dir);
    }
    // Made owns each module and TearDown deletes it, so tests must not, unless they take it out of
    // Made first. An unknown number or a type other than M gives nullptr.
    template <class M> M* MakeLaser(int32_t ANum) {
        for (const TModuleKind& k : LaserModuleKinds())
            if (k.Num == ANum) {
                TuModule* m = k.Create(Laser.get(), 0, 0, -1, -1);
                Made.push_back(m);
                return dynamic_cast<M*>(m);
            }
        return nullptr;
    }
    // A file of ACount frames, frame k of k + 1 points at x = k, all lit white.
    std::string WriteShow(const std::string& AName, int32_t ACount) {
        std::vector<TILDASection> s;
        for (int32_t k = 0; k < ACount; ++k) {
            TILDASection f;
            f.Format = 5;
            f.TotalFrames = uint16_t(ACount);
            f.Number = uint16_t(k);
            // The growing point count is what lets the tests tell frames apart: n points on the
            // outlet mean that frame n - 1 is shown.
            for (int32_t j = 0; j <= k; ++j)
                f.Records.push_back({int16_t(k * 1000 - 32768), int16_t(j * 1000), 0, 0, 0, 255, 255, 255});
            s.push_back(f);
        }
        const std::vector<uint8_t> b = WriteILDA(s);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(Dir + AName, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        return Dir + AName;
    }
    // Must run before the output module sends anything. The setup owns the device; the returned
    // pointer stays good until TearDown resets the setup.
    TFakeDevice* InstallLaser() {
        Setup = std::make_unique<TuSetup_Panel>();
        auto d = std::make_unique<TFakeDevice>(DeviceKindLaser, "DeviceLaser");
        // Taken before the move below, which leaves d empty.
        TFakeDevice* p = d.get();
        Setup->DeviceLibraries.push_back(std::move(d));
        Setup->LaserDevice = p;
        return p;
    }
    // The outlet is a flat array of x, y, z, so three values make a point.
    static int32_t Points(TpgLaser_Player_ILDA* P) { return P->XYZOut->EVT->Flen / 3; }
    static float FirstX(TpgLaser_Player_ILDA* P) { return P->XYZOut->EVT->GetArrayValue(0); }
    static void Drain() { ControlTest::Drain(qtMain, 4); }
    static bool WaitFor(const std::function<bool()>& AOk) {
        // Polls for up to 6000 x 10 ms, one minute. The condition is asked once more at the end,
        // so success during the last sleep still counts.
        for (int i = 0; i < 6000 && !AOk(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return AOk();
    }
    // A press of a button inlet, in this thread.
    static void Press(TuButton* B) {
        // The first call runs the button's action, the second lets go silently, so one press acts
        // once and the next press is a change again.
        B->SetValue(1, false);
        B->SetValueNoCallBack(0);
    }
    std::unique_ptr<TLaserPatch> Laser;
    std::unique_ptr<TuSetup_Panel> Setup;
    TKeptGlobals Kept;
    std::string Dir;
};

TEST_F(LaserModulesTest, PlayerStepsOnTheEngineClockAndLoops) {
    auto* p = MakeLaser<TpgLaser_Player_ILDA>(623);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->LoadILDAFile(WriteShow("ten.ild", 10)));
    EXPECT_EQ(p->numOfFrames->EVT->GetValue(), 10);
    EXPECT_EQ(p->ShortFileName->EVT->GetText(), "ten.ild");
    EXPECT_EQ(Points(p), 0); // nothing is shown until the next step
    // Speed 10 at 512 samples and 48 kHz: a frame every block.
    p->SpeedFader->SetValueNoCallBack(10);
    // Speed 10 turns the 40 ms of a frame into 4 ms, less than a block, so cptMax is 0 and every
    // block steps. Twelve blocks over ten frames show 1 to 10 points, then 1 and 2 again.
    for (int32_t k = 0; k < 12; ++k) {
        p->Process();
        EXPECT_EQ(p->cptMax, 0);
        EXPECT_EQ(Points(p), k % 10 + 1) << k;
    }
    // Speed 1 at 256 samples: 40 ms is 7.5 blocks, a step every 9.
    SetEngineFormat(48000.0, 256);
    p->SpeedFader->SetValueNoCallBack(1);
    p->CurrentFrameNum = 0;
    int32_t steps = 0;
    for (int32_t k = 0; k < 90; ++k) {
        // Comparing frame numbers catches every step, even the wrap from 9 to 0, because the show
        // has more than one frame.
        const int32_t before = p->CurrentFrameNum;
        p->Process();
        steps += p->CurrentFrameNum != before;
    }
    // 7.5 blocks become 8, and the counter runs from 0 to 8, which makes nine blocks a step and
    // ten steps in 90 blocks.
    EXPECT_EQ(p->cptMax, 8);
    EXPECT_EQ(steps, 10);
    // Loop off: the clock runs, nothing new is shown; module off: outlets empty.
    p->PlayLoopSwitch->SetValueNoCallBack(0);
    const int32_t shown = Points(p);
    for (int32_t k = 0; k < 20; ++k)
        p->Process();
    EXPECT_EQ(Points(p), shown);
    // The patch about to stop: the outlets empty right after each step.
    p->PlayLoopSwitch->SetValueNoCallBack(1);
    // Any value below 1 means stopping. Nine blocks are one full turn of the clock, so a step
    // falls among them wherever the counter stood.
    Laser->AboutToStop = 0.5f;
    for (int32_t k = 0; k < 9; ++k)
        p->Process();
    EXPECT_EQ(p->XYZOut->EVT->Flen, 0);
    // Back to 1, so that the module's own switch is what acts in the next block.
    Laser->AboutToStop = 1;
    p->OnOff->SetValueNoCallBack(0);
    p->Process();
    EXPECT_EQ(p->XYZOut->EVT->Flen, 0);
    EXPECT_EQ(p->Status->EVT->Flen, 0);
}

TEST_F(LaserModulesTest, PosNextFrameAndDimmer) {
    auto* p = MakeLaser<TpgLaser_Player_ILDA>(623);
    ASSERT_TRUE(p->LoadILDAFile(WriteShow("ten.ild", 10)));
    // Position 1 is held to the last frame, index 9, which has 10 points.
    p->CursorPos->SetValue(1, false); // shown at once, in this thread
    EXPECT_EQ(Points(p), 10);
    // The cursor is written back from the frame reached: 9 / 10 = 0.9, not the 1 that was set.
    EXPECT_FLOAT_EQ(p->CursorPos->EVT->GetValue(), 0.9f);
    Press(p->NextFrameButton); // wraps to frame 0
    EXPECT_EQ(p->CurrentFrameNum, 0);
    EXPECT_EQ(Points(p), 1);
    // Frame 1 is the smallest frame with a point after the first, which the dimmer checks below
    // need.
    Press(p->NextFrameButton);
    ASSERT_EQ(Points(p), 2);
    EXPECT_EQ(p->Status->EVT->GetArrayValue(1), 1.0f);
    // Dimmer 0 blacks out every lit point after the first, which carries the
    // frame's blanking colour; they stay lit (black).
    p->DimmerFader->SetValue(0, false);
    // The first point stays full white at dimmer 0 as well as at 0.5, so a check of dimming has to
    // look at index 1 or later.
    EXPECT_EQ(p->ColorOut->EVT->GetColorArrayValue(0), 0xFFFFFFFFu);
    EXPECT_EQ(p->ColorOut->EVT->GetColorArrayValue(1), 0xFF000000u);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(p->Status->EVT->GetArrayValue(i), 1.0f) << i;
    p->DimmerFader->SetValue(0.5f, false);
    EXPECT_EQ(p->ColorOut->EVT->GetColorArrayValue(0), 0xFFFFFFFFu);
    EXPECT_EQ(p->ColorOut->EVT->GetColorArrayValue(1), 0xFF808080u); // 255 * 128 / 255
    // The frames as read are untouched by dimming.
    EXPECT_EQ(p->Frames[1].frame[0].Color, 0xFFFFFFFFu);
}

// A failed load must leave the old show playable: frame count and displayed name stay those of
// three.ild.
TEST_F(LaserModulesTest, ABadFileKeepsTheShowAndAnEmptyFrameEmptiesOnlyXYZ) {
    auto* p = MakeLaser<TpgLaser_Player_ILDA>(623);
    ASSERT_TRUE(p->LoadILDAFile(WriteShow("three.ild", 3)));
    p->CursorPos->SetValue(1, false);
    ASSERT_EQ(Points(p), 3);
    std::ofstream(Dir + "bad.ild") << "not a laser show at all, but long enough to hold a header";
    EXPECT_FALSE(p->LoadILDAFile(Dir + "bad.ild"));
    EXPECT_TRUE(Traced("signature"));
    EXPECT_EQ(p->TotalFrameCount, 3);
    EXPECT_EQ(p->ShortFileName->EVT->GetText(), "three.ild");
    // A show whose second frame has no points.
    std::vector<TILDASection> s(2);
    s[0].Format = s[1].Format = 1;
    s[0].TotalFrames = s[1].TotalFrames = 2;
    s[0].Records.push_back({0, 0, 0, 0, 5});
    const std::vector<uint8_t> b = WriteILDA(s);
    std::ofstream(Dir + "gap.ild", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    ASSERT_TRUE(p->LoadILDAFile(Dir + "gap.ild"));
    p->CursorPos->SetValue(0, false);
    ASSERT_EQ(Points(p), 1);
    Press(p->NextFrameButton);
    // Status and colours keep the single entry of the frame before, so a reader of the three
    // outlets has to take the number of points from XYZ.
    EXPECT_EQ(p->XYZOut->EVT->Flen, 0);
    EXPECT_EQ(p->Status->EVT->Flen, 1);
    EXPECT_EQ(p->ColorOut->EVT->Flen, 1);
}

TEST_F(LaserModulesTest, FileListLoadsWhatIsChosen) {
    auto* p = MakeLaser<TpgLaser_Player_ILDA>(623);
    // Different frame counts, 2 and 5, let TotalFrameCount tell which file is loaded.
    const std::string a = WriteShow("a.ild", 2), b = WriteShow("b.ild", 5);
    // Next on an empty list loads nothing and leaves the selection at -1.
    Press(p->NextFileButton);
    // The load is carried out by queued main-thread work, so results are read after a drain, here
    // and after each step below.
    Drain();
    EXPECT_EQ(p->FilesListComboBox->getItemIndex(), -1);
    EXPECT_EQ(p->TotalFrameCount, 0);
    // One name without a comma is one file.
    p->FileListCommaText->EVT->SetText(a);
    // The text was put straight into the inlet's event, so the module is told of it by hand.
    p->CallBack(p, 0, 194515456, 0);
    Drain();
    EXPECT_EQ(p->FilesList->Count(), 1);
    EXPECT_EQ(p->TotalFrameCount, 2);
    // The blanks around the name are trimmed: LongFileName shows plain b below. The added file is
    // also selected and loaded.
    p->AddFileName->EVT->SetText(" " + b + " ");
    p->CallBack(p, 0, 2628, 0);
    Drain();
    EXPECT_EQ(p->FilesList->Count(), 2);
    EXPECT_EQ(p->numOfFiles->EVT->GetValue(), 2);
    EXPECT_EQ(p->TotalFrameCount, 5);
    EXPECT_EQ(p->LongFileName->EVT->GetText(), b);
    // From index 1 of two files Next wraps round to 0; the tool bar's Previous then wraps from 0
    // back to 1.
    Press(p->NextFileButton);
    Drain();
    EXPECT_EQ(p->FilesListComboBox->getItemIndex(), 0);
    EXPECT_EQ(p->TotalFrameCount, 2);
    // The panel's tool bar steps through the list too.
    ASSERT_TRUE(p->GetPanCtrl());
    p->GetPanCtrl()->CallBack(p->GetPanCtrl(), 0, idToolBarPrevious, 0);
    Drain();
    EXPECT_EQ(p->FilesListComboBox->getItemIndex(), 1);
    EXPECT_EQ(p->TotalFrameCount, 5);
    Press(p->ClearSamplesListButton);
    Drain();
    EXPECT_EQ(p->FilesList->Count(), 0);
    EXPECT_EQ(p->numOfFiles->EVT->GetValue(), 0);
}

TEST_F(LaserModulesTest, TheListAndItsChoiceAreSavedAndTheLoadedPlayerPlaysIt) {
    auto* first = MakeLaser<TpgLaser_Player_ILDA>(623);
    const std::string a = WriteShow("a.ild", 2), b = WriteShow("b.ild", 7);
    first->LoadFileList(a + "," + b);
    Drain();
    // Picks the first file explicitly, so the saved choice is known and its 2 frames differ from
    // the 7 of the other file.
    first->FilesListComboBox->SetValue(0, false);
    Drain();
    ASSERT_EQ(first->TotalFrameCount, 2);
    TuMemIniFile ini("");
    first->SaveData(ini, "M1");
    auto* second = MakeLaser<TpgLaser_Player_ILDA>(623);
    second->LoadData(ini, "M1");
    // LoadData leaves the show to queued work, so the second player has its frames after this
    // drain.
    Drain();
    EXPECT_EQ(second->FilesList->Count(), 2);
    EXPECT_EQ(second->numOfFiles->EVT->GetValue(), 2);
    EXPECT_EQ(second->FileListCommaText->EVT->GetText(), JoinCommaText({a, b}, true));
    EXPECT_EQ(second->FilesListComboBox->getItemIndex(), 0);
    EXPECT_EQ(second->TotalFrameCount, 2);
    EXPECT_EQ(second->LongFileName->EVT->GetText(), a);
}

TEST_F(LaserModulesTest, VideoOutDrawsTheShownFrame) {
    auto* p = MakeLaser<TpgLaser_Player_ILDA>(623);
    ASSERT_TRUE(p->LoadILDAFile(WriteShow("two.ild", 2)));
    // Switched on before the cursor moves, so that showing frame 1 also asks for a picture.
    p->VideoOutOn->SetValueNoCallBack(1);
    p->CursorPos->SetValue(1, false); // frame 1: two points on a vertical line at x = 1000 - 32768
    // The picture is drawn on another thread; the outlet is read once the counter says a frame is
    // done.
    ASSERT_TRUE(WaitFor([&] { return p->VideoFramesDrawn.load() >= 1; }));
    TuFrame* f = nullptr;
    const TEVT& e = *p->VideoOut->EVT;
    ASSERT_GE(e.Flen, 3);
    // The outlet carries a pointer to a frame, not pixels; the pool turns it back into the frame.
    Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(e, 0), f);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->Width(), 512);
    // 1000 / 65536 x 512 = 7.8, so the line stands in column 8.
    const int32_t x = int32_t(std::nearbyint(1000.0 / 65536 * 512));
    // y grows upward while rows grow downward, hence the 1 - ...: y = 0 is row 256, and the second
    // point, 1000 higher, is 8 rows above at 248.
    const int32_t y0 = int32_t(std::nearbyint((1 - 32768.0 / 65536) * 512)), y1 = y0 - 8;
    auto pixel = [&](int32_t px, int32_t py) { return f->GetData()[py * 512 + px]; };
    EXPECT_TRUE(SamePixel(pixel(x, (y0 + y1) / 2), Px(255, 255, 255))) << Show(pixel(x, (y0 + y1) / 2));
    // Five columns to the right is already background, so the line is thin and the picture was
    // cleared to black.
    EXPECT_TRUE(SamePixel(pixel(x + 5, y0), Px(0, 0, 0)));
}

TEST_F(LaserModulesTest, ThePanelPreviewsTheFrameAsReadBelowItsCaption) {
    uitest::EnsureApp();
    auto* p = MakeLaser<TpgLaser_Player_ILDA>(623);
    ASSERT_TRUE(p->LoadILDAFile(WriteShow("two.ild", 2)));
    p->DimmerFader->SetValueNoCallBack(0); // the preview is not dimmed
    p->CursorPos->SetValue(1, false);
    auto* panel = dynamic_cast<TuPlayerILDAPanel*>(p->GetPanCtrl());
    ASSERT_TRUE(panel);
    TuPlayerILDAPanelVisual v(*panel);
    const int32_t w = int32_t(panel->FWidth), h = int32_t(panel->GetHeight());
    TUiBitmap bmp(w, h);
    // White beforehand, so that a dark background can come from nothing but the panel's own
    // drawing.
    bmp.Clear(claWhite);
    TCanvas& c = bmp.Canvas();
    ASSERT_TRUE(c.BeginScene());
    v.DrawBasics(c);
    c.EndScene();
    // Frame 1 is a white line at x = 1000 / 65536 of the field, from y = 0.5 upward.
    const float b = panel->GetBorderWidth(), top = panel->GetRealCaptionHeight();
    // The field lies inside the borders and starts under the caption, so fractions of the frame
    // are scaled to this area and not to the whole panel.
    const float fw = w - 2 * b, fh = h - b - top;
    // The line reaches from 0.5 up to 0.5 - 1000 / 65536 = 0.485 of the height, so 0.49 falls on
    // it.
    const int x = int(b + fw * 1000 / 65536.0f), y = int(top + fh * 0.49f);
    EXPECT_GT(uitest::At(bmp, x, y).R, 128) << x << "," << y;
    // A point far from the line. Both colour checks use limits instead of exact values, which
    // leaves room for smoothed edges.
    const uitest::Rgba black = uitest::At(bmp, int(b + fw * 0.75f), int(top + fh * 0.75f));
    EXPECT_LT(black.R + black.G + black.B, 60);
}

TEST_F(LaserModulesTest, FilesAndListsDroppedOnThePanelGoToTheList) {
    uitest::EnsureApp();
    auto* p = MakeLaser<TpgLaser_Player_ILDA>(623);
    auto* panel = dynamic_cast<TuPlayerILDAPanel*>(p->GetPanCtrl());
    ASSERT_TRUE(panel);
    TuPlayerILDAPanelVisual v(*panel);
    const std::string a = WriteShow("a.ild", 2), b = WriteShow("b.ild", 3), c = WriteShow("c.ild", 4);
    TDragObject drop;
    // The file is never written: its name is enough for the refusal.
    drop.Files = {Dir + "notes.txt"};
    EXPECT_FALSE(v.doAcceptDragOver(nullptr, drop, {}));
    drop.Files = {a};
    EXPECT_TRUE(v.doAcceptDragOver(nullptr, drop, {}));
    v.doOnDragDrop(nullptr, drop, {});
    Drain();
    EXPECT_EQ(p->FilesList->Count(), 1);
    EXPECT_EQ(p->TotalFrameCount, 2);
    // A saved list joins the list, and its last file plays.
    TuListBox* saved = TuListBox::CreateListBox(p, "saved", 0, 0, 100, 100, "");
    saved->addItem(b, false);
    saved->addItem(c, false);
    // Writes b and c to a list file, which the panel accepts by drag and drop just like a show.
    ASSERT_TRUE(saved->SaveList(Dir + "two.list"));
    drop.Files = {Dir + "two.list"};
    EXPECT_TRUE(v.doAcceptDragOver(nullptr, drop, {}));
    v.doOnDragDrop(nullptr, drop, {});
    Drain();
    // The list is added to, not replaced: a from the first drop, then b and c, with c at index 2
    // and its 4 frames loaded.
    EXPECT_EQ(p->FilesList->Count(), 3);
    EXPECT_EQ(p->FilesListComboBox->getItemIndex(), 2);
    EXPECT_EQ(p->TotalFrameCount, 4);
}

// A point is lit when its status is at least 1, and a shorter status or colour array is reused by
// index. Unlit points are still sent, with colour 0, so the device gets as many points as XYZ
// holds.
TEST_F(LaserModulesTest, OutputJoinsTheArraysIntoDevicePoints) {
    TFakeDevice* laser = InstallLaser();
    auto* o = MakeLaser<TpgDevice_Output_Laser>(824);
    ASSERT_TRUE(o);
    struct TCase {
        std::vector<float> xyz, status;
        std::vector<TAlphaColor> colors;
        // Mirrors x within 0 to 1: 0.25 is sent as 0.75. y is left alone.
        bool invX;
        std::vector<TuILDAFrameLine> want;
    };
    const TAlphaColor red = 0xFFFF0000u, blue = 0xFF0000FFu;
    const std::vector<TCase> cases = {
        // 7 values: 2 points; z never reaches the device; one status lights all.
        {{0.25f, 0.5f, 0.9f, 0.75f, 1, 0.3f, 0.1f},
         {1},
         {red, blue},
         false,
         {{0.25f, 0.5f, 0, red}, {0.75f, 1, 0, blue}}},
        {{0.25f, 0.5f, 0}, {1}, {red}, true, {{0.75f, 0.5f, 0, red}}},
        // 0.999 is not lit; colours wrap by index.
        {{0, 0, 0, 1, 1, 0}, {0.999f, 1}, {red}, false, {{0, 0, 0, 0}, {1, 1, 0, red}}},
        {{0, 0, 0}, {}, {red}, false, {{0, 0, 0, 0}}},
        {{0, 0, 0}, {1}, {}, false, {{0, 0, 0, 0}}},
        {{}, {1}, {red}, false, {}},
    };
    for (const TCase& c : cases) {
        TEVT xyz(nullptr, 1), status(nullptr, 1), colors(nullptr, 1);
        // Lengths are set from the row, so empty and incomplete arrays reach the module as they
        // are; 7 values end up as 2 points.
        xyz.setLen(int32_t(c.xyz.size()));
        for (size_t i = 0; i < c.xyz.size(); ++i)
            xyz.SetArrayValue(int32_t(i), c.xyz[i]);
        status.setLen(int32_t(c.status.size()));
        for (size_t i = 0; i < c.status.size(); ++i)
            status.SetArrayValue(int32_t(i), c.status[i]);
        colors.setLen(int32_t(c.colors.size()));
        for (size_t i = 0; i < c.colors.size(); ++i)
            colors.SetColorArrayValue(int32_t(i), c.colors[i]);
        xyz.copyto(*o->XYZpoints->EVT);
        status.copyto(*o->Status->EVT);
        colors.copyto(*o->Colors->EVT);
        o->inverseX->SetValueNoCallBack(c.invX ? 1 : 0);
        o->DeviceID->SetValueNoCallBack(9); // limited to 7
        // Runs the output's job at once, so the device can be read right after it without waiting.
        RunJob(o);
        ASSERT_NE(laser->LaserFrameCount(), 0u);
        const TFakeDevice::TLaserSent sent = laser->LastLaserFrame();
        EXPECT_EQ(sent.id, 7);
        // An ASSERT, since the loop below indexes the sent points by the expected count.
        ASSERT_EQ(sent.points.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_FLOAT_EQ(sent.points[i].X, c.want[i].X);
            EXPECT_FLOAT_EQ(sent.points[i].Y, c.want[i].Y);
            // Checked against 0 and not against the row: the 0.9 given as z in the first row must
            // not arrive.
            EXPECT_EQ(sent.points[i].Z, 0.0f);
            EXPECT_EQ(sent.points[i].Color, c.want[i].Color);
        }
    }
    // Going off blanks the laser, and so does going away.
    const size_t before = laser->LaserFrameCount();
    // Switching off sends one frame without points, which darkens the laser instead of leaving the
    // last picture standing.
    o->OnOff->SetValue(0, false);
    Drain();
    ASSERT_EQ(laser->LaserFrameCount(), before + 1);
    EXPECT_TRUE(laser->LastLaserFrame().points.empty());
    // Taken out of Made before the delete below; otherwise TearDown would delete it a second time.
    Made.erase(std::find(Made.begin(), Made.end(), o));
    o->StopVideoJobs();
    delete o;
    // The deletion sends the second blank frame. The device can still be asked, as the setup owns
    // it.
    EXPECT_EQ(laser->LaserFrameCount(), before + 2);
}

TEST_F(LaserModulesTest, AWireChangeSendsTheFrameThroughTheWorker) {
    TFakeDevice* laser = InstallLaser();
    auto* o = MakeLaser<TpgDevice_Output_Laser>(824);
    TEVT xyz(nullptr, 3);
    xyz.SetArrayValue(0, 0.5f);
    xyz.SetArrayValue(2, 0);
    xyz.copyto(*o->XYZpoints->EVT);
    // Unlike RunJob, this path hands the work to the worker thread, so the frame arrives some time
    // after the call returns and has to be waited for.
    o->CallBack(o, 0, VideoInletId, 0); // as the inlet's direct callback does
    ASSERT_TRUE(WaitFor([&] { return laser->LaserFrameCount() != 0; }));
    // Three values make one point.
    EXPECT_EQ(laser->LastLaserFrame().points.size(), 1u);
}

} // namespace
} // namespace tarvo::testing
