// The inspector window: console and error lines traced from several threads,
// their limits, the finder listing and revealing objects, and the global
// arrays listed, watched, renamed and saved.
#include <gtest/gtest.h>

#include <array>

#include <atomic>
#include <bit>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "AppTestSupport.h"
#include "app/mainform/fInspector.h"
#include "app/panels/pgComment.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/base/uControlServices.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiGrid.h"
#include "platform/ui/uUiSynth.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uProcedure.h"
#include "engine/structure/uQuickLink.h"
#include "engine/structure/uWorkspace.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "modules/light/pgLightFixture.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

// Gives each test a fresh, visible inspector window and takes it away again. The trace hooks are
// process-wide, so they are saved before the window is installed and put back once it is gone;
// otherwise later tests would trace into a deleted window.
class InspectorWindow : public ModuleTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        test::EnsureHeadlessApplication();
        // Must come before InstallInspectorForm, or the saved hooks could already be the
        // inspector's own.
        Saved = GetTraceHooks();
        InstallInspectorForm();
        // The first toggle creates the window and shows it, so the tests start with it visible.
        ToggleInspector();
        ASSERT_NE(InspectorForm(), nullptr);
    }
    void TearDown() override {
        // Also runs after tests that closed their patch themselves or opened none.
        ClosePatch();
        // Lines still queued from other threads find no window and are dropped.
        delete InspectorForm();
        test::PumpUntil([] { return true; });
        // Last of the inspector's steps: the queue has been pumped and the window deleted before
        // the old hooks return.
        SetTraceHooks(Saved);
        ModuleTest::TearDown();
    }
    TTraceHooks Saved;
};

TEST_F(InspectorWindow, ConsoleLinesFromSeveralThreadsArriveOnTheMainThreadEachThreadInOrder) {
    TInspectorForm& f = *InspectorForm();
    EXPECT_TRUE(f.Form().Visible());
    EXPECT_TRUE(IsConsoleTraceOn());
    // Four threads with fifty lines each, and one line from the main thread, make the 201 lines
    // waited for below. Being constants, both can be used in the thread's lambda without a
    // capture.
    constexpr int Threads = 4, Lines = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([t] {
            for (int n = 0; n < Lines; ++n)
                ConsoleTrace("t" + std::to_string(t) + " " + std::to_string(n));
        });
    // The workers may already be tracing, but their lines wait until the main thread pumps its
    // messages. That is why the count is exactly one here, whatever the timing.
    ConsoleTrace("main");
    EXPECT_EQ(f.ConsoleLines().size(), 1u) << "the main thread's line is appended at once";
    for (std::thread& w : workers)
        w.join();
    // Pumping is what brings the workers' lines in; joining the threads alone would leave them
    // queued.
    ASSERT_TRUE(test::PumpUntil([&] { return f.ConsoleLines().size() == Threads * Lines + 1; }));
    // next[t] is the number expected from thread t. Lines of different threads may mix freely, but
    // "t2 7" passes just when 0 to 6 of thread 2 came before it. Reading one character as the
    // thread number works because there are fewer than ten threads.
    std::vector<int> next(Threads, 0);
    for (const std::string& line : f.ConsoleLines()) {
        if (line == "main") continue;
        const int t = line[1] - '0';
        EXPECT_EQ(line, "t" + std::to_string(t) + " " + std::to_string(next[size_t(t)]++));
    }
    // The last line of the last thread has reached the visible text too, not just the list behind
    // it.
    EXPECT_NE(f.ViewText().find("t3 49"), std::string::npos);
}

