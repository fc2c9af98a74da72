// Sample access and disk streaming.
//
// Files that stay on disk are read through three blocks of float samples.
// The audio thread never touches the disk, never waits and never allocates:
// it reads published blocks and asks for loads by pushing a request into a
// bounded lock-free ring (a full ring drops the request and counts it; the
// block's pending flag is cleared so the next miss asks again). One reader
// thread takes the requests, fills a spare block off to the side and
// publishes it by swapping the block pointer; the block it replaces is reused
// only once no audio-thread access that may have loaded the old pointer is
// still running, so a block is never refilled while it is being served.
//
// A request keeps its wave alive: the wave counts its requests and its
// destructor waits for them, which the reader ends quickly once it sees the
// wave closing.
#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "audio/files/uFileWaveIn.h"
#include "audio/files/uWaveInternal.h"
#include "audio/files/uWaveSource.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

std::atomic<int64_t> gPending{0};

struct TWaveRequest {
    TuWaveFile* wave = nullptr;
    int64_t p = 0;
    int32_t k = 0;
};

// Bounded multi-producer single-consumer ring: each cell carries a sequence
// number that says whether it is free for the producer of that lap or full
// for the consumer. Producers claim a position with one compare-and-swap and
// publish the cell with a release store; nobody ever waits for a slot.
class TWaveRequestRing {
  public:
    static constexpr size_t Capacity = 4096;
    TWaveRequestRing() {
        for (size_t i = 0; i < Capacity; ++i)
            FCells[i].seq.store(i, std::memory_order_relaxed);
    }
    bool push(const TWaveRequest& r) {
        size_t pos = FHead.load(std::memory_order_relaxed);
        for (;;) {
            TCell& c = FCells[pos & (Capacity - 1)];
            const size_t seq = c.seq.load(std::memory_order_acquire);
            const intptr_t dif = intptr_t(seq) - intptr_t(pos);
            if (dif == 0) {
                if (FHead.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    c.r = r;
                    c.seq.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (dif < 0) {
                return false; // full
            } else {
                pos = FHead.load(std::memory_order_relaxed);
            }
        }
    }
    bool pop(TWaveRequest& r) { // the reader thread only
        TCell& c = FCells[FTail & (Capacity - 1)];
        if (c.seq.load(std::memory_order_acquire) != FTail + 1) return false;
        r = c.r;
        c.seq.store(FTail + Capacity, std::memory_order_release);
        ++FTail;
        return true;
    }

  private:
    struct TCell {
        std::atomic<size_t> seq{0};
        TWaveRequest r;
    };
    TCell FCells[Capacity];
    alignas(64) std::atomic<size_t> FHead{0};
    alignas(64) size_t FTail = 0;
};

// An audio-thread access to a wave's blocks: the sequence is odd while it runs.
struct TAudioAccess {
    explicit TAudioAccess(std::atomic<uint64_t>& s) : seq(s) { seq.fetch_add(1, std::memory_order_seq_cst); }
    ~TAudioAccess() { seq.fetch_add(1, std::memory_order_release); }
    std::atomic<uint64_t>& seq;
};

} // namespace

// The one reader thread of the process.
class TWaveReaderThread {
  public:
    static TWaveReaderThread& Get() {
        static TWaveReaderThread reader;
        return reader;
    }
    bool Post(const TWaveRequest& r) {
        if (!FRing.push(r)) return false;
        sem_post(&FSem);
        return true;
    }
    ~TWaveReaderThread() {
        FStop.store(true);
        sem_post(&FSem);
        if (FThread.joinable()) FThread.join();
        sem_destroy(&FSem);
    }

