// The parametric equaliser: its controls, designs, curve and mouse (main
// thread), and its block processing, serial or on worker threads.
#include "modules/audio/pgAudioParamEQ.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uHintManager.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/audio/pgAudioFilter.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"

namespace tarvo {

using dsp::TdspCookFilter;

namespace {

// The preferred one-third-octave centres from 20 Hz to 20 kHz.
constexpr float ThirdOctaves[31] = {20,   25,   31.5f, 40,   50,   63,    80,    100,   125,  160,  200,
                                    250,  315,  400,   500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                                    3150, 4000, 5000,  6300, 8000, 10000, 12500, 16000, 20000};

// The default frequency of peaking band n (1 .. N).
float DefaultPeakFreq(int32_t n, int32_t N) {
    // With N = 31 the table is taken one to one. A smaller N spreads its bands by integer
    // division: for N = 6, band 1 gives 31 / 7 = 4, the fourth entry, 40 Hz, and band 6 gives 186
    // / 7 = 26, which is 6300 Hz.
    const int32_t k = N == 31 ? n : n * 31 / (N + 1);
    return ThirdOctaves[std::clamp(k, 1, 31) - 1];
}

constexpr uint32_t WorkerSleepsMs = 0xFFFFFFFFu; // woken by Restart only

} // namespace

TpgAudio_Filter_Parametric_EQ::~TpgAudio_Filter_Parametric_EQ() {
    // The workers run WorkerBody on this object, so they must end while all members still exist.
    // Plain member destruction would take FWorkerGen, declared after FWorkers, away first.
    FWorkers.clear(); // each ends its cycle first
    EVTTmpTrace.destroy();
}

void TpgAudio_Filter_Parametric_EQ::onQuery() {
    QueryCaption = "Param EQ";
    QueryLabel2 = "number of filters";
    QueryDefaultValue2 = 6;
    QueryMinValue2 = 1;
    QueryMaxValue2 = 31;
    TpgAudioModuleWithCtrl::onQuery();
    // Set after the base call so that it holds whatever minimum the base sets. Zero channels are
    // allowed, and Process then returns early.
    QueryMinValue1 = 0;
}

void TpgAudio_Filter_Parametric_EQ::CreateControls() {
    TpgAudioModuleWithCtrl::CreateControls();
    // Decided at creation: 7 channels stay serial, 8 are threaded, and nbChannelsChanged leaves
    // the choice alone.
    isThreaded = nbChannels > 7;
    nbPeakingEQ = std::clamp(QueryIdx2, 1, 31);
    const int32_t N = nbPeakingEQ;
    // From 7 peaking bands on the single controls still exist but are hidden. The designs read the
    // single controls in both cases, so an array edit has to be copied into them first.
    const bool arrays = N >= 7;

    // Limits are set only when Hi is above Lo, so "on array" with 0, 0 gets none here. The four
    // arrays share one id, and a report from one copies all four back.
    const auto array = [&](const std::string& Capt, const char* Symb, const char* Fmt, float Lo, float Hi) {
        TuFader* f = TuFader::CreateArrayValue(this, Capt, 0, 0, Symb, Fmt);
        registerControl(f, true, true, arrays);
        if (Hi > Lo) f->SetMinMax(Lo, Hi);
        f->CallBackID = idArrays;
        return f;
    };
    isOnArr = array("on array", "", "%.0f", 0, 0);
    GainArr = array("gain array", "dB", "%.1f", -48, 48);
    FreqArr = array("freq array", "Hz", "%.1f", 20, 22500);
    QArr = array("Q array", "", "%.1f", 0.3f, 128);

    const auto sw = [&](const std::string& Capt, bool Visible) {
        auto* s = TuSwitch::CreateRightLed(this, Capt, 0, 0);
        registerControl(s, true, true, Visible);
        s->SetValueNoCallBack(0);
        s->CallBackID = idBand;
        return s;
    };
    // The start value is set without a callback because a report leads to DesignAll, which reads
    // the controls of whole bands while these are still being created. The shared id does not tell
    // which band changed, so every report designs all of them.
    const auto slider = [&](const std::string& Capt, const char* Symb, const char* Fmt, float Lo, float Hi,
                            float V, bool Log, bool Visible) {
        TuFader* f = TuFader::CreateFloatSlider(this, Capt, 0, 0, Symb, Fmt);
        registerControl(f, true, true, Visible);
        f->SetMinMax(Lo, Hi);
        f->SetValueNoCallBack(V);
        f->DefaultValue = V;
        f->CallBackID = idBand;
        if (Log) f->LogScale = lsLog;
        return f;
    };
    // Unused by the designs (the low cut's gain, the Q of the low cut and high shelf).
    const auto dummy = [&](const std::string& Capt, const char* Symb, const char* Fmt, float Lo, float Hi,
                           float V) {
        // The dummies keep the Gain and Q entries of bands 0 and 1 non-null, so the selector and
        // wheel code can read them like those of the other bands.
        TuFader* f = slider(Capt, Symb, Fmt, Lo, Hi, V, false, false);
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
        return f;
    };

    isOn[0] = sw("on low cut", true);
    SetSeparator(isOn[0], true, "low cut");
    Gain[0] = dummy("gain low cut dummy", "dB", "%.1f", 0, 0, 0);
    Q[0] = dummy("Q low cut dummy", "", "%.2f", 0.3f, 128, 0.6f);
    Freq[0] = slider("freq low cut", "Hz", "%.1f", 20, 500, 30, true, true);

    isOn[1] = sw("on hi shelf", true);
    SetSeparator(isOn[1], true, "hi shelf");
    Gain[1] = slider("gain hi shelf", "dB", "%.1f", -48, 48, 0, false, true);
    Q[1] = dummy("Q low cut dummy", "", "%.2f", 0.3f, 128, 0.6f);
    Freq[1] = slider("freq hi shelf", "Hz", "%.1f", 200, 20000, 10000, true, true);

    for (int32_t n = 1; n <= N; ++n) {
        // n counts the peaking filters from 1, b indexes the band arrays behind the two fixed
        // bands. Filter 1 is index 2, and filter 31 is index 32, the last one EQMaxBands has room
        // for.
        const int32_t b = n + 1;
        const std::string k = std::to_string(n);
        isOn[size_t(b)] = sw("on " + k, !arrays);
        isOn[size_t(b)]->SavedName = "on-" + k;
        if (n == 1) SetSeparator(isOn[size_t(b)], true, "param filters");
        Gain[size_t(b)] = slider("gain " + k, "dB", "%.1f", -48, 48, 0, false, !arrays);
        Gain[size_t(b)]->SavedName = "gain-" + k;
        Freq[size_t(b)] = slider("freq " + k, "Hz", "%.1f", 20, 22500, DefaultPeakFreq(n, N), true, !arrays);
        Freq[size_t(b)]->SavedName = "freq-" + k;
        Q[size_t(b)] = slider("Q " + k, "", "%.2f", 0.3f, 128, 0.6f, true, !arrays);
        Q[size_t(b)]->SavedName = "Q-" + k;
    }
    ControlsToArrays();

    const int32_t ch = std::max(1, nbChannels);
    ProcessChannelsStartIdx = ChannelRangeSlider(*this, "process channels start index", nbChannels, 1);
    ProcessChannelsEndIdx = ChannelRangeSlider(*this, "process channels end index", nbChannels, float(ch));

    LastClickedIndex = TuFader::CreateIntValue(this, "last clicked index", 0, 0, "");
    registerControlNoCallBack(LastClickedIndex, false, true, false);
    LastClickedIndex->CallBackID = -1;
    LastClickedIndex->SetMinMax(-1, 31);
    LastClickedIndex->SetValueNoCallBack(-1);
    LastClickedIndex->DefaultValue = -1;
    LastClickedIndex->DontNeedSave = LongBoolTrue;
    LastClickedIndex->SetEditEnabled(false);
    SetSeparator(LastClickedIndex, true, "");

    PlotBins = TuFader::CreateArrayValue(this, "plot bins", 0, 0, "", "%g");
    registerControlNoCallBack(PlotBins, false, true, true);
    PlotBins->CallBackID = -1;
    PlotBins->DontNeedSave = LongBoolTrue;
    PlotBins->EVT->MinMaxNoLimit = LongBoolTrue;
    PlotBinsSize = TuFader::CreateIntSlider(this, "bins size", 0, 0, "");
    registerControl(PlotBinsSize, true, true, false);
    PlotBinsSize->SetMinMax(32, 2048);
    PlotBinsSize->SetValueNoCallBack(256);
    PlotBinsSize->DefaultValue = 256;
    PlotBinsSize->LogScale = lsLog;
    PlotBinsSize->CallBackID = idBinsSize;

    MaxQ = TuFader::CreateIntSlider(this, "Q max", 0, 0, "");
    MaxQ->SavedName = "max Q";
    registerControl(MaxQ, true, false, false);
    MaxQ->SetMinMax(5, 128);
    MaxQ->SetValueNoCallBack(128);
    MaxQ->DefaultValue = 128;
    MaxQ->LogScale = lsLog;
    MaxQ->CallBackID = idMaxQ;

    CreateResetInlet();
    SetSeparator(ResetBtn, true, "");
    CreateEndListControls(false, true);

    float L = 2, T = 0;
    if (TuModuleOwner* p = Patch()) {
        L = p->GetControlPanelBestXPos();
        T = p->GetControlPanelBestYPos();
    }
    // The panel is made after the band controls, because DesignAll reads the frequency and gain of
    // every band as soon as Panel returns one.
    auto* p = new TuFilterPanel(this, L, T, 320, 154, Bands());
    p->FModuleParent = this;
    p->SetVisible(true);
    panCtrl = p;

    CurrentMousDownEQ = -1;
    CurrentGainAmplitude = 36;
    // 2048 is also the most bins CallBackTraceFunction asks for, so the two numbers belong
    // together.
    EVTTmpTrace.create(this, 2048);
    // Placeholders until the design below (bands that stay off keep them).
    for (int32_t b = 0; b < EQMaxBands; ++b) {
        const int32_t t = b == 0 ? dsp::cftHighPass : b == 1 ? dsp::cftHighShelf : dsp::cftPeaking;
        FDesigned[size_t(b)].CalcFilterCoeffs(t,
                                              b == 0   ? 30.0f
                                              : b == 1 ? 10000.0f
                                                       : 200.0f * float(b * b),
                                              0.6f, 0);
        FPending[size_t(b)].Write(FDesigned[size_t(b)].Coeffs());
    }
    DesignAll();
    ControlsToArrays();
    CallBackTraceFunction(this, 0, 0, 0);
    // The workers come last, when the designs and events of this module are in place.
    if (isThreaded) MakeWorkers();
}

void TpgAudio_Filter_Parametric_EQ::CreateSettings() {
    TpgAudioModuleWithCtrl::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "gain settings", 0);
    AddLineFloat(t, &CurrentGainAmplitude, "gain max", 0, "dB", 6, 48, 24, "%.0f");
    AddLineCaption(t, "plot bins mode", 0);
    AddLineLongBool(t, &CalcPlotBinsIfInvisible, "calc plot bins if invisible");
}

