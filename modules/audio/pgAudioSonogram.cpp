/*
 * Turns the sound of one input into a picture, one pixel column per painting. The module's Process
 * feeds the analyser that the panel owns, raises bufferReady and asks for a repaint; the panel's
 * visual then fetches the latest spectrum, maps it through the palette and writes it at curCol.
 * The analyser's bin layout is mirrored in two atomics on the panel, so it has to be copied again
 * with BinsChanged after each change of sample rate.
 */
#include "modules/audio/pgAudioSonogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/standard/uVuMeter.h"
#include "controls/visual/uPanelVisual.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleOwner.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {
constexpr int32_t PanelWidth = 160, PanelHeight = 77;
constexpr TAlphaColor CursorColor = 0xFF000000;
} // namespace

// Built by the first call and shared from then on; the language makes the initialisation of a
// function's static run once even when several threads arrive together.
const std::array<TAlphaColor, 256>& SonogramPalette() {
    static const std::array<TAlphaColor, 256> P = [] {
        std::array<TAlphaColor, 256> p{};
        for (int32_t i = 0; i < 256; ++i) {
            const float f = float(i) / 255;
            // Hue, lightness and opacity rise together, so loud bins are both brighter and less
            // transparent. Entry 51 has f = 0.2: hue 0.2, lightness 0.12, opacity 51/256, about
            // 0.2.
            p[size_t(i)] = ColorWithOpacity(HSLToColor(f, 0.5f, 0.6f * f), float(i) / 256);
        }
        return p;
    }();
    return P;
}

// ---- the panel ----

TuSonogramPanel::TuSonogramPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    SetQuickColor(Palette(clAudioFlow));
    CanRecord = 0;
    // Every painting draws a column: the panel is never painted from a cache.
    NeverBufferedCanvas = LongBoolTrue;
}

TuSonogramPanel::~TuSonogramPanel() = default;

void TuSonogramPanel::EditSettingsCallBackProc() {
    try {
        TuModulePanel::EditSettingsCallBackProc();
    } catch (...) {
        // A failed settings edit leaves the panel as it was.
    }
}

void TuSonogramPanel::SetAnalyser(std::unique_ptr<dsp::TBitmapSonogram32> ADSP) {
    DSP = std::move(ADSP);
    // Sized once here, as TakeColumn tells the analyser this size on each read. Without an
    // analyser it is empty, which makes DrawColumn return before it indexes anything.
    Column.assign(DSP ? size_t(DSP->BinCount()) : 0, 0.0f);
    BinsChanged();
}

void TuSonogramPanel::BinsChanged() {
    LowerBin = DSP ? DSP->LowerBin() : 0;
    BinRange = DSP ? DSP->BinRange() : 0;
}

const std::vector<float>& TuSonogramPanel::TakeColumn() {
    if (DSP && !Column.empty()) DSP->ReadColumn(Column.data(), int32_t(Column.size()));
    return Column;
}

class TuSonogramPanelVisual : public TuPanelVisual {
  public:
    explicit TuSonogramPanelVisual(TuSonogramPanel& APanel)
        : TuPanelVisual(APanel), P(&APanel), Bitmap(1, 1) {}
    void PaintToCanvas(TCanvas& Canvas) override;

  private:
    void DrawColumn(TCanvas& Canvas);
    TuSonogramPanel* P;
    TUiBitmap Bitmap;
};

void TuSonogramPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuPanelVisual::PaintToCanvas(Canvas);
    // The acquire pairs with the release store in Process: once the flag is seen, the first
    // block's work in the analyser is visible here too.
    if (P->Analyser() && P->bufferReady.load(std::memory_order_acquire)) DrawColumn(Canvas);
}

