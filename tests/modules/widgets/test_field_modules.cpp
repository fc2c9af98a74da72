// The text, file name, directory, timecode and colour field modules: what each
// makes, the setting inlets, the timecode field at each frame rate of the
// synchro, resets and presets.
#include <typeinfo>

#include "controls/standard/uFader.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"
#include "engine/synchro/uSynchroTime.h"
#include "modules/widgets/pgFaderColor.h"
#include "modules/widgets/pgTextField.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"

namespace tarvo::testing {
namespace {

class FieldModules : public WidgetModulesTest {
  protected:
    TpgControl_Fader_String* Field(int32_t Num) { return Widget<TpgControl_Fader_String>(Num); }
    static std::string Text(TuDisplayControl* M) { return M->ControlInform->EVT->GetText(); }
};

TEST_F(FieldModules, EachKindMakesItsFieldOnTheControlPanel) {
    struct TCase {
        int32_t Num;
        const char* Caption;
        const char* Kind;
        const char* SavedName;
        uint32_t Flow;
        const std::type_info& Class;
        bool CanReset;
    };
    const TCase cases[] = {
        {164, "Fader String", "string", "text", TEXT, typeid(TuFaderText), false},
        {550, "Fader FileName", "filename", "filename", FILENAME, typeid(TuFaderText), true},
        {564, "Fader Directory", "directory", "directory", DIRECTORY, typeid(TuFaderText), false},
        {595, "Fader Timecode", "timecode", "smpte", TIMECODE, typeid(TuFaderTimecode), false},
    };
    int32_t n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        TpgControl_Fader_String* m = Field(c.Num);
        ++n;
        TuFader* f = m->ControlInform;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(m->GetCaption(), c.Caption);
        EXPECT_EQ(m->Num, c.Num);
        EXPECT_EQ(typeid(*f), c.Class);
        EXPECT_EQ(f->GetCaption(), std::string(c.Kind) + " " + std::to_string(n));
        EXPECT_EQ(f->SavedName, c.SavedName);
        EXPECT_EQ(uint32_t(f->GetFlowType()), c.Flow);
        EXPECT_EQ(f->Parent(), Panel);
        EXPECT_FLOAT_EQ(f->GetHeight(), 34);
        EXPECT_FALSE(f->ShowBrackets);
        EXPECT_TRUE(m->HasResetOption);
        EXPECT_EQ(m->CanReset != 0, c.CanReset);
        EXPECT_FALSE(m->SavedInPreset);
        EXPECT_TRUE(m->HasSaveInPresetOptions);
        // The field is the main inlet and outlet; only the file name module has "filter" next.
        EXPECT_EQ(m->TabFader(1).Control, f);
        EXPECT_TRUE(m->TabFader(1).TerminalIn && m->TabFader(1).TerminalOut);
        const std::string next = m->TabFader(2).Control->GetCaption();
        EXPECT_EQ(next, c.Num == 550 ? "filter" : "caption");
        for (const char* inlet : {"caption", "symbol", "reset", "reset value"})
            EXPECT_GE(m->findFaderIndexByCaption(inlet), 0) << inlet;
    }
}

TEST_F(FieldModules, InletsSetTheTextTheSymbolTheFilterAndTheResetText) {
    auto* file = static_cast<TpgControl_Fader_FileName*>(Field(550));
    EXPECT_EQ(file->ControlInform->FileMask, AllFilesFilter);
    WireText(file, "filename 1", "/tmp/song.wav");
    EXPECT_EQ(Text(file), "/tmp/song.wav");
    WireText(file, "symbol", "file");
    EXPECT_EQ(file->ControlInform->GetSymbol(), "file");
    // The dialog of the field takes the filter given on the inlet.
    WireText(file, "filter", "Sound files | *.wav; *.aif");
    Drain(qtMain);
    EXPECT_EQ(file->ControlInform->FileMask, "Sound files | *.wav; *.aif");

    WireText(file, "reset value", "/tmp/default.wav");
    Press(file, "reset");
    Drain(qtMain);
    EXPECT_EQ(Text(file), "/tmp/default.wav");

    // A text field's reset restores its text, never a number.
    TpgControl_Fader_String* text = Field(164);
    WireText(text, "string 2", "hello");
    WireText(text, "reset value", "start");
    text->doReset();
    EXPECT_EQ(Text(text), "start");
    EXPECT_EQ(text->ControlInform->GetFlowType(), TEXT);
}

// The timecode field reads and shows its time at the master synchro's frame rate.
TEST_F(FieldModules, TimecodeFieldsFollowEachFrameRateOfTheSynchro) {
    SetSignedTimeFormatter(MasterSignedTimeString);
    SetTimecodeTextReader(static_cast<double (*)(const std::string&)>(&TimecodeTextToMs));
    for (float fps : {24.0f, 25.0f, 29.97f, 30.0f}) {
        SCOPED_TRACE(fps);
        SetMasterFrameRate(fps);
        TpgControl_Fader_String* m = Field(595);
        TuFader* f = m->ControlInform;
        // Typed in: read at the frame rate.
        f->SetTextValue("01:02:03:12");
        EXPECT_NEAR(f->EVT->GetValue(), (3723 + 12 / fps) * 1000, 1);
        // A time from a wire shows at the frame rate.
        Wire(m, f->GetCaption(), {(3723 + 12 / fps) * 1000});
        EXPECT_EQ(f->EVT->ToText(1, ""), "01:02:03:12");
        // The reset value is a time as well.
        In(m, "reset value")->SetTextValue("00:00:10:00");
        EXPECT_EQ(In(m, "reset value")->GetFlowType(), TIMECODE);
        m->doReset();
        EXPECT_NEAR(f->EVT->GetValue(), 10000, 1);
    }
    SetMasterFrameRate(24);
    SetSignedTimeFormatter(nullptr);
    SetTimecodeTextReader(nullptr);
}

TEST_F(FieldModules, PresetsKeepTheTextAndRecallItAtOnce) {
    TpgControl_Fader_String* text = Field(164);
    TpgControl_Fader_String* tc = Field(595);
    WireText(text, text->ControlInform->GetCaption(), "scene one");
    Wire(tc, tc->ControlInform->GetCaption(), {60000});
    TuMemIniFile ini("");
    text->SavePreset(ini, "P", 0);
    tc->SavePreset(ini, "P", 0);
    EXPECT_EQ(ini.ReadString("P" + text->ControlInform->PresetUIDStr, "V", ""), "scene one");

    WireText(text, text->ControlInform->GetCaption(), "scene two");
    tc->ControlInform->SetValue(0, true);
    text->LoadPreset(ini, "P", 5000, 0, 0); // no fade for a text
    tc->LoadPreset(ini, "P", 5000, 0, 0);
    EXPECT_EQ(Text(text), "scene one");
    EXPECT_NEAR(tc->ControlInform->EVT->GetValue(), 60000, 1);

    // A preset without the field's key leaves the text as it is.
    TuMemIniFile empty("");
    text->LoadPreset(empty, "P", 0, 0, 0);
    EXPECT_EQ(Text(text), "scene one");
}

TEST_F(FieldModules, ColourFieldStartsWhiteResetsAndKeepsItsColourInPresets) {
    auto* m = Widget<TpgControl_Fader_Color>(289);
    TuFader* f = m->ControlInform;
    EXPECT_EQ(m->GetCaption(), "Fader Color");
    EXPECT_EQ(f->GetCaption(), "color 1");
    EXPECT_EQ(f->GetFlowType(), COLOR);
    EXPECT_EQ(f->EVT->GetColorValue(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(f->GetHeight(), 20);
    EXPECT_TRUE(m->FadePresets);

    TEVT red(nullptr, 1);
    red.SetColorValue(0xFFFF0000);
    In(m, "reset value")->SetEVTValue(&red);
    f->SetColorValue(0xFF00FF00, -1);
    Press(m, "reset");
    Drain(qtMain);
    EXPECT_EQ(f->EVT->GetColorValue(), 0xFFFF0000u);

    TuMemIniFile ini("");
    m->SavePreset(ini, "P", 0);
    const std::string section = "P" + f->PresetUIDStr;
    EXPECT_TRUE(ini.ValueExists(section, "V"));
    EXPECT_EQ(ini.ReadColor(section, "C", 0), 0xFFFF0000u);
    // Only "C" is read back.
    ini.WriteFloat(section, "V", 0);
    f->SetColorValue(0xFF0000FF, -1);
    m->FadePresets = 0; // without preset fading the colour jumps
    m->LoadPreset(ini, "P", 1000, 0, 0);
    EXPECT_EQ(f->EVT->GetColorValue(), 0xFFFF0000u);
}

} // namespace
} // namespace tarvo::testing
