// The maintenance checks on a scratch bundle of the test's own: tutorial
// patches found by the module types they hold, delivered audio files that
// nothing names, and the contrast of the controls' colour settings.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/utility/uHelpChecks.h"
#include "modules/utility/uHelpProcess.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Every test works in a fresh directory under /tmp that plays the application bundle. Write fills
// its Contents/Resources tree, the checks get the bundle root as argument, and the reports they
// leave in Resources/Help are read back from there. Nothing carries over to the next test, because
// TearDown deletes the whole tree.
class HelpChecks : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/tarvo-bundle-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Bundle = tmpl;
        TModuleTypeTable::AddFamily(RegisterUtilityModules);
    }
    void TearDown() override {
        // With an error code remove_all reports a failed deletion instead of throwing, so the base
        // TearDown still runs.
        std::error_code ec;
        fs::remove_all(Bundle, ec);
        ModulesTest::TearDown();
    }
    // Creates the missing folders on the way and replaces a file that exists. The temporary stream
    // closes at the end of its statement, so the text is on disk before a check reads it.
    void Write(const std::string& ARel, const std::string& AText) {
        const fs::path p = Bundle + "/Contents/Resources/" + ARel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << AText;
    }
    std::string Bundle;
};

TEST_F(HelpChecks, APatchUsesATypeByItsWholeNumber) {
    // 2, 45 and 1 are pieces of 12 and 845, so a plain text search would report them wrongly. The
    // carriage return after 845 must not count as part of the number.
    Write("Library/Tutorial/t.pat", "[MAIN]\nCAPTION=x=12\nID0=845\r\nID1=12\n");
    const std::string f = Bundle + "/Contents/Resources/Library/Tutorial/t.pat";
    for (auto [num, uses] : {std::pair{12, true}, {845, true}, {2, false}, {45, false}, {1, false}})
        EXPECT_EQ(PatchFileUsesModuleType(num, f), uses) << num;
    // A file that can't be opened counts as not using the type.
    EXPECT_FALSE(PatchFileUsesModuleType(12, Bundle + "/none.pat"));
    EXPECT_EQ(ClassNameToHelpName("TpgData_Delay"), "data_delay");
    EXPECT_EQ(ClassNameToHelpName("TuToolBoxPanel"), "toolboxpanel");
    EXPECT_EQ(ClassNameToHelpName("Other"), "other");
}

TEST_F(HelpChecks, TutorialsAreListedPerTypeAndTheMissingOnesApart) {
    // 845 stands in two tutorials, one of them in a subfolder, which gives the count of 2 below.
    // 481 stands only in the subfolder, so finding it proves that the search descends.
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
    // The default of -1 can't be a real count, so a missing key fails the test instead of passing
    // for a number.
    EXPECT_EQ(found.ReadInteger("845", "count", -1), 2);
    EXPECT_EQ(found.ReadInteger("481", "count", -1), 1);
    // The entry holds the bare file name, without the subfolder "a".
    EXPECT_EQ(found.ReadString("481", "tutorial-0", ""), "delay.pat");
    EXPECT_FALSE(found.SectionExists("3"));
    auto absentIni =
        TuMemIniFile::LoadForRead(Bundle + "/Contents/Resources/Help/missing-tutorials.txt", "test");
    ASSERT_NE(absentIni, nullptr);
    TuMemIniFile& absent = *absentIni;
    EXPECT_EQ(absent.ReadString("482", "name", ""), "midi_delay");
    EXPECT_FALSE(absent.SectionExists("481"));
}

TEST_F(HelpChecks, AWaveNamedByABankPatchOrWorkspaceIsUsed) {
    // The content is no playable audio: only the file names matter to this check.
    for (const char* w : {"kick.wav", "snare.wav", "pad.wav", "lost.wav"})
        Write(std::string("Medias/Audio/drums/") + w, "RIFF");
    // The three references differ in form: a path with a folder, a bare name after a key, and a
    // bare name alone on its line. Each must be enough to keep its wave off the list.
    Write("Medias/Banks/b.samplerbank", "file=drums/kick.wav\n");
    Write("Library/x/p.pat", "FILE=snare.wav\n");
    Write("Library/w.wkp", "pad.wav\n");
    EXPECT_EQ(FindUnusedWaves(Bundle), std::vector<std::string>{"lost.wav"});
}

// A panel with a colour line of its own and a "global color" line.
class TuColoured : public TuTestPanel {
  public:
    using TuTestPanel::TuTestPanel;
    // The lines are given the addresses of the two fields, so a colour adjustment shows up
    // directly in Own and Global.
    void CreateSettings() override {
        AddLineColor(0, &Own, "own colour");
        AddLineColor(0, &Global, "global color");
    }
    TAlphaColor Own = 0x80606060, Global = 0xFF204060;
};

