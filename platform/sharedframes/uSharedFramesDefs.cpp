/*
 * Carries video frames from a producer process to a consumer process through named shared memory,
 * and a mouse position back. A slot is opened, checked and mapped; a producer then claims it,
 * writes a frame and waits, while the consumer's Paint copies the frame and moves the counter on.
 * Counter, heartbeat and owner live in the mapped memory and are reached through atomics, since no
 * lock spans the processes. TSharedFrames keeps one process's mappings behind a mutex and opens
 * them on first use. Destroying a mapping leaves the named object in place.
 */
#include "platform/sharedframes/uSharedFramesDefs.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace tarvo {

// The layout is shared with programs built apart from this one.
static_assert(offsetof(TSharedFrame, frameW) == 0);
static_assert(offsetof(TSharedFrame, frameH) == 4);
static_assert(offsetof(TSharedFrame, screenW) == 8);
static_assert(offsetof(TSharedFrame, screenH) == 12);
static_assert(offsetof(TSharedFrame, frameBuffer) == 16);
// 16 header bytes plus 4096 * 2160 * 4 = 35389440 pixel bytes. The sum is a multiple of 8, so no
// padding comes before the counter.
static_assert(offsetof(TSharedFrame, frameCount) == 35389456);
static_assert(offsetof(TSharedFrame, videoOutTickCount) == 35389464);
static_assert(offsetof(TSharedFrame, used) == 35389472);
static_assert(offsetof(TSharedFrame, layoutVersion) == 35389473);
static_assert(offsetof(TSharedFrame, ownerPid) == 35389476);
static_assert(sizeof(TSharedFrame) == 35389480);
static_assert(offsetof(TVideoOutMousePosition, mouseDownLeft) == 8);
static_assert(sizeof(TVideoOutMousePosition) == 12);
// CounterLowWord depends on this too: on a big-endian machine the first four bytes would be the
// high word, which hardly ever changes.
static_assert(std::endian::native == std::endian::little, "the slots are little-endian");

namespace {

constexpr mode_t ObjectMode = 0600;

std::string ErrorText(const std::string& AWhat, int AErr) {
    return AWhat + ": " + std::strerror(AErr);
}

bool ProcessLives(int32_t APid) {
    // kill gives 0 and negative ids a meaning of their own (process groups, or every process), so
    // they must not reach it.
    if (APid <= 0) return false;
    // Signal 0 only tests for existence. EPERM means that the process exists but belongs to
    // someone else, so it still counts as living.
    return ::kill(APid, 0) == 0 || errno == EPERM;
}

// Opens or creates the object read-write, refuses another user's, and makes
// sure it is ours alone. ACreated tells whether this call made it.
int OpenObject(const std::string& AName, bool& ACreated, std::string* AError) {
    const std::string path = "/" + AName;
    ACreated = false;
    // O_EXCL makes creation atomic: of several processes starting together only one sees ACreated
    // true, and only that one may unlink the object on failure.
    int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, ObjectMode);
    if (fd >= 0) {
        ACreated = true;
    } else if (errno == EEXIST) {
        fd = ::shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0) {
        if (AError) *AError = ErrorText(AName, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        if (AError) *AError = AName + ": owned by another user";
        ::close(fd);
        return -1;
    }
    // An umask or an older program may have left it open to others.
    if ((st.st_mode & 0777) != ObjectMode) ::fchmod(fd, ObjectMode);
    return fd;
}

// Sizes and reserves the object: a full /dev/shm is refused here, not met as
// a fault at the first write.
bool Reserve(int AFd, size_t ASize, const std::string& AName, std::string* AError) {
    // Sets the exact size and leaves existing bytes within it alone, so reopening a slot in use
    // does not disturb its frame. Bytes added by growing read as zero.
    if (::ftruncate(AFd, static_cast<off_t>(ASize)) != 0) {
        if (AError) *AError = ErrorText(AName, errno);
        return false;
    }
    // Returns its error number instead of setting errno, hence the separate variable.
    const int err = ::posix_fallocate(AFd, 0, static_cast<off_t>(ASize));
    if (err != 0) {
        if (AError) *AError = ErrorText(AName, err);
        return false;
    }
    return true;
}

void* MapObject(int AFd, size_t ASize, const std::string& AName, std::string* AError) {
    void* p = ::mmap(nullptr, ASize, PROT_READ | PROT_WRITE, MAP_SHARED, AFd, 0);
    if (p == MAP_FAILED) {
        if (AError) *AError = ErrorText(AName, errno);
        return nullptr;
    }
    return p;
}

// An object that was there before keeps its name, because another process may have it mapped.
void Fail(const std::string& AName, bool ACreated, int AFd) {
    // An object this call made and could not reserve would only mislead the next opening.
    if (ACreated) ::shm_unlink(("/" + AName).c_str());
    ::close(AFd);
}

// The struct holds plain integers to keep its layout fixed, so atomicity has to come with each
// access. A plain read or write of these fields would race with the other process.
std::atomic_ref<uint64_t> Counter(TSharedFrame* F) {
    return std::atomic_ref<uint64_t>(F->frameCount);
}
std::atomic_ref<uint64_t> Tick(TSharedFrame* F) {
    return std::atomic_ref<uint64_t>(F->videoOutTickCount);
}
std::atomic_ref<int32_t> OwnerOf(TSharedFrame* F) {
    return std::atomic_ref<int32_t>(F->ownerPid);
}
std::atomic_ref<int32_t> Field(int32_t& AField) {
    return std::atomic_ref<int32_t>(AField);
}

// The futex lives on the counter's low word (little-endian: its first 4 bytes).
uint32_t* CounterLowWord(TSharedFrame* F) {
    return reinterpret_cast<uint32_t*>(&F->frameCount);
}

} // namespace

