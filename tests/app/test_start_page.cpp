// The start page in the real main window, headless: the window opens on it;
// recent, tutorial, demo and template tiles and what their clicks open; a
// recent tile thrown in the recycle bin; the deployment folder's columns;
// the pictures; the help switch; the tile geometry and captions; and an
// offscreen picture.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/browser/panStartPage.h"
#include "app/browser/uAddonElement.h"
#include "app/browser/uAddonsManager.h"
#include "app/browser/uStartPageTiles.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uCaption.h"
#include "app/mainform/uMainFramePanels.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uMousePosition.h"
#include "core/base/uPolicies.h"
#include "core/base/uWebServicePolicy.h"
#include "core/files/uFiles.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Needs no window or fixture, as the functions under test work on plain strings. The extension is
// whatever follows the last dot, whether or not it is a file type: "Version 2.0" becomes "Version
// 2". Both slash and backslash end a folder part.
TEST(StartPageTiles, CaptionsDropFolderAndExtensionAndDeployColumnsTheirPrefix) {
    const struct {
        const char* In;
        const char* Out;
    } captions[] = {{"/a/b/My Show.wkp", "My Show"},
                    {"Plain text", "Plain text"},
                    {"Version 2.0", "Version 2"},
                    {"C:\\shows\\x.wkp", "x"}};
    for (const auto& c : captions)
        EXPECT_EQ(TileCaption(c.In), c.Out) << c.In;
    // The cut falls after the first dash and takes the blanks around it: "01 - Show" gives "Show".
    // The prefix need not be a number and later dashes stay, so "a-b-c" gives "b-c"; a name with
    // no dash is unchanged.
    const struct {
        const char* In;
        const char* Out;
    } columns[] = {{"02-Intro", "Intro"}, {"Intro", "Intro"}, {"01 - Show", "Show"}, {"a-b-c", "b-c"}};
    for (const auto& c : columns)
        EXPECT_EQ(DeployColumnCaption(c.In), c.Out) << c.In;
    // Only web addresses are handed to the desktop's opener.
    for (const char* u : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "", "-e http://x"})
        EXPECT_FALSE(OpenWebAddress(u)) << u;
}

