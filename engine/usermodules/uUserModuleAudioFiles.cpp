/*
 * Keeps a registry of the sample objects made for user modules and serves each table entry through
 * it. An entry first turns the opaque pointer into an object with Valid, and a pointer that is not
 * registered ends in a default value, a trace or no action. Changes to a wave go through Locked,
 * and a wave shared with other holders is made private before its format or samples are altered.
 * Loads build a separate object first and only swap under the lock. Channels are numbered from 1
 * in the entries and from 0 in the PCM arrays, so array accesses use channel - 1.
 */
#include "engine/usermodules/uUserModuleAudioFiles.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>

#include "audio/files/uAudioFile.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"

namespace tarvo {

namespace {

// A user module's sample: the sample object and whether a bad channel or
// position was traced for it already.
struct TAudioFileHandle : TuAudioFile {
    TAudioFileHandle() : TuAudioFile(nullptr, twmNone) {}
    // Atomic because entries called on the audio thread and on the main thread can both reach it
    // for the same handle.
    std::atomic<bool> SaidOutside{false};
};

// Lookups take Lock shared, so they do not wait for each other; creating and destroying a handle
// take it exclusively.
struct THandles {
    std::shared_mutex Lock;
    // Holds addresses only. A lookup compares the pointer's value without reading through it, so
    // even a pointer to freed memory can be tested.
    std::unordered_set<const void*> Live;
};
THandles& Handles() {
    // Built at the first call, which the language makes thread-safe, so no start-up order has to
    // be kept.
    static THandles h;
    return h;
}

// The handle's object when it is one the host made and has not freed.
TAudioFileHandle* Valid(void* E) {
    if (!E) return nullptr;
    THandles& h = Handles();
    std::shared_lock g(h.Lock);
    if (!h.Live.count(E)) return nullptr;
    // The cast is valid because SDKCreateAudioFile registers and returns the TAudioFileHandle
    // address itself, not that of a base class.
    auto* a = static_cast<TAudioFileHandle*>(E);
    return a->IsDestroyed() ? nullptr : a;
}

void Console(const std::string& text) {
    if (IsConsoleTraceOn()) ConsoleTrace(text);
}

// Once per handle: a channel or position outside what the sample holds.
void SayOutside(TAudioFileHandle& a, const char* entry, int32_t channel, int64_t pos) {
    // exchange returns the previous value, so when two threads arrive together just one of them
    // traces. The flag stays set for the handle's life, also after another sample is loaded into
    // it.
    if (!a.SaidOutside.exchange(true))
        TraceWarning(std::string(entry) + " : channel " + std::to_string(channel) + " or position " +
                     std::to_string(pos) + " outside the sample (" + a.FileName + ")");
}

bool ChannelInside(const TAudioFileHandle& a, int32_t channel) {
    // For a stereo sample channels 1 and 2 pass, while 0 and 3 fail.
    return channel >= 1 && channel <= std::min(a.NBChannels(), MaxWaveChannels);
}

// Runs proc under the engine lock (re-entrant: Process already holds it).
template <class F> void Locked(F&& proc) {
    CallLocked(Lockers.MainAudioLock, nullptr, std::forward<F>(proc));
}

// Loads into a fresh object off the lock, then swaps the result in under it;
// the previous wave is given back after the lock.
template <class F> void LoadSwapped(TAudioFileHandle& a, F&& load) {
    // If load throws, the swap is not reached and the handle keeps the wave it had. After the swap
    // fresh owns the old wave, and its destructor runs when this function returns, outside the
    // lock.
    TuAudioFile fresh(nullptr, twmNone);
    load(fresh);
    Locked([&] { a.SwapWave(fresh); });
}

} // namespace

// Exceptions stop here and become a null handle, which the other entries accept as an invalid one.
void* SDKCreateAudioFile() {
    try {
        Console("SDK_CreateAudioFile");
        auto* a = new TAudioFileHandle();
        THandles& h = Handles();
        std::unique_lock g(h.Lock);
        h.Live.insert(a);
        return a;
    } catch (const std::exception& E) {
        TraceExceptionProc("CreateAudioFile", E);
        return nullptr;
    }
}

void SDKDestroyAudioFile(void* E) {
    try {
        TAudioFileHandle* a = Valid(E);
        if (!a) return;
        Console("SDK_DestroyAudioFile :" + a->FileName);
        {
            THandles& h = Handles();
            std::unique_lock g(h.Lock);
            // The handle leaves the registry before the object is deleted, so later lookups
            // already refuse it. Of two threads destroying the same handle, the one whose erase
            // removes the entry does the delete.
            if (!h.Live.erase(E)) return; // freed meanwhile by another thread
        }
        delete a;
    } catch (const std::exception& Ex) {
        TraceExceptionProc("DestroyAudioFile", Ex);
    }
}

// Meant to be called per sample, so it writes no console line. With 1000 samples, position 999 is
// read and position 1000 gives 0.
float SDKGetSampleAudioFile(void* E, int32_t channel, int32_t pos) {
    TAudioFileHandle* a = Valid(E);
    if (!a || !a->theWave) return 0;
    if (!ChannelInside(*a, channel) || pos < 0 || pos >= a->NumSamples()) {
        SayOutside(*a, "GetSampleAudioFile", channel, pos);
        return 0;
    }
    return a->theWave->GetPCM(channel, pos, 0, false);
}

// Fills one block for the event. Exceptions are swallowed without a trace.
void SDKGetBlocSampleAudioFile(void* E, int32_t channel, int32_t pos, TEVT* AEVT) {
    try {
        TAudioFileHandle* a = Valid(E);
        if (!a || !AEVT || !AEVT->isValid()) return;
        Console("SDK_GetBlocSampleAudioFile :" + a->FileName);
        const int32_t B = std::max<int32_t>(TarvoSettings.BLOC, 1);
        // Length and ownership are settled before Pvalue is first used, since B values are written
        // through it below.
        AEVT->setLen(B);
        AEVT->Own();
        if (!a->theWave || !ChannelInside(*a, channel)) {
            // A handle with no wave yet gives a silent block without a warning; the warning is for
            // a wave that lacks the requested channel.
            if (a->theWave) SayOutside(*a, "GetBlocSampleAudioFile", channel, pos);
            std::fill_n(AEVT->Pvalue, B, 0.0f);
            return;
        }
        a->theWave->getBlocPCM(channel, pos, 0, B, AEVT->Pvalue);
    } catch (...) {
    }
}

namespace {
// A query of a live handle (with a wave when AWave): its console line, then
// the value; ADefault for anything else.
template <class F>
int32_t Ask(void* E, bool AWave, int32_t ADefault, const char* AConsole, const char* AProc, F AValue) {
    // With AWave false a live handle without a wave still reaches AValue, as the channel count
    // query does. An exception gives the same default as a bad handle.
    try {
        TAudioFileHandle* a = Valid(E);
        if (!a || (AWave && !a->theWave)) return ADefault;
        Console(AConsole + a->FileName);
        return AValue(*a);
    } catch (const std::exception& Ex) {
        TraceExceptionProc(AProc, Ex);
        return ADefault;
    }
}
} // namespace

int32_t SDKGetSizeAudioFile(void* E) {
    return Ask(E, true, 0, "SDK_GetSizeAudioFile :", "GetSizeAudioFile", [](TAudioFileHandle& a) {
        // Counts beyond the int32_t range wrap: 3,000,000,000 samples are returned as
        // -1,294,967,296.
        return int32_t(uint32_t(uint64_t(a.NumSamples()) & 0xFFFFFFFFu)); // the low 32 bits
    });
}

int32_t SDKGetChannelsAudioFile(void* E) {
    return Ask(E, false, 0, "SDK_GetChannelsAudioFile :", "GetChannelsAudioFile",
               [](TAudioFileHandle& a) { return a.NBChannels(); });
}

int32_t SDKGetSampleRateAudioFile(void* E) {
    return Ask(E, true, 44100, "SDK_GetSampleRateAudioFile :", "GetSampleRateAudioFile",
               [](TAudioFileHandle& a) { return int32_t(a.theWave->waveFormat.data.nSamplesPerSec); });
}

int32_t SDKGetBitPerSampleAudioFile(void* E) {
    return Ask(E, true, 16, "SDK_GetBitPerSampleAudioFile :", "GetBitPerSampleAudioFile",
               [](TAudioFileHandle& a) { return int32_t(a.theWave->waveFormat.data.nBitsPerSample); });
}

void SDKLoadInMemoryAudioFile(void* E, const char* name) {
    try {
        TAudioFileHandle* a = Valid(E);
        if (!a) return;
        std::string n = name ? name : "";
        Console("SDK_LoadInMemoryAudioFile :" + n);
        // A null or empty name leaves the sample already in the handle untouched.
        if (n.empty()) return;
        // The load below uses n as the locator leaves it.
        if (const auto& locate = AudioFileServices().LocateFile) locate(n, nullptr);
        // A copy of its own: a user module may change it.
        LoadSwapped(*a, [&](TuAudioFile& f) { f.LoadSampleInMemory(n, true, false, true, nullptr); });
        Console("SDK_LoadInMemoryAudioFile : loaded " + a->FileName);
    } catch (const std::exception& Ex) {
        TraceExceptionProc("LoadInMemoryAudioFile", Ex);
    }
}

void SDKLoadStayOnDiskAudioFile(void* E, const char* name) {
    try {
        TAudioFileHandle* a = Valid(E);
        if (!a) return;
        std::string n = name ? name : "";
        Console("SDK_LoadStayOnDiskAudioFile :" + n);
        if (n.empty()) return;
        if (const auto& locate = AudioFileServices().LocateFile) locate(n, nullptr);
        // The file is opened outside the engine lock, so a block being processed does not wait for
        // the disk; only the swap needs the lock.
        LoadSwapped(*a, [&](TuAudioFile& f) { f.LoadStayOnDisk(n, true, true, nullptr); });
        Console("SDK_LoadStayOnDiskAudioFile : loaded");
    } catch (const std::exception& Ex) {
        TraceExceptionProc("LoadStayOnDiskAudioFile", Ex);
    }
}

void SDKGetPeaksAudioFile(void* /*E*/, TEVT* /*AEVT*/) {}

void SDKSaveToDiskAudioFile(void* E, const char* name, int32_t nbChannels) {
    try {
        TAudioFileHandle* a = Valid(E);
        if (!a) return;
        Console("SDK_SaveToDiskAudioFile :" + a->FileName);
        // Saving rewrites the wave's format: a shared wave is copied first,
        // while no block reads it.
        Locked([&] { a->MakeWavePrivate(); });
        // Runs after the lock is released, so writing the file does not hold up the audio thread.
        // A null name is passed on as an empty string.
        a->SaveToFile(name ? name : "", nbChannels, false);
    } catch (const std::exception& Ex) {
        TraceExceptionProc("SaveToDiskAudioFile", Ex);
    }
}

void SDKSetChannelsAudioFile(void* E, int32_t channels) {
    Locked([&] {
        TAudioFileHandle* a = Valid(E);
        if (!a || !a->theWave) {
            TraceError("bad pointer in SetChannelsAudioFile", true);
            return;
        }
        Console("SDK_SetChannelsAudioFile :" + a->FileName);
        // A request for 0 channels becomes 1, and one above MaxWaveChannels becomes
        // MaxWaveChannels; either is traced once and then carried out with the clamped count.
        const int32_t n = std::clamp(channels, 1, MaxWaveChannels);
        if (n != channels) SayOutside(*a, "SetChannelsAudioFile", channels, 0);
        a->MakeWavePrivate();
        a->SetNBChannels(n);
        // Gives each channel array the sample count as its length. Added channels start as
        // silence, and arrays that already have that length keep their content.
        for (int32_t c = 0; c < n; ++c)
            a->theWave->PCM[size_t(c)].resize(size_t(std::max<int64_t>(a->NumSamples(), 0)), 0.0f);
        // Comes last, when the arrays have their final storage.
        a->theWave->BuffersChanged();
    });
}

void SDKSetSizeAudioFile(void* E, int32_t size) {
    Locked([&] {
        TAudioFileHandle* a = Valid(E);
        if (!a || !a->theWave) {
            TraceError("bad pointer in SetSizeAudioFile", true);
            return;
        }
        Console("SDK_SetSizeAudioFile :" + a->FileName);
        // A negative size counts as 0. Going from 100 to 150 samples keeps the first 100 and
        // appends 50 zeros; going to 40 drops the tail.
        const int32_t n = std::max(size, 0);
        a->MakeWavePrivate();
        for (int32_t c = 0; c < std::min(a->NBChannels(), MaxWaveChannels); ++c)
            a->theWave->PCM[size_t(c)].resize(size_t(n), 0.0f);
        // The count is updated under the same lock as the arrays, so code holding that lock never
        // sees the two disagree.
        a->theWave->SetNumSamples(n);
    });
}

void SDKSetSampleAudioFile(void* E, int32_t channel, int32_t pos, float sample) {
    TAudioFileHandle* a = Valid(E);
    if (!a) {
        TraceError("bad pointer in SetSampleRateAudioFile", true);
        return;
    }
    // The position is compared with the channel's array rather than NumSamples(), because the
    // write goes straight into that array.
    if (!a->theWave || !ChannelInside(*a, channel) || pos < 0 ||
        size_t(pos) >= a->theWave->PCM[size_t(channel - 1)].size()) {
        SayOutside(*a, "SetSampleAudioFile", channel, pos);
        return;
    }
    // The lock is taken only while the wave is shared. Once the copy is made, further writes skip
    // it.
    if (a->WaveIsShared()) Locked([&] { a->MakeWavePrivate(); });
    // theWave is read again here because making it private can replace the wave object.
    a->theWave->PCM[size_t(channel - 1)][size_t(pos)] = sample;
}

void SDKClearAudioFile(void* E) {
    Locked([&] {
        TAudioFileHandle* a = Valid(E);
        if (!a || !a->theWave) return;
        Console("SDK_ClearAudioFile :" + a->FileName);
        a->Clear();
    });
}

// Gives direct access to one channel's samples. Later calls that resize, reload, clear, resample
// or destroy the sample can invalidate the pointer, so it has to be fetched again after them.
float* SDKGetSampleArrayAudioFile(void* E, int32_t channel) {
    TAudioFileHandle* a = Valid(E);
    if (!a || !a->theWave) return nullptr;
    Console("SDK_GetBlocSampleAudioFile :" + a->FileName);
    if (!ChannelInside(*a, channel)) {
        SayOutside(*a, "GetSampleArrayAudioFile", channel, 0);
        return nullptr;
    }
    // The module may write through the pointer: never into a shared wave.
    if (a->WaveIsShared()) Locked([&] { a->MakeWavePrivate(); });
    // Taken after the private copy is made, so the reference is to the array that the module may
    // change.
    TDataArray& arr = a->theWave->PCM[size_t(channel - 1)];
    return arr.empty() ? nullptr : arr.data();
}

void SDKResampleAudioFile(void* E, float factor) {
    try {
        TAudioFileHandle* a = Valid(E);
        if (!a) return;
        Console("SDK_ResampleAudioFile :" + a->FileName);
        // The whole resampling holds the engine lock, so a block waits until it is finished.
        Locked([&] { a->ResampleInline(factor); });
    } catch (const std::exception& Ex) {
        TraceExceptionProc("ResampleAudioFile", Ex);
    }
}

int32_t SDKAudioFileHandles() {
    THandles& h = Handles();
    std::shared_lock g(h.Lock);
    return int32_t(h.Live.size());
}

} // namespace tarvo
