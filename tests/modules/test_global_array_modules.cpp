// The global-array modules beyond the data array: the HTP merge, colour and
// string owners, list and value files, the get, set and reset modules, watch
// and trigger arrays, the registry's side of sharing, and the host entries
// driven from the C test library.
#include <dlfcn.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uMasterInfo.h"
#include "fuzz/global_array_fuzz_body.h"
#include "modules/globalarrays/pgGlobalArrayClients.h"
#include "modules/globalarrays/uGlobalArrayHostCallbacks.h"
#include "modules/globalarrays/uGlobalArrayLists.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "tests/core/temp_tree.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

uint32_t Bits(float v) {
    // Array elements are kept as raw 32-bit cells, so a float travels by its bit pattern: 1.0f
    // becomes 0x3F800000, not the integer 1. AsFloat is the way back.
    return std::bit_cast<uint32_t>(v);
}
float AsFloat(uint32_t b) {
    return std::bit_cast<float>(b);
}

// An owner without a window that records what the registry asks of it. The registry is handed its
// address, so every test that registers one calls globalArrayRemoveClient before the object dies.
struct TCountingOwner : TGlobalArrayOwner {
    std::vector<std::pair<int32_t, uint32_t>> notes;
    // The two answers the sharing code asks for. The sharing test turns them round to get an owner
    // that refuses network data and one that counts as a trigger array.
    bool receives = true, trigger = false;
    int sends = 0, crcs = 0, crcErrors = 0;
    std::string crc = "1";
    void notifyChanged(int32_t index, const void* Pdata, int32_t, bool) override {
        // A negative index means the whole array changed. Pdata is not read then and the note
        // carries 0, so a test can check that such a note came but not a value from it.
        notes.push_back({index, index >= 0 ? *static_cast<const uint32_t*>(Pdata) : 0u});
    }
    void doGlobalArrayReset() override {}
    void processSendToNetwork(bool) override { ++sends; }
    void processSendCRCToNetwork(bool) override { ++crcs; }
    void processSendCRCErrorToNetwork(bool) override { ++crcErrors; }
    std::string GetCRCString() override { return crc; }
    bool ReceivesFromSharedComputers() const override { return receives; }
    bool IsTriggerArray() const override { return trigger; }
};

class GlobalArrayModules : public ModulesTest {
  protected:
    // The engine count starts at 100, which the stamp checks build on: a change in block 100 is
    // stamped 101. The application path is saved before it is replaced, because relative list
    // files such as ./lists/inc.txt are looked up under it.
    void SetUp() override {
        ModulesTest::SetUp();
        globalArrayCreateList();
        TarvoSettings.EngineCount = 100;
        Root = tarvo::test::MakeTempFolder("tarvo-ga");
        SavedRoot = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = Root;
    }
    void TearDown() override {
        ModulesTest::TearDown();
        globalArrayDestroyList();
        TarvoSettings.EngineCount = 0;
        TarvoSettings.ApplicationPath = SavedRoot;
        std::filesystem::remove_all(Root);
        // The network hooks are global and may hold lambdas that capture a finished test's locals
        // by reference, so they are emptied before another test runs.
        GlobalArrayNetwork() = {};
    }
    // Creates a module by its number in the kind table; Q1 is the number of value inlets for the
    // array owners. An unknown number records a failure, but a kind that is not a T gives nullptr
    // with no failure of its own.
    template <class T = TuModule> T* Make(int32_t Num, int32_t Q1 = -1) {
        for (const TModuleKind& k : GlobalArrayModuleKinds())
            if (k.Num == Num) return dynamic_cast<T*>(k.Create(Patch, 0, 0, Q1, -1));
        ADD_FAILURE() << "no kind " << Num;
        return nullptr;
    }
    // Sets the name text, then sends the control message for that parameter. The registry keeps
    // the upper-cased form, so a module named "cols" is read back as "COLS". The module must
    // derive from TpgGlobal_Array_Common, as the cast result is used unchecked.
    static void Name(TuModule* m, const std::string& s) {
        auto* c = dynamic_cast<TpgGlobal_Array_Common*>(m);
        c->globalArrayName->EVT->SetText(s);
        c->CallBack(c, MsgControl, idGAName, 0);
    }
    // Returns the raw cell: colours are compared directly, floats go through AsFloat. The cache
    // starts at -1 on each call, so no index from an earlier lookup is reused. The name must be
    // given in upper case, since the hash depends on case.
    static uint32_t Get(const std::string& name, int32_t i) {
        int32_t cache = -1;
        return globalArrayGetValue(name, globalArrayHash(name), cache, i);
    }
    static void Set(const std::string& name, int32_t i, float v) {
        int32_t cache = -1;
        globalArraySetValue(name, globalArrayHash(name), cache, i, Bits(v), true, false);
    }
    static std::string Text(TuFader* f) { return f->EVT->GetText(); }
    std::vector<std::string> Expand(const std::string& text) {
        return globalArrayExpandListText(nullptr, text);
    }
    std::string Root, SavedRoot;
};

