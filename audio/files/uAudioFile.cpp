// TuAudioFile: loading (memory, pool, disk), giving back, saving and the
// properties. The waveform points are in uAudioFileWaveForm.cpp, MP3 and the
// web services in uAudioFileMp3.cpp.
#include "audio/files/uAudioFile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "audio/files/uSndFile.h"
#include "audio/files/uWavePool.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

// The function-local static is built on the first call, so code that runs during static
// initialisation can already use it. The reference is to one shared object: an entry set through
// it is seen by every later caller.
TAudioFileServices& AudioFileServices() {
    static TAudioFileServices s;
    return s;
}

// Returned by reference so that the limit can be changed at run time; a new value counts from the
// next in-memory load. The comparison there is strict: with the default, a stereo file stays in
// memory below 125,000,000 frames (2 x 125,000,000 x 4 = 1,000,000,000), and one of exactly that
// length streams.
int64_t& TuAudioFile::InMemoryLimitBytes() {
    static int64_t limit = 1'000'000'000;
    return limit;
}

TuAudioFile::TuAudioFile(TuComponent* AOwner, TWaveFormMode AWaveFormMode)
    : TuComponent(AOwner), WaveFormMode(AWaveFormMode) {}

TuAudioFile* TuAudioFile::CreateForRead(TuComponent* AOwner, TWaveFormMode AWaveFormMode) {
    return new TuAudioFile(AOwner, AWaveFormMode);
}

TuAudioFile* TuAudioFile::CreateForWrite(TuComponent* AOwner, TWaveFormMode AWaveFormMode) {
    auto* a = new TuAudioFile(AOwner, AWaveFormMode);
    a->IsForWrite = true;
    a->theWave = new TuWaveFile(nullptr);
    // NotLoaded marks the buffer as holding no samples yet; SaveToFile refuses the wave until its
    // location is 1.
    a->theWave->location = TuWaveFile::NotLoaded;
    // A recording is made at the engine's rate: its samples carry that rate.
    a->theWave->waveFormat.data.nSamplesPerSec = uint32_t(std::lround(double(TarvoSettings.SampleRate)));
    return a;
}

TuAudioFile::~TuAudioFile() {
    try {
        // A destructor is noexcept by default, so an exception leaving it would end the program;
        // it is traced here instead.
        DropWave();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "Destroy", E);
    }
}

// Every path that replaces or ends the current wave comes through here. The members are cleared
// before the wave is released, so the object never points at a wave it has already given back, and
// a second call does nothing.
void TuAudioFile::DropWave() {
    TuWaveFile* w = theWave;
    theWave = nullptr;
    if (!w) return;
    if (FInPool) {
        FInPool = false;
        // A pooled wave belongs to its entry: the last user frees it.
        if (WavePool().Release(w)) return;
    }
    // Reached for a wave of the object's own, or for one the pool did not take back: Release
    // returning false leaves the freeing to the caller.
    delete w;
}

// ---- loading ----------------------------------------------------------------

namespace {
// The bits per sample a file declares when the decoder reads it as plain
// PCM or floats of a depth we do not convert (8 or 64); 0 otherwise.
int32_t DeclaredBits(const std::string& fname) {
    const TSndFileApi* api = SndFile();
    // libsndfile wants the format field at zero before a file is opened for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* sf = api ? api->open(fname.c_str(), SFM_READ, &info) : nullptr;
    if (!sf) return 0;
    api->close(sf);
    // The submask keeps the sample encoding and drops the container type, so an 8-bit WAV and an
    // 8-bit AIFF give the same answer.
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_DOUBLE: return 64;
    default: return 0;
    }
}
} // namespace

void TuAudioFile::ReportCantRead(const std::string& name, TuComponent* ModuleParent) {
    const TAudioFileServices& S = AudioFileServices();
    if (ModuleParent && S.TraceErrorModule)
        S.TraceErrorModule(ModuleParent, Translate("error_cant_read_file"), " file : " + name);
    else
        TraceError(Translate("error_cant_read_file") + " /n file : " + name, true);
}