void TpgAudio_Filter_Parametric_EQ::nbChannelsChanged() {
    TpgAudioModuleWithCtrl::nbChannelsChanged();
    // New kernels do not change the design generation, so ApplyDesign would take them as up to
    // date and return. The flag makes it copy the coefficients once more, and it is raised only
    // after the kernels are in place.
    SetChannelDSP([](int32_t) { return std::make_unique<TEQChannel>(); });
    FForceApply.store(true, std::memory_order_release);
}

void TpgAudio_Filter_Parametric_EQ::SetSamplerate(double samplerate) {
    TpgAudioModuleWithCtrl::SetSamplerate(samplerate);
    // PlotBinsSize is created after all band controls, so a non-null pointer means that the bands
    // can be read. A rate set earlier is covered by the design at the end of CreateControls.
    if (PlotBinsSize) DesignAll(); // after creation
}

TuFilterPanel* TpgAudio_Filter_Parametric_EQ::Panel() const {
    // The panel can be gone while the module lives, so callers fetch it anew and check for null.
    return IsLive(panCtrl) ? dynamic_cast<TuFilterPanel*>(panCtrl) : nullptr;
}

// ---- designs, arrays and curve (main thread) ----

void TpgAudio_Filter_Parametric_EQ::DesignAll() {
    for (int32_t b = 0; b < Bands(); ++b) {
        const size_t i = size_t(b);
        const bool on = isOn[i] && isOn[i]->IsOn();
        // A band that is off keeps its last coefficients, here and in FPending. Switching it on
        // leads back to this method, which designs it from the current controls before its flag is
        // published as on.
        if (on) {
            const float f = Freq[i]->EVT->GetValue();
            if (b == 0)
                FDesigned[i].CalcFilterCoeffs(dsp::cftHighPass, f, 1, 0);
            else if (b == 1)
                FDesigned[i].CalcFilterCoeffs(dsp::cftHighShelf, f, 1, Gain[i]->EVT->GetValue());
            else
                FDesigned[i].CalcFilterCoeffs(dsp::cftPeaking, f, Q[i]->EVT->GetValue(),
                                              Gain[i]->EVT->GetValue());
            FPending[i].Write(FDesigned[i].Coeffs());
        }
        FPendingOn[i].store(on, std::memory_order_relaxed);
    }
    // Raised after all coefficients and flags are written. The release pairs with the acquire load
    // in ApplyDesign: a block that sees the new number also sees the flags and sets written before
    // it.
    FDesignGen.fetch_add(1, std::memory_order_release);

    if (FilterCurveWanted(Panel(), CalcPlotBinsIfInvisible)) CallBackTraceFunction(this, 0, 0, 0);
    if (TuFilterPanel* p = Panel()) {
        const float G = CurrentGainAmplitude;
        for (int32_t b = 0; b < Bands(); ++b) {
            const size_t i = size_t(b);
            // The reverse of the mapping in SetCoeffs, with y counted from the top. With a gain
            // max of 36, a gain of 0 dB gives 1 - 36 / 72 = 0.5, +36 dB gives 0 and -36 dB gives
            // 1.
            const float x = TpgFilterBase::LogScaleH((Freq[i]->EVT->GetValue() - 20) / 22030);
            const float y = 1 - (Gain[i]->EVT->GetValue() + G) / (2 * G);
            p->SetSelector(b, x, y);
            if (b < p->SelectorCount())
                p->Selectors[i].enabled.store(isOn[i]->IsOn(), std::memory_order_relaxed);
        }
        p->uFullPaint();
    }
}

