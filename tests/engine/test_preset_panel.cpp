// Preset lists of a patch: store, recall with and without fades, the click
// with "rewrite", next and previous, rename, reorder and delete, fade times
// and shapes, and the preset thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "controls/base/uControlMessages.h"
#include "core/base/uStringsUtils.h"
#include "engine/modules/uPresetThreader.h"
#include "tests/engine/preset_test_support.h"

namespace tarvo {
namespace {

using testing::PresetTest;

TEST_F(PresetTest, StoresAndRecallsEveryKindOfValueAtOnce) {
    Set(10, true, 1, 0xFF112233, "first");
    Panel->AddNewPreset();
    Set(90, false, 2, 0xFF445566, "second");
    Panel->AddNewPreset();
    ASSERT_EQ(Panel->GetNbPresets(), 2);
    EXPECT_EQ(Panel->GetPresetName(0), "0-no name");
    EXPECT_EQ(Panel->FCurrentPreset, 1);

    Panel->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(Level(), 10);
    EXPECT_FLOAT_EQ(Probe->Sw->EVT->GetValue(), Probe->Sw->EVT->FMax);
    EXPECT_EQ(Probe->List->getItemIndex(), 1);
    EXPECT_EQ(Probe->Colour->EVT->GetColorValue(), 0xFF112233u);
    EXPECT_EQ(Probe->Text->EVT->GetText(), "first");
    EXPECT_EQ(Panel->FCurrentPreset, 0);
    EXPECT_EQ(Panel->ListPresetCB->getItemIndex(), 0);
    EXPECT_TRUE(Panel->recallingPreset);
    // A recall at once says so on the info line, with the target's caption.
    ASSERT_FALSE(Infos.empty());
    EXPECT_NE(Infos.back().find("0-no name (pat)"), std::string::npos);

    Panel->RecallPreset(1, 0, 0);
    EXPECT_FLOAT_EQ(Level(), 90);
    EXPECT_EQ(Probe->List->getItemIndex(), 2);
    EXPECT_EQ(Probe->Text->EVT->GetText(), "second");
    // The flag falls with the message the recall posted to itself.
    Drain(qtMain, 3);
}

TEST_F(PresetTest, RecallWithAFadeMovesAlongTheShapeAndShowsNoMessage) {
    Set(0, false, 0, 0, "");
    Panel->AddNewPreset();
    Set(100, false, 0, 0, "");
    Panel->AddNewPreset();
    Infos.clear();
    Panel->RecallPreset(0, 1000, 1); // exponential, 1 s
    EXPECT_TRUE(Infos.empty());
    EXPECT_FLOAT_EQ(Level(), 100); // the fade starts from the current value
    AdvanceFades(250);
    // 100 - 100 * (0.2^(3 * 0.75) - 0.008)
    EXPECT_NEAR(Level(), 100 - 100 * (std::pow(0.2, 2.25) - 0.008), 0.05);
    AdvanceFades(800);
    EXPECT_FLOAT_EQ(Level(), 0);
}

TEST_F(PresetTest, ANewRecallContinuesFromTheIntermediateValue) {
    Set(0, false, 0, 0, "");
    Panel->AddNewPreset();
    Set(100, false, 0, 0, "");
    Panel->AddNewPreset();
    Panel->RecallPreset(0, 10000, 0); // towards 0 over 10 s
    AdvanceFades(5000);
    EXPECT_NEAR(Level(), 50, 0.01);
    // Preset 1 at once: the fader takes 100 and its fade towards 0 is over.
    Panel->RecallPreset(1, 0, 0);
    EXPECT_FLOAT_EQ(Level(), 100);
    AdvanceFades(1000);
    EXPECT_FLOAT_EQ(Level(), 100);
}

TEST_F(PresetTest, ASwitchRecalledOffWithAFadeWaitsThenSwitches) {
    Probe->Sw->FadePresets = LongBoolTrue;
    Set(0, false, 0, 0, "");
    Panel->AddNewPreset();
    Set(0, true, 0, 0, "");
    Panel->RecallPreset(0, 3000, 0);
    EXPECT_FLOAT_EQ(Probe->Sw->EVT->GetValue(), Probe->Sw->EVT->FMax);
    AdvanceFades(2900);
    EXPECT_FLOAT_EQ(Probe->Sw->EVT->GetValue(), Probe->Sw->EVT->FMax);
    AdvanceFades(200);
    EXPECT_FLOAT_EQ(Probe->Sw->EVT->GetValue(), Probe->Sw->EVT->FMin);
}

TEST_F(PresetTest, AnEmptyPresetChangesNothingButBecomesCurrent) {
    Panel->CreateNewPreset();
    Set(42, false, 0, 0, "");
    Panel->AddNewPreset();
    Set(7, false, 0, 0, "");
    EXPECT_TRUE(Panel->IsEmpty(0));
    EXPECT_FALSE(Panel->IsEmpty(1));
    EXPECT_FALSE(Panel->IsEmpty(5));
    Panel->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(Level(), 7);
    EXPECT_EQ(Panel->FCurrentPreset, 0);
    EXPECT_EQ(Panel->ListPresetCB->getItemIndex(), 0);
    // Out of range: nothing at all.
    Panel->RecallPreset(2, 0, 0);
    Panel->RecallPreset(-1, 0, 0);
    EXPECT_EQ(Panel->FCurrentPreset, 0);
}

TEST_F(PresetTest, RewriteStoresOnOneClickOnly) {
    Set(1, false, 0, 0, "");
    Panel->AddNewPreset();
    Set(2, false, 0, 0, "");
    Panel->RewriteSw->SetValue(1, false);
    Panel->ClickBtn(0, 0, 0); // stores 2 into preset 0
    EXPECT_FLOAT_EQ(Panel->RewriteSw->EVT->GetValue(), 0);
    Set(3, false, 0, 0, "");
    Panel->ClickBtn(0, 0, 0); // recalls
    EXPECT_FLOAT_EQ(Level(), 2);
    // A click on a button goes through the button's own callback.
    Set(5, false, 0, 0, "");
    Panel->PresetAt(0)->CallBack(Panel->PresetAt(0), MsgControl, idPresetClick, 0);
    EXPECT_FLOAT_EQ(Level(), 2);
}

TEST_F(PresetTest, NextAndPreviousWrap) {
    for (int i = 0; i < 4; ++i) {
        Set(float(i), false, 0, 0, "");
        Panel->AddNewPreset();
    }
    struct Case {
        int32_t current;
        bool next;
        int32_t expected;
    };
    for (const Case& c : {Case{3, true, 0}, Case{-1, true, 0}, Case{1, true, 2}, Case{0, false, 3},
                          Case{2, false, 1}, Case{9, false, 2}}) {
        Panel->FCurrentPreset = c.current;
        c.next ? Panel->RecallNext() : Panel->RecallPrevious();
        EXPECT_EQ(Panel->FCurrentPreset, c.expected) << c.current << (c.next ? " next" : " previous");
        EXPECT_FLOAT_EQ(Level(), float(c.expected));
    }
}

TEST_F(PresetTest, RenameReorderAndDeleteKeepNumbersAndTheComboInStep) {
    for (int i = 0; i < 5; ++i) {
        Set(float(i), false, 0, 0, "");
        Panel->AddNewPreset();
        Panel->PresetAt(i)->SetCaption("p" + std::to_string(i));
    }
    // A name with quotes and a comma stays one combo item.
    Panel->PresetAt(4)->SetCaption("say \"hi\", now");
    EXPECT_EQ(Panel->ListPresetCB->Items().size(), 5u);
    EXPECT_EQ(Panel->ListPresetCB->Items()[4], "4-say \"hi\", now");
    // Renaming the panel renames the current preset.
    Panel->FCurrentPreset = 1;
    EXPECT_EQ(Panel->GetRenameTarget(), Panel->PresetAt(1));
    EXPECT_EQ(Panel->ListPresetCB->GetRenameTarget(), Panel->PresetAt(1));

    TuPresetButton* third = Panel->PresetAt(3);
    Panel->DestroyPreset(2, false);
    ASSERT_EQ(Panel->GetNbPresets(), 4);
    EXPECT_EQ(Panel->PresetAt(2), third);
    EXPECT_EQ(third->GetCaption(), "2-p3");
    EXPECT_EQ(Panel->CommaTextNames, "\"0-p0\",\"1-p1\",\"2-p3\",\"3-say \"\"hi\"\", now\"");
    Panel->DestroyPreset(7, false); // nothing

    // A drag of button 0 onto button 2 moves button 2 to place 0.
    TuPresetButton* a = Panel->PresetAt(0);
    Panel->SwapPresetButton(a, third);
    EXPECT_EQ(Panel->PresetAt(0), third);
    EXPECT_EQ(Panel->PresetAt(1), a);
    EXPECT_EQ(Panel->ListPresetCB->Items()[0], "0-p3");
    Panel->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(Level(), 3);

    Panel->ClearAll();
    EXPECT_EQ(Panel->GetNbPresets(), 0);
    EXPECT_EQ(Panel->CommaTextNames, "");
    EXPECT_TRUE(AllPresetButtons().empty());
}

TEST_F(PresetTest, FadeTimesAddUpAndShapesBelongToPresets) {
    Panel->AddNewPreset();
    Panel->GlobalFadeDuration = 2;
    Panel->PresetAt(0)->FadeDuration = 0.5f;
    Panel->PresetAt(0)->FadeShape = 7;
    EXPECT_FLOAT_EQ(Panel->GetPresetFadeTimeMs(0), 2500);
    EXPECT_FLOAT_EQ(Panel->GetPresetFadeTimeMs(3), 2000);
    EXPECT_EQ(Panel->GetPresetFadeShape(0), 7);
    EXPECT_EQ(Panel->GetPresetFadeShape(3), 0);
}

TEST_F(PresetTest, CopiedButtonsTakeNewIds) {
    Panel->AddNewPreset();
    TuMemIniFile ini("");
    Panel->SaveData(ini, "PRESETS");
    TuPatch other(nullptr);
    other.Presets()->LoadData(ini, "PRESETS");
    ASSERT_EQ(other.Presets()->GetNbPresets(), 1);
    EXPECT_NE(other.Presets()->PresetAt(0)->UID(), Panel->PresetAt(0)->UID());
    EXPECT_EQ(FindPresetButtonByUID(Panel->PresetAt(0)->UID()), Panel->PresetAt(0));
}

TEST_F(PresetTest, ThePresetThreadClicksQueuedPresetsInOrderAndSkipsDeletedOnes) {
    for (int i = 0; i < 3; ++i) {
        Set(float(10 * i), false, 0, 0, "");
        Panel->AddNewPreset();
    }
    TPresetThreader t(false);
    t.AddItemBtn(Panel->PresetAt(2), 0, 0);
    t.AddItemBtn(Panel->PresetAt(1), 0, 0);
    t.doRecallThread();
    EXPECT_FLOAT_EQ(Level(), 10);
    EXPECT_EQ(t.Pending(), 0u);
    // A button deleted between the activation and the pass is not used, nor
    // is an id queued after the deletion by a holder of ids.
    const int64_t deleted = Panel->PresetAt(0)->UID();
    t.AddItemBtn(Panel->PresetAt(0), 0, 0);
    t.AddItem(Panel, 2);
    Panel->DestroyPreset(0, true);
    t.AddItemBtnByUID(deleted, 0, 0);
    t.doRecallThread();
    EXPECT_FLOAT_EQ(Level(), 10); // neither the deleted button nor number 2, now past the end
    t.AddItemByUID(Panel->UID(), 1);
    t.doRecallThread();
    EXPECT_FLOAT_EQ(Level(), 20);
    // With "rewrite" on, a queued click stores.
    Set(55, false, 0, 0, "");
    Panel->RewriteSw->SetValue(1, false);
    t.AddItemBtn(Panel->PresetAt(0), 0, 0);
    t.doRecallThread();
    Set(0, false, 0, 0, "");
    Panel->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(Level(), 55);
    t.AddItemBtn(Panel->PresetAt(0), 0, 0);
    t.Clear();
    EXPECT_EQ(t.Pending(), 0u);
}

TEST_F(PresetTest, TheWokenThreadRecallsOffTheCallingThread) {
    Set(33, false, 0, 0, "");
    Panel->AddNewPreset();
    Set(0, false, 0, 0, "");
    TPresetThreader t;
    t.AddItemBtn(Panel->PresetAt(0), 0, 0);
    t.Process();
    // Read under the preset lock, which the recall holds while it sets the values.
    auto level = [&] {
        TPresetListsScope lock;
        return Level();
    };
    for (int i = 0; i < 30000 && level() != 33; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FLOAT_EQ(level(), 33);
}

// Recalls on the preset thread while the main thread adds, renames, moves
// and deletes presets (run it under ThreadSanitizer).
TEST_F(PresetTest, RecallsMeetEditsSafely) {
    for (int i = 0; i < 6; ++i) {
        Set(float(i), false, 0, 0, "");
        Panel->AddNewPreset();
    }
    TPresetThreader t(false);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            {
                TPresetListsScope lock;
                for (int32_t i = 0; i < Panel->GetNbPresets(); ++i)
                    t.AddItemBtn(Panel->PresetAt(i), 0, 0);
            }
            t.AddItem(Panel, 1);
            t.doRecallThread();
        }
    });
    for (int round = 0; round < 40; ++round) {
        Panel->AddNewPreset();
        Panel->PresetAt(0)->SetCaption("r" + std::to_string(round));
        if (Panel->GetNbPresets() > 2) Panel->SwapPresetButton(Panel->PresetAt(0), Panel->PresetAt(2));
        Panel->DestroyPreset(1, true);
        if (round % 10 == 9) {
            TuMemIniFile ini("");
            Panel->SaveData(ini, "X");
            Panel->LoadData(ini, "X");
        }
    }
    stop = true;
    worker.join();
    EXPECT_EQ(Panel->GetNbPresets(), 6);
}

} // namespace
} // namespace tarvo
