// Preset lists in their owners' documents and in preset files: the saved
// keys, older forms, the compressed content, and single presets written to
// and read from files.
#include <gtest/gtest.h>

#include <fstream>
#include <zlib.h>

#include "core/files/uFiles.h"
#include "engine/modules/uPresetContent.h"
#include "tests/engine/preset_test_support.h"

namespace tarvo {
namespace {

using testing::PresetTest;

TEST(PresetContent, CompressesUtf16AndBoundsWhatItInflates) {
    const std::string text = "[VERSION]\nsave version=124\n[x]\nname=caf\xC3\xA9\n";
    const TPresetBytes z = ZipPresetText(text);
    ASSERT_FALSE(z.empty());
    EXPECT_EQ(z[0], 0x78); // a zlib stream
    EXPECT_EQ(UnzipPresetText(z).value(), text);
    // The stream holds UTF-16LE code units.
    std::vector<uint8_t> raw(400);
    uLongf n = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &n, z.data(), uLong(z.size())), Z_OK);
    EXPECT_EQ(n, 2 * UTF16Length(text));
    EXPECT_EQ(raw[0], '[');
    EXPECT_EQ(raw[1], 0);
    // A stream that inflates past the limit, a damaged one, a truncated one.
    const TPresetBytes big = ZipPresetText(std::string(100000, 'a'));
    EXPECT_FALSE(UnzipPresetText(big, 1000).has_value());
    TPresetBytes bad = z;
    bad[bad.size() / 2] ^= 0xFF;
    EXPECT_FALSE(UnzipPresetText(bad).has_value());
    EXPECT_FALSE(UnzipPresetText(TPresetBytes(z.begin(), z.begin() + long(z.size() / 2))).has_value());
    // A stream refused is refused again, and what it is refused for stays its
    // own: the same bytes under a larger limit and good bytes next read whole.
    EXPECT_FALSE(UnzipPresetText(big, 1000).has_value());
    EXPECT_EQ(UnzipPresetText(big, 200000).value(), std::string(100000, 'a'));
    EXPECT_FALSE(UnzipPresetText(big, 1000).has_value());
    EXPECT_EQ(UnzipPresetText(z).value(), text);
    EXPECT_EQ(PresetTextToHex("abc"), "616263");
    EXPECT_EQ(PresetTextToHex("\xC3\xA9"), "C3A9");
    EXPECT_FALSE(PresetHexToBytes("6G").has_value());
    EXPECT_FALSE(PresetHexToBytes("616").has_value());
}

class PresetFiles : public PresetTest {
  protected:
    void FillThree() {
        Set(1, false, 0, 0, "one");
        Panel->AddNewPreset();
        Panel->CreateNewPreset(); // stays empty
        Set(3, false, 0, 0, "three");
        Panel->AddNewPreset();
        Panel->PresetAt(0)->SetCaption("first");
        Panel->PresetAt(2)->SetCaption("third");
    }
};

TEST_F(PresetFiles, SavedSectionKeepsFilledPresetsAndReadsBack) {
    FillThree();
    TuMemIniFile ini("");
    Panel->SaveData(ini, "PPRESETS");
    EXPECT_EQ(ini.ReadInteger("PPRESETS", "VERSION", 0), 124);
    EXPECT_EQ(ini.ReadInteger("PPRESETS", "NBPRESETS", 0), 3);
    EXPECT_TRUE(ini.ValueExists("PPRESETS", "PRESET0"));
    EXPECT_FALSE(ini.ValueExists("PPRESETS", "PRESET1"));
    EXPECT_FALSE(ini.ValueExists("PPRESETS", "PRESETNAME1"));
    EXPECT_EQ(ini.ReadString("PPRESETS", "PRESETNAME2", ""), "third");
    EXPECT_EQ(ini.ReadInteger("PPRESETS", "CURRENT NUM", -1), 2);
    // The hex is the preset document's UTF-8 bytes.
    const std::optional<TPresetBytes> doc = PresetHexToBytes(ini.ReadString("PPRESETS", "PRESET2", ""));
    ASSERT_TRUE(doc.has_value());
    const std::string text(doc->begin(), doc->end());
    EXPECT_EQ(text.rfind("[VERSION]", 0), 0u);
    EXPECT_NE(text.find("three"), std::string::npos);

    TuPatch other(nullptr);
    TuPresetPanel* o = other.Presets();
    o->LoadData(ini, "PPRESETS");
    ASSERT_EQ(o->GetNbPresets(), 3);
    EXPECT_TRUE(o->IsEmpty(1));
    EXPECT_EQ(o->GetPresetName(2), "2-third");
    EXPECT_EQ(o->FCurrentPreset, 2);
    EXPECT_EQ(o->ListPresetCB->getItemIndex(), 2);
    EXPECT_EQ(o->PresetAt(2)->ContentText(), text);
    // Loading replaces the list.
    o->LoadData(ini, "PPRESETS");
    EXPECT_EQ(o->GetNbPresets(), 3);
}

