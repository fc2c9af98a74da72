// The global-array registry and the data array module: registration, lookup
// through the remembered slot index, bounded values, change stamps, two
// patches on one array, writes from block threads, removal while clients
// hold the array, and the module saved with its patch and in presets.
#include <atomic>
#include <bit>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// Tests the global-array registry through its free functions with stub owners, then through the
// data array module in two patches. A client passes a name, its hash and a remembered slot index;
// the registry checks that index, corrects it when the array has moved and sets it to -1 when the
// array is gone. Writes go to the first owner of a name, which is notified and mirrors the values.
// The list must exist before an owner registers, and owners must be removed before they are
// destroyed.
uint32_t ArrayBits(float v) {
    return std::bit_cast<uint32_t>(v);
}
float AsFloat(uint32_t b) {
    return std::bit_cast<float>(b);
}

// An owner that counts what the registry tells it.
struct TStubOwner : TGlobalArrayOwner {
    // Atomic because notifications arrive on the thread that writes. lastIndex starts at -2
    // because -1 already reports a write of the whole array.
    std::atomic<int> notes{0}, resets{0};
    std::atomic<int32_t> lastIndex{-2};
    void notifyChanged(int32_t index, const void*, int32_t, bool) override {
        ++notes;
        lastIndex = index;
    }
    void doGlobalArrayReset() override { ++resets; }
};

class GlobalArrays : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        globalArrayCreateList();
        // A known block number other than 0, so that a stamp of 0 can mean not modified.
        TarvoSettings.EngineCount = 100;
        Patch2 = new TTestPatch("patch 2");
    }
    void TearDown() override {
        // Modules deregister when their patch is deleted, so both patches must go before the list.
        // A test may have deleted this one already; the pointer is then null and the delete does
        // nothing.
        delete std::exchange(Patch2, nullptr);
        ModulesTest::TearDown();
        globalArrayDestroyList();
        TarvoSettings.EngineCount = 0;
    }
    // The first kind in the table is the data array, number 730. On this module inlet and outlet 1
    // carry the whole array, and number k + 2 carries element k.
    TpgGlobal_Array_Data* MakeGA(TuModuleOwner* P, int32_t n) {
        TuModule* m = GlobalArrayModuleKinds()[0].Create(dynamic_cast<TuComponent*>(P), 0, 0, n, -1);
        return dynamic_cast<TpgGlobal_Array_Data*>(m);
    }
    // Setting the text is followed by the control message by hand, since the module takes the name
    // over in its callback.
    static void Name(TpgGlobal_Array_Data* m, const std::string& s) {
        m->globalArrayName->EVT->SetText(s);
        m->CallBack(m, MsgControl, idGAName, 0);
    }
    static uint32_t Get(const std::string& name, int32_t i) {
        // Starting from -1 forces a lookup by name, so the result does not depend on a slot
        // remembered earlier.
        int32_t cache = -1;
        return globalArrayGetValue(name, globalArrayHash(name), cache, i);
    }
    static void Set(const std::string& name, int32_t i, float v, bool notify = true) {
        int32_t cache = -1;
        globalArraySetValue(name, globalArrayHash(name), cache, i, ArrayBits(v), notify, false);
    }
    TTestPatch* Patch2 = nullptr;
};

