#pragma once
// Test support of the array modules: a case is a module type, the events fed
// to its inlets in order (each through SetEVTValue, as a wire delivers them)
// and the outlets expected afterwards.
#include <cstring>
#include <utility>

#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"

#include "modules/arrays/pgArrayConventions.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {

struct TStep {
    int32_t T; // terminal
    E Ev;
};

struct TArrayCase {
    const char* What;
    int32_t Num;
    std::vector<TStep> Feed;
    std::vector<TStep> Expect;
    int32_t Q1 = -1;
};

// Same length and the same 32-bit patterns.
inline bool SameBits(const E& a, const E& b) {
    return a.Len == b.Len && (a.V.empty() || std::memcmp(a.V.data(), b.V.data(), a.V.size() * 4) == 0);
}

inline float Bits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

class ArrayModulesTest : public ModulesTest {
  protected:
    void Run(const std::vector<TArrayCase>& Cases) {
        for (const TArrayCase& c : Cases) {
            TuModule* m = MakeNum(c.Num, c.Q1);
            ASSERT_NE(m, nullptr) << c.What;
            for (const TStep& s : c.Feed)
                Feed(m, s.T, s.Ev);
            for (const TStep& s : c.Expect)
                EXPECT_TRUE(Equal(Out(m, s.T), s.Ev)) << c.What << ", terminal " << s.T << ": "
                                                      << Show(Out(m, s.T)) << " expected " << Show(s.Ev);
        }
    }
    static void Press(TuModule* M, int32_t Terminal) { Feed(M, Terminal, {1}); }
};

// A patch of its own with Family registered and 2 ms blocks, for patches
// saved and loaded and run block by block.
template <void (*Family)(TModuleTypeTable&)>
class PatchModulesTest : public ArrayModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ArrayModulesTest::SetUp();
        OpenPatch({Family}, {.BlockMs = 2.0f});
    }
    void TearDown() override {
        ClosePatch();
        ArrayModulesTest::TearDown();
    }
    // The outlets (module, terminal) Watched recorded block after block by two runs agree bit for bit.
    static void ExpectSameBlocks(const std::vector<E>& Before, const std::vector<E>& After,
                                 const std::vector<std::pair<int32_t, int32_t>>& Watched) {
        ASSERT_EQ(Before.size(), After.size());
        for (size_t i = 0; i < Before.size(); ++i)
            EXPECT_TRUE(SameBits(Before[i], After[i]))
                << "block " << i / Watched.size() << ", module " << Watched[i % Watched.size()].first << ": "
                << Show(Before[i]) << " vs " << Show(After[i]);
    }
};

} // namespace tarvo::testing
