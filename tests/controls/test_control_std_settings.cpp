// The standard lines every control builds (groups by capability flag, the
// kiosk and god-mode gates), the settings section with its remote condition
// and compatibility key, and settings snapshots applied by name.
#include <gtest/gtest.h>

#include <filesystem>

#include "../core/temp_tree.h"
#include "ControlTestSupport.h"
#include "TraceCatcher.h"
#include "controls/base/uEnabledAddons.h"
#include "controls/base/uSnapshotListing.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

class TuPlain : public TuRecControl {
  public:
    explicit TuPlain(TuComponent* AOwner = nullptr) : TuRecControl(AOwner) {
        // Every capability off, so each test switches on what it looks at.
        HasZoomSettings = HasCaptionSettings = HasBorderSettings = HasBackgroundSettings = 0;
        IgnoredInTarvoObjectsList = true;
    }
};

// The saved names of the lines of one tab, in order.
std::vector<std::string> Tab(const TuControlBase& C, const std::string& ATab) {
    // The order is that of the control's list, so a test can compare whole groups. An unknown tab
    // has number -1, which gives an empty list as long as no line carries that number.
    std::vector<std::string> r;
    const int32_t t = C.GetSettingsTabNum(ATab);
    for (int32_t i = 0; i < C.nbOfSettings; ++i)
        if (C.Settings[size_t(i)].TabNum == t) r.push_back(C.Settings[size_t(i)].SavedName);
    return r;
}

int Count(const std::vector<std::string>& V, const std::string& S) {
    return static_cast<int>(std::count(V.begin(), V.end(), S));
}

class StdSettingsTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        savedW = TarvoSettings.MainScreenWidth;
        savedH = TarvoSettings.MainScreenHeight;
        // A fixed screen size, since the limits of the size lines depend on it: 9600 is 5 * 1920
        // and 5400 is 5 * 1080. Without it the numbers in the tests would vary with the machine.
        TarvoSettings.MainScreenWidth = 1920;
        TarvoSettings.MainScreenHeight = 1080;
    }
    void TearDown() override {
        TarvoSettings.MainScreenWidth = savedW;
        TarvoSettings.MainScreenHeight = savedH;
        // The policies are shared by the whole program and tests here switch them on, so they go
        // back to 0 even if a test fails midway.
        ExpertPolicy.GodMode = 0;
        for (auto* k : {&KioskPolicy.ModeNoLearn, &KioskPolicy.ModeNoOSC, &KioskPolicy.ModeNoMixer,
                        &KioskPolicy.ModeNoLight})
            *k = 0;
        ControlTest::TearDown();
    }
    float savedW = 0, savedH = 0;
};

TEST_F(StdSettingsTest, SizeGroupOnlyForAResizableControl) {
    TuPlain c;
    c.CanResize = LongBoolTrue;
    c.CreateSettings();
    EXPECT_EQ(c.GetSettingsTabName(0), "tab_properties");
    EXPECT_EQ(c.GetSettingsTabName(1), "tab_size");
    EXPECT_EQ(Tab(c, "tab_size"),
              (std::vector<std::string>{"size & position", "left", "top", "width", "height", "percent",
                                        "position x", "position y", "widthpc", "heightpc", "resize grip",
                                        "resize grip enabled"}));
    // A tab appears with the first group that needs it. With the design groups off it is not made
    // at all, so its number is -1.
    EXPECT_EQ(c.GetSettingsTabNum("tab_design"), -1);
    const PTSettingsType left = c.GetSetting("left");
    EXPECT_FLOAT_EQ(left->Min, -9600);
    EXPECT_FLOAT_EQ(left->Max, 9600);
    EXPECT_FLOAT_EQ(c.GetSetting("height")->Max, 5400);
    EXPECT_TRUE(c.GetSetting("position x")->DontSave);
    EXPECT_FALSE(c.SettingNameExists("IB Position"));
    // The interface-builder placement needs both flags.
    c.CanBeAlsoVisibleInIB = LongBoolTrue;
    // CreateSettings builds the list afresh from the flags as they are now, so a changed flag
    // shows after another call and not before.
    c.CreateSettings();
    EXPECT_TRUE(c.SettingNameExists("IB Position"));
    EXPECT_TRUE(c.GetSetting("location top")->Invisible);
    EXPECT_TRUE(c.GetSetting("memo reduced")->ReadOnly);
    // The lines hold this control's own placement, never the shared defaults.
    *c.GetSetting("IB left")->PValFloat = 120;
    EXPECT_FLOAT_EQ(c.Extras().MemoIBLeft, 120);
    EXPECT_FLOAT_EQ(TuControlBase::DefaultExtras().MemoIBLeft, 0);
    EXPECT_FLOAT_EQ(*c.GetSetting("location left")->PValFloat, 32345) << "never placed outside the builder";
}

