// The ADSR envelope: "play" / "stop" give a held note, "trigger" a note that
// keys off by itself after attack + decay + sustain time (counted in whole
// blocks). The envelope goes out as a block, is optionally smoothed, shaped
// and inverted, and multiplies each audio channel. The data form has no
// channels. Controls call back directly on the patch's thread (or under the
// patch lock), so the generator needs no lock.
//
// A held block after a held block with nothing changed between them (the
// steady block) only multiplies the channels: the bypass, "is playing" and
// the envelope's cells are as the last block left them. What can change
// them ends the stretch through the module's edit count: every setter from
// outside the block, every callback the module hears (the bypass's queued
// one too), a wire made or removed, a write by name (scripts, user
// modules, remote peers). A bypass fed by a wire is read every block.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "audio/dsp/uDspADSR.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBlockLoops.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

constexpr float SmoothSpeeds[] = {0.9f, 0.99f, 0.999f, 0.9995f, 0.9999f};

class TpgAudio_Envelope_ADSR : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "ADSR";
        TpgAudioModule::onQuery();
        QueryMinValue1 = 0;
    }

    void CreateControls() override {
        // The block only reads its inlets: a wire lends its block, no copy.
        InletsReadOnly = true;
        TpgAudioModule::CreateControls();
        AttackTime = Time("attack time", 5);
        SetSeparator(AttackTime, true, "envelop");
        DecayTime = Time("decay time", 20);
        SustainTime = Time("sustain time", 0);
        Sustain = TuFader::CreateFloatSlider(this, "sustain level", 0, 0, "", "%.4f");
        registerControlDirectCallBack(Sustain, true, false, true);
        Sustain->SetMinMax(0, 1);
        Sustain->SetValueNoCallBack(0.8f);
        Sustain->DefaultValue = 0.8f;
        ReleaseTime = Time("release time", 100);
        ReturnToZero = Switch("return to zero");
        inverse = Switch("inverse");
        Smooth = Switch("smooth");
        SetSeparator(Smooth, true, "smoothing");
        smoothMode = TuListBox::CreateComboBox(this, "smooth speed", 0, 0,
                                               "\"fast\",\"medium\",\"medium slow\",\"slow\",\"very slow\"");
        registerControlDirectCallBack(smoothMode, true, false, false);
        smoothMode->setItemIndex(1);
        shape = TuListBox::CreateComboBox(this, "shape", 0, 0, "\"linear\",\"exponential\",\"logarithmic\"");
        registerControlDirectCallBack(shape, true, false, false);
        shape->setItemIndex(0);
        SetSeparator(shape, true, "shape form");
        Play = Button("play");
        SetSeparator(Play, true, "triggers");
        Stop = Button("stop");
        trigger = Button("trigger");
        Envelope = TuFader::CreateFloatSlider(this, "envelope", 0, 0, "", "%.4f");
        // The outlets call back when anything but the block writes them (a
        // set, a load, a write by name): the steady block ends.
        registerControlDirectCallBack(Envelope, false, true, true);
        Envelope->SavedName = "envelop";
        Envelope->EVT->setMaxLen(std::max<int32_t>({TarvoSettings.MAXBLOC, TarvoSettings.BLOC, 1}));
        SetSeparator(Envelope, true, "output envelope");
        IsPlayingSwitch = TuSwitch::CreateActivityLed(this, "is playing", 0, 0);
        registerControlDirectCallBack(IsPlayingSwitch, false, true, true);
        IsPlayingSwitch->SetEnabled(false);
        // The events written every block, kept so that a block need not go
        // through their controls (a control's event never moves).
        EnvelopeEvent = Envelope->EVT;
        PlayingEvent = IsPlayingSwitch->EVT;
        ReadShaping();
        ADSR.setAllTimes(0.005f, 0.02f, 0.8f, 0.1f);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Whatever changed, the next block is not a steady one (any thread).
        NoteEdit();
        if (!Envelope) return TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
        // Every change of the shaping controls calls back (none is lent a
        // wire's cells), so a block reads them here rather than in their events.
        ReadShaping();
        if (LParam != 0) return TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
        if (WParam == Play->CallBackID) {
            ADSR.keyOn();
        } else if (WParam == Stop->CallBackID) {
            ADSR.keyOff();
        } else if (WParam == trigger->CallBackID) {
            ADSR.keyOn();
            const double ms = double(AttackTime->EVT->GetValue()) + DecayTime->EVT->GetValue() +
                              SustainTime->EVT->GetValue();
            const double block =
                std::max(1e-9, double(TarvoSettings.BLOC) * 1000.0 / TarvoSettings.SampleRate);
            triggerCount = int32_t(std::lround(ms / block + 1));
        } else if (WParam == ReturnToZero->CallBackID) {
            ADSR.returnToZero = ReturnToZero->IsOn();
        } else if (WParam == smoothMode->CallBackID) {
            SmoothSpeed = SmoothSpeeds[std::clamp(smoothMode->getItemIndex(), 0, 4)];
        } else if (WParam == AttackTime->CallBackID) {
            ADSR.setAttackTime(AttackTime->EVT->GetValue() / 1000);
        } else if (WParam == DecayTime->CallBackID || WParam == SustainTime->CallBackID) {
            ADSR.setDecayTime(DecayTime->EVT->GetValue() / 1000);
        } else if (WParam == Sustain->CallBackID) {
            ADSR.setSustainLevel(Sustain->EVT->GetValue());
        } else if (WParam == ReleaseTime->CallBackID) {
            ADSR.setReleaseTime(ReleaseTime->EVT->GetValue() / 1000);
        } else {
            TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgAudioModule::LoadData(AIniFile, nam);
        NoteEdit();
    }

    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        TPatchLock lock(*this);
        ReadJacks();
    }

    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        ADSR.sampleRateChanged(float(ASampleRate));
        NoteEdit();
    }

    void OnConnectModule() override {
        TpgAudioModule::OnConnectModule();
        NoteEdit();
    }
    void OnDisConnectModule() override {
        TpgAudioModule::OnDisConnectModule();
        NoteEdit();
    }

    // The list runs the block straight from its step: no call through the
    // module's table, whose line the steady block has no other use for. The
    // step also carries the first channel's events as they stood when the
    // list was made, so that a block reaches them without waiting on the
    // module; it takes them only while they are still the channel's.
    // Where the processor has eight-lane registers, the step runs the block
    // that multiplies eight samples an instruction.
    TBlockRoutine BlockRoutine() override {
        const bool jack = JackCount > 0;
        const auto block = [](const TBlockRoutine& R) {
            static_cast<TpgAudio_Envelope_ADSR*>(R.Module)->Block(R.Ev[0], R.Ev[1]);
        };
        const auto wide = [](const TBlockRoutine& R) {
            static_cast<TpgAudio_Envelope_ADSR*>(R.Module)->BlockWide(R.Ev[0], R.Ev[1]);
        };
        return {blockloops::HasAvx() ? +wide : +block,
                this,
                {jack ? const_cast<TEVT*>(Jacks[0].In) : nullptr, jack ? Jacks[0].Out : nullptr},
                [](const TBlockRoutine& R) { static_cast<const TpgAudio_Envelope_ADSR*>(R.Module)->Ahead(R.Ev[1]); }};
    }
    void Process() override { Block(nullptr, nullptr); }
    // Asks for what the steady block touches: its line of state, the
    // module's flags beside its edit count, the outlet's event and the cells
    // it writes.
    void Ahead(const TEVT* out) const {
        __builtin_prefetch(&Steady);
        __builtin_prefetch(&NeedAllNotesOff);
        if (!out) return;
        __builtin_prefetch(out, 1);
        const float* p = out->Pvalue;
        const int32_t n = p ? std::min(out->Fmaxlen, SteadyN) : 0;
        for (int32_t k = 0; k < n; k += 16)
            __builtin_prefetch(p + k, 1);
    }

    // in and out: the first channel's events if known, else null.
    void Block(const TEVT* in, TEVT* out) {
        if (const int32_t N = UsualSteadyBlock(in, out))
            Scale(std::bit_cast<float>(HeldBits), in->Pvalue, out->Pvalue, N);
    }
    TARVO_AVX void BlockWide(const TEVT* in, TEVT* out) {
        if (const int32_t N = UsualSteadyBlock(in, out))
            ScaleWide(std::bit_cast<float>(HeldBits), in->Pvalue, out->Pvalue, N);
    }
    // The block's length when it is the usual steady block, one sounding
    // channel fed a block, which the caller multiplies with no call: it keeps
    // to the registers a call may clobber. Any other block goes the longer
    // way from here, and gives 0.
    [[gnu::always_inline]] int32_t UsualSteadyBlock(const TEVT* in, const TEVT* out) {
        // Read first: an edit during this block makes the next one a full block.
        const uint32_t edits = EditCount();
        const int32_t N = std::max<int32_t>(1, TarvoSettings.BLOC);
        if (!Steady || edits != SteadyEdits || NeedAllNotesOff || TarvoSettings.NeedAllNotesOff.load() ||
            N != SteadyN || !SteadyPlaying || JackCount != 1 || !in || in != Jacks[0].In ||
            out != Jacks[0].Out || in->Flen != N || out->Flen != N || out->FBorrowed) {
            OtherBlock(edits);
            return 0;
        }
        return N;
    }
    [[gnu::noinline]] void OtherBlock(uint32_t edits) {
        if (!Steady || edits != SteadyEdits || !SteadyBlock()) FullBlock(edits);
    }
    // Out of line, so that the steady block keeps a short frame of its own.
    [[gnu::noinline]] void FullBlock(uint32_t edits) {
        Steady = false;
        if (ProcessActive()) return;
        if ((NeedAllNotesOff || TarvoSettings.NeedAllNotesOff.load()) && Play->EVT->GetValue() != 1.0f &&
            trigger->EVT->GetValue() != 1.0f)
            ADSR.AllNotesOff();
        NeedAllNotesOff = false;
        if (triggerCount >= 0) {
            if (triggerCount == 0) ADSR.keyOff();
            --triggerCount;
        }
        const int32_t N = std::max<int32_t>(1, TarvoSettings.BLOC);
        if (!SmoothOn && ADSR.Held()) {
            const float raw = ADSR.TakeHeldValue();
            ProcessHeld(raw, N);
            // A count to run still keys off by itself; a wired bypass changes within blocks.
            Steady = triggerCount < 0 && !BypassWired();
            SteadyPlaying = raw > 1e-10f;
            SteadyEdits = edits;
            SteadyN = N;
            return;
        }
        TEVT& env = *EnvelopeEvent;
        env.setLen(N);
        float* e = env.Pvalue;
        HeldCells = nullptr;
        ADSR.Process(e, N);
        // A sounding envelope is found at its first sample; only a silent one is read whole.
        const bool playing = std::any_of(e, e + N, [](float v) { return v > 1e-10f; });
        PlayingEvent->Pvalue[0] = playing ? 1.0f : 0.0f;
        if (SmoothOn) uVectorSmooth(OldCoeff, e, e[0], SmoothSpeed, N);
        if (ShapeIndex != 0)
            for (int32_t i = 0; i < N; ++i)
                e[i] = FadeShapeValue(ShapeIndex, e[i]);
        if (InverseOn)
            for (int32_t i = 0; i < N; ++i)
                e[i] = 1 - e[i];
        ScaleJacks(0, playing, N);
    }

    // The block of an envelope that stays at Level (held or idle, without
    // smoothing): the same samples as the general pass, with one value
    // shaped instead of a block. The envelope's cells are written once: only
    // this module writes them a block (a set of its control leaves one cell,
    // a value set by a command is caught at its ends), so the cells the last
    // held block left at this level still hold it. The first channel's
    // product is written alongside.
    void ProcessHeld(float Level, int32_t N) {
        const bool playing = Level > 1e-10f;
        PlayingEvent->Pvalue[0] = playing ? 1.0f : 0.0f;
        if (ShapeIndex != 0) Level = FadeShapeValue(ShapeIndex, Level);
        if (InverseOn) Level = 1 - Level;
        TEVT& env = *EnvelopeEvent;
        const uint32_t bits = std::bit_cast<uint32_t>(Level);
        const bool kept = env.Flen == N && env.Pvalue == HeldCells && HeldBits == bits &&
                          std::bit_cast<uint32_t>(env.Pvalue[0]) == bits &&
                          std::bit_cast<uint32_t>(env.Pvalue[N - 1]) == bits;
        env.setLen(N);
        float* e = env.Pvalue;
        HeldJacks(Level, playing, kept ? nullptr : e, N);
        HeldCells = e;
        HeldBits = bits;
    }
    // The steady block: the block size as in the last (held) block, which
    // left the envelope at the shaped level HeldBits, and no notes-off
    // request; false when a full block must run. The generator stands still
    // meanwhile: only this module's callbacks, which count, and its full
    // blocks move it.
    bool SteadyBlock() {
        if (NeedAllNotesOff || TarvoSettings.NeedAllNotesOff.load()) return false;
        const int32_t N = std::max<int32_t>(1, TarvoSettings.BLOC);
        if (N != SteadyN) return false;
        HeldJacks(std::bit_cast<float>(HeldBits), SteadyPlaying, nullptr, N);
        return true;
    }
    // The channels of a held block at the shaped Level; Fill, when given,
    // takes the envelope's cells (filled alongside the first channel's product).
    void HeldJacks(float Level, bool Playing, float* Fill, int32_t N) {
        int32_t c = 0;
        if (Playing && JackCount > 0 && Jacks[0].In && Jacks[0].In->Flen == N) {
            TEVT& out = *Jacks[0].Out;
            out.setLen(N);
            if (Fill)
                FillAndScale(Level, Jacks[0].In->Pvalue, Fill, out.Pvalue, N);
            else
                Scale(Level, Jacks[0].In->Pvalue, out.Pvalue, N);
            c = 1;
        } else if (Fill) {
            std::fill_n(Fill, N, Level);
        }
        if (c < JackCount) ScaleJacks(c, Playing, N);
    }
    // The bypass inlet has a wire, whose deliveries no count sees.
    bool BypassWired() const {
        if (!Bypass) return false;
        const int32_t t = Bypass->ParamOrder;
        return t >= 0 && t < LengthTabFaders && TabFaders[size_t(t)].connected;
    }
    // Outlets From.. : the inlet times the envelope while playing, else silence.
    [[gnu::noinline]] void ScaleJacks(int32_t From, bool Playing, int32_t N) {
        const TEVT& env = *EnvelopeEvent;
        for (int32_t c = From; c < JackCount; ++c) {
            const TJacks& j = Jacks[size_t(c)];
            TEVT& out = *j.Out;
            if (Playing && j.In) {
                const TEVT& in = *j.In;
                if (in.Flen == N) {
                    // A block times the envelope in one pass (the copy then
                    // the product gives the same samples).
                    out.setLen(N);
                    uVectorMPY3(in.Pvalue, env.Pvalue, out.Pvalue, N);
                } else {
                    in.copyto(out);
                    out.MultEVTAudio(env);
                }
            } else {
                out.ClearAudio();
            }
        }
    }
    // Out[i] := In[i] * Level, eight at a time.
    static void Scale(float Level, const float* In, float* Out, int32_t N) {
        const __m128 l = _mm_set1_ps(Level);
        int32_t i = 0;
        for (; i + 8 <= N; i += 8) {
            const __m128 a = _mm_loadu_ps(In + i), b = _mm_loadu_ps(In + i + 4);
            _mm_storeu_ps(Out + i, _mm_mul_ps(a, l));
            _mm_storeu_ps(Out + i + 4, _mm_mul_ps(b, l));
        }
        for (; i < N; ++i)
            Out[i] = In[i] * Level;
    }
    // The same products sixteen at a time.
    TARVO_AVX static void ScaleWide(float Level, const float* In, float* Out, int32_t N) {
        const __m256 l = _mm256_set1_ps(Level);
        int32_t i = 0;
        for (; i + 16 <= N; i += 16) {
            const __m256 a = _mm256_loadu_ps(In + i), b = _mm256_loadu_ps(In + i + 8);
            _mm256_storeu_ps(Out + i, _mm256_mul_ps(a, l));
            _mm256_storeu_ps(Out + i + 8, _mm256_mul_ps(b, l));
        }
        for (; i < N; ++i)
            Out[i] = In[i] * Level;
    }
    // Env[i] := Level and Out[i] := In[i] * Level, four at a time.
    static void FillAndScale(float Level, const float* In, float* Env, float* Out, int32_t N) {
        const __m128 l = _mm_set1_ps(Level);
        int32_t i = 0;
        for (; i + 4 <= N; i += 4) {
            _mm_storeu_ps(Env + i, l);
            _mm_storeu_ps(Out + i, _mm_mul_ps(_mm_loadu_ps(In + i), l));
        }
        for (; i < N; ++i) {
            Env[i] = Level;
            Out[i] = In[i] * Level;
        }
    }

  protected:
    TuFader* Time(const std::string& Capt, float Ms) {
        TuFader* f = TuFader::CreateFloatSlider(this, Capt, 0, 0, "ms", "%.2f");
        registerControlDirectCallBack(f, true, false, true);
        f->SetMinMax(0, 20000);
        f->SetValueNoCallBack(Ms);
        f->DefaultValue = Ms;
        f->LogScale = lsLog;
        return f;
    }
    TuSwitch* Switch(const std::string& Capt) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, Capt, 0, 0);
        registerControlDirectCallBack(s, true, false, false);
        return s;
    }
    // The smoothing, shape and inversion a block applies, as their controls stand.
    void ReadShaping() {
        SmoothOn = Smooth->EVT->GetValue() == 1.0f;
        // "linear", the usual shape, is told without the index's rounding.
        const TEVT& sh = *shape->EVT;
        const int32_t s = sh.Flen >= 1 && sh.Pvalue[0] != 0.0f ? shape->getItemIndex() : 0;
        ShapeIndex = s == 1 || s == 2 ? s : 0;
        InverseOn = inverse->IsOn();
    }
    void ForgetControl(const TuFader* AControl) override {
        TpgAudioModule::ForgetControl(AControl);
        ReadJacks();
    }
    // The events of the jacks as they stand (under the patch lock).
    void ReadJacks() {
        Steady = false;
        JackCount = 0;
        for (size_t c = 0; c < output.size() && c < Jacks.size(); ++c)
            if (output[c])
                Jacks[size_t(JackCount++)] = {c < input.size() && input[c] ? input[c]->EVT : nullptr,
                                              output[c]->EVT};
    }

    TuButton* Button(const std::string& Capt) {
        TuButton* b = TuButton::CreateButton(this, Capt, 0, 0, false);
        registerControlDirectCallBack(b, true, false, true);
        return b;
    }

    TuFader *Envelope = nullptr, *AttackTime = nullptr, *ReleaseTime = nullptr, *DecayTime = nullptr,
            *SustainTime = nullptr, *Sustain = nullptr;
    TuButton *trigger = nullptr, *Play = nullptr, *Stop = nullptr;
    TuSwitch *ReturnToZero = nullptr, *inverse = nullptr, *Smooth = nullptr;
    TuListBox* smoothMode = nullptr;
    float SmoothSpeed = 0.99f;
    float OldCoeff = 0;
    TuListBox* shape = nullptr;
    TuSwitch* IsPlayingSwitch = nullptr;
    // What a block reads, side by side: the events it writes, the shaping,
    // the generator, then each channel's inlet (none past the inlets) and
    // outlet events, kept in the module so that a block reads no jack.
    TEVT *EnvelopeEvent = nullptr, *PlayingEvent = nullptr;
    bool SmoothOn = false, InverseOn = false;
    int32_t ShapeIndex = 0;
    int32_t triggerCount = -1;
    // The cells the last held block filled with the level of bits HeldBits
    // (null after any other block).
    const float* HeldCells = nullptr;
    dsp::TdspADSR ADSR;
    // What the steady block reads, in one cache line: it is allowed while the
    // edit count stays SteadyEdits and the block size SteadyN; then the
    // shaped level, the channels' events.
    alignas(64) bool Steady = false;
    bool SteadyPlaying = false;
    uint32_t SteadyEdits = 0;
    int32_t SteadyN = 0;
    uint32_t HeldBits = 0;
    int32_t JackCount = 0;
    struct TJacks {
        const TEVT* In;
        TEVT* Out;
    };
    std::array<TJacks, AudioModuleMaxChannels> Jacks{};
};

// The same envelope without audio channels, coloured as a data module.
class TpgData_Generator_ADSR : public TpgAudio_Envelope_ADSR {
  public:
    using TpgAudio_Envelope_ADSR::TpgAudio_Envelope_ADSR;
    // Asks nothing: the channel count is the audio envelope's question.
    void onQuery() override {}
    void CreateControls() override {
        QueryIdx1 = 0;
        TpgAudio_Envelope_ADSR::CreateControls();
        SetBackColor(Palette(clDataModuleColor));
    }
};

} // namespace

void EnvelopeADSRKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Envelope_ADSR>(Out, {241, "TpgAudio_Envelope_ADSR", "ADSR", "Audio Sources"});
    AddKind<TpgData_Generator_ADSR>(Out, {558, "TpgData_Generator_ADSR", "ADSR", "Audio Sources"});
}

} // namespace tarvo
