// The legacy array editor: its creation question, the array passed from
// "array in" or from the typed cells to "array out" at once, whatever its
// length, and the saved array sent again when a patch loads.
#include "core/ini/uMemIniFile.h"
#include "modules/utility/pgArrayEditorLegacy.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

enum { LShow = 0, LIn = 1, LSize = 2, LOut = 3, LSend = 4 };

class ArrayEditorLegacy : public ModulesTest {
  protected:
    TpgArray_Editor_Legacy* Make(int32_t Q1 = -1) {
        return dynamic_cast<TpgArray_Editor_Legacy*>(MakeNum(152, Q1));
    }
    static E Values(int n, float base) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i)
            v.push_back(base + 0.25f * float(i));
        return E(v);
    }
};

TEST_F(ArrayEditorLegacy, ANewModuleHoldsTheAnswersCountOfValuesShownWithG) {
    TpgArray_Editor_Legacy* m = Make();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->QueryLabel1, "Number of Data's");
    EXPECT_EQ(m->QueryDefaultValue1, 32);
    EXPECT_EQ(m->QueryMinValue1, 2);
    EXPECT_EQ(m->QueryMaxValue1, 256);
    EXPECT_EQ(m->GetCaption(), "Editor Legacy");
    EXPECT_TRUE(m->DontNeedProcess);
    EXPECT_EQ(T(m, LIn)->GetCaption(), "array in");
    EXPECT_EQ(T(m, LOut)->GetCaption(), "array out");
    EXPECT_EQ(Out(m, LOut).Len, 32);
    m->CallBack(m, MsgControl, 9966255, 0); // "show editor"
    ASSERT_EQ(m->Cells.size(), 32u);
    EXPECT_EQ(m->Cells[0], "0");
    EXPECT_EQ(Make(7)->Cells.size(), 7u);
}

TEST_F(ArrayEditorLegacy, TypedCellsAndIncomingArraysReachTheOutletAtOnce) {
    TpgArray_Editor_Legacy* m = Make(4);
    m->Cells = {"1", "2.5", "-3e2", "x"};
    m->GetFromForm(); // no "send" needed
    EXPECT_TRUE(Equal(Out(m, LOut), E({1, 2.5f, -300, 0}))) << Show(Out(m, LOut));
    for (int n : {300, 0, 3}) { // longer than the answer, empty, shorter
        const E in = Values(n, 7);
        Feed(m, LIn, in);
        Drain(qtMain); // the inlet's report
        EXPECT_TRUE(Equal(Out(m, LOut), in)) << n;
        EXPECT_EQ(m->Cells.size(), size_t(n));
    }
    EXPECT_EQ(m->Cells[1], "7.25");
}

TEST_F(ArrayEditorLegacy, ALoadedModuleSendsItsSavedArrayAtOnce) {
    TpgArray_Editor_Legacy* m = Make(5);
    const E in({0.1f, 1e-7f, -2.75f, 123456.7f, 1e30f});
    Feed(m, LIn, in);
    Drain(qtMain);
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadInteger("M", "LEN", -1), 5);
    TpgArray_Editor_Legacy* loaded = Make(5);
    loaded->LoadData(ini, "M");
    const E got = Out(loaded, LOut);
    ASSERT_EQ(got.Len, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(got.V[i], in.V[i]) << i; // bit for bit
    // A damaged file that claims more values than it holds keeps those it has.
    ini.WriteInteger("M", "LEN", 99);
    loaded->LoadData(ini, "M");
    EXPECT_EQ(Out(loaded, LOut).Len, 5);
}

} // namespace
} // namespace tarvo::testing
