#pragma once
// One playing voice of a sampler (TuCurrentSample) and the read increment
// (CalculeIncr). A voice keeps a read position in its sampler's current
// sample and renders one block per call into per-channel buffers, with
// linear or four-point (Catmull-Rom) interpolation at the pitched increment;
// at the end of the selection it stops, loops, or goes on with the next file
// of the list inside the same block; its velocity gain glides per sample.
//
// What a voice reads of its sampler and writes back is the sampler's
// TSamplerPlayback record, so every sampler of the family shares one voice.
//
// Threads: everything here runs on the sampler's processing thread, inside
// its Process; nothing allocates once the buffers have the block's capacity.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/uEVT.h"

namespace tarvo {

class TuWaveFile;

// The largest block a voice renders without allocating.
inline constexpr int32_t MaxVoiceBlock = 512;

enum TFindZeroCrossDir : int32_t { tfzUp = 0, tfzDwn = 1 };

// The position (0..Scale, percent by default) of the first sign change of channel 1 of Wav
// (Frames frames) searched from pc (percent) forwards (tfzUp) or backwards
// (tfzDwn), at most 4000 frames; pc itself when the search is off, pc is an
// end of the scale, pc is already past minMaxValue, no change is found, or
// the change found lies past minMaxValue.
double FindZeroCrossing(TuWaveFile* Wav, int64_t Frames, double pc, double minMaxValue,
                        TFindZeroCrossDir direction, bool Enabled, double Scale = 100);

// The next, previous or random entry of a list of Count items whose
// selected entry is Selected: mode 1 Selected + 1 (0 past the last), mode 2
// Selected - 1 (the last before the first), mode 3 a uniformly random entry;
// Default for any other mode or an empty list.
int32_t NextFileIndex(int32_t Count, int32_t Selected, int32_t Mode, int32_t Default);

// The read increment per output sample: the file's rate over the engine's
// when the expert setting "adapt audio files pitch to sample rate" is on
// (Wav, when there is one), then, with ATranspose and unless ANote is 0.5
// with APitch 0, times 2^((120 ANote - 60 + APitch) / 12), rounded to an
// integer above 100 and never below 1e-7. Exactly 1 for an untransposed
// file at the engine's rate.
float CalculeIncr(const TuWaveFile* Wav, bool ATranspose, float APitch, float ANote);

// The sampler's side of its voices: the current sample and its selection,
// the settings the voices read, and what they report back.
struct TSamplerPlayback {
    // ---- the current sample (the sampler keeps it alive while it is here) ----
    TuWaveFile* pwav = nullptr;
    int64_t numTotSamp = 0;                            // frames of the current sample
    int64_t minPosSamp = 0;                            // first frame of the selection
    int64_t maxPosSamp = 0;                            // frame past the selection
    int64_t numSelectSampm1 = 0;                       // last playable frame: maxPosSamp - 1
    double ZeroCrossMinPos = 0, ZeroCrossMaxPos = 100; // the selection, 0..PositionScale
    // Positions run 0..100 in the sampler base, 0..1 in the sample players.
    double PositionScale = 100;
    // ---- what the voices read ----
    bool OldIsForward = true; // the direction the voices play
    bool HiQuality = false;   // four-point interpolation
    bool Transpose = true;    // "transpose"
    bool WrapReads = false;   // a circular record mode: reads wrap around the sample
    int32_t FileMode = 0;     // "mode": 0 single file, 1 next, 2 previous, 3 random
    bool LoopSynchro = false; // "synchro" is "loop"
    bool Granular = false;    // a granular player: its voices never finish
    bool JustActivated = false;
    // The next-file step of a loop: selects the list entry NextFileIndex
    // gives for Mode and answers its wave (null: the entry holds no sample);
    // false when there is no next entry (or no list). The sampler then gives
    // the voice its new selection through SetCurrent.
    std::function<bool(int32_t Mode, TuWaveFile*& Next)> SelectNextFile;
    // The selection requested by "start pos" and "end pos" (percent) and the
    // "zero crossing" setting: a file taken by a loop snaps to them.
    double StartPos = 0, EndPos = 100;
    bool ZeroCross = true;
    // ---- what the voices write ----
    bool isplaying = false;
    // "pos", percent: where the last voice to play left its read, over the
    // frames of the sample then; divided only when asked, not every block.
    float Cursor() const;
    int64_t CursorFrame = 0;
    int64_t CursorFrames = -1;   // -1: no voice has played yet ("pos" 0)
    bool RestartTrigger = false; // "re-start trigger" raised in this block
    int32_t RestartFlashes = 0;  // times it flashed (the sampler shows them)

