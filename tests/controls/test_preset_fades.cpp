// Preset fades: values and colours travel along the eight curves and land
// exactly on their end values; switch fades act at their moments; array
// fades write through the panel; cancelling ends everything at its end value;
// the info line is asked to show and to hide; a target that goes away while
// the fade thread runs is never written.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "ValueTestSupport.h"
#include "controls/standard/uFader.h"
#include "core/base/uBasicUtils.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

class PresetFadeTest : public FadeTest {
  protected:
    // Moves the start of every item back so that AElapsedMs have passed.
    static void Age(double AElapsedMs) {
        for (PTFadeItem it : Fades())
            it->StartFadeTime = FadeNow - AElapsedMs;
    }
};

struct TShapeCase {
    int32_t Shape;
    double Progress, Expected;
};

class FadeShapeTest : public PresetFadeTest, public ::testing::WithParamInterface<TShapeCase> {};

// A very long fade keeps the clock's own advance out of the reading.
TEST_P(FadeShapeTest, IntermediateValueFollowsTheCurve) {
    const TShapeCase& c = GetParam();
    constexpr double Long = 1e9;
    TuTestParam p(nullptr);
    p.SetMinMax(0, 10);
    p.SetValuePresetFade(10, static_cast<float>(Long), c.Shape, LongBoolTrue);
    Age(c.Progress * Long);
    ProcessPresetFades();
    ASSERT_EQ(p.Sets.size(), 1u);
    EXPECT_NEAR(p.Sets[0].Value, 10 * c.Expected, 1e-3);
    EXPECT_FALSE(p.Sets[0].Record);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FadeShapeTest,
                         ::testing::Values(TShapeCase{0, 0.25, 0.25}, TShapeCase{1, 0.5, 0.0814427},
                                           TShapeCase{1, 0.8, 0.3727308}, TShapeCase{2, 0.5, 0.9105573},
                                           TShapeCase{2, 0.25, 0.7009302}, TShapeCase{3, 0.5, 0.7071068},
                                           TShapeCase{4, 0.25, 0.1464466}, TShapeCase{5, 0.25, 0.5},
                                           TShapeCase{6, 0.8, 0.64}, TShapeCase{7, 0.25, 0.4037101},
                                           TShapeCase{7, 0.8, 0.6485090}, TShapeCase{42, 0.8, 0.8}));

TEST_F(PresetFadeTest, ALinearFadeIsHalfWayAtHalfTimeAndExactAfterTheEnd) {
    TuTestParam p(nullptr);
    p.SetValuePresetFade(1, 1000, 0, LongBoolTrue);
    Age(500);
    ProcessPresetFades();
    ASSERT_EQ(p.Sets.size(), 1u);
    EXPECT_NEAR(p.Sets[0].Value, 0.5, 0.02);
    Age(1001);
    ProcessPresetFades();
    ASSERT_EQ(p.Sets.size(), 2u);
    EXPECT_EQ(p.Sets[1].Value, 1.0f);
    EXPECT_FALSE(p.Sets[1].Record);
    EXPECT_EQ(Fades().Count(), 0); // freed in the step that finished it
}

TEST_F(PresetFadeTest, AddingAFadeWakesTheFadeThreadWhichMaySleepWhenNoneRuns) {
    static std::atomic<int> wakes{0};
    wakes = 0;
    SetPresetFadeWake([] { ++wakes; });
    EXPECT_FALSE(PresetFadesRunning());
    TuTestParam p(nullptr);
    p.SetValuePresetFade(1, 1000, 0, LongBoolTrue);
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(PresetFadesRunning());
    Age(1001);
    ProcessPresetFades();
    EXPECT_FALSE(PresetFadesRunning());
    SetPresetFadeWake(nullptr);
    p.SetValuePresetFade(0, 1000, 0, LongBoolTrue);
    EXPECT_EQ(wakes, 1);
}

TEST_F(PresetFadeTest, CurvesThatStopShortJumpToTheExactTarget) {
    for (int32_t shape : {1, 2}) {
        TuTestParam p(nullptr);
        p.SetValuePresetFade(1, 1000, shape, LongBoolTrue);
        Age(999.9);
        ProcessPresetFades();
        ASSERT_EQ(p.Sets.size(), 1u);
        EXPECT_LE(p.Sets[0].Value, 0.9921f);
        Age(1000.5);
        ProcessPresetFades();
        EXPECT_EQ(p.Sets.back().Value, 1.0f) << shape;
    }
}

