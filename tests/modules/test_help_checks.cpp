// The maintenance checks on a scratch bundle of the test's own: tutorial
// patches found by the module types they hold, delivered audio files that
// nothing names, and the contrast of the controls' colour settings.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/utility/uHelpChecks.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

class HelpChecks : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        char tmpl[] = "/tmp/tarvo-bundle-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Bundle = tmpl;
        TModuleTypeTable::AddFamily(RegisterUtilityModules);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(Bundle, ec);
        ModulesTest::TearDown();
    }
    void Write(const std::string& ARel, const std::string& AText) {
        const fs::path p = Bundle + "/Contents/Resources/" + ARel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << AText;
    }
    std::string Bundle;
};

TEST_F(HelpChecks, APatchUsesATypeByItsWholeNumber) {
    Write("Library/Tutorial/t.pat", "[MAIN]\nCAPTION=x=12\nID0=845\r\nID1=12\n");
    const std::string f = Bundle + "/Contents/Resources/Library/Tutorial/t.pat";
    for (auto [num, uses] : {std::pair{12, true}, {845, true}, {2, false}, {45, false}, {1, false}})
        EXPECT_EQ(PatchFileUsesModuleType(num, f), uses) << num;
    EXPECT_FALSE(PatchFileUsesModuleType(12, Bundle + "/none.pat"));
    EXPECT_EQ(ClassNameToHelpName("TpgData_Delay"), "data_delay");
    EXPECT_EQ(ClassNameToHelpName("TuToolBoxPanel"), "toolboxpanel");
    EXPECT_EQ(ClassNameToHelpName("Other"), "other");
}

TEST_F(HelpChecks, TutorialsAreListedPerTypeAndTheMissingOnesApart) {
    Write("Library/Tutorial/a/delay.pat", "ID0=481\nID1=845\n");
    Write("Library/Tutorial/noise.pat", "ID0=845\n");
    Write("Library/Other/ignored.pat", "ID0=482\n");
    const std::vector<int32_t> missing = VerifyTutorials(Bundle);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), 481), 0);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), 482), 1); // only outside the tutorials
    EXPECT_EQ(std::count(missing.begin(), missing.end(), 3), 0);   // no module type: skipped

    auto foundIni = TuMemIniFile::LoadForRead(Bundle + "/Contents/Resources/Help/tutorials.txt", "test");
    ASSERT_NE(foundIni, nullptr);
    TuMemIniFile& found = *foundIni;
    EXPECT_EQ(found.ReadString("845", "name", ""), "data_generator_perlin_noise");
    EXPECT_EQ(found.ReadInteger("845", "count", -1), 2);
    EXPECT_EQ(found.ReadInteger("481", "count", -1), 1);
    EXPECT_EQ(found.ReadString("481", "tutorial-0", ""), "delay.pat");
    EXPECT_FALSE(found.SectionExists("3"));
    auto absentIni = TuMemIniFile::LoadForRead(Bundle + "/Contents/Resources/Help/missing-tutorials.txt", "test");
    ASSERT_NE(absentIni, nullptr);
    TuMemIniFile& absent = *absentIni;
    EXPECT_EQ(absent.ReadString("482", "name", ""), "midi_delay");
    EXPECT_FALSE(absent.SectionExists("481"));
}

TEST_F(HelpChecks, AWaveNamedByABankPatchOrWorkspaceIsUsed) {
    for (const char* w : {"kick.wav", "snare.wav", "pad.wav", "lost.wav"})
        Write(std::string("Medias/Audio/drums/") + w, "RIFF");
    Write("Medias/Banks/b.samplerbank", "file=drums/kick.wav\n");
    Write("Library/x/p.pat", "FILE=snare.wav\n");
    Write("Library/w.wkp", "pad.wav\n");
    EXPECT_EQ(FindUnusedWaves(Bundle), std::vector<std::string>{"lost.wav"});
}

// A panel with a colour line of its own and a "global color" line.
class TuColoured : public TuTestPanel {
  public:
    using TuTestPanel::TuTestPanel;
    void CreateSettings() override {
        AddLineColor(0, &Own, "own colour");
        AddLineColor(0, &Global, "global color");
    }
    TAlphaColor Own = 0x80606060, Global = 0xFF204060;
};

TEST_F(HelpChecks, ColourContrastGoesUpAndBackDownButNotForGlobalColours) {
    TuColoured c(nullptr, 0, 0, 10, 10, "coloured");
    AdjustAllModuleColors(1.05f); // 0x60: 1.05 * (96 - 128) + 128 = 94.4
    EXPECT_EQ(c.Own, 0x805E5E5Eu);
    EXPECT_EQ(c.Global, 0xFF204060u);
    AdjustAllModuleColors(0.9523f); // 0.9523 * (94 - 128) + 128 = 95.6
    EXPECT_EQ(c.Own, 0x80606060u);
    EXPECT_EQ(c.Global, 0xFF204060u);
}

} // namespace
} // namespace tarvo::testing
