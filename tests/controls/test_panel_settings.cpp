// A panel's settings lines and commands, its undo and preset hooks, the
// "more" view, and its file: the caption taken from it, the trash rule, the
// information file beside it and its export, the help it opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ValueTestSupport.h"
#include "controls/standard/uButton.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

bool Has(const TuPanel& p, const std::string& name) {
    return p.GetSettingIndex(name) >= 0;
}

// HasBorderSettings is on in all the rows, so the border lines missing from the last two are left
// out because the design can be edited, not because the panel lacks them. The last row also shows
// that without a header there is no tool bar line, and that the bottom bar does not depend on the
// header.
TEST_F(PanelTest, DesignLinesReplaceTheBorderLinesOnlyWhenTheDesignCanBeEdited) {
    struct {
        const char* Name;
        bool Design, Header, BottomBar, ToolBarSettings;
        std::vector<std::string> Present, Absent;
    } cases[] = {
        {"no design editing",
         false,
         true,
         true,
         true,
         {},
         {"header", "show header", "header toolbar", "show bottom bar"}},
        {"header and tool bar",
         true,
         true,
         false,
         true,
         {"show header", "header height", "header color", "plain header", "show toolbar",
          "toolbar size factor"},
         {"border width", "show border", "border color", "show bottom bar"}},
        {"bottom bar without header",
         true,
         false,
         true,
         false,
         {"show bottom bar"},
         {"show header", "show toolbar", "border width"}},
    };
    for (const auto& c : cases) {
        TuPanel p(nullptr, 0, 0, 100, 100);
        // The capabilities are set before CreateBasicDesignSettings, which chooses the lines from
        // them at the moment it is called.
        p.CanEditDesign = ToLongBool(c.Design);
        p.HasBorderSettings = LongBoolTrue;
        p.CanHaveHeader = ToLongBool(c.Header);
        p.CanHaveBottomBar = ToLongBool(c.BottomBar);
        p.CanChangeToolBarSettings = ToLongBool(c.ToolBarSettings);
        p.CreateBasicDesignSettings();
        for (const std::string& n : c.Present)
            EXPECT_TRUE(Has(p, n)) << c.Name << ": " << n;
        for (const std::string& n : c.Absent)
            EXPECT_FALSE(Has(p, n)) << c.Name << ": " << n;
    }
}

// The first panel has none of the capabilities and must offer none of the lines. The second has
// them and must give each listed line the id it reports with.
TEST_F(PanelTest, SizeLinesFollowTheCapabilitiesAndReportToThePanel) {
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.CreateBasicDesignSettings();
    for (const char* n : {"minimized", "snap to grid", "auto resize", "auto reorganize", "force reorganize",
                          "force resize 520 pix", "resize width"})
        EXPECT_FALSE(Has(p, n)) << n;

    TuPanel q(nullptr, 0, 0, 100, 100);
    // Minimising has no capability flag among those set below; the entry in the tool bar set
    // stands for it here, and the "minimized" line is expected in return.
    q.FToolBarSet.Include(tbsMinimize);
    q.CanAlignToGrid = q.CanAutoSize = q.CanReorganize = q.CanForceReorganize = q.CanForceResize =
        LongBoolTrue;
    q.CreateBasicDesignSettings();
    // A switch and its margin or spacing share an id, so the panel reacts to either in the same
    // way: "auto resize" and "auto resize margin" both report idAutoResize. The grid lines carry
    // 0, so they have no id of their own to report.
    struct {
        const char* Line;
        intptr_t Id;
    } reports[] = {{"auto resize", idAutoResize},
                   {"auto resize margin", idAutoResize},
                   {"auto reorganize", idReorganize},
                   {"reorganize interspace H", idReorganize},
                   {"force reorganize", idForceReorganize},
                   {"force resize 129 pix", idForceResize129},
                   {"force resize pix", idForceResizePix},
                   {"snap to grid", 0},
                   {"grid size", 0}};
    for (const auto& r : reports) {
        PTSettingsType s = q.GetSetting(r.Line);
        // Stops the test here if a line is missing, since the next check dereferences the pointer.
        ASSERT_NE(s, nullptr) << r.Line;
        EXPECT_EQ(s->CallbackID, r.Id) << r.Line;
    }
    EXPECT_EQ(q.GetSetting("force reorganize")->inOutletMode, siomIn);
    PTSettingsType h = q.GetSetting("HeightBeforeMinimize");
    ASSERT_NE(h, nullptr);
    // The height to return to has a settings line like the others, but one marked as not to be
    // displayed.
    EXPECT_TRUE(h->Invisible);
    EXPECT_TRUE(Has(q, "minimized"));
}

