// The named-bus table: the double buffer that delivers block k's writes in
// block k+1 whatever the order of writers and readers, how writers of one
// block combine, scopes, ids that are never handed out twice on rows that
// are, the caps on buses created by other computers, and the id-based
// operations of the binds panel, scripts and the network.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/structure/uBusRegistry.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo {
namespace {

class BusRegistry : public testing::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ClearAllBuses();
        TarvoSettings.EngineCount = 100;
    }
    void TearDown() override {
        ClearAllBuses();
        TarvoSettings.EngineCount = 0;
        ModuleTest::TearDown();
    }
    static void NextBlock() {
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        PrepareBusesForBlock();
    }
    static TEVT Values(std::vector<float> v) {
        TEVT e(nullptr, static_cast<int32_t>(v.size()));
        for (size_t i = 0; i < v.size(); ++i)
            e.Pvalue[i] = v[i];
        return e;
    }
    static std::vector<float> Read(int32_t Index, int32_t Channel = 0) {
        TEVT e(nullptr, 0);
        if (!GetBusEVT(Index, Channel, e)) return {-999};
        return std::vector<float>(e.Pvalue, e.Pvalue + std::max(e.Flen, 0));
    }
    static void Write(int32_t Index, std::vector<float> v, int32_t Channel = 0) {
        TBusRec* b = BusAt(Index);
        TBusLock l(*b);
        WriteBus(nullptr, *b, Channel, Values(std::move(v)), BusAppends(b->typ));
    }
};

TEST_F(BusRegistry, ReaderGetsTheLastBlocksValueWhateverTheOrder) {
    for (bool writerFirst : {true, false}) {
        SCOPED_TRACE(writerFirst ? "writer first" : "reader first");
        ClearAllBuses();
        const int32_t bus = AddBus(nullptr, "level", gvData, 1, false);
        std::vector<float> seen;
        for (int k = 1; k <= 4; ++k) {
            NextBlock();
            if (writerFirst) Write(bus, {float(k)});
            seen.push_back(Read(bus).empty() ? 0 : Read(bus)[0]);
            if (!writerFirst) Write(bus, {float(k)});
        }
        EXPECT_EQ(seen, (std::vector<float>{0, 1, 2, 3}));
        // A block without writer: the last value stays readable.
        NextBlock();
        NextBlock();
        EXPECT_EQ(Read(bus), std::vector<float>{4});
    }
}

TEST_F(BusRegistry, WritersOfOneBlockSumOrAppend) {
    struct TCase {
        TBusType Typ;
        std::vector<float> A, B, Expected;
    } cases[] = {
        {gvData, {1}, {2}, {3}},
        {gvData, {1, 2}, {10, 20}, {11, 22}}, // arrays element by element
        {gvAudio, {0.25f, -0.5f}, {0.5f, 0.5f}, {0.75f, 0}},
        {gvMIDI, {1}, {2}, {1, 2}}, // in the order the writers ran
        {gvText, {65}, {66}, {65, 66}},
        {gvColor, {7}, {8}, {7, 8}},
    };
    for (const TCase& tc : cases) {
        SCOPED_TRACE("bus type " + std::to_string(tc.Typ));
        ClearAllBuses();
        const int32_t bus = AddBus(nullptr, "mix", tc.Typ, 1, false);
        NextBlock();
        Write(bus, {99, 99, 99}); // an earlier block's content must not remain
        NextBlock();
        Write(bus, tc.A);
        Write(bus, tc.B);
        NextBlock();
        EXPECT_EQ(Read(bus), tc.Expected);
    }
}

TEST_F(BusRegistry, FlipEmptiesEveryChannelAndBadChannelsAreTraced) {
    const int32_t bus = AddBus(nullptr, "stereo", gvAudio, 2, false);
    NextBlock();
    Write(bus, {1}, 0);
    Write(bus, {2}, 1);
    NextBlock();
    Write(bus, {5}, 0); // channel 1 not written in this block
    NextBlock();
    EXPECT_EQ(Read(bus, 0), std::vector<float>{5});
    EXPECT_EQ(Read(bus, 1), std::vector<float>{});
    EXPECT_EQ(Read(bus, 2), std::vector<float>{-999});
    Drain(qtGraphic);
    EXPECT_TRUE(Traced("invalid audio bus channel in STEREO"));
}

