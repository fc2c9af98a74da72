#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unordered_map>
#include <vector>

#include "TraceCapture.h"
#include "core/services/uComponent.h"
#include "core/services/uIDList.h"

using namespace tarvo;

namespace {

class TuKnob : public TuComponent {
  public:
    using TuComponent::TuComponent;
};
class TuBigKnob : public TuKnob {
  public:
    using TuKnob::TuKnob;
};

class IDListTest : public tarvo::testing::TraceCapture {
  protected:
    void SetUp() override {
        TraceCapture::SetUp();
        saved = GetGlobalIDList();
        SetGlobalIDList(&registry);
    }
    void TearDown() override {
        SetGlobalIDList(saved);
        TraceCapture::TearDown();
    }
    TuIDList registry;
    TuIDList* saved = nullptr;
};

TEST_F(IDListTest, AddRemoveAndExistence) {
    TuIDList reg; // a registry of its own, with plain entries
    TuComponent c, d;
    reg.add(&c, 0, 5);
    EXPECT_EQ(reg.GetComponent(5), &c);
    EXPECT_FALSE(reg.IDExists(&c, 5)); // held by the asking object
    EXPECT_TRUE(reg.IDExists(&d, 5));
    EXPECT_FALSE(reg.IDExists(&d, 6));
    reg.add(&c, 5, 9);
    EXPECT_EQ(reg.GetComponent(5), nullptr);
    EXPECT_EQ(reg.GetComponent(9), &c);
    EXPECT_THROW(reg.add(&d, 0, 9), EListError);
    EXPECT_EQ(reg.GetComponent(9), &c);
    // Tested and taken in one step: a held id leaves both entries as they were.
    reg.add(&d, 0, 7);
    EXPECT_FALSE(reg.TryAdd(&d, 7, 9));
    EXPECT_EQ(reg.GetComponent(7), &d);
    EXPECT_EQ(reg.GetComponent(9), &c);
    EXPECT_TRUE(reg.TryAdd(&d, 7, 8));
    EXPECT_EQ(reg.GetComponent(7), nullptr);
    EXPECT_EQ(reg.GetComponent(8), &d);
    reg.remove(&d, 8);
    TuComponent* found = &d;
    EXPECT_FALSE(reg.findByID(123, found));
    EXPECT_EQ(found, nullptr);
    reg.remove(&c, 9);
    reg.remove(&c, 9); // absent: nothing happens
    EXPECT_EQ(reg.Count(), 0);
}

// Far more entries than the tables start with, removed and added again in
// waves (a workspace opened over and over): every look-up agrees with a
// plain model, ids and stamps alike.
TEST_F(IDListTest, LookUpsFollowGrowthAndRemovalWaves) {
    TuIDList reg;
    std::unordered_map<int64_t, TuComponent*> ids, stamps;
    std::vector<TuComponent> objects(64);
    uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return int64_t((seed >> 1) % 400000) + 1; // keys come back: removed, then added again
    };
    for (int wave = 0; wave < 3; ++wave) {
        for (int i = 0; i < 100000; ++i) {
            const int64_t k = next();
            TuComponent* c = &objects[size_t(k % 64)];
            if (ids.count(k)) {
                reg.remove(c, k);
                ids.erase(k);
            } else {
                reg.add(c, 0, k);
                ids[k] = c;
            }
            const int64_t st = next();
            reg.SetOriginalUID(c, 0, st);
            stamps[st] = c;
            if (i % 3 == 0) {
                reg.RemoveOriginalUID(c, st);
                stamps.erase(st);
            }
        }
        ASSERT_EQ(reg.Count(), int32_t(ids.size()));
        for (int64_t k = 1; k <= 400000; k += 7) {
            const auto it = ids.find(k);
            ASSERT_EQ(reg.GetComponent(k), it == ids.end() ? nullptr : it->second) << k;
            const auto st = stamps.find(k);
            ASSERT_EQ(reg.FindByOriginalUID(k), st == stamps.end() ? nullptr : st->second) << k;
        }
    }
    for (TuComponent& c : objects) {
        EXPECT_TRUE(reg.IsRegistered(&c));
        reg.UnregisterComponent(&c);
        EXPECT_FALSE(reg.IsRegistered(&c));
    }
}

// Stamps counted up and addresses handed out in order keep their order in
// the registry: made and freed in waves, with keys that share a home slot
// and long runs of removed slots, every look-up still agrees with a model.
TEST_F(IDListTest, OrderedStampsAndAddressesFollowWavesAndSharedHomes) {
    TuIDList reg;
    std::vector<TuComponent> objects(3000);
    std::unordered_map<int64_t, TuComponent*> stamps;
    int64_t next = 0;
    size_t firstLive = 0;
    for (int wave = 0; wave < 6; ++wave) {
        for (size_t i = 0; i < objects.size(); ++i) {
            const int64_t st = ++next;
            reg.SetOriginalUID(&objects[i], 0, st);
            stamps[st] = &objects[i];
        }
        // Most go again in the order they came: a long run of removed slots.
        for (int64_t st = int64_t(firstLive) + 1; st <= next - 100; ++st)
            if (const auto it = stamps.find(st); it != stamps.end()) {
                reg.RemoveOriginalUID(it->second, st);
                stamps.erase(it);
            }
        firstLive = size_t(next - 100);
        // Keys whose low bits agree: one home for all, placed one after another.
        for (int64_t k = 1; k <= 40; ++k) {
            const int64_t st = (k << 40) + wave;
            reg.SetOriginalUID(&objects[size_t(k)], 0, st);
            stamps[st] = &objects[size_t(k)];
        }
        for (int64_t k = 1; k <= 40; k += 3) {
            const int64_t st = (k << 40) + wave;
            reg.RemoveOriginalUID(stamps[st], st);
            stamps.erase(st);
        }
        for (int64_t st = 1; st <= next + 50; ++st) {
            const auto it = stamps.find(st);
            ASSERT_EQ(reg.FindByOriginalUID(st), it == stamps.end() ? nullptr : it->second) << st;
        }
        for (int64_t k = 1; k <= 41; ++k) {
            const auto it = stamps.find((k << 40) + wave);
            ASSERT_EQ(reg.FindByOriginalUID((k << 40) + wave), it == stamps.end() ? nullptr : it->second)
                << k;
        }
        EXPECT_TRUE(reg.OriginalUIDExists(next));
        EXPECT_FALSE(reg.OriginalUIDExists(1));
    }
    for (size_t i = 0; i < objects.size(); i += 2)
        reg.UnregisterComponent(&objects[i]);
    for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(reg.IsRegistered(&objects[i]), i % 2 == 1) << i;
}

