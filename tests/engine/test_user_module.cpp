// The user module of a patch: the test libraries' parameters become controls,
// control changes, blocks and video frames reach the library, and the module
// saves its values and the library's chunk.
#include <atomic>
#include <filesystem>
#include <fstream>

#include "ModuleTestSupport.h"
#include "UserModuleTestSupport.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uVuMeter.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"
#include "engine/usermodules/uUserModule.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// Loads small test libraries as user modules and checks both directions of the traffic between
// host and library. Make creates the module, and a TumProbe on the same library reads what the
// library itself recorded, such as the callbacks it received and the chunk it was handed. Some
// control changes reach the library at once, while others are posted and arrive only when the main
// queue is drained. Tests that count callbacks therefore drain the queue after Make and compare
// with a count taken at that point.
class UserModule : public UserModuleInPatch {
  protected:
    // The whole current log is searched, not only what was written since the test began, so the
    // text looked for should be particular to the event.
    static bool Logged(const std::string& part) {
        std::ifstream log(CurrentLogFileName());
        for (std::string line; std::getline(log, line);)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    static std::vector<std::string> Captions(const TpgUser& m) {
        std::vector<std::string> v;
        // An empty slot in TabParams is shown as "<nil>", so it keeps its position in the
        // comparison and is not dereferenced.
        for (TuFader* c : m.TabParams)
            v.push_back(c ? c->GetCaption() : "<nil>");
        return v;
    }
};

TEST_F(UserModule, ThePlainLibrarysParametersBecomeControlsOfTheirKind) {
    TumProbe probe("tum_plain");
    TpgUser* m = Make("tum_plain");
    EXPECT_EQ(m->GetCaption(), "tum plain");
    EXPECT_EQ(m->Num, 95);
    // This library has no video terminals, so positions in TabParams and the library's own
    // parameter numbers are the same here.
    EXPECT_EQ(m->NumOfParamsCreatedByDefault, 0);
    ASSERT_EQ(Captions(*m), (std::vector<std::string>{"gain", "result", "mode"}));
    TuFader* gain = m->TabParams[0];
    EXPECT_FLOAT_EQ(gain->EVT->FMin, 0);
    EXPECT_FLOAT_EQ(gain->EVT->FMax, 10);
    EXPECT_FLOAT_EQ(gain->EVT->GetValue(), 1.5f) << "the default is the initial value";
    EXPECT_FALSE(gain->IsInteger) << "\"%.2f\" is not an integer format";
    EXPECT_TRUE(m->TabParams[1]->EVT->MinMaxNoLimit) << "a number field has no limit";
    auto* mode = dynamic_cast<TuListBox*>(m->TabParams[2]);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Count(), 3);
    EXPECT_EQ(mode->getItemIndex(), 2) << "1.5 rounds half to even";
    // Registered as terminals, each the library's value event.
    EXPECT_TRUE(m->TabFader(0).TerminalIn);
    EXPECT_TRUE(m->TabFader(1).TerminalOut);
    // One bit for each parameter that was given its event: 1 + 2 + 4 = 7 for parameters 0, 1 and
    // 2.
    EXPECT_EQ(probe(PROBE_EVENTS_SET), 7);
    // Both sides hold the same event object, not two with equal values, so what the library writes
    // there is what the control shows.
    EXPECT_EQ(m->Library().Params[1].EVT, m->TabParams[1]->EVT);
    EXPECT_TRUE(Logged("  Call FInitModule"));
}