TEST_F(BusRegistry, ScopesDecideWhichBusAModuleSees) {
    const TBusScopeKeys here{11, 22, 33};
    const TBusScopeKeys otherPatch{12, 22, 33}, otherRack{14, 23, 33}, otherWorkspace{15, 24, 34};
    struct TCase {
        TBusTarget Target;
        uintptr_t Key;
        bool Here, OtherPatch, OtherRack, OtherWorkspace;
    } cases[] = {{btGlobal, 0, true, true, true, true},
                 {btWorkspace, 33, true, true, true, false},
                 {btRack, 22, true, true, false, false},
                 {btPatch, 11, true, false, false, false}};
    for (const TCase& tc : cases) {
        ClearAllBuses();
        AddBus(nullptr, " Level ", gvData, 1, false, tc.Target, tc.Key);
        EXPECT_EQ(FindBusIndexSeenFrom("level", here) == 0, tc.Here) << tc.Target;
        EXPECT_EQ(FindBusIndexSeenFrom("LEVEL", otherPatch) == 0, tc.OtherPatch) << tc.Target;
        EXPECT_EQ(FindBusIndexSeenFrom("LEVEL", otherRack) == 0, tc.OtherRack) << tc.Target;
        EXPECT_EQ(FindBusIndexSeenFrom("LEVEL", otherWorkspace) == 0, tc.OtherWorkspace) << tc.Target;
        // The exact-name look-up of binds and the network ignores scope.
        EXPECT_EQ(FindBusIndex("LEVEL"), 0);
        EXPECT_EQ(FindBusIndex("level"), -1);
    }
    // One name in several scopes: each patch sees the nearest, whichever
    // was made first, and the last made of one scope.
    ClearAllBuses();
    const int32_t mine = AddBus(nullptr, "X", gvData, 1, false, btPatch, 11);
    const int32_t rack = AddBus(nullptr, "X", gvData, 1, false, btRack, 22);
    AddBus(nullptr, "X", gvData, 1, false);
    const int32_t global = AddBus(nullptr, "X", gvData, 1, false);
    EXPECT_EQ(FindBusIndexSeenFrom("x", here), mine);
    EXPECT_EQ(FindBusIndexSeenFrom("x", otherPatch), rack);
    EXPECT_EQ(FindBusIndexSeenFrom("x", otherRack), global);
    EXPECT_EQ(FindBusInScope("x", btGlobal, 99), global);
}

TEST_F(BusRegistry, DeletedBusesKeepTheirIdAndTheLastOwnerDeletes) {
    int owners[2];
    const int32_t first = AddBus(&owners[0], "A", gvData, 1, false);
    AttachBusOwner(first, &owners[0]);
    AttachBusOwner(first, &owners[1]);
    DetachBusOwner(first, &owners[0]);
    EXPECT_FALSE(BusAt(first)->destroyed);
    DetachBusOwner(first, &owners[1]);
    ASSERT_TRUE(BusAt(first)->destroyed);
    EXPECT_EQ(FindBusIndex("A"), -1);
    EXPECT_EQ(Read(first), std::vector<float>{-999});
    EXPECT_FALSE(SetBusEVT(first, 0, Values({1})));
    // The same name again is a new bus; the old id keeps naming the deleted one.
    const int32_t second = AddBus(nullptr, "A", gvData, 1, false);
    EXPECT_NE(second, first);
    EXPECT_EQ(FindBusIndex("A"), second);
    EXPECT_TRUE(BusAt(first)->destroyed);
    EXPECT_EQ(BusCount(), 1);
}