// Resets Wav, turns an MP3 name into its WAV's, then opens the header and accepts or refuses the
// sample depth. On success the file is still open and location is 0: the caller reads the samples
// or closes it. Wav remains the caller's to free in either case.
bool TuAudioFile::OpenEch(TuWaveFile& Wav, std::string& fName, bool ACreateTampons, TuComponent* ModuleParent) {
    bool result = false;
    try {
        EstCharge = false;
        Wav.location = TuWaveFile::NotLoaded;
        Wav.SetNumSamples(0);
        if (fName.empty()) return false;
        // Must come before FileName is set and the file opened, since it can replace fName:
        // "a.mp3" becomes "a.wav".
        TestAndConvertMp3(fName);
        FileName = fName;
        bool ok = false;
        Wav.OpenForRead(fName, ok);
        // Read even when the open failed; the value is used only together with ok.
        const int32_t bits = Wav.waveFormat.data.nBitsPerSample;
        if (ok && (bits == 16 || bits == 24 || bits == 32)) {
            result = true;
            EstCharge = true;
            if (ACreateTampons) Wav.CreateTampon();
            Wav.SetLocation(0);
        } else if (ok || DeclaredBits(fName) != 0) {
            // The reader refuses 8- and 64-bit samples itself; both say why.
            Wav.CloseFileR();
            TraceError(Translate("error_invalid_bitspersample") + " : " + fName, true);
        } else {
            ReportCantRead(fName, ModuleParent);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "OpenEch", E);
    }
    return result;
}

bool TuAudioFile::LoadSample(std::string& fName, int32_t ALocation, bool AShowProgress, bool ANormalize,
                             bool AIgnoreWavePool, TuComponent* ModuleParent) {
    try {
        // Runs before any choice of storage, because it may rewrite fName and the later steps test
        // and open that path.
        if (const auto& locate = AudioFileServices().LocateFile) locate(fName, ModuleParent);
        if (ALocation != 1) return LoadStayOnDisk(fName, true, AShowProgress, ModuleParent);
        if (LoadSampleInMemory(fName, AShowProgress, ANormalize, AIgnoreWavePool, ModuleParent)) return true;
        // The in-memory attempt may already have changed fName to a WAV's name, so the existence
        // test is on the file that would really be streamed.
        if (uFileExists(fName)) return LoadStayOnDisk(fName, true, AShowProgress, ModuleParent);
        return false;
    } catch (...) {
        return false;
    }
}

// Tries the pool, then a full read into a new wave offered to the pool, then streaming from disk.
// True therefore means that a sample is available, not that it is in memory: check
// theWave->location for that. On failure theWave is an empty wave marked NotLoaded, not null.
bool TuAudioFile::LoadSampleInMemory(std::string& AfName, bool /*AShowProgress*/, bool ANormalize,
                                     bool AIgnoreWavePool, TuComponent* ModuleParent) {
    // A new load gives the previous wave back first, so nothing leaks.
    DropWave();
    TestAndConvertMp3(AfName); // the pool knows the WAV of an MP3
    if (!AIgnoreWavePool) {
        if (TuWaveFile* shared = WavePool().Acquire(AfName)) {
            theWave = shared;
            FInPool = true;
            FileName = AfName;
            return true;
        }
    }
    auto* w = new TuWaveFile(nullptr);
    if (uFileExists(AfName) && OpenEch(*w, AfName, false, ModuleParent)) {
        // Samples in memory take 4 bytes whatever the file's depth: 10,000,000 stereo frames count
        // as 80,000,000 bytes, even from a 16-bit file. The int64_t cast keeps the product from
        // overflowing 32 bits.
        const int64_t bytes = int64_t(w->waveFormat.data.nChannels) * w->numSamples() * 4;
        int64_t got = 0;
        if (bytes < InMemoryLimitBytes() && w->ReadSampleData(w->numSamples(), got)) {
            w->CloseFileR();
            // Normalising comes before Share, because from then on other objects may be reading
            // the same samples.
            if (ANormalize) w->Normalize();
            w->SetLocation(1);
            w->DestroyTampon();
            // Share returns the wave to use, which may be another than w; w must not be touched
            // after that unless it is the one returned.
            TuWaveFile* used = WavePool().Share(AfName, w, AIgnoreWavePool);
            if (used != w) delete w; // another load of the same file got there first
            theWave = used;
            FInPool = true;
            FileName = AfName;
            return true;
        }
        // Too large for memory (or the read failed): the samples stream from
        // disk, so the sample plays instead of staying silent.
        delete w;
        return OpenOnDisk(AfName, true, false, ModuleParent);
    }
    if (!uFileExists(AfName) || !EstCharge) ReportCantRead(AfName, ModuleParent);
    w->SetLocation(TuWaveFile::NotLoaded);
    theWave = w;
    return false;
}

