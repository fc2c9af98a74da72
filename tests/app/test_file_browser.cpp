// The file trees and the browser in the real main window, headless: kinds
// and order of items, folder reads and searches on the worker (streamed,
// cancelled, a paint while they run), keys, scrolling, favourites, the
// description under a file, dragging a patch into a rack, the tabs and their
// kiosk removal, and an offscreen picture.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "BrowserTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/browser/uBrowserDescription.h"
#include "app/browser/uBrowserPanel.h"
#include "app/browser/uFileTreeView.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignPanel.h"
#include "app/mainform/uDesignPanelVisual.h"
#include "app/mainform/uDesignViews.h"
#include "app/mainform/uPreListen.h"
#include "controls/base/uControlServices.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uVisualServices.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "core/services/uThreadStarts.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/video/uFFmpegBinding.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"
#include "tests/modules/VideoClipSupport.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

void Touch(const std::string& APath, const std::string& AText = "x") {
    fs::create_directories(fs::path(APath).parent_path());
    std::ofstream(APath) << AText;
}

// A PCM WAV of the given format filled with a ramp.
void WriteWav(const std::string& APath, uint32_t ARate, uint16_t AChannels, uint16_t ABits,
              uint32_t AFrames) {
    const uint32_t block = AChannels * (ABits / 8u), data = AFrames * block;
    std::ofstream o(APath, std::ios::binary);
    auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    o.write("RIFF", 4);
    u32(36 + data);
    o.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(AChannels);
    u32(ARate);
    u32(ARate * block);
    u16(uint16_t(block));
    u16(ABits);
    o.write("data", 4);
    u32(data);
    for (uint32_t i = 0; i < data; ++i)
        o.put(char(i * 7));
}

// ---- what needs no window ----

TEST(FileTreeKinds, CaptionsAndIconsFollowTheExtension) {
    struct Case {
        const char* Path;
        const char* Caption;
        const char* Icon;
    } cases[] = {
        {"/l/My Show.wkp", "My Show", "wkp ico.png"},
        {"/l/Contents/Resources/Library/Tutorial/a.pat", "a", "tuto ico.png"},
        {"/l/b.pat", "b", "patch ico.png"},
        {"/l/kick.WAV", "kick.WAV", "wave ico.png"},
        {"/l/tool.usr-osx64", "tool", "user ico.png"},
        {"/l/tool.usr-macos64uni", "tool.usr-macos64uni", "user ico.png"},
        {"/l/calc.fastscript", "calc [script]", "script ico.png"},
        {"/l/song.mid", "song.mid", "midi ico.png"},
        {"/l/clip.webm", "clip.webm", "video ico.png"},
        {"/l/photo.jpeg", "photo.jpeg", "video ico.png"},
        {"/l/set.deviceset", "set.deviceset", "devices set ico.png"},
        {"/l/spot.dmx", "spot", "fixture ico.png"},
        {"/l/sub.tarvo-subpatch", "sub", "subpatch ico.png"},
        {"/l/readme", "readme", "file ico.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDisplayName(c.Path), c.Caption) << c.Path;
        EXPECT_EQ(GetItemIconName(c.Path), c.Icon) << c.Path;
    }
}

TEST(FileTreeKinds, OrderSearchAndInfoLines) {
    // Folders first, then paths ignoring case; inverted, folders last.
    EXPECT_LT(CompareTreeItems("/z", true, "/a", false, false), 0);
    EXPECT_LT(CompareTreeItems("/a/B.pat", false, "/a/c.pat", false, false), 0);
    EXPECT_GT(CompareTreeItems("/z", true, "/a", false, true), 0);
    EXPECT_GT(CompareTreeItems("/a/B.pat", false, "/a/c.pat", false, true), 0);
    // Blanks and case do not count; separators never match.
    const std::string q = NormalizeSearchText("My Patch");
    EXPECT_EQ(q, "mypatch");
    EXPECT_TRUE(MatchesSearch("/l/mypatch.pat", q));
    EXPECT_TRUE(MatchesSearch("/l/My PATCH 2.pat", q));
    EXPECT_FALSE(MatchesSearch("/l/patch.pat", q));
    EXPECT_FALSE(MatchesSearch("/l/mypatch.separator", q));
    EXPECT_EQ(SoundInfoLine(48000, 2, 24, 1.5), "48000Hz  2Ch  24bits  1.500 s");
    EXPECT_EQ(SearchResultCaption("Const", "/Operators/"), "Const (Operators)");
    EXPECT_EQ(SearchResultCaption("Const", "Texts/Sub/"), "Const (Texts)");
    EXPECT_EQ(SearchResultCaption("pad", "/"), "pad");
}

// The shipped modules are found by what their captions and file names say:
// "constant" finds both constants, told apart by their family.
TEST(FileTreeKinds, TheShippedModulesAreFoundByCaptionAndFileName) {
    const std::string modules = std::string(TARVO_TEST_SOURCE_DIR) + "/resources/Modules";
    struct Case {
        const char* Search;
        std::vector<std::string> Finds;
    };
    for (const Case& k : {Case{"constant", {"Operators/Math_Constant.plg", "Texts/String_Constant.plg"}},
                          Case{"Const", {"Operators/Math_Constant.plg", "Texts/String_Constant.plg"}},
                          Case{"oscil simple", {"Audio Sources/Audio_Oscillator_Simple.plg"}},
                          Case{"a*in", {"Operators/Math_Ax_Plus_B.plg"}}}) {
        std::vector<std::string> found;
        std::atomic<bool> cancel{false};
        ReadFolder({modules, {"plg"}, NormalizeSearchText(k.Search), false}, cancel,
                   [&](std::vector<TScanEntry>&& E) {
                       for (const TScanEntry& e : E)
                           found.push_back(e.Path.substr(modules.size() + 1));
                   });
        for (const std::string& f : k.Finds)
            EXPECT_NE(std::find(found.begin(), found.end(), f), found.end()) << k.Search << ": " << f;
    }
}

class FileTreeFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        Root = test::MakeTempFolderForApp();
        ASSERT_FALSE(Root.empty());
    }
    void TearDown() override { fs::remove_all(Root); }
    std::vector<TScanEntry> Read(const TScanRequest& Q) {
        std::atomic<bool> cancel{false};
        std::vector<TScanEntry> all;
        ReadFolder(Q, cancel,
                   [&](std::vector<TScanEntry>&& b) { all.insert(all.end(), b.begin(), b.end()); });
        return all;
    }
    std::string Root;
};

