#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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
    TuComponent* found = &d;
    EXPECT_FALSE(reg.findByID(123, found));
    EXPECT_EQ(found, nullptr);
    reg.remove(&c, 9);
    reg.remove(&c, 9); // absent: nothing happens
    EXPECT_EQ(reg.Count(), 0);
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