// Each test runs the whole program on its own folder. Tests put the files the page is to find in
// place first, then call Open, which builds the window and the page from them; a file added later
// shows up after one of the page's Built... methods has run again.
class StartPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder, true);
        // A fatal failure inside the helper returns from the helper alone, so it has to be checked
        // here before going on. GoogleTest then skips the test body but still runs TearDown.
        if (HasFatalFailure()) return;
        // The add-on test changes Answer after this call and expects the next question to get the
        // new answer, so the member itself has to be what is consulted, not its value at this
        // moment.
        test::AnswerMessagesWith(Answer);
        R = folder.Root;
    }
    void TearDown() override {
        // The form goes first, while its folder and the global settings are still in place. After
        // a SetUp that stopped early it is null and the reset does nothing.
        form.reset();
        // The policy is global to the process: the geometry test leaves 100 here, which would
        // otherwise size the tiles of the tests that follow.
        KioskPolicy.StartPageItemsSize = 0;
        // A start on deployed workspaces turns the kiosk on.
        KioskPolicy.State = false;
        test::EndMainFormTest(folder);
    }
    // A workspace of one rack named ACaption.
    void Workspace(const std::string& AFile, const std::string& ACaption) {
        // An output stream creates no folders; without this the open would fail and the text would
        // be lost without a word.
        fs::create_directories(fs::path(AFile).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete when Open runs.
        std::ofstream(AFile) << "[WORKSPACE]\ncaption=" << ACaption << "\n";
    }
    // Builds the program, lets the main window work off its messages, and only then looks up the
    // page.
    void Open() {
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        page = TheStartPage();
        ASSERT_NE(page, nullptr);
    }
    // A released click on a tile with that identifier, delivered as the tiles deliver.
    void Click(intptr_t AId, intptr_t ACode = 4) {
        // Goes straight to the page's callback with the page as sender, so no mouse position or
        // visible tile is involved. A click that opens a workspace takes the page away, so tests
        // read what they need from page beforehand and check form afterwards.
        page->CallBack(page, MsgControl, AId, ACode);
        test::ServeMainWindow();
    }
    // Keeps the order of the tiles, so one comparison checks identifiers, count and order
    // together.
    static std::vector<intptr_t> Ids(const std::vector<TuScreenShotPanel*>& ATiles) {
        std::vector<intptr_t> v;
        for (TuScreenShotPanel* t : ATiles)
            v.push_back(t->CallBackID);
        return v;
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    // Not owned. It is null until Open and stale once a workspace has taken the page's place; a
    // test that brings the page back must fetch it again with TheStartPage.
    TuStart_Page_Panel* page = nullptr;
    std::string R;
    // The reply given to message boxes: true for yes, false for no.
    bool Answer = true;
};

TEST_F(StartPageTest, TheWindowOpensOnThePageAndARecentTileOpensItsEntry) {
    std::vector<std::string> files;
    for (const char* n : {"one", "two", "three"}) {
        files.push_back(R + "/shows/" + n + ".wkp");
    }
    fs::create_directories(R + "/shows");
    fs::create_directories(R + "/Contents/Config/Recent");
    {
        // The inner scope closes the stream, so the three lines are on disk before the program
        // starts.
        std::ofstream recent(R + "/Contents/Config/Recent/Recent.txt");
        for (const std::string& f : files)
            recent << f << "\n";
    }
    Open();
    // Real workspaces, saved by the program; the second is then deleted.
    TuWorkspace_panel* ws = form->mainWorkspace();
    for (const std::string& f : files) {
        // Clearing before each save leaves one rack per file, captioned after its own name.
        ws->ClearAll(true, false);
        ws->AddEmptyRack()->SetCaption(TileCaption(f));
        ASSERT_TRUE(ws->SaveName(f, false, false));
    }
    fs::remove(files[1]);
    ws->ClearAll(true, false);
    // The page was first built when none of the three workspaces existed, so the column has to be
    // rebuilt now that two of them do.
    page->BuiltRecentFiles();
    EXPECT_TRUE(form->StartPageVisible());
    // An identifier is the entry's position in the list, counted from 1. With "two" deleted, "one"
    // keeps 1 and "three" keeps 3, so a click still finds the right line although the tiles
    // themselves are numbered 0 and 1.
    EXPECT_EQ(Ids(page->RecentItems), (std::vector<intptr_t>{1, 3})) << "a missing file keeps its place";
    EXPECT_EQ(page->RecentItems[1]->CaptionButton->GetCaption(), "three");
    EXPECT_NE(page->RecentItems[0]->CaptionButton->MouseOverHint.find(files[0] + "\n20"), std::string::npos)
        << "path, then the file's date";
    // The click opens the third entry; the design view takes the page's place.
    Click(3);
    // Identifier 3 stands for the third line, files[2]; reading it as a tile index would miss,
    // since there are two tiles.
    EXPECT_EQ(ws->GetFileName(), files[2]);
    EXPECT_FALSE(form->StartPageVisible());
    EXPECT_EQ(TheStartPage(), nullptr);
    ASSERT_NE(form->TopHeader, nullptr);
    // The menu must start below the header that appears with the design view; the 1 allows the
    // edges to share a pixel.
    EXPECT_GE(form->MenuLeft->GetAbsoluteRect().Top, form->TopHeader->GetAbsoluteRect().Bottom - 1);
}

// A workspace chosen in the open dialog, by the open command or by the page's
// own entry, takes the page's place as one opened from the recent list does.
TEST_F(StartPageTest, AWorkspaceOpenedWithTheDialogTakesThePagesPlace) {
    Open();
    const std::string mine = R + "/shows/mine.wkp";
    fs::create_directories(R + "/shows");
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    ws->AddEmptyRack()->SetCaption("mine");
    ASSERT_TRUE(ws->SaveName(mine, false, false));
    ws->ClearAll(true, false);
    // Messages are answered yes and other dialogs OK, and a file dialog also gets the path. The
    // path is captured by copy because the responder stays installed after this test's locals are
    // gone.
    UiDialogs::SetResponder([mine](const TDialogRequest& q) {
        TDialogAnswer a;
        a.Result = q.Kind == TDialogKind::Message ? mrYes : mrOk;
        if (q.Kind == TDialogKind::OpenFile) a.Files = {mine};
        return a;
    });
    for (const char* way : {"the open command (Ctrl+O)", "the page's open entry"}) {
        SCOPED_TRACE(way);
        // Empties the workspace before each way, so that the single rack found below must come
        // from the file read in this round.
        ws->ClearAll(true, false);
        form->showStartPageProc();
        test::ServeMainWindow();
        // The first round removed the page, so the pointer is taken anew after the page is shown
        // again.
        page = TheStartPage();
        ASSERT_TRUE(page && form->StartPageVisible());
        if (std::string(way).find("Ctrl+O") != std::string::npos) {
            // The command goes to the main form's own callback, while the other way goes through
            // the page; both must end in the same state.
            form->CallBack(form.get(), MsgControl, 0xAFF1, 0);
            test::ServeMainWindow();
        } else {
            Click(idStartOpen);
        }
        ASSERT_EQ(ws->Racks().size(), 1u);
        EXPECT_EQ(ws->GetFileName(), mine);
        EXPECT_FALSE(form->StartPageVisible()) << "the design view took the page's place";
        EXPECT_EQ(TheStartPage(), nullptr);
        ASSERT_NE(form->TopHeader, nullptr);
        EXPECT_TRUE(form->TopHeader->GetVisible());
    }
}

// The entry clicked moves to the top of the list while it opens: the open
// reads the workspace the tile names, not the entry that took its place.
TEST_F(StartPageTest, ARecentTileOpensItsOwnWorkspaceFromADamagedList) {
    const std::string kept = R + "/shows/kept.wkp", other = R + "/shows/other.wkp";
    const std::string missing = R + "/shows/gone.wkp";
    // The length is given explicitly: 3 bytes, the 12 characters of the text with its blanks, and
    // 1 closing byte make 16.
    const std::string garbage("\x01\xff\xfe not a name \x7f", 16);
    fs::create_directories(R + "/shows");
    fs::create_directories(R + "/Contents/Config/Recent");
    const std::string recentFile = R + "/Contents/Config/Recent/Recent.txt";
    // Bytes that are no name, an empty line, a missing workspace, and the last
    // entry without its line end.
    std::ofstream(recentFile, std::ios::binary) << other << "\n" << garbage << "\n\n" << missing << "\n" << kept;
    Open();
    TuWorkspace_panel* ws = form->mainWorkspace();
    // Two of the listed workspaces are made real; the third path is left without a file, so that
    // it must show no tile.
    for (const std::string& f : {other, kept}) {
        ws->ClearAll(true, false);
        ws->AddEmptyRack()->SetCaption(TileCaption(f));
        ASSERT_TRUE(ws->SaveName(f, false, false));
    }
    ws->ClearAll(true, false);
    page->BuiltRecentFiles();
    std::vector<std::string> shown;
    intptr_t keptId = 0;
    for (TuScreenShotPanel* t : page->RecentItems) {
        shown.push_back(t->CaptionButton->GetCaption());
        // The identifier is looked up by caption instead of being worked out, as the list also
        // holds lines that get no tile. Identifiers start at 1, so 0 means that the tile was not
        // found.
        if (t->CaptionButton->GetCaption() == "kept") keptId = t->CallBackID;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"other", "kept"})) << "only the workspaces that are there";
    ASSERT_NE(keptId, 0);

    Click(keptId);
    EXPECT_EQ(ws->GetFileName(), kept);
    // The file name alone could be right without the file having been read; the rack and its
    // caption prove that the content arrived.
    ASSERT_EQ(ws->Racks().size(), 1u) << "the clicked workspace was read";
    EXPECT_EQ(ws->Racks()[0]->GetCaption(), "kept");
    ASSERT_NE(TarvoSettings.RecentWorkspacesList, nullptr);
    ASSERT_FALSE(TarvoSettings.RecentWorkspacesList->empty());
    EXPECT_EQ(TarvoSettings.RecentWorkspacesList->front(), kept);
    // The list written back holds the entries it held, the opened one first.
    TStringList onDisk;
    SafeLoadFromFile(onDisk, recentFile);
    ASSERT_FALSE(onDisk.empty());
    EXPECT_EQ(onDisk.front(), kept);
    // Every line must equal one of the four entries whole, so a cut or joined line fails, and so
    // does the empty line of the damaged file, which must not be written back.
    for (const std::string& line : onDisk)
        EXPECT_TRUE(line == kept || line == other || line == missing || line == garbage) << line;
    // Moving the entry to the top must also take it out of its old place, or it would be counted
    // twice.
    EXPECT_EQ(std::count(onDisk.begin(), onDisk.end(), kept), 1);
}

