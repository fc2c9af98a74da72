// The partial tracker: each block, the newest 2048 samples of the input are
// windowed and transformed; up to five spectral peaks below an eighth of the
// sample rate are picked, and the root note whose harmonic series lines up
// best with them is reported as a tempered frequency and as a note-on (once
// per new note, never a note-off).
#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/standard/uVuMeter.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "modules/audio/FFTReal.h"
#include "modules/audio/pgAudioOperators.h"
#include "primitives/TuBuffer.h"

namespace tarvo {

namespace {

constexpr int32_t FrameLength = 2048;
constexpr int32_t HistoryLength = 8192;
// An eighth of the 2048-sample frame: at 48000 Hz a bin is 23.4375 Hz wide, so bin 256 lies at
// 6000 Hz.
constexpr int32_t LastBin = 256;
constexpr int32_t MaxPeaks = 5;
// Distances in semitones from a root up to its partials, following 12 * log2(k): 12 for k = 2, 24
// for k = 4, 27.86 for k = 5.
constexpr float HarmonicOffsets[MaxPeaks] = {0, 12, 19.2f, 24, 27.86f};

// Process feeds the history and sends the results; CalcFreqPrecise analyses the window. Buffer,
// OldNbPics and lastOutNote carry state from block to block.
class TpgAudio_Analysis_Partial_Tracker : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgAudio_Analysis_Partial_Tracker() override = default;

    // Must run before Process, which uses these controls and buffers without null checks, apart
    // from OnOff.
    void CreateControls() override {
        SetBackColor(Palette(clAudioModuleColor));
        CreateOnOff();
        Input = TuVuMeter::CreateHorPCM(this, "in", 0, 0);
        registerControlNoCallBack(Input, true, false, true);
        Quiet(Input);
        Input->EVT->ClearAudio();
        SetSeparator(Input, true, "");
        OutFreq = TuFader::CreateIntSlider<TuOpFader>(this, "freq", 0, 0, "Hz");
        registerControlNoCallBack(OutFreq, false, true, true);
        Quiet(OutFreq);
        OutFreq->SetMinMax(0, 10000);
        OutFreq->SetEditEnabled(false);
        OutFreq->EVT->setLen(1);
        shift = TuFader::CreateIntSlider<TuOpFader>(this, "shift", 0, 0, "st");
        registerControlNoCallBack(shift, true, false, true);
        Quiet(shift);
        shift->SetMinMax(-48, 48);
        shift->SetValue(0, false);
        shift->DefaultValue = 0;
        MIDIOut = TuFader::CreateMIDIFader<TuOpFader>(this, "midi out", 0, 0);
        registerControlNoCallBack(MIDIOut, false, true, true);
        Quiet(MIDIOut);
        TabPartialFreq = PeakArray("peak freqs", 20000);
        TabPartialLevel = PeakArray("peak levels", 100);
        MinNoteRange = Note("min note", 16);
        MaxNoteRange = Note("max note", 110);
        Buffer = std::make_unique<TuBuffer>(HistoryLength, FrameLength);
        MouseOverHint = tarvo::Translate("hint_note_on_only");
        fft = std::make_unique<TFFTReal>(FrameLength);
        ArrayTime.assign(FrameLength, 0.0f);
        ArrayFreq.assign(FrameLength, 0.0f);
        WinBlackmanOpt.assign(FrameLength, 1.0f);
        // Despite the vector's name, the window it holds is a Hann window.
        FillHannWindow(WinBlackmanOpt.data(), FrameLength);
        BlockIn.assign(FrameLength, 0.0f);
    }