TEST_F(GlobalArrayModules, HTPKeepsTheHighestWriteOfEachBlock) {
    TCountingOwner o;
    const uint64_t h = globalArrayHash("LIGHT");
    globalArrayRegister("LIGHT", h, &o, 4, tgvtFloat);
    int32_t c = -1;
    struct Block {
        std::vector<std::pair<int32_t, float>> writes;
        // Listed in order of first write, because the first entry is also compared with the first
        // notification. Element 7 is left out of its block: it ends as NaN, which compares unequal
        // even to itself, and is checked after the loop.
        std::vector<std::pair<int32_t, float>> after;
    } blocks[] = {
        // Three writers on element 4; the stored value takes no part.
        {{{4, 0.3f}, {4, 0.8f}, {4, 0.5f}}, {{4, 0.8f}}},
        // The next block's only writer goes down.
        {{{4, 0.1f}}, {{4, 0.1f}}},
        // Elements in order of first write; a NaN first stays, a later NaN changes nothing.
        {{{10, 1.0f}, {2, 2.0f}, {10, NAN}, {2, 3.0f}, {7, NAN}, {7, 9.0f}}, {{10, 1.0f}, {2, 3.0f}}},
        // Out of range: never queued.
        {{{-1, 5.0f}, {16384, 5.0f}}, {}},
    };
    for (const Block& b : blocks) {
        o.notes.clear();
        for (auto [i, v] : b.writes)
            globalArrayAddHTPValue("LIGHT", h, c, i, v);
        // The block count moves on before the merge, as the merge stamps the record with the count
        // plus one. In the first round the count becomes 101 and the stamp 102.
        ++TarvoSettings.EngineCount;
        globalArrayProcessHTP();
        for (auto [i, v] : b.after)
            EXPECT_EQ(AsFloat(Get("LIGHT", i)), v) << i;
        if (!b.after.empty()) {
            EXPECT_EQ(o.notes.front().first, b.after.front().first);
            EXPECT_EQ(globalArrayGetRecord("LIGHT", h, c)->LastModifiedEngineCount.load(),
                      int64_t(TarvoSettings.EngineCount.load() + 1));
        }
    }
    EXPECT_TRUE(std::isnan(AsFloat(Get("LIGHT", 7))));
    // The array was registered with 4 elements. The write to index 10 grew it to 11, while the
    // refused index 16384 left no mark on the size.
    EXPECT_EQ(globalArrayGetRecord("LIGHT", h, c)->size.load(), 11);
    // Writes queue until the merge and notify once per element.
    o.notes.clear();
    globalArrayAddHTPValue("LIGHT", h, c, 0, 4.0f);
    globalArrayAddHTPValue("LIGHT", h, c, 0, 6.0f);
    // Two writes are waiting, yet the stored cell still reads 0. After the merge there is one
    // notification, and it carries 6, not 4.
    EXPECT_EQ(Get("LIGHT", 0), 0u);
    globalArrayProcessHTP();
    ASSERT_EQ(o.notes.size(), 1u);
    EXPECT_EQ(AsFloat(o.notes[0].second), 6.0f);
    globalArrayRemoveClient(&o);
}

// Three threads queue the values 0, 1 and 2 for the same 64 elements while this thread merges 200
// times.
TEST_F(GlobalArrayModules, HTPWritersOnPatchThreadsMergeOnTheBlockStep) {
    TCountingOwner o;
    const uint64_t h = globalArrayHash("MIX");
    globalArrayRegister("MIX", h, &o, 64, tgvtFloat);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&, w] {
            // The lookup cache belongs to the thread. Sharing one among the writers would be a
            // data race in the test itself.
            int32_t c = -1;
            while (!stop)
                for (int32_t i = 0; i < 64; ++i)
                    globalArrayAddHTPValue("MIX", h, c, i, float(w));
        });
    for (int b = 0; b < 200; ++b) {
        ++TarvoSettings.EngineCount;
        globalArrayProcessHTP();
    }
    // The writers are joined before the last merge, so it takes up whatever was still queued and
    // nothing can arrive after it or after the owner is removed.
    stop = true;
    for (auto& t : writers)
        t.join();
    globalArrayProcessHTP();
    // Which writers reached the last block depends on timing, so no exact value can be expected.
    // The highest value written is 2, and anything above it would be a torn or invented one.
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_LE(AsFloat(Get("MIX", i)), 2.0f);
    globalArrayRemoveClient(&o);
}

TEST_F(GlobalArrayModules, ColourArrayStartsBlackAndNeverFades) {
    auto* m = Make<TpgGlobal_Array_Color>(739, 3);
    ASSERT_NE(m, nullptr);
    Name(m, "cols");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Get("COLS", i), 0xFF000000u) << i;
    m->theInOutFader->EVT->SetRawCell(1, 0xFF123456u);
    // Changing the cell in the event does not reach the registry by itself; the control message
    // for the array parameter hands it over.
    m->CallBack(m, MsgControl, idGAArray, 0);
    TuMemIniFile ini("");
    m->SavePreset(ini, "", 0);
    EXPECT_EQ(ini.ReadString("COLS", "1", ""), "$FF123456");
    // Growing from 3 to 5 elements between saving and loading shows that new elements start as
    // opaque black too.
    FeedTo(m->resetSize, {5});
    m->CallBack(m, MsgControl, idResetButton, 0);
    EXPECT_EQ(Get("COLS", 4), 0xFF000000u);
    m->LoadPreset(ini, "", 2000, 0, 0); // a fade time: the colours jump
    EXPECT_EQ(Get("COLS", 1), 0xFF123456u);
    EXPECT_EQ(m->valuesFader[1]->EVT->RawCell(0), 0xFF123456u);
    // A data array given a fade time puts entries in this list. Here it must stay empty although
    // 2000 was passed.
    EXPECT_EQ(TarvoSettings.PresetFadeList->Count(), 0);
}