TEST_F(StartPageTest, ProductColumnListsTutorialsDemosAndTemplatesEachWithinItsBlock) {
    Workspace(R + "/Contents/Resources/Library/Tutorial/First steps.wkp", "t");
    // More demos than a block of identifiers can hold. Numbers from 1000 to 1299 keep the names
    // equally long, so sorting by name and by number agree.
    for (int i = 0; i < 300; ++i)
        Workspace(R + "/Contents/Resources/Library/Demos/demo" + std::to_string(1000 + i) + ".wkp", "d");
    Workspace(R + "/Contents/Config/Templates/Workspaces/Mine/Band.wkp", "b");
    Workspace(R + "/Contents/Resources/Templates/Workspaces/Empty stage.wkp", "e");
    Open();
    ASSERT_EQ(page->TutorialList.size(), 1u);
    ASSERT_EQ(page->DemosList.size(), size_t(StartPageBlock))
        << "no demo tile may take a tutorial's identifier";
    // The one tutorial comes first, then a full block of demos. The last demo's identifier is the
    // one just below idStartTutorials, so one more demo would open the tutorial instead.
    ASSERT_EQ(page->DemoItems.size(), 1u + StartPageBlock);
    EXPECT_EQ(page->DemoItems.front()->CallBackID, idStartTutorials);
    EXPECT_EQ(page->DemoItems.back()->CallBackID, idStartTutorials - 1);
    EXPECT_EQ(page->DemoItems.front()->CaptionButton->GetCaption(), "First steps");
    // Templates from the user's folder under Config and from the program's folder under Resources
    // are numbered on in a single block.
    ASSERT_EQ(Ids(page->TemplateItems), (std::vector<intptr_t>{idStartTemplates, idStartTemplates + 1}));
    EXPECT_EQ(page->EmptyWorkspace->CaptionButton->GetCaption(),
              TileCaption(Translate("cmd_empty_workspace")));
    // A template opens as a new, unnamed workspace and does not enter the recent list.
    const size_t recent = TarvoSettings.RecentWorkspacesList ? TarvoSettings.RecentWorkspacesList->size() : 0;
    // Copied before the click, which takes away the page that holds the list; it is needed
    // afterwards for the failure message.
    const std::string tpl = page->TemplatesList[0];
    Click(idStartTemplates);
    EXPECT_FALSE(form->StartPageVisible());
    EXPECT_TRUE(form->mainWorkspace()->GetFileName().empty()) << tpl;
    EXPECT_EQ(TarvoSettings.RecentWorkspacesList ? TarvoSettings.RecentWorkspacesList->size() : 0, recent);
}

