// The pixel mapper's editor in an offscreen window: shown and hidden from the
// module, nodes drawn by universe and state, Shift selection (clicks and a
// rubber band), Ctrl toggling, the hover hint, wheel zoom and panning, the
// next free address, the clicked node's settings, and the PNG export checked
// by pixels.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "modules/light/pgLight.h"
#include "modules/light/pgLightPixelMapper.h"
#include "modules/light/uPixelMapperPanel.h"
#include "platform/ui/uUiDialogs.h"
#include "primitives/TuFrame.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo {
namespace {

// The mapper as registered, which also keeps the editor's selection after
// each step of a test it ran: on a loaded machine two steps can wait in the
// main queue together, and a look between two drains sees only the last.
class TStepRecordingMapper : public TpgVideo_Pixel_Mapper {
  public:
    using TpgVideo_Pixel_Mapper::TpgVideo_Pixel_Mapper;
    static constexpr intptr_t TestStep = 1047052;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TpgVideo_Pixel_Mapper::CallBack(Sender, Msg, WParam, LParam);
        if (Msg == MsgControl && WParam == TestStep && LParam > 0 && Editor()) Steps.push_back(Editor()->SelectedNode);
    }
    std::vector<PTPixelNode> Steps;
};

class PixelMapperEditor : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        // A palette of distinct opaque colours (none white), put back afterwards.
        for (int32_t i = 0; i < ColorSetCount; ++i) {
            SavedPalette[size_t(i)] = PaletteColors[size_t(i)].load();
            PaletteColors[size_t(i)] = 0xFF000000u | ((uint32_t(i) + 1) * 0x251A33u & 0xFFFFFFu) | 0x000101u;
        }
        Window->Form().SetClientSize(600, 600);
        Host->SetBounds({0, 0, 600, 600});
        bool registered = false;
        for (const TModuleKind& k : LightModuleKinds())
            registered |= k.Num == 605 && k.ClassName == "TpgVideo_Pixel_Mapper";
        ASSERT_TRUE(registered);
        Mod = NewModule<TStepRecordingMapper>(Patch, 0, 0, -1, -1, false);
        ASSERT_NE(Mod, nullptr);
        Ed = Mod->Editor();
        ASSERT_NE(Ed, nullptr);
        Ed->SetParent(Host);
        Ed->SetLeftTop(0, 0);
        Ed->SetWidth(500);
        Ed->SetHeight(500);
        Mod->SetNodesSize(10, 10);
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        delete Mod;
        for (int32_t i = 0; i < ColorSetCount; ++i)
            PaletteColors[size_t(i)] = SavedPalette[size_t(i)];
        PanelTest::TearDown();
    }
    void Enable(int32_t x, int32_t y, int32_t u, int32_t ch, int32_t idx = 0) {
        TPixelNode& n = *Mod->Node(x, y);
        n.enabled = -1, n.universe = u, n.channel = ch, n.index = idx;
    }
    // The centre of node (x, y) as last drawn, in window pixels.
    TPointF Centre(int32_t x, int32_t y) {
        const TPixelNode& n = *Mod->Node(x, y);
        return {(n.R[0] + n.R[2]) / 2, (n.R[1] + n.R[3]) / 2};
    }
    void Move(const TPointF& P, TShiftState S = 0) {
        UiSynth::MouseMove(F(), P, S);
        Serve();
    }
    void ClickAt(const TPointF& P, TShiftState S = 0, TMouseButton B = TMouseButton::mbLeft) {
        Move(P, S);
        UiSynth::MouseDown(F(), B, P, S);
        UiSynth::MouseUp(F(), B, P, S);
        Serve();
    }
    int Selected() {
        int n = 0;
        Mod->ForEachNode([&](TPixelNode& p) { n += p.selected > 0; });
        return n;
    }
    static uint32_t Rgb(TAlphaColor C) { return C & 0xFFFFFF; }

    TStepRecordingMapper* Mod = nullptr;
    TuVideo_Pixel_Mapper_Panel* Ed = nullptr;
    std::array<TAlphaColor, ColorSetCount> SavedPalette{};
};