// A control also shown in the interface builder keeps its home placement
// through a save and an open, left of or above the origin too; one never
// placed at home stays where it is.
TEST_F(StdSettingsTest, AControlAlsoInTheBuilderComesBackWhereItWas) {
    struct TCase {
        float Left, Top;
    };
    // Negative positions are included because a control may sit on a screen left of or above the
    // main one, and 0,0 because a zero must not be taken for "not placed".
    for (const TCase c : {TCase{120, 40}, TCase{-1866, -40}, TCase{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.Left) + "," + std::to_string(c.Top));
        TuMemIniFile ini("");
        TuPlain a;
        a.CanResize = a.CanEditSettings = a.CanBeAlsoVisibleInIB = LongBoolTrue;
        a.AlsoVisibleInIB = 2;
        a.SetLeft(c.Left);
        a.SetTop(c.Top);
        a.SaveSettingsData(ini, "K");
        TuPlain b;
        // The loading control needs the same capability flags as the saving one, since they decide
        // which lines it has to receive the values.
        b.CanResize = b.CanEditSettings = b.CanBeAlsoVisibleInIB = LongBoolTrue;
        // Made just before the load, so what it counts comes from the load and not from setting up
        // the controls.
        TTraceCatcher traced;
        b.LoadSettingsData(ini, "K");
        EXPECT_FLOAT_EQ(b.GetLeft(), c.Left);
        EXPECT_FLOAT_EQ(b.GetTop(), c.Top);
        EXPECT_EQ(traced.CountOf("is not one it may take"), 0u);
    }
    TuMemIniFile ini("");
    // Written by hand with the visibility alone and no placement, so the load has nothing to
    // restore and must leave the 75 set before it.
    ini.WriteString("KSE", "also visible in IB", "2");
    TuPlain n;
    n.CanResize = n.CanEditSettings = n.CanBeAlsoVisibleInIB = LongBoolTrue;
    n.SetLeft(75);
    n.LoadSettingsData(ini, "K");
    EXPECT_FLOAT_EQ(n.GetLeft(), 75) << "never placed at home";
}

struct TGlobalCase {
    const char* Name;
    bool Enabled, EnabledVisible, EditEnabled, Visible, GlobalColor, Design;
    int Globals;       // "global" captions
    bool EnabledShown; // the "enabled" line is visible
};

class GlobalCaptionTest : public StdSettingsTest, public ::testing::WithParamInterface<TGlobalCase> {};

TEST_P(GlobalCaptionTest, GlobalCaptionsOnce) {
    const TGlobalCase& p = GetParam();
    TuPlain c;
    c.HasEnabledSettings = ToLongBool(p.Enabled);
    c.DisableSettingIsVisible = ToLongBool(p.EnabledVisible);
    c.HasEditEnabledSettings = ToLongBool(p.EditEnabled);
    c.HasVisibleSettings = ToLongBool(p.Visible);
    c.CanChangeGlobalColor = ToLongBool(p.GlobalColor);
    c.CanEditDesign = ToLongBool(p.Design);
    c.CreateSettings();
    const std::vector<std::string> design = Tab(c, "tab_design");
    EXPECT_EQ(Count(design, "global"), p.Globals);
    // EnabledShown has a meaning in rows with Enabled set; in the others its false is just filler.
    if (p.Enabled) {
        EXPECT_EQ(c.GetSettingVisibility("enabled"), p.EnabledShown);
        EXPECT_TRUE(c.GetSetting("enabled")->DontSavedInSnapshot);
    }
}

