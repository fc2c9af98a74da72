// The filter module base, the simple filter (the seven cookbook types) and
// the one-pole filter (low and high pass).
#include "modules/audio/pgAudioFilter.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uModuleServices.h"
#include "modules/audio/pgAudioOperators.h"

namespace tarvo {

using dsp::TdspCookFilter;
using dsp::TdspIIRFilter;
using dsp::TdspOnePoleFilter;

// ---- TpgFilterBase ----

void TpgFilterBase::CreateControls() {
    TpgAudioModuleWithCtrl::CreateControls();
    // The first block has to design the kernels, because MakeKernel only gives them a fixed
    // starting design.
    CoeffChanged.store(true, std::memory_order_release);
}

void TpgFilterBase::CreateSettings() {
    TpgAudioModuleWithCtrl::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "plot bins mode", 0);
    // The settings line is bound to the field's address, and CallBackTraceFunction reads that same
    // field each time a redraw is due, so the choice counts from the next redraw.
    AddLineLongBool(t, &CalcPlotBinsIfInvisible, "calc plot bins if invisible");
}

// Sets up a parameter fader in one call. The callback number is idFilterCoeffs whatever the fader,
// so CallBack treats them alike: it republishes all the parameters and asks for a new design. A
// fader that needs another path must change CallBackID after this returns, as CreateGainFader
// does.
TuFader* TpgFilterBase::FilterParam(TuFader* F, float Lo, float Hi, float V, bool In, bool Out, bool Visible,
                                    bool Direct, bool Log) {
    if (Direct) {
        registerControlDirectCallBack(F, In, Out, Visible);
        F->CallBackProc = {}; // the direct call alone, not a second one through the queue
    } else {
        registerControl(F, In, Out, Visible);
    }
    F->SetMinMax(Lo, Hi);
    F->SetValue(V, false);
    F->DefaultValue = V;
    F->CallBackID = idFilterCoeffs;
    if (Log) F->LogScale = lsLog;
    return F;
}

TuListBox* TpgFilterBase::CreateTypeList(const std::string& Items) {
    auto* l = TuListBox::CreateComboBox(this, "type", 0, 0, Items);
    registerControlDirectCallBack(l, true, false, true);
    // As in FilterParam, the direct callback is enough: a second one through the queue would ask
    // for the same design again.
    l->CallBackProc = {};
    l->setItemIndex(0);
    l->CallBackID = idFilterCoeffs;
    return l;
}

void TpgFilterBase::CreateGainFader() {
    Gain = FilterParam(TuFader::CreateFloatSlider(this, "gain", 0, 0, "dB", "%.1f"), -80, 12, 0, true, false,
                       true, true, false);
    // Replaces the number FilterParam gave, so that a gain move refreshes CoeffAmplitude, which
    // Process reads every block, instead of republishing the filter parameters.
    Gain->CallBackID = idFilterGain;
    SetSeparator(Gain, true, "main settings");
    // The factor is computed here because a block may run before the fader is ever moved: 0 dB
    // gives 1.
    CoeffAmplitude.store(DBToGain(Gain->EVT->GetValue()), std::memory_order_relaxed);
}

// Creates the controls that open the panel filters, gain then frequency. The caller must store the
// returned fader as its frequency: until then its SetCoeffs and PublishParams return at once.
TuFader* TpgFilterBase::CreatePanelFilterStart() {
    HasRandomizeOption = CanRandomize = HasResetOption = CanReset = HasFadePresetOptions = FadePresets =
        LongBoolTrue;
    CreateGainFader();
    return FilterParam(TuFader::CreateFloatSlider(this, "freq", 0, 0, "Hz", "%.1f"), 20, 22500, 200, true,
                       true, true, true, true);
}

void TpgFilterBase::CreateFreqRange(bool Direct) {
    RangeFreqMin = FilterParam(TuFader::CreateFloatSlider(this, "range freq min", 0, 0, "Hz", "%.1f"), 20,
                               22500, 20, true, false, false, Direct, true);
    SetSeparator(RangeFreqMin, true, "selector ranges");
    RangeFreqMax = FilterParam(TuFader::CreateFloatSlider(this, "range freq max", 0, 0, "Hz", "%.1f"), 20,
                               22500, 22500, true, false, false, Direct, true);
}