TEST_F(InspectorWindow, ConsoleAndErrorListsFilterDropRepeatsAndStartAgainPastTwoThousandLines) {
    TInspectorForm& f = *InspectorForm();
    // The filter ignores case, so "midi" lets "MIDI in 1" through. It works when a line is posted:
    // "audio" is lost for good and does not come back when the filter is cleared.
    f.ConsoleFilter = "midi";
    f.PostConsoleLine("MIDI in 1");
    f.PostConsoleLine("audio");
    ASSERT_EQ(f.ConsoleLines().size(), 1u);
    f.ConsoleFilter.clear();
    // Runs 1999 times, which with the line already there makes 2000. The console keeps equal
    // lines, unlike the error list below.
    for (int i = 1; i < 2000; ++i)
        f.PostConsoleLine("x");
    EXPECT_EQ(f.ConsoleLines().size(), 2000u);
    // The limit is tested before a line is added. At 2000 the list is not yet past it, so this
    // line still goes in; the next one finds 2001, empties the list and stands alone.
    f.PostConsoleLine("2001st");
    EXPECT_EQ(f.ConsoleLines().size(), 2001u);
    f.PostConsoleLine("after");
    ASSERT_EQ(f.ConsoleLines().size(), 1u);
    EXPECT_EQ(f.ConsoleLines()[0], "after");

    TraceError("disk full", false); // through the trace's error hook
    f.PostErrorLine("same");
    f.PostErrorLine("same");
    f.PostErrorLine("other");
    f.PostErrorLine("same");
    // A line is dropped just when it equals the one before it. What stays is "disk full", "same",
    // "other", "same": the last is kept because "other" came between.
    ASSERT_EQ(f.ErrorLines().size(), 4u);
    EXPECT_NE(f.ErrorLines()[0].find("disk full"), std::string::npos);
    EXPECT_EQ(f.ErrorLines()[3], "same");
    f.SelectTab(itErrors);
    EXPECT_NE(f.ViewText().find("other"), std::string::npos);
}

TEST_F(InspectorWindow, TheFinderListsModulesByNameAndAnObjectByItsIdAndRevealsThem) {
    OpenPatch({RegisterCommentModule});
    TuModule* a = patch->AddModule(CommentModuleNum, 10, 10, "", "", false, -1);
    TuModule* b = patch->AddModule(CommentModuleNum, 50, 10, "", "", false, -1);
    ASSERT_TRUE(a && b);
    a->SetCaption("lead note");
    TInspectorForm& f = *InspectorForm();
    const std::vector<std::string> all = f.Find("", ifModules, false);
    EXPECT_GE(all.size(), 2u);
    // The lines come sorted by their text, not in the order the modules were added.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    const std::vector<std::string> lead = f.Find("lead", ifModules, false);
    ASSERT_EQ(lead.size(), 1u);
    // The caption a person gave it, and the class name still finds it.
    EXPECT_TRUE(lead[0].starts_with("lead note")) << lead[0];
    // Both modules are found by class name, even the one whose line now starts with its caption.
    // The lower-case search shows that case does not matter.
    EXPECT_GE(f.Find("patch_comment", ifModules, false).size(), 2u);
    EXPECT_TRUE(f.Reveal(lead[0]));
    // The order in the brackets is not a number, so the line names no found object and is refused.
    EXPECT_FALSE(f.Reveal("PATCH_COMMENT [order=x]"));

    // An id names a single object, so the result is one line, with order 0.
    const std::vector<std::string> byId = f.Find(std::to_string(b->UID()), ifObjectByID, false);
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_TRUE(byId[0].ends_with("[order=0]"));
    // Text that is no number gives an empty result, not an error.
    EXPECT_TRUE(f.Find("not a number", ifObjectByID, false).empty());
    // Another window's use of the registry leaves the finder's lines valid.
    f.Find("", ifModules, false);
    // Just text is kept here, not the module, so Reveal has to find out for itself that the object
    // is gone once the patch is closed.
    const std::vector<std::string> again = f.Find("lead", ifModules, false);
    ClosePatch();
    EXPECT_FALSE(f.Reveal(again[0])) << "a module gone since the search is not revealed";
}

