// The recorder of the sampler: the take lives in a buffer allocated for
// "max rec time" off the audio thread; each block is copied into it (rewrite,
// append) or mixed over it (overdub, circular buffers) without allocating.
// Saving copies the stopped take and writes the copy.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uRecordFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/audio/pgAudioSampler.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// When the system reports neither figure the result is INT64_MAX, so the half-of-memory limit in
// ChangeMaxRecTime then refuses nothing in practice and only a failed allocation can stop the
// resize.
int64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? int64_t(pages) * int64_t(size) : INT64_MAX;
}

// Converts decibels to a linear factor: the constant is ln(10)/20, so -6 dB gives about 0.501.
// Exactly 0 dB returns 1 without rounding, and -84 dB or less counts as silence.
float FeedbackGain(float dB) {
    if (dB == 0) return 1;
    return dB > -84 ? float(std::exp(0.115129254758358 * double(dB))) : 0.0f;
}

} // namespace

// Replacement comes before trimming, so a separator turns into a visible underscore: "../kick. "
// becomes ".._kick. " and then "_kick". Bytes from 0x80 up pass unchanged, which keeps UTF-8 names
// whole.
std::string SafeFileNamePart(const std::string& S) {
    std::string r;
    for (unsigned char ch : S)
        r += ch < 0x20 || ch == 0x7F || ch == '/' || ch == '\\' ? '_' : char(ch);
    const size_t first = r.find_first_not_of(". ");
    r = first == std::string::npos ? std::string() : r.substr(first);
    while (!r.empty() && (r.back() == ' ' || r.back() == '.'))
        r.pop_back();
    return r.empty() ? "rec" : r;
}

// Builds complete new buffers first and exchanges them only when every allocation has succeeded,
// so each early return leaves the old take and maxRecSample as they were.
bool TpgAudio_Sampler_MIDI_Legacy::ChangeMaxRecTime() {
    if (!CanRecord || !RecWave || !RecWave->theWave || !MaxRecTime) return false;
    const int64_t frames = MaxRecFrames(MaxRecTime->EVT->GetValue(), TarvoSettings.SampleRate,
                                        std::max<int32_t>(1, TarvoSettings.BLOC));
    const int32_t nch = std::clamp(nbChannelsIn, 1, MaxWaveChannels);
    // Computed in 64 bits: 60 s at 48000 Hz in stereo is 2,880,000 frames, or 23,040,000 bytes.
    const int64_t bytes = frames * nch * int64_t(sizeof(float));
    if (bytes > PhysicalMemoryBytes() / 2) {
        TraceErrorModule(tarvo::Translate("error_not_enough_memory"), std::to_string(bytes) + " bytes");
        return false;
    }
    // While the lock is held the recorder skips its blocks; the player goes on.
    std::lock_guard<std::mutex> g(LockChangeMaxRecTime);
    TuWaveFile& w = *RecWave->theWave;
    // A shorter "max rec time" cuts the take at its new end; a longer one keeps all of it and adds
    // silence behind.
    const int64_t kept = std::min<int64_t>(w.numSamples(), frames);
    std::vector<TDataArray> fresh;
    fresh.resize(size_t(nch));
    try {
        for (int32_t c = 0; c < nch; ++c) {
            fresh[size_t(c)].assign(size_t(frames), 0.0f);
            // A channel not used before has an empty buffer here, so the copy is bounded by its
            // own size as well as by the take's length.
            const TDataArray& old = w.PCM[size_t(c)];
            std::copy_n(old.begin(), std::min<int64_t>(kept, int64_t(old.size())), fresh[size_t(c)].begin());
        }
    } catch (const std::bad_alloc&) {
        TraceErrorModule(tarvo::Translate("error_not_enough_memory"), std::to_string(bytes) + " bytes");
        return false;
    }
    {
        // The patch lock comes second, after LockChangeMaxRecTime, as in ClearRec; keep that order
        // in both or they could deadlock. The samples were copied before it, so the block thread
        // waits only for the exchange.
        TPatchLock lock(*this);
        // Must run before the swaps, while the old buffers are still in place for an override that
        // refers to them.
        TakeWillChange();
        for (int32_t c = 0; c < nch; ++c)
            w.PCM[size_t(c)].swap(fresh[size_t(c)]);
        // Channels beyond the new count are moved into fresh too, so their memory is released
        // after the patch lock rather than under it.
        for (int32_t c = nch; c < MaxWaveChannels; ++c)
            if (!w.PCM[size_t(c)].empty()) fresh.emplace_back().swap(w.PCM[size_t(c)]);
        w.location = 1;
        w.waveFormat.data.nChannels = uint16_t(nch);
        w.waveFormat.data.nBitsPerSample = 32;
        // The take's length and its capacity are separate: numSamples counts recorded frames,
        // while each buffer in use holds maxRecSample frames.
        w.SetNumSamples(kept);
        maxRecSample = frames;
        if (OverdubPos >= maxRecSample) OverdubPos = 0;
    }
    return true; // the old buffers go with fresh, off the locks
}

