// The Butterworth filter (a low or high pass of order 1 .. 32 with an output
// gain that glides per sample) and the Linkwitz-Riley branch (the same
// cascade twice in series, -6 dB at the corner, no gain), one kernel per
// channel over a channel range counted from 1.
//
// Frequency, order and rate changes are published to the processing thread,
// which redesigns its kernels at the next block start (their states kept), so
// no coefficient is rewritten while a block filters with it. A type change
// builds new kernels with clear states, designed before their first use, and
// swaps them in through the channel slots.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "audio/dsp/uDspButterworthFilter.h"
#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

using dsp::TuButterworthFilter;

constexpr intptr_t idDesign = 2721, idType = 2722;

// A channel's cascades: the second only in the Linkwitz-Riley module.
class TButterworthChannel : public TAudioChannelDSP {
  public:
    std::unique_ptr<TuButterworthFilter> K[2];
};

class TpgAudio_Filter_Butterworth : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Butterworth";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        Gain = AudioParam(*this, TuFader::CreateFloatSlider(this, "gain", 0, 0, "dB", "%.1f"), -80, 12, 0,
                          false, true);
        Gain->CallBackID = idDesign;
        SetSeparator(Gain, true, "main settings");
        Freq = TuFader::CreateFloatSlider(this, "freq", 0, 0, "Hz", "%.1f");
        registerControl(Freq, true, true, true);
        Freq->SetMinMax(20, 20000);
        Freq->SetValue(100, false);
        Freq->DefaultValue = 100;
        Freq->LogScale = lsLog;
        Freq->CallBackID = idDesign;
        Order = AudioParam(*this, TuFader::CreateIntSlider(this, "order", 0, 0, ""), 1, 32, 4, false, true);
        Order->CallBackID = idDesign;
        Typ = TuListBox::CreateComboBox(this, "type", 0, 0, "LowPass,HighPass");
        registerControl(Typ, true, false, true);
        Typ->setItemIndex(0);
        Typ->CallBackID = idType;
        const float n = float(std::max(1, nbChannels));
        ProcessChannelsStartIdx = ChannelRangeSlider(*this, "process channels start index", int32_t(n), 1);
        ProcessChannelsEndIdx = ChannelRangeSlider(*this, "process channels end index", int32_t(n), n);
        CurrCoeffGain.create(nullptr, std::max<int32_t>(1, TarvoSettings.MAXBLOC));
        CurrCoeffGain.setLen(1);
        CurrCoeffGain.Pvalue[0] = 0;
        CalcCoeffs();
    }

    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        TypeChanged();
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        if (ASampleRate > 0) FRate.store(ASampleRate, std::memory_order_relaxed);
        CalcCoeffs();
    }
    // The loaded values design at once, whether or not their callbacks come.
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgAudioModule::LoadData(AIniFile, nam);
        if (Typ && (Typ->getItemIndex() > 0) != FBuiltHigh) TypeChanged();
        CalcCoeffs();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && WParam == idDesign) {
            CalcCoeffs();
            return;
        }
        if (LParam == 0 && WParam == idType) {
            TypeChanged();
            CalcCoeffs();
            return;
        }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        ApplyDesign();
        const int32_t n = ChannelCount(), cascades = Cascades();
        int32_t s = 0, e = 0;
        ChannelRangeOf(ProcessChannelsStartIdx, ProcessChannelsEndIdx, n, s, e);
        for (int32_t c = 0; c < n; ++c) {
            const TEVT& in = *input[size_t(c)]->EVT;
            TEVT& out = *output[size_t(c)]->EVT;
            auto* ch = ChannelDSP<TButterworthChannel>(c);
            if (c < s || c >= e || !ch || !ch->K[0] || (cascades == 2 && !ch->K[1])) {
                in.copyto(out);
                continue;
            }
            const int32_t len = std::max(0, in.Flen);
            out.setLen(len);
            TuButterworthFilter& k0 = *ch->K[0];
            if (cascades == 2) {
                TuButterworthFilter& k1 = *ch->K[1];
                for (int32_t i = 0; i < len; ++i)
                    out.Pvalue[i] = float(k1.ProcessSample(k0.ProcessSample(GuardedSample(in.Pvalue, i))));
            } else {
                for (int32_t i = 0; i < len; ++i)
                    out.Pvalue[i] = float(k0.ProcessSample(GuardedSample(in.Pvalue, i)));
            }
        }
        if (cascades == 2) return;
        TuModuleOwner* p = Patch();
        SmoothValueToEVT(OldCoeffAmp, CurrCoeffGain, GainCoeff.load(std::memory_order_relaxed),
                         p && p->PatchJustActivated() ? 0.0f : 0.99f);
        for (int32_t c = s; c < e; ++c)
            output[size_t(c)]->EVT->MultEVTAudio(CurrCoeffGain);
    }

    TuFader *Freq = nullptr, *Order = nullptr, *Gain = nullptr, *ProcessChannelsEndIdx = nullptr,
            *ProcessChannelsStartIdx = nullptr;
    TuListBox* Typ = nullptr;
    std::atomic<float> GainCoeff{1};
    float OldCoeffAmp = 0;
    TEVT CurrCoeffGain;

  protected:
    // The gain target and the design the next block applies.
    virtual void CalcCoeffs() {
        if (Gain) GainCoeff.store(DBToGain(Gain->EVT->GetValue()), std::memory_order_relaxed);
        FFreq.store(Freq ? double(Freq->EVT->GetValue()) : 0.0, std::memory_order_relaxed);
        FOrder.store(Order ? int32_t(std::lround(Order->EVT->GetValue())) : 10, std::memory_order_relaxed);
        FDesign.fetch_add(1, std::memory_order_release);
    }
    // New kernels of the chosen type at the engine rate, designed as the
    // controls stand, each with a clear state.
    virtual void TypeChanged() {
        const bool high = Typ && Typ->getItemIndex() > 0;
        FBuiltHigh = high;
        const double engine = TarvoSettings.SampleRate, rate = engine > 0 ? engine : 44100.0;
        FRate.store(rate, std::memory_order_relaxed);
        const double hz = Freq ? double(Freq->EVT->GetValue()) : 0.0;
        const int32_t order = Order ? int32_t(std::lround(Order->EVT->GetValue())) : 10;
        const int32_t cascades = Cascades();
        SetChannelDSP([high, rate, hz, order, cascades](int32_t) {
            auto ch = std::make_unique<TButterworthChannel>();
            for (int32_t j = 0; j < cascades; ++j) {
                if (high)
                    ch->K[j] = std::make_unique<dsp::TuButterworthHP>();
                else
                    ch->K[j] = std::make_unique<dsp::TuButterworthLP>();
                ch->K[j]->SetSampleRate(rate);
                ch->K[j]->SetFrequency(hz);
                ch->K[j]->SetOrder(order);
            }
            return ch;
        });
    }

    // Cascades in series per channel; the Linkwitz-Riley module has two and no gain.
    virtual int32_t Cascades() const { return 1; }

  private:
    int32_t ChannelCount() const {
        return int32_t(std::min<size_t>(
            {size_t(std::max(0, nbChannels)), input.size(), output.size(), size_t(AudioModuleMaxChannels)}));
    }
    // The design published since the last block, on every kernel in use.
    void ApplyDesign() {
        const uint32_t g = FDesign.load(std::memory_order_acquire);
        if (g == FApplied) return;
        FApplied = g;
        const double rate = FRate.load(std::memory_order_relaxed), hz = FFreq.load(std::memory_order_relaxed);
        const int32_t order = FOrder.load(std::memory_order_relaxed);
        for (int32_t c = 0; c < ChannelCount(); ++c)
            if (auto* ch = ChannelDSP<TButterworthChannel>(c))
                for (auto& k : ch->K)
                    if (k) {
                        k->SetSampleRate(rate);
                        k->SetFrequency(hz);
                        k->SetOrder(order);
                    }
    }

    std::atomic<double> FRate{44100}, FFreq{0};
    std::atomic<int32_t> FOrder{10};
    std::atomic<uint32_t> FDesign{0};
    uint32_t FApplied = 0;
    bool FBuiltHigh = false; // the type of the kernels in the slots
};

class TpgAudio_Filter_Linkwitz_Riley : public TpgAudio_Filter_Butterworth {
  public:
    using TpgAudio_Filter_Butterworth::TpgAudio_Filter_Butterworth;
    void onQuery() override {
        QueryCaption = "Linkwitz-Riley";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudio_Filter_Butterworth::CreateControls();
        for (TuFader* f : {Gain, Order}) {
            SetTerm(f, false, false, false);
            SetLocation(f, IsInvisible);
        }
        Order->SetValue(2, false);
        Order->DefaultValue = 2;
        CalcCoeffs();
    }

  protected:
    int32_t Cascades() const override { return 2; }
};

} // namespace

void ButterworthFilterKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Filter_Butterworth>(Out, {693, "TpgAudio_Filter_Butterworth", "BW Filter", "Audio Filters"});
    AddKind<TpgAudio_Filter_Linkwitz_Riley>(Out, {332, "TpgAudio_Filter_Linkwitz_Riley", "Linkwitz-Riley", "Audio Filters"});
}

} // namespace tarvo
