/*
 * Tests the shared records, the pools behind them and the start values of the global settings.
 * Several tests change TarvoSettings or the process-wide ID list, and set them back before they
 * end. The buffer and pool tests also work from several threads at once and join them before they
 * compare results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uIDList.h"

using namespace tarvo;

TEST(SharedRecords, IPv4ViewsShareTheirBytes) {
    TIPv4 ip{};
    // The u matters: 192 << 24 is 3221225472, more than a signed 32-bit int can hold.
    ip.Value = (192u << 24) | (168u << 16) | (0u << 8) | 1u;
    EXPECT_EQ(ip.A, 192);
    EXPECT_EQ(ip.B, 168);
    EXPECT_EQ(ip.C, 0);
    EXPECT_EQ(ip.D, 1);
    // Groups counts from the low end, so A, the top byte, is Groups[3]. In the IPv6 record A is
    // likewise the last group, 7.
    EXPECT_EQ(ip.Groups[3], 192);
    TIPv6 ip6{};
    ip6.A = 0x2001;
    EXPECT_EQ(ip6.Groups[7], 0x2001);
}

TEST(SharedRecords, ObjectTimeProtectedExpiresOnEngineTicks) {
    int obj = 0;
    // The test moves the clock by hand. Set at 1000 for 500 ms, the object is still there at 1499
    // and gone at exactly 1500.
    TarvoSettings.TickCountMs = 1000.0;
    TObjectTimeProtected p;
    p.SetObject(&obj, 500);
    TarvoSettings.TickCountMs = 1499.0;
    EXPECT_EQ(p.GetObject(), &obj);
    TarvoSettings.TickCountMs = 1500.0;
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(p.GetObject(), nullptr);

    TObjectTimeProtected none;
    // Without an object there is nothing to protect, however long the time given.
    none.SetObject(nullptr, 1e9);
    EXPECT_FALSE(none.isValid());
    TarvoSettings.TickCountMs = 0.0;
}

TEST(SharedRecords, SetCountGrowsWithEmptyLinesAndShrinksFromTheEnd) {
    std::vector<std::string> list;
    SetCount(list, 3);
    EXPECT_EQ(list, (std::vector<std::string>{"", "", ""}));
    list = {"a", "b", "c", "d", "e"};
    SetCount(list, 1);
    EXPECT_EQ(list, (std::vector<std::string>{"a"}));

    // A list with an update bracket gets exactly one, closed again.
    struct Bracketed : std::vector<std::string> {
        // depth goes up and down while brackets only goes up, so 0 and 1 at the end mean one pair
        // that was closed.
        int depth = 0, brackets = 0;
        void BeginUpdate() { ++depth, ++brackets; }
        void EndUpdate() { --depth; }
    } b;
    SetCount(b, 2);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(b.brackets, 1);
    EXPECT_EQ(b.depth, 0);
}

TEST(SharedRecords, ShortStringsAndSetsKeepTheirLayout) {
    TCommandName c("a command name longer than sixteen");
    EXPECT_EQ(c.Len, 16);
    EXPECT_EQ(c.Str(), "a command name l");
    // One length byte and sixteen characters, with no padding and no closing zero.
    EXPECT_EQ(sizeof(TCommandName), 17u);

    TToolBarSet s{tbsClose, tbsGroup};
    EXPECT_TRUE(s.Contains(tbsGroup));
    EXPECT_FALSE(s.Contains(tbsLock));
    // Each member's bit is its place in the enum: tbsClose is bit 0 and tbsGroup bit 14.
    // Reordering the enum would change the stored bits.
    EXPECT_EQ(s.Bits(), (1u << 0) | (1u << 14));
    s.Exclude(tbsClose);
    EXPECT_EQ(s.Bits(), 1u << 14);
    EXPECT_EQ(sizeof(TJuceShiftState), 1u);
}

TEST(SharedRecords, MIDIInBuffersAreMadePerDeviceOnFirstOpenAndReadersOfOthersSeeNone) {
    // Nothing made until a device opens; every reader sees an empty buffer.
    {
        TMIDIInBuffers b;
        EXPECT_EQ(b.size(), 65u);
        for (size_t i = 0; i < b.size(); ++i) {
            // Find tells whether a buffer was made and gives null if not, whereas the index
            // operator always gives a readable buffer. Neither makes one; that is left to Open.
            EXPECT_EQ(b.Find(i), nullptr);
            EXPECT_EQ(b[i].len, 0);
        }
        TGlobalMIDIEvt& pads = b.Open(64);
        pads.payload[511].deviceName = "pads";
        pads.len = 1;
        EXPECT_EQ(&b.Open(64), &pads);
        EXPECT_EQ(b.Find(64), &pads);
        EXPECT_EQ(&b[64], &pads);
        EXPECT_EQ(b[64].payload[511].deviceName, "pads");
        // The others stay unmade and empty, apart from the opened one.
        EXPECT_EQ(b.Find(63), nullptr);
        EXPECT_EQ(b[63].len, 0);
        EXPECT_NE(&b[63], &pads);
    }
    // A device's first messages on several threads at once: all get the one
    // buffer, and what one wrote is what the others read.
    for (int round = 0; round < 20; ++round) {
        // A new object each round, so the threads race for a first opening twenty times instead of
        // once.
        TMIDIInBuffers b;
        TGlobalMIDIEvt* seen[4] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] { seen[t] = &b.Open(size_t(round)); });
        for (auto& t : threads)
            t.join();
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(seen[t], b.Find(size_t(round)));
        EXPECT_EQ(b[size_t(round)].len, 0);
    }
}

// Fade items share one pool: a freed item is handed out again, a live one
// never twice, and items made from several threads stay apart and keep what
// was written into them, through a time when none is alive (the pool starts
// over) and over several blocks.
TEST(SharedRecords, FadeItemsFromThePoolAreNeverSharedWhileAlive) {
    std::vector<TFadeItem*> items;
    for (int i = 0; i < 3000; ++i) {
        items.push_back(new TFadeItem);
        items.back()->ArrayIndex = i;
    }
    // Frees the items with even numbers, leaving 1, 3, 5 and so on up to 2999. The erase below
    // keeps their order, so position i holds 2 * i + 1, which is checked near the end.
    for (size_t i = 0; i < items.size(); i += 2)
        delete std::exchange(items[i], nullptr);
    std::erase(items, nullptr);
    // 1600 is more than the 1500 places just freed, so both reused and unused places are handed
    // out.
    for (int i = 0; i < 1600; ++i) {
        items.push_back(new TFadeItem);
        items.back()->ArrayIndex = 3000 + i;
    }
    std::vector<std::thread> threads;
    std::vector<std::vector<TFadeItem*>> made(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < 2000; ++i) {
                made[size_t(t)].push_back(new TFadeItem);
                made[size_t(t)].back()->ArrayIndex = 10000 * (t + 1) + i;
                // Frees an older item while the other threads allocate: i = 3 frees item 1, i = 6
                // item 3, i = 9 item 4. As i grows by 3, i / 2 never repeats, so nothing is freed
                // twice.
                if (i % 3 == 0) delete made[size_t(t)][size_t(i) / 2];
                if (i % 3 == 0) made[size_t(t)][size_t(i) / 2] = nullptr;
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        for (size_t i = 0; i < made[size_t(t)].size(); ++i)
            if (TFadeItem* it = made[size_t(t)][i]) {
                // Numbers start at 10000 for the first thread and 20000 for the second, 2000 each,
                // so an item written by another thread would show.
                EXPECT_EQ(it->ArrayIndex, 10000 * (t + 1) + int(i));
                items.push_back(it);
            }
    // An address handed out twice while alive would appear once in the set and make it smaller
    // than the list.
    std::set<TFadeItem*> distinct(items.begin(), items.end());
    EXPECT_EQ(distinct.size(), items.size());
    for (int i = 0; i < 1500; ++i)
        EXPECT_EQ(items[size_t(i)]->ArrayIndex, 2 * i + 1);
    for (TFadeItem* it : items)
        delete it;
    // None alive: the next items start over side by side.
    TFadeItem* a = new TFadeItem;
    TFadeItem* b = new TFadeItem;
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(a->Valid, 0);
    delete a;
    delete b;
}

TEST(Globals, StartValuesAndBulkBusesFromOne) {
    EXPECT_EQ(TarvoSettings.BLOC, 128);
    EXPECT_EQ(TarvoSettings.SampleRate, 44100.0);
    EXPECT_TRUE(TarvoSettings.KeyUp);
    EXPECT_EQ(KioskPolicy.State, 0);

    TBulkAudioData& first = TarvoSettings.BulkAudioBus(1, 1);
    TBulkAudioData& last = TarvoSettings.BulkAudioBus(32, 144);
    EXPECT_NE(&first, &last);
    // No locker was created for this bus: Lock makes it on first use, as the check for non-null
    // below shows. The last bus gets its locker explicitly, and destroying the buses must reset
    // both.
    Lock(first.Locker, nullptr);
    UnLock(first.Locker);
    CreateLocker(last.Locker, nullptr, "bus");
    ASSERT_NE(first.Locker, nullptr);
    TarvoSettings.DestroyBulkBuses();
    EXPECT_EQ(first.Locker, nullptr);
    EXPECT_EQ(last.Locker, nullptr);
}

TEST(Globals, TheSettingsRegistryIsTheProcessRegistry) {
    TuIDList* saved = GetGlobalIDList();
    TuIDList a, b;
    // The registry is set through one way in and read through the other, in both directions, so a
    // second copy of the pointer would be noticed.
    SetGlobalIDList(&a);
    EXPECT_EQ(TarvoSettings.uIDList.load(), &a);
    TarvoSettings.uIDList = &b;
    EXPECT_EQ(GetGlobalIDList(), &b);
    EXPECT_EQ(TarvoSettings.uIDList->Count(), 0);
    // a and b end with this test, so the global pointer must not be left on either.
    SetGlobalIDList(saved);
}
