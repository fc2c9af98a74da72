// Widget modules in a patch: made by type number through the module factory,
// audio through a VU meter to an operator, and a patch of them saved and
// loaded with their texts, filters, colours, ranges and markers.
#include "controls/standard/uVuMeter.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/widgets/pgArrayEditor.h"
#include "modules/widgets/pgDrawWaveform.h"
#include "modules/widgets/pgFaderColor.h"
#include "modules/widgets/pgMatrix.h"
#include "modules/widgets/pgRangeFader.h"
#include "modules/widgets/pgTextField.h"
#include "modules/widgets/pgVuMeter.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

// Builds a patch from modules added by type number, then processes it or saves and loads it and
// compares what comes out. Modules are found by index, which follows the order of adding, so the
// Add calls and the indexes checked later must stay in step. The save tests feed inlets, drain the
// main-thread queue, write the patch, load it back into the same patch object and fetch the
// modules anew instead of using the earlier pointers.
class WidgetModulesInPatch : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        // Both sets are needed: the audio test wires a widget into an operator.
        OpenPatch({RegisterOperatorModules, RegisterWidgetModules}, {.ClockMs = 1000.0});
    }
    void TearDown() override {
        // The patch closes first, while what ModulesTest set up still exists.
        ClosePatch();
        ModulesTest::TearDown();
    }
    template <class M = TuModule> M* At(int32_t I) { return static_cast<M*>(patch->findModuleByIndex(I)); }
};

TEST_F(WidgetModulesInPatch, EveryKindIsMadeByItsNumber) {
    for (const TModuleKind& k : WidgetModuleKinds()) {
        TuModule* m = Add(k.Num);
        ASSERT_NE(m, nullptr) << k.Num;
        EXPECT_EQ(m->Num, k.Num);
        EXPECT_EQ(m->ClassName(), k.ClassName);
        EXPECT_NE(m->GetPanCtrl(), nullptr) << k.Num;
    }
}

TEST_F(WidgetModulesInPatch, AudioPassesThroughAMeterUnchanged) {
    Add(81);                 // 0
    TuModule* add = Add(35); // 1: "+"
    // The control terminal of module 0, as an outlet, feeds inlet 0 of module 1.
    ASSERT_TRUE(patch->addConnexion(0, ControlInFormTerminal, TTout, 1, 0, TTIn));
    TuModule* meter = At(0);
    // A negative sample and one above full scale are included, so a meter that rectified or
    // clamped its audio would fail.
    const E block{{0.25f, -0.5f, 1.5f, 0}};
    Wire(meter, "level", block);
    EngineClockMs = EngineClockMs + 1.0;
    patch->Process(false);
    // Nothing is wired to the adder's other inlet, so its sum has to equal the block, 1.5
    // included.
    EXPECT_TRUE(Equal(Out(add, 2), block)) << Show(Out(add, 2));
}

// A module panel has no border and, unless it is given one, no face: a pad
// without one shows the control panel through it and is seen as its header's
// mark alone. A pad saved before keeps the face and size it was saved with.
TEST_F(WidgetModulesInPatch, PadsHaveAFaceOfTheirOwnAndKeepTheirSavedFaceAndSize) {
    // The shipped colour set's dark panel grey (a test starts with no colour set).
    struct TPaletteEntry {
        // Initialised before the constructor body overwrites the entry, so it holds the earlier
        // colour. The destructor puts that back at the end of the test, also when an ASSERT
        // returns early.
        const TAlphaColor Saved = PaletteColors[size_t(clDarkPanelBack)];
        TPaletteEntry() { PaletteColors[size_t(clDarkPanelBack)] = 0xFF2A2A2A; }
        ~TPaletteEntry() { PaletteColors[size_t(clDarkPanelBack)] = Saved; }
    } dark;
    const int32_t pads[] = {262, 297, 718, 719, 343, 722, 698, 724};
    for (int32_t num : pads) {
        TuControlBase* face = Add(num)->GetPanCtrl();
        ASSERT_NE(face, nullptr) << num;
        EXPECT_EQ(face->GetBackColor(), 0xFF2A2A2Au) << num << ": an opaque face";
        EXPECT_GE(face->GetWidth(), 150) << num;
        EXPECT_GE(face->GetHeight(), 150) << num;
        // As a file written before holds it: the control panel's grey.
        face->SetBackColor(0xFF3B3B3B);
        // The height of 120 set next lies below the 150 a new pad has at least, so a load that
        // fell back to the default size would be noticed.
        face->SetWidth(180);
        face->SetHeight(120);
    }
    ASSERT_TRUE(Reload());
    // Has to hold before the loop below, which indexes modules and pads with the same i.
    ASSERT_EQ(patch->TabModulesLength(), int32_t(std::size(pads)));
    for (int32_t i = 0; i < int32_t(std::size(pads)); ++i) {
        TuControlBase* face = M(i)->GetPanCtrl();
        EXPECT_EQ(face->GetBackColor(), 0xFF3B3B3Bu) << pads[i];
        EXPECT_FLOAT_EQ(face->GetWidth(), 180) << pads[i];
        EXPECT_FLOAT_EQ(face->GetHeight(), 120) << pads[i];
    }
}

