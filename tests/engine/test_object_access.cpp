// The object-access entries of the host table, driven from the C test
// library inside a patch of a workspace: workspace and "patch." addresses,
// the change tests and conversions of each entry, and what a miss returns.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "UserModuleTestSupport.h"
#include "controls/base/uControlServices.h"
#include "engine/patch/uUserModuleTypes.h"
#include "engine/structure/uRack.h"
#include "engine/usermodules/uUserModule.h"
#include "engine/usermodules/uUserModuleObjects.h"
#include "tests/engine/rack_test_support.h"

namespace tarvo::testing {
namespace {

// These values reach tum_object as plain int32_t, so an operation is known only by its position:
// opSetFloat is 0, opFind is 17, opListHash is 19. Inserting or moving an entry shifts the numbers
// after it and makes the library run another operation than the test names.
enum TObjOp : int32_t {
    opSetFloat,
    opSetInteger,
    opSetArray,
    opSetMIDI,
    opSetColor,
    opSetArrayColor,
    opSetTrigger,
    opSetString,
    opGetFloat,
    opGetInteger,
    opGetArray,
    opGetMIDI,
    opGetColor,
    opGetArrayColor,
    opGetString,
    opGetLength,
    opSetLength,
    opFind,
    opExists,
    opListHash
};

// Tests write through call with an address and then check probe->In->EVT directly, or do it the
// other way round, so both the address lookup and the conversion are covered.
class ObjectAccess : public RackTest {
  protected:
    void SetUp() override {
        RackTest::SetUp();
        ASSERT_TRUE(bundle.Open("tarvo-objaccess"));
        TModuleTypeTable::AddFamily(RegisterUserModules);
        // Kept for TearDown to put back. The replacement captures this and would point at a dead
        // fixture if it outlived the test.
        oldCurrent = ControlServices().CurrentWorkspace;
        ControlServices().CurrentWorkspace = [this]() -> TuControlBase* { return &Main(); };
        // RTLD_NOW resolves the symbols at load, so an unresolved one fails at the assertion below
        // and not in the middle of a test.
        lib = ::dlopen(TestUserModule("tum_plain").c_str(), RTLD_NOW);
        ASSERT_TRUE(lib);
        call = reinterpret_cast<TCall>(::dlsym(lib, "tum_object"));
        ASSERT_TRUE(call);
        TuRack* r = AddRack("R", 1, 1);
        patch = r->Patches[0];
        probe = Probe(patch, 0);
        probe->SetModuleUserName("Osc 1");
        user = patch->AddModule(95, 0, 0, TestUserModule("tum_plain"));
        ASSERT_TRUE(user);
        Rebuild();
        // The address exists only after Rebuild, because the build assigns it. The copy in ws does
        // not follow a later rename, which the last test relies on.
        ws = probe->In->AbsoluteObjectAddress;
        ASSERT_FALSE(ws.empty());
    }
    void TearDown() override {
        // TearDown also runs when an assertion ends SetUp early, so lib may still be null here.
        if (lib) ::dlclose(lib);
        ControlServices().CurrentWorkspace = oldCurrent;
        TModuleTypeTable::Global().Unregister(95);
        TModuleTypeTable::Global().Unregister(7);
        bundle.Close();
        RackTest::TearDown();
    }
    // Two dictionaries are rebuilt: the workspace's own and the patch's, which serves the "patch."
    // addresses. After a rename both must be renewed.
    void Rebuild() {
        Main().BuildTarvoObject();
        patch->BuildTarvoObject();
    }
    // Returns the numeric answer. A double holds each 32-bit pattern exactly, so colours and MIDI
    // words survive the trip.
    double Num(TObjOp op, const std::string& name, int32_t index = 0, double v = 0) {
        const char* out = nullptr;
        return call(op, name.c_str(), index, v, "", &out);
    }
    void Do(TObjOp op, const std::string& name, int32_t index = 0, double v = 0, const char* text = "") {
        const char* out = nullptr;
        call(op, name.c_str(), index, v, text, &out);
    }
    // The answer arrives through out, which stays null unless the call sets it. Callers that need
    // the text beyond the next call copy it into a std::string.
    const char* Text(TObjOp op, const std::string& name) {
        const char* out = nullptr;
        call(op, name.c_str(), 0, 0, "", &out);
        return out;
    }
    using TCall = double (*)(int32_t, const char*, int32_t, double, const char*, const char**);
    std::function<TuControlBase*()> oldCurrent;
    TUserModuleBundle bundle;
    void* lib = nullptr;
    TCall call = nullptr;
    TuPatch* patch = nullptr;
    TpgRackProbe* probe = nullptr;
    TuModule* user = nullptr;
    std::string ws;
};

TEST_F(ObjectAccess, WorkspaceAndPatchAddressesReachTheSameInlet) {
    // "Osc 1" becomes the segment osc-1: lower case, with the space turned into a dash.
    EXPECT_EQ(probe->In->LocalObjectAddress, "patch.osc-1.in");
    Do(opSetFloat, ws, 0, 1.5);
    EXPECT_EQ(probe->In->EVT->GetValue(), 1.5f);
    Do(opSetFloat, "patch.osc-1.in", 0, 2.25);
    EXPECT_EQ(Num(opGetFloat, ws), 2.25);
    // "Patch." is not the patch prefix: it is looked up in the workspace.
    EXPECT_EQ(Num(opExists, "Patch.osc-1.in"), 0);
    // Yes is -1 and no is 0, so a check against 1 would fail.
    EXPECT_EQ(Num(opExists, "patch.osc-1.in"), -1);
    // A NaN never changes a value.
    Do(opSetFloat, ws, 0, std::nan(""));
    EXPECT_EQ(probe->In->EVT->GetValue(), 2.25f);
}

// The current value is rounded and compared with the new integer, and written only if they differ.
// 3.4 rounds to 3, so setting 3 leaves 3.4 alone; 2.5 rounds to 2, so setting 3 does write 3.
TEST_F(ObjectAccess, IntegerChangeTestRoundsHalfToEven) {
    const struct {
        float before;
        int32_t set;
        float after;
    } cases[] = {{2.5f, 3, 3.0f}, {3.4f, 3, 3.4f}, {2.6f, 3, 2.6f}, {-1.0f, 7, 7.0f}};
    for (const auto& c : cases) {
        probe->In->EVT->SetArrayValue(0, c.before);
        Do(opSetInteger, ws, 0, c.set);
        EXPECT_EQ(probe->In->EVT->GetValue(), c.after) << c.before << " <- " << c.set;
    }
    // 4.5 lies halfway and goes to the even neighbour, 4.
    probe->In->EVT->SetArrayValue(0, 4.5f);
    EXPECT_EQ(Num(opGetInteger, ws), 4);
}

TEST_F(ObjectAccess, ArraysWrapOnReadAndGrowOnWrite) {
    TEVT& E = *probe->In->EVT;
    E.setLen(4);
    for (int i = 0; i < 4; ++i)
        E.SetArrayValue(i, float(i + 1));
    // Index 5 in a length of 4 wraps to 5 mod 4 = 1, and element 1 holds 2.
    EXPECT_EQ(Num(opGetArray, ws, 5), 2.0);  // element 1
    EXPECT_EQ(Num(opGetArray, ws, -1), 0.0); // no negative index
    // Writing does not wrap: index 10 extends the event to 11 elements.
    Do(opSetArray, ws, 10, 9.0);
    EXPECT_EQ(E.Flen, 11);
    EXPECT_EQ(E.GetArrayValue(10), 9.0f);
    // A negative index is dropped, with neither a write nor a change of length.
    Do(opSetArray, ws, -1, 9.0);
    EXPECT_EQ(E.Flen, 11);
    Do(opSetArrayColor, ws, 12, 0xFF00FF00u);
    EXPECT_EQ(E.Flen, 13);
    // The colour is returned unsigned, as 4278255360, and not as a negative integer.
    EXPECT_EQ(Num(opGetArrayColor, ws, 12), double(0xFF00FF00u));
    EXPECT_EQ(Num(opGetLength, ws), 13);
    Do(opSetLength, ws, -5);
    EXPECT_EQ(E.Flen, -1); // below -1 stored as -1
}

TEST_F(ObjectAccess, MidiAndColoursAreRawBits) {
    TEVT& E = *probe->In->EVT;
    E.setLen(0);
    // The lowest byte comes first: 0x01 is the channel, 0x90 the status, 0x64 the note 100 and
    // 0x40 the velocity 64.
    const uint32_t note = 0x40649001u; // channel 1, note-on, 100, 64
    Do(opSetMIDI, ws, 0, note);
    EXPECT_EQ(E.Flen, 0); // an empty event takes no MIDI
    EXPECT_EQ(Num(opGetMIDI, ws, 0), 0.0);
    E.setLen(2);
    // Unlike an array write, a MIDI write wraps: 3 mod 2 = 1, and the length stays 2.
    Do(opSetMIDI, ws, 3, note); // element 1
    EXPECT_EQ(E.RawCell(1), note);
    EXPECT_EQ(Num(opGetMIDI, ws, 1), double(note));
    Do(opSetColor, ws, 0, 0x80FF0000u);
    // RawCell compares the stored bits. Comparing as floats would not show whether the pattern had
    // been converted on the way.
    EXPECT_EQ(E.RawCell(0), 0x80FF0000u);
    EXPECT_EQ(Num(opGetColor, ws), double(0x80FF0000u));
}

TEST_F(ObjectAccess, TextsTriggersAndMisses) {
    Do(opSetString, ws, 0, 0, "0.75");
    EXPECT_EQ(probe->In->EVT->GetValue(), 0.75f);
    const char* t = Text(opGetString, ws);
    ASSERT_TRUE(t);
    // Parsed back into a number, so the test does not depend on how many digits the text has.
    EXPECT_EQ(std::stod(t), 0.75);
    Do(opSetTrigger, ws);
    EXPECT_EQ(probe->In->EVT->GetValue(), 1.0f);

    // A patch's own address has no value.
    EXPECT_EQ(Num(opGetLength, patch->AbsoluteObjectAddress), -1);
    // The patch exists yet reports length -1, the same as a missing address below. Only opExists
    // tells the two apart.
    EXPECT_EQ(Num(opExists, patch->AbsoluteObjectAddress), -1);
    // Misses: neutral results, nothing written.
    EXPECT_EQ(Num(opGetFloat, "no.such"), 0.0);
    EXPECT_EQ(Num(opGetLength, "no.such"), -1);
    // A missed text read gives null, while a missed opFind gives an empty string.
    EXPECT_EQ(Text(opGetString, "no.such"), nullptr);
    EXPECT_EQ(Num(opExists, "no.such"), 0);
}

TEST_F(ObjectAccess, FindAndHashFollowTheWorkspaceDictionary) {
    EXPECT_STREQ(Text(opFind, "NOTHING-HERE"), "");
    // An upper-case fragment finds the lower-case address, and the full address comes back.
    const std::string found = Text(opFind, ".OSC-1.IN");
    EXPECT_EQ(found, ws);
    const std::string h1 = Text(opListHash, "");
    EXPECT_EQ(h1.size(), 32u);
    EXPECT_EQ(std::string(Text(opListHash, "")), h1);
    // Without a module both read the current workspace.
    EXPECT_EQ(std::string(SDKTarvoObjectFind(nullptr, ".OSC-1.IN")), ws);
    EXPECT_EQ(std::string(SDKTarvoObjectListHash(nullptr)), h1);
    probe->SetModuleUserName("Osc 2");
    Rebuild();
    EXPECT_NE(std::string(Text(opListHash, "")), h1);
    // An address kept across the rebuild that no longer exists resolves nothing.
    EXPECT_EQ(Num(opExists, ws), 0);
}

} // namespace
} // namespace tarvo::testing