// The plot outlets: the curve itself and its number of points. The curve is computed by
// TraceFunction, which writes its cells directly, so it has no callback, is not saved, and carries
// the number -1 to stay apart from the filter's own callback numbers.
void TpgFilterBase::CreatePlotbinFaders() {
    PlotBins = TuFader::CreateArrayValue(this, "plot bins", 0, 0, "", "%g");
    registerControlNoCallBack(PlotBins, false, true, false);
    PlotBins->CallBackID = -1;
    PlotBins->SetMinMax(0, 1);
    PlotBins->EVT->MinMaxNoLimit = LongBoolTrue;
    PlotBins->DontNeedSave = LongBoolTrue;
    SetSeparator(PlotBins, true, "plot");
    PlotBinsSize = TuFader::CreateIntSlider(this, "bins size", 0, 0, "");
    registerControl(PlotBinsSize, false, true, false);
    PlotBinsSize->SetMinMax(32, 2048);
    PlotBinsSize->SetValue(256, false);
    PlotBinsSize->DefaultValue = 256;
    PlotBinsSize->LogScale = lsLog;
    // A new size takes the same path as a new coefficient: the next block designs again and posts
    // the redraw that uses the size.
    PlotBinsSize->CallBackID = idFilterBinsSize;
}

void TpgFilterBase::CreateFilterPanel(int32_t ANbSelectors) {
    // These coordinates serve when there is no patch to propose a free place.
    float L = 2, T = 0;
    if (TuModuleOwner* p = Patch()) {
        L = p->GetControlPanelBestXPos();
        T = p->GetControlPanelBestYPos();
    }
    auto* p = new TuFilterPanel(this, L, T, 160, 77, ANbSelectors);
    p->FModuleParent = this;
    p->SetVisible(true);
    panCtrl = p;
}

// The panel can disappear before the module, so the pointer is checked for life and type at each
// use. Callers must accept null and should fetch it anew rather than keep it.
TuFilterPanel* TpgFilterBase::Panel() const {
    return IsLive(panCtrl) ? dynamic_cast<TuFilterPanel*>(panCtrl) : nullptr;
}

void TpgFilterBase::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A move over the panel with the button down and editing on drags the
    // selector; the point goes to the recorder, Y from the bottom.
    if (TuFilterPanel* p = Panel();
        p && Msg == MsgControl && LParam == ncMouseMove && WParam == p->CallBackID) {
        if (MousePressed && MousePressed->IsOn() && p->GetEditEnabled() && MouseXPos && MouseYPos) {
            // The mouse's Y counts from the top and SetCoeffs wants it from the bottom: a pointer
            // at 0.25 from the top gives y = 0.75.
            const float x = MouseXPos->EVT->GetValue(), y = 1 - MouseYPos->EVT->GetValue();
            SetCoeffs(x, y);
            p->ProcessRecord(x, y, 0);
        }
        // Mouse moves over the panel end here even when nothing is dragged; the base class does
        // not see them.
        return;
    }
    if (LParam == 0 && WParam == idFilterGain) {
        if (Gain) CoeffAmplitude.store(DBToGain(Gain->EVT->GetValue()), std::memory_order_relaxed);
        // Raised after the amplitude is stored. The design comes out the same, but doCoeffChanged
        // also posts the redraw.
        CoeffChanged.store(true, std::memory_order_release);
        return;
    }
    if (LParam == 0 && (WParam == idFilterCoeffs || WParam == idFilterBinsSize)) {
        // The order matters: the parameters are stored relaxed, and the release store of
        // CoeffChanged makes them visible to the block that reads the flag with acquire. Raised
        // first, the flag could be consumed by a design that still reads the old values.
        PublishParams();
        CoeffChanged.store(true, std::memory_order_release);
        return;
    }
    TpgAudioModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

void TpgFilterBase::SetSamplerate(double samplerate) {
    TpgAudioModuleWithCtrl::SetSamplerate(samplerate);
    CoeffChanged.store(true, std::memory_order_release); // the designs read the new rate at the next block
}

void TpgFilterBase::nbChannelsChanged() {
    TpgAudioModuleWithCtrl::nbChannelsChanged();
    // Each channel gets a kernel of its own, since a kernel keeps the memory of its signal.
    // MakeKernel is virtual, so the derived class decides the kernel's type.
    SetChannelDSP([this](int32_t) { return std::make_unique<TFilterChannel>(MakeKernel()); });
    // The new kernels take the current design at the next block.
    CoeffChanged.store(true, std::memory_order_release);
}