TEST_F(PresetFiles, ButtonsKeepTheirIdsAndALongListReadsBackWhole) {
    // More presets than an uncounted list is searched for: each has its own
    // section, so the whole count is believed.
    std::vector<int64_t> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(Panel->CreateNewPreset()->UID());
    TuMemIniFile ini("");
    Panel->SaveData(ini, "S");
    Panel->ClearAll();
    Panel->LoadData(ini, "S");
    ASSERT_EQ(Panel->GetNbPresets(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Panel->PresetAt(i)->UID(), ids[size_t(i)]) << i;
    // A copy read while the first list lives takes ids of its own.
    TuPatch other(nullptr);
    other.Presets()->LoadData(ini, "S");
    ASSERT_EQ(other.Presets()->GetNbPresets(), 40);
    EXPECT_NE(other.Presets()->PresetAt(0)->UID(), ids[0]);
    EXPECT_EQ(FindPresetButtonByUID(ids[0]), Panel->PresetAt(0));
}

TEST_F(PresetFiles, OlderFormsAreRead) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
        int32_t count;
    };
    const std::string hexZipped = [] {
        const TPresetBytes z = ZipPresetText("[VERSION]\nsave version=100\n");
        return PresetBytesToHex(z.data(), z.size());
    }();
    const std::vector<Case> cases = {
        {"no count: the highest name",
         {{"PRESETNAME5", "x"}, {"PRESETNAME2", "y"}, {"PRESETNAME40", "z"}},
         6},
        {"no count, no names", {}, 0},
        {"zipped bytes", {{"NBPRESETS", "1"}, {"ZIPPED", "1"}, {"PRESET0", hexZipped}}, 1},
        {"damaged count", {{"NBPRESETS", "99999999"}}, 32},
    };
    for (const Case& c : cases) {
        TuMemIniFile ini("");
        ini.WriteInteger("S", "VERSION", 100);
        for (const auto& [k, v] : c.keys)
            ini.WriteString("S", k, v);
        Panel->LoadData(ini, "S");
        EXPECT_EQ(Panel->GetNbPresets(), c.count) << c.what;
    }
    // The zipped content loads as it is, and saves back in the plain form.
    TuMemIniFile ini("");
    ini.WriteString("S", "NBPRESETS", "1");
    ini.WriteString("S", "ZIPPED", "1");
    ini.WriteString("S", "PRESET0", hexZipped);
    Panel->LoadData(ini, "S");
    EXPECT_EQ(
        PresetBytesToHex(Panel->PresetAt(0)->ZippedArray.data(), Panel->PresetAt(0)->ZippedArray.size()),
        hexZipped);
    EXPECT_TRUE(Panel->ignoredInParentGlobalColor);
    TuMemIniFile out("");
    Panel->SaveData(out, "T");
    EXPECT_FALSE(out.ValueExists("T", "ZIPPED"));
    EXPECT_EQ(out.ReadString("T", "PRESET0", ""), PresetTextToHex("[VERSION]\nsave version=100\n"));
    // Texts kept under the older NO_NAME section, and hex that is not hex.
    TuMemIniFile old("");
    old.WriteString("S", "NBPRESETS", "2");
    old.WriteString("SNO_NAME", "PRESET", "1");
    old.WriteString("SNO_NAME", "PRESET0", PresetTextToHex("[a]\nb=1\n"));
    old.WriteString("SNO_NAME", "PRESET1", "XYZ!");
    Panel->LoadData(old, "S");
    EXPECT_EQ(Panel->PresetAt(0)->ContentText(), "[a]\nb=1\n");
    EXPECT_TRUE(Panel->IsEmpty(1));
}