TEST_F(StartPageTest, ALinkTileShowsOnlyWhenItsAddressIsKnown) {
    // The links are shared by the whole process: cleared here so that just the forum has an
    // address, and again at the end for the tests that follow. They must be set before Open, as
    // the tiles are made then.
    StartPageLinks() = {};
    StartPageLinks().Forum = "https://example.org/forum";
    // The link tiles' pictures are in the package.
    for (const char* picture : {"forum big.png", "manual big.png", "youtube.png", "download big.png"}) {
        fs::create_directories(R + "/Contents/Resources/Images");
        fs::copy_file(std::string(TARVO_TEST_BUNDLE) + "/Contents/Resources/Images/" + picture,
                      R + "/Contents/Resources/Images/" + picture, fs::copy_options::overwrite_existing);
    }
    // Read again after the pictures were copied in and before the page looks for them.
    ReadAllPackageFilesList();
    Open();
    EXPECT_TRUE(page->GotoForum->GetVisible());
    EXPECT_EQ(uFileExtractName(page->GotoForum->PictureFile), "forum big.png");
    // A tile that never shows reads no picture.
    for (TuScreenShotPanel* t : {page->Manual, page->youtube, page->Downloads}) {
        EXPECT_FALSE(t->GetVisible()) << t->CaptionButton->GetCaption();
        EXPECT_FALSE(t->GetCanShow());
        EXPECT_EQ(t->PictureFile, "") << t->CaptionButton->GetCaption();
    }
    EXPECT_TRUE(page->EmptyWorkspace->GetVisible());
    StartPageLinks() = {};
}