// Fresh registration draws again while a drawn id or stamp is taken, also
// past removed slots, and lets the component's old id and stamp go; the same
// draw as the old id or stamp stays.
std::vector<int64_t> gDraws;
int64_t ScriptedDraw() {
    const int64_t v = gDraws.front();
    gDraws.erase(gDraws.begin());
    return v;
}

TEST_F(IDListTest, FreshRegistrationSkipsTakenKeysAndDropsTheOldOnes) {
    TuIDList reg;
    TuComponent a, b, c;
    for (int64_t k = 1; k <= 40; ++k)
        reg.add(&a, 0, k);
    for (int64_t k = 1; k <= 40; k += 2)
        reg.remove(&a, k); // removed slots among the taken ones
    reg.SetOriginalUID(&b, 0, 500);
    reg.add(&b, 0, 100);
    // The id: 2 and 4 are taken, 3 was removed and is free again; the stamp: 500 is b's.
    gDraws = {2, 500, 4, 3, 700};
    EXPECT_EQ(reg.RegisterFresh(&c, 0, 0, ScriptedDraw), std::make_pair(int64_t(3), int64_t(700)));
    EXPECT_TRUE(gDraws.empty());
    EXPECT_EQ(reg.GetComponent(3), &c);
    EXPECT_EQ(reg.GetComponent(2), &a);
    EXPECT_EQ(reg.FindByOriginalUID(500), &b);
    EXPECT_EQ(reg.FindByOriginalUID(700), &c);
    // Again for b: its old id and stamp go.
    gDraws = {3, 700, 200, 800};
    EXPECT_EQ(reg.RegisterFresh(&b, 100, 500, ScriptedDraw), std::make_pair(int64_t(200), int64_t(800)));
    EXPECT_EQ(reg.GetComponent(100), nullptr);
    EXPECT_EQ(reg.FindByOriginalUID(500), nullptr);
    EXPECT_EQ(reg.GetComponent(200), &b);
    EXPECT_EQ(reg.FindByOriginalUID(700), &c);
    // A draw equal to the component's own old (unregistered) id and stamp keeps them.
    gDraws = {300, 900};
    EXPECT_EQ(reg.RegisterFresh(&b, 300, 900, ScriptedDraw), std::make_pair(int64_t(300), int64_t(900)));
    EXPECT_EQ(reg.GetComponent(300), &b);
    EXPECT_EQ(reg.FindByOriginalUID(900), &b);
    EXPECT_EQ(reg.Count(), 20 + 1 + 2); // a: 20; c: 3; b: 200 (not its old id in that call) and 300
}

TEST_F(IDListTest, FindAllByClassAndByUserAddress) {
    TuKnob k;
    TuBigKnob big;
    TuComponent plain;
    big.UserAddress = "/stage/big";
    TuSmallList<TuComponent*> list;
    list.Add(&plain); // emptied first
    registry.findAllClasses<TuKnob>(list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Contains(&k));
    EXPECT_TRUE(list.Contains(&big));
    EXPECT_GE(list.Capacity(), registry.Count());
    registry.findAllClassesUserAddress(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], &big);
}

TEST_F(IDListTest, TestErrorsCountsLiveControls) {
    TuKnob a, b, c;
    TuComponent notAKnob;
    registry.testErrors<TuKnob>();
    EXPECT_EQ(PanelLines(), (std::vector<std::string>{"test ID errors", "ID count = 3"}));
}

// Components created, re-identified, looked up and destroyed on several threads
// at once: every id stays unique and the registry ends empty.
TEST_F(IDListTest, UsableFromSeveralThreads) {
    constexpr int Threads = 6, Rounds = 400;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            std::vector<TuComponent*> mine;
            for (int i = 0; i < Rounds; ++i) {
                auto* c = new TuKnob();
                // Everyone asks for the same few ids: collisions must be re-drawn.
                c->SetUID(1000 + (i % 7));
                mine.push_back(c);
                if (registry.GetComponent(c->UID()) != c) ++mismatches;
                if (registry.FindByOriginalUID(c->OriginalUID) != c) ++mismatches;
                if (i % 3 == t % 3) {
                    mine.front()->Free();
                    mine.erase(mine.begin());
                }
            }
            for (auto* c : mine)
                c->Free();
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(registry.Count(), 0);
}

} // namespace
