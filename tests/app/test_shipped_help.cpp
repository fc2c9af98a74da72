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
#include <set>
#include <string>
#include <vector>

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
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/uHelpChecks.h"
#include "modules/utility/uHelpProcess.h"
#include "modules/video/pgVideo.h"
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

// What a module's description says it takes and gives is what its terminals
// take and give: a module with an outlet (or a terminal that is both) never
// "gives nothing", one with an inlet never "takes nothing"; and the modules a
// person looks for by what they do say it.
TEST_F(ShippedHelp, EveryModulesDescriptionSaysWhatItTakesAndGivesAsItsTerminalsDo) {
    const auto hints = IniValues(ShippedResources + "/Help/hints-modules.txt");
    std::string wrong;
    TuPatch test(nullptr);
    int checked = 0;
    for (int32_t t = 0; t <= HighestModuleType; ++t) {
        TuModule* m = test.AddModule(t, 0, 0, "", "", false, 2, 2);
        if (!m) continue;
        bool takes = false, gives = false;
        for (int32_t i = 0; i < m->LengthTabFaders; ++i) {
            const TTabFaderElmt& e = m->TabFader(i);
            if (e.Control && e.Location == IsInvisible) continue;
            const std::string caption = TrimControls(e.Control ? e.Control->GetCaption() : e.Caption);
            takes |= e.TerminalIn && RemoveTrailingIndex(caption) != "user addr";
            gives |= e.TerminalOut;
        }
        // The hints are kept under the name the type is registered with, as the patch view reads them.
        std::string cls = TModuleTypeTable::Global().RegisteredClassName(t);
        if (cls.empty()) cls = m->ClassName();
        const auto it = hints.find(LowerCaseASCII(cls) + "/module description");
        test.delModule(m);
        if (cls == "TpgScript") continue; // a script's page is its script's
        // The modules a person never places (settings, legacy) have no page.
        if (it == hints.end() || it->second.empty()) continue;
        ++checked;
        // The hints file breaks long lines with "/n" markers.
        std::string d = it->second;
        for (size_t p = d.find("/n"); p != std::string::npos; p = d.find("/n"))
            d.erase(p, 2);
        if (gives && d.find("gives nothing") != std::string::npos) wrong += "\n  " + cls + ": " + d;
        if (takes && d.find("takes nothing") != std::string::npos) wrong += "\n  " + cls + ": " + d;
    }
    EXPECT_GT(checked, 500);
    EXPECT_TRUE(wrong.empty()) << "descriptions that contradict their terminals:" << wrong;
    for (const auto& [key, words] : std::vector<std::pair<std::string, std::string>>{
             {"tpgmath_constant/module description", "fixed number"},
             {"tpgstring_constant/module description", "fixed text"},
             {"tpgmath_ax_plus_b/module description", "multiplies"},
             {"tpgmath_mult/module description", "multiplies"},
             // The colour filters share one class: each keeps its own words.
             {"tpgvideo_color_solarize/module description", "1.0 inverts every pixel"},
             {"tpgvideo_color_gray_scale/module description", "greys"},
             {"tpgoutput_video/module description", "\"Video Device Out\""},
             {"tpgdevice_output_video/module description", "window of its own"}}) {
        const auto h = hints.find(key);
        ASSERT_NE(h, hints.end()) << key;
        std::string d = h->second;
        for (size_t p = d.find("/n"); p != std::string::npos; p = d.find("/n"))
            d.erase(p, 2);
        EXPECT_NE(d.find(words), std::string::npos) << key << ": " << d;
    }
    EXPECT_NE(GetBrowserShortDescription("Math_Constant.plg").find("fixed number"), std::string::npos);
    EXPECT_NE(GetBrowserShortDescription("String_Constant.plg").find("fixed text"), std::string::npos);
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

// A description that is only the words its module's family gives every
// member ("... makes, mixes or changes pictures ... It takes ... and gives ...").
bool FamilyWordsOnly(const std::string& ADescription) {
    static const std::regex takesAndGives(R"( It takes .+ and gives .+\.$)");
    return ADescription.find("makes, mixes or changes pictures") != std::string::npos ||
           std::regex_search(ADescription, takesAndGives);
}

// What a reader would find wrong with a page: none when it reads well. A page
// that must say in its own words what its module does (AOwnWords) says more
// than its family's.
std::string PageFaults(const std::string& AHtml, bool AOwnWords = false) {
    std::string faults;
    auto fault = [&](bool ABad, const char* AWhat) {
        if (ABad) faults += std::string(faults.empty() ? "" : ", ") + AWhat;
    };
    std::string rest = AHtml;
    fault(ExtractHTMLBetween(rest, "<h1>", "</h1>").empty(), "no title");
    fault(ExtractHelpDescription(AHtml).empty(), "no description");
    // What the reader sees: an inner name may stay in a tag's attribute.
    fault(HTMLToPlainText(AHtml).find("toolbar-") != std::string::npos, "an inner toolbar key");
    fault(AHtml.find("<h4></h4>") != std::string::npos || AHtml.find("\"></h4>") != std::string::npos,
          "a heading without a name");
    fault(AHtml.find("does one job in a patch") != std::string::npos, "a placeholder description");
    fault(AOwnWords && FamilyWordsOnly(HTMLToPlainText(ExtractHelpDescription(AHtml))),
          "only its family's words");
    return faults;
}

// Every page the program can ask for, the way it asks: each module type's
// (through the module), each panel's, the setup's. Each exists, is the
// module's own (no two modules of other names share one) and reads as a
// page: a title, a description, inlets and outlets named, no inner key. A
// video module's says what it does to the picture, in words of its own.
TEST_F(ShippedHelp, EveryPageTheProgramAsksForIsItsOwnAndReadable) {
    std::map<std::string, std::set<std::string>> captionsOfPage;
    std::string faults;
    auto check = [&](const std::string& AWho, const std::string& AUrl, bool AInlets, bool AOutlets,
                     bool AOwnWords = false) {
        if (AUrl.empty()) {
            faults += "\n  " + AWho + ": no page";
            return std::string();
        }
        const std::string html = GetHelpContent(AUrl);
        std::string f = PageFaults(html, AOwnWords);
        if (AInlets && html.find("<h3>Inlets</h3>") == std::string::npos) f += ", its inlets not named";
        if (AOutlets && html.find("<h3>Outlets</h3>") == std::string::npos) f += ", its outlets not named";
        if (!f.empty()) faults += "\n  " + AWho + " (" + fs::path(AUrl).filename().string() + "): " + f;
        return html;
    };
    std::set<int32_t> video;
    for (const TModuleKind& k : VideoModuleKinds())
        video.insert(k.Num);
    TuPatch test(nullptr);
    int32_t modules = 0, videoModules = 0;
    for (int32_t t = 0; t <= HighestModuleType; ++t) {
        TuModule* m = test.AddModule(t, 0, 0, "", "", false, 2, 2);
        if (!m) continue;
        const std::string section = LowerCaseASCII(m->ClassName());
        if (section.ends_with("_legacy") || section.ends_with("_settings") || m->ClassName() == "TpgScript") {
            test.delModule(m);
            continue;
        }
        bool in = false, out = false;
        for (int32_t i = 0; i < m->LengthTabFaders; ++i) {
            const TTabFaderElmt& e = m->TabFader(i);
            if (e.Control && e.Location == IsInvisible) continue;
            // A terminal both ways is a setting a wire may set or read: listed apart.
            in = in || (e.TerminalIn && !e.TerminalOut);
            out = out || (e.TerminalOut && !e.TerminalIn);
        }
        const std::string url = GetControlHelpURL(m);
        const std::string who = std::to_string(t) + " " + TrimControls(m->GetCaption());
        videoModules += video.count(t) ? 1 : 0;
        check(who, url, in, out, video.count(t) != 0);
        // The module's own panels (a piano roll, a timeline) have pages of their own.
        std::vector<TuComponent*> inner{m};
        while (!inner.empty()) {
            TuComponent* c = inner.back();
            inner.pop_back();
            for (int32_t j = 0; j < c->ComponentCount(); ++j) {
                TuComponent* sub = c->Components(j);
                inner.push_back(sub);
                if (auto* panel = dynamic_cast<TuPanel*>(sub); panel && !dynamic_cast<TuModule*>(sub))
                    check(who + " / " + panel->ClassName(), GetControlHelpURL(panel), false, false);
            }
        }
        if (!url.empty()) captionsOfPage[url].insert(LowerCaseASCII(TrimControls(m->GetCaption())));
        ++modules;
        test.delModule(m);
    }
    EXPECT_GT(modules, 500);
    EXPECT_GT(videoModules, 100);
    for (const auto& [url, captions] : captionsOfPage)
        if (captions.size() > 1) {
            std::string names;
            for (const std::string& c : captions)
                names += " \"" + c + "\"";
            faults += "\n  " + fs::path(url).filename().string() + " opens for modules of other names:" + names;
        }
    TuSmallList<TuComponent*> list;
    GetGlobalIDList()->findAllClasses<TuPanel>(list);
    int32_t panels = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        auto* p = dynamic_cast<TuPanel*>(list[i]);
        if (!p || p->IsDestroyed() || dynamic_cast<TuModule*>(p)) continue;
        check(p->ClassName(), GetControlHelpURL(p), false, false);
        ++panels;
    }
    EXPECT_GT(panels, 20);
    check("the setup", GetHelpURLFromKey("setup"), false, false);
    // The topics the editors and the script module open.
    for (const char* topic : {"scripting", "script-editor-panel", "shader-editor-panel", "tarvo-objects",
                              "plot-panel", "start-page-panel"})
        check(topic, GetHelpURLFromKey(topic), false, false);
    check("the settings inspector", GetHelpURLFromKey("settings-panel"), false, false);
    EXPECT_TRUE(faults.empty()) << "pages the program asks for that a reader would find wrong:" << faults;
}

// Every module's rows, as its settings column shows them, read as text a
// person can use: a video outlet carrying a frame says so, never the frame's
// memory address (a run of hex digits, one a letter at least, that is no "$"
// colour or bit value, nor the decimals of a number: a random array's
// "0.0009370891").
TEST_F(ShippedHelp, NoModuleRowShowsAMemoryAddress) {
    const std::regex address("(^|[^.$0-9A-Fa-f])(?=[0-9]*[A-Fa-f])[0-9A-Fa-f]{10,}");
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
        std::string cls = TModuleTypeTable::Global().RegisteredClassName(t);
        if (cls.empty()) cls = m->ClassName();
        out << "M\t" << t << "\t" << cls << "\t" << m->GetCaption() << "\n";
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
            const std::string caption = TrimControls(RemoveTrailingIndex(c->GetCaption()));
            if (!caption.empty()) out << "C\t" << caption << "\n";
        }
    }
}

} // namespace
} // namespace tarvo