TEST_F(UserModule, ControlChangesAndBlocksReachTheLibraryWithItsOwnParameterNumbers) {
    struct Case {
        const char* lib;
        int32_t position;  // in TabParams
        int64_t libWParam; // what the library hears
        bool direct;       // else through the main queue
    };
    // The library counts its parameters from 0 without the host's controls: tum_video has three of
    // those in front, so position 3 becomes 0. A parameter with a CallbackID of its own, 1000, is
    // reported as 1000 - 3 = 997.
    const Case cases[] = {
        {"tum_plain", 0, 0, true},         {"tum_plain", 2, 2, false},
        {"tum_video", 3, 0, true},         // after 2 inlets and 1 outlet
        {"tum_video", 5, 1000 - 3, false}, // its own CallbackID, less the host-made controls
        {"tum_panel", 0, 0, true},         // registered after the control-location inlet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lib) + " position " + std::to_string(c.position));
        TumProbe probe(c.lib);
        TpgUser* m = Make(c.lib);
        ASSERT_GT(m->TabParams.size(), size_t(c.position));
        // Reports still waiting in the queue would be delivered by the later Drain and counted as
        // the change under test.
        Drain(qtMain, 2); // the initial values' reports
        const int64_t before = probe(PROBE_CALLBACKS);
        // A direct parameter reaches the library inside this call, so its count can be checked
        // without draining.
        m->TabParams[size_t(c.position)]->SetValue(1, false); // not the initial value
        if (!c.direct) {
            EXPECT_EQ(probe(PROBE_CALLBACKS), before) << "posted, not yet delivered";
            Drain(qtMain, 2);
        }
        EXPECT_EQ(probe(PROBE_CALLBACKS), before + 1);
        EXPECT_EQ(probe(PROBE_WPARAM), c.libWParam);
    }
    TumProbe probe("tum_plain");
    TpgUser* m = Make("tum_plain");
    Drain(qtMain, 2);
    m->TabParams[0]->SetValue(3, false);
    // The probe gives the gain times 100, so 3 reads as 300. The event must hold the new value
    // before the library is called, or the old gain would show here.
    EXPECT_EQ(probe(PROBE_GAIN_AT_CALLBACK), 300) << "the library reads the new value in its CallBack";
    const int64_t calls = probe(PROBE_CALLBACKS);
    m->Process();
    // In Process the library writes twice the gain to its outlet, 2 × 3 = 6.
    EXPECT_FLOAT_EQ(m->TabParams[1]->EVT->GetValue(), 6) << "the library writes its outlet's event";
    // Ids of the host never reach the library.
    m->CallBack(m, 0xFAB679, HostCallBackIdBase + 1, 0);
    EXPECT_EQ(probe(PROBE_CALLBACKS), calls);
    m->doReset();
    EXPECT_EQ(probe(PROBE_RESETS), 1);
}

TEST_F(UserModule, AnAudioParameterIsAHorizontalLevelMeter) {
    TpgUser* m = Make("tum_panel");
    ASSERT_EQ(m->TabParams.size(), 4u);
    auto* level = dynamic_cast<TuVuMeter*>(m->TabParams[3]);
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->GetVertical());
    EXPECT_EQ(level->GetFlowType(), AUDIO);
    // The terminal is looked up by caption because the control-location inlet is registered before
    // the parameters, so a position in TabParams is not a terminal index in this module.
    EXPECT_TRUE(m->TabFader(m->findFaderIndexByCaption("level")).TerminalOut);
}

TEST_F(UserModule, AVideoLibrarysModuleHasTheHostsVideoTerminalsFirstAndRunsJobsOnFrames) {
    TuFramePoolNew pool;
    TuFramePoolNew* savedPool = MainFramePool();
    // The frame pool and the job pool must be in place before the module is made, and the inner
    // block ends the module's life before either goes. The pool that was there before is put back
    // last.
    SetMainFramePool(&pool);
    CreateVideoJobPool();
    {
        TumProbe probe("tum_video");
        TpgUser* m = Make("tum_video");
        EXPECT_EQ(Captions(*m), (std::vector<std::string>{"video in 1", "video in 2", "video out 1", "gain",
                                                          "result", "mode"}));
        EXPECT_EQ(m->NumOfParamsCreatedByDefault, 3);
        EXPECT_EQ(probe(PROBE_EVENTS_SET), 7) << "SetEventAddress with 0, 1, 2";
        const int32_t pt = m->findFaderIndexByCaption("process time");
        ASSERT_GE(pt, 0);
        EXPECT_FALSE(m->TabFader(pt).VisibleByDefault) << "a hidden outlet";
        ASSERT_NE(m->Jobs(), nullptr);
        // Only an idle worker gives a fixed starting point, from which one inlet report must lead
        // to one job.
        ASSERT_TRUE(WaitUntil([&] { return m->Jobs()->WorkerIdle(); }));

        TuComponent owner;
        TuFrame* f = pool.getNewFrame(&owner, 8, 6);
        f->Clear(0xFF102030u);
        // The callback carries no frame, so the inlet's event must hold it first.
        m->TabParams[0]->EVT->SetBitmapPointer(f);
        m->CallBack(m->TabParams[0], 0xFAB679, VideoInletId, 0); // what the inlet's direct report does
        // The library counts the job while the worker is still busy with it, so the test waits for
        // the count and for the worker to be idle again.
        ASSERT_TRUE(WaitUntil([&] { return probe(PROBE_VIDEO_JOBS) == 1 && m->Jobs()->WorkerIdle(); }));
        EXPECT_EQ(probe(PROBE_INPUT1_WIDTH), 8);
        EXPECT_EQ(probe(PROBE_CALLBACKS), 0) << "a video inlet is the host's, not a parameter";
        delete m; // stops the worker before the library goes
        // The fixture's list would otherwise still hold the pointer just deleted.
        Made.clear();
        EXPECT_EQ(probe(PROBE_DESTROYED), 1);
    }
    FreeVideoJobPool();
    SetMainFramePool(savedPool);
}

