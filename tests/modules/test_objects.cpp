// Objects: the element table (sizes, resets, field lists, names), the get and
// set modules (elements, columns by type, pass if changed, binding by name
// and what happens when the bound object is destroyed, also while another
// thread runs their blocks), object sections in presets (mixed field types,
// faded loads with isolation, hostile lengths), and the file module (filter,
// relative paths, wired file names outside the allowed folders, size limit).
#include <algorithm>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "controls/values/uPresetFades.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/model/uGlobals.h"
#include "modules/utility/pgObject.h"
#include "platform/ui/uUiDialogs.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

double gNow = 0;
double FakeNow() {
    return gNow;
}

class Objects : public ModulesTest {
  protected:
    void TearDown() override {
        SetPresetFadeClock(nullptr);
        ModulesTest::TearDown();
    }
    // An object of the given fields (name and type each) and elements.
    TpgModule_Object* Obj(const std::string& Name, const std::vector<std::pair<std::string, int32_t>>& Fields,
                          int32_t Elements) {
        auto* o = dynamic_cast<TpgModule_Object*>(MakeNum(826, int32_t(Fields.size())));
        for (size_t f = 0; f < Fields.size(); ++f) {
            o->FieldNames[f]->EVT->SetText(Fields[f].first);
            o->FieldTypes[f]->ForceItemIndexNoCallBack(Fields[f].second);
            o->CallBack(o, 0, TpgModule_Object::idFieldType, 0);
        }
        Resize(o, Elements);
        Name_(o, Name);
        return o;
    }
    static void Resize(TpgModule_Object* o, int32_t n) {
        o->ObjectSize->SetValueNoCallBack(float(n));
        o->CallBack(o, 0, TpgModule_Object::idObjectSize, 0);
    }
    static void Name_(TpgModule_Object_Common* m, const std::string& Name) {
        m->ObjectName->SetTextValue(Name);
    }
    static TEVT& El(TpgModule_Object* o, int32_t e, int32_t f) {
        return *o->values[size_t(e)][size_t(f)]->EVT;
    }
    static void SetFloats(TEVT& ev, std::initializer_list<float> v) { Assign(ev, E(v)); }
    static void Assign(TEVT& ev, const E& e) {
        ev.setLen(e.Len);
        for (int32_t i = 0; i < e.Len; ++i)
            ev.Pvalue[i] = e.V[size_t(i)];
    }
    // A get (827) or set (828) module with Slots slots bound to Name, slot n on field Fields[n].
    TpgModule_Object_Get* GetSet(int32_t Num, const std::string& Name, std::vector<int32_t> Fields) {
        auto* m = dynamic_cast<TpgModule_Object_Get*>(MakeNum(Num, int32_t(Fields.size())));
        Name_(m, Name);
        for (size_t n = 0; n < Fields.size(); ++n)
            m->field[n]->ForceItemIndexNoCallBack(Fields[n]);
        m->UpdateFields();
        return m;
    }
    static void Index(TpgModule_Object_Get* m, float i) { FeedTo(m->index, {i}); }
    static size_t CountTraced(const std::string& AText) {
        size_t n = 0;
        for (const std::string& l : TracedLines())
            n += l.find(AText) != std::string::npos;
        return n;
    }
};