TEST_F(GlobalArrays, RegistryAddFindRemoveRename) {
    TStubOwner a, b;
    const uint64_t hx = globalArrayHash("X"), hy = globalArrayHash("Y");
    EXPECT_EQ(globalArrayFind("X", hx, false), -1);
    globalArrayRegister("X", hx, &a, 4, tgvtFloat);
    globalArrayRegister("X", hx, &b, 4, tgvtFloat);
    EXPECT_TRUE(globalArrayHasOwner(hx));
    // A free slot has hash 0, so 0 must not count as an owned name.
    EXPECT_FALSE(globalArrayHasOwner(0));
    EXPECT_EQ(globalArrayFind("X", hx, false), 0); // the first of two owners
    int32_t cache = 0;
    globalArraySetValue("X", hx, cache, 1, ArrayBits(2.5f), true, false);
    EXPECT_EQ(a.notes, 1);
    EXPECT_EQ(b.notes, 0);
    // The first owner goes: the stale hash index entry leads to the second.
    globalArrayRemoveClient(&a);
    EXPECT_EQ(globalArrayFind("X", hx, false), 1);
    // The remembered slot 0 is free now. The write still arrives, in slot 1, and the caller's
    // index is corrected.
    globalArraySetValue("X", hx, cache, 1, ArrayBits(3.0f), true, false);
    EXPECT_EQ(cache, 1);
    EXPECT_EQ(b.notes, 1);
    // Rename: the freed slot 0 is taken by the new name; X's clients of slot 0 no longer reach it.
    globalArrayRemoveClient(&b);
    globalArrayRegister("Y", hy, &b, 4, tgvtFloat);
    EXPECT_EQ(globalArrayFind("Y", hy, false), 0);
    int32_t oldCache = 0;
    // Slot 0 is in use again, but by Y. The hash comparison keeps a client of X from reading
    // another array's values.
    EXPECT_EQ(globalArrayGetRecord("X", hx, oldCache), nullptr);
    EXPECT_EQ(oldCache, -1);
    EXPECT_FALSE(globalArrayHasOwner(hx));
    // Many registrations grow the table across chunks; earlier slots keep their address.
    PTGlobalArray y = globalArrayGetRecord("Y", hy, cache);
    std::vector<std::unique_ptr<TStubOwner>> owners;
    for (int i = 0; i < 200; ++i) {
        owners.push_back(std::make_unique<TStubOwner>());
        const std::string n = "A" + std::to_string(i);
        globalArrayRegister(n, globalArrayHash(n), owners.back().get(), 1, tgvtFloat);
    }
    // Clients keep record pointers between calls, so growing the table must not move existing
    // records.
    EXPECT_EQ(globalArrayGetRecord("Y", hy, cache), y);
    EXPECT_GE(globalArrayFind("A199", globalArrayHash("A199"), false), 199);
    // The registry holds plain pointers to owners, so these must be taken out before the vector
    // frees them.
    for (auto& o : owners)
        globalArrayRemoveClient(o.get());
    globalArrayRemoveClient(&b);
}

TEST_F(GlobalArrays, ValuesAreBoundedAndStamped) {
    TStubOwner o;
    const uint64_t h = globalArrayHash("V");
    // Registered with 2 values; single writes beyond that extend the array, up to the limit of
    // 16384.
    globalArrayRegister("V", h, &o, 2, tgvtFloat);
    int32_t c = -1;
    struct Case {
        int32_t index;
        bool stored;
    } cases[] = {{-1, false}, {0, true}, {16383, true}, {16384, false}, {1 << 30, false}};
    for (const Case& k : cases) {
        globalArraySetValue("V", h, c, k.index, ArrayBits(7.0f), false, false);
        EXPECT_EQ(globalArrayGetValue("V", h, c, k.index), k.stored ? ArrayBits(7.0f) : 0u) << k.index;
    }
    PTGlobalArray a = globalArrayGetRecord("V", h, c);
    EXPECT_EQ(a->size.load(), 16384);
    // Equal bits: no note, no stamp; -0.0 over 0.0 is a change.
    a->LastModifiedEngineCount = 0;
    // The loop above already stored 7.0 here.
    globalArraySetValue("V", h, c, 0, ArrayBits(7.0f), true, false);
    EXPECT_EQ(o.notes, 0);
    EXPECT_EQ(a->LastModifiedEngineCount.load(), 0);
    // Element 5 still holds 0.0. The two zeros are equal as floats but differ in the sign bit, and
    // the comparison is made on the bits.
    globalArraySetValue("V", h, c, 5, ArrayBits(-0.0f), true, false);
    EXPECT_EQ(o.notes, 1);
    // Stamped in block 100: modified during blocks 100 and 101, not from 102 on.
    TSearchModifiedItem w{"V", -1, h};
    EXPECT_TRUE(globalArrayIsModified(w));
    TarvoSettings.EngineCount = 101;
    EXPECT_TRUE(globalArrayIsModified(w));
    TarvoSettings.EngineCount = 102;
    EXPECT_FALSE(globalArrayIsModified(w));
    // A whole write of 20000 values keeps 16384.
    TEVT big(nullptr, 20000);
    big.setLen(20000);
    for (int32_t i = 0; i < 20000; ++i)
        big.Pvalue[i] = float(i);
    globalArraySetAll("V", h, c, big, true, false, false);
    EXPECT_EQ(a->size.load(), 16384);
    EXPECT_EQ(o.lastIndex.load(), -1);
    // Starts with room for one value; reading the whole array must enlarge it.
    TEVT back(nullptr, 1);
    globalArrayGetAll("V", h, c, back);
    ASSERT_EQ(back.Flen, 16384);
    // The first 16384 values are kept and the rest is cut off.
    EXPECT_EQ(back.Pvalue[16383], 16383.0f);
    // Unknown arrays: nothing written, 0 read.
    int32_t u = 3;
    globalArraySetValue("NONE", globalArrayHash("NONE"), u, 0, ArrayBits(1.0f), true, false);
    EXPECT_EQ(globalArrayGetValue("NONE", globalArrayHash("NONE"), u, 0), 0u);
    EXPECT_EQ(u, -1);
    globalArrayReset("V", h, c);
    EXPECT_EQ(o.resets, 1);
    // The stub lives on the stack, so it leaves the registry before the test returns.
    globalArrayRemoveClient(&o);
}