TEST_F(PanelTest, UndoCommandsAndCounting) {
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.AddUndoCommands(false);
    // Must hold before going on, because the checks below index entries 1 and 2 directly.
    ASSERT_EQ(p.Commands.size(), 3u);
    for (const auto& c : p.Commands)
        EXPECT_TRUE(c.Invisible) << c.Caption;
    EXPECT_EQ(p.Commands[1].CallbackID, idUndo);
    EXPECT_EQ(p.Commands[2].CallbackID, idRedo);
    EXPECT_EQ(p.Commands[1].ShortCut, 4186);
    EXPECT_EQ(p.Commands[2].ShortCut, 12378);

    // With nothing to undo the count stays at 0 and does not become negative. From 2 it drops by
    // exactly one.
    p.CancelLastUndo();
    EXPECT_EQ(p.GetUndoCount(), 0);
    p.SetUndoCount(2);
    p.CancelLastUndo();
    EXPECT_EQ(p.GetUndoCount(), 1);

    // Two toggles cancel each other, even on a panel that has no "more" button.
    p.ShowHideMore();
    p.ShowHideMore();
    EXPECT_FALSE(p.FMoreWasVisible);
}

TEST_F(PanelTest, TheMoreButtonTogglesTheExtendedViewOfItsPanel) {
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.SetVisible(true);
    p.CreateMoreButton();
    // The cast gives null when moreBtn is not a TuButton, and the assertion below stops the test
    // before it is used.
    auto* b = dynamic_cast<TuButton*>(p.moreBtn);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Owner(), &p);
    EXPECT_EQ(b->FCaption, "more");
    EXPECT_EQ(b->GetUserBackGroundBitmapName1(), "more.png");
    EXPECT_EQ(TRectF(b->FLeft, b->FTop, b->FLeft + b->FWidth, b->FTop + b->GetHeight()), TRectF(0, 0, 28, 28));
    EXPECT_EQ(b->SourceSettings, &p);
    EXPECT_TRUE(b->CanEditSettings && b->CanRemote);
    EXPECT_TRUE(b->GetVisible());
    p.CreateMoreButton(); // one button per panel
    EXPECT_EQ(p.moreBtn, b);

    // The same button is pressed twice, so the first press must open the extended view and the
    // second must close it. The queue of the main thread is drained before the flag is read, so
    // that work posted by the press has run.
    for (bool expected : {true, false}) {
        b->DoPressButton(5, 5);
        b->SetOFFValue();
        Drain(qtMain);
        EXPECT_EQ(p.FMoreWasVisible, expected);
    }
}

// Undo and preset hooks of a descendant, in the order the panel calls them.
class TuHookPanel : public TuPanel {
  public:
    using TuPanel::TuPanel;
    void doStoreForUndo() override { Calls.push_back("store undo"); }
    void doStoreForRedo() override { Calls.push_back("store redo"); }
    void Undo() override { Calls.push_back("undo"); }
    void Redo() override { Calls.push_back("redo"); }
    // Writes the scope into the section named by the context, so the test can see from the
    // resulting text that both arguments arrived.
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override {
        AIniFile.WriteInteger(context, "scope", AScope);
    }
    // Records scope, fade time and shape as one string. The scope is read from the ini file and
    // not from the unnamed parameter, so "3/250/7" also proves that the stored text reached the
    // hook. The cast to int drops the decimals that to_string would print for a float.
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t,
                              int32_t AShape) override {
        Calls.push_back(AIniFile.ReadString(context, "scope", "") + "/" + std::to_string(int(AFadeTime)) +
                        "/" + std::to_string(AShape));
    }
    std::vector<std::string> Calls;
};

