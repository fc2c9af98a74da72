// The audio delay: one delay line per channel with feedback, usable as a comb,
// feedback-comb or all-pass filter, with low-pass damping in the loop. A
// delay that moves is ramped per sample and read between two samples; a
// steady one is read at a whole sample. A delay of exactly one block of values
// modulates the delay per sample.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBlockHeap.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uGlobals.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

enum TdspDelayLineMode : int32_t { dlDelay = 0, dlComb = 1, dlFeedbackComb = 2, dlAllpass = 3 };

// The ring of a delay of Ms milliseconds (two samples spare for the
// interpolated read).
int32_t RingSize(double Ms) {
    const double n = std::nearbyint(Ms * static_cast<double>(TarvoSettings.SampleRate) / 1000.0) + 2;
    return static_cast<int32_t>(std::clamp(n, 2.0, double(INT32_MAX / 2)));
}

// Where a ring's next block writes, kept by the module from block to block
// so that the next block can ask for the ring's cache lines before it
// reaches the line itself: a hint only (a prefetch neither reads nor
// faults), right while the ring is neither moved nor resized.
struct TRingHint {
    const float* Ring = nullptr;
    int32_t Size = 0, Write = 0;
    // Asks for the cache lines a block of N samples Whole back reads and writes.
    void Prefetch(int32_t Whole, int32_t N) const {
        if (!Ring || Size <= 0) return;
        int32_t w = Write, r = w - (Whole < Size ? Whole : Whole % Size);
        if (r < 0) r += Size;
        for (int32_t k = 0; k < N; k += 16) {
            __builtin_prefetch(Ring + (r < Size ? r : r - Size));
            __builtin_prefetch(Ring + (w < Size ? w : w - Size), 1);
            r += 16;
            w += 16;
        }
    }
};

// One channel's delay line. Real-time safe: Process neither allocates nor locks.
struct TdspDelayLine {
    using TRing = std::vector<float, TBlockHeapAllocator<float>>;
    float Feedback = 0;   // percent, as last received
    float CurrDeca = 0;   // the smoothed feedback gain
    float TargetDeca = 0; // Feedback / 100 for the current block
    int32_t StreamSize = 0;
    // From the heap of what blocks read, in 2 MB pages where the system
    // allows: a chain of delays reaches a thousand rings each block.
    TRing Stream;
    int32_t writePtr = 0;
    TdspDelayLineMode DelayLineMode = dlDelay;
    float DampLPA = 1, DampLPB = 0;
    float MemoDampLP = 0;

