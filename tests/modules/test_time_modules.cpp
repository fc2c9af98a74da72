// The time modules with an injected clock and time zone: the time and date
// across midnight and a daylight-saving change, elapsed time between
// triggers, and the millisecond count.
#include <atomic>
#include <cstdlib>
#include <ctime>

#include "controls/standard/uListbox.h"
#include "modules/data/pgTime.h"
#include "tests/modules/DataTestSupport.h"

namespace tarvo::testing {
namespace {

std::atomic<int64_t> WallMs{0};
std::atomic<int64_t> ClockMs{0};

class TimeModules : public DataModulesTest {
  protected:
    void SetUp() override {
        DataModulesTest::SetUp();
        const char* tz = std::getenv("TZ");
        HadTZ = tz != nullptr;
        if (tz) OldTZ = tz;
        // Central European time with its rules written out: no zone files needed.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        SetTimeModulesClocks([] { return double(ClockMs.load()); }, [] { return WallMs.load(); });
    }
    void TearDown() override {
        SetTimeModulesClocks(nullptr, nullptr);
        if (HadTZ)
            setenv("TZ", OldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        DataModulesTest::TearDown();
    }
    bool HadTZ = false;
    std::string OldTZ;
};

constexpr int64_t Ms(int64_t UtcSeconds) {
    return UtcSeconds * 1000;
}
// 2026-12-31 22:59:59 UTC is 23:59:59 in Central European winter time.
constexpr int64_t NewYearEve = Ms(1798757999);
// 2026-03-29 00:59:59 UTC is 01:59:59 CET; a second later it is 03:00:00 CEST.
constexpr int64_t SpringForward = Ms(1774745999);

float V(TuModule* M, int32_t Terminal) {
    return M->TabFader(Terminal).Control->EVT->GetValue();
}

enum { tHH, tMM, tSS, tTick };
enum { dYear, dMonth, dDay, dWeekday, dTick };

int32_t Weekday(TuModule* D) {
    return dynamic_cast<TuListBox*>(D->TabFader(dWeekday).Control)->getItemIndex();
}

// The time T and the date D after a block in which both ticked.
struct TShown {
    float HH, MM, SS, Day, Month, Year;
    int32_t Weekday; // 0 Sunday
};
void ExpectTicked(TuModule* T, TuModule* D, const TShown& W) {
    EXPECT_EQ(V(T, tTick), 1);
    EXPECT_EQ(V(T, tHH), W.HH);
    EXPECT_EQ(V(T, tMM), W.MM);
    EXPECT_EQ(V(T, tSS), W.SS);
    EXPECT_EQ(V(D, dTick), 1);
    EXPECT_EQ(V(D, dDay), W.Day);
    EXPECT_EQ(V(D, dMonth), W.Month);
    EXPECT_EQ(V(D, dYear), W.Year);
    EXPECT_EQ(Weekday(D), W.Weekday);
}

TEST_F(TimeModules, TimeAndDateAcrossMidnight) {
    WallMs = NewYearEve + 999;
    auto* t = MakeData(209);
    auto* d = MakeData(701);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(d, nullptr);
    // From creation on the time shows; the date's first block ticks.
    EXPECT_EQ(V(t, tHH), 23);
    EXPECT_EQ(V(t, tSS), 59);
    d->Process();
    EXPECT_EQ(V(d, dTick), 1);
    EXPECT_EQ(V(d, dDay), 31);
    EXPECT_EQ(V(d, dMonth), 12);
    EXPECT_EQ(V(d, dYear), 2026);
    EXPECT_EQ(Weekday(d), 4); // Thursday
    t->Process();
    d->Process();
    EXPECT_EQ(V(t, tTick), 0);
    EXPECT_EQ(V(d, dTick), 0);

    WallMs = NewYearEve + 1000;
    t->Process();
    d->Process();
    ExpectTicked(t, d, {0, 0, 0, 1, 1, 2027, 5}); // Friday

    // Within the same second nothing ticks.
    WallMs = NewYearEve + 1500;
    t->Process();
    EXPECT_EQ(V(t, tTick), 0);
}

TEST_F(TimeModules, TimeAcrossADaylightSavingChange) {
    WallMs = SpringForward;
    auto* t = MakeData(209);
    EXPECT_EQ(V(t, tHH), 1);
    EXPECT_EQ(V(t, tMM), 59);
    WallMs = SpringForward + 1000;
    t->Process();
    EXPECT_EQ(V(t, tTick), 1);
    EXPECT_EQ(V(t, tHH), 3);
    EXPECT_EQ(V(t, tMM), 0);
    EXPECT_EQ(V(t, tSS), 0);
}

// Where summer time starts at midnight, the clocks skip from 23:59:59 to
// 01:00:00 of the next day: the date still turns over.
TEST_F(TimeModules, DateAndTimeWhenSummerTimeStartsAtMidnight) {
    setenv("TZ", "ABC3ABD,M10.1.0/0,M3.5.0/0", 1);
    tzset();
    // 2026-10-04 02:59:59 UTC is Saturday 23:59:59 at UTC-3.
    const int64_t beforeMidnight = Ms(1791082799);
    WallMs = beforeMidnight;
    auto* t = MakeData(209);
    auto* d = MakeData(701);
    d->Process();
    EXPECT_EQ(V(t, tHH), 23);
    EXPECT_EQ(V(d, dDay), 3);
    EXPECT_EQ(Weekday(d), 6); // Saturday
    WallMs = beforeMidnight + 1000;
    t->Process();
    d->Process();
    ExpectTicked(t, d, {1, 0, 0, 4, 10, 2026, 0}); // Sunday
}

enum { eTrigger, eElapsed };

TEST_F(TimeModules, ElapsedTimeBetweenTriggers) {
    auto* m = MakeData(470);
    ASSERT_NE(m, nullptr);
    for (int64_t at : {1000, 1250, 1500}) {
        ClockMs = at;
        Feed(m, eTrigger, {1});
        m->Process();
        Feed(m, eTrigger, {0});
        m->Process();
        EXPECT_EQ(V(m, eElapsed), at == 1000 ? 0 : 250) << at;
    }
    // A held trigger counts once.
    ClockMs = 2000;
    Feed(m, eTrigger, {1});
    m->Process();
    ClockMs = 2100;
    m->Process();
    EXPECT_EQ(V(m, eElapsed), 500);
}

enum { cStart, cStop, cDuration, cCurrent, cCounting, cFinished, cPrecise };

TEST_F(TimeModules, CountMsByBlocksOrByTheClock) {
    TarvoSettings.BlocDurationMs = 4;
    auto* m = MakeData(361);
    ASSERT_NE(m, nullptr);
    Feed(m, cDuration, {10});
    Feed(m, cStart, {1});
    m->Process();
    Feed(m, cStart, {0});
    EXPECT_EQ(V(m, cCurrent), 4);
    EXPECT_EQ(V(m, cCounting), 1);
    m->Process();
    EXPECT_EQ(V(m, cFinished), 0);
    m->Process();
    // Whole blocks: it ends one block past the duration at most.
    EXPECT_EQ(V(m, cCurrent), 12);
    EXPECT_EQ(V(m, cFinished), 1);
    EXPECT_EQ(V(m, cCounting), 0);
    m->Process();
    EXPECT_EQ(V(m, cFinished), 0);
    EXPECT_EQ(V(m, cCurrent), 12);

    // By the clock, and a stop in the block of a start wins.
    Feed(m, cPrecise, {1});
    ClockMs = 5000;
    Feed(m, cStart, {1});
    m->Process();
    Feed(m, cStart, {0});
    ClockMs = 5007;
    m->Process();
    EXPECT_EQ(V(m, cCurrent), 7);
    Feed(m, cStart, {1});
    Feed(m, cStop, {1});
    m->Process();
    EXPECT_EQ(V(m, cCounting), 0);
    EXPECT_EQ(V(m, cCurrent), 0);

    // Duration 0 ends in the first counting block.
    Feed(m, cStop, {0});
    Feed(m, cDuration, {0});
    m->Process();
    EXPECT_EQ(V(m, cFinished), 1);
}

} // namespace
} // namespace tarvo::testing
