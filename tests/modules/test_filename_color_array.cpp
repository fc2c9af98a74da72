// File-name operators on single paths and comma texts, colour arrays added
// and dimmed, and Connected following its top-level patch's cord flag.
#include <cstring>
#include <memory>

#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

// A colour travels through an event as the raw bits of a float, so the four bytes are copied, not
// converted. 0xFFFF0000, for one, is a NaN when read as a number, and a NaN is unequal to itself,
// so results go back through Bits before they are compared.
float P(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Module numbers handed to MakeNum.
enum { Path = 490, Ext = 491, FileName = 492, DelExt = 493, AddColor = 586, MultColor = 587 };

class FilenameColorArray : public ModulesTest, public TPatchFixture {
  protected:
    void TearDown() override {
        ClosePatch();
        ModulesTest::TearDown();
    }
};

TEST_F(FilenameColorArray, FileNames) {
    struct Case {
        int32_t Num;
        std::string In, Want;
    };
    // Comma texts are handled item by item, so "a/b.txt,c/d.txt" gives "a,c". A name without a dot
    // counts as its own extension, README giving readme, and DelExt leaves a dot at the very start
    // or end of a name alone.
    const std::vector<Case> cases = {
        {Path, "/Users/me/song.wav", "/Users/me"},
        {Path, "/song.wav", "/"},
        {Path, "song.wav", ""},
        {Path, "a/b.txt,c/d.txt", "a,c"},
        {Path, "", ""},
        {Ext, "Take.WAV", "wav"},
        {Ext, "README", "readme"},
        {Ext, "archive.tar.gz", "gz"},
        {FileName, "C:\\x\\y.txt", "y.txt"},
        {FileName, "/a\\b/c.txt", "c.txt"},
        {FileName, "/é/ça.wav", "ça.wav"},
        {DelExt, "song.wav", "song"},
        {DelExt, ".profile", ".profile"},
        {DelExt, "name.", "name."},
        {DelExt, "/dir.old/file", "/dir"},
        // A quoted item with a comma: unquoted alone, quoted among several.
        {FileName, "\"/x/a,b.wav\"", "a,b.wav"},
        {FileName, "\"/x/a,b.wav\",/y/c.wav", "\"a,b.wav\",c.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Num) + " " + c.In);
        TuModule* m = MakeNum(c.Num);
        T(m, 0)->EVT->SetText(c.In);
        // The text was written straight into the inlet's event, so the callback is called by hand
        // to make the operator work on it.
        m->CallBack(m, MsgControl, 0, 0);
        EXPECT_EQ(T(m, 1)->EVT->GetText(), c.Want);
    }
}

TEST_F(FilenameColorArray, ColorArrays) {
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, grey = 0x80404040;
    struct Case {
        const char* Name;
        int32_t Num;
        E A, B;
        std::vector<uint32_t> Want; // empty with WantLen -1: NULL
        int32_t WantLen;
    };
    // Sums are made byte by byte and stop at FF: red FFFF0000 plus grey 80404040 gives FFFF4040. A
    // product has as many entries as there are colours, so one colour against three levels stays
    // one. It keeps the alpha byte, and level 1 turns FF into FE and 80 into 7F.
    const std::vector<Case> cases = {
        {"add repeats the shorter", AddColor, {P(red), P(blue)}, {P(grey)}, {0xFFFF4040, 0xFF4040FF}, 2},
        {"add saturates", AddColor, {P(0x00F0F0F0)}, {P(0x00202020)}, {0xFFFFFFFF}, 1},
        {"add of an empty first", AddColor, E::Empty(), {P(blue), P(red)}, {blue, red}, 2},
        {"add of an empty second", AddColor, {P(red)}, E::Empty(), {red}, 1},
        {"mult by the first levels", MultColor, {P(0xFFFFFFFF)}, {0, 0.5f, 1}, {0xFF000000}, 1},
        {"mult by one gives 254", MultColor, {P(0x80FF8000)}, {1}, {0x80FE7F00}, 1},
        {"mult by two counts as one", MultColor, {P(0xFFFFFFFF)}, {2}, {0xFFFEFEFE}, 1},
        {"mult repeats the levels", MultColor, {P(0xFFFFFFFF), P(0xFFFFFFFF), P(0xFFFFFFFF)}, {0, 1},
         {0xFF000000, 0xFFFEFEFE, 0xFF000000}, 3},
        {"mult by a NaN level", MultColor, {P(0xFFFFFFFF)}, {std::nanf("")}, {0xFF000000}, 1},
        {"mult without levels", MultColor, {P(red)}, E::Empty(), {red}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TuModule* m = MakeNum(c.Num);
        // The second operand goes in first, so both are in place when inlet 0 is fed.
        Feed(m, 1, c.B);
        Feed(m, 0, c.A);
        const E got = Out(m, 2);
        // A wrong length ends the test here, before the loop indexes got.V by the expected count.
        ASSERT_EQ(got.Len, c.WantLen);
        for (size_t i = 0; i < c.Want.size(); ++i)
            EXPECT_EQ(Bits(got.V[i]), c.Want[i]) << i;
    }
}

TEST_F(FilenameColorArray, ConnectedFollowsTheTopPatchFlag) {
    OpenPatch({RegisterOperatorModules});
    TuModule* m = patch->AddModule(638, 0, 0, "", "", false, -1);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(T(m, 0)->GetEnabled());
    EXPECT_FALSE(m->DontNeedProcess);
    m->Process();
    EXPECT_TRUE(Equal(Out(m, 0), {0}));
    // The flag is a plain assignment on the patch and reaches no inlet, so the outlet is checked
    // after a further Process.
    patch->ModularTletConnected = true;
    m->Process();
    EXPECT_TRUE(Equal(Out(m, 0), {1}));
    patch->ModularTletConnected = false;
    m->Process();
    EXPECT_TRUE(Equal(Out(m, 0), {0}));
}

} // namespace
} // namespace tarvo::testing
