// Control modules on a shown control panel: the user drags a fader, clicks
// switches of a group, presses a button and chooses a list row with the
// mouse; and setting inlets driven from a rack thread (as a block drives
// them) while the main thread paints the panel.
#include <atomic>
#include <thread>

#include "controls/visual/uListboxVisual.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgFader.h"
#include "modules/controls/pgListBox.h"
#include "modules/controls/pgSwitch.h"
#include "tests/controls/VisualTestSupport.h"
#include "tests/modules/controls/ControlModuleSupport.h"

namespace tarvo::testing {
namespace {

class ControlModulesOnPanel : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        ModuleServices() = TModuleServices{};
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        TarvoSettings.SwitchesModulesList = new TModuleRefList;
        Patch = new TTestPatch();
        Patch->ControlPanel = Panel;
    }
    void TearDown() override {
        delete std::exchange(Patch, nullptr);
        delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
        delete std::exchange(TarvoSettings.SwitchesModulesList, nullptr);
        ModuleServices() = TModuleServices{};
        VisualTest::TearDown();
    }
    template <class M> M* Make(int32_t Num) {
        for (const TModuleKind& k : ControlModuleKinds())
            if (k.Num == Num) return static_cast<M*>(k.Create(Patch, 0, 0, -1, -1));
        ADD_FAILURE() << Num;
        return nullptr;
    }
    // A point inside the control, AFraction of its width from its left.
    static TPointF Inside(TuControlBase* C, float AFraction = 0.5f) {
        return {C->GetLeft() + C->GetWidth() * AFraction, C->GetTop() + C->GetHeight() / 2};
    }
    void Click(const TPointF& P) {
        UiSynth::MouseMove(F(), P);
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, P);
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, P);
        Serve(5);
    }
    TTestPatch* Patch = nullptr;
};

TEST_F(ControlModulesOnPanel, FaderDraggedThenResetOnReleaseWithAutoReset) {
    auto* m = Make<TpgControl_Fader_Horizontal>(3);
    TuFader* f = m->ControlInform;
    ASSERT_TRUE(f->GetVisible());
    Serve(5);
    const TPointF a = Inside(f, 0.1f), b = Inside(f, 0.9f);
    UiSynth::MouseMove(F(), a);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, a);
    UiSynth::MouseMove(F(), {(a.X + b.X) / 2, a.Y});
    UiSynth::MouseMove(F(), b);
    EXPECT_GT(f->EVT->GetValue(), 0.5f); // the module's outlet is the control
    m->AutoReset->SetValue(1, false);
    m->ResetValue->SetValue(0.25f, false);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, b);
    ServeUntil([&] { return f->EVT->GetValue() == 0.25f; });
    EXPECT_FLOAT_EQ(f->EVT->GetValue(), 0.25f);
    EXPECT_FLOAT_EQ(m->MousePressed->EVT->GetValue(), 0);
}

TEST_F(ControlModulesOnPanel, ClickedSwitchesOfAGroupAndAPressedButton) {
    auto* a = Make<TpgControl_Switch>(9);
    auto* b = Make<TpgControl_Switch>(9);
    for (TpgControl_Switch* s : {a, b})
        s->group->setItemIndex(1);
    Serve(5);
    Click(Inside(a->Switch()));
    EXPECT_TRUE(a->Switch()->IsOn());
    Click(Inside(b->Switch()));
    EXPECT_TRUE(b->Switch()->IsOn());
    EXPECT_FALSE(a->Switch()->IsOn());

    auto* button = Make<TpgControl_Button>(8);
    button->ONvalue->SetValue(4, false);
    Serve(5);
    button->Process();
    // Held down over three blocks: ON in the first only.
    const TPointF p = Inside(button->Button());
    UiSynth::MouseMove(F(), p);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, p);
    std::vector<float> blocks;
    for (int i = 0; i < 3; ++i) {
        button->Process();
        blocks.push_back(button->Button()->EVT->GetValue());
    }
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, p);
    EXPECT_EQ(blocks, (std::vector<float>{4, 0, 0}));
}

TEST_F(ControlModulesOnPanel, AClickedRowBecomesTheTextOutlet) {
    auto* m = Make<TpgControl_Listbox>(177);
    TuListBox* l = m->List();
    Serve(5); // painted: the rows have their height
    float y = -1;
    for (float dy = 1; dy < l->GetHeight() && y < 0; dy += 1)
        if (l->GetItemIndexAtYPos(dy) == 2) y = l->GetTop() + dy + 2;
    ASSERT_GE(y, 0);
    Click({Inside(l).X, y});
    EXPECT_EQ(l->getItemIndex(), 2);
    EXPECT_EQ(m->Text->EVT->GetText(), "C");
}

// What a wire does on a rack thread: the block holds the patch lock and marks
// its thread; the setting inlets hand what the control draws to the main
// thread, which paints all along.
TEST_F(ControlModulesOnPanel, SettingInletsFromARackThreadWhileThePanelPaints) {
    auto* fader = Make<TpgControl_Fader_Horizontal>(3);
    auto* sw = Make<TpgControl_Switch>(9);
    auto* list = Make<TpgControl_Listbox>(177);
    Serve(5);
    // The inlets are found before the thread starts: their captions are the
    // main thread's (a control's caption changes there).
    TuFader *symbol = In(fader, "symbol"), *precision = In(fader, "precision"), *scale = In(fader, "scale"),
            *caption = In(fader, "caption"), *offCaption = In(sw, "OFF caption"), *colour = In(sw, "color"),
            *item = In(list, "item to add"), *add = In(list, "add item");
    auto text = [](TuFader* F, const std::string& S) {
        TEVT ev(nullptr, 1);
        ev.SetText(S);
        F->SetEVTValue(&ev);
    };
    auto value = [](TuFader* F, float V) {
        TEVT ev(nullptr, 1);
        ev.setLen(1);
        ev.Pvalue[0] = V;
        F->SetEVTValue(&ev);
    };
    std::atomic<bool> done{false};
    constexpr int Blocks = 299; // the last precision is x.xxxxx
    std::thread rack([&] {
        for (int k = 1; k <= Blocks; ++k) {
            Patch->LockPatch();
            {
                TModuleBlockScope block;
                text(symbol, "u" + std::to_string(k));
                value(precision, float(k % 7));
                value(scale, float(k % 3));
                text(caption, "level " + std::to_string(k));
                text(offCaption, "off " + std::to_string(k));
                TEVT c(nullptr, 1);
                c.SetColorValue(0xFF000000u | uint32_t(k));
                colour->SetEVTValue(&c);
                text(item, "item " + std::to_string(k));
                value(add, 1);
                value(add, 0);
            }
            Patch->unLockPatch();
            std::this_thread::yield();
        }
        done = true;
    });
    while (!done) {
        Serve(1);
        Shot();
    }
    rack.join();
    Serve(20);
    EXPECT_EQ(fader->ControlInform->GetSymbol(), "u" + std::to_string(Blocks));
    EXPECT_EQ(fader->ControlInform->FormatString, "%." + std::to_string(Blocks % 7) + "f");
    EXPECT_EQ(fader->ControlInform->GetCaption(), "level " + std::to_string(Blocks));
    EXPECT_EQ(sw->Switch()->OffCaption, "off " + std::to_string(Blocks));
    EXPECT_EQ(sw->Switch()->GetQuickColor(), 0xFF000000u | uint32_t(Blocks));
    EXPECT_GT(list->List()->Count(), 4);
    EXPECT_EQ(list->List()->Items().back(), "item " + std::to_string(Blocks));
}

} // namespace
} // namespace tarvo::testing
