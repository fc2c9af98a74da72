// The module library that ships in the bundle: one description for every
// module type a user places, each making its module through the program's
// factory, and library patches that open whole; and the library in the main
// window: the browser's command after the start page, its "Modules" tab by
// family and its search, an entry dragged onto a rack's patch, and the
// patch's search list placing a module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BrowserTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/browser/uBrowserPanel.h"
#include "app/browser/uFileTreeView.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uTemplatesPanel.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalVars.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uInvalidModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "engine/usermodules/uModuleFiles.h"
#include "platform/ui/uUiSynth.h"
#include "tests/app/DocumentTestSupport.h"
#include "tests/core/temp_tree.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Read from the source tree. Tests that need the library where the program looks for it copy this
// folder below their own application path first.
const std::string Shipped = std::string(TARVO_TEST_SOURCE_DIR) + "/resources/Modules";

// The modules a grid element can hold.
const std::set<int32_t> InGrid = {78,  113, 121, 122, 168, 170, 232, 248, 277,
                                  355, 402, 579, 606, 622, 779, 850, 883};

// Full paths of the module files, sorted because a directory iterator gives no fixed order;
// failures then come in the same order on each run.
std::vector<std::string> ShippedDescriptions() {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(Shipped))
        if (e.is_regular_file() && e.path().extension() == ".plg") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class ModuleLibrary : public test::DocumentTest {};

// Checks both directions: the first loop goes from each file to the type it names, the second from
// each registered number back to its files. Either loop alone would miss a file without a type or
// a type without a file.
TEST_F(ModuleLibrary, EveryPlaceableTypeHasOneDescriptionThatMakesItsModule) {
    const std::vector<std::string> files = ShippedDescriptions();
    // With no files the first loop would pass without checking anything.
    ASSERT_FALSE(files.empty()) << Shipped;
    std::map<int32_t, std::vector<std::string>> byType;
    // One patch serves all files; each module is deleted again at the end of its round, so they do
    // not pile up.
    TuPatch* patch = Main().AddEmptyRack()->Patches[0];
    const TModuleTypeTable& table = TModuleTypeTable::Global();
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        // A family folder directly under the library.
        EXPECT_EQ(fs::path(f).parent_path().parent_path(), fs::path(Shipped));
        const int32_t id = GetModuleFileID(f);
        byType[id].push_back(f);
        EXPECT_FALSE(GetModuleFileCaption(f).empty());
        // Compared as equal truth values, so a grid mark missing from a listed type fails just as
        // a mark on an unlisted one does.
        EXPECT_EQ(ModuleFileIsInGrid(f), InGrid.count(id) == 1);
        ASSERT_TRUE(table.Known(id)) << id;
        // The factory the program uses makes the module itself, not a placeholder.
        TuModule* m = patch->AddModule(id, 0, 0);
        ASSERT_NE(m, nullptr) << id;
        EXPECT_EQ(m->Num, id);
        EXPECT_EQ(dynamic_cast<TpgInvalid_Module*>(m), nullptr) << id;
        patch->delModule(m);
    }
    for (int32_t num : table.Numbers()) {
        // Asks count first because operator[] would insert an empty entry for a number that has no
        // file.
        const size_t n = byType.count(num) ? byType[num].size() : 0;
        // A type declared in no family is kept out of the browser
        // (test_module_identity.cpp lists them and why).
        if (table.Identity(num)->Family.empty())
            EXPECT_EQ(n, 0u) << num;
        else
            EXPECT_EQ(n, 1u) << "module type " << num << " (" << table.Resolve(num, -1, -1)->Entry.ClassName
                             << ") needs exactly one description in " << Shipped;
    }
}

