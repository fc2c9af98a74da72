// Patterns to and from numbers, the bit constant's caption, and Timecode Set
// moving the master timecode through the master synchro.
#include <cstring>
#include <limits>
#include <memory>

#include "engine/synchro/TuSynchroPanel.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Copying the four bytes keeps the exact pattern, where a cast would convert the value: P(5) is
// the tiny float whose bits are 101, not 5.0.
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

class BitwiseConversion : public ModulesTest {};

// A case with WantBits is compared pattern by pattern, since 0xFFFFFFFF read as a float is a NaN
// and equals nothing, itself included. With WantBits empty, Want decides, which is how "Int to Bit
// empty" is checked.
TEST_F(BitwiseConversion, TableOfCases) {
    struct Case {
        const char* Name;
        int32_t Num;
        E In;
        std::vector<uint32_t> WantBits; // Int to Bit: the patterns
        E Want;                         // the others: the numbers
    };
    // 5 is binary 101, so cells 0 and 2 are set, lowest bit first. The 32 cells come from the
    // inlet's first value alone; the all-ones second one adds nothing.
    std::vector<float> five(32, 0.0f);
    five[0] = five[2] = 1;
    // Floats carry 24 significant bits, so 4294967295 comes out as 4294967296. The literal
    // 4294967297.0f is already rounded to 4294967296, whose low 32 bits are 0.
    const std::vector<Case> cases = {
        {"Bit to Int of 1.0", 461, {1.0f}, {}, {1065353216.0f}},
        {"Bit to Int all ones", 461, {P(0xFFFFFFFF), P(0)}, {}, {4294967296.0f, 0}},
        {"Bit to Int empty", 461, E::Empty(), {}, E::Empty()},
        {"Bit Array of 5", 866, {P(5), P(0xFFFFFFFF)}, {}, E(five)},
        {"Int to Bit", 462, {1, 2.5f, -1, 4294967297.0f}, {1, 2, 0xFFFFFFFF, 0}, {}},
        {"Int to Bit empty", 462, E::Empty(), {}, E::Empty()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TuModule* m = MakeNum(c.Num);
        Feed(m, 0, c.In);
        const E got = Out(m, 1);
        if (c.WantBits.empty()) {
            EXPECT_TRUE(Equal(got, c.Want)) << Show(got);
            continue;
        }
        // A wrong length ends the whole test here, before the loop could read past the cells
        // received.
        ASSERT_EQ(got.Len, int32_t(c.WantBits.size()));
        for (size_t i = 0; i < c.WantBits.size(); ++i)
            EXPECT_EQ(Bits(got.V[i]), c.WantBits[i]) << i;
    }
}

TEST_F(BitwiseConversion, IntToBitKeepsCellsOfValuesOutOfRange) {
    TuModule* m = MakeNum(462);
    Feed(m, 0, {7, 8, 9});
    // None of these three has an integer value to convert, so each cell must still hold the
    // pattern left by the first feed.
    Feed(m, 0, {NaN, Inf, -1e30f});
    const E got = Out(m, 1);
    ASSERT_EQ(got.Len, 3);
    EXPECT_EQ(Bits(got.V[0]), 7u);
    EXPECT_EQ(Bits(got.V[1]), 8u);
    EXPECT_EQ(Bits(got.V[2]), 9u);
}

TEST_F(BitwiseConversion, BitArrayOfAnEmptyInletKeepsTheLastBits) {
    TuModule* m = MakeNum(866);
    EXPECT_EQ(Out(m, 1).Len, 32);
    Feed(m, 0, {P(0x80000001)});
    Feed(m, 0, E::Empty());
    const E got = Out(m, 1);
    ASSERT_EQ(got.Len, 32);
    EXPECT_EQ(got.V[0], 1);
    EXPECT_EQ(got.V[31], 1);
    EXPECT_EQ(got.V[1], 0);
}

TEST_F(BitwiseConversion, BitConstShowsItsPattern) {
    TuModule* m = MakeNum(832);
    TuFader* out = T(m, 0);
    EXPECT_EQ(out->SavedName, "out");
    EXPECT_FALSE(out->DontNeedSave);
    out->EVT->SetRawCell(0, 0x0000FF00);
    // Writing the raw cell leaves the caption as it was; the callback rebuilds it, as eight hex
    // digits with leading zeros.
    m->CallBack(m, MsgControl, 0, 0);
    EXPECT_EQ(out->GetCaption(), "$0000FF00");
    out->EVT->SetRawCell(0, 0xDEADBEEF);
    m->CallBack(m, MsgControl, 0, 0);
    EXPECT_EQ(out->GetCaption(), "$DEADBEEF");
}

TEST_F(BitwiseConversion, TimecodeSetMovesTheMasterTimecode) {
    auto synchro = std::make_unique<TuSynchroPanel>(nullptr, 0, 0, 300, 65);
    InstallMasterSynchro(synchro.get());
    TuModule* m = MakeNum(232);
    EXPECT_FALSE(m->TabFader(1).TerminalOut); // "out" is off the module
    Feed(m, 0, {1500});
    EXPECT_EQ(double(synchro->GlobTimecodePos), 1500.0);
    // The inlet took milliseconds as a plain number; the text is hours, minutes, seconds and
    // frames, so one minute gives 60000.
    T(m, 2)->EVT->SetText("00:01:00:00");
    m->CallBack(m, MsgControl, 2, 0);
    EXPECT_EQ(double(synchro->GlobTimecodePos), 60000.0);
    T(m, 2)->EVT->SetText("00:00:02:00");
    m->ActivateGrid();
    EXPECT_EQ(double(synchro->GlobTimecodePos), 2000.0);
    // The synchro is destroyed when the test ends, so the global pointer to it has to be cleared
    // first.
    InstallMasterSynchro(nullptr);
    Feed(m, 0, {700}); // no master synchro: nothing to move, nothing breaks
}

} // namespace
} // namespace tarvo::testing