// Runs the record switch's start and stop edges and takes in one block. Rewrite and append are
// written here; overdub and circular modes only prepare Overdub and set needOverdubFinalize, and
// FinalizeOverDub must follow before the next call clears that flag. Returns true only while a
// rewrite take goes on.
bool TpgAudio_Sampler_MIDI_Legacy::ProcessRecord() {
    needOverdubFinalize = false;
    if (!CanRecord || !RecWave || !RecWave->theWave) return false;
    // Never waits on the audio thread. A missed block leaves OldRec untouched, so a start or stop
    // that falls in it is still seen as an edge by a later block.
    std::unique_lock<std::mutex> l(LockChangeMaxRecTime, std::try_to_lock);
    if (!l.owns_lock()) return false;
    TuWaveFile& w = *RecWave->theWave;
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    const int32_t mode = recmode->getItemIndex();
    const bool on = RecSwitch->IsOn();
    const int32_t nin = std::min<int32_t>(nbChannelsIn, int32_t(Input.size()));
    const bool linear = mode == rmRewrite || mode == rmAppend;
    if (maxRecSample < B) return false;

    if (on && OldRec == 0) {
        for (int32_t c = 0; c < nin; ++c) {
            const TEVT& in = *Input[size_t(c)]->EVT;
            // Seeds the search for the first sign change. An empty inlet gives 0, and a product
            // with 0 is not positive, so the search ends at once.
            TabRecZeroCross[size_t(c)] = {in.Flen > 0 ? in.Pvalue[0] : 0.0f, false};
        }
        // Over an empty take the first pass lengthens it block by block; over an existing take the
        // length stays and the position wraps inside it.
        firstOverdub = w.numSamples() == 0;
        OldRec = 1;
        RecState = rsStart;
        RecBlocks = 0;
        if (!BackgroundRec) SelectFile(-1);
        Waveform->EVT->setLen(0);
        PostToMain(idSamplerRefreshName);
        const int64_t maxPos = Play.maxPosSamp;
        switch (mode) {
        case rmRewrite:
            PosRequest = StartPos->EVT->GetValue();
            // Only the length is reset; the buffers keep their memory and are overwritten. Append
            // skips this, so its blocks follow the existing frames.
            w.SetNumSamples(0);
            break;
        case rmOverdub:
            OverdubPos = std::clamp<int64_t>(
                int64_t(double(maxPos) * CursorPos->EVT->GetValue() / Play.PositionScale), 0, maxPos);
            break;
        case rmCircularVari:
        case rmCircularFixed:
            // RecPos is a percentage here: 25 with a selection end at frame 48000 starts at frame
            // 12000.
            OverdubPos =
                std::clamp<int64_t>(int64_t(double(maxPos) * RecPos->EVT->GetValue() / 100), 0, maxPos);
            // The fixed circular mode treats the whole buffer as the take from the start, so the
            // position wraps at maxRecSample.
            if (mode == rmCircularFixed) w.SetNumSamples(maxRecSample);
            break;
        default:
            break;
        }
    } else if (!on && OldRec == 1) {
        // The stop is only marked here; the mode's branch further down closes the take in this
        // same call and returns the state to rsNone.
        RecState = rsStop;
        OldRec = 0;
        SetWaveForm();
        if (StartPos->EVT->GetValue() != 0)
            ZeroCrossMinPosRequest =
                findZeroCrossing(StartPos->EVT->GetValue(), EndPos->EVT->GetValue(), tfzUp);
        if (EndPos->EVT->GetValue() != Play.PositionScale)
            ZeroCrossMaxPosRequest =
                findZeroCrossing(EndPos->EVT->GetValue(), StartPos->EVT->GetValue(), tfzDwn);
    }

    // The block to record, in a scratch copy: an inlet may hold a block lent from upstream.
    for (int32_t c = 0; c < nin; ++c) {
        const TEVT& in = *Input[size_t(c)]->EVT;
        TEVT& o = Overdub[size_t(c)];
        o.setLen(B);
        // An inlet whose length differs from the block is recorded as silence, so the take still
        // advances by one block.
        if (in.Flen == B)
            std::copy_n(in.Pvalue, B, o.Pvalue);
        else
            std::fill_n(o.Pvalue, B, 0.0f);
        // A take starts at the input's first sign change.
        TRecZeroCross& z = TabRecZeroCross[size_t(c)];
        if (on && ZeroCross && !z.ZeroInFound) {
            for (int32_t i = 0; i < B; ++i) {
                // Input 0.3, 0.2, -0.1 becomes 0, 0, -0.1: samples are muted while they keep the
                // sign of the one before. val1 lasts between blocks, so the search can span
                // several, and each channel finds its own start.
                if (z.val1 * o.Pvalue[i] > 0) {
                    z.val1 = o.Pvalue[i];
                    o.Pvalue[i] = 0;
                } else {
                    z.ZeroInFound = true;
                    break;
                }
            }
        }
    }
    if (RecState == rsNone) return false;

    if (linear) {
        const int64_t n = w.numSamples();
        // A stopping take writes no further block, so it only needs to be within the buffer.
        // Otherwise the whole block must fit: with room for 1024 frames, a length of 900 and
        // blocks of 256, 1156 is too many and recording ends.
        if (n >= maxRecSample || (RecState != rsStop && n + B > maxRecSample)) {
            FadeOutRec();
            RecState = rsNone;
            // The switch goes off without its callback and OldRec is cleared with it, so the next
            // block doesn't take this as a second stop.
            RecSwitch->SetValueNoCallBack(0);
            OldRec = 0;
            return false;
        }
        if (RecState == rsStop) {
            // The block in which the switch goes off is not written; the fade works on the last
            // frames already stored. With no block written, an appended-to take is left unaltered.
            if (RecBlocks > 0) FadeOutRec();
            RecState = rsNone;
            if (BackgroundRec) SelectFile(-1);
        } else {
            for (int32_t c = 0; c < nin; ++c) {
                float* dst = w.PCM[size_t(c)].data() + n;
                std::copy_n(Overdub[size_t(c)].Pvalue, B, dst);
                // The first block of this take, whatever came before it in "append".
                if (RecState == rsStart && !ZeroCross) {
                    // With ZeroCross on, the head was already muted up to the sign change. Without
                    // it the fade-in avoids a click, and the faded block replaces the raw one just
                    // copied.
                    TEVT& o = Overdub[size_t(c)];
                    o.FadeInAudio();
                    std::copy_n(o.Pvalue, B, dst);
                }
            }
            w.SetNumSamples(n + B);
            ++RecBlocks;
            RecState = rsRecording;
        }
    } else {
        // Blocks are not split at the end. In an existing take of 1000 frames with blocks of 256,
        // positions run 0, 256, 512; 768 + 256 would pass 1000, so the position returns to 0.
        if (OverdubPos >= maxRecSample || (!firstOverdub && w.numSamples() < OverdubPos + B)) {
            OverdubPos = 0;
            firstOverdub = false;
        }
        if (firstOverdub && w.numSamples() < OverdubPos + B)
            w.SetNumSamples(std::min(maxRecSample, OverdubPos + B));
        // The take itself isn't touched yet; the fades below shape only the input block that
        // FinalizeOverDub will store.
        needOverdubFinalize = true;
        if (RecState == rsStart) {
            for (int32_t c = 0; c < nin; ++c)
                Overdub[size_t(c)].FadeInAudio();
            RecState = rsRecording;
        } else if (RecState == rsStop) {
            for (int32_t c = 0; c < nin; ++c)
                Overdub[size_t(c)].FadeOutAudio();
            // Unlike the linear modes, this last block is still stored, faded out, because
            // needOverdubFinalize stays set although the state is already rsNone.
            RecState = rsNone;
            if (BackgroundRec) SelectFile(-1);
        }
    }
    const double rate = TarvoSettings.SampleRate;
    // These length and channel values describe the current sample, so they follow the take only
    // while it is selected as file -1.
    if (rate > 0 && SelectedFile() < 0) {
        const float ms = float(1000.0 / rate * double(w.numSamples()));
        originalLengthms->EVT->SetArrayValue(0, ms);
        lengthms->EVT->SetArrayValue(0, ms);
        nbChannels->EVT->SetArrayValue(0, float(nbChannelsIn));
    }
    return RecState != rsNone && mode == rmRewrite;
}

