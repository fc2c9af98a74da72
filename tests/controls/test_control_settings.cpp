// Settings lines and tabs: building, lookups, value transfer by line and by
// name, published properties, merging.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "ControlTestSupport.h"
#include "core/log/uTrace.h"
#include "tests/core/log_lines.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

using SettingsTest = ControlTest;

// A control that publishes one property of its own beside the base ones.
class TuKnob : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    // The table is built on the first call and shared by all knobs. It is chained to the base
    // table, so a search starting here also finds inherited names.
    const TPublishedProps& PublishedProps() const override {
        static const TPublishedProps props(&ControlBaseProps(),
                                           {FloatProp("Gain", &TuKnob::GetGain, &TuKnob::SetGain)});
        return props;
    }
    float GetGain() const { return Gain; }
    void SetGain(float G) { Gain = G; }
    float Gain = 0.5f;
};

// The names in list order. A separator appears as an empty string, which is why the expected lists
// below contain some.
std::vector<std::string> Names(const TuControlBase& c) {
    std::vector<std::string> v;
    for (int32_t i = 0; i < c.nbOfSettings; ++i)
        v.push_back(c.Settings[size_t(i)].SavedName);
    return v;
}

TEST_F(SettingsTest, ListOperations) {
    TuRecControl c(nullptr);
    // Lines keep the address of their variable and not a copy of its value, as the check on l3
    // further down shows.
    int32_t v[6] = {};
    for (int i = 0; i < 6; ++i)
        c.AddLineInteger(0, &v[i], "l" + std::to_string(i), 0, 10, 0, "", 0);
    c.AddLineSeparator(0);
    c.AddLineSeparator(0); // one separator only
    EXPECT_EQ(c.nbOfSettings, 7);

    // Moves the line to the very top and not by one place: l5 goes from index 5 to 0.
    // MoveSettingDown likewise sends it to the end, past the separator.
    c.MoveSettingUp("l5");
    EXPECT_EQ(Names(c), (std::vector<std::string>{"l5", "l0", "l1", "l2", "l3", "l4", ""}));
    c.MoveSettingDown("l5");
    EXPECT_EQ(Names(c), (std::vector<std::string>{"l0", "l1", "l2", "l3", "l4", "", "l5"}));
    // A second line with a name already in use is accepted. That makes 8 lines, and deleting by
    // name takes both l1 lines away and leaves 6.
    c.AddLineInteger(0, &v[0], "l1", 0, 10, 0, "", 0);
    c.DeleteSettingLine("l1"); // every line of that name
    EXPECT_EQ(Names(c), (std::vector<std::string>{"l0", "l2", "l3", "l4", "", "l5"}));
    EXPECT_EQ(c.GetSettingIndex(""), -1); // even with a separator of empty name
    EXPECT_EQ(c.GetSetting("l3")->PValInteger, &v[3]);
    // Deleting by an index outside the list is ignored, so the count stays at 6.
    c.DeleteSettingLine(99);
    EXPECT_EQ(c.nbOfSettings, 6);

    // Empty here means that no line is visible. With its six lines all invisible the list reports
    // empty although nbOfSettings has not changed.
    EXPECT_FALSE(c.SettingsIsEmpty());
    for (int32_t i = 0; i < c.nbOfSettings; ++i)
        c.Settings[size_t(i)].Invisible = LongBoolTrue;
    EXPECT_TRUE(c.SettingsIsEmpty());
}

TEST_F(SettingsTest, TabsAreStoredAndFoundInLowerCase) {
    TuRecControl c(nullptr);
    // Returns the tab's index. Adding the same name in another case returns the old index instead
    // of making a second tab.
    EXPECT_EQ(c.AddSettingsTab("Tab_Design"), 0);
    EXPECT_EQ(c.AddSettingsTab("tab_design"), 0);
    EXPECT_EQ(c.AddSettingsTab("tab_size"), 1);
    EXPECT_EQ(c.GetSettingsTabName(0), "tab_design");
    EXPECT_EQ(c.GetSettingsTabNum("TAB_SIZE"), 1);
    // An index out of range gives an empty name, and an unknown tab counts as not visible; neither
    // is an error.
    EXPECT_EQ(c.GetSettingsTabName(5), "");
    c.SetSettingsTabVisibility("tab_design", false);
    EXPECT_EQ(c.GetFirstVisibleTabName(), "tab_size");
    EXPECT_FALSE(c.SettingsTabVisible("missing"));
}

