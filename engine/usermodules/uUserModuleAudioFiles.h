#pragma once
// The audio-file entries of the host table: user modules create, load, read,
// change, save and free samples through an opaque handle (a TuAudioFile).
//
// A handle is checked against the registry of live handles before it is
// used, so a bad or freed handle reads the default and changes nothing.
// Channels outside 1..144 (or the file's channels) and positions outside the
// arrays read 0 and are ignored on write; each handle traces that once.
//
// Threads: user modules call these from Process (the audio thread, under
// MainAudioLock) or from the main thread. The entries that reallocate the
// arrays (size, channels, clear, resample, and the array pointer's copy of a
// shared wave) run under MainAudioLock, which is re-entrant, so a call from
// Process does not wait for itself. A load is made into a fresh object and
// swapped in under the lock. Reads take no engine lock.
#include <cstdint>

namespace tarvo {

class TEVT;

void* SDKCreateAudioFile();
void SDKDestroyAudioFile(void* E);
float SDKGetSampleAudioFile(void* E, int32_t channel, int32_t pos);
void SDKGetBlocSampleAudioFile(void* E, int32_t channel, int32_t pos, TEVT* AEVT);
int32_t SDKGetSizeAudioFile(void* E);
int32_t SDKGetChannelsAudioFile(void* E);
int32_t SDKGetSampleRateAudioFile(void* E);
int32_t SDKGetBitPerSampleAudioFile(void* E);
void SDKLoadInMemoryAudioFile(void* E, const char* name);
void SDKLoadStayOnDiskAudioFile(void* E, const char* name);
void SDKGetPeaksAudioFile(void* E, TEVT* AEVT);
void SDKSaveToDiskAudioFile(void* E, const char* name, int32_t nbChannels);
void SDKSetChannelsAudioFile(void* E, int32_t channels);
void SDKSetSizeAudioFile(void* E, int32_t size);
void SDKSetSampleAudioFile(void* E, int32_t channel, int32_t pos, float sample);
void SDKClearAudioFile(void* E);
float* SDKGetSampleArrayAudioFile(void* E, int32_t channel);
void SDKResampleAudioFile(void* E, float factor);

// Handles still alive (user modules that never destroyed theirs).
int32_t SDKAudioFileHandles();

} // namespace tarvo
