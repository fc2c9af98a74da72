/*
 * Paints the detector's last frame with its zones on top and tells the module whether such a view
 * exists. The visual raises FPanelShown when it is built and lowers it when it goes; each paint
 * copies pixels and zones out of the module into its own buffers and draws from those.
 */
#include "modules/video/uVideoDetectionPanel.h"

#include <algorithm>
#include <cmath>

#include "core/model/uColors.h"
#include "modules/video/pgVideoDetection.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

TuVideo_DetectionPanel::TuVideo_DetectionPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    SetShowCaption(false);
    SetShowHeader(false);
    CanZoom = LongBoolTrue;
    CanRecord = 0;
}

void TuVideo_DetectionPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuVideo_DetectionPanelVisual(*this));
}

void TuVideo_DetectionPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_size");
    AddLineCaption(t, "detected zones", 0);
    AddLineFloat(t, &ZonesTransparency, "zones opacity", 0, "", 0, 1, 0.5f, "%.4f");
}

// Gives null when the parent module is missing or of another class, so each caller tests the
// result.
TpgVideo_Detection* TuVideo_DetectionPanel::Detection() const {
    return dynamic_cast<TpgVideo_Detection*>(FModuleParent);
}

TuVideo_DetectionPanelVisual::TuVideo_DetectionPanelVisual(TuVideo_DetectionPanel& APanel)
    : TuPanelVisual(APanel), FPanel(APanel), DisplayedImage(new TuBitMap(10, 10)) {
    if (TpgVideo_Detection* d = FPanel.Detection()) d->FPanelShown = true;
}

TuVideo_DetectionPanelVisual::~TuVideo_DetectionPanelVisual() {
    // A panel that is going frees its visual after its own part: it is no
    // panel to ask any more, and its module is going with it.
    if (!(ControlBase && ControlBase->IsDestroyed()))
        if (TpgVideo_Detection* d = FPanel.Detection()) d->FPanelShown = false;
    delete DisplayedImage;
}

void TuVideo_DetectionPanelVisual::DrawBasics(TCanvas& Canvas) {
    TpgVideo_Detection* d = FPanel.Detection();
    int32_t w = 0, h = 0;
    // A single try: the worker may be replacing the zones; the next paint shows them.
    if (!d || !d->TryCopyForDisplay(FPixels, w, h, FZones)) return;
    TuPanelVisual::DrawBasics(Canvas);
    if (w <= 0 || h <= 0 || !PixelsToBitmap(FPixels.data(), DisplayedImage, w, h)) return;
    // The frame fills the whole panel without keeping its proportions, so the zones need separate
    // factors for x and y.
    const TRectF dst(0, 0, FPanel.FWidth, FPanel.GetHeight());
    const float opacity = FPanel.FCurrentOpacity;
    Canvas.DrawBitmap(*DisplayedImage, DisplayedImage->BoundsF(), dst, opacity);
    // Zones are in frame pixels. For a frame 640 wide on a panel 320 wide sx is 0.5, and a zone
    // from 100 to 200 is drawn from 50 to 100.
    const float sx = dst.Width() / float(w), sy = dst.Height() / float(h);
    const uint32_t alpha = uint32_t(std::nearbyint(std::clamp(FPanel.ZonesTransparency, 0.0f, 1.0f) * 255));
    for (size_t k = 0; k < FZones.size(); ++k) {
        const TRectF& z = FZones[k];
        const TAlphaColor c = GetCycledColor(int32_t(k));
        Canvas.Fill.Kind = TBrushKind::Solid;
        // The setting becomes the alpha byte: 0.8 * 255 = 204, or CC in hex, so an opaque FF112233
        // turns into CC112233. The panel's own opacity is applied separately by FillRect.
        Canvas.Fill.Color = (c & 0x00FFFFFFu) | ((c & (alpha << 24)));
        Canvas.FillRect(TRectF(z.Left * sx, z.Top * sy, z.Right * sx, z.Bottom * sy), 5, 5, AllCorners,
                        opacity);
    }
}

} // namespace tarvo