    explicit TdspDelayLine(int32_t Size) {
        StreamSize = std::max(Size, 2);
        Stream.assign(size_t(StreamSize), 0.0f);
    }
    // Takes Ring (made apart, of the new size, zeroed: its own size, as a
    // ring made for it would be) with this line's first samples copied in;
    // Ring is left the old one, to be freed outside the patch lock.
    void Take(TRing& Ring) {
        std::copy_n(Stream.begin(), std::min(Ring.size(), Stream.size()), Ring.begin());
        Stream.swap(Ring);
        StreamSize = std::max(static_cast<int32_t>(Stream.size()), 2);
        if (writePtr >= StreamSize) writePtr = 0;
    }
    void Clear() { std::fill(Stream.begin(), Stream.end(), 0.0f); }
    // Where the next block writes, for the hint below.
    TRingHint Hint() const { return {Stream.data(), StreamSize, writePtr >= StreamSize ? 0 : writePtr}; }
    // Len samples of x (the inlet's, never written: its first is read with
    // the 1e-10 that keeps the line off denormals) into y. Fixed mode reads
    // Whole samples back; fractional mode reads between the samples
    // OffsetInt[k] and OffsetInt[k] - 1 back with weight TruncError[k].
    void Process(const float* x, int32_t Len, float* y, int32_t B, bool Fractional, int32_t Whole,
                 int32_t* OffsetInt, const float* TruncError) {
        const int32_t n = std::min(B, Len);
        if (!Fractional && Whole == 0) {
            std::memcpy(y, x, size_t(std::max(Len, 0)) * sizeof(float));
            return;
        }
        TargetDeca = Feedback / 100.0f;
        if (n <= 0) return;
        float* s = Stream.data();
        const int32_t size = StreamSize;
        // Reads are taken modulo the ring: a delay longer than the ring wraps
        // (divided only then: a division costs a block as much as its copy).
        const int32_t whole = Whole < size ? Whole : Whole % size;
        if (!Fractional && DelayLineMode == dlDelay && CurrDeca == 0 && TargetDeca == 0 && DampLPA == 1 &&
            DampLPB == 0) {
            PlainDelay(x, y, n, whole);
            return;
        }
        for (int32_t k = 0; k < n; ++k) {
            if (writePtr >= size) writePtr = 0;
            float r;
            if (Fractional) {
                if (OffsetInt[k] < 2) OffsetInt[k] = 2;
                const int32_t o = OffsetInt[k] < size ? OffsetInt[k] : OffsetInt[k] % size;
                const float t = TruncError[k];
                int32_t i0 = writePtr - o;
                if (i0 < 0) i0 += size;
                const int32_t i1 = i0 + 1 == size ? 0 : i0 + 1;
                r = (1 - t) * s[i0] + t * s[i1];
            } else {
                int32_t i = writePtr - whole;
                if (i < 0) i += size;
                r = s[i];
            }
            const float g = CurrDeca = 0.999f * CurrDeca + 0.001f * TargetDeca;
            const float xk = GuardedSample(x, k);
            float out, ring;
            switch (DelayLineMode) {
            case dlComb:
                out = Damp(xk + g * r);
                ring = xk;
                break;
            case dlFeedbackComb:
                out = Damp(xk + g * r);
                ring = out;
                break;
            case dlAllpass:
                out = Damp(g * xk + r);
                ring = xk - g * out;
                break;
            default:
                out = Damp(r);
                ring = xk + g * out;
                break;
            }
            if (std::isnan(out)) {
                // A non-number would circulate for ever: the line starts again empty.
                Clear();
                out = MemoDampLP = 0;
                ring = 0;
            }
            y[k] = out;
            s[writePtr++] = std::isnan(ring) ? 0.0f : ring;
        }
    }
    // A pure delay (no feedback, no damping, a whole delay), without the
    // per-sample smoothing and filter chains, which leave every finite value
    // as it is: y is the ring read Whole samples back, the ring takes x. It
    // goes by runs that wrap neither the reading nor the writing place and
    // read nothing the run itself writes (the reading place is ahead of the
    // writing one or apart from it), each one pass of copy out and in. The
    // ring never holds a non-number (every write puts 0 in its place), so
    // what is read needs no look.
    void PlainDelay(const float* x, float* y, int32_t n, int32_t whole) {
        float* s = Stream.data();
        const int32_t size = StreamSize;
        for (int32_t k = 0; k < n;) {
            if (writePtr >= size) writePtr = 0;
            int32_t r = writePtr - whole;
            if (r < 0) r += size;
            int32_t len = std::min({n - k, size - writePtr, size - r});
            if (whole > 0) len = std::min(len, whole);
            // One pass for the copy out and the copy in, four samples a step.
            const float* from = s + r;
            float* w = s + writePtr;
            int32_t j = 0;
            for (; j + 4 <= len; j += 4) {
                _mm_storeu_ps(y + k + j, _mm_loadu_ps(from + j));
                const __m128 v = _mm_loadu_ps(x + k + j);
                _mm_storeu_ps(w + j, _mm_and_ps(v, _mm_cmpord_ps(v, v)));
            }
            for (; j < len; ++j) {
                y[k + j] = from[j];
                const float v = x[k + j];
                w[j] = v != v ? 0.0f : v;
            }
            if (k == 0) {
                const float v = GuardedSample(x, 0);
                w[0] = v != v ? 0.0f : v;
            }
            writePtr += len;
            k += len;
        }
        MemoDampLP = y[n - 1];
    }
    float Damp(float v) {
        MemoDampLP = DampLPA * v + DampLPB * MemoDampLP;
        return MemoDampLP;
    }
};

float SmoothFactor(int32_t Index) {
    switch (Index) {
    case 1:
        return 0.9995f;
    case 2:
        return 0.9999f;
    default:
        return 0.99f; // "fast", or no selection
    }
}

