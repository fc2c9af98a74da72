// Waveform peak caches: one file per audio file in the configuration folder's
// "AudioPeaks", named from the audio file's name and the MD5 of its path, tied
// to its modification time. Between 1024 and about 100000 peak frames, one
// float per channel each.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "audio/files/uFileWaveIn.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

// PeakFileIsValid refuses any other number, so changing it makes existing caches be rebuilt. It
// must change whenever the layout or meaning of the stored peaks does.
constexpr int32_t PeakVersion = 100;
constexpr int64_t FirstDecimation = 32, MaxFirstPeaks = 100000, MinPeaks = 1024;

// Modification time as days since 30 December 1899, the fraction the time of day (UTC).
double FileAge(const std::string& path) {
    // Noon on 1 January 1970 gives 25569.5. A file that can't be queried gives 0.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return 25569.0 + (double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9) / 86400.0;
}

// Pairs with OpenCounted: each counted open is taken off the count once, on early returns and
// exceptions too.
struct TFileCloser {
    void operator()(FILE* f) const {
        if (f) {
            std::fclose(f);
            TarvoSettings.nbFilesOpened.fetch_sub(1);
        }
    }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

TFilePtr OpenCounted(const std::string& path, const char* mode) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return nullptr;
    // The buffer must be set before the first read or write on the stream. It matters here because
    // peaks are moved one small frame at a time.
    std::setvbuf(f, nullptr, _IOFBF, 32768);
    TarvoSettings.nbFilesOpened.fetch_add(1);
    return TFilePtr(f);
}

// A short write becomes an exception, so CreateFilePeaks has a single place where a failed cache
// is marked invalid.
void WriteAll(FILE* f, const void* p, size_t n) {
    if (std::fwrite(p, 1, n, f) != n) throw std::runtime_error("write error");
}

} // namespace

// Reads the audio through this same object, so its format and read position data are those of
// filename afterwards. Only the header in Peaks is filled; the peak values go to disk and
// LoadFilePeaks must fetch them. Errors are not returned: header.valid stays 0, also when the
// audio can't be opened or is shorter than 1024 frames.
void TuWaveFile::CreateFilePeaks(const std::string& filename, TPeakDATA& Peaks, bool ShowProgress) {
    TraceLog("CreateFilePeaks:" + filename, false);
    Peaks.header.age = FileAge(filename);
    Peaks.header.valid = 0;
    bool ok = false;
    OpenForRead(filename, ok);
    TPCMDATA work;
    if (ok) {
        const int64_t ns = numSamples();
        // The window doubles until the peak count fits: 10,000,000 frames give 312500 peaks at 32,
        // 156250 at 64 and 78125 at 128, where it stops.
        int64_t d = FirstDecimation;
        while (ns / d > MaxFirstPeaks)
            d *= 2;
        if (ns >= MinPeaks) {
            // At least 1024 peaks are kept, and since ns is no smaller than that, d is at least 1.
            // In the example above P is 78125 and d comes out as 128 again.
            const int64_t P = std::max(MinPeaks, std::min(ns / 10, ns / d));
            d = ns / P;
            const int32_t nch = waveFormat.data.nChannels;
            Peaks.header.version = PeakVersion;
            std::copy_n("PEAK", 4, Peaks.header.signature);
            Peaks.header.nbChannels = nch;
            Peaks.header.nbPeaks = int32_t(P);
            const std::string name = uFileGetPeakFileName(filename);
            TFilePtr f;
            try {
                if (uFileExists(name)) uFileDeleteFile(name);
                uFileForceDir(name.substr(0, name.rfind('/')));
                f = OpenCounted(name, "wb");
                if (!f) throw std::runtime_error("cannot create the file");
                // This first header still says valid 0, so a cache whose writing is broken off is
                // refused by PeakFileIsValid.
                WriteAll(f.get(), &Peaks.header, sizeof(TPeakHEADER));
                auto hooks = GetTraceHooks();
                if (ShowProgress && hooks.ShowProgress)
                    hooks.ShowProgress(Translate("caption_create_peak") + " " + uFileExtractName(filename));
                const int64_t F = FrameBytes();
                int64_t pos = PosDebutData;
                std::vector<float> frame(static_cast<size_t>(nch));
                for (int64_t i = 0; i < P; ++i) {
                    int64_t got = 0;
                    ReadData(pos, d, got, work, true);
                    pos += d * F;
                    // The squared largest magnitude of the window (what MAXRMS gives),
                    // through the entry core binds from the start.
                    for (int32_t c = 0; c < nch; ++c) {
                        // A window that yields no frames still writes a zero peak, so the file
                        // holds the P frames its header promises.
                        const float m = got > 0 ? uVectorMAXABS(work[size_t(c)].data(), int32_t(got)) : 0.0f;
                        frame[size_t(c)] = m * m;
                    }
                    WriteAll(f.get(), frame.data(), frame.size() * sizeof(float));
                }
                Peaks.header.valid = 1;
                // Only after all frames were accepted is the header overwritten in place with
                // valid 1. Seeking also pushes out the buffered frames first.
                if (std::fseek(f.get(), 0, SEEK_SET) != 0) throw std::runtime_error("seek error");
                WriteAll(f.get(), &Peaks.header, sizeof(TPeakHEADER));
                // Closed by hand because TFileCloser ignores the result of fclose, where a failed
                // last flush shows. After release the closer no longer runs, so the count is
                // lowered here, and the reset in the handler can't close the file twice.
                FILE* raw = f.release();
                const bool closed = std::fclose(raw) == 0;
                TarvoSettings.nbFilesOpened.fetch_sub(1);
                if (!closed) {
                    Peaks.header.valid = 0;
                    throw std::runtime_error("close error");
                }
            } catch (const std::exception& e) {
                Peaks.header.valid = 0;
                f.reset();
                TraceExceptionObjProcIdent(this, "CreateFilePeaks", name, e);
            }
        }
    }
    for (auto& a : work)
        TDataArray().swap(a);
    CloseFileR();
}