// Storing calls the matching hook at once, and the commands arrive as control messages whose
// LParam must be 0. The preset half makes a round trip: text from GetPresetStr is parsed into an
// ini file and handed back through SetPreset.
TEST_F(PanelTest, UndoAndPresetHooksAreCalledInOrder) {
    TuHookPanel p(nullptr, 0, 0, 100, 100);
    p.StoreForUndo();
    p.CallBack(&p, MsgControl, idUndo, 0);
    p.StoreForRedo();
    p.CallBack(&p, MsgControl, idRedo, 0);
    p.CallBack(&p, MsgControl, idUndo, 1); // other LParam: nothing
    EXPECT_EQ(p.Calls, (std::vector<std::string>{"store undo", "undo", "store redo", "redo"}));

    const std::string text = p.GetPresetStr("CTX", 3);
    TuMemIniFile ini("");
    ini.Items().SetText(text);
    EXPECT_EQ(ini.ReadInteger("VERSION", "save version", 0), CurrentSaveVersion);
    EXPECT_EQ(ini.ReadInteger("CTX", "scope", 0), 3);
    // Forgets the undo calls, so the comparison below sees the preset call alone.
    p.Calls.clear();
    p.SetPreset("CTX", ini, 250, 3, 7);
    EXPECT_EQ(p.Calls, (std::vector<std::string>{"3/250/7"}));

    // Without an override the recursive hook adds no section of its own, so the text holds the
    // version that the panel writes itself.
    TuPanel plain(nullptr, 0, 0, 100, 100);
    TuMemIniFile base("");
    base.Items().SetText(plain.GetPresetStr("CTX", 0));
    EXPECT_TRUE(base.SectionExists("VERSION"));
    EXPECT_FALSE(base.SectionExists("CTX")); // only the version section
}

// ---- the panel's file ----

