/*
 * Connects preset panels and buttons to their drawing and mouse behaviour. A registered creator
 * picks the visual by the control's dynamic type, and a swap of two buttons travels from the
 * button's visual to the panel that holds the preset order.
 */
#include "engine/modules/uPresetPanelVisual.h"

#include "controls/visual/uControlVisuals.h"
#include "engine/modules/uPresetPanel.h"

namespace tarvo {

TuPresetPanelVisual::TuPresetPanelVisual(TuPresetPanel& APanel) : TuPanelVisual(APanel) {}

void TuPresetPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    DrawBasics(Canvas);
    DrawSelected(Canvas, false);
}

void TuPresetPanelVisual::SetShown(bool AVisible) {
    try {
        TuPanelVisual::SetShown(AVisible);
    } catch (...) {
        // The panel stays as it was shown.
    }
}

TuPresetBtnVisual::TuPresetBtnVisual(TuPresetButton& AButton) : TuButtonVisual(AButton) {}

void TuPresetBtnVisual::DoMouseEnter() {
    TuControlBaseVisual::DoMouseEnter();
}

void TuPresetBtnVisual::DoMouseLeave() {
    TuControlBaseVisual::DoMouseLeave();
}

void TuPresetBtnVisual::SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) {
    TuControlBaseVisual::SwapComponentIndex(ASrc, ATarg);
    auto* b = dynamic_cast<TuPresetButton*>(ASrc);
    // The base has already swapped the controls; the panel is told only when the source is a
    // living preset button on a living panel.
    if (TuPresetPanel* p = b && IsLive(b) ? b->GetPresetPanel() : nullptr; p && IsLive(p))
        p->SwapPresetButton(ASrc, ATarg);
}

void InstallPresetPanelVisuals() {
    // A static initialiser runs once even if first calls coincide, so the creator is registered
    // once however many panels are built.
    static const bool installed = [] {
        AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
            if (auto* p = dynamic_cast<TuPresetPanel*>(&C)) return new TuPresetPanelVisual(*p);
            if (auto* b = dynamic_cast<TuPresetButton*>(&C)) return new TuPresetBtnVisual(*b);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace tarvo