TEST_F(GlobalArrays, StringArrayGrowsOnlyForwards) {
    TStubOwner o;
    const uint64_t h = globalArrayHash("S");
    globalArrayRegister("S", h, &o, 0, tgvtString);
    int32_t c = -1;
    // Writing entry 5 of an empty list first fills entries 0 to 4 with empty strings, which gives
    // six entries.
    globalArraySetString("S", h, c, 5, "x", true, false);
    PTGlobalArray a = globalArrayGetRecord("S", h, c);
    EXPECT_EQ(a->SL->size(), 6u);
    EXPECT_EQ(a->CommaText, ",,,,,x");
    // This size counts numeric values, so strings leave it at 0.
    EXPECT_EQ(a->size.load(), 0);
    globalArraySetString("S", h, c, -1, "y", true, false);
    EXPECT_EQ(a->SL->size(), 6u);
    EXPECT_EQ(globalArrayGetString("S", h, c, 5), "x");
    EXPECT_EQ(globalArrayGetString("S", h, c, -1), "");
    EXPECT_EQ(globalArrayGetString("S", h, c, 6), "");
    // The refused write at index -1 sent no note.
    EXPECT_EQ(o.notes, 1);
    globalArrayRemoveClient(&o);
}

TEST_F(GlobalArrays, ModuleNamesTheArray) {
    TpgGlobal_Array_Data* m = MakeGA(Patch, 4);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Num, 730);
    // Blanks at the ends are dropped, letters outside ASCII keep their bytes while the t between
    // them is raised, and 45 characters are cut to 40. An empty name brings back the neutral
    // caption.
    struct Case {
        std::string typed, full;
    } cases[] = {{"  levels ", "LEVELS"},
                 {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9"},
                 {std::string(45, 'a'), std::string(40, 'A')},
                 {"", ""}};
    // One module goes through all the names, so each round after the first is also a rename.
    for (const Case& k : cases) {
        Name(m, k.typed);
        EXPECT_EQ(m->FName, k.full);
        EXPECT_EQ(m->FHash, globalArrayHash(k.full));
        EXPECT_EQ(m->theInOutFader->GetCaption(), k.full.empty() ? "global array" : k.full);
    }
}

