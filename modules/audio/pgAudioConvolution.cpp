// The convolution reverb: each channel, attenuated, through a low cut and the
// low-latency partitioned convolution with one channel of an impulse file,
// mixed with the dry input by a smoothed dry/wet ratio. In steady state, with
// w the "dry-wet" value: out = conv(lowcut(0.125 w in) w) + (1 - w) in.
//
// Threads: Process runs on the patch's thread and neither allocates nor
// waits. The controls reach CallBack on the main thread. The impulse file is
// read there through the audio-file object and handed to the engines, which
// take the new partitions at a block boundary, so no block loses its wet
// path while a file loads. New engines (latency, channel count) are made with
// the response already in them off the patch lock and swapped under it.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "audio/dsp/uDspConvolution.h"
#include "audio/dsp/uDspIIRFilter.h"
#include "audio/files/uAudioFile.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uFolderConsent.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

constexpr float LowCutQ = 0.6f;
constexpr float InputGain = 0.125f;
constexpr uint8_t OrderAtCreation = 11; // 2048 samples
constexpr uint8_t FirstListedOrder = 7; // "latency" item 0: 128 samples
const char* const ImpulseExtensions = "wav,aiff,aif,mp3,flac,bwf";

// A channel's low cut and engine, made together.
struct TConvolutionChannel final : TAudioChannelDSP {
    TConvolutionChannel(uint8_t Order, float LowCutHz) : Engine(Order) {
        LowCut.CalcFilterCoeffs(dsp::cftHighPass, LowCutHz, LowCutQ, 0);
    }
    dsp::TLowLatencyConvolution32 Engine;
    dsp::TdspCookFilter LowCut;
};

bool HasImpulseExtension(const std::string& APath) {
    std::string ext = std::filesystem::path(APath).extension().string();
    if (ext.empty()) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::string list = std::string(",") + ImpulseExtensions + ",";
    return list.find("," + ext + ",") != std::string::npos;
}

