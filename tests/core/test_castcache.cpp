// The remembered cast answers as dynamic_cast does, whichever part of an
// object it is given and at every stage of the object's construction and
// destruction.
#include <gtest/gtest.h>

#include <vector>

#include "core/base/uCastCache.h"

using namespace tarvo;

namespace {

struct TBase {
    virtual ~TBase() = default;
    int B = 0;
};
struct TSide {
    virtual ~TSide() = default;
    int S = 0;
};
struct TWanted : TBase {
    int W = 0;
};
// The wanted part lies after another one: the answer is not the given address.
struct TLater : TSide, TWanted {};
// Two base parts in one object, only the second under the wanted class: from
// either the cast finds the same wanted part, at a different distance.
struct THolder : TBase {};
struct TTwoBases : THolder, TWanted {};

// Each stage of a TLeaf asks whether the object is a TMid yet (or still).
std::vector<bool> gSeenAsMid;
void Ask(TBase* AThis);
struct TAsking : TBase {
    TAsking() { Ask(this); }
    ~TAsking() override { Ask(this); }
};
struct TMid : TAsking {};
void Ask(TBase* AThis) {
    gSeenAsMid.push_back(CachedCast<TMid>(AThis) != nullptr);
}
struct TLeaf : TMid {
    TLeaf() { Ask(this); }
    ~TLeaf() override { Ask(this); }
};

TEST(CastCache, AnswersAsTheCastForEveryPartAndStage) {
    TBase plain;
    TWanted wanted;
    TLater later;
    TTwoBases two;
    TAsking notWanted;
    const std::vector<TBase*> parts{nullptr,
                                    &plain,
                                    &wanted,
                                    static_cast<TWanted*>(&later),
                                    static_cast<THolder*>(&two),
                                    static_cast<TWanted*>(&two),
                                    &notWanted};
    // Twice: first the cast's answers are remembered, then they are read back.
    for (int round = 0; round < 2; ++round)
        for (TBase* p : parts) {
            EXPECT_EQ(CachedCast<TWanted>(p), dynamic_cast<TWanted*>(p)) << round;
            EXPECT_EQ(CachedCast<TSide>(p), dynamic_cast<TSide*>(p)) << round;
            // A const part answers through the same table, as a const cast would.
            const TBase* c = p;
            EXPECT_EQ(CachedCast<const TWanted>(c), dynamic_cast<const TWanted*>(c)) << round;
        }
    EXPECT_EQ(CachedCast<TSide>(static_cast<TWanted*>(&later)), static_cast<TSide*>(&later));
    EXPECT_EQ(CachedCast<TWanted>(static_cast<TBase*>(static_cast<THolder*>(&two))),
              static_cast<TWanted*>(&two));

    gSeenAsMid.clear();
    for (int round = 0; round < 2; ++round)
        delete new TLeaf;
    EXPECT_EQ(gSeenAsMid, (std::vector<bool>{false, true, true, false, false, true, true, false}));
}

} // namespace
