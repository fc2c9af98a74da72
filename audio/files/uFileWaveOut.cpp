// WAV writing through libsndfile: 16- and 24-bit integers (tag 1) or 32-bit
// floats (tag 3, with the "fact" chunk libsndfile adds, so the header is not
// always 44 bytes), no PEAK chunk. The file starts as RF64 with automatic
// downgrade: below 4 GiB it is closed as a plain RIFF/WAVE file, whose format
// chunk we then turn from the extensible form libsndfile's RF64 writer uses
// into the plain one (the freed bytes and any PEAK chunk become JUNK). Sizes are
// those of the samples written; the header is written again every few seconds
// of audio, so a recording that is killed keeps a readable file up to its last
// refresh, and both sizes are right at close.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "audio/files/uFileWaveIn.h"
#include "audio/files/uWaveChunks.h"
#include "audio/files/uWaveInternal.h"
#include "core/base/uEndians.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
constexpr int32_t HeaderRefreshSeconds = 2;

// Where libsndfile put the "data" header of the file being written.
int64_t DataHeaderOffset(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    TWaveLayout layout;
    const int64_t size = ::lseek(fd, 0, SEEK_END);
    const bool ok = WalkWave(
        [fd](int64_t pos, void* dst, int64_t n) -> int64_t {
            const ssize_t got = ::pread(fd, dst, size_t(n), pos);
            return got < 0 ? 0 : got;
        },
        size, layout);
    ::close(fd);
    return ok ? layout.dataHeaderPos : 0;
}
// A closed RIFF file as libsndfile's RF64 writer leaves it after the
// downgrade: the extensible format chunk becomes a plain 16-byte one followed
// by a JUNK chunk of the same total size; a PEAK chunk becomes JUNK.
void PlainFormatChunk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    uint8_t head[12];
    if (::pread(fd, head, 12, 0) == 12 && std::memcmp(head, "RIFF", 4) == 0) {
        int64_t pos = 12;
        uint8_t h[8];
        for (int guard = 0; guard < 64 && ::pread(fd, h, 8, pos) == 8; ++guard) {
            const uint32_t size = ReadLE32(h + 4);
            if (std::memcmp(h, "data", 4) == 0) break;
            if (std::memcmp(h, "PEAK", 4) == 0) {
                if (::pwrite(fd, "JUNK", 4, pos) != 4) break;
            } else if (std::memcmp(h, "fmt ", 4) == 0 && size == 40) {
                uint8_t f[40];
                if (::pread(fd, f, 40, pos + 8) != 40 || ReadLE16(f) != 0xFFFE) break;
                uint8_t plain[4 + 2 + 14 + 8];
                std::memcpy(plain, "\x10\0\0\0", 4);
                std::memcpy(plain + 4, f + 24, 2); // the subformat's tag: 1 or 3
                std::memcpy(plain + 6, f + 2, 14);
                std::memcpy(plain + 20, "JUNK\x10\0\0\0", 8);
                if (::pwrite(fd, plain, 4, pos + 4) != 4 || ::pwrite(fd, plain + 4, 16, pos + 8) != 16 ||
                    ::pwrite(fd, plain + 20, 8, pos + 24) != 8)
                    break;
            }
            pos += 8 + int64_t(size) + (size & 1);
        }
    }
    ::close(fd);
}

} // namespace

