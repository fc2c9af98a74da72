// The persistence frame: identity keys, the "SE" settings section written
// from the settings lines (bound to fields and to published properties) and
// read back, loaded-line callbacks and the recorded-automation hook.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "TraceCatcher.h"
#include "core/ini/uMemIniFile.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

using PersistenceTest = ControlTest;

// A control whose settings bind fields of every kind and three properties.
class TuFaderLike : public TuRecControl {
  public:
    // Without this flag SaveData would write the identity keys but none of the settings lines.
    TuFaderLike(TuComponent* AOwner) : TuRecControl(AOwner) { CanEditSettings = LongBoolTrue; }
    // The order of the lines here is the order of the keys in the saved section, which the tests
    // compare. Lines made with AddLine hold the address of a field, while those made with
    // AddProperty name a published property and go through it. A new line therefore also changes
    // the expected key lists.
    void CreateSettings() override {
        const int32_t props = AddSettingsTab("tab_properties");
        const int32_t design = AddSettingsTab("tab_design");
        // The range is 0 to 100, both included: loading "100" is accepted, while "101" and "-1"
        // are refused.
        AddLineInteger(props, &Steps, "steps", 0, 100, 0, "", 0);
        AddLineFloat(props, &Speed, "speed", 0, "", 0, 10, 1, "%.2f");
        AddLineLongBool(props, &Inverted, "inverted");
        // The three choices do not limit what is loaded: a stored 176 ends up in Mode as it is.
        AddLineComboBox(props, &Mode, "mode", "a,b,c");
        AddLineString(props, &Label, "label");
        AddLineString(props, &Note, "note");
        AddLineColor(design, &Tint, "tint");
        AddPropertyString(design, "Caption", "caption");
        AddPropertySingle(design, nullptr, "Opacity", "opacity", 0, 0, 1, 1, "", "");
        AddPropertyLongBool(design, nullptr, "ShowBorder", "show border");
        AddPropertyColor(design, nullptr, "BackColor", "back color");
        AddLineSeparator(design);
        AddLineButton(design, "cmd_reset", TCallBackProc{}, 0);
        // Counts the builds, to show that saving creates the lines once by itself.
        ++Built;
    }
    // The two record overrides only count their calls, so a test can tell whether saving and
    // loading reached them without a real curve.
    void SaveRecord(TuMemIniFile&, const std::string&) override { ++RecordsSaved; }
    void LoadRecord(TuMemIniFile&, const std::string&) override { ++RecordsLoaded; }

    int32_t Steps = 0, Mode = 0;
    float Speed = 0;
    TLongBool Inverted = 0;
    std::string Label, Note;
    TAlphaColor Tint = 0;
    int Built = 0, RecordsSaved = 0, RecordsLoaded = 0;
};

// Returns the keys in the order the section lists them, so comparing with a vector checks the
// order as well as the names.
std::vector<std::string> Keys(TuMemIniFile& ini, const std::string& section) {
    TStringList keys;
    ini.ReadSection(section, keys);
    return keys;
}

TEST_F(PersistenceTest, SettingsRoundTripThroughTheSESection) {
    TuMemIniFile ini("");
    {
        // Lives in its own block, so the saving control is gone before another one loads its data.
        TuFaderLike f(nullptr);
        f.Steps = 7;
        f.Speed = 2.5f;
        f.Inverted = LongBoolTrue;
        f.Mode = 2;
        f.Label = "left";
        f.Tint = 0x80FF8000;
        f.SetCaption("Fader 3");
        f.SetOpacity(0.25f);
        f.SetShowBorder(true);
        f.SetBackColor(0xFF123456);
        // Writes two sections: the identity under the given name and the settings under that name
        // plus "SE". The lines were not built beforehand; the call does it.
        f.SaveData(ini, "FADER3");
        EXPECT_EQ(f.Built, 1);
    }
    EXPECT_EQ(Keys(ini, "FADER3"), (std::vector<std::string>{"UID", "PRESETUID"}));
    // Identity first, then one key per saved line; no key for an empty text,
    // none for separators and buttons.
    EXPECT_EQ(Keys(ini, "FADER3SE"),
              (std::vector<std::string>{"UID", "PRESETUID", "steps", "speed", "inverted", "mode", "label",
                                        "tint", "caption", "opacity", "show border", "back color"}));
    EXPECT_EQ(ini.ReadString("FADER3SE", "inverted", ""), "1");
    EXPECT_EQ(ini.ReadString("FADER3SE", "show border", ""), "1");
    EXPECT_EQ(ini.ReadString("FADER3SE", "tint", ""), "$80FF8000");

    TuFaderLike g(nullptr);
    g.Note = "kept";
    // Takes the name without "SE" and reads both sections, so g ends up with the saved UID as well
    // as the values.
    g.LoadData(ini, "FADER3");
    EXPECT_EQ(g.Steps, 7);
    EXPECT_FLOAT_EQ(g.Speed, 2.5f);
    EXPECT_EQ(g.Inverted, LongBoolTrue); // "1" loads as all bits set
    EXPECT_EQ(g.Mode, 2);
    EXPECT_EQ(g.Label, "left");
    EXPECT_EQ(g.Note, "kept"); // missing key: the variable keeps its text
    EXPECT_EQ(g.Tint, 0x80FF8000u);
    EXPECT_EQ(g.GetCaption(), "Fader 3");
    EXPECT_FLOAT_EQ(g.GetOpacity(), 0.25f);
    EXPECT_TRUE(g.GetShowBorder());
    EXPECT_EQ(g.GetBackColor(), 0xFF123456u);
    EXPECT_EQ(g.UIDStr(), ini.ReadString("FADER3", "UID", ""));
}

