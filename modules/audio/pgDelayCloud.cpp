// The delay cloud: one mono input written into a shared history, read back by
// up to 1024 taps, each with its own delay, amplitude and position between the
// outlets. A tap whose delay changes cross-fades from the old reading to the
// new one over 32 blocks; new taps fade in and dropped taps fade out over one
// block. Feedback mixes the outlets back into the history.
#include <algorithm>
#include <cmath>
#include <memory>

#include "controls/standard/uButton.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/TuBuffer.h"

namespace tarvo {

namespace {

constexpr int32_t MaxTaps = 1024;

class TpgAudio_Delay_Cloud : public TpgAudioModule {
  public:
    enum TState : int32_t { dlsPlay = 0, dlsFadeIn = 1, dlsFadeOut = 2, dlsCrossFade = 3 };
    struct TDelayRec {
        float oldDelay = 0; // ms, the delay being played
        float newDelay = 0; // ms, the target of a cross-fade
        int32_t crossCnt = 0;
        TState state = dlsPlay;
    };

    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Delay Cloud";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        EVTtmp.create(this, std::max<int32_t>(1, TarvoSettings.BLOC));
        std::fill(std::begin(AmplitudeCorrect), std::end(AmplitudeCorrect), 1.0f);
        TpgAudioModule::CreateControls();
        delay = Array("delay", "ms", 0, 2000, 1000);
        delay->LogScale = lsLog;
        SetSeparator(delay, true, "");
        Feed = TuFader::CreateFloatSlider<TuOpFader>(this, "feedback", 0, 0, "%", "%.2f");
        registerControlNoCallBack(Feed, true, false, true);
        Quiet(Feed);
        Feed->SetMinMax(0, 100);
        Feed->SetValue(0, false);
        Amplitude = Array("amplitude", "", 0, 1, 1);
        Pan = Array("pan index", "", 1, float(std::max(1, nbChannels)), 1.5f);
        delayMax = TuFader::CreateFloatSlider<TuOpFader>(this, "delay max", 0, 0, " ms", "%.2f");
        registerControl(delayMax, true, false, false);
        delayMax->LogScale = lsLog;
        delayMax->SetMinMax(10, 60000);
        delayMax->SetValue(2000, false);
        delayMax->DefaultValue = 2000;
        clearBuff = TuButton::CreateButton<TuOpButton>(this, "clear", 0, 0, false);
        registerControlDirectCallBack(clearBuff, true, false, false);
        clearBuff->CallBackProc = {};
        SetSeparator(clearBuff, true, "");
        DelayMaxChanged();
    }

    // One mono inlet, one outlet per channel.
    void nbChannelsChanged() override {
        CreateAudioIn(1);
        CreateAudioOut(nbChannels);
        if (Pan) Pan->SetMinMax(1, float(std::max(1, nbChannels)));
        NeedFullRepaint = LongBoolTrue;
        DelayMaxChanged();
    }
    void SetBlocSize(int32_t ASize) override {
        TpgAudioModule::SetBlocSize(ASize);
        LockPatch();
        EVTtmp.setMaxLen(std::max<int32_t>(1, ASize));
        unLockPatch();
        DelayMaxChanged();
    }