// Overwrites Peaks.header with what it read even when it returns false, so callers must go by the
// result and not by header.valid.
bool TuWaveFile::PeakFileIsValid(const std::string& filename, TPeakDATA& Peaks) {
    try {
        const double age = FileAge(filename);
        const std::string name = uFileGetPeakFileName(filename);
        if (!uFileExists(name)) return false;
        TFilePtr f = OpenCounted(name, "rb");
        if (!f) return false;
        const size_t got = std::fread(&Peaks.header, 1, sizeof(TPeakHEADER), f.get());
        const TPeakHEADER& h = Peaks.header;
        // A cache whose counts promise more than it holds is rebuilt too.
        const int64_t need = int64_t(sizeof(TPeakHEADER)) + int64_t(h.nbPeaks) * h.nbChannels * 4;
        // The age must match to the last bit, which works because it is stored as raw bytes and
        // computed by the same FileAge. A header with 1024 peaks and 2 channels needs 8192 bytes
        // after it.
        return got == sizeof(TPeakHEADER) && std::equal(h.signature, h.signature + 4, "PEAK") && h.age == age &&
               h.valid == 1 && h.nbPeaks > 0 && h.version == PeakVersion && h.nbChannels >= 1 &&
               h.nbChannels <= MaxWaveChannels && uFileGetSize(name) >= need;
    } catch (...) {
        // A failed check counts as a missing cache, which leads the caller to rebuild it instead
        // of failing.
        return false;
    }
}

// Success is told through header.valid alone. With loadPeaks set, this object's waveFormat must
// already describe filename, because its channel count is compared with the cache's; without it
// only the header is read and the format plays no part.
void TuWaveFile::LoadFilePeaks(const std::string& filename, TPeakDATA& Peaks, bool loadPeaks) {
    // PeakFileIsValid leaves the header it read, whose own valid byte may say 1.
    if (!PeakFileIsValid(filename, Peaks)) {
        Peaks.header.valid = 0;
        return;
    }
    const std::string name = uFileGetPeakFileName(filename);
    try {
        TFilePtr f = OpenCounted(name, "rb");
        if (!f || std::fread(&Peaks.header, 1, sizeof(TPeakHEADER), f.get()) != sizeof(TPeakHEADER))
            throw std::runtime_error("read error");
        if (loadPeaks) {
            const int32_t nch = waveFormat.data.nChannels;
            if (nch != Peaks.header.nbChannels) throw std::runtime_error("channel count differs");
            const int32_t P = Peaks.header.nbPeaks;
            for (int32_t c = 0; c < nch; ++c)
                Peaks.pcm[size_t(c)].resize(size_t(P));
            // The file holds one value per channel for each peak in turn, while Peaks.pcm has one
            // array per channel, so each frame is read whole and spread out.
            std::vector<float> frame(static_cast<size_t>(nch));
            for (int32_t i = 0; i < P; ++i) {
                if (std::fread(frame.data(), sizeof(float), frame.size(), f.get()) != frame.size())
                    throw std::runtime_error("read error");
                for (int32_t c = 0; c < nch; ++c)
                    Peaks.pcm[size_t(c)][size_t(i)] = frame[size_t(c)];
            }
        }
        Peaks.header.valid = 1;
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(nullptr, "LoadPeaks:", name, e);
        Peaks.header.valid = 0;
    }
}

// Tries the cache, rebuilds it once if that fails, and loads again because CreateFilePeaks leaves
// no values in memory. If the second load fails too, header.valid is 0 and there is no further
// attempt.
void TuWaveFile::GetFilePeaks(const std::string& filename, TPeakDATA& Peaks, bool loadPeaks, bool ShowProgress) {
    LoadFilePeaks(filename, Peaks, loadPeaks);
    if (Peaks.header.valid) return;
    CreateFilePeaks(filename, Peaks, ShowProgress);
    LoadFilePeaks(filename, Peaks, loadPeaks);
}

// Swapping with an empty array gives the memory back, which clearing it need not do. The other
// header fields keep their values.
void TuWaveFile::ClearFilePeaks(TPeakDATA& Peaks) {
    for (auto& a : Peaks.pcm)
        TDataArray().swap(a);
    Peaks.header.nbPeaks = 0;
    Peaks.header.valid = 0;
}

// Makes sure the cache is on disk without handing out any peaks. A local TuWaveFile does the
// reading, so no caller's open file is disturbed, and loadPeaks is false because that object has
// no format yet.
void TuWaveFile::EnsureFilePeaks(const std::string& filename, bool ShowProgress) {
    auto temp = std::make_unique<TPeakDATA>();
    if (PeakFileIsValid(filename, *temp)) return;
    TuWaveFile wave(nullptr);
    wave.GetFilePeaks(filename, *temp, false, ShowProgress);
    ClearFilePeaks(*temp);
}

} // namespace tarvo