// Hands the coefficients to the curve. TraceFunction reads this copy and never a running kernel,
// so drawing does not touch the state the block is using.
void TpgFilterBase::PublishSnapshot(const TdspIIRFilter& K) {
    FSnapshot.Write(K.Coeffs());
}

// Runs at the start of a block when a change is pending. It designs the kernel of each channel
// from the published values, moves the selector, and leaves the drawing of the curve to the main
// queue, because tracing up to 2048 points and painting do not belong in a block.
void TpgFilterBase::doCoeffChanged() {
    // Lowered before the values are read: a change published during the
    // design raises it again, so the next block designs once more.
    CoeffChanged.exchange(false, std::memory_order_acq_rel);
    const int32_t n = std::min<int32_t>(nbChannels, AudioModuleMaxChannels);
    const TdspIIRFilter* first = nullptr;
    for (int32_t c = 0; c < n; ++c)
        if (auto* ch = ChannelDSP<TFilterChannel>(c); ch && ch->K) {
            DesignKernel(*ch->K);
            // The channels share the same parameters, so the first kernel's coefficients stand for
            // all of them.
            if (!first) first = ch->K.get();
        }
    if (first) PublishSnapshot(*first);
    if (TuFilterPanel* p = Panel()) MoveSelectors(*p);
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TpgFilterBase::CallBackTraceFunction>(this), MsgControl, 0,
                        0, 0);
}

// Makes the display right without waiting for a block, which may not be running. A temporary
// kernel takes the design, so the channels' kernels are left alone; the flag raised at the end
// makes the next block bring them to the same values.
void TpgFilterBase::DesignForDisplay() {
    // Must come first: DesignKernel and MoveSelectors read the published values, not the faders.
    PublishParams();
    std::unique_ptr<TdspIIRFilter> k = MakeKernel();
    DesignKernel(*k);
    PublishSnapshot(*k);
    if (TuFilterPanel* p = Panel()) MoveSelectors(*p);
    CoeffChanged.store(true, std::memory_order_release);
}

void TpgFilterBase::CallBackTraceFunction(TuComponent*, intptr_t, intptr_t, intptr_t) {
    if (FilterCurveWanted(Panel(), CalcPlotBinsIfInvisible)) TraceFunction();
}

// Tells whether tracing is worth its cost. The setting wins over everything, even a missing panel,
// since the plot outlet can be used without one.
bool FilterCurveWanted(const TuFilterPanel* P, TLongBool CalcIfInvisible) {
    if (CalcIfInvisible) return true;
    if (!P || !P->isVisibleAndParentsVisible()) return false;
    // A panel parked under the host for invisible modules can pass the visibility test above, so
    // its parent is compared as well. The hook may be empty, in which case nothing counts as
    // parked.
    const auto& hidden = ModuleServices().PanelForInvisibleModules;
    return !(hidden && P->Parent() && P->Parent() == hidden());
}

// Maps a 0 .. 1 fraction of the frequency range to a place on the axis, giving low frequencies
// more room. The divisor is the natural log of 2205. InvLogScaleH is the inverse and must keep the
// same two constants: it takes 0.5 to (sqrt(2205) - 1) / 2205, about 0.0208, so over 20 .. 22500
// Hz the middle of the axis is about 488 Hz.
float TpgFilterBase::LogScaleH(float x) {
    return float(std::log(2205.0 * x + 1) / 7.6984827878809);
}
float TpgFilterBase::InvLogScaleH(float y) {
    return float((std::exp(7.6984827878809 * y) - 1) / 2205);
}

