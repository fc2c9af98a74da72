// The tool-bar icons drawn on a worker: the pool gets nothing from the worker
// itself; each icon is handed over the first time the pool is asked for it
// (drawn then on the main thread when the worker has not come to it), all
// of them to the old pool once the pool is replaced, with the same pixels as
// icons drawn in place; a pooled name keeps its picture, and icons begun
// while there is no pool go to none.
#include <gtest/gtest.h>

#include <set>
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

TEST(MainFormIcons, DrawnOnAWorkerEachIsHandedOverWhenThePoolIsFirstAskedForIt) {
    const std::vector<std::string>& names = MainFormIconNames();
    TuImagePool inPlace;
    ASSERT_EQ(AddMainFormIcons(inPlace), static_cast<int32_t>(names.size()));

    TuImagePool pool;
    auto* mine = new TuBitMap(2, 2);
    ASSERT_TRUE(pool.AddBitMapInThePool(mine, names.front()));
    SetImagePool(&pool);
    AddMainFormIconsLater();
    EXPECT_EQ(pool.ImagePoolDictionary.size(), 1u) << "the worker never writes the pool";
    ASSERT_EQ(ImagePool(), &pool);
    EXPECT_EQ(pool.ImagePoolDictionary.size(), 1u) << "handing out the pool waits for no icon";

    // The last icon first (the worker draws from the first): asked for by
    // each kind of look-up, it is there with the pixels drawn in place.
    const std::string& last = names.back();
    EXPECT_TRUE(pool.IsInPool(last));
    EXPECT_TRUE(SamePixels(*pool.ImagePoolDictionary[last], *inPlace.ImagePoolDictionary[last]));
    const std::string& other = names[names.size() / 2];
    TuBitMap* b = pool.AddImage(other);
    ASSERT_NE(b, nullptr) << "an icon is found without a file";
    EXPECT_TRUE(SamePixels(*b, *inPlace.ImagePoolDictionary[other]));
    auto* theirs = new TuBitMap(3, 3);
    EXPECT_FALSE(pool.AddBitMapInThePool(theirs, names[1])) << "the icon is pooled before a bitmap of its name";
    delete theirs;

    std::set<const TuBitMap*> distinct;
    for (size_t i = 1; i < names.size(); ++i) {
        ASSERT_TRUE(pool.IsInPool(names[i])) << names[i];
        const TuBitMap* p = pool.ImagePoolDictionary[names[i]];
        EXPECT_EQ(p->Width(), MainIconSize) << names[i];
        EXPECT_TRUE(SamePixels(*p, *inPlace.ImagePoolDictionary[names[i]])) << names[i];
        distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), names.size() - 1) << "every icon is its own bitmap";
    EXPECT_EQ(pool.ImagePoolDictionary[names.front()], mine) << "a pooled name keeps its picture";
    EXPECT_EQ(AddMainFormIcons(pool), 0) << "nothing is drawn twice";

    // Replacing the pool hands the icons not yet asked for to the old one.
    TuImagePool first;
    SetImagePool(&first);
    AddMainFormIconsLater();
    EXPECT_TRUE(first.IsInPool(names[3]));
    TuImagePool second;
    SetImagePool(&second);
    EXPECT_EQ(first.ImagePoolDictionary.size(), names.size());
    EXPECT_TRUE(second.ImagePoolDictionary.empty());
    AddMainFormIconsLater();
    SetImagePool(nullptr);
    EXPECT_EQ(second.ImagePoolDictionary.size(), names.size());
    AddMainFormIconsLater();
    EXPECT_EQ(ImagePool(), nullptr);
    TuImagePool third;
    SetImagePool(&third);
    EXPECT_TRUE(third.ImagePoolDictionary.empty());
    SetImagePool(nullptr);
}

} // namespace
} // namespace tarvo
