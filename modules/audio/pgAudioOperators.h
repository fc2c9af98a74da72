#pragma once
// The audio operators for the module factory: the partial tracker, the audio
// delay, the delay cloud and the analysis modules (peak detector, envelope
// follower, zero crossing), the oscilloscopes (data, audio, XY), the octave divider, the samplers,
// the dynamics (gate, compressor, limiter, kick detector), the distortions
// (wave shaper, bit crusher), the cross-fade mixer, the phaser and the small
// mixers (DC blocker, stereo panner, phase inversion, mid/side decoder), the
// FFT modules, the spectrum array modules and the bulk audio buses.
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
// Every kind of this folder.
std::vector<TModuleKind> AudioOperatorKinds();
// Teaches the module factory every audio operator (TModuleTypeTable::AddFamily),
// the wave shaper, crusher and phaser also under their older numbers 213 to 215.
void RegisterAudioOperatorModules(TModuleTypeTable& Table);

} // namespace tarvo