TEST_F(FileTreeFolder, OneLevelKeepsFoldersWithFilesOfTheFilterAndSearchesGoDeep) {
    Touch(Root + "/a.pat");
    Touch(Root + "/notes.txt");
    Touch(Root + "/deep/er/mypatch.pat");
    Touch(Root + "/only-text/x.txt");
    fs::create_directories(Root + "/empty");
    Touch(Root + "/line.separator", "[MODULE]\ncaption=mypatch\n");
    fs::create_directory_symlink(Root, Root + "/loop");
    const std::vector<std::string> filter = {"pat", "pat", "separator"};
    auto paths = [](const std::vector<TScanEntry>& E) {
        std::set<std::string> s;
        for (const TScanEntry& e : E)
            s.insert(e.Path + (e.IsFolder ? "/" : ""));
        return s;
    };
    // The full test looks for a file of the filter at any depth; the plain one for any entry.
    EXPECT_EQ(paths(Read({Root, filter, "", true})),
              (std::set<std::string>{Root + "/deep/", Root + "/a.pat", Root + "/line.separator"}));
    EXPECT_EQ(paths(Read({Root, filter, "", false})),
              (std::set<std::string>{Root + "/deep/", Root + "/only-text/", Root + "/a.pat",
                                     Root + "/line.separator"}));
    // A search lists files only, from any depth, once each, never a separator,
    // and does not loop through a link to a parent.
    EXPECT_EQ(paths(Read({Root, filter, "mypatch", true})),
              (std::set<std::string>{Root + "/deep/er/mypatch.pat"}));
    EXPECT_TRUE(Read({Root + "/missing", filter, "", true}).empty());
}

// The start makes the scanners once it lets threads go: a read asked before
// waits for it, and a scanner that goes before it never makes a thread.
TEST_F(FileTreeFolder, AReadAskedBeforeTheWorkerIsMadeComesOnceItIs) {
    Touch(Root + "/a.pat");
    HoldThreadStarts();
    {
        TTreeViewScanThread gone([] {});
        gone.Submit({Root, {"pat"}, "", false});
    }
    TTreeViewScanThread worker([] {});
    const int64_t job = worker.Submit({Root, {"pat"}, "", false});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(worker.Take().empty());
    EXPECT_TRUE(worker.Busy());
    ReleaseThreadStarts();
    ASSERT_TRUE(test::PumpUntil([&] { return !worker.Busy(); }));
    std::vector<std::string> found;
    for (auto& b : worker.Take()) {
        EXPECT_EQ(b.Job, job);
        for (const TScanEntry& e : b.Entries)
            found.push_back(e.Path);
    }
    EXPECT_EQ(found, (std::vector<std::string>{Root + "/a.pat"}));
}

TEST_F(FileTreeFolder, TheWorkerStreamsBatchesAndStopsWhenCancelled) {
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 100; ++f)
            Touch(Root + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".pat");
    std::atomic<int> notified{0};
    TTreeViewScanThread worker([&] { ++notified; });
    const int64_t job = worker.Submit({Root, {"pat"}, "f", false});
    size_t got = 0, batches = 0;
    bool last = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!last && std::chrono::steady_clock::now() < end) {
        for (auto& b : worker.Take()) {
            EXPECT_EQ(b.Job, job);
            got += b.Entries.size();
            batches += b.Entries.empty() ? 0 : 1;
            last = last || b.Last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(last);
    EXPECT_EQ(got, 2000u);
    EXPECT_GT(batches, 1u) << "found files come in as they are found";
    EXPECT_GT(notified.load(), 1);
    // A cancelled read gives nothing more, and the next read still runs.
    worker.Submit({Root, {"pat"}, "f", false});
    worker.CancelAll();
    const int64_t after = worker.Submit({Root + "/d3", {"pat"}, "", false});
    ASSERT_TRUE(test::PumpUntil([&] { return !worker.Busy(); }));
    size_t afterCount = 0;
    for (auto& b : worker.Take()) {
        EXPECT_EQ(b.Job, after) << "no batch of the cancelled read";
        afterCount += b.Entries.size();
    }
    EXPECT_EQ(afterCount, 100u);
}

// ---- the browser in the main window ----

class BrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(Answer);
        NoAudio = KioskPolicy.ModeNoAudio.IsOn();
        B = folder.Root;
        // The library tab's bundle folder and a favourite.
        Touch(B + "/Contents/Resources/Library/Patches/tone.pat");
        Touch(B + "/Contents/Resources/Library/Patches/Ambient/pad.pat");
        Touch(B + "/Contents/Resources/Library/show.wkp", "description=A small show, two racks.\n");
        Touch(B + "/Contents/Resources/Library/readme.txt");
        Touch(B + "/Contents/Config/BrowserFavorite/Library/fav.pat");
        browser = test::MakeMainFormWithBrowser(form);
        ASSERT_NE(browser, nullptr);
    }
    void TearDown() override {
        form.reset();
        KioskPolicy.ModeNoAudio = NoAudio;
        test::EndMainFormTest(folder);
    }
    TuFileTreeViewPanel* Tree(int32_t ASlot) { return browser->Tabs[size_t(ASlot - 1)].treeView; }
    // Serves the main queue until no tree reads any more.
    void Settle() { test::SettleBrowser(*browser); }
    TuItemTreeView* Row(TuFileTreeViewPanel* T, const std::string& ACaption) {
        for (TuItemTreeView* r : T->Rows())
            if (r->Caption == ACaption) return r;
        return nullptr;
    }
    std::vector<std::string> Captions(TuFileTreeViewPanel* T) {
        std::vector<std::string> c;
        for (TuItemTreeView* r : T->Rows())
            c.push_back(r->Caption);
        return c;
    }
    // Docked, so that the offscreen window paints it; opened by its command.
    void ShowBrowser() {
        browser->SetFloatingWindow(false);
        if (!browser->GetVisible()) form->CallBack(form.get(), MsgControl, 0xFF18, 0);
        test::ServeMainWindow();
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuBrowserPanelTarvo* browser = nullptr;
    std::string B;
    bool Answer = true;
    bool NoAudio = false;
};

