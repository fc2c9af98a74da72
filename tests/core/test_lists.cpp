/*
 * Checks the list templates from uLists.h through TuList, TuSmallList and TNativeList. Single
 * edits run from a table: a list is filled from the start values, one operation is applied, and
 * the elements and the count are compared. The tests after the table cover what a plain element
 * comparison can't show: how capacity grows, what stays in slots beyond the count, how elements
 * are matched for each type, which checks raise, and whether the thread-safe calls hold under
 * contention.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/model/uLists.h"

using namespace tarvo;

namespace {

// Copies through begin() and end(), so the result shows just the elements the list counts, not
// spare capacity.
std::vector<int> Items(const TuList<int>& l) {
    return std::vector<int>(l.begin(), l.end());
}

TuList<int> Of(std::initializer_list<int> v) {
    TuList<int> l;
    for (int x : v)
        l.Add(x);
    return l;
}

// The operation is a plain function pointer, so a table lambda can't capture; whatever it needs
// must be built inside its body.
struct TListCase {
    const char* name;
    std::vector<int> start;
    void (*op)(TuList<int>&);
    std::vector<int> expected;
};

class ListOperations : public ::testing::TestWithParam<TListCase> {};

TEST_P(ListOperations, GiveTheExpectedElements) {
    const TListCase& c = GetParam();
    TuList<int> l;
    for (int x : c.start)
        l.Add(x);
    c.op(l);
    EXPECT_EQ(Items(l), c.expected);
    EXPECT_EQ(l.Count(), static_cast<int32_t>(c.expected.size()));
}

// a=1 b=2 c=3 d=4 e=5
INSTANTIATE_TEST_SUITE_P(
    Table, ListOperations,
    ::testing::Values(
        TListCase{"InsertAtCountAppends", {1, 2, 3}, [](TuList<int>& l) { l.Insert(9, 3); }, {1, 2, 3, 9}},
        TListCase{"InsertAtZeroShiftsUp", {1, 2, 3}, [](TuList<int>& l) { l.Insert(9, 0); }, {9, 1, 2, 3}},
        TListCase{"InsertInTheMiddle", {1, 2, 3}, [](TuList<int>& l) { l.Insert(9, 1); }, {1, 9, 2, 3}},
        TListCase{"DeleteMovesTheRestDown", {1, 2, 3, 4}, [](TuList<int>& l) { l.Delete(1); }, {1, 3, 4}},
        TListCase{"DeleteRangeInclusive", {1, 2, 3, 4, 5}, [](TuList<int>& l) { l.DeleteRange(1, 2); }, {1, 4, 5}},
        TListCase{"DeleteRangeToTheEnd", {1, 2, 3, 4, 5}, [](TuList<int>& l) { l.DeleteRange(2, 4); }, {1, 2}},
        TListCase{"MoveForward", {1, 2, 3, 4}, [](TuList<int>& l) { l.Move(0, 2); }, {2, 3, 1, 4}},
        TListCase{"MoveBackward", {1, 2, 3, 4}, [](TuList<int>& l) { l.Move(3, 0); }, {4, 1, 2, 3}},
        TListCase{"MoveToSameIndex", {1, 2, 3}, [](TuList<int>& l) { l.Move(1, 1); }, {1, 2, 3}},
        TListCase{"Exchange", {1, 2, 3, 4}, [](TuList<int>& l) { l.Exchange(0, 3); }, {4, 2, 3, 1}},
        TListCase{"RemoveTakesOnlyTheFirst", {1, 2, 1, 3}, [](TuList<int>& l) { EXPECT_EQ(l.Remove(1), 0); },
                  {2, 1, 3}},
        TListCase{"RemoveOfAbsentChangesNothing", {1, 2}, [](TuList<int>& l) { EXPECT_EQ(l.Remove(7), -1); },
                  {1, 2}},
        TListCase{"RemoveAllTakesEvery", {1, 2, 1, 3, 1}, [](TuList<int>& l) { l.RemoveAll(1); }, {2, 3}},
        TListCase{"AddUniqueOfPresentIsNoOp", {1, 2}, [](TuList<int>& l) { l.AddUnique(2); }, {1, 2}},
        TListCase{"AddUniqueOfNewAppends", {1, 2}, [](TuList<int>& l) { l.AddUnique(5); }, {1, 2, 5}},
        TListCase{"SortAscending", {3, 1, 2}, [](TuList<int>& l) { l.Sort([](const int& a, const int& b) { return a - b; }); },
                  {1, 2, 3}},
        TListCase{"SortWithDuplicates", {5, 3, 5, 1, 3, 9, 0},
                  [](TuList<int>& l) { l.Sort([](const int& a, const int& b) { return a - b; }); },
                  {0, 1, 3, 3, 5, 5, 9}},
        TListCase{"AssignCopies", {1, 2},
                  [](TuList<int>& l) {
                      // The source list is destroyed when the lambda returns, before the elements
                      // are compared, so Assign must have left the target with elements of its
                      // own.
                      TuList<int> other = Of({7, 8, 9});
                      l.Assign(other);
                  },
                  {7, 8, 9}}),
    [](const ::testing::TestParamInfo<TListCase>& i) { return std::string(i.param.name); });

// A full list grows to the count it needs plus GrowFactor, not by doubling. The 11th Add needs 11
// slots and gives 11 + 10 = 21; the 22nd needs 22 and gives 32.
TEST(TuList, GrowthIsAdditive) {
    TuList<int> l;
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Capacity(), 10);
    EXPECT_EQ(l.GrowFactor, 10);
    for (int i = 0; i < 11; ++i)
        l.Add(i);
    EXPECT_EQ(l.Capacity(), 21);
    for (int i = 11; i < 22; ++i)
        l.Add(i);
    EXPECT_EQ(l.Capacity(), 32);
}

TEST(TuList, CountAndCapacityKeepOrDropSlots) {
    TuList<int> l;
    // The same rule applies to a jump in count: 25 + 10 = 35. The new slots must read as zero, and
    // lowering the count later leaves the capacity at 35.
    l.SetCount(25);
    EXPECT_EQ(l.Count(), 25);
    EXPECT_EQ(l.Capacity(), 35);
    for (int x : l)
        EXPECT_EQ(x, 0);
    l.SetCount(3);
    EXPECT_EQ(l.Capacity(), 35);

    TuList<int> m = Of({1, 2, 3, 4, 5, 6, 7, 8});
    // A capacity below the count cuts the count as well: of eight elements the last three are
    // dropped.
    m.SetCapacity(5);
    EXPECT_EQ(m.Count(), 5);
    EXPECT_EQ(m.Capacity(), 5);
    EXPECT_EQ(Items(m), (std::vector<int>{1, 2, 3, 4, 5}));

    // Clearing keeps the storage: the old elements come back.
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    m.SetCount(5);
    EXPECT_EQ(Items(m), (std::vector<int>{1, 2, 3, 4, 5}));
}

// The fourth slot holds 0, smaller than the counted elements. If Sort ran over it, the list would
// come back as 0, 1, 2, 3 instead of 1, 2, 3, 0.
TEST(TuList, SortLeavesSlotsBeyondCountAlone) {
    TuList<int> l = Of({3, 1, 2, 0});
    l.SetCount(3);
    l.Sort([](const int& a, const int& b) { return a - b; });
    l.SetCount(4);
    EXPECT_EQ(Items(l), (std::vector<int>{1, 2, 3, 0}));
}

// Matching differs from operator== both ways: 0.0f equals -0.0f by value but has another sign bit,
// so it isn't found, while a NaN never equals itself yet is found by its identical bits.
TEST(TuList, FloatsCompareByRawBits) {
    TuList<float> l;
    l.Add(-0.0f);
    EXPECT_EQ(l.IndexOf(0.0f), -1);
    EXPECT_EQ(l.IndexOf(-0.0f), 0);
    float nan = std::numeric_limits<float>::quiet_NaN();
    l.Add(nan);
    EXPECT_EQ(l.IndexOf(nan), 1);
}

struct TPadded {
    int32_t a;
    double b; // four bytes of padding before it
    bool operator==(const TPadded&) const = default;
};

// Has no operator==, so a list of these can be searched only by the bytes; the two fields leave no
// padding to disturb that.
struct TPacked {
    int32_t a;
    int32_t b;
};

struct TNamed {
    std::string name;
    int32_t id;
    bool operator==(const TNamed&) const = default;
};

TEST(TuList, RecordsCompareByBytesOrByValue) {
    TuList<TPadded> padded;
    padded.Add(TPadded{1, 2.0});
    padded.Add(TPadded{1, 3.0});
    EXPECT_EQ(padded.IndexOf(TPadded{1, 3.0}), 1);
    EXPECT_EQ(padded.IndexOf(TPadded{2, 3.0}), -1);
    TuList<TPacked> packed;
    packed.Add(TPacked{1, 2});
    packed.Add(TPacked{1, 3});
    EXPECT_EQ(packed.IndexOf(TPacked{1, 3}), 1);
    EXPECT_EQ(packed.IndexOf(TPacked{3, 1}), -1);

    // Records holding texts are values here: equal text, equal element, and
    // every copy (insert, exchange, copy of the list) keeps its own text.
    TuList<TNamed> named;
    named.Add(TNamed{"kick", 1});
    named.Add(TNamed{"snare", 2});
    named.Insert(TNamed{"hat", 3}, 0);
    named.Exchange(0, 2);
    // After the insert and the exchange the order is snare, kick, hat. The text is put together at
    // run time, so the match can't come from a shared string object.
    EXPECT_EQ(named.IndexOf(TNamed{std::string("ki") + "ck", 1}), 1);
    TuList<TNamed> copy = named;
    copy[0].name = "changed";
    EXPECT_EQ(named[0].name, "snare");
    EXPECT_EQ(copy.Count(), 3);
}

// Both ints hold 1, so a search that looked through the pointers would wrongly find b.
TEST(TuList, PointersCompareByIdentity) {
    int a = 1, b = 1;
    TuList<int*> l;
    l.Add(&a);
    EXPECT_TRUE(l.Contains(&a));
    EXPECT_FALSE(l.Contains(&b));
}

TEST(TuList, RangeAndDestroyedChecksRaise) {
    TuList<int> l = Of({1, 2});
    EXPECT_NO_THROW(l.CheckItemRange(0));
    // The two nearest indexes outside the valid range 0 to 1; 2 equals the count.
    for (int bad : {-1, 2}) {
        try {
            l.CheckItemRange(bad);
            FAIL() << bad;
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), "invalid index in TuSmallList");
        }
    }
    EXPECT_THROW(TuSmallList<int>::CheckIsDestroyed(nullptr), EListError);
    EXPECT_NO_THROW(TuSmallList<int>::CheckIsDestroyed(&l));
}

// Six threads race to add the same 300 values. If the search and the append weren't one locked
// step, two threads could both miss a value and both add it, pushing the count past 300.
TEST(TuList, ThreadSafeAddUniqueAndRemoveKeepOneOfEach) {
    TuList<int> l;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
                l.AddUniqueThreadSafe(i);
        });
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(l.Count(), 300);
    std::vector<bool> seen(300);
    for (int x : l) {
        ASSERT_FALSE(seen[x]) << x;
        seen[x] = true;
    }
    // The joined threads must go first, because the second join loop walks the whole vector and
    // joining a thread twice throws.
    threads.clear();
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // The strides don't overlap: thread 1 takes 1, 4, 7 up to 298. Each value has one
            // remover, so every removal must find it.
            for (int i = t; i < 300; i += 3)
                EXPECT_GE(l.RemoveThreadSafe(i), 0);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(l.Count(), 0);
}

TEST(TNativeList, FastClearKeepsStorageAndAddUniqueAddsOnce) {
    int a = 0, b = 0;
    TNativeList<void*> l;
    l.AddUnique(&a);
    l.AddUnique(&a);
    l.AddUnique(&b);
    EXPECT_EQ(l.Count(), 2);
    // Plain Add accepts the duplicate, giving a, b, a; RemoveAll must then take both ends and
    // leave b at index 0.
    l.Add(&a);
    l.RemoveAll(&a);
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(l[0], &b);
    int32_t cap = l.Capacity();
    // FastClear drops the elements but keeps the capacity, whereas Clear further down gives the
    // storage back.
    l.FastClear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Capacity(), cap);
    l.Add(&a);
    l.Clear();
    EXPECT_EQ(l.Capacity(), 0);
}

} // namespace