TEST_F(ModuleLibrary, TheCatalogueListsTheShippedLibraryByCaption) {
    // The copy below creates only the last folder of its target, so the parents have to exist
    // beforehand.
    fs::create_directories(TarvoSettings.ApplicationPath + "/Contents/Resources");
    fs::copy(Shipped, TarvoSettings.ApplicationPath + "/Contents/Resources/Modules",
             fs::copy_options::recursive);
    // The caller owns the list, hence the unique_ptr.
    std::unique_ptr<TStringList> list(CreateModulesList());
    EXPECT_EQ(list->size(), ShippedDescriptions().size());
    std::vector<std::string> oscillators;
    // rfind with position 0 can match only at the start, which makes it a prefix test:
    // "Oscilloscope XY" passes, a caption with "Oscil" further on does not.
    for (const std::string& line : *list)
        if (ModulesListCaption(line).rfind("Oscil", 0) == 0) oscillators.push_back(ModulesListCaption(line));
    // The order counts too. By caption "Oscil WaveTable" comes before "Oscillator VPS", since a
    // space sorts before a letter.
    EXPECT_EQ(oscillators,
              (std::vector<std::string>{"Oscil Additive", "Oscil Analog", "Oscil Digital", "Oscil FM",
                                        "Oscil Simple", "Oscil WaveTable", "Oscillator VPS", "Oscilloscope",
                                        "Oscilloscope Audio", "Oscilloscope XY"}));
}

TEST_F(ModuleLibrary, EveryShippedLibraryPatchOpensWithItsModulesAndWires) {
    const std::string library = std::string(TARVO_TEST_SOURCE_DIR) + "/resources/Library";
    size_t patches = 0;
    for (const auto& e : fs::recursive_directory_iterator(library)) {
        if (e.path().extension() != ".pat") continue;
        SCOPED_TRACE(e.path().string());
        ++patches;
        // A new rack for each file, so the indexes below run over the modules of this patch alone.
        TuPatch* patch = Main().AddEmptyRack()->Patches[0];
        ASSERT_TRUE(patch->openPatch(e.path().string()));
        // An empty patch would skip the loop below and pass.
        ASSERT_GT(patch->TabModulesLength(), 0);
        for (int32_t i = 0; i < patch->TabModulesLength(); ++i)
            EXPECT_EQ(dynamic_cast<TpgInvalid_Module*>(patch->findModuleByIndex(i)), nullptr) << i;
        // Every patch of the library ends in the patch's audio output.
        EXPECT_FALSE(patch->Wires().empty());
        bool heard = false;
        // DstModule is an index into the patch, not a type number, so the module is looked up
        // before its Num is compared. One wire into a module of type 2 is enough.
        for (const TPatchWire& w : patch->Wires())
            heard = heard || patch->findModuleByIndex(w.DstModule)->Num == 2;
        EXPECT_TRUE(heard);
    }
    // Guards against a library folder in which no patch was found.
    EXPECT_GT(patches, 0u);
}

// ---- in the main window ----

