// The wavetable oscillator: one period read from a table, either one of the
// four band-limited built sets (shared by every instance, one table per note)
// or a table of the instance's own from the "wavetable array" inlet or the
// first channel of a "wavetable file".
//
// Tables are published, never edited: a rebuild (first creation, a rate
// change) or a fill makes a new immutable set off the block and swaps it in;
// a block takes the newest at its start without waiting, and a replaced set
// is freed by a later publisher once no block holds it. So no block waits or
// repeats the previous one, and no block frees memory.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "audio/dsp/uDspWaveTables.h"
#include "audio/files/uAudioFile.h"
#include "audio/files/uFileWaveIn.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/audio/pgAudioOscillators.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

using namespace dsp;

namespace {

// One published value and the ones it replaced. Readers (any thread) never
// block; Publish and Collect run off the block (or, for an instance's own
// tables, on the one thread that fills them).
template <class T> class TPublished {
  public:
    struct Node {
        T Value;
        std::atomic<int32_t> Users{0};
    };
    ~TPublished() {
        delete Current.load();
        for (Node* n : Retired)
            delete n;
    }
    // Keeps Held on the newest node (a reference counted while held).
    void Refresh(Node*& Held) {
        if (Current.load() == Held) return;
        Acquiring.fetch_add(1);
        Node* n = nullptr;
        for (;;) {
            n = Current.load();
            if (!n) break;
            n->Users.fetch_add(1);
            if (Current.load() == n) break;
            n->Users.fetch_sub(1);
        }
        Acquiring.fetch_sub(1);
        Drop(Held);
        Held = n;
    }
    static void Drop(Node*& Held) {
        if (Held) Held->Users.fetch_sub(1);
        Held = nullptr;
    }
    Node* Peek() const { return Current.load(); }
    void Publish(T&& V) {
        Node* n = new Node{std::move(V)};
        std::lock_guard g(Lock);
        if (Node* old = Current.exchange(n)) Retired.push_back(old);
        CollectLocked();
    }
    void Collect() {
        std::lock_guard g(Lock);
        CollectLocked();
    }
    std::mutex BuildLock; // one rebuild at a time

  private:
    // A retired node no reader holds and none is about to take.
    void CollectLocked() {
        if (Acquiring.load() != 0) return;
        std::erase_if(Retired, [](Node* n) {
            if (n->Users.load() != 0) return false;
            delete n;
            return true;
        });
    }
    std::atomic<Node*> Current{nullptr};
    std::atomic<int32_t> Acquiring{0};
    std::mutex Lock;
    std::vector<Node*> Retired;
};

struct TBuiltSets {
    double SampleRate = 0;
    std::array<TWaveTableArray, 4> Sets;
};

TPublished<TBuiltSets>& BuiltSets() {
    static TPublished<TBuiltSets> s;
    return s;
}

// Builds the four sets when the published ones are for another rate.
void UpdateBuiltSets(double SR) {
    TPublished<TBuiltSets>& b = BuiltSets();
    std::lock_guard g(b.BuildLock);
    if (auto* n = b.Peek(); n && n->Value.SampleRate == SR) return;
    TBuiltSets s;
    s.SampleRate = SR;
    for (int32_t t = 0; t < 4; ++t)
        s.Sets[size_t(t)] = BuildWaveTableSet(TWaveTableType(t), SR);
    b.Publish(std::move(s));
}

using TOwnTable = TPublished<TWaveTableArray>;

class TpgAudio_Oscillator_Wavetable : public TpgOscillatorBase {
  public:
    using TpgOscillatorBase::TpgOscillatorBase;
    ~TpgAudio_Oscillator_Wavetable() override {
        TPublished<TBuiltSets>::Drop(HeldBuilt);
        TOwnTable::Drop(HeldArray);
        TOwnTable::Drop(HeldFile);
        BuiltSets().Collect();
    }

    void CreateControls() override {
        CreateBaseControls();
        Frequency->SetMinMax(0, WaveTableMaxFrequency);
        Frequency->EVT->MinMaxNoLimit = 1;
        OscillatorType =
            TuListBox::CreateComboBox(this, "type", 0, 0, "square,saw,triangle,sin,array input,file");
        registerControlDirectCallBack(OscillatorType, true, false, true);
        OscillatorType->setItemIndex(0);
        ArrayValue = TuFader::CreateArrayValue(this, "wavetable array", 0, 0, "", "%g");
        registerControlDirectCallBack(ArrayValue, true, true, true);
        ArrayValue->EVT->MinMaxNoLimit = 1;
        ArrayValue->EVT->setLen(0);
        SetSeparator(ArrayValue, true, "user wavetable");
        FileName = TuFader::CreateFileName(this, "wavetable file", "wav,aiff,aif,mp3,flac,bwf",
                                           "Audio files | *.wav; *.aif; *.aiff; *.mp3; *.bwf", 0, 0, "");
        registerControl(FileName, true, false, true);
        Waveform = TuFader::CreateArrayValue(this, "waveform", 0, 0, "", "%g");
        registerControlNoCallBack(Waveform, false, true, true);
        Waveform->EVT->MinMaxNoLimit = 1;
        SetSeparator(Waveform, true, "display");
        UpdateBuiltSets(TarvoSettings.SampleRate);
        UpdateDisplay();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && OscillatorType && WParam == OscillatorType->CallBackID) {
            testtyp.store(std::clamp(OscillatorType->getItemIndex(), 0, 5));
            UpdateDisplay();
        } else if (LParam == 0 && ArrayValue && WParam == ArrayValue->CallBackID) {
            FillArray();
        } else if (LParam == 0 && FileName && WParam == FileName->CallBackID) {
            FillFile();
        } else {
            TpgOscillatorBase::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    // Patches of save version 99 or earlier listed the types in another order.
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgOscillatorBase::LoadData(AIniFile, nam);
        TuModuleOwner* p = Patch();
        if (!p || p->LoadedSaveVersion() > 99 || !OscillatorType) return;
        static constexpr int32_t Renumber[] = {0, 2, 1, 4, 5};
        if (const int32_t i = OscillatorType->getItemIndex(); i >= 0 && i < 5) {
            OscillatorType->setItemIndex(Renumber[i]);
            testtyp.store(Renumber[i]);
            UpdateDisplay();
        }
    }