TEST_F(BrowserTest, RootsShowOneLevelAndFoldersOpenAndCloseWithTheKeys) {
    TuFileTreeViewPanel* t = Tree(1);
    const std::string fav = Translate("caption_favorites"), lib = Translate("caption_tarvo_library");
    // Missing personal folders leave empty slots; the library root lists its
    // folder first, then its files of the tab's kinds (not readme.txt).
    EXPECT_EQ(Captions(t), (std::vector<std::string>{fav, "fav", lib, "Patches", "show"}));
    TuItemTreeView* patches = Row(t, "Patches");
    ASSERT_NE(patches, nullptr);
    EXPECT_EQ(patches->indentation, TreeIndentStep);
    t->Select(Row(t, fav), false);
    // Up on the first row stays; right on a collapsed folder opens it in place.
    t->processKeyDown(TreeKeyUp);
    EXPECT_EQ(t->currentItem, Row(t, fav));
    t->Select(patches, false);
    t->processKeyDown(TreeKeyRight);
    Settle();
    EXPECT_EQ(t->currentItem, patches);
    EXPECT_EQ(Captions(t), (std::vector<std::string>{fav, "fav", lib, "Patches", "Ambient", "tone", "show"}));
    EXPECT_EQ(patches->Icon, "folder expanded ico.png");
    t->processKeyDown(TreeKeyLeft);
    EXPECT_EQ(Captions(t), (std::vector<std::string>{fav, "fav", lib, "Patches", "show"}));
    t->Select(Row(t, "show"), false);
    t->processKeyDown(TreeKeyDown);
    EXPECT_EQ(t->currentItem, Row(t, "show")) << "down on the last row stays";
    // A click on a row selects it; on a folder it also opens it.
    ShowBrowser();
    browser->Execute(browser, "tab_library", true, true, true);
    test::ServeMainWindow();
    auto* v = dynamic_cast<TuControlBaseVisual*>(t->ControlVisual());
    ASSERT_NE(v, nullptr);
    const float y = patches->Top + 5;
    v->MouseDown(TMouseButton::mbLeft, ssLeft, 40, y);
    v->MouseUp(TMouseButton::mbLeft, ssLeft, 40, y);
    Settle();
    EXPECT_EQ(t->currentItem, patches);
    EXPECT_TRUE(patches->expanded);
    EXPECT_NE(Row(t, "tone"), nullptr);
    // A double click on the folder's name is one click: the folder closes, and stays closed.
    v->MouseDown(TMouseButton::mbLeft, ssLeft, 40, y);
    v->MouseUp(TMouseButton::mbLeft, ssLeft, 40, y);
    v->MouseDown(TMouseButton::mbLeft, TShiftState(ssLeft | ssDouble), 40, y);
    v->MouseUp(TMouseButton::mbLeft, ssLeft, 40, y);
    Settle();
    EXPECT_FALSE(patches->expanded);
    EXPECT_EQ(Row(t, "tone"), nullptr);
    t->Select(patches, true);
    t->Select(patches, true);
    // A root set to a missing folder shows with no children; an empty one shows nothing.
    t->HeaderRoot[2] = "";
    t->SetRoot(3, B + "/nowhere");
    t->SetRoot(4, "");
    Settle();
    EXPECT_EQ(Captions(t).back(), "nowhere");
}