// Stores the block ProcessRecord prepared and moves the position on; with none pending it only
// updates RecPos. If the lock is busy OverdubPos does not move, so that block is dropped and the
// next one takes its place.
void TpgAudio_Sampler_MIDI_Legacy::FinalizeOverDub() {
    if (!CanRecord || !RecWave || !RecWave->theWave) return;
    std::unique_lock<std::mutex> l(LockChangeMaxRecTime, std::try_to_lock);
    if (!l.owns_lock()) return;
    TuWaveFile& w = *RecWave->theWave;
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    const int32_t mode = recmode->getItemIndex();
    const int64_t n = w.numSamples();
    const int32_t nin = std::min<int32_t>(nbChannelsIn, int32_t(Input.size()));
    if (needOverdubFinalize) {
        // The lock was released since ProcessRecord, so the buffer may have been exchanged for a
        // shorter one; the bounds are checked again.
        if (n > 0 && OverdubPos + B <= int64_t(w.PCM[0].size())) {
            const float f = FeedbackGain(OverdubFeedback->EVT->GetValue());
            for (int32_t c = 0; c < nin; ++c) {
                float* dst = w.PCM[size_t(c)].data() + OverdubPos;
                const float* src = Overdub[size_t(c)].Pvalue;
                // Overdub keeps the old sound scaled by the feedback: 0.8 in the take at -6 dB
                // plus an input of 0.1 gives about 0.50. The circular modes replace it.
                if (mode == rmOverdub)
                    for (int32_t i = 0; i < B; ++i)
                        dst[i] = dst[i] * f + src[i];
                else
                    std::copy_n(src, B, dst);
            }
        }
        OverdubPos += B;
        needOverdubFinalize = false;
        if (n > 0) RecPos->EVT->SetArrayValue(0, float(double(OverdubPos) / double(n) * 100));
    } else if (mode <= rmOverdub) {
        // In the linear modes, and in overdub when idle, RecPos shows how full the buffer is: 30 s
        // of a 60 s maximum reads 50. While overdubbing it is the place within the take.
        const double full = double(MaxRecTime->EVT->GetValue()) * TarvoSettings.SampleRate;
        if (full > 0) RecPos->EVT->SetArrayValue(0, float(100.0 * double(n) / full));
    }
}