TEST_F(StartPageTest, ARecentTileInTheRecycleBinLeavesTheListAndItsFile) {
    const std::string a = R + "/a.wkp", b = R + "/b.wkp";
    Workspace(a, "a");
    Workspace(b, "b");
    fs::create_directories(R + "/Contents/Config/Recent");
    std::ofstream(R + "/Contents/Config/Recent/Recent.txt") << a << "\n" << b << "\n";
    Open();
    ASSERT_EQ(page->RecentItems.size(), 2u);
    EXPECT_TRUE(page->RecentItems[0]->CaptionButton->CanSendToTrash);
    // Throws away the tile by its caption, and the one below by its picture, as both parts must
    // accept it. The column is rebuilt in between, so index 0 is "a" here and "b" there.
    page->RecentItems[0]->CaptionButton->ProcessSendToTrash(nullptr);
    EXPECT_TRUE(fs::exists(a)) << "no file is moved";
    TStringList onDisk;
    SafeLoadFromFile(onDisk, R + "/Contents/Config/Recent/Recent.txt");
    EXPECT_EQ(onDisk, TStringList{b});
    ASSERT_EQ(page->RecentItems.size(), 1u);
    page->RecentItems[0]->Image->ProcessSendToTrash(nullptr);
    EXPECT_TRUE(page->RecentItems.empty());
    EXPECT_FALSE(page->RecentPanel->GetCanShow()) << "the column goes with its last tile";
}

TEST_F(StartPageTest, ADeploymentFolderShowsOnlyItsWorkspacesByFolder) {
    Workspace(R + "/Contents/Deploy/01 - Show/main.wkp", "m");
    Workspace(R + "/Contents/Deploy/01 - Show/acts/encore.wkp", "e");
    Workspace(R + "/Contents/Deploy/Rehearsal/r.wkp", "r");
    fs::create_directories(R + "/Contents/Deploy/Empty");
    // A demo that would show on an ordinary start, so that the empty demo list below proves the
    // deployment folder shuts it out.
    Workspace(R + "/Contents/Resources/Library/Demos/demo.wkp", "d");
    Open();
    ASSERT_TRUE(page->deployvisible);
    // Three folders lie under Deploy, but "Empty" has no workspace. The subfolder "acts" gets no
    // column of its own; its workspace counts with "Show".
    ASSERT_EQ(page->DeployPanels.size(), 2u) << "no column for the folder itself nor for an empty one";
    EXPECT_EQ(page->DeployPanels[0]->GetCaption(), "Show");
    EXPECT_EQ(page->DeployPanels[1]->GetCaption(), "Rehearsal");
    EXPECT_EQ(Ids(page->DeployItems),
              (std::vector<intptr_t>{idStartDeploy, idStartDeploy + 1, idStartDeploy + 2}));
    EXPECT_TRUE(page->DemoItems.empty());
    // The casts give the pointers one common type, without which the braced list could not be
    // looped over.
    for (TuControlBase* c :
         {static_cast<TuControlBase*>(page->RecentPanel), static_cast<TuControlBase*>(page->DemosPanel),
          static_cast<TuControlBase*>(page->PlayListPanel), static_cast<TuControlBase*>(page->BrowserButton),
          static_cast<TuControlBase*>(page->HelpModeSwitch)})
        EXPECT_FALSE(c->GetCanShow());
    EXPECT_TRUE(page->DesignButton->GetCanShow());
    // The numbering runs on across the columns: "Show" takes the first two identifiers, so offset
    // 2 is the single workspace of "Rehearsal".
    Click(idStartDeploy + 2);
    EXPECT_EQ(form->mainWorkspace()->GetFileName(), R + "/Contents/Deploy/Rehearsal/r.wkp");
}