TEST_F(PixelMapperEditor, TheModuleShowsAndHidesItAndAResizeForgetsItsNodes) {
    EXPECT_FALSE(Ed->GetVisible());
    Mod->CallBack(Mod, 0, 9966250, 0);
    EXPECT_TRUE(Ed->GetVisible());
    Mod->doDblClick();
    EXPECT_FALSE(Ed->GetVisible());
    Mod->CallBack(Mod, 0, 9966251, 0);
    EXPECT_TRUE(Ed->GetVisible());
    Mod->CallBack(Mod, 0, 9966252, 0);
    EXPECT_FALSE(Ed->GetVisible());
    Ed->SelectedNode = Ed->OveredNode = Mod->Node(1, 1);
    Mod->SetNodesSize(4, 4);
    EXPECT_EQ(Ed->SelectedNode, nullptr);
    EXPECT_EQ(Ed->OveredNode, nullptr);
}

TEST_F(PixelMapperEditor, NodesAreDrawnSelectedWithShiftToggledWithCtrlAndHinted) {
    Enable(0, 0, 2, 7, 2);
    Enable(1, 0, 3, 1);
    Ed->SetVisible(true);
    auto shot = Shot();
    // Enabled nodes in their universe's colour, disabled ones in the OFF colour.
    auto at = [&](const TPointF& P) { return Rgb(shot->Pixel(int(P.X), int(P.Y))); };
    EXPECT_EQ(at(Centre(0, 0)), Rgb(GetCycledColor(2)));
    EXPECT_EQ(at(Centre(1, 0)), Rgb(GetCycledColor(3)));
    EXPECT_EQ(at(Centre(5, 5)), Rgb(Ed->PixOFFColor));
    // The hover hint of an enabled node; none over a disabled one.
    Move(Centre(0, 0));
    EXPECT_EQ(Ed->OveredNode, Mod->Node(0, 0));
    EXPECT_EQ(Ed->MouseOverHint, "universe=2\n\rchannel=7\n\rindex=2\n\rtype=RGB 3 bytes");
    Move(Centre(5, 5));
    EXPECT_EQ(Ed->MouseOverHint, "");
    // Shift-clicks on three nodes, then a Shift rubber band over two more.
    for (auto [x, y] : {std::pair{2, 2}, {4, 2}, {6, 2}})
        ClickAt(Centre(x, y), ssShift);
    EXPECT_EQ(Selected(), 3);
    const TPointF a = Centre(2, 6), b = Centre(3, 6);
    Drag({a.X - 8, a.Y - 8}, {{b.X + 4, b.Y + 4}}, ssShift);
    EXPECT_EQ(Selected(), 5);
    EXPECT_GT(Mod->Node(2, 6)->selected, 0);
    EXPECT_GT(Mod->Node(3, 6)->selected, 0);
    // Selected nodes: very light when enabled, red when not.
    Ed->uFullPaint();
    shot = Shot();
    EXPECT_EQ(at(Centre(2, 2)), Rgb(Palette(clRed)));
    // Ctrl on a selected node inverts every selected node.
    ClickAt(Centre(2, 2), ssCtrl);
    int enabled = 0;
    Mod->ForEachNode([&](TPixelNode& n) { enabled += n.selected > 0 && n.enabled; });
    EXPECT_EQ(enabled, 5);
    // A right click clears the selection; Ctrl on an unselected node toggles it alone.
    ClickAt(Centre(8, 8), 0, TMouseButton::mbRight);
    EXPECT_EQ(Selected(), 0);
    ClickAt(Centre(8, 8), ssCtrl);
    EXPECT_TRUE(Mod->Node(8, 8)->enabled);
    ClickAt(Centre(8, 8), ssCtrl);
    EXPECT_FALSE(Mod->Node(8, 8)->enabled);
    // A band of 2 pixels or less selects nothing.
    Ed->SelectionCpt = 99;
    Ed->SelectFrom(0, 0, 2, 400);
    EXPECT_EQ(Selected(), 0);
}