// A double click on a found module's line shows that module in its patch;
// one on the count line above shows nothing.
TEST_F(InspectorWindow, ADoubleClickOnAFoundLineShowsTheObjectInItsPatch) {
    OpenPatch({RegisterCommentModule});
    TuModule* a = patch->AddModule(CommentModuleNum, 10, 10, "", "", false, -1);
    patch->AddModule(CommentModuleNum, 50, 10, "", "", false, -1);
    ASSERT_TRUE(a);
    a->SetCaption("lead note");
    // Records each module the window asks to have shown. The service is shared by the program, and
    // its replacement refers to this local vector, so the saved one is put back at the end.
    std::vector<TuControlBase*> shown;
    TControlServices& svc = ControlServices();
    const auto saved = svc.FindInPatch;
    svc.FindInPatch = [&](TuComponent*, TuControlBase* AModule) { shown.push_back(AModule); };
    TInspectorForm& f = *InspectorForm();
    f.Form().Show();
    f.SelectTab(itFinder);
    ASSERT_EQ(f.Find("lead", ifModules, false).size(), 1u);
    f.SelectTab(itFinder);
    ASSERT_NE(f.ViewText().find("[order="), std::string::npos) << f.ViewText();
    UiSynth::MemoDoubleClickLine(f.View(), 0); // "1 found"
    EXPECT_TRUE(shown.empty());
    UiSynth::MemoDoubleClickLine(f.View(), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], a);
    // On screen the finder's results are the rows of their grid, its title the count.
    TStringGrid& g = *f.MOResultListBox;
    EXPECT_TRUE(g.Visible());
    EXPECT_FALSE(f.View().Visible());
    EXPECT_EQ(g.ColumnTitle(0), "1 found");
    ASSERT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.Cell(0, 0), f.FoundLines()[0]);
    ASSERT_TRUE(g.OnCellDblClick);
    // Calls the grid's handler directly, as a double click on that cell would.
    g.OnCellDblClick(&g, 0, 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], a);
    // The third way to show an object: a selected row and the show command, with no double click.
    g.SelectRow(0);
    EXPECT_TRUE(f.FinderShowSelected());
    EXPECT_EQ(shown.size(), 3u);
    f.SelectTab(itConsole);
    EXPECT_FALSE(g.Visible());
    EXPECT_TRUE(f.View().Visible()) << "the console is text";
    f.Form().Hide();
    svc.FindInPatch = saved;
}

TEST_F(InspectorWindow, TogglingShowsAndHidesTheOneWindowOnTheAskedTab) {
    TInspectorForm* f = InspectorForm();
    // The fixture left the window visible, so this first toggle hides it.
    ToggleInspector();
    EXPECT_FALSE(f->Form().Visible());
    ToggleInspectorLog();
    // The same object as before: toggling reuses the hidden window and does not build another.
    EXPECT_EQ(InspectorForm(), f);
    EXPECT_TRUE(IsInspectorLogOn());
    // The window is up, so this toggle hides it, and the log counts as off from then on.
    ToggleInspectorConsole();
    EXPECT_FALSE(f->Form().Visible());
    EXPECT_FALSE(IsInspectorLogOn());
}

// Global arrays registered straight in the registry, each with an owner.
class InspectorGlobalArrays : public InspectorWindow {
  protected:
    // An owner that ignores changes and resets, enough to register an array without a module. The
    // comma in its description matters: the details show the two parts as separate lines.
    struct TOwner : TGlobalArrayOwner {
        void notifyChanged(int32_t, const void*, int32_t, bool) override {}
        void doGlobalArrayReset() override {}
        std::string GlobalArrayOwnerDescription() const override { return "owner,in patch"; }
    };
    void SetUp() override {
        InspectorWindow::SetUp();
        // Remembers whether the list was missing, so that TearDown destroys it just when this
        // fixture had it made.
        Created = GlobalArrayList == nullptr;
        globalArrayCreateList();
    }
    void TearDown() override {
        // The registry was given the owners' addresses, so each must be removed before the map
        // that holds them goes, and before the list is destroyed.
        for (const std::string& n : Names)
            globalArrayRemoveClient(&Owners[n]);
        if (Created) globalArrayDestroyList();
        InspectorWindow::TearDown();
    }
    // Registers the address of a map element. A std::map does not move its elements when others
    // are added, so earlier owners stay valid as more arrays are registered.
    void Add(const std::string& AName, int32_t ASize, TGlobalArrayType AType) {
        Names.push_back(AName);
        globalArrayRegister(AName, globalArrayHash(AName), &Owners[AName], ASize, AType);
    }
    // Static, so that a thread's lambda can call it without capturing the test. The cache starts
    // at -1 on each call, so nothing found for one array is used for another. The setter takes the
    // raw 32 bits, not a converted number: 0.25 goes in as 0x3E800000.
    static void Set(const std::string& AName, int32_t AIndex, float AValue) {
        int32_t cache = -1;
        globalArraySetValue(AName, globalArrayHash(AName), cache, AIndex, std::bit_cast<uint32_t>(AValue),
                            true, false);
    }
    bool Created = false;
    std::vector<std::string> Names;
    std::map<std::string, TOwner> Owners;
};

