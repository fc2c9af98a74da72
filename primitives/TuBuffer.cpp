/*
 * Moves float samples in and out of a ring, one at a time or in runs, with separate read and write
 * positions. Bulk transfers share one path: Wrap brings the position into the storage,
 * ForEachPiece cuts the run at the end of the ring, and a block routine handles each piece. The
 * Increment forms call their NoIncrement twin and then advance the position. putBlocIncrement
 * works differently: it keeps a window in one straight piece and moves it back to index 0 when the
 * end comes near. Nothing here guards against overrun, so a writer that laps the reader overwrites
 * unread samples.
 */
#include "primitives/TuBuffer.h"

#include <algorithm>
#include <string>

#include "core/log/uTrace.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {

TuBuffer::TuBuffer(int32_t ASize, int32_t ABlocSize) {
    SetSize(ASize, ABlocSize);
}

// FSize must be at least 1, or the remainder divides by zero; the callers test that first. The
// unsigned comparison rejects negative and too large positions in one test. In a ring of 10, -3
// leaves a remainder of -3 and becomes 7.
int32_t TuBuffer::Wrap(int32_t p) const {
    if (static_cast<uint32_t>(p) < static_cast<uint32_t>(FSize)) return p;
    p %= FSize;
    return p < 0 ? p + FSize : p;
}

int32_t TuBuffer::GetCount() const {
    if (FSize < 1) return 0;
    // In a ring of 10 with writePos 2 and readPos 8 the difference is -6, so 4 samples wait.
    int32_t c = writePos - readPos;
    return c < 0 ? c + FSize : c;
}

void TuBuffer::SetSize(int32_t ASize, int32_t ABlocSize) {
    if (ASize < 1) {
        TraceError("TuBuffer.SetSize : size " + std::to_string(ASize) + " refused", true);
        // A refused size leaves storage, window and positions as they were.
        return;
    }
    if (ABlocSize > ASize || ABlocSize < 0) {
        TraceError("TuBuffer.SetSize : window " + std::to_string(ABlocSize) + " clamped to the size " +
                       std::to_string(ASize),
                   true);
        ABlocSize = std::clamp(ABlocSize, 0, ASize);
    }
    FBuffer.resize(static_cast<size_t>(ASize), 0.0f);
    FSize = ASize;
    bigBlocSize = ABlocSize;
    Clear();
}

void TuBuffer::Clear() {
    readPos = 0;
    writePos = 0;
}

void TuBuffer::Erase() {
    if (FSize > 0) uVectorZEROFloat(FBuffer.data(), FSize);
}

void TuBuffer::Fill(float data) {
    if (FSize > 0) uVectorSETFloat(data, FBuffer.data(), FSize);
}

void TuBuffer::putData(float data) {
    if (FSize < 1) return;
    const int32_t p = Wrap(writePos);
    FBuffer[p] = data;
    // After FSize writes without a read, writePos is back on readPos and the count is 0 again, so
    // at most FSize - 1 samples can wait.
    writePos = (p + 1) % FSize;
}

float TuBuffer::getData() {
    if (FSize < 1) return 0.0f;
    const int32_t p = Wrap(readPos);
    const float v = FBuffer[p];
    readPos = (p + 1) % FSize;
    return v;
}

float TuBuffer::GetDataAtPos(int32_t pos) const {
    if (FSize < 1) return 0.0f;
    // In a ring of 10, -3 gives index 7, -15 gives -5 and then 0, and 23 gives 3.
    if (pos < 0) pos += FSize;
    if (pos < 0) pos = 0;
    return FBuffer[pos % FSize];
}

// A run is cut where it reaches the end of the ring: one block routine call per
// piece, starting again at index 0 (a run longer than the ring wraps again).
namespace {
template <class F> void ForEachPiece(int32_t start, int32_t count, int32_t size, F&& piece) {
    int32_t done = 0;
    while (done < count) {
        // start must lie in [0, size), which Wrap ensures. With start 8, count 5 and size 10 the
        // pieces are 2 samples at index 8 and then 3 at index 0, taken from offset 2 of the
        // caller's array.
        const int32_t n = std::min(count - done, size - start);
        piece(start, done, n);
        done += n;
        start = 0;
    }
}
} // namespace

