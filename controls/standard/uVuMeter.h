#pragma once
// TuVuMeter: the audio level meter. It holds the last audio block it was
// given; on each display refresh the level step turns that block into a peak,
// a clip flag held for 2000 ms, a held peak that decays by 8 % per tick after
// 2000 ms, a level in decibels and a bar position ((dB + 84) / 96)², so that
// -84 dB is 0, 0 dB is 0.765625 and +12 dB is 1. Hold times run on the display
// clock (TickCountMs). Vertical meters are horizontal ones turned.
//
// Threads: audio threads hand blocks in (SetEVTValue, SetEVTValueAndMult);
// with AddInsteadCopy on, several of them sum into one meter under a lock.
// The lock, once made, lives as long as the meter: an audio thread may still
// hold it when summing is switched off. The level step runs on the thread
// that refreshes the meter (the engine's, for the master section) and keeps
// its state to itself; it publishes the bar position, the peak and the level
// in decibels (Shown), which are all that painting reads. The value text is
// made only by painting, and painting and SetAddInsteadCopy run on the main
// thread.
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>

#include "controls/standard/uFader.h"
#include "core/model/uLockers.h"

namespace tarvo {

inline constexpr double VuHoldMs = 2000;
inline constexpr float VuDecay = 0.92f;
inline constexpr float VuMinDB = -84, VuRangeDB = 96;

// The bar position of a level in decibels (not limited above).
inline float VuPositionOfDB(float ADB) {
    // A product rather than a quotient: the meters take this at every level.
    const float p = std::max(0.0f, (ADB + 84) * (1.0f / 96));
    return p * p;
}

// The level in decibels of a linear gain, as GainToDB gives it (within
// 1e-5 dB over the meters' range, a float step beyond), through a table of
// the octave instead of a logarithm: the meters convert every level they
// measure.
float VuDBOfGain(float AGain);

class TuVuMeter : public TuFader {
  public:
    TuVuMeter(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);
    ~TuVuMeter() override;
    // An audio meter whose block holds AMaxLen samples (0: the largest block
    // size, MAXBLOC, so that no block size ever makes it grow).
    static TuVuMeter* CreateHorPCM(TuComponent* AOwner, const std::string& Capt, float L, float T,
                                   int32_t AMaxLen = 0);
    static TuVuMeter* CreateVertPCM(TuComponent* AOwner, const std::string& Capt, float L, float T);

    void SetEVTValue(TEVT* PEV) override;
    // Multiplies the caller's block by ACoeff in place, then as SetEVTValue.
    void SetEVTValueAndMult(TEVT* PEV, float ACoeff);
    // One element, no report, no recording, no clipping.
    void SetValue(float Avalue, bool ProcessRecord) override;
    void SetAddInsteadCopy(bool V);
    bool AddInsteadCopy() const { return FAddInsteadCopy.load(std::memory_order_acquire); }
    // The level step; returns the peak.
    float CalcAudioPeak();
    // The level step on a block the caller holds (not copied into the
    // meter): the same peak, clip and hold rules. Returns the peak.
    float MeasureBlock(const float* ABlock, int32_t ALen);
    // Makes the value text again when the level, the format or the colour
    // changed since it was made. Only painting calls it, on the main thread:
    // the level steps run on the engine's thread and leave the text alone.
    void RefreshText();
    // The clip step alone; returns the clip reading.
    float TestClip();
    void SetToZero();
    void uPaintIfChanged() override;
    // After a level step: asks the main thread for a paint when the published
    // bar moved since the last one asked for (any thread, one at a time).
    void PostPaintIfMoved();
    void UpdDisp() override;
    void SetQuickColor(TAlphaColor Col) override;

    // What the last level step gave, as painting on another thread reads it.
    struct TShown {
        float Position = 0, Peak = 0, DB = 0;
    };
    TShown Shown() const {
        return {FShownPosition.load(std::memory_order_relaxed), FShownPeak.load(std::memory_order_relaxed),
                FShownDB.load(std::memory_order_relaxed)};
    }
    // Publishes a level step's result (the step's own thread).
    void Publish(float APosition, float APeak, float ADB);

    double LastTimeClipHold = 0, LastTimePeakHold = 0;
    bool Clipping = false;
    float DisplayValue = 0, peak = 0, lastPeak = 0, peakDisplayValue = 0;
    float GlobalMPYfactor = 1;

  private:
    // The hold, clip and display rules once a block's peak and its largest
    // signed value are known.
    float ApplyLevels(float APeak, float ALargest);
    float FBlockPeak = 0; // MeasureBlock's decaying peak
    // What the last conversion gave (NaN: none yet), and the level whose text
    // was made last.
    float FConvertedPeak = std::numeric_limits<float>::quiet_NaN(), FConvertedDB = 0, FConvertedPosition = 0;
    float FFormattedDB = std::numeric_limits<float>::quiet_NaN();
    std::atomic<float> FShownPosition{0}, FShownPeak{0}, FShownDB{0};
    float FPostedPosition = 0; // the level step's thread
    std::string FFormattedWith;
    // Set after the lock exists (release), read before it is used (acquire).
    std::atomic<bool> FAddInsteadCopy{false};
    std::unique_ptr<TuLocker> LockAddInsteadCopy;
};

} // namespace tarvo
