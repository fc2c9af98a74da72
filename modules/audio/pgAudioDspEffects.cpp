// The effects that run one processor of the DSP library per channel, in place
// on the output block: the chorus, the FDN reverb, the plate reverb, the
// modulated diffusor, the Moog ladder filter and the band vocoder.
//
// Threads: Process runs on the patch's thread. A control change reaches the
// processors under the module's edit guard, and setters never allocate: each
// processor is made with room for its controls' largest values at the
// current rate. A new rate or channel count makes new processors (with the
// controls' current values) off the patch lock and swaps them under it.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/uDspChorus.h"
#include "audio/dsp/uDspFDNReverb.h"
#include "audio/dsp/uDspPlateReverb.h"
#include "audio/dsp/uDspVocoder.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/audio/pgAudioDspEffects.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

// Where the 1e-10 that keeps the processors out of denormals goes.
enum class TSilenceAdd { EverySample, FirstSample, None };

// Holds what the effects share; an effect supplies NewChannel and ApplyControl. Its CreateControls
// must call this one first, make its controls, then call ControlsMade, because processors can be
// made while the control pointers are still null. After that a control change goes through
// CallBack to every channel's processor, and a new rate or channel count through Rebuild.
template <class P> class TpgAudioDspEffect : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void CreateControls() override {
        // A rebuild runs this again: the list holds only the controls made now.
        Controls.clear();
        TpgAudioModule::CreateControls();
    }

    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        Rebuild();
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        // Rebuild takes its rate from TarvoSettings, not from the argument, so the settings must
        // already hold the new rate here. A rebuild that failed leaves FBuiltRate as it was, and
        // the next call with the new rate tries again.
        if (ASampleRate != FBuiltRate) Rebuild();
    }
    // Null when the channel has no processor, so callers test the result.
    P* Processor(int32_t c) const {
        auto* d = ChannelDSP<TChannelProcessor<P>>(c);
        return d ? &d->Proc : nullptr;
    }

  protected:
    // A channel's processor at Rate with the controls as they stand.
    virtual std::unique_ptr<TChannelProcessor<P>> NewChannel(double Rate) const = 0;
    // Gives Proc the value of the control whose callback id is WParam.
    virtual void ApplyControl(intptr_t WParam, P& Proc) const = 0;
    // Gives Proc every control's value, in their order.
    void ApplyControls(P& Proc) const {
        // While the list is still empty this sets nothing, and a new processor keeps its own
        // starting values until ControlsMade.
        for (const TuFader* f : Controls)
            ApplyControl(f->CallBackID, Proc);
    }
    // The end of CreateControls: the controls made after the first
    // processors reach them.
    void ControlsMade() {
        TModuleEditGuard guard(static_cast<TuModule*>(this));
        for (int32_t c = 0; c < nbChannels; ++c)
            if (P* p = Processor(c)) ApplyControls(*p);
    }

    // Whether the control whose callback id is WParam needs new processors.
    virtual bool Rebuilds(intptr_t /*WParam*/) const { return false; }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Asked first, for two reasons: a control that rebuilds need not be in Controls, and
        // making processors allocates, which should not happen under the edit guard taken below.
        if (Rebuilds(WParam)) {
            Rebuild();
            return;
        }
        // Ids that are not in the list belong to other controls of the module and go to the base
        // class.
        if (std::none_of(Controls.begin(), Controls.end(),
                         [WParam](const TuFader* f) { return f->CallBackID == WParam; })) {
            TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard guard(static_cast<TuModule*>(this));
        // When the guard is refused no processor is touched. The control keeps its value, and the
        // next ApplyControls hands it over.
        if (guard.Refused()) return;
        for (int32_t c = 0; c < nbChannels; ++c)
            if (P* p = Processor(c)) ApplyControl(WParam, *p);
    }

    // Real-time safe. Only blocks of the engine's length are processed when
    // WholeBlocksOnly is set; others pass as they came.
    void ProcessChannels(TSilenceAdd Add, bool WholeBlocksOnly) {
        if (ProcessActive()) return;
        const int32_t B = TarvoSettings.BLOC;
        // The jacks and the channel count may differ, so only channels that have all of them run.
        // The max stops a negative count from becoming a huge size_t.
        const size_t n = std::min({input.size(), output.size(), size_t(std::max(nbChannels, 0))});
        for (size_t c = 0; c < n; ++c) {
            TEVT& out = *output[c]->EVT;
            // The processor works in place, so the input is copied first; a channel without a
            // processor then passes its input unchanged.
            input[c]->EVT->copyto(out);
            P* p = Processor(int32_t(c));
            if (!p || out.Flen <= 0) continue;
            if (Add == TSilenceAdd::EverySample)
                out.Add(SilenceValue);
            else if (Add == TSilenceAdd::FirstSample)
                out.Pvalue[0] += SilenceValue;
            // With an engine block of 512, a block of 256 goes out without the effect, and the
            // processor's state does not advance.
            if (WholeBlocksOnly && out.Flen != B) continue;
            // Chosen at compile time for each processor type: one with ProcessEVT gets the whole
            // outlet, the others a pointer and a length.
            if constexpr (requires { p->ProcessEVT(out); })
                p->ProcessEVT(out);
            else
                p->ProcessBlock32(out.Pvalue, out.Flen);
        }
    }

    // A slider registered as a visible inlet calling CallBack at once.
    // Queued sliders report through the main message queue instead.
    TuFader* Slider(const std::string& Capt, const std::string& Symb, const std::string& Format, float Lo,
                    float Hi, float V, bool Integer = false, bool Queued = false) {
        // Format counts only for float sliders; an integer slider ignores it.
        TuFader* f = Integer ? TuFader::CreateIntSlider<TuOpFader>(this, Capt, 0, 0, Symb)
                             : TuFader::CreateFloatSlider<TuOpFader>(this, Capt, 0, 0, Symb, Format);
        if (Queued) {
            registerControl(f, true, false, true);
        } else {
            registerControlDirectCallBack(f, true, false, true);
            f->CallBackProc = {};
        }
        // Being in this list is what makes CallBack apply the slider's changes and ApplyControls
        // repeat its value to new processors. A control made without this function has to be added
        // by hand.
        Controls.push_back(f);
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    }
    // The null test matters while the controls are being made, when some pointers are not yet set.
    static bool Is(const TuFader* F, intptr_t WParam) { return F && WParam == F->CallBackID; }
    // Gives Else for a control not made yet and for NaN, which clamp would let through because
    // every comparison with it is false. For the range 0 to 0.4 with Else 0.25, an inlet value of
    // 0.9 gives 0.4 and NaN gives 0.25.
    static float Value(const TuFader* F, float Lo, float Hi, float Else) {
        if (!F) return Else;
        const float v = F->EVT->GetValue();
        return std::isnan(v) ? Else : std::clamp(v, Lo, Hi);
    }
    static int32_t IntValue(const TuFader* F, int32_t Lo, int32_t Hi, int32_t Else) {
        return F ? std::clamp(F->EVT->GetIntegerValue(), Lo, Hi) : Else;
    }

    // The controls that set the processors, in the order they were made.
    std::vector<const TuFader*> Controls;

    // New processors for every channel; when one cannot be made, every
    // channel keeps its old one.
    void Rebuild() {
        // Read once, so all channels are made for the same rate and FBuiltRate records exactly
        // that one.
        const double rate = TarvoSettings.SampleRate;
        try {
            SetChannelDSP(
                [this, rate](int32_t) -> std::unique_ptr<TAudioChannelDSP> { return NewChannel(rate); });
            FBuiltRate = rate;
        } catch (const std::exception& e) {
            // The exception stops here: a failed allocation costs the update, not the sound, since
            // the old processors go on running.
            TraceError(ClassName() + ": the channels keep their processors (" + e.what() + ")", true);
        }
    }

  private:
    // 0 matches no real rate, so until a build has succeeded each SetSamplerate call starts one.
    double FBuiltRate = 0;
};