TEST_F(GlobalArrays, TwoPatchesShareOneArray) {
    TpgGlobal_Array_Data* a = MakeGA(Patch, 4);
    TpgGlobal_Array_Data* b = MakeGA(Patch2, 4);
    Name(a, "levels");
    Feed(a, 1, {1, 2, 3, 4});
    EXPECT_EQ(AsFloat(Get("LEVELS", 2)), 3.0f);
    EXPECT_TRUE(Equal(Out(a, 4), {3}));
    Name(b, "levels"); // a duplicate: both lead to the first slot
    EXPECT_EQ(b->FbusIndex, a->FbusIndex);
    EXPECT_TRUE(Traced(":LEVELS"));
    // The value enters through the second module but lands in the shared slot, whose owner is the
    // first.
    Feed(b, 3, {9}); // "value 1" of the second module
    EXPECT_EQ(AsFloat(Get("LEVELS", 1)), 9.0f);
    // A writer elsewhere notifies the first owner, whose inlets follow.
    Set("LEVELS", 0, 5.0f);
    EXPECT_TRUE(Equal(Out(a, 2), {5}));
    EXPECT_EQ(a->theInOutFader->EVT->Pvalue[0], 5.0f);
    // Reset: two reset values repeat over reset size 5.
    FeedTo(a->resetValues, {1, 2});
    FeedTo(a->resetSize, {5});
    a->CallBack(a, MsgControl, idResetButton, 0);
    // The reset also lengthens the array from 4 to 5 values, and the two reset values start again
    // at elements 2 and 4.
    EXPECT_TRUE(Equal(Out(a, 1), {1, 2, 1, 2, 1}));
    EXPECT_EQ(AsFloat(Get("LEVELS", 4)), 1.0f);
    EXPECT_TRUE(Equal(Out(a, 3), {2}));
}

TEST_F(GlobalArrays, BlockWritesOfOnePatchReadByAnother) {
    TpgGlobal_Array_Data* owner = MakeGA(Patch, 8);
    Name(owner, "BUS");
    const uint64_t h = owner->FHash;
    std::atomic<bool> stop{false};
    // A multiple of 8, so the last write lands in element 0, where the final check looks for it.
    constexpr int Blocks = 2000;
    // Patch 1's block writes element k % 8 = k; patch 2's block reads; a third
    // thread registers and removes other arrays meanwhile.
    std::thread writer([&] {
        // Each thread keeps its own remembered index, because a lookup may write to it.
        int32_t c = -1;
        for (int k = 1; k <= Blocks; ++k)
            globalArraySetValue("BUS", h, c, k % 8, ArrayBits(float(k)), true, false);
    });
    std::atomic<int> seen{0};
    std::thread reader([&] {
        int32_t c = -1;
        while (!stop) {
            const float v = AsFloat(globalArrayGetValue("BUS", h, c, 0));
            // Element 0 receives multiples of 8 alone, so any other number would be a mixed or
            // misplaced value.
            if (v > 0 && int(v) % 8 == 0) seen = int(v);
        }
    });
    std::thread churn([&] {
        std::vector<std::unique_ptr<TStubOwner>> o;
        for (int i = 0; i < 150; ++i) {
            o.push_back(std::make_unique<TStubOwner>());
            const std::string n = "C" + std::to_string(i);
            globalArrayRegister(n, globalArrayHash(n), o.back().get(), 1, tgvtFloat);
            // Frees slots in the middle of the table while others are added: at i = 6, for
            // example, owner 3 goes.
            if (i % 3 == 0) globalArrayRemoveClient(o[size_t(i / 2)].get());
        }
        // Some of these were removed above; removing an owner a second time must do no harm.
        for (auto& x : o)
            globalArrayRemoveClient(x.get());
    });
    writer.join();
    churn.join();
    // Set after the writer and the registering thread have ended, so the reader runs beside both
    // of them.
    stop = true;
    reader.join();
    EXPECT_EQ(AsFloat(Get("BUS", 0)), float(Blocks));
    // Also holds if the reader met no value above 0, since seen then keeps its initial 0.
    EXPECT_EQ(seen % 8, 0);
    // The owner mirrored every write.
    TEVT e(nullptr, 1);
    int32_t c = -1;
    globalArrayGetAll("BUS", h, c, e);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(owner->theInOutFader->EVT->Pvalue[i], e.Pvalue[i]) << i;
}