    // The history holds "delay max" plus ten blocks, in whole blocks.
    void DelayMaxChanged() {
        if (!delayMax) return;
        const float m = delayMax->EVT->GetValue();
        const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
        const double blockMs = double(B) * 1000.0 / static_cast<double>(TarvoSettings.SampleRate);
        const double blocks = std::floor(double(m) / blockMs) + 10;
        const int32_t size = static_cast<int32_t>(std::min(blocks * B, double(INT32_MAX / 2)));
        LockPatch();
        if (!Buffer) Buffer = std::make_unique<TuBuffer>(size, B);
        Buffer->SetSize(size, B);
        BufferSize = Buffer->FSize;
        unLockPatch();
        delay->SetMaxValue(m);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (delayMax && WParam == delayMax->CallBackID) {
            DelayMaxChanged();
        } else if (clearBuff && WParam == clearBuff->CallBackID) {
            clearBuffer();
        } else {
            TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void clearBuffer() {
        if (Buffer) Buffer->Erase();
        for (TuVuMeter* o : output)
            o->EVT->ClearAudio();
    }

    void Process() override {
        if (ProcessActive() || !Buffer || input.empty()) return;
        const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
        const double R = TarvoSettings.SampleRate;
        AnalyseDelays_part1();
        TEVT& in = *input[0]->EVT;
        if (in.Flen < B) {
            // A short or missing block counts as silence where it has no samples.
            const int32_t have = std::max(in.Flen, 0);
            in.setLen(B);
            std::fill(in.Pvalue + have, in.Pvalue + B, SilenceValue);
        }
        Buffer->putArrayNoIncrement(in.Pvalue, B);
        const int32_t writePos = Buffer->writePos;
        for (size_t i = 0; i < output.size(); ++i) {
            TEVT& out = *output[i]->EVT;
            out.ClearAudio();
            for (int32_t j = 0; j < nbDelaysToProcess; ++j) {
                const float f = 1 - std::fabs(Cyclic(*Pan->EVT, j) - float(i + 1));
                if (!(f > 0)) continue;
                const float gain = AmplitudeCorrect[j] * f * Cyclic(*Amplitude->EVT, j);
                TDelayRec& t = delaysRec[j];
                switch (t.state) {
                case dlsPlay:
                    Read(t.oldDelay, R, B, writePos);
                    EVTtmp.Mult(gain);
                    break;
                case dlsFadeIn:
                    Read(t.oldDelay, R, B, writePos);
                    EVTtmp.Mult(gain);
                    EVTtmp.FadeInAudio();
                    break;
                case dlsFadeOut:
                    Read(t.oldDelay, R, B, writePos);
                    EVTtmp.Mult(gain);
                    EVTtmp.FadeOutAudio();
                    break;
                case dlsCrossFade:
                    Read(t.oldDelay, R, B, writePos);
                    EVTtmp.Mult(gain);
                    EVTtmp.FadeOutAudioLong(t.crossCnt);
                    out.AddEVT(EVTtmp);
                    Read(t.newDelay, R, B, writePos);
                    EVTtmp.MultAudio(gain);
                    EVTtmp.FadeInAudioLong(t.crossCnt);
                    break;
                }
                out.AddEVT(EVTtmp);
            }
        }
        AnalyseDelays_part2();
        if (needCopyArray) {
            CalcAmplitudeCorrection();
            needCopyArray = false;
        }
        const float feedback = Feed->EVT->GetValue();
        if (feedback > 0 && nbDelaysToProcess > 0) {
            for (TuVuMeter* o : output) {
                o->EVT->copyto(EVTtmp);
                EVTtmp.MultAudio(feedback / 100.0f / float(nbDelaysToProcess));
                Buffer->addArrayNoIncrement(EVTtmp.Pvalue, std::min(B, EVTtmp.Flen));
            }
        }
        Buffer->writePos = static_cast<int32_t>((int64_t{writePos} + B) % BufferSize);
    }

    // Taps follow the "delay" array (cut to MaxTaps): changed delays start a
    // cross-fade, new taps fade in, dropped ones fade out.
    void AnalyseDelays_part1() {
        TEVT& d = *delay->EVT;
        if (d.Flen > MaxTaps) d.setLen(MaxTaps);
        const int32_t L = std::max(d.Flen, 0);
        for (int32_t k = 0; k < std::min(nbDelaysToProcess, L); ++k) {
            TDelayRec& t = delaysRec[k];
            if (d.Pvalue[k] != t.oldDelay && t.state == dlsPlay) {
                t.newDelay = d.Pvalue[k];
                t.crossCnt = LongFadeBlocks;
                t.state = dlsCrossFade;
            }
        }
        if (L > nbDelaysToProcess) {
            for (int32_t k = nbDelaysToProcess; k < L; ++k)
                delaysRec[k] = {d.Pvalue[k], d.Pvalue[k], 0, dlsFadeIn};
            nbDelaysToProcess = L;
        } else {
            for (int32_t k = L; k < nbDelaysToProcess; ++k) {
                delaysRec[k].state = dlsFadeOut;
                delaysRec[k].crossCnt = 0;
            }
        }
        needCopyArray = true;
    }

    void AnalyseDelays_part2() {
        for (int32_t k = 0; k < nbDelaysToProcess; ++k) {
            TDelayRec& t = delaysRec[k];
            if (t.state == dlsFadeIn || t.state == dlsFadeOut) {
                t.state = dlsPlay;
            } else if (t.state == dlsCrossFade && --t.crossCnt <= 0) {
                t.state = dlsPlay;
                t.oldDelay = t.newDelay;
            }
        }
        nbDelaysToProcess = std::min(std::max(delay->EVT->Flen, 0), MaxTaps);
    }

    // The first of n taps with exactly equal delays gets 1/n, the next
    // 1/(n-1) ... the last 1.
    void CalcAmplitudeCorrection() {
        const TEVT& d = *delay->EVT;
        const int32_t L = std::min(std::max(d.Flen, 0), MaxTaps);
        for (int32_t i = 0; i < L; ++i) {
            int32_t same = 0;
            for (int32_t j = i + 1; j < L; ++j)
                if (d.Pvalue[j] == d.Pvalue[i]) ++same;
            AmplitudeCorrect[i] = 1.0f / float(1 + same);
        }
    }

    TEVT EVTtmp;
    TDelayRec delaysRec[MaxTaps];
    float AmplitudeCorrect[MaxTaps];
    int32_t nbDelaysToProcess = 0;
    int32_t ReadBuffPos = 0;
    std::unique_ptr<TuBuffer> Buffer;
    int32_t BufferSize = 1;
    bool needCopyArray = false;
    TuFader *delay = nullptr, *Feed = nullptr, *Amplitude = nullptr, *Pan = nullptr, *delayMax = nullptr;
    TuButton* clearBuff = nullptr;

  protected:
    // A rebuild frees the controls before CreateControls runs again, and
    // nbChannelsChanged and DelayMaxChanged read these fields on the way.
    void ForgetControl(const TuFader* AControl) override {
        TpgAudioModule::ForgetControl(AControl);
        ForgetFields(AControl, delay, Feed, Amplitude, Pan, delayMax, clearBuff);
    }

  private:
    // Element j of an array taken cyclically (0 for an empty one).
    static float Cyclic(const TEVT& a, int32_t j) { return a.Flen > 0 ? a.Pvalue[j % a.Flen] : 0.0f; }
    // B samples heard Ms ms plus one block after they were written. A delay
    // past the history is wrapped into it as often as it takes.
    void Read(float Ms, double R, int32_t B, int32_t writePos) {
        const double back = std::nearbyint(double(Ms) * R / 1000.0);
        const double p =
            std::fmod(double(writePos) - B - (std::isfinite(back) ? back : 0.0), double(BufferSize));
        ReadBuffPos = static_cast<int32_t>(p < 0 ? p + BufferSize : p);
        Buffer->readPos = ReadBuffPos;
        EVTtmp.setLen(B);
        Buffer->GetArrayNoIncrement(EVTtmp.Pvalue, B);
    }
    static void Quiet(TuControlBase* C) {
        RemoveCallBacks(C);
        C->CallBackID = -1;
    }
    TuFader* Array(const std::string& Capt, const std::string& Symb, float Lo, float Hi, float V) {
        TuFader* f = TuFader::CreateArrayValue<TuOpFader>(this, Capt, 0, 0, Symb, "%.2f");
        registerControlNoCallBack(f, true, false, true);
        Quiet(f);
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    }
};

} // namespace

void DelayCloudKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgAudio_Delay_Cloud>({699, "TpgAudio_Delay_Cloud", "Delay Cloud", "Audio Effects"}));
}

} // namespace tarvo
