// Switches and LEDs (on/off rules, radio groups, flashes, preset fades) and
// the button's press and release.
#include <gtest/gtest.h>

#include "StandardTestSupport.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "controls/values/uPresetFades.h"
#include "core/base/uBasicUtils.h"
#include "core/model/uFlowTypes.h"

namespace tarvo::testing {
namespace {

class SwitchTest : public StandardTest {};

TEST_F(SwitchTest, OnAndOffRules) {
    const struct {
        float lo, hi;
        int32_t len;
        float v;
        bool on, off;
    } cases[] = {
        {0, 1, 1, 1, true, false},     {0, 1, 1, 0, false, true},
        {0, 1, 1, 0.5f, false, false}, {0, 1, 1, -1, false, true},
        {0, 1, 1, 3, true, false},     {0, 5, 1, 3, false, false},
        {0, 5, 1, 5, true, false},     {2, 2, 1, 2, false, false},
        {1, 4, 1, 1, false, true},     {0, 1, 0, 0, false, true},
        {0, 1, -1, 0, false, true},    {0, 1, 0, 1, false, false}, // stale ON value
        {-1, 1, 1, -1, false, true},   {-1, 1, 1, 0, false, false},
    };
    TuSwitch* s = TuSwitch::CreateSwitch(Owner, "s", 0, 0);
    for (const auto& c : cases) {
        s->EVT->FMin = c.lo;
        s->EVT->FMax = c.hi;
        s->EVT->setLen(1);
        s->EVT->Pvalue[0] = c.v;
        s->EVT->setLen(c.len);
        EXPECT_EQ(s->IsOn(), c.on) << c.v << " in " << c.lo << ".." << c.hi << " len " << c.len;
        EXPECT_EQ(s->IsOff(), c.off) << c.v << " in " << c.lo << ".." << c.hi << " len " << c.len;
    }
}

TEST_F(SwitchTest, ConstructorsAndLeds) {
    TuSwitch* s = TuSwitch::CreateSwitch(Owner, "s", 0, 0, 3, Owner);
    EXPECT_EQ(s->GetFlowType(), SWITCH);
    EXPECT_FLOAT_EQ(s->GetWidth(), 77);
    EXPECT_EQ(s->Group, 3);
    EXPECT_EQ(s->GroupTarget, Owner);
    EXPECT_FALSE(s->ShowFader); // no fader defaults on a switch
    EXPECT_EQ(s->RemoteLine().MIDILearnMode, 2);
    EXPECT_EQ(s->GetSettingsExtension(), "tuswitch");
    TuSwitch* led = TuSwitch::CreateTriggerLed(Owner, "t", 0, 0);
    EXPECT_EQ(led->GetFlowType(), TRIGGER);
    EXPECT_TRUE(led->isTriggerLed);
    EXPECT_TRUE(led->DontNeedSave);
    EXPECT_EQ(led->GetSettingsExtension(), "tuswitch_led");
    auto* play = TuSwitch::CreatePlaySwitch<TuPlaySwitch>(Owner, "p", 0, 0);
    EXPECT_FLOAT_EQ(play->GetHeight(), 28);
    EXPECT_EQ(play->GetSettingsExtension(), "tuplayswitch_play");
    const TAlphaColor onColour = play->FOnColor;
    play->SetQuickColor(0xFF2040A0u); // a play switch keeps its colours
    EXPECT_EQ(play->FOnColor, onColour);
    TuSwitch* small = TuSwitch::CreateSmallMenuSwitch(Owner, "m", 0, 0, "", false);
    EXPECT_FLOAT_EQ(small->GetWidth(), 23);
    EXPECT_EQ(small->FOnColor, 0u);
}

TEST_F(SwitchTest, SettersNeitherRoundNorClip) {
    TuSwitch* s = Watch(TuSwitch::CreateSwitch(Owner, "s", 0, 0));
    s->SetValue(3, false);
    EXPECT_FLOAT_EQ(s->EVT->Pvalue[0], 3);
    s->SetValue(3, false);
    EXPECT_EQ(Reports(), 1);
    s->SetMinMax(0, 10);
    s->SetValueNoCallBack(7); // limited to 0..1, whatever the range
    EXPECT_FLOAT_EQ(s->EVT->Pvalue[0], 1);
    EXPECT_EQ(Reports(), 1);
    s->SetMinMax(0, 1);
    TVariant half = TVariant::Float(0.5), oneHalf = TVariant::Float(1.5);
    s->SetValueVariant(half);
    EXPECT_FLOAT_EQ(s->EVT->Pvalue[0], 0);
    s->SetValueVariant(oneHalf);
    EXPECT_FLOAT_EQ(s->EVT->Pvalue[0], 2);
    EXPECT_EQ(Reports(), 3);
    s->SetValueVariant(oneHalf); // rounds to the current value: nothing
    EXPECT_EQ(Reports(), 3);
    TEVT arr(nullptr, 3);
    arr.Pvalue[0] = 0;
    arr.Pvalue[1] = 1;
    arr.Pvalue[2] = 0;
    s->SetEVTValue(&arr); // the largest element
    EXPECT_FLOAT_EQ(s->EVT->Pvalue[0], 1);
    EXPECT_EQ(s->EVT->Flen, 1);
}

TEST_F(SwitchTest, OffAsNullReportsOnce) {
    TuSwitch* s = Watch(TuSwitch::CreateSwitch(Owner, "s", 0, 0));
    s->OffValueIsNull = true;
    s->SetONValue();
    s->SetOFFValue();
    EXPECT_EQ(s->EVT->Flen, -1);
    s->SetOFFValue(); // already null: no second report
    EXPECT_EQ(Reports(), 2);
    EXPECT_TRUE(s->IsOff());
    s->SetValue(0, false); // the current value on a null event still stores and reports
    EXPECT_EQ(s->EVT->Flen, 1);
    EXPECT_EQ(Reports(), 3);
}

TEST_F(SwitchTest, RadioGroups) {
    int a = 0, b = 0; // two owners that scope their groups
    TuSwitch* s1 = TuSwitch::CreateSwitch(Owner, "1", 0, 0, 1, &a);
    TuSwitch* s2 = TuSwitch::CreateSwitch(Owner, "2", 0, 0, 1, &a);
    TuSwitch* s3 = TuSwitch::CreateSwitch(Owner, "3", 0, 0, 1, &b); // same number, other owner
    EXPECT_TRUE(s1->ToutGroupBoxEteint(1));                         // an empty list
    for (TuSwitch* s : {s1, s2, s3}) {
        s->AddInGroupsList();
        s->SetONValue();
    }
    EXPECT_FALSE(s1->ToutGroupBoxEteint(1));
    s1->ResetGroupBox();
    EXPECT_TRUE(s1->IsOn());
    EXPECT_TRUE(s2->IsOff());
    EXPECT_TRUE(s3->IsOn());
    EXPECT_TRUE(s1->ToutGroupBoxEteint(1)); // s1 itself does not count
    // A destroyed switch leaves the list even when its owner forgot it.
    s2->SetONValue();
    delete s2;
    EXPECT_EQ(TarvoSettings.SwitchesModulesList->Count(), 2);
    EXPECT_TRUE(s1->ToutGroupBoxEteint(1));
    s3->RemoveFromGroupsList();
    s3->RemoveFromGroupsList(); // absent: nothing
    EXPECT_EQ(TarvoSettings.SwitchesModulesList->Count(), 1);
}

TEST_F(SwitchTest, PresetFadesSwitchOnAtOnceAndOffAtTheEnd) {
    TuSwitch* s = Watch(TuSwitch::CreateSwitch(Owner, "s", 0, 0));
    s->SetValuePresetFade(1, 2000, 0, LongBoolTrue);
    EXPECT_TRUE(s->IsOn());
    EXPECT_EQ(Fades().Count(), 0);
    s->SetValuePresetFade(0, 2000, 3, LongBoolTrue);
    EXPECT_TRUE(s->IsOn()); // stays ON for the fade time
    ASSERT_EQ(Fades().Count(), 1);
    TFadeItem* item = Fades()[0];
    EXPECT_EQ(item->FadeType, ftSwitchOFF);
    EXPECT_FLOAT_EQ(item->TargetValue, 0);
    EXPECT_DOUBLE_EQ(item->FadeTime, 2000);
    // A second recall replaces the pending one.
    s->SetValuePresetFade(0, 500, 0, LongBoolTrue);
    EXPECT_FALSE(Fades()[0]->Valid);
    // Let the time run out: the fade step switches it OFF.
    Fades()[1]->StartFadeTime = PresetFadeNowMs() - 1000;
    ProcessPresetFades();
    EXPECT_TRUE(s->IsOff());
    // Without fading the value is set at once.
    s->SetValuePresetFade(1, 2000, 0, 0);
    EXPECT_TRUE(s->IsOn());
}

TEST_F(SwitchTest, FlashLightsOnceForTwoRefreshPeriods) {
    TuSwitch* led = Watch(TuSwitch::CreateActivityLed(Owner, "led", 0, 0));
    led->Flash(); // hidden: nothing
    EXPECT_FALSE(led->EstAllume.IsOn());
    led->FlashEvenNotVisible = true;
    led->SetOnValueOnFlash = LongBoolTrue;
    led->Flash();
    EXPECT_TRUE(led->EstAllume.IsOn());
    EXPECT_TRUE(led->IsOn());
    led->Flash(); // a running flash swallows the call
    EXPECT_EQ(Reports(), 1);
    // The end waits two refresh periods on the graphic queue.
    Drain(qtGraphic);
    EXPECT_TRUE(led->EstAllume.IsOn());
    Drain(qtGraphic, 3);
    EXPECT_FALSE(led->EstAllume.IsOn());
    EXPECT_TRUE(led->IsOff());
    EXPECT_EQ(Reports(), 2);
}

class ButtonTest : public StandardTest {};

TEST_F(ButtonTest, PressReportsReleaseDoesNot) {
    TuButton* b = Watch(TuButton::CreateButton(Owner, "reset", 0, 0, false));
    EXPECT_EQ(b->GetFlowType(), TRIGGER);
    EXPECT_FLOAT_EQ(b->GetWidth(), 77);
    EXPECT_FALSE(b->SavedInPreset);
    b->SetONValue();
    EXPECT_FLOAT_EQ(b->EVT->Pvalue[0], 1);
    b->SetONValue(); // already pressed: nothing
    b->SetOFFValue();
    EXPECT_FLOAT_EQ(b->EVT->Pvalue[0], 0);
    EXPECT_EQ(Reports(), 1);
    // Between two values other than the off value: stored, not reported.
    b->SetMinMax(0, 10);
    b->SetValue(4, false);
    b->SetValue(6, false);
    EXPECT_FLOAT_EQ(b->EVT->Pvalue[0], 6);
    EXPECT_EQ(Reports(), 2);
    b->SetOFFValue();
    TEVT ev(nullptr, 3);
    ev.Pvalue[0] = 0;
    ev.Pvalue[1] = 5;
    ev.Pvalue[2] = 2;
    b->SetEVTValue(&ev); // pressed with the largest element
    EXPECT_FLOAT_EQ(b->EVT->Pvalue[0], 5);
    EXPECT_EQ(Reports(), 3);
}

TEST_F(ButtonTest, ReleaseToNullAndPressesOutside) {
    TuButton* b = Watch(TuButton::CreateButton(Owner, "t", 0, 0, false));
    b->OffValueIsNull = LongBoolTrue;
    b->DoPressButton(10, 5);
    EXPECT_FLOAT_EQ(b->EVT->Pvalue[0], 1);
    b->SetOFFValue();
    EXPECT_EQ(b->EVT->Flen, -1);
    b->SetOFFValue();
    EXPECT_EQ(Reports(), 2);
    b->DoPressButton(-1, 5);
    b->DoPressButton(77, 5); // at the width: outside
    EXPECT_EQ(b->EVT->Flen, -1);
    EXPECT_EQ(Reports(), 2);

    // Quantized while the transport runs: queued, nothing now.
    float queued = -1;
    StandardControlServices().TransportRunning = [] { return true; };
    StandardControlServices().AddQuantizedChange = [&](TuControlBase*, int32_t, bool, float v) {
        queued = v;
    };
    b->EditRemoteLine().Quantize = 2;
    b->DoPressButton(10, 5);
    EXPECT_FLOAT_EQ(queued, 1);
    EXPECT_EQ(Reports(), 2);
    StandardControlServices() = TStandardControlServices{};

    TuButton* small = TuButton::CreateSmallMenuButton(Owner, "m", 0, 0, "", true);
    EXPECT_NEAR(small->GetWidth(), 22.67f, 0.01f);
    EXPECT_TRUE(small->FisMouseOverButton);
}

} // namespace
} // namespace tarvo::testing
