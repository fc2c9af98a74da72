#pragma once
// Channel captions and channel counts shared by every module with audio
// jacks, and by the user-module host table (its entries
// AudioQueryToNbChannels and AudioQueryChannelNamesAnsi).
#include <cstdint>
#include <string>

namespace tarvo {

// The highest channel count an audio module can have.
inline constexpr int32_t AudioModuleMaxChannels = 144;

// "in 1" from ("in", 1): the trimmed prefix, a space and the number; the
// number alone for a blank prefix.
std::string AudioChannelCaption(const std::string& Prefix, int32_t Index);

// The channel count of an entry of the channel-configuration list "mono",
// "stereo", "4 channels", "8 channels", "16 channels", "32 channels",
// "64 channels", "5.1", "22.2", "17.1"; 2 for any other index.
int32_t ChannelCountFromListIndex(int32_t Index);

// AudioChannelCaption for user modules: the caption as zero-terminated text,
// valid on the calling thread until its next call (each thread has its own
// buffer, so modules of two patch threads never overwrite each other's).
// Count is not used. A null prefix counts as blank.
const char* AudioChannelCaptionAnsi(const char* Prefix, int32_t Index, int32_t Count);

} // namespace tarvo