TEST_F(PresetFadeTest, ColourFadeMixesTheChannelsAndEndsOnTheFinalColour) {
    TuTestParam p(nullptr);
    p.SetFlowType(COLOR);
    p.EVT->PCardinalvalue[0] = 0xFF000000;
    p.SetValuePresetFadeColor(0xFF0000FF, 1e9f, 0, LongBoolTrue);
    Age(0.5e9);
    ProcessPresetFades();
    ASSERT_EQ(p.Colors.size(), 1u);
    EXPECT_EQ(p.Colors[0].Color, InterpolateColor(0xFF000000, 0xFF0000FF, 0.5f));
    EXPECT_EQ(p.Colors[0].Index, -1);
    Fades()[0]->ArrayIndex = 3; // an element of a colour array
    Age(2e9);
    ProcessPresetFades();
    EXPECT_EQ(p.Colors.back().Color, 0xFF0000FFu);
    EXPECT_EQ(p.Colors.back().Index, 3);
}

TEST_F(PresetFadeTest, SwitchFadesActAtTheirMoments) {
    TuTestParam off(nullptr), on(nullptr);
    for (auto [target, type] : {std::pair{&off, ftSwitchOFF}, std::pair{&on, ftSwitchON}}) {
        TFadeItem* it = NewFadeItem(type, target, 1000, 0);
        it->TargetValue = type == ftSwitchON ? 1 : 0;
        AddFadeItem(it);
    }
    Age(10);
    ProcessPresetFades();
    EXPECT_TRUE(off.Sets.empty());
    ASSERT_EQ(on.Sets.size(), 1u);
    EXPECT_EQ(on.Sets[0].Value, 1.0f);
    Age(1001);
    ProcessPresetFades();
    ASSERT_EQ(off.Sets.size(), 1u);
    EXPECT_EQ(off.Sets[0].Value, 0.0f);
    EXPECT_FALSE(off.Sets[0].Record);
    EXPECT_EQ(on.Sets.size(), 2u); // the last step too
    EXPECT_EQ(Fades().Count(), 0);
}

TEST_F(PresetFadeTest, ArrayFadesWriteTheElementThroughThePanel) {
    TuPanel panel(nullptr, 0, 0, 100, 100);
    TDataArray data(4, 0.0f);
    TFadeItem* it = NewFadeItem(ftArrayFade, &panel, 1e9, 0);
    it->TargetArray = &data;
    it->ArrayIndex = 2;
    it->InitialValue = 0;
    it->DeltaValue = 8;
    it->TargetValue = 8;
    AddFadeItem(it);
    Age(0.25e9);
    ProcessPresetFades();
    EXPECT_NEAR(data[2], 2, 1e-3);
    SetFadeInactiveForArrayItem(&panel, &data, 1); // another element: no effect
    EXPECT_TRUE(Fades()[0]->Valid);
    Age(2e9);
    ProcessPresetFades();
    EXPECT_EQ(data, (TDataArray{0, 0, 8, 0}));
}

TEST_F(PresetFadeTest, CancellingEndsEveryFadeAtItsEndValueAndRecordsIt) {
    TuTestParam a(nullptr), b(nullptr);
    TuRecControl infoLine(nullptr);
    ControlServices().InfoLinePanel = [&]() -> TuComponent* { return &infoLine; };
    a.SetValuePresetFade(0.7f, 5000, 0, LongBoolTrue);
    b.SetValuePresetFadeColor(0xFF00FF00, 5000, 3, LongBoolTrue);
    CancelRequested = true;
    ProcessPresetFades();
    ASSERT_FALSE(a.Sets.empty());
    EXPECT_EQ(a.Sets.back().Value, 0.7f);
    EXPECT_TRUE(a.Sets.back().Record);
    EXPECT_EQ(b.Colors.back().Color, 0xFF00FF00u);
    EXPECT_EQ(Fades().Count(), 0);
    EXPECT_FALSE(CancelRequested);
    Drain(qtMain);
    bool hidden = false;
    for (const TReceived& r : infoLine.Got())
        hidden |= r.WParam == idHideInfoLine;
    EXPECT_TRUE(hidden);
}