TEST_F(PixelMapperEditor, TheClickedNodesAddressIsEditedInTheSettings) {
    Enable(3, 3, 1, 4);
    Ed->SetVisible(true);
    Shot();
    ClickAt(Centre(3, 3));
    ASSERT_EQ(Ed->SelectedNode, Mod->Node(3, 3));
    Mod->CreateSettings();
    EXPECT_GE(Ed->GetSettingsTabNum("tab_properties"), 0);
    for (const char* line : {"enabled", "universe", "channel", "index", "type"})
        EXPECT_TRUE(Ed->SettingNameVisible(line) || Mod->SettingNameVisible(line)) << line;
    // A channel whose pixel would pass channel 512 is taken, with a warning.
    Ed->CreateSettings();
    const int32_t ch = Ed->GetSettingIndex("channel");
    ASSERT_GE(ch, 0);
    TEVT v(Ed, 1);
    v.setLen(1);
    v.Pvalue[0] = 511;
    Ed->doCallBackSetSettingValue(ch, reinterpret_cast<intptr_t>(&v), true, Ed);
    EXPECT_EQ(Mod->Node(3, 3)->channel, 511);
    EXPECT_TRUE(Traced("passes channel 512"));
    // A click on empty space keeps the last hovered node as the one selected.
    ClickAt({490, 490});
    EXPECT_EQ(Ed->SelectedNode, Mod->Node(3, 3));
}

TEST_F(PixelMapperEditor, WheelZoomStepsAndPanningStayInsideTheWindow) {
    Ed->SetVisible(true);
    Shot();
    const TPointF mid{250, 250};
    // Zoom 1: a drag pans nothing.
    Drag(mid, {{300, 320}});
    EXPECT_EQ(Ed->imgLeft, 0);
    EXPECT_EQ(Ed->imgTop, 0);
    Move(mid);
    UiSynth::Wheel(F(), mid, 120);
    EXPECT_NEAR(Ed->imgZoom, 1.1f, 1e-5);
    UiSynth::Wheel(F(), mid, 120);
    EXPECT_NEAR(Ed->imgZoom, 1.21f, 1e-4);
    for (int i = 0; i < 40; ++i)
        UiSynth::Wheel(F(), mid, 120);
    EXPECT_NEAR(Ed->imgZoom, std::pow(1.1f, 24), 1e-2) << "the last step below 10";
    // Zoomed, the drawing still covers the window.
    Ed->imgZoom = 2;
    Ed->imgLeft = Ed->imgTop = 0;
    for (int i = 0; i < 3; ++i)
        Drag({490, 490}, {{10, 10}});
    EXPECT_FLOAT_EQ(Ed->imgLeft, -500);
    EXPECT_FLOAT_EQ(Ed->imgTop, -500);
    for (int i = 0; i < 3; ++i)
        Drag({10, 10}, {{490, 490}});
    EXPECT_FLOAT_EQ(Ed->imgLeft, 0);
    EXPECT_FLOAT_EQ(Ed->imgTop, 0);
    // Stepping down from 1.05 returns to exactly 1.
    Ed->imgZoom = 1.05f;
    UiSynth::Wheel(F(), mid, -120);
    EXPECT_EQ(Ed->imgZoom, 1.0f);
}

TEST_F(PixelMapperEditor, TheNextFreeAddressFollowsTheLastEnabledNode) {
    struct {
        bool any;
        int32_t channel, index;
        int32_t universe, wantUniverse, wantChannel, wantIndex;
    } cases[] = {
        {false, 0, 0, 0, 0, 1, 0},
        {true, 508, 169, 3, 4, 1, 0},
        {true, 505, 168, 3, 3, 508, 169},
    };
    for (const auto& c : cases) {
        Mod->ClearMapper();
        Mod->SetNodesSize(10, 10);
        Mod->PixelType->setItemIndex(0);
        if (c.any) Enable(0, 0, c.universe, c.channel, c.index);
        Ed->SelectedNode = Mod->Node(5, 5);
        Ed->AssignNextFreeAddress();
        const TPixelNode& n = *Mod->Node(5, 5);
        EXPECT_TRUE(n.enabled);
        EXPECT_EQ(n.universe, c.wantUniverse) << c.channel;
        EXPECT_EQ(n.channel, c.wantChannel) << c.channel;
        EXPECT_EQ(n.index, c.wantIndex) << c.channel;
        EXPECT_EQ(n.pixeltype, 0);
    }
}

