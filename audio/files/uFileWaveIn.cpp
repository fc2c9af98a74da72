/*
 * Opens WAV, AIFF and FLAC files and turns their frames into one float array per channel, and also
 * holds the operations that work on a whole wave in memory. The three open routes meet in
 * OpenSource, which settles the format, the frame count and the decoder, and must succeed before
 * ReadData can deliver anything. ReadData holds Locker, turns a byte position into a frame and
 * hands over to ReadFrames, which either uses the decoder or passes plain WAV samples to
 * ReadPlainFrames. Changes to the buffers or the length end with a new buffer stamp, so holders of
 * a sample pointer can tell that it is stale.
 */
#include "audio/files/uFileWaveIn.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "audio/files/uWaveChunks.h"
#include "audio/files/uWaveInternal.h"
#include "audio/files/uWaveSource.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo {

namespace {

// Values converted per pass (1 MiB of floats): large passes keep libsndfile's
// per-call cost low, and the scratch stays within the caches.
constexpr int64_t ChunkValues = 262144;

// Reads whose split samples exceed this many bytes bypass the caches on the
// way out: they would only evict what is in them, and the stores then skip
// reading each destination line first.
constexpr int64_t StreamingBytes = int64_t(4) << 20;

// Interleaved stereo floats split into their two channels, bit for bit.
void SplitStereo(const float* s, float* l, float* r, int64_t n, bool streaming) {
    int64_t i = 0;
#if defined(__SSE2__)
    if (streaming) {
        // Streaming stores need a 16-byte aligned address, so single samples are copied until l
        // reaches one. If l starts 8 bytes past a boundary, two samples go first.
        for (; i < n && (reinterpret_cast<uintptr_t>(l + i) & 15) != 0; ++i) {
            l[i] = s[2 * i];
            r[i] = s[2 * i + 1];
        }
        // The two arrays may be aligned differently. Only l was brought to a boundary, so r gets
        // unaligned ordinary stores when it does not line up too.
        const bool rightAligned = (reinterpret_cast<uintptr_t>(r + i) & 15) == 0;
        for (; i + 4 <= n; i += 4) {
            // Here a holds L0 R0 L1 R1 and b holds L2 R2 L3 R3; the shuffles gather the even
            // places into left and the odd ones into right.
            const __m128 a = _mm_loadu_ps(s + 2 * i), b = _mm_loadu_ps(s + 2 * i + 4);
            const __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_stream_ps(l + i, left);
            if (rightAligned)
                _mm_stream_ps(r + i, right);
            else
                _mm_storeu_ps(r + i, right);
        }
        _mm_sfence(); // the streamed lines are visible before the samples are published
    }
#else
    (void)streaming;
#endif
    // Finishes the last one to three samples after the vector loop, or does the whole job when
    // that loop did not run.
    for (; i < n; ++i) {
        l[i] = s[2 * i];
        r[i] = s[2 * i + 1];
    }
}

enum class TWaveKind { Wave, AIFF, FLAC };

// Bits per sample of the libsndfile subtypes we convert; 0 for any other.
int32_t BitsOfSubtype(int32_t format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    default: return 0;
    }
}

int32_t IntSubtype(int32_t bits) {
    switch (bits) {
    case 16: return SF_FORMAT_PCM_16;
    case 24: return SF_FORMAT_PCM_24;
    case 32: return SF_FORMAT_PCM_32;
    default: return 0;
    }
}

