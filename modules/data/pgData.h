#pragma once
// The data family: time of day and date, elapsed and counted milliseconds,
// smoothing, Kalman and hysteresis filters, the counter, change scale and the
// value and curve mappers. Each unit holds its modules; this header lists
// them for the module factory and lets tests replace the clocks.
//
// Threads: Process runs on the patch's thread. Modules that compute in
// direct callbacks (counter, mappers, change scale, the colour and
// attack/release smoothers' inputs) follow the module base's edit rule
// (engine/modules/uModule.h, "Edits"): every such callback holds
// TModuleEditGuard, so nothing they write is shared unlocked with a block.
#include <cstdint>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

// The clocks the time modules read. MsClock: milliseconds since start-up
// (GetElapsedMs). WallClockMs: milliseconds since 1970-01-01 UTC, turned
// into local time with localtime_r (so the TZ environment decides the zone).
using TMsClock = double (*)();
using TWallClockMs = int64_t (*)();
// Null restores the system clock. Tests only.
void SetTimeModulesClocks(TMsClock MsClock, TWallClockMs WallClock);
double TimeModulesMsClock();
int64_t TimeModulesWallClockMs();

// Writes V as the one value of F's event directly (no report), shown at the
// next refresh: how these modules set the outlets they compute.
void PutOutletValue(TuFader& F, float V);

// A float value box ("%g", unclamped) holding Default; an inlet reports to
// the module directly, an outlet reports nothing.
TuFader* AddDataValue(TuModule& M, const std::string& Capt, bool In, float Default);

void SmoothKinds(std::vector<TModuleKind>& Out);
void KalmanKinds(std::vector<TModuleKind>& Out);
void CounterKinds(std::vector<TModuleKind>& Out);
void MapperKinds(std::vector<TModuleKind>& Out);
void TimeKinds(std::vector<TModuleKind>& Out);
// Every kind of this folder.
std::vector<TModuleKind> DataModuleKinds();
// Teaches the module factory the data modules (TModuleTypeTable::AddFamily).
void RegisterDataModules(TModuleTypeTable& Table);

} // namespace tarvo