TEST_F(PixelMapperEditor, ATestShowsTheEditorAndSelectsEachLitNodeInTurn) {
    Mod->SetNodesSize(2, 2);
    for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
        Enable(x, y, 1, 1 + 3 * x);
        Mod->Node(x, y)->selected = 1;
    }
    Mod->Node(1, 1)->enabled = 0; // selected but disabled: never lit
    Mod->CallBack(Mod, 0, 1047046, 0);
    const std::vector<PTPixelNode>& seen = Mod->Steps;
    // A hang detector, not a time the steps must keep.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < bound) {
        Serve();
        if (seen.size() >= 2) {
            // The test thread writes the colours under the direct-DMX lock.
            Lock(Lockers.LockDirectDMX, nullptr);
            const bool lit = Mod->Node(0, 1)->pixel.I != PixelOpaqueWhite;
            UnLock(Lockers.LockDirectDMX);
            if (lit) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Mod->StopTests();
    Serve();
    EXPECT_TRUE(Ed->GetVisible());
    EXPECT_EQ(seen, (std::vector<PTPixelNode>{Mod->Node(1, 0), Mod->Node(0, 1)})) << "row by row";
}

TEST_F(PixelMapperEditor, SaveImageWritesThirtyPixelsANodeOnWhiteWithTheGrid) {
    Enable(0, 0, 1, 1);
    Enable(7, 3, 2, 4);
    const std::string dir = test::MakeTempFolder("pixel-mapper-image");
    std::string asked;
    UiDialogs::SetResponder([&](const TDialogRequest& q) {
        TDialogAnswer a;
        asked = q.FileName;
        a.Result = mrOk;
        a.Files = {dir + "/map.png"};
        return a;
    });
    Mod->CallBack(Mod, 0, 1047043, 0);
    EXPECT_EQ(asked, "pixel mapper");
    EXPECT_TRUE(Ed->GetVisible());
    TUiBitmap img(1, 1);
    ASSERT_TRUE(img.LoadFromFile(dir + "/map.png"));
    ASSERT_EQ(img.Width(), 300);
    ASSERT_EQ(img.Height(), 300);
    // Cells of (300 - 10) / 10 = 29 pixels from 5, squares of 14.5 pixels.
    auto cell = [](int32_t i) { return 5 + i * 29; };
    auto px = [&](int x, int y) { return Rgb(img.Pixel(x, y)); };
    EXPECT_EQ(px(2, 2), 0xFFFFFFu) << "white background";
    EXPECT_EQ(px(cell(0) + 7, cell(0) + 7), Rgb(GetCycledColor(1)));
    EXPECT_EQ(px(cell(7) + 7, cell(3) + 7), Rgb(GetCycledColor(2)));
    // A disabled node is a 2 x 2 dot in the grid colour at its square's centre.
    EXPECT_EQ(px(cell(2) + 7, cell(2) + 7), Rgb(Ed->GridColor));
    EXPECT_EQ(px(cell(2) + 2, cell(2) + 2), 0xFFFFFFu);
    // Grid lines every 5 nodes, through the squares' centres; none between.
    EXPECT_EQ(px(cell(5) + 7, cell(1) + 20), Rgb(Ed->GridColor)) << "column 5";
    EXPECT_EQ(px(cell(1) + 20, cell(5) + 7), Rgb(Ed->GridColor)) << "row 5";
    EXPECT_EQ(px(cell(3) + 7, cell(1) + 20), 0xFFFFFFu) << "column 3 has none";
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tarvo