uint64_t SharedFramesMonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example 12 s and 345678901 ns give 12345 ms. The monotonic clock is the same for all
    // processes of the machine, so one process can judge a stamp written by another.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

std::string SharedFrameSlotName(const std::string& APrefix, int ASlot) {
    return APrefix + std::to_string(ASlot) + "USHAREFRAME";
}

std::string SharedMouseName(const std::string& APrefix) {
    return APrefix + "USHAREMOUSE";
}

bool SharedFrameSizeFits(int32_t W, int32_t H) {
    // Within both limits W * H * 4 cannot exceed the frame buffer. Producer and consumer both test
    // this before they copy.
    return W >= 1 && W <= SharedFrameMaxW && H >= 1 && H <= SharedFrameMaxH;
}

// ---------------------------------------------------------------------------
// TSharedFrameSlot

std::unique_ptr<TSharedFrameSlot> TSharedFrameSlot::Open(const std::string& APrefix, int ASlot,
                                                         std::string* AError, TSharedFramesClock AClock) {
    if (ASlot < 0 || ASlot >= SharedFrameSlotCount) {
        if (AError) *AError = "no shared frame slot " + std::to_string(ASlot);
        return nullptr;
    }
    const std::string name = SharedFrameSlotName(APrefix, ASlot);
    bool created = false;
    const int fd = OpenObject(name, created, AError);
    if (fd < 0) return nullptr;
    constexpr size_t size = sizeof(TSharedFrame);
    struct stat st {};
    ::fstat(fd, &st);
    const auto current = static_cast<size_t>(st.st_size);
    // An object of size 0 has no content yet, so it is treated like a new one and skips the layout
    // check below.
    bool remade = created || current == 0;
    if (current != 0 && current != size) {
        // Another layout: its owner, where it can be read at all, must be gone.
        int32_t owner = 0;
        // ownerPid ends at 35389476 + 4 = 35389480, the full size, so only a larger object has an
        // owner to read. For a smaller one owner stays 0, which counts as not living.
        if (current >= offsetof(TSharedFrame, ownerPid) + sizeof(owner))
            ::pread(fd, &owner, sizeof(owner), offsetof(TSharedFrame, ownerPid));
        if (ProcessLives(owner)) {
            if (AError) *AError = name + ": of another size, in use by process " + std::to_string(owner);
            ::close(fd);
            return nullptr;
        }
        // Cutting to 0 first drops the old bytes, so after Reserve the slot reads as zeros: no
        // frame, no heartbeat, no owner.
        if (::ftruncate(fd, 0) != 0) {
            if (AError) *AError = ErrorText(name, errno);
            ::close(fd);
            return nullptr;
        }
        remade = true;
    }
    if (!Reserve(fd, size, name, AError)) {
        Fail(name, created, fd);
        return nullptr;
    }
    auto* frame = static_cast<TSharedFrame*>(MapObject(fd, size, name, AError));
    if (!frame) {
        Fail(name, created, fd);
        return nullptr;
    }
    if (!remade && frame->layoutVersion != SharedFrameLayoutVersion) {
        const int32_t owner = OwnerOf(frame).load();
        if (ProcessLives(owner)) {
            if (AError) *AError = name + ": of another layout, in use by process " + std::to_string(owner);
            ::munmap(frame, size);
            ::close(fd);
            return nullptr;
        }
        // The header is made again; the pixels are only read within frameW x frameH.
        std::memset(frame, 0, offsetof(TSharedFrame, frameBuffer));
        // Clears the 24 bytes behind the pixels: counter, heartbeat, flags and the dead owner's
        // id. The version is set again just below.
        std::memset(&frame->frameCount, 0, size - offsetof(TSharedFrame, frameCount));
    }
    frame->layoutVersion = SharedFrameLayoutVersion;
    // From here the slot object owns the descriptor and the mapping. The constructor is private,
    // which rules out make_unique.
    return std::unique_ptr<TSharedFrameSlot>(new TSharedFrameSlot(ASlot, fd, frame, std::move(AClock)));
}