// Help mode turns every click into a help request: the page's own help switch
// must still take the mouse click that ends it.
TEST_F(StartPageTest, TheHelpSwitchEndsHelpModeWithAMouseClick) {
    Open();
    form->Form().Show();
    test::ServeMainWindow();
    TuSwitch* help = page->HelpModeSwitch;
    ASSERT_NE(help, nullptr);
    // Presses and releases at the middle of the switch through the mouse handling itself, not
    // through Click, because the point is whether help mode lets the press reach the switch. The
    // rectangle is relative to the window and is converted to screen coordinates first.
    auto click = [&] {
        const TRectF r = help->GetAbsoluteRect();
        const TPointF at = form->Form().ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
        EXPECT_TRUE(MousePosition.SendMouseDown(at));
        EXPECT_TRUE(MousePosition.SendMouseUp(at));
        test::ServeMainWindow();
    };
    ASSERT_FALSE(TarvoSettings.HelpModeActivated.IsOn());
    click();
    EXPECT_TRUE(TarvoSettings.HelpModeActivated.IsOn());
    click();
    EXPECT_FALSE(TarvoSettings.HelpModeActivated.IsOn()) << "the second click ends help mode";
    // The setting is global. The check above does not stop the test when it fails, so this line
    // still ends help mode for the tests that follow.
    TarvoSettings.HelpModeActivated = false;
}

TEST_F(StartPageTest, PicturesTakeTurnsAndTheHelpSwitchStopsTheTiles) {
    for (const char* n : {"a.png", "b.png"}) {
        fs::create_directories(R + "/Contents/Config/Startpage");
        TUiBitmap img(60, 40);
        img.Clear(0xFF406080);
        ASSERT_TRUE(img.SaveToFile(R + "/Contents/Config/Startpage/" + n));
    }
    Workspace(R + "/Contents/Resources/Library/Demos/demo.wkp", "d");
    Open();
    ASSERT_EQ(page->ImagesList.size(), 2u);
    // Two pictures make the start certain: the last, index 1, is ruled out, which leaves 0. The
    // turns below can therefore name the picture they expect.
    EXPECT_EQ(page->currentImageIndex, 0) << "the last picture is never the first shown";
    ASSERT_NE(page->MainImage, nullptr);
    Click(idStartPicture, 0);
    EXPECT_EQ(page->imageName, page->ImagesList[1]);
    // Help mode: tiles do nothing, the picture still turns.
    page->HelpModeSwitch->SetValue(1, false);
    // The switch's value is set in code and its message is then delivered by hand, with code 0 as
    // for the picture.
    Click(idStartHelp, 0);
    EXPECT_TRUE(TarvoSettings.HelpModeActivated.IsOn());
    Click(idStartDemos);
    EXPECT_TRUE(form->StartPageVisible());
    Click(idStartPicture, 0);
    // The turn wraps round: from index 1, the last, back to 0.
    EXPECT_EQ(page->imageName, page->ImagesList[0]);
    page->HelpModeSwitch->SetValue(0, false);
    Click(idStartHelp, 0);
    EXPECT_FALSE(TarvoSettings.HelpModeActivated.IsOn());
}

TEST_F(StartPageTest, TileGeometryFollowsTheItemSize) {
    Open();
    // A tile stays 170 wide and the caption gets what the picture leaves: 170 - 35 = 135 and 170 -
    // 100 = 70.
    for (const auto& [size, captionWidth] : {std::pair<int32_t, float>{35, 135}, {100, 70}}) {
        KioskPolicy.StartPageItemsSize = size;
        TuScreenShotPanel* t = TuScreenShotPanel::CreateScreenShotPanel(page->DemosPanel, "/x/Show.wkp", "",
                                                                        {}, 7, false, false);
        const float s = float(size);
        EXPECT_EQ(t->GetWidth(), 170);
        EXPECT_EQ(t->GetHeight(), s);
        EXPECT_EQ(t->Image->GetWidth(), s);
        EXPECT_EQ(t->Image->FLeft, 0);
        EXPECT_EQ(t->CaptionButton->GetWidth(), captionWidth);
        EXPECT_EQ(t->CaptionButton->FLeft, s);
        EXPECT_FLOAT_EQ(t->CaptionButton->FTop, (s - 14) / 2);
        EXPECT_FALSE(t->CaptionButton->CanSendToTrash);
        // The test made this tile itself and frees it before the next size.
        t->Free();
    }
}