TEST_F(HelpChecks, ColourContrastGoesUpAndBackDownButNotForGlobalColours) {
    // The panel has no owner and is not passed to the adjustment, which must reach it all the
    // same.
    TuColoured c(nullptr, 0, 0, 10, 10, "coloured");
    AdjustAllModuleColors(1.05f); // 0x60: 1.05 * (96 - 128) + 128 = 94.4
    EXPECT_EQ(c.Own, 0x805E5E5Eu);
    EXPECT_EQ(c.Global, 0xFF204060u);
    // Channels are rounded, not cut off: 94.4 became 94 (0x5E), and 95.6 becomes 96 (0x60), the
    // starting value. Cutting off would give 95 and let the colour drift with each up and down.
    // The alpha of 0x80 stays out of the calculation.
    AdjustAllModuleColors(0.9523f); // 0.9523 * (94 - 128) + 128 = 95.6
    EXPECT_EQ(c.Own, 0x80606060u);
    EXPECT_EQ(c.Global, 0xFF204060u);
}

// The help look-up over a help index and pages kept in the scratch bundle: the
// help site is the bundle's own "site" folder.
class HelpLookUp : public HelpChecks {
  protected:
    // The base SetUp comes first because the paths below are built from Bundle. The old path and
    // site are saved before they are overwritten, since both are global and outlive the test.
    void SetUp() override {
        HelpChecks::SetUp();
        SavedPath = TarvoSettings.ApplicationPath;
        SavedSite = HelpSiteAddress();
        TarvoSettings.ApplicationPath = Bundle;
        SetHelpSiteAddress(Bundle + "/site");
        Write("Help/online-index.html", "<ul>\n"
                                        "<li><a href=\"/en/audio-filter\">Audio filter</a></li>\n"
                                        "<li><a href=\"/fr/audio-filter\">Filtre audio</a></li>\n"
                                        "<li><a href=\"/en/only-english\">Only English</a></li>\n"
                                        "<li><a href=\"/en/Upper-Case\">Upper</a></li>\n"
                                        "<li><a href=\"/en/my-patch\">My patch</a></li>\n"
                                        "<li><a href=\"/en/data_delay\">x</a></li>\n"
                                        "<li><a href=\"/en/data-delay\">Data delay</a></li>\n"
                                        "</ul>\n");
    }
    // The globals are put back before the base TearDown deletes the folder they point to. Language
    // and god mode return to 0, not to a saved value.
    void TearDown() override {
        TarvoSettings.ApplicationPath = SavedPath;
        SetHelpSiteAddress(SavedSite);
        TarvoSettings.LanguageIndex = 0;
        ExpertPolicy.GodMode = 0;
        HelpChecks::TearDown();
    }
    // APath is a path as the index links give it, with a leading slash and no extension, so a link
    // appended to the site address names this very file.
    void Page(const std::string& APath, const std::string& AHtml) {
        const fs::path p = Bundle + "/site" + APath;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << AHtml;
    }
    std::string SavedPath, SavedSite;
};

TEST_F(HelpLookUp, KeysBecomeSlugsAndFindTheirLanguagesPage) {
    // Parentheses are dropped while square brackets stay, and outer spaces vanish while inner ones
    // become dashes. The two bytes of the accented letter end as one dash, but a run of five
    // dashes is only shortened to two.
    for (auto [in, out] :
         {std::pair<std::string, std::string>{"Audio Filter (Stereo)", "audio-filter-stereo"},
          {"caf\xc3\xa9", "caf-"},
          {"a-----b", "a--b"},
          {"  [x] 2 ", "[x]-2"}})
        EXPECT_EQ(HelpKeyToSlug(in), out) << in;
    EXPECT_EQ(FindHelpIndexEntry("audio-filter"), "/en/audio-filter");
    TarvoSettings.LanguageIndex = 1;
    EXPECT_EQ(FindHelpIndexEntry("audio_filter"), "/fr/audio-filter"); // "_" searched as "-"
    EXPECT_EQ(FindHelpIndexEntry("only-english"), "/en/only-english"); // any language after
    EXPECT_EQ(FindHelpIndexEntry("upper-case"), "");                   // upper-case paths never match
    EXPECT_EQ(GetHelpURLFromKey("Audio Filter"), Bundle + "/site/fr/audio-filter");
    // The name is passed by reference and comes back reduced: folder, "lib$" prefix and extension
    // are gone. The underscore stays in it, though the page is found under "my-patch".
    std::string name = "/lib/lib$my_patch.pat";
    EXPECT_EQ(GetFileHelpURL(name), Bundle + "/site/en/my-patch");
    EXPECT_EQ(name, "my_patch");

    // The same key was found above, so the empty result shows that earlier look-ups don't hide the
    // loss of the file.
    fs::remove(Bundle + "/Contents/Resources/Help/online-index.html");
    EXPECT_EQ(FindHelpIndexEntry("audio-filter"), "");
    EXPECT_TRUE(Traced("help index file not found"));
}