TEST_F(BrowserTest, ASearchOfTenThousandFilesStreamsInWhileTheWindowPaints) {
    const std::string big = B + "/Contents/Resources/Library/Big";
    for (int d = 0; d < 50; ++d)
        for (int f = 0; f < 200; ++f)
            Touch(big + "/d" + std::to_string(d) + "/clip " + std::to_string(f) + ".pat");
    ShowBrowser();
    TuFileTreeViewPanel* t = Tree(1);
    t->SetRoot(2, B + "/Contents/Resources/Library");
    Settle();
    t->filtername = "CLIP 1";
    t->LastScanTime = -1e12;
    // The worker waits after its first batch of results until let go: the
    // tree is looked at half way through the search, however fast or loaded
    // the machine.
    t->Scanner().SetHoldAfterBatch(true);
    t->ScanThreaded(true);
    // Before the end: some results are in, the window paints, the tree still scans.
    auto results = [&] {
        size_t n = 0;
        for (TuItemTreeView* r : t->Rows())
            n += !r->root;
        return n;
    };
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            ProcessMessagesQueue(qtMain);
            return results() > 0;
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(t->Scanning());
    const size_t early = results();
    TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
    form->Form().PaintTo(shot);
    t->Scanner().SetHoldAfterBatch(false);
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            ProcessMessagesQueue(qtMain);
            return !t->Scanning();
        },
        std::chrono::seconds(60)));
    // "clip 1", "clip 10".."clip 19", "clip 100".."clip 199" in each of 50 folders.
    const size_t expected = 50 * 111;
    size_t found = 0;
    for (TuItemTreeView* r : t->Rows())
        if (!r->root) {
            ++found;
            EXPECT_FALSE(r->isFolder()) << "a search lists no folders";
            EXPECT_EQ(r->ParentNode->ParentNode, nullptr) << "results hang under their root";
        }
    EXPECT_EQ(found, expected);
    EXPECT_LT(early, expected) << "results were shown before the search ended";
    // In path order under the root, with the folder below the root as relative path.
    TuItemTreeView* root2 = t->Node[1].get();
    ASSERT_NE(root2, nullptr);
    ASSERT_EQ(root2->subNodes.size(), expected);
    for (size_t i = 1; i < root2->subNodes.size(); ++i)
        ASSERT_LT(CompareTreeItems(root2->subNodes[i - 1]->fullFileName, false,
                                   root2->subNodes[i]->fullFileName, false, false),
                  0);
    EXPECT_EQ(root2->subNodes.front()->RelativePath, "/Big/d0/");
    // A second search within a second is ignored; stopping cancels a running one.
    const std::vector<TuItemTreeView*> before = t->Rows();
    t->filtername = "tone";
    t->LastScanTime = GetTimeMs(); // the first search started just now, however long it ran
    t->ScanThreaded(false);
    EXPECT_EQ(t->Rows(), before);
    t->LastScanTime = -1e12;
    t->ScanThreaded(false);
    t->StopScanThreaded();
    EXPECT_FALSE(t->Scanning());
    // Scrolling stays within its bounds; a wheel delta below one notch is one step.
    t->LastScanTime = -1e12;
    t->filtername = "clip";
    t->ScanThreaded(false);
    Settle();
    ASSERT_LT(t->ScrollSize(), 1);
    for (int i = 0; i < 2000; ++i)
        t->ScrollUp(10);
    EXPECT_NEAR(t->ScrollPosition(), 1 - t->ScrollSize(), 1e-5);
    const float p0 = t->ScrollPosition();
    auto* v = dynamic_cast<TuControlBaseVisual*>(t->ControlVisual());
    ASSERT_NE(v, nullptr);
    bool handled = false;
    v->ProcessWheelZoom(60, handled);
    EXPECT_TRUE(handled);
    EXPECT_NEAR(p0 - t->ScrollPosition(), 0.05f * t->ScrollSize(), 1e-5);
    v->ProcessWheelZoom(360, handled);
    EXPECT_NEAR(p0 - t->ScrollPosition(), 4 * 0.05f * t->ScrollSize(), 1e-5);
    for (int i = 0; i < 2000; ++i)
        t->ScrollDown(10);
    EXPECT_EQ(t->ScrollPosition(), 0);
}

