#pragma once
// The audio operators for the module factory: the partial tracker, the audio
// delay, the delay cloud and the analysis modules (peak detector, envelope
// follower, zero crossing), the oscilloscopes (data, audio, XY), the octave divider and the samplers.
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
// The effects on the DSP library: chorus (416), FDN (417), plate (428) and
// diffusor (429) reverbs, the Moog filter (497) and the vocoder (459).
void DspEffectKinds(std::vector<TModuleKind>& Out);
// The FIR filter (820).
void FIRFilterKinds(std::vector<TModuleKind>& Out);
// Every kind of this folder.
std::vector<TModuleKind> AudioOperatorKinds();
// Teaches the module factory every audio operator (TModuleTypeTable::AddFamily).
void RegisterAudioOperatorModules(TModuleTypeTable& Table);

} // namespace tarvo