// A deleted bus's row goes to a later bus once the blocks that may still
// read it have ended, never before; the old id then names no bus, whatever
// is written into the row, and look-ups take the bus made last, not the
// last row.
TEST_F(BusRegistry, ARowIsTakenAgainOnlyAfterTheBlocksThatMayReadItAndNeverAnswersForItsOldBus) {
    const int32_t old = AddBus(nullptr, "OLD", gvData, 1, false);
    const int32_t other = AddBus(nullptr, "NEW", gvData, 1, false);
    TBusRec* row = BusAt(old);
    NextBlock();
    Write(old, {5});
    DeleteBus(old);
    // Within this block and the next, a bus made gets a new row.
    const int32_t soon = AddBus(nullptr, "SOON", gvData, 1, false);
    EXPECT_NE(BusAt(soon), row);
    NextBlock();
    const int32_t next = AddBus(nullptr, "NEXT", gvData, 1, false);
    EXPECT_NE(BusAt(next), row);
    EXPECT_EQ(BusRowCount(), 4);
    NextBlock();
    const int32_t taker = AddBus(nullptr, "NEW", gvText, 1, false);
    ASSERT_EQ(BusAt(taker), row) << "the old row is taken again";
    EXPECT_EQ(BusRowCount(), 4);
    EXPECT_EQ(BusCount(), 4);
    EXPECT_EQ(BusAt(old), nullptr);
    EXPECT_EQ(row->Id, taker);
    Write(taker, {7});
    NextBlock();
    EXPECT_EQ(Read(taker), std::vector<float>{7});
    EXPECT_EQ(Read(old), std::vector<float>{-999});
    EXPECT_FALSE(SetBusEVT(old, 0, Values({1})));
    EXPECT_FALSE(SetBusValueAt(old, 0, 0, 1));
    EXPECT_FALSE(BusChangedRecently(old));
    DeleteBus(old); // the old id deletes nothing now
    EXPECT_FALSE(BusAt(taker)->destroyed);
    // Made after "NEW" in an earlier row: the one made last.
    EXPECT_EQ(FindBusIndex("NEW"), taker);
    EXPECT_NE(other, taker);
    EXPECT_EQ(BusIds(), (std::vector<int32_t>{other, soon, next, taker}));
}

// Buses made and deleted block after block, as a workspace opened again and
// again makes and deletes its buses, fill no more rows than live at once:
// the buses of other computers still find room.
TEST_F(BusRegistry, BusesMadeAndDeletedBlockAfterBlockLeaveRoomForSharedBuses) {
    for (int k = 0; k < 3 * MaxSharedBuses; ++k) {
        const int32_t b = AddBus(nullptr, "turn " + std::to_string(k), gvData, 1, false);
        NextBlock();
        DeleteBus(b);
    }
    EXPECT_LE(BusRowCount(), int32_t(BusRowReuseBlocks) + 1);
    EXPECT_GE(AddSharedBus("from afar", gvData), 0);
}

TEST_F(BusRegistry, BusesFromOtherComputersAreCapped) {
    EXPECT_EQ(AddSharedBus(std::string(MaxSharedBusNameLength + 1, 'n'), gvData), -1);
    EXPECT_EQ(AddSharedBus("   ", gvData), -1);
    const int32_t ok = AddSharedBus(std::string(MaxSharedBusNameLength, 'n'), gvData);
    ASSERT_GE(ok, 0);
    EXPECT_TRUE(BusAt(ok)->Shared);
    EXPECT_EQ(BusAt(ok)->Module, nullptr);
    // Local buses are not capped; the network stops at the table's cap.
    while (BusCount() < MaxSharedBuses)
        AddBus(nullptr, "local", gvData, 1, false);
    EXPECT_EQ(AddSharedBus("one more", gvData), -1);
    EXPECT_EQ(BusCount(), MaxSharedBuses);
    // The cap counts live buses: a deleted one makes room.
    DeleteBus(ok);
    EXPECT_GE(AddSharedBus("one more", gvData), 0);
}

TEST_F(BusRegistry, NetworkPacketsAndScriptValues) {
    const int32_t bus = AddBus(nullptr, "net", gvData, 1, true);
    NextBlock();
    // A series of two packets; the bus changes only with the last one.
    EXPECT_TRUE(SetBusEVTAt(bus, 2, 4, false, Values({3, 4})));
    EXPECT_FALSE(BusChangedRecently(bus));
    EXPECT_TRUE(SetBusEVTAt(bus, 0, 4, true, Values({1, 2})));
    EXPECT_TRUE(BusChangedRecently(bus));
    EXPECT_FALSE(SetBusEVTAt(bus, 3, 4, true, Values({1, 2}))); // past the series
    EXPECT_FALSE(SetBusEVTAt(bus, 0, 1 << 24, true, Values({1})));
    NextBlock();
    EXPECT_EQ(Read(bus), (std::vector<float>{1, 2, 3, 4}));
    // A script sets one element; the others stay from the last block.
    EXPECT_TRUE(SetBusValueAt(bus, 0, 5, 9));
    NextBlock();
    EXPECT_EQ(Read(bus), (std::vector<float>{1, 2, 3, 4, 0, 9}));
    NextBlock();
    NextBlock();
    EXPECT_FALSE(BusChangedRecently(bus));
}

} // namespace
} // namespace tarvo
