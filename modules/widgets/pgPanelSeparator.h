#pragma once
// The decoration modules of control panels: "Ruler" (748), a vertical ruler
// panel, and "Panel-Separator" (705), a thin panel that writes its caption
// and draws a horizontal line beside it to divide a panel into sections.
// Main thread.
#include <string>
#include <vector>

#include "engine/modules/uModulePanel.h"
#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

// One stroke of a separator's line, in the panel's own pixels.
struct TSeparatorSegment {
    float X1 = 0, X2 = 0, Y = 0;
    bool operator==(const TSeparatorSegment&) const = default;
};
// Where a separator of W x H with border width B draws its line, around a
// caption gap of AGap pixels (0 without a caption), by the caption's
// horizontal and vertical alignment (0 centre, 1 left or top, 2 right or
// bottom) and its size factor.
std::vector<TSeparatorSegment> SeparatorLine(float W, float H, float B, float AGap, int32_t AHAlign,
                                             int32_t AVAlign, float ACaptionSizeFactor);
// A colour's complementary for a caption and line: the opposite hue, the
// lightness at least 0.7.
TAlphaColor SeparatorComplementary(TAlphaColor Col);

class TuSeparatorPanel : public TuModulePanel {
  public:
    // CreatePanel: borderless, transparent, caption centred both ways.
    TuSeparatorPanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuSeparatorPanel"; }
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;

    TAlphaColor LineColor = 0;
    TLongBool DrawLine = LongBoolTrue;
    float LineThickness = 1;
    TLongBool ComplementaryColor = LongBoolTrue;
};

class TpgPanel_Ruler : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
};

class TpgPanel_Separator : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
};

} // namespace tarvo