TEST_F(GlobalArrayModules, StringArrayOwner) {
    auto* m = Make<TpgGlobal_Array_String>(743, 3);
    ASSERT_NE(m, nullptr);
    // Three empty strings joined as comma text give two commas. Likewise the write to index 5
    // below makes six strings, hence five commas before the x.
    EXPECT_EQ(Text(m->theInOutFader), ",,");
    Name(m, "words");
    int32_t c = -1;
    const uint64_t h = globalArrayHash("WORDS");
    // "value 5" of a module with 3 inlets does not exist; a registry write there grows the list.
    globalArraySetString("WORDS", h, c, 5, "x", true, false);
    EXPECT_EQ(Text(m->theInOutFader), ",,,,,x");
    m->valuesFader[1]->EVT->SetText("mid");
    m->CallBack(m, MsgControl, idGAValue + 1, 0);
    EXPECT_EQ(globalArrayGetString("WORDS", h, c, 1), "mid");
    // The reset strings are repeated until the size is reached: "a,b" at size 5 gives a,b,a,b,a.
    // An empty reset text at size 2 gives two empty strings, shown as a single comma, and size 0
    // gives no text at all.
    struct Case {
        std::string reset;
        float size;
        std::string text;
    } cases[] = {{"a,b", 5, "a,b,a,b,a"}, {"", 2, ","}, {"q", 0, ""}};
    for (const Case& k : cases) {
        m->resetValues->EVT->SetText(k.reset);
        FeedTo(m->resetSize, {k.size});
        m->CallBack(m, MsgControl, idResetButton, 0);
        EXPECT_EQ(Text(m->theInOutFader), k.text) << k.reset;
        // The module's own text and the registry's record are separate copies, and a reset has to
        // leave both alike.
        EXPECT_EQ(globalArrayGetRecord("WORDS", h, c)->CommaText, k.text) << k.reset;
    }
    // A preset without ident 2 keeps the third string; without "L" it reads as many as there are inlets.
    m->resetValues->EVT->SetText("p,q,r");
    FeedTo(m->resetSize, {3});
    m->CallBack(m, MsgControl, idResetButton, 0);
    m->ForceResetSizeWhenLoading = 0;
    TuMemIniFile ini("");
    ini.WriteString("WORDS", "0", "one");
    // Presets store each string under its own ident, so a comma inside one does not split it as it
    // would in comma text. The save at the end checks the way out as well.
    ini.WriteString("WORDS", "1", "two, with comma");
    m->LoadPreset(ini, "", 500, 0, 0);
    EXPECT_EQ(globalArrayGetString("WORDS", h, c, 0), "one");
    EXPECT_EQ(globalArrayGetString("WORDS", h, c, 1), "two, with comma");
    EXPECT_EQ(globalArrayGetString("WORDS", h, c, 2), "r");
    EXPECT_EQ(Text(m->valuesFader[1]), "two, with comma");
    TuMemIniFile out("");
    m->SavePreset(out, "", 0);
    EXPECT_EQ(out.ReadInteger("WORDS", "L", -1), 3);
    EXPECT_EQ(out.ReadString("WORDS", "1", ""), "two, with comma");
}

TEST_F(GlobalArrayModules, DataPresetFadesItsShownValues) {
    auto* m = Make<TpgGlobal_Array_Data>(730, 2);
    Name(m, "fade");
    Feed(m, 1, {1, 1, 1});
    TuMemIniFile ini("");
    // Ident "1" is absent from the preset, so element 1 gets no fade entry although it has an
    // inlet. That is why the list holds one item and not two.
    ini.WriteInteger("FADE", "L", 3);
    ini.WriteFloat("FADE", "0", 5);
    ini.WriteFloat("FADE", "2", 7);
    m->ForceResetSizeWhenLoading = 0;
    m->LoadPreset(ini, "", 1000, 0, 0);
    // "value 0" fades from 1 to 5; element 2 has no inlet and jumps.
    ASSERT_EQ(TarvoSettings.PresetFadeList->Count(), 1);
    const TFadeItem* f = (*TarvoSettings.PresetFadeList)[0];
    EXPECT_EQ(f->Target, m->valuesFader[0]);
    EXPECT_EQ(f->InitialValue, 1.0f);
    EXPECT_EQ(f->TargetValue, 5.0f);
    // The fade is listed but has not advanced, so element 0 still holds its starting value in the
    // registry.
    EXPECT_EQ(AsFloat(Get("FADE", 0)), 1.0f);
    EXPECT_EQ(AsFloat(Get("FADE", 2)), 7.0f);
    // Fade time 0: everything at once.
    m->LoadPreset(ini, "", 0, 0, 0);
    EXPECT_EQ(AsFloat(Get("FADE", 0)), 5.0f);
}

