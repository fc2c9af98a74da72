/*
 * Checks the TEVT event value, a run of float cells with a length, a recorded capacity and aligned
 * storage behind them. The storage table drives a fresh event through short call sequences and
 * compares the sizes and pointers left behind; later tests cover reads, raw bits, text, comparison
 * and lending. A length of -1 stands for NULL and 0 for empty, and the two are kept apart
 * throughout. Lending runs in a fixed order: link to a lender, borrow its cells, then change one
 * side and see who keeps which value. Apart from the global ExpertPolicy.GodMode, which one test
 * sets and puts back, the tests work on local events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "evt_helpers.h"

using namespace tarvo;
using namespace evttest;

namespace {

// One row of the storage table: the calls to run and the three sizes they must leave behind.
struct StorageCase {
    const char* name;
    std::function<void(TEVT&)> steps; // applied to a fresh create(nil, 0)
    // Expected Flen, Fmaxlen and StorageLen(). They can all differ: setLen(10), setMaxLen(100),
    // setMaxLen(3) style sequences lower the recorded capacity without giving memory back or
    // shortening the event.
    int32_t len, maxlen, storage;
};

// The comma operator runs the calls in a row from left to right. In the lowered capacity case,
// setMaxLen(100) then setMaxLen(3) leaves storage 100 but capacity 3, so setLen(50) exceeds the
// capacity and the storage ends at exactly 50, not at the old 100.
const StorageCase StorageCases[] = {
    {"fresh empty", [](TEVT&) {}, 0, 1, 1},
    {"create NULL", [](TEVT& e) { e.create(nullptr, -1); }, -1, 1, 1},
    {"create below NULL counts as NULL", [](TEVT& e) { e.create(nullptr, -9); }, -1, 1, 1},
    {"grows to exactly the length", [](TEVT& e) { e.setLen(5); }, 5, 5, 5},
    {"shrinking keeps the storage", [](TEVT& e) { e.setLen(5), e.setLen(2); }, 2, 5, 5},
    {"length below NULL clamps", [](TEVT& e) { e.setLen(-7); }, -1, 1, 1},
    {"setMaxLen grows and sets the length", [](TEVT& e) { e.setLen(10), e.setMaxLen(100); }, 100, 100, 100},
    {"setMaxLen lower only records", [](TEVT& e) { e.setMaxLen(100), e.setMaxLen(3); }, 100, 3, 100},
    {"growth after a lowered capacity is exact",
     [](TEVT& e) { e.setMaxLen(100), e.setMaxLen(3), e.setLen(2), e.setLen(50); }, 50, 50, 50},
    {"changeDataSize shrinks", [](TEVT& e) { e.setLen(10), e.changeDataSize(3); }, 3, 3, 3},
    {"verifyLen inside the storage changes nothing",
     [](TEVT& e) { e.setLen(10), e.setLen(2), e.verifyLen(8); }, 2, 10, 10},
    {"verifyLen past the storage grows", [](TEVT& e) { e.setLen(10), e.verifyLen(12); }, 12, 12, 12},
    {"SetArrayValue grows to index+1", [](TEVT& e) { e.SetArrayValue(4, 1.5f); }, 5, 5, 5},
    {"negative index is ignored", [](TEVT& e) { e.SetArrayValue(-1, 1.5f); }, 0, 1, 1},
    {"raw-bit writes grow", [](TEVT& e) { e.SetCardinalArrayValue(3, 7), e.SetColorArrayValue(-2, 1); }, 4, 4,
     4},
    {"MIDI writes grow",
     [](TEVT& e) {
         // Four message fields share one cell, so writing index 2 gives length 3, not 12.
         e.SetMIDIArrayValue(2, TMIDI{1, 144, 60, 100});
     },
     3, 3, 3},
    {"3-D writes never grow", [](TEVT& e) { e.setLen(3), e.SetMultiDimValue(1, 0, 9.0f); }, 3, 3, 3},
    {"single-value setters give length 1", [](TEVT& e) { e.setLen(8), e.SetIntegerValue(3); }, 1, 8, 8},
    {"pointer takes two cells", [](TEVT& e) { e.SetPointer(&e); }, 2, 2, 2},
    {"frame reference takes three", [](TEVT& e) { e.SetBitmapPointer(&e); }, 3, 3, 3},
    {"Clear and SetNULL keep the storage", [](TEVT& e) { e.setLen(6), e.Clear(), e.SetNULL(); }, -1, 6, 6},
    {"SetToZero", [](TEVT& e) { e.SetNULL(), e.SetToZero(); }, 1, 1, 1},
};

TEST(EventStorage, LengthCapacityAndStorageRules) {
    for (const auto& c : StorageCases) {
        TEVT e(nullptr, 0);
        c.steps(e);
        EXPECT_EQ(e.Flen, c.len) << c.name;
        EXPECT_EQ(e.Fmaxlen, c.maxlen) << c.name;
        EXPECT_EQ(e.StorageLen(), c.storage) << c.name;
        // Pvalue is a raw pointer into DATA, so each step that reallocates has to refresh it; a
        // stale one would point at released memory.
        EXPECT_EQ(e.Pvalue, e.DATA.data()) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e.Pvalue) % 64, 0u) << c.name; // block routines' lanes
        // The integer view must follow the float view to the same cells, or raw-bit and float
        // access would drift apart after a growth.
        EXPECT_EQ(static_cast<void*>(e.PCardinalvalue), static_cast<void*>(e.Pvalue)) << c.name;
    }
}

TEST(EventStorage, CreateSetsMarkerTypeAndZeroCell) {
    TEVT e(nullptr, 0);
    EXPECT_EQ(e.CheckCode, 0xABC123);
    EXPECT_EQ(static_cast<uint32_t>(e.FlowType), DATA_FLOAT);
    EXPECT_EQ(e.DATA[0], 0.0f);
    EXPECT_TRUE(e.isValid());
    e.destroy();
    EXPECT_TRUE(e.isDestroyed());
    EXPECT_FALSE(e.isValid());
    e.destroy(); // harmless twice
    // With this setting too, a destroyed event has to answer false instead of throwing.
    ExpertPolicy.GodMode = -1;
    EXPECT_FALSE(e.isValid()); // traced, never raised on the block path
    // The policy is global, so it is put back for the tests that run later in the same process.
    // EXPECT does not stop the test, so this line is reached even when the check above fails.
    ExpertPolicy.GodMode = 0;
}

TEST(EventStorage, RegrowthShowsEarlierCells) {
    TEVT e = Ev({1, 2, 3, 4});
    // Shrinking changes only the length; cells 2 and 3 stay in storage. Growing back within the
    // storage does not clear them, so code that needs zeros after setLen has to write them itself.
    e.setLen(2);
    e.setLen(4);
    EXPECT_EQ(Cells(e), (std::vector<float>{1, 2, 3, 4}));
}

TEST(EventStorage, MoveKeepsTheStorageAndPointers) {
    TEVT a = Ev({5, 6});
    // Taken before the move, to show that the buffer changes owner instead of being copied. The
    // source must then report itself destroyed.
    const float* p = a.Pvalue;
    TEVT b(std::move(a));
    EXPECT_EQ(b.Pvalue, p);
    EXPECT_EQ(Cells(b), (std::vector<float>{5, 6}));
    EXPECT_TRUE(a.isDestroyed());
}

TEST(EventAccess, ModuloReadsAndEmptyValues) {
    TEVT e = Ev({10, 11, 12});
    // Indices past the end wrap: 7 modulo 3 is 1, which holds 11. Negative indices do not wrap and
    // read as 0.
    EXPECT_EQ(e.GetArrayValue(7), 11.0f);
    EXPECT_EQ(e.GetArrayValue(-1), 0.0f);
    EXPECT_EQ(e.GetIntegerArrayValue(4), 11);
    e.SetCardinalArrayValue(2, 0xDEADBEEF);
    EXPECT_EQ(e.GetCardinalArrayValue(5), 0xDEADBEEFu);
    EXPECT_EQ(e.GetColorArrayValue(-3), 0u);

    // A length change leaves stale cells in the storage: reads of an empty or
    // NULL event must give the empty value, not those cells.
    for (int32_t len : {0, -1}) {
        // 42.7 is nonzero in every reading, so a getter that looked at the cell without checking
        // the length would show up.
        TEVT s = Ev({42.7f, 3});
        s.setLen(len);
        EXPECT_EQ(s.GetArrayValue(0), 0.0f);
        EXPECT_EQ(s.GetValue(), 0.0f);
        EXPECT_EQ(s.GetIntegerValue(), 0);
        EXPECT_EQ(s.GetCardinalValue(), 0u);
        EXPECT_EQ(s.GetColorValue(), 0u);
        const TMIDI* m = s.GetMIDIArrayValue(0);
        // The OR is zero only when all four fields are. The getter has to return a readable
        // message even for an event with no cells.
        EXPECT_EQ(m->Channel | m->Msg | m->Data1 | m->Data2, 0);
        EXPECT_EQ(s.GetText(), "");
        EXPECT_TRUE(s.GetBytes().empty());
    }
}

TEST(EventAccess, MultiDimensionalCells) {
    TEVT e(nullptr, 6);
    // The expected cell fits three cells per row: 1*3+2 = 5, the last of six. Row 2 would start at
    // cell 6, past the end, and so reads as 0.
    e.SetMultiDimValue(1, 2, 7.5f);
    EXPECT_EQ(e.Pvalue[5], 7.5f);
    EXPECT_EQ(e.GetMultiDimValue(1, 2), 7.5f);
    EXPECT_EQ(e.GetMultiDimValue(2, 0), 0.0f);
    EXPECT_EQ(e.GetMultiDimValue(-1, 2), 0.0f);
}

TEST(EventAccess, RoundingIsHalfEvenAndClampsInsteadOfRaising) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float v;
        int32_t expected;
    } cases[] = {{2.5f, 2}, {3.5f, 4},        {-2.5f, -2},       {-0.6f, -1},
                 {nan, 0},  {inf, INT32_MAX}, {-inf, INT32_MIN}, {1e20f, INT32_MAX}};
    for (auto c : cases) {
        // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. NaN becomes 0 and values
        // outside int32 stop at its limits; a plain cast of those would be undefined behaviour.
        TEVT e = Ev({c.v});
        EXPECT_EQ(e.GetIntegerValue(), c.expected) << c.v;
        EXPECT_EQ(e.GetIntegerArrayValue(0), c.expected) << c.v;
    }
    // Bytes round the same way and then clamp to 0..255: -3 gives 0, 2.5 gives 2, 300 gives 255,
    // NaN gives 0 and 254.6 gives 255.
    TEVT b = Ev({-3, 2.5f, 300, nan, 254.6f});
    EXPECT_EQ(b.GetBytes(), (TByteArray{0, 2, 255, 0, 255}));
    b.SetBytes({7, 0, 255});
    EXPECT_EQ(Cells(b), (std::vector<float>{7, 0, 255}));
}

TEST(EventAccess, RawBitsSurviveAsTheyAre) {
    TEVT e(nullptr, 0);
    e.SetColorValue(0xFFFF0000); // reads as a NaN float
    EXPECT_TRUE(std::isnan(e.Pvalue[0]));
    EXPECT_EQ(e.GetColorValue(), 0xFFFF0000u);
    TEVT d(nullptr, 0);
    // Copying must carry the bits over untouched, since a colour or message in a cell need not be
    // a meaningful float.
    e.copyto(d);
    EXPECT_EQ(d.GetCardinalValue(), 0xFFFF0000u);
    e.SetMIDIArrayValue(1, TMIDI{3, 176, 7, 127});
    const TMIDI* m = e.GetMIDIArrayValue(3); // 3 modulo 2
    EXPECT_EQ(m->Channel, 3);
    EXPECT_EQ(m->Msg, 176);
    EXPECT_EQ(m->Data1, 7);
    EXPECT_EQ(m->Data2, 127);
}

TEST(EventAccess, PointerAndFrameReference) {
    int target = 0;
    TEVT e(nullptr, 0);
    e.SetPointer(&target);
    EXPECT_EQ(GetEVTPointerAt(e, 0), &target);
    // Read before the call, so the time kept in the third cell cannot be earlier. The slack of 1
    // below absorbs the rounding of that time to float.
    const double before = GetElapsedMs();
    e.SetBitmapPointer(&target);
    EXPECT_EQ(GetEVTPointerAt(e, 0), &target);
    EXPECT_GE(e.Pvalue[2], static_cast<float>(before) - 1.0f);
    // A pointer spans two cells, so a single cell cannot hold one and the lookup gives null.
    TEVT one = Ev({1});
    EXPECT_EQ(GetEVTPointerAt(one, 0), nullptr);
}

TEST(EventText, CellsHoldUTF16CodeUnits) {
    TEVT e(nullptr, 0);
    e.SetText("AB");
    EXPECT_EQ(Cells(e), (std::vector<float>{65, 66}));
    e.SetText("é€😀"); // one unit, one unit, a surrogate pair
    EXPECT_EQ(Cells(e), (std::vector<float>{0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(e.GetText(), "é€😀");
    e.SetText("");
    EXPECT_EQ(e.Flen, 0);

    TEVT trigger = Ev({1, 66});
    EXPECT_EQ(trigger.GetText(), ""); // first cell 1: a switch value, no text
    TEVT zero = Ev({0});
    EXPECT_EQ(zero.GetText(), "");
    // A zero in first place means no text, but later on it is a space. 66.9 truncates to 66, B,
    // and 65536 + 67 wraps to 67, C.
    TEVT gap = Ev({65, 0, 66.9f, 65536 + 67});
    EXPECT_EQ(gap.GetText(), "A BC"); // 0 shows as a space, cells truncate modulo 2^16
    TEVT lone = Ev({65, 0xD800});
    EXPECT_EQ(lone.GetText(), "A\xEF\xBF\xBD"); // a lone surrogate has no UTF-8 form
}

TEST(EventText, CommaTextLines) {
    TEVT e(nullptr, 0);
    e.SetText("a,\"b,c\",d");
    EXPECT_EQ(e.GetTextLineCount(), 3);
    EXPECT_EQ(e.GetTextLine(1), "b,c");
    // Line numbers wrap like cell indices: 4 modulo 3 is 1.
    EXPECT_EQ(e.GetTextLine(4), "b,c");
    EXPECT_EQ(e.GetTextLine(-1), "");

    TEVT one(nullptr, 0);
    one.SetText("a");
    // Writing past the last item pads with empty ones: items 1 to 4 are empty and x becomes item
    // 5, six in all.
    one.SetTextLine(5, "x");
    EXPECT_EQ(one.GetText(), "a,,,,,x");
    EXPECT_EQ(one.GetTextLineCount(), 6);

    TEVT empty(nullptr, 0);
    EXPECT_EQ(empty.GetTextLineCount(), 0);
    EXPECT_EQ(empty.GetTextLine(0), "");
    // A single empty line is written as a quoted empty string, which keeps it distinct from an
    // event with no lines.
    empty.SetTextLine(0, "");
    EXPECT_EQ(empty.GetText(), "\"\"");
    empty.SetTextLine(-1, "ignored");
    EXPECT_EQ(empty.GetText(), "\"\"");

    TEVT q(nullptr, 0);
    // The comma and quotes force quoting, with inner quotes doubled; the leading comma in the
    // result is the empty item 0.
    q.SetTextLine(1, "say \"hi\", now");
    EXPECT_EQ(q.GetText(), ",\"say \"\"hi\"\", now\"");
    EXPECT_EQ(q.GetTextLine(1), "say \"hi\", now");
    q.SetText("x,");
    EXPECT_EQ(q.GetTextLineCount(), 2); // a trailing comma ends with an empty item
}

TEST(EventText, TextLinesFromSeveralThreads) {
    TEVT e(nullptr, 0);
    e.SetText("alpha,beta,gamma");
    // Both threads only read the same event, so the two getters must tolerate concurrent calls. A
    // failed ASSERT returns from this lambda alone, and the joins below still run.
    auto reader = [&e] {
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(e.GetTextLine(i), (i % 3 == 0 ? "alpha" : i % 3 == 1 ? "beta" : "gamma"));
            ASSERT_EQ(e.GetTextLineCount(), 3);
        }
    };
    std::thread t1(reader), t2(reader);
    t1.join();
    t2.join();
}

TEST(EventCompare, CopyCompareAndChecksum) {
    TEVT src = Ev({1, 2, 3});
    TEVT dst(nullptr, 0);
    dst.FlowType = AUDIO;
    dst.FAudioPeak = 0.5f;
    src.copyto(dst);
    EXPECT_TRUE(dst.Compare(src));
    EXPECT_EQ(static_cast<uint32_t>(dst.FlowType), AUDIO); // only length and cells are copied
    EXPECT_EQ(dst.FAudioPeak, 0.5f);
    NullEv().copyto(dst);
    EXPECT_EQ(dst.Flen, -1);
    EXPECT_TRUE(dst.Compare(NullEv()));
    // NULL and empty both have no cells, yet they compare as different.
    EXPECT_FALSE(dst.Compare(Ev({})));

    int frame = 0;
    TEVT f1(nullptr, 0), f2(nullptr, 0);
    f1.SetBitmapPointer(&frame);
    f2.SetBitmapPointer(&frame);
    // The two calls above may have stored different times, so both are overwritten to make the
    // frames equal.
    f1.Pvalue[2] = 100.0f;
    f2.Pvalue[2] = 100.0f;
    EXPECT_TRUE(f1.Compare(f2));
    // Same frame address, newer time: the events must differ, so that a redrawn frame counts as a
    // change.
    f2.Pvalue[2] = 101.0f;
    EXPECT_FALSE(f1.Compare(f2));
    // Cells are compared as floats, so NaN is unequal even to the same NaN.
    f1.Pvalue[2] = f2.Pvalue[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(f1.Compare(f2));

    TEVT bits(nullptr, 0);
    for (uint32_t v : {1u, 2u, 3u})
        bits.SetCardinalArrayValue(bits.Flen < 0 ? 0 : bits.Flen, v);
    // The checksum is the sum of the cells read as integers: 1 + 2 + 3 = 6.
    EXPECT_EQ(bits.getCRC(), 6);
    EXPECT_EQ(NullEv().getCRC(), 0);
    TEVT neg(nullptr, 0);
    neg.SetCardinalValue(0xFFFFFFFE); // -2 as a signed cell
    EXPECT_EQ(neg.getCRC(), -2);
}

TEST(EventCompare, WholeEventChecks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Ev({0, 0}).isArrayOfZeros());
    EXPECT_FALSE(Ev({0, nan}).isArrayOfZeros());
    EXPECT_TRUE(Ev({1, 1}).isArrayOfOnes());
    // Silence is its own marker value, not 0; a NULL event counts as silent too.
    EXPECT_TRUE(Ev({SilenceValue}).isSilence());
    EXPECT_FALSE(Ev({0}).isSilence());
    EXPECT_TRUE(NullEv().isSilence());
    EXPECT_TRUE(Ev({}).isArrayOfOnes());
}

} // namespace

namespace {

// An event of Values.
void Fill(TEVT& e, std::initializer_list<float> Values) {
    // The length comes first because it may move the storage; Pvalue is read only afterwards.
    e.setLen(int32_t(Values.size()));
    int32_t i = 0;
    for (float v : Values)
        e.Pvalue[i++] = v;
}

} // namespace

// Lent storage: a borrower reads its lender's cells until anything changes it;
// then, and whenever the lender's storage moves or goes, it keeps the value it
// read in storage of its own.
TEST(EventLending, ABorrowerReadsTheLendersCellsUntilItChanges) {
    TEVT lender(nullptr, 4), inlet(nullptr, 1);
    Fill(lender, {1, 2, 3, 4});
    // Linking ties the borrower to its lender; borrowing then points it at the lender's cells. The
    // link outlasts a change, so the loop below borrows again without relinking.
    inlet.LinkLender(&lender);
    inlet.BorrowFrom(lender);
    EXPECT_TRUE(inlet.Borrowed());
    EXPECT_EQ(inlet.Pvalue, lender.Pvalue); // nothing copied
    lender.Pvalue[0] = 9;
    EXPECT_EQ(inlet.Pvalue[0], 9);

    struct Change {
        const char* name;
        std::function<void(TEVT&)> apply;
        std::vector<float> after;
    };
    TEVT three(nullptr, 3);
    Fill(three, {7, 8, 9});
    // Each change must first give the inlet its own copy, then act on it: Mult(2) turns 9, 2, 3, 4
    // into 18, 4, 6, 8. Clipping 7, 8, 9 to 0..7.5 gives 7, 7.5, 7.5.
    const Change changes[] = {
        {"cell set", [](TEVT& e) { e.SetArrayValue(1, 5); }, {9, 5, 3, 4}},
        {"raw cell", [](TEVT& e) { e.SetRawCell(0, 0); }, {0, 2, 3, 4}},
        {"scalar arithmetic", [](TEVT& e) { e.Mult(2); }, {18, 4, 6, 8}},
        {"same length shrink", [](TEVT& e) { e.setLen(2); }, {9, 2}},
        {"copied into", [&](TEVT& e) { three.copyto(e); }, {7, 8, 9}},
        {"clipped into", [&](TEVT& e) { three.ClipEVTTo(e, 0, 7.5f); }, {7, 7.5f, 7.5f}},
        {"text", [](TEVT& e) { e.SetText("ab"); }, {97, 98}},
    };
    for (const Change& c : changes) {
        Fill(lender, {9, 2, 3, 4});
        inlet.BorrowFrom(lender);
        c.apply(inlet);
        EXPECT_FALSE(inlet.Borrowed()) << c.name;
        EXPECT_NE(inlet.Pvalue, lender.Pvalue) << c.name;
        EXPECT_EQ(Cells(inlet), c.after) << c.name;
        EXPECT_EQ(Cells(lender), (std::vector<float>{9, 2, 3, 4})) << c.name; // the lender untouched
    }
}

TEST(EventLending, BorrowersKeepTheirValueWhenTheLendersStorageMovesOrGoes) {
    TEVT lender(nullptr, 2), a(nullptr, 1), b(nullptr, 1), c(nullptr, 1);
    Fill(lender, {1, 2});
    a.LinkLender(&lender);
    b.LinkLender(&lender);
    c.LinkLender(&a); // c reads what a reads
    a.BorrowFrom(lender);
    b.BorrowFrom(lender);
    c.BorrowFrom(a);
    // All three borrowers, c through a included, must take their copies before the old buffer is
    // released. The write of 5 that follows shows they no longer share cells.
    lender.setLen(64); // grows: the storage moves
    lender.Pvalue[0] = 5;
    for (TEVT* e : {&a, &b, &c}) {
        EXPECT_FALSE(e->Borrowed());
        EXPECT_EQ(Cells(*e), (std::vector<float>{1, 2}));
    }

    // Gone: the borrowers unlink and keep what they read.
    auto gone = std::make_unique<TEVT>(nullptr, 2);
    Fill(*gone, {3, 4});
    // Linking again replaces the earlier lender.
    a.LinkLender(gone.get());
    a.BorrowFrom(*gone);
    gone.reset();
    EXPECT_FALSE(a.Borrowed());
    // A link left in place would dangle once the lender is destroyed.
    EXPECT_EQ(a.FLender, nullptr);
    EXPECT_EQ(Cells(a), (std::vector<float>{3, 4}));

    // A borrower that goes first leaves no trace in its lender.
    auto early = std::make_unique<TEVT>(nullptr, 1);
    early->LinkLender(&lender);
    early->BorrowFrom(lender);
    early.reset();
    lender.setLen(200); // would touch the freed borrower
    EXPECT_EQ(lender.Flen, 200);

    // A moved lender hands nobody its storage: they keep their value.
    TEVT moved(nullptr, 2);
    Fill(moved, {6, 7});
    b.LinkLender(&moved);
    b.BorrowFrom(moved);
    // The buffer itself survives in target, but b was linked to the source, so it copies its cells
    // and unlinks rather than following the move.
    TEVT target = std::move(moved);
    EXPECT_FALSE(b.Borrowed());
    EXPECT_EQ(b.FLender, nullptr);
    EXPECT_EQ(Cells(b), (std::vector<float>{6, 7}));
}