void TpgAudio_Filter_Parametric_EQ::CallBackTraceFunction(TuComponent*, intptr_t, intptr_t, intptr_t) {
    if (!PlotBinsSize || EVTTmpTrace.isDestroyed()) return;
    const int32_t n = std::clamp(int32_t(std::nearbyint(PlotBinsSize->EVT->GetValue())), 1, 2048);
    EVTTmpTrace.setLen(n);
    std::vector<float> sum(size_t(n), 0.0f);
    const float a = std::sqrt(0.6f * CurrentGainAmplitude);
    for (int32_t b = 0; b < Bands(); ++b) {
        if (!isOn[size_t(b)] || isOn[size_t(b)]->EVT->GetValue() != 1) continue;
        for (int32_t j = 0; j < n; ++j) {
            // The bins use the same frequency scale as the selectors, so a band's peak is drawn at
            // its selector's x. j / n stays below 1, so the upper end itself is not a bin.
            const float f = 20 + 22030 * TpgFilterBase::InvLogScaleH(float(j) / float(n));
            const float m = FDesigned[size_t(b)].MagnitudeCalc(f);
            // The floor of 0.001 keeps the logarithm finite at magnitude 0. With a gain max of 36,
            // a is the root of 21.6, about 4.65: a magnitude of 4 gives 1.39, adds 1.39 / 9.3 =
            // 0.15 below, and lifts the curve from 0.5 to 0.65.
            EVTTmpTrace.Pvalue[j] = std::clamp(std::log(std::max(m, 0.001f)), -a, a);
        }
        // Each band within +-a, a band at its limit reaching the panel's edge.
        for (int32_t j = 0; j < n; ++j)
            sum[size_t(j)] += EVTTmpTrace.Pvalue[j] * (1 / (2 * a));
    }
    PlotBins->EVT->setLen(n);
    TuFilterPanel* p = Panel();
    // The panel's table must have n entries before the loop below sets them.
    if (p && p->Size() != n) p->SetSize(n);
    for (int32_t j = 0; j < n; ++j) {
        const float v = sum[size_t(j)] + 0.5f;
        PlotBins->EVT->Pvalue[j] = v;
        if (p) p->TabY.Set(j, v);
    }
    if (p) p->uFullPaint();
}