TEST_F(StartPageTest, AnOffscreenPictureShowsTheColumnsAndTheirTiles) {
    Workspace(R + "/Contents/Resources/Library/Demos/demo.wkp", "d");
    Open();
    page->doReorganize(true);
    test::ServeMainWindow();
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    // Setting this variable to a file name keeps the picture for a look by eye; the test's result
    // does not depend on it.
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    // The part of a rectangle's pixels that have exactly this colour, alpha left aside. The
    // rectangle is clipped to the picture, and if nothing remains the result is 0, so a column
    // placed outside fails the check instead of dividing by zero.
    auto share = [&](const TRectF& Rc, TAlphaColor C) {
        int n = 0, all = 0;
        for (int y = std::max(0, int(Rc.Top)); y < std::min(shot.Height(), int(Rc.Bottom)); ++y)
            for (int x = std::max(0, int(Rc.Left)); x < std::min(shot.Width(), int(Rc.Right)); ++x, ++all)
                if ((shot.Pixel(x, y) & 0xFFFFFF) == (C & 0xFFFFFF)) ++n;
        return all ? double(n) / all : 0.0;
    };
    const TRectF col = page->DemosPanel->GetAbsoluteRect();
    EXPECT_GT(col.Left, page->MenuLeft->GetAbsoluteRect().Right - 1) << "the columns stand right of the menu";
    EXPECT_GT(
        share({col.Left + 8, col.Bottom - 40, col.Right - 8, col.Bottom - 10}, Palette(clMoreLitePanelBack)),
        0.5);
    ASSERT_FALSE(page->DemoItems.empty());
    const TRectF tile = page->DemoItems.back()->CaptionButton->GetAbsoluteRect();
    EXPECT_GT(tile.Top, col.Top);
    // A strip 18 wide and 2 high at the caption's upper right, where the background is expected
    // rather than letters; more than half of its pixels must have the tile colour.
    EXPECT_GT(share({tile.Right - 20, tile.Top + 1, tile.Right - 2, tile.Top + 3}, Palette(clg1)), 0.5);
}