    void SetSamplerate(double ASampleRate) override {
        TpgOscillatorBase::SetSamplerate(ASampleRate);
        UpdateBuiltSets(ASampleRate);
    }

    void Process() override {
        if (ProcessOnOff()) return;
        const TWaveTableArray* set = SelectSet();
        TEVT& out = *outPut->EVT;
        if (!set || set->empty()) {
            out.ClearAudio();
            ApplyAmplitude();
            return;
        }
        const float f = std::min(WaveTableMaxFrequency, std::fabs(Frequency->EVT->GetValue()));
        const TWaveTable& T = (*set)[size_t(WaveTableIndex(f, int32_t(set->size())))];
        const int32_t G = T.len;
        if (G <= 0) {
            out.ClearAudio();
            return;
        }
        const int32_t N = BlockSize();
        out.setLen(N);
        const bool own = f == T.freq;
        mPhaseinc = T.freq > 0 ? (1.0f / G) * f / T.freq : 0.0f;
        ReadWaveTableBlock(T, mPhase, mPhaseinc, own, out.Pvalue, N);
        ApplyAmplitude();
    }

  private:
    // The set of the selected source, taking the newest published one.
    const TWaveTableArray* SelectSet() {
        const int32_t t = testtyp.load();
        if (t == wtArray) {
            ArrayWT.Refresh(HeldArray);
            return HeldArray ? &HeldArray->Value : nullptr;
        }
        if (t == wtFile) {
            FileWT.Refresh(HeldFile);
            return HeldFile ? &HeldFile->Value : nullptr;
        }
        BuiltSets().Refresh(HeldBuilt);
        return HeldBuilt ? &HeldBuilt->Value.Sets[size_t(std::clamp(t, 0, 3))] : nullptr;
    }

    static TWaveTableArray OneTable(const float* V, int64_t n) {
        TWaveTableArray a(1);
        if (n > 0) {
            a[0].wave.assign(V, V + n);
            a[0].len = int32_t(n);
            a[0].freq = float(TarvoSettings.SampleRate / double(n));
            GuardWaveTable(a[0]);
        }
        return a;
    }

    void FillArray() {
        const TEVT& e = *ArrayValue->EVT;
        ArrayWT.Publish(OneTable(e.Pvalue, std::max(0, e.Flen)));
        UpdateDisplay();
    }

    // Main thread (queued): the file is read before its table is published.
    void FillFile() {
        std::string name = FileName->EVT->GetText();
        if (!name.empty()) {
            std::unique_ptr<TuAudioFile> w(TuAudioFile::CreateForRead(nullptr, twmNone));
            int64_t n = 0;
            const float* pcm = nullptr;
            if (w->LoadSample(name, 1, false, false, false, this) && w->theWave)
                pcm = w->theWave->MemoryPCM(1, n);
            if (!pcm) n = 0;
            if (n > 0) {
                TPatchLock lock(*this);
                TEVT& a = *ArrayValue->EVT;
                a.setLen(int32_t(std::min<int64_t>(n, INT32_MAX)));
                std::copy(pcm, pcm + a.Flen, a.Pvalue);
            }
            FileWT.Publish(OneTable(pcm, n));
        }
        UpdateDisplay();
    }

    // "waveform": up to 1024 points spread over the first table of the set.
    void UpdateDisplay() {
        if (!Waveform) return;
        TEVT& d = *Waveform->EVT;
        d.setLen(1);
        d.Pvalue[0] = 0;
        const int32_t t = testtyp.load();
        const TWaveTableArray* set = nullptr;
        TPublished<TBuiltSets>::Node* b = nullptr;
        TOwnTable::Node* own = nullptr;
        TOwnTable* slot = t == wtArray ? &ArrayWT : t == wtFile ? &FileWT : nullptr;
        if (slot) {
            slot->Refresh(own);
            if (own) set = &own->Value;
        } else {
            BuiltSets().Refresh(b);
            if (b) set = &b->Value.Sets[size_t(std::clamp(t, 0, 3))];
        }
        if (set && !set->empty()) {
            const TWaveTable& T = (*set)[0];
            const int32_t L = T.len, m = std::min(L, 1024);
            if (m > 0) {
                d.setLen(m);
                for (int32_t i = 0; i < m; ++i)
                    d.Pvalue[i] = T.wave[size_t(int64_t(i) * L / m)];
            }
        }
        TOwnTable::Drop(own);
        TPublished<TBuiltSets>::Drop(b);
    }

    TuFader *FileName = nullptr, *ArrayValue = nullptr, *Waveform = nullptr;
    std::atomic<int32_t> testtyp{0};
    TOwnTable ArrayWT, FileWT;
    TPublished<TBuiltSets>::Node* HeldBuilt = nullptr;
    TOwnTable::Node *HeldArray = nullptr, *HeldFile = nullptr;
    float mPhaseinc = 0;
    float mPhase = 0;
};

} // namespace

void WavetableOscillatorKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Oscillator_Wavetable>(Out, {431, "TpgAudio_Oscillator_Wavetable", "Oscil WaveTable", "Audio Sources"});
}

} // namespace tarvo