// Only the peaking bands are mirrored: array index 0 is band 2, and the low cut and the shelf have
// no entry. It has to follow every change made through the single controls, or the next array edit
// would bring old values back.
void TpgAudio_Filter_Parametric_EQ::ControlsToArrays() {
    const int32_t N = nbPeakingEQ;
    TuFader* arr[4] = {isOnArr, FreqArr, QArr, GainArr};
    for (TuFader* a : arr)
        if (a) a->EVT->setLen(N);
    for (int32_t n = 1; n <= N; ++n) {
        const size_t b = size_t(n + 1);
        if (!isOn[b]) continue;
        const float v[4] = {isOn[b]->EVT->GetValue(), Freq[b]->EVT->GetValue(), Q[b]->EVT->GetValue(),
                            Gain[b]->EVT->GetValue()};
        for (int k = 0; k < 4; ++k)
            if (arr[k]) arr[k]->EVT->Pvalue[n - 1] = v[k];
    }
}

void TpgAudio_Filter_Parametric_EQ::ArraysToControls() {
    for (int32_t n = 1; n <= nbPeakingEQ; ++n) {
        const size_t b = size_t(n + 1);
        if (!isOn[b]) continue;
        const std::pair<TuFader*, TuFader*> pairs[4] = {
            {isOnArr, isOn[b]}, {FreqArr, Freq[b]}, {QArr, Q[b]}, {GainArr, Gain[b]}};
        // Set without callbacks, since with 31 bands these are 124 values and each report would
        // design every band. The caller designs once afterwards.
        for (const auto& [arr, ctrl] : pairs)
            if (arr) ctrl->SetValueNoCallBack(arr->EVT->GetArrayValue(n - 1));
    }
}

