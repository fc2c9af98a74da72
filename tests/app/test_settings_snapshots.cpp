// Settings snapshots: saving one tab of a control under a typed name (which
// never leaves the snapshot folder), the list across the user's, the
// delivered and the enabled add-ons' snapshots, applying one, and deleting
// one by dropping its button on the trash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "InspectorTestSupport.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uEnabledAddons.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::TuProbeControl;

class SnapshotTest : public test::InspectorFixture {
  protected:
    void SetUp() override {
        InspectorFixture::SetUp();
        P = new TuProbeControl(Main->backPanel);
        P->CreateSettings();
        Ext = P->GetSnapShotNameExt("tab_design");
        User = uFileGetConfigPath() + "/Snapshots";
    }
    void SaveAs(const std::string& ATyped) {
        TDialogAnswer a;
        a.Result = mrOk;
        a.Value = ATyped;
        Scripted.push_back(a);
        Inspector->doSaveSnapShot();
    }
    // A snapshot file with its thumbnail.
    void Put(const std::string& AFolder, const std::string& AName, bool AThumb = true) {
        const std::string f = AFolder + "/" + AName + "." + Ext;
        WriteFile(f, "[SETTINGS]\n");
        if (AThumb) WriteFile(f + ".png", "");
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const std::string& f : Inspector->SnapShotFileList)
            n.push_back(uFileRemoveExt(uFileExtractName(f)));
        return n;
    }
    TuProbeControl* P = nullptr;
    std::string Ext, User;
};

TEST_F(SnapshotTest, ASavedSnapshotIsFoundAgainAndApplied) {
    Inspector->Execute(P, "tab_design", false, false, true);
    ASSERT_EQ(Inspector->GetCurrentTabName(), "tab_design");
    EXPECT_TRUE(Inspector->SaveSnapShotBtn->GetCanShow());
    P->DesignColour = 0xFF123456;
    P->Width2 = 321;
    SaveAs("Look");
    ASSERT_TRUE(fs::exists(User + "/Look." + Ext));
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Kind, TDialogKind::Input);
    // The rebuilt tab lists it.
    ASSERT_EQ(Names(), std::vector<std::string>{"Look"});

    // Saving under the same name replaces the file.
    P->Width2 = 200;
    SaveAs("Look");
    EXPECT_EQ(Names().size(), 1u);

    // Applying it (the button's click, event kind 4) brings the values back.
    P->DesignColour = 0xFF000000;
    P->Width2 = 5;
    Inspector->CallBackLoadSnapShot(nullptr, MsgControl, 0, 0); // a press alone applies nothing
    EXPECT_EQ(P->Width2, 5);
    Inspector->CallBackLoadSnapShot(nullptr, MsgControl, 0, ncMouseUp);
    EXPECT_EQ(P->DesignColour, 0xFF123456u);
    EXPECT_EQ(P->Width2, 200);
    // Out of range: nothing.
    Inspector->doLoadSnapShot(7);
    Inspector->doDeleteSnapshot(-1);

    // A cancelled name box saves nothing.
    const size_t before = Names().size();
    Inspector->doSaveSnapShot();
    EXPECT_EQ(Names().size(), before);
}

TEST_F(SnapshotTest, ATypedNameNeverLeavesTheSnapshotFolder) {
    Inspector->Execute(P, "tab_design", false, false, true);
    const struct {
        const char* Typed;
        const char* Saved; // empty: nothing saved
    } rows[] = {{"../../evil/Look", "Look"},
                {"..\\..\\Win", "Win"},
                {"/etc/passwd", "passwd"},
                {"..", ""},
                {"  ", ""},
                {"a/../../b", "b"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Typed);
        SaveAs(row.Typed);
        if (*row.Saved) {
            EXPECT_TRUE(fs::exists(User + "/" + row.Saved + "." + Ext));
        }
    }
    // Nothing was written anywhere but the snapshot folder itself.
    for (const auto& e : fs::recursive_directory_iterator(uFileGetConfigPath())) {
        if (!e.is_regular_file()) continue;
        EXPECT_EQ(e.path().parent_path().string(), User) << e.path();
    }
    EXPECT_FALSE(fs::exists("/etc/passwd." + Ext));
}

