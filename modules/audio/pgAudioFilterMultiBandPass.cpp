// The multi band-pass filter: per channel a bank of cookbook band passes
// (audio/dsp/uDspMultiCookFilter.h) whose outputs are summed, the centre
// frequencies from the "freq" array, one Q (twenty times the value given)
// and one gain for every band, and a band count that moves towards "num
// filters" by one band a block.
//
// Threads: "gain", "freq" and "Q" call CallBack at once on whatever thread
// changes them; it copies their values into a pending set under a small
// lock. The processing thread takes that set at the start of a block when
// the lock is free (else at a later block) and designs every bank there, so
// no design overlaps the filtering.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "audio/dsp/uDspMultiCookFilter.h"
#include "core/model/uEVT.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

using dsp::TdspMultiCookFilter;

constexpr intptr_t idGain = 2720, idDesign = 2721;
constexpr int32_t MaxBands = TdspMultiCookFilter::MaxFilters;

class TBandBankChannel : public TAudioChannelDSP {
  public:
    explicit TBandBankChannel(int32_t ABands) : Bank(ABands) {}
    TdspMultiCookFilter Bank;
};

class TpgAudio_Filter_Multi_BandPass : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    ~TpgAudio_Filter_Multi_BandPass() override {
        for (TEVT* e : {&FPending[0], &FPending[1], &FPending[2], &FDesign[0], &FDesign[1], &FDesign[2]})
            e->destroy();
    }
    void onQuery() override {
        QueryCaption = "Multi BandPass";
        QueryLabel2 = "number of bandpass filters max";
        QueryMinValue2 = 1;
        QueryMaxValue2 = MaxBands;
        QueryDefaultValue2 = 8;
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        Bands = std::clamp(QueryIdx2 > 0 ? QueryIdx2 : 8, 1, MaxBands);
        for (int k = 0; k < 3; ++k) {
            FPending[k].create(this, MaxBands);
            FDesign[k].create(this, MaxBands);
        }
        TpgAudioModule::CreateControls();
        Gain = AudioParam(*this, TuFader::CreateFloatSlider(this, "gain", 0, 0, "dB", "%.1f"), -80, 48, 0,
                          true, true);
        Gain->CallBackID = idGain;
        SetSeparator(Gain, true, "main settings");
        Freq = AudioParam(*this, TuFader::CreateArrayValue(this, "freq", 0, 0, "Hz", "%.1f"), 20, 22500, 100,
                          true, true);
        Freq->CallBackID = idDesign;
        Freq->LogScale = lsLog;
        Freq->EVT->setLen(Bands);
        for (int32_t i = 0; i < Bands; ++i)
            Freq->EVT->Pvalue[i] = 100.0f * float(i + 1);
        Q = AudioParam(*this, TuFader::CreateFloatSlider(this, "Q", 0, 0, "", "%.2f"), 0.3f, 400, 100, true,
                       true);
        Q->CallBackID = idDesign;
        Q->LogScale = lsLog;
        NumFilters = AudioParam(*this, TuFader::CreateIntSlider(this, "num filters", 0, 0, ""), 1,
                                float(Bands), float(Bands), false, true);
        NumFilters->CallBackID = -1; // read every block
        SetSeparator(NumFilters, true, "");
        CoeffAmplitude = 1;
        Publish();
    }
    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        const int32_t b = Bands;
        SetChannelDSP([b](int32_t) { return std::make_unique<TBandBankChannel>(b); });
        needCalcCoeffs.store(true, std::memory_order_release);
    }
    // The designs read the engine rate: the next block designs again.
    void SetSamplerate(double samplerate) override {
        TpgAudioModule::SetSamplerate(samplerate);
        needCalcCoeffs.store(true, std::memory_order_release);
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgAudioModule::LoadData(AIniFile, nam);
        Publish();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && (WParam == idGain || WParam == idDesign)) {
            Publish();
            return;
        }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        const int32_t n = NumFilters ? int32_t(std::lround(NumFilters->EVT->GetValue())) : Bands;
        if (CurrentNbFilters != n) {
            CurrentNbFilters += CurrentNbFilters < n ? 1 : -1;
            needCalcCoeffs.store(true, std::memory_order_release);
        }
        if (needCalcCoeffs.load(std::memory_order_acquire)) Design();
        ForEachChannelBlock(*this, [this](size_t c, const float* x, float* o, int32_t len) {
            if (auto* ch = ChannelDSP<TBandBankChannel>(int32_t(c)))
                ch->Bank.Process(x, o, 1, len, CurrentNbFilters);
            else
                std::fill(o, o + len, SilenceValue);
        });
    }

    TuFader *Freq = nullptr, *Gain = nullptr, *Q = nullptr, *NumFilters = nullptr;
    float CoeffAmplitude = 1;
    int32_t CurrentNbFilters = 0;
    int32_t Bands = 8; // the bank size B, from the second answer
    std::atomic<bool> needCalcCoeffs{true};

  private:
    // Any thread: the controls' values (at most one value a band) into the pending set.
    void Publish() {
        if (!Freq || !Q || !Gain) return;
        {
            std::lock_guard<std::mutex> g(FLock);
            const TuFader* src[3] = {Freq, Q, Gain};
            for (int k = 0; k < 3; ++k) {
                const TEVT& e = *src[k]->EVT;
                const int32_t len = std::clamp(e.Flen, 0, MaxBands);
                FPending[k].setLen(len);
                std::copy(e.Pvalue, e.Pvalue + len, FPending[k].Pvalue);
            }
            FPendingNew = true;
        }
        needCalcCoeffs.store(true, std::memory_order_release);
    }
    // Processing thread: every bank from the last pending set taken.
    void Design() {
        if (std::unique_lock<std::mutex> g(FLock, std::try_to_lock); g.owns_lock()) {
            if (FPendingNew)
                for (int k = 0; k < 3; ++k)
                    FPending[k].copyto(FDesign[k]);
            FPendingNew = false;
            // Lowered under the lock: an edit published after it raises it again.
            needCalcCoeffs.store(false, std::memory_order_release);
        } else {
            return; // an edit is being published: the next block designs
        }
        for (int32_t c = 0; c < std::min(nbChannels, AudioModuleMaxChannels); ++c)
            if (auto* ch = ChannelDSP<TBandBankChannel>(c)) {
                ch->Bank.CalcFilterCoeffs(dsp::cftBandPass, FDesign[0], FDesign[1]);
                ch->Bank.CalcGainCoeffs(FDesign[2], CurrentNbFilters);
            }
    }

    std::mutex FLock;
    bool FPendingNew = false;
    TEVT FPending[3], FDesign[3]; // freq, Q, gain; room for a value a band
};

} // namespace

void MultiBandPassKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Filter_Multi_BandPass>(Out, {694, "TpgAudio_Filter_Multi_BandPass", "Multi BandPass", "Audio Filters"});
}

} // namespace tarvo
