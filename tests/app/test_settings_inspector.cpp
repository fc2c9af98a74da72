// The settings inspector: one row of the right kind for each line of the
// shown tab, values written through the rows and read back into them, the
// line's handler, tabs in their fixed order, protect mode, the display rows,
// the standard controls and a module lending its faders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "InspectorTestSupport.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFaderValues.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uTracePanel.h"
#include "core/base/uPolicies.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModule.h"
#include "engine/structure/uRack.h"

namespace tarvo {
namespace {

using test::TuProbeControl;

class InspectorTest : public test::InspectorFixture {
  protected:
    TuProbeControl* Probe() {
        auto* p = new TuProbeControl(Main->backPanel);
        p->CreateSettings();
        return p;
    }
};

TEST_F(InspectorTest, EachLineKindGetsItsRowOnTheTable) {
    TuProbeControl* p = Probe();
    Inspector->Execute(p, "tab_properties", false, false, true);
    ASSERT_EQ(Inspector->ControlToEdit, p);
    ASSERT_EQ(Inspector->GetCurrentTabName(), "tab_properties");
    const float W = Inspector->GetSettingsItemWidth();
    auto isA = [](auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        return [](TuControlBase* r) { return dynamic_cast<T*>(r) != nullptr; };
    };
    auto flow = [](uint32_t F) {
        return [F](TuControlBase* r) {
            auto* f = dynamic_cast<TuFader*>(r);
            return f && (f->EVT->FlowType & F) != 0;
        };
    };
    const struct {
        const char* Line;
        std::function<bool(TuControlBase*)> Kind;
        float Width; // 0: not checked
    } rows[] = {
        {"colour", flow(COLOR), W},
        {"flag", isA((TuSwitch*)nullptr), W},
        {"small flag", isA((TuSwitch*)nullptr), 14},
        {"large flag", isA((TuSwitch*)nullptr), W * 0.85f},
        {"trigger", isA((TuSwitch*)nullptr), W},
        {"count", isA((TuFader*)nullptr), W},
        {"count value", isA((TuFader*)nullptr), W},
        {"count small", isA((TuFader*)nullptr), (W - Inspector->VScrollerWidth) / 8},
        {"count medium", isA((TuFader*)nullptr), W * 0.5f},
        {"level", isA((TuFader*)nullptr), W},
        {"level medium", isA((TuFader*)nullptr), W * 0.8f},
        {"level small", isA((TuFader*)nullptr), W * 0.6f},
        {"gain", isA((TuFader*)nullptr), W},
        {"time", isA((TuFaderTimecode*)nullptr), W},
        {"value", isA((TuFader*)nullptr), W},
        {"pick", isA((TuListBox*)nullptr), W},
        {"choice", isA((TuListBox*)nullptr), W},
        {"a caption", isA((TuFader*)nullptr), W},
        {"text", flow(TEXT), W},
        {"large text", flow(TEXT), W},
        {"light text", flow(TEXT), W},
        {"comma text", isA((TuListBox*)nullptr), W},
        {"image file", flow(FILENAME), W},
        {"audio file", flow(FILENAME), W},
        {"folder", flow(DIRECTORY), W},
        {"press", isA((TuButton*)nullptr), W},
        {"a text line", isA((TuFader*)nullptr), W},
        {"locked", isA((TuFader*)nullptr), W},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Line);
        TuControlBase* r = RowOf(p, row.Line);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(row.Kind(r));
        if (row.Width > 0) {
            EXPECT_FLOAT_EQ(r->GetWidth(), row.Width);
        }
        // Each row knows its line and its place.
        EXPECT_EQ(Inspector->SettingsLine[size_t(r->CallBackID)], r);
    }
    // The list box is 120 high, under a row of its caption (a list shows
    // only its items); the file fields carry their filters.
    EXPECT_FLOAT_EQ(RowOf(p, "pick")->GetHeight(), 120);
    const size_t pick = size_t(RowOf(p, "pick")->CallBackID);
    ASSERT_GT(pick, 0u);
    TuControlBase* head = Inspector->SettingsLine[pick - 1];
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetCaption(), "pick");
    EXPECT_EQ(head->Tag, -1) << "a caption, no line of its own";
    auto* image = static_cast<TuFader*>(RowOf(p, "image file"));
    EXPECT_EQ(image->DefaultExt, "png,jpg,jpeg,bmp,tiff,ico,gif,webp");
    auto* song = static_cast<TuFader*>(RowOf(p, "audio file"));
    EXPECT_EQ(song->FileMask, "Audio files | *.wav; *.aif; *.aiff; *.mp3; *.bwf");
    EXPECT_EQ(static_cast<TuFader*>(RowOf(p, "workspace file"))->FileMask, "Workspace files (*.wkp)| *.wkp");
    // An invisible line has no row; a read-only one is disabled.
    EXPECT_EQ(RowOf(p, "hidden"), nullptr);
    EXPECT_FALSE(RowOf(p, "locked")->GetEnabled());
    // Lines of another tab have no rows.
    EXPECT_EQ(RowOf(p, "design width"), nullptr);
}

