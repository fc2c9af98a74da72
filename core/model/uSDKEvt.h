#pragma once
// The event entries of the host callback table: what user-module libraries
// call to work on events (TEVT, passed by address) and on plain floats. Every
// entry has C linkage and the C calling convention; the user-module host puts
// their addresses into the table it hands to each library.
//
// A library calls these from the threads the host runs it on (audio, rack,
// patch and main threads). They take no lock on the events they touch: a
// module works on its own events. A nil event is ignored (getters give 0).
#include <cstdint>

#include "core/model/uEVT.h"

namespace tarvo {

extern "C" {

// Structure and access.
bool CompareEVT(const TEVT* ev1, const TEVT* ev2);
void CopyEVT(const TEVT* src, TEVT* dest);
void ConcatEvents(const TEVT* ev1, const TEVT* ev2, TEVT* evout);
void ShiftEvent(const TEVT* src, TEVT* dest, int32_t N);
void SetEVTSize(TEVT* ev, int32_t size);
void SetEVTNbLines(TEVT* ev, int32_t nbLines);
int32_t GetEVTNbLines(const TEVT* ev);
void SetEVTMaxSize(TEVT* ev, int32_t size);
int32_t GetEVTMaxSize(const TEVT* ev);
void CreateEVT(TEVT** ev, int32_t Originalsize);
void DestroyEVT(TEVT** ev);
int32_t GetEVTSize(const TEVT* ev);
void MoveBLOC(const float* src, float* dest, int32_t size);
float* GetEVTDataAddr(TEVT* ev);
void SetEVTData(TEVT* ev, float value);
float GetEVTData(const TEVT* ev);
void SetEVTArrayData(TEVT* ev, int32_t idx, float value);
float GetEVTArrayData(const TEVT* ev, int32_t idx);
// value is the address of the caller's pointer variable; the pointer it holds is stored.
void SetEVTPointer(TEVT* ev, void* const* value);
void* GetEVTPointer(const TEVT* Pev);
void SetEVTColor(TEVT* ev, TAlphaColor value);
TAlphaColor GetEVTColor(const TEVT* ev);
void SetEVTArrayMIDI(TEVT* ev, int32_t idx, TMIDI midi);
TMIDI GetEVTArrayMIDI(const TEVT* ev, int32_t idx);
// 8-bit texts in the single-byte code page (ISO 8859-1). The returned text
// stays valid for the next 1023 calls of GetEVTPAnsiChar from any module.
void SetEVTPAnsiChar(TEVT* ev, const char* S);
const char* GetEVTPAnsiChar(const TEVT* ev);

// Arithmetic. The output may be an input only where stated.
void AddEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1);
void AddEVT2(const TEVT* in1, TEVT* in2);
void SubEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1);
void SubEVT2(const TEVT* in1, TEVT* in2);
void MultEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1);
void MultEVT2(const TEVT* in1, TEVT* in2);
void MultEVT2Audio(const TEVT* in1, TEVT* in2);
void MultEVT1(float m, TEVT* in1);
void DivEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1);
void ModEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1);
void PowerEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1);
void ExpEVT1(TEVT* in1);
void SqrtEVT1(TEVT* in1);
float MaxEVT1(const TEVT* in1);
float MinEVT1(const TEVT* in1);
void MaxEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1);
void MinEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1);
void ThreshEVT2(const TEVT* in1, TEVT* out1, float min, float max);
void ThreshEVT1(TEVT* in1, float min, float max);
void MixMIDIEVT3(const TEVT* TMIDI1, const TEVT* TMIDI2, TEVT* TMIDIR);
void MixMIDIEVT2(TEVT* TMIDIR, const TEVT* TMIDI2);
void FadeInAudioEVT(TEVT* TPCMin);
void FadeOutAudioEVT(TEVT* TPCMin);
void ClearAudioEVT(TEVT* in1);
void DenormalizeAudioEVT(TEVT* in1);
void SmoothTPrecision(float* vOld, TEVT* New, float factor);
void SmoothEvent(float* vOld, TEVT* Curr, float Targ, float factor);
float LinearInterpolation(float f, float a, float b);
float CubicInterpolation(float fr, float inm1, float inp, float inp1, float inp2);
float SplineInterpolation(float fr, float inm1, float inp, float inp1, float inp2);

} // extern "C"

inline constexpr int32_t AnsiTextRingSize = 1024;
// Next slot of the 8-bit text ring (a 64-bit counter modulo 1024).
int32_t NextAnsiTextSlot();

} // namespace tarvo
