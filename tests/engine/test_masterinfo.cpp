// The host table as libraries see it: one address, refilled in place, the
// services of core behind its entries, and stand-ins that say what is missing.
#include <atomic>
#include <string>
#include <thread>

#include "UserModuleTestSupport.h"
#include "core/model/uLockers.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/usermodules/uMasterInfo.h"
#include "engine/usermodules/uUserLibrary.h"
#include "engine/usermodules/uUserModuleServices.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// Pointer fields of the packed table may be misaligned: read them by value.
const void* Value(const void* p) {
    // EXPECT_EQ binds its arguments by const reference; copying into this parameter gives it an
    // aligned temporary to bind to instead of the packed field.
    return p;
}

// These tests change the global sample rate and block size and refill a table that outlives the
// test, so the fixture records the format and puts both back.
class MasterInfoTest : public UserModuleTest {
  protected:
    // The format goes back first, so that the table is refilled under the restored rate and block
    // size and not under a test's 64. The base teardown comes last, once the globals are as it
    // found them.
    void TearDown() override {
        SetEngineFormat(savedRate, savedBloc);
        InitMasterInfo();
        UserModuleTest::TearDown();
    }
    // Read while gtest constructs the fixture, which is before SetUp and the test body, so these
    // hold the format from before the test touched it.
    double savedRate = TarvoSettings.SampleRate;
    int32_t savedBloc = TarvoSettings.BLOC;
};

// The probe reports the block size as the library itself sees it, while mi is a pointer taken
// before the change. Both must read 64 afterwards: the library through its own view, the test
// through the old address.
TEST_F(MasterInfoTest, EveryLibrarySharesOneTableAndSeesTheNewBlockSize) {
    TumProbe plain("tum_plain"), video("tum_video");
    TuUserLibrary a, b;
    ASSERT_TRUE(a.Open(TestUserModule("tum_plain")));
    ASSERT_TRUE(b.Open(TestUserModule("tum_video")));
    TSDKMasterInfo* mi = MasterInfo();
    SetEngineFormat(TarvoSettings.SampleRate, 64);
    a.SetBlocSize(64);
    EXPECT_EQ(plain(PROBE_BLOC_SIZE), 64) << "the table is refilled before the library hears";
    EXPECT_EQ(mi->BlocSize, 64);
    // Asking again after the change must give the same address; a newly allocated table would
    // leave earlier pointers on old values.
    EXPECT_EQ(MasterInfo(), mi);
}

TEST_F(MasterInfoTest, ReservedFieldsStayNilAndConstantsHoldTheirValues) {
    InitMasterInfo();
    const TSDKMasterInfo& mi = *MasterInfo();
    EXPECT_EQ(Value(mi.NotUsed_SetEVTArrayPointer), nullptr);
    EXPECT_EQ(Value(mi.NotUsed_GetEVTArrayPointer), nullptr);
    EXPECT_EQ(Value(mi.CurrentWorkspacePathAnsiDummy), nullptr);
    EXPECT_EQ(Value(mi.CurrentPatchPathAnsiDummy), nullptr);
    // This field is a function pointer, so it needs the cast to be compared with a null object
    // pointer; the cast result is a temporary and needs no Value().
    EXPECT_EQ(reinterpret_cast<void*>(mi.CreatePlugInsTree), nullptr);
    EXPECT_EQ(mi.TarvoSaveVersion, 124);
    EXPECT_EQ(mi.MAX_AUDIO_CHANNELS, 144);
    EXPECT_EQ(mi.BlocSizeDefaultIndex, 2);
    EXPECT_STREQ(mi.TarvoVersionAnsi, TarvoSettings.TarvoVersionAnsi.c_str());
}

TEST_F(MasterInfoTest, DestroyResetAndSetEventEachDoWhatTheirNameSays) {
    InitMasterInfo();
    const TSDKMasterInfo& mi = *MasterInfo();
    // The three entries have comparable pointer types, so filling one slot with another's function
    // would still compile. These checks and the calls below tell them apart.
    EXPECT_NE(mi.DestroyEvent, mi.SetEvent);
    EXPECT_NE(mi.ResetEvent, mi.SetEvent);
    void* ev = mi.CreateEvent();
    // Set twice on purpose: if wake-ups were counted, a reset that took back just one would leave
    // the wait below something to find.
    mi.SetEvent(ev);
    mi.SetEvent(ev);
    mi.ResetEvent(ev);
    EXPECT_EQ(mi.WaitForEvent(ev, 0), 0) << "reset drops every pending wake-up";
    mi.SetEvent(ev);
    // A wait that finds the event set answers -1, and one that finds it unset answers 0, as above.
    EXPECT_EQ(mi.WaitForEvent(ev, 0), -1);
    mi.DestroyEvent(ev); // freed: the sanitizer build reports a leak otherwise
}