TEST_F(InspectorTest, ValuesGoThroughTheRowsAndComeBack) {
    TuProbeControl* p = Probe();
    Inspector->Execute(p, "tab_properties", false, false, true);
    // The rows show the control's values.
    EXPECT_EQ(static_cast<TuFader*>(RowOf(p, "colour"))->EVT->GetColorValue(), 0xFF102030u);
    EXPECT_EQ(static_cast<TuFader*>(RowOf(p, "count"))->EVT->GetValue(), 5);
    EXPECT_EQ(static_cast<TuFader*>(RowOf(p, "text"))->EVT->GetText(), "hello");
    EXPECT_EQ(static_cast<TuListBox*>(RowOf(p, "choice"))->getItemIndex(), 1);

    // Edits through the rows land in the control at once.
    static_cast<TuFader*>(RowOf(p, "colour"))->SetColorValue(0xFF00FF00, -1);
    EXPECT_EQ(p->Colour, 0xFF00FF00u);
    static_cast<TuSwitch*>(RowOf(p, "flag"))->SetValue(1, true);
    EXPECT_NE(p->Flag, 0);
    static_cast<TuFader*>(RowOf(p, "count"))->SetValue(42, true);
    EXPECT_EQ(p->Count, 42);
    static_cast<TuFader*>(RowOf(p, "level"))->SetValue(-3.5f, true);
    EXPECT_FLOAT_EQ(p->Level, -3.5f);
    static_cast<TuFader*>(RowOf(p, "gain"))->SetValue(0.5f, true);
    EXPECT_FLOAT_EQ(p->Gain, 0.5f);
    static_cast<TuFader*>(RowOf(p, "time"))->SetValue(12.5f, true);
    EXPECT_FLOAT_EQ(p->Time, 12.5f);
    static_cast<TuListBox*>(RowOf(p, "pick"))->setItemIndex(2);
    EXPECT_EQ(p->Pick, 2);
    static_cast<TuListBox*>(RowOf(p, "choice"))->setItemIndex(0);
    EXPECT_EQ(p->Choice, 0);
    static_cast<TuFader*>(RowOf(p, "text"))->SetTextValue("world");
    EXPECT_EQ(p->Text, "world");
    static_cast<TuFader*>(RowOf(p, "image file"))->SetTextValue("/tmp/pic.png");
    EXPECT_EQ(p->Image, "/tmp/pic.png");
    EXPECT_GT(p->Edited, 0);

    // A press runs the line's handler once, with the line's id.
    p->Lines.clear();
    static_cast<TuButton*>(RowOf(p, "press"))->SetValue(1, true);
    ASSERT_EQ(p->Lines.size(), 1u);
    EXPECT_EQ(p->Lines[0].Msg, MsgControl);
    EXPECT_EQ(p->Lines[0].WParam, 77);

    // Values changed elsewhere come back into the rows on a refresh.
    p->Count = 17;
    p->Text = "again";
    p->Comma = "x,y,z";
    Inspector->GetAllValues(false);
    EXPECT_EQ(static_cast<TuFader*>(RowOf(p, "count"))->EVT->GetValue(), 17);
    EXPECT_EQ(static_cast<TuFader*>(RowOf(p, "text"))->EVT->GetText(), "again");
    EXPECT_EQ(static_cast<TuListBox*>(RowOf(p, "comma text"))->Count(), 3);
}