// A list may name arrays, give patterns, or include text files that are lists themselves. The
// cases cover what comes out and what is traced when an entry is refused.
TEST_F(GlobalArrayModules, ListsExpandIncludesPatternsAndComments) {
    // The owners are held by pointer, as the registry keeps their addresses and a growing vector
    // would move the objects.
    std::vector<std::unique_ptr<TCountingOwner>> owners;
    for (const char* n : {"FIXA", "FIX", "FILE", "OTHER"}) {
        owners.push_back(std::make_unique<TCountingOwner>());
        globalArrayRegister(n, globalArrayHash(n), owners.back().get(), 1, tgvtFloat);
    }
    tarvo::test::WriteBytes(Root + "/lists/inc.txt", "\xEF\xBB\xBFinner\n// no\nFIX*\n");
    // A file that includes itself loses just that one entry; the lines before and after it still
    // count. The a.txt and b.txt pair does the same through a second file, leaving B.
    tarvo::test::WriteBytes(Root + "/lists/self.txt", "before\nINCLUDE:./lists/self.txt\nafter\n");
    tarvo::test::WriteBytes(Root + "/lists/a.txt", "INCLUDE: ./lists/b.txt\n");
    tarvo::test::WriteBytes(Root + "/lists/b.txt", "include:./lists/a.txt\nb\n");
    const std::string outside = tarvo::test::MakeTempFolder("tarvo-ga-out");
    tarvo::test::WriteBytes(outside + "/o.txt", "secret\n");
    struct Case {
        // Patterns are regular expressions, not file wildcards: "FIX*" means FI followed by any
        // number of X, so it finds FILE as well as FIX and FIXA. "^FIX" has no such effect and
        // comes through as a plain name.
        std::string text;
        std::vector<std::string> names;
        std::string traced;
    } cases[] = {
        {"a,//b,c", {"A", "C"}, ""},
        {"FIX*", {"FILE", "FIX", "FIXA"}, ""},
        {"^FIX", {"^FIX"}, ""},
        {"x,include:./lists/inc.txt,WAIT", {"X", "INNER", "FILE", "FIX", "FIXA", "WAIT"}, ""},
        {"INCLUDE: ./lists/none.txt,y", {"Y"}, "the global-array list file doesn't exist : ./lists/none.txt"},
        {"INCLUDE:./lists/self.txt", {"BEFORE", "AFTER"}, "includes itself"},
        {"INCLUDE:./lists/a.txt", {"B"}, "includes itself"},
        {"INCLUDE:" + outside + "/o.txt", {}, "outside the allowed folders"},
        {"[.", {}, "invalid regular expression : [."},
    };
    for (const Case& k : cases) {
        // Clearing the trace for each case keeps a message from an earlier one, such as "includes
        // itself", from satisfying a later check.
        TracedLines().clear();
        EXPECT_EQ(Expand(k.text), k.names) << k.text;
        if (!k.traced.empty()) {
            EXPECT_TRUE(Traced(k.traced)) << k.text;
        }
    }
    EXPECT_FALSE(globalArrayIsNotInList("A", {"", "A"}));
    // The comparison is exact, so "a" is not found in a list holding "A". Callers need names
    // already in upper case, as the expansion returns them.
    EXPECT_TRUE(globalArrayIsNotInList("a", {"A"}));
    for (auto& o : owners)
        globalArrayRemoveClient(o.get());
    std::filesystem::remove_all(outside);
}