// ---- Chorus ----

class TpgAudio_Chorus final : public TpgAudioDspEffect<dsp::TDspChorus32> {
  public:
    using TpgAudioDspEffect::TpgAudioDspEffect;
    void onQuery() override {
        QueryCaption = "Chorus";
        TpgAudioDspEffect::onQuery();
    }
    void CreateControls() override {
        TpgAudioDspEffect::CreateControls();
        Depth = Slider("depth", "", "%.4f", 0, 1, 0.5f);
        SetSeparator(Depth, true, "");
        Drift = Slider("drift", "", "%.4f", 0, 1, 0);
        Speed = Slider("speed", "", "%.4f", 1, 10, 2);
        Stages = Slider("stages", "", "", 1, MaxStages, 2, true);
        Mix = Slider("mix", "", "%.4f", 0, 1, 1);
        ControlsMade();
    }
    void Process() override { ProcessChannels(TSilenceAdd::EverySample, false); }

    // Both the slider's upper end and the room reserved in NewChannel; the two must stay equal, or
    // SetStages could need more room than there is while the patch runs.
    static constexpr int32_t MaxStages = 10;
    TuFader *Depth = nullptr, *Drift = nullptr, *Mix = nullptr, *Speed = nullptr, *Stages = nullptr;

  protected:
    std::unique_ptr<TChannelProcessor<dsp::TDspChorus32>> NewChannel(double Rate) const override {
        auto c = std::make_unique<TChannelProcessor<dsp::TDspChorus32>>();
        c->Proc.SetSampleRate(Rate);
        c->Proc.Reserve(1, MaxStages);
        // The controls come last, once the rate is set and the room reserved, so that their values
        // fit without allocating.
        ApplyControls(c->Proc);
        return c;
    }
    // The last argument of each Value call is the slider's starting value, so a control that does
    // not exist yet acts as if untouched. The other effects follow the same rule; change both
    // places together.
    void ApplyControl(intptr_t W, dsp::TDspChorus32& P) const override {
        if (Is(Depth, W))
            P.SetDepth(Value(Depth, 0, 1, 0.5f));
        else if (Is(Drift, W))
            P.SetDrift(Value(Drift, 0, 1, 0));
        else if (Is(Speed, W))
            P.SetSpeed(Value(Speed, 1, 10, 2));
        else if (Is(Stages, W))
            P.SetStages(uint8_t(IntValue(Stages, 1, MaxStages, 2)));
        else if (Is(Mix, W))
            P.SetMix(Value(Mix, 0, 1, 1));
    }
};