void TpgAudio_Filter_Parametric_EQ::ApplyMaxQ() {
    const float mq = MaxQ ? MaxQ->EVT->GetValue() : 128;
    for (int32_t b = 2; b < Bands(); ++b) {
        TuFader* q = Q[size_t(b)];
        // The value is read before the range is narrowed. With a maximum of 10, a Q of 40 becomes
        // 10 and a Q of 2 stays; raising the maximum later does not bring the 40 back. Bands 0 and
        // 1 are left out, their Q being a dummy.
        const float v = std::min(q->EVT->GetValue(), mq);
        q->SetMinMax(0.3f, mq);
        q->SetValueNoCallBack(std::max(v, 0.3f));
    }
    if (QArr) {
        QArr->SetMinMax(0.3f, mq);
        QArr->EVT->Clip(0.3f, mq);
    }
    DesignAll();
}

void TpgAudio_Filter_Parametric_EQ::SetCoeffs(int32_t eq, float X, float Y, bool LockFreq) {
    // A band of -1 means that no selector was hit, so callers may pass it on.
    if (eq < 0 || eq >= Bands() || !Gain[size_t(eq)]) return;
    const float G = CurrentGainAmplitude;
    // Y = 0.5 is 0 dB. With a gain max of 36, Y = 0.75 gives 72 * 0.75 - 36 = 18 dB.
    Gain[size_t(eq)]->SetValueNoCallBack(2 * G * Y - G);
    if (!LockFreq) Freq[size_t(eq)]->SetValueNoCallBack(20 + 22030 * TpgFilterBase::InvLogScaleH(X));
    DesignAll();
    ControlsToArrays();
}

void TpgAudio_Filter_Parametric_EQ::SetRecordedPoint(float X, float Y, int32_t Band) {
    SetCoeffs(Band, X, Y, false);
}

void TpgAudio_Filter_Parametric_EQ::doReset() {
    for (int32_t b = 0; b < Bands(); ++b) {
        const size_t i = size_t(b);
        for (TuFader* f : {static_cast<TuFader*>(isOn[i]), Q[i], Gain[i], Freq[i]})
            if (f) f->SetValueNoCallBack(f->DefaultValue);
    }
    DesignAll();
    ControlsToArrays();
}

void TpgAudio_Filter_Parametric_EQ::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudioModuleWithCtrl::LoadData(AIniFile, nam);
    // The designs and arrays are rebuilt from the loaded controls. The direct curve call then
    // fills the panel and the plot bins even if DesignAll left them out because FilterCurveWanted
    // said no.
    DesignAll();
    ControlsToArrays();
    CallBackTraceFunction(this, 0, 0, 0);
}

void TpgAudio_Filter_Parametric_EQ::SavePreset(TuMemIniFile& AIniFile, const std::string& context,
                                               int32_t AScope) {
    TpgAudioModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    // LoadPreset builds its context with the same suffix, so the two must change together or saved
    // bands are looked up under another name.
    SaveData(AIniFile, context + (Panel() ? Panel()->PresetUIDStr : std::string()));
}