// A save runs as a job in the background, so the test waits for it before reading the file, the
// traces or the processing light. Loading is handled the same way.
TEST_F(GlobalArrayModules, ValueFilesSavedAndLoadedBack) {
    auto* a = Make<TpgGlobal_Array_Data>(730, 2);
    auto* s = Make<TpgGlobal_Array_String>(743, 2);
    auto* t = Make<TpgGlobal_Array_Trigger>(909);
    auto* iso = Make<TpgGlobal_Array_Data>(730, 0);
    Name(a, "lev");
    Name(s, "txt");
    Name(t, "trig");
    Name(iso, "mask");
    Feed(a, 1, {0.1f, 2, 3, 4});
    s->theInOutFader->EVT->SetText("u,v");
    s->CallBack(s, MsgControl, idGAArray, 0);
    // The mask is shorter than the array it applies to and repeats over it. With 0,1 over four
    // elements, indexes 0 and 2 are loaded and indexes 1 and 3 keep what they hold.
    Feed(iso, 1, {0, 1});
    auto* f = Make<TpgGlobal_Array_Save_Load_File>(759);
    ASSERT_NE(f, nullptr);
    // Lower-case names are accepted, and neither WAIT nor a name that no array bears stops the
    // save.
    f->FilterList = "LEV,WAIT,txt,trig,nothere";
    const std::string file = Root + "/data/arrays.global-array";
    std::filesystem::create_directories(Root + "/data");
    // Polls for up to a minute, 6000 times 10 ms, then drains the main queue so that what the job
    // left for the main thread, such as switching off the processing light, has run before the
    // checks.
    const auto wait = [&] {
        for (int i = 0; i < 6000 && f->Busy(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Drain(qtMain, 2);
    };
    ASSERT_TRUE(f->GlobalArraySaveFile(file));
    EXPECT_FALSE(f->GlobalArraySaveFile(file)); // busy
    wait(); // the job traces too: read the traces once it is done
    EXPECT_TRUE(Traced("busy : save aborted"));
    EXPECT_EQ(f->processing->EVT->GetValue(), 0.0f);
    TuMemIniFile ini(file);
    ini.LoadValues();
    EXPECT_TRUE(ini.SectionExists("VERSION"));
    EXPECT_EQ(ini.ReadInteger("LEV", "L", -1), 4);
    // The stored float 0.1 is not exactly 0.1; widened to double and written with 15 significant
    // digits it reads like this, enough to get the same float back on loading.
    EXPECT_EQ(ini.ReadString("LEV", "0", ""), "0.100000001490116");
    EXPECT_EQ(ini.ReadString("TXT", "1", ""), "v");
    // The trigger array was in the filter list but is left out of the file.
    EXPECT_FALSE(ini.SectionExists("TRIG"));
    // Changed, then loaded back; the mask keeps indexes 1, 3 of LEV.
    Feed(a, 1, {9, 9, 9, 9});
    s->theInOutFader->EVT->SetText("p,q");
    s->CallBack(s, MsgControl, idGAArray, 0);
    f->IsolateList = "mask";
    ASSERT_TRUE(f->GlobalArrayLoadFile(file));
    wait();
    EXPECT_TRUE(Equal(Out(a, 1), {0.1f, 9, 3, 9})) << Show(Out(a, 1));
    EXPECT_EQ(AsFloat(Get("LEV", 2)), 3.0f);
    int32_t c = -1;
    // The mask has no counterpart for the string array. That is traced, and the strings are loaded
    // in full.
    EXPECT_EQ(globalArrayGetString("TXT", globalArrayHash("TXT"), c, 0), "u");
    EXPECT_TRUE(Traced("isolate GA not found for GA: TXT"));
    // Refusals: empty name, missing file, outside the allowed folders.
    TracedLines().clear();
    EXPECT_FALSE(f->GlobalArraySaveFile(""));
    EXPECT_TRUE(Traced("Filename empty in Save Global-Array-Save-Load-File"));
    EXPECT_FALSE(f->GlobalArrayLoadFile(Root + "/none.global-array"));
    EXPECT_TRUE(Traced("/n" + Root + "/none.global-array"));
    // The path starts in /tmp but climbs out through "..", so a check on its beginning alone would
    // not be enough to refuse it.
    EXPECT_FALSE(f->GlobalArraySaveFile("/tmp/../etc/tarvo.global-array"));
    EXPECT_TRUE(Traced("outside the allowed folders"));
}

TEST_F(GlobalArrayModules, GetAndSetModulesOnATableOfIndexes) {
    auto* owner = Make<TpgGlobal_Array_Data>(730, 4);
    Name(owner, "tab");
    auto* set = Make<TpgGlobal_Array_Data_Set_Value>(732);
    auto* get = Make<TpgGlobal_Array_Data_Get_Value>(731);
    Name(set, "tab");
    Name(get, "tab");
    // A single value is spread over several indexes, as in 0,1,2 with 5. Index 16383 is the last
    // one that exists; -1, 16384, 1e9 and NaN write nothing and read as 0.
    struct Case {
        E index, value;
        E read; // the get module on the same index, after the write
    } cases[] = {
        {{3}, {7.5f}, {7.5f}}, {{0, 1, 2}, {5}, {5, 5, 5}}, {{-1}, {1}, {0}},    {{16384}, {1}, {0}},
        {{1e9f}, {1}, {0}},    {{NAN}, {1}, {0}},           {{16383}, {2}, {2}},
    };
    for (const Case& k : cases) {
        FeedTo(set->arrayIndex, k.index);
        FeedTo(set->theInOutFader, k.value);
        set->Process();
        FeedTo(get->arrayIndex, k.index);
        // With this off the get module answers on each Process, so every case gets a reading even
        // when the value matches the one before.
        get->AddPassIfChangedOutput = 0;
        get->Process();
        EXPECT_TRUE(Equal(Out(get, 2), k.read)) << Show(k.index) << " read " << Show(Out(get, 2));
    }
    // Outlet 5 belongs to "value 3", as the value outlets start at 2. It still shows 7.5 because
    // the later cases did not touch index 3.
    EXPECT_TRUE(Equal(Out(owner, 5), {7.5f})); // "value 3" followed
    // Pass if changed: silent while the element stays, one value when it changes.
    get->AddPassIfChangedOutput = LongBoolTrue;
    FeedTo(get->arrayIndex, {3});
    get->Process();
    EXPECT_TRUE(Equal(Out(get, 2), {7.5f}));
    get->Process();
    EXPECT_TRUE(Equal(Out(get, 2), E::Null()));
    // Only the index changes: no write without a new value.
    FeedTo(set->arrayIndex, {2});
    set->Process();
    EXPECT_EQ(AsFloat(Get("TAB", 2)), 5.0f);
    // The array pair: a null event writes nothing, an empty one empties the array.
    auto* setA = Make<TpgGlobal_Array_Data_Set_Array>(734);
    auto* getA = Make<TpgGlobal_Array_Data_Get_Array>(733);
    Name(setA, "tab");
    Name(getA, "tab");
    // needSend is raised although no event was given, so it is the null event, not a missing
    // request, that leaves the array alone.
    setA->needSend = true;
    setA->Process();
    EXPECT_EQ(AsFloat(Get("TAB", 3)), 7.5f);
    FeedTo(setA->theInOutFader, E::Empty());
    setA->Process();
    getA->Process();
    EXPECT_TRUE(Equal(Out(getA, 1), E::Empty()));
    getA->Process();
    EXPECT_TRUE(Equal(Out(getA, 1), E::Null()));
    // HTP input: queued, then merged.
    set->HTPInput = LongBoolTrue;
    FeedTo(set->arrayIndex, {1});
    FeedTo(set->theInOutFader, {0.3f});
    set->Process();
    // The array was emptied above, yet element 1 still reads 5: emptying sets the length and
    // leaves the cells. The queued 0.3 shows up after the merge, and wins although it is lower
    // than the 5 stored.
    EXPECT_EQ(AsFloat(Get("TAB", 1)), 5.0f);
    globalArrayProcessHTP();
    EXPECT_EQ(AsFloat(Get("TAB", 1)), 0.3f);
}

TEST_F(GlobalArrayModules, StringAndCommaTextClients) {
    auto* owner = Make<TpgGlobal_Array_String>(743, 2);
    Name(owner, "names");
    auto* set = Make<TpgGlobal_Array_Data_Set_Value>(745);
    auto* get = Make<TpgGlobal_Array_Data_Get_Value>(744);
    auto* getC = Make<TpgGlobal_Array_Data_Get_Array>(764);
    ASSERT_TRUE(set && get && getC);
    for (TuModule* m :
         {static_cast<TuModule*>(set), static_cast<TuModule*>(get), static_cast<TuModule*>(getC)})
        Name(m, "names");
    FeedTo(set->arrayIndex, {3});
    set->theInOutFader->EVT->SetText("d");
    // The text is put straight into the event and not passed through FeedTo, so the flag that asks
    // for sending is raised by hand.
    set->needSend = true;
    set->Process();
    EXPECT_EQ(Text(owner->theInOutFader), ",,,d");
    FeedTo(get->arrayIndex, {3});
    get->Process();
    EXPECT_EQ(Text(get->theInOutFader), "d");
    get->Process();
    // The element did not change between the two calls, so the second gives a null event, which
    // has a length of -1, as opposed to 0 for an empty one.
    EXPECT_EQ(get->theInOutFader->EVT->Flen, -1);
    getC->Process();
    EXPECT_EQ(Text(getC->theInOutFader), ",,,d");
}

TEST_F(GlobalArrayModules, ResetModuleRunsItsList) {
    auto* a = Make<TpgGlobal_Array_Data>(730, 1);
    auto* b = Make<TpgGlobal_Array_Data>(730, 1);
    Name(a, "ra");
    Name(b, "rb");
    Feed(a, 1, {3});
    Feed(b, 1, {4});
    auto* r = Make<TpgGlobal_Array_Reset>(806);
    r->ListToReset = "ra,WAIT,rb";
    // The window's events are handled once after each array of the list.
    static int pumped = 0;
    pumped = 0;
    const TMainThreadHooks saved = GetMainThreadHooks();
    TMainThreadHooks counting;
    counting.ApplicationExists = [] { return true; };
    counting.HandlePendingEvents = [] { ++pumped; };
    SetMainThreadHooks(counting);
    const auto t0 = std::chrono::steady_clock::now();
    r->CallBack(r, MsgControl, idResetButton, 0);
    // The press just lights the processing indicator and leaves the rest for later; the checks on
    // the arrays come after the main queue has been drained.
    EXPECT_EQ(r->processing->EVT->GetValue(), 1.0f);
    Drain(qtMain);
    SetMainThreadHooks(saved);
    // The clock was started before the press, so the WAIT entry between the two names must account
    // for at least this pause.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(GlobalArrayListWaitMs));
    EXPECT_EQ(Get("RA", 0), 0u);
    EXPECT_EQ(Get("RB", 0), 0u);
    EXPECT_EQ(pumped, 2);
}

TEST_F(GlobalArrayModules, WatchAndTriggerArrays) {
    auto* a = Make<TpgGlobal_Array_Data>(730, 1);
    Name(a, "wa");
    auto* w = Make<TpgGlobal_Array_Watch_Modified>(854);
    w->FilterListToWatch = "wa,wb";
    auto* b = Make<TpgGlobal_Array_Data>(730, 1); // created after the list was read
    TarvoSettings.EngineCount = 200;
    w->Process();
    Name(b, "wb");
    EXPECT_TRUE(Equal(Out(w, 1), {0}));
    TarvoSettings.EngineCount = 300;
    // A write in block 300 counts as modified in 300 and in 301, and is over in 302. The extra
    // block lets a watcher that ran before the write in block 300 still see it.
    Set("WA", 0, 1);
    w->Process();
    EXPECT_TRUE(Equal(Out(w, 0), {1}));
    TarvoSettings.EngineCount = 301;
    w->Process();
    EXPECT_TRUE(Equal(Out(w, 0), {1}));
    TarvoSettings.EngineCount = 302;
    w->Process();
    EXPECT_TRUE(Equal(Out(w, 0), {0}));
    // Trigger: fired in blocks 400 and 401, seen as 1, 0, 1, 0.
    auto* t = Make<TpgGlobal_Array_Trigger>(909);
    auto* ts = Make<TpgGlobal_Array_Trigger_Set>(910);
    auto* tg = Make<TpgGlobal_Array_Trigger_Get>(911);
    for (TuModule* m : {static_cast<TuModule*>(t), static_cast<TuModule*>(ts), static_cast<TuModule*>(tg)})
        Name(m, "go");
    std::vector<float> seen;
    for (uint64_t block = 400; block < 404; ++block) {
        TarvoSettings.EngineCount = block;
        if (block < 402) {
            // Press and release, fed to the button with no call of Process on the set module.
            // Firing therefore takes place as the event arrives.
            FeedTo(ts->btnTrigger, {1});
            FeedTo(ts->btnTrigger, {0});
        }
        tg->Process();
        seen.push_back(tg->btnTrigger->EVT->GetValue());
    }
    // The second firing, in block 401, is held back a block so that the output can return to 0 in
    // between. Two firings in a row thus stay two separate pulses, the second seen in block 402.
    EXPECT_EQ(seen, (std::vector<float>{1, 0, 1, 0}));
    // Each firing turns the element between 0 and 1, so an even number leaves it as it was. The
    // value alone cannot tell whether a trigger fired.
    EXPECT_EQ(AsFloat(Get("GO", 0)), 0.0f); // flipped twice
}

TEST_F(GlobalArrayModules, SharingGateBoundsAndDigests) {
    TCountingOwner data, trig, deaf;
    trig.trigger = true;
    deaf.receives = false;
    globalArrayRegister("D", globalArrayHash("D"), &data, 4, tgvtFloat);
    globalArrayRegister("T", globalArrayHash("T"), &trig, 1, tgvtFloat);
    globalArrayRegister("X", globalArrayHash("X"), &deaf, 4, tgvtFloat);
    globalArraySendAllToNetwork();
    EXPECT_EQ(data.sends, 1);
    // Trigger arrays do not take part in sending all values, but they do answer the request for
    // digests below.
    EXPECT_EQ(trig.sends, 0);
    globalArraySendAllCRCToNetwork();
    EXPECT_EQ(trig.crcs, 1);
    const uint64_t h = globalArrayHash("D");
    const int32_t i = globalArrayFind("D", h, false);
    // Three packets of one array: only the last notifies and stamps.
    TEVT part(nullptr, 3);
    part.setLen(3);
    for (int32_t k = 0; k < 3; ++k)
        part.Pvalue[k] = float(k + 1);
    int32_t c = i;
    PTGlobalArray a = globalArrayGetRecord("D", h, c);
    // Set to 0 so that the stamp of 101 at the end can only come from the last packet.
    a->LastModifiedEngineCount = 0;
    globalArraySetFromNetwork(h, i, part, 0, 20000, false);
    // The offset leaves room for one cell, so the first value of the packet, 1, lands in element
    // 16383 and the other two are dropped. The announced size of 20000 is cut to
    // GlobalArrayMaxValues.
    globalArraySetFromNetwork(h, i, part, 16383, 20000, false); // cut at the last element
    EXPECT_TRUE(data.notes.empty());
    EXPECT_EQ(a->size.load(), GlobalArrayMaxValues);
    EXPECT_EQ(AsFloat(Get("D", 16383)), 1.0f);
    globalArraySetFromNetwork(h, i, part, -5, 9, true); // a negative offset writes nothing
    // An offset far beyond the array is dropped like a negative one. Both packets are marked as
    // the last, and still no notification follows.
    globalArraySetFromNetwork(h, i, part, 1 << 30, 9, true);
    EXPECT_TRUE(data.notes.empty());
    // Three values from offset 3 fill elements 3 to 5, and the announced size of 6 brings the
    // array down from its full length. The whole array is reported once, with index -1.
    globalArraySetFromNetwork(h, i, part, 3, 6, true);
    EXPECT_EQ(a->size.load(), 6);
    ASSERT_EQ(data.notes.size(), 1u);
    EXPECT_EQ(data.notes[0].first, -1);
    EXPECT_EQ(a->LastModifiedEngineCount.load(), 101);
    // Gate: wrong hash, index or a deaf owner take nothing.
    const int32_t ix = globalArrayFind("X", globalArrayHash("X"), false);
    globalArraySetFromNetwork(globalArrayHash("X"), ix, part, 0, 3, true);
    globalArraySetFromNetwork(h, ix, part, 0, 3, true);
    EXPECT_TRUE(deaf.notes.empty());
    globalArrayCheckCRC(globalArrayHash("X"), ix, "other");
    EXPECT_EQ(deaf.crcErrors, 0);
    // The owner's own digest is "1". An equal one is silent, while "2" makes the owner report an
    // error.
    globalArrayCheckCRC(h, i, "1");
    EXPECT_EQ(data.crcErrors, 0);
    globalArrayCheckCRC(h, i, "2");
    EXPECT_EQ(data.crcErrors, 1);
    globalArrayInconsistency(h, i);
    // One send came from the round over all arrays, the second from the reported inconsistency,
    // which makes the owner send its values again.
    EXPECT_EQ(data.sends, 2);
    for (TCountingOwner* o : {&data, &trig, &deaf})
        globalArrayRemoveClient(o);
}

TEST_F(GlobalArrayModules, OwnerSendsThroughTheNetworkHooks) {
    std::vector<std::string> sent;
    GlobalArrayNetwork().SendBusToSharedComputers = [&](const std::string& n, uint64_t, const TEVT& e) {
        sent.push_back(n + "=" + std::to_string(e.Flen));
    };
    GlobalArrayNetwork().SendGlobalArrayCRCErrorToSharedComputers = [&](const std::string& n) {
        sent.push_back("crc " + n);
    };
    auto* m = Make<TpgGlobal_Array_Data>(730, 2);
    Name(m, "net");
    Feed(m, 1, {1, 2, 3});
    // Sends wait in the real-time queue, so checking before the drain would find nothing even with
    // sharing on.
    Drain(qtRealTime);
    EXPECT_TRUE(sent.empty()); // "send to shared computers" is off
    m->SendToSharedComputeurs = LongBoolTrue;
    NetworkPolicy.SHARESendGlobalArrayActive = 1;
    Feed(m, 1, {1, 2, 3, 4});
    m->processSendCRCErrorToNetwork(true);
    Drain(qtRealTime);
    // The policy is global and TearDown does not restore it, so it is put back here for the tests
    // that follow.
    NetworkPolicy.SHARESendGlobalArrayActive = 0;
    // Values go out under the plain array name, while the digest error adds a $ and the hash in
    // decimal.
    EXPECT_EQ(sent, (std::vector<std::string>{"NET=4", "crc NET$" + std::to_string(m->FHash)}));
    // A digest of the values: equal arrays, equal digests.
    auto* n = Make<TpgGlobal_Array_Data>(730, 2);
    Feed(n, 1, {1, 2, 3, 4});
    // The second module has no name set, so the digest depends on the values and not on the name.
    // Changing the last value from 4 to 5 is enough to alter it.
    EXPECT_EQ(m->GetCRCString(), n->GetCRCString());
    Feed(n, 1, {1, 2, 3, 5});
    EXPECT_NE(m->GetCRCString(), n->GetCRCString());
}

TEST_F(GlobalArrayModules, HostEntriesFromTheCLibrary) {
    void* lib = ::dlopen((std::string(TARVO_TEST_USER_MODULES) + "/tum_plain.usr-linux64").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using TDrive = int32_t (*)(TSDKMasterInfo*, const char*, const char*, const char*, const char*, PTSDKEVT);
    auto drive = reinterpret_cast<TDrive>(::dlsym(lib, "tum_global_arrays"));
    ASSERT_NE(drive, nullptr);
    // The callbacks are installed before the master info is initialised. The end of the test
    // follows the same order with an empty set, so that later tests do not reach these entries.
    InstallGlobalArrayHostCallbacks();
    InitMasterInfo();
    auto* a = Make<TpgGlobal_Array_Data>(730, 4);
    auto* b = Make<TpgGlobal_Array_Data>(730, 4);
    auto* s = Make<TpgGlobal_Array_String>(743, 2);
    auto* gone = Make<TpgGlobal_Array_Data>(730, 1);
    Name(a, "num"); // typed in small letters, registered upper-cased
    Name(gone, "gone");
    Name(b, "copy");
    Name(s, "str");
    delete gone; // a freed slot between two names
    // Errors on missing arrays are traced while this is on; the check for MISSING_GA relies on it.
    NetworkPolicy.SHARETraceGlobalArrayErrors = 1;
    TEVT scratch(nullptr, 1);
    // The event is passed to the C side by a plain pointer cast, so TEVT and the SDK's event
    // structure must agree in layout.
    EXPECT_EQ(drive(MasterInfo(), "NUM", "COPY", "STR", "NUM,COPY,STR", reinterpret_cast<PTSDKEVT>(&scratch)),
              0);
    NetworkPolicy.SHARETraceGlobalArrayErrors = 0;
    EXPECT_EQ(MasterInfo()->GlobalArrayGetHash("num"), globalArrayHash("num"));
    // The host entry hashes the text as given, without upper-casing it. A library that asks with
    // "num" gets a hash that does not match the array registered as "NUM".
    EXPECT_NE(MasterInfo()->GlobalArrayGetHash("num"), a->FHash);
    EXPECT_TRUE(Traced("MISSING_GA"));
    EXPECT_TRUE(Equal(Out(a, 4), {0.5f})); // the owner shows the write
    EXPECT_EQ(Text(s->theInOutFader), ",,zz");
    SetSDKGlobalArrayCallbacks({});
    InitMasterInfo();
    ::dlclose(lib);
}

// Replays the stored fuzz inputs through the same body the fuzzer uses, so that inputs once found
// keep being checked in a normal test run.
TEST_F(GlobalArrayModules, KeptFuzzInputsStayInBounds) {
    TGlobalArrayFuzzRig rig;
    rig.root = Root;
    const int32_t nums[3] = {730, 739, 743};
    const char* names[3] = {"FUZZ", "FUZZC", "FUZZS"};
    for (int i = 0; i < 3; ++i) {
        // The colour and string owners are requested as TpgGlobal_Array_Data too, which works
        // because they derive from it; otherwise Make would return nullptr and Name would fail on
        // it.
        rig.owners[i] = Make<TpgGlobal_Array_Data>(nums[i], 4);
        Name(rig.owners[i], names[i]);
    }
    const std::filesystem::path dir =
        std::filesystem::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_global_array_files";
    int inputs = 0;
    // The rig and its owners live across the whole loop, so an input starts from what the previous
    // one left, and directory_iterator gives the files in no fixed order.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = tarvo::test::ReadBytes(entry.path());
        FuzzGlobalArrayFilesOnce(rig, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        for (TpgGlobal_Array_Data* o : rig.owners) {
            int32_t c = -1;
            PTGlobalArray a = globalArrayGetRecord(o->FName, o->FHash, c);
            // An input may change values and sizes, but the three arrays must still be registered
            // under their names afterwards.
            ASSERT_NE(a, nullptr);
            EXPECT_LE(a->size.load(), GlobalArrayMaxValues);
            EXPECT_LE(o->theInOutFader->EVT->Flen, GlobalArrayMaxValues);
        }
        ++inputs;
    }
    // Without this an empty folder would pass, as the loop would check nothing.
    EXPECT_GE(inputs, 3);
    EXPECT_TRUE(Traced("includes itself"));
}

} // namespace
} // namespace tarvo::testing
