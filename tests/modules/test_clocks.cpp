// The clock modules: the clock at every note division (dotted too) and in
// interval mode over an injected master clock, never two blocks in a row,
// density and toggle, off as NULL; tempo to delay; the divider; the idle clock.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {
namespace {

enum { COn = 0, CSync = 1, CDotted = 2, CInterval = 3, CDuration = 4, CDensity = 5, CTrig = 6, CToggle = 7 };

class Clocks : public GeneratorsTest {
  protected:
    // The block indexes of the clock's triggers over ABlocks blocks.
    std::vector<int> Run(TuModule* M, int ABlocks) {
        std::vector<int> at;
        for (int b = 0; b < ABlocks; ++b) {
            Block({M});
            if (V(M, CTrig) == 1) at.push_back(b);
        }
        return at;
    }
};

TEST_F(Clocks, EveryNoteDivisionDottedOrNotOverTheMasterClock) {
    SetTempo(120);
    const float perQuarter[] = {1, 2, 3, 4, 6, 8, 12, 16, 32};
    for (int32_t item = 3; item <= 11; ++item)
        for (bool dotted : {false, true}) {
            TuModule* m = Make(360);
            Choose(m, CSync, item);
            T(m, CDotted)->SetValue(dotted ? 1 : 0, false);
            Master->RestartClick();
            const float f = perQuarter[item - 3] / (dotted ? 1.5f : 1.0f);
            const double period = 500.0 / f;
            const std::vector<int> at = Run(m, 3000);
            EXPECT_NEAR(V(m, CDuration), period, 1e-3) << item << " dotted " << dotted;
            ASSERT_GT(at.size(), 10u) << item;
            for (size_t k = 1; k < at.size(); ++k) {
                ASSERT_GT(at[k] - at[k - 1], 1) << "two blocks in a row, item " << item << " dotted " << dotted;
                if (period > 2 * BlockMs()) { // slower than two blocks: no tick is lost
                    ASSERT_NEAR((at[k] - at[k - 1]) * BlockMs(), period, BlockMs() + 1e-9)
                        << item << " dotted " << dotted << " tick " << k;
                }
            }
            delete m;
        }
}

TEST_F(Clocks, CycleAndBarFollowTheSynchroAndStopWithIt) {
    SetTempo(120);
    for (int32_t item : {1, 2}) {
        TuModule* m = Make(360);
        Choose(m, CSync, item);
        Master->RestartClick();
        const std::vector<int> at = Run(m, 4000); // about 11.6 s
        const double period = item == 1 ? 4000 : 2000;
        EXPECT_NEAR(V(m, CDuration), period, 1e-3);
        ASSERT_GE(at.size(), 2u);
        for (size_t k = 1; k < at.size(); ++k)
            EXPECT_NEAR((at[k] - at[k - 1]) * BlockMs(), period, BlockMs() + 1e-9);
        delete m;
    }
    TuModule* bar = Make(360);
    Choose(bar, CSync, 2);
    Master->onOff->SetValueNoCallBack(0); // transport off: no bar starts, no ticks
    EXPECT_TRUE(Run(bar, 1500).empty());
}

TEST_F(Clocks, IntervalModeAndOffAsNull) {
    TuModule* m = Make(360);
    T(m, CInterval)->SetValue(100, false);
    std::vector<int> at = Run(m, 200);
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[0], 0); // at once after creation
    for (size_t k = 1; k < at.size(); ++k)
        EXPECT_EQ(at[k] - at[k - 1], 35); // 100 ms rounded up to whole blocks of 2.9 ms
    EXPECT_EQ(V(m, CDuration), 100);
    T(m, COn)->SetValue(0, false);
    Block({m});
    EXPECT_EQ(Out(m, CTrig).Len, -1);
    T(m, COn)->SetValue(1, false);
    Block({m});
    EXPECT_EQ(Out(m, CTrig).Len, 1); // switching on again ticks at once
    EXPECT_EQ(V(m, CTrig), 1);
}