TEST_F(Objects, TableSizesResetsAndNames) {
    auto* o = dynamic_cast<TpgModule_Object*>(MakeNum(826));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->FnbFields, 1);
    EXPECT_EQ(o->Fsize, 1);
    EXPECT_EQ(o->FName, "");
    EXPECT_EQ(o->FFieldCommaText, "");

    Resize(o, 3);
    for (int32_t e = 0; e < 3; ++e)
        SetFloats(El(o, e, 0), {float(e + 1)});
    Resize(o, 5);
    EXPECT_EQ(o->Fsize, 5);
    EXPECT_TRUE(Equal(Read(El(o, 2, 0)), {3}));
    Resize(o, 2);
    Resize(o, 5);
    EXPECT_TRUE(Equal(Read(El(o, 1, 0)), {2}));
    EXPECT_TRUE(Equal(Read(El(o, 2, 0)), Read(El(o, 4, 0)))) << "a shrink drops elements for good";
    Resize(o, 0);
    EXPECT_EQ(o->Fsize, 0);

    // Field list: only the named fields, as typed.
    auto* f3 = Obj("x", {{"a", oftFloat}, {"", oftFloat}, {"c,d", oftString}}, 1);
    f3->CallBack(f3, 0, TpgModule_Object::idFieldName, 0);
    EXPECT_EQ(f3->FFieldCommaText, "a,\"c,d\"");

    // Resets: numbers by e + k * size, wrapping; texts by line, wrapping.
    auto* r = Obj("r", {{"n", oftFloat}, {"s", oftString}, {"a", oftArray}}, 1);
    r->resetSize->SetValueNoCallBack(4);
    const struct {
        E ResetValue;
        int32_t ResetSize;
        std::vector<E> Elements;
    } cases[] = {
        {E{1, 2, 3, 4}, 1, {E{1}, E{2}, E{3}, E{4}}},
        {E{7}, 1, {E{7}, E{7}, E{7}, E{7}}},
        {E{1, 2, 3, 4, 5, 6, 7, 8}, 2, {E{1, 5}, E{2, 6}, E{3, 7}, E{4, 8}}},
        {E::Empty(), 2, {E{0, 0}, E{0, 0}, E{0, 0}, E{0, 0}}},
        {E{1}, 0, {E::Empty(), E::Empty(), E::Empty(), E::Empty()}},
    };
    for (const auto& c : cases) {
        Assign(*r->resetValues[2]->EVT, c.ResetValue);
        r->resetSizes[2]->SetValueNoCallBack(float(c.ResetSize));
        r->resetValues[1]->EVT->SetText("x,y");
        El(r, 0, 1).SetText("b,c");                    // a reset replaces the whole text
        r->CallBack(r->ResetBtn, 0, idResetButton, 0); // what the reset inlet reports
        ASSERT_EQ(r->Fsize, 4);
        for (int32_t e = 0; e < 4; ++e) {
            EXPECT_TRUE(Equal(Read(El(r, e, 2)), c.Elements[size_t(e)])) << Show(Read(El(r, e, 2)));
            EXPECT_EQ(El(r, e, 1).GetText(), e % 2 ? "y" : "x");
        }
    }

    // Names: trimmed and upper-cased; a duplicate warns and the earlier one is found.
    auto* a = Obj(" Cue ", {{"t", oftFloat}}, 1);
    o->SetModuleUserName("main");
    Name_(o, "cue");
    EXPECT_EQ(a->FName, "CUE");
    EXPECT_EQ(o->GetCaption(), "OBJ: CUE main");
    EXPECT_TRUE(Traced(":CUE"));
    {
        std::shared_lock g(ObjectListLock());
        EXPECT_EQ(ObjectList()[size_t(FindObjectByName("CUE"))], o);
    }
}

