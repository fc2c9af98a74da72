#pragma once
// Audio mix primitives: fade and fader curves, windows, level and pitch
// conversions, interpolators, event arithmetic with scalar broadcasting,
// resampling, audio-rate smoothing of control values, MIDI event mixing,
// sorting and the fade curves of the current block size.
//
// Everything except InitMix and FinalizeMix touches only its arguments and the
// read-only curves, so it may be called from audio, rack, patch and main threads
// at once; nothing here raises or allocates beyond resizing an output event.
// Real-time safe (besides such a resize), except InitMix and FinalizeMix, which
// only SetEngineFormat and shutdown call.
#include <cstdint>

#include "core/model/uEVT.h"

namespace tarvo {

// Curves for the current block size N, built by InitMix; read-only elsewhere.
extern TEVT EVTRampIn;      // N cells, 1 except a Hann rise over the first RampLen
extern TEVT EVTRampOut;     // N cells, 1 except a Hann fall over the last RampLen
extern TEVT EVTFadeOut;     // N cells, raised-cosine 1 -> exactly 0
extern TEVT EVTFadeIn;      // N cells, raised-cosine exactly 0 -> 1
extern TEVT EVTFadeOutLong; // 32*N cells
extern TEVT EVTFadeInLong;  // 32*N cells
extern TDataArray ZeroBloc; // N zeros
extern int32_t RampLen;     // min(N, 64)
extern float RampWindow[128];

inline constexpr int32_t LongFadeBlocks = 32;

// (Re)builds the curves for the current block size, under the main audio lock.
void InitMix();
// Frees the curves (end of program).
void FinalizeMix();

// Curves, windows and fader curves.
float FadeShapeValue(int32_t shape, float x);
float SCurve(float x, float k);
float CosineRamp(float x);
float HannWindowValue(float i, float n);
void FillHannWindow(float* dst, int32_t n);
float TriangleWindowValue(float i, float n);
float CurveSquare(float x);
float CurveSquareRoot(float x);
float CurveQuarterRoot(float x);
float CurveFourthPower(float x);

// Level and pitch.
float DBToGain(float dB);
float GainToDB(float gain);
float NoteToFreq(float note);
float FreqToNote(float hz);
float SemitonesToRatio(float semitones);

// Interpolation and geometry.
float LinearInterpolate(float t, float a, float b);
// Inline: the samplers call it once a sample.
inline float HermiteInterpolate(float t, float ym1, float y0, float y1, float y2) {
    return y0 + 0.5f * t *
                    ((y1 - ym1) +
                     t * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) + t * (3.0f * (y0 - y1) - ym1 + y2)));
}
float Interpolate6Point5(float x, float ym2, float ym1, float y0, float y1, float y2, float y3);
bool PointNearSegment(float px, float py, float x1, float y1, float x2, float y2, float tolerance);

// Event operations (the output may be an input only where stated).
void MultiplyEVTs(const TEVT& a, const TEVT& b, TEVT& out);
void ModuloEVTs(const TEVT& a, const TEVT& b, TEVT& out, bool positive);
void InterpolateEVT(const TEVT& a, const TEVT& b, TEVT& out, float t);
void ResampleEVT(const TEVT& src, TEVT& dst, int32_t mode, float ratio);
float GetEVTMax(const TEVT& ev);
bool DataArrayNotZero(const TDataArray& a);
void AppendEVT(TEVT& a, const TEVT& b); // b may be a
void* GetEVTPointerAt(const TEVT& ev, int32_t i);
void SmoothToTargetBlock(float& state, TEVT& out, float target, float factor);
void SmoothValueToEVT(float& state, TEVT& ev, float target, float factor);
void SmoothValueToEVTRelative(float& state, TEVT& ev, float factor);
void MixMIDIEvt3(const TEVT& a, const TEVT& b, TEVT& out); // out may be a, not b
// Note velocities scaled; every other message is passed on unchanged.
void ScaleMIDIVelocity(const TEVT& src, TEVT& dst, float factor);
void SortSinglesWithCompanion(float* values, int32_t first, int32_t last, float* companion);
void SortDataArray(TDataArray& values);

} // namespace tarvo