TEST_F(Clocks, DensityDropsTicksAndToggleFollowsTriggers) {
    SetRandomSeed(3);
    TuModule* m = Make(360);
    Choose(m, CSync, 3); // beat
    T(m, CDensity)->SetValue(0, false);
    EXPECT_TRUE(Run(m, 2000).empty());
    EXPECT_EQ(V(m, CToggle), 0);
    T(m, CDensity)->SetValue(1, false);
    const std::vector<int> all = Run(m, 2000);
    ASSERT_GT(all.size(), 4u);
    T(m, CDensity)->SetValue(0.5f, false);
    int kept = 0;
    float toggle = V(m, CToggle);
    for (int b = 0; b < 20000; ++b) {
        Block({m});
        if (V(m, CTrig) == 1) {
            ++kept;
            EXPECT_NE(V(m, CToggle), toggle);
            toggle = V(m, CToggle);
        } else {
            EXPECT_EQ(V(m, CToggle), toggle);
        }
    }
    // About 116 beats in the run, half of them kept.
    EXPECT_GT(kept, 30);
    EXPECT_LT(kept, 90);
}

TEST_F(Clocks, TempoToDelay) {
    TuModule* m = Make(469);
    const struct {
        float Tempo;
        int32_t Item;
        bool Dotted;
        float Ms;
    } cases[] = {{120, 3, false, 500}, {120, 4, true, 375}, {120, 1, false, 2000}, {120, 0, false, 4000},
                 {60, 2, false, 2000}, {120, 11, false, 15.625f}, {90, 5, false, 222.2222f}};
    for (const auto& c : cases) {
        T(m, 0)->SetValue(c.Tempo, false);
        Choose(m, 1, c.Item);
        T(m, 2)->SetValue(c.Dotted ? 1 : 0, false);
        m->Process();
        EXPECT_NEAR(V(m, 3), c.Ms, 1e-3) << c.Tempo << " " << c.Item;
    }
    T(m, 0)->SetValue(0, false); // a tempo of 0 gives a huge but finite delay
    m->Process();
    EXPECT_TRUE(std::isfinite(V(m, 3)));
}

TEST_F(Clocks, DividerCountsInputTriggers) {
    for (int32_t div : {1, 3}) {
        TuModule* m = Make(449);
        T(m, 3)->SetValue(float(div), false);
        if (div == 3) { // after creation with the default divider the count is ready for the first
            TuModule* fresh = Make(449);
            T(fresh, 1)->SetValue(1, false);
            fresh->Process();
            EXPECT_EQ(V(fresh, 2), 1);
        }
        T(m, 4)->SetValue(1, false); // restart: the next input gives an output
        std::vector<int> outs;
        for (int k = 1; k <= 9; ++k) {
            T(m, 1)->EVT->Pvalue[0] = 1;
            m->Process();
            T(m, 4)->EVT->Pvalue[0] = 0;
            if (V(m, 2) == 1) outs.push_back(k);
            EXPECT_EQ(V(m, 1), 0); // the input is consumed
            m->Process();
            EXPECT_EQ(V(m, 2), 0);
        }
        EXPECT_EQ(outs, div == 1 ? std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9}) : std::vector<int>({1, 4, 7}));
    }
    TuModule* off = Make(449);
    T(off, 0)->SetValue(0, false);
    T(off, 1)->EVT->Pvalue[0] = 1;
    off->Process();
    EXPECT_EQ(V(off, 2), 1); // off: the input passes
    T(off, 1)->EVT->Pvalue[0] = 0;
    off->Process();
    EXPECT_EQ(V(off, 2), 0);
}

TEST_F(Clocks, IdleClockCountsRefreshTurns) {
    const int32_t savedMax = TarvoSettings.CptRefreshMax, savedTurn = TarvoSettings.CptRefresh;
    TarvoSettings.CptRefreshMax = 1; // every block is every component's refresh turn
    TarvoSettings.CptRefresh = 0;
    TuModule* m = Make(890);
    Set(m, 2, 10);
    int last = -1;
    std::vector<int> gaps;
    for (int b = 0; b < 100; ++b) {
        m->Process();
        if (V(m, 1) == 1) {
            if (last >= 0) gaps.push_back(b - last);
            last = b;
        }
    }
    ASSERT_GE(gaps.size(), 3u);
    for (int g : gaps) {
        EXPECT_GE(g, 10);
        EXPECT_LE(g, 11);
        EXPECT_EQ(g, gaps[0]);
    }
    EXPECT_NE(T(m, 2)->FSymbol.find(" ms)"), std::string::npos);
    TarvoSettings.CptRefreshMax = savedMax;
    TarvoSettings.CptRefresh = savedTurn;
}

} // namespace
} // namespace tarvo::testing