// The raw libsndfile format of samples our own walk found; 0 when we do not
// convert them.
int32_t RawFormatOf(const TWaveLayout& l, TWaveKind kind) {
    const int32_t bits = l.fmt.nBitsPerSample;
    if (kind == TWaveKind::Wave) {
        // With tag 0xFFFE the real encoding is in subFormatTag. Tag 1 with 24 bits gives
        // little-endian PCM_24; tag 3 is taken with 32 bits only.
        const uint16_t tag = l.fmt.wFormatTag == 0xFFFE ? l.subFormatTag : l.fmt.wFormatTag;
        int32_t sub = 0;
        if (tag == 1) sub = IntSubtype(bits);
        if (tag == 3 && bits == 32) sub = SF_FORMAT_FLOAT;
        return sub ? SF_FORMAT_RAW | sub | SF_ENDIAN_LITTLE : 0;
    }
    // Plain AIFF and these two compression codes hold big-endian integers, while "sowt" below
    // holds little-endian ones. A wrong choice here would turn the samples into noise.
    if (!l.aifc || l.compression == FourCC("NONE") || l.compression == FourCC("twos")) {
        const int32_t sub = IntSubtype(bits);
        return sub ? SF_FORMAT_RAW | sub | SF_ENDIAN_BIG : 0;
    }
    if (l.compression == FourCC("sowt")) {
        const int32_t sub = IntSubtype(bits);
        return sub ? SF_FORMAT_RAW | sub | SF_ENDIAN_LITTLE : 0;
    }
    if ((l.compression == FourCC("fl32") || l.compression == FourCC("FL32")) && bits == 32)
        return SF_FORMAT_RAW | SF_FORMAT_FLOAT | SF_ENDIAN_BIG;
    return 0;
}

// Derives the dependent fields so that they agree with each other: 2 channels of 24 bits at 48000
// Hz give a block of 6 bytes and 288000 bytes per second. The 64-bit product keeps a high rate
// from overflowing before the division.
void SetFormat(WaveFormat_ChunkData& f, uint16_t tag, int32_t channels, uint32_t rate, int32_t bits) {
    f.wFormatTag = tag;
    f.nChannels = uint16_t(channels);
    f.nSamplesPerSec = rate;
    f.nBitsPerSample = uint16_t(bits);
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = uint32_t(int64_t(channels) * rate * bits / 8);
}

} // namespace