TEST_F(UserModule, ALibraryThatCannotBeUsedLeavesAnEmptyModule) {
    for (const char* lib : {"tum_old", "tum_noversion", "no_such_library"}) {
        SCOPED_TRACE(lib);
        TpgUser* m = Make(lib, false);
        // The module object itself exists even when its library is refused. It has no controls and
        // no library instance, and the calls below must do nothing rather than fail.
        EXPECT_TRUE(m->TabParams.empty());
        EXPECT_EQ(m->theModule(), nullptr);
        m->Process(); // nothing reaches a library
        m->doReset();
        m->CallBack(m, 0xFAB679, 0, 0);
    }
}

TEST_F(UserModule, SavingAndLoadingCarryTheChunkAndPresetsTheFlaggedValues) {
    TumProbe probe("tum_plain");
    TuMemIniFile ini("");
    {
        TpgUser* m = Make("tum_plain");
        m->SaveData(ini, "M1");
    }
    // The chunk is stored as hexadecimal text, two digits a byte, with its checksum beside it as a
    // decimal number.
    EXPECT_EQ(ini.ReadString("M1", "CHUNK", ""), "6162636465");
    EXPECT_EQ(ini.ReadString("M1", "CHUNKCRC", ""), "1134899064");
    ini.WriteBinaryStream("M1", "CHUNK", std::string_view("xyz"));
    // The checksum is computed anew for the replaced chunk. With the old one the load would be
    // refused, as in the third part of this test.
    ini.WriteString("M1", "CHUNKCRC", std::to_string(TuUserLibrary::GetChunkCRC("xyz")));
    TpgUser* loaded = Make("tum_plain");
    loaded->LoadData(ini, "M1");
    EXPECT_EQ(probe(PROBE_CHUNK_SIZE), 3);
    EXPECT_EQ(probe.Chunk(), "xyz");
    EXPECT_EQ(probe(PROBE_AFTER_LOADING), 1);

    ini.WriteString("M1", "CHUNKCRC", "12");
    TpgUser* bad = Make("tum_plain");
    bad->LoadData(ini, "M1");
    // The good load before gave 3 and 1, so zeros here show that the library was called neither
    // with the chunk nor after loading.
    EXPECT_EQ(probe(PROBE_CHUNK_SIZE), 0) << "a bad checksum hands nothing over";
    EXPECT_EQ(probe(PROBE_AFTER_LOADING), 0);
    EXPECT_TRUE(Logged("bad CRC in the saved state of tum_plain"));

    // Presets: "V" + position for the controls flagged for presets only.
    TpgUser* m = Make("tum_plain");
    m->TabParams[0]->SetValue(4, false);
    m->TabParams[1]->SetValue(9, false);
    m->SavePreset(ini, "P", 0);
    const std::string S = "P" + m->PresetUIDStr;
    EXPECT_FLOAT_EQ(float(ini.ReadFloat(S, "V0", -1)), 4);
    // The outlet's 9 is not flagged for presets, so it is left out. The others keep their own
    // positions in their keys, and V2 does not move up to V1.
    EXPECT_FALSE(ini.ValueExists(S, "V1"));
    EXPECT_TRUE(ini.ValueExists(S, "V2"));
    // Moved away from the saved 4, so that only LoadPreset can bring it back.
    m->TabParams[0]->SetValue(7, false);
    m->LoadPreset(ini, "P", 0, 0, 0);
    EXPECT_FLOAT_EQ(m->TabParams[0]->EVT->GetValue(), 4);
}

} // namespace
} // namespace tarvo
