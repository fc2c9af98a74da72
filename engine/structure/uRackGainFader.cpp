/*
 * Draws a rack strip's gain fader with the strip's level meters behind its cursor, and ties the
 * fader and the on/off switch to the rack they belong to. Measuring and painting are separate:
 * uFullpaintIfRMSchanged computes the levels, publishes a reading for each meter and asks for a
 * repaint when their sum changes, and the visual later paints from those published readings.
 * Captions and the switch's colour are fetched from the strip's host when asked for, with the base
 * class as fallback when there is no host.
 */
#include "engine/structure/uRackGainFader.h"

#include <algorithm>
#include <cmath>

#include "controls/visual/uFaderVisual.h"
#include "controls/visual/uVuMeterVisual.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uColors.h"
#include "core/model/uMix.h"
#include "engine/structure/uRackInOut.h"

namespace tarvo {

namespace {

// The gain fader with the strip's meters as bars behind its cursor, its
// caption (the rack's) at one end and its value at the other, each at half
// the fader's thickness times its font factor.
class TuRackGainFaderVisual : public TuFaderVisual {
  public:
    explicit TuRackGainFaderVisual(TuRackGainFader& AFader) : TuFaderVisual(AFader), FGain(&AFader) {}
    void PaintToCanvas(TCanvas& Canvas) override {
        TuRackGainFader& f = *FGain;
        // The displayed text is refreshed here, at paint time, and the flag is cleared so the next
        // paint does not repeat the work.
        if (f.NeedUpdate) {
            f.UpdDisp();
            f.NeedUpdate = 0;
        }
        // In the fader's own box (an upright fader is this box turned).
        const float W = TControl::Width(), H = TControl::Height(), op = f.FCurrentOpacity;
        const int32_t frames = std::max(1, f.BackGroundBitmapFramesCount);
        // The position picks the background frame: with 11 frames, 0.5 gives frame 5. A frame
        // count below 1 is treated as 1, which gives frame 0.
        PaintBackGround(Canvas, f.GetBackColor(), f.UserBackGroundBitmap1,
                        int32_t(std::nearbyint(f.FFaderPosition * float(frames - 1))));
        // The meters are painted before the cursor and the texts; a later call would cover them.
        PaintMeters(Canvas, W, H);
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = f.CursorColor;
        const float CW = f.CursorWidth;
        // With W = 200 and a cursor width of 4, position 1 gives x = 198, so the cursor spans 196
        // to 200 and stays whole. At position 0 it is centred on the edge and half of it lies
        // outside.
        const float x = std::min(std::max(0.0f, W * std::min(f.FFaderPosition, 1.0f)), W - CW / 2);
        Canvas.FillRect(TRectF(std::round(x - CW / 2), 0, std::round(x + CW / 2), std::round(H)), 0, 0,
                        AllCorners, op);
        const std::string value = formatValueAndSymbol(Canvas);
        const float valueSize = std::max(1.0f, f.ValueFontSizeFactor * H / 2);
        const TRectF valueRect(0, 0, W - 2, H);
        if (f.FShowCaption) {
            Canvas.Fill.Color = f.GetCaptionFontColor();
            Canvas.Font.Style = f.GetCaptionFontStyle();
            Canvas.Font.Size = std::max(1.0f, f.CaptionFontSizeFactor * H / 2);
            Canvas.Font.Family = f.GetCaptionFontName();
            std::string capt = f.GetCaption();
            // A caption and a value at opposite ends: the caption gives up
            // its end rather than run into the value.
            if (!value.empty() && f.CaptionHAlignment != f.ValueHAlignment) {
                constexpr float Gap = 4;
                // With W = 200 and a value 50 wide, the caption gets 200 - 4 - 50 - 2 = 144. The
                // last 2 is the margin by which valueRect is narrower than the fader.
                const float room =
                    W - Gap - LaidOutWidth(value, valueSize, f.ValueFontName, f.GetValueFontStyle()) - 2;
                capt = TextToWidth(Canvas, capt, std::max(0.0f, room));
            }
            uFillText(Canvas, LocalRect(), capt, false, op, 0, TTextAlign(f.CaptionHAlignment),
                      TTextAlign(f.CaptionVAlignment));
        }
        if (!value.empty()) {
            Canvas.Fill.Color = f.DisplayedValueFontColor;
            Canvas.Font.Style = f.GetValueFontStyle();
            Canvas.Font.Size = valueSize;
            Canvas.Font.Family = f.ValueFontName;
            uFillText(Canvas, valueRect, value, false, op, 0, TTextAlign(f.ValueHAlignment),
                      TTextAlign(f.ValueVAlignment));
        }
        DrawMIDIlearnIcon(Canvas);
        DrawHilited(Canvas);
        DrawSelected(Canvas, false);
        f.CanvasChanged();
    }

  private:
    void PaintMeters(TCanvas& Canvas, float W, float H) {
        TuRackGainFader& f = *FGain;
        const std::vector<TuVuMeter*>* list = f.VuMetersList;
        const int32_t n = list ? std::min<int32_t>(f.ANumVisibleVumeters, int32_t(list->size())) : 0;
        if (n <= 0) return;
        // The height is split into n bars with a gap of 1 each: H = 20 and two meters give bars 9
        // high at 0 and 10. When H is no larger than n there is no room for gaps; H = 4 with eight
        // meters gives steps of 0.5, and each bar is still drawn 1 high, so they overlap.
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
        // The gradient fill changes the canvas brush, so it is set back to solid for whatever is
        // painted next.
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
    // Nothing but its cursor shows the gain over the meters.
    f->CursorColor = Palette(clCursor);
    f->CanVCA = LongBoolTrue;
    // Its assignments (a VCA group among them) are saved with the strip.
    f->CanRemote = LongBoolTrue;
    // Strip and meter list are kept as plain pointers, so both must outlive the fader or be
    // detached from it first. The list is read afresh on each measurement and paint, so meters
    // added later are included.
    f->rackIO = ARackIO;
    f->VuMetersList = AVuMeters;
    return f;
}

void TuRackGainFader::uFullpaintIfRMSchanged() {
    // A hidden fader measures nothing unless AlwaysCalcRMS is set, and its meters then keep their
    // last published readings.
    if (!GetVisible() && !AlwaysCalcRMS) return;
    if (!VuMetersList) return;
    const double now = EngineClockMs;
    float sum = 0;
    for (TuVuMeter* m : *VuMetersList) {
        m->peak = m->EVT->CalcAudioPeak() * m->GlobalMPYfactor;
        const float x = std::fabs(GetEVTMax(*m->EVT)) * m->GlobalMPYfactor;
        // While the hold time runs, the clip flag is left as it is, so a short overload stays
        // visible. After that it is decided anew: a level of exactly 1 does not count as clipping.
        if (now > m->LastTimeClipHold) {
            m->Clipping = x > 1;
            if (m->Clipping) m->LastTimeClipHold = now + VuHoldMs;
        }
        // A higher peak is taken at once and restarts the hold. After the hold, each call
        // multiplies the held value by VuDecay, so the speed of its fall depends on how often this
        // method runs.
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
    // The comparison is exact, so a steady level such as continued silence causes no repaint.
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
    // An existing visual is kept, so repeated calls do not create a second one.
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuRackGainFaderVisual(*this));
}

TuRackGainFader* TuRackInOutPanel::MasterGain() const {
    // The cast is unchecked: it holds only while the strip's Gain was created as a
    // TuRackGainFader. A null Gain stays null.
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
