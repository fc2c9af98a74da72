// The saved keys of faders, read back, and preset recall with fades.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "StandardTestSupport.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"

namespace tarvo::testing {
namespace {

// Saves a fader's value into an INI object, checks which keys appear, and loads it back into a
// second fader or the same one. The tests go through the fixture's Ini, so a step that asserts on
// exact keys must clear what earlier steps left in section "S". SaveData is set against
// SaveDataPreset for the settings section that just the former writes. LoadData, LoadDataPreset
// and LoadDataFade are checked for the value they leave, the reports they send and the fades they
// queue.
class FaderSaveTest : public StandardTest {
  protected:
    TuMemIniFile Ini{"/nonexistent/fader-test.ini"};
    std::vector<std::string> Keys(const std::string& S) {
        TStringList keys;
        Ini.ReadSection(S, keys);
        return keys;
    }
};

using TMake = std::function<TuFader*(TuComponent*)>;
using TFill = std::function<void(TuFader*)>;

// One row of the round trip. make runs twice per row, for the fader that saves and the one that
// loads, so it has to give the same caption both times: the key names are built from it.
struct TSaveCase {
    const char* name;
    TMake make;
    // May be null, and then the value set by make is what gets saved.
    TFill fill;
    // Compared as an ordered list, so a change in writing order fails too. Empty means the fader
    // stores nothing.
    std::vector<std::string> keys; // in section "S", written in this order
};

TEST_F(FaderSaveTest, KeysByFlowTypeAndReadBack) {
    const auto slider = [](TuComponent* o) {
        return TuFader::CreateFloatSlider(o, "gain", 0, 0, "", "%.2f");
    };
    const auto array = [](TuComponent* o) { return TuFader::CreateArrayValue(o, "gain", 0, 0, "", "%.2f"); };
    const auto colour = [](TuComponent* o) { return TuFader::CreateColorFader(o, "gain", 0, 0); };
    const auto setLen = [](int32_t n) { return [n](TuFader* f) { f->EVT->setLen(n); }; };
    const TSaveCase cases[] = {
        {"one value", slider, [](TuFader* f) { f->SetValue(0.5f, false); }, {"Vgain"}},
        {"empty number", slider, setLen(0), {"TABgainL"}},
        {"null number", slider, setLen(-1), {"TABgainL"}},
        {"number array",
         slider,
         [](TuFader* f) {
             // Three cells move a slider from the single key Vgain to the pair TABgainV and
             // TABgainL; the row "one value" uses the same factory.
             f->EVT->setLen(3);
             f->EVT->Pvalue[2] = 0.75f;
         },
         {"TABgainV", "TABgainL"}},
        {"array",
         array,
         [](TuFader* f) {
             f->EVT->setLen(2);
             f->EVT->Pvalue[0] = 0.25f;
             f->EVT->Pvalue[1] = 1;
         },
         {"TABgainV", "TABgainL"}},
        {"empty array", array, setLen(0), {"TABgainL"}},
        {"one element array", array, [](TuFader* f) { f->EVT->Pvalue[0] = 0.5f; }, {"TABgainV", "TABgainL"}},
        {"text",
         [](TuComponent* o) { return TuFader::CreateTextField(o, "gain", "a, \"b\"", 0, 0); },
         nullptr,
         {"Tgain"}},
        {"bitwise",
         [](TuComponent* o) { return TuFader::CreateBitwiseValue(o, "gain", 0, 0, ""); },
         [](TuFader* f) { f->EVT->SetRawCell(0, 0xFFFFFFFFu); },
         {"Hgain"}},
        {"colour", colour, [](TuFader* f) { f->SetColorValue(0x80FF0000u, -1); }, {"COLgain"}},
        {"colour array",
         colour,
         [](TuFader* f) { f->SetColorValue(0xFF00FF00u, 1); },
         {"COLgainV", "COLgainL"}},
        {"empty colour", colour, setLen(0), {"COLgainL"}},
        {"midi", [](TuComponent* o) { return TuFader::CreateMIDIFader(o, "gain", 0, 0); }, nullptr, {}},
        {"trigger led",
         [](TuComponent* o) { return TuSwitch::CreateTriggerLed(o, "gain", 0, 0); },
         nullptr,
         {}},
        {"switch",
         [](TuComponent* o) { return TuSwitch::CreateSwitch(o, "gain", 0, 0); },
         [](TuFader* f) { f->SetValue(1, false); },
         {"Vgain"}},
    };
    for (const auto& c : cases) {
        // The rows share one section and one caption, so keys left by the previous row would show
        // up in this row's list.
        Ini.Clear();
        TuFader* src = c.make(Owner);
        // Calling an empty std::function throws, hence the check.
        if (c.fill) c.fill(src);
        src->SaveDataPreset(Ini, "S");
        EXPECT_EQ(Keys("S"), c.keys) << c.name;
        TuFader* dst = c.make(Owner);
        // No row saves a single 0.125, so a load that did nothing cannot pass the comparison below
        // by luck.
        dst->EVT->setLen(1);
        dst->EVT->Pvalue[0] = 0.125f; // something else before loading
        dst->LoadDataPreset(Ini, "S");
        // With nothing stored there is no value to get back. The load above has still run, on a
        // section without keys.
        if (c.keys.empty()) continue;
        EXPECT_TRUE(dst->EVT->Compare(*src->EVT))
            << c.name << ": length " << dst->EVT->Flen << " for " << src->EVT->Flen;
    }
    // Bitwise values are written as unsigned numbers.
    Ini.Clear();
    TuFader* bits = TuFader::CreateBitwiseValue(Owner, "b", 0, 0, "");
    bits->EVT->SetRawCell(0, 0xFFFFFFFFu);
    bits->SaveDataPreset(Ini, "S");
    // Read as text on purpose: written as a signed number, the same 32 bits would show here as
    // "-1".
    EXPECT_EQ(Ini.ReadString("S", "Hb", ""), "4294967295");
    // A null array is written as 0, never -1, and comes back empty.
    TuFader* arr = TuFader::CreateArrayValue(Owner, "arr", 0, 0, "", "%.2f");
    arr->EVT->SetNULL();
    arr->SaveDataPreset(Ini, "S");
    // The fallback of 99 tells a stored 0 from a missing key.
    EXPECT_EQ(Ini.ReadInteger("S", "TABarrL", int64_t{99}), 0);
    arr->LoadDataPreset(Ini, "S");
    EXPECT_EQ(arr->EVT->Flen, 0);
}

TEST_F(FaderSaveTest, MissingKeysAndNames) {
    // With neither a caption nor a saved name there is nothing to build a key from, and even
    // SaveData then creates no section.
    TuFader* f = TuFader::CreateFloatSlider(Owner, "", 0, 0, "", "%.2f");
    f->SaveData(Ini, "S");
    TStringList sections;
    Ini.ReadSections(sections);
    EXPECT_TRUE(sections.empty()) << "no name, no keys";
    f->SavedName = "level";
    f->SetValue(0.5f, false);
    f->SaveDataPreset(Ini, "S");
    EXPECT_TRUE(Ini.ValueExists("S", "Vlevel")); // the saved name wins over the caption
    EXPECT_FLOAT_EQ(f->ReadFloatValue(Ini, "S"), 0.5f);

    // A file with one value leaves an array fader as it was.
    TuFader* arr = TuFader::CreateArrayValue(Owner, "level", 0, 0, "", "%.2f");
    // A length of three would give way to one if the load took up Vlevel, which f has just stored
    // under the same name.
    arr->EVT->setLen(3);
    arr->LoadDataPreset(Ini, "S");
    EXPECT_EQ(arr->EVT->Flen, 3);
    // A number without any key takes its default value.
    TuFader* d = TuFader::CreateFloatSlider(Owner, "other", 0, 0, "", "%.2f");
    d->DefaultValue = 0.25f;
    // Differs from the default, so the 0.25 expected below can come only from the load.
    d->SetValue(0.75f, false);
    d->LoadDataPreset(Ini, "S");
    EXPECT_FLOAT_EQ(d->EVT->Pvalue[0], 0.25f);
    // Faders that need no saving neither write nor read.
    TuFader* m = TuFader::CreateBitMapFader(Owner, "level", 0, 0);
    // Vlevel from the first fader is still in "S" and would make the check below fail.
    Ini.Clear();
    m->SaveData(Ini, "S");
    EXPECT_TRUE(Keys("S").empty());
}

// A loaded value reports at once, and the receiver may free the fader: the
// load then ends without touching it, and a fader that lives on is marked
// for its new value.
TEST_F(FaderSaveTest, ALoadedValueWhoseReportFreesTheFaderEndsItsLoad) {
    struct TFreeing : TuComponent {
        TuFader* Target = nullptr;
        void CallBack(TuComponent*, intptr_t, intptr_t, intptr_t) override {
            // Target is emptied before Free, so a second report finds null and does not free the
            // fader twice. The null also proves afterwards that the report arrived.
            if (TuFader* t = std::exchange(Target, nullptr)) t->Free();
        }
    } freeing;
    Ini.WriteData("S", "Vgain", 0.5f);
    TuFader* f = TuFader::CreateFloatSlider(Owner, "gain", 0, 0, "", "%.2f");
    f->CallBackID = Id;
    f->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&freeing));
    freeing.Target = f;
    // Created before the count is taken, so the drop by one below is due to f alone.
    TuFader* kept = Watch(TuFader::CreateFloatSlider(Owner, "gain", 0, 0, "", "%.2f"));
    const int32_t before = Owner->ComponentCount();
    // f is freed inside this call and must not be used after it; the checks look at the receiver
    // and the owner instead.
    f->LoadData(Ini, "S");
    EXPECT_EQ(freeing.Target, nullptr);
    EXPECT_EQ(Owner->ComponentCount(), before - 1);
    // Cleared so that the mark found below comes from this load and not from creating the fader.
    kept->NeedUpdate = 0;
    kept->LoadData(Ini, "S");
    EXPECT_FLOAT_EQ(kept->EVT->Pvalue[0], 0.5f);
    EXPECT_TRUE(kept->NeedUpdate);
}