// There are two places for a "global" caption. The enabled group brings one if its line is
// visible, and the other four flags share one between them: four flags in steps3to6 give 1, all
// flags give 2, and a hidden enabled line gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlobalCaptionTest,
    ::testing::Values(TGlobalCase{"enabledHidden", true, false, false, false, false, false, 0, false},
                      TGlobalCase{"enabledShown", true, true, false, false, false, false, 1, true},
                      TGlobalCase{"steps3to6", false, false, true, true, true, true, 1, false},
                      TGlobalCase{"all", true, true, true, true, true, true, 2, true},
                      TGlobalCase{"visibleOnly", false, false, false, true, false, false, 1, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(StdSettingsTest, GodModeAndKioskGateLines) {
    TuPlain c;
    c.CanEditDesign = c.CanRemote = c.CanOSCLearn = c.CanVCA = c.CanKeyLearn = LongBoolTrue;
    c.IgnoredInTarvoObjectsList = false;
    c.CreateSettings();
    // Two sorts of gate: the snapshot name line is built but hidden and has no inlet or outlet,
    // while the unique ID line is not built at all.
    EXPECT_FALSE(c.GetSettingVisibility("snapshot name"));
    EXPECT_EQ(c.GetSetting("snapshot name")->inOutletMode, siomNone);
    EXPECT_FALSE(c.SettingNameExists("unique ID"));
    EXPECT_TRUE(c.SettingNameExists("osc message"));
    EXPECT_TRUE(c.SettingNameExists("VCA"));
    EXPECT_TRUE(c.SettingNameExists("dmx channel"));
    EXPECT_TRUE(c.SettingNameExists("absolute"));

    ExpertPolicy.GodMode = LongBoolTrue;
    c.CreateSettings();
    EXPECT_TRUE(c.GetSettingVisibility("snapshot name"));
    EXPECT_TRUE(c.SettingNameExists("unique ID"));
    EXPECT_TRUE(c.GetSetting("unique ID")->DontSave);

    // Each flag takes away its own group: OSC the message line, mixer the VCA and light the DMX
    // channel. The MIDI learn button is still there until ModeNoLearn is set.
    for (auto* k : {&KioskPolicy.ModeNoOSC, &KioskPolicy.ModeNoMixer, &KioskPolicy.ModeNoLight})
        *k = LongBoolTrue;
    c.CreateSettings();
    EXPECT_FALSE(c.SettingNameExists("osc message"));
    EXPECT_FALSE(c.SettingNameExists("VCA"));
    EXPECT_FALSE(c.SettingNameExists("dmx channel"));
    EXPECT_TRUE(c.SettingNameExists("start MIDI learn"));
    KioskPolicy.ModeNoLearn = LongBoolTrue;
    c.CreateSettings();
    EXPECT_FALSE(c.SettingNameExists("remote settings")) << "no learning: no remote lines";
    EXPECT_FALSE(c.SettingNameExists("key"));
}

TEST_F(StdSettingsTest, OtherGroupsFollowTheirFlags) {
    TuPlain c;
    c.CanResize = c.CanEditDesign = c.HasBorderSettings = c.HasCaptionSettings = LongBoolTrue;
    c.HasBackgroundSettings = c.HasSaveInPresetOptions = c.CanShowInfo = c.CanRecord = LongBoolTrue;
    c.hasMouseOverSetting = c.hasSelectedSetting = c.HasHintStringOptions = LongBoolTrue;
    c.CreateSettings();
    EXPECT_TRUE(c.SettingNameExists("round size"));
    EXPECT_TRUE(c.SettingNameExists("caption font"));
    EXPECT_TRUE(c.GetSetting("caption font")->DontSave);
    EXPECT_FALSE(c.SettingNameExists("show poly order")) << "not in a sub-patch";
    EXPECT_FALSE(c.SettingNameExists("frames count"));
    // Names need not be unique within a tab. Two lines here are called focus, so a lookup by name
    // cannot tell them apart.
    EXPECT_EQ(Count(Tab(c, "tab_mouse"), "focus"), 2);
    EXPECT_EQ(Tab(c, "tab_curves"), (std::vector<std::string>{"curves", "auto record on click",
                                                              "delete curve", "is playing record"}));
    EXPECT_EQ(c.GetSetting("hint")->inOutletMode, siomIn);
    EXPECT_EQ(c.GetSetting("saved in preset")->DisplayedCaption, "saved in preset");
    EXPECT_TRUE(c.SettingNameExists("show manual"));
    EXPECT_FALSE(c.SettingNameExists("can be randomized")) << "built by modules and panels only";
}

// ---- the settings section ----

TEST_F(StdSettingsTest, SectionSavedForEditableOrLearnedControls) {
    TuMemIniFile ini("");
    TuPlain c;
    c.CanRemote = LongBoolTrue;
    c.CanTimecodeLearnTrigger = LongBoolTrue;
    c.EditRemoteLine().TimeCodeIn = 12;
    // NeedSave is a stored result. After fields are edited directly it is out of date until this
    // call works it out again.
    c.CalcNeedSaveRemote();
    EXPECT_FALSE(c.RemoteLine().NeedSave) << "a timecode alone is not saved";
    c.SaveSettingsData(ini, "KNOB1");
    TStringList keys;
    ini.ReadSection("KNOB1SE", keys);
    EXPECT_EQ(keys, (TStringList{"UID", "PRESETUID"}));

    c.EditRemoteLine().MIDICtrl = 176;
    c.EditRemoteLine().MIDICtrlNum = 7;
    c.CalcNeedSaveRemote();
    // Saved into the same section as before, which now gains the MIDI keys. MIDICtrl is stored as
    // "control type" and MIDICtrlNum as "control num".
    c.SaveSettingsData(ini, "KNOB1");
    EXPECT_EQ(ini.ReadInteger("KNOB1SE", "control type", 0), 176);
    EXPECT_EQ(ini.ReadInteger("KNOB1SE", "control num", 0), 7);

    // The old key names the active mode.
    ini.WriteInteger("KNOB1SE", "only if rack is on", 1);
    TuPlain d;
    d.CanRemote = LongBoolTrue;
    d.LoadSettingsData(ini, "KNOB1");
    EXPECT_EQ(d.RemoteLine().ActiveMode, 1);
    EXPECT_EQ(d.RemoteLine().MIDICtrl, 176);
    // The test makes no CalcNeedSaveRemote call for d, so the load itself must have worked out the
    // flag.
    EXPECT_TRUE(d.RemoteLine().NeedSave);
}

// ---- snapshots ----

class TuFaderLook : public TuPlain {
  public:
    // Both flags are needed for the round size and border width lines to exist. The class name in
    // lower case is also the extension of its snapshot files, so renaming the class would break
    // the file names used below.
    TuFaderLook() { CanEditDesign = HasBorderSettings = LongBoolTrue; }
};

class SnapshotTest : public StdSettingsTest {
  protected:
    void SetUp() override {
        StdSettingsTest::SetUp();
        // Saved before the check on the folder, because GoogleTest runs TearDown even when SetUp
        // stops early, and TearDown writes this value back.
        savedRoot = TarvoSettings.ApplicationPath;
        root = test::MakeTempFolder("tarvo-snap");
        ASSERT_FALSE(root.empty());
        TarvoSettings.ApplicationPath = root;
    }
    void TearDown() override {
        TarvoSettings.ApplicationPath = savedRoot;
        fs::remove_all(root);
        StdSettingsTest::TearDown();
    }
    // Makes a real snapshot by saving the design tab of a control. ARelative is taken below
    // Contents/Config, and ARound is the value by which a test recognises which file was applied;
    // the border width is 3 in all of them.
    void WriteSnapshot(const std::string& ARelative, float ARound) {
        const std::string path = root + "/Contents/Config/" + ARelative;
        fs::create_directories(fs::path(path).parent_path());
        TuFaderLook src;
        src.SetRoundSize(ARound);
        src.SetBorderWidth(3);
        // Must come before the save: SaveSettings writes the lines of one tab, and neither the
        // lines nor the tab's number exist until they are built.
        src.CreateSettings();
        auto ini = TuMemIniFile::CreateForWrite(path);
        src.SaveSettings(*ini, src.GetSettingsTabNum("tab_design"), "SETTINGS", true, llAll);
        // The values reach the disk here, where the search for snapshots looks for them.
        ini->UpdateFile();
    }
    std::string root, savedRoot;
};

TEST_F(SnapshotTest, NamedSnapshotAppliesItsDesignTab) {
    TuFaderLook c;
    EXPECT_EQ(c.GetSettingsExtension(), "tufaderlook");
    EXPECT_EQ(c.GetSnapShotNameExt("tab_design"), "tufaderlook_tab_design");
    // The file sits in a folder of its own below Snapshots, so the search has to go into
    // subfolders to find it.
    WriteSnapshot("Snapshots/dark/dark.tufaderlook_tab_design", 12);
    c.SetSnapshotName("dark");
    EXPECT_FLOAT_EQ(c.GetRoundSize(), 12);
    EXPECT_FLOAT_EQ(c.GetBorderWidth(), 3);
    EXPECT_EQ(c.GetSnapshotName(), "dark");
    EXPECT_EQ(c.nbOfSettings, 0) << "only built to apply the snapshot";
    // Refreshing applies the file again.
    c.SetRoundSize(1);
    c.RefreshSnapshotFile();
    EXPECT_FLOAT_EQ(c.GetRoundSize(), 12);
    // Add-ons are searched after the snapshot folder, only those enabled.
    WriteSnapshot("Addons/pack/light.tufaderlook_tab_design", 20);
    // The file exists but its add-on is not enabled, so nothing is applied and the look keeps the
    // 12 it has.
    c.SetSnapshotName("light");
    EXPECT_FLOAT_EQ(c.GetRoundSize(), 12);
    SetEnabledAddonsService([] { return std::vector<std::string>{"pack"}; });
    // light was asked for before, so the name goes through dark to make the next call a change
    // again.
    c.SetSnapshotName("dark");
    c.SetSnapshotName("light");
    // The service is shared by the whole program. It is taken out again so that later tests do not
    // see the add-on.
    SetEnabledAddonsService(nullptr);
    EXPECT_FLOAT_EQ(c.GetRoundSize(), 20);
}

TEST_F(SnapshotTest, SavedNamesAreReducedToABareName) {
    WriteSnapshot("Snapshots/evil.tufaderlook_tab_design", 7);
    WriteSnapshot("Secret/evil.tufaderlook_tab_design", 99); // beside, not below, the snapshots
    TuFaderLook c;
    // The folder part and the extension are both dropped, which leaves evil. The 7 shows that the
    // file below Snapshots was used, and the 99 would show the other one.
    c.SetSnapshotName("../Secret/evil.anything");
    EXPECT_FLOAT_EQ(c.GetRoundSize(), 7);
    TuFaderLook d;
    const float before = d.GetRoundSize();
    // Nothing usable is left of this name, so no file is applied and the look stays as it was.
    d.SetSnapshotName("..");
    EXPECT_FLOAT_EQ(d.GetRoundSize(), before);
}

TEST_F(SnapshotTest, SearchesUnderAScopeAnswerAsWithoutAndForgetWhenItEnds) {
    WriteSnapshot("Snapshots/dark.tufaderlook_tab_design", 12);
    TuFaderLook probe;
    // Found without a scope, this path is the answer that the searches under a scope must repeat.
    const std::string dark = probe.FindSnapShotFile("dark", "tab_design");
    ASSERT_FALSE(dark.empty());
    {
        TSnapshotSearchScope outer;
        {
            // Scopes may be nested. When the inner one ends, the outer one is still in force.
            TSnapshotSearchScope inner;
            EXPECT_EQ(probe.FindSnapShotFile("dark", "tab_design"), dark);
            // A miss asked for under the scope. The same name must be found at the end of the
            // test, so a remembered miss may not outlive the scope.
            EXPECT_EQ(probe.FindSnapShotFile("late", "tab_design"), "");
        }
        // Answers kept by the outer scope still; the look follows the file.
        TuFaderLook c;
        c.SetSnapshotName("dark");
        EXPECT_FLOAT_EQ(c.GetRoundSize(), 12);
        EXPECT_EQ(probe.FindSnapShotFile("dark", "tab_transport"), "") << "the kind is part of the name";
    }
    // Made after the scope ended: found, nothing of the scope's answers is left.
    WriteSnapshot("Snapshots/late.tufaderlook_tab_design", 9);
    TuFaderLook d;
    d.SetSnapshotName("late");
    EXPECT_FLOAT_EQ(d.GetRoundSize(), 9);
}

TEST_F(SnapshotTest, WithOneListingOfTheFoldersLookupsFindWhatAWalkFinds) {
    WriteSnapshot("Snapshots/deep/er/dark.tufaderlook_tab_design", 12);
    WriteSnapshot("Snapshots/plain.tufaderlook_tab_design", 5);
    WriteSnapshot("Addons/pack/light.tufaderlook_tab_design", 20);
    WriteSnapshot("Addons/extra/spare.tufaderlook_tab_design", 4);
    int32_t asked = 0;
    // The service captures this list by reference, so adding to it later changes what the service
    // would answer at once; whether it is asked again is what the test looks at.
    std::vector<std::string> enabled{"pack"};
    SetEnabledAddonsService([&] {
        ++asked;
        return enabled;
    });
    struct TCase {
        const char* Name;
        float Round; // 0: not found, the look keeps its own
    };
    const TCase cases[] = {{"dark", 12}, {"plain", 5}, {"light", 20}, {"nowhere", 0}};
    // A fresh control for each lookup, so neither an earlier name nor an earlier look can affect
    // the result. For a Round of 0 the look must equal the one the control started with.
    auto lookUp = [](const TCase& K) {
        TuFaderLook c;
        const float own = c.GetRoundSize();
        c.SetSnapshotName(K.Name);
        return K.Round == 0 ? c.GetRoundSize() == own : c.GetRoundSize() == K.Round;
    };
    // The same table is first run without a listing, so both ways of searching are held to the
    // same answers.
    for (const TCase& k : cases)
        EXPECT_TRUE(lookUp(k)) << k.Name << " walked";
    {
        TSnapshotFolderListing listing;
        // The lookups before this also asked the service, so the count starts again here.
        asked = 0;
        // Two passes over four names make eight lookups. The second pass repeats names already
        // asked for, the missing one included, and the service may still be asked just once.
        for (int32_t twice = 0; twice < 2; ++twice)
            for (const TCase& k : cases)
                EXPECT_TRUE(lookUp(k)) << k.Name << " listed " << twice;
        EXPECT_EQ(asked, 1) << "the enabled add-ons are asked for once under a listing";
        // An add-on enabled meanwhile counts from the change on.
        enabled.push_back("extra");
        // Not found yet, because the add-ons asked for at the first lookup are still in use.
        // FolderChanged drops them, and the next lookup gives 4.
        EXPECT_TRUE(lookUp({"spare", 0}));
        TSnapshotFolderListing::FolderChanged();
        EXPECT_TRUE(lookUp({"spare", 4}));
        // Written by another program meanwhile: found once the listing ends.
        WriteSnapshot("Snapshots/late.tufaderlook_tab_design", 9);
        // The file is on disk, but the listing was made before it and has not been told of the
        // change, so the lookup misses it.
        EXPECT_TRUE(lookUp({"late", 0}));
        // Written by the program itself: found at once.
        WriteSnapshot("Snapshots/mine.tufaderlook_tab_design", 7);
        TSnapshotFolderListing::FolderChanged();
        EXPECT_TRUE(lookUp({"mine", 7}));
        // The notice given for mine renews the listing as a whole, so late is found as well
        // although the listing has not ended.
        EXPECT_TRUE(lookUp({"late", 9}));
    }
    // With the listing gone a new file is found without any notice.
    WriteSnapshot("Snapshots/after.tufaderlook_tab_design", 3);
    EXPECT_TRUE(lookUp({"after", 3}));
    SetEnabledAddonsService(nullptr);
}

TEST_F(SnapshotTest, MissingSnapshotIsTracedUnlessSilent) {
    TuFaderLook c;
    // Builds the lines, since the calls below ask for the number of the design tab.
    c.CreateSettings();
    {
        // In a block of its own, so that this catcher has ended before the next one starts to
        // collect.
        TTraceCatcher traces;
        c.LoadSnapShotFile("nowhere", "tab_design", c.GetSettingsTabNum("tab_design"), true);
        EXPECT_EQ(traces.Count(), 0u);
    }
    TTraceCatcher traces;
    // The same load with false as last argument. The trace must give the full file name with its
    // kind, so the log tells which file was missing.
    c.LoadSnapShotFile("nowhere", "tab_design", c.GetSettingsTabNum("tab_design"), false);
    EXPECT_TRUE(traces.Has("nowhere.tufaderlook_tab_design"));
}

} // namespace
