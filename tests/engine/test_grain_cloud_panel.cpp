// The grain-cloud panel: where each grain of the player's table is drawn.
#include <gtest/gtest.h>

#include <vector>

#include "engine/modules/uGrainTable.h"

namespace tarvo::testing {
namespace {

// A grain table as a grain-cloud player keeps it.
class GrainTable : public TuGrainCloudSource {
  public:
    explicit GrainTable(int32_t ASlots) : Slots(size_t(ASlots)) {}
    void Set(int32_t i, int64_t start, int32_t read, int64_t length) {
        TGrain& g = Slots[size_t(i)];
        g.FStartPosition = start;
        g.FReadPosition = read;
        g.FOriginalNumSamples = length;
        g.Valid = true;
    }
    int32_t GrainSlotCount() const override { return MaxGrains; }
    const TGrain* GrainSlots() const override { return Slots.data(); }
    std::vector<TGrain> Slots;
    int32_t MaxGrains = 0;
};

TEST(GrainCloud, GrainsAreReadWhereTheyPlayAndWrapAtTheEnd) {
    struct {
        int64_t start;
        int32_t read;
        int64_t length;
        float expected;
    } cases[] = {
        {900, 200, 1000, 0.1f}, // past the end: wrapped to the start
        {250, 0, 1000, 0.25f},
        {5, 5, 0, 0},          // a sound without samples: the left edge
        {-100, 0, 1000, 0.9f}, // a start before the sound still lands inside it
    };
    GrainTable t(1);
    for (const auto& c : cases) {
        t.Set(0, c.start, c.read, c.length);
        EXPECT_FLOAT_EQ(GrainPosition(t.Slots[0]), c.expected) << c.start << "+" << c.read << "/" << c.length;
    }
}

TEST(GrainCloud, OnlyValidGrainsOfTheFirst64SlotsAreRead) {
    GrainTable t(100);
    for (int32_t i = 0; i < 100; ++i)
        t.Set(i, i, 0, 100);
    t.Slots[3].Valid = false;
    t.MaxGrains = 100;
    float pos[MaxShownGrains];
    ASSERT_EQ(ReadGrainPositions(t, pos), 63);
    EXPECT_FLOAT_EQ(pos[2], 0.02f);
    EXPECT_FLOAT_EQ(pos[3], 0.04f); // slot 3 skipped
    EXPECT_FLOAT_EQ(pos[62], 0.63f);
    t.MaxGrains = 2;
    EXPECT_EQ(ReadGrainPositions(t, pos), 2);
}

} // namespace
} // namespace tarvo::testing
