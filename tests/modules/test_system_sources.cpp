// Application and system sources: the fixed texts, temporary files made
// unique by the system, setup values by name with the secrets refused, and
// the battery level asked for in the main thread only, and the quantize led.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/ini/uSetupFiles.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/synchro/uQuantize.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// Checks modules that bring application and system state into a patch: fixed texts, temporary file
// names, setup values, the battery level and the quantize led. Each is made by its number, its
// faders are reached by index through T, and its result is read after creation, a CallBack or a
// Process, depending on what drives it. Several lean on process-wide state, so the setup test
// frees its override, the battery test restores the slow counter and the quantize test clears the
// queue at both ends.
class SystemSources : public ModulesTest {};

TEST_F(SystemSources, FixedTexts) {
    // Set before the modules are made, because their texts are read straight after creation.
    TarvoSettings.LanguagePrefix = "fr";
    TarvoSettings.ApplicationPlatform = "Linux";
    struct Case {
        int32_t Num;
        std::string Want;
    };
    for (const Case& c : {Case{489, "/"}, Case{551, TarvoSettings.ApplicationPath}, Case{410, "fr"},
                          Case{411, TarvoSettings.SystemLanguageID}, Case{619, "Linux"}}) {
        TuModule* m = MakeNum(c.Num);
        EXPECT_EQ(T(m, 0)->EVT->GetText(), c.Want) << c.Num;
        EXPECT_TRUE(T(m, 0)->DontNeedSave);
        EXPECT_EQ(T(m, 0)->GetFlowType(), TEXT);
    }
    EXPECT_EQ(T(MakeNum(410), 0)->TxtToDisp, "fr");
}

TEST_F(SystemSources, TempFileNamesAreNewFilesOfTheirOwn) {
    TuModule* m = MakeNum(867);
    std::vector<std::string> names = {T(m, 0)->EVT->GetText()};
    T(m, 1)->SetValue(1, false);
    m->CallBack(m, MsgControl, 1, 0); // the press, as the main queue delivers it
    names.push_back(T(m, 0)->EVT->GetText());
    EXPECT_NE(names[0], names[1]);
    for (const std::string& n : names) {
        // Guards the substr below, whose start would wrap around for a name under four characters,
        // and asks for something before ".tmp".
        ASSERT_GT(n.size(), 4u);
        EXPECT_EQ(n.substr(n.size() - 4), ".tmp");
        struct stat st {};
        ASSERT_EQ(stat(n.c_str(), &st), 0) << n; // reserved by the system, not merely named
        // The mask drops the file type bits. 0600 lets only the owner read and write.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::remove(n.c_str());
    }
}

TEST_F(SystemSources, SetupValuesByNameNeverTheSecrets) {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char dir[] = "/tmp/tarvo-setup-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/setup.ini";
    // The unnamed stream closes at the end of this statement, so the text is on file before it is
    // loaded.
    std::ofstream(file) << "[SETUP]\nvolume=0.5\nname=stage left\nkiosk password=abc\nremote ID=xyz\n";
    ASSERT_TRUE(LoadSetupOverride(file));
    struct Case {
        int32_t Num;
        std::string Key;
        float Number;
        std::string Text;
    };
    // 752 outputs a number and 758 a text. "name" exists but "stage left" is no number, so 752
    // gives 0. The secret keys are in the file, yet they read as empty, just like a missing one.
    for (const Case& c :
         {Case{752, "volume", 0.5f, ""}, Case{752, "missing", 0, ""}, Case{752, "name", 0, ""},
          Case{758, "name", 0, "stage left"}, Case{758, "missing", 0, ""}, Case{758, "kiosk password", 0, ""},
          Case{758, "remote ID", 0, ""}, Case{758, "Kiosk_Password", 0, ""}}) {
        SCOPED_TRACE(c.Key);
        TuModule* m = MakeNum(c.Num);
        T(m, 1)->EVT->Pvalue[0] = 7; // what a missing key must overwrite
        T(m, 1)->EVT->SetText("old");
        T(m, 0)->EVT->SetText(c.Key);
        m->CallBack(m, MsgControl, 0, 0);
        if (c.Num == 752)
            EXPECT_EQ(Out(m, 1).V.at(0), c.Number);
        else
            EXPECT_EQ(T(m, 1)->EVT->GetText(), c.Text);
    }
    // The file is removed before its folder, since rmdir takes only an empty one.
    FreeSetupOverride();
    std::remove(file.c_str());
    rmdir(dir);
    EXPECT_TRUE(IsSecretSetupKey("FTP Password"));
    EXPECT_TRUE(IsSecretSetupKey("remoteid"));
    // Containing the word "key" does not make a name secret.
    EXPECT_FALSE(IsSecretSetupKey("disable all key learn"));
}

TEST_F(SystemSources, BatteryIsAskedForThroughTheMainQueue) {
    TuModule* m = MakeNum(254);
    const float level = Out(m, 0).V.at(0);
    EXPECT_TRUE(level >= -1 && level <= 100) << level;
    const int32_t savedMax = TarvoSettings.SlowCptMax, saved = TarvoSettings.SlowCpt;
    // With these counters a single Process is enough to post the request.
    TarvoSettings.SlowCptMax = 1;
    TarvoSettings.SlowCpt = 0;
    // A marker: it must survive Process and give way to the level only once the main queue has
    // run.
    T(m, 0)->EVT->Pvalue[0] = 55;
    m->Process(); // posts; reads nothing itself
    EXPECT_EQ(Out(m, 0).V.at(0), 55);
    EXPECT_NE(MessagesHandler(qtMain), nullptr);
    ProcessMessagesQueue(qtMain);
    EXPECT_EQ(Out(m, 0).V.at(0), level);
    TarvoSettings.SlowCptMax = savedMax;
    TarvoSettings.SlowCpt = saved;
}

// Lit in exactly the blocks during which a quantized change waits.
TEST_F(SystemSources, QuantizePanelShowsAWaitingChange) {
    TuModule* m = MakeNum(356);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Quantize Panel");
    EXPECT_EQ(T(m, 0)->GetCaption(), "quantizing");
    EXPECT_TRUE(m->TabFader(0).TerminalOut);
    // A change left waiting in the shared queue would light the led from the start.
    ClearQuantizeQueue();
    m->Process();
    EXPECT_EQ(Out(m, 0).V.at(0), 0);
    // The queue is given the address of this local fader, so it is cleared before the fader goes
    // out of scope.
    TuFader f(nullptr, 0, 0, 100, 14, "f");
    AddQuantizedChange(&f, nullptr, 2, false, false, 1);
    m->Process();
    EXPECT_EQ(Out(m, 0).V.at(0), 1);
    // The led follows at the next Process, not at the moment the queue empties.
    ProcessQuantizeQueue(1, lhpDirect, nullptr);
    m->Process();
    EXPECT_EQ(Out(m, 0).V.at(0), 0);
    ClearQuantizeQueue();
}

} // namespace
} // namespace tarvo::testing
