// The help the bundle ships: every module the program makes has a local help
// page whose first paragraph says what it does and which names each inlet,
// outlet and shown setting; the hints file the patch view reads is what the
// program's own check draws from those pages; with no help site set, help
// opens the local pages. WriteModuleList lists the modules for the page maker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "AppTestSupport.h"
#include "BrowserTestSupport.h"
#include "RackContainerTestSupport.h"
#include "SoundTestSupport.h"
#include "core/base/uStringsUtils.h"
#include "core/services/uIDList.h"
#include "core/ini/uTranslate.h"
#include "controls/standard/uFader.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/uHelpChecks.h"
#include "modules/utility/uHelpProcess.h"
#include "tests/core/setup_file.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

const std::string ShippedResources = std::string(TARVO_TEST_SOURCE_DIR) + "/resources";
constexpr int32_t HighestModuleType = 950;

// What the program's check finds without a hint. A script module's page is
// its script's, and a new script module has none yet.
std::vector<std::string> MissingModuleHints(const std::string& ABundle) {
    std::vector<std::string> missing = VerifyHintsModules(ABundle);
    std::erase_if(missing, [](const std::string& l) { return l.rfind("TpgScript  ", 0) == 0; });
    return missing;
}

class ShippedHelp : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(Folder);
        ASSERT_FALSE(HasFatalFailure());
        for (const char* d : {"Help", "Languages", "Modules", "Library"})
            fs::copy(ShippedResources + "/" + d, Folder.Root + "/Contents/Resources/" + d,
                     fs::copy_options::recursive);
        LoadLanguageIndex(0);
        Setup = std::make_unique<test::TTestSetup>(Folder.Root);
        Form = test::BuildTestProgram();
        // The browser, which the window makes just after the start's first
        // idle moment, is among the panels a person can check.
        test::MainBrowser(*Form);
        test::ServeMainWindow();
        // Panels as a stereo device shows them (the master panel's meters), whatever ran before.
        test::RunBlocksHere(*Form);
        test::ServeMainWindow();
        SavedSite = HelpSiteAddress();
        SetHelpSiteAddress("");
    }
    void TearDown() override {
        SetHelpSiteAddress(SavedSite);
        Form.reset();
        Setup.reset();
        test::EndMainFormTest(Folder);
    }
    std::string Help() const { return Folder.Root + "/Contents/Resources/Help"; }

    test::TAppFolder Folder;
    std::unique_ptr<test::TTestSetup> Setup;
    std::unique_ptr<TMainForm> Form;
    std::string SavedSite;
};

