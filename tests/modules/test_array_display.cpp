// The array display: its size, "val" controls, range, precision, reset and
// randomize against the panel and "array out"; the panel drawn offscreen; its
// values surviving a save and a load while the displayed caption is filtered.
#include <algorithm>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/arrays/pgArrayDisplay.h"
#include "modules/arrays/pgArrays.h"
#include "tests/engine/PanelTestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

class ArrayDisplay : public PanelTest {
  protected:
    TpgArray_Display* Make(int32_t N) {
        for (const TModuleKind& k : ArrayModuleKinds())
            if (k.Num == 260) return dynamic_cast<TpgArray_Display*>(k.Create(Patch, 0, 0, N, -1));
        ADD_FAILURE();
        return nullptr;
    }
    static TuFader* C(TuModule* M, const std::string& Capt) {
        for (int32_t i = 0; i < M->LengthTabFaders; ++i)
            if (M->TabFader(i).Control && M->TabFader(i).Control->GetCaption() == Capt) return M->TabFader(i).Control;
        return nullptr;
    }
    static void Feed(TuFader* F, const std::vector<float>& V) {
        TEVT ev(nullptr, std::max<int32_t>(1, int32_t(V.size())));
        ev.setLen(int32_t(V.size()));
        for (size_t i = 0; i < V.size(); ++i)
            ev.Pvalue[i] = V[i];
        F->SetEVTValue(&ev);
    }
    static std::vector<float> Vals(const TEVT& E) { return std::vector<float>(E.Pvalue, E.Pvalue + std::max(E.Flen, 0)); }
    static std::vector<float> PanelVals(const TuStepPanel& P) {
        std::vector<float> v;
        for (int32_t i = 0; i < P.Size(); ++i)
            v.push_back(P.TabY[i]);
        return v;
    }
    static std::vector<float> Ramp(int n) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i)
            v.push_back(float(i) / float(n));
        return v;
    }
};

TEST_F(ArrayDisplay, SizeValuesAndArrayOut) {
    TpgArray_Display* d0 = Make(0);
    EXPECT_EQ(d0->Size->EVT->GetValue(), 4);
    EXPECT_EQ(d0->Panel()->Size(), 4);
    EXPECT_EQ(d0->outPut->EVT->Flen, 4);
    EXPECT_EQ(C(d0, "val 0"), nullptr);

    TpgArray_Display* d = Make(8);
    EXPECT_EQ(d->Size->EVT->GetValue(), 8);
    ASSERT_NE(C(d, "val 7"), nullptr);
    const std::vector<float> in = Ramp(20);
    Feed(d->input, in);
    EXPECT_EQ(d->Size->EVT->GetValue(), 20);
    EXPECT_EQ(PanelVals(*d->Panel()), in);
    EXPECT_EQ(Vals(*d->outPut->EVT), in);
    EXPECT_EQ(C(d, "val 7")->EVT->GetValue(), in[7]);
    // Down to 5: the first values stay; the "val" controls hold the first 8 of them.
    Feed(C(d, "val 1"), {0.9f});
    Feed(d->Size, {5});
    EXPECT_EQ(Vals(*d->outPut->EVT), (std::vector<float>{in[0], 0.9f, in[2], in[3], in[4]}));
    EXPECT_EQ(d->Panel()->Size(), 5);
    Feed(d->input, {});
    EXPECT_EQ(d->Size->EVT->GetValue(), 0);
    EXPECT_EQ(d->outPut->EVT->Flen, 0);
    Feed(d->Size, {-1});
    EXPECT_EQ(d->outPut->EVT->Flen, -1);
}

TEST_F(ArrayDisplay, RangePrecisionResetAndRandomize) {
    TpgArray_Display* d = Make(2);
    TuFader* rv = C(d, "reset value");
    ASSERT_NE(rv, nullptr);
    rv->EVT->Pvalue[0] = 12; // as loaded, before any range applies
    Feed(d->MaxVal, {10});
    EXPECT_EQ(rv->EVT->GetValue(), 10);
    EXPECT_EQ(C(d, "val 0")->EVT->FMax, 10);
    Feed(d->input, {1.26f, 7.5f, 3});
    d->precision->setItemIndex(0);
    EXPECT_EQ(PanelVals(*d->Panel()), (std::vector<float>{1, 8, 3}));
    EXPECT_EQ(d->Panel()->formatString, "%.0f");
    EXPECT_EQ(C(d, "val 0")->FormatString, "%.0f");
    d->precision->setItemIndex(6);
    EXPECT_EQ(d->Panel()->formatString, "%g");
    d->CallBack(d, MsgControl, 0xFABD02D, 0); // reset
    EXPECT_EQ(Vals(*d->outPut->EVT), (std::vector<float>{10, 10, 10}));
    Feed(d->MinVal, {2});
    Feed(d->MaxVal, {4});
    d->CallBack(d, MsgControl, 0xFABD02B, 0); // randomize
    const std::vector<float> r = Vals(*d->outPut->EVT);
    ASSERT_EQ(r.size(), 3u);
    for (float v : r) {
        EXPECT_GE(v, 2);
        EXPECT_LE(v, 4);
    }
}