void TuWaveFile::OpenForWrite(const std::string& Filename, int32_t _numSamples, int32_t _SamplingRate,
                              uint16_t _BitsPerSample, uint16_t _NumChannels, bool& success) {
    success = false;
    if (fileOpen) CloseFileW();
    FLastWriteError.clear();
    int32_t sub = 0;
    if (_BitsPerSample == 16) sub = SF_FORMAT_PCM_16;
    if (_BitsPerSample == 24) sub = SF_FORMAT_PCM_24;
    if (_BitsPerSample == 32) sub = SF_FORMAT_FLOAT;
    if (sub == 0 || _NumChannels < 1 || _NumChannels > MaxWaveChannels || _SamplingRate <= 0) {
        FLastWriteError = "format not written: 16, 24 or 32 bits, 1 to 144 channels";
        return;
    }
    const TSndFileApi* api = SndFile();
    if (!api) {
        FLastWriteError = SndFileLibrary().Error();
        return;
    }
    SF_INFO info{};
    info.samplerate = _SamplingRate;
    info.channels = _NumChannels;
    info.format = SF_FORMAT_RF64 | sub;
    SNDFILE* sf = api->open(Filename.c_str(), SFM_WRITE, &info);
    if (!sf) {
        FLastWriteError = api->strerror(nullptr);
        return;
    }
    api->command(sf, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    api->command(sf, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    api->command(sf, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    FWriter = std::make_unique<TWriter>();
    FWriter->sf = sf;
    FWriter->path = Filename;
    FWriter->headerEvery = int64_t(_SamplingRate) * HeaderRefreshSeconds;
    fileOpen = true;
    writeMode = true;
    TarvoSettings.nbFilesOpened.fetch_add(1);
    const uint32_t dataSize = uint32_t(uint64_t(uint32_t(_numSamples)) * (_BitsPerSample / 8) * _NumChannels);
    riffHeader = {FourCC("RIFF"), 36 + dataSize};
    waveFormat.header = {FourCC("fmt "), 16};
    waveFormat.data.wFormatTag = _BitsPerSample == 32 ? 3 : 1;
    waveFormat.data.nChannels = _NumChannels;
    waveFormat.data.nSamplesPerSec = uint32_t(_SamplingRate);
    waveFormat.data.nAvgBytesPerSec = uint32_t(int64_t(_NumChannels) * _SamplingRate * _BitsPerSample / 8);
    waveFormat.data.nBlockAlign = uint16_t(_NumChannels * _BitsPerSample / 8);
    waveFormat.data.nBitsPerSample = _BitsPerSample;
    BuffersChanged();
    pcmData = {FourCC("data"), dataSize};
    pcmDataOffset = DataHeaderOffset(Filename);
    success = true;
}

bool TuWaveFile::WriteSampleData(int32_t numToWrite, int32_t& numActuallyWritten, const void* data) {
    if (!fileOpen || !FWriter) {
        FLastWriteError = "no file open for writing";
        return false;
    }
    const int32_t bytesPer = waveFormat.data.nBitsPerSample / 8;
    const int32_t nch = waveFormat.data.nChannels;
    const int64_t values = numToWrite / nch * nch; // whole frames only
    const sf_count_t bytes = values * bytesPer;
    const sf_count_t written = bytes > 0 ? SndFile()->write_raw(FWriter->sf, data, bytes) : 0;
    numActuallyWritten = int32_t(written / bytesPer);
    FWriter->framesSinceHeader += written / bytesPer / nch;
    if (FWriter->framesSinceHeader >= FWriter->headerEvery) {
        SndFile()->command(FWriter->sf, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        FWriter->framesSinceHeader = 0;
    }
    if (values != numToWrite) {
        FLastWriteError = "values that do not make whole frames are not written";
        return false;
    }
    if (written < bytes) {
        const char* e = SndFile()->strerror(FWriter->sf);
        FLastWriteError = e && *e ? e : "write error";
        return false;
    }
    return true;
}

void TuWaveFile::WriteSample(const void* sample, bool& success) {
    int32_t n = 0;
    success = WriteSampleData(waveFormat.data.nChannels, n, sample) && n == waveFormat.data.nChannels;
}

bool TuWaveFile::UpdateSize(int32_t nsamples) {
    if (!fileOpen || !FWriter) return false;
    pcmData.ckSize = uint32_t(uint64_t(uint32_t(nsamples)) * (waveFormat.data.nBitsPerSample / 8) *
                              waveFormat.data.nChannels);
    SndFile()->command(FWriter->sf, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    FWriter->framesSinceHeader = 0;
    return true;
}

void TuWaveFile::CloseFileW() {
    Lock(Locker, this);
    if (fileOpen && FWriter) {
        TarvoSettings.nbFilesOpened.fetch_sub(1);
        if (SndFile()->close(FWriter->sf) != 0)
            FLastWriteError = "error while closing the file";
        else
            PlainFormatChunk(FWriter->path);
        FWriter.reset();
    }
    UnLock(Locker);
    fileOpen = false;
}

} // namespace tarvo
