// The user-module host against real libraries: loading, refusals, parameters,
// control changes, blocks, destruction.
#include <algorithm>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../core/temp_tree.h"
#include "UserModuleTestSupport.h"
#include "engine/usermodules/uMasterInfo.h"
#include "engine/usermodules/uUserLibrary.h"

namespace tarvo {
namespace {

using testing::TestUserModule;
using testing::TumProbe;
using namespace tarvo::testing;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class UserLibrary : public UserModuleTest {};

TEST_F(UserLibrary, LoadsByPathAndDescribesTheModuleAndItsParameters) {
    TumProbe probe("tum_plain");
    TuUserLibrary lib;
    ASSERT_TRUE(lib.Open(TestUserModule("tum_plain")));
    EXPECT_EQ(lib.State, ulsCreated);
    EXPECT_EQ(lib.SDKversion, 701007);
    EXPECT_EQ(lib.Caption, "tum plain");
    EXPECT_EQ(lib.GetDebugName(), "tum_plain ");
    EXPECT_EQ(lib.ModuleInfo.CheckCode, TSDK_CHECK_CODE);
    // The library knows the host only by the address of its module info, so this way back from
    // that address to the host object must give the same instance.
    EXPECT_EQ(UserLibraryOf(lib.PModuleInfo), &lib);

    // The argument is the number of controls the host puts before the library's own. With 0, the
    // call-back ids checked below are simply 0, 1 and 2.
    lib.CreateParameters(0);
    ASSERT_EQ(lib.Params.size(), 3u);
    EXPECT_EQ(probe(PROBE_INFO_PRESET), 1) << "GetParamInfo sees the host's presets";
    // One bit for each parameter, so three parameters give binary 111; a missing bit would name
    // the parameter whose event was not passed on.
    EXPECT_EQ(probe(PROBE_EVENTS_SET), 0b111) << "every parameter's event address was handed over";
    EXPECT_EQ(lib.Params[0].Caption, "gain");
    EXPECT_EQ(lib.Params[0].Info.ParamType, ptDataFader);
    EXPECT_EQ(lib.Params[2].ListBoxStrings, "a,b,c");
    for (int32_t n = 0; n < 3; ++n)
        EXPECT_EQ(lib.Params[n].CallBackID, n);

    lib.InitModule();
    EXPECT_EQ(probe(PROBE_INIT), TarvoSettings.BLOC) << "InitModule received the host table";
    EXPECT_FALSE(lib.SavedInPreset) << "a 701007 library that declines presets stays out";
}

TEST_F(UserLibrary, EntryPointsAreFoundWithALeadingUnderscoreAndResetModuleStandsForReset) {
    TumProbe probe("tum_underscore");
    TuUserLibrary lib;
    ASSERT_TRUE(lib.Open(TestUserModule("tum_underscore")));
    EXPECT_NE(lib.E.FProcess, nullptr);
    EXPECT_NE(lib.E.FCallBack, nullptr);
    // An entry the library does not export stays null and does not stop it from opening, so
    // callers have to test the pointer before they use it.
    EXPECT_EQ(lib.E.FPaint, nullptr);
    lib.Reset();
    EXPECT_EQ(probe(PROBE_RESETS), 1);
}

// Covers both a version that is too low and a library that reports none. The library is mapped but
// its instance is never created, hence ulsWithoutInstance and a null theModule.
TEST_F(UserLibrary, LibrariesBelowVersionFiveAreRefusedBeforeCreate) {
    for (const char* name : {"tum_old", "tum_noversion"}) {
        TumProbe probe(name);
        TuUserLibrary lib;
        EXPECT_FALSE(lib.Open(TestUserModule(name))) << name;
        EXPECT_EQ(lib.State, ulsWithoutInstance) << name;
        EXPECT_EQ(lib.theModule, nullptr) << name;
        EXPECT_TRUE(TracedContaining("error_incompatible_version : " + TestUserModule(name))) << name;
        lib.Process(); // reaches nothing
        EXPECT_EQ(probe(PROBE_PROCESSED), 0) << name;
    }
}

TEST_F(UserLibrary, ALibraryOutsideTheTrustedFoldersIsNeverOpened) {
    std::string dir = test::MakeTempFolder("tarvo-untrusted");
    ASSERT_FALSE(dir.empty());
    std::string copy = dir + "/tum_plain.usr-linux64";
    // The copy has the same content as a library that opens from its usual place, so the folder is
    // the only reason left for refusing it.
    std::filesystem::copy_file(TestUserModule("tum_plain"), copy);
    {
        TuUserLibrary lib;
        EXPECT_FALSE(lib.Open(copy));
        EXPECT_EQ(lib.State, ulsUntrusted);
        EXPECT_EQ(lib.FDLLHandle, nullptr);
        EXPECT_TRUE(TracedContaining("outside the module folders"));
        // The missing load line, together with the null handle, shows that the folder is checked
        // before the file is opened. That order matters because opening a library already runs its
        // initialisation code.
        EXPECT_FALSE(TracedContaining("Load library : " + copy));
    }
    TuUserLibrary missing;
    EXPECT_FALSE(missing.Open(dir + "/nothing.usr-linux64"));
    // The folder is the same as before, but a missing file is reported as not found and not as
    // outside the folders, so existence is tested first.
    EXPECT_EQ(missing.State, ulsNotFound);
    EXPECT_TRUE(TracedContaining("file :" + dir + "/nothing.usr-linux64"));
    std::filesystem::remove_all(dir);
}

// In a trusted folder too, a library that someone else could have changed
// (written by others, or owned by another user) is refused, saying why.
TEST_F(UserLibrary, ALibraryOthersCouldChangeIsRefusedWithTheReason) {
    namespace fs = std::filesystem;
    const std::string dir = test::MakeTempFolder("tarvo-trusted");
    ASSERT_FALSE(dir.empty());
    const std::string saved = TarvoSettings.UserModuleDir;
    // Makes the temporary folder the module folder, so the cases below pass the folder check and
    // are judged by permissions and owner. The setting is global and is put back at the end.
    TarvoSettings.UserModuleDir = dir + "/modules";
    fs::create_directories(dir + "/modules/shared");
    // Set in a separate step because the process's umask can hold back bits when a folder is
    // created.
    fs::permissions(dir + "/modules/shared", fs::perms::all); // 0777, no sticky bit
    // file is the path below dir, spoil prepares the copy and returns false when the case cannot
    // be set up here, and why is a piece of the expected trace. A null why marks the case that
    // must open.
    const struct {
        const char* file;
        std::function<bool(const std::string&)> spoil;
        const char* why;
    } cases[] = {
        {"/modules/plain.usr-linux64", [](const std::string&) { return true; }, nullptr},
        {"/modules/open.usr-linux64",
         [](const std::string& f) {
             // Adds the one bit and keeps the others, so the file stays readable and only the
             // write permission can cause the refusal.
             fs::permissions(f, fs::perms::others_write, fs::perm_options::add);
             return true;
         },
         "the library is writable by others"},
        {"/modules/shared/lib.usr-linux64", [](const std::string&) { return true; }, "is writable by others"},
        {"/modules/theirs.usr-linux64",
         [](const std::string& f) { return ::geteuid() == 0 && ::chown(f.c_str(), 65534, 65534) == 0; },
         "the library belongs to another user"},
    };
    for (const auto& c : cases) {
        const std::string file = dir + c.file;
        fs::copy_file(TestUserModule("tum_plain"), file);
        if (!c.spoil(file)) continue; // giving a file away needs root
        SCOPED_TRACE(file);
        TuUserLibrary lib;
        const bool opened = lib.Open(file);
        // The counter-check: an unchanged copy in the same folder opens, so the refusals in the
        // other cases come from what was done to them.
        if (!c.why) {
            EXPECT_TRUE(opened);
            EXPECT_NE(lib.State, ulsUntrusted);
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(lib.State, ulsUntrusted);
        EXPECT_EQ(lib.FDLLHandle, nullptr);
        EXPECT_TRUE(TracedContaining(c.why));
    }
    TarvoSettings.UserModuleDir = saved;
    fs::remove_all(dir);
}

// What the inspector's console shows of a library while its console trace is on.
std::vector<std::string>& Console() {
    // A static inside a function, so that the console hook, a lambda without captures, can reach
    // it. It is shared by the whole run and must be cleared before use.
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(UserLibrary, TheConsoleTraceDumpsBindingsModuleInfoAndParametersOnlyWhenOn) {
    const TTraceHooks saved = GetTraceHooks();
    TTraceHooks h = saved;
    static bool on = false;
    h.ConsoleTraceOn = [] { return on; };
    h.AddToConsole = [](const std::string& s) { Console().push_back(s); };
    SetTraceHooks(h);
    Console().clear();
    // The off pass comes first and does the same work as the on pass. One "NumberOfParams" line in
    // total therefore means that the first pass wrote nothing.
    for (bool consoleOn : {false, true}) {
        on = consoleOn;
        TuUserLibrary lib;
        ASSERT_TRUE(lib.Open(TestUserModule("tum_plain")));
        lib.CreateParameters(0);
    }
    SetTraceHooks(saved);
    // Compares whole lines, so the leading blanks and the padding before each colon are part of
    // what is checked.
    auto has = [](const std::string& line) {
        return std::find(Console().begin(), Console().end(), line) != Console().end();
    };
    const std::string lines[] = {"User Module       : " + TestUserModule("tum_plain"),
                                 " SDKVersion       : 701007",
                                 " Create           : Ok",
                                 " Paint            : No",
                                 " SetChunk         : Ok",
                                 " Name =   tum plain  ",
                                 " ModuleType = 0",
                                 " NumberOfParams = 3",
                                 "  Create User module parameter : gain",
                                 "   MaxValue     : 10",
                                 "   CallBack     : 1",
                                 "   ListBoxStr   : a,b,c"};
    for (const std::string& line : lines)
        EXPECT_TRUE(has(line)) << line;
    EXPECT_EQ(std::count(Console().begin(), Console().end(), " NumberOfParams = 3"), 1)
        << "nothing is written while the console is off";
}

TEST_F(UserLibrary, BlocksAndControlChangesReachTheLibraryThroughItsEvents) {
    TumProbe probe("tum_plain");
    TuUserLibrary lib;
    ASSERT_TRUE(lib.Open(TestUserModule("tum_plain")));
    lib.CreateParameters(0);
    // No control is attached here, so the library has to be given an event of its own for each
    // parameter.
    EXPECT_FLOAT_EQ(lib.Params[0].EVT->GetValue(), 1.5f) << "an own event starts at the default";

    // One value goes through a block: the library reads 3.0 from parameter 0 and leaves 6.0 in
    // parameter 1.
    lib.Params[0].EVT->SetArrayValue(0, 3.0f);
    lib.Process();
    EXPECT_EQ(probe(PROBE_PROCESSED), 1);
    EXPECT_FLOAT_EQ(lib.Params[1].EVT->GetValue(), 6.0f);

    EXPECT_TRUE(lib.DeliverCallBack(TSDK_MSG_VALUE_CHANGE, 0, 7));
    EXPECT_EQ(probe(PROBE_WPARAM), 0);
    EXPECT_EQ(probe(PROBE_LPARAM), 7);
    // The probe holds hundredths, so 300 is the 3.0 written above. The library must already see
    // the new value while it handles the call-back.
    EXPECT_EQ(probe(PROBE_GAIN_AT_CALLBACK), 300) << "the library reads the changed value";
}

TEST_F(UserLibrary, CallBackNumbersCountFromTheLibrarysFirstParameter) {
    TumProbe probe("tum_video");
    TuUserLibrary lib;
    ASSERT_TRUE(lib.Open(TestUserModule("tum_video")));
    ASSERT_EQ(lib.ModuleInfo.ModuleType, 1);
    // The host makes one control for each video inlet and outlet, and these come before the
    // library's parameters. With three of them, parameter 1 gets id 3 + 1 = 4.
    const int32_t hostMade = lib.ModuleInfo.nbVideoInputs + lib.ModuleInfo.nbVideoOutputs;
    ASSERT_EQ(hostMade, 3);
    lib.CreateParameters(hostMade);
    EXPECT_EQ(lib.Params[1].CallBackID, 4);
    // This parameter brings its own id, which is kept as it is and not replaced by its position.
    EXPECT_EQ(lib.Params[2].CallBackID, 1000);

    // id is what the host passes and seen is what the library receives, which is id less the three
    // host-made controls: 4 becomes 1 and 1000 becomes 997. Ids of host-made controls are not
    // passed on at all.
    struct Case {
        intptr_t id;
        bool delivered;
        intptr_t seen;
    } cases[] = {
        {lib.Params[1].CallBackID, true, 1},
        {lib.Params[2].CallBackID, true, 997}, // its own id, less the host-made controls
        {VideoInletCallBackId, false, 0},
        {HostCallBackIdBase, false, 0},
        {HostCallBackIdBase + 5, false, 0},
    };
    for (const Case& c : cases) {
        int64_t before = probe(PROBE_CALLBACKS);
        EXPECT_EQ(lib.DeliverCallBack(TSDK_MSG_VALUE_CHANGE, c.id, 0), c.delivered) << c.id;
        EXPECT_EQ(probe(PROBE_CALLBACKS) - before, c.delivered ? 1 : 0) << c.id;
        // An id that is not delivered leaves the previous value in the probe, so the number is
        // compared only after a delivery.
        if (c.delivered) {
            EXPECT_EQ(probe(PROBE_WPARAM), c.seen) << c.id;
        }
    }
}

TEST_F(UserLibrary, DestructionDestroysTheInstanceOnce) {
    TumProbe probe("tum_plain");
    {
        TuUserLibrary lib;
        ASSERT_TRUE(lib.Open(TestUserModule("tum_plain")));
        // Checked while the library is still open, so the count of one after the block can only
        // come from the destructor. The probe is declared outside the block to be readable then.
        EXPECT_EQ(probe(PROBE_DESTROYED), 0);
    }
    EXPECT_EQ(probe(PROBE_DESTROYED), 1);
    EXPECT_TRUE(TracedContaining("Destroy User Module ok"));
    EXPECT_EQ(UserLibraryOf(nullptr), nullptr);
}

} // namespace
} // namespace tarvo