// ---- FDN reverb ----

class TpgAudio_Reverb_FDN_Legacy final : public TpgAudioDspEffect<dsp::TDspFDNReverb32> {
  public:
    using TpgAudioDspEffect::TpgAudioDspEffect;
    void onQuery() override {
        QueryCaption = "FDN";
        TpgAudioDspEffect::onQuery();
    }
    void CreateControls() override {
        TpgAudioDspEffect::CreateControls();
        // The position in this list is cast straight to TReverbGeometry, so the names must stay in
        // the enum's order: drum, the sixth name, selects value 5.
        Geometry =
            TuListBox::CreateComboBox(this, "geometry", 0, 0,
                                      "sphere,box1,box2,dense1,dense2,drum,hallway,room1,room2,sparse1,"
                                      "sparse2,minor,major,harmonic,octaves,fifth,detuned");
        registerControl(Geometry, true, false, true);
        // The list box is not made by Slider, so it enters the list here; without this a change of
        // geometry would go to the base class and never reach the processors.
        Controls.push_back(Geometry);
        SetSeparator(Geometry, true, "");
        Geometry->setItemIndex(0);
        BaseDelay = Slider("base delay", "ms", "%.2f", 1, MaxBaseDelayMs, 50);
        HalfLife = Slider("half life", "", "%.2f", 0.1f, 1, 1);
        Damping = Slider("damping", "", "%.2f", 0, 1, 0.25f);
        DryMix = Slider("dry", "", "%.2f", 0, 1, 0);
        WetMix = Slider("wet", "", "%.2f", 0, 1, 1);
        ControlsMade();
    }
    void Process() override { ProcessChannels(TSilenceAdd::FirstSample, false); }

    static constexpr float MaxBaseDelayMs = 100;
    TuListBox* Geometry = nullptr;
    TuFader *BaseDelay = nullptr, *HalfLife = nullptr, *Damping = nullptr, *DryMix = nullptr,
            *WetMix = nullptr;