// Alters the take in place without locking it; ProcessRecord calls it with LockChangeMaxRecTime
// held.
void TpgAudio_Sampler_MIDI_Legacy::FadeOutRec() {
    if (!CanRecord || !RecWave || !RecWave->theWave) return;
    TuWaveFile& w = *RecWave->theWave;
    const int64_t n = w.numSamples();
    if (n <= 0) return;
    const int32_t nin = std::min<int32_t>(nbChannelsIn, MaxWaveChannels);
    if (ZeroCross) {
        // The take ends at its last sign change.
        for (int32_t c = 0; c < nin; ++c) {
            float* s = w.PCM[size_t(c)].data();
            // Walks back from the end, muting samples until a neighbouring pair differs in sign: a
            // tail of -0.1, 0.2, 0.3 becomes -0.1, 0.2, 0. The length stays the same.
            for (int64_t i = n - 1; i >= 1; --i) {
                if (s[i - 1] * s[i] <= 0) break;
                s[i] = 0;
            }
        }
        return;
    }
    // The last block fades out over the engine's curve.
    const int32_t B = int32_t(std::min<int64_t>(n, std::max<int32_t>(1, TarvoSettings.BLOC)));
    for (int32_t c = 0; c < nin; ++c) {
        float* s = w.PCM[size_t(c)].data() + (n - B);
        Audiotmp.setLen(TarvoSettings.BLOC);
        std::fill_n(Audiotmp.Pvalue, Audiotmp.Flen, 0.0f);
        // A take shorter than a block is aligned to the end of the scratch block, so it gets the
        // last part of the curve and still reaches its end: 100 frames in a block of 256 sit at
        // 156 to 255.
        std::copy_n(s, B, Audiotmp.Pvalue + (Audiotmp.Flen - B));
        Audiotmp.FadeOutAudio();
        std::copy_n(Audiotmp.Pvalue + (Audiotmp.Flen - B), B, s);
    }
}