class TpgAudio_Delay : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Delay";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        // The block only reads its inlets: a wire lends its block, no copy.
        InletsReadOnly = true;
        TpgAudioModule::CreateControls();
        const float R = static_cast<float>(TarvoSettings.SampleRate);
        delay = Slider("delay", " ms", "%.2f", 0, 2000, 1000, true, true);
        delay->LogScale = lsLog;
        SetSeparator(delay, true, "");
        Feed = Slider("feedback", "%", "%.2f", 0, 100, 0, true, true);
        delayMax = Slider("delay max", " ms", "%.2f", 10, 60000, 2000, false, false);
        delayMax->LogScale = lsLog;
        delayMax->SavedName = "max";
        numSamples = Slider("num samples", "", "%.0f", 0, 2 * R, R, false, false);
        clearBuff = TuButton::CreateButton<TuOpButton>(this, "clear", 0, 0, false);
        registerControlDirectCallBack(clearBuff, true, false, false);
        clearBuff->CallBackProc = {};
        SetSeparator(clearBuff, true, "");
        typ = TuListBox::CreateComboBox(this, "type", 0, 0, "delay,comb filter,feedback comb,all pass");
        registerControlDirectCallBack(typ, true, false, true);
        typ->CallBackProc = {};
        typ->setItemIndex(0);
        damping = Slider("damping", "%", "%.2f", 0, 99, 0, false, true);
        smooth = TuSwitch::CreateRightLed<TuOpSwitch>(this, "smooth", 0, 0);
        registerControlDirectCallBack(smooth, true, false, false);
        smooth->CallBackProc = {};
        smooth->SetValue(1, false);
        smooth->DefaultValue = 1;
        SetSeparator(smooth, true, "smoothing");
        smoothMode = TuListBox::CreateComboBox(this, "smooth speed", 0, 0, "fast,medium,slow");
        registerControlDirectCallBack(smoothMode, true, false, false);
        smoothMode->CallBackProc = {};
        smoothMode->setItemIndex(2);
        dly.create(this, std::max<int32_t>(1, TarvoSettings.BLOC));
        SetBlocSize(TarvoSettings.BLOC);
    }

    // New lines for the new channels, sized from "delay max" and set from the
    // controls as they stand.
    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        const int32_t size = RingSize(delayMax ? delayMax->EVT->GetValue() : 2000.0f);
        TLines lines;
        lines.reserve(size_t(std::max(nbChannels, 0)));
        for (int32_t c = 0; c < nbChannels; ++c) {
            lines.emplace_back(size);
            TdspDelayLine& l = lines.back();
            if (Feed) l.Feedback = Feed->EVT->GetValue();
            if (typ) l.DelayLineMode = static_cast<TdspDelayLineMode>(std::clamp(typ->getItemIndex(), 0, 3));
            if (damping) SetDamping(l, damping->EVT->GetValue());
        }
        LockPatch();
        Lines.swap(lines);
        unLockPatch();
    }

    void SetBlocSize(int32_t ASize) override {
        TpgAudioModule::SetBlocSize(ASize);
        const int32_t B = std::max<int32_t>(1, ASize);
        LockPatch();
        OffsetInt.assign(size_t(B), 0);
        TruncError.assign(size_t(B), 0.0f);
        Quiet.assign(size_t(B), SilenceValue);
        dly.setMaxLen(B);
        unLockPatch();
        DelayMaxChanged();
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        DelayMaxChanged();
    }

    // Rings to "delay max", keeping their samples; "delay" and "num samples"
    // follow the new maximum.
    void DelayMaxChanged() {
        if (!delayMax) return;
        const float m = delayMax->EVT->GetValue();
        const int32_t size = RingSize(m);
        // Keeps the samples up to the smaller size (new ones are 0). The new
        // rings are made and the old ones freed outside the lock (the lines
        // change on this thread only; their samples are copied under it).
        std::vector<TdspDelayLine::TRing> rings(Lines.size());
        for (size_t c = 0; c < rings.size(); ++c)
            if (Lines[c].StreamSize != size) rings[c].assign(size_t(size), 0.0f);
        LockPatch();
        for (size_t c = 0; c < Lines.size() && c < rings.size(); ++c)
            if (!rings[c].empty()) Lines[c].Take(rings[c]);
        unLockPatch();
        delay->SetMaxValue(m);
        numSamples->SetMinMax(0, float(size));
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        const double R = TarvoSettings.SampleRate;
        if (delay && WParam == delay->CallBackID) {
            numSamples->SetValueNoCallBack(static_cast<float>(delay->EVT->GetValue() * R / 1000.0));
        } else if (numSamples && WParam == numSamples->CallBackID) {
            const float n = numSamples->EVT->GetValue();
            delay->SetValueNoCallBack(n > 0 ? static_cast<float>(1000.0 * n / R) : 0.0f);
        } else if (delayMax && WParam == delayMax->CallBackID) {
            DelayMaxChanged();
        } else if (clearBuff && WParam == clearBuff->CallBackID) {
            ClearAll();
        } else if (Feed && WParam == Feed->CallBackID) {
            for (auto& l : Lines)
                l.Feedback = Feed->EVT->GetValue();
        } else if (typ && WParam == typ->CallBackID) {
            for (auto& l : Lines)
                l.DelayLineMode = static_cast<TdspDelayLineMode>(std::clamp(typ->getItemIndex(), 0, 3));
        } else if (damping && WParam == damping->CallBackID) {
            for (auto& l : Lines)
                SetDamping(l, damping->EVT->GetValue());
        } else if ((smooth && WParam == smooth->CallBackID) ||
                   (smoothMode && WParam == smoothMode->CallBackID)) {
            // read in Process
        } else {
            TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    // The list runs the block straight from its step, which carries the
    // first channel's events (they stay the module's while the list stands):
    // a block reaches them without going through the module's jacks. It
    // asks for nothing ahead (TBlockRoutine::Ahead): to know the next
    // block's ring the list would read that module's own fields first, a
    // wait of their own before this block, while the rings' lines come no
    // sooner: a chain of delays ran a quarter slower so.
    // The patch the list binds the routine in is kept with it: a block run
    // from the routine asks it for its activation without the cast that
    // finds a module's patch (the list binds anew whenever the module moves).
    TBlockRoutine BlockRoutine() override {
        if (input.empty() || output.empty() || !input[0] || !output[0]) return {};
        BoundParent = PatchParent;
        BoundPatch = Patch();
        return {[](const TBlockRoutine& R) { static_cast<TpgAudio_Delay*>(R.Module)->Block(R.Ev[0], R.Ev[1]); },
                this,
                {input[0]->EVT, output[0]->EVT}};
    }
    void Process() override { Block(nullptr, nullptr); }

    // In0 and Out0: the first channel's events if known, else null.
    void Block(TEVT* In0, TEVT* Out0) {
        // The first line's ring where a steady delay reads and writes this
        // block, asked for before the controls are read, so that the two
        // waits overlap.
        const int32_t N = std::max<int32_t>(1, TarvoSettings.BLOC);
        Ring0.Prefetch(OffsetIntNoInterpo, N);
        if (Out0 && Out0->Pvalue)
            for (int32_t k = 0; k < N; k += 16)
                __builtin_prefetch(Out0->Pvalue + k, 1);
        if (ProcessActive()) return;
        const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
        const float perMs = static_cast<float>(TarvoSettings.SampleRate / 1000.0);
        if (OffsetInt.size() < size_t(B)) {
            OffsetInt.resize(size_t(B), 0);
            TruncError.resize(size_t(B), 0.0f);
        }
        dly.setLen(B);
        TuModuleOwner* p = In0 && PatchParent == BoundParent ? BoundPatch : Patch();
        if (p && p->PatchJustActivated()) ClearAll();
        // An inlet without samples takes a block of silence (the 1e-10 of a
        // cleared block) in its own storage; one lent a wire's block is never
        // written (the wire's source is another module's outlet) and reads
        // the same block from the module.
        if (Quiet.size() < size_t(B)) Quiet.assign(size_t(B), SilenceValue);
        bool regular = true;
        const size_t channels = std::min(input.size(), output.size());
        const auto inlet = [&](size_t c) -> TEVT& { return c == 0 && In0 ? *In0 : *input[c]->EVT; };
        const auto outlet = [&](size_t c) -> TEVT& { return c == 0 && Out0 ? *Out0 : *output[c]->EVT; };
        for (size_t c = 0; c < channels; ++c) {
            TEVT& in = inlet(c);
            if (in.Flen <= 0 && !in.Borrowed()) in.ClearAudio();
            const int32_t len = in.Flen > 0 ? in.Flen : B;
            if (len != B) regular = false;
            outlet(c).setLen(len);
        }
        const TEVT& d = *delay->EVT;
        bool fractional = true;
        int32_t whole = 0;
        if (d.Flen == B && regular) {
            uVectorMOVEFloat(d.Pvalue, dly.Pvalue, B);
            uVectorMPY1(perMs, dly.Pvalue, B);
            oldDlyLine = dly.Pvalue[B - 1];
        } else {
            const float D = NearestEven(d.GetValue() * perMs);
            if (D != oldDlyLine && smooth->EVT->GetValue() == 1.0f) {
                if (std::fabs(oldDlyLine - D) / std::max(std::fabs(D), 1.0f) < 0.001f) {
                    uVectorSETFloat(D, dly.Pvalue, B);
                    oldDlyLine = D;
                } else {
                    uVectorSmooth(oldDlyLine, dly.Pvalue, D, SmoothFactor(smoothMode->getItemIndex()), B);
                }
            } else {
                fractional = false;
                whole = OffsetIntNoInterpo = static_cast<int32_t>(std::clamp(D, 0.0f, float(INT32_MAX / 2)));
                oldDlyLine = D;
            }
        }
        if (fractional) {
            for (int32_t k = 0; k < B; ++k) {
                const float v = std::clamp(dly.Pvalue[k], 0.0f, float(INT32_MAX / 2));
                OffsetInt[size_t(k)] = static_cast<int32_t>(v);
                TruncError[size_t(k)] = 1 - (v - float(OffsetInt[size_t(k)]));
            }
        }
        for (size_t c = 0; c < Lines.size() && c < channels; ++c) {
            const TEVT& in = inlet(c);
            const bool empty = in.Flen <= 0;
            Lines[c].Process(empty ? Quiet.data() : in.Pvalue, empty ? B : in.Flen, outlet(c).Pvalue, B,
                             fractional, whole, OffsetInt.data(), TruncError.data());
        }
        Ring0 = Lines.empty() ? TRingHint{} : Lines[0].Hint();
    }

    void ClearAll() {
        for (auto& l : Lines)
            l.Clear();
        for (TuVuMeter* o : output)
            o->EVT->ClearAudio();
    }

    TuFader *delay = nullptr, *Feed = nullptr, *delayMax = nullptr, *numSamples = nullptr, *damping = nullptr;
    TuButton* clearBuff = nullptr;
    TuListBox *smoothMode = nullptr, *typ = nullptr;
    TuSwitch* smooth = nullptr;
    std::vector<int32_t> OffsetInt;
    int32_t OffsetIntNoInterpo = 0;
    std::vector<float> TruncError;
    std::vector<float> Quiet; // the block an inlet without samples reads
    TRingHint Ring0;          // the first line's ring as the last block left it
    const TuComponent* BoundParent = nullptr; // the patch when the list last bound the routine
    TuModuleOwner* BoundPatch = nullptr;      // and that patch as the module's owner
    TEVT dly;
    float oldDlyLine = 0;
    // Held in place, beside the module in the heap of what blocks read: a
    // block reaches its ring one step sooner.
    using TLines = std::vector<TdspDelayLine, TBlockHeapAllocator<TdspDelayLine>>;
    TLines Lines;

  protected:
    // A rebuild frees the controls before CreateControls runs again, and
    // nbChannelsChanged and DelayMaxChanged read these fields on the way.
    void ForgetControl(const TuFader* AControl) override {
        TpgAudioModule::ForgetControl(AControl);
        ForgetFields(AControl, delay, Feed, delayMax, numSamples, damping, clearBuff, smoothMode, typ, smooth);
    }

  private:
    static void SetDamping(TdspDelayLine& l, float Percent) {
        l.DampLPB = Percent / 100.0f;
        l.DampLPA = 1 - Percent / 100.0f;
    }
    TuFader* Slider(const std::string& Capt, const std::string& Symb, const std::string& Format, float Lo,
                    float Hi, float V, bool Direct, bool Visible) {
        TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(this, Capt, 0, 0, Symb, Format);
        if (Direct) {
            registerControlDirectCallBack(f, true, false, Visible);
            f->CallBackProc = {};
        } else {
            registerControl(f, true, false, Visible);
        }
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    }
};

} // namespace

void AudioDelayKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Delay>(Out, {328, "TpgAudio_Delay", "Delay", "Audio Effects"});
}

} // namespace tarvo