TEST_F(InspectorGlobalArrays, TheListFiltersSortsAsTextAndShowsValuesAndDetails) {
    Add("LEVELS", 300, tgvtFloat);
    Add("TINT", 9, tgvtColor);
    Add("WORDS", 2, tgvtString);
    // Each value is half its index, which a float holds exactly. The texts checked later follow
    // from it: index 3 is 1.5, 15 is 7.5 and 255 is 127.5.
    for (int i = 0; i < 300; ++i)
        Set("LEVELS", i, float(i) / 2);
    int32_t cache = -1;
    globalArraySetValue("TINT", globalArrayHash("TINT"), cache, 0, 0xFF00AA11u, true, false);
    // Set back because the next array is a different one; the two writes to WORDS may share it.
    cache = -1;
    globalArraySetString("WORDS", globalArrayHash("WORDS"), cache, 0, "alpha", true, false);
    globalArraySetString("WORDS", globalArrayHash("WORDS"), cache, 1, "beta", true, false);
    TInspectorForm& f = *InspectorForm();
    // Blanks around the filter and the case of its letters do not count: of the three names just
    // TINT contains IN.
    f.GAFilter = " in ";
    f.GASortColumn = 2; // SIZE, as text: "300" before "9"
    f.GAFill();
    ASSERT_EQ(f.GlobalArrayRows().size(), 1u) << "TINT only";
    f.GAFilter.clear();
    f.GAFill();
    ASSERT_GE(f.GlobalArrayRows().size(), 3u);
    // The rows are ordered by size here, so they are looked up by name. Their columns are name,
    // hash, size, type and value.
    std::map<std::string, TGlobalArrayRow> byName;
    std::vector<std::string> sizes;
    for (const TGlobalArrayRow& r : f.GlobalArrayRows()) {
        byName[r[0]] = r;
        sizes.push_back(r[2]);
    }
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
    EXPECT_EQ(byName["LEVELS"][1], std::to_string(int64_t(globalArrayHash("LEVELS")))) << "signed";
    EXPECT_EQ(byName["LEVELS"][3], "float");
    EXPECT_EQ(byName["TINT"][3], "color");
    EXPECT_EQ(byName["WORDS"][3], "string");
    // Each number is written with a blank before it and "; " after it. The column stops at sixteen
    // values, so the last is index 15, which is 7.5; strings are joined by commas instead.
    EXPECT_TRUE(byName["LEVELS"][4].starts_with(" 0; ")) << byName["LEVELS"][4];
    EXPECT_TRUE(byName["LEVELS"][4].ends_with(" 7.5; ")) << "sixteen values: " << byName["LEVELS"][4];
    EXPECT_TRUE(byName["TINT"][4].starts_with(" $ff00aa11; ")) << byName["TINT"][4];
    EXPECT_EQ(byName["WORDS"][4], "alpha,beta");

    // An unknown name fails and leaves nothing selected, so there are no details either.
    EXPECT_FALSE(f.SelectGlobalArray("nothing"));
    EXPECT_TRUE(f.GlobalArrayDetails().empty());
    ASSERT_TRUE(f.SelectGlobalArray("levels"));
    const std::vector<std::string> details = f.GlobalArrayDetails();
    ASSERT_GT(details.size(), 256u) << "the description's lines, then at most 256 values";
    // The values fill the last 256 lines and the description takes those before. LEVELS has 300
    // values, so the list ends at index 255 and the rest are left out.
    const size_t first = details.size() - 256;
    EXPECT_NE(std::find(details.begin(), details.begin() + first, "in patch"), details.begin() + first);
    // The index is padded to five characters so that the colons line up.
    EXPECT_EQ(details[first + 3], "3    : 1.5");
    EXPECT_EQ(details.back(), "255  : 127.5");
    f.SelectTab(itGlobalArrays);
    EXPECT_NE(f.ViewText().find("LEVELS"), std::string::npos);

    // On screen: the list's grid with its five titles, and the values of the selected array beside it.
    f.Form().Show();
    // Selected again now that the form is shown, before the grids are checked.
    f.SelectTab(itGlobalArrays);
    TStringGrid& list = *f.GAStringGrid;
    EXPECT_TRUE(list.Visible() && f.StringGridDetails->Visible());
    ASSERT_EQ(list.ColumnCount(), 5);
    for (int32_t c = 0; c < 5; ++c)
        EXPECT_EQ(list.ColumnTitle(c), (std::array<std::string, 5>{"NAME", "HASH", "SIZE", "TYPE", "VALUE"}[size_t(c)]));
    ASSERT_EQ(list.RowCount(), int32_t(f.GlobalArrayRows().size()));
    EXPECT_EQ(f.StringGridDetails->RowCount(), int32_t(f.GlobalArrayDetails().size()));
    // The grid ends with the same line as the details above, so both show the array selected by
    // name.
    EXPECT_EQ(f.StringGridDetails->Cell(0, f.StringGridDetails->RowCount() - 1), "255  : 127.5");
    // A title clicked sorts by it; a row clicked selects its array.
    list.OnHeaderClick(&list, 0);
    EXPECT_EQ(f.GASortColumn, 0);
    std::vector<std::string> names;
    for (int32_t r = 0; r < list.RowCount(); ++r)
        names.push_back(list.Cell(0, r));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // The row is looked up in the new order, since sorting has moved it.
    const auto words = std::find(names.begin(), names.end(), "WORDS");
    ASSERT_NE(words, names.end());
    list.OnCellClick(&list, 0, int32_t(words - names.begin()));
    // WORDS has two strings, so its last detail line is index 1.
    EXPECT_EQ(f.StringGridDetails->Cell(0, f.StringGridDetails->RowCount() - 1), "1    : beta");
    EXPECT_EQ(list.SelectedRow(), int32_t(words - names.begin()));
    f.Form().Hide();
}