    // Makes Wav the current sample with the selection snapped to the
    // requested start and end.
    void SetCurrent(TuWaveFile* Wav);
};

class TuCurrentSample {
  public:
    explicit TuCurrentSample(TSamplerPlayback& APar);
    // Starts at the selection start (forward) or end (backward).
    void Init(float NoteDep, float VeloDep, float CoeffGain);
    // size frames of nbchan channels into PCM[0 .. nbchan-1]. Real-time safe.
    void donneBlocSuivant(int32_t nbchan, TEVT* const* PCM, float Apitch, float note, float velo,
                          int32_t size, bool loopMode);
    // The same block added into Mix[0 .. nbchan-1] (as many of its frames as
    // each holds); PCM is then scratch whose content is left undefined.
    // Real-time safe.
    void MixBlocSuivant(int32_t nbchan, TEVT* const* PCM, TEVT* const* Mix, float Apitch, float note,
                        float velo, int32_t size, bool loopMode);
    // size frames forward with wrap-around, without gain or end handling;
    // only while the current sample has a frame. Real-time safe.
    void donneGrain(int32_t nbchan, TEVT* const* PCM, float Apitch, float note, float velo, int32_t size);

    int64_t PosDansEchDepart = 0;
    double PosDansEchDepartFloat = 0;
    TSamplerPlayback& Fpar;
    float OldIncr = -1;
    bool cestFini = false;
    float NoteDepart = 0.5f;
    float VeloDepart = 1;
    float incr = 1;
    float fract = 0;
    bool Active = false;
    float OldCoeffVelo = 1;
    TEVT CurrCoeffVelo;

  private:
    // The block read straight from a sample in memory when no frame of it
    // meets an end, a wrap or the file's edge (what the frame loop would
    // give, without its per-frame checks); false leaves it to the loop.
    bool RenderInMemory(int32_t nbchan, TEVT* const* PCM, int32_t size, bool fwd);
    // The block's first steps: the increment and the position brought into
    // the selection; false when there is nothing to play (PCM silenced).
    bool StartBlock(int32_t nbchan, TEVT* const* PCM, float Apitch, float note);
    // The frames into PCM; false when the list ran out of samples (the rest
    // silenced), which ends the block there.
    bool RenderFrames(int32_t nbchan, TEVT* const* PCM, float Apitch, float note, int32_t size,
                      bool loopMode);
    void FinishBlock(int32_t nbchan, TEVT* const* PCM, float velo, int32_t size);
    // The block added straight from a sample in memory when reading it
    // needs no interpolation, gain glide, end or edge; false leaves it to
    // the general path, nothing changed.
    bool MixInMemory(int32_t nbchan, TEVT* const* Mix, float velo, int32_t size);
    bool AtEnd(bool Forward) const;
    float Read(int32_t Chan, bool Wrap) const;
    void UpdateCursor();
    void CheckFinished(bool Forward);
    // Whether the gain has reached velo (or jumps there), so a block scales by it alone.
    bool GainSettled(float velo) const;
    // CurrCoeffVelo for the block: velo, or the glide towards it.
    void SetGain(float velo, int32_t size);
    // The gain fixed at velo for the block.
    void SettleGain(float velo);
    // Scratch of the in-memory reads, sized for the largest block.
    std::vector<int64_t> FIdx;
    std::vector<float> FFract;
    std::vector<const float*> FMem;
};

} // namespace tarvo
