/*
 * Decodes a sound file to floats, opened by its path or, for a raw plan, through callbacks that
 * present a byte range of it as a complete file. FOffset and FLength fix that range and FPos is
 * the read position inside it, so libsndfile never sees offsets of the real file. Open first
 * closes what was open, and Close may be called repeatedly.
 */
#include "audio/files/uWaveSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "core/model/uGlobals.h"

namespace tarvo {

bool TWaveSource::Open(const std::string& path, const TWaveDecodePlan& plan) {
    Close();
    FInfo = SF_INFO{};
    const TSndFileApi* sf = SndFile();
    if (!sf) return false;
    if (!plan.raw) {
        FSF = sf->open(path.c_str(), SFM_READ, &FInfo);
    } else {
        FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0) return false;
        FOffset = plan.rawOffset;
        FLength = plan.rawLength;
        FPos = 0;
        FInfo.samplerate = plan.rate > 0 ? plan.rate : 44100;
        FInfo.channels = plan.channels;
        FInfo.format = plan.rawFormat;
        static SF_VIRTUAL_IO io{&VLen, &VSeek, &VRead, &VWrite, &VTell};
        // The callbacks get this object back as their user pointer, so it must stay at its address
        // while open; copying is deleted.
        FSF = sf->open_virtual(&io, SFM_READ, &FInfo, this);
        if (!FSF) {
            ::close(FFd);
            FFd = -1;
        }
    }
    if (!FSF) return false;
    // Floats come back as stored; integers are scaled by their full range.
    sf->command(FSF, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    TarvoSettings.nbFilesOpened.fetch_add(1);
    return true;
}

void TWaveSource::Close() {
    if (FSF) {
        // The decoder goes before FFd, because its callbacks read through that descriptor.
        SndFile()->close(FSF);
        FSF = nullptr;
        TarvoSettings.nbFilesOpened.fetch_sub(1);
    }
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
}

bool TWaveSource::Seek(int64_t frame) {
    return FSF && SndFile()->seek(FSF, frame, SEEK_SET) == frame;
}

int64_t TWaveSource::Read(float* dst, int64_t frames) {
    if (!FSF || frames <= 0) return 0;
    return SndFile()->readf_float(FSF, dst, frames);
}

sf_count_t TWaveSource::VLen(void* user) { return static_cast<TWaveSource*>(user)->FLength; }

sf_count_t TWaveSource::VSeek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<TWaveSource*>(user);
    int64_t to = offset;
    if (whence == SEEK_CUR) to += s->FPos;
    if (whence == SEEK_END) to += s->FLength;
    // Positions stay within 0..FLength: with FLength 1000 and FPos 200, a SEEK_CUR of 900 gives
    // 1100 and lands on 1000, where VRead returns 0.
    s->FPos = std::clamp<int64_t>(to, 0, s->FLength);
    return s->FPos;
}

sf_count_t TWaveSource::VRead(void* ptr, sf_count_t count, void* user) {
    auto* s = static_cast<TWaveSource*>(user);
    const int64_t n = std::min<int64_t>(count, s->FLength - s->FPos);
    if (n <= 0) return 0;
    // With FOffset 44 and FPos 100 this reads from byte 144 of the file; a short read advances
    // FPos only by what arrived.
    const ssize_t got = ::pread(s->FFd, ptr, size_t(n), s->FOffset + s->FPos);
    if (got <= 0) return 0;
    s->FPos += got;
    return got;
}

sf_count_t TWaveSource::VWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t TWaveSource::VTell(void* user) { return static_cast<TWaveSource*>(user)->FPos; }

} // namespace tarvo