  protected:
    std::unique_ptr<TChannelProcessor<dsp::TDspFDNReverb32>> NewChannel(double Rate) const override {
        auto c = std::make_unique<TChannelProcessor<dsp::TDspFDNReverb32>>();
        c->Proc.SetSampleRate(Rate);
        // The slider is in milliseconds and the processor in seconds: the largest delay, 100,
        // reserves 0.1.
        c->Proc.ReserveBaseDelay(MaxBaseDelayMs / 1000.0);
        // Until its angles are set the network feeds and hears line 0 only:
        // these spread input and output over all four lines.
        c->Proc.SetInputAngle(InputAngleDegrees);
        c->Proc.SetOutputAngle(OutputAngleDegrees);
        ApplyControls(c->Proc);
        return c;
    }
    static constexpr double InputAngleDegrees = 30, OutputAngleDegrees = 60;
    // An index of -1, for no selection, is clamped to 0, the sphere. The delay is converted to
    // seconds, so 50 ms is passed as 0.05.
    void ApplyControl(intptr_t W, dsp::TDspFDNReverb32& P) const override {
        if (Geometry && W == Geometry->CallBackID)
            P.SetGeometry(static_cast<dsp::TReverbGeometry>(
                std::clamp(Geometry->getItemIndex(), 0, dsp::ReverbGeometryCount - 1)));
        else if (Is(BaseDelay, W))
            P.SetBaseDelay(Value(BaseDelay, 1, MaxBaseDelayMs, 50) / 1000.0);
        else if (Is(HalfLife, W))
            P.SetHalfLife(Value(HalfLife, 0.1f, 1, 1));
        else if (Is(Damping, W))
            P.SetDamping(Value(Damping, 0, 1, 0.25f));
        else if (Is(DryMix, W))
            P.SetDryMix(Value(DryMix, 0, 1, 0));
        else if (Is(WetMix, W))
            P.SetWetMix(Value(WetMix, 0, 1, 1));
    }
};

// ---- Plate reverb ----

class TpgAudio_Reverb_Plate_Legacy final : public TpgAudioDspEffect<dsp::TPlateReverb> {
  public:
    using TpgAudioDspEffect::TpgAudioDspEffect;
    void onQuery() override {
        QueryCaption = "Plate";
        TpgAudioDspEffect::onQuery();
    }
    void CreateControls() override {
        TpgAudioDspEffect::CreateControls();
        Decay = Slider("decay", "", "%.2f", 0, 0.4f, 0.25f);
        SetSeparator(Decay, true, "");
        DecayDiffusion = Slider("diffusion", "", "%.2f", 0, 1, 0.5f);
        InputDiffusion = Slider("in diffusion", "", "%.2f", 0, 1, 0.5f);
        DampingFrequency = Slider("hi cut freq", "Hz", "%.2f", 20, 20000, 2000);
        DampingFrequency->LogScale = lsLog;
        ControlsMade();
    }
    // The only effect that asks for whole blocks: any other length leaves without reverb.
    void Process() override { ProcessChannels(TSilenceAdd::FirstSample, true); }

    TuFader *Decay = nullptr, *DecayDiffusion = nullptr, *InputDiffusion = nullptr,
            *DampingFrequency = nullptr;

  protected:
    std::unique_ptr<TChannelProcessor<dsp::TPlateReverb>> NewChannel(double Rate) const override {
        auto c = std::make_unique<TChannelProcessor<dsp::TPlateReverb>>();
        // Modulation and pre-delay have no control, so the zeros set here hold for the processor's
        // whole life.
        c->Proc.SetModulation(0);
        c->Proc.SetPreDelay(0);
        c->Proc.SetSampleRate(Rate);
        ApplyControls(c->Proc);
        return c;
    }
    void ApplyControl(intptr_t W, dsp::TPlateReverb& P) const override {
        if (Is(Decay, W))
            P.SetDecay(Value(Decay, 0, 0.4f, 0.25f));
        else if (Is(DecayDiffusion, W))
            P.SetDecayDiffusion(Value(DecayDiffusion, 0, 1, 0.5f));
        else if (Is(InputDiffusion, W))
            P.SetInputDiffusion(Value(InputDiffusion, 0, 1, 0.5f));
        else if (Is(DampingFrequency, W))
            P.SetDampingFrequency(Value(DampingFrequency, 20, 20000, 2000));
    }
};

// ---- Modulated diffusor ----

class TpgAudio_Reverb_Diffusor_Legacy final : public TpgAudioDspEffect<dsp::TModulatedDiffusor> {
  public:
    using TpgAudioDspEffect::TpgAudioDspEffect;
    void onQuery() override {
        QueryCaption = "Diffusor";
        TpgAudioDspEffect::onQuery();
    }
    void CreateControls() override {
        TpgAudioDspEffect::CreateControls();
        Feedback = Slider("feedback", "%", "%.2f", 0, 100, 50);
        SetSeparator(Feedback, true, "");
        BufferSize = Slider("size", "samples", "", 1, MaxSize, 1024, true);
        BufferSize->LogScale = lsLog;
        Jitter = Slider("jitter", "samples", "", 16, MaxJitter, 16, true);
        Jitter->LogScale = lsLog;
        // The slider starts at 16 but its default is 50, so Slider's choice of one value for both
        // is overridden here.
        Jitter->DefaultValue = 50;
        ControlsMade();
    }
    void Process() override { ProcessChannels(TSilenceAdd::FirstSample, false); }