TEST_F(Objects, GetReadsElementsAndColumnsByType) {
    auto* o = Obj("cue", {{"num", oftFloat}, {"arr", oftArray}, {"txt", oftString}, {"col", oftColor}}, 3);
    for (int32_t e = 0; e < 3; ++e)
        SetFloats(El(o, e, 0), {float(e + 1)});
    SetFloats(El(o, 0, 1), {1, 2});
    SetFloats(El(o, 1, 1), {3});
    SetFloats(El(o, 2, 1), {});
    El(o, 0, 2).SetText("a");
    El(o, 1, 2).SetText("b,c");
    El(o, 2, 2).SetText("x");
    for (int32_t e = 0; e < 3; ++e)
        El(o, e, 3).SetColorValue(0xFF000010u + uint32_t(e));

    auto* g = GetSet(827, "CUE", {0, 1, 2, 3});
    EXPECT_EQ(g->value[2]->GetCaption(), "txt");
    EXPECT_EQ(g->value[1]->EVT->FlowType, ARRAY);
    Index(g, 2);
    g->Process();
    EXPECT_TRUE(Equal(Read(*g->value[0]->EVT), {3}));
    EXPECT_EQ(g->value[2]->EVT->GetText(), "x");
    Index(g, -1);
    g->Process();
    EXPECT_TRUE(Equal(Read(*g->value[0]->EVT), {1, 2, 3}));
    EXPECT_TRUE(Equal(Read(*g->value[1]->EVT), {1, 2, 3}));
    EXPECT_EQ(g->value[2]->EVT->GetText(), "a,\"b,c\",x");
    ASSERT_EQ(g->value[3]->EVT->Flen, 3);
    EXPECT_EQ(g->value[3]->EVT->RawCell(2), 0xFF000012u);

    // Out of range: traced on the object, the outlet keeps its value.
    Index(g, 3);
    g->Process();
    EXPECT_TRUE(Traced("index out of range"));
    EXPECT_TRUE(Equal(Read(*g->value[0]->EVT), {1, 2, 3}));
    auto* unnamed = GetSet(827, "none", {0});
    Obj("none", {{"", oftFloat}}, 1);
    Name_(unnamed, "");
    Name_(unnamed, "none");
    unnamed->Process();
    EXPECT_TRUE(Traced("field out of range")) << "no field named: the selector selects none";

    // Pass if changed: a value passes once, then nothing until it changes.
    auto* p = GetSet(827, "cue", {0});
    p->AddPassIfChangedOutput = LongBoolTrue;
    Index(p, 1);
    p->Process();
    EXPECT_TRUE(Equal(Read(*p->value[0]->EVT), {2}));
    p->Process();
    EXPECT_EQ(p->value[0]->EVT->Flen, -1);
    SetFloats(El(o, 1, 0), {9});
    p->Process();
    EXPECT_TRUE(Equal(Read(*p->value[0]->EVT), {9}));

    // Field names a, (empty), c: the second item of the list is field 1.
    auto* gap = Obj("gap", {{"a", oftFloat}, {"", oftFloat}, {"c", oftFloat}}, 1);
    SetFloats(El(gap, 0, 1), {42});
    auto* q = GetSet(827, "gap", {1});
    EXPECT_EQ(q->field[0]->GetCommaText(), "a,c");
    Index(q, 0);
    q->Process();
    EXPECT_TRUE(Equal(Read(*q->value[0]->EVT), {42}));
}

TEST_F(Objects, SavedWithThePatchAndLoaded) {
    auto* o = Obj("cue", {{"a", oftFloat}, {"b", oftString}}, 3);
    auto* g = GetSet(827, "cue", {1});
    TuMemIniFile ini("");
    o->SaveData(ini, "O");
    g->SaveData(ini, "G");
    delete g;
    delete o;
    auto* o2 = dynamic_cast<TpgModule_Object*>(MakeNum(826, 2));
    auto* g2 = dynamic_cast<TpgModule_Object_Get*>(MakeNum(827, 1));
    o2->LoadData(ini, "O");
    g2->LoadData(ini, "G");
    EXPECT_EQ(o2->FName, "CUE");
    EXPECT_EQ(o2->Fsize, 3);
    EXPECT_EQ(o2->FFieldCommaText, "a,b");
    EXPECT_EQ(o2->FieldType(1), oftString);
    EXPECT_EQ(g2->field[0]->getItemIndex(), 1) << "the field chosen survives the load";
    El(o2, 2, 1).SetText("x");
    Index(g2, 2);
    g2->Process();
    EXPECT_EQ(g2->value[0]->EVT->GetText(), "x");
}

