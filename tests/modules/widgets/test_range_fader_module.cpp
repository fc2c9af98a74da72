// The range fader module: the display and the value boxes kept in step both
// ways, clamping, integer precision, randomize, reset and presets.
#include "controls/standard/uListbox.h"
#include "controls/values/uPresetFades.h"
#include "core/ini/uMemIniFile.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/widgets/pgRangeFader.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"

namespace tarvo::testing {
namespace {

class RangeFaderModule : public WidgetModulesTest {
  protected:
    TpgPanel_Range_Fader* Range() { return Widget<TpgPanel_Range_Fader>(83); }
    // Reads the value a terminal holds now; it serves no queue, so changes that travel through one
    // need a Drain first.
    static float V(TuModule* M, const char* Capt) { return In(M, Capt)->EVT->GetValue(); }
};

TEST_F(RangeFaderModule, MakesARangeDisplayWithItsTerminals) {
    TpgPanel_Range_Fader* m = Range();
    TuOscilloscopePanel* p = m->Display();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m->GetCaption(), "Range");
    EXPECT_EQ(m->Num, 83);
    EXPECT_TRUE(p->IsRangeFader);
    EXPECT_EQ(p->Parent(), Panel);
    EXPECT_FLOAT_EQ(p->GetWidth(), 160);
    EXPECT_FLOAT_EQ(p->GetHeight(), 60);
    EXPECT_FLOAT_EQ(p->StartPos, 0);
    EXPECT_FLOAT_EQ(p->EndPos, 1);
    EXPECT_EQ(p->formatString, "%.2f");
    const char* order[] = {"min", "max", "minpos", "maxpos"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m->TabFader(i + 1).Control->GetCaption(), order[i]);
    EXPECT_EQ(m->precision->getItemIndex(), 2);
}

TEST_F(RangeFaderModule, ValueBoxesMoveTheSelectionAndAreClampedIntoTheScale) {
    TpgPanel_Range_Fader* m = Range();
    TuOscilloscopePanel* p = m->Display();
    // The scale is set one end at a time, and the selection is fitted into it again after each
    // change.
    Wire(m, "min", {10});
    Wire(m, "max", {20});
    // Both ends lie below the new scale: both become "min".
    EXPECT_FLOAT_EQ(V(m, "minpos"), 10);
    EXPECT_FLOAT_EQ(V(m, "maxpos"), 10);
    EXPECT_FLOAT_EQ(p->StartPos, 0);
    EXPECT_FLOAT_EQ(p->EndPos, 0);
    EXPECT_FLOAT_EQ(p->MinLeft, 10);
    EXPECT_FLOAT_EQ(p->MaxRight, 20);
    Wire(m, "maxpos", {17.5f});
    Wire(m, "minpos", {12.5f});
    // A place is (value - min) / (max - min): (12.5 - 10) / 10 = 0.25 and (17.5 - 10) / 10 = 0.75.
    EXPECT_FLOAT_EQ(p->StartPos, 0.25f);
    EXPECT_FLOAT_EQ(p->EndPos, 0.75f);
    Wire(m, "maxpos", {99});
    EXPECT_FLOAT_EQ(V(m, "maxpos"), 20);
    EXPECT_FLOAT_EQ(p->EndPos, 1);
    // An empty scale leaves the display where it was.
    Wire(m, "max", {10});
    // With min and max both 10 the span is 0 and no place can be worked out, so the last valid one
    // stays.
    EXPECT_FLOAT_EQ(p->StartPos, 0.25f);

    // The cursor is given as a place, not as a value on the scale: 0.3 arrives unchanged.
    Wire(m, "pos", {0.3f});
    Drain(qtMain);
    EXPECT_FLOAT_EQ(p->FCursorPos, 0.3f);
    Wire(m, "precision", {6});
    Drain(qtMain);
    EXPECT_EQ(p->formatString, "%g");
}

TEST_F(RangeFaderModule, ADraggedSelectionGivesRoundedEndsWithIntegerPrecision) {
    TpgPanel_Range_Fader* m = Range();
    TuOscilloscopePanel* p = m->Display();
    Wire(m, "max", {100});
    Wire(m, "precision", {0});
    Drain(qtMain);
    EXPECT_TRUE(p->isInteger);
    // A drag is imitated by writing the places and then notifying: 0.123 x 100 = 12.3 gives 12,
    // and 0.456 x 100 = 45.6 gives 46, so the ends are rounded and not cut off.
    p->StartPos = 0.123f;
    p->EndPos = 0.456f;
    p->NotifyChanged();
    Drain(qtMain);
    EXPECT_FLOAT_EQ(V(m, "minpos"), 12);
    EXPECT_FLOAT_EQ(V(m, "maxpos"), 46);
    // On release the display shows the rounded ends.
    p->doCallBackParent(idOscilloscopeMouseUp, 0, qtMain);
    Drain(qtMain);
    EXPECT_FLOAT_EQ(p->StartPos, 0.12f);
    EXPECT_FLOAT_EQ(p->EndPos, 0.46f);
}

TEST_F(RangeFaderModule, RandomizeResetAndPresets) {
    TpgPanel_Range_Fader* m = Range();
    TuOscilloscopePanel* p = m->Display();
    Wire(m, "min", {-5});
    Wire(m, "max", {5});
    // The result is random, so the order and the bounds are checked over many draws; the upper end
    // has to stay strictly below max.
    for (int i = 0; i < 50; ++i) {
        m->Randomize();
        const float a = V(m, "minpos"), b = V(m, "maxpos");
        ASSERT_LE(a, b);
        ASSERT_GE(a, -5);
        ASSERT_LT(b, 5);
    }
    // Reset waits for a shown display (this one has no window).
    const float a = V(m, "minpos");
    m->doReset();
    EXPECT_FLOAT_EQ(V(m, "minpos"), a);

    Wire(m, "minpos", {-1});
    Wire(m, "maxpos", {2});
    TuMemIniFile ini("");
    m->SavePreset(ini, "P", 0);
    // The boxes are moved off the saved values, so that only the loaded preset can bring -1 and 2
    // back.
    Wire(m, "minpos", {-5});
    Wire(m, "maxpos", {5});
    // Without a fade the preset applies within the call, and the values can be read with no Drain.
    m->FadePresets = 0;
    m->LoadPreset(ini, "P", 0, 0, 0);
    EXPECT_FLOAT_EQ(V(m, "minpos"), -1);
    EXPECT_FLOAT_EQ(V(m, "maxpos"), 2);
    // The display follows the preset too: (-1 + 5) / 10 = 0.4 and (2 + 5) / 10 = 0.7.
    EXPECT_FLOAT_EQ(p->StartPos, 0.4f);
    EXPECT_FLOAT_EQ(p->EndPos, 0.7f);
}

} // namespace
} // namespace tarvo::testing