void TuBuffer::putArrayNoIncrement(const float* Pdata, int32_t ACount) {
    if (FSize < 1 || ACount < 1) return;
    ForEachPiece(Wrap(writePos), ACount, FSize, [&](int32_t at, int32_t from, int32_t n) {
        uVectorMOVEFloat(Pdata + from, FBuffer.data() + at, n);
    });
}

void TuBuffer::putArrayIncrement(const float* PData, int32_t ACount) {
    if (FSize < 1 || ACount < 1) return;
    putArrayNoIncrement(PData, ACount);
    // Added in 64 bits, since a position plus a large ACount can pass the 32-bit limit before the
    // remainder is taken.
    writePos = static_cast<int32_t>((static_cast<int64_t>(Wrap(writePos)) + ACount) % FSize);
}

void TuBuffer::addArrayNoIncrement(const float* PData, int32_t ACount) {
    if (FSize < 1 || ACount < 1) return;
    ForEachPiece(Wrap(writePos), ACount, FSize, [&](int32_t at, int32_t from, int32_t n) {
        uVectorADD2(PData + from, FBuffer.data() + at, n);
    });
}

void TuBuffer::GetArrayNoIncrement(float* PData, int32_t ACount) const {
    if (FSize < 1 || ACount < 1) return;
    ForEachPiece(Wrap(readPos), ACount, FSize, [&](int32_t at, int32_t from, int32_t n) {
        uVectorMOVEFloat(FBuffer.data() + at, PData + from, n);
    });
}

void TuBuffer::getArrayIncrement(float* PData, int32_t ACount) {
    if (FSize < 1 || ACount < 1) return;
    GetArrayNoIncrement(PData, ACount);
    readPos = static_cast<int32_t>((static_cast<int64_t>(Wrap(readPos)) + ACount) % FSize);
}

// Keeps the latest bigBlocSize samples contiguous at [readPos, readPos + bigBlocSize)
// by compacting the window to index 0 before the block would run past the end.
void TuBuffer::putBlocIncrement(const std::vector<float>& PCM, int32_t ABLOC) {
    if (FSize < 1 || ABLOC < 1) return;
    const float* src = PCM.data();
    const int32_t available = static_cast<int32_t>(std::min<size_t>(PCM.size(), INT32_MAX));
    // A block may be no longer than the samples PCM holds, nor than the window. A block of 6 for a
    // window of 4 skips its first 2 samples and stores the last 4.
    if (ABLOC > available || ABLOC > bigBlocSize) {
        const int32_t clamped = std::min(available, bigBlocSize);
        TraceError("TuBuffer.putBlocIncrement : block of " + std::to_string(ABLOC) + " clamped to " +
                       std::to_string(clamped),
                   true);
        // Keep the newest samples of the block.
        src += std::min(ABLOC, available) - clamped;
        ABLOC = clamped;
        if (ABLOC < 1) return;
    }
    // Positions moved by other operations are brought back inside the storage.
    if (readPos < 0 || readPos > FSize - bigBlocSize) readPos = 0;
    if (writePos < 0 || writePos > FSize) writePos = 0;
    // With a ring of 30, a window of 8 and blocks of 4, the sixth block finds writePos at 20, and
    // 4 + 20 + 8 reaches 29. The newest 4 samples move from index 16 to 0 and the block is written
    // behind them at 4, so the window is again 0 to 7.
    if (static_cast<int64_t>(ABLOC) + writePos + bigBlocSize >= FSize - 1) {
        const int32_t keep = std::max(0, bigBlocSize - ABLOC);
        if (keep > 0) uVectorMOVEFloat(FBuffer.data() + readPos + ABLOC, FBuffer.data(), keep);
        readPos = 0;
        writePos = keep;
    }
    uVectorMOVEFloat(src, FBuffer.data() + writePos, ABLOC);
    // While the window is still filling readPos stays put; after that it follows writePos by the
    // block length. This tests writePos before it advances, so the two lines must keep their
    // order.
    if (writePos >= bigBlocSize) readPos += ABLOC;
    writePos += ABLOC;
}

} // namespace tarvo
