#pragma once
// "Panel Line" (819): straight lines drawn on an interface panel, given by
// array inlets (start and end points in fractions of the panel, thickness in
// fractions of its smaller side, colour), one line per element; shorter
// arrays repeat, an empty one removes every line. The panel is transparent,
// without header, caption or tool bar.
//
// Threads: the inlets reach CallBack through the main queue; the lines are
// rebuilt and painted on the main thread.
#include <vector>

#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TuLinePanel : public TuModulePanel {
  public:
    TuLinePanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuLinePanel"; }
    void TestAndCreateCtrl() override;
    void CreateSettings() override;

    std::vector<TAlphaColor> LineColor;
    std::vector<float> LineThickness, LineStartX, LineStartY, LineEndX, LineEndY;
    TLongBool roundedLine = 0;
};

class TpgPanel_Line : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void UpdateLines();

    TuLinePanel* LinePanel() const { return dynamic_cast<TuLinePanel*>(panCtrl); }
    TuFader *X1 = nullptr, *Y1 = nullptr, *X2 = nullptr, *Y2 = nullptr, *Thickness = nullptr,
            *Color = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

} // namespace tarvo