TEST_F(BrowserTest, FavouritesTakeDroppedItemsAndAskBeforeReplacing) {
    TuFileTreeViewPanel* t = Tree(1);
    ASSERT_NE(t->Node[0], nullptr);
    const std::string favFolder = t->Node[0]->fullFileName;
    TuItemTreeView* favRoot = t->Node[0].get();
    const std::string tone = B + "/Contents/Resources/Library/Patches/tone.pat";
    const std::string copy = favFolder + "/tone.pat";
    EXPECT_TRUE(t->AcceptsDrop(*favRoot));
    EXPECT_FALSE(t->AcceptsDrop(*t->Node[1]));
    EXPECT_FALSE(t->DropOnItem(*t->Node[1], tone));
    ASSERT_TRUE(t->DropOnItem(*favRoot, tone));
    Settle();
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_NE(Row(t, "tone"), nullptr) << "the favourites root is read again";
    // A file of that name is replaced only when the user agrees.
    Touch(tone, "newer");
    Answer = false;
    EXPECT_FALSE(t->DropOnItem(*t->Node[0], tone));
    EXPECT_EQ(std::ifstream(copy).rdbuf()->sgetc(), 'x');
    Answer = true;
    EXPECT_TRUE(t->DropOnItem(*t->Node[0], tone));
    EXPECT_EQ(std::ifstream(copy).rdbuf()->sgetc(), 'n');
    Settle();
    // Through the tree's visual, with the drag object of a tree item.
    ShowBrowser();
    browser->Execute(browser, "tab_library", true, true, true);
    test::ServeMainWindow();
    auto* v = dynamic_cast<TuControlBaseVisual*>(t->ControlVisual());
    ASSERT_NE(v, nullptr);
    TuItemTreeView* show = Row(t, "show");
    ASSERT_NE(show, nullptr);
    const TDragObject d = MakeTreeDragObject(*v, *show);
    EXPECT_TRUE(v->doAcceptDragOver(v, d, {20, t->Node[0]->Top + 5}));
    EXPECT_FALSE(v->doAcceptDragOver(v, d, {20, show->Top + 5})) << "only the favourites root takes drops";
    TDragObject outside;
    outside.Files = {tone};
    EXPECT_FALSE(v->doAcceptDragOver(v, outside, {20, t->Node[0]->Top + 5})) << "only tree items";
    v->doOnDragDrop(v, d, {20, t->Node[0]->Top + 5});
    Settle();
    EXPECT_TRUE(fs::exists(favFolder + "/show.wkp"));
    // The trash takes a favourite, which leaves its folder, and refuses any other item.
    auto* trash = static_cast<TuControlPanelIntf*>(form->PanelNamed("TrashPanel"))->Control;
    trash->TestAndCreateCtrl();
    auto* tv = dynamic_cast<TuControlBaseVisual*>(trash->ControlVisual());
    ASSERT_NE(tv, nullptr);
    const size_t before =
        fs::exists(favFolder) ? size_t(std::distance(fs::directory_iterator(favFolder), {})) : 0;
    auto childNamed = [](TuItemTreeView& ARoot, const std::string& ACaption) -> TuItemTreeView* {
        for (auto& c : ARoot.subNodes)
            if (c->Caption == ACaption) return c.get();
        return nullptr;
    };
    TuItemTreeView *libShow = childNamed(*t->Node[1], "show"), *favShow = childNamed(*t->Node[0], "show");
    ASSERT_NE(libShow, nullptr);
    ASSERT_NE(favShow, nullptr);
    EXPECT_FALSE(tv->doAcceptDragOver(tv, MakeTreeDragObject(*v, *libShow), {5, 5}));
    const TDragObject fav = MakeTreeDragObject(*v, *favShow);
    ASSERT_TRUE(tv->doAcceptDragOver(tv, fav, {5, 5}));
    // The trashed workspace is not opened as well (an open empties the
    // queues, and with them the reads the tree waits for).
    std::vector<std::string> opened;
    const auto savedOpen = VisualServices().OpenWorkspace;
    VisualServices().OpenWorkspace = [&](const std::string& AName) { opened.push_back(AName); };
    tv->doOnDragDrop(tv, fav, {5, 5});
    VisualServices().OpenWorkspace = savedOpen;
    EXPECT_TRUE(opened.empty());
    Settle();
    EXPECT_FALSE(fs::exists(favFolder + "/show.wkp"));
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(favFolder), {})), before - 1);
    EXPECT_TRUE(fs::exists(B + "/Contents/Resources/Library/show.wkp"));
    for (auto& c : t->Node[0]->subNodes)
        EXPECT_NE(c->Caption, "show") << "the favourites root is read again";
}