    // These bound the sliders, the clamps in ApplyControl and the room reserved for each channel,
    // so a size change while the patch plays stays within memory already held.
    static constexpr int32_t MaxSize = 100000, MaxJitter = 1024;
    TuFader *Feedback = nullptr, *BufferSize = nullptr, *Jitter = nullptr;

  protected:
    // The diffusor's LFO runs at its own fixed rate.
    std::unique_ptr<TChannelProcessor<dsp::TModulatedDiffusor>> NewChannel(double) const override {
        // The constructor's values stand only until the controls are applied. The rate is not
        // used, yet a rate change still makes new diffusors, which start with empty delay memory.
        auto c = std::make_unique<TChannelProcessor<dsp::TModulatedDiffusor>>(512, 0.5f, 16);
        c->Proc.Reserve(MaxSize, MaxJitter);
        ApplyControls(c->Proc);
        return c;
    }
    // Feedback is a percentage on the slider and a fraction in the processor: 50 is passed as 0.5.
    void ApplyControl(intptr_t W, dsp::TModulatedDiffusor& P) const override {
        if (Is(Feedback, W))
            P.SetAmount(Value(Feedback, 0, 100, 50) / 100);
        else if (Is(BufferSize, W))
            P.SetBufferSize(IntValue(BufferSize, 1, MaxSize, 1024));
        else if (Is(Jitter, W))
            P.SetExcursion(IntValue(Jitter, 16, MaxJitter, 16));
    }
};

// ---- Moog filter ----

class TpgAudio_Filter_Moog final : public TpgAudioDspEffect<TMoogChannel> {
  public:
    using TpgAudioDspEffect::TpgAudioDspEffect;
    void onQuery() override {
        QueryCaption = "Moog";
        TpgAudioDspEffect::onQuery();
    }
    void CreateControls() override {
        TpgAudioDspEffect::CreateControls();
        Frequence = Slider("freq", "Hz", "%.1f", 20, 10000, 200);
        Frequence->LogScale = lsLog;
        SetSeparator(Frequence, true, "");
        Q = Slider("Q", "", "%.1f", 0, 5, 2);
        HiQuality = TuSwitch::CreateRightLed<TuOpSwitch>(this, "hi quality", 0, 0);
        // Registered through the main queue, unlike this filter's sliders: a switch makes new
        // processors, which allocates and so must not run directly on the thread that changed the
        // value. It stays out of Controls because no setter takes it.
        registerControl(HiQuality, true, false, false);
        HiQuality->SetValue(1, false);
        HiQuality->DefaultValue = 1;
        ControlsMade();
    }
    void Process() override { ProcessChannels(TSilenceAdd::None, false); }

    TuFader *Frequence = nullptr, *Q = nullptr;
    TuSwitch* HiQuality = nullptr;

  protected:
    // Quality is fixed when a channel is constructed, so changing it means replacing the channels;
    // their filter state starts afresh.
    bool Rebuilds(intptr_t W) const override { return HiQuality && W == HiQuality->CallBackID; }
    std::unique_ptr<TChannelProcessor<TMoogChannel>> NewChannel(double Rate) const override {
        // Processors made before the switch exists get high quality, the same as the switch's
        // starting value, so nothing has to be rebuilt once it is made.
        auto c = std::make_unique<TChannelProcessor<TMoogChannel>>(!HiQuality || HiQuality->IsOn(), Rate);
        ApplyControls(c->Proc);
        return c;
    }
    void ApplyControl(intptr_t W, TMoogChannel& P) const override {
        if (Is(Frequence, W))
            P.SetFrequency(Value(Frequence, 20, 10000, 200));
        else if (Is(Q, W))
            P.SetQ(Value(Q, 0, 5, 2));
    }
};

// ---- Vocoder ----

class TpgAudio_Filter_Vocoder final : public TpgAudioDspEffect<dsp::TVocoder> {
  public:
    using TpgAudioDspEffect::TpgAudioDspEffect;
    void onQuery() override {
        QueryCaption = "Vocoder";
        TpgAudioDspEffect::onQuery();
    }
    void CreateControls() override {
        TpgAudioDspEffect::CreateControls();
        // The last argument queues the slider: both times reach the processors through the main
        // message queue, not directly from the thread that moved them.
        AttackTime = Slider("attack time", "ms", "%.2f", 0.5f, 100, 1, false, true);
        AttackTime->LogScale = lsLog;
        SetSeparator(AttackTime, true, "");
        ReleaseTime = Slider("release time", "ms", "%.2f", 0.5f, 100, 20, false, true);
        ReleaseTime->LogScale = lsLog;
        ControlsMade();
    }