TEST_F(HelpLookUp, PagesGiveTheirFirstParagraphAsPlainText) {
    // The blank paragraph is skipped and the one after the match is ignored. Strong text turns
    // into brackets, and the line break is removed without a space, hence "[boosts]bands".
    EXPECT_EQ(ExtractHelpDescription(
                  "<h1>t</h1><p> </p>\n<p>Cuts &amp; <strong>boosts</strong>\nbands</p><p>no</p>"),
              "Cuts & [boosts]bands");
    // The search gives up after three empty paragraphs, so the fourth is not reached.
    EXPECT_EQ(ExtractHelpDescription("<p></p><p></p><p></p><p>fourth</p>"), "");
    EXPECT_TRUE(Traced("empty description"));
    // The opening mark matches whatever its case. The text is cut up to the start of the result
    // but keeps the closing mark, so a following call goes on from there; without a match it is
    // left alone.
    std::string text = "<H4>gain</h4> the gain </p> rest";
    EXPECT_EQ(ExtractHTMLBetween(text, "<h4>gain</h4>", "</p>"), "the gain");
    EXPECT_EQ(text, "the gain </p> rest");
    std::string none = "nothing here";
    EXPECT_EQ(ExtractHTMLBetween(none, "<p>", "</p>"), "");
    EXPECT_EQ(none, "nothing here");
    Page("/en/my-patch", "<p>A patch of mine</p>");
    std::string file = "lib$my_patch.pat";
    EXPECT_EQ(GetFileOnlineDescription(file), "A patch of mine");
}

TEST_F(HelpLookUp, AMissingPageIsTracedOnlyInGodMode) {
    // The result is false in both modes; god mode only adds the trace.
    EXPECT_FALSE(ShowHelpTopic("nothing", true));
    EXPECT_FALSE(Traced("Help not found : nothing"));
    ExpertPolicy.GodMode = 1;
    EXPECT_FALSE(ShowHelpTopic("nothing", true));
    EXPECT_TRUE(Traced("Help not found : nothing"));
    // No page was written for this key, so its index entry alone is enough for success.
    EXPECT_TRUE(ShowHelpTopic("only-english", true));
}

TEST_F(HelpLookUp, TheHintChecksWriteWhatThePagesSayAndListWhatIsMissing) {
    // The first paragraph becomes the module description, and a heading with an inlet's name makes
    // the paragraph after it that inlet's hint.
    Page("/en/data-delay", "<p>Delays data.</p><h4>in</h4><p>the value to delay</p>");
    const std::vector<std::string> missing = VerifyHintsModules(Bundle);
    auto hints = TuMemIniFile::LoadForRead(Bundle + "/Contents/Resources/Help/hints-modules.txt", "hints");
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->ReadString("tpgdata_delay", "module description", ""), "Delays data.");
    EXPECT_EQ(hints->ReadString("tpgdata_delay", "in", ""), "the value to delay");
    // The delay's other inlets have no hint; modules without a page are listed whole.
    EXPECT_NE(std::find(missing.begin(), missing.end(), "TpgData_Delay"), missing.end());
    EXPECT_TRUE(std::any_of(missing.begin(), missing.end(),
                            [](const std::string& l) { return l.ends_with("  help not found"); }));
    EXPECT_TRUE(fs::exists(Bundle + "/Contents/Resources/Help/missing-hints-modules.txt"));

    // Only the index decides here: "my-patch" has an entry but its page is not written until
    // further down, and "other" has no entry.
    Write("Modules/tools/lib$my_patch.plg", "x");
    Write("Modules/tools/other.plg", "x");
    EXPECT_EQ(VerifyUserModulesHelp(Bundle), (std::vector<std::string>{"other.plg"}));
    Write("Library/a/lib$my_patch.pat", "[MAIN]\n");
    Write("Library/a/un=known.pat", "[MAIN]\n");
    // The page has to exist before the next check, which copies its text into the short
    // descriptions.
    Page("/en/my-patch", "<p>Mine</p>");
    const std::vector<std::string> undescribed = VerifyShortDescriptions(Bundle);
    // The "=" of the file name is listed as "$$", as a bare one would end the key in an ini line.
    EXPECT_NE(std::find(undescribed.begin(), undescribed.end(), "un$$known.pat"), undescribed.end());
    auto shorts =
        TuMemIniFile::LoadForRead(Bundle + "/Contents/Resources/Help/short-descriptions-browser.txt", "d");
    ASSERT_TRUE(shorts);
    // Keyed by the reduced name, so that the browser's look-up finds it.
    EXPECT_EQ(shorts->ReadString("DESCRIPTION", "MY_PATCH", ""), "Mine");
    // No bundle is passed, so this look-up depends on the global paths set in SetUp.
    EXPECT_EQ(GetBrowserShortDescription("lib$my_patch.pat"), "Mine");
}

} // namespace
} // namespace tarvo::testing
