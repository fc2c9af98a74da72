// The list manager: a comma text replacing the list, stepping with wrap
// around, random steps on an empty list, the selection by number, the file
// type's extensions, and the list, selection and preset kept across save and
// load.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "modules/filelists/uFileCollection.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class ListManager : public ModulesTest {
  protected:
    static void Press(TuModule* M, const std::string& Capt) {
        ByCaption(M, Capt)->SetValue(1, false);
        ByCaption(M, Capt)->SetValue(0, false);
        Settle();
    }
    static void Settle() {
        Drain(qtMain, 3);
        Drain(qtAsync);
    }
    static std::string Text(TuModule* M, const std::string& Capt) {
        return ByCaption(M, Capt)->EVT->GetText();
    }
    static float Value(TuModule* M, const std::string& Capt) { return ByCaption(M, Capt)->EVT->GetValue(); }
    static TuFileCollection* Panel(TuModule* M) {
        for (int32_t i = 0; i < M->ComponentCount(); ++i)
            if (auto* c = dynamic_cast<TuFileCollection*>(M->Components(i))) return c;
        return nullptr;
    }
    static TuListBox* Files(TuModule* M) {
        TuFileCollection* c = Panel(M);
        return c ? c->ListDisplay : nullptr;
    }
};

TEST_F(ListManager, StepsThroughAListWithWrapAround) {
    TuModule* m = MakeNum(357);
    // Empty: nothing selected, and "next rand" does nothing.
    Press(m, "next rand");
    EXPECT_EQ(Value(m, "selected num"), -1.0f);
    EXPECT_EQ(Value(m, "count"), 0.0f);
    EXPECT_EQ(Text(m, "selected text"), "");

    ByCaption(m, "comma text")->SetTextValue("/a/one.wav,\"/b/t,wo.wav\",C:\\x\\three.wav");
    Settle();
    EXPECT_EQ(Value(m, "count"), 3.0f);
    struct TStep {
        const char* Button;
        float Num;
        const char* Full;
        const char* Short;
    } steps[] = {
        {"next", 0, "/a/one.wav", "one.wav"},
        {"next", 1, "/b/t,wo.wav", "t,wo.wav"},
        {"next", 2, "C:\\x\\three.wav", "three.wav"},
        {"next", 0, "/a/one.wav", "one.wav"},             // after the last, the first
        {"previous", 2, "C:\\x\\three.wav", "three.wav"}, // before the first, the last
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(std::string(s.Button) + " to " + std::to_string(s.Num));
        Press(m, s.Button);
        EXPECT_EQ(Value(m, "selected num"), s.Num);
        EXPECT_EQ(Text(m, "selected text"), s.Full);
        EXPECT_EQ(Text(m, "short selected text"), s.Short);
    }
    // By number, limited to the list.
    ByCaption(m, "selected num")->SetValue(1, false);
    Settle();
    EXPECT_EQ(Text(m, "short selected text"), "t,wo.wav");
    ByCaption(m, "selected num")->SetValue(40, false);
    Settle();
    EXPECT_EQ(Text(m, "short selected text"), "three.wav");
    for (int i = 0; i < 20; ++i) {
        Press(m, "next rand");
        EXPECT_GE(Value(m, "selected num"), 0.0f);
        EXPECT_LE(Value(m, "selected num"), 2.0f);
    }
}

TEST_F(ListManager, AllFilesKeepsThePreviousExtensionsForDroppedFiles) {
    TuModule* m = MakeNum(357);
    TuListBox* files = Files(m);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->extensions, "wav,aiff,aif,mp3,flac,bwf");
    ByCaption(m, "file type")->SetValue(1, false);
    Settle();
    EXPECT_EQ(files->extensions, "mid,midi");
    ByCaption(m, "file type")->SetValue(6, false); // all files
    Settle();
    EXPECT_EQ(files->extensions, "mid,midi");
    EXPECT_EQ(Panel(m)->filter, "All files (*.*)| *.*") << "the add-files dialog offers every file";
}

// The list is the file list panel: "show list" opens and closes it, a double
// click only opens it, files added there reach the outlets, and an export
// copies them.
TEST_F(ListManager, TheListIsAFileListPanelThatOpensAddsAndExports) {
    TuModule* m = MakeNum(357);
    TuFileCollection* panel = Panel(m);
    ASSERT_NE(panel, nullptr);
    auto shown = [&] { return panel->FVisible.IsOn(); };
    EXPECT_FALSE(shown());
    Press(m, "show list");
    EXPECT_TRUE(shown());
    m->doDblClick();
    EXPECT_TRUE(shown()) << "a double click leaves it shown";
    Press(m, "show list");
    EXPECT_FALSE(shown());
    m->doDblClick();
    EXPECT_TRUE(shown());

    const std::string dir = ::testing::TempDir() + "/list-manager-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    for (const char* f : {"one.wav", "two.mid"})
        std::ofstream(dir + "/" + f) << "x";
    panel->addItem(dir + "/one.wav");
    panel->addItem(dir + "/two.mid");
    panel->ApplyChangesList(); // as the panel's add command ends
    Settle();
    EXPECT_EQ(Value(m, "count"), 2.0f);
    EXPECT_EQ(Text(m, "comma text"), dir + "/one.wav," + dir + "/two.mid");
    m->ExportMedia(dir + "/out");
    EXPECT_TRUE(std::filesystem::exists(dir + "/out/Medias/Audio/one.wav"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/out/Medias/MIDI/two.mid"));
    std::filesystem::remove_all(dir);
}

TEST_F(ListManager, ListSelectionAndPresetSurviveSaveAndLoad) {
    TuModule* m = MakeNum(357);
    ByCaption(m, "comma text")->SetTextValue("/a.wav,/b b.wav,/c.wav");
    Settle();
    ByCaption(m, "selected num")->SetValue(2, false);
    Settle();
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    m->SavePreset(ini, "P", 0);

    TuModule* back = MakeNum(357);
    back->LoadData(ini, "M");
    Settle();
    EXPECT_EQ(Text(back, "comma text"), "/a.wav,/b b.wav,/c.wav");
    EXPECT_EQ(Value(back, "count"), 3.0f);
    EXPECT_EQ(Value(back, "selected num"), 2.0f);
    EXPECT_EQ(Text(back, "selected text"), "/c.wav");

    // A preset with "N" selects its number.
    ByCaption(back, "selected num")->SetValue(0, false);
    Settle();
    back->PresetUIDStr = m->PresetUIDStr;
    back->LoadPreset(ini, "P", 0, 0, 0);
    Settle();
    EXPECT_EQ(Text(back, "selected text"), "/c.wav");
}

} // namespace
} // namespace tarvo::testing
