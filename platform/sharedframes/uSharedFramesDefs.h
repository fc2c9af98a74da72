#pragma once
// uSharedFramesDefs: the frame slots and the mouse object that the main program
// and the stand-alone output program share. Eight named POSIX shared-memory
// slots carry one frame each; the mouse object carries the output window's
// mouse back. There is no lock between the processes: the frame counter and the
// heartbeat inside a slot are the whole handshake.
//
// Handshake on one slot: the producer writes the frame and its size, then adds
// 1 to frameCount (release) and waits (a futex on the counter's low word, 1 ms
// at most per wait) until the counter moves or the consumer stops beating. The
// consumer, at every paint, stamps its heartbeat, reads the counter (acquire),
// takes the frame when the counter moved since it last left it, and
// acknowledges by a compare-and-swap from the value it read, so a frame written
// meanwhile is never swallowed by the acknowledgement.
//
// Ownership: a producer claims a slot by a compare-and-swap of its process id
// into ownerPid, from 0 or from a process that no longer lives. Opening a slot
// clears nothing; it creates and reserves the object when missing, so a full
// /dev/shm is refused at once rather than faulting later.
//
// Every object is made 0600; an object of another user is refused. This
// library stands on libc alone: the output program links it by itself.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr int SharedFrameSlotCount = 8;
inline constexpr int32_t SharedFrameMaxW = 4096;
inline constexpr int32_t SharedFrameMaxH = 2160;
// A consumer whose heartbeat is this old counts as gone; also the producer's
// wait after starting an output program.
inline constexpr uint64_t SharedFrameAliveMs = 6000;
// The consumer shows black this long after the last new frame.
inline constexpr uint64_t SharedFrameTimeOutMs = 400;
inline constexpr uint8_t SharedFrameLayoutVersion = 1;

// One slot, 35,389,480 bytes, little-endian; the layout is fixed (see the
// static_asserts in the source).
struct TSharedFrame {
    int32_t frameW;  // producer: width of the frame in frameBuffer
    int32_t frameH;  // producer: its height
    int32_t screenW; // consumer: width of its drawing area, at every paint
    int32_t screenH; // consumer: its height
    uint8_t frameBuffer[SharedFrameMaxW * SharedFrameMaxH * 4]; // RGBA rows, bottom row first
    uint64_t frameCount;                                        // the handshake counter (atomic_ref only)
    uint64_t videoOutTickCount; // consumer's heartbeat, monotonic ms; 0 = no consumer yet
    uint8_t used;               // 1 while a producer owns the slot
    uint8_t layoutVersion;      // SharedFrameLayoutVersion
    uint8_t reserved[2];
    int32_t ownerPid; // the owning producer's process id, 0 = none (atomic_ref only)
};

// The mouse object, 12 bytes: written by the output window, read by modules.
struct TVideoOutMousePosition {
    float mouseXpc; // fraction of the client width, 0 at the left edge
    float mouseYpc; // fraction of the client height, 0 at the top edge
    uint8_t mouseDownLeft;
    uint8_t reserved[3];
};

// The millisecond clock of the heartbeat; injectable for tests.
using TSharedFramesClock = std::function<uint64_t()>;
// CLOCK_MONOTONIC in milliseconds.
uint64_t SharedFramesMonotonicMs();

// The object names: slot n is the digit n followed by "USHAREFRAME"; the mouse
// object is "USHAREMOUSE". A prefix keeps tests' objects apart.
std::string SharedFrameSlotName(const std::string& APrefix, int ASlot);
std::string SharedMouseName(const std::string& APrefix);

// True when a frame of this size may travel through a slot.
bool SharedFrameSizeFits(int32_t W, int32_t H);

// One mapped slot. Thread rules: the producer side (Claim, Release, WriteFrame,
// WaitForAcknowledge) from one thread, the consumer side (Paint) from one
// thread; IsAlive and the readers from any.
class TSharedFrameSlot {
  public:
    // Opens slot ASlot under APrefix, creating and reserving it when missing. An
    // object of the wrong size or layout version is made again only when no
    // live process owns it. Nil with AError set when refused.
    static std::unique_ptr<TSharedFrameSlot> Open(const std::string& APrefix, int ASlot, std::string* AError,
                                                  TSharedFramesClock AClock = {});
    ~TSharedFrameSlot();
    TSharedFrameSlot(const TSharedFrameSlot&) = delete;
    TSharedFrameSlot& operator=(const TSharedFrameSlot&) = delete;