// The values of an ini text by "section/key", its [VERSION] aside.
std::map<std::string, std::string> IniValues(const std::string& AFile) {
    std::map<std::string, std::string> out;
    std::ifstream in(AFile);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const size_t eq = line.find('='); eq != std::string::npos && section != "VERSION") {
            out[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return out;
}

// A check found nothing missing, and what it drew from the pages into AFile
// (at least AAtLeast values) is what ships.
void ExpectNoneMissingAndDrawnAsShipped(const std::vector<std::string>& AMissing, const std::string& AHelp,
                                        const std::string& AFile, size_t AAtLeast) {
    EXPECT_TRUE(AMissing.empty()) << AMissing.size() << " missing, first: " << AMissing.front();
    const auto shipped = IniValues(ShippedResources + "/Help/" + AFile);
    const auto drawn = IniValues(AHelp + "/" + AFile);
    EXPECT_GE(drawn.size(), AAtLeast);
    EXPECT_TRUE(shipped == drawn) << AFile << " is behind the pages: run the page maker";
}

TEST_F(ShippedHelp, EveryModuleHasAPageThatNamesEachShownTerminal) {
    ExpectNoneMissingAndDrawnAsShipped(MissingModuleHints(Folder.Root), Help(), "hints-modules.txt", 5000);
}

TEST_F(ShippedHelp, EveryPanelOfTheWindowHasAPageThatNamesItsSettings) {
    ExpectNoneMissingAndDrawnAsShipped(VerifyHintsPanels(Folder.Root), Help(), "hints-panels.txt", 100);
    // A hint that opens with its own name and a colon ("Zoom in: a control of
    // this panel.") tells a performer nothing the caption did not.
    std::string restated;
    for (const auto& [key, text] : IniValues(Help() + "/hints-panels.txt")) {
        const std::string name = key.substr(key.find('/') + 1);
        if (name != "main description" && LowerCaseASCII(text).rfind(LowerCaseASCII(name) + ":", 0) == 0)
            restated += "\n  " + key + "=" + text;
    }
    EXPECT_TRUE(restated.empty()) << "hints that only restate their name:" << restated;
}

TEST_F(ShippedHelp, EveryLibraryItemHasAShortDescription) {
    ExpectNoneMissingAndDrawnAsShipped(VerifyShortDescriptions(Folder.Root), Help(),
                                       "short-descriptions-browser.txt", 700);
    EXPECT_FALSE(GetBrowserShortDescription("Audio_Filter_Moog.plg").empty());
}

TEST_F(ShippedHelp, WithNoHelpSiteAModulesHelpIsItsLocalPage) {
    TuPatch p(nullptr);
    TuModule* osc = p.AddModule(338, 0, 0, "", "", false, 2, 2);
    ASSERT_NE(osc, nullptr);
    const std::string url = GetControlHelpURL(osc);
    ASSERT_EQ(url.rfind(Help() + "/en/", 0), 0u) << url;
    EXPECT_TRUE(fs::is_regular_file(url));
    EXPECT_FALSE(GetHelpDescriptionFromURL(url).empty());
    EXPECT_TRUE(ShowControlHelp(osc, true));
    // A set site takes over.
    SetHelpSiteAddress("https://help.example.org");
    EXPECT_EQ(GetControlHelpURL(osc).rfind("https://help.example.org/en/", 0), 0u);
    p.delModule(osc);
}

// Every module's rows, as its settings column shows them, read as text a
// person can use: a video outlet carrying a frame says so, never the frame's
// memory address (a run of hex digits that is no "$" colour or bit value).
TEST_F(ShippedHelp, NoModuleRowShowsAMemoryAddress) {
    const std::regex address("(^|[^$0-9A-Fa-f])[0-9A-Fa-f]{10,}");
    int frame = 0;
    std::string shown;
    TuPatch test(nullptr);
    int32_t rows = 0;
    for (int32_t t = 0; t <= HighestModuleType; ++t) {
        TuModule* m = test.AddModule(t, 0, 0, "", "", false, 2, 2);
        if (!m) continue;
        for (int32_t i = 0; i < m->LengthTabFaders; ++i) {
            TuFader* f = m->TabFader(i).Control;
            if (!f || !f->EVT) continue;
            if (f->EVT->FlowType == BITMAP) f->EVT->SetBitmapPointer(&frame);
            f->UpdDisp();
            ++rows;
            if (std::regex_search(f->TxtToDisp, address))
                shown += "\n  " + m->GetCaption() + " / " + f->GetCaption() + ": " + f->TxtToDisp;
            if (f->EVT->FlowType == BITMAP) f->EVT->setLen(0); // the dummy frame never leaves the test
        }
        test.delModule(m);
    }
    EXPECT_GT(rows, 1000);
    EXPECT_TRUE(shown.empty()) << "rows that show an address:" << shown;
}

// Lists every module type the program makes, with its terminals, for the
// help-page maker (tools/make-help-pages), to the file TARVO_WRITE_MODULE_LIST
// names; without it there is nothing to do.
TEST_F(ShippedHelp, WriteModuleList) {
    const char* target = std::getenv("TARVO_WRITE_MODULE_LIST");
    if (!target || !*target) GTEST_SKIP() << "TARVO_WRITE_MODULE_LIST names no file";
    std::ofstream out(target, std::ios::trunc);
    TuPatch test(nullptr);
    for (int32_t t = 0; t <= HighestModuleType; ++t) {
        TuModule* m = test.AddModule(t, 0, 0, "", "", false, 2, 2);
        if (!m) continue;
        out << "M\t" << t << "\t" << m->ClassName() << "\t" << m->GetCaption() << "\n";
        for (int32_t i = 0; i < m->LengthTabFaders; ++i) {
            const TTabFaderElmt& e = m->TabFader(i);
            if (e.Control && e.Location == IsInvisible) continue;
            const std::string caption = TrimControls(e.Control ? e.Control->GetCaption() : e.Caption);
            const char* kind = e.TerminalIn && e.TerminalOut ? "inout"
                               : e.TerminalIn               ? "in"
                               : e.TerminalOut              ? "out"
                               : e.Control                  ? "control"
                                                            : "setting";
            const uint32_t flow = e.Control && e.Control->EVT ? uint32_t(e.Control->EVT->FlowType) : e.FlowType;
            out << "T\t" << kind << "\t" << caption << "\t" << TrimControls(RemoveTrailingIndex(caption)) << "\t"
                << flow << "\n";
        }
        test.delModule(m);
    }
}

// Draws the hints files from the pages with the program's own checks and puts
// them into the Help folder below TARVO_WRITE_HINTS (the repository's
// resources folder); without it there is nothing to do.
TEST_F(ShippedHelp, WriteHintsFiles) {
    const char* target = std::getenv("TARVO_WRITE_HINTS");
    if (!target || !*target) GTEST_SKIP() << "TARVO_WRITE_HINTS names no folder";
    // The panels first: the module check makes modules that bring panels of their own.
    const std::vector<std::string> panels = VerifyHintsPanels(Folder.Root);
    const std::vector<std::string> modules = MissingModuleHints(Folder.Root);
    const std::vector<std::string> items = VerifyShortDescriptions(Folder.Root);
    for (const std::string& m : panels)
        ADD_FAILURE() << "no panel hint: " << m;
    for (const std::string& m : modules)
        ADD_FAILURE() << "no hint: " << m;
    for (const std::string& m : items)
        ADD_FAILURE() << "no description: " << m;
    for (const char* f : {"hints-modules.txt", "hints-panels.txt", "short-descriptions-browser.txt"})
        fs::copy_file(Help() + "/" + f, std::string(target) + "/Help/" + f, fs::copy_options::overwrite_existing);
}

// Lists every panel of the program as it starts (what is not a module), with
// the settings and controls the panel check asks a hint for, to the file
// TARVO_WRITE_PANEL_LIST names; without it there is nothing to do.
TEST_F(ShippedHelp, WritePanelList) {
    const char* target = std::getenv("TARVO_WRITE_PANEL_LIST");
    if (!target || !*target) GTEST_SKIP() << "TARVO_WRITE_PANEL_LIST names no file";
    std::ofstream out(target, std::ios::trunc);
    TuSmallList<TuComponent*> list;
    GetGlobalIDList()->findAllClasses<TuPanel>(list);
    for (int32_t i = 0; i < list.Count(); ++i) {
        auto* p = dynamic_cast<TuPanel*>(list[i]);
        if (!p || p->IsDestroyed() || dynamic_cast<TuModule*>(p)) continue;
        std::string name = p->GetHelpKey();
        if (name.empty()) name = p->ClassName();
        out << "P\t" << LowerCaseASCII(name) << "\t" << p->ClassName() << "\t" << p->GetCaption() << "\n";
        p->CreateSettingsIfNeeded();
        for (int32_t j = 0; j < p->nbOfSettings; ++j) {
            const TSettingsType& line = p->Settings[size_t(j)];
            if (line.TabNum != 0 || line.SettingType == llCaption) continue;
            out << "S\t" << line.SavedName << "\n";
        }
        for (int32_t j = 0; j < p->ComponentCount(); ++j) {
            auto* c = dynamic_cast<TuControlBase*>(p->Components(j));
            if (!c || dynamic_cast<TuPanel*>(c)) continue;
            out << "C\t" << TrimControls(RemoveTrailingIndex(c->GetCaption())) << "\n";
        }
    }
}

} // namespace
} // namespace tarvo