TEST_F(InspectorGlobalArrays, ChangesOfAWatchedArrayFromAnotherThreadAreLoggedWhileTheWatchTabIsShown) {
    Add("FADER", 2, tgvtFloat);
    Add("OTHER", 2, tgvtFloat);
    TInspectorForm& f = *InspectorForm();
    f.GAFill();
    ASSERT_TRUE(f.SelectGlobalArray("FADER"));
    f.SetWatched(true);
    EXPECT_TRUE(f.SelectedWatched());
    Set("FADER", 0, 1); // the list tab is shown: nothing is logged
    f.SelectTab(itWatch);
    // The thread is joined at once, so both changes are finished before the watch is drained on
    // the main thread.
    std::thread([] {
        Set("FADER", 1, 0.25f);
        Set("OTHER", 0, 3); // not watched
    }).join();
    // Called by hand in place of waiting for the window's own tick.
    f.DrainWatch();
    ASSERT_EQ(f.WatchRows().size(), 1u);
    const std::vector<std::string>& row = f.WatchRows()[0];
    // The cells after the first are name, index and value; the two numbers carry a leading blank.
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[1], "FADER");
    EXPECT_EQ(row[2], " 1");
    EXPECT_EQ(row[3], " 0.25");
    // Every write changes the value: the first replaces the 1 set earlier with 0, and each later
    // one is one higher. The 300 changes and the row already there make 301.
    for (int i = 0; i < 300; ++i)
        Set("FADER", 0, float(i));
    f.DrainWatch();
    EXPECT_EQ(f.WatchRows().size(), 301u) << "a tick appends all it finds";
    Set("FADER", 0, 7);
    // The limit is tested before new rows are added. The drain before began with one row and could
    // add all 300; this one finds 301, which is past 256, and starts again with its single change.
    f.DrainWatch();
    EXPECT_EQ(f.WatchRows().size(), 1u) << "the next one starts again past 256 rows";
    f.SelectTab(itConsole);
    Set("FADER", 0, 8);
    f.SelectTab(itWatch);
    f.DrainWatch();
    // The row is still the one for 7: the change to 8 came while the console was shown and is not
    // logged afterwards.
    EXPECT_EQ(f.WatchRows().size(), 1u);
    f.SetWatched(false);
}