// Samples the magnitude of the last published design along the panel's axis and writes it to the
// panel and the plot outlet, whichever exist. It does not ask FilterCurveWanted: the posted
// callback does that, while loading and creation trace regardless.
void TpgFilterBase::TraceFunction() {
    const double fs = TarvoSettings.SampleRate;
    const double fmin = RangeFreqMin ? RangeFreqMin->EVT->GetValue() : 0.0;
    // The curve stops at half the sample rate, beyond which a digital filter's response only
    // repeats: at 44100 Hz a range maximum of 22500 becomes 22050.
    const double fmax = RangeFreqMax ? std::min<double>(RangeFreqMax->EVT->GetValue(), fs / 2) : fs / 2;
    const int32_t n =
        PlotBinsSize ? std::clamp(int32_t(std::nearbyint(PlotBinsSize->EVT->GetValue())), 1, 2048) : 256;
    FilterMaxPlotBins = n;
    TuFilterPanel* p = Panel();
    if (p && p->Size() != n) p->SetSize(n);
    // Read once, before the loop, so that all the points come from one design even if a block
    // publishes another meanwhile.
    const dsp::TFilterCoeffs c = FSnapshot.Read();
    if (PlotBins) PlotBins->EVT->setLen(n);
    for (int32_t i = 0; i < n; ++i) {
        // The points are evenly spaced on the axis, not in Hz. With 256 points over 20 .. 22050
        // Hz, point 128 is at 0.5 and falls near 479 Hz. The fraction i / n stays below 1, so the
        // last point lies short of fmax.
        const double f = fmin + (fmax - fmin) * InvLogScaleH(float(i) / float(n));
        // A magnitude can be 0, at a notch for instance, so it is floored before its log is taken.
        // A magnitude of 10 gives 2.303 * 0.1 + 0.5, about 0.73.
        const float m = dsp::FilterMagnitude(c, f, fs);
        // Natural-log magnitude -5 .. 5 (about ±43 dB) onto 0 .. 1, 0 dB at 0.5.
        const float v = std::clamp(std::log(std::max(m, 0.001f)), -5.0f, 5.0f) * 0.1f + 0.5f;
        if (p) p->TabY.Set(i, v);
        if (PlotBins) PlotBins->EVT->Pvalue[i] = v;
    }
    if (p) p->uFullPaint();
}

void TpgFilterBase::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudioModuleWithCtrl::LoadData(AIniFile, nam);
    // The amplitude is refreshed by hand, so that the loaded gain holds without relying on a
    // callback from the fader.
    if (Gain) CoeffAmplitude.store(DBToGain(Gain->EVT->GetValue()), std::memory_order_relaxed);
    DesignForDisplay();
    TraceFunction();
}

// Y counts from the bottom here, as SetCoeffs expects, so it is passed on without being turned
// over.
void TpgFilterBase::SetRecordedPoint(float X, float Y, int32_t) {
    SetCoeffs(X, Y);
}

void TpgFilterBase::Randomize() {
    // Only the faders in PanelParams take part, so the gain, the type and the ranges keep their
    // values. Reset and presets use the same list.
    for (const TPanelParam& p : PanelParams())
        p.Fader->Randomize();
}

void TpgFilterBase::doReset() {
    TuFilterPanel* p = Panel();
    // Unlike Randomize, a reset does nothing when the panel is absent or hidden.
    if (!p || !p->GetVisible()) return;
    for (const TPanelParam& q : PanelParams())
        q.Fader->doReset();
}

void TpgFilterBase::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TpgAudioModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    // The section is the context followed by the panel's own identifier. LoadPreset must build the
    // same name and use the same keys, so changing either one orphans the presets already saved.
    const std::string s = context + (Panel() ? Panel()->PresetUIDStr : std::string());
    for (const TPanelParam& p : PanelParams())
        AIniFile.WriteFloat(s, p.Key, p.Fader->EVT->GetValue());
}

void TpgFilterBase::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                               int32_t AScope, int32_t AShape) {
    TpgAudioModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    const std::string s = context + (Panel() ? Panel()->PresetUIDStr : std::string());
    // A key absent from the preset falls back to the fader's current value, so the fade then ends
    // where it began.
    for (const TPanelParam& p : PanelParams())
        p.Fader->SetValuePresetFade(float(AIniFile.ReadFloat(s, p.Key, p.Fader->EVT->GetValue())), AFadeTime,
                                    AShape, FadePresets);
}