// Despite the request for disk, a file below one block or already pooled is loaded in memory,
// where it needs no streaming. Each in-memory attempt that fails falls through to the next step,
// ending with OpenOnDisk.
bool TuAudioFile::LoadStayOnDisk(std::string& WaveName, bool createPeaks, bool ShowProgress,
                                 TuComponent* ModuleParent) {
    TestAndConvertMp3(WaveName);
    const bool small = uFileGetSize(WaveName) < TuWaveFile::WaveBlockBaseSize();
    if (small || WavePool().getWavePoolIndex(WaveName) >= 0) {
        if (LoadSampleInMemory(WaveName, ShowProgress, false, false, ModuleParent)) return true;
    }
    // Above the limit of opened files, memory is tried first to avoid holding one more file;
    // streaming remains the last resort.
    if (TarvoSettings.nbFilesOpened > ExpertPolicy.NbMaxOpenedFiles) {
        if (LoadSampleInMemory(WaveName, ShowProgress, false, false, ModuleParent)) {
            TraceWarning("too many files opened on disk, loaded in memory (" + uFileExtractName(WaveName) + ")");
            return true;
        }
    }
    return OpenOnDisk(WaveName, createPeaks, ShowProgress, ModuleParent);
}

bool TuAudioFile::OpenOnDisk(std::string& name, bool createPeaks, bool ShowProgress, TuComponent* ModuleParent) {
    // Needed here as well: LoadStayOnDisk can arrive without an in-memory attempt, with the
    // previous wave still held, and a failed attempt leaves an empty wave to free.
    DropWave();
    theWave = new TuWaveFile(nullptr);
    if (OpenEch(*theWave, name, true, ModuleParent)) {
        theWave->CloseFileR(); // the blocks open the file themselves
        theWave->SetLocation(0);
        FileName = name;
        if (createPeaks) TuWaveFile::EnsureFilePeaks(name, ShowProgress);
        return true;
    }
    theWave->SetLocation(TuWaveFile::NotLoaded);
    return false;
}

// ---- sharing ----------------------------------------------------------------

void TuAudioFile::MakeWavePrivate() {
    if (!theWave || !FInPool) return;
    // A sole user keeps the same wave and its samples without a copy; only the pool's hold on it
    // ends. Testing and detaching are one call to the pool.
    if (WavePool().DetachIfSole(theWave)) {
        FInPool = false;
        return;
    }
    // Others read the shared wave: copy it while this object still counts as
    // a user, then give the shared one back.
    TuWaveFile& s = *theWave;
    auto* c = new TuWaveFile(nullptr);
    c->riffHeader = s.riffHeader;
    c->waveFormat = s.waveFormat;
    c->pcmData = s.pcmData;
    c->PosDebutData = s.PosDebutData;
    c->FfileName = s.FfileName;
    c->SetNumSamples(s.numSamples());
    for (int32_t ch = 0; ch < s.waveFormat.data.nChannels; ++ch)
        c->PCM[size_t(ch)] = s.PCM[size_t(ch)];
    c->SetLocation(1);
    TuWaveFile* shared = theWave;
    theWave = c;
    FInPool = false;
    // The shared wave is released only after the copy is complete, since the release may free it
    // and s refers to it.
    if (!WavePool().Release(shared)) delete shared;
}

