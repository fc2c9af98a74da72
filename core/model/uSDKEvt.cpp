/*
 * Works on events passed by address, whose values are Flen cells at Pvalue. An entry typically
 * checks its pointers, then forwards to a TEVT method or model routine, or sizes the output with
 * setLen and fills its cells. Sums, differences, quotients and remainders treat a one-cell input
 * as a constant for the whole other input and cut two longer inputs to the shorter length, while
 * power, maximum and minimum repeat the shorter one. They read lengths and single values before
 * setLen, because resizing an output that is also an input changes them. The 8-bit text getter
 * returns pointers into a ring of strings shared by its callers.
 */
#include "core/model/uSDKEvt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/base/uEvtBlockRoutines.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"

namespace tarvo {

namespace {

// The strings own the characters that GetEVTPAnsiChar returns, so a caller must not free them, and
// a text lasts until its slot is assigned again.
std::string AnsiTextRing[AnsiTextRingSize];
TuLocker* AnsiTextLock = nullptr;
uint64_t AnsiTextCounter = 0;

// Reads operand cell i cyclically.
inline float Cyclic(const TEVT& e, int32_t i) {
    return e.Pvalue[i % e.Flen];
}

// The count is tested here because CyclicOp3 passes 0 when both inputs are empty.
void CopyCells(const TEVT& src, TEVT& dest, int32_t n) {
    if (n > 0) uVectorMOVEFloat(src.Pvalue, dest.Pvalue, n);
}

// Power, maximum and minimum: the longer length, shorter inputs repeat.
template <class Op> void CyclicOp3(const TEVT* in1, const TEVT* in2, TEVT* Out1, Op op) {
    if (!in1 || !in2 || !Out1) return;
    // Both lengths are kept from before setLen, which would change one of them if Out1 is that
    // input.
    const int32_t l1 = in1->Flen, l2 = in2->Flen;
    const int32_t n = std::max(l1, l2);
    Out1->setLen(n);
    // An empty input has no cells to repeat, and i % 0 is undefined, so the other input is passed
    // on without applying op.
    if (l1 <= 0) {
        if (&*in2 != Out1) CopyCells(*in2, *Out1, n);
        return;
    }
    if (l2 <= 0) {
        if (&*in1 != Out1) CopyCells(*in1, *Out1, n);
        return;
    }
    // With lengths 3 and 2 there are three results, and the last pairs in1's cell 2 with in2's
    // cell 0, as 2 % 2 is 0.
    for (int32_t i = 0; i < n; ++i) {
        const float a = in1->Pvalue[i % l1], b = in2->Pvalue[i % l2];
        op(a, b, Out1->Pvalue[i]);
    }
}

// Works on single UTF-16 units: 0xE9 stays 0xE9, 0x20AC becomes a question mark, and a surrogate
// pair becomes two of them.
uint8_t ToAnsi(char16_t c) {
    return c < 256 ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?');
}

} // namespace

int32_t NextAnsiTextSlot() {
    Lock(AnsiTextLock, nullptr);
    // Counter 1023 gives slot 1023 and 1024 gives slot 0 again. As 1024 divides 2 to the 64th, the
    // sequence would stay even if the counter wrapped.
    const int32_t slot = static_cast<int32_t>(AnsiTextCounter % AnsiTextRingSize);
    ++AnsiTextCounter;
    UnLock(AnsiTextLock);
    return slot;
}

extern "C" {

// Two nil events do not count as equal: the result is false as soon as either is nil.
bool CompareEVT(const TEVT* ev1, const TEVT* ev2) {
    return ev1 && ev2 && ev1->Compare(*ev2);
}

void CopyEVT(const TEVT* src, TEVT* dest) {
    if (src && dest) src->copyto(*dest);
}

void ConcatEvents(const TEVT* ev1, const TEVT* ev2, TEVT* evout) {
    if (!ev1 || !ev2 || !evout) return;
    if (ev1->Flen <= 0) {
        ev2->copyto(*evout);
        return;
    }
    if (ev2->Flen <= 0) {
        ev1->copyto(*evout);
        return;
    }
    // Taken before any resize: when evout is ev2, its Flen becomes the total after setLen.
    const int32_t l = ev1->Flen, l2 = ev2->Flen;
    if (evout == ev2 && ev1 != ev2) {
        // Still ev1 followed by ev2: move ev2's cells up first.
        evout->setLen(l + l2);
        uVectorMOVEFloat(evout->Pvalue, evout->Pvalue + l, l2);
        uVectorMOVEFloat(ev1->Pvalue, evout->Pvalue, l);
        return;
    }
    // With evout as ev1 the first part is already in place. If all three are one event, its first
    // l cells are appended to themselves, so {1, 2} becomes {1, 2, 1, 2}.
    if (evout != ev1) ev1->copyto(*evout);
    evout->setLen(l + l2);
    uVectorMOVEFloat(ev2->Pvalue, evout->Pvalue + l, l2);
}

// Positive N moves cells to higher indexes and negative N to lower ones, with zeros filling the
// gap and the length kept. {1, 2, 3, 4} becomes {0, 1, 2, 3} for N = 1 and {2, 3, 4, 0} for N =
// -1.
void ShiftEvent(const TEVT* src, TEVT* dest, int32_t N) {
    if (!src || !dest) return;
    const int32_t L = src->Flen;
    if (N == 0) {
        src->copyto(*dest);
        return;
    }
    dest->setLen(L);
    if (L <= 0) return;
    // In 64 bits the negation below also works for the lowest int32_t, whose positive counterpart
    // does not fit 32 bits.
    const int64_t shift = N;
    if (shift > 0) {
        const int64_t kept = L - shift;
        // The move comes before the zeroing; the other order would clear cells still to be moved
        // if dest is src.
        if (kept > 0) uVectorMOVEFloat(src->Pvalue, dest->Pvalue + shift, static_cast<int32_t>(kept));
        // A shift past the end leaves nothing to move: for L = 4 and N = 6, kept is -2 and the
        // minimum limits the zeros to 4 cells.
        uVectorZEROFloat(dest->Pvalue, static_cast<int32_t>(std::min<int64_t>(shift, L)));
    } else {
        const int64_t s = -shift;
        const int64_t kept = L - s;
        if (kept > 0) uVectorMOVEFloat(src->Pvalue + s, dest->Pvalue, static_cast<int32_t>(kept));
        // For L = 4 and N = -6, kept is -2, so zeroing has to start at cell 0 instead of before
        // the array.
        const int64_t from = std::max<int64_t>(kept, 0);
        uVectorZEROFloat(dest->Pvalue + from, static_cast<int32_t>(L - from));
    }
}

void SetEVTSize(TEVT* ev, int32_t size) {
    if (ev) ev->setLen(size);
}

void SetEVTNbLines(TEVT*, int32_t) {}

int32_t GetEVTNbLines(const TEVT*) {
    return 0;
}

void SetEVTMaxSize(TEVT* ev, int32_t size) {
    if (ev) ev->setMaxLen(size);
}

int32_t GetEVTMaxSize(const TEVT* ev) {
    return ev ? ev->Fmaxlen : 0;
}

// The caller owns the new event and releases it with DestroyEVT. Whatever pointer *ev held before
// is overwritten without being released.
void CreateEVT(TEVT** ev, int32_t Originalsize) {
    if (!ev) return;
    *ev = new TEVT(nullptr, Originalsize);
}

// Takes the address of the caller's pointer, like CreateEVT. The event must have come from new,
// since it ends in delete.
void DestroyEVT(TEVT** ev) {
    if (!ev || !*ev) return;
    (*ev)->destroy();
    delete *ev;
}

int32_t GetEVTSize(const TEVT* ev) {
    return ev ? ev->Flen : 0;
}

// The size counts floats, not bytes.
void MoveBLOC(const float* src, float* dest, int32_t size) {
    if (src && dest) uVectorMOVEFloat(src, dest, size);
}

float* GetEVTDataAddr(TEVT* ev) {
    // Tests the capacity, not the length, so an event with room but no current cells still yields
    // its address.
    return ev && ev->Fmaxlen != 0 ? ev->Pvalue : nullptr;
}

void SetEVTData(TEVT* ev, float value) {
    if (!ev) return;
    ev->setLen(1);
    ev->Pvalue[0] = value;
}

// Nil and empty events both end in 0, so a caller that must tell this from a stored 0 has to ask
// GetEVTSize first. The trace appears only in GodMode.
float GetEVTData(const TEVT* ev) {
    if (ev && ev->Flen > 0) return ev->Pvalue[0];
    if (ExpertPolicy.GodMode.IsOn()) TraceError("GetEvtData/nsize equal 0", false);
    return 0.0f;
}

void SetEVTArrayData(TEVT* ev, int32_t idx, float value) {
    if (!ev) return;
    // Index 4 needs 5 cells, hence idx + 1. A negative index stores nothing.
    ev->verifyLen(idx + 1);
    if (idx >= 0) ev->Pvalue[idx] = value;
}

float GetEVTArrayData(const TEVT* ev, int32_t idx) {
    if (ev && idx >= 0 && idx < ev->Flen) return ev->Pvalue[idx];
    if (ExpertPolicy.GodMode.IsOn()) TraceError("GetEvtArrayData/ninvalid index", false);
    return 0.0f;
}

void SetEVTPointer(TEVT* ev, void* const* value) {
    if (!ev) return;
    ev->SetPointer(value ? *value : nullptr);
}

void* GetEVTPointer(const TEVT* Pev) {
    return Pev ? GetEVTPointerAt(*Pev, 0) : nullptr;
}

void SetEVTColor(TEVT* ev, TAlphaColor value) {
    if (ev) ev->SetColorValue(value);
}

TAlphaColor GetEVTColor(const TEVT* ev) {
    return ev ? ev->GetColorValue() : 0;
}

void SetEVTArrayMIDI(TEVT* ev, int32_t idx, TMIDI midi) {
    if (ev) ev->SetMIDIArrayValue(idx, midi);
}

TMIDI GetEVTArrayMIDI(const TEVT* ev, int32_t idx) {
    return ev ? *ev->GetMIDIArrayValue(idx) : TMIDI{};
}

void SetEVTPAnsiChar(TEVT* ev, const char* S) {
    if (!ev) return;
    std::u16string text;
    // Each char goes through uint8_t first: where char is signed, byte 0xE9 would otherwise widen
    // to 0xFFE9 instead of 0x00E9.
    if (S)
        for (const char* p = S; *p; ++p)
            text += static_cast<char16_t>(static_cast<uint8_t>(*p));
    ev->SetText16(text);
}

const char* GetEVTPAnsiChar(const TEVT* ev) {
    std::string text;
    if (ev)
        for (char16_t c : ev->GetText16())
            text += static_cast<char>(ToAnsi(c));
    // The slot is taken only once the text is complete. A nil event uses up a slot too and returns
    // an empty text, never a null pointer.
    const int32_t slot = NextAnsiTextSlot(); // no other caller gets this slot for 1023 calls
    AnsiTextRing[slot] = std::move(text);
    return AnsiTextRing[slot].c_str();
}

// ---- arithmetic ----

void AddEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1) {
    if (!in1 || !in2 || !Out1) return;
    const int32_t l1 = in1->Flen, l2 = in2->Flen;
    if (l1 <= 0 && l2 <= 0) {
        Out1->setLen(0);
    } else if (l1 <= 0) {
        in2->copyto(*Out1);
    } else if (l2 <= 0) {
        in1->copyto(*Out1);
    } else if (l1 == 1 && l2 == 1) {
        const float v = in1->Pvalue[0] + in2->Pvalue[0];
        Out1->setLen(1);
        Out1->Pvalue[0] = v;
    } else if (l1 == 1) {
        // The constant is read first because setLen and the vector write may change its cell if
        // Out1 is in1.
        const float s = in1->Pvalue[0];
        Out1->setLen(l2);
        uVectorADD1nip(s, in2->Pvalue, Out1->Pvalue, l2);
    } else if (l2 == 1) {
        const float s = in2->Pvalue[0];
        Out1->setLen(l1);
        uVectorADD1nip(s, in1->Pvalue, Out1->Pvalue, l1);
    } else {
        const int32_t n = std::min(l1, l2);
        Out1->setLen(n);
        uVectorADD3(in1->Pvalue, in2->Pvalue, Out1->Pvalue, n);
    }
}

void AddEVT2(const TEVT* in1, TEVT* in2) {
    if (in1 && in2) in2->AddEVT(*in1);
}

void SubEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1) {
    if (!in1 || !in2 || !Out1) return;
    const int32_t l1 = in1->Flen, l2 = in2->Flen;
    if (l1 <= 0 && l2 <= 0) {
        Out1->setLen(0);
    } else if (l1 <= 0) {
        if (l2 == 1) {
            const float v = -in2->Pvalue[0];
            Out1->setLen(1);
            Out1->Pvalue[0] = v;
        } else {
            Out1->setLen(l2);
            uVectorMPY1nip(-1.0f, in2->Pvalue, Out1->Pvalue, l2);
        }
    } else if (l2 <= 0) {
        in1->copyto(*Out1);
    } else if (l1 == 1 && l2 == 1) {
        const float v = in1->Pvalue[0] - in2->Pvalue[0];
        Out1->setLen(1);
        Out1->Pvalue[0] = v;
    } else if (l1 == 1) {
        const float s = in1->Pvalue[0];
        Out1->setLen(l2);
        // Computes s - x as -x + s in two passes: for s = 5 and x = 2 the cell is first -2, then
        // 3.
        uVectorMPY1nip(-1.0f, in2->Pvalue, Out1->Pvalue, l2);
        uVectorADD1(s, Out1->Pvalue, l2);
    } else if (l2 == 1) {
        const float s = in2->Pvalue[0];
        in1->copyto(*Out1);
        uVectorSUB1(s, Out1->Pvalue, l1);
    } else {
        const int32_t n = std::min(l1, l2);
        Out1->setLen(n);
        uVectorSUB3(in2->Pvalue, in1->Pvalue, Out1->Pvalue, n);
    }
}

