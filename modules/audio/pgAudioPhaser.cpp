// The phaser module: one six-stage phaser per channel. Phasers made by a
// channel-count change take the inlets' current values.
#include <algorithm>
#include <memory>

#include "audio/dsp/uDspPhaser.h"
#include "core/model/uGlobals.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

// Holds one channel's phaser, so that filter state is never shared between channels. The rate is
// passed in at construction because the phaser may be made long after the module.
struct TPhaserChannel : TAudioChannelDSP {
    explicit TPhaserChannel(double ASampleRate) : P(ASampleRate) {}
    dsp::TdspPhaser P;
};

class TpgAudio_Phaser : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Phaser";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        Rate = Slider(TuFader::CreateFloatSlider(this, "rate", 0, 0, "Hz", "%.2f"), 0, 20, 0.5f, true);
        SetSeparator(Rate, true, "");
        Depth = Slider(TuFader::CreateFloatSlider(this, "depth", 0, 0, "", "%.2f"), 0, 1, 1, false);
        Feed = Slider(TuFader::CreateFloatSlider(this, "feedback", 0, 0, "%", "%.2f"), 0, 99.9f, 70, false);
        LowFreq = Slider(TuFader::CreateIntSlider(this, "low freq", 0, 0, "Hz"), 1, 20000, 440, true);
        HiFreq = Slider(TuFader::CreateIntSlider(this, "high freq", 0, 0, "Hz"), 1, 20000, 1720, true);
        nbChannelsChanged(); // the phasers, now that the inlets exist
    }
    // Makes a new phaser for each channel and loads the inlets' values into it at once, since no
    // callback comes for values that have not changed.
    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        // HiFreq is the last inlet CreateControls makes, so once it is set the other four that
        // Apply reads exist too.
        if (!HiFreq) return; // CreateControls makes them once its inlets exist
        SetChannelDSP([this](int32_t) {
            auto ch = std::make_unique<TPhaserChannel>(FRate);
            Apply(ch->P);
            return ch;
        });
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        // Kept for phasers made later; those that exist are retuned in place below.
        FRate = ASampleRate;
        for (int32_t c = 0; c < nbChannels; ++c)
            if (TPhaserChannel* ch = ChannelDSP<TPhaserChannel>(c)) ch->P.setSampleRate(ASampleRate);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // One changed inlet sends all five values to each phaser through Apply, so no per-inlet
        // case is needed. The base class sees only ids that match none of the five. Inlets not
        // made yet are null and passed over.
        for (TuFader* f : {Rate, Depth, Feed, LowFreq, HiFreq})
            if (f && WParam == f->CallBackID) {
                for (int32_t c = 0; c < nbChannels; ++c)
                    if (TPhaserChannel* ch = ChannelDSP<TPhaserChannel>(c)) Apply(ch->P);
                return;
            }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        // At depth 0 the phaser is not run at all: the inlet is copied as it is, and the phaser's
        // state stays where the last wet block left it.
        const bool dry = Depth->EVT->GetValue() == 0;
        ForEachChannelBlock(*this, [&](size_t c, const float* xs, float* o, int32_t len) {
            TPhaserChannel* ch = ChannelDSP<TPhaserChannel>(int32_t(c));
            if (dry || !ch) {
                std::copy(xs, xs + len, o);
                return;
            }
            if (len <= 0) return;
            // The phaser works in place on the outlet, so the inlet is copied there first. The
            // small value goes on the first sample of the copy, which needs len above 0.
            std::copy(xs, xs + len, o);
            o[0] += SilenceValue;
            ch->P.ProcessBlock(o, o, len);
        });
    }

    TuFader *Rate = nullptr, *Feed = nullptr, *Depth = nullptr, *LowFreq = nullptr, *HiFreq = nullptr;

  private:
    TuFader* Slider(TuFader* F, float Lo, float Hi, float V, bool Log) {
        AudioParam(*this, F, Lo, Hi, V, true, true);
        if (Log) F->LogScale = lsLog;
        return F;
    }
    // The inlets' values into one phaser.
    void Apply(dsp::TdspPhaser& P) const {
        P.setRate(Rate->EVT->GetValue());
        P.FDepth = Depth->EVT->GetValue();
        // The inlet is in percent and the phaser takes a fraction: 70 becomes 0.7, and the inlet's
        // top of 99.9 keeps it below 1.
        P.FFeedback = Feed->EVT->GetValue() / 100;
        P.FLowFrequency = LowFreq->EVT->GetValue();
        P.setHighFrequency(HiFreq->EVT->GetValue());
    }
    // Starts at the global rate, so phasers made before SetSamplerate is called have a rate to
    // work with.
    double FRate = TarvoSettings.SampleRate;
};

} // namespace

void PhaserKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Phaser>(Out, {325, "TpgAudio_Phaser", "Phaser", "Audio Effects"});
}

} // namespace tarvo