TEST_F(PresetFiles, PatchFilesAndRackSectionsCarryTheList) {
    const std::string file = Dir + "/with.pat";
    ASSERT_TRUE(patch->SavePatch(file, "test"));
    EXPECT_EQ(uFileReadAllText(file).find("PRESETS]"), std::string::npos); // none yet
    FillThree();
    ASSERT_TRUE(patch->SavePatch(file, "test"));
    TuPatch back(nullptr);
    ASSERT_TRUE(back.openPatch(file));
    ASSERT_EQ(back.Presets()->GetNbPresets(), 3);
    EXPECT_EQ(back.Presets()->GetPresetName(0), "0-first");
    // The module ids come back with the patch, so its preset recalls there.
    auto* probe = static_cast<testing::TpgPresetProbe*>(back.findModuleByIndex(0));
    back.Presets()->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(probe->Level->EVT->GetValue(), 1);
    EXPECT_EQ(probe->Text->EVT->GetText(), "one");
}

TEST_F(PresetFiles, AHiddenPatchStripIsMadeOnlyWhenNeededAndThenAsIfMadeAtOnce) {
    constexpr TAlphaColor Col = 0xFF20C0C0;
    const std::string file = Dir + "/bare.pat";
    ASSERT_TRUE(patch->SavePatch(file, "test"));
    TuPatch back(nullptr);
    ASSERT_TRUE(back.openPatch(file));
    TuPresetPanel* hidden = back.Presets();
    // Made, saved and opened without presets and never shown: no strip, and
    // the panel keeps the height the strip gives it.
    EXPECT_FALSE(hidden->StripBuilt());
    EXPECT_EQ(hidden->ListPresetCB, nullptr);
    EXPECT_FLOAT_EQ(hidden->GetHeight(), Panel->GetHeight());
    // A colour given while hidden reaches the strip made when it shows.
    hidden->SetGlobalColor(Col, 0);
    Panel->SetGlobalColor(Col, 0);
    hidden->SetCanShow(true);
    hidden->SetVisible(true);
    ASSERT_TRUE(hidden->StripBuilt());
    for (auto pick : {+[](TuPresetPanel* p) -> TuControlBase* { return p->StoreNewBtn; },
                      +[](TuPresetPanel* p) -> TuControlBase* { return p->ListPresetCB; },
                      +[](TuPresetPanel* p) -> TuControlBase* { return p->NextBtn; }}) {
        EXPECT_EQ(pick(hidden)->GetBackColor(), pick(Panel)->GetBackColor());
        EXPECT_FLOAT_EQ(pick(hidden)->FLeft, pick(Panel)->FLeft);
        EXPECT_EQ(pick(hidden)->FVisible.IsOn(), pick(Panel)->FVisible.IsOn());
        EXPECT_EQ(pick(hidden)->GetCanShow(), pick(Panel)->GetCanShow());
    }
    // A preset stored on a panel never shown goes into the pop-up list.
    TuPatch fresh(nullptr);
    EXPECT_FALSE(fresh.Presets()->StripBuilt());
    fresh.Presets()->AddNewPreset();
    ASSERT_EQ(fresh.Presets()->GetNbPresets(), 1);
    EXPECT_EQ(fresh.Presets()->PresetAt(0)->Owner(), fresh.Presets()->PresetListPanel);
    EXPECT_EQ(fresh.Presets()->ListPresetCB->Items().size(), 1u);
}