TEST_F(SettingsTest, ConstructorsRecordTheirKindAndDefaults) {
    TuRecControl c(nullptr);
    int32_t n = 3;
    float f = 0.25f;
    TLongBool b = LongBoolTrue;
    c.AddLineInteger(0, &n, "n", 0, 10, 0, "pix", 5); // the variable's 3, not the 5 passed in
    EXPECT_FLOAT_EQ(c.LastSetting().DefaultValue, 3);
    EXPECT_EQ(c.LastSetting().FlowType, INTEGER);
    c.AddLineFloat(0, &f, "f", 0, "", 0, 1, 0.75f, "%.2f"); // float lines keep it
    EXPECT_FLOAT_EQ(c.LastSetting().DefaultValue, 0.75f);
    c.AddLineLongBool(0, &b, "b");
    // As with the integer line, the default is what the variable holds when the line is added, so
    // the variable must have its value by then.
    EXPECT_EQ(c.LastSetting().DefaultLongBool, LongBoolTrue);
    EXPECT_FLOAT_EQ(c.LastSetting().Max, 1);
    c.AddLineCaption(0, "title", 0);
    EXPECT_EQ(c.LastSetting().FontColor, Palette(clFontColored));
    // The property is found without regard to case, so opacity reaches Opacity. The 9 passed as
    // default is dropped for the current value 1, and with no target given the line aims at the
    // control itself.
    c.AddPropertySingle(0, nullptr, "opacity", "op", 0, 0, 1, 9, "", "");
    EXPECT_FLOAT_EQ(c.LastSetting().DefaultValue, 1); // the property's value now
    EXPECT_EQ(c.LastSetting().PropTarget, &c);
    ASSERT_NE(c.LastSetting().PropInfo, nullptr);
    EXPECT_EQ(c.LastSetting().PropInfo->Name, "Opacity");
    // An unknown property still adds a line, but with a null PropInfo, so code using a property
    // line must check for that.
    c.AddPropertyString(0, "NoSuchProperty", "x");
    EXPECT_EQ(c.LastSetting().PropInfo, nullptr);
    c.SetLastSettingCallback(&c, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&c)), 12);
    EXPECT_EQ(c.LastSetting().CallBackTarget, &c);
}

// Writing an event into a line and reading it back, per line kind.
TEST_F(SettingsTest, ValuesTravelThroughEvents) {
    TuRecControl c(nullptr);
    int32_t n = 0, item = 0;
    float f = 0;
    TLongBool b = 0;
    TAlphaColor col = 0;
    std::string text;
    c.AddLineInteger(0, &n, "n", 0, 100, 0, "", 0);
    c.AddLineListBox(0, &item, "item", "a,b,c");
    c.AddLineFloat(0, &f, "f", 0, "", 0, 1, 0, "");
    c.AddLineLongBool(0, &b, "b");
    c.AddLineColor(0, &col, "col");
    c.AddLineString(0, &text, "text");

    TEVT e(nullptr, 1);
    const struct {
        const char* name;
        float in;
        float out;
    } numbers[] = {{"n", 2.5f, 2}, {"n", 3.5f, 4}, {"item", 1.5f, 2}, {"f", 0.3f, 0.3f},
                   {"b", 1.0f, 1}, {"b", 0.5f, 0}, {"b", 0, 0}};
    for (const auto& tc : numbers) {
        // One event is reused throughout, so its length is set anew before each write.
        e.setLen(1);
        e.Pvalue[0] = tc.in;
        c.SetSettingValueByName(tc.name, &e);
        // Reads back into the same event, so the value compared below is the one the line gave and
        // not the one written in.
        c.GetSettingValueByName(tc.name, &e);
        ASSERT_EQ(e.Flen, 1);
        EXPECT_FLOAT_EQ(e.Pvalue[0], tc.out) << tc.name << " " << tc.in;
    }
    e.SetColorValue(0x80FF0000);
    c.SetSettingValueByName("col", &e);
    EXPECT_EQ(col, 0x80FF0000u);
    e.SetText("héllo");
    c.SetSettingValueByName("text", &e);
    EXPECT_EQ(text, "héllo");

    // An unknown name empties the event. A length of 0 is how a caller tells "no such line" from a
    // value of 0.
    c.GetSettingValueByName("missing", &e);
    EXPECT_EQ(e.Flen, 0);

    // The event belongs to the line: asking again gives the same pointer, so two callers share it.
    // An index outside the list gives null.
    TEVT* cached = c.SettingValueToEVT(c.GetSettingIndex("text"));
    EXPECT_EQ(cached->GetText(), "héllo");
    EXPECT_TRUE(cached->FlowType.isType(TEXT));
    EXPECT_EQ(c.SettingValueToEVT(c.GetSettingIndex("text")), cached);
    EXPECT_EQ(c.SettingValueToEVT(99), nullptr);
}