void TpgAudio_Filter_Parametric_EQ::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                               float AFadeTime, int32_t AScope, int32_t AShape) {
    TpgAudioModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    LoadData(AIniFile, context + (Panel() ? Panel()->PresetUIDStr : std::string()));
}

// ---- the mouse ----

void TpgAudio_Filter_Parametric_EQ::PickBand() {
    TuFilterPanel* p = Panel();
    if (!p || !MouseXPos || !MouseYPos) return;
    // The pointer position goes in as it is, with y from the top, whereas SetCoeffs wants it from
    // the bottom and gets 1 - y.
    CurrentMousDownEQ = p->GetSelectedEQ(MouseXPos->EVT->GetValue(), MouseYPos->EVT->GetValue());
    if (LastClickedIndex) LastClickedIndex->EVT->Pvalue[0] = float(CurrentMousDownEQ);
}

void TpgAudio_Filter_Parametric_EQ::PanelNotification(intptr_t LParam) {
    TuFilterPanel* p = Panel();
    const float x = MouseXPos ? MouseXPos->EVT->GetValue() : 0,
                y = MouseYPos ? MouseYPos->EVT->GetValue() : 0;
    const bool shift = TarvoSettings.ShiftPressed.IsOn();
    // This is the band picked before the present notification. A case that calls PickBand must
    // read CurrentMousDownEQ again, as the double click does.
    const int32_t band = CurrentMousDownEQ;
    switch (LParam) {
    case ncMouseDown:
        LocalMouseIsDown = true;
        PickBand();
        break;
    case ncMouseUp:
        LocalMouseIsDown = false;
        break;
    case ncDblClick:
        PickBand();
        if (CurrentMousDownEQ >= 0) {
            TuSwitch* s = isOn[size_t(CurrentMousDownEQ)];
            // Switched without a callback, because SetCoeffs designs right after and so covers the
            // switch and the position in one pass.
            s->SetValueNoCallBack(s->IsOn() ? 0 : 1);
            SetCoeffs(CurrentMousDownEQ, x, 1 - y, shift);
        }
        break;
    case ncMouseMove:
        // The band is not picked again during a drag, so the pointer can cross other selectors
        // without changing bands. Shift keeps the frequency and moves the gain only.
        if (MousePressed && MousePressed->IsOn() && LocalMouseIsDown && p->GetEnabled() && band >= 0) {
            SetCoeffs(band, x, 1 - y, shift);
            // Recorded from the bottom, on its band: the playback moves the same band alike.
            p->ProcessRecord(x, 1 - y, float(band));
            char text[48];
            std::snprintf(text, sizeof text, "%.1f Hz", double(Freq[size_t(band)]->EVT->GetValue()));
            if (auto* v = dynamic_cast<TuControlBaseVisual*>(p->ControlVisual())) {
                SetDragHintText(v, text, false);
                ShowDragHint(p);
            }
        }
        break;
    case ncWheelDown:
    case ncWheelUp:
        if (band >= 0 && band < Bands()) {
            TuFader* q = Q[size_t(band)];
            const float v = q->EVT->GetValue();
            // The step is a ratio, so it suits small and large values alike: from 0.6, wheel down
            // gives 0.72 and wheel up gives 0.5.
            q->SetValueNoCallBack(LParam == ncWheelDown ? v * 1.2f : v / 1.2f);
            DesignAll();
            ControlsToArrays();
        }
        break;
    default:
        break;
    }
}