void TpgAudio_Sampler_MIDI_Legacy::ClearRec() {
    if (!CanRecord || !RecWave || !RecWave->theWave) return;
    {
        std::lock_guard<std::mutex> g(LockChangeMaxRecTime);
        TPatchLock lock(*this);
        TuWaveFile& w = *RecWave->theWave;
        const int32_t mode = recmode->getItemIndex();
        // Circular takes keep their length and are silenced; in the other modes the length drops
        // to 0 and the old samples remain, unused, until overwritten.
        if (mode >= rmCircularVari) {
            for (TDataArray& a : w.PCM)
                std::fill(a.begin(), a.end(), 0.0f);
        } else {
            w.SetNumSamples(0);
        }
        if (SelectedFile() < 0) {
            nbChannels->SetValueNoCallBack(0);
            lengthms->SetValueNoCallBack(0);
            originalLengthms->SetValueNoCallBack(0);
        }
        // Drops a block still waiting for FinalizeOverDub, which would otherwise be mixed into the
        // cleared take.
        needOverdubFinalize = false;
        for (int32_t c = 0; c < nbChannelsIn; ++c)
            Overdub[size_t(c)].ClearAudio();
    }
    SetWaveForm();
}

// Needs RecWave and its wave to exist, which the callers check at least in part before asking.
// Only the memory copy is made under the lock, so a slow disk costs the recorder no blocks.
bool TpgAudio_Sampler_MIDI_Legacy::SaveTake(const std::string& APath) {
    // A copy of the take as it stands; the recorder skips the blocks meanwhile.
    std::unique_ptr<TuAudioFile> copy(TuAudioFile::CreateForWrite(nullptr, twmNone));
    int32_t nch = 0;
    {
        std::lock_guard<std::mutex> g(LockChangeMaxRecTime);
        TuWaveFile& w = *RecWave->theWave;
        const int64_t n = w.numSamples();
        if (n <= 0) {
            TraceWarning(tarvo::Translate("trace_nothing_to_save"));
            return false;
        }
        nch = std::clamp<int32_t>(nbChannelsIn, 1, MaxWaveChannels);
        TuWaveFile& d = *copy->theWave;
        for (int32_t c = 0; c < nch; ++c)
            d.PCM[size_t(c)].assign(w.PCM[size_t(c)].begin(), w.PCM[size_t(c)].begin() + n);
        d.waveFormat = w.waveFormat;
        d.waveFormat.data.nChannels = uint16_t(nch);
        d.location = 1;
        d.SetNumSamples(n);
    }
    // Written beside the target and renamed over it: a reader never sees half a take.
    const std::filesystem::path target(APath);
    // For "take.wav" this gives ".take.wav.tmp-rec" in the same folder, so the rename stays on one
    // file system and replaces the target in one step.
    const std::string temp =
        (target.parent_path() / ("." + target.filename().string() + ".tmp-rec")).string();
    if (!copy->SaveToFile(temp, nch, NormalizeRec != 0)) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        TraceErrorModule(tarvo::Translate("error_cant_write_file"), APath + " : " + ec.message());
        std::filesystem::remove(temp, ec);
        return false;
    }
    // Set only after the rename, so a failed save leaves the previous name in place.
    RecWave->FileName = APath;
    return true;
}

