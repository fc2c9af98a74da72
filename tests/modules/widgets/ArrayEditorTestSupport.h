#pragma once
// Test support of the array editor and matrix modules: modules made with
// their creation answers on a shown control panel, and the points of their
// grid's cells in the window.
#include "core/model/uGlobals.h"
#include "modules/widgets/pgArrayEditor.h"
#include "modules/widgets/pgArrayEditorPanelVisual.h"
#include "modules/widgets/pgMatrix.h"
#include "modules/widgets/pgWidgets.h"
#include "platform/ui/uUiMemo.h"
#include "tests/controls/VisualTestSupport.h"
#include "tests/modules/controls/ControlModuleSupport.h"

namespace tarvo::testing {

class ArrayEditorTest : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        ModuleServices() = TModuleServices{};
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        TarvoSettings.SwitchesModulesList = new TModuleRefList;
        Patch = new TTestPatch();
        Patch->ControlPanel = Panel;
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        delete std::exchange(Patch, nullptr);
        delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
        delete std::exchange(TarvoSettings.SwitchesModulesList, nullptr);
        ModuleServices() = TModuleServices{};
        VisualTest::TearDown();
    }
    // The module of that type number with the creation answers (lines, columns).
    template <class M> M* Make(int32_t Num, int32_t ALines, int32_t AColumns) {
        for (const TModuleKind& k : WidgetModuleKinds())
            if (k.Num == Num) {
                auto* m = static_cast<M*>(k.Create(Patch, 0, 0, ALines, AColumns));
                if (TuArrayEditorPanel* g = m->Grid()) {
                    g->SetLocked(true);
                    g->SetEditEnabled(true);
                    g->SetLeft(0);
                    g->SetTop(0);
                    g->SetWidth(400);
                    g->SetHeight(300);
                }
                Serve(5);
                Shot(); // the cells' rectangles are those of the last paint
                return m;
            }
        ADD_FAILURE() << Num;
        return nullptr;
    }
    // The centre of the cell (or header) in the window.
    static TPointF At(TuArrayEditorPanel* G, int32_t ALine, int32_t AColumn, float FX = 0.5f,
                      float FY = 0.5f) {
        const TItem& it = G->Items[size_t(ALine) + 1][size_t(AColumn) + 1];
        return {G->GetLeft() + it.left + it.width * FX, G->GetTop() + it.top + it.height * FY};
    }
    void Click(const TPointF& P, TShiftState S = 0) {
        UiSynth::MouseMove(F(), P, S);
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, P, S);
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, P, S);
        Serve(5);
    }
    void Drag(const TPointF& From, std::initializer_list<TPointF> Path, TShiftState S = 0) {
        UiSynth::MouseMove(F(), From);
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, From);
        TPointF last = From;
        for (const TPointF& p : Path) {
            UiSynth::MouseMove(F(), p, S | ssLeft);
            last = p;
        }
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, last);
        Serve(5);
    }
    static E Array(TpgPanel_Array_Editor_Data* M) { return Read(*M->ArrayValues->EVT); }
    static std::string Text(TpgPanel_Array_Editor_Data* M) { return M->ArrayValues->EVT->GetText(); }
    TTestPatch* Patch = nullptr;
};

} // namespace tarvo::testing
