/*
 * Converts durations between samples, milliseconds and musical units, and times a running duration
 * against the engine's millisecond counter or a synchro's quarter-note position.
 * StartDurationCount stores a start mark and a length, then ElapsedSinceStart or
 * ElapsedInDurationUnit measures from that mark; both calls need the same unit and synchro, since
 * the mark is a bare number. Bar and cycle lengths come from the synchro's controls, positions
 * from its published transport record.
 */
#include "engine/synchro/uDurationUnits.h"

#include <cmath>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"

namespace tarvo {

namespace {

// A missing fader reads as 0, the same as a missing synchro in the helpers below, so callers test
// for 0 before dividing.
double FaderValue(const TuFader* F) {
    return F ? double(F->EVT->GetValue()) : 0.0;
}

double CycleMs(const TuSynchroPanel* S) {
    return S ? FaderValue(S->CycleDurationFader) : 0.0;
}
double BarMs(const TuSynchroPanel* S) {
    return S ? FaderValue(S->BarDurationFader) : 0.0;
}
double BarLength(const TuSynchroPanel* S) {
    return S ? FaderValue(S->BarLengthFader) : 0.0;
}
double PpqPos(const TuSynchroPanel* S) {
    return S ? S->GetTimeInfo().PpqPos : 0.0;
}
double EngineMs() {
    return TarvoSettings.EngineTickCountMs.load();
}

} // namespace

float SamplesToDuration(const TuSynchroPanel* Synchro, int64_t ASamples, int32_t AUnit) {
    const double sr = TarvoSettings.SampleRate.load();
    if (sr <= 0) return 0;
    const double ms = double(ASamples) * 1000.0 / sr;
    double r = 0;
    switch (AUnit) {
    case duSeconds:
        r = double(ASamples) / sr;
        break;
    case duMinutes:
        r = double(ASamples) / sr / 60.0;
        break;
    case duMs:
        r = ms;
        break;
    case duCycle:
        r = CycleMs(Synchro) != 0 ? ms / CycleMs(Synchro) : 0;
        break;
    case duBar:
        r = BarMs(Synchro) != 0 ? ms / BarMs(Synchro) : 0;
        break;
    case duBeat: {
        // With a bar of 2000 ms and a length of 4, a beat is 500 ms, so 24000 samples at 48000 Hz
        // give 1.
        const double beat = BarLength(Synchro) != 0 ? BarMs(Synchro) / BarLength(Synchro) : 0;
        r = beat != 0 ? ms / beat : 0;
        break;
    }
    default:
        r = 0;
    }
    return float(r);
}

double DurationToMs(const TuSynchroPanel* Synchro, int32_t AUnit, float AValue) {
    switch (AUnit) {
    case duSeconds:
        return float(AValue * 1000.0f);
    case duMinutes:
        return float(AValue * 60000.0f);
    case duMs:
        return AValue;
    case duCycle:
        return float(AValue * float(CycleMs(Synchro)));
    case duBar:
        return float(AValue * float(BarMs(Synchro)));
    case duBeat: {
        const float len = float(BarLength(Synchro));
        return len != 0 ? float(AValue * (float(BarMs(Synchro)) / len)) : 0.0;
    }
    default:
        // An unknown unit passes through as if it were milliseconds.
        return AValue;
    }
}

// Only cycles and bars become quarter notes; seconds, minutes, milliseconds and beats keep their
// number, matching the scale StartDurationCount uses for the mark. Without a synchro, or for an
// unknown unit, ALength keeps its former value.
void DurationToPpq(const TuSynchroPanel* Synchro, int32_t AUnit, double& ALength, float AValue) {
    switch (AUnit) {
    case duSeconds:
    case duMinutes:
    case duMs:
    case duBeat:
        ALength = AValue;
        break;
    case duCycle:
        if (Synchro) ALength = Synchro->LenPpQPosCycle(AValue);
        break;
    case duBar:
        if (Synchro) ALength = Synchro->LenPpQPosBar(AValue);
        break;
    default:
        break;
    }
}

std::string DurationUnitSymbol(int32_t AUnit) {
    static const char* const symbols[] = {"s", "mn", "ms", "cycle", "bar", "beat"};
    return AUnit >= 0 && AUnit <= 5 ? symbols[AUnit] : "";
}

std::string DurationDisplayFormat(float AValue) {
    // 2 shows as "2", 2.5 as "2.500".
    return AValue == std::trunc(AValue) ? "%.0f" : "%.3f";
}

void StartDurationCount(const TuSynchroPanel* Synchro, int32_t AUnit, double& AStart, double& ALength,
                        float AValue) {
    switch (AUnit) {
    case duSeconds:
        AStart = EngineMs() / 1000.0;
        break;
    case duMinutes:
        AStart = EngineMs() / 60000.0;
        break;
    case duMs:
        AStart = EngineMs();
        break;
    case duCycle:
    case duBar:
    case duBeat:
        AStart = PpqPos(Synchro);
        break;
    default:
        break;
    }
    DurationToPpq(Synchro, AUnit, ALength, AValue);
}

void ElapsedSinceStart(const TuSynchroPanel* Synchro, int32_t AUnit, double& AElapsed, double AStart) {
    switch (AUnit) {
    case duSeconds:
        AElapsed = EngineMs() / 1000.0 - AStart;
        break;
    case duMinutes:
        AElapsed = EngineMs() / 60000.0 - AStart;
        break;
    case duMs:
        AElapsed = EngineMs() - AStart;
        break;
    default:
        // Cycles and bars are measured in quarter notes here, like beats; the result turns
        // negative if the position has moved back before AStart.
        AElapsed = PpqPos(Synchro) - AStart;
    }
}

double ElapsedInDurationUnit(const TuSynchroPanel* Synchro, int32_t AUnit, double AStart) {
    double e = 0;
    if (AUnit >= duSeconds && AUnit <= duMs) {
        ElapsedSinceStart(Synchro, AUnit, e, AStart);
    } else {
        // Read once, so the comparison and the subtraction use the same block's position.
        const double pos = PpqPos(Synchro);
        // A mark ahead of the position means the clock went back, so counting resumes from zero:
        // start 30, position 2 gives 2, not -28.
        e = AStart > pos ? pos : pos - AStart;
    }
    return e < 0 ? 0 : e;
}

// Time units may start at once; tempo units wait for a trigger of the master synchro, whichever
// synchro measures the duration. The triggers last one block, so a caller must poll every block to
// catch them.
bool DurationUnitTriggered(int32_t AUnit) {
    if (!IsTempoDurationUnit(AUnit)) return true;
    const TuSynchroPanel* m = MasterSynchro();
    if (!m) return false;
    const TuSwitch* led = AUnit == duCycle ? m->StartCycleLed : AUnit == duBar ? m->CycleLed : m->BarLed;
    return led && led->EVT->GetValue() == 1.0f;
}

void QuantizeTempoDuration(const TuControlBase* AControl, int32_t AUnit, float& AValue) {
    if (!AControl || AControl->IsDestroyed() || !IsTempoDurationUnit(AUnit)) return;
    // Rounds to quarter steps: 1.3 becomes 1.25, and 0.1 becomes 0.
    AValue = std::nearbyint(AValue * 4.0f) / 4.0f;
}

void SetDurationSettingUnit(TuControlBase* AControl, const std::string& ASettingName, int32_t AUnit,
                            float& AValue) {
    if (!AControl || AControl->IsDestroyed()) return;
    QuantizeTempoDuration(AControl, AUnit, AValue);
    AControl->SetSettingSymbol(ASettingName, DurationUnitSymbol(AUnit));
    AControl->SetSettingFormat(ASettingName, "%.4f");
    AControl->TryRefreshEditSettings();
}

} // namespace tarvo