TEST_F(FaderSaveTest, SettingsStayOutOfPresets) {
    TuFader* f = TuFader::CreateFloatSlider(Owner, "gain", 0, 0, "", "%.2f");
    f->SaveDataPreset(Ini, "S");
    // The settings section is named from the section, the caption and "SE": "S" + "gain" + "SE".
    EXPECT_FALSE(Ini.SectionExists("SgainSE"));
    f->SaveData(Ini, "S");
    EXPECT_TRUE(Ini.SectionExists("SgainSE"));
    // Without this, the section written by the SaveData above would still exist and hide the
    // effect of the switch.
    Ini.Clear();
    f->SaveSettingsDisabled = LongBoolTrue;
    f->SaveData(Ini, "S");
    EXPECT_FALSE(Ini.SectionExists("SgainSE"));
    // The switch holds back the settings only; the value is still saved.
    EXPECT_TRUE(Ini.ValueExists("S", "Vgain"));
}

TEST_F(FaderSaveTest, FadedRecall) {
    TuFader* f = Watch(TuFader::CreateFloatSlider(Owner, "gain", 0, 0, "", "%.2f"));
    f->SetValue(1, false);
    f->SaveDataPreset(Ini, "S");
    f->SetValue(0, false);
    Forget();
    // The last argument turns fading on; the same call with 0 further down jumps at once.
    f->LoadDataFade(Ini, "S", 1000, 0, LongBoolTrue);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 0); // travels there with the fade steps
    // Has to stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(Fades().Count(), 1);
    EXPECT_FLOAT_EQ(Fades()[0]->TargetValue, 1);
    EXPECT_EQ(Reports(), 0);
    // Without fading it jumps, as a plain preset load.
    f->LoadDataFade(Ini, "S", 1000, 0, 0);
    EXPECT_FLOAT_EQ(f->EVT->Pvalue[0], 1);
    EXPECT_EQ(Reports(), 1);
    // Texts never fade.
    TuFader* t = TuFader::CreateTextField(Owner, "txt", "abc", 0, 0);
    t->SaveDataPreset(Ini, "S");
    t->SetTextValue("x");
    t->LoadDataFade(Ini, "S", 1000, 0, LongBoolTrue);
    EXPECT_EQ(t->EVT->GetText(), "abc");
    // The count is the same as after the slider's first recall, so the text has queued no fade of
    // its own.
    EXPECT_EQ(Fades().Count(), 1);
}

} // namespace
} // namespace tarvo::testing
