// The tool-bar icons drawn on a worker: the pool gets nothing from the worker
// itself, takes them all the first time it is handed out, with the same
// pixels as icons drawn in place; a pooled name keeps its picture, and a pool
// that is replaced before it was asked for takes none.
#include <gtest/gtest.h>

#include <string>

#include "app/mainform/uMainFormIcons.h"
#include "controls/base/uImagePool.h"
#include "primitives/TuBitMap.h"

namespace tarvo {
namespace {

bool SamePixels(const TuBitMap& A, const TuBitMap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            if (A.Pixel(x, y) != B.Pixel(x, y)) return false;
    return true;
}

TEST(MainFormIcons, DrawnOnAWorkerTheyAreHandedOverWholeWhenThePoolIsFirstAskedFor) {
    TuImagePool inPlace;
    ASSERT_EQ(AddMainFormIcons(inPlace), static_cast<int32_t>(MainFormIconNames().size()));

    TuImagePool pool;
    auto* mine = new TuBitMap(2, 2);
    ASSERT_TRUE(pool.AddBitMapInThePool(mine, MainFormIconNames().front()));
    SetImagePool(&pool);
    AddMainFormIconsLater();
    EXPECT_EQ(pool.ImagePoolDictionary.size(), 1u) << "the worker never writes the pool";
    ASSERT_EQ(ImagePool(), &pool);
    EXPECT_EQ(pool.ImagePoolDictionary.size(), MainFormIconNames().size());
    EXPECT_EQ(pool.ImagePoolDictionary[MainFormIconNames().front()], mine)
        << "a pooled name keeps its picture";
    for (size_t i = 1; i < MainFormIconNames().size(); ++i) {
        const std::string& n = MainFormIconNames()[i];
        ASSERT_TRUE(pool.IsInPool(n)) << n;
        EXPECT_EQ(pool.ImagePoolDictionary[n]->Width(), MainIconSize) << n;
        EXPECT_TRUE(SamePixels(*pool.ImagePoolDictionary[n], *inPlace.ImagePoolDictionary[n])) << n;
    }
    EXPECT_EQ(AddMainFormIcons(pool), 0) << "nothing is drawn twice";

    // Replaced before anyone asked: the old pool takes them, the new one none.
    TuImagePool other;
    AddMainFormIconsLater();
    SetImagePool(&other);
    EXPECT_TRUE(other.ImagePoolDictionary.empty());
    SetImagePool(nullptr);
    AddMainFormIconsLater();
    EXPECT_EQ(ImagePool(), nullptr);
}

} // namespace
} // namespace tarvo
