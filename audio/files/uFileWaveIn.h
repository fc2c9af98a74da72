#pragma once
// TuWaveFile: one audio file. Its format, its length in frames, and either
// its samples in memory (PCM, one float array per channel) or three cached
// disk blocks filled by the wave reader thread (streaming). The same object
// writes WAV files (recording, saving) and keeps the file's waveform peak
// cache.
//
// Reading goes through libsndfile. Our own walk of the RIFF and AIFF chunks
// sits on top: it gives the byte layout (PosDebutData), bounds the frame count
// by the bytes the file holds, reads the AIFF rate rounded half to even, and,
// when libsndfile refuses a file whose chunks are broken, finds the samples
// itself so that libsndfile reads them as raw PCM at that offset.
//
// Threads: opening, loading into memory, the whole-buffer operations and
// writing run on one non-audio thread at a time (the owner's). GetPCM,
// getBlocPCM and GetPCMInFile are real-time safe: the audio thread reads
// memory and published disk blocks, and asks for loads through a lock-free
// ring (see uWaveStream.cpp). Locker serialises ReadData, the closes, the
// block release and the destructor's body.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/base/uAlignedArray.h"
#include "core/model/uLockers.h"
#include "core/services/uComponent.h"

namespace tarvo {

inline constexpr int32_t MaxWaveChannels = 144; // the channel limit of audio files

using TPCMDATA = std::array<TDataArray, MaxWaveChannels>; // channel c in element c-1

// A four-character code as its bytes stand in the file.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

struct RiffChunkHeader {
    uint32_t ckID = 0;   // four characters in file order
    uint32_t ckSize = 0; // bytes that follow the header
};

struct WaveFormat_ChunkData {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t nBitsPerSample = 0;
};

struct WaveFormat_Chunk {
    RiffChunkHeader header;
    WaveFormat_ChunkData data;
};

// How the samples of an opened file are decoded: by libsndfile over the whole
// file, or as raw PCM of the given libsndfile format over a byte range that our
// own chunk walk found.
struct TWaveDecodePlan {
    bool raw = false;
    int32_t rawFormat = 0; // libsndfile SF_FORMAT_RAW | subtype | endian
    int64_t rawOffset = 0;
    int64_t rawLength = 0;
    int32_t channels = 0;
    int32_t rate = 0;
};

class TWaveSource; // one open libsndfile handle (uWaveSource.h)
struct TWaveBlock; // one disk block (uWaveStream.cpp)

// The three disk blocks of a streamed file. The audio thread reads a block
// only through its published pointer; the reader fills a spare block and
// publishes it, and reuses the replaced one once no access that may have seen
// it is still running.
struct TTamponSlot {
    std::atomic<TWaveBlock*> block{nullptr};
    std::atomic<bool> AskForBuffer{false}; // a load was requested and has not finished
};
struct TTamponWave {
    std::array<TTamponSlot, 3> slot;
    std::array<std::unique_ptr<TWaveBlock>, 4> storage; // three published and one spare
    TWaveBlock* spare = nullptr;                        // reader thread only
    int64_t Size = 0;                                   // capacity of each block in frames
};

// The 32-byte header of a peak cache file.
#pragma pack(push, 1)
struct TPeakHEADER {
    int32_t version = 0;
    char signature[4] = {0, 0, 0, 0};
    uint8_t valid = 0;
    uint8_t padding[7] = {};
    double age = 0; // the audio file's modification time (days since 30 December 1899)
    int32_t nbChannels = 0;
    int32_t nbPeaks = 0;
};
#pragma pack(pop)
static_assert(sizeof(TPeakHEADER) == 32);

struct TPeakDATA {
    TPeakHEADER header;
    TPCMDATA pcm; // the peaks of channel c in element c-1, once loaded
};

class TuWaveFile : public TuComponent {
  public:
    explicit TuWaveFile(TuComponent* AOwner = nullptr);
    ~TuWaveFile() override;