TEST_F(ArrayDisplay, PanelDrawsTheArrayOffscreen) {
    TpgArray_Display* d = Make(0);
    TuStepPanel* p = d->Panel();
    p->SetParent(Host);
    p->ChangeOwner(Host);
    p->SetLeftTop(20, 20); // 160 x 77, as created: four steps of about 40 pixels
    p->SetShowHeader(false);
    p->SetShowCaption(false);
    p->SetBorderWidth(2);
    p->SetBackColor(claWhite);
    p->ShowGrid = 0;
    p->StepColor = claBlack;
    p->SetCursorPosition(-1);
    p->SetVisible(true);
    Feed(d->input, {1, 0.5f, 0, 1});
    auto img = Shot();
    if (const char* keep = std::getenv("TARVO_KEEP_SHOT")) img->SaveToFile(keep);
    EXPECT_TRUE(Near(claBlack, At(*img, 40, 30)));    // step 0, full height
    EXPECT_TRUE(Near(claBlack, At(*img, 80, 85)));    // step 1, lower half
    EXPECT_FALSE(Near(claBlack, At(*img, 80, 35)));   // above it
    EXPECT_FALSE(Near(claBlack, At(*img, 120, 85)));  // step 2 is 0
    EXPECT_TRUE(Near(claBlack, At(*img, 160, 30)));   // step 3, full height
    EXPECT_FALSE(Near(claBlack, At(*img, 200, 60)));  // right of the panel
}

TEST_F(ArrayDisplay, ValuesSurviveSaveAndLoadWhileFiltered) {
    TModuleTypeTable::AddFamily(RegisterArrayModules);
    TuPatch patch(nullptr);
    auto* d = dynamic_cast<TpgArray_Display*>(patch.AddModule(260, 0, 0, "", "", false, 2));
    ASSERT_NE(d, nullptr);
    Feed(d->input, {0.1f, 0.2f, 0.3f});
    // Edited on the panel after the input arrived: only the saved values hold this.
    d->Panel()->SetTabYValue(2, 0.75f);
    d->CallBack(d, MsgControl, idStepPanelChanged, 0);
    d->SetModuleUserName("levels");
    d->SetModuleSearchFilter("lev");
    d->ExpandState = 2;
    TuMemIniFile ini("");
    patch.SavePatchData(ini, "PATCH");
    d->SetModuleSearchFilter("");
    ASSERT_TRUE(patch.LoadPatchData(ini, "PATCH"));
    auto* l = dynamic_cast<TpgArray_Display*>(patch.findModuleByIndex(0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(PanelVals(*l->Panel()), (std::vector<float>{0.1f, 0.2f, 0.75f}));
    EXPECT_EQ(Vals(*l->outPut->EVT), (std::vector<float>{0.1f, 0.2f, 0.75f}));
    EXPECT_EQ(l->Size->EVT->GetValue(), 3);
}

TEST_F(ArrayDisplay, FilesWithValuesUnderTheCaptionStillLoad) {
    // Older files keep the values under the section name and the caption in capitals.
    TpgArray_Display* d = Make(0);
    Feed(d->input, {0.3f, 0.6f});
    d->Panel()->SetTabYValue(1, 0.9f); // edited after the input: only the stored values hold it
    TuMemIniFile ini("");
    d->TuModuleWithCtrl::SaveData(ini, "M1");
    d->Panel()->SaveData(ini, "M1DISPLAY");
    TpgArray_Display* l = Make(0);
    l->LoadData(ini, "M1");
    EXPECT_EQ(PanelVals(*l->Panel()), (std::vector<float>{0.3f, 0.9f}));
    EXPECT_EQ(l->Size->EVT->GetValue(), 2);
}

} // namespace
} // namespace tarvo::testing
