// In the main window: the preset switch in a rack's header shows the rack's
// preset strip under the header, and the one in a control panel's header
// shows the patch's strip along the panel's foot; both strips are drawn and
// store presets from their buttons.
#include <gtest/gtest.h>

#include "RackContainerTestSupport.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo::test {
namespace {

constexpr TAlphaColor StripColor = 0xFF20C0C0;

class PresetStripsWindow : public RackContainer {
  protected:
    // The strip's "new" button, pressed: it reports to its strip.
    void StoreNew(TuPresetPanel* P) {
        ASSERT_TRUE(P->StoreNewBtn->GetVisible());
        P->CallBack(P->StoreNewBtn, MsgControl, idPresetStoreNew, 0);
        Serve();
    }
    // The header's preset switch turned; it reports to its panel as a press does.
    void PresetSwitch(TuPanel* P, bool AOn) {
        ASSERT_NE(P->TBPreset, nullptr);
        P->TBPreset->SetValue(AOn ? 1 : 0, false);
        Serve();
    }
    std::unique_ptr<TUiBitmap> Shot() {
        auto shot = std::make_unique<TUiBitmap>(form->Form().ClientWidth(), form->Form().ClientHeight());
        form->Form().PaintTo(*shot);
        return shot;
    }
    // Some of the strip's own colour shows between its buttons.
    void ExpectDrawn(TuPresetPanel* P) {
        P->SetBackColor(StripColor);
        P->uFullPaint();
        Serve();
        const TRectF box = P->GetAbsoluteRect();
        EXPECT_GT(Near(*Shot(), box, StripColor, 12), int(box.Width() * box.Height() / 10));
    }
    static bool Inside(const TRectF& A, const TRectF& B) {
        return A.Left >= B.Left && A.Right <= B.Right && A.Top >= B.Top && A.Bottom <= B.Bottom;
    }
};

TEST_F(PresetStripsWindow, TheRacksHeaderSwitchShowsItsStripAboveTheInputStrip) {
    form->ShowDesignPanel();
    Serve();
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    rack->SetCaption("stage");
    Serve();
    TuPresetPanel* strip = rack->Presets();
    ASSERT_NE(strip, nullptr);
    auto* in = dynamic_cast<TuRackInOutPanel*>(rack->FirstIn());
    ASSERT_NE(in, nullptr);
    const float inTop = in->GetTop();
    EXPECT_FALSE(strip->GetVisible());
    EXPECT_FALSE(strip->StripBuilt()) << "a hidden strip waits until shown";

    PresetSwitch(rack, true);
    ASSERT_TRUE(strip->GetVisible());
    ASSERT_TRUE(strip->StripBuilt());
    EXPECT_TRUE(Inside(strip->GetAbsoluteRect(), rack->GetAbsoluteRect()));
    EXPECT_GE(in->GetTop(), strip->GetTop() + strip->GetHeight()) << "the input strip makes room";
    ExpectDrawn(strip);
    StoreNew(strip);
    ASSERT_EQ(strip->GetNbPresets(), 1);
    // "list" opens the pop-up of preset buttons and closes it again.
    strip->CallBack(strip->ShowPresetListBtn, MsgControl, idPresetShowList, 0);
    Serve();
    EXPECT_TRUE(strip->PresetListPanel->GetVisible());
    EXPECT_TRUE(strip->PresetAt(0)->GetVisible());
    EXPECT_EQ(strip->PresetListPanel->FCaption, "stage");
    // In a window of its own from its first showing: the strip does not clip
    // it, and the buttons are in that window.
    TuComponent* own = strip->PresetAt(0)->GetParentForm();
    EXPECT_NE(own, nullptr);
    EXPECT_NE(own, static_cast<TuComponent*>(form.get()));
    EXPECT_EQ(strip->PresetListPanel->GetParentForm(), own);
    strip->CallBack(strip->ShowPresetListBtn, MsgControl, idPresetShowList, 0);
    Serve();
    EXPECT_FALSE(strip->PresetListPanel->GetVisible());

    PresetSwitch(rack, false);
    EXPECT_FALSE(strip->GetVisible());
    EXPECT_FLOAT_EQ(in->GetTop(), inTop);
}

TEST_F(PresetStripsWindow, TheControlPanelsHeaderSwitchShowsThePatchsStripAtItsFoot) {
    form->ShowDesignPanel();
    Serve();
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    TuPatch* patch = rack->Patches[0];
    patch->SetCaption("drums");
    rack->AddPatch()->SetCaption("bass");
    Serve();
    TuControlPanel* cp = patch->ControlPanel();
    TuControlPanel* below = rack->Patches[1]->ControlPanel();
    TuPresetPanel* strip = patch->Presets();
    ASSERT_NE(strip, nullptr);
    const float height = cp->GetHeight();

    PresetSwitch(cp, true);
    ASSERT_TRUE(strip->GetVisible());
    EXPECT_EQ(strip->Parent(), cp);
    const TRectF box = strip->GetAbsoluteRect(), panel = cp->GetAbsoluteRect();
    EXPECT_TRUE(Inside(box, panel));
    EXPECT_NEAR(box.Bottom, panel.Bottom, cp->GetBorderWidth() + 1) << "along the panel's foot";
    EXPECT_GE(cp->GetHeight(), cp->GetRealCaptionHeight() + strip->GetHeight()) << "below the header";
    EXPECT_GE(below->GetTop(), cp->GetTop() + cp->GetHeight()) << "the next patch's panel moves down";
    ExpectDrawn(strip);
    StoreNew(strip);
    EXPECT_EQ(strip->GetNbPresets(), 1);

    PresetSwitch(cp, false);
    EXPECT_FALSE(strip->GetVisible());
    EXPECT_FLOAT_EQ(cp->GetHeight(), height);
}

} // namespace
} // namespace tarvo::test