    void Process() override {
        const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
        // A block longer than the history's window adds only its newest
        // FrameLength samples: older ones would leave the window anyway.
        const int32_t n = std::min(B, FrameLength);
        TEVT& midi = *MIDIOut->EVT;
        // While off, silence still moves through the history, so switching on again does not
        // analyse sound from before the pause.
        if (OnOff && OnOff->EVT->GetValue() != 1.0f) {
            midi.setLen(0);
            std::fill(BlockIn.begin(), BlockIn.begin() + n, 0.0f);
            Buffer->putBlocIncrement(BlockIn, n);
            return;
        }
        const TEVT& in = *Input->EVT;
        // The input may be shorter than a block. With B and Flen at 4096, from is 2048 and the
        // last 2048 samples are taken; with Flen at 0, nothing is copied and the block becomes
        // silence.
        const int32_t have = std::max(0, std::min(in.Flen, B));
        const int32_t from = std::max(0, have - n); // the newest samples of the block
        const int32_t got = have - from;
        if (got > 0) uVectorMOVEFloat(in.Pvalue + from, BlockIn.data(), got);
        std::fill(BlockIn.begin() + got, BlockIn.begin() + n, 0.0f);
        Buffer->putBlocIncrement(BlockIn, n);
        // Cleared before the early return below, or the last note-on would be sent again in blocks
        // without a note.
        midi.setLen(0);
        const float p = CalcFreqPrecise();
        float note = std::nearbyint(p);
        // No note was found: OutFreq keeps its last frequency and lastOutNote stays, so the same
        // note coming back after a pause sends no new note-on.
        if (note <= -1) return;
        note += std::nearbyint(shift->EVT->GetValue());
        OutFreq->EVT->setLen(1);
        OutFreq->EVT->Pvalue[0] = NoteToFreq(note);
        // The shifted note is compared, so moving the shift also sends a note-on while the root
        // holds.
        if (note != lastOutNote) {
            midi.setLen(1);
            // 144 is MIDI's note-on status and 100 the velocity. Root 110 shifted by 48 gives 158,
            // sent as 127, while OutFreq follows the unclamped note.
            midi.SetMIDIArrayValue(0,
                                   TMIDI{1, 144, static_cast<uint8_t>(std::clamp(note, 0.0f, 127.0f)), 100});
            lastOutNote = note;
        }
    }