// Only pointers, flags and the name change hands; no samples are copied and the pool's user counts
// stay right, because FInPool travels with its wave. IsForWrite and WaveFormMode stay with each
// object.
void TuAudioFile::SwapWave(TuAudioFile& other) {
    std::swap(theWave, other.theWave);
    std::swap(FInPool, other.FInPool);
    std::swap(FileName, other.FileName);
    std::swap(EstCharge, other.EstCharge);
}

// ---- saving -----------------------------------------------------------------

bool TuAudioFile::SaveToFile(const std::string& AFilename, int32_t nbChan, bool ANormalize) {
    // A streamed wave has location 0 and is refused here: the loop below reads the PCM arrays
    // directly.
    if (!theWave || theWave->numSamples() <= 0 || theWave->location != 1) {
        TraceError(Translate("error_empty_file"), true);
        return false;
    }
    bool result = false;
    try {
        // The wave takes the written file's format: never change one others share.
        MakeWavePrivate();
        // Taken after MakeWavePrivate, which may replace theWave; an earlier reference could point
        // at the shared wave.
        TuWaveFile& w = *theWave;
        const int32_t rate = int32_t(std::lround(w.GetSampleRate()));
        const int64_t n = w.numSamples();
        w.waveFormat.data.nBitsPerSample = 32;
        if (ANormalize) w.Normalize();
        bool ok = false;
        // The writer takes a 32-bit frame count, so a longer sample is refused before the cast
        // could cut it. When the test fails, ok stays false and the error branch runs.
        if (nbChan >= 1 && nbChan <= MaxWaveChannels && n <= INT32_MAX)
            w.OpenForWrite(AFilename, int32_t(n), rate, 32, uint16_t(nbChan), ok);
        if (ok) {
            // Interleaved in pieces: a large sample needs no second copy in memory.
            constexpr int64_t Chunk = 16384;
            std::vector<float> buf(size_t(Chunk * nbChan));
            bool written = true;
            // The last piece may be shorter: 40,000 frames are written as 16,384, 16,384 and
            // 7,232. A failed write ends the loop.
            for (int64_t at = 0; at < n && written; at += Chunk) {
                const int64_t m = std::min(Chunk, n - at);
                for (int64_t i = 0; i < m; ++i)
                    for (int32_t c = 0; c < nbChan; ++c) {
                        const TDataArray& a = w.PCM[size_t(c)];
                        const size_t k = size_t(at + i);
                        // Frame i of channel c goes to i * nbChan + c: in stereo, frame 5 of the
                        // second channel is at 11. A channel array that is empty or too short
                        // gives silence instead of a read past its end.
                        buf[size_t(i * nbChan + c)] = k < a.size() ? a[k] : 0.0f;
                    }
                int32_t done = 0;
                // The count is in single values, not frames: a full stereo piece is 32,768.
                written = w.WriteSampleData(int32_t(m * nbChan), done, buf.data());
            }
            // UpdateSize stands before the && so that it runs even after a failed write.
            written = w.UpdateSize(int32_t(n)) && written;
            w.CloseFileW();
            result = written && w.LastWriteError().empty();
            if (!result) TraceError(Translate("error_cant_write_file") + " : " + AFilename + " : " + w.LastWriteError(), true);
        } else {
            TraceError(Translate("error_cant_write_file") + " : " + AFilename + " : " + w.LastWriteError(), true);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SaveToFile1", E);
    }
    try {
        FileName = AFilename;
        SetNBChannels(nbChan);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SaveToFile2", E);
    }
    return result;
}

// ---- small operations ---------------------------------------------------------

void TuAudioFile::Clear() {
    try {
        if (!theWave) return;
        // Clearing a shared wave would empty it for the other objects that use it.
        MakeWavePrivate();
        theWave->clearWave();
    } catch (...) {
    }
}

void TuAudioFile::preLoad(int64_t p) {
    // A wave in memory has nothing to fetch, so this concerns only location 0.
    if (theWave && theWave->location == 0) theWave->PreLoad(p);
}

void TuAudioFile::ResampleInline(float AFactor) {
    if (!theWave) return;
    MakeWavePrivate();
    theWave->ResampleInline(AFactor);
}

// ---- properties ---------------------------------------------------------------

int32_t TuAudioFile::NBChannels() const {
    return theWave ? theWave->waveFormat.data.nChannels : 0;
}

// Changes the declared count without mixing or moving samples. The equality test comes first, so
// setting the current count does not cost a copy of a shared wave. Values outside
// 0..MaxWaveChannels are clamped: -1 becomes 0.
void TuAudioFile::SetNBChannels(int32_t n) {
    if (!theWave) return;
    if (theWave->waveFormat.data.nChannels == n) return;
    MakeWavePrivate();
    theWave->waveFormat.data.nChannels = uint16_t(std::clamp(n, 0, MaxWaveChannels));
    theWave->BuffersChanged();
}

// 22,050 frames at 44,100 Hz give 500 ms. The rate is the wave's own, not the engine's.
double TuAudioFile::RealDurationMs() const {
    return theWave ? double(theWave->numSamples()) * 1000.0 / theWave->GetSampleRate() : 0.0;
}

int64_t TuAudioFile::NumSamples() const {
    return theWave ? theWave->numSamples() : 0;
}

double TuAudioFile::SampleRate() const {
    return theWave ? theWave->GetSampleRate() : double(TarvoSettings.SampleRate);
}

// Engine rate over file rate: a 48,000 Hz file on a 44,100 Hz engine gives 0.91875. Without a wave
// the factor is a neutral 1.
double TuAudioFile::SampleRateFactor() const {
    return theWave ? double(TarvoSettings.SampleRate) / theWave->GetSampleRate() : 1.0;
}

// The length in frames at the engine's rate: 96,000 frames at 48,000 Hz become 88,200 on a 44,100
// Hz engine. The result is rounded, not cut, so a product just below a whole number does not lose
// a frame.
int64_t TuAudioFile::NumSamplesSampleRateCorrected() const {
    return theWave ? int64_t(std::nearbyint(double(theWave->numSamples()) * SampleRateFactor())) : 0;
}

// ---- the format of a file -------------------------------------------------------

TWaveCaracteristics GetWaveFormat(const std::string& fname, const TWaveCaracteristics& AInit) {
    TWaveCaracteristics r = AInit;
    // Zeroed before the attempt, so a failed open or an exception leaves the unreadable mark even
    // when AInit carries a channel count.
    r.waveFormat.nChannels = 0;
    try {
        TuWaveFile w(nullptr);
        bool ok = false;
        w.OpenForRead(fname, ok);
        if (ok) {
            r.waveFormat = w.waveFormat.data;
            // A header rate of 0 gives length 0 instead of a division by zero; 66,150 frames at
            // 44,100 Hz give 1.5 seconds.
            r.lengthsec = w.waveFormat.data.nSamplesPerSec
                              ? float(w.numSamples()) / float(w.waveFormat.data.nSamplesPerSec)
                              : 0.0f;
        }
        w.CloseFileR();
    } catch (const std::exception& E) {
        TraceExceptionProc("GetWaveFormat", E);
    }
    return r;
}

} // namespace tarvo
