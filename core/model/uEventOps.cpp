// Operations that modules, buses and the mixer run on the cells of an event
// every block. One-cell events are handled inline; longer runs go through the
// block routines. Only setLen changes lengths, so a steady block loop never
// allocates, and nothing here raises.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/uEvtBlockRoutines.h"
#include "core/base/uMaths.h"
#include "core/model/uEVT.h"
#include "core/model/uMix.h"

namespace tarvo {

// ---- audio block preparation ----

void TEVT::ClearAudio() {
    // setLen also turns a borrowed event back to its own cells, so the fill below cannot land in
    // the lender's storage. The members that start with setLen rely on this instead of calling
    // Own.
    setLen(EVTBlockSize());
    uVectorSETFloat(SilenceValue, Pvalue, Flen);
}

// Offsets the first cell alone, where FullDenormalize offsets the whole block. Both first force
// the event to block length.
void TEVT::Denormalize() {
    setLen(EVTBlockSize());
    Pvalue[0] += SilenceValue;
}

void TEVT::FullDenormalize() {
    setLen(EVTBlockSize());
    uVectorADD1(SilenceValue, Pvalue, Flen);
}

// The one-block curves may be shorter than the block (InitMix not yet run for
// this size): only the cells the curve covers are multiplied.
static void MultiplyByCurve(TEVT& ev, const TEVT& curve, int32_t offset) {
    // The difference goes negative when the offset lies past the curve's end; the test below then
    // skips the multiplication and leaves the audio as it is.
    int32_t n = std::min(ev.Flen, curve.Flen - offset);
    if (n > 0) uVectorMPY2(curve.Pvalue + offset, ev.Pvalue, n);
}

void TEVT::FadeInAudio() {
    setLen(EVTBlockSize());
    MultiplyByCurve(*this, EVTFadeIn, 0);
}

void TEVT::FadeOutAudio() {
    setLen(EVTBlockSize());
    MultiplyByCurve(*this, EVTFadeOut, 0);
}

// Step n of a fade over 32 blocks (n counts down from 32 to 1); n above 32
// clamps to the first slice.
void TEVT::FadeInAudioLong(int32_t n) {
    setLen(EVTBlockSize());
    // A finished fade-in leaves the block at full level, while a finished fade-out below fills it
    // with silence.
    if (n <= 0) return;
    if (n > LongFadeBlocks) n = LongFadeBlocks;
    // The long curve holds one block-sized slice per step. With 64-sample blocks, n = 32 starts at
    // cell 0 and n = 1 at cell 31 * 64 = 1984.
    MultiplyByCurve(*this, EVTFadeInLong, (LongFadeBlocks - n) * Flen);
}

void TEVT::FadeOutAudioLong(int32_t n) {
    setLen(EVTBlockSize());
    if (n <= 0) {
        uVectorSETFloat(SilenceValue, Pvalue, Flen);
        return;
    }
    if (n > LongFadeBlocks) n = LongFadeBlocks;
    MultiplyByCurve(*this, EVTFadeOutLong, (LongFadeBlocks - n) * Flen);
}

// ---- level and smoothing ----

float TEVT::CalcAudioPeak() {
    // Peak hold with decay: the stored peak falls by 8 % per call and jumps up to a higher level
    // at once. A peak of 1.0 followed by silence reads 0.92, then 0.8464, so the fall speed
    // depends on how often this is called. An empty event counts as level 0 and still decays.
    float level = 0.0f;
    if (Flen == 1)
        level = std::fabs(Pvalue[0]);
    else if (Flen > 1)
        level = uVectorMAXABS(Pvalue, Flen);
    FAudioPeak *= 0.92f;
    if (level >= FAudioPeak) FAudioPeak = level;
    if (FAudioPeak > 1000000.0f) FAudioPeak = 1000000.0f;
    return FAudioPeak;
}

// One-pole smoothing that ends with a full block; c near 1 is slow. The last output is kept in
// FLastSmoothValue so the next block continues without a step. With c = 0.9, a last value of 0 and
// an input of 1, the cells run 0.1, 0.19, 0.271.
void TEVT::SmoothEVTAudioRate(float c) {
    Own();
    const int32_t block = EVTBlockSize();
    if (Flen <= 0) return;
    float y = FLastSmoothValue;
    if (Flen == block) {
        for (int32_t i = 0; i < Flen; ++i) {
            y = c * y + (1.0f - c) * Pvalue[i];
            Pvalue[i] = y;
        }
    } else {
        // An event that is not block-sized is treated as a single target taken from its first
        // cell, read before the length change and before the loop overwrites it.
        const float v = Pvalue[0];
        setLen(block);
        for (int32_t i = 0; i < Flen; ++i) {
            y = c * y + (1.0f - c) * v;
            Pvalue[i] = y;
        }
    }
    FLastSmoothValue = y;
}

// One smoothing step per call on a single cell; longer events are cut to their first cell.
void TEVT::SmoothEVTDataRate(float c) {
    Own();
    if (Flen <= 0) return;
    setLen(1);
    // Close to the target the value is left exactly on it, so the smoothing ends instead of
    // creeping on by ever smaller steps.
    if (std::fabs(FLastSmoothValue - Pvalue[0]) <= 0.0001f) {
        FLastSmoothValue = Pvalue[0];
        return;
    }
    Pvalue[0] = c * FLastSmoothValue + (1.0f - c) * Pvalue[0];
    FLastSmoothValue = Pvalue[0];
}

float TEVT::MaxEVT() const {
    return GetEVTMax(*this);
}

// ---- scalar arithmetic ----

void TEVT::Add(float x) {
    Own();
    if (x == 0.0f || Flen <= 0) return;
    if (Flen == 1)
        Pvalue[0] += x;
    else
        uVectorADD1(x, Pvalue, Flen);
}

void TEVT::Mult(float x) {
    Own();
    // A NaN factor is ignored, so it cannot spread into the cells. For longer runs a zero factor
    // stores plain zeros rather than multiplying, which also clears NaN and infinite cells.
    if (x == 1.0f || std::isnan(x) || Flen <= 0) return;
    if (Flen == 1)
        Pvalue[0] *= x;
    else if (x == 0.0f)
        uVectorSETFloat(0.0f, Pvalue, Flen);
    else
        uVectorMPY1(x, Pvalue, Flen);
}

void TEVT::MultAudio(float x) {
    Own();
    if (x == 1.0f || Flen <= 0) return;
    if (Flen == 1) {
        Pvalue[0] *= x;
    } else if (std::fabs(x) < SilenceValue) {
        // A factor this small turns an array into one full block of silence, whatever its length
        // was.
        setLen(EVTBlockSize());
        uVectorSETFloat(SilenceValue, Pvalue, Flen);
    } else {
        uVectorMPY1(x, Pvalue, Flen);
    }
}

void TEVT::FillValue(float x) {
    Own();
    if (Flen > 0) uVectorSETFloat(x, Pvalue, Flen);
}

void TEVT::Erase() {
    FillValue(0.0f);
}

void TEVT::Round() {
    Own();
    for (int32_t i = 0; i < Flen; ++i)
        Pvalue[i] = static_cast<float>(RoundClamped(Pvalue[i]));
}

// Swaps cells from both ends inwards as raw bits, so colours and MIDI messages survive unchanged.
// An odd middle cell stays where it is.
void TEVT::Reverse() {
    Own();
    for (int32_t i = 0, j = Flen - 1; i < j; ++i, --j) {
        uint32_t a = RawCell(i);
        SetRawCell(i, RawCell(j));
        SetRawCell(j, a);
    }
}

void TEVT::Randomize() {
    Own();
    for (int32_t i = 0; i < Flen; ++i)
        Pvalue[i] = RandomFloat();
}

void TEVT::MIDInoteToFreq() {
    Own();
    for (int32_t i = 0; i < Flen; ++i)
        Pvalue[i] = NoteToFreq(Pvalue[i]);
}

void TEVT::Clip(float min, float max) {
    Own();
    // The lower bound is applied last, so for one cell min wins if it is above max.
    if (Flen == 1)
        Pvalue[0] = std::max(min, std::min(max, Pvalue[0]));
    else if (Flen > 1)
        uVectorCLIP1(Pvalue, min, max, Flen);
}

void TEVT::ClipEVTTo(TEVT& dest, float min, float max) const {
    // If dest borrows this event's cells it must own its storage first, or the clipped values
    // would overwrite the source. An empty or NULL source passes its length on.
    dest.Own();
    dest.setLen(Flen);
    if (Flen == 1)
        dest.Pvalue[0] = std::max(min, std::min(max, Pvalue[0]));
    else if (Flen > 1)
        uVectorCLIP1nip(Pvalue, dest.Pvalue, min, max, Flen);
}

// ---- event with event ----

void TEVT::AddEVT(const TEVT& other) {
    // An absent operand counts as nothing to add, and one cell is broadcast over an array. When
    // both are arrays and other is shorter, the cells beyond its end keep their value.
    Own();
    const int32_t on = other.Flen;
    if (on <= 0) return;
    if (on == 1) {
        const float s = other.Pvalue[0];
        if (Flen <= 0) {
            setLen(1);
            Pvalue[0] = s;
        } else if (Flen == 1) {
            Pvalue[0] += s;
        } else {
            uVectorADD1(s, Pvalue, Flen);
        }
        return;
    }
    if (Flen <= 0) {
        setLen(on);
        uVectorMOVEFloat(other.Pvalue, Pvalue, on);
    } else if (Flen == 1) {
        // Saved first because the result overwrites cell 0: 2 plus {1, 2, 3} gives {3, 4, 5}.
        const float s = Pvalue[0];
        setLen(on);
        uVectorADD1nip(s, other.Pvalue, Pvalue, on);
    } else {
        if (on > Flen) setLen(on);
        uVectorADD2(other.Pvalue, Pvalue, on);
    }
}

void TEVT::MultEVTAudio(const TEVT& gain) {
    Own();
    const int32_t gn = gain.Flen;
    // An absent gain means zero, not unity, and leaves a single 0.
    if (gn <= 0) {
        setLen(1);
        Pvalue[0] = 0.0f;
        return;
    }
    if (Flen <= 0) return;
    if (gn == 1) {
        const float g = gain.Pvalue[0];
        if (Flen == 1) {
            Pvalue[0] *= g;
        } else if (g < SilenceValue) {
            setLen(EVTBlockSize());
            uVectorSETFloat(SilenceValue, Pvalue, Flen);
        } else if (g != 1.0f) {
            uVectorMPY1(g, Pvalue, Flen);
        }
        return;
    }
    if (Flen == 1) {
        // A scalar under a gain array takes the array's length: 0.5 with {1, 0, 1} gives {0.5, 0,
        // 0.5}.
        const float s = Pvalue[0];
        setLen(gn);
        uVectorMOVEFloat(gain.Pvalue, Pvalue, gn);
        if (s != 1.0f) uVectorMPY1(s, Pvalue, gn);
    } else {
        // Two arrays are cut to the shorter one, so neither is read past its end.
        setLen(std::min(Flen, gn));
        uVectorMPY2(gain.Pvalue, Pvalue, Flen);
    }
}

// ---- sequence editing ----

void TEVT::InsertValue(int32_t pos, float v) {
    Own();
    const int32_t old = Flen < 0 ? 0 : Flen;
    if (pos > old) pos = old;
    if (pos < 0) pos = 0; // never touches cells before the storage
    // Grow before shifting, so the last cell has somewhere to go. The shift overlaps itself and
    // depends on the move routine coping with that. Inserting 9 at 1 in {1, 2, 3} gives {1, 9, 2,
    // 3}.
    setLen(old + 1);
    uVectorMOVEFloat(Pvalue + pos, Pvalue + pos + 1, old - pos);
    Pvalue[pos] = v;
}

void TEVT::DeleteValue(int32_t pos) {
    Own();
    const int32_t old = Flen < 0 ? 0 : Flen;
    if (old == 0) {
        setLen(0);
        return;
    }
    // An out-of-range position is clamped, not refused: position 7 in a three-cell event deletes
    // the last cell.
    if (pos >= old) pos = old - 1;
    if (pos < 0) pos = 0;
    uVectorMOVEFloat(Pvalue + pos + 1, Pvalue + pos, old - pos - 1);
    setLen(old - 1);
}

void TEVT::AppendValue(float v) {
    Own();
    // A NULL event has length -1 and is counted as empty, so the new cell lands at index 0.
    const int32_t old = Flen < 0 ? 0 : Flen;
    setLen(old + 1);
    Pvalue[old] = v;
}

void TEVT::ConcatValue(float v) {
    AppendValue(v);
}

void TEVT::ConcatMIDI(const TMIDI& m) {
    Own();
    const int32_t old = Flen < 0 ? 0 : Flen;
    setLen(old + 1);
    // Copied as bytes, since the four message bytes are a bit pattern and not a number.
    std::memcpy(Pvalue + old, &m, 4);
}

void TEVT::ConcatEVT(const TEVT& other) {
    AppendEVT(*this, other);
}

void TEVT::ConcatEVTWithComma(const TEVT& other) {
    // 44 is the comma's character code. An empty event gets no leading comma.
    if (Flen > 0) AppendValue(44.0f);
    ConcatEVT(other);
}

// Puts other's cells in front in reversed order, so its last cell becomes the first: {1, 2} with
// {3, 4} enqueued becomes {4, 3, 1, 2}. Enqueuing an event on itself does nothing.
void TEVT::Enqueue(const TEVT& other) {
    Own();
    const int32_t on = other.Flen;
    if (on <= 0 || &other == this) return;
    const int32_t old = Flen < 0 ? 0 : Flen;
    setLen(old + on);
    uVectorMOVEFloat(Pvalue, Pvalue + on, old);
    for (int32_t i = 0; i < on; ++i)
        SetRawCell(i, other.RawCell(on - 1 - i));
}

// Compares bit patterns, not numbers: a cell holding 1.0 matches 0x3F800000, not 1.
bool TEVT::Contains(uint32_t c) const {
    for (int32_t i = 0; i < Flen; ++i)
        if (RawCell(i) == c) return true;
    return false;
}

} // namespace tarvo