    // The root note of the current window, or -1.
    float CalcFreqPrecise() {
        const double d = static_cast<double>(TarvoSettings.SampleRate) / FrameLength;
        uVectorMOVEFloat(Buffer->FBuffer.data() + Buffer->readPos, ArrayTime.data(), FrameLength);
        // The window is applied to the copy; the history must stay unweighted because the next
        // frames overlap this one.
        uVectorMPY2(WinBlackmanOpt.data(), ArrayTime.data(), FrameLength);
        fft->do_fft(ArrayFreq.data(), ArrayTime.data());
        float P[LastBin + 1];
        P[0] = 0;
        for (int32_t i = 1; i <= LastBin; ++i) {
            // Real parts come first and imaginary parts start at half the frame: bin 3 uses
            // entries 3 and 1027.
            const float re = ArrayFreq[size_t(i)], im = ArrayFreq[size_t(FrameLength / 2 + i)];
            P[i] = re * re + im * im;
        }
        // Peaks must exceed a hundredth of the strongest power, that is 20 dB below it. In silence
        // T is 0 and no bin passes the strict test.
        const float T = uVectorMAX(P + 1, LastBin) / 100.0f;
        int32_t c = 0;
        // Scans upwards and stops at five, so the lowest peaks are kept, not the strongest.
        for (int32_t i = 1; i <= LastBin - 2 && c < MaxPeaks; ++i) {
            const float v = P[i - 1], u = P[i], t = P[i + 1];
            if (!(u > T && u > v && u > t)) continue;
            const float sum = v + u + t;
            // Shifts the peak towards its stronger neighbour: powers 1, 4, 3 around bin 20 give 20
            // + 2/8 = 20.25, about 474.6 Hz at 48000 Hz.
            const float pos = sum == 0 ? float(i) : float(i) + (t - v) / sum;
            const float F = static_cast<float>(pos * d);
            ++c;
            TabPartialFreq->EVT->setLen(c);
            TabPartialLevel->EVT->setLen(c);
            TabPartialFreq->EVT->Pvalue[c - 1] = F;
            TabPartialLevel->EVT->Pvalue[c - 1] = sum;
            TabPartialNotes[c - 1] = std::nearbyint(FreqToNote(F));
        }
        const float w = std::nearbyint(TabPartialNotes[0]);
        float result = -1;
        // The peak count must match the previous block's and be at least three, which filters out
        // unsteady frames. It also ensures that w comes from this frame.
        if (c == OldNbPics && c >= 3) {
            result = w;
            double best = std::numeric_limits<double>::infinity();
            // Candidates reach from 18 semitones below the lowest peak to 6 above: 42 to 66 for w
            // = 60. That covers a missing fundamental whose octave is the lowest peak.
            const int32_t lo = std::max(0, static_cast<int32_t>(w) - 18);
            const int32_t hi = std::min(127, static_cast<int32_t>(w) + 6);
            for (int32_t l = lo; l <= hi; ++l) {
                double score = 0;
                for (int32_t m = 0; m < MaxPeaks; ++m) {
                    double nearest = std::numeric_limits<double>::infinity();
                    for (int32_t j = 0; j < c; ++j) {
                        const double e = double(TabPartialNotes[j]) - (double(HarmonicOffsets[m]) + l);
                        // The squared distance is divided by the peak's rank, so 2 semitones off
                        // costs 4 for the first peak and 2 for the second.
                        nearest = std::min(nearest, e * e / (j + 1));
                    }
                    score += nearest / (m + 1);
                }
                // The strict comparison keeps the lower note on a tie.
                if (score < best) {
                    best = score;
                    result = float(l);
                }
            }
            if (result < MinNoteRange->EVT->GetValue() || result > MaxNoteRange->EVT->GetValue()) result = -1;
        }
        OldNbPics = c;
        return result;
    }

    TuVuMeter* Input = nullptr;
    TuFader *OutFreq = nullptr, *shift = nullptr, *MIDIOut = nullptr, *MinNoteRange = nullptr,
            *MaxNoteRange = nullptr, *TabPartialFreq = nullptr, *TabPartialLevel = nullptr;
    float TabPartialNotes[MaxPeaks] = {};
    float lastOutNote = 0;
    int32_t OldNbPics = 0;
    std::vector<float> ArrayTime, ArrayFreq, WinBlackmanOpt;
    std::vector<float> BlockIn; // one block (at most FrameLength samples) on its way into the history
    std::unique_ptr<TFFTReal> fft;
    std::unique_ptr<TuBuffer> Buffer;

  private:
    // Process reads the values directly each block, so these controls need no callbacks.
    static void Quiet(TuControlBase* C) {
        RemoveCallBacks(C);
        C->CallBackID = -1;
    }
    TuFader* PeakArray(const std::string& Capt, float Max) {
        TuFader* f = TuFader::CreateArrayValue<TuOpFader>(this, Capt, 0, 0, "", "%g");
        registerControlNoCallBack(f, false, true, true);
        Quiet(f);
        f->SetMinMax(0, Max);
        // Levels are raw power sums and can pass the displayed maximum.
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->DontNeedSave = LongBoolTrue;
        // Process sets up to MaxPeaks entries, so that capacity is reserved here.
        f->EVT->setMaxLen(MaxPeaks);
        return f;
    }
    TuFader* Note(const std::string& Capt, float V) {
        TuFader* f = TuFader::CreateMIDINoteSlider<TuOpFader>(this, Capt, 0, 0);
        registerControlNoCallBack(f, true, false, true);
        Quiet(f);
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    }
};

} // namespace

void PartialTrackerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Analysis_Partial_Tracker>(Out, {64, "TpgAudio_Analysis_Partial_Tracker", "Partial Tracker", "Audio Analysis"});
}

} // namespace tarvo