TEST_F(PresetFiles, APresetFileHoldsOneDocumentAndLoadsIntoTheCurrentPreset) {
    FillThree();
    Panel->FCurrentPreset = 0;
    Set(7, false, 0, 0, "seven");
    const std::string file = Dir + "/snap.patchpreset";
    ASSERT_TRUE(Panel->doSavePresetToFile(file));
    EXPECT_EQ(Panel->PresetAt(0)->FCaption, "snap");
    EXPECT_EQ(Panel->LastFileName, file);
    const std::string text = uFileReadAllText(file);
    EXPECT_EQ(text, Panel->PresetAt(0)->presetString);
    EXPECT_EQ(text.rfind("[VERSION]", 0), 0u);

    TuPatch other(nullptr);
    auto* probe = static_cast<testing::TpgPresetProbe*>(other.AddModule(testing::PresetProbeType, 0, 0));
    // Another patch's module takes the values when it has the same preset id.
    probe->PresetUIDStr = Probe->PresetUIDStr;
    TuPresetPanel* o = other.Presets();
    ASSERT_TRUE(o->doLoadPresetFromFile(file));
    ASSERT_EQ(o->GetNbPresets(), 1);
    EXPECT_EQ(o->PresetAt(0)->FCaption, "snap");
    EXPECT_FLOAT_EQ(probe->Level->EVT->GetValue(), 7);
    EXPECT_EQ(probe->Text->EVT->GetText(), "seven");
    o->GetPresetFileExt();
    EXPECT_EQ(o->PresetExt, "patchpreset");
    o->ModulePresetExt = "mine";
    o->GetPresetFileExt();
    EXPECT_EQ(o->PresetFilter, "Preset (*.mine)| *.mine");
}

TEST_F(PresetFiles, LegacyAndMissingFiles) {
    Set(4, false, 0, 0, "");
    Panel->AddNewPreset();
    const std::string doc = Panel->PresetAt(0)->ContentText();
    Set(0, false, 0, 0, "");
    const TPresetBytes z = ZipPresetText(doc);
    const std::string legacy = Dir + "/old.patchpreset";
    {
        std::ofstream f(legacy);
        f << "[VERSION]\ndate tarvo=110\n[PRESET]\nPRESET=" << PresetBytesToHex(z.data(), z.size()) << "\n";
    }
    ASSERT_TRUE(Panel->doLoadPresetFromFile(legacy));
    EXPECT_FLOAT_EQ(Level(), 4);
    EXPECT_EQ(Panel->PresetAt(0)->FCaption, "old");

    Set(9, false, 0, 0, "");
    EXPECT_FALSE(Panel->doLoadPresetFromFile(Dir + "/none.patchpreset"));
    EXPECT_FALSE(Panel->doLoadPresetFromFile(Dir + "/nofolder/x.patchpreset"));
    EXPECT_TRUE(Traced("none.patchpreset"));
    EXPECT_FLOAT_EQ(Level(), 9);
    EXPECT_EQ(Panel->PresetAt(0)->FCaption, "old");
    // A folder that does not exist asks for a name (no dialog here: nothing written).
    EXPECT_FALSE(Panel->doSavePresetToFile(Dir + "/nofolder/x.patchpreset"));
    EXPECT_FALSE(uFileExists(Dir + "/nofolder/x.patchpreset"));
}

TEST_F(PresetFiles, TheCurrentNumberPastTheEndNeverIndexesOutside) {
    FillThree();
    Panel->FCurrentPreset = 9;
    const std::string file = Dir + "/past.patchpreset";
    ASSERT_TRUE(Panel->doSavePresetToFile(file));
    EXPECT_EQ(Panel->GetNbPresets(), 4);
    EXPECT_EQ(Panel->FCurrentPreset, 3);
    EXPECT_EQ(Panel->PresetAt(3)->FCaption, "past");
    Panel->FCurrentPreset = 12;
    ASSERT_TRUE(Panel->doLoadPresetFromFile(file));
    EXPECT_EQ(Panel->GetNbPresets(), 4);
    EXPECT_EQ(Panel->FCurrentPreset, 3);
}

} // namespace
} // namespace tarvo