class LibraryWindow : public ::testing::Test {
  protected:
    // The order matters: the folder is prepared, the library is copied into it, the modules list
    // is refreshed to take in the copy, and only then are the form and its browser made.
    void SetUp() override {
        test::BeginMainFormTest(folder, true);
        // A fatal assertion inside the helper returns from the helper only, so SetUp has to stop
        // by itself.
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(Answer);
        fs::create_directories(folder.Root + "/Contents/Resources");
        fs::copy(Shipped, folder.Root + "/Contents/Resources/Modules", fs::copy_options::recursive);
        RefreshModulesList();
        browser = test::MakeMainFormWithBrowser(form);
        ASSERT_NE(browser, nullptr);
    }
    void TearDown() override {
        // The window goes first, while the folder it works in is still set up.
        form.reset();
        test::EndMainFormTest(folder);
    }
    TuFileTreeViewPanel* Modules() { return browser->Tabs[1].treeView; }
    void Settle() { test::SettleBrowser(*browser); }
    // First row with exactly this caption, or null. It sees only the rows the tree holds now, so a
    // module's row is found after its family has been selected. Search results carry the family in
    // their caption and do not match the bare name.
    TuItemTreeView* Row(const std::string& ACaption) {
        for (TuItemTreeView* r : Modules()->Rows())
            if (r->Caption == ACaption) return r;
        return nullptr;
    }
    // Sends a command to the form as a control message and serves the window, so that callers can
    // check the effect at once.
    void Command(intptr_t AId) {
        form->CallBack(form.get(), MsgControl, AId, 0);
        test::ServeMainWindow();
    }
    // Null when no rack or no patch came of it; callers assert on the result before using it.
    TuPatch* NewRackPatch() {
        TuRack* r = form->mainWorkspace()->AddEmptyRack();
        test::ServeMainWindow();
        return r && !r->Patches.empty() ? r->Patches.front() : nullptr;
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    // Comes with the form and is not deleted here; valid only while form lives.
    TuBrowserPanelTarvo* browser = nullptr;
    bool Answer = true;
};

TEST_F(LibraryWindow, TheBrowserCommandShowsItOverTheStartPageAndAfterIt) {
    // The start page hid the design view, which forbids the browser.
    ASSERT_TRUE(form->StartPageVisible());
    ASSERT_FALSE(browser->GetCanShow());
    // The command shows the browser although GetCanShow has just said no; sent again, it hides it.
    Command(0xFF18);
    EXPECT_TRUE(browser->GetVisible());
    Command(0xFF18);
    EXPECT_FALSE(browser->GetVisible());
    // Back in the design view, the same command opens it again.
    form->ShowDesignPanel();
    test::ServeMainWindow();
    Command(0xFF18);
    EXPECT_TRUE(browser->GetVisible());
}

TEST_F(LibraryWindow, TheModulesTabShowsTheFamiliesAndItsSearchFindsTheOscillators) {
    // The root row's caption is looked up by key, so the test does not depend on the wording of
    // the translation.
    const std::string all = Translate("caption_all_modules");
    ASSERT_NE(Row(all), nullptr);
    for (const char* family :
         {"Arrays", "Audio Effects", "Audio Filters", "Audio Sources", "Controls", "Flow", "Light", "Laser",
          "MIDI", "Network", "Operators", "System", "Video", "Widgets"})
        EXPECT_NE(Row(family), nullptr) << family;
    // Selecting the family brings its modules into the rows; Settle lets the tree finish before
    // they are looked up.
    Modules()->Select(Row("Audio Sources"), true);
    Settle();
    ASSERT_NE(Row("Oscil Simple"), nullptr);
    // Two steps deep: the row for all modules, then the family, then the entry.
    EXPECT_EQ(Row("Oscil Simple")->indentation, 2 * TreeIndentStep);
    // The search matches file names too: "oscillator" is in every oscillator's.
    Command(0xFF18);
    browser->Execute(browser, browser->Tabs[1].Name, true, true, true);
    test::ServeMainWindow();
    browser->CurrentSettingsTab = 1;
    // Setting the filter does not search by itself here; the message on the next line starts it.
    browser->Tabs[1].searchFilter = "Oscillator";
    browser->CallBack(browser, MsgControl, idBrowserSearch, 0);
    Settle();
    std::vector<std::string> found;
    // Folder rows are left out, so only the finds themselves are compared.
    for (TuItemTreeView* r : Modules()->Rows())
        if (!r->isFolder()) found.push_back(r->Caption);
    // Each find names its family, so that two finds of one caption can be told apart.
    std::vector<std::string> expected;
    // Seven of the ten captions that begin with "Oscil": the three oscilloscopes drop out, as
    // "oscillo" is not "oscilla". The order is that of the rows, which here puts "Oscillator VPS"
    // before "Oscil WaveTable", unlike the catalogue's order by caption.
    for (const char* c : {"Oscil Additive", "Oscil Analog", "Oscil Digital", "Oscil FM", "Oscil Simple",
                          "Oscillator VPS", "Oscil WaveTable"})
        expected.push_back(std::string(c) + " (Audio Sources)");
    EXPECT_EQ(found, expected);
}

TEST_F(LibraryWindow, AnEntryDraggedOntoARacksPatchBecomesItsModuleAtThePoint) {
    form->ShowDesignPanel();
    TuPatch* patch = NewRackPatch();
    ASSERT_NE(patch, nullptr);
    Modules()->Select(Row("Audio Sources"), true);
    Settle();
    TuItemTreeView* row = Row("Oscil Simple");
    ASSERT_NE(row, nullptr);
    Command(0xFF18);
    browser->Execute(browser, browser->Tabs[1].Name, true, true, true);
    test::ServeMainWindow();
    auto* tv = dynamic_cast<TuControlBaseVisual*>(Modules()->ControlVisual());
    ASSERT_NE(tv, nullptr);
    // The drag object is built from the row directly, so no mouse movement is needed to start the
    // drag.
    const TDragObject d = MakeTreeDragObject(*tv, *row);
    auto* panel = dynamic_cast<TuControlBaseVisual*>(patch->GetControlPanel()->ControlVisual());
    ASSERT_NE(panel, nullptr);
    // Asks for acceptance at the same point first, as a drag passes over a control before it is
    // dropped.
    ASSERT_TRUE(panel->doAcceptDragOver(panel, d, {30, 40}));
    panel->doOnDragDrop(panel, d, {30, 40});
    test::ServeMainWindow();
    ASSERT_EQ(patch->TabModulesLength(), 1);
    TuModule* m = patch->findModuleByIndex(0);
    EXPECT_EQ(m->Num, 338);
    EXPECT_EQ(m->GetCaption(), "Oscil Simple");
    // A description naming no known type makes nothing.
    const std::string stray = folder.Root + "/stray.plg";
    // A well-formed description whose number has no registered type. It arrives as a dropped file
    // path, not as a tree row.
    test::WriteBytes(stray, "[MODULE]\ncaption=Nothing\nID=123456\n");
    TDragObject files;
    files.Files = {stray};
    panel->doOnDragDrop(panel, files, {30, 40});
    // Still the one module from the first drop.
    EXPECT_EQ(patch->TabModulesLength(), 1);
}

TEST_F(LibraryWindow, ThePatchSearchListsModulesByCaptionAndPlacesTheOneChosen) {
    form->ShowDesignPanel();
    TuPatch* patch = NewRackPatch();
    ASSERT_NE(patch, nullptr);
    TuTemplatesPanel* t = TemplatesPanel();
    ASSERT_NE(t, nullptr);
    SetIntegerVar("EMPTY_ZONE", 1);
    // The same point, 120 and 80, goes into the variables and into the call below, and the module
    // is expected there at the end.
    SetIntegerVar("MOUSE_X", 120);
    SetIntegerVar("MOUSE_Y", 80);
    ASSERT_TRUE(t->CreateTemplateList(nullptr, 120, 80, true, 1, false, "", true, patch));
    t->QuickSearch("oscil s");
    std::vector<TuControlBase*> entries;
    // The panel holds other components too. Only live buttons whose CallBackID lies at or above
    // idTemplatesCatalogue are entries; those marked destroyed can still be among the components
    // and are skipped.
    for (int32_t i = 0; i < t->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TuButton*>(t->Components(i));
            b && !b->IsDestroyed() && b->CallBackID >= idTemplatesCatalogue)
            entries.push_back(b);
    // The space in "oscil s" matters: "Oscilloscope" has none after "Oscil" and so does not match.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->GetCaption(), "Oscil Simple");
    // One click on the entry, as the mouse gives it: one module.
    test::ServeMainWindow();
    // The entry's place is relative to the panel, so both offsets are added to get a point in the
    // window. With the panel at 120 and the entry at 5, the click falls at 145 across, 20 inside
    // the entry.
    const TPointF at{t->GetLeft() + entries[0]->GetLeft() + 20, t->GetTop() + entries[0]->GetTop() + 7};
    UiSynth::MouseMove(form->Form(), at);
    UiSynth::MouseDown(form->Form(), TMouseButton::mbLeft, at);
    UiSynth::MouseUp(form->Form(), TMouseButton::mbLeft, at);
    test::ServeMainWindow();
    ASSERT_EQ(patch->TabModulesLength(), 1) << "one click places one module";
    TuModule* m = patch->findModuleByIndex(0);
    EXPECT_EQ(m->Num, 338);
    // The module lands at the point the list was opened for, not where the entry was clicked.
    EXPECT_FLOAT_EQ(m->GetLeft(), 120);
    EXPECT_FLOAT_EQ(m->GetTop(), 80);
}

} // namespace
} // namespace tarvo