TEST_F(Objects, SetWritesElementsAndColumnsByType) {
    auto* o = Obj("s", {{"num", oftFloat}, {"arr", oftArray}, {"txt", oftString}}, 3);
    auto* s = GetSet(828, "s", {0, 1, 2});
    const struct {
        float Index;
        E Num, Arr;
        const char* Txt;
        std::vector<E> NumOut, ArrOut;
        std::vector<std::string> TxtOut;
    } cases[] = {
        {-1,
         E{5, 6},
         E{1, 2, 3, 4, 5, 6, 7},
         "a,b",
         {E{5}, E{6}, E{5}},
         {E{1, 2}, E{3, 4}, E{5, 6}},
         {"a", "b", ""}},
        {-1,
         E{7},
         E{1, 2},
         "a,b,c,d",
         {E{7}, E{7}, E{7}},
         {E::Empty(), E::Empty(), E::Empty()},
         {"a", "b", "c"}},
        {1, E{8, 9}, E{4}, "z", {E{7}, E{8, 9}, E{7}}, {E::Empty(), E{4}, E::Empty()}, {"a", "z", "c"}},
    };
    for (const auto& c : cases) {
        Index(s, c.Index);
        FeedTo(s->value[0], c.Num);
        FeedTo(s->value[1], c.Arr);
        s->value[2]->EVT->SetText(c.Txt);
        s->Process();
        for (int32_t e = 0; e < 3; ++e) {
            EXPECT_TRUE(Equal(Read(El(o, e, 0)), c.NumOut[size_t(e)])) << c.Txt << " " << e;
            EXPECT_TRUE(Equal(Read(El(o, e, 1)), c.ArrOut[size_t(e)])) << c.Txt << " " << e;
            EXPECT_EQ(El(o, e, 2).GetText(), c.TxtOut[size_t(e)]) << c.Txt << " " << e;
        }
    }
    // A NULL inlet holds no value: nothing is written.
    s->value[0]->EVT->SetNULL();
    s->Process();
    EXPECT_TRUE(Equal(Read(El(o, 1, 0)), {8, 9}));
    // Out of range writes nothing and, outside god mode, says nothing.
    Index(s, 7);
    FeedTo(s->value[0], {1});
    s->Process();
    EXPECT_FALSE(Traced("index out of range"));

    // Pass if changed at the input: only after a value inlet changed.
    s->AddPassIfChangedInput = LongBoolTrue;
    static_cast<TpgModule_Object_Set*>(s)->needSend = false;
    Index(s, 0);
    s->value[0]->EVT->SetArrayValue(0, 3);
    s->Process();
    EXPECT_TRUE(Equal(Read(El(o, 0, 0)), {7}));
    s->value[0]->SetValue(4, true); // the inlet's direct report
    s->Process();
    EXPECT_TRUE(Equal(Read(El(o, 0, 0)), {4}));
}