TEST_F(InspectorGlobalArrays, RenameChangesEveryModuleOfTheNameAndTheListIsSavedOneNameALine) {
    OpenPatch({RegisterGlobalArrayModules});
    std::vector<TpgGlobal_Array_Common*> mods;
    // The first two differ in case and a trailing blank and still count as one name, so the rename
    // below returns 2.
    for (const char* name : {"mix", "MIX ", "solo"}) {
        auto* m = dynamic_cast<TpgGlobal_Array_Common*>(patch->AddModule(730, 10, 10, "", "", false, -1));
        ASSERT_NE(m, nullptr);
        m->globalArrayName->EVT->SetText(name);
        // The text is put into the name field first, because this call takes the module's name
        // from there.
        m->SetGlobalVariableName();
        mods.push_back(m);
    }
    TInspectorForm& f = *InspectorForm();
    f.GASortColumn = 0;
    f.GAFill();
    ASSERT_TRUE(f.SelectGlobalArray("MIX"));
    EXPECT_EQ(f.RenameGlobalArray("MAIN"), 2);
    EXPECT_EQ(mods[0]->globalArrayName->EVT->GetText(), "MAIN");
    EXPECT_EQ(mods[1]->globalArrayName->EVT->GetText(), "MAIN");
    // A module of another name keeps its text exactly, lower case included, although the saved
    // list shows SOLO.
    EXPECT_EQ(mods[2]->globalArrayName->EVT->GetText(), "solo");
    EXPECT_TRUE(f.SelectGlobalArray("MAIN")) << "listed under its new name";

    const std::string dir = test::MakeTempFolder("tarvo-inspector-ga");
    const std::string file = dir + "/arrays.txt";
    EXPECT_TRUE(f.SaveGlobalArrayList(file));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // The lines follow the sort by name chosen above, and two modules of one name give two equal
    // lines.
    EXPECT_EQ(lines, (std::vector<std::string>{"MAIN", "MAIN", "SOLO"})) << "each module's array is a row";
    // The folder does not exist, so the file cannot be opened and the call answers false.
    EXPECT_FALSE(f.SaveGlobalArrayList(dir + "/missing/arrays.txt")) << "reported, the window stays usable";
    std::filesystem::remove_all(dir);
    ClosePatch();
}