void TpgAudio_Filter_Parametric_EQ::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                             intptr_t LParam) {
    // Control reports have an LParam of 0, while the panel puts its notification code there. Band,
    // bin size and array reports end here; max Q and reset also go on to the base class.
    if (LParam == 0) {
        switch (WParam) {
        case idBand:
        case idBinsSize:
            DesignAll();
            ControlsToArrays();
            return;
        case idArrays:
            // The designs read the single controls, so the arrays must be copied into them first.
            ArraysToControls();
            DesignAll();
            return;
        case idMaxQ:
            ApplyMaxQ();
            break;
        case idResetButton:
            doReset();
            break;
        default:
            break;
        }
    } else if (TuFilterPanel* p = Panel(); p && Msg == MsgControl && WParam == p->CallBackID) {
        if (p->GetEditEnabled()) PanelNotification(LParam);
    }
    TpgAudioModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

// ---- processing ----

void TpgAudio_Filter_Parametric_EQ::ApplyDesign() {
    const uint32_t g = FDesignGen.load(std::memory_order_acquire);
    // The exchange clears the flag before any copying, so kernels replaced later raise it again
    // for the next block. In the same way g is read before the coefficients: a design published
    // meanwhile has a higher number and is copied next time.
    const bool force = FForceApply.exchange(false, std::memory_order_acq_rel);
    if (g == FAppliedGen && !force) return;
    FAppliedGen = g;
    FBlockBands = Bands();
    const int32_t n = std::min(nbChannels, AudioModuleMaxChannels);
    for (int32_t b = 0; b < FBlockBands; ++b) {
        const size_t i = size_t(b);
        FBlockOn[i] = FPendingOn[i].load(std::memory_order_relaxed);
        // The kernels of a band that is off are left as they are, since ChannelStep skips them.
        // Switching it on raises the generation, which brings the coefficients here before the
        // band is heard.
        if (!FBlockOn[i]) continue;
        const dsp::TFilterCoeffs c = FPending[i].Read();
        for (int32_t ch = 0; ch < n; ++ch)
            if (auto* k = ChannelDSP<TEQChannel>(ch)) k->Filters[i].SetCoeffs(c);
    }
}

void TpgAudio_Filter_Parametric_EQ::ChannelStep(int32_t c) {
    TEVT& out = *output[size_t(c)]->EVT;
    // The bands filter the outlet's copy in place, so the inlet stays unchanged. If the copy
    // reports false, the filters are not run.
    if (!CopyGuarded(*input[size_t(c)]->EVT, out)) return;
    auto* k = ChannelDSP<TEQChannel>(c);
    if (!k) return;
    for (int32_t b = 0; b < FBlockBands; ++b)
        if (FBlockOn[size_t(b)]) k->Filters[size_t(b)].Process2PoleInPlace(out.Pvalue, out.Flen);
    // The filters are recursive, so a bad value in their state would come back in every later
    // block. The block is silenced and the state of all bands is cleared, including those switched
    // off.
    if (!FilterBlockSound(out.Pvalue, out.Flen)) {
        std::fill(out.Pvalue, out.Pvalue + std::max(0, out.Flen), SilenceValue);
        for (dsp::TdspCookFilter& f : k->Filters)
            f.clear();
    }
}

bool TpgAudio_Filter_Parametric_EQ::WaitForWorkers() {
    // A counter above 0 means that workers of the last block are still running. The counter
    // decides, not the event, and is read again after the wait. On false, Process gives up the
    // block.
    if (ThreadCounter.load(std::memory_order_acquire) <= 0) return true;
    // Workers still in a late block: never wake them into a new one.
    ThreadEventEnd.WaitFor(WorkerTimeOutMs);
    if (ThreadCounter.load(std::memory_order_acquire) <= 0) return true;
    TraceErrorModule("Parametric EQ Thread Timeout", "");
    return false;
}

void TpgAudio_Filter_Parametric_EQ::Process() {
    if (ProcessActive()) return;
    if (nbChannels == 0) return;
    // This must come before ApplyDesign, which rewrites kernels that a late worker could still be
    // filtering with.
    if (isThreaded && !WaitForWorkers()) return;
    ApplyDesign();
    const int32_t n = int32_t(std::min<size_t>(
        {size_t(std::max(0, nbChannels)), input.size(), output.size(), size_t(AudioModuleMaxChannels)}));
    int32_t s = 0, e = 0;
    ChannelRangeOf(ProcessChannelsStartIdx, ProcessChannelsEndIdx, n, s, e);
    // s is included and e is not. Channels outside the range pass unfiltered and are copied here,
    // on the patch's thread.
    for (int32_t c = 0; c < n; ++c)
        if (c < s || c >= e) input[size_t(c)]->EVT->copyto(*output[size_t(c)]->EVT);
    if (!isThreaded || FWorkers.empty()) {
        for (int32_t c = s; c < e; ++c)
            ChannelStep(c);
        return;
    }
    // The exchange lets one request through until MakeWorkers clears the flag, so the queue does
    // not fill with one message per block. The threads themselves are made on the main thread.
    if (WantedWorkers() != WorkerCount() && !FWorkersAsked.exchange(true))
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this,
                            MakeCallBack<&TpgAudio_Filter_Parametric_EQ::CallBackMakeWorkers>(this),
                            MsgControl, 0, 0, 0);
    if (e <= s) return;
    // The workers there are share the range, whatever the limit now is.
    const int32_t w = WorkerCount();
    startidx = s;
    endidx = e - 1;
    // The channels are dealt out in turn. With s = 0, e = 10 and 4 workers, worker 0 gets 0, 4 and
    // 8, worker 1 gets 1, 5 and 9, worker 2 gets 2 and 6, and worker 3 gets 3 and 7.
    FStride = w;
    FWoken = std::min(e - s, w);
    // The counter and the event must be ready before the first Restart, because a quick worker may
    // finish before the next one is woken. With 3 channels and 4 workers only 3 are counted and
    // woken.
    ThreadCounter.store(FWoken, std::memory_order_relaxed);
    ThreadEventEnd.ResetEvent();
    // The release publishes the range, stride and kernels written above to the workers, which load
    // this number with acquire.
    FBlockGen.fetch_add(1, std::memory_order_release);
    for (int32_t k = 0; k < FWoken; ++k)
        FWorkers[size_t(k)]->Restart();
    if (!ThreadEventEnd.WaitFor(WorkerTimeOutMs) && ThreadCounter.load(std::memory_order_acquire) > 0)
        TraceErrorModule("Parametric EQ Thread Timeout", "");
}