void SubEVT2(const TEVT* in1, TEVT* in2) {
    if (!in1 || !in2) return;
    const int32_t l1 = in1->Flen, l2 = in2->Flen;
    if (l1 <= 0) return;
    if (l1 == 1) {
        const float s = in1->Pvalue[0];
        if (l2 <= 0) {
            in2->setLen(1);
            in2->Pvalue[0] = s;
        } else if (l2 == 1) {
            in2->Pvalue[0] = s - in2->Pvalue[0];
        } else {
            uVectorSUB1(s, in2->Pvalue, l2);
        }
        return;
    }
    if (l2 <= 0) {
        in1->copyto(*in2);
    } else if (l2 == 1) {
        // Saved first, since the copy of in1 replaces the only cell of in2.
        const float v = in2->Pvalue[0];
        in1->copyto(*in2);
        uVectorSUB1(v, in2->Pvalue, l1);
    } else {
        uVectorSUB2(in1->Pvalue, in2->Pvalue, std::min(l1, l2));
    }
}

void MultEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1) {
    if (in1 && in2 && Out1) MultiplyEVTs(*in1, *in2, *Out1);
}

// Unlike in addition, an empty input is not neutral: an empty in1 empties in2, and an empty in2
// stays empty.
void MultEVT2(const TEVT* in1, TEVT* in2) {
    if (!in1 || !in2) return;
    const int32_t l1 = in1->Flen, l2 = in2->Flen;
    if (l1 <= 0) {
        in2->setLen(0);
        return;
    }
    if (l2 <= 0) return;
    if (l1 == 1) {
        const float s = in1->Pvalue[0];
        if (l2 == 1)
            in2->Pvalue[0] = s * in2->Pvalue[0];
        else if (s != 1.0f)
            uVectorMPY1(s, in2->Pvalue, l2);
        return;
    }
    if (l2 == 1) {
        const float v = in2->Pvalue[0];
        in1->copyto(*in2);
        if (v != 1.0f) uVectorMPY1(v, in2->Pvalue, l1);
    } else {
        uVectorMPY2(in1->Pvalue, in2->Pvalue, std::min(l1, l2));
    }
}

