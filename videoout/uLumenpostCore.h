#pragma once
// What the stand-alone output program does besides its window: reading its
// arguments, the slot work of every 20 ms tick (heartbeat, drawing-area size,
// taking a new frame, acknowledging), whether the held frame is still fresh
// enough to show, saving it as an upright image, and when to end once the
// main program that started it is gone.
//
// Threads: one; the program runs everything on its main thread.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sharedframes/uSharedFramesDefs.h"

namespace tarvo {

struct TLumenpostArgs {
    int32_t Slot = 0;
    bool FullScreen = false;
    int32_t Screen = 0; // display number from 1; 0 = none chosen
    bool SlotValid = true;
};

// Each argument by itself, its ASCII capitals made small: "-fullscreen";
// "-screen" + a whole number; "-device" + a whole number (every occurrence
// of the word removed first). Anything else is ignored. A slot outside
// 0..SharedFrameSlotCount-1 leaves SlotValid false.
TLumenpostArgs ParseLumenpostArgs(const std::vector<std::string>& AArgs);

// The window's caption for slot ASlot: "Tarvo Video Out - " and the slot + 1.
std::string LumenpostCaption(int32_t ASlot);

// The place of a window of AW x AH on display AScreen (from 1) of ADisplays
// (x, y, w, h each): centred when it fits, else the display's bounds. False
// when there is no such display.
struct TLumenpostRect {
    int32_t X = 0, Y = 0, W = 0, H = 0;
};
bool LumenpostPlace(int32_t AScreen, const std::vector<TLumenpostRect>& ADisplays, int32_t AW, int32_t AH,
                    TLumenpostRect& AOut);

class TLumenpostCore {
  public:
    // A frame older than this shows black.
    static constexpr uint64_t FreshMs = SharedFrameTimeOutMs;

    TLumenpostCore(TSharedFrameSlot& ASlot, TSharedFramesClock AClock = {});

    // Every tick, exposed or not: beats, reports the drawing area, takes a
    // new frame and acknowledges it.
    void Tick(int32_t AScreenW, int32_t AScreenH);
    // The held frame is of a size the slot allows and came within FreshMs.
    bool Showing() const;
    // The held frame: RGBA rows, bottom row first.
    const std::vector<uint8_t>& Pixels() const { return FPixels; }
    int32_t Width() const { return FW; }
    int32_t Height() const { return FH; }
    // How many new frames were taken.
    int64_t FramesTaken() const { return FTaken; }

    // Saves the held frame upright as AFolder/<tick>.png; false with the
    // reason when there is none or it cannot be written.
    bool SaveFrame(const std::string& AFolder, std::string& AFileName, std::string& AError) const;

  private:
    uint64_t Now() const;
    TSharedFrameSlot& FSlot;
    TSharedFramesClock FClock;
    std::vector<uint8_t> FPixels;
    int32_t FW = 0, FH = 0;
    uint64_t FTakenAt = 0;
    bool FHasFrame = false;
    int64_t FTaken = 0;
};

// Ends the program once its parent has ended and no live process has owned
// its slot for GraceMs, so a main program restarted after a crash takes the
// window over while it shows black.
class TLumenpostWatch {
  public:
    static constexpr uint64_t GraceMs = 10000;
    explicit TLumenpostWatch(uint64_t ANow) : FLastOwned(ANow) {}
    bool ShouldEnd(uint64_t ANow, bool AParentAlive, bool AOwnerAlive);

  private:
    uint64_t FLastOwned;
};

// True when process APid lives (0 and negative ids never do).
bool LumenpostProcessLives(pid_t APid);

} // namespace tarvo
