#pragma once
// MIDI Time Code quarter frames (status 0xF1), both ways. The sender sends
// one quarter frame for each quarter of a frame that the master time passed
// since the last block, so a sequence of eight spans two frames and carries
// the time of the frame at which its piece 0 went out. The assembler builds
// the time from the pieces; a sequence that came in order, 0 to 7, over more
// than one block is a running stream and gets the two frames it spans added,
// while eight pieces in one block (a burst) are read as they stand.
//
// Threads: both run on the patch's processing thread only. Real-time safe.
#include <cstdint>

#include "core/model/uEVT.h"

namespace tarvo {

inline constexpr uint8_t MTCQuarterFrame = 0xF1;

// The Data1 of piece APiece (0..7) of the time AFields at rate code ARateCode.
struct TTimecodeFields;
uint8_t MTCPieceData(int32_t APiece, const TTimecodeFields& AFields, int32_t ARateCode);

class TMTCQuarterFrameSender {
  public:
    // Appends to Out the quarter frames due between the last call and the
    // time AMs at AFps (rate code ARateCode). Nothing is due while the time
    // stands; a jump backwards or of more than two frames starts again at the
    // current frame, with piece 0 there. At most eight a call.
    void Send(TEVT& Out, double AMs, float AFps, int32_t ARateCode);
    // Forgets the last quarter frame: the next call sends only the current one.
    void Reset() { FHasLast = false; }

  private:
    int64_t FLastQuarter = 0;
    int64_t FPhase = 0; // the quarter frames (modulo 8) at which piece 0 goes out
    bool FHasLast = false;
};

class TMTCAssembler {
  public:
    // Takes one message of block ABlock; true when a piece 7 completed a time,
    // then AResultMs = AOffset + the time (with the running-stream allowance).
    bool Feed(const TMIDI& AMsg, int64_t ABlock, double AOffset, double& AResultMs);

    uint8_t FPS = 0, FC = 0, SC = 0, MC = 0, HC = 0;
    float FrameRate = 24;

  private:
    int32_t FInOrder = 0; // pieces received in order since a piece 0
    int64_t FPiece0Block = 0;
};

} // namespace tarvo