TEST_F(BrowserTest, AReadWhoseNoticeWentWithTheEmptiedQueuesStillArrives) {
    // Opening a workspace empties the message queues, with the notice of a
    // read the worker has just finished.
    TuFileTreeViewPanel* t = Tree(1);
    t->Scan(1, false);
    ASSERT_TRUE(t->Scanning());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (t->Scanner().Busy() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(t->Scanner().Busy());
    MessagesHandler(qtMain)->ClearPostedMsg();
    Settle();
    EXPECT_FALSE(t->Scanning());
    EXPECT_NE(Row(t, "fav"), nullptr);
}

TEST_F(BrowserTest, TheDescriptionHangsUnderTheSelectedFileAndDescribesItsKind) {
    const std::string snd = B + "/Contents/Resources/Library/take.wav";
    WriteWav(snd, 48000, 2, 24, 72000);
    TuFileTreeViewPanel* t = Tree(1);
    t->AddFilter("wav");
    t->AddFilter("png");
    TUiBitmap img(40, 30);
    img.Clear(0xFF2050A0);
    ASSERT_TRUE(img.SaveToFile(B + "/Contents/Resources/Library/cover.png"));
    t->SetRoot(2, B + "/Contents/Resources/Library");
    Settle();
    ShowBrowser();
    TuFileTreeViewDescriptionPanel* d = browser->Description_Panel;
    TuItemTreeView* show = Row(t, "show");
    ASSERT_NE(show, nullptr);
    t->Select(show, true);
    EXPECT_EQ(show->GetHeight(), TreeItemHeight + TreeDescriptionHeight);
    EXPECT_TRUE(d->GetVisible());
    EXPECT_TRUE(d->ShowMoreInfo);
    ASSERT_FALSE(d->Lines.empty());
    EXPECT_EQ(d->Lines.front().substr(0, 7), "A small");
    // "more info" asks for the help page of the file's name.
    std::string helpAsked;
    const auto savedHelp = ControlServices().ShowFileHelp;
    ControlServices().ShowFileHelp = [&](const std::string& AName, bool) {
        helpAsked = AName;
        return true;
    };
    d->CallBack(d, MsgControl, idDescriptionMoreInfo, 1);
    ControlServices().ShowFileHelp = savedHelp;
    EXPECT_EQ(helpAsked, "show.wkp");
    // A module: the library's short description of it comes before its file's own line.
    Touch(B + "/Contents/Resources/Help/short-descriptions-browser.txt",
          "[DESCRIPTION]\nAUDIO_HUM=Audio Hum plays a low hum.\n");
    Touch(B + "/Contents/Resources/Library/Audio_Hum.plg", "[MODULE]\ncaption=Hum\ndescription=own line\n");
    t->AddFilter("plg");
    t->RescanAll();
    Settle();
    TuItemTreeView* hum = Row(t, "Hum");
    ASSERT_NE(hum, nullptr);
    t->Select(hum, true);
    EXPECT_TRUE(d->ShowMoreInfo);
    ASSERT_FALSE(d->Lines.empty());
    EXPECT_EQ(d->Lines.front().substr(0, 14), "Audio Hum play");
    show = Row(t, "show");
    ASSERT_NE(show, nullptr);
    // A sound: its format on the caption line and a waveform.
    TuItemTreeView* take = Row(t, "take.wav");
    ASSERT_NE(take, nullptr);
    t->Select(take, true);
    EXPECT_EQ(show->GetHeight(), TreeItemHeight) << "the first item shrinks back";
    EXPECT_EQ(d->RelativePath, "48000Hz  2Ch  24bits  1.500 s");
    EXPECT_TRUE(d->ShowWave);
    EXPECT_FALSE(d->WavePoints.empty());
    // Its picture pre-listens it, and stops it when it plays; not without audio.
    auto* player = dynamic_cast<TuPreListen*>(form->WavePool.get());
    ASSERT_NE(player, nullptr);
    const bool noAudio = KioskPolicy.ModeNoAudio.IsOn();
    KioskPolicy.ModeNoAudio = false;
    d->CallBack(d, MsgControl, idDescriptionPicture, 1);
    EXPECT_TRUE(player->IsOn());
    EXPECT_EQ(player->PlayingFile(), snd);
    d->CallBack(d, MsgControl, idDescriptionPicture, 1);
    EXPECT_FALSE(player->IsOn());
    KioskPolicy.ModeNoAudio = true;
    d->CallBack(d, MsgControl, idDescriptionPicture, 1);
    EXPECT_FALSE(player->IsOn());
    KioskPolicy.ModeNoAudio = noAudio;
    // A picture: its size.
    TuItemTreeView* cover = Row(t, "cover.png");
    ASSERT_NE(cover, nullptr);
    t->Select(cover, true);
    EXPECT_EQ(d->RelativePath, "40x30");
    EXPECT_NE(d->Picture, nullptr);
    // A patch: the picture beside it and its description line.
    Touch(B + "/Contents/Resources/Library/soft.pat", "[PATCH]\ndescription=Soft tone\n");
    ASSERT_TRUE(img.SaveToFile(B + "/Contents/Resources/Library/soft.png"));
    t->RescanAll();
    Settle();
    TuItemTreeView* soft = Row(t, "soft");
    ASSERT_NE(soft, nullptr);
    t->Select(soft, true);
    EXPECT_NE(d->Picture, nullptr);
    EXPECT_EQ(d->Lines, std::vector<std::string>{"Soft tone"});
    EXPECT_EQ(d->RelativePath, "/");
    // A folder hides it.
    t->Select(Row(t, "Patches"), false);
    EXPECT_FALSE(d->GetVisible());
    EXPECT_EQ(soft->GetHeight(), TreeItemHeight);
    // A module's picture is found by the part of its name after "$".
    Touch(B + "/Contents/Resources/Images/Modules/Audio/Sample Player.png");
    EXPECT_EQ(FindModuleImage("/m/Audio$Sample_Player.plg", B + "/Contents/Resources/Images/Modules/"),
              B + "/Contents/Resources/Images/Modules/Audio/Sample Player.png");
}

TEST_F(BrowserTest, APatchDraggedOutOfTheTreeBecomesARack) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    const std::string pat = B + "/Contents/Resources/Library/tone2.pat";
    {
        TuRack* r = ws->AddEmptyRack();
        r->Patches[0]->AddModule(38, 10, 10);
        ASSERT_TRUE(r->Patches[0]->SavePatch(pat));
        ws->RemoveRack(r);
        test::ServeMainWindow();
    }
    TuFileTreeViewPanel* t = Tree(1);
    t->RescanAll();
    Settle();
    TuItemTreeView* row = Row(t, "tone2");
    ASSERT_NE(row, nullptr);
    form->ShowDesignPanel();
    test::ServeMainWindow();
    auto* views = dynamic_cast<TuDesignViews*>(form->currentViews());
    ASSERT_NE(views, nullptr);
    auto* v = dynamic_cast<TuDesignPanelVisual*>(views->Container()->ControlVisual());
    ASSERT_NE(v, nullptr);
    // The drag object the tree's visual starts for a row.
    ShowBrowser();
    browser->Execute(browser, "tab_library", true, true, true);
    test::ServeMainWindow();
    auto* tv = dynamic_cast<TuControlBaseVisual*>(t->ControlVisual());
    ASSERT_NE(tv, nullptr);
    TDragObject d = MakeTreeDragObject(*tv, *row);
    std::string name;
    ASSERT_TRUE(GetDragObjectFileName(d, name));
    EXPECT_EQ(name, pat);
    const size_t n0 = ws->Racks().size();
    ASSERT_TRUE(v->doAcceptDragOver(v, d, {10, 10}));
    v->doOnDragDrop(v, d, {10, 10});
    test::ServeMainWindow();
    ASSERT_EQ(ws->Racks().size(), n0 + 1);
    EXPECT_EQ(ws->Racks().back()->Patches[0]->TabModulesLength(), 1);
}

