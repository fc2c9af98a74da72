#pragma once
// Durations that users give in one of six units: three clock units (seconds,
// minutes, milliseconds) and three that follow a synchro's tempo and bar list
// (cycles, bars, beats). Grid sections, grid-element fades, the curve recorder
// and the audio timeline store the unit code with the number. The routines
// keep no state: they read the engine clock and the synchro they are given.
//
// Threads: the conversions take no lock and read the clock and the synchro
// as they stand (off the engine thread: the values of the last block). The
// settings-line routines belong to the main thread.
#include <cstdint>
#include <string>

#include "core/model/uDurationUnit.h"

namespace tarvo {

class TuSynchroPanel;
class TuControlBase;

inline bool IsTempoDurationUnit(int32_t AUnit) {
    return AUnit >= duCycle && AUnit <= duBeat;
}

// A sample count in a unit (0 for a code outside 0..5).
float SamplesToDuration(const TuSynchroPanel* Synchro, int64_t ASamples, int32_t AUnit);
// A duration in ms (AValue itself for a code outside 0..5).
double DurationToMs(const TuSynchroPanel* Synchro, int32_t AUnit, float AValue);
// The length of a count in its domain (quarter notes for the tempo units);
// ALength unchanged for a code outside 0..5.
void DurationToPpq(const TuSynchroPanel* Synchro, int32_t AUnit, double& ALength, float AValue);
// "s", "mn", "ms", "cycle", "bar", "beat"; empty for other codes.
std::string DurationUnitSymbol(int32_t AUnit);
// "%.0f" for a whole number, else "%.3f".
std::string DurationDisplayFormat(float AValue);

// Timed counts: a start and a length in the unit's domain.
void StartDurationCount(const TuSynchroPanel* Synchro, int32_t AUnit, double& AStart, double& ALength,
                        float AValue);
// How far the count has run, never below 0; for the tempo units a start
// beyond the position counts as 0 (the synchro was restarted).
double ElapsedInDurationUnit(const TuSynchroPanel* Synchro, int32_t AUnit, double AStart);
// The same difference without either rule (may be negative).
void ElapsedSinceStart(const TuSynchroPanel* Synchro, int32_t AUnit, double& AElapsed, double AStart);
// Whether a count in this unit may start in this block: always for the clock
// units, else when the master synchro's cycle, bar or beat trigger is 1.
bool DurationUnitTriggered(int32_t AUnit);

// Settings lines that hold a duration: tempo units round to quarters, the
// line takes the unit's symbol and four decimals, the open editor refreshes.
void SetDurationSettingUnit(TuControlBase* AControl, const std::string& ASettingName, int32_t AUnit,
                            float& AValue);
// Round(AValue * 4) / 4 (halves to even) for a tempo unit of a live control.
void QuantizeTempoDuration(const TuControlBase* AControl, int32_t AUnit, float& AValue);

} // namespace tarvo