TEST_F(WidgetModulesInPatch, SavedAndLoadedPatchKeepsTheWidgetsState) {
    // The order gives the indexes used after loading: text 0, file 1, timecode 2, colour 3, range
    // 4, wave 5, meter 6.
    auto* text = Add<TpgControl_Fader_String>(164);
    auto* file = Add<TpgControl_Fader_FileName>(550);
    auto* tc = Add<TpgControl_Fader_Timecode>(595);
    auto* color = Add<TpgControl_Fader_Color>(289);
    auto* range = Add<TpgPanel_Range_Fader>(83);
    auto* wave = Add<TpgPanel_Wave_Display>(661);
    Add(171);
    WireText(text, text->ControlInform->GetCaption(), "hello, world");
    WireText(file, file->ControlInform->GetCaption(), "/tmp/a.wav");
    WireText(file, "filter", "Sound | *.wav");
    Drain(qtMain);
    Wire(tc, tc->ControlInform->GetCaption(), {90000});
    color->ControlInform->SetColorValue(0xFF336699, -1);
    Wire(range, "max", {10});
    Wire(range, "minpos", {2});
    Wire(range, "maxpos", {8});
    Wire(wave, "start pos", {0.25f});
    // Given in descending order; after the load Markers[0] is expected to be 0.1, the smaller one.
    Wire(wave, "markers", {{0.5f, 0.1f}});
    Drain(qtMain);

    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    // Seven, not fourteen: loading replaces the modules already in the patch instead of adding to
    // them.
    ASSERT_EQ(patch->TabModulesLength(), 7);
    Drain(qtMain);
    EXPECT_EQ(At<TuDisplayControl>(0)->ControlInform->EVT->GetText(), "hello, world");
    auto* f = At<TpgControl_Fader_FileName>(1);
    EXPECT_EQ(f->ControlInform->EVT->GetText(), "/tmp/a.wav");
    EXPECT_EQ(f->ControlInform->FileMask, "Sound | *.wav");
    EXPECT_FLOAT_EQ(At<TuDisplayControl>(2)->ControlInform->EVT->GetValue(), 90000);
    EXPECT_EQ(At<TuDisplayControl>(3)->ControlInform->EVT->GetColorValue(), 0xFF336699u);
    auto* r = At<TpgPanel_Range_Fader>(4);
    EXPECT_FLOAT_EQ(r->Maxpos->EVT->GetValue(), 8);
    // The display holds fractions of the scale: with max 10, minpos 2 becomes 0.2 and maxpos 8
    // becomes 0.8.
    EXPECT_FLOAT_EQ(r->Display()->StartPos, 0.2f);
    EXPECT_FLOAT_EQ(r->Display()->EndPos, 0.8f);
    auto* w = At<TpgPanel_Wave_Display_Legacy>(5);
    EXPECT_FLOAT_EQ(w->Display()->StartPos, 0.25f);
    ASSERT_EQ(w->Display()->LengthMarkers, 2);
    EXPECT_FLOAT_EQ(w->Display()->Markers[0], 0.1f);
    auto* v = At<TpgControl_Vu_Meter_Horizontal>(6);
    EXPECT_EQ(v->Num, 171);
    EXPECT_TRUE(v->Meter()->GetVertical());
}

TEST_F(WidgetModulesInPatch, ArrayEditorsAndMatricesKeepTheirCellsInAPatch) {
    auto* data = Add<TpgPanel_Array_Editor_Data>(746);
    auto* text = Add<TpgPanel_Array_Editor_String>(768);
    auto* matrix = Add<TpgPanel_Matrix>(773);
    Wire(data, "nb lines", {3});
    Drain(qtMain);
    Wire(data, "array", {{1, 2, 3, 4, 5, 6.5f}});
    WireText(data, "column headers captions", "left,right");
    // The quotes keep the first comma inside an item, so this is two items, not three.
    WireText(text, "comma text", "\"a,b\",c");
    Wire(matrix, "matrix type", {0});
    Wire(matrix, "array", {{0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}});
    Drain(qtMain);

    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), 3);
    Drain(qtMain);
    auto* d = At<TpgPanel_Array_Editor_Data>(0);
    EXPECT_EQ(d->Grid()->nbLines(), 3);
    EXPECT_TRUE(Equal(Read(*d->ArrayValues->EVT), E{{1, 2, 3, 4, 5, 6.5f}}))
        << Show(Read(*d->ArrayValues->EVT));
    // Cell counts from zero without the headers. Six values on three lines make two columns, so
    // the last value, at index 2 * 2 + 1 = 5, is Cell(2, 1).
    EXPECT_FLOAT_EQ(d->Grid()->Cell(2, 1)->value, 6.5f);
    // Items does include the headers: row 0 holds the column captions, and the second data column
    // is at index 2.
    EXPECT_EQ(d->Grid()->Items[0][2].caption, "right");
    auto* t = At<TpgPanel_Array_Editor_String>(1);
    EXPECT_EQ(t->ArrayValues->EVT->GetText(), "\"a,b\",c");
    EXPECT_EQ(t->Grid()->Cell(0, 0)->caption, "a,b");
    auto* mx = At<TpgPanel_Matrix>(2);
    EXPECT_EQ(mx->Grid()->Cell(0, 1)->typ, itSwitch);
    EXPECT_FLOAT_EQ(mx->Grid()->Cell(0, 1)->value, 1);
    // Values run row by row over two columns: 7 * 2 + 1 = 15, the last of the sixteen.
    EXPECT_FLOAT_EQ(mx->Grid()->Cell(7, 1)->value, 1);
}

} // namespace
} // namespace tarvo::testing