void MultEVT2Audio(const TEVT* in1, TEVT* in2) {
    if (in1 && in2) in2->MultEVTAudio(*in1);
}

void MultEVT1(float m, TEVT* in1) {
    if (in1) in1->Mult(m);
}

void DivEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1) {
    if (!in1 || !in2 || !Out1) return;
    const int32_t l1 = in1->Flen, l2 = in2->Flen;
    // An empty operand on either side gives an empty result, not a copy of the other.
    if (l1 <= 0 || l2 <= 0) {
        Out1->setLen(0);
    } else if (l1 == 1 && l2 == 1) {
        const float a = in1->Pvalue[0], b = in2->Pvalue[0];
        Out1->setLen(1);
        if (b != 0.0f) Out1->Pvalue[0] = a / b;
    } else if (l1 == 1) {
        const float a = in1->Pvalue[0];
        Out1->setLen(l2);
        for (int32_t i = 0; i < l2; ++i)
            if (in2->Pvalue[i] != 0.0f) Out1->Pvalue[i] = a / in2->Pvalue[i];
    } else if (l2 == 1) {
        const float b = in2->Pvalue[0];
        in1->copyto(*Out1);
        // One division serves the whole array by multiplying with the reciprocal. For a zero
        // divisor the multiplication is skipped and Out1 stays a copy of in1.
        if (b != 0.0f) uVectorMPY1(1.0f / b, Out1->Pvalue, l1);
    } else {
        const int32_t n = std::min(l1, l2);
        Out1->setLen(n);
        for (int32_t i = 0; i < n; ++i) {
            const float b = in2->Pvalue[i];
            // Here a zero divisor gives 0, so {6, 5} divided by {2, 0} is {3, 0}.
            Out1->Pvalue[i] = b != 0.0f ? in1->Pvalue[i] / b : 0.0f;
        }
    }
}

void ModEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1) {
    if (!in1 || !in2 || !Out1) return;
    const int32_t l1 = in1->Flen, l2 = in2->Flen;
    if (l1 <= 0 || l2 <= 0) {
        Out1->setLen(0);
        return;
    }
    // Remainder of whole numbers whose sign follows the dividend, as with the C++ operator: 7 and
    // 3 give 1, -7 and 3 give -1. A divisor of 0 gives 0 instead of an undefined operation.
    auto r = [](float a, float b) -> float {
        const int64_t d = TruncClamped(b);
        if (d == 0 || d == -1) return 0.0f; // x rem -1 is 0 (and must not overflow)
        return static_cast<float>(TruncClamped(a) % d);
    };
    if (l1 == 1 && l2 == 1) {
        const float v = r(in1->Pvalue[0], in2->Pvalue[0]);
        Out1->setLen(1);
        Out1->Pvalue[0] = v;
    } else if (l1 == 1) {
        const float a = in1->Pvalue[0];
        Out1->setLen(l2);
        for (int32_t i = 0; i < l2; ++i)
            Out1->Pvalue[i] = r(a, in2->Pvalue[i]);
    } else if (l2 == 1) {
        const float b = in2->Pvalue[0];
        Out1->setLen(l1);
        // Tested once for the whole array; the result equals what r would give cell by cell.
        if (TruncClamped(b) == 0)
            uVectorZEROFloat(Out1->Pvalue, l1);
        else
            for (int32_t i = 0; i < l1; ++i)
                Out1->Pvalue[i] = r(in1->Pvalue[i], b);
    } else {
        const int32_t n = std::min(l1, l2);
        Out1->setLen(n);
        for (int32_t i = 0; i < n; ++i)
            Out1->Pvalue[i] = r(in1->Pvalue[i], in2->Pvalue[i]);
    }
}

