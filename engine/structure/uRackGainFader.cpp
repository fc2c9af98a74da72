#include "engine/structure/uRackGainFader.h"

#include <algorithm>
#include <cmath>

#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uVuMeterVisual.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uMix.h"
#include "engine/structure/uRackInOut.h"

namespace tarvo {

namespace {

// The gain fader with the strip's meters as bars behind its cursor.
class TuRackGainFaderVisual : public TuFaderVisual {
  public:
    explicit TuRackGainFaderVisual(TuRackGainFader& AFader) : TuFaderVisual(AFader), FGain(&AFader) {}
    void PaintToCanvas(TCanvas& Canvas) override {
        TuFaderVisual::PaintToCanvas(Canvas);
        TuRackGainFader& f = *FGain;
        const std::vector<TuVuMeter*>* list = f.VuMetersList;
        const int32_t n = list ? std::min<int32_t>(f.ANumVisibleVumeters, int32_t(list->size())) : 0;
        if (n <= 0) return;
        // In the fader's own box (an upright fader is this box turned).
        const float W = TControl::Width(), H = TControl::Height();
        float b = (H - float(n)) / float(n), gap = 1;
        if (b <= 0) {
            b = H / float(n);
            gap = 0;
        }
        const float drawn = std::max(b, 1.0f);
        for (int32_t i = 0; i < n; ++i) {
            const TuVuMeter* m = (*list)[size_t(i)];
            // The strip's meters are measured on the engine's thread: their published reading.
            const TuVuMeter::TShown shown = m->Shown();
            if (shown.Position <= 0) continue;
            const float w = std::clamp(W * shown.Position, 0.0f, W);
            SetMeterFillGradient(Canvas, m->FaderColor, shown.Peak, shown.Position);
            const float y = (b + gap) * float(i);
            const TRectF r(0, y, w, y + drawn);
            Canvas.FillRect(r, 0, 0, AllCorners, f.FCurrentOpacity * 0.8f, CornerType);
        }
        Canvas.Fill.Kind = TBrushKind::Solid;
    }

  private:
    TuRackGainFader* FGain;
};

TuRackStripHost* HostOf(const TuRackInOutPanel* S) {
    return S ? S->Host() : nullptr;
}

} // namespace

TuRackGainFader::TuRackGainFader(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuFader(AOwner, L, T, W, H, Capt) {}

TuRackGainFader* TuRackGainFader::CreateRackGainSlider(TuComponent* AOwner, const std::string& Capt, float L,
                                                       float T, TuRackInOutPanel* ARackIO,
                                                       std::vector<TuVuMeter*>* AVuMeters, bool AVertical) {
    TuRackGainFader* f = AVertical ? TuFader::CreateVerticalGainSlider<TuRackGainFader>(AOwner, Capt, L, T)
                                   : TuFader::CreateGainSlider<TuRackGainFader>(AOwner, Capt, L, T);
    f->CanVCA = LongBoolTrue;
    // Its assignments (a VCA group among them) are saved with the strip.
    f->CanRemote = LongBoolTrue;
    f->rackIO = ARackIO;
    f->VuMetersList = AVuMeters;
    return f;
}

void TuRackGainFader::uFullpaintIfRMSchanged() {
    if (!GetVisible() && !AlwaysCalcRMS) return;
    if (!VuMetersList) return;
    const double now = EngineClockMs;
    float sum = 0;
    for (TuVuMeter* m : *VuMetersList) {
        m->peak = m->EVT->CalcAudioPeak() * m->GlobalMPYfactor;
        const float x = std::fabs(GetEVTMax(*m->EVT)) * m->GlobalMPYfactor;
        if (now > m->LastTimeClipHold) {
            m->Clipping = x > 1;
            if (m->Clipping) m->LastTimeClipHold = now + VuHoldMs;
        }
        if (m->peak > m->lastPeak) {
            m->lastPeak = m->peak;
            m->LastTimePeakHold = now + VuHoldMs;
        } else if (now > m->LastTimePeakHold) {
            m->lastPeak *= VuDecay;
        }
        m->DisplayValue = GainToDB(m->peak);
        m->FFaderPosition = VuPositionOfDB(m->DisplayValue);
        m->Publish(m->FFaderPosition, m->peak, m->DisplayValue);
        m->NeedUpdate = LongBoolTrue; // its text is made when it is painted
        sum += m->peak;
    }
    if (sum != OldTotRms) {
        ++MeterRepaints;
        uFullPaint();
    }
    OldTotRms = sum;
}

std::string TuRackGainFader::GetCaption() const {
    if (TuRackStripHost* h = HostOf(rackIO)) return h->RackControl()->GetCaption();
    return TuFader::GetCaption();
}

void TuRackGainFader::TestAndCreateCtrl() {
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuRackGainFaderVisual(*this));
}

TuRackGainFader* TuRackInOutPanel::MasterGain() const {
    return static_cast<TuRackGainFader*>(Gain);
}

std::string TuRackOnOffSwitch::GetCaption() const {
    if (TuRackStripHost* h = HostOf(rackIO)) return std::to_string(h->RackOrder());
    return TuSwitch::GetCaption();
}

TAlphaColor TuRackOnOffSwitch::GetOnColor() const {
    if (TuRackStripHost* h = HostOf(rackIO))
        if (auto* p = dynamic_cast<TuPanel*>(h->RackControl())) return p->GetHeaderColor();
    return TuSwitch::GetOnColor();
}

} // namespace tarvo