std::string TpgAudio_Sampler_MIDI_Legacy::SaveFileRandom() {
    if (!CanRecord || !RecWave) return {};
    if (RecSwitch->IsOn()) {
        RecSwitch->SetValue(0, true);
        // The recorder closes the take in its next block; the patch lock is not held here.
        const double rate = TarvoSettings.SampleRate;
        const double ms = rate > 0 ? 1000.0 * TarvoSettings.BLOC / rate : 0;
        // One block plus a millisecond, rounded: 512 frames at 48000 Hz last 10.67 ms, so the wait
        // is 12 ms. Without it SaveTake could copy the take before its end is faded.
        std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(std::lround(ms + 1))));
    }
    std::string folder = TrimControls(SaveDefaultDirectory);
    if (!folder.empty()) uFileForceDir(folder);
    if (folder.empty()) folder = uFileGetMusicFolder();
    if (!std::filesystem::is_directory(folder)) {
        TraceError(tarvo::Translate("Bad record directory"), true);
        return {};
    }
    const std::string prefix = TrimControls(SaveRandPrefix);
    std::string name;
    // An empty prefix forces the unique form even when the long name is switched off; the patch's
    // file name then joins the prefix.
    const bool unique = SaveRandLongFileName || prefix.empty();
    if (unique) {
        std::string patchName;
        if (TuModuleOwner* p = Patch()) patchName = std::filesystem::path(p->GetFileName()).stem().string();
        name = SafeFileNamePart(prefix + patchName);
    } else {
        name = SafeFileNamePart(prefix);
    }
    const std::string path = uFileGetRecordFileName(folder, name, unique) + ".wav";
    if (!SaveTake(path)) return {};
    if (AddToSampleList && FilesList) {
        const int32_t old = SelectedFile();
        std::string fn = path;
        FilesList->addItem(fn);
        FilesList->addWave(fn, false);
        ListHasChanged();
        // With background recording the earlier selection is put back; otherwise the new file,
        // last in the list, becomes current.
        SelectFile(BackgroundRec ? old : FilesList->Count() - 1);
        SyncListSelection();
        UpdateLength();
    }
    PostToMain(idSamplerRefreshName);
    TraceToPanel(path + " " + tarvo::Translate("trace_saved"), false, tmTraceOnly);
    return path;
}

bool TpgAudio_Sampler_MIDI_Legacy::SaveFileName() {
    if (!CanRecord || !RecWave) return false;
    RecSwitch->SetValue(0, true);
    // Only the take can be saved here, so a current list entry ends the call, after recording has
    // been stopped.
    if (SelectedFile() >= 0 && FilesList && SelectedFile() < FilesList->Count()) {
        TraceToPanel(tarvo::Translate("trace_nothing_to_save"), false, tmTraceOnly);
        return false;
    }
    // Static, so all samplers share the last folder chosen until the program ends.
    static std::string lastFolder;
    if (lastFolder.empty()) lastFolder = uFileGetRecordFolder();
    std::string fn;
    if (!UiDialogs::SavePanel("", lastFolder, "Audio files (*.wav)| *.wav", "wav", fn) || fn.empty())
        return false;
    lastFolder = std::filesystem::path(fn).parent_path().string();
    if (SaveTake(fn)) {
        if (AddToSampleList && FilesList) {
            FilesList->addItem(fn);
            FilesList->addWave(fn, false);
            ListHasChanged();
            SelectFile(FilesList->Count() - 1);
            SyncListSelection();
        }
        PostToMain(idSamplerRefreshName);
        TraceToPanel(fn + " " + tarvo::Translate("trace_saved"), false, tmTraceOnly);
    }
    return true;
}

bool TpgAudio_Sampler_MIDI_Legacy::SendFileByEMail() {
    if (!RecWave || !RecWave->theWave || RecWave->theWave->numSamples() <= 0) {
        TraceErrorModule(tarvo::Translate("error_nothing_recorded_mail"), "");
        return false;
    }
    // Without an address or a mail service nothing is saved: the person hears why first.
    if (!TuAudioFile::MailRefused(MailAddress).empty()) return false;
    bool result = true;
    // SaveFileName turns down a current list entry, so a save is asked for only when the take
    // itself is selected.
    if (SelectedFile() < 0) {
        Location = 1;
        result = SaveFileName();
    }
    RecWave->SendByEMail(MailAddress);
    return result;
}

} // namespace tarvo