TEST_F(PersistenceTest, LoadingAcceptsCommasAndKeepsWhatIsMissing) {
    TuMemIniFile ini("");
    // LoadSettingsData is given "K" and reads "KSE". The comma counts as a decimal separator, so
    // "0,75" gives 0.75.
    ini.WriteString("KSE", "speed", "0,75");
    ini.WriteString("KSE", "inverted", "0");
    TuFaderLike f(nullptr);
    // Starts switched on, so that the stored "0" has something to change.
    f.Inverted = LongBoolTrue;
    f.Steps = 4;
    f.Label = "stays";
    f.SetCaption("goes");
    f.LoadSettingsData(ini, "K");
    EXPECT_FLOAT_EQ(f.Speed, 0.75f);
    EXPECT_EQ(f.Inverted, 0);
    EXPECT_EQ(f.Steps, 4);
    EXPECT_EQ(f.Label, "stays");
    EXPECT_EQ(f.GetCaption(), ""); // a text bound only to a property is emptied
}

// A value outside its line's choices or range (a flag of 2147483647, a step
// beyond the slider, a speed past its end) takes the line's value before the
// read and is said once per file and key.
TEST_F(PersistenceTest, AValueOutsideItsChoicesTakesTheDefaultAndIsSaidOnce) {
    struct TCase {
        const char* Key;
        const char* Text;
    };
    for (const TCase c : {TCase{"inverted", "2147483647"}, TCase{"inverted", "2"}, TCase{"steps", "101"},
                          TCase{"steps", "-1"}, TCase{"steps", "99999999999"}, TCase{"speed", "11"},
                          TCase{"speed", "-0.5"}}) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Text);
        // Each case gets a file name of its own, such as "setup-inverted2.ini", because the
        // message is given once per file and key. With a shared name the later cases for the same
        // key would stay silent.
        TuMemIniFile ini(std::string("setup-") + c.Key + c.Text + ".ini");
        ini.WriteString("KSE", c.Key, c.Text);
        TuFaderLike f(nullptr);
        // These starting values lie within their ranges and differ from the stored ones, so a
        // refused value that slipped through would show.
        f.Inverted = 0;
        f.Steps = 4;
        f.Speed = 0.5f;
        TTraceCatcher traced;
        f.LoadSettingsData(ini, "K");
        // The second load is deliberate: it meets the same bad value again, yet the message count
        // must remain 1.
        f.LoadSettingsData(ini, "K");
        EXPECT_EQ(f.Inverted, 0);
        EXPECT_EQ(f.Steps, 4);
        EXPECT_FLOAT_EQ(f.Speed, 0.5f);
        EXPECT_EQ(traced.CountOf("is not one it may take", c.Key), 1u);
    }
    // The edges, the line's own value (an "off" below its range) and an
    // all-bits-set flag are values it may take; a list keeps
    // what it reads (some lists store codes, not positions: a MIDI status).
    TuMemIniFile ini("setup-edges.ini");
    ini.WriteString("KSE", "inverted", "-1");
    ini.WriteString("KSE", "steps", "100");
    ini.WriteString("KSE", "mode", "176");
    ini.WriteString("KSE", "speed", "10");
    TuFaderLike f(nullptr);
    f.LoadSettingsData(ini, "K");
    EXPECT_EQ(f.Inverted, LongBoolTrue);
    EXPECT_EQ(f.Steps, 100);
    EXPECT_EQ(f.Mode, 176);
    EXPECT_FLOAT_EQ(f.Speed, 10.0f);
    TuMemIniFile off("setup-off.ini");
    off.WriteString("KSE", "steps", "-1");
    TuFaderLike g(nullptr);
    // The same "-1" was refused above, when Steps was 4. Here it equals the value the line already
    // holds, so it is accepted without a message although it lies below 0.
    g.Steps = -1;
    TTraceCatcher traced;
    g.LoadSettingsData(off, "K");
    EXPECT_EQ(g.Steps, -1);
    EXPECT_EQ(traced.CountOf("is not one it may take"), 0u);
}

