#pragma once
// The audio operators for the module factory: the partial tracker, the audio
// delay, the delay cloud and the analysis modules (peak detector, envelope
// follower, zero crossing), the oscilloscopes (data, audio, XY), the octave divider, the samplers,
// the dynamics (gate, compressor, limiter, kick detector), the distortions
// (wave shaper, bit crusher), the cross-fade mixer, the phaser and the small
// mixers (DC blocker, stereo panner, phase inversion, mid/side decoder), the
// oscillators and the ADSR envelope, the effects on the DSP library, the FIR
// filter, the Butterworth, Linkwitz-Riley and formant filters, the parametric
// equaliser, the multi band-pass filter, the FFT modules,
// the spectrum array modules, the bulk audio buses, the sonogram and the
// audio driver layout.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

void PartialTrackerKinds(std::vector<TModuleKind>& Out);
void AudioDelayKinds(std::vector<TModuleKind>& Out);
void DelayCloudKinds(std::vector<TModuleKind>& Out);
void AudioAnalysisKinds(std::vector<TModuleKind>& Out);
void OctaveDividerKinds(std::vector<TModuleKind>& Out);
// The sampler (346) and the sampler with recorder (258).
void SamplerKinds(std::vector<TModuleKind>& Out);
void DynamicsKinds(std::vector<TModuleKind>& Out);
void DistortionKinds(std::vector<TModuleKind>& Out);
void CrossFadeKinds(std::vector<TModuleKind>& Out);
void PhaserKinds(std::vector<TModuleKind>& Out);
void DCBlockerKinds(std::vector<TModuleKind>& Out);
void StereoPannerKinds(std::vector<TModuleKind>& Out);
void PhaseInversionKinds(std::vector<TModuleKind>& Out);
// The oscillators: Simple (338), Digital (415), Additive (725), FM (658),
// Analog (616), VPS (432).
void OscillatorKinds(std::vector<TModuleKind>& Out);
// The ADSR envelope for audio (241) and for data (558).
void EnvelopeADSRKinds(std::vector<TModuleKind>& Out);
// The effects on the DSP library: chorus (416), FDN (417), plate (428) and
// diffusor (429) reverbs, the Moog filter (497) and the vocoder (459).
void DspEffectKinds(std::vector<TModuleKind>& Out);
// The convolution reverb with impulse files (419).
void ConvolutionKinds(std::vector<TModuleKind>& Out);
// The FIR filter (820).
void FIRFilterKinds(std::vector<TModuleKind>& Out);
// The Butterworth (693) and Linkwitz-Riley (332, also 201) filters.
void ButterworthFilterKinds(std::vector<TModuleKind>& Out);
void FormantFilterKinds(std::vector<TModuleKind>& Out);
// The parametric equaliser (695, also 316).
void ParametricEQKinds(std::vector<TModuleKind>& Out);
// The multi band-pass filter (694).
void MultiBandPassKinds(std::vector<TModuleKind>& Out);
// The simple filter (326) and the one-pole filter (496).
void AudioFilterKinds(std::vector<TModuleKind>& Out);
// The biquad filter with typed coefficients (425).
void BiquadFilterKinds(std::vector<TModuleKind>& Out);
// The distance attenuation module (913).
void DistanceAttenuationKinds(std::vector<TModuleKind>& Out);
// The wave-field-synthesis delay and gain calculation (750).
void WFSCalculationKinds(std::vector<TModuleKind>& Out);
// The amplitude-and-delay renderers: threaded (709) and on the audio thread (836).
void DelayAmplitudeTimeKinds(std::vector<TModuleKind>& Out);
// Every kind of this folder.
std::vector<TModuleKind> AudioOperatorKinds();
// Teaches the module factory every audio operator (TModuleTypeTable::AddFamily),
// the wave shaper, crusher and phaser also under their older numbers 213 to 215.
void RegisterAudioOperatorModules(TModuleTypeTable& Table);

} // namespace tarvo