namespace {
// The test hook a block load calls between its chunks (SetWaveLoadHook).
std::atomic<void (*)()> gLoadHook{nullptr};
// The one sequence every wave's buffer stamp is drawn from.
std::atomic<uint64_t> BufferStamps{0};
// The first stamp is 1, so 0 is not handed out at the start. Relaxed order is enough because the
// counter only has to give distinct numbers; BuffersChanged does the ordering.
uint64_t NextBufferStamp() {
    return BufferStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

TuWaveFile::TuWaveFile(TuComponent* AOwner) : TuComponent(AOwner), FBufferStamp(NextBufferStamp()) {
    CreateLocker(Locker, this, "WaveFile");
}

// Call this after the change, not before: the release store pairs with the acquire load in
// BufferStamp, so a thread that sees the new stamp also sees the writes that preceded it.
void TuWaveFile::BuffersChanged() {
    FBufferStamp.store(NextBufferStamp(), std::memory_order_release);
}

TuWaveFile::~TuWaveFile() {
    // Queued block loads hold the wave: they see FClosing and end quickly.
    FClosing.store(true, std::memory_order_seq_cst);
    // Counted requests still refer to this wave, so nothing may be freed before the count reaches
    // zero.
    while (FRequestRefs.load(std::memory_order_acquire) > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // DestroyTampon and CloseFileR take Locker again while it is held here, so the lock must let
    // the same thread re-enter.
    Lock(Locker, this);
    DestroyTampon();
    FnumSamples = 0;
    // Swapping with a temporary gives the memory back, which clearing the array need not do.
    for (auto& a : PCM)
        TDataArray().swap(a);
    BuffersChanged();
    CloseFileR();
    CloseFileW();
    UnLock(Locker);
    FreeLocker(Locker);
}

// A stereo 24-bit frame is 6 bytes. The result is 0 before a format is set, so code that divides
// by it has to check first.
int64_t TuWaveFile::FrameBytes() const {
    return int64_t(waveFormat.data.nChannels) * (waveFormat.data.nBitsPerSample / 8);
}

void TuWaveFile::OpenForRead(const std::string& Filename, bool& success) {
    success = false;
    try {
        if (!uFileIsAudio(Filename)) return;
        const std::string ext = uFileGetExt(Filename);
        if (ext == "wav" || ext == "bwf")
            OpenForReadWAVE(Filename, success);
        else if (ext == "aiff" || ext == "aif")
            OpenForReadAIFF(Filename, success);
        else if (ext == "flac") {
            // OpenSource takes the path from FfileName, so the name is set before the call, and
            // the old stream is closed first so that a failed open cannot leave it in use.
            CloseFileR();
            FfileName = Filename;
            OpenSource(false, false, success);
        }
    } catch (...) {
        // opening never raises: success stays as it stands
    }
}

void TuWaveFile::OpenForReadWAVE(const std::string& Filename, bool& success) {
    CloseFileR();
    FfileName = Filename;
    OpenSource(true, false, success);
}

void TuWaveFile::OpenForReadAIFF(const std::string& Filename, bool& success) {
    CloseFileR();
    FfileName = Filename;
    OpenSource(false, true, success);
}

// Walks the chunks, tries the decoder on the whole file, falls back to raw samples, then fixes the
// format and length. The stream is stored only at the very end, so after a false return FSource is
// still null if the caller closed it, though header fields may already have changed.
bool TuWaveFile::OpenSource(bool wave, bool aiff, bool& success) {
    success = false;
    // The previous file's length and decoding choices are dropped first, so a failed open reports
    // 0 frames.
    SetNumSamples(0);
    FPlainBits = 0;
    DecodePlan = TWaveDecodePlan{};
    const TWaveKind kind = wave ? TWaveKind::Wave : aiff ? TWaveKind::AIFF : TWaveKind::FLAC;
    TWaveLayout layout;
    if (kind != TWaveKind::FLAC) {
        const int fd = ::open(FfileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const int64_t size = ::lseek(fd, 0, SEEK_END);
        // Reads at an explicit offset; an error is reported as 0 bytes, just like the end of the
        // file.
        TReadAt readAt = [fd](int64_t pos, void* dst, int64_t n) -> int64_t {
            const ssize_t got = ::pread(fd, dst, size_t(n), pos);
            return got < 0 ? 0 : got;
        };
        const bool ok = wave ? WalkWave(readAt, size, layout) : WalkAIFF(readAt, size, layout);
        ::close(fd);
        if (layout.rescued && wave) TraceLog("bad file format, rescue mode :" + FfileName, false);
        if (!ok) return false;
        riffHeader = layout.riff;
        if (wave) {
            pcmData = layout.data;
            pcmDataOffset = layout.dataHeaderPos;
        } else {
            ssndHeader = layout.data;
        }
        needReverseEndian = aiff && layout.compression != FourCC("sowt");
        PosDebutData = layout.dataPos;
    } else {
        PosDebutData = 0; // compressed: byte positions count decoded frames
    }

    auto src = std::make_unique<TWaveSource>();
    TWaveDecodePlan plan;
    int32_t bits = 0, channels = 0;
    int64_t frames = 0;
    if (src->Open(FfileName, plan)) {
        channels = src->Info().channels;
        bits = BitsOfSubtype(src->Info().format);
        frames = src->Info().frames;
        plan.channels = channels;
        plan.rate = src->Info().samplerate;
    } else if (layout.dataFound) {
        // libsndfile refused the header: read the samples our walk found as raw PCM.
        plan.raw = true;
        plan.rawFormat = RawFormatOf(layout, kind);
        channels = layout.fmt.nChannels;
        bits = layout.fmt.nBitsPerSample;
        const int64_t frameBytes = int64_t(channels) * (bits / 8);
        if (plan.rawFormat == 0 || frameBytes <= 0) return false;
        plan.rawOffset = layout.dataPos;
        // Rounds down to whole frames: 1003 data bytes of 16-bit stereo become 1000 bytes, 250
        // frames.
        plan.rawLength = layout.dataBytes / frameBytes * frameBytes;
        plan.channels = channels;
        // The header's rate is an unsigned 32-bit value, so it is capped before it goes into a
        // signed field.
        plan.rate = int32_t(std::min<double>(layout.fmt.nSamplesPerSec, INT32_MAX));
        if (!src->Open(FfileName, plan)) return false;
        frames = plan.rawLength / frameBytes;
    } else {
        return false;
    }
    // 8- and 64-bit files and other encodings are not converted.
    if (channels < 1 || channels > MaxWaveChannels || bits == 0) return false;

    uint16_t tag = (src->Info().format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? 3 : 1;
    // A WAV file keeps the tag from its own header, 0xFFFE included. The tag worked out above from
    // the decoder's subtype serves AIFF and FLAC.
    if (wave) tag = layout.fmt.wFormatTag;
    uint32_t rate = uint32_t(std::max(0, src->Info().samplerate));
    if (aiff) rate = uint32_t(std::clamp(std::nearbyint(layout.rate), 0.0, 4294967295.0)); // half to even
    // This comes before the frame limits because FrameBytes reads the fields set here. Channels
    // and bits have passed the check above, so the divisor is at least 2.
    SetFormat(waveFormat.data, tag, channels, rate, bits);
    // Frames are bounded by the sample bytes the file holds.
    if (kind != TWaveKind::FLAC && !layout.rescued) frames = std::min<int64_t>(frames, layout.dataBytes / FrameBytes());
    if (aiff) frames = std::min<int64_t>(frames, layout.sampleFrames);
    SetNumSamples(std::max<int64_t>(0, frames));
    // Plain little-endian samples where our walk and the decoder agree are
    // decoded here; anything else (rescued, AIFF, FLAC, 32-bit integers) goes
    // through the decoder.
    FPlainBits = 0;
    // ReadPlainFrames puts integers together low byte first and reads floats as they stand, so the
    // byte order matters here as much as the subtype: a big-endian file has to stay with the
    // decoder.
    const int32_t major = src->Info().format & SF_FORMAT_TYPEMASK;
    const int32_t sub = src->Info().format & SF_FORMAT_SUBMASK;
    const int32_t endian = src->Info().format & SF_FORMAT_ENDMASK;
    if (wave && !plan.raw && !layout.rescued && PosDebutData > 0 &&
        (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) &&
        (endian == SF_ENDIAN_FILE || endian == SF_ENDIAN_LITTLE) &&
        ((sub == SF_FORMAT_PCM_16 && bits == 16) || (sub == SF_FORMAT_PCM_24 && bits == 24) ||
         (sub == SF_FORMAT_FLOAT && bits == 32)))
        FPlainBits = bits;
    DecodePlan = plan;
    FSource = std::move(src);
    success = true;
    return true;
}

// Reads through a descriptor of its own and leaves FSource's position alone. DATA must already
// hold at + n values per channel. The result is the number of whole frames stored, fewer than n
// when the file ends or a read fails.
int64_t TuWaveFile::ReadPlainFrames(int64_t f0, int64_t n, TPCMDATA& DATA, int64_t at) {
    const int32_t nch = waveFormat.data.nChannels;
    const int32_t bytes = FPlainBits / 8;
    const int64_t frameBytes = int64_t(nch) * bytes;
    const int fd = ::open(FfileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // A stereo pass covers 131072 frames; with 144 channels it is 1820.
    const int64_t chunkFrames = std::max<int64_t>(1, ChunkValues / nch);
    // Floats land in a float buffer, so the split below is a plain float loop.
    // One per thread, kept: a fresh one would cost its page faults on every load.
    thread_local std::vector<float> scratch;
    // Turns bytes into a count of floats, rounded up: 5 mono frames of 24 bits are 15 bytes and
    // need 4 floats.
    const size_t need = size_t((std::min(n, chunkFrames) * frameBytes + 3) / 4);
    if (scratch.size() < need) scratch.resize(need);
    int64_t done = 0;
    while (done < n) {
        const int64_t want = std::min(chunkFrames, n - done);
        const int64_t pos = PosDebutData + (f0 + done) * frameBytes;
        int64_t have = 0;
        // A single pread may return less than asked, so the pass is filled piece by piece until it
        // is complete, the file ends or an error occurs.
        while (have < want * frameBytes) {
            const ssize_t r = ::pread(fd, reinterpret_cast<char*>(scratch.data()) + have,
                                      size_t(want * frameBytes - have), pos + have);
            if (r <= 0) break;
            have += r;
        }
        // Bytes of an incomplete last frame are dropped here.
        const int64_t got = have / frameBytes;
        if (got <= 0) break;
        // The size of the whole load, not of this pass, decides on streaming stores: stereo floats
        // take 8 bytes a frame, so loads of more than 524288 frames use them.
        if (FPlainBits == 32 && nch == 2) {
            SplitStereo(scratch.data(), DATA[0].data() + at + done, DATA[1].data() + at + done, got,
                        n * frameBytes > StreamingBytes);
            done += got;
            if (got < want) break;
            CallLoadHook();
            continue;
        }
        // Each channel is picked out in its own pass: b starts at the channel's first byte and
        // advances by a whole frame.
        for (int32_t c = 0; c < nch; ++c) {
            float* d = DATA[size_t(c)].data() + at + done;
            const uint8_t* b = reinterpret_cast<const uint8_t*>(scratch.data()) + size_t(c) * size_t(bytes);
            // The decoder's own scaling: exact powers of two, so the same floats.
            if (FPlainBits == 16) {
                // The cast to int16_t restores the sign: bytes 00 80 give -32768 and so -1.0.
                for (int64_t i = 0; i < got; ++i, b += frameBytes)
                    d[i] = float(int16_t(uint16_t(b[0] | b[1] << 8))) * (1.0f / 32768.0f);
            } else if (FPlainBits == 24) {
                // The three bytes go into the top of a 32-bit word so that the sample's sign bit
                // becomes the word's sign bit. Bytes 00 00 40 give 0x40000000, which scales to
                // 0.5.
                for (int64_t i = 0; i < got; ++i, b += frameBytes)
                    d[i] = float(int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24)) *
                           (1.0f / 2147483648.0f);
            } else {
                const float* f = scratch.data() + c;
                for (int64_t i = 0; i < got; ++i)
                    d[i] = f[i * nch];
            }
        }
        done += got;
        if (got < want) break;
        CallLoadHook();
    }
    ::close(fd);
    return done;
}

// The caller has sized DATA. The return value counts the frames stored, and values after them are
// not written.
int64_t TuWaveFile::ReadFrames(TWaveSource& src, int64_t f0, int64_t n, TPCMDATA& DATA, int64_t at) {
    const int32_t nch = waveFormat.data.nChannels;
    // With 1000 frames in the file, asking for 64 from frame 990 leaves 10. A start at or past the
    // end leaves nothing and returns 0.
    n = std::min(n, FnumSamples - f0);
    if (n <= 0 || nch <= 0) return 0;
    if (FPlainBits != 0) return ReadPlainFrames(f0, n, DATA, at);
    // The decoder continues from wherever the last read stopped, so the position is set on each
    // call.
    if (!src.Seek(f0)) return 0;
    const int64_t chunkFrames = std::max<int64_t>(1, ChunkValues / nch);
    std::vector<float> scratch(size_t(std::min(n, chunkFrames) * nch));
    int64_t done = 0;
    while (done < n) {
        const int64_t want = std::min(chunkFrames, n - done);
        const int64_t got = src.Read(scratch.data(), want);
        if (got <= 0) break;
        const float* s = scratch.data();
        if (nch == 1) {
            std::copy(s, s + got, DATA[0].data() + at + done);
        } else if (nch == 2) {
            SplitStereo(s, DATA[0].data() + at + done, DATA[1].data() + at + done, got,
                        n * 2 * int64_t(sizeof(float)) > StreamingBytes);
        } else {
            for (int32_t c = 0; c < nch; ++c) {
                float* d = DATA[size_t(c)].data() + at + done;
                for (int64_t i = 0; i < got; ++i)
                    d[i] = s[i * nch + c];
            }
        }
        done += got;
        if (got < want) break;
        CallLoadHook();
    }
    return done;
}

bool TuWaveFile::ReadData(int64_t startpos, int64_t numToRead, int64_t& numActuallyRead, TPCMDATA& DATA,
                          bool changeDataSize) {
    numActuallyRead = 0;
    if (!FSource) return false;
    bool result = false;
    Lock(Locker, this);
    const int32_t nch = waveFormat.data.nChannels;
    try {
        // The stream is tested again now that Locker is held, since CloseFileR may have run after
        // the first test. FClosing turns reads away once destruction has begun.
        if (!FClosing.load() && FSource && FSource->IsOpen() && numToRead >= 0) {
            for (int32_t c = 0; c < nch; ++c) {
                auto& a = DATA[size_t(c)];
                if (changeDataSize || int64_t(a.size()) < numToRead) a.resize(size_t(numToRead));
            }
            const int64_t F = FrameBytes();
            // With data at byte 44 and 4-byte frames, startpos 444 is frame 100. A position inside
            // a frame rounds down, and one before the data becomes frame 0.
            const int64_t f0 = F > 0 ? std::max<int64_t>(0, (startpos - PosDebutData) / F) : 0;
            numActuallyRead = ReadFrames(*FSource, f0, numToRead, DATA, 0);
            result = numActuallyRead > 0;
        }
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the general one, because bad_alloc is itself a
        // std::exception. Both free the channel arrays, so a failed read leaves them empty with
        // numActuallyRead at 0.
        TraceError(Translate("error_out_of_memory"), true);
        for (int32_t c = 0; c < nch; ++c)
            TDataArray().swap(DATA[size_t(c)]);
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "Wave ReadData", e);
        for (int32_t c = 0; c < nch; ++c)
            TDataArray().swap(DATA[size_t(c)]);
    }
    if (&DATA == &PCM) BuffersChanged(); // the wave's own buffers were sized or freed
    UnLock(Locker);
    return result;
}

// Loads from the first frame into the wave's own buffers, each resized to exactly numToRead. It
// does not touch location or the frame count; those remain the caller's to set.
bool TuWaveFile::ReadSampleData(int64_t numToRead, int64_t& numActuallyRead) {
    return ReadData(PosDebutData, numToRead, numActuallyRead, PCM, true);
}

// Drops just the stream: FfileName, the format and DecodePlan stay.
void TuWaveFile::CloseFileR() {
    Lock(Locker, this);
    FSource.reset();
    UnLock(Locker);
}

double TuWaveFile::GetSampleRate() const {
    if (waveFormat.data.nSamplesPerSec == 0) return TarvoSettings.SampleRate;
    return waveFormat.data.nSamplesPerSec;
}

void TuWaveFile::Normalize() {
    const int32_t nch = waveFormat.data.nChannels;
    float H = 0, L = 0;
    for (int32_t c = 0; c < nch; ++c) {
        const auto& a = PCM[size_t(c)];
        const int64_t n = std::min<int64_t>(FnumSamples, int64_t(a.size()));
        for (int64_t i = 0; i < n; ++i) {
            H = std::max(H, a[size_t(i)]);
            L = std::min(L, a[size_t(i)]);
        }
    }
    const float peak = std::max(std::fabs(H), std::fabs(L));
    // Silence, or a wave without samples, has no peak to divide by.
    if (peak == 0) return;
    for (int32_t c = 0; c < nch; ++c)
        for (float& v : PCM[size_t(c)])
            v /= peak;
}

// AFactor is the new length over the old: 1000 frames at 1.5 become 1500. The sample rate in
// waveFormat is left alone, so at that rate the sound lasts longer and is lower.
void TuWaveFile::ResampleInline(float AFactor) {
    if (location != 1) {
        TraceError("WaveFile.ResampleInline\\nthe file must be in memory to be resampled", true);
        return;
    }
    if (AFactor <= 0) {
        TraceError("WaveFile.ResampleInline\\nthe resample factor must be > 0", true);
        return;
    }
    // Leaving on an empty wave also keeps the modulo in the helper below from dividing by zero.
    if (AFactor == 1 || FnumSamples <= 0) return;
    const int64_t N = int64_t(std::nearbyint(double(FnumSamples) * AFactor));
    const double step = 1.0 / AFactor;
    std::vector<float> out(size_t(std::max<int64_t>(N, 0)));
    const int64_t ns = FnumSamples;
    // Neighbours beyond either end wrap round as in a loop: with 1000 frames, index -1 reads 999
    // and 1001 reads 1. An index past a shorter array reads as 0.
    auto at = [ns](const TDataArray& a, int64_t i) {
        if (i < 0) i += ns;
        i %= ns;
        return size_t(i) < a.size() ? a[size_t(i)] : 0.0f;
    };
    for (int32_t c = 0; c < waveFormat.data.nChannels; ++c) {
        auto& a = PCM[size_t(c)];
        double x = 0;
        for (int64_t i = 0; i < N; ++i) {
            const int64_t d = int64_t(x);
            // With AFactor 2, output 3 lies at x = 1.5: d is 1, t is 0.5, and source frames 0 to 3
            // shape the curve.
            const float t = float(x - double(d));
            out[size_t(i)] = HermiteInterpolate(t, at(a, d - 1), at(a, d), at(a, d + 1), at(a, d + 2));
            x += step;
        }
        a.assign(out.begin(), out.end());
    }
    // The length changes after all channels are done, and the new stamp then covers the reassigned
    // arrays.
    SetNumSamples(N);
}

// Silences the samples and sets the length to 0 but keeps the arrays allocated; the disk blocks
// are released as well.
void TuWaveFile::clearWave() {
    Lock(Locker, this);
    if (FnumSamples > 0) {
        for (int32_t c = 0; c < waveFormat.data.nChannels; ++c) {
            auto& a = PCM[size_t(c)];
            std::fill_n(a.begin(), std::min<int64_t>(int64_t(a.size()), FnumSamples), 0.0f);
        }
        SetNumSamples(0);
    }
    UnLock(Locker);
    DestroyTampon();
}

// Unlike clearWave this keeps the frame count, so the wave becomes silence of the same length.
void TuWaveFile::EraseWave() {
    Lock(Locker, this);
    for (int32_t c = 0; c < waveFormat.data.nChannels; ++c)
        std::fill(PCM[size_t(c)].begin(), PCM[size_t(c)].end(), 0.0f);
    UnLock(Locker);
}

void SetWaveLoadHook(void (*hook)()) { gLoadHook.store(hook); }

void TuWaveFile::CallLoadHook() {
    // The pointer is read once into a local, so a hook removed meanwhile cannot turn the call into
    // one through null.
    if (auto hook = gLoadHook.load(std::memory_order_acquire)) hook();
}

// The disk blocks go with the file's state: the streaming (uWaveStream.cpp)
// builds on this unit, never the other way round.
void TuWaveFile::DestroyTampon() {
    // The order matters: first unpublish the blocks, then wait, then free them. New audio accesses
    // then find null.
    Lock(Locker, this);
    for (auto& s : TamponWave.slot)
        s.block.store(nullptr, std::memory_order_seq_cst);
    // An audio access that began earlier may still hold one of the old pointers; freeing before it
    // ends would pull the samples from under it.
    WaitForAudioAccess(FAudioSeq);
    // The spare is a plain pointer to a block that storage owns, so it is cleared before the
    // blocks go.
    TamponWave.spare = nullptr;
    for (auto& b : TamponWave.storage)
        b.reset();
    UnLock(Locker);
}

} // namespace tarvo