TEST_F(PersistenceTest, FiltersByTabAndLineType) {
    TuMemIniFile ini("");
    TuFaderLike f(nullptr);
    // The lines must exist before a tab can be looked up by name or a line fetched with
    // GetSetting.
    f.CreateSettingsIfNeeded();
    f.SaveSettings(ini, f.GetSettingsTabNum("tab_design"), "D", false, llAll);
    EXPECT_EQ(Keys(ini, "D"),
              (std::vector<std::string>{"tint", "caption", "opacity", "show border", "back color"}));
    // With -1 no single tab is chosen, and the line type alone decides what is written.
    f.SaveSettings(ini, -1, "C", false, llColor);
    EXPECT_EQ(Keys(ini, "C"), (std::vector<std::string>{"tint", "back color"}));
    // This mark counts only when the fourth argument of SaveSettings is true: "tint" is missing
    // from section "S" but back again in "N", which is saved with false.
    f.GetSetting("tint")->DontSavedInSnapshot = LongBoolTrue;
    f.SaveSettings(ini, -1, "S", true, llColor);
    EXPECT_EQ(Keys(ini, "S"), (std::vector<std::string>{"back color"}));
    // Unlike the snapshot mark, this keeps the line out of an ordinary save too.
    f.SetSettingSaved("back color", false);
    f.SaveSettings(ini, -1, "N", false, llColor);
    EXPECT_EQ(Keys(ini, "N"), (std::vector<std::string>{"tint"}));
}

TEST_F(PersistenceTest, AControlWithoutEditableSettingsSavesOnlyItsIdentity) {
    TuMemIniFile ini("");
    TuFaderLike f(nullptr);
    f.CanEditSettings = 0;
    f.SaveData(ini, "KNOB1");
    // The "SE" section is still created, holding the identity keys alone.
    EXPECT_EQ(Keys(ini, "KNOB1SE"), (std::vector<std::string>{"UID", "PRESETUID"}));
}

TEST_F(PersistenceTest, IdentityKeys) {
    TuMemIniFile ini("");
    TuRecControl c(nullptr);
    c.UserAddress = "stage.left";
    c.SaveUID(ini, "A");
    // An address that is set is not written until HasUserAddress is on as well.
    EXPECT_FALSE(ini.ValueExists("A", "USERADDR"));
    c.HasUserAddress = LongBoolTrue;
    c.SaveUID(ini, "B");
    EXPECT_EQ(ini.ReadString("B", "USERADDR", ""), "stage.left");

    TuRecControl d(nullptr);
    d.UserAddress = "mine";
    const int64_t own = d.UID();
    d.LoadUID(ini, "none"); // nothing stored: the current id and address stay
    EXPECT_EQ(d.UID(), own);
    EXPECT_EQ(d.UserAddress, "mine");
    // With no stored preset id, the preset id takes the text of the control's own id.
    EXPECT_EQ(d.PresetUIDStr, std::to_string(own));

    ini.WriteInteger("Z", "UID", int64_t{0});
    d.LoadUID(ini, "Z"); // 0 is no id: a fresh one
    EXPECT_NE(d.UID(), 0);
    EXPECT_NE(d.UID(), own);
}

TEST_F(PersistenceTest, LoadedLinesPostTheirCallbacksForLater) {
    TuMemIniFile ini("");
    TuRecControl target(nullptr);
    // Made with new so that it can be deleted between the posting of its callback and the draining
    // of the queue.
    auto* gone = new TuRecControl(nullptr);
    TuFaderLike f(nullptr);
    f.CreateSettingsIfNeeded();
    // The callback is bound to a method of TuComponent, hence the cast to that base.
    f.GetSetting("steps")->CallbackProc =
        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&target));
    f.GetSetting("steps")->CallBackTarget = &target;
    f.GetSetting("steps")->CallbackID = 31;
    f.GetSetting("mode")->CallbackProc =
        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(gone));
    f.GetSetting("mode")->CallBackTarget = gone;
    f.GetSetting("mode")->CallbackID = 32;
    // Section "X" does not exist in the file, yet the callbacks are posted: a line does not need a
    // stored key for that.
    f.LoadSettings(ini, -1, "X", false, llAll);
    EXPECT_TRUE(target.Got().empty()); // not during loading
    delete gone;
    Drain(qtMain);
    // Only the message with id 31 arrives. The one with id 32 was meant for the deleted control
    // and is dropped.
    EXPECT_EQ(target.Got(), (std::vector<TReceived>{{&target, MsgControl, 31, 0}}));
}

TEST_F(PersistenceTest, RecordedAutomationFollowsTheKioskSwitch) {
    TuMemIniFile ini("");
    TuFaderLike f(nullptr);
    f.SaveData(ini, "R");
    f.LoadData(ini, "R");
    EXPECT_EQ(f.RecordsSaved, 1);
    EXPECT_EQ(f.RecordsLoaded, 1);
    // The switch is global, so it is turned off again before the checks. While it is on, SaveData
    // and LoadData skip the record calls, and both counters stay at 1.
    KioskPolicy.ModeNoRecAutomation = LongBoolTrue;
    f.SaveData(ini, "R");
    f.LoadData(ini, "R");
    KioskPolicy.ModeNoRecAutomation = 0;
    EXPECT_EQ(f.RecordsSaved, 1);
    EXPECT_EQ(f.RecordsLoaded, 1);
}

} // namespace