class PanelFileTest : public PanelTest {
  protected:
    // Builds a small library in a fresh temporary folder: a patch with an extension, one without,
    // an information file for each and an image in a subfolder. The base class is set up first and
    // torn down last, because the panels need what it provides.
    void SetUp() override {
        PanelTest::SetUp();
        // A writable array and not a literal pointer, since mkdtemp replaces the six X characters
        // in place with a unique ending.
        char tmpl[] = "/tmp/tarvo-panel-XXXXXX";
        Root = mkdtemp(tmpl);
        fs::create_directories(Root / "Lib/Patches/Info/images");
        Write(Root / "Lib/Patches/Echo.pat");
        Write(Root / "Lib/Patches/Info/Echo.info");
        Write(Root / "Lib/Patches/Info/images/echo.png");
        Write(Root / "Lib/Patches/Plain");
        Write(Root / "Lib/Patches/Info/Plain.info");
    }
    void TearDown() override {
        fs::remove_all(Root);
        PanelTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // The folder must already exist, as a stream does not create one.
    static void Write(const fs::path& P) { std::ofstream(P) << "x"; }
    fs::path Root;
};

TEST_F(PanelFileTest, FileNameGivesTheCaptionAndTheInformationFile) {
    struct {
        const char* File;
        const char* Caption;
        const char* Info;
    } cases[] = {
        {"Lib/Patches/Echo.pat", "Echo", "Lib/Patches/Info/Echo.info"},
        {"Lib/Patches/Plain", "Plain", "Lib/Patches/Info/Plain.info"},
        {"Lib/Patches/Other.pat", "Other", ""}, // an Info folder, but no file for it
    };
    for (const auto& c : cases) {
        TuPanel p(nullptr, 0, 0, 100, 100);
        p.SetFileName((Root / c.File).string());
        EXPECT_EQ(p.GetFileName(), (Root / c.File).string());
        EXPECT_EQ(p.GetCaption(), c.Caption);
        // An empty Info in the table means that no name is expected; the test on its first
        // character tells the two apart.
        EXPECT_EQ(p.GetInfoFileName(), *c.Info ? (Root / c.Info).string() : "") << c.File;
    }
    TuPanel none(nullptr, 0, 0, 100, 100);
    EXPECT_EQ(none.GetInfoFileName(), "");
}

// The caption is still taken from the path, although the path itself is dropped. Nothing is
// created in the trash folder for this, so the rule depends on the path alone.
TEST_F(PanelFileTest, APanelFromTheTrashKeepsItsCaptionButNoFile) {
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.SetFileName(uFileGetTrashFolder() + "/Echo.pat/Echo.pat");
    EXPECT_EQ(p.GetFileName(), "");
    EXPECT_EQ(p.GetCaption(), "Echo");
}

// The whole Info folder goes along, including Plain.info, which belongs to another patch, and the
// images subfolder. A link to a folder and a link to a file are both left out.
TEST_F(PanelFileTest, ExportCopiesTheInformationFolderButNoLink) {
    fs::create_directories(Root / "outside");
    Write(Root / "outside/secret");
    fs::create_directory_symlink(Root / "outside", Root / "Lib/Patches/Info/linked");
    fs::create_symlink(Root / "outside/secret", Root / "Lib/Patches/Info/secret");
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.SetFileName((Root / "Lib/Patches/Echo.pat").string());
    EXPECT_TRUE(p.ExportInfo((Root / "export").string()));
    EXPECT_TRUE(fs::exists(Root / "export/Info/Echo.info"));
    EXPECT_TRUE(fs::exists(Root / "export/Info/Plain.info"));
    EXPECT_TRUE(fs::exists(Root / "export/Info/images/echo.png"));
    // symlink_status looks at the entry itself and does not follow it, so a link copied as a link
    // would be found even if its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root / "export/Info/linked")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root / "export/Info/secret")));

    // No information file: nothing to copy.
    TuPanel other(nullptr, 0, 0, 100, 100);
    other.SetFileName((Root / "Lib/Patches/Other.pat").string());
    // Having nothing to copy counts as success, and the target folder is not even created.
    EXPECT_TRUE(other.ExportInfo((Root / "export2").string()));
    EXPECT_FALSE(fs::exists(Root / "export2"));
}

TEST_F(PanelFileTest, AFailedExportIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    fs::create_directories(Root / "locked");
    // The folder can be read and entered but not written, so nothing can be created in it.
    fs::permissions(Root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.SetFileName((Root / "Lib/Patches/Echo.pat").string());
    EXPECT_FALSE(p.ExportInfo((Root / "locked").string()));
    // Gives the rights back so that TearDown can remove the folder. The check above is an EXPECT,
    // which does not end the test, so this line runs even when it fails.
    fs::permissions(Root / "locked", fs::perms::owner_all);
}

TEST_F(PanelFileTest, AFileForAnExistingDirectoryIsReportedAsAFailedCopy) {
    // A folder where a file must go: that one file fails, the rest is copied.
    fs::create_directories(Root / "export/Info/Echo.info");
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.SetFileName((Root / "Lib/Patches/Echo.pat").string());
    EXPECT_FALSE(p.ExportInfo((Root / "export").string()));
    EXPECT_TRUE(fs::exists(Root / "export/Info/Plain.info"));
}

// The file's help is tried first, by file name without its folder. The control's help opens when
// the panel has no file or when the file's help answers false.
TEST_F(PanelFileTest, InfoOpensTheFilesHelpElseTheControlsHelp) {
    std::vector<std::string> fileHelp;
    int controlHelp = 0;
    // Captured by reference, so changing it later changes the answer of the handler already
    // installed.
    bool found = true;
    TControlServices& svc = ControlServices();
    svc.ShowFileHelp = [&](const std::string& n, bool checkOnly) {
        EXPECT_FALSE(checkOnly);
        fileHelp.push_back(n);
        return found;
    };
    svc.ShowControlHelp = [&](TuControlBase*, bool) {
        ++controlHelp;
        return true;
    };
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.ShowInfo();
    EXPECT_TRUE(fileHelp.empty());
    EXPECT_EQ(controlHelp, 1);
    p.SetFileName((Root / "Lib/Patches/Echo.pat").string());
    p.ShowInfo();
    EXPECT_EQ(fileHelp, (std::vector<std::string>{"Echo.pat"}));
    EXPECT_EQ(controlHelp, 1);
    found = false;
    p.ShowInfo();
    EXPECT_EQ(controlHelp, 2);
}

} // namespace
