/*
 * Checks the life of a component: the identities it gets, its entry in the global id list, its
 * owner, its destruction and its turn in the staggered refresh. The fixture installs an empty list
 * of its own, so lookups and counts see only the components a test makes. Components are found by
 * UID, which can be changed on request, or by OriginalUID, the stamp that stays unique after its
 * component is freed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uComponent.h"
#include "core/services/uIDList.h"

using namespace tarvo;

namespace {

class ComponentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = GetGlobalIDList();
        SetGlobalIDList(&registry);
    }
    // Components made as locals in a test body are gone by now, so they unregister from this
    // fixture's list before the former one is put back.
    void TearDown() override { SetGlobalIDList(saved); }
    TuIDList registry;
    TuIDList* saved = nullptr;
};

class TuFader : public TuComponent {
  public:
    using TuComponent::TuComponent;
};
// The flag is static because it is read after the object has been freed. The destructor body runs
// before the base destructor, so it sees true only if the object was marked before destruction
// reached this class.
class TuSwitch : public TuComponent {
  public:
    using TuComponent::TuComponent;
    ~TuSwitch() override { destroyedFlagSeen = IsDestroyed(); }
    static inline bool destroyedFlagSeen = false;
};

TEST_F(ComponentTest, NewComponentsGetDistinctRegisteredIds) {
    TuComponent a, b;
    EXPECT_NE(a.UID(), b.UID());
    EXPECT_NE(a.OriginalUID.load(), b.OriginalUID.load());
    EXPECT_NE(a.PresetUIDStr, b.PresetUIDStr);
    EXPECT_EQ(a.UIDStr(), std::to_string(a.UID()));
    EXPECT_GT(a.UID(), 0);
    EXPECT_EQ(registry.GetComponent(a.UID()), &a);
    EXPECT_EQ(registry.FindByOriginalUID(a.OriginalUID), &a);
    EXPECT_FALSE(a.IsDestroyed());
}

// Covers the three outcomes of a request: the id is already its own, is free, or belongs to
// another component.
TEST_F(ComponentTest, SetUIDTakesAFreeIdAndNeverStealsOne) {
    TuComponent a, b;
    int64_t aId = a.UID();
    int64_t bOld = b.UID();

    // The current id: nothing changes.
    b.SetUID(bOld);
    EXPECT_EQ(b.UID(), bOld);
    EXPECT_EQ(registry.GetComponent(bOld), &b);

    // A free id is taken and the old one released.
    b.SetUID(777);
    EXPECT_EQ(b.UID(), 777);
    EXPECT_EQ(b.UIDStr(), "777");
    EXPECT_EQ(registry.GetComponent(bOld), nullptr);

    // An id held by another live object: a fresh one is drawn instead.
    b.SetUID(aId);
    // The refused request still gives up 777: b ends with a new id, and neither 777 nor a's id
    // leads to b.
    EXPECT_NE(b.UID(), aId);
    EXPECT_NE(b.UID(), 777);
    EXPECT_EQ(b.UIDStr(), std::to_string(b.UID()));
    EXPECT_EQ(a.UID(), aId);
    EXPECT_EQ(registry.GetComponent(aId), &a);
    EXPECT_EQ(registry.GetComponent(b.UID()), &b);
    EXPECT_EQ(registry.GetComponent(777), nullptr);
}

// A stamp is never given twice: a message recorded for a freed component
// finds nothing, not the component made after it.
TEST_F(ComponentTest, StampsOfFreedComponentsAreNeverGivenAgain) {
    std::set<int64_t> stamps, ids;
    for (int i = 0; i < 2000; ++i) {
        auto* c = new TuComponent();
        EXPECT_TRUE(stamps.insert(c->OriginalUID).second);
        EXPECT_TRUE(ids.insert(c->UID()).second);
        EXPECT_EQ(registry.GetComponent(c->UID()), c);
        // Every second component also draws new identities, so the loop collects 3000 different
        // stamps from 2000 components, though the heap may hand out the same addresses again.
        if (i % 2) {
            c->recreateAllID();
            EXPECT_TRUE(stamps.insert(c->OriginalUID).second);
        }
        c->Free();
    }
    // Looked up only after the last component is freed, so a stamp given to a later component
    // would show here.
    for (int64_t st : stamps)
        ASSERT_EQ(registry.FindByOriginalUID(st), nullptr);
    EXPECT_EQ(registry.Count(), 0);
}

TEST_F(ComponentTest, RecreateAllIDChangesEveryIdentity) {
    TuComponent a;
    // Copied first, because the call overwrites them and the old values are needed to show that
    // they no longer find anything.
    int64_t uid = a.UID(), stamp = a.OriginalUID;
    std::string preset = a.PresetUIDStr;
    a.recreateAllID();
    EXPECT_NE(a.UID(), uid);
    EXPECT_NE(a.OriginalUID.load(), stamp);
    EXPECT_NE(a.PresetUIDStr, preset);
    EXPECT_EQ(registry.FindByOriginalUID(stamp), nullptr);
    EXPECT_EQ(registry.FindByOriginalUID(a.OriginalUID), &a);
    EXPECT_EQ(registry.GetComponent(uid), nullptr);
}

TEST_F(ComponentTest, DestructionUnregistersAndMarksDestroyed) {
    auto* s = new TuSwitch();
    // Read before Free, after which the object must not be touched.
    int64_t uid = s->UID(), stamp = s->OriginalUID;
    TuSwitch::destroyedFlagSeen = false;
    s->Free();
    EXPECT_TRUE(TuSwitch::destroyedFlagSeen); // already "destroying" inside its own destructor
    EXPECT_EQ(registry.GetComponent(uid), nullptr);
    EXPECT_EQ(registry.FindByOriginalUID(stamp), nullptr);
    EXPECT_FALSE(registry.IsRegistered(s));
    // A null pointer counts as destroyed, so callers need no separate null test.
    EXPECT_TRUE(IsDestroyed(nullptr));
}

TEST_F(ComponentTest, DestructionBeginsOnlyOnceARunningFadeStepLetsGo) {
    // A fade step holds the fade lock while it writes into a target it found
    // alive; destroying that target must wait for the step to end.
    auto* s = new TuSwitch();
    Lock(Lockers.LockFadePresets, nullptr);
    std::thread destroyer([s] { s->Free(); });
    // Gives the other thread time to reach the lock. If it starts late, the two checks below still
    // hold, so a slow machine can't make them fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Reading s is valid only while this thread holds the lock, which keeps the destroyer from
    // going on.
    EXPECT_EQ(s->ComponentState() & csDestroying, 0u);
    EXPECT_TRUE(registry.IsRegistered(s));
    // Must come before join: the destroyer waits for this lock, and joining first would never
    // return.
    UnLock(Lockers.LockFadePresets);
    destroyer.join();
    EXPECT_FALSE(registry.IsRegistered(s));
}

TEST_F(ComponentTest, ClassTest) {
    TuFader f;
    TuSwitch s;
    EXPECT_FALSE(f.IsDestroyedOrNotGoodClass<TuFader>());
    // A derived object passes for its base class too; only an unrelated class, as with the switch
    // below, is refused.
    EXPECT_FALSE(f.IsDestroyedOrNotGoodClass<TuComponent>());
    EXPECT_TRUE(s.IsDestroyedOrNotGoodClass<TuFader>());
}

TEST_F(ComponentTest, OwnerDestroysWhatItOwns) {
    auto* owner = new TuComponent();
    auto* child = new TuFader(owner);
    auto* grandChild = new TuSwitch(child);
    int64_t childId = child->UID(), grandId = grandChild->UID();
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(child->Owner(), owner);

    // A child freed on its own leaves its owner's list.
    auto* other = new TuFader(owner);
    // If the freed child stayed in the list, the owner would later destroy it a second time.
    other->Free();
    EXPECT_EQ(owner->ComponentCount(), 1);

    // Frees the whole chain: the owner destroys the child, which in turn destroys the grandchild.
    owner->Free();
    EXPECT_EQ(registry.GetComponent(childId), nullptr);
    EXPECT_EQ(registry.GetComponent(grandId), nullptr);
    EXPECT_EQ(registry.Count(), 0);
}

// A component is due when the running counter reaches its own slot, taken from its UID, so the
// work is spread over the blocks. With a cycle of 4, the component whose low bits are 2 is due in
// block 2 only.
TEST_F(ComponentTest, StaggeredRefreshSpreadsOverTheCycle) {
    std::vector<std::unique_ptr<TuComponent>> comps;
    for (int i = 0; i < 4; ++i) {
        comps.push_back(std::make_unique<TuComponent>());
        comps.back()->SetUID(0x50000 + i); // low 16 bits 0, 1, 2, 3
    }
    int32_t savedMax = TarvoSettings.CptRefreshMax, savedC = TarvoSettings.CptRefresh;
    TarvoSettings.CptRefreshMax = 4;
    for (int block = 0; block < 4; ++block) {
        TarvoSettings.CptRefresh = block;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(comps[i]->needCptRefresh(), i == block) << block << " " << i;
    }
    TarvoSettings.CptRefreshMax = savedMax;
    TarvoSettings.CptRefresh = savedC;

    int32_t savedSMax = TarvoSettings.SlowCptMax, savedS = TarvoSettings.SlowCpt;
    TarvoSettings.SlowCptMax = 345;
    int hits = 0;
    // One full slow cycle: whichever slot the component falls in, it must be due exactly once in
    // 345 blocks.
    for (int block = 0; block < 345; ++block) {
        TarvoSettings.SlowCpt = block;
        hits += comps[2]->needSlowCptRefresh();
    }
    EXPECT_EQ(hits, 1);
    // These settings are global, so the former values are put back for the tests that follow.
    TarvoSettings.SlowCptMax = savedSMax;
    TarvoSettings.SlowCpt = savedS;
}

} // namespace