// The add-on column offers from the downloaded descriptions: featured (rank
// 5) first, then ordinary ones, 6 in all; never one already downloaded or
// ranked above 5; nothing with 6 descriptions or fewer, or offline.
TEST_F(StartPageTest, TheAddonColumnOffersFeaturedThenOrdinaryAddonsNotYetDownloaded) {
    // Emptied so that it can serve as a signal: once it is filled, the worker has reported.
    TarvoSettings.CurrentVersionInfo.clear();
    Open();
    // The start's internet worker reads the connection state on its thread and
    // then rebuilds the column on this one: it is done before the test
    // connects, or it would ask the service and rebuild the column meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (TarvoSettings.CurrentVersionInfo.empty() && std::chrono::steady_clock::now() < end) {
        // The worker's result is handled on this thread, so the wait has to serve messages;
        // sleeping alone would run into the time limit.
        test::ServeMainWindow();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(TarvoSettings.CurrentVersionInfo.empty()) << "the start's internet worker never reported";
    const std::string folderName = AddonsDescriptionsFolder();
    fs::create_directories(folderName);
    struct {
        const char* Name;
        int32_t Rank;
        bool Downloaded;
    } addons[] = {{"Star", 5, false}, {"Star got", 5, true}, {"Too high", 6, false}, {"A", 0, false},
                  {"B", 1, false},    {"C", 2, false},       {"D", 3, false},        {"E got", 0, true}};
    auto write = [&](size_t AUpTo) {
        // Starts from an empty folder, so the number of descriptions is exactly AUpTo and no
        // package file of an earlier call still marks an add-on as downloaded.
        fs::remove_all(folderName);
        fs::create_directories(folderName);
        for (size_t i = 0; i < AUpTo; ++i) {
            TAddonElement a;
            a.name = addons[i].Name;
            a.Rank = addons[i].Rank;
            a.by = "bob";
            a.description = "one line,\"two, with a comma\"";
            a.serverAddonFileName = "pkg" + std::to_string(i) + ".zip";
            ASSERT_TRUE(SaveAddonFile(folderName + "/d" + std::to_string(i) + ".addon-description", a));
            // A package file beside the descriptions, under the name the description gives, is
            // what marks an add-on as downloaded.
            if (addons[i].Downloaded) std::ofstream(folderName + "/" + a.serverAddonFileName) << "pk";
        }
    };
    NetworkPolicy.IsConnectedToInternet = LongBoolTrue;
    write(8);
    // Repeated because the ordinary add-ons may come in a different order each time; their names
    // are sorted before comparing, while the featured one must hold the first place in every
    // round.
    for (int round = 0; round < 4; ++round) {
        page->BuiltAddonsList();
        ASSERT_TRUE(page->AddonsPanel->GetCanShow());
        ASSERT_NE(page->AddonManager, nullptr);
        std::vector<std::string> names;
        for (TuAddonPanel* t : page->AddonsItems)
            names.push_back(t->LabelName->GetCaption());
        // Of the eight, two are downloaded and one has rank 6, which leaves five, fewer than the
        // column could take.
        ASSERT_EQ(names.size(), 5u);
        EXPECT_EQ(names[0], "Star") << "the featured add-on first";
        std::sort(names.begin() + 1, names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Star", "A", "B", "C", "D"}));
        EXPECT_EQ(page->AddonsItems[0]->LabelByAndCategory->GetCaption(), "by bob, Other");
        EXPECT_EQ(page->AddonsItems[0]->LBDescription->Items().size(), 2u);
    }
    // The first six still include four that could be offered, so it is the number of descriptions
    // that hides the column.
    write(6);
    page->BuiltAddonsList();
    EXPECT_FALSE(page->AddonsPanel->GetCanShow()) << "six descriptions or fewer";
    // Back to eight, so that being offline is the one reason left for hiding it.
    write(8);
    NetworkPolicy.IsConnectedToInternet = 0;
    page->BuiltAddonsList();
    EXPECT_FALSE(page->AddonsPanel->GetCanShow()) << "offline";
}

// A press on an add-on tile asks before downloading, through the manager.
TEST_F(StartPageTest, AnAddonTileAsksBeforeDownloadingThroughTheManager) {
    Open();
    const TWebServicePolicy saved = WebServicePolicy;
    WebServicePolicy.WebServiceAddress = "https://127.0.0.1:1"; // nothing listens
    TAddonElement a;
    a.name = "Pads";
    a.serverAddonFileName = "p.zip";
    // This path ties the tile to its entry in the manager's list; the checks below break and mend
    // that tie.
    a.localDescriptionFileName = AddonsDescriptionsFolder() + "/p.addon-description";
    a.tarvoVersion = TarvoSettings.TarvoVersion;
    TAddonsUploaderForm* m = AddonsUploaderForm();
    ASSERT_NE(m, nullptr);
    m->FAddonsList = {a};
    TuAddonPanel* tile = TuAddonPanel::CreateAddonPanel(page->AddonsPanel, a.localDescriptionFileName, a, 0);
    const auto press = [&](TuControlBase* APart) {
        // Cleared before each press, so the text tells of this press alone. An empty text means
        // that no download was tried.
        m->StatusText.clear();
        tile->CallBack(APart, MsgControl, 0, 1);
    };
    Answer = false;
    press(tile->LabelName);
    EXPECT_EQ(m->StatusText, "") << "No: nothing is downloaded";
    Answer = true;
    press(tile->Image);
    // The attempt must fail at the unreachable address, and the error shows that a yes led to a
    // download. Searching backwards from position 0 tests that the text starts with these words.
    EXPECT_EQ(m->StatusText.rfind("Error downloading add-on", 0), 0u) << m->StatusText;
    // An add-on the manager's list no longer holds, and one made for a later version.
    m->FAddonsList[0].localDescriptionFileName += ".old";
    press(tile);
    EXPECT_EQ(m->StatusText, "");
    // The entry matches again before the version is raised, so the later version alone can stop
    // this press; the answer is still yes.
    m->FAddonsList[0].localDescriptionFileName = a.localDescriptionFileName;
    m->FAddonsList[0].tarvoVersion = "99.0.999999";
    press(tile);
    EXPECT_EQ(m->StatusText, "");
    FreeAddonsUploaderForm();
    WebServicePolicy = saved;
}

} // namespace
} // namespace tarvo