TEST_F(InspectorTest, TabsTakeTheirFixedOrderAndSwitchTheRows) {
    auto* c = new TuPanel(Main->backPanel, 0, 0, 10, 10);
    float a = 1, b = 2, d = 3;
    const int32_t info = c->AddSettingsTab("tab_info");
    const int32_t size = c->AddSettingsTab("tab_size");
    const int32_t props = c->AddSettingsTab("tab_properties");
    c->AddLineFloat(info, &a, "about", 0, "", 0, 10, 0, "%.0f");
    c->AddLineFloat(size, &b, "width", 0, "", 0, 10, 0, "%.0f");
    c->AddLineFloat(props, &d, "speed", 0, "", 0, 10, 0, "%.0f");
    Inspector->Execute(c, "", false, false, true);
    ASSERT_EQ(c->GetSettingsTabsCount(), 3);
    EXPECT_EQ(c->GetSettingsTabName(0), "tab_properties");
    EXPECT_EQ(c->GetSettingsTabName(1), "tab_size");
    EXPECT_EQ(c->GetSettingsTabName(2), "tab_info");
    // Each line kept its tab.
    EXPECT_EQ(c->Settings[size_t(c->GetSettingIndex("speed"))].TabNum, 0);
    EXPECT_EQ(c->Settings[size_t(c->GetSettingIndex("width"))].TabNum, 1);
    EXPECT_EQ(c->Settings[size_t(c->GetSettingIndex("about"))].TabNum, 2);
    EXPECT_NE(RowOf(c, "speed"), nullptr);

    // A tab switch shows that tab's rows, and the tab chosen last is shown
    // again when no tab is asked for.
    ASSERT_EQ(Inspector->TabSwitches.size(), 3u);
    Inspector->TabSwitches[1]->SetValue(1, true);
    EXPECT_EQ(Inspector->CurrentSettingsTab, 1);
    EXPECT_NE(RowOf(c, "width"), nullptr);
    EXPECT_EQ(RowOf(c, "speed"), nullptr);
    auto* other = new TuProbeControl(Main->backPanel);
    other->CreateSettings();
    Inspector->Execute(other, "", false, false, true);
    Inspector->Execute(c, "", false, false, true);
    EXPECT_EQ(Inspector->GetCurrentTabName(), "tab_size");

    // Re-executing the shown control only refreshes; a forced one rebuilds.
    TuControlBase* row = RowOf(c, "width");
    Inspector->Execute(c, "", false, false, false);
    EXPECT_EQ(RowOf(c, "width"), row);
    Inspector->Execute(c, "", true, false, true);
    EXPECT_NE(RowOf(c, "width"), nullptr);

    // An unknown tab falls back to tab 0 outside protect mode.
    Inspector->Execute(c, "tab_nothing", true, false, true);
    EXPECT_EQ(Inspector->CurrentSettingsTab, 0);
    EXPECT_NE(RowOf(c, "speed"), nullptr);
}

// A tab whose caption is longer than a tab is as wide as its caption, so
// that two long captions beginning alike do not read alike; a short one
// keeps the tab's width.
TEST_F(InspectorTest, ALongTabCaptionWidensItsTabAndAShortOneKeepsItsWidth) {
    auto* c = new TuPanel(Main->backPanel, 0, 0, 10, 10);
    float a = 1, b = 2;
    const int32_t lng = c->AddSettingsTab("sound libraries and more");
    const int32_t shrt = c->AddSettingsTab("midi");
    c->AddLineFloat(lng, &a, "one", 0, "", 0, 10, 0, "%.0f");
    c->AddLineFloat(shrt, &b, "two", 0, "", 0, 10, 0, "%.0f");
    Inspector->Execute(c, "", false, false, true);
    ASSERT_EQ(Inspector->TabSwitches.size(), 2u);
    const TuSwitch* wide = Inspector->TabSwitches[size_t(c->GetSettingsTabNum("sound libraries and more"))];
    const TuSwitch* narrow = Inspector->TabSwitches[size_t(c->GetSettingsTabNum("midi"))];
    ASSERT_TRUE(wide && narrow);
    EXPECT_GT(wide->GetWidth(), 120) << "the whole caption fits its tab";
    EXPECT_FLOAT_EQ(narrow->GetWidth(), 55);
}

