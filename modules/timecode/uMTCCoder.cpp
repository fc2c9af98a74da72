/*
 * Turns a running time into MIDI Time Code quarter-frame messages and rebuilds a time from such
 * messages. Send counts time in quarters of a frame, and each quarter passed since its last call
 * becomes one message whose data byte MTCPieceData packs. Feed gathers the nibbles until piece 7
 * completes a time. Both directions keep state between calls, so messages must be made and fed in
 * stream order.
 */
#include "modules/timecode/uMTCCoder.h"

#include <cmath>

#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {
constexpr int64_t QuarterFramesPerSequence = 8;
} // namespace

uint8_t MTCPieceData(int32_t APiece, const TTimecodeFields& AFields, int32_t ARateCode) {
    const int32_t values[] = {AFields.frames, AFields.seconds, AFields.minutes, AFields.hours};
    // The pieces go in pairs, low nibble first, so APiece / 2 picks the field: piece 5 reads
    // values[2], the minutes, and takes their high nibble.
    const int32_t v = values[(APiece >> 1) & 3];
    int32_t n = (APiece & 1) ? (v & 0xF0) >> 4 : v & 0x0F;
    // Hours need one high bit, which leaves room for the rate code above it: hours 17 at rate code
    // 3 give 1 | 6 = 7 and the byte 0x77.
    if (APiece == 7) n = (n & 1) | ((ARateCode & 3) << 1);
    return static_cast<uint8_t>(((APiece & 7) << 4) | (n & 0x0F));
}

void TMTCQuarterFrameSender::Send(TEVT& Out, double AMs, float AFps, int32_t ARateCode) {
    if (!std::isfinite(AMs) || !(AFps > 0)) return;
    const double quarterMs = 1000.0 / (4.0 * AFps);
    // A time on a quarter-frame boundary may land a hair before it.
    const int64_t now = static_cast<int64_t>(std::floor(std::max(0.0, AMs) / quarterMs + 1e-6));
    if (!FHasLast || now < FLastQuarter || now - FLastQuarter > QuarterFramesPerSequence) {
        // A new start: a sequence begins with the current frame.
        const int64_t frameStart = now - now % 4;
        // At quarter 13, frameStart is 12, so FPhase becomes 4 and FLastQuarter 11; the loop then
        // sends pieces 0 and 1.
        FPhase = frameStart % QuarterFramesPerSequence;
        FLastQuarter = frameStart - 1;
    }
    FHasLast = true;
    for (int64_t q = FLastQuarter + 1; q <= now; ++q) {
        const int32_t piece = static_cast<int32_t>((q - FPhase) % QuarterFramesPerSequence);
        // The time of the frame at which this sequence's piece 0 is due; the
        // middle of the frame so rounding never gives the frame before.
        const int64_t frame = (q - piece) / 4;
        const TTimecodeFields f = MsToTimecode((double(frame) + 0.5) * 1000.0 / AFps, AFps);
        Out.ConcatMIDI(TMIDI{1, MTCQuarterFrame, MTCPieceData(piece, f, ARateCode), 0});
    }
    FLastQuarter = now;
}

bool TMTCAssembler::Feed(const TMIDI& AMsg, int64_t ABlock, double AOffset, double& AResultMs) {
    if (AMsg.Msg != MTCQuarterFrame) return false;
    const int32_t piece = AMsg.Data1 >> 4, n = AMsg.Data1 & 0x0F;
    if (piece > 7) return false;
    if (piece == 0) {
        FInOrder = 1;
        FPiece0Block = ABlock;
    } else {
        // A gap or a repeat drops the count to 0, which no piece from 1 to 7 matches, so counting
        // resumes only at the next piece 0.
        FInOrder = piece == FInOrder ? FInOrder + 1 : 0;
    }
    switch (piece) {
    case 0:
        FC = uint8_t(n);
        return false;
    case 2:
        SC = uint8_t(n);
        return false;
    case 4:
        MC = uint8_t(n);
        return false;
    case 6:
        HC = uint8_t(n);
        return false;
    case 1:
        FC = uint8_t((FC & 0x0F) + n * 16);
        return false;
    case 3:
        SC = uint8_t((SC & 0x0F) + n * 16);
        return false;
    case 5:
        MC = uint8_t((MC & 0x0F) + n * 16);
        return false;
    default:
        break;
    }
    FPS = uint8_t((n & 6) >> 1);
    FrameRate = TimecodeTypeToFPS(FPS);
    HC = uint8_t((HC & 0x0F) + (n & 1) * 16);
    const bool running = FInOrder == 8 && FPiece0Block != ABlock;
    FInOrder = 0;
    AResultMs = AOffset + TimecodeToMs(FC, SC, MC, HC, FrameRate) + (running ? 2000.0 / FrameRate : 0.0);
    return true;
}

} // namespace tarvo
