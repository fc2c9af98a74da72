// The FIR filter: each channel through a windowed-sinc kernel (low pass, high
// pass, band pass or band stop) of a whole number of blocks, by direct
// convolution: every input sample, scaled by the kernel, is added into the
// channel's accumulation ring, from which each block is read out. No latency
// is added.
//
// Threads: Process runs on the patch's thread and neither allocates nor
// waits; a frequency, type or window change only marks the kernel, which the
// next block designs again in place. A new length, block size or channel
// count makes a new kernel and new rings (cleared, read position 0) on the
// main thread, swapped in under the patch lock, so the next block starts with
// them; the old ones are freed after.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/uDspSincFIR.h"
#include "controls/standard/uListbox.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

// Posted by the filter to itself on the main queue (WParam, LParam 0).
inline constexpr intptr_t idFIRResize = 0xF0A5391;

// The kernel, its scratch and the rings of every channel, made together.
struct TFIRPlan {
    TFIRPlan(int32_t ABlock, int32_t ATaps, int32_t AChannels)
        : Block(std::max(ABlock, 1)), N(std::max(ATaps, Block)), Size((N + Block) * 40), H(size_t(N)),
          MultConv(size_t(N)), Rings(size_t(std::max(AChannels, 0)), std::vector<float>(size_t(Size))) {}

    // Block samples of x through ring c into y. Real-time safe.
    void Run(size_t c, const float* x, float* y) {
        float* ring = Rings[c].data();
        if (WritePos < Size - N) {
            // No accumulation reaches the end of the ring in this block.
            for (int32_t j = 0; j < Block; ++j) {
                uVectorMPY1nip(x[j], H.data(), MultConv.data(), N);
                for (int32_t k = 0; k < N / Block; ++k)
                    uVectorADD2(MultConv.data() + k * Block, ring + WritePos + j + k * Block, Block);
            }
        } else {
            for (int32_t j = 0; j < Block; ++j) {
                int32_t d = WritePos + j;
                for (int32_t k = 0; k < N; ++k) {
                    ring[d] += H[size_t(k)] * x[j];
                    if (++d == Size) d = 0;
                }
            }
        }
        uVectorMOVEFloat(ring + WritePos, y, Block);
        uVectorSETFloat(0, ring + WritePos, Block);
    }

    int32_t Block, N, Size;
    int32_t WritePos = 0; // a multiple of Block, below Size
    std::vector<float> H, MultConv;
    std::vector<std::vector<float>> Rings;
};