TSharedFrameSlot::TSharedFrameSlot(int ASlot, int AFd, TSharedFrame* AFrame, TSharedFramesClock AClock)
    : FSlot(ASlot), FFd(AFd), FFrame(AFrame), FClock(std::move(AClock)) {}

// ownerPid is left as it is. Without a Release beforehand the slot stays taken for other processes
// until this one has ended.
TSharedFrameSlot::~TSharedFrameSlot() {
    ::munmap(FFrame, sizeof(TSharedFrame));
    ::close(FFd);
}

uint64_t TSharedFrameSlot::Now() const {
    // An injected clock must agree with the one on the other side, since IsAlive compares its own
    // time with the consumer's stamp.
    return FClock ? FClock() : SharedFramesMonotonicMs();
}

bool TSharedFrameSlot::Claim() {
    auto owner = OwnerOf(FFrame);
    int32_t seen = owner.load();
    // Also this process's own slot counts as taken: two outputs of one program
    // never share a slot.
    while (seen == 0 || !ProcessLives(seen)) {
        // A failed swap loads the current owner into seen, and the loop judges that process
        // afresh. When two producers find the same dead owner, one swap succeeds and the other
        // then sees a living owner and gives up.
        if (owner.compare_exchange_strong(seen, ::getpid())) {
            std::atomic_ref<uint8_t>(FFrame->used).store(1);
            return true;
        }
    }
    return false;
}

bool TSharedFrameSlot::Hold() {
    // Claim refuses a slot that this process already owns, so that case has to be answered first.
    if (Owner() == ::getpid()) {
        std::atomic_ref<uint8_t>(FFrame->used).store(1);
        return true;
    }
    return Claim();
}

void TSharedFrameSlot::Release() {
    int32_t self = ::getpid();
    if (OwnerOf(FFrame).load() != self) return;
    // Cleared while the slot is still owned. Were ownerPid given up first, another producer could
    // claim the slot and have its fresh mark wiped by this store.
    std::atomic_ref<uint8_t>(FFrame->used).store(0);
    OwnerOf(FFrame).compare_exchange_strong(self, 0);
}