// Real-time safe.
void TpgFilterBase::Process() {
    // This return comes before the flag is looked at, so a change made meanwhile stays pending for
    // the first block that gets past it.
    if (ProcessActive()) return;
    if (CoeffChanged.load(std::memory_order_acquire)) doCoeffChanged();
    // Read once, so that every channel of the block gets the same gain even if the fader moves
    // during the loop.
    const float gain = CoeffAmplitude.load(std::memory_order_relaxed);
    // The channel count and the jack lists can differ, so the smallest bound wins, and the index
    // stays within both lists and the channel limit.
    const size_t n = std::min<size_t>(
        {size_t(std::max(0, nbChannels)), input.size(), output.size(), size_t(AudioModuleMaxChannels)});
    for (size_t c = 0; c < n; ++c) {
        const TEVT& in = *input[c]->EVT;
        TEVT& out = *output[c]->EVT;
        // The outlet follows the inlet's length, which need not be the block size; an empty inlet
        // gives an empty outlet and leaves the kernel's memory as it was.
        const int32_t len = std::max(0, in.Flen);
        out.setLen(len);
        auto* ch = ChannelDSP<TFilterChannel>(int32_t(c));
        if (len == 0 || !ch || !ch->K) continue;
        ch->K->Process(in.Pvalue, out.Pvalue, gain, len);
        // A block that fails the test is replaced by silence and the kernel's memory is cleared.
        // Without the clear, the recursive filter would carry the bad state into the following
        // blocks. The other channels are not affected.
        if (!FilterBlockSound(out.Pvalue, len)) {
            std::fill(out.Pvalue, out.Pvalue + len, SilenceValue);
            ch->K->clear();
        }
    }
}

namespace {

// ---- TpgAudio_Filter_simple ----

class TpgAudio_Filter_simple : public TpgFilterBase {
  public:
    using TpgFilterBase::TpgFilterBase;
    void onQuery() override {
        QueryCaption = "Filter";
        TpgFilterBase::onQuery();
    }
    void CreateControls() override {
        TpgFilterBase::CreateControls();
        Freq = CreatePanelFilterStart();
        Q = FilterParam(TuFader::CreateFloatSlider(this, "Q", 0, 0, "", "%.2f"), 0.3f, 400, 0.6f, true, true,
                        true, true, true);
        // The item's index goes to the design as the filter type, so the order of this list must
        // match the kernel's type numbers.
        Typ = CreateTypeList("low pass,high pass,band pass,notch,low shelf,high shelf,peaking");
        ShelvingGain = FilterParam(TuFader::CreateFloatSlider(this, "shelf gain", 0, 0, "dB", "%.1f"), -48,
                                   48, 0, true, true, true, true, false);
        CreatePanCtrlCaption("");
        CreateFreqRange(true);
        RangeQMin = FilterParam(TuFader::CreateFloatSlider(this, "range Q min", 0, 0, "", "%.2f"), 0.3f, 400,
                                0.3f, true, false, false, true, true);
        RangeQMax = FilterParam(TuFader::CreateFloatSlider(this, "range Q max", 0, 0, "", "%.2f"), 0.3f, 400,
                                400, true, false, false, true, true);
        CreatePlotbinFaders();
        CreateEndListControls(false, true);
        CreateFilterPanel(1);
        // The start: the middle of the axis at Q 0.6; the faders' default stays 200 Hz.
        SetCoeffs(0.5f, QtoY(0.6f));
        DesignForDisplay();
        TraceFunction();
    }

    // X sets the frequency; Y sets Q for the types before the shelves, and the shelf gain for the
    // shelves and the peaking type. Holding shift makes Y set Q for those too.
    void SetCoeffs(float X, float Y) override {
        if (!Freq) return;
        if (TypeNow() < dsp::cftLowShelf || TarvoSettings.ShiftPressed.IsOn())
            SetParam(Q, YtoQ(Y));
        else
            SetParam(ShelvingGain, YtoGain(Y));
        SetParam(Freq, XtoF(X));
    }