// A value posted to a control's settings line through a queue is written on
// the draining thread by the setter the post names; an event of a component
// other than the sender is not taken.
TEST_F(SettingsTest, APostedSettingsValueReachesTheControlsSetter) {
    TuRecControl c(nullptr);
    TuRecControl sender(nullptr);
    int32_t n = 0;
    c.AddLineInteger(0, &n, "n", 0, 100, 0, "", 0);
    const int32_t line = c.GetSettingIndex("n");
    // A missing line would give -1, so the test stops here and does not post to an index that does
    // not exist.
    ASSERT_GE(line, 0);
    // Made with the same sender that the post names; the last part of the test shows that the
    // value is dropped when the two differ.
    TEVT e(&sender, 1);
    e.Pvalue[0] = 7;
    TuMessagesHandler* h = MessagesHandler(qtMain);
    h->uPostSettingValue(&sender, &c, line, &e, true);
    EXPECT_EQ(n, 0); // not before the queue runs
    Drain(qtMain);
    EXPECT_EQ(n, 7);
    e.Pvalue[0] = 9;
    // Posted with false as last argument where the first post had true. After the drain both have
    // written the variable.
    h->uPostSettingValue(&sender, &c, line, &e, false);
    Drain(qtMain);
    EXPECT_EQ(n, 9);
    // This event carries c as its component while the post names sender, so n must stay 9 and not
    // become 3.
    TEVT foreign(&c, 1);
    foreign.Pvalue[0] = 3;
    h->uPostSettingValue(&sender, &c, line, &foreign, true);
    Drain(qtMain);
    EXPECT_EQ(n, 9);
}

TEST_F(SettingsTest, PropertyLinesReachTheirTargetByName) {
    TuKnob knob(nullptr);
    TuRecControl panel(nullptr);
    // The last argument aims the line at the knob: the panel holds the line, the knob holds the
    // value. Without it the property would be looked for on the panel.
    panel.AddPropertySingle(0, nullptr, "Gain", "gain", 0, 0, 1, 0, "", "", &knob);
    panel.AddPropertyString(0, "Caption", "caption", &knob);
    panel.AddPropertyLongBool(0, nullptr, "Locked", "locked", &knob);
    panel.AddPropertyColor(0, nullptr, "BackColor", "back", &knob);

    TEVT e(nullptr, 1);
    e.Pvalue[0] = 0.8f;
    panel.SetSettingValueByName("gain", &e);
    EXPECT_FLOAT_EQ(knob.Gain, 0.8f);
    e.SetText("knob one");
    panel.SetSettingValueByName("caption", &e);
    EXPECT_EQ(knob.GetCaption(), "knob one");
    // The text just written has changed the event, so it is set back to a single number before the
    // next line uses it.
    e.setLen(1);
    e.Pvalue[0] = 0;
    panel.SetSettingValueByName("locked", &e);
    EXPECT_FALSE(knob.GetLocked()); // through the setter, which unlocks
    e.SetColorValue(0xFF00FF00);
    panel.SetSettingValueByName("back", &e);
    EXPECT_EQ(knob.GetBackColor(), 0xFF00FF00u);

    // Inherited names are found without regard to case; unknown ones are not.
    EXPECT_NE(knob.PublishedProps().Find("zoomscale"), nullptr);
    // The search goes from a class to its base and not the other way, so the base table knows
    // nothing of the knob's Gain.
    EXPECT_EQ(TuControlBase::ControlBaseProps().Find("Gain"), nullptr);
}

TEST_F(SettingsTest, MergingAndAssigning) {
    TuRecControl src(nullptr), dst(nullptr);
    int32_t a = 0, b = 0;
    const int32_t t1 = src.AddSettingsTab("tab_one"), t2 = src.AddSettingsTab("tab_two");
    src.AddLineInteger(t1, &a, "a", 0, 1, 0, "", 0);
    src.AddLineSeparator(t1);
    src.AddLineInteger(t2, &b, "b", 0, 1, 0, "", 0);
    src.SettingValueToEVT(0); // a cached event is never shared with a copy

    dst.MergeSettings(&src, true, false, false);
    ASSERT_EQ(dst.nbOfSettings, 3);
    // Tab numbers belong to one control. The merged line must carry the number that tab_two has in
    // dst, whatever it was in src.
    EXPECT_EQ(dst.Settings[2].TabNum, dst.GetSettingsTabNum("tab_two"));
    EXPECT_EQ(dst.Settings[0].PEVTtmp, nullptr);
    // The lines a and b are already there by name and are skipped. A separator has an empty name,
    // which matches no existing line, so one more is added: 3 + 1 = 4.
    dst.MergeSettings(&src, true, false, false); // only separators come again
    EXPECT_EQ(Names(dst), (std::vector<std::string>{"a", "", "b", ""}));

    src.SetSettingsTabVisibility("tab_two", false);
    TuRecControl partial(nullptr);
    // With these flags the line on the hidden tab is left out. AssignSettings further down takes
    // it along all the same.
    partial.MergeSettings(&src, false, false, true);
    EXPECT_EQ(Names(partial), (std::vector<std::string>{"a", ""}));

    TuRecControl copy(nullptr);
    copy.AssignSettings(&src);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(copy.SettingsTabVisible("tab_two"));  // assigned tabs are visible
    EXPECT_EQ(copy.GetSetting("b")->PValInteger, &b); // editing the copy edits the source
}

