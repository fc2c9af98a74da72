#pragma once
// TWaveSource: one open libsndfile decoder, over a whole file or, for a file
// whose chunks libsndfile refuses, over the byte range of its samples read as
// raw PCM through virtual I/O. Counts in nbFilesOpened while open.
//
// Threads: one thread at a time per source.
#include <cstdint>
#include <string>

#include "audio/files/uFileWaveIn.h"
#include "audio/files/uSndFile.h"

namespace tarvo {

class TWaveSource {
  public:
    TWaveSource() = default;
    ~TWaveSource() { Close(); }
    TWaveSource(const TWaveSource&) = delete;
    TWaveSource& operator=(const TWaveSource&) = delete;

    // plan.raw false: libsndfile reads the whole file by its own header.
    bool Open(const std::string& path, const TWaveDecodePlan& plan);
    void Close();
    bool IsOpen() const { return FSF != nullptr; }
    const SF_INFO& Info() const { return FInfo; }
    bool Seek(int64_t frame);
    // Interleaved floats; integers scaled to -1..1. Frames read.
    int64_t Read(float* dst, int64_t frames);

  private:
    static sf_count_t VLen(void* user);
    static sf_count_t VSeek(sf_count_t offset, int whence, void* user);
    static sf_count_t VRead(void* ptr, sf_count_t count, void* user);
    static sf_count_t VWrite(const void* ptr, sf_count_t count, void* user);
    static sf_count_t VTell(void* user);

    SNDFILE* FSF = nullptr;
    SF_INFO FInfo{};
    int FFd = -1;
    int64_t FOffset = 0, FLength = 0, FPos = 0;
};

} // namespace tarvo
