#pragma once
// Test support of the preset lists: a real patch holding a probe module with
// a fader, a switch, a list, a colour and a text field, each taking part in
// presets through the fader's own preset keys; a fade clock the test moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/values/uPresetFades.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {

inline constexpr int32_t PresetProbeType = 9301;

class TpgPresetProbe : public TpgTestModule {
  public:
    using TpgTestModule::TpgTestModule;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t) override {
        for (TuFader* f : Controls())
            f->SaveDataPreset(AIniFile, context + PresetUIDStr);
    }
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t,
                    int32_t AShape) override {
        const std::string S = context + PresetUIDStr;
        for (TuFader* f : Controls())
            if (f == Sw)
                Sw->SetValuePresetFade(Sw->ReadFloatValue(AIniFile, S), AFadeTime, AShape, Sw->FadePresets);
            else
                f->LoadDataFade(AIniFile, S, AFadeTime, AShape, LongBoolTrue);
    }
    std::vector<TuFader*> Controls() const { return {Level, Sw, List, Colour, Text}; }
    TuFader* Level = nullptr;
    TuSwitch* Sw = nullptr;
    TuListBox* List = nullptr;
    TuFader* Colour = nullptr;
    TuFader* Text = nullptr;
};

inline TuModule* MakePresetProbe(const TModuleCreateArgs& a) {
    return NewModule<TpgPresetProbe>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
        auto& p = static_cast<TpgPresetProbe&>(m);
        m.SavedInPreset = LongBoolTrue;
        p.Level = TuFader::CreateFloatSlider(&m, "level", 0, 0, "", "%g");
        p.Level->SetMinMax(0, 100);
        p.Sw = TuSwitch::CreateSwitch(&m, "sw", 0, 0);
        p.List = TuListBox::CreateComboBox(&m, "list", 0, 0, "\"a\",\"b\",\"c\"");
        p.Colour = TuFader::CreateColorFader(&m, "colour", 0, 0);
        p.Text = TuFader::CreateTextField(&m, "text", "", 0, 0);
        for (TuFader* f : p.Controls()) {
            m.registerControl(f, true, false, true);
            f->SavedInPreset = LongBoolTrue;
        }
    });
}

inline double& PresetTestNow() {
    static double now = 0;
    return now;
}

class PresetTest : public ModuleTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        Dir = test::MakeTempFolder("tarvo-presets");
        PresetServices() = TPresetServices{};
        // Recalls on the preset thread write to the info line too.
        PresetServices().InfoLine = [this](const std::string& s, int32_t) {
            std::lock_guard<std::mutex> g(InfosLock);
            Infos.push_back(s);
        };
        PresetTestNow() = 1000;
        SetPresetFadeClock([] { return PresetTestNow(); });
        OpenPatch({[](TModuleTypeTable& t) {
                      t.Register({PresetProbeType, "TpgPresetProbe", MakePresetProbe});
                  }},
                  {}, ForgetFamilies);
        patch->SetCaption("pat");
        Probe = static_cast<TpgPresetProbe*>(patch->AddModule(PresetProbeType, 10, 10));
        Panel = patch->Presets();
        // The strip as a shown patch has it (a hidden one makes it when needed).
        Panel->EnsureStrip();
    }
    void TearDown() override {
        ClosePatch();
        SetPresetFadeClock(nullptr);
        PresetServices() = TPresetServices{};
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
        ModuleTest::TearDown();
    }
    // Sets the probe's values: level, switch, list index, colour, text.
    void Set(float L, bool S, int32_t I, TAlphaColor C, const std::string& T) {
        Probe->Level->SetValue(L, false);
        Probe->Sw->SetValue(S ? Probe->Sw->EVT->FMax : Probe->Sw->EVT->FMin, false);
        Probe->List->setItemIndex(I);
        Probe->Colour->SetColorValue(C, -1);
        Probe->Text->SetTextValue(T);
    }
    // Read under the preset lists' lock, which a preset thread's recall holds.
    float Level() const {
        TPresetListsScope lock;
        return Probe->Level->EVT->GetValue();
    }
    // Runs the fade steps until the clock has passed AMs from now.
    void AdvanceFades(double AMs) {
        PresetTestNow() += AMs;
        ProcessPresetFades();
    }

    TpgPresetProbe* Probe = nullptr;
    TuPresetPanel* Panel = nullptr;
    std::mutex InfosLock;
    std::vector<std::string> Infos;
    std::string Dir;
};

} // namespace tarvo::testing
