#pragma once
// libsndfile, opened by soname on the first read or write of an audio file
// instead of being linked: with its codecs it cost about a millisecond of every
// start, audio files or not. Its types and constants still come from its header.
//
// Threads: any (see TLazyLibrary).
#include <sndfile.h>

#include "core/files/uLazyLibrary.h"

namespace tarvo {

inline constexpr const char* SndFileSoname = "libsndfile.so.1";

// The entries we call, named as in the library without the "sf_" prefix.
struct TSndFileApi {
    SNDFILE* (*open)(const char*, int, SF_INFO*);
    SNDFILE* (*open_virtual)(SF_VIRTUAL_IO*, int, SF_INFO*, void*);
    int (*close)(SNDFILE*);
    int (*command)(SNDFILE*, int, void*, int);
    const char* (*strerror)(SNDFILE*);
    sf_count_t (*write_raw)(SNDFILE*, const void*, sf_count_t);
    sf_count_t (*seek)(SNDFILE*, sf_count_t, int);
    sf_count_t (*readf_float)(SNDFILE*, float*, sf_count_t);
};

TLazyLibrary<TSndFileApi>& SndFileLibrary();
// The bound entries; nil when the library or one of its entries is missing
// (SndFileLibrary().Error() says why).
inline const TSndFileApi* SndFile() {
    return SndFileLibrary().Get();
}

} // namespace tarvo
