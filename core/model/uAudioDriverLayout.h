#pragma once
// The channel layout of the running audio driver, as one snapshot: the
// numbers of inputs and outputs, their names (comma texts, first channel
// first) and their active flags (1 active, 0 not). The setup publishes the
// counts when it reads the audio device; the master section publishes the
// whole layout once it has rebuilt its strips. Readers on processing threads
// never wait for a writer: a busy snapshot is read at the next try.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr int32_t AudioDriverMaxChannels = 256;

struct TAudioDriverLayout {
    int32_t Inputs = 0, Outputs = 0;
    std::string InputNames, OutputNames;
    std::vector<float> InputActive, OutputActive;
};

// Counts limited to 0 … 256 and active lists to 256 entries. Main thread.
void PublishAudioDriverCounts(int32_t AInputs, int32_t AOutputs);
void PublishAudioDriverLayout(const TAudioDriverLayout& ALayout);
// Back to no driver (counts 0, empty names and lists).
void ClearAudioDriverLayout();

// Changes with every publication.
uint32_t AudioDriverLayoutGeneration();
// Copies the snapshot into AOut and gives its generation in AGeneration;
// false, with AOut untouched, while a writer holds it. Any thread.
bool TryReadAudioDriverLayout(TAudioDriverLayout& AOut, uint32_t& AGeneration);

} // namespace tarvo