    int Slot() const { return FSlot; }
    TSharedFrame* Frame() const { return FFrame; }

    // Producer: takes the slot when nobody or a dead process owns it and marks
    // it used.
    bool Claim();
    // Producer: keeps the slot this process owns marked used, or claims it.
    bool Hold();
    // Producer: gives the slot up when this process owns it.
    void Release();
    int32_t Owner() const;

    // A consumer painted within SharedFrameAliveMs.
    bool IsAlive() const;
    // The consumer's drawing area; 0 x 0 until it painted once.
    void ScreenSize(int32_t& W, int32_t& H) const;

    // Producer: copies a top-down frame (AStride bytes a row) into the slot
    // bottom row first and publishes it; with ABottomFirst the rows are already
    // in the slot's order and go as they are. False, nothing written, when the
    // size does not fit. Returns the counter value to wait on in ACount.
    bool WriteFrame(const uint8_t* APixels, int32_t W, int32_t H, size_t AStride, uint64_t& ACount,
                    bool ABottomFirst = false);
    // Producer: waits until the counter leaves ACount (true) or the consumer
    // stops beating or AStop is raised (false).
    bool WaitForAcknowledge(uint64_t ACount, const std::atomic<bool>* AStop = nullptr);

    // Consumer, at every paint: beats, writes the drawing area, and when a new
    // frame arrived copies it (bottom row first, as stored) into APixels and its
    // size into W, H and returns true. A size outside 1..4096 x 1..2160 counts
    // as no frame (W = H = 0 and true: draw black). Always acknowledges.
    bool Paint(int32_t AScreenW, int32_t AScreenH, std::vector<uint8_t>& APixels, int32_t& W, int32_t& H);

  private:
    TSharedFrameSlot(int ASlot, int AFd, TSharedFrame* AFrame, TSharedFramesClock AClock);
    uint64_t Now() const;
    int FSlot;
    int FFd;
    TSharedFrame* FFrame;
    TSharedFramesClock FClock;
    uint64_t FLastLeft = 0; // consumer: the counter as it last left it
    bool FPainted = false;  // consumer: FLastLeft is valid
};

// The mouse object, mapped.
class TSharedMouse {
  public:
    static std::unique_ptr<TSharedMouse> Open(const std::string& APrefix, std::string* AError);
    ~TSharedMouse();
    TSharedMouse(const TSharedMouse&) = delete;
    TSharedMouse& operator=(const TSharedMouse&) = delete;
    void Write(float AXpc, float AYpc, bool ADown);
    void Read(float& AXpc, float& AYpc, bool& ADown) const;

  private:
    TSharedMouse(int AFd, TVideoOutMousePosition* AMouse) : FFd(AFd), FMouse(AMouse) {}
    int FFd;
    TVideoOutMousePosition* FMouse;
};

// The process-wide set the main program uses: the eight slots opened on first
// use, the mouse object, and the claim of a free slot. Thread-safe.
class TSharedFrames {
  public:
    explicit TSharedFrames(std::string APrefix = {}, TSharedFramesClock AClock = {});
    ~TSharedFrames();
    // Claims the first slot nobody living owns; -1 when eight live owners hold
    // them all (the output then sends nothing).
    int GetFreeSharedFrameSlot();
    // true: claims ASlot again; false: gives it up.
    void SetSharedFrameInUse(int ASlot, bool AValue);
    bool IsAlive(int ASlot);
    // The mapped slot, opening it on first use; nil when it cannot be opened.
    TSharedFrameSlot* Slot(int ASlot);
    // The mouse object, opened on first use; nil when it cannot be opened.
    TSharedMouse* Mouse();
    // The mouse object only when it is already open (readers that must not create it).
    TSharedMouse* MouseIfOpen();

  private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// The main program's set (real names).
TSharedFrames& SharedFrames();

} // namespace tarvo