    // The mappings between panel fractions and parameters.
    float XtoF(float X) const {
        const float lo = RangeFreqMin->EVT->GetValue(), hi = RangeFreqMax->EVT->GetValue();
        float f = lo + (hi - lo) * InvLogScaleH(X);
        // A drag cannot take these types under 50 Hz: X = 0 gives 20 Hz with the default range,
        // raised to 50. The frequency fader itself can still go lower.
        if (TypeNow() < dsp::cftLowShelf && f < 50) f = 50;
        return f;
    }
    static float FtoX(float F, float Lo, float Hi) {
        // Equal bounds would divide by zero, so the selector goes to the middle. A frequency under
        // the range is held at its start, keeping the log's argument at 1 or more. For 200 Hz in
        // 20 .. 22500 the result is about 0.38.
        return Hi == Lo ? 0.5f : LogScaleH(std::max(0.0f, (F - Lo) / (Hi - Lo)));
    }
    float YtoQ(float Y) const {
        const float lo = RangeQMin->EVT->GetValue(), hi = RangeQMax->EVT->GetValue();
        // The sixth power gives most of the height to low Q values: with 0.3 .. 400, half the
        // height is 0.3 + 399.7 / 64, about 6.5.
        return lo + (hi - lo) * float(std::pow(double(Y), 6.0));
    }
    static float QtoY(float Q, float Lo, float Hi) {
        // The fraction is floored at 0 because a fractional power of a negative number is not a
        // number. This happens when Q lies under the range minimum.
        return Hi == Lo ? 0.5f : float(std::pow(double(std::max(0.0f, (Q - Lo) / (Hi - Lo))), 1.0 / 6));
    }
    float QtoY(float Qv) const { return QtoY(Qv, RangeQMin->EVT->GetValue(), RangeQMax->EVT->GetValue()); }
    // The middle of the panel is 0 dB and its edges are the fader's maximum either way: with 48, Y
    // = 0.75 gives 24 dB. GainToY is the inverse.
    float YtoGain(float Y) const { return (Y - 0.5f) * 2 * ShelvingGain->EVT->FMax; }
    static float GainToY(float G, float Max) { return G / Max / 2 + 0.5f; }

    TuFader *Freq = nullptr, *Q = nullptr, *RangeQMin = nullptr, *RangeQMax = nullptr,
            *ShelvingGain = nullptr;

  protected:
    std::vector<TPanelParam> PanelParams() const override { return {{"F", Freq}, {"Q", Q}}; }
    std::unique_ptr<TdspIIRFilter> MakeKernel() const override {
        auto k = std::make_unique<TdspCookFilter>();
        k->CalcFilterCoeffs(dsp::cftLowPass, 200, 0.6f, 0);
        return k;
    }
    void PublishParams() override {
        // A callback can arrive while the controls are still being created. Nothing is published
        // until they all exist, and the stored values keep their initial ones.
        if (!Freq || !Q || !ShelvingGain || !Typ || !RangeFreqMin || !RangeFreqMax || !RangeQMin ||
            !RangeQMax)
            return;
        FType.store(Typ->getItemIndex(), std::memory_order_relaxed);
        FFreq.store(Freq->EVT->GetValue(), std::memory_order_relaxed);
        FQ.store(Q->EVT->GetValue(), std::memory_order_relaxed);
        FShelf.store(ShelvingGain->EVT->GetValue(), std::memory_order_relaxed);
        FShelfMax.store(ShelvingGain->EVT->FMax, std::memory_order_relaxed);
        // The indices are a convention shared with MoveSelectors: 0 and 1 are the frequency
        // bounds, 2 and 3 the Q bounds.
        FRange[0].store(RangeFreqMin->EVT->GetValue(), std::memory_order_relaxed);
        FRange[1].store(RangeFreqMax->EVT->GetValue(), std::memory_order_relaxed);
        FRange[2].store(RangeQMin->EVT->GetValue(), std::memory_order_relaxed);
        FRange[3].store(RangeQMax->EVT->GetValue(), std::memory_order_relaxed);
    }
    void DesignKernel(TdspIIRFilter& K) override {
        // The cast relies on MakeKernel of this same class having made the kernel; the two must
        // change together.
        static_cast<TdspCookFilter&>(K).CalcFilterCoeffs(TypeIndex(), FFreq.load(std::memory_order_relaxed),
                                                         FQ.load(std::memory_order_relaxed),
                                                         FShelf.load(std::memory_order_relaxed));
    }
    // Called from the block as well as from DesignForDisplay, so it reads the published values and
    // not the faders. The panel counts Y from the top, hence the 1 - ...: a Q of 0.6 in the
    // default range puts the selector near 0.70.
    void MoveSelectors(TuFilterPanel& P) override {
        const auto r = [this](int i) { return FRange[i].load(std::memory_order_relaxed); };
        const float x = FtoX(FFreq.load(std::memory_order_relaxed), r(0), r(1));
        const float y = TypeIndex() > dsp::cftNotch
                            ? 1 - GainToY(FShelf.load(std::memory_order_relaxed),
                                          FShelfMax.load(std::memory_order_relaxed))
                            : 1 - QtoY(FQ.load(std::memory_order_relaxed), r(2), r(3));
        P.SetSelector(0, x, y);
    }