TEST_F(MasterInfoTest, ServicesOfCoreAnswerThroughTheTable) {
    InitMasterInfo();
    const TSDKMasterInfo& mi = *MasterInfo();
    PTSDKEVT a = nullptr;
    // The service writes the new event through the pointer's address, and DestroyEVT takes that
    // address too. The assertion stops the test before a null event is used.
    mi.CreateEVT(&a, 4);
    ASSERT_NE(a, nullptr);
    mi.SetEVTArrayData(a, 2, 5.5f);
    EXPECT_FLOAT_EQ(mi.GetEVTArrayData(a, 2), 5.5f);
    mi.SetEVTPAnsiChar(a, "hi");
    EXPECT_STREQ(mi.GetEVTPAnsiChar(a), "hi");
    mi.DestroyEVT(&a);
    // A quarter of the way from 0 to 8: 0 + 0.25 * (8 - 0) = 2.
    EXPECT_FLOAT_EQ(mi.LinearInterpolation(0.25f, 0.0f, 8.0f), 2.0f);
    // Only the round trip is checked, so the pixel's own layout stays open; four different bytes
    // make a swapped channel show.
    EXPECT_EQ(mi.PixelToColor(mi.ColorToPixel(0xFF112233u)), 0xFF112233u);
    EXPECT_DOUBLE_EQ(mi.GetSamplerate(), TarvoSettings.SampleRate);
}

TEST_F(MasterInfoTest, ChannelQueriesAnswerThroughTheTable) {
    InitMasterInfo();
    const TSDKMasterInfo& mi = *MasterInfo();
    // The list starts at index -1, hence counts[i + 1]: index 4 reads counts[5], 16 channels. The
    // two ends, -1 and 10, both answer 2.
    const int32_t counts[] = {2, 1, 2, 4, 8, 16, 32, 64, 6, 24, 18, 2}; // list indexes -1 .. 10
    for (int32_t i = -1; i <= 10; ++i)
        EXPECT_EQ(mi.AudioQueryToNbChannels(i), counts[i + 1]) << i;
    // Blanks and tabs around the prefix are cut while those inside stay, so "  out\t" with 12
    // gives "out 12" and "a b" keeps its space. A blank, empty or null prefix leaves the number
    // alone, without a leading space.
    const struct {
        const char* Prefix;
        int32_t Index;
        const char* Want;
    } captions[] = {{"in", 1, "in 1"},   {"  out\t", 12, "out 12"}, {"", 3, "3"},
                    {"   ", 144, "144"}, {nullptr, 5, "5"},         {"a b", 2, "a b 2"}};
    for (const auto& c : captions)
        EXPECT_STREQ(mi.AudioQueryChannelNamesAnsi(c.Prefix, c.Index, 7), c.Want) << c.Want;
    // Each thread keeps its own caption: another thread's call leaves ours.
    const char* mine = mi.AudioQueryChannelNamesAnsi("left", 1, 0);
    // A string and not a pointer: the text is copied on the thread that asked, before that thread
    // and its own caption are gone.
    std::string theirs;
    std::thread([&] { theirs = mi.AudioQueryChannelNamesAnsi("right", 2, 0); }).join();
    EXPECT_STREQ(mine, "left 1");
    EXPECT_EQ(theirs, "right 2");
}

TEST_F(MasterInfoTest, AMissingServiceDoesNothingAndSaysSoOnce) {
    InitMasterInfo();
    ForgetUnservedWarnings(); // an earlier test, or an earlier run of this one, may have called it
    const TSDKMasterInfo& mi = *MasterInfo();
    EXPECT_EQ(mi.PatchIsRunning(nullptr), 0) << "a served function refuses a missing module info";
    EXPECT_EQ(mi.GetVStTimeInfo(nullptr), nullptr);
    EXPECT_EQ(mi.GlobalArrayGetValueFloat(1, 0, nullptr), 0.0f);
    EXPECT_TRUE(TracedContaining("Host service not available yet : GlobalArrayGetValueFloat"));
    // Counted after the first call, so that the second call must add no line, whatever the trace
    // already held.
    int before = CountContaining("Host service not available yet : GlobalArrayGetValueFloat");
    mi.GlobalArrayGetValueFloat(1, 0, nullptr);
    EXPECT_EQ(CountContaining("Host service not available yet : GlobalArrayGetValueFloat"), before);
}