void TpgAudio_Filter_Parametric_EQ::WorkerBody(TuRealTimeThread* T) {
    const uint32_t g = FBlockGen.load(std::memory_order_acquire);
    const int32_t p = T->PoolIndex;
    // A wake-up with no new block, or of a worker beyond FWoken, must leave without touching the
    // counter. FWorkerGen lets each worker run a block once, so it also counts down once.
    if (p < 0 || p >= FWoken || size_t(p) >= FWorkerGen.size() || FWorkerGen[size_t(p)] == g) return;
    FWorkerGen[size_t(p)] = g;
    for (int32_t c = startidx + p; c <= endidx; c += FStride) {
        if (OnWorkerChannel) OnWorkerChannel(p, c);
        ChannelStep(c);
    }
    // fetch_sub returns the old value, so the worker that takes the counter from 1 to 0 signals
    // the end.
    if (ThreadCounter.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) ThreadEventEnd.SetEvent();
}

int32_t TpgAudio_Filter_Parametric_EQ::WantedWorkers() const {
    const int32_t m = TarvoSettings.MaxSubThreads.load(std::memory_order_relaxed);
    // There are never more workers than channels. With no limit set, 8 channels get 8 workers and
    // 64 get 16; a limit of 1 is raised to 2.
    return std::min(std::max(1, nbChannels), m > 0 ? std::clamp(m, 2, 32) : 16);
}

void TpgAudio_Filter_Parametric_EQ::MakeWorkers() {
    const int32_t want = WantedWorkers();
    // The new threads are built before the lock is taken, so the patch is not held up while they
    // are created.
    std::vector<std::unique_ptr<TuRealTimeThread>> fresh;
    for (int32_t k = 0; k < want; ++k) {
        fresh.push_back(std::make_unique<TuRealTimeThread>(
            "TpgAudio_Filter_Parametric_EQ", [this](TuRealTimeThread* t) { WorkerBody(t); }, this,
            WorkerSleepsMs, tpRealTime));
        fresh.back()->PoolIndex = k;
    }
    TPatchLock lock(*this);
    FWorkers.clear(); // a worker in a late block ends it first
    FWorkers = std::move(fresh);
    // One entry per worker, set to the present block number, so a new worker finds nothing to do
    // until Process raises it.
    FWorkerGen.assign(size_t(want), FBlockGen.load(std::memory_order_relaxed));
    FWorkersAsked.store(false);
}

void TpgAudio_Filter_Parametric_EQ::CallBackMakeWorkers(TuComponent*, intptr_t, intptr_t, intptr_t) {
    // This runs later, from the queue, so the state of the module is checked again.
    if (isThreaded && !IsDestroyed()) MakeWorkers();
}

void ParametricEQKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Filter_Parametric_EQ>(Out, {695, "TpgAudio_Filter_Parametric_EQ", "Param EQ", "Audio Filters"});
}

} // namespace tarvo