TEST_F(PresetFadeTest, InfoLineIsAskedToOfferCancellingUntilItShows) {
    TuTestParam p(nullptr);
    TuRecControl infoLine(nullptr);
    bool shows = false;
    ControlServices().InfoLinePanel = [&]() -> TuComponent* { return &infoLine; };
    ControlServices().InfoLineVisible = [&] { return shows; };
    p.SetValuePresetFade(1, 5000, 0, LongBoolTrue);
    auto asked = [&] {
        Drain(qtMain);
        int n = 0;
        for (const TReceived& r : infoLine.Got())
            n += r.WParam == idShowCancelFade;
        infoLine.Forget();
        return n;
    };
    ProcessPresetFades();
    ProcessPresetFades();
    EXPECT_EQ(asked(), 1); // one pass delivers the two identical requests once
    shows = true;
    ProcessPresetFades();
    EXPECT_EQ(asked(), 0);
}

TEST_F(PresetFadeTest, ADestroyedTargetIsNeverWrittenAndItsItemIsFreed) {
    auto* p = new TuTestParam(nullptr);
    TuPanel* panel = new TuPanel(nullptr, 0, 0, 10, 10);
    TDataArray data(2, 0.0f);
    p->SetValuePresetFade(1, 1000, 0, LongBoolTrue);
    TFadeItem* it = NewFadeItem(ftArrayFade, panel, 1000, 0);
    it->TargetArray = &data;
    it->TargetValue = 5;
    AddFadeItem(it);
    p->Free();
    panel->Free();
    Age(500);
    ProcessPresetFades();
    EXPECT_EQ(Fades().Count(), 0);
    EXPECT_EQ(data, TDataArray(2, 0.0f));
}

// Stopped fades leave the list in one pass; the others keep their order,
// their curves (items started together with different shapes each follow
// their own) and can still be stopped one by one, also an item put into the
// list directly.
TEST_F(PresetFadeTest, StoppedFadesLeaveTheOthersRunningOnTheirOwnCurves) {
    TuRecControl owner(nullptr);
    std::vector<TuTestParam*> params;
    for (int i = 0; i < 5; ++i)
        params.push_back(new TuTestParam(&owner));
    auto p = [&](int i) -> TuTestParam& { return *params[static_cast<size_t>(i)]; };
    for (int i = 0; i < 5; ++i)
        p(i).SetValuePresetFade(1, 1000, i == 2 ? 6 : 0, LongBoolTrue);
    SetFadeInactiveForTarget(&p(1));
    SetFadeInactiveForTarget(&p(3));
    auto last = [&](int i) { return p(i).Sets.empty() ? -1.0f : p(i).Sets.back().Value; };
    Age(500);
    ProcessPresetFades();
    ASSERT_EQ(Fades().Count(), 3);
    EXPECT_EQ(Fades()[0]->Target, &p(0));
    EXPECT_EQ(Fades()[2]->Target, &p(4));
    EXPECT_NEAR(last(0), 0.5, 1e-6);
    EXPECT_NEAR(last(2), 0.25, 1e-6);
    EXPECT_TRUE(p(1).Sets.empty() && p(3).Sets.empty());

    TFadeItem* direct = NewFadeItem(ftSimpleFade, &p(1), 1000, 0);
    direct->DeltaValue = direct->TargetValue = 1;
    Fades().Add(direct);
    SetFadeInactiveForTarget(&p(4));
    Age(750);
    ProcessPresetFades();
    EXPECT_NEAR(last(0), 0.75, 1e-6);
    EXPECT_NEAR(last(1), 0.75, 1e-6);
    EXPECT_NEAR(last(2), 0.5625, 1e-6);
    EXPECT_NEAR(last(4), 0.5, 1e-6);
    SetFadeInactiveForTarget(&p(1));
    EXPECT_EQ(ValidFades(), 2);
}

// A fader is told of a fade step only when the value it keeps moves: an
// integer fader fading from 0 to 4 in ten steps reports each of 1, 2, 3, 4 once.
TEST_F(PresetFadeTest, AFaderIsToldOnlyWhenTheValueItKeepsMoves) {
    TuRecControl owner(nullptr), receiver(nullptr);
    TuFader* f = TuFader::CreateFloatSlider(&owner, "n", 0, 0, "", "%g");
    f->SetMinMax(0, 4);
    f->IsInteger = LongBoolTrue;
    f->CallBackID = 7;
    f->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&receiver));
    f->SetValuePresetFade(4, 1000, 0, LongBoolTrue);
    for (int k = 1; k <= 11; ++k) {
        Age(100 * k);
        ProcessPresetFades();
    }
    EXPECT_EQ(f->EVT->Pvalue[0], 4.0f);
    EXPECT_EQ(receiver.Got().size(), 4u);
    EXPECT_EQ(Fades().Count(), 0);
}