int32_t TSharedFrameSlot::Owner() const {
    return OwnerOf(FFrame).load();
}

bool TSharedFrameSlot::IsAlive() const {
    const uint64_t tick = Tick(FFrame).load(std::memory_order_relaxed);
    if (tick == 0) return false;
    const uint64_t now = Now();
    // The distance is taken in both directions because the subtraction is unsigned: a stamp of
    // 1000 seen at 998 gives 2, not a huge number that would make the consumer look gone.
    const uint64_t age = now >= tick ? now - tick : tick - now;
    return age < SharedFrameAliveMs;
}

void TSharedFrameSlot::ScreenSize(int32_t& W, int32_t& H) const {
    W = Field(FFrame->screenW).load(std::memory_order_relaxed);
    H = Field(FFrame->screenH).load(std::memory_order_relaxed);
}

// Pixels and size go in before the counter moves. The previous frame should be acknowledged, or
// its consumer gone, before the next call, since a paint may still be copying the same buffer.
bool TSharedFrameSlot::WriteFrame(const uint8_t* APixels, int32_t W, int32_t H, size_t AStride,
                                  uint64_t& ACount, bool ABottomFirst) {
    if (!APixels || !SharedFrameSizeFits(W, H) || AStride < static_cast<size_t>(W) * 4) return false;
    const size_t row = static_cast<size_t>(W) * 4;
    uint8_t* dest = FFrame->frameBuffer;
    // Rows are packed without gaps in the slot whatever AStride is. With H = 3 a top-down source
    // row 0 lands in row 2; with ABottomFirst it stays in row 0.
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(dest + static_cast<size_t>(ABottomFirst ? y : H - 1 - y) * row,
                    APixels + static_cast<size_t>(y) * AStride, row);
    Field(FFrame->frameW).store(W, std::memory_order_relaxed);
    Field(FFrame->frameH).store(H, std::memory_order_relaxed);
    // The release order makes the pixels and size visible to a consumer that reads this count with
    // acquire. ACount is the value after the addition, 5 when the counter stood at 4.
    ACount = Counter(FFrame).fetch_add(1, std::memory_order_release) + 1;
    return true;
}

bool TSharedFrameSlot::WaitForAcknowledge(uint64_t ACount, const std::atomic<bool>* AStop) {
    const timespec wait{0, 1000000}; // 1 ms: the heartbeat is checked between waits
    // Timeouts, interruptions and stray wake-ups need no handling: the loop reads the whole 64-bit
    // counter again after each wait. The kernel compares the low word before sleeping, so an
    // acknowledgement that comes just before the call is not slept through.
    while (Counter(FFrame).load(std::memory_order_acquire) == ACount) {
        // A consumer that stops painting is noticed once its stamp is SharedFrameAliveMs old, so a
        // wait without AStop can last about that long.
        if (!IsAlive() || (AStop && AStop->load(std::memory_order_relaxed))) return false;
        ::syscall(SYS_futex, CounterLowWord(FFrame), FUTEX_WAIT, static_cast<uint32_t>(ACount), &wait,
                  nullptr, 0);
    }
    return true;
}