class TpgAudio_Reverb_Convolution_Legacy final : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;

    void onQuery() override {
        QueryCaption = "Convolution";
        TpgAudioModule::onQuery();
    }

    void CreateControls() override {
        TpgAudioModule::CreateControls();
        FileName = TuFader::CreateFileName(this, "impulse", ImpulseExtensions,
                                           "Audio files | *.wav; *.aif; *.aiff; *.mp3; *.bwf", 0, 0, "");
        registerControl(FileName, true, false, true);
        SetSeparator(FileName, true, "");
        DryWet = Slider(TuFader::CreateFloatSlider(this, "dry-wet", 0, 0, "", "%.2f"), 0, 1, 1);
        Decay = Slider(TuFader::CreateFloatSlider(this, "size", 0, 0, "%", "%.2f"), 10, 100, 100);
        LowCutFreq = Slider(TuFader::CreateIntSlider(this, "low cut freq", 0, 0, "Hz"), 20, 2000, 20);
        LowCutFreq->LogScale = lsLog;
        Latency =
            TuListBox::CreateComboBox(this, "latency", 0, 0,
                                      "\"128 samples\",\"256 samples\",\"512 samples\",\"1024 samples\","
                                      "\"2048 samples\",\"4096 samples\"");
        registerControl(Latency, true, true, false);
        SetSeparator(Latency, true, "");
        Latency->setItemIndex(OrderAtCreation - FirstListedOrder);
        Latency->DefaultValue = float(OrderAtCreation - FirstListedOrder);
        MultiThreaded = TuSwitch::CreateRightLed(this, "multi thread", 0, 0);
        registerControl(MultiThreaded, true, false, false);
        MultiThreaded->SetValue(1, false);
        MultiThreaded->DefaultValue = 1;
        const int32_t cap = std::max<int32_t>({1, TarvoSettings.MAXBLOC, TarvoSettings.BLOC});
        EVTTmp.create(nullptr, cap);
        CurrCoeff.create(nullptr, cap);
        unMoinsCurrCoeff.create(nullptr, cap);
    }

    // The low cut and the engines follow the channel count, with the
    // current response, latency and low cut.
    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        NewChannels();
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        FreqChanged = true; // the low cut is designed at the engine rate
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && Is(FileName, WParam)) {
            LoadImpulse();
        } else if (LParam == 0 && Is(Latency, WParam)) {
            NewChannels();
        } else if (LParam == 0 && Is(MultiThreaded, WParam)) {
            ApplyThreaded();
        } else if (LParam == 0 && Is(Decay, WParam)) {
            LoadResponses();
        } else if (LParam == 0 && Is(DryWet, WParam)) {
            Coeff = std::clamp(DryWet->EVT->GetValue(), 0.0f, 1.0f);
        } else if (LParam == 0 && Is(LowCutFreq, WParam)) {
            LowCutHz = LowCutValue();
            FreqChanged = true;
        } else {
            TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        const int32_t B = TarvoSettings.BLOC;
        TuModuleOwner* p = Patch();
        const float factor = p && p->PatchJustActivated() ? 0.0f : 0.999f;
        const float target = Coeff.load(std::memory_order_relaxed);
        const size_t n = std::min({input.size(), output.size(), size_t(std::max(nbChannels, 0))});
        if (FreqChanged.exchange(false)) {
            const float f = LowCutHz.load(std::memory_order_relaxed);
            for (size_t c = 0; c < n; ++c)
                if (auto* ch = ChannelDSP<TConvolutionChannel>(int32_t(c)))
                    ch->LowCut.CalcFilterCoeffs(dsp::cftHighPass, f, LowCutQ, 0);
        }
        if (n == 0) return;
        // One ramp for the block, the same on every channel, so channels keep
        // their balance while the ratio moves.
        SmoothValueToEVT(OldCoeff, CurrCoeff, target, factor);
        CurrCoeff.copyto(unMoinsCurrCoeff);
        unMoinsCurrCoeff.Mult(-1);
        unMoinsCurrCoeff.Add(1);
        for (size_t c = 0; c < n; ++c) {
            const TEVT& in = *input[c]->EVT;
            TEVT& out = *output[c]->EVT;
            in.copyto(out);
            if (out.Flen != B) continue;
            out.Mult(InputGain);
            out.MultEVTAudio(CurrCoeff);
            out.Pvalue[0] += SilenceValue;
            if (auto* ch = ChannelDSP<TConvolutionChannel>(int32_t(c))) {
                // The low cut adds its own 1e-10 to the first sample.
                ch->LowCut.Process(out.Pvalue, out.Pvalue, target, B);
                ch->Engine.ProcessBlock(out.Pvalue, B);
            }
            in.copyto(EVTTmp);
            EVTTmp.MultEVTAudio(unMoinsCurrCoeff);
            out.AddEVT(EVTTmp);
        }
    }

    TuFader *FileName = nullptr, *DryWet = nullptr, *Decay = nullptr, *LowCutFreq = nullptr;
    TuListBox* Latency = nullptr;
    TuSwitch* MultiThreaded = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override {
        TpgAudioModule::ForgetControl(AControl);
        for (TuFader** f : {&FileName, &DryWet, &Decay, &LowCutFreq})
            if (*f == AControl) *f = nullptr;
        if (static_cast<const TuFader*>(Latency) == AControl) Latency = nullptr;
        if (static_cast<const TuFader*>(MultiThreaded) == AControl) MultiThreaded = nullptr;
    }

  private:
    static bool Is(const TuFader* F, intptr_t WParam) { return F && WParam == F->CallBackID; }

    TuFader* Slider(TuFader* F, float Lo, float Hi, float V) {
        registerControl(F, true, false, true);
        F->SetMinMax(Lo, Hi);
        F->SetValue(V, false);
        F->DefaultValue = V;
        return F;
    }
    float LowCutValue() const {
        const float v = LowCutFreq ? LowCutFreq->EVT->GetValue() : 20.0f;
        return std::isnan(v) ? 20.0f : std::clamp(v, 20.0f, 2000.0f);
    }
    float SizeFraction() const {
        const float v = Decay ? Decay->EVT->GetValue() : 100.0f;
        return (std::isnan(v) ? 100.0f : std::clamp(v, 10.0f, 100.0f)) / 100;
    }
    uint8_t Order() const {
        const int32_t i = Latency ? Latency->getItemIndex() : OrderAtCreation - FirstListedOrder;
        return uint8_t(FirstListedOrder + std::clamp(i, 0, 5));
    }
    bool Threaded() const { return !MultiThreaded || MultiThreaded->IsOn(); }

    // The in-memory samples of file channel k (from 1), N of them.
    const float* ImpulseChannel(int32_t k, int32_t& N) const {
        N = 0;
        if (!Impulse || !Impulse->theWave) return nullptr;
        int64_t n = 0;
        const float* pcm = Impulse->theWave->MemoryPCM(k, n);
        if (!pcm || n <= 0) return nullptr;
        N = int32_t(std::min<int64_t>(n, INT32_MAX));
        return pcm;
    }
    int32_t ImpulseChannels() const {
        int32_t n = 0;
        return ImpulseChannel(1, n) ? std::max(Impulse->NBChannels(), 1) : 0;
    }

    // Module channel i takes file channel i modulo the file's channels.
    void LoadResponse(dsp::TLowLatencyConvolution32& E, int32_t i) const {
        const int32_t files = ImpulseChannels();
        if (files < 1) return;
        int32_t n = 0;
        const float* pcm = ImpulseChannel(i % files + 1, n);
        E.Clear();
        E.LoadImpulseResponse(pcm, n, SizeFraction());
    }

    // The file's channels into the running engines, repeated over the module's.
    void LoadResponses() {
        if (ImpulseChannels() < 1) return;
        for (int32_t i = 0; i < nbChannels; ++i) {
            auto* ch = ChannelDSP<TConvolutionChannel>(i);
            if (!ch) continue;
            try {
                LoadResponse(ch->Engine, i);
            } catch (const std::exception& e) {
                // That engine stays cleared; the later ones keep their responses.
                ch->Engine.LoadImpulseResponse(nullptr, 0, 1);
                TraceErrorModule(tarvo::Translate("error_impulse_not_read"), e.what());
                return;
            }
        }
    }

    void ApplyThreaded() {
        const bool on = Threaded();
        for (int32_t i = 0; i < nbChannels; ++i)
            if (auto* ch = ChannelDSP<TConvolutionChannel>(i)) ch->Engine.SetThreaded(on);
    }

    // New low cuts and engines for every channel; when one cannot be made,
    // every channel keeps its old one.
    void NewChannels() {
        const uint8_t order = Order();
        const float hz = LowCutValue();
        const bool threaded = Threaded();
        try {
            SetChannelDSP([&](int32_t i) -> std::unique_ptr<TAudioChannelDSP> {
                auto ch = std::make_unique<TConvolutionChannel>(order, hz);
                // Partitions grow with the response (the latency stays the
                // smallest's): the cost of a long response grows far slower
                // than its length, and its stages can run on the workers.
                ch->Engine.SetMaximumIRBlockOrder(dsp::TLowLatencyConvolution32::MaximumBlockOrder);
                ch->Engine.SetThreaded(threaded);
                LoadResponse(ch->Engine, i);
                return ch;
            });
        } catch (const std::exception& e) {
            TraceError(ClassName() + ": the channels keep their engines (" + e.what() + ")", true);
        }
    }

    // Main thread. A name must be a regular audio file inside the allowed
    // folders; a file that cannot be read leaves the current response.
    void LoadImpulse() {
        if (!FileName) return;
        const std::string text = FileName->EVT->GetText();
        if (text.empty()) return;
        std::string path = CommandAbsolutePath(text);
        std::error_code ec;
        if (path.empty() ||
            (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) ||
            !HasImpulseExtension(path)) {
            TraceErrorModule(tarvo::Translate("error_file_outside_allowed_folders"), text);
            return;
        }
        if (ModuleFilePath(*this, text, false).empty()) return;
        std::unique_ptr<TuAudioFile> fresh(TuAudioFile::CreateForRead(nullptr, twmNone));
        const bool loaded = fresh->LoadSample(path, 1, true, true, false, this);
        int64_t frames = 0;
        const float* pcm = loaded && fresh->theWave ? fresh->theWave->MemoryPCM(1, frames) : nullptr;
        if (!pcm || frames < 1 || fresh->NBChannels() < 1) {
            TraceErrorModule(tarvo::Translate("error_impulse_not_read"), text);
            return;
        }
        Impulse = std::move(fresh);
        LoadResponses();
    }

    std::unique_ptr<TuAudioFile> Impulse; // null until a file was read
    std::atomic<float> Coeff{1};          // "dry-wet"
    std::atomic<float> LowCutHz{20};
    std::atomic<bool> FreqChanged{false};
    float OldCoeff = 1; // the dry/wet ramp's state
    TEVT CurrCoeff, unMoinsCurrCoeff, EVTTmp;
};

} // namespace

void ConvolutionKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Reverb_Convolution_Legacy>(Out, {419, "TpgAudio_Reverb_Convolution_Legacy", "Convolution Legacy", "Audio Effects"});
}

} // namespace tarvo
