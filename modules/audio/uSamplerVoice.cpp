/*
 * Renders a sampler voice block by block from the shared TSamplerPlayback record and reports the
 * cursor, end and restart state back to it. donneBlocSuivant runs StartBlock, RenderFrames and
 * FinishBlock in that order; MixBlocSuivant does the same but first tries to add the file's
 * samples straight into the mix. Both fast paths, MixInMemory and RenderInMemory, decline before
 * they touch the position or the output, so the frame loop can always take over. The position is
 * held twice, as a double and as a whole frame, and the steps that change one must bring the other
 * into line. SetCurrent must have set the selection before a voice is started with Init.
 */
#include "modules/audio/uSamplerVoice.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "audio/files/uFileWaveIn.h"
#include "core/base/uMaths.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"

namespace tarvo {

// Walks frame by frame from the rounded start and returns the frame just before the sign change,
// converted back to the scale. With 48000 frames, pc 25 and Scale 100 the walk starts at frame
// 12000; a change between 12010 and 12011 gives about 25.02.
double FindZeroCrossing(TuWaveFile* Wav, int64_t Frames, double pc, double minMaxValue,
                        TFindZeroCrossDir direction, bool Enabled, double Scale) {
    const bool up = direction == tfzUp;
    if (!Enabled || pc == 0 || pc == Scale || (up && pc >= minMaxValue) || (!up && pc <= minMaxValue))
        return pc;
    if (!Wav || Frames <= 0) return pc;
    int64_t g = static_cast<int64_t>(std::nearbyint(double(Frames) * pc / Scale));
    const int64_t step = up ? 1 : -1;
    float m = Wav->GetPCM(1, g, g, false);
    for (int32_t i = 0; i < 4000; ++i) {
        const float t = Wav->GetPCM(1, g + step, g, false);
        // A product of zero counts as a change too, so a start on a zero sample returns its own
        // frame at once.
        if (m * t <= 0) {
            const double r = double(g) / double(Frames) * Scale;
            return (up && r > minMaxValue) || (!up && r < minMaxValue) ? pc : r;
        }
        m = t;
        g += step;
    }
    return pc;
}

// The range tests also catch a Selected that lies outside the list. With 5 items, mode 1 takes 4
// to 0 and mode 2 takes 0 to 4; with nothing selected (-1), mode 1 gives 0 and mode 2 gives 4.
int32_t NextFileIndex(int32_t Count, int32_t Selected, int32_t Mode, int32_t Default) {
    if (Count <= 0) return Default;
    switch (Mode) {
    case 1:
        return Selected + 1 >= Count || Selected + 1 < 0 ? 0 : Selected + 1;
    case 2:
        return Selected - 1 < 0 || Selected - 1 >= Count ? Count - 1 : Selected - 1;
    case 3:
        return Random(Count);
    default:
        return Default;
    }
}

float CalculeIncr(const TuWaveFile* Wav, bool ATranspose, float APitch, float ANote) {
    double incr = 1;
    if (Wav && ExpertPolicy.AdaptAudioFilePitch.IsOn()) {
        const double engine = TarvoSettings.SampleRate;
        if (engine > 0) incr = Wav->GetSampleRate() / engine;
    }
    // The neutral note skips the power altogether, so the factor stays exactly 1 and the tests for
    // incr == 1 elsewhere can choose the path without interpolation. A note of 0.6 with pitch 0
    // gives 120 x 0.6 - 60 = 12 semitones, which doubles the increment.
    if (ATranspose && !(ANote == 0.5f && APitch == 0)) {
        incr *= std::exp2((120.0 * double(ANote) - 60.0 + double(APitch)) / 12.0);
        if (incr > 100)
            incr = std::nearbyint(incr);
        else if (incr < 1e-7)
            incr = 1e-7;
    }
    return static_cast<float>(incr);
}

// The frame count comes first because both searches use it. The start searches forwards and the
// end backwards, so snapping can only shrink the selection. A null Wav leaves numTotSamp and
// maxPosSamp at 0, which StartBlock answers with silence.
void TSamplerPlayback::SetCurrent(TuWaveFile* Wav) {
    pwav = Wav;
    numTotSamp = Wav ? std::max<int64_t>(0, Wav->numSamples()) : 0;
    ZeroCrossMinPos = FindZeroCrossing(Wav, numTotSamp, StartPos, EndPos, tfzUp, ZeroCross, PositionScale);
    ZeroCrossMaxPos = FindZeroCrossing(Wav, numTotSamp, EndPos, StartPos, tfzDwn, ZeroCross, PositionScale);
    minPosSamp = static_cast<int64_t>(double(numTotSamp) * ZeroCrossMinPos / PositionScale);
    maxPosSamp = static_cast<int64_t>(double(numTotSamp) * ZeroCrossMaxPos / PositionScale);
    numSelectSampm1 = maxPosSamp - 1;
}

// Three cases: -1 frames (nothing played yet) gives 0, an empty sample gives the end of the scale,
// and otherwise frame 250 of 1000 on a scale of 100 gives 25.
float TSamplerPlayback::Cursor() const {
    if (CursorFrames < 0) return 0;
    return CursorFrames < 1 ? float(PositionScale)
                            : float(double(CursorFrame) / double(CursorFrames) * PositionScale);
}

TuCurrentSample::TuCurrentSample(TSamplerPlayback& APar)
    : Fpar(APar), CurrCoeffVelo(nullptr, MaxVoiceBlock), FIdx(MaxVoiceBlock), FFract(MaxVoiceBlock),
      FMem(MaxWaveChannels) {}

// OldCoeffVelo starts at the note's own level, so a first block asked for at that level needs no
// glide. A backward voice may start on maxPosSamp itself, one past the selection; StartBlock then
// pulls it back to numSelectSampm1.
void TuCurrentSample::Init(float NoteDep, float VeloDep, float CoeffGain) {
    cestFini = false;
    Active = false;
    const double pc = Fpar.OldIsForward ? Fpar.ZeroCrossMinPos : Fpar.ZeroCrossMaxPos;
    PosDansEchDepart = static_cast<int64_t>(double(Fpar.numTotSamp) * pc / Fpar.PositionScale);
    PosDansEchDepartFloat = double(PosDansEchDepart);
    NoteDepart = NoteDep;
    VeloDepart = VeloDep;
    OldCoeffVelo = VeloDep * CoeffGain;
    OldIncr = -1;
    CurrCoeffVelo.setLen(1);
    CurrCoeffVelo.Pvalue[0] = OldCoeffVelo;
}

// Reaching the bounding frame already counts as the end. RenderInMemory and MixInMemory repeat
// these comparisons for whole blocks, so a change here has to be made there as well.
bool TuCurrentSample::AtEnd(bool Forward) const {
    return Forward ? PosDansEchDepart >= Fpar.numSelectSampm1 : PosDansEchDepart <= Fpar.minPosSamp;
}

float TuCurrentSample::Read(int32_t Chan, bool Wrap) const {
    TuWaveFile& w = *Fpar.pwav;
    const int64_t p = PosDansEchDepart;
    // At increment 1 the position is always a whole frame and one read is enough. Otherwise fract
    // weighs the frames around p: values 0.2 and 0.6 with fract 0.25 give 0.3 in the linear case.
    if (incr == 1) return w.GetPCM(Chan, p, p, Wrap);
    const float y0 = w.GetPCM(Chan, p, p, Wrap), y1 = w.GetPCM(Chan, p + 1, p, Wrap);
    if (!Fpar.HiQuality) return y0 + fract * (y1 - y0);
    return HermiteInterpolate(fract, w.GetPCM(Chan, p - 1, p, Wrap), y0, y1, w.GetPCM(Chan, p + 2, p, Wrap));
}

namespace {

void Silence(int32_t nbchan, TEVT* const* PCM) {
    for (int32_t c = 0; c < nbchan; ++c)
        PCM[c]->ClearAudio();
}

// o[0 .. n-1] += a times g (the product rounded first, as scaling a block
// and then adding it gives); the arrays do not overlap.
void AddInto(float* __restrict o, const float* __restrict a, int32_t n, float g) {
    if (g == 1)
        for (int32_t j = 0; j < n; ++j)
            o[j] += a[j];
    else
        for (int32_t j = 0; j < n; ++j)
            o[j] += a[j] * g;
}

// AddInto for two channels at once: one loop for the pair.
void AddPair(float* __restrict l, float* __restrict r, const float* __restrict a, const float* __restrict b,
             int32_t n, float g) {
    // A gain of exactly 1 skips the multiplication. The restrict pointers promise that the buffers
    // do not overlap, which is why MixInMemory compares the two output pointers before it calls
    // this.
    if (g == 1)
        for (int32_t j = 0; j < n; ++j) {
            l[j] += a[j];
            r[j] += b[j];
        }
    else
        for (int32_t j = 0; j < n; ++j) {
            l[j] += a[j] * g;
            r[j] += b[j] * g;
        }
}

void Flash(TSamplerPlayback& P) {
    P.RestartTrigger = true;
    ++P.RestartFlashes;
}

} // namespace

// PCM is silenced whenever this returns false, so the callers need not clear it. cestFini keeps a
// finished voice silent until Init clears it.
bool TuCurrentSample::StartBlock(int32_t nbchan, TEVT* const* PCM, float Apitch, float note) {
    TSamplerPlayback& P = Fpar;
    if (P.maxPosSamp < 2 || cestFini || !P.pwav) {
        Silence(nbchan, PCM);
        return false;
    }
    if (P.pwav->IsDestroyed()) {
        // The sample went while it was selected: the voice goes quiet.
        P.pwav = nullptr;
        Silence(nbchan, PCM);
        return false;
    }
    P.isplaying = true;
    incr = CalculeIncr(P.pwav, P.Transpose, Apitch, note);
    if (incr == 1) fract = 0;
    const bool fwd = P.OldIsForward;
    // The selection may have moved since the last block, so the position is brought back inside
    // before the first read, in both of its forms.
    if (fwd && PosDansEchDepart < P.minPosSamp) {
        PosDansEchDepart = P.minPosSamp;
        PosDansEchDepartFloat = double(PosDansEchDepart);
    } else if (!fwd && PosDansEchDepart >= P.maxPosSamp) {
        PosDansEchDepart = P.numSelectSampm1;
        PosDansEchDepartFloat = double(PosDansEchDepart);
    }
    // The frame loop does not derive the whole frame from the double at increment 1, so they are
    // matched here. A fraction left over from an earlier pitched block is dropped: 10.7 goes on
    // from frame 10.
    if (incr == 1) PosDansEchDepart = static_cast<int64_t>(PosDansEchDepartFloat);
    return true;
}

void TuCurrentSample::donneBlocSuivant(int32_t nbchan, TEVT* const* PCM, float Apitch, float note, float velo,
                                       int32_t size, bool loopMode) {
    size = std::max(0, size);
    if (!StartBlock(nbchan, PCM, Apitch, note)) return;
    if (!RenderFrames(nbchan, PCM, Apitch, note, size, loopMode)) return;
    FinishBlock(nbchan, PCM, velo, size);
}

// PCM and Mix must be different buffers, because the general path renders into PCM and then adds
// it. The fast path leaves PCM untouched.
void TuCurrentSample::MixBlocSuivant(int32_t nbchan, TEVT* const* PCM, TEVT* const* Mix, float Apitch,
                                     float note, float velo, int32_t size, bool loopMode) {
    size = std::max(0, size);
    if (StartBlock(nbchan, PCM, Apitch, note)) {
        if (MixInMemory(nbchan, Mix, velo, size)) return;
        if (RenderFrames(nbchan, PCM, Apitch, note, size, loopMode)) FinishBlock(nbchan, PCM, velo, size);
    }
    for (int32_t c = 0; c < nbchan; ++c) {
        TEVT& o = *Mix[c];
        const int32_t m = std::min({size, o.Flen, PCM[c]->Flen});
        for (int32_t j = 0; j < m; ++j)
            o.Pvalue[j] += PCM[c]->Pvalue[j];
    }
}

bool TuCurrentSample::MixInMemory(int32_t nbchan, TEVT* const* Mix, float velo, int32_t size) {
    const TSamplerPlayback& P = Fpar;
    // Straight from the file into the mix: increment 1 forwards, the gain settled on a
    // level that is not silence, and no frame of the block at an end or an edge.
    if (incr != 1 || !P.OldIsForward || P.WrapReads || size <= 0 || nbchan > int32_t(FMem.size()) ||
        !GainSettled(velo) || velo < SilenceValue)
        return false;
    // The whole block must stop short of the end frame. With numSelectSampm1 at 999 and a size of
    // 512, a start at 487 ends on 998 and is taken, while 488 would end on 999 and is left to the
    // frame loop.
    const int64_t first = PosDansEchDepart, last = first + size - 1;
    if (first < 0 || last >= P.numSelectSampm1) return false;
    for (int32_t c = 0; c < nbchan; ++c) {
        int64_t nc = 0;
        FMem[size_t(c)] = P.pwav->MemoryPCM(c + 1, nc);
        if (!FMem[size_t(c)] || last >= nc) return false;
    }
    int32_t c = 0;
    // A stereo pair in one pass when both outputs take the whole block.
    if (nbchan >= 2 && Mix[0]->Flen >= size && Mix[1]->Flen >= size && Mix[0]->Pvalue != Mix[1]->Pvalue) {
        AddPair(Mix[0]->Pvalue, Mix[1]->Pvalue, FMem[0] + first, FMem[1] + first, size, velo);
        c = 2;
    }
    for (; c < nbchan; ++c)
        AddInto(Mix[c]->Pvalue, FMem[size_t(c)] + first, std::min(size, Mix[c]->Flen), velo);
    PosDansEchDepart = first + size;
    PosDansEchDepartFloat = double(PosDansEchDepart);
    UpdateCursor();
    SettleGain(velo); // settled, as checked above
    // A block may stop right before the end frame, 487 + 512 = 999, and the voice then finishes
    // here without a further block.
    CheckFinished(true);
    return true;
}

bool TuCurrentSample::RenderFrames(int32_t nbchan, TEVT* const* PCM, float Apitch, float note, int32_t size,
                                   bool loopMode) {
    TSamplerPlayback& P = Fpar;
    const bool wrap = P.WrapReads;
    const bool fwd = P.OldIsForward;
    for (int32_t c = 0; c < nbchan; ++c)
        PCM[c]->setLen(size);
    // When the fast path has filled the block, j starts at size and the loop body never runs.
    for (int32_t j = RenderInMemory(nbchan, PCM, size, fwd) ? size : 0; j < size; ++j) {
        // The integer position of the frame to read decides the end.
        if (incr != 1) PosDansEchDepart = static_cast<int64_t>(PosDansEchDepartFloat);
        if (AtEnd(fwd)) {
            if (!loopMode) {
                for (int32_t c = 0; c < nbchan; ++c)
                    std::fill(PCM[c]->Pvalue + j, PCM[c]->Pvalue + size, 0.0f);
                // Only the trigger is raised here; the flash is counted by CheckFinished when
                // FinishBlock finds the voice at its end.
                P.RestartTrigger = true;
                break;
            }
            TuWaveFile* next = nullptr;
            // An empty std::function throws when called, so it is tested first. Mode 0, no
            // selector or a false answer all repeat the present selection.
            if (P.FileMode == 0 || !P.SelectNextFile || !P.SelectNextFile(P.FileMode, next)) {
                if (fwd) {
                    PosDansEchDepart = P.minPosSamp;
                    PosDansEchDepartFloat = double(PosDansEchDepart);
                } else {
                    PosDansEchDepart = P.maxPosSamp;
                    PosDansEchDepartFloat = double(P.maxPosSamp) + fract;
                }
            } else {
                P.SetCurrent(next);
                if (!next || P.numTotSamp <= 0) {
                    for (int32_t c = 0; c < nbchan; ++c)
                        std::fill(PCM[c]->Pvalue + j, PCM[c]->Pvalue + size, 0.0f);
                    Flash(P);
                    return false;
                }
                const double pc = fwd ? P.ZeroCrossMinPos : P.ZeroCrossMaxPos;
                PosDansEchDepart = static_cast<int64_t>(double(P.numTotSamp) * pc / P.PositionScale);
                PosDansEchDepartFloat = double(PosDansEchDepart);
                // The next file may have another sample rate, so the increment is worked out again
                // in the middle of the block and the remaining frames use it.
                incr = CalculeIncr(P.pwav, P.Transpose, Apitch, note);
                if (incr == 1) fract = 0;
            }
            // A very short loop can come round many times in one block. While the trigger is still
            // up, further rounds are not counted as flashes.
            if (!P.RestartTrigger) Flash(P);
        }
        if (incr != 1) {
            PosDansEchDepart = static_cast<int64_t>(PosDansEchDepartFloat);
            fract = static_cast<float>(PosDansEchDepartFloat - double(PosDansEchDepart));
            for (int32_t c = 0; c < nbchan; ++c)
                PCM[c]->Pvalue[j] = Read(c + 1, wrap);
            // The fraction lives in the double between frames: from 10.0 at increment 1.5 the
            // reads fall on 10, on 11 with fract 0.5, then on 13.
            PosDansEchDepartFloat += fwd ? incr : -incr;
        } else {
            for (int32_t c = 0; c < nbchan; ++c)
                PCM[c]->Pvalue[j] = Read(c + 1, wrap);
            PosDansEchDepart += fwd ? 1 : -1;
            PosDansEchDepartFloat = double(PosDansEchDepart);
        }
    }
    if (incr != 1) PosDansEchDepart = static_cast<int64_t>(PosDansEchDepartFloat);
    return true;
}

// The cursor and the end test use the position after the block, that is, the next frame to read.
// The gain has to be set before the multiplication that applies it.
void TuCurrentSample::FinishBlock(int32_t nbchan, TEVT* const* PCM, float velo, int32_t size) {
    UpdateCursor();
    SetGain(velo, size);
    for (int32_t c = 0; c < nbchan; ++c)
        PCM[c]->MultEVTAudio(CurrCoeffVelo);
    CheckFinished(Fpar.OldIsForward);
}

void TuCurrentSample::UpdateCursor() {
    TSamplerPlayback& P = Fpar;
    P.CursorFrame = PosDansEchDepart;
    P.CursorFrames = std::max<int64_t>(0, P.numTotSamp);
}

// A looping or granular sampler keeps its voices alive at the end. Otherwise cestFini makes
// StartBlock answer later blocks with silence.
void TuCurrentSample::CheckFinished(bool Forward) {
    TSamplerPlayback& P = Fpar;
    if (AtEnd(Forward) && !P.LoopSynchro && !P.Granular) {
        cestFini = true;
        P.isplaying = false;
        Flash(P);
    }
}

// Every refusal comes before the position or PCM is written; only the scratch arrays may have
// changed. n is the shortest channel, so one bound serves them all.
bool TuCurrentSample::RenderInMemory(int32_t nbchan, TEVT* const* PCM, int32_t size, bool fwd) {
    const TSamplerPlayback& P = Fpar;
    if (P.WrapReads || size <= 0 || size > int32_t(FIdx.size()) || nbchan > int32_t(FMem.size()))
        return false;
    int64_t n = INT64_MAX;
    for (int32_t c = 0; c < nbchan; ++c) {
        int64_t nc = 0;
        FMem[size_t(c)] = P.pwav->MemoryPCM(c + 1, nc);
        if (!FMem[size_t(c)]) return false;
        n = std::min(n, nc);
    }
    const int64_t step = fwd ? 1 : -1;
    if (incr == 1) {
        // Frames pos .. pos + (size - 1) * step, none at the end of the selection.
        const int64_t first = PosDansEchDepart, last = first + (size - 1) * step;
        // Backwards the block runs down from first: size 4 at frame 10 reads 10, 9, 8 and 7 and
        // leaves the position at 6. Taking lo and hi lets one file check serve both directions.
        const int64_t lo = std::min(first, last), hi = std::max(first, last);
        if (lo < 0 || hi >= n || (fwd ? hi >= P.numSelectSampm1 : lo <= P.minPosSamp)) return false;
        for (int32_t c = 0; c < nbchan; ++c) {
            const float* a = FMem[size_t(c)] + first;
            float* o = PCM[c]->Pvalue;
            if (fwd)
                std::copy(a, a + size, o);
            else
                for (int32_t j = 0; j < size; ++j)
                    o[j] = a[-j];
        }
        PosDansEchDepart = first + size * step;
        PosDansEchDepartFloat = double(PosDansEchDepart);
        return true;
    }
    // The positions the frame loop would step through, and whether every
    // read lies inside the file and before the end of the selection.
    const int64_t below = P.HiQuality ? 1 : 0, above = P.HiQuality ? 2 : 1;
    double fp = PosDansEchDepartFloat;
    for (int32_t j = 0; j < size; ++j) {
        // The cast truncates toward zero, so -0.5 would pass as frame 0; the sign is therefore
        // tested on the double.
        if (fp < 0) return false;
        const int64_t i = static_cast<int64_t>(fp);
        // Four-point reads need one frame before i and two after it. In a file of 1000 frames, i
        // may run from 1 to 997; outside that the frame loop does the block.
        if (i - below < 0 || i + above >= n || (fwd ? i >= P.numSelectSampm1 : i <= P.minPosSamp))
            return false;
        FIdx[size_t(j)] = i;
        FFract[size_t(j)] = static_cast<float>(fp - double(i));
        fp += fwd ? incr : -incr;
    }
    for (int32_t c = 0; c < nbchan; ++c) {
        const float* a = FMem[size_t(c)];
        float* o = PCM[c]->Pvalue;
        if (P.HiQuality)
            for (int32_t j = 0; j < size; ++j) {
                const int64_t i = FIdx[size_t(j)];
                o[j] = HermiteInterpolate(FFract[size_t(j)], a[i - 1], a[i], a[i + 1], a[i + 2]);
            }
        else
            for (int32_t j = 0; j < size; ++j) {
                const int64_t i = FIdx[size_t(j)];
                o[j] = a[i] + FFract[size_t(j)] * (a[i + 1] - a[i]);
            }
    }
    PosDansEchDepart = FIdx[size_t(size - 1)];
    fract = FFract[size_t(size - 1)];
    PosDansEchDepartFloat = fp;
    return true;
}

// The difference is measured against the target, with a floor of 0.01 so that targets near zero do
// not blow up the ratio. From 0.5 to 0.5004 it is about 0.0008, which counts as settled. A NaN
// level also counts as settled, so SetGain replaces it instead of gliding from it.
bool TuCurrentSample::GainSettled(float velo) const {
    // Equal levels first: the steady case needs no division.
    return Fpar.JustActivated || OldCoeffVelo == velo ||
           !(std::fabs(OldCoeffVelo - velo) / std::max(std::fabs(velo), 0.01f) > 0.001f);
}

void TuCurrentSample::SetGain(float velo, int32_t size) {
    const float target = velo;
    const float k = Fpar.JustActivated ? 0.0f : 0.9995f;
    if (!GainSettled(velo) && size > 0) {
        CurrCoeffVelo.setLen(size);
        // Each sample covers 0.05 percent of the remaining distance: from 0 towards 1 the values
        // are 0, 0.0005, 0.00099975 and so on, about 0.23 after 512 samples. The last value is
        // kept, so the next block continues the glide without a step.
        float v = OldCoeffVelo;
        for (int32_t i = 0; i < size; ++i) {
            CurrCoeffVelo.Pvalue[i] = v;
            v = k * v + (1 - k) * target;
        }
        OldCoeffVelo = v;
    } else {
        SettleGain(target);
    }
}

void TuCurrentSample::SettleGain(float velo) {
    CurrCoeffVelo.setLen(1);
    CurrCoeffVelo.Pvalue[0] = velo;
    OldCoeffVelo = velo;
}

// Grains ignore the selection, the play direction and the velocity. Reads wrap around the whole
// sample, which is why a sample without frames is answered with silence first.
void TuCurrentSample::donneGrain(int32_t nbchan, TEVT* const* PCM, float Apitch, float note, float /*velo*/,
                                 int32_t size) {
    TSamplerPlayback& P = Fpar;
    size = std::max(0, size);
    if (!P.pwav || P.numTotSamp < 1) return Silence(nbchan, PCM);
    incr = CalculeIncr(P.pwav, P.Transpose, Apitch, note);
    if (incr == 1) {
        fract = 0;
        PosDansEchDepart = static_cast<int64_t>(PosDansEchDepartFloat);
    }
    for (int32_t c = 0; c < nbchan; ++c)
        PCM[c]->setLen(size);
    for (int32_t j = 0; j < size; ++j) {
        if (incr != 1) {
            PosDansEchDepart = static_cast<int64_t>(PosDansEchDepartFloat);
            fract = static_cast<float>(PosDansEchDepartFloat - double(PosDansEchDepart));
            for (int32_t c = 0; c < nbchan; ++c)
                PCM[c]->Pvalue[j] = Read(c + 1, true);
            PosDansEchDepartFloat += incr;
        } else {
            for (int32_t c = 0; c < nbchan; ++c)
                PCM[c]->Pvalue[j] = Read(c + 1, true);
            ++PosDansEchDepart;
        }
    }
}

} // namespace tarvo