TEST_F(Objects, DestroyedObjectUnderItsGetAndSetModules) {
    auto* first = Obj("a", {{"v", oftFloat}}, 1);
    auto* second = Obj("b", {{"v", oftFloat}}, 1);
    auto* twin = Obj("b", {{"v", oftFloat}}, 1); // same name, later in the list
    SetFloats(El(second, 0, 0), {2});
    SetFloats(El(twin, 0, 0), {3});
    auto* g = GetSet(827, "b", {0});
    auto* s = GetSet(828, "b", {0});
    Index(g, 0);
    Index(s, 0);

    // Bound by id: removing an earlier object does not move the binding.
    delete first;
    g->Process();
    EXPECT_TRUE(Equal(Read(*g->value[0]->EVT), {2}));

    // The bound object gone: the next one of the name takes over.
    delete second;
    g->Process();
    EXPECT_TRUE(Equal(Read(*g->value[0]->EVT), {3}));
    FeedTo(s->value[0], {5});
    s->Process();
    EXPECT_TRUE(Equal(Read(El(twin, 0, 0)), {5}));

    // None left, while another thread runs the blocks: nothing passes and
    // the loss is traced once.
    std::atomic<bool> stop{false};
    std::thread blocks([&] {
        // The block runs under the patch lock, as the patch runs it.
        while (!stop) {
            Patch->LockPatch();
            g->Process();
            s->Process();
            Patch->unLockPatch();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    delete twin;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    blocks.join();
    g->Process();
    EXPECT_EQ(g->value[0]->EVT->Flen, -1);
    EXPECT_EQ(CountTraced("warning_module_object_not_found:B"), 1u);
    EXPECT_EQ(g->value[0]->GetCaption(), "unknow");

    // An object named b again is found without entering the name again
    // (as when a patch loads its get module before its object).
    auto* again = Obj("b", {{"v", oftFloat}}, 1);
    SetFloats(El(again, 0, 0), {6});
    g->Process();
    EXPECT_TRUE(Equal(Read(*g->value[0]->EVT), {6}));
    EXPECT_EQ(g->value[0]->GetCaption(), "v");
}

TEST_F(Objects, MixedFieldTypesSavedAsPresetsFadedAndLoaded) {
    const std::vector<std::pair<std::string, int32_t>> fields = {{"time", oftFloat},
                                                                 {"count", oftInteger},
                                                                 {"colour", oftColor},
                                                                 {"title", oftString},
                                                                 {"curve", oftArray}};
    auto* a = Obj("cue", fields, 2);
    for (int32_t e = 0; e < 2; ++e) {
        SetFloats(El(a, e, 0), {1.5f + float(e)});
        SetFloats(El(a, e, 1), {3});
        El(a, e, 2).SetColorValue(0xFF2040FFu);
        El(a, e, 3).SetText(e ? "" : "intro, \"quoted\"");
        SetFloats(El(a, e, 4), {10, 20, 30});
    }
    TuMemIniFile ini("");
    a->SavePreset(ini, "anything", 0);
    EXPECT_EQ(ini.ReadInteger("CUE", "SIZE", 0), 2);
    EXPECT_EQ(ini.ReadInteger("CUE", "FIELDTYPE-3", -1), 3);
    EXPECT_TRUE(ini.ValueExists("CUE", "1-4-2"));
    delete a;

    // A direct load into a fresh object of the same name restores everything.
    auto* b = Obj("cue", fields, 1);
    b->LoadPreset(ini, "", 0, 0, 0);
    ASSERT_EQ(b->Fsize, 2);
    for (int32_t e = 0; e < 2; ++e) {
        EXPECT_TRUE(Equal(Read(El(b, e, 0)), {1.5f + float(e)}));
        EXPECT_TRUE(Equal(Read(El(b, e, 1)), {3}));
        EXPECT_EQ(El(b, e, 2).RawCell(0), 0xFF2040FFu);
        EXPECT_EQ(El(b, e, 3).GetText(), e ? "" : "intro, \"quoted\"");
        EXPECT_TRUE(Equal(Read(El(b, e, 4)), {10, 20, 30}));
    }

    // A faded load of 2 s: numbers and colours move, texts and lengths at once;
    // isolation 0;1 keeps the odd elements.
    SetPresetFadeClock(&FakeNow);
    gNow = 1000;
    Resize(b, 4);
    for (int32_t e = 0; e < 4; ++e) {
        SetFloats(El(b, e, 0), {0});
        El(b, e, 2).SetColorValue(0xFF000000u);
        El(b, e, 3).SetText("old");
        SetFloats(El(b, e, 4), {0});
    }
    TuMemIniFile four("");
    for (int32_t e = 0; e < 4; ++e) {
        SetFloats(El(b, e, 0), {10});
        El(b, e, 2).SetColorValue(0xFF0000FEu);
        El(b, e, 3).SetText("new");
        SetFloats(El(b, e, 4), {0, 4});
    }
    b->SavePreset(four, "", 0);
    for (int32_t e = 0; e < 4; ++e) {
        SetFloats(El(b, e, 0), {0});
        El(b, e, 2).SetColorValue(0xFF000000u);
        El(b, e, 3).SetText("old");
        SetFloats(El(b, e, 4), {0});
    }
    TEVT iso(nullptr, 2);
    SetFloats(iso, {0, 1});
    b->LoadPresetIsolated(four, "", 2000, 0, tfmLinear, &iso);
    EXPECT_TRUE(Equal(Read(El(b, 0, 0)), {0})) << "moves only with the fade";
    EXPECT_EQ(El(b, 0, 3).GetText(), "new");
    EXPECT_TRUE(Equal(Read(El(b, 0, 4)), {0, 0})) << "the length at once, the values faded";
    gNow = 2000;
    ProcessPresetFades();
    EXPECT_TRUE(Equal(Read(El(b, 0, 0)), {5}));
    EXPECT_TRUE(Equal(Read(El(b, 2, 4)), {0, 2}));
    EXPECT_EQ(El(b, 2, 2).RawCell(0), 0xFF00007Fu);
    gNow = 3001;
    ProcessPresetFades();
    for (int32_t e = 0; e < 4; ++e) {
        const bool kept = e % 2 == 1;
        EXPECT_TRUE(Equal(Read(El(b, e, 0)), {kept ? 0.0f : 10.0f})) << e;
        EXPECT_EQ(El(b, e, 2).RawCell(0), kept ? 0xFF000000u : 0xFF0000FEu) << e;
        EXPECT_EQ(El(b, e, 3).GetText(), kept ? "old" : "new") << e;
    }
    EXPECT_FALSE(PresetFadesRunning());
    // Unchanged values queue no fade.
    b->LoadPresetIsolated(four, "", 2000, 0, tfmLinear, &iso);
    EXPECT_FALSE(PresetFadesRunning());

    // A direct load ends the fades that would overwrite it.
    SetFloats(El(b, 0, 0), {0});
    b->LoadPresetIsolated(four, "", 2000, 0, tfmLinear, nullptr);
    SetFloats(El(b, 0, 0), {0});
    TuMemIniFile one("");
    b->SavePreset(one, "", 0);
    one.WriteFloat("CUE", "0-0-0", 1);
    b->LoadPreset(one, "", 0, 0, 0);
    gNow = 10000;
    ProcessPresetFades();
    EXPECT_TRUE(Equal(Read(El(b, 0, 0)), {1}));
    SetFloats(El(b, 0, 0), {10});

    // A shrink while fades run leaves none writing into freed elements.
    SetFloats(El(b, 2, 0), {0});
    b->LoadPresetIsolated(four, "", 2000, 0, tfmLinear, nullptr);
    EXPECT_TRUE(PresetFadesRunning());
    Resize(b, 1);
    gNow += 1000; // halfway
    ProcessPresetFades();
    EXPECT_FALSE(PresetFadesRunning());
}

TEST_F(Objects, SectionLengthsAreBoundedAndRetypedFieldsSkippedWhenFaded) {
    auto* o = Obj("h", {{"v", oftArray}, {"w", oftFloat}}, 1);
    SetFloats(El(o, 0, 1), {7});
    TuMemIniFile ini("");
    ini.WriteInteger("H", "SIZE", 1000000000);
    ini.WriteInteger("H", "NBFIELDS", 2);
    ini.WriteInteger("H", "FIELDTYPE-0", oftArray);
    ini.WriteInteger("H", "FIELDTYPE-1", oftString);
    ini.WriteInteger("H", "0-0-LEN", int64_t(1) << 40);
    ini.WriteInteger("H", "1-0-LEN", -5);
    ini.WriteFloat("H", "0-1-0", 9);
    o->LoadPresetIsolated(ini, "", 1000, 0, 0, nullptr);
    EXPECT_EQ(o->Fsize, ObjectMaxElements);
    EXPECT_EQ(El(o, 0, 0).Flen, ObjectMaxValueLen);
    EXPECT_EQ(El(o, 1, 0).Flen, 0);
    EXPECT_TRUE(Equal(Read(El(o, 0, 1)), {7})) << "stored as another type: skipped";
    o->LoadPreset(ini, "", 0, 0, 0);
    EXPECT_TRUE(Equal(Read(El(o, 0, 1)), {9})) << "a direct load reads by the current type";
}

class ObjectFiles : public Objects {
  protected:
    void SetUp() override {
        Objects::SetUp();
        Folders = std::make_unique<TTempDocuments>("objects");
        ASSERT_TRUE(Folders->Made());
        Root = Folders->Root;
        Docs = Folders->Docs;
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        Folders.reset();
        Objects::TearDown();
    }
    TpgModule_Object_Save_Load_File* File() {
        return dynamic_cast<TpgModule_Object_Save_Load_File*>(MakeNum(829));
    }
    // A button's report as the asynchronous queue delivers it.
    static void Press(TpgModule_Object_Save_Load_File* M, intptr_t Id) { M->CallBack(M, 0, Id, 0); }
    std::unique_ptr<TTempDocuments> Folders;
    std::string Root, Docs;
};

TEST_F(ObjectFiles, SavedWithTheFilterAndLoadedBack) {
    auto* cue = Obj("cue", {{"v", oftFloat}}, 2);
    auto* cue2 = Obj("cue2", {{"v", oftFloat}}, 1);
    auto* other = Obj("other", {{"v", oftFloat}}, 1);
    SetFloats(El(cue, 1, 0), {4});
    SetFloats(El(cue2, 0, 0), {5});
    SetFloats(El(other, 0, 0), {6});
    auto* m = File();
    m->FilterList = " cue ";
    const std::string path = Docs + "/cues.module-object";
    std::ofstream(path) << "old content";
    m->filename->EVT->SetText(path);
    Press(m, TpgModule_Object_Save_Load_File::idSaveDirect);
    {
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(path, false);
        EXPECT_TRUE(ini->SectionExists("CUE"));
        EXPECT_TRUE(ini->SectionExists("CUE2"));
        EXPECT_FALSE(ini->SectionExists("OTHER"));
        EXPECT_TRUE(ini->SectionExists("VERSION"));
    }
    for (const auto& entry : fs::directory_iterator(Docs))
        EXPECT_EQ(entry.path().string(), path) << "no temporary file is left";

    SetFloats(El(cue, 1, 0), {0});
    Resize(cue2, 3);
    SetFloats(El(other, 0, 0), {0});
    m->FilterList = "";
    Press(m, TpgModule_Object_Save_Load_File::idLoadDirect);
    EXPECT_TRUE(Equal(Read(El(cue, 1, 0)), {4}));
    EXPECT_EQ(cue2->Fsize, 1);
    EXPECT_TRUE(Equal(Read(El(other, 0, 0)), {0})) << "no section: kept";

    // Too large for the size setting: not read.
    m->MaxFileSizeMiB = 1;
    std::ofstream(path, std::ios::app) << std::string(2 << 20, ' ');
    SetFloats(El(cue, 1, 0), {0});
    Press(m, TpgModule_Object_Save_Load_File::idLoadDirect);
    EXPECT_TRUE(Equal(Read(El(cue, 1, 0)), {0}));
    EXPECT_TRUE(Traced("size limit"));
}

// "filterlist" and "fade duration" may become an inlet and an outlet of the
// module, shown only when a person asks for them.
TEST_F(ObjectFiles, TheFilterListAndTheFadeDurationAreOptionalTerminals) {
    auto* m = File();
    ASSERT_NE(m, nullptr);
    for (const char* name : {"filterlist", "fade duration"}) {
        const auto e = std::find_if(m->TabFaders.begin(), m->TabFaders.begin() + m->LengthTabFaders,
                                    [&](const TTabFaderElmt& t) { return !t.Control && t.Caption == name; });
        ASSERT_NE(e, m->TabFaders.begin() + m->LengthTabFaders) << name << " is an optional terminal";
        EXPECT_TRUE(e->TerminalIn) << name;
        EXPECT_TRUE(e->TerminalOut) << name;
        EXPECT_FALSE(e->VisibleByDefault) << name << " shows only when asked for";
    }
}

TEST_F(ObjectFiles, WiredFileNamesStayInsideTheAllowedFolders) {
    auto* o = Obj("cue", {{"v", oftFloat}}, 1);
    SetFloats(El(o, 0, 0), {3});
    auto* m = File();
    int dialogs = 0;
    UiDialogs::SetResponder([&](const TDialogRequest&) {
        ++dialogs;
        return TDialogAnswer{};
    });
    const std::string outside = Root + "/elsewhere/x.module-object";
    for (const std::string& hostile : {outside, Docs + "/../elsewhere/x.module-object"}) {
        FeedTo(m->filename, E::Empty());
        m->filename->EVT->SetText(hostile);
        Press(m, TpgModule_Object_Save_Load_File::idSaveDirect);
        EXPECT_FALSE(fs::exists(outside)) << hostile;
        Press(m, TpgModule_Object_Save_Load_File::idLoadDirect);
    }
    EXPECT_TRUE(Traced("outside the allowed folders"));
    EXPECT_EQ(dialogs, 0) << "a name from a wire asks nothing while it is handled";

    // "allow any path" lets it through, except in kiosk mode.
    m->AllowAnyPath = LongBoolTrue;
    KioskPolicy.State = LongBoolTrue;
    m->filename->EVT->SetText(outside);
    Press(m, TpgModule_Object_Save_Load_File::idSaveDirect);
    EXPECT_FALSE(fs::exists(outside));
    KioskPolicy.State = LongBoolFalse;
    Press(m, TpgModule_Object_Save_Load_File::idSaveDirect);
    EXPECT_TRUE(fs::exists(outside));

    // An empty name asks the dialog, whose choice is used as it is.
    m->filename->EVT->SetText("");
    const std::string chosen = Root + "/elsewhere/chosen";
    UiDialogs::SetResponder([&](const TDialogRequest& R) {
        ++dialogs;
        EXPECT_EQ(R.Filter, "file (*.module-object)| *.module-object");
        return TDialogAnswer{mrOk, "", {chosen}, ""};
    });
    Press(m, TpgModule_Object_Save_Load_File::idSaveDirect);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(fs::exists(chosen + ".module-object"));
    EXPECT_EQ(m->filename->EVT->GetText(), chosen + ".module-object");
    EXPECT_EQ(ObjectFileDialogFolder(), Root + "/elsewhere");
}

} // namespace
} // namespace tarvo::testing