// Each kind of the finder lists the modules of its class by the name they
// carry; the unused kinds list the names no other module carries; the
// window's row runs the search with the chosen kind and shows a line's object.
TEST_F(InspectorGlobalArrays, EachFinderKindListsItsModulesByTheNameTheyCarry) {
    OpenPatch({RegisterGlobalArrayModules, RegisterBusModules, RegisterQuickLinkModules, RegisterProcedureModules,
               RegisterFixtureModule});
    // Adds a module of any registered type. A lambda that returns a value cannot use ASSERT_NE, so
    // a null is reported here and still returned.
    auto add = [&](int32_t Type) {
        TuModule* m = patch->AddModule(Type, 10, 10, "", "", false, -1);
        EXPECT_NE(m, nullptr) << Type;
        return m;
    };
    // Two modules share MIX apart from its case and one has SOLO, so SOLO is the one name without
    // a partner.
    for (const char* name : {"MIX", "mix", "SOLO"}) {
        auto* g = dynamic_cast<TpgGlobal_Array_Common*>(add(730));
        g->globalArrayName->EVT->SetText(name);
        g->SetGlobalVariableName();
    }
    for (const auto& [type, name] :
         {std::pair{ModuleTypeSetBus, "alpha"}, std::pair{ModuleTypeSetBus, "beta"},
          std::pair{ModuleTypeGetBus, "ALPHA"}}) {
        TuModule* m = add(type);
        // The type number decides which class the module is cast to; both have a name inlet, and
        // the rest of the loop need not know which it was.
        TuFader* n = type == ModuleTypeSetBus ? static_cast<TpgBus_Set_Data_or_Array*>(m)->NameInlet
                                              : static_cast<TpgBus_Get_Data_or_Array*>(m)->NameInlet;
        n->EVT->SetText(name);
    }
    static_cast<TpgQuickLink_Set*>(add(ModuleTypeQuickLinkSet))->QLname->EVT->SetText("cue");
    add(ModuleTypeProcedure)->SetCaption("fade all");
    add(FixtureModuleType);

    TInspectorForm& f = *InspectorForm();
    // Cuts the order off each line and leaves the name part to compare. A line without that ending
    // would be kept whole.
    auto found = [&](const std::string& S, int32_t Kind) {
        std::vector<std::string> heads;
        for (const std::string& l : f.Find(S, Kind, false))
            heads.push_back(l.substr(0, l.find(" [order=")));
        return heads;
    };
    using V = std::vector<std::string>;
    // Both spellings match the lower-case search, and both are listed in upper case.
    EXPECT_EQ(found("mi", ifGlobalArray).size(), 2u);
    EXPECT_TRUE(found("mi", ifGlobalArray)[0].starts_with("MIX (")) << found("mi", ifGlobalArray)[0];
    EXPECT_EQ(found("", ifUnusedGlobalArrays), V{"SOLO"}) << "MIX is carried twice, the name is not used";
    // One line, although a set and a get module both carry the name alpha.
    EXPECT_EQ(found("alp", ifBuses).size(), 1u);
    EXPECT_TRUE(found("alp", ifBuses)[0].starts_with("ALPHA (")) << found("alp", ifBuses)[0];
    EXPECT_EQ(found("", ifUnusedBuses), V{"BETA"}) << "a get module reads alpha";
    EXPECT_EQ(found("cue", ifQuickLink).size(), 1u);
    EXPECT_TRUE(found("", ifProcedures).size() >= 1u);
    // The caption was given as "fade all": this kind lists it in upper case too.
    EXPECT_EQ(found("fade", ifProcedures), V{"FADE ALL"});
    EXPECT_EQ(found("fixture", ifFixtures), V{"INVALID FIXTURE"}) << "one bound to nothing says so";
    // Texts are matched as they are: the upper-cased search finds only upper-case text.
    ASSERT_EQ(found("SOLO", ifMediaFileOrString).size(), 1u);
    EXPECT_FALSE(found("SOLO", ifMediaFileOrString)[0].starts_with("GLOBAL_")) << "the module's caption, not its class";
    EXPECT_EQ(found("ALPHA", ifMediaFileOrString).size(), 1u) << "the get module's name, not the set's";
    // An empty search finds nothing for this kind, whereas for the procedures above it lists what
    // there is.
    EXPECT_TRUE(found("", ifMediaFileOrString).empty());

    // The window's own row: type, name, search, then a line selected and shown.
    f.FinderType->setItemIndex(ifUnusedBuses);
    // The handler is called by hand with the switch's own id, as a choice by a person would do; it
    // is what enables or disables the name field.
    f.CallBack(f.FinderType, MsgControl, f.FinderType->CallBackID, 0);
    EXPECT_FALSE(f.FinderName->GetEnabled()) << "the unused kinds take no name";
    f.FinderType->setItemIndex(ifBuses);
    f.CallBack(f.FinderType, MsgControl, f.FinderType->CallBackID, 0);
    EXPECT_TRUE(f.FinderName->GetEnabled());
    f.FinderName->EVT->SetText("beta");
    // Takes the kind and the name from the row's controls. "beta" among the buses gives one line,
    // and the finder tab is brought up.
    f.FinderSearch();
    EXPECT_EQ(f.ActiveTab(), itFinder);
    ASSERT_EQ(f.FoundLines().size(), 1u);
    EXPECT_TRUE(f.ViewText().starts_with("1 found\n")) << f.ViewText();
    EXPECT_FALSE(f.FinderShowSelected()) << "nothing selected";
    ClosePatch();
}

TEST_F(InspectorWindow, TheObjectsTabFiltersTheWorkspaceAddressesAndRebuildAllAsksEveryPatch) {
    // Made without a parent or a patch, so nothing else owns it and the test deletes it at the
    // end.
    auto* ws = new TuWorkspace_panel(nullptr, nullptr, 0, "stage");
    TInspectorForm& f = *InspectorForm();
    // Builds the object's addresses first, so that the filter has lines to turn away.
    ws->BuildTarvoObject();
    f.ObjectsFilter = "NO SUCH ADDRESS";
    // When nothing matches, the result is one line that says so, not an empty list.
    EXPECT_EQ(f.ObjectLines(ws), (std::vector<std::string>{"no line match the filter"}));
    f.SelectTab(itObjects);
    EXPECT_EQ(f.ViewText(), "") << "without a main form there is no current workspace";
    OpenPatch();
    // Returns how many patches were asked; the one just opened must be among them.
    EXPECT_GE(f.RebuildAllObjects(), 1);
    ClosePatch();
    delete ws;
}

} // namespace
} // namespace tarvo::testing
