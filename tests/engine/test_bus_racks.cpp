// Buses between racks of real workspaces: the scope a Set module chooses
// (patch, rack, workspace, global) decides which Get modules see its bus, and
// MIDI buses cross racks that run on their own threads, one block later.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/standard/uListbox.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uMIDIBusModules.h"
#include "engine/structure/uWorkspace.h"
#include "tests/engine/bus_test_support.h"
#include "tests/engine/rack_test_support.h"

namespace tarvo {
namespace {

using testing::Notes;
using testing::SetNotes;

class BusRacks : public testing::RackTest {
  protected:
    void SetUp() override {
        RackTest::SetUp();
        testing::RegisterBusFamilies();
        ClearAllBuses();
    }
    void TearDown() override {
        List.DestroyWorkspaces(); // the modules before their buses
        ClearAllBuses();
        testing::UnregisterBusFamilies();
        RackTest::TearDown();
    }
    template <class M> M* Add(TuPatch* P, int32_t Num, const std::string& Name, int32_t Target = btGlobal) {
        return testing::AddBusModule<M>(P, Num, Name, Target);
    }
};

TEST_F(BusRacks, TargetScopeDecidesWhoSeesTheBus) {
    ASSERT_NE(List.additionalWorkspace, nullptr);
    TuRack* r1 = AddRack("r1", 2, 0);
    TuRack* r2 = AddRack("r2", 1, 0);
    TuRack* r3 = List.additionalWorkspace->AddRack();
    TuPatch* writer = r1->Patches[0];
    TuPatch* sameRack = r1->Patches[1];
    TuPatch* sameWorkspace = r2->Patches[0];
    TuPatch* elsewhere = r3->Patches[0];
    struct TCase {
        TBusTarget Target;
        bool SameRack, SameWorkspace, Elsewhere;
    } cases[] = {{btPatch, false, false, false},
                 {btRack, true, false, false},
                 {btWorkspace, true, true, false},
                 {btGlobal, true, true, true}};
    for (const TCase& tc : cases) {
        SCOPED_TRACE("target " + std::to_string(tc.Target));
        const std::string name = "scoped" + std::to_string(tc.Target);
        auto* set = Add<TpgBus_Set_Data_or_Array>(writer, ModuleTypeSetBus, name, tc.Target);
        ASSERT_NE(set->Bus(), nullptr);
        EXPECT_EQ(set->Bus()->targetindex, tc.Target);
        auto sees = [&](TuPatch* p) {
            return Add<TpgBus_Get_Data_or_Array>(p, ModuleTypeGetBus, name)->Bus() == set->Bus();
        };
        EXPECT_TRUE(sees(writer));
        EXPECT_EQ(sees(sameRack), tc.SameRack);
        EXPECT_EQ(sees(sameWorkspace), tc.SameWorkspace);
        EXPECT_EQ(sees(elsewhere), tc.Elsewhere);
    }
    // Changing the target moves the module to another bus and deletes the old one.
    auto* set = Add<TpgBus_Set_Data_or_Array>(writer, ModuleTypeSetBus, "moving", btPatch);
    const int32_t old = set->FIndex;
    set->target->setItemIndex(btGlobal);
    Drain(qtMain, 2);
    EXPECT_NE(set->FIndex, old);
    EXPECT_TRUE(BusAt(old)->destroyed);
}

TEST_F(BusRacks, MIDIBusCrossesRacksOnTheirThreadsOneBlockLater) {
    TuRack* ra = AddRack("a", 1, 0);
    TuRack* rb = AddRack("b", 1, 0);
    TuRack* rc = AddRack("c", 1, 0);
    auto* s1 = Add<TpgBus_Set_MIDI>(ra->Patches[0], ModuleTypeSetMIDIBus, "keys");
    auto* s2 = Add<TpgBus_Set_MIDI>(rb->Patches[0], ModuleTypeSetMIDIBus, "keys");
    auto* get = Add<TpgBus_Get_MIDI>(rc->Patches[0], ModuleTypeGetMIDIBus, "keys");
    // Independent racks run in one group, each on its own thread.
    Block();
    ASSERT_EQ(Groups().size(), 1u);
    for (uint8_t k = 1; k <= 20; ++k) {
        SetNotes(s1->Variable, {k});
        SetNotes(s2->Variable, {uint8_t(100 + k)});
        Block();
        std::vector<int> got = Notes(*get->Variable->EVT);
        std::sort(got.begin(), got.end());
        if (k > 1) {
            EXPECT_EQ(got, (std::vector<int>{k - 1, 100 + k - 1})) << "block " << int(k);
        }
    }
}

} // namespace
} // namespace tarvo
