// The mapping of list items to numbers.
#include <gtest/gtest.h>

#include "controls/standard/uListItems.h"

namespace tarvo {
namespace {

TEST(ListItems, MappingLabelAndNumber) {
    const struct {
        const char* item;
        int32_t index;
        float mapped;
        bool uses;
        const char* label;
    } cases[] = {
        {"Slow=0.25", 0, 0.25f, true, "Slow"},
        {"b=2,5", 1, 2.5f, true, "b"}, // "," reads as the decimal point
        {"c", 2, 2, false, "c"},
        {"x=", 0, 0, true, "x="},     // a final "=" maps to the index, yet counts
        {"=5", 1, 5, true, "=5"},     // a leading "=" maps, the label stays whole
        {"a=b=3", 4, 3, true, "a=b"}, // the last "=" counts
        {"k=v", 3, 3, true, "k"},     // no number: the index
        {"", 7, 7, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ListItemMappedValue(c.item, c.index), c.mapped) << c.item;
        EXPECT_EQ(ListItemUsesMapping(c.item, c.index), c.uses) << c.item;
        EXPECT_EQ(ListItemLabel(c.item), c.label) << c.item;
    }
}

TEST(ListItems, AnalyseOverTheList) {
    TListMapping m = AnalyseListMapping({"a=1", "b=2.5", "c"});
    EXPECT_TRUE(m.UseMapping);
    EXPECT_FLOAT_EQ(m.MaxValue, 2.5f);
    m = AnalyseListMapping({"a", "b", "c"});
    EXPECT_FALSE(m.UseMapping);
    EXPECT_FLOAT_EQ(m.MaxValue, 2);
    m = AnalyseListMapping({"low=-3", "lower=-5"});
    EXPECT_TRUE(m.UseMapping);
    EXPECT_FLOAT_EQ(m.MaxValue, 0); // never below 0
    EXPECT_FALSE(AnalyseListMapping({}).UseMapping);
}

} // namespace
} // namespace tarvo