TEST_F(InspectorTest, ProtectModeHidesTheRemoteTabAndFillsNothingForAnUnknownTab) {
    TuProbeControl* p = Probe();
    float v = 0;
    const int32_t r = p->AddSettingsTab("tab_remote");
    p->AddLineFloat(r, &v, "remote value", 0, "", 0, 1, 0, "%.1f");
    KioskPolicy.State = LongBoolTrue;
    Inspector->Execute(p, "tab_nothing", false, false, true);
    EXPECT_TRUE(Inspector->SettingsLine.empty());
    const int32_t remote = p->GetSettingsTabNum("tab_remote");
    ASSERT_GE(remote, 0);
    EXPECT_EQ(Inspector->TabSwitches[size_t(remote)], nullptr);
    EXPECT_NE(Inspector->TabSwitches[size_t(p->GetSettingsTabNum("tab_design"))], nullptr);
    // The setup panel keeps all its tabs.
    InspectorServices().IsSetupPanel = [p](const TuComponent* C) { return C == p; };
    Inspector->Execute(p, "tab_nothing", true, false, true);
    EXPECT_NE(Inspector->TabSwitches[size_t(remote)], nullptr);
    EXPECT_FALSE(Inspector->SettingsLine.empty());
}

TEST_F(InspectorTest, PinKeepsTheControlUnlessThePinIsIgnored) {
    TuProbeControl* p = Probe();
    TuProbeControl* q = Probe();
    Inspector->Execute(p, "", false, false, true);
    Inspector->PinSwitch->SetValue(1, true);
    Inspector->Execute(q, "", false, false, true);
    EXPECT_EQ(Inspector->ControlToEdit, p);
    Inspector->Execute(q, "", false, true, true);
    EXPECT_EQ(Inspector->ControlToEdit, q);
}

TEST_F(InspectorTest, RowsFlowIntoDisplayRowsAndScrollByWholeRows) {
    auto* c = new TuPanel(Main->backPanel, 0, 0, 10, 10);
    const int32_t t = c->AddSettingsTab("tab_properties");
    std::vector<int32_t> vals(120, 0);
    // Eight small value boxes share a display row; full-width rows take one each.
    for (int i = 0; i < 8; ++i)
        c->AddLineIntegerValueSmallSize(t, &vals[size_t(i)], "s" + std::to_string(i), 0, 9, "", 0);
    for (int i = 8; i < 120; ++i)
        c->AddLineInteger(t, &vals[size_t(i)], "n" + std::to_string(i), 0, 9, 0, "", 0);
    Inspector->Execute(c, "", false, false, true);
    const auto& lines = Inspector->SettingsLineNumber;
    const size_t first = size_t(RowOf(c, "s0")->CallBackID);
    EXPECT_EQ(lines[first], lines[size_t(RowOf(c, "s3")->CallBackID)]);
    EXPECT_LT(lines[size_t(RowOf(c, "n8")->CallBackID)], lines[size_t(RowOf(c, "n9")->CallBackID)]);
    ASSERT_TRUE(Inspector->VScrollerEnabled);
    ASSERT_LT(Inspector->VScrollerSizePc, 1);

    // A wheel step of 120 moves the scroller by 0.05, never past its ends.
    Inspector->VScrollerPosPc = 0.5f;
    Inspector->doOnMouseWheel(-120);
    EXPECT_NEAR(Inspector->VScrollerPosPc, 0.55f, 1e-5);
    Inspector->doOnMouseWheel(120 * 100);
    EXPECT_EQ(Inspector->VScrollerPosPc, 0);
    Inspector->doOnMouseWheel(-120 * 100);
    EXPECT_NEAR(Inspector->VScrollerPosPc, 1 - Inspector->VScrollerSizePc, 1e-5);
    // Scrolling hides whole display rows from the top, and each tab keeps its place.
    Inspector->ApplyVScroller();
    EXPECT_FALSE(RowOf(c, "s0")->GetCanShow());
    EXPECT_TRUE(RowOf(c, "n119")->GetCanShow());
    const float kept = Inspector->VScrollerPosPc;
    Inspector->Execute(c, "", true, false, true);
    EXPECT_FLOAT_EQ(Inspector->VScrollerPosPc, kept);
}