// Faders that fade side by side: one nobody hears, hidden and unpaired, only
// takes its value; a paired one carries its pair along, one with a listener
// reports, a shown one asks for a repaint, at every step.
TEST_F(PresetFadeTest, EachFadingFaderIsToldWhatItsListenersPairAndPictureNeed) {
    UseVisuals();
    TuRecControl owner(nullptr), receiver(nullptr);
    auto make = [&](const char* AName) {
        TuFader* f = TuFader::CreateFloatSlider(&owner, AName, 0, 0, "", "%g");
        f->SetMinMax(0, 1);
        return f;
    };
    TuFader *quiet = make("q"), *paired = make("p"), *pair = make("pp"), *heard = make("h"),
            *shown = make("s");
    paired->PendingParam = pair;
    heard->CallBackID = 3;
    heard->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&receiver));
    shown->SetVisible(true);
    Drain(qtGraphic);
    ClearQueues();
    ASSERT_EQ(quiet->CallBackID, -1);
    for (TuFader* f : {quiet, paired, heard, shown})
        f->SetValuePresetFade(1, 1000, 0, LongBoolTrue);
    for (int k = 1; k <= 2; ++k) {
        Age(250 * k);
        ProcessPresetFades();
        for (TuFader* f : {quiet, paired, heard, shown})
            EXPECT_NEAR(f->EVT->Pvalue[0], 0.25 * k, 1e-6);
        EXPECT_EQ(pair->EVT->Pvalue[0], paired->EVT->Pvalue[0]);
        EXPECT_EQ(Pending(qtMain), 1); // the listener's report, nothing of the others
        Drain(qtMain);
        EXPECT_EQ(receiver.Got().size(), static_cast<size_t>(k));
        EXPECT_EQ(Pending(qtGraphic), 1);
        Drain(qtGraphic);
        EXPECT_EQ(FakeOf(*shown)->Paints, k);
    }
}

// The step keeps no hold on a fading value's storage: when the value grows
// into new cells mid-fade, the next steps write the cells it has now.
TEST_F(PresetFadeTest, AValueWhoseCellsMoveMidFadeKeepsFadingInItsNewCells) {
    TuRecControl owner(nullptr);
    TuFader* f = TuFader::CreateFloatSlider(&owner, "m", 0, 0, "", "%g");
    f->SetMinMax(0, 1);
    f->SetValuePresetFade(1, 1000, 0, LongBoolTrue);
    Age(250);
    ProcessPresetFades();
    EXPECT_NEAR(f->EVT->Pvalue[0], 0.25, 1e-6);
    const float* before = f->EVT->Pvalue;
    f->EVT->changeDataSize(1 << 16);
    ASSERT_NE(f->EVT->Pvalue, before);
    Age(500);
    ProcessPresetFades();
    EXPECT_EQ(f->EVT->Flen, 1);
    EXPECT_NEAR(f->EVT->Pvalue[0], 0.5, 1e-6);
    Age(1001);
    ProcessPresetFades();
    EXPECT_EQ(f->EVT->Pvalue[0], 1.0f);
    EXPECT_EQ(Fades().Count(), 0);
}

// The fade thread steps while the main thread creates, fades and frees
// controls: no step may reach a freed control (the sanitizer builds see it).
TEST_F(PresetFadeTest, StepsRacingWithDestructionTouchOnlyLiveControls) {
    std::atomic<bool> stop{false};
    std::thread fader([&] {
        while (!stop)
            ProcessPresetFades();
    });
    for (int i = 0; i < 300; ++i) {
        auto* p = new TuTestParam(nullptr);
        p->SetValuePresetFade(1, 1 + (i % 3), 0, LongBoolTrue);
        if (i % 2) std::this_thread::yield();
        p->Free();
    }
    stop = true;
    fader.join();
    ProcessPresetFades();
    EXPECT_EQ(Fades().Count(), 0);
}

} // namespace