TEST_F(BrowserTest, TabsSearchTheShownTabWithItsOwnTextAndResetClearsIt) {
    ShowBrowser();
    // Every slot present, each with its favourites root first.
    for (int32_t s = 1; s <= BrowserTabCount; ++s) {
        ASSERT_TRUE(browser->Tabs[size_t(s - 1)].present()) << s;
        EXPECT_NE(Tree(s)->GetRoot(1).find("/Contents/Config/BrowserFavorite/"), std::string::npos);
    }
    // Each tab shows its search line, its reset button, its own line and its tree.
    const size_t ownLine[BrowserTabCount] = {0, 0, 1, 0, 1, 1, 0, 0};
    for (int32_t s = 1; s <= BrowserTabCount; ++s) {
        browser->Execute(browser, browser->Tabs[size_t(s - 1)].Name, true, true, true);
        test::ServeMainWindow();
        EXPECT_EQ(browser->ShownSlot(), s);
        size_t rows = 0;
        for (TuControlBase* r : browser->SettingsLine)
            rows += r ? 1 : 0;
        EXPECT_EQ(rows, 3 + ownLine[s - 1]) << browser->Tabs[size_t(s - 1)].Name;
    }
    browser->CurrentSettingsTab = 0;
    browser->Tabs[0].searchFilter = "PAD";
    browser->CallBack(browser, MsgControl, idBrowserSearch, 0);
    Settle();
    std::vector<std::string> c = Captions(Tree(1));
    // A find names the family folder it comes from.
    EXPECT_NE(std::find(c.begin(), c.end(), "pad (Patches)"), c.end());
    EXPECT_EQ(std::find(c.begin(), c.end(), "tone (Patches)"), c.end());
    // The reset button empties the text and shows the plain tree again.
    Tree(1)->LastScanTime = -1e12;
    browser->CallBack(browser, MsgControl, idBrowserReset + 1, 0);
    Settle();
    EXPECT_TRUE(browser->Tabs[0].searchFilter.empty());
    c = Captions(Tree(1));
    EXPECT_NE(std::find(c.begin(), c.end(), "Patches"), c.end());
    // Resetting everything while another tab shows reads every tree again:
    // the search of the shown tab stops no other tree's reading.
    browser->Tabs[0].searchFilter = "pad";
    browser->CurrentSettingsTab = 1;
    browser->ResetAll();
    Settle();
    c = Captions(Tree(1));
    EXPECT_NE(std::find(c.begin(), c.end(), "Patches"), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), "show"), c.end());
}

TEST_F(BrowserTest, WithoutAudioTheSoundsTabIsAbsentAndTheThirdTabIsMidi) {
    form.reset();
    MainFormPanelFactories().Panels.erase("BrowserPanel");
    KioskPolicy.ModeNoAudio = true;
    TuBrowserPanelTarvo b(nullptr, 0, 0, 480, 700);
    EXPECT_FALSE(b.Tabs[2].present());
    ASSERT_TRUE(b.Tabs[3].present());
    Touch(TarvoSettings.ApplicationPath + "/Contents/Resources/Medias/MIDI/groove.mid");
    b.CurrentSettingsTab = 2;
    EXPECT_EQ(b.ShownSlot(), 4);
    b.Tabs[3].searchFilter = "groove";
    b.ApplyFilter();
    TuFileTreeViewPanel* midi = b.Tabs[3].treeView;
    EXPECT_EQ(NormalizeSearchText(midi->filtername), "groove");
    EXPECT_TRUE(test::PumpUntil([&] {
        ProcessMessagesQueue(qtMain);
        return !midi->Scanning();
    }));
    bool found = false;
    for (TuItemTreeView* r : midi->Rows())
        found = found || r->Caption == "groove.mid";
    EXPECT_TRUE(found);
}

// The tree follows the disk: a file copied into a shown folder after the
// start, one renamed and one removed show as they are, by the folder watch,
// and what the person opened and selected stays open and selected.
TEST_F(BrowserTest, FilesAddedRenamedAndRemovedInAShownFolderShowWithoutReopeningIt) {
    TuFileTreeViewPanel* t = Tree(1);
    Settle();
    TuItemTreeView* patches = Row(t, "Patches");
    ASSERT_NE(patches, nullptr);
    t->Select(patches, true);
    Settle();
    ASSERT_NE(Row(t, "tone"), nullptr);
    t->Select(Row(t, "tone"), false);
    const std::string lib = B + "/Contents/Resources/Library";
    const auto shows = [&](const std::string& ACaption, bool AShown) {
        return test::PumpUntil([&] {
            Settle();
            return (Row(t, ACaption) != nullptr) == AShown;
        });
    };
    Touch(lib + "/Patches/copied.pat");
    EXPECT_TRUE(shows("copied", true)) << "a file copied into an open sub-folder";
    Touch(lib + "/later.wkp");
    EXPECT_TRUE(shows("later", true)) << "a file copied into the root folder";
    fs::rename(lib + "/later.wkp", lib + "/renamed.wkp");
    EXPECT_TRUE(shows("renamed", true));
    EXPECT_TRUE(shows("later", false)) << "the old name goes with the rename";
    fs::remove(lib + "/Patches/copied.pat");
    EXPECT_TRUE(shows("copied", false)) << "a removed file leaves";
    EXPECT_TRUE(patches->expanded) << "the open folder stays open";
    ASSERT_NE(t->currentItem, nullptr);
    EXPECT_EQ(t->currentItem->Caption, "tone") << "the selection stays";
    // A closed folder is not watched; opened again it reads what is there.
    const auto watched = [&] {
        const std::vector<std::string> w = t->WatchedFolders();
        return std::count(w.begin(), w.end(), patches->fullFileName);
    };
    EXPECT_EQ(watched(), 1);
    t->Select(patches, true);
    EXPECT_EQ(watched(), 0);
}