// Bases {2, 3} with exponents {2, 1, 3} give {4, 3, 8}, the base 2 being used again. If one input
// is empty, the other is copied and no power is taken.
void PowerEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1) {
    CyclicOp3(in1, in2, Out1, [](float a, float b, float& out) {
        if (a >= 0.0f) out = std::pow(a, b); // a negative base leaves the cell as it was
    });
}

void ExpEVT1(TEVT* in1) {
    if (!in1 || in1->Flen <= 0) return;
    if (in1->Flen == 1)
        in1->Pvalue[0] = std::exp(in1->Pvalue[0]);
    else
        uVectorEXP1(in1->Pvalue, in1->Flen);
}

void SqrtEVT1(TEVT* in1) {
    if (!in1 || in1->Flen <= 0) return;
    if (in1->Flen == 1) {
        // A single negative value stays as it is, which avoids a NaN.
        if (in1->Pvalue[0] >= 0.0f) in1->Pvalue[0] = std::sqrt(in1->Pvalue[0]);
    } else {
        uVectorSQRT1(in1->Pvalue, in1->Flen);
    }
}

float MaxEVT1(const TEVT* in1) {
    return in1 ? GetEVTMax(*in1) : 0.0f;
}

float MinEVT1(const TEVT* in1) {
    if (!in1 || in1->Flen < 1) return 0.0f;
    if (in1->Flen == 1) return in1->Pvalue[0];
    return uVectorMIN(in1->Pvalue, in1->Flen);
}