    // The carrier inlets follow the channel count as the audio jacks do.
    void nbChannelsChanged() override {
        // The base call comes first and outside the lock: it makes the new processors, which can
        // take long. Only the change of the inlet list, which Process walks, needs the lock.
        TpgAudioDspEffect::nbChannelsChanged();
        TPatchLock lock(*this);
        CreateAudioInlets(*this, carrier, nbChannels, "carrier");
    }

    // Real-time safe. The 1e-10 goes into the first samples read, not into
    // the inlets, which may hold a wire's cells.
    void Process() override {
        if (ProcessActive()) return;
        // The carrier inlets change after the processors, so for a moment the counts can differ;
        // the smallest one decides which channels run.
        const size_t n =
            std::min({input.size(), output.size(), carrier.size(), size_t(std::max(nbChannels, 0))});
        for (size_t c = 0; c < n; ++c) {
            const TEVT& in = *input[c]->EVT;
            const TEVT& car = *carrier[c]->EVT;
            TEVT& out = *output[c]->EVT;
            // Each output sample needs one of both signals, so the shorter block sets the length:
            // 512 against 256 gives 256, and an empty carrier gives an empty output.
            const int32_t len = std::max(0, std::min(in.Flen, car.Flen));
            out.setLen(len);
            dsp::TVocoder* v = Processor(int32_t(c));
            // Without a processor the channel is silent, where the other effects would pass their
            // input through.
            if (!v) {
                out.ClearAudio();
                continue;
            }
            for (int32_t j = 0; j < len; ++j) {
                const float add = j == 0 ? SilenceValue : 0.0f;
                out.Pvalue[j] = v->ProcessSample(in.Pvalue[j] + add, car.Pvalue[j] + add);
            }
        }
    }

    std::vector<TuVuMeter*> carrier;
    TuFader *AttackTime = nullptr, *ReleaseTime = nullptr;

  protected:
    std::unique_ptr<TChannelProcessor<dsp::TVocoder>> NewChannel(double Rate) const override {
        auto c = std::make_unique<TChannelProcessor<dsp::TVocoder>>();
        c->Proc.SetSampleRate(Rate);
        // Applied after the rate is set, as both times are given in milliseconds and have to be
        // met at that rate.
        ApplyControls(c->Proc);
        return c;
    }
    void ApplyControl(intptr_t W, dsp::TVocoder& P) const override {
        if (Is(AttackTime, W))
            P.SetAttack(Value(AttackTime, 0.5f, 100, 1));
        else if (Is(ReleaseTime, W))
            P.SetRelease(Value(ReleaseTime, 0.5f, 100, 20));
    }
    void ForgetControl(const TuFader* AControl) override {
        TpgAudioDspEffect::ForgetControl(AControl);
        // The slot is set to null, not erased, so that the remaining carriers keep the index of
        // their channel.
        for (TuVuMeter*& m : carrier)
            if (m && static_cast<const TuFader*>(m) == AControl) m = nullptr;
    }
};

} // namespace

// The effect classes are local to this file and are reached through this list. Those whose class
// name ends in Legacy carry the word in their listed name too, while the caption set in onQuery
// leaves it out.
void DspEffectKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Chorus>(Out, {416, "TpgAudio_Chorus", "Chorus", "Audio Effects"});
    AddKind<TpgAudio_Reverb_FDN_Legacy>(Out, {417, "TpgAudio_Reverb_FDN_Legacy", "FDN Legacy", "Audio Effects"});
    AddKind<TpgAudio_Reverb_Plate_Legacy>(Out, {428, "TpgAudio_Reverb_Plate_Legacy", "Plate Legacy", "Audio Effects"});
    AddKind<TpgAudio_Reverb_Diffusor_Legacy>(Out, {429, "TpgAudio_Reverb_Diffusor_Legacy", "Diffusor Legacy", "Audio Effects"});
    AddKind<TpgAudio_Filter_Moog>(Out, {497, "TpgAudio_Filter_Moog", "Moog Filter", "Audio Filters"});
    AddKind<TpgAudio_Filter_Vocoder>(Out, {459, "TpgAudio_Filter_Vocoder", "Vocoder", "Audio Filters"});
}

} // namespace tarvo