TEST_F(SnapshotTest, TheListSpansTheThreeFoldersSortedIgnoringCaseAndOnlyEnabledAddons) {
    const std::string delivered = Folder.Root + "/Contents/Resources/Snapshots";
    const std::string addons = uFileGetConfigPath() + "/Addons";
    Put(User, "zeta");
    Put(User, "Alpha");
    Put(User + "/sub", "Mid");
    Put(User, "NoThumb", false);
    Put(delivered, "Alpha");
    Put(addons + "/Lights", "Gobo");
    Put(addons + "/Disabled", "Hidden");
    Put(addons + "/Snapshots", "Single");                          // an add-on of one file
    WriteFile(User + "/other.tufader_tab_design", "[SETTINGS]\n"); // another kind of control
    SetEnabledAddonsService([this] {
        return std::vector<std::string>{"Lights", "../Snapshots", "Snapshots/Single." + Ext};
    });
    Inspector->Execute(P, "tab_design", false, false, true);
    std::vector<std::string> sorted = Inspector->SnapShotFileList;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return LowerCaseASCII(a) < LowerCaseASCII(b);
    });
    EXPECT_EQ(Inspector->SnapShotFileList, sorted);
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Alpha", "Alpha", "Gobo", "Mid", "NoThumb", "Single", "zeta"}));
    // "Alpha" before "zeta" in the user's folder, whatever their case.
    const auto pos = [&](const std::string& AEnd) {
        auto& l = Inspector->SnapShotFileList;
        return std::find_if(l.begin(), l.end(), [&](const std::string& f) { return f.ends_with(AEnd); }) -
               l.begin();
    };
    EXPECT_LT(pos("Snapshots/Alpha." + Ext), pos("Snapshots/zeta." + Ext));
    // A button for each snapshot with a thumbnail, named after it.
    int buttons = 0;
    for (TuControlBase* r : Inspector->SettingsLine)
        if (auto* b = dynamic_cast<TuSettingsPanelSnapShotButton*>(r)) {
            ++buttons;
            EXPECT_NE(b->GetCaption(), "NoThumb");
            EXPECT_TRUE(b->CanSendToTrash);
        }
    EXPECT_EQ(buttons, 6);
    // No add-on enabled: no add-on snapshot.
    SetEnabledAddonsService(nullptr);
    Inspector->Execute(P, "tab_design", true, false, true);
    const std::vector<std::string> without = Names();
    EXPECT_EQ(std::count(without.begin(), without.end(), "Gobo"), 0);
}

TEST_F(SnapshotTest, DroppingAButtonOnTheTrashDeletesItsSnapshot) {
    Put(User, "Gone");
    Put(User, "Kept");
    Inspector->Execute(P, "tab_design", false, false, true);
    TuSettingsPanelSnapShotButton* gone = nullptr;
    for (TuControlBase* r : Inspector->SettingsLine)
        if (auto* b = dynamic_cast<TuSettingsPanelSnapShotButton*>(r); b && b->GetCaption() == "Gone")
            gone = b;
    ASSERT_NE(gone, nullptr);
    gone->ProcessSendToTrash(gone);
    EXPECT_FALSE(fs::exists(User + "/Gone." + Ext));
    EXPECT_TRUE(fs::exists(User + "/Gone." + Ext + ".png")); // the thumbnail stays, no longer listed
    EXPECT_EQ(Names(), std::vector<std::string>{"Kept"});
    EXPECT_EQ(Inspector->GetCurrentTabName(), "tab_design");
}

// The tab a snapshot belongs to decides whether the row shows.
TEST_F(SnapshotTest, PropertiesTabsOfferSnapshotsOnlyWhenTheControlAllowsThem) {
    Inspector->Execute(P, "tab_properties", false, false, true);
    EXPECT_TRUE(Inspector->SaveSnapShotBtn->GetCanShow());
    P->CanSaveSettingSnapshots = 0;
    Inspector->Execute(P, "tab_properties", true, false, true);
    EXPECT_FALSE(Inspector->SaveSnapShotBtn->GetCanShow());
    EXPECT_TRUE(Inspector->SnapShotFileList.empty());
    Inspector->Execute(P, "tab_design", true, false, true);
    EXPECT_TRUE(Inspector->SaveSnapShotBtn->GetCanShow());
}

} // namespace
} // namespace tarvo
