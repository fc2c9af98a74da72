#pragma once
// TuAudioFile: the sample object of players, samplers, recorders, pre-listening
// and user modules. It owns one TuWaveFile and decides, for each load, whether
// the samples go into memory (shared with other objects through the wave pool)
// or stay on disk and stream block by block. It also saves an in-memory sample
// as a WAV file, computes the points of a waveform display (from memory or the
// peak cache), decodes MP3 files through the lame program beside them, and
// hands a sample to the cloud upload of the web services.
//
// Calling order: create, LoadSample (or CreateForWrite for a recording
// buffer), read samples through theWave (GetPCM, getBlocPCM), preLoad before
// playing a streamed file, CreateSelfWaveForm for display, free.
//
// Threads: the object has no lock of its own. Loads, saves, waveform points
// and destruction run on the owner's thread (never the audio thread); reading
// samples runs on the audio thread through TuWaveFile. A wave in memory may be
// shared: MakeWavePrivate gives the object its own copy before it changes the
// samples (resizing, resampling, writing).
//
// What the object needs of the program above it (finding a moved file, a
// module's own error trace, the progress display, the web services) comes
// through AudioFileServices(); an empty entry skips that step.
#include <cstdint>
#include <functional>
#include <string>

#include "audio/files/uFileWaveIn.h"
#include "core/services/uComponent.h"

namespace tarvo {

class TEVT;

enum TWaveFormMode : int32_t { twmNone = 0, twmMono = 1, twmMultichannel = 2 };

#pragma pack(push, 1)
struct TWaveCaracteristics {
    WaveFormat_ChunkData waveFormat; // nChannels 0: the file could not be read
    float lengthsec = 0;
};
#pragma pack(pop)
static_assert(sizeof(TWaveCaracteristics) == 20);

struct TAudioFileServices {
    // Resolves a missing file in place (search folders, the user's answer).
    std::function<void(std::string& AFileName, TuComponent* AModule)> LocateFile;
    // The module's error trace: message and detail.
    std::function<void(TuComponent* AModule, const std::string& AMsg, const std::string& ADetail)>
        TraceErrorModule;
    // The main form's progress text, its percentage, and the tick run every
    // 200 ms while an auxiliary program works.
    std::function<void(const std::string& AText)> Progress;
    std::function<void(float APercent)> ProgressPercent;
    std::function<void()> ProgressTick;
    // The web services: upload a file to the cloud; mail a link to an uploaded
    // file. Empty: traced as not available.
    std::function<void(const std::string& APath)> UploadCloudFile;
    std::function<void(const std::string& AMail, const std::string& AFileName)> SendCloudMail;
    // Asked before anything is sent: why the web services cannot be used
    // now, once told to the person; empty when they can.
    std::function<std::string()> CloudRefused;
};
TAudioFileServices& AudioFileServices();

class TuAudioFile : public TuComponent {
  public:
    // An object without a wave.
    static TuAudioFile* CreateForRead(TuComponent* AOwner, TWaveFormMode AWaveFormMode);
    // A recording buffer: an empty wave of its own whose rate is the engine's
    // at creation; never shared.
    static TuAudioFile* CreateForWrite(TuComponent* AOwner, TWaveFormMode AWaveFormMode);
    TuAudioFile(TuComponent* AOwner, TWaveFormMode AWaveFormMode);
    // Gives a shared wave back to the pool (the last user frees it), frees an own one.
    ~TuAudioFile() override;

    // ALocation 1: into memory (streamed when that fails and the file
    // exists); anything else: on disk, unless the file is small or already in
    // the pool. fName may change (a located file, the WAV of an MP3). True
    // when a sample is available. Never throws.
    bool LoadSample(std::string& fName, int32_t ALocation, bool AShowProgress, bool ANormalize,
                    bool AIgnoreWavePool, TuComponent* ModuleParent);
    // AIgnoreWavePool: a fresh copy even when the pool holds the file.
    bool LoadSampleInMemory(std::string& AfName, bool AShowProgress, bool ANormalize, bool AIgnoreWavePool,
                            TuComponent* ModuleParent);
    bool LoadStayOnDisk(std::string& WaveName, bool createPeaks, bool ShowProgress, TuComponent* ModuleParent);
    // Opens fName (an MP3 through its WAV) into Wav: true with 16, 24 or 32 bits.
    bool OpenEch(TuWaveFile& Wav, std::string& fName, bool ACreateTampons, TuComponent* ModuleParent);

    // Writes the samples in memory as a 32-bit float WAV of nbChan channels
    // at the wave's own rate. False (traced) when nothing is in memory or the
    // file could not be written.
    bool SaveToFile(const std::string& AFilename, int32_t nbChan, bool ANormalize);

    // Display points of the range minpos..maxpos (0..1) of Wav: SizeMax
    // points (one curve) or SizeMax x channels (one per channel), signs
    // alternating so that a line drawing shows a filled waveform.
    void CreateWaveForm(TuWaveFile* Wav, TEVT& waveForm, float minpos, float maxpos, int32_t SizeMax,
                        int32_t AnbChannels);
    void CreateSelfWaveForm(TEVT& WaveForm, float minpos, float maxpos, int32_t SizeMax);

    // MP3 (uAudioFileMp3.cpp). An MP3 name becomes its WAV's, decoded beside
    // it when missing or older than the MP3.
    void TestAndConvertMp3(std::string& fname);
    // Encodes fname to MP3 beside it; fname becomes the MP3's name.
    void ConvertToMp3(std::string& fname);

    void Clear();
    void preLoad(int64_t p);
    void ResampleInline(float AFactor);
    // Before the samples change: a wave that others share is copied, one used
    // by this object alone leaves the pool.
    void MakeWavePrivate();
    bool WaveIsShared() const { return FInPool; }
    // Exchanges the loaded samples (wave, file name, pool share) with other:
    // a load made into a fresh object is swapped in at once.
    void SwapWave(TuAudioFile& other);

    std::string SendToCloud();
    void SendByEMail(const std::string& AMail);
    // Why a mail to AMail cannot go now (an empty address, no web service:
    // the person is told), before anything is saved, converted or sent;
    // empty when it can. The error is traced.
    static std::string MailRefused(const std::string& AMail);

    // ---- properties ----
    int32_t NBChannels() const;
    void SetNBChannels(int32_t n);
    double RealDurationMs() const;
    int64_t NumSamples() const;
    double SampleRate() const;
    double SampleRateFactor() const;
    int64_t NumSamplesSampleRateCorrected() const;

    // The bytes (channels x frames x 4) from which a file stays out of memory.
    static int64_t& InMemoryLimitBytes();

    TuWaveFile* theWave = nullptr;
    bool EstCharge = false;
    bool IsForWrite = false;
    std::string FileName;
    TWaveFormMode WaveFormMode = twmNone;

  private:
    // Opens the file into a new wave of its own that streams from disk.
    bool OpenOnDisk(std::string& name, bool createPeaks, bool ShowProgress, TuComponent* ModuleParent);
    void ReportCantRead(const std::string& name, TuComponent* ModuleParent);
    // Gives the current wave back (pool) or frees it.
    void DropWave();
    bool FInPool = false; // theWave belongs to a pool entry
};

// The format and length of a file, read without keeping it; nChannels 0 when
// it could not be read (the other fields are then those passed in AInit).
TWaveCaracteristics GetWaveFormat(const std::string& fname, const TWaveCaracteristics& AInit = {});

// The lame program: Contents/Helpers/lame of the bundle, else the one on the
// PATH; empty when there is none.
std::string LameProgramPath();

} // namespace tarvo