class TpgAudio_Filter_FIR final : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        LowFreq = Slider("low freq", 100);
        HiFreq = Slider("hi freq", 1000);
        filterTypeLB = List("type", "\"low pass\",\"high pass\",\"band pass\",\"band stop\"", 0);
        windowTypeLB = List("window", "blackman,hanning,hamming,\"blackman harris\",gaussian", 2);
        firLengthLB = List("fir length", LengthItems(TarvoSettings.BLOC), 1);
        Resize();
    }

    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        if (firLengthLB) Resize();
    }
    void SetBlocSize(int32_t ASize) override {
        TpgAudioModule::SetBlocSize(ASize);
        if (!firLengthLB) return;
        const int32_t i = firLengthLB->getItemIndex();
        firLengthLB->SetCommaText(LengthItems(ASize));
        firLengthLB->setItemIndex(i);
        Resize();
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        TModuleEditGuard guard(static_cast<TuModule*>(this));
        if (Plan) Design(*Plan);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        for (const TuFader* f :
             {LowFreq, HiFreq, static_cast<TuFader*>(filterTypeLB), static_cast<TuFader*>(windowTypeLB)})
            if (f && WParam == f->CallBackID) {
                CoeffChanged = true;
                return;
            }
        if ((firLengthLB && WParam == firLengthLB->CallBackID) || (WParam == idFIRResize && LParam == 0)) {
            Resize();
            return;
        }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        if (!Plan) return;
        TFIRPlan& p = *Plan;
        if (CoeffChanged) Design(p);
        const size_t n = std::min({input.size(), output.size(), p.Rings.size()});
        for (size_t c = 0; c < n; ++c) {
            const TEVT& in = *input[c]->EVT;
            TEVT& out = *output[c]->EVT;
            if (in.Flen != p.Block) {
                // Not a block of the plan's size: passed on as it came.
                in.copyto(out);
                continue;
            }
            out.setLen(in.Flen);
            p.Run(c, in.Pvalue, out.Pvalue);
        }
        p.WritePos = (p.WritePos + p.Block) % p.Size;
    }

    TuFader *LowFreq = nullptr, *HiFreq = nullptr;
    TuListBox *filterTypeLB = nullptr, *windowTypeLB = nullptr, *firLengthLB = nullptr;

  private:
    // A new plan for the current length, block size and channel count, made
    // on the main thread (posted there from any other) off the patch lock.
    void Resize() {
        if (!IsMainThread()) {
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this,
                                MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                MsgControl, idFIRResize, 0, 0);
            return;
        }
        int32_t m = firLengthLB ? firLengthLB->getItemIndex() + 1 : 1;
        if (m < 1) m = 1;
        const int32_t b = std::max<int32_t>(1, TarvoSettings.BLOC);
        auto fresh = std::make_unique<TFIRPlan>(b, m * b, nbChannels);
        Design(*fresh);
        {
            TPatchLock lock(*this);
            Plan.swap(fresh);
        }
    }
    // Real-time safe: the design routines fill the taps in place.
    void Design(TFIRPlan& P) {
        const double rate = TarvoSettings.SampleRate;
        const int32_t w = windowTypeLB ? std::max(windowTypeLB->getItemIndex(), 0) : 2;
        FWindowType = static_cast<dsp::TFIRWindowType>(std::min(w, 4));
        const float lo = float((LowFreq ? LowFreq->EVT->GetValue() : 100.0f) / rate);
        const float hi = float((HiFreq ? HiFreq->EVT->GetValue() : 1000.0f) / rate);
        switch (filterTypeLB ? filterTypeLB->getItemIndex() : 0) {
        case 1:
            dsp::DesignHighPassFIR(P.H, FWindowType, hi);
            break;
        case 2:
            dsp::DesignBandPassFIR(P.H, FWindowType, lo, hi);
            break;
        case 3:
            dsp::DesignBandStopFIR(P.H, FWindowType, lo, hi);
            break;
        default:
            dsp::DesignLowPassFIR(P.H, FWindowType, lo);
            break;
        }
        CoeffChanged = false;
    }
    static std::string LengthItems(int32_t Block) {
        std::string s;
        for (int32_t m = 1; m <= 8; ++m)
            s += (m > 1 ? "," : "") + std::to_string(m * std::max(Block, 1));
        return s;
    }
    TuFader* Slider(const std::string& Capt, float V) {
        TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(this, Capt, 0, 0, "Hz", "%.1f");
        registerControlDirectCallBack(f, true, true, true);
        f->CallBackProc = {};
        f->SetMinMax(20, 22500);
        f->LogScale = lsLog;
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    }
    TuListBox* List(const std::string& Capt, const std::string& Items, int32_t Index) {
        TuListBox* l = TuListBox::CreateComboBox(this, Capt, 0, 0, Items);
        registerControlDirectCallBack(l, true, false, true);
        l->CallBackProc = {};
        l->setItemIndex(Index);
        l->DefaultValue = float(Index);
        return l;
    }

    // Swapped under the patch lock; the block reads it under that lock.
    std::unique_ptr<TFIRPlan> Plan;
    dsp::TFIRWindowType FWindowType = dsp::TFIRWindowType::wtHamming;
    std::atomic<bool> CoeffChanged{false};
};

} // namespace

void FIRFilterKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Filter_FIR>(Out, {820, "TpgAudio_Filter_FIR", "FIR", "Audio Filters"});
}

} // namespace tarvo