  private:
    int32_t TypeNow() const { return Typ ? Typ->getItemIndex() : 0; }
    void SetParam(TuFader* F, float V) {
        F->SetValue(V, false);
        // The callback is made by hand, which publishes the new value and raises CoeffChanged.
        CallBack(F, MsgControl, F->CallBackID, 0);
    }
    // The copies a design reads, written by PublishParams. Their initial values match those the
    // faders are created with, so a design made before the first publication is still a valid one.
    std::atomic<float> FFreq{200}, FQ{0.6f}, FShelf{0}, FShelfMax{48};
    std::atomic<float> FRange[4] = {20, 22500, 0.3f, 400};
};

// ---- TpgAudio_Filter_One_Pole ----

class TpgAudio_Filter_One_Pole : public TpgFilterBase {
  public:
    using TpgFilterBase::TpgFilterBase;
    void onQuery() override {
        QueryCaption = "1 Pole";
        TpgFilterBase::onQuery();
    }
    void CreateControls() override {
        TpgFilterBase::CreateControls();
        Freq = CreatePanelFilterStart();
        Typ = CreateTypeList("low pass,high pass");
        CreatePanCtrlCaption("");
        // Here the range faders keep their ordinary registration rather than the direct callback
        // used by the simple filter.
        CreateFreqRange(false);
        CreatePlotbinFaders();
        CreateEndListControls(false, true);
        CreateFilterPanel(1);
        // Needs the range faders, which XtoF reads. The start is the middle of the axis, about 488
        // Hz; Y has no use in this filter.
        SetCoeffs(0.5f, 0);
        DesignForDisplay();
        TraceFunction();
    }
    void SetCoeffs(float X, float) override {
        if (!Freq) return;
        Freq->SetValue(XtoF(X), false);
        CallBack(Freq, MsgControl, Freq->CallBackID, 0);
    }
    float XtoF(float X) const {
        const float lo = RangeFreqMin->EVT->GetValue(), hi = RangeFreqMax->EVT->GetValue();
        // No 50 Hz floor here: X = 0 gives the range minimum itself.
        return lo + (hi - lo) * InvLogScaleH(X);
    }

    TuFader* Freq = nullptr;

  protected:
    std::vector<TPanelParam> PanelParams() const override { return {{"F", Freq}}; }
    std::unique_ptr<TdspIIRFilter> MakeKernel() const override {
        auto k = std::make_unique<TdspOnePoleFilter>();
        k->CalcFilterCoeffs(dsp::opfLowPass, 200);
        return k;
    }
    void PublishParams() override {
        if (!Freq || !Typ || !RangeFreqMin || !RangeFreqMax) return;
        FType.store(Typ->getItemIndex(), std::memory_order_relaxed);
        FFreq.store(Freq->EVT->GetValue(), std::memory_order_relaxed);
        FLo.store(RangeFreqMin->EVT->GetValue(), std::memory_order_relaxed);
        FHi.store(RangeFreqMax->EVT->GetValue(), std::memory_order_relaxed);
    }
    void DesignKernel(TdspIIRFilter& K) override {
        static_cast<TdspOnePoleFilter&>(K).CalcFilterCoeffs(TypeIndex(),
                                                            FFreq.load(std::memory_order_relaxed));
    }
    void MoveSelectors(TuFilterPanel& P) override {
        const float lo = FLo.load(std::memory_order_relaxed), hi = FHi.load(std::memory_order_relaxed);
        const float f = FFreq.load(std::memory_order_relaxed);
        // Only X carries a parameter, so the selector stays at mid-height. Equal bounds give the
        // middle, and a frequency under the range is held at the left edge.
        P.SetSelector(0, hi == lo ? 0.5f : LogScaleH(std::max(0.0f, (f - lo) / (hi - lo))), 0.5f);
    }

  private:
    std::atomic<float> FFreq{200}, FLo{20}, FHi{22500};
};

} // namespace

void AudioFilterKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgAudio_Filter_simple>({326, "TpgAudio_Filter_simple", "Filter", "Audio Filters"}));
    Out.push_back(
        MakeKind<TpgAudio_Filter_One_Pole>({496, "TpgAudio_Filter_One_Pole", "1 Pole", "Audio Filters"}));
}

} // namespace tarvo