TEST_F(GlobalArrays, RemovalWhileAnotherModuleHoldsIt) {
    TpgGlobal_Array_Data* owner = MakeGA(Patch2, 2);
    Name(owner, "HELD");
    const uint64_t h = owner->FHash;
    int32_t c = -1;
    PTGlobalArray held = globalArrayGetRecord("HELD", h, c);
    ASSERT_NE(held, nullptr);
    std::atomic<bool> stop{false};
    std::thread block([&] {
        // A copy, so that the thread does not share c with the lookups at the end of the test.
        int32_t bc = c;
        for (int k = 0; !stop; ++k)
            globalArraySetValue("HELD", h, bc, k % 2, ArrayBits(float(k)), true, false);
    });
    // Gives the thread time to start writing before the owner disappears.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    delete std::exchange(Patch2, nullptr); // the owner goes with its patch while the block writes
    stop = true;
    block.join();
    // The record is read through the pointer taken before the removal, so its memory must outlive
    // its owner.
    EXPECT_EQ(held->hash.load(), 0u); // the slot stays, free
    EXPECT_EQ(globalArrayGetRecord("HELD", h, c), nullptr);
    EXPECT_EQ(globalArrayGetValue("HELD", h, c, 0), 0u);
}

TEST_F(GlobalArrays, SavedAndLoadedWithThePatch) {
    TpgGlobal_Array_Data* a = MakeGA(Patch, 3);
    Name(a, "saved");
    Feed(a, 1, {4, 5, 6, 7});
    TuMemIniFile ini("");
    a->SaveData(ini, "M1");
    // Once the first module is gone its array is gone too, so the values found later can come from
    // the saved data alone.
    delete a;
    EXPECT_EQ(globalArrayFind("SAVED", globalArrayHash("SAVED"), false), -1);
    TpgGlobal_Array_Data* l = MakeGA(Patch2, 3);
    l->LoadData(ini, "M1");
    // The name and values are checked after the main queue has run, since loading leaves part of
    // its work there.
    Drain(qtMain, 2);
    EXPECT_EQ(l->FName, "SAVED");
    EXPECT_EQ(AsFloat(Get("SAVED", 3)), 7.0f);
    EXPECT_TRUE(Equal(Out(l, 1), {4, 5, 6, 7}));
    EXPECT_TRUE(Equal(Out(l, 4), {6}));
}

TEST_F(GlobalArrays, PresetsUnderTheNameOrAFormerName) {
    TpgGlobal_Array_Data* a = MakeGA(Patch, 2);
    Name(a, "oldname");
    // Three zeros are the default here. With defaults left out, the preset of {0, 8, 0} holds the
    // length 3 and entry 1.
    FeedTo(a->resetValues, {0});
    FeedTo(a->resetSize, {3});
    Feed(a, 1, {0, 8, 0});
    a->DontSaveDefaultValues = LongBoolTrue;
    TuMemIniFile ini("");
    a->SavePreset(ini, "", 0);
    EXPECT_EQ(ini.ReadInteger("OLDNAME", "L", -1), 3);
    EXPECT_FALSE(ini.ValueExists("OLDNAME", "0"));
    EXPECT_TRUE(ini.ValueExists("OLDNAME", "1"));
    // Renamed: the former name still finds the preset.
    TpgGlobal_Array_Data* b = MakeGA(Patch2, 2);
    Name(b, "newname");
    b->addToAlternateNames("OLDNAME");
    // The entries missing from the preset are filled from this module's own reset values, so they
    // must match those used for saving.
    FeedTo(b->resetValues, {0});
    FeedTo(b->resetSize, {3});
    b->DontSaveDefaultValues = LongBoolTrue;
    b->LoadPreset(ini, "", 0, 0, 0);
    EXPECT_TRUE(Equal(Out(b, 1), {0, 8, 0}));
    EXPECT_EQ(AsFloat(Get("NEWNAME", 1)), 8.0f);
    EXPECT_TRUE(Equal(Out(b, 3), {8}));
    // A stored length is bounded.
    ini.WriteInteger("NEWNAME", "L", 1 << 30);
    b->LoadPreset(ini, "", 0, 0, 0);
    EXPECT_EQ(b->theInOutFader->EVT->Flen, GlobalArrayMaxValues);
}

} // namespace
} // namespace tarvo::testing