void TuSonogramPanelVisual::DrawColumn(TCanvas& Canvas) {
    TuSonogramPanel& p = *P;
    const float B = p.FBorderWidth, top = p.GetRealCaptionHeight();
    const int32_t W = int32_t(std::nearbyint(p.GetWorkingWidth()));
    const int32_t H = int32_t(std::nearbyint(p.GetWorkingHeight() + B));
    if (W < 1 || H < 1) return;
    // A resize drops the old picture and starts again at column 0. Otherwise the column wraps
    // here, since the increment after the last column leaves curCol equal to W.
    if (Bitmap.Width() != W || Bitmap.Height() != H) {
        p.curCol = 0;
        // A new picture starts transparent: silence shows the panel through.
        Bitmap.SetSize(W, H);
        Bitmap.Clear(0);
    } else if (p.curCol < 0 || p.curCol >= W) {
        p.curCol = 0;
    }
    const int32_t cursor = p.curCol + 1 == W ? 0 : p.curCol + 1;
    const std::vector<float>& mag = p.TakeColumn();
    const int32_t last = int32_t(mag.size()) - 1;
    const double lower = p.LowerBin.load(), range = p.BinRange.load();
    const auto& palette = SonogramPalette();
    TBitmapData d;
    // An empty column returns before Map is called, so no exit leaves the bitmap mapped. Neither
    // exit advances curCol.
    if (last < 0 || !Bitmap.Map(TMapAccess::Write, d)) return;
    const double h4 = double(H) * H * H * H;
    // i counts upwards from the bottom row, H - 1, and ends at row 1; row 0 keeps its cleared,
    // transparent pixels.
    for (int32_t i = 0; i <= H - 2; ++i) {
        // Half way up the bitmap the position is 1/16 of the range: with H = 80, i = 40, lower = 4
        // and range = 1024, pos = 4 + 64 = 68.
        const double pos = lower + range * (double(i) * i * i * i) / h4;
        // The clamp keeps the index inside the column whatever the two mirrored values are. A pos
        // of 68.25 then mixes 0.75 of bin 68 with 0.25 of bin 69, and the last bin mixes with
        // itself.
        const int32_t b = std::clamp(int32_t(pos), 0, last);
        const double t = pos - std::trunc(pos);
        const double v = (1 - t) * mag[size_t(b)] + t * mag[size_t(std::min(b + 1, last))];
        // NaN and minus infinity (a silent bin on the dB scale) are entry 0.
        const int32_t c = v > 0 ? int32_t(std::nearbyint(std::min(255 * v, 255.0))) : 0;
        uint8_t* row = d.Data + size_t(H - 1 - i) * size_t(d.Pitch);
        std::memcpy(row + size_t(p.curCol) * 4, &palette[size_t(c)], 4);
        std::memcpy(row + size_t(cursor) * 4, &CursorColor, 4);
    }
    Bitmap.Unmap(d);
    ++p.curCol;
    const bool fast = TarvoSettings.GraphicQuality.load() == 1;
    Canvas.DrawBitmap(Bitmap, {0, 0, float(W), float(H)}, {B, top, B + float(W), top + float(H)},
                      AbsoluteOpacity(), fast);
}

void TuSonogramPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuSonogramPanelVisual(*this));
}

// ---- the module ----

TuSonogramPanel* TpgFFT_Sonogram::Panel() const {
    // Liveness is tested before the cast, because dynamic_cast reads the object. Callers must
    // expect null.
    return IsLive(panCtrl) ? dynamic_cast<TuSonogramPanel*>(panCtrl) : nullptr;
}

void TpgFFT_Sonogram::CreateControls() {
    CreateControlLocation();
    SavedInPreset = HasSaveInPresetOptions = 0;
    SetBackColor(Palette(clInterfaceDesignModuleColor));
    input = TuVuMeter::CreateHorPCM(this, "in", 0, 0);
    registerControlNoCallBack(input, true, false, true);
    input->EVT->ClearAudio();
    SetSeparator(input, true, "");
    CreatePanCtrlCaption("Sonogram");
    CreateEndListControls(false, true);
    auto dsp = std::make_unique<dsp::TBitmapSonogram32>();
    dsp->SetSampleRate(TarvoSettings.SampleRate.load());
    dsp->SetLowerFrequency(100);
    float L = 2, T = 0;
    if (TuModuleOwner* o = Patch()) {
        L = o->GetControlPanelBestXPos();
        T = o->GetControlPanelBestYPos();
    }
    auto* p = new TuSonogramPanel(this, L, T, PanelWidth, PanelHeight);
    p->FModuleParent = this;
    // The analyser gets its sample rate and lower frequency before this call, which copies the
    // resulting bin layout into the panel.
    p->SetAnalyser(std::move(dsp));
    p->SetToolBarSet(TToolBarSet{});
    p->SetShowHeader(true);
    p->SetVisible(true);
    panCtrl = p;
}

void TpgFFT_Sonogram::SetSamplerate(double ASampleRate) {
    TuModuleWithCtrl::SetSamplerate(ASampleRate);
    if (TuSonogramPanel* p = Panel(); p && p->Analyser()) {
        p->Analyser()->SetSampleRate(ASampleRate);
        p->BinsChanged();
    }
}

void TpgFFT_Sonogram::Process() {
    TuSonogramPanel* p = Panel();
    if (!p || !p->Analyser() || !input) return;
    const TEVT& in = *input->EVT;
    // An empty block feeds nothing but still asks for a painting, so the picture moves on and
    // repeats the latest spectrum.
    if (in.Flen > 0) p->Analyser()->ProcessBlock32(in.Pvalue, in.Flen);
    p->bufferReady.store(true, std::memory_order_release);
    p->uFullPaint();
}

void SonogramKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgFFT_Sonogram>(Out, {430, "TpgFFT_Sonogram", "Sonogram", "Audio Analysis"});
}

} // namespace tarvo