bool TSharedFrameSlot::Paint(int32_t AScreenW, int32_t AScreenH, std::vector<uint8_t>& APixels, int32_t& W,
                             int32_t& H) {
    uint64_t now = Now();
    // Stamped at every paint, with or without a new frame, since a waiting producer relies on it
    // to know that the consumer is there.
    Tick(FFrame).store(now == 0 ? 1 : now, std::memory_order_relaxed); // 0 means no consumer
    Field(FFrame->screenW).store(AScreenW, std::memory_order_relaxed);
    Field(FFrame->screenH).store(AScreenH, std::memory_order_relaxed);
    auto counter = Counter(FFrame);
    uint64_t seen = counter.load(std::memory_order_acquire);
    // The first paint takes a frame only if one was ever published: at count 0
    // the producer may be writing its first frame's pixels right now.
    bool fresh = FPainted ? seen != FLastLeft : seen != 0;
    if (fresh) {
        W = Field(FFrame->frameW).load(std::memory_order_relaxed);
        H = Field(FFrame->frameH).load(std::memory_order_relaxed);
        // The size comes from memory that another process writes, so it is checked before it sets
        // the length of the copy.
        if (SharedFrameSizeFits(W, H)) {
            const size_t bytes = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
            APixels.resize(bytes);
            std::memcpy(APixels.data(), FFrame->frameBuffer, bytes);
        } else {
            W = H = 0;
            APixels.clear();
        }
    }
    // From the value read: a frame written meanwhile keeps its count, and the
    // next paint takes it.
    FPainted = true;
    // A failed swap overwrites seen with the newer count, so the value that belongs to this copy
    // is kept apart.
    const uint64_t read = seen;
    // Runs without a new frame too, so the counter does not number frames. With 7 read, success
    // leaves 8 in the counter and in FLastLeft. If the producer reached 8 first, the swap fails,
    // FLastLeft becomes 7, and the next paint sees 8 as new.
    if (counter.compare_exchange_strong(seen, read + 1, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
        // Set before the wake-up, which must follow the swap: a producer woken earlier would find
        // its count unchanged and sleep again.
        FLastLeft = read + 1;
        ::syscall(SYS_futex, CounterLowWord(FFrame), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    } else {
        // The counter moved past it: a new frame, written while this copy was
        // being made; the next paint takes it whole.
        FLastLeft = read;
        fresh = false;
    }
    return fresh;
}

// ---------------------------------------------------------------------------
// TSharedMouse

std::unique_ptr<TSharedMouse> TSharedMouse::Open(const std::string& APrefix, std::string* AError) {
    const std::string name = SharedMouseName(APrefix);
    bool created = false;
    const int fd = OpenObject(name, created, AError);
    if (fd < 0) return nullptr;
    constexpr size_t size = sizeof(TVideoOutMousePosition);
    struct stat st {};
    ::fstat(fd, &st);
    // The truncation runs only when the size differs, and then the regrown object starts as zeros.
    // An object of the right size keeps the last position written. Unlike a slot it has no owner
    // to ask.
    if (static_cast<size_t>(st.st_size) != size && ::ftruncate(fd, 0) != 0) {
        if (AError) *AError = ErrorText(name, errno);
        ::close(fd);
        return nullptr;
    }
    if (!Reserve(fd, size, name, AError)) {
        Fail(name, created, fd);
        return nullptr;
    }
    auto* mouse = static_cast<TVideoOutMousePosition*>(MapObject(fd, size, name, AError));
    if (!mouse) {
        Fail(name, created, fd);
        return nullptr;
    }
    return std::unique_ptr<TSharedMouse>(new TSharedMouse(fd, mouse));
}

TSharedMouse::~TSharedMouse() {
    ::munmap(FMouse, sizeof(TVideoOutMousePosition));
    ::close(FFd);
}

// The three stores are independent: each value arrives whole, but a reader may combine a new x
// with the previous y.
void TSharedMouse::Write(float AXpc, float AYpc, bool ADown) {
    std::atomic_ref<float>(FMouse->mouseXpc).store(AXpc, std::memory_order_relaxed);
    std::atomic_ref<float>(FMouse->mouseYpc).store(AYpc, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(FMouse->mouseDownLeft).store(ADown ? 1 : 0, std::memory_order_relaxed);
}

void TSharedMouse::Read(float& AXpc, float& AYpc, bool& ADown) const {
    AXpc = std::atomic_ref<float>(FMouse->mouseXpc).load(std::memory_order_relaxed);
    AYpc = std::atomic_ref<float>(FMouse->mouseYpc).load(std::memory_order_relaxed);
    ADown = std::atomic_ref<uint8_t>(FMouse->mouseDownLeft).load(std::memory_order_relaxed) != 0;
}

// ---------------------------------------------------------------------------
// TSharedFrames

struct TSharedFrames::Impl {
    std::string Prefix;
    TSharedFramesClock Clock;
    // Guards Slots, Reported, Mouse and MouseTried. It covers opening and lookup, not the work
    // done on a slot afterwards, which follows the slot's own thread rules.
    std::mutex Lock;
    // An opened slot stays here until the set is destroyed, so the plain pointers handed out
    // remain valid that long.
    std::array<std::unique_ptr<TSharedFrameSlot>, SharedFrameSlotCount> Slots;
    std::array<bool, SharedFrameSlotCount> Reported{}; // a refusal is written once, tried again later
    std::unique_ptr<TSharedMouse> Mouse;
    // Set even when opening fails: unlike a slot, the mouse object is not tried again.
    bool MouseTried = false;
};

TSharedFrames::TSharedFrames(std::string APrefix, TSharedFramesClock AClock)
    : FImpl(std::make_unique<Impl>()) {
    // Nothing is opened here; the prefix and clock are only kept for the first use.
    FImpl->Prefix = std::move(APrefix);
    FImpl->Clock = std::move(AClock);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TSharedFrames::~TSharedFrames() = default;

TSharedFrameSlot* TSharedFrames::Slot(int ASlot) {
    if (ASlot < 0 || ASlot >= SharedFrameSlotCount) return nullptr;
    // Held across Open, so two threads asking for the same slot do not map it twice.
    std::lock_guard guard(FImpl->Lock);
    auto& slot = FImpl->Slots[static_cast<size_t>(ASlot)];
    if (!slot) {
        std::string error;
        slot = TSharedFrameSlot::Open(FImpl->Prefix, ASlot, &error, FImpl->Clock);
        if (!slot && !FImpl->Reported[static_cast<size_t>(ASlot)]) {
            FImpl->Reported[static_cast<size_t>(ASlot)] = true;
            ::dprintf(STDERR_FILENO, "error: %s\n", error.c_str());
        }
    }
    return slot.get();
}

int TSharedFrames::GetFreeSharedFrameSlot() {
    for (int n = 0; n < SharedFrameSlotCount; ++n) {
        // Opens slots only as far as the search goes and passes over those that cannot be opened.
        // With living owners in 0 and 1 and a dead one in 2 the answer is 2.
        TSharedFrameSlot* slot = Slot(n);
        if (slot && slot->Claim()) return n;
    }
    return -1;
}

void TSharedFrames::SetSharedFrameInUse(int ASlot, bool AValue) {
    // Opens the slot if needed, even when it is only to be given up. If another living process
    // owns it, neither branch changes anything.
    TSharedFrameSlot* slot = Slot(ASlot);
    if (!slot) return;
    if (AValue)
        slot->Hold();
    else
        slot->Release();
}

bool TSharedFrames::IsAlive(int ASlot) {
    TSharedFrameSlot* slot = Slot(ASlot);
    return slot && slot->IsAlive();
}

TSharedMouse* TSharedFrames::Mouse() {
    std::lock_guard guard(FImpl->Lock);
    if (!FImpl->MouseTried) {
        FImpl->MouseTried = true;
        std::string error;
        FImpl->Mouse = TSharedMouse::Open(FImpl->Prefix, &error);
        if (!FImpl->Mouse) ::dprintf(STDERR_FILENO, "error: %s\n", error.c_str());
    }
    return FImpl->Mouse.get();
}

TSharedMouse* TSharedFrames::MouseIfOpen() {
    // The lock is needed for this plain read too, as Mouse may be setting the pointer in another
    // thread.
    std::lock_guard guard(FImpl->Lock);
    return FImpl->Mouse.get();
}

TSharedFrames& SharedFrames() {
    // Built at the first call, which the language makes thread-safe, with an empty prefix and the
    // monotonic clock.
    static TSharedFrames frames;
    return frames;
}

} // namespace tarvo
