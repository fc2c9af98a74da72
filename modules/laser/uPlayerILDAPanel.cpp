#include "modules/laser/uPlayerILDAPanel.h"

#include "controls/panels/uPanel.h"
#include "modules/laser/pgLaserPlayer.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {
constexpr int32_t PreviewSize = 200;
}

void TuPlayerILDAPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0) {
        // The player's "previous", "next" and "show list".
        if (WParam == idToolBarPrevious) doCallBackParent(2596, 0, qtMain);
        if (WParam == idToolBarNext) doCallBackParent(2595, 0, qtMain);
        if (WParam == idToolBarList) doCallBackParent(9966255, 0, qtMain);
    }
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuPlayerILDAPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuPlayerILDAPanelVisual(*this));
}

TpgLaser_Player_ILDA* TuPlayerILDAPanel::Player() const {
    return dynamic_cast<TpgLaser_Player_ILDA*>(FModuleParent);
}

TuPlayerILDAPanelVisual::TuPlayerILDAPanelVisual(TuPlayerILDAPanel& APanel)
    : TuPanelVisual(APanel), FPanel(APanel), DisplayedImage(new TuBitMap(PreviewSize, PreviewSize)),
      FPixels(size_t(PreviewSize) * PreviewSize) {}

TuPlayerILDAPanelVisual::~TuPlayerILDAPanelVisual() {
    delete DisplayedImage;
}

void TuPlayerILDAPanelVisual::DrawBasics(TCanvas& Canvas) {
    TuPanelVisual::DrawBasics(Canvas);
    TpgLaser_Player_ILDA* player = FPanel.Player();
    if (FPanel.GetMinimizedProp() || !player) return;
    DrawLaserFrame(player->PreviewFrame(), FPixels.data(), PreviewSize, PreviewSize);
    if (!PixelsToBitmap(FPixels.data(), DisplayedImage, PreviewSize, PreviewSize)) return;
    const float b = FPanel.GetBorderWidth();
    const TRectF dst(b, FPanel.GetRealCaptionHeight(), FPanel.FWidth - b, FPanel.GetHeight() - b);
    if (dst.Width() < 1 || dst.Height() < 1) return;
    Canvas.DrawBitmap(*DisplayedImage, DisplayedImage->BoundsF(), dst, FPanel.FCurrentOpacity);
}

} // namespace tarvo