TEST_F(MasterInfoTest, TheEngineLockIsTakenOnlyForALiveModule) {
    TumProbe probe("tum_plain");
    TuUserLibrary lib;
    ASSERT_TRUE(lib.Open(TestUserModule("tum_plain")));
    const TSDKMasterInfo& mi = *MasterInfo();
    // Tells whether the engine lock keeps another thread out, which is why it asks from a new
    // thread. When the attempt succeeds the lock is given back at once, so the question leaves the
    // state as it was.
    auto lockedElsewhere = [] {
        std::atomic<bool> taken{false};
        std::thread t([&] {
            if (TryLock(Lockers.MainAudioLock, nullptr)) {
                taken = true;
                UnLock(Lockers.MainAudioLock);
            }
        });
        t.join();
        return !taken;
    };
    // A copy that differs from the library's info in its check code alone, so a refusal can come
    // from nothing else. The original stays valid for the calls below.
    TSDKModuleInfo stale = lib.ModuleInfo;
    stale.CheckCode = 0;
    mi.LockTarvoEngine(&stale);
    EXPECT_FALSE(lockedElsewhere());
    mi.LockTarvoEngine(lib.PModuleInfo);
    EXPECT_TRUE(lockedElsewhere());
    mi.UnLockTarvoEngine(lib.PModuleInfo);
    EXPECT_FALSE(lockedElsewhere());
}

// Gives the messages a registry of their own, so that modules opened here are looked up apart from
// those registered before the test.
class NotifyTarvoTest : public UserModuleTest {
  protected:
    void SetUp() override {
        UserModuleTest::SetUp();
        // The registry is swapped before the handlers are created. TearDown goes the opposite way,
        // and the global pointer leaves the member registry before the fixture is destroyed.
        savedRegistry = GetGlobalIDList();
        SetGlobalIDList(&registry);
        CreateMessagesHandlers();
    }
    void TearDown() override {
        FreeMessagesHandlers();
        SetGlobalIDList(savedRegistry);
        UserModuleTest::TearDown();
    }
    TuIDList registry;
    TuIDList* savedRegistry = nullptr;
};

TEST_F(NotifyTarvoTest, AMessageToTheModuleReachesItsLibraryAfterTheDelayItsVersionAllows) {
    TumProbe probe("tum_plain");
    TuUserLibrary lib;
    ASSERT_TRUE(lib.Open(TestUserModule("tum_plain")));
    lib.CreateParameters(0);
    InitMasterInfo();
    const TSDKMasterInfo& mi = *MasterInfo();
    // Both cases ask for a delay of 500. Version 701006 must get its message on the first pass all
    // the same, while from 701007 the first pass must deliver nothing.
    struct Case {
        int32_t version;
        bool atOnce;
    } cases[] = {{701006, true}, {701007, false}};
    for (const Case& c : cases) {
        lib.SDKversion = c.version;
        const int64_t before = probe(PROBE_CALLBACKS);
        mi.NotifyTarvo(lib.PModuleInfo, NotifyTargetModule, TSDK_MSG_VALUE_CHANGE, 2, 9, 500);
        ProcessMessagesQueue(qtMain);
        EXPECT_EQ(probe(PROBE_CALLBACKS) - before, c.atOnce ? 1 : 0) << c.version;
        // A delayed message loses one refresh period of its delay at each pass.
        for (int i = 0; i < 100 && probe(PROBE_CALLBACKS) == before; ++i)
            ProcessMessagesQueue(qtMain);
        // Exactly one more callback in both cases: the extra passes deliver the delayed message
        // and do not repeat the immediate one.
        EXPECT_EQ(probe(PROBE_CALLBACKS) - before, 1) << c.version;
        EXPECT_EQ(probe(PROBE_WPARAM), 2) << c.version;
        EXPECT_EQ(probe(PROBE_LPARAM), 9) << c.version;
    }
    // A target that names nobody posts nothing.
    const int64_t before = probe(PROBE_CALLBACKS);
    mi.NotifyTarvo(lib.PModuleInfo, 4, TSDK_MSG_VALUE_CHANGE, 2, 9, 0);
    mi.NotifyTarvo(lib.PModuleInfo, NotifyTargetSetup, TSDK_MSG_VALUE_CHANGE, 2, 9, 0);
    ProcessMessagesQueue(qtMain);
    EXPECT_EQ(probe(PROBE_CALLBACKS), before);
}

} // namespace
} // namespace tarvo