// Every folder of the bundle a tab lists is one the bundle ships.
TEST_F(BrowserTest, EachBundleFolderATabListsIsShipped) {
    const std::string bundle = B + "/Contents/";
    const std::string shipped = std::string(TARVO_TEST_SOURCE_DIR) + "/resources/";
    int32_t checked = 0;
    for (int32_t slot = 1; slot <= BrowserTabCount; ++slot) {
        TuFileTreeViewPanel* t = Tree(slot);
        if (!t) continue;
        for (const std::string& root : t->FRoot) {
            if (root.rfind(bundle + "Resources/", 0) != 0) continue;
            const std::string inside = root.substr(bundle.size() + std::string("Resources/").size());
            EXPECT_TRUE(fs::is_directory(shipped + inside)) << "tab " << slot << " lists " << inside;
            ++checked;
        }
    }
    EXPECT_GE(checked, 8);
}

// A browser kept from showing (the start page's) makes no lines when it is
// asked to show; once it may show, showing it fills it.
TEST_F(BrowserTest, ABrowserKeptFromShowingIsFilledWhenItIsFirstLetShow) {
    form.reset();
    MainFormPanelFactories().Panels.erase("BrowserPanel");
    TuBrowserPanelTarvo b(nullptr, 0, 0, 480, 700);
    b.SetCanShow(false);
    b.SetVisible(true);
    EXPECT_FALSE(b.GetVisible());
    EXPECT_EQ(b.nbOfSettings, 0);
    b.SetCanShow(true);
    b.SetVisible(true);
    EXPECT_GT(b.nbOfSettings, 0);
    EXPECT_GE(b.GetSettingsTabNum(b.Tabs[1].Name), 0);
}

TEST_F(BrowserTest, AVideoIsDescribedAndItsTenthPictureBecomesItsCachedPreview) {
    if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries of the headers' majors";
    const std::string made = tarvo::testing::TVideoClips::Get("h264.mp4");
    ASSERT_FALSE(made.empty());
    const std::string clip = B + "/Contents/Resources/Library/clip.mp4";
    fs::copy_file(made, clip);
    TuFileTreeViewPanel* t = Tree(1);
    t->AddFilter("mp4");
    t->SetRoot(2, B + "/Contents/Resources/Library");
    Settle();
    ShowBrowser();
    TuItemTreeView* row = Row(t, "clip.mp4");
    ASSERT_NE(row, nullptr);
    t->Select(row, true);
    test::ServeMainWindow();
    TuFileTreeViewDescriptionPanel* d = browser->Description_Panel;
    EXPECT_EQ(d->RelativePath, "320x240  2.000 s  25.000 fps  h264");
    EXPECT_EQ(d->PictureFile, uFileGetCacheImageName(clip));
    ASSERT_NE(d->Picture, nullptr);
    // Painted into the picture box, 320 x 240 fitted to 80 x 60: frame 9's colours.
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    const TRectF dr = d->GetAbsoluteRect();
    const uint32_t px = shot.Pixel(int(dr.Left + 42), int(dr.Top + 44));
    EXPECT_EQ(tarvo::testing::TVideoClips::FrameOfRed(uint8_t(px >> 16)), 9) << std::hex << px;
    EXPECT_NEAR(int((px >> 8) & 0xFF), 128, 4);
    EXPECT_NEAR(int(px & 0xFF), 255 - 45, 4);
    // A file named like a video that is none: no description, no preview, the row's icon.
    Touch(B + "/Contents/Resources/Library/broken.mp4", "not a video");
    t->RescanAll();
    Settle();
    TuItemTreeView* broken = Row(t, "broken.mp4");
    ASSERT_NE(broken, nullptr);
    t->Select(broken, true);
    EXPECT_EQ(d->Picture, nullptr);
    EXPECT_FALSE(fs::exists(uFileGetCacheImageName(B + "/Contents/Resources/Library/broken.mp4")));
}

TEST_F(BrowserTest, AnOffscreenPictureShowsTheRowsTheSelectionAndTheDescription) {
    ShowBrowser();
    browser->Execute(browser, "tab_library", true, true, true);
    test::ServeMainWindow();
    TuFileTreeViewPanel* t = Tree(1);
    TuItemTreeView* show = Row(t, "show");
    ASSERT_NE(show, nullptr);
    t->Select(show, true);
    test::ServeMainWindow();
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    const TRectF tr = t->GetAbsoluteRect();
    ASSERT_GT(tr.Width(), 100);
    // The selected row is painted in the selection colour, the description under it.
    auto share = [&](const TRectF& R, TAlphaColor C) {
        int n = 0, all = 0;
        for (int y = int(R.Top); y < int(R.Bottom); ++y)
            for (int x = int(R.Left); x < int(R.Right); ++x, ++all)
                if (x >= 0 && y >= 0 && x < shot.Width() && y < shot.Height() &&
                    (shot.Pixel(x, y) & 0xFFFFFF) == (C & 0xFFFFFF))
                    ++n;
        return all ? double(n) / all : 0.0;
    };
    const float rowTop = tr.Top + show->Top;
    EXPECT_GT(share({tr.Left + show->indentation + 60, rowTop + 2, tr.Left + show->Width - 10, rowTop + 13},
                    Palette(clg4)),
              0.5);
    const TRectF dr = browser->Description_Panel->GetAbsoluteRect();
    EXPECT_GT(dr.Top, rowTop + 10);
    EXPECT_GT(share({dr.Left + 100, dr.Bottom - 20, dr.Right - 20, dr.Bottom - 6}, Palette(clHintsBack)),
              0.5);
    // Icons sit at the left of the rows.
    const TuItemTreeView* patches = Row(t, "Patches");
    ASSERT_NE(patches, nullptr);
    const float py = tr.Top + patches->Top;
    EXPECT_GT(
        share({tr.Left + patches->indentation + 3, py + 5, tr.Left + patches->indentation + 11, py + 11},
              0xFFE8C060),
        0.5);
}

} // namespace
} // namespace tarvo