// The standard controls, panels and racks are inspected the same way: every value
// row of their shown tab writes its line and reads it back.
TEST_F(InspectorTest, StandardControlsPanelsAndRacksRoundTripEveryValueRow) {
    std::vector<TuControlBase*> controls = {
        TuFader::CreateFloatSlider(Main->backPanel, "fader", 0, 0, "", "%.2f"),
        TuListBox::CreateListBox(Main->backPanel, "list", 0, 0, 100, 80, "a,b,c"),
        new TuTracePanel(Main->backPanel, 0, 0, 300, 200),
        new TuRack(Main->backPanel),
    };
    int checked = 0;
    for (TuControlBase* c : controls) {
        SCOPED_TRACE(c->GetCaption());
        c->CreateSettingsIfNeeded();
        for (int32_t tab = 0; tab < c->GetSettingsTabsCount(); ++tab) {
            Inspector->Execute(c, c->GetSettingsTabName(tab), true, false, true);
            if (!Inspector->TabEmpty(c, tab)) {
                EXPECT_FALSE(Inspector->SettingsLine.empty());
            }
            for (TuControlBase* r : Inspector->SettingsLine) {
                auto* f = dynamic_cast<TuFader*>(r);
                if (!f || f->Tag < 0 || dynamic_cast<TuButton*>(f) || !f->GetEnabled()) continue;
                TSettingsType& s = c->Settings[size_t(f->Tag)];
                if (s.SettingType != llBoolean && s.SettingType != llInteger && s.SettingType != llFloat)
                    continue;
                if (s.Max <= s.Min && s.SettingType != llBoolean) continue;
                // Minimising is the header's switch, not a stored value: the line
                // asks the panel, which does it from its queue (not checked here).
                if (s.SavedName == "minimized") continue;
                TEVT before(nullptr, 1);
                c->GetSettingValue(int32_t(f->Tag), &before);
                const float target = s.SettingType == llBoolean
                                         ? (before.GetValue() != 0 ? 0.0f : 1.0f)
                                         : std::nearbyint(s.Min + (s.Max - s.Min) * 0.25f);
                if (target == before.GetValue()) continue;
                f->SetValue(target, true);
                // Some lines act through the panel's queue (a rack minimises a moment later).
                test::ServeMainWindow();
                TEVT after(nullptr, 1);
                c->GetSettingValue(int32_t(f->Tag), &after);
                EXPECT_FLOAT_EQ(after.GetValue(), target) << s.SavedName;
                // Back as it was, so that each row is tried from the control's own state
                // (a reduced rack is not minimised).
                f->SetValue(before.GetValue(), true);
                test::ServeMainWindow();
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 10);
    // The trace panel's policy switches are rows like any other.
    auto* trace = static_cast<TuTracePanel*>(controls[2]);
    Inspector->Execute(trace, "tab_properties", true, false, true);
    const bool was = TarvoSettings.TraceMIDIIn.IsOn();
    auto* sw = dynamic_cast<TuSwitch*>(RowOf(trace, "trace midi in"));
    ASSERT_NE(sw, nullptr);
    sw->SetValue(was ? 0 : 1, true);
    EXPECT_NE(TarvoSettings.TraceMIDIIn.IsOn(), was);
    TarvoSettings.TraceMIDIIn = ToLongBool(was);
}

// A control's place and size range over several screens (a place may lie
// left of or above its panel); a drag on their rows moves them a pixel per
// pixel of the pointer, not the whole range over the row's width.
TEST_F(InspectorTest, PlaceAndSizeRowsSpanTheirRangeAndMoveAPixelPerPixel) {
    const float savedW = TarvoSettings.MainScreenWidth, savedH = TarvoSettings.MainScreenHeight;
    TarvoSettings.MainScreenWidth = 1920;
    TarvoSettings.MainScreenHeight = 1080;
    TuFader* c = TuFader::CreateFloatSlider(Main->backPanel, "fader", 0, 0, "", "%.2f");
    c->CanResize = LongBoolTrue; // as a fader put on a panel
    c->CreateSettings();
    Inspector->Execute(c, "tab_size", true, false, true);
    TarvoSettings.MainScreenWidth = savedW;
    TarvoSettings.MainScreenHeight = savedH;
    const float sw = 1920, sh = 1080;
    const struct {
        const char* Line;
        float Min, Max;
    } rows[] = {{"left", -5 * sw, 5 * sw}, {"top", -5 * sh, 5 * sh}, {"width", 0, 5 * sw}, {"height", 0, 5 * sh}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Line);
        auto* f = dynamic_cast<TuFader*>(RowOf(c, row.Line));
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(f->EVT->FMin, row.Min);
        EXPECT_FLOAT_EQ(f->EVT->FMax, row.Max);
        const float travel = std::max(1.0f, f->GetWidth() - f->BorderWidthx2);
        EXPECT_NEAR(DragPositionStepPerPixel(f->EVT->FMin, f->EVT->FMax, f->LogScale, f->GetSymbol(), travel) *
                        (row.Max - row.Min),
                    1.0f, 1e-3f);
    }
    // A row of a small range still spans it over its travel.
    TuProbeControl* p = Probe();
    Inspector->Execute(p, "tab_properties", false, false, true);
    auto* level = dynamic_cast<TuFader*>(RowOf(p, "level"));
    ASSERT_NE(level, nullptr);
    EXPECT_FLOAT_EQ(DragPositionStepPerPixel(level->EVT->FMin, level->EVT->FMax, level->LogScale, level->GetSymbol(), 200),
                    1.0f / 200);
}

// A module whose own inlet faders the inspector borrows as rows.
class TProbeModule : public TuModule {
  public:
    explicit TProbeModule(TuComponent* AOwner) : TuModule(AOwner, 0, 0, 0, 0, false) {
        FCaption = "probe module";
    }
    void CreateControls() override {
        Speed = TuFader::CreateFloatSlider(this, "speed", 0, 0, "", "%.2f");
        registerControl(Speed, true, false, true);
        Unused = TuFader::CreateFloatSlider(this, "not used", 0, 0, "", "%.2f");
        registerControl(Unused, true, false, false);
    }
    TuFader *Speed = nullptr, *Unused = nullptr;
};

TEST_F(InspectorTest, AModuleLendsItsFadersAsRowsAndGetsThemBack) {
    auto* m = new TProbeModule(Main->backPanel);
    m->CreateModule();
    m->CreateSettingsIfNeeded();
    ASSERT_NE(m->Speed, nullptr);
    ASSERT_GT(m->GetSettingsTabsCount(), 0);
    TuComponent* home = m->Speed->Owner();
    Inspector->Execute(m, "", false, false, true);
    ASSERT_EQ(Inspector->CurrentSettingsTab, 0);
    EXPECT_EQ(Inspector->FindSettingFader("speed"), m->Speed);
    EXPECT_EQ(m->Speed->Owner(), Inspector);
    EXPECT_TRUE(m->Speed->GetCanShow());
    EXPECT_FALSE(m->Unused->GetCanShow()); // lent, but never shown
    // A caption row "module settings" comes before the first lent fader.
    TuControlBase* sep = Inspector->FindSettingFader("module settings");
    ASSERT_NE(sep, nullptr);
    const auto at = [&](TuControlBase* c) {
        return std::find(Inspector->SettingsLine.begin(), Inspector->SettingsLine.end(), c) -
               Inspector->SettingsLine.begin();
    };
    EXPECT_LT(at(sep), at(m->Speed));
    // The fader stays the module's inlet while lent: a change reaches the module's value.
    m->Speed->SetValue(0.5f, true);
    EXPECT_FLOAT_EQ(m->Speed->EVT->GetValue(), 0.5f);
    // Another control in the inspector: the fader goes home, alive.
    TuProbeControl* p = Probe();
    Inspector->Execute(p, "", false, false, true);
    ASSERT_TRUE(IsLive(m->Speed));
    EXPECT_EQ(m->Speed->Owner(), home);
    EXPECT_EQ(Inspector->FindSettingFader("speed"), nullptr);
}

} // namespace
} // namespace tarvo