TEST_F(SettingsTest, LinesFixedByTheAdditionalSetupAreReadOnly) {
    std::string dir = (std::filesystem::temp_directory_path() / "tarvo-setup-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so from here on dir holds the
    // name of the folder that was made.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string file = dir + "/additional-setup.ini";
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before a control reads it.
    std::ofstream(file) << "[SETUP]\nbuffer size=512\n";
    // The policy is shared by the whole program, so the old name is kept here and put back at the
    // end.
    const std::string saved = SetupPolicy.additionalSetupFileName;
    SetupPolicy.additionalSetupFileName = file;

    TuRecControl c(nullptr);
    int32_t size = 0, rate = 0;
    c.AddLineInteger(0, &size, "buffer size", 0, 4096, 0, "", 0);
    // Acts on the line added last and looks it up by its name, so it must directly follow its
    // AddLine call. The file has "buffer size" but no "sample rate".
    c.SetLastSettingReadOnlyIfLineExistsInAdditionalOrOverride();
    c.AddLineInteger(0, &rate, "sample rate", 0, 192000, 0, "", 0);
    c.SetLastSettingReadOnlyIfLineExistsInAdditionalOrOverride();
    EXPECT_TRUE(c.GetSetting("buffer size")->ReadOnly);
    EXPECT_FALSE(c.GetSetting("sample rate")->ReadOnly);

    SetupPolicy.additionalSetupFileName = saved;
    std::filesystem::remove_all(dir);
}

} // namespace

// The settings dump writes each saved line to the log, below the control's
// caption, and leaves no file behind. A secret (a password, a pairing ID)
// shows only whether it is set.
TEST_F(SettingsTest, DumpingSettingsLogsEachLineAndLeavesNoFile) {
    const std::string dir = (std::filesystem::temp_directory_path() / "settings_dump").string();
    // The folder name is fixed, so what an interrupted earlier run left there is removed first;
    // otherwise the check for an empty folder could fail.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/log");
    const std::string savedTemp = TarvoSettings.TempPath;
    // Points the temporary path into the test folder. A file left by the dump would land there and
    // be seen once the log folder is gone.
    TarvoSettings.TempPath = dir + "/";
    ASSERT_TRUE(StartNewLogFile(dir + "/log"));
    // Taken while the log is open, to read the file after it is closed.
    const std::string log = CurrentLogFileName();
    TuRecControl c(nullptr);
    c.SetCaption("dumped");
    int32_t v = 3;
    std::string word = "two words";
    c.AddLineInteger(0, &v, "level", 0, 10, 0, "", 0);
    c.AddLineString(0, &word, "label");
    std::string id = "LU18U90PE7GKUHKSIKEHR7OKOC", password = "open sesame", none;
    c.AddLineString(0, &id, "remote ID");
    // Marks the line added last. The password lines below are hidden in the dump without such a
    // call.
    c.SetLastSettingSecret();
    c.AddLinePassword(0, &password, "kiosk password");
    c.AddLinePassword(0, &none, "master patch password");
    c.DumpSettings();
    // The log is closed before it is read, so that the last lines are in the file.
    CloseLogFile();
    TarvoSettings.TempPath = savedTemp;
    const std::vector<std::string> lines = test::LogLines(log);
    std::filesystem::remove_all(dir + "/log");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // Log lines before the heading are ignored, but from there to the end the log must match
    // exactly, so an extra trace during the dump would fail the test.
    const auto head = std::find(lines.begin(), lines.end(), "dumped settings");
    ASSERT_NE(head, lines.end());
    const std::vector<std::string> dumped(head + 1, lines.end());
    // The password that was left empty has no entry at all: an unset secret is shown by its
    // absence.
    EXPECT_EQ(dumped, (std::vector<std::string>{"  level=3", "  label=two words", "  remote ID=(set, not shown)",
                                                "  kiosk password=(set, not shown)"}));
    std::filesystem::remove_all(dir);
}