    // ---- reading (uFileWaveIn.cpp) ----
    // By extension: "wav", "bwf" (RIFF, RF64), "aiff", "aif" (AIFF, AIFF-C) and
    // "flac". success: the header was understood, the format is one we convert
    // (1 to 144 channels; 16-, 24- or 32-bit integers or 32-bit floats) and a
    // read stream is open. Never throws.
    void OpenForRead(const std::string& Filename, bool& success);
    void OpenForReadWAVE(const std::string& Filename, bool& success);
    void OpenForReadAIFF(const std::string& Filename, bool& success);
    // Reads numToRead frames from byte position startpos of the file (frame
    // size nChannels x nBitsPerSample / 8, counted from PosDebutData) into one
    // float array per channel. changeDataSize: each array gets exactly
    // numToRead values; otherwise only shorter arrays grow. Frames past the
    // file's end are not read. True when some frames were read.
    bool ReadData(int64_t startpos, int64_t numToRead, int64_t& numActuallyRead, TPCMDATA& DATA,
                  bool changeDataSize);
    bool ReadSampleData(int64_t numToRead, int64_t& numActuallyRead);
    void CloseFileR();
    double GetSampleRate() const; // the file's rate, or the engine's when the file gives 0
    void SetNumSamples(int64_t N) {
        FnumSamples = N;
        BuffersChanged();
    }
    int64_t numSamples() const { return FnumSamples; }

    // A stamp that changes with every replacement, resize or release of a
    // channel's buffer and every change of the frame count, the channel count
    // or the location: what MemoryPCM gives holds while the stamp stays.
    // Stamps come from one sequence for all waves, so a wave made where a
    // freed one stood never shows one of its stamps. Whoever changes PCM,
    // location or waveFormat.data.nChannels calls BuffersChanged afterwards
    // (SetNumSamples, SetLocation and the operations here do it themselves).
    uint64_t BufferStamp() const { return FBufferStamp.load(std::memory_order_acquire); }
    void BuffersChanged();

    // ---- whole-buffer operations on samples in memory ----
    void Normalize();
    void ResampleInline(float AFactor);
    void clearWave();
    void EraseWave();

    // ---- sample access and streaming (uWaveStream.cpp) ----
    // Real-time safe. chan counts from 1; p and startp are frames.
    float GetPCM(int32_t chan, int64_t p, int64_t startp, bool modulo);
    // The samples of channel chan (from 1; channel 2 of a mono file is its
    // only one) when they are in memory, N of them; null otherwise. Real-time
    // safe; valid while the owner changes no whole buffer, as for GetPCM.
    const float* MemoryPCM(int32_t chan, int64_t& N) const {
        if (location != 1) return nullptr;
        const int32_t nch = waveFormat.data.nChannels;
        if (chan == 2 && nch == 1) chan = 1;
        if (chan < 1 || chan > nch) return nullptr;
        const TDataArray& a = PCM[size_t(chan - 1)];
        N = std::min<int64_t>(FnumSamples, int64_t(a.size()));
        return N > 0 ? a.data() : nullptr;
    }
    float GetPCMInFile(int32_t chan, int64_t p, int64_t startp);
    // BlocSize values from frame p (wrapped into the file) into PCMRes, which
    // holds at least max(BlocSize, BLOC) values.
    void getBlocPCM(int32_t chan, int64_t p, int64_t startp, int32_t BlocSize, float* PCMRes);
    // Main thread, before streaming: sizes the three blocks (allocates) and
    // starts the wave reader thread when it is not running.
    void CreateTampon();
    void DestroyTampon();
    void PreLoad(int64_t p); // asks for block 0 at p
    // Reader thread: loads block num from frame p and publishes it.
    void readTampon(int64_t p, int32_t num);
    int32_t SampleIsInTampon(int64_t p) const;
    static int32_t WaveBlockBaseSize();
    // Misses since the last reset; requests refused because the ring was full.
    int32_t AskForBufferProtectCpt() const { return FMissCount.load(std::memory_order_relaxed); }
    int64_t DroppedRequests() const { return FDropped.load(std::memory_order_relaxed); }

    // ---- writing (uFileWaveOut.cpp) ----
    // 16- and 24-bit integer (tag 1) or 32-bit float (tag 3) WAV through
    // libsndfile, turning into RF64 past 4 GiB; the header is refreshed every
    // few seconds of audio so that a recording cut short stays readable.
    void OpenForWrite(const std::string& Filename, int32_t _numSamples, int32_t _SamplingRate,
                      uint16_t _BitsPerSample, uint16_t _NumChannels, bool& success);
    // numToWrite values (frames x channels) already in the file's encoding.
    // False, with LastWriteError, when not everything was written.
    bool WriteSampleData(int32_t numToWrite, int32_t& numActuallyWritten, const void* data);
    void WriteSample(const void* sample, bool& success);
    // Writes the header with the sizes of what has been written so far.
    bool UpdateSize(int32_t nsamples);
    void CloseFileW();
    const std::string& LastWriteError() const { return FLastWriteError; }