// If either cell is NaN the comparison is false and in2's cell is taken; MinEVT3 does the same.
void MaxEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1) {
    CyclicOp3(in1, in2, Out1, [](float a, float b, float& out) { out = a > b ? a : b; });
}

void MinEVT3(const TEVT* in1, const TEVT* in2, TEVT* Out1) {
    CyclicOp3(in1, in2, Out1, [](float a, float b, float& out) { out = b > a ? a : b; });
}

void ThreshEVT2(const TEVT* in1, TEVT* out1, float min, float max) {
    if (in1 && out1) in1->ClipEVTTo(*out1, min, max);
}

void ThreshEVT1(TEVT* in1, float min, float max) {
    if (!in1 || in1->Flen <= 0) return;
    if (in1->Flen == 1)
        in1->Pvalue[0] = std::max(min, std::min(in1->Pvalue[0], max));
    else
        uVectorCLIP1(in1->Pvalue, min, max, in1->Flen);
}

void MixMIDIEVT3(const TEVT* TMIDI1, const TEVT* TMIDI2, TEVT* TMIDIR) {
    if (TMIDI1 && TMIDI2 && TMIDIR) MixMIDIEvt3(*TMIDI1, *TMIDI2, *TMIDIR);
}

// The destination comes first here, while AddEVT2, SubEVT2 and MultEVT2 change their last
// argument.
void MixMIDIEVT2(TEVT* TMIDIR, const TEVT* TMIDI2) {
    if (TMIDIR && TMIDI2) AppendEVT(*TMIDIR, *TMIDI2);
}

void FadeInAudioEVT(TEVT* TPCMin) {
    if (TPCMin) TPCMin->FadeInAudio();
}

void FadeOutAudioEVT(TEVT* TPCMin) {
    if (TPCMin) TPCMin->FadeOutAudio();
}

void ClearAudioEVT(TEVT* in1) {
    if (in1) in1->ClearAudio();
}

void DenormalizeAudioEVT(TEVT* in1) {
    if (in1) in1->FullDenormalize();
}

void SmoothTPrecision(float* vOld, TEVT* New, float factor) {
    if (vOld && New) SmoothValueToEVTRelative(*vOld, *New, factor);
}

void SmoothEvent(float* vOld, TEVT* Curr, float Targ, float factor) {
    if (vOld && Curr) SmoothValueToEVT(*vOld, *Curr, Targ, factor);
}

float LinearInterpolation(float f, float a, float b) {
    return LinearInterpolate(f, a, b);
}

float CubicInterpolation(float fr, float inm1, float inp, float inp1, float inp2) {
    return HermiteInterpolate(fr, inm1, inp, inp1, inp2);
}

// Catmull-Rom cubic between inp (fr = 0) and inp1 (fr = 1), with the outer points shaping the
// slopes. For the points 0, 1, 0, 0 and fr = 0.5 it gives 0.5 * (2 - 1.25 + 0.375) = 0.5625.
float SplineInterpolation(float fr, float inm1, float inp, float inp1, float inp2) {
    return 0.5f *
           (2.0f * inp + (inp1 - inm1) * fr + (2.0f * inm1 - 5.0f * inp + 4.0f * inp1 - inp2) * fr * fr +
            (3.0f * inp - inm1 - 3.0f * inp1 + inp2) * fr * fr * fr);
}

} // extern "C"

} // namespace tarvo