  private:
    TWaveReaderThread() {
        sem_init(&FSem, 0, 0);
        FThread = std::thread([this] { Run(); });
        pthread_setname_np(FThread.native_handle(), "ReadWaveFiles"); // 15 characters at most
    }
    void Run() {
        while (!FStop.load()) {
            timespec t{};
            clock_gettime(CLOCK_REALTIME, &t);
            t.tv_nsec += 50'000'000;
            if (t.tv_nsec >= 1'000'000'000) {
                t.tv_nsec -= 1'000'000'000;
                ++t.tv_sec;
            }
            sem_timedwait(&FSem, &t);
            TWaveRequest r;
            while (FRing.pop(r)) {
                TuWaveFile* w = r.wave;
                if (!w->FClosing.load(std::memory_order_acquire) && !w->IsDestroyed()) w->readTampon(r.p, r.k);
                gPending.fetch_sub(1, std::memory_order_relaxed);
                w->FRequestRefs.fetch_sub(1, std::memory_order_release);
            }
        }
    }
    TWaveRequestRing FRing;
    sem_t FSem;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

int64_t WaveRequestsPending() { return gPending.load(); }

int32_t TuWaveFile::WaveBlockBaseSize() {
    return int32_t(double(TarvoSettings.SampleRate) * TarvoSettings.WaveBufferSize / 1000.0);
}

void TuWaveFile::CreateTampon() {
    TWaveReaderThread::Get(); // started here, never from the audio thread
    static std::minstd_rand random{std::random_device{}()};
    const int64_t S = WaveBlockBaseSize() + int64_t(TarvoSettings.BLOC) * int64_t(random() % 50);
    DestroyTampon();
    Lock(Locker, this);
    const int32_t nch = waveFormat.data.nChannels;
    for (auto& b : TamponWave.storage) {
        b = std::make_unique<TWaveBlock>();
        b->Size = S;
        for (int32_t c = 0; c < nch; ++c)
            b->SamplesFloat[size_t(c)].assign(size_t(S), 0.0f);
    }
    TamponWave.Size = S;
    for (size_t k = 0; k < 3; ++k)
        TamponWave.slot[k].block.store(TamponWave.storage[k].get(), std::memory_order_seq_cst);
    TamponWave.spare = TamponWave.storage[3].get();
    UnLock(Locker);
}

void TuWaveFile::PreLoad(int64_t p) {
    TWaveReaderThread::Get();
    FRequestRefs.fetch_add(1);
    gPending.fetch_add(1);
    if (!TWaveReaderThread::Get().Post({this, p, 0})) {
        gPending.fetch_sub(1);
        FRequestRefs.fetch_sub(1);
        FDropped.fetch_add(1, std::memory_order_relaxed);
    }
}

void TuWaveFile::Request(int32_t k, int64_t q) {
    TTamponSlot& s = TamponWave.slot[size_t(k)];
    if (s.AskForBuffer.exchange(true, std::memory_order_acq_rel)) return;
    FRequestRefs.fetch_add(1, std::memory_order_relaxed);
    gPending.fetch_add(1, std::memory_order_relaxed);
    if (!TWaveReaderThread::Get().Post({this, q, k})) {
        gPending.fetch_sub(1, std::memory_order_relaxed);
        FRequestRefs.fetch_sub(1, std::memory_order_relaxed);
        s.AskForBuffer.store(false, std::memory_order_release);
        FDropped.fetch_add(1, std::memory_order_relaxed);
    }
}

void TuWaveFile::readTampon(int64_t p, int32_t num) {
    TTamponSlot& slot = TamponWave.slot[size_t(num)];
    Lock(Locker, this);
    bool clearFlag = true;
    try {
        TWaveBlock* b = TamponWave.spare;
        if (b && !FClosing.load()) {
            TWaveSource src;
            if (!src.Open(FfileName, DecodePlan)) {
                clearFlag = false; // stays pending until the miss counter clears it
            } else {
                const int64_t F = FrameBytes();
                int64_t Start = PosDebutData + p * F;
                Start = std::clamp(Start, PosDebutData, PosDebutData + FnumSamples * F);
                if (Start < 0 || F <= 0) {
                    TraceError(Translate("error_bad_audio_file_header"), true);
                } else {
                    const int64_t f0 = (Start - PosDebutData) / F;
                    const int64_t got = ReadFrames(src, f0, b->Size, b->SamplesFloat, 0);
                    b->CurPos = Start;
                    b->n0 = f0;
                    b->nf = std::min(FnumSamples - 1, f0 + std::min(b->Size, got) - 1);
                    TWaveBlock* old = slot.block.exchange(b, std::memory_order_seq_cst);
                    WaitForAudioAccess(FAudioSeq);
                    TamponWave.spare = old;
                }
            }
        }
    } catch (...) {
        // the flag is cleared and the file closed all the same
    }
    if (clearFlag) slot.AskForBuffer.store(false, std::memory_order_release);
    UnLock(Locker);
}

int32_t TuWaveFile::SampleIsInTampon(int64_t p) const {
    for (int32_t k = 0; k < 3; ++k) {
        const TWaveBlock* b = TamponWave.slot[size_t(k)].block.load(std::memory_order_seq_cst);
        if (b && b->n0 >= 0 && p >= b->n0 && p <= b->nf) return k;
    }
    return -1;
}

float TuWaveFile::ServeFromFile(int32_t chan, int64_t p, int64_t startp) {
    const TWaveBlock* b[3];
    for (size_t k = 0; k < 3; ++k)
        b[k] = TamponWave.slot[k].block.load(std::memory_order_seq_cst);
    auto in = [&](int64_t q) {
        for (int32_t k = 0; k < 3; ++k)
            if (b[k] && b[k]->n0 >= 0 && q >= b[k]->n0 && q <= b[k]->nf) return k;
        return -1;
    };
    const int64_t S0 = TamponWave.Size;
    const int32_t r = in(p);
    const int32_t a = in(std::min(FnumSamples, p + S0) - 1);
    if (r < 0) {
        Request(0, startp);
        Request(1, p);
        Request(2, p + S0 - 1);
        if (FMissCount.fetch_add(1, std::memory_order_relaxed) + 1 > 100000) {
            for (auto& s : TamponWave.slot)
                s.AskForBuffer.store(false, std::memory_order_release);
            FMissCount.store(0, std::memory_order_relaxed);
        }
        return 0.0f;
    }
    if (a < 0) {
        // The next block goes into a block that holds nothing of the last
        // quarter block before p: the other channels of this engine block
        // (and a caller a little behind) still read there.
        const int64_t recent = p - S0 / 4;
        auto ahead = [&](int32_t k, int64_t q) {
            if (!b[k] || b[k]->n0 < 0 || b[k]->nf < recent || b[k]->n0 > p) Request(k, q);
        };
        if (r == 0) {
            ahead(1, b[0]->nf - 1);
            ahead(2, b[0]->nf + S0 - 1);
        } else if (r == 1) {
            ahead(2, b[1]->nf - 1);
        } else {
            ahead(1, b[2]->nf - 1);
        }
    }
    const TWaveBlock& blk = *b[r];
    const int64_t i = p - blk.n0;
    if (i >= blk.Size) return 0.0f;
    const int32_t nch = waveFormat.data.nChannels;
    if (chan == 2 && nch == 1) chan = 1;
    if (chan < 1 || chan > nch) return 0.0f;
    return blk.SamplesFloat[size_t(chan - 1)][size_t(i)];
}

float TuWaveFile::GetPCMInFile(int32_t chan, int64_t p, int64_t startp) {
    TAudioAccess access(FAudioSeq);
    return ServeFromFile(chan, p, startp);
}

float TuWaveFile::GetPCM(int32_t chan, int64_t p, int64_t startp, bool modulo) {
    TAudioAccess access(FAudioSeq);
    const int64_t ns = FnumSamples;
    if (ns <= 0) return 0.0f;
    if (modulo) {
        p %= ns;
        if (p < 0) p += ns;
    } else if (p < 0 || p >= ns) {
        return 0.0f;
    }
    if (location != 1) return ServeFromFile(chan, p, startp);
    const int32_t nch = waveFormat.data.nChannels;
    if (chan == 2 && nch == 1) chan = 1;
    if (chan < 1 || chan > nch) return 0.0f;
    const TDataArray& a = PCM[size_t(chan - 1)];
    return size_t(p) < a.size() ? a[size_t(p)] : 0.0f;
}

void TuWaveFile::getBlocPCM(int32_t chan, int64_t p, int64_t startp, int32_t BlocSize, float* PCMRes) {
    TAudioAccess access(FAudioSeq);
    const int32_t nch = waveFormat.data.nChannels;
    if (chan == 2 && nch == 1) chan = 1;
    const int64_t ns = FnumSamples;
    if (BlocSize <= 0 || ns <= 0 || chan > nch || chan < 1) {
        std::fill_n(PCMRes, std::max<int32_t>(TarvoSettings.BLOC, 0), 0.0f);
        return;
    }
    p %= ns;
    if (p < 0) p += ns;
    if (location == 1 && p + BlocSize < ns - 1) {
        const TDataArray& a = PCM[size_t(chan - 1)];
        std::memcpy(PCMRes, a.data() + p, size_t(BlocSize) * sizeof(float));
        return;
    }
    for (int32_t i = 0; i < BlocSize; ++i) {
        const int64_t q = p + i;
        if (q >= ns) {
            PCMRes[i] = 0.0f;
        } else if (location != 1) {
            PCMRes[i] = ServeFromFile(chan, q, startp);
        } else {
            const TDataArray& a = PCM[size_t(chan - 1)];
            PCMRes[i] = size_t(q) < a.size() ? a[size_t(q)] : 0.0f;
        }
    }
}

} // namespace tarvo