    // ---- peak cache (uWavePeaks.cpp) ----
    void CreateFilePeaks(const std::string& filename, TPeakDATA& Peaks, bool ShowProgress);
    void LoadFilePeaks(const std::string& filename, TPeakDATA& Peaks, bool loadPeaks);
    void GetFilePeaks(const std::string& filename, TPeakDATA& Peaks, bool loadPeaks, bool ShowProgress);
    static void ClearFilePeaks(TPeakDATA& Peaks);
    static bool PeakFileIsValid(const std::string& filename, TPeakDATA& Peaks);
    static void EnsureFilePeaks(const std::string& filename, bool ShowProgress);

    // ---- fields ----
    bool writeMode = false;
    RiffChunkHeader riffHeader{FourCC("RIFF"), 36};
    RiffChunkHeader ssndHeader;
    int64_t pcmDataOffset = 0;
    RiffChunkHeader pcmData{FourCC("data"), 0};
    bool needReverseEndian = false;
    WaveFormat_Chunk waveFormat{{FourCC("fmt "), 16}, {}};
    bool fileOpen = false;
    // Where the samples are: 1 in memory (PCM), 0 on disk through the blocks,
    // NotLoaded nothing. Set by the owner, through SetLocation where the
    // samples move with it.
    static constexpr int32_t NotLoaded = 0x7FFFFFFF;
    int32_t location = 0;
    void SetLocation(int32_t ALocation) {
        location = ALocation;
        BuffersChanged();
    }
    TPCMDATA PCM;
    int64_t PosDebutData = 0; // byte position of the first sample in the file
    std::string FfileName;
    TuLocker* Locker = nullptr;
    TTamponWave TamponWave;
    TWaveDecodePlan DecodePlan; // how block loads reopen the file

  private:
    friend class TWaveReaderThread;
    int64_t FrameBytes() const;
    // Reads n frames from frame f0 of an open source into DATA from index at.
    int64_t ReadFrames(TWaveSource& src, int64_t f0, int64_t n, TPCMDATA& DATA, int64_t at);
    // The same for plain little-endian PCM WAV samples, decoded here from the
    // file's bytes in the pass that splits the channels (the decoder would
    // convert into an interleaved buffer first). Gives what the decoder gives.
    int64_t ReadPlainFrames(int64_t f0, int64_t n, TPCMDATA& DATA, int64_t at);
    static void CallLoadHook();
    void Request(int32_t k, int64_t q);
    float ServeFromFile(int32_t chan, int64_t p, int64_t startp);
    // Opens the decoder: libsndfile first, then the raw plan of our own walk.
    bool OpenSource(bool wave, bool aiff, bool& success);

    int64_t FnumSamples = 0;
    std::atomic<uint64_t> FBufferStamp;
    // 16 or 24 (integers) or 32 (floats) when the samples are plain
    // little-endian PCM at PosDebutData that ReadPlainFrames decodes; else 0.
    int32_t FPlainBits = 0;
    std::unique_ptr<TWaveSource> FSource; // the read stream; null when closed
    struct TWriter;
    std::unique_ptr<TWriter> FWriter;
    std::string FLastWriteError;
    // Streaming state shared with the reader and audio threads.
    std::atomic<int32_t> FMissCount{0};
    std::atomic<int64_t> FDropped{0};
    std::atomic<int32_t> FRequestRefs{0}; // requests in the ring or being loaded
    std::atomic<uint64_t> FAudioSeq{0};   // odd while an audio-thread access runs
    std::atomic<bool> FClosing{false};    // set first by the destructor
};

// The wave reader thread ("ReadWaveFilesQueueThreader"): one per process,
// started by the first CreateTampon. Test hook: called by a block load between
// its chunks of 8192 frames (null: nothing).
void SetWaveLoadHook(void (*hook)());
// Requests in the ring or being loaded, all waves together.
int64_t WaveRequestsPending();

} // namespace tarvo
