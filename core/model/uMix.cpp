/*
 * Provides the arithmetic the mixing code shares: fade shapes and windows, level and pitch
 * conversion, interpolation, and operations on whole events. An event of length 1 acts as a
 * constant and a longer one as a run of cells, which is why many functions branch on length.
 * Several outputs may be the same object as an input, so values are read before the output is
 * resized. InitMix fills the global ramps, fades and zero block for the current block size and
 * must run before they are used; FinalizeMix frees them.
 */
#include "core/model/uMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/uEvtBlockRoutines.h"
#include "core/base/uMaths.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"

namespace tarvo {

// All ones except the first RampLen cells, which rise from 0. EVTRampOut mirrors the idea, falling
// over its last RampLen cells.
TEVT EVTRampIn;
TEVT EVTRampOut;
TEVT EVTFadeOut;
TEVT EVTFadeIn;
// The long pair spans LongFadeBlocks blocks, so a user steps through it block by block.
TEVT EVTFadeOutLong;
TEVT EVTFadeInLong;
TDataArray ZeroBloc;
int32_t RampLen = 0;
// Holds 2 * RampLen cells in use, rising half first. Its size is twice the cap of 64 that InitMix
// puts on RampLen, so the two must change together.
float RampWindow[128] = {};

namespace {

constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 2.0f * Pi;
constexpr float HalfPi = Pi / 2.0f;
constexpr float InvLn2 = 1.442695f;
constexpr float DBFactor = 0.115129254758358f; // ln 10 / 20
constexpr float DBFloor = -84.0f;
// Lies below DBFloor, so silence survives a round trip: GainToDB(0) gives -200 and DBToGain turns
// that back into 0.
constexpr float GainToDBFloor = -200.0f;

// Truncates toward zero, so the result keeps the sign of x: -1.25 gives -0.25.
inline float Frac(float x) {
    return x - std::trunc(x);
}

} // namespace

// ---- curves and windows ----

float SCurve(float x, float k) {
    // Moves x from 0..1 to -1..1 so both halves bend around the midpoint. k = 0 gives exponent 1,
    // a straight line; k = 0.6 gives about 2.38, and x = 0.25 then yields about 0.404.
    const float b = 2.0f * x - 1.0f;
    const float p = std::exp(k * InvLn2);
    // pow of a negative base with a fractional exponent is NaN, so the lower half works on the
    // magnitude and is mirrored.
    if (b < 0.0f) return 0.5f - 0.5f * std::pow(std::fabs(b), p);
    return 0.5f + 0.5f * std::pow(b, p);
}

// Maps a fade position, clamped to 0..1, to a gain. A shape number outside 0..7, negative ones
// included, gives the linear fade.
float FadeShapeValue(int32_t shape, float x) {
    if (x > 1.0f) x = 1.0f;
    if (x < 0.0f) x = 0.0f;
    switch (static_cast<uint32_t>(shape)) {
    case 0:
        return x;
    case 1:
        // 0.2 cubed is 0.008, so the subtraction makes the curve start at 0; at x = 1 it reaches
        // 0.992, as does the next shape.
        return std::pow(0.2f, 3.0f * (1.0f - x)) - 0.008f;
    case 2:
        return 1.0f - std::pow(0.2f, 3.0f * x);
    case 3:
        return std::sin(x * HalfPi);
    case 4:
        return (1.0f - std::cos(x * Pi)) * 0.5f;
    case 5:
        return std::sqrt(x);
    case 6:
        return x * x;
    case 7:
        return SCurve(x, 0.6f);
    default:
        return x;
    }
}

float CosineRamp(float x) {
    return 0.5f - 0.5f * std::cos(Pi * x);
}

// Periodic form: the divisor is n, not n - 1, so the peak is at n / 2 and the return to 0 falls at
// i = n, one past the last cell.
float HannWindowValue(float i, float n) {
    if (n < 1.0f) return 1.0f;
    return 0.5f - 0.5f * std::cos(TwoPi * i / n);
}

void FillHannWindow(float* dst, int32_t n) {
    // Below two cells dst is left untouched, unlike HannWindowValue, which gives 1 for n below 1.
    if (n < 2) return;
    for (int32_t i = 0; i < n; ++i)
        dst[i] = 0.5f - 0.5f * std::cos(TwoPi * static_cast<float>(i) / n);
}

// Symmetric form, with 0 at both ends: n = 5 gives 0, 0.5, 1, 0.5, 0. n must be above 1 because n
// - 1 is the divisor.
float TriangleWindowValue(float i, float n) {
    if (i <= (n - 1.0f) / 2.0f) return 2.0f * i / (n - 1.0f);
    return 2.0f - 2.0f * i / (n - 1.0f);
}

float CurveSquare(float x) {
    return x * x;
}
// Works on the magnitude, so a negative input gives the same value as its positive twin instead of
// NaN.
float CurveSquareRoot(float x) {
    return std::sqrt(std::fabs(x));
}
float CurveQuarterRoot(float x) {
    return std::pow(std::fabs(x), 0.25f);
}
float CurveFourthPower(float x) {
    const float s = x * x;
    return s * s;
}

// ---- level and pitch ----

float DBToGain(float dB) {
    if (dB == 0.0f) return 1.0f;
    // -6 dB gives about 0.501. A NaN fails this comparison and falls through to silence.
    if (dB > DBFloor) return std::exp(DBFactor * dB);
    return 0.0f; // at or below the floor, and NaN
}

float GainToDB(float gain) {
    if (gain == 1.0f) return 0.0f;
    // 0.5 gives about -6.02 dB. Zero, negative and NaN gains take the floor below.
    if (gain > 0.0f) return std::log(gain) / DBFactor;
    return GainToDBFloor;
}

float NoteToFreq(float note) {
    // The factor is ln 2 / 12 and the constant is the frequency of note 0; note 69 gives 440 Hz.
    return 8.175798915f * std::exp(0.057762265f * note);
}

float FreqToNote(float hz) {
    const float f = std::fabs(hz);
    // Negative frequencies count by magnitude. The -24 returned for 0 Hz is a fixed result, not a
    // lower limit: 1 Hz gives about -36.4.
    if (f > 0.0f) return 17.3123405046f * std::log(f * 0.12231220585f);
    return -24.0f;
}

float SemitonesToRatio(float semitones) {
    return std::pow(2.0f, semitones / 12.0f);
}

// ---- interpolation and geometry ----

float LinearInterpolate(float t, float a, float b) {
    return (1.0f - t) * a + t * b;
}

// Fifth-order polynomial through the stretch between y0 (x = 0) and y1 (x = 1), using two further
// points on each side.
float Interpolate6Point5(float x, float ym2, float ym1, float y0, float y1, float y2, float y3) {
    // Centring on the midpoint lets the points be paired by symmetry: sums feed the even
    // coefficients and differences the odd ones.
    const float z = x - 0.5f;
    const long double e1 = (long double)y1 + y0, o1 = (long double)y1 - y0;
    const long double e2 = (long double)y2 + ym1, o2 = (long double)y2 - ym1;
    const long double e3 = (long double)y3 + ym2, o3 = (long double)y3 - ym2;
    // The three weights add up to one half and each sum holds two points, so a constant input
    // comes out unchanged apart from rounding.
    const float c0 =
        static_cast<float>(e1 * 0.41660797292569773L + e2 * 0.08188468587188069L + e3 * 0.00150734119050266L);
    const float c1 =
        static_cast<float>(o1 * 0.32232780822726981L + o2 * 0.21076321997422021L + o3 * 0.00907649978070957L);
    const float c2 = static_cast<float>(e1 * -0.205219993961471501L + e2 * 0.18282942057327367L +
                                        e3 * 0.02239057377093268L);
    const float c3 = static_cast<float>(o1 * -0.21022298520246224L + o2 * 0.02176417471349534L +
                                        o3 * 0.02898626924395209L);
    const float c4 = static_cast<float>(e1 * 0.04149963966704384L + e2 * -0.06224707096203808L +
                                        e3 * 0.02074742969707599L);
    const float c5 = static_cast<float>(o1 * 0.07517133281176167L + o2 * -0.03751837438141215L +
                                        o3 * 0.00747588873055296L);
    return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
}

bool PointNearSegment(float px, float py, float x1, float y1, float x2, float y2, float tolerance) {
    // The comparisons below are strict, so a tolerance of 0 could never match.
    if (tolerance == 0.0f) tolerance = 1.0f;
    // Rotates the point into the segment's own direction, giving a distance along it and one
    // across it, both in whole units. For (0,0)-(10,0) with tolerance 3, the point (12,2) is a hit
    // and (13,0) is not.
    const float a = std::atan2(y2 - y1, x2 - x1);
    const float s = std::sin(a), c = std::cos(a);
    const float along = static_cast<float>(RoundClamped(c * (px - x1) + s * (py - y1)));
    const float across = static_cast<float>(RoundClamped(c * (py - y1) - s * (px - x1)));
    const float length = static_cast<float>(RoundClamped(c * (x2 - x1) + s * (y2 - y1)));
    return -tolerance < across && across < tolerance && -tolerance < along && along < length + tolerance;
}

// ---- event operations ----

void MultiplyEVTs(const TEVT& a, const TEVT& b, TEVT& out) {
    const int32_t la = a.Flen, lb = b.Flen;
    if (la <= 0 || lb <= 0) {
        out.setLen(0);
    } else if (la == 1 && lb == 1) {
        // Computed before setLen because out may be a or b.
        const float v = a.Pvalue[0] * b.Pvalue[0];
        out.setLen(1);
        out.Pvalue[0] = v;
    } else if (la == 1) {
        const float s = a.Pvalue[0];
        out.setLen(lb);
        uVectorMPY1nip(s, b.Pvalue, out.Pvalue, lb);
    } else if (lb == 1) {
        const float s = b.Pvalue[0];
        out.setLen(la);
        uVectorMPY1nip(s, a.Pvalue, out.Pvalue, la);
    } else {
        // Two runs of different length are cut to the shorter one.
        const int32_t n = std::min(la, lb);
        out.setLen(n);
        uVectorMPY3(a.Pvalue, b.Pvalue, out.Pvalue, n);
    }
}

void ModuloEVTs(const TEVT& a, const TEVT& b, TEVT& out, bool positive) {
    const int32_t la = a.Flen, lb = b.Flen;
    if (la <= 0 || lb <= 0) {
        out.setLen(0);
        return;
    }
    auto m = [positive](float x, float d) -> float {
        // A zero or NaN divisor gives 0, so no NaN gets into the signal from it.
        if (d == 0.0f || std::isnan(d)) return 0.0f;
        // fmod keeps the sign of x: fmod(-1, 3) is -1.
        return positive ? FModPositive(x, d) : std::fmod(x, d);
    };
    // Read after the empty check, which ensures the cells exist, and before setLen, which may
    // resize either operand when it is also out.
    const float a0 = a.Pvalue[0], b0 = b.Pvalue[0];
    if (la == 1 && lb == 1) {
        out.setLen(1);
        out.Pvalue[0] = m(a0, b0);
    } else if (la == 1) {
        out.setLen(lb);
        for (int32_t i = 0; i < lb; ++i)
            out.Pvalue[i] = m(a0, b.Pvalue[i]);
    } else if (lb == 1) {
        out.setLen(la);
        if (b0 == 0.0f || std::isnan(b0))
            uVectorZEROFloat(out.Pvalue, la);
        else
            for (int32_t i = 0; i < la; ++i)
                out.Pvalue[i] = m(a.Pvalue[i], b0);
    } else {
        const int32_t n = std::min(la, lb);
        out.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            out.Pvalue[i] = m(a.Pvalue[i], b.Pvalue[i]);
    }
}

// Blends from a at t = 0 to b at t = 1. Type and length follow b on the copying path, and cells
// beyond a's length keep b's values.
void InterpolateEVT(const TEVT& a, const TEVT& b, TEVT& out, float t) {
    const bool numeric = b.FlowType.isType(ALL_DATA) || b.FlowType.isType(AUDIO);
    const bool colour = !numeric && b.FlowType.isType(COLOR);
    // Flow types that are neither numeric nor colour have no meaningful midpoint, so b is taken
    // whole, as it is for a NaN t.
    if (t == 1.0f || std::isnan(t) || (!numeric && !colour)) {
        b.copyto(out);
        return;
    }
    const int32_t n = std::min(a.Flen, b.Flen);
    if (&out != &a) {
        b.copyto(out);
    } else {
        // out is a: blend the shared cells in place, then take b's tail.
        out.setLen(b.Flen);
        if (n >= 0 && b.Flen > n) uVectorMOVEFloat(b.Pvalue + n, out.Pvalue + n, b.Flen - n);
    }
    for (int32_t i = 0; i < n; ++i) {
        // With a = 2, b = 6 and t = 0.25 the cell becomes 3. Colours go through their raw bits,
        // since a packed colour is not a float to be scaled.
        if (numeric)
            out.Pvalue[i] = a.Pvalue[i] + t * (b.Pvalue[i] - a.Pvalue[i]);
        else
            out.SetRawCell(i, InterpolateColor(a.RawCell(i), b.RawCell(i), t));
    }
}

void ResampleEVT(const TEVT& src, TEVT& dst, int32_t mode, float ratio) {
    const int32_t L = src.Flen;
    if (ratio == 1.0f || L <= 0) {
        src.copyto(dst);
        return;
    }
    if (&src == &dst) return; // needs a second event to read from
    if (ratio == 0.0f) {
        dst.setLen(0);
        return;
    }
    // Clamped as a 64-bit value before narrowing, so a huge ratio cannot overflow the length and a
    // negative one gives an empty event.
    int64_t n64 = RoundClamped(static_cast<float>(L) * ratio);
    if (n64 < 0) n64 = 0;
    if (n64 > INT32_MAX) n64 = INT32_MAX;
    const int32_t n = static_cast<int32_t>(n64);
    dst.setLen(n);
    if (n == 0) return;
    const float* s = src.Pvalue;
    float* d = dst.Pvalue;
    if (mode <= 0) {
        // One output cell takes the average of the source; the step below would divide by zero.
        if (n == 1) {
            float sum = 0.0f;
            for (int32_t i = 0; i < L; ++i)
                sum += s[i];
            d[0] = sum / static_cast<float>(L);
            return;
        }
        // Spacing that puts the first and last output cells on the first and last source cells: 5
        // cells to 3 gives step 2 and reads cells 0, 2 and 4.
        const float step = static_cast<float>(L - 1) / static_cast<float>(n - 1);
        float p = 0.0f;
        int64_t k = 0;
        float f = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            if (k < L - 1)
                d[i] = f * s[k + 1] + (1.0f - f) * s[k];
            else
                d[i] = s[L - 1]; // accumulated position ran past the last pair
            p += step;
            k = TruncClamped(p);
            f = Frac(p);
        }
        // Copies the end cell directly, since the summed float position may have drifted.
        dst.SetRawCell(n - 1, src.RawCell(L - 1));
    } else if (mode == 1) {
        const float a = static_cast<float>(n) / static_cast<float>(L);
        uVectorZEROFloat(d, n);
        for (int32_t i = 0; i < L; ++i) {
            // Each source cell is added to its scaled position, which keeps the total. Going from
            // 4 cells to 2 sums them in pairs; going from 2 to 4 fills cells 0 and 2 and leaves
            // zeros between.
            int64_t k = TruncClamped(a * static_cast<float>(i));
            if (k > n - 1) k = n - 1;
            d[k] += s[i];
        }
    } else if (mode == 2) {
        const float a = static_cast<float>(n) / static_cast<float>(L);
        uVectorZEROFloat(d, n);
        for (int32_t i = 0; i < n; ++i) {
            // Repeats or skips source cells without blending: 2 cells to 4 reads 0, 0, 1, 1.
            int64_t k = TruncClamped(static_cast<float>(i) / a);
            if (k > L - 1) k = L - 1;
            dst.SetRawCell(i, src.RawCell(static_cast<int32_t>(k)));
        }
    } else {
        uVectorZEROFloat(d, n); // unknown mode: defined content rather than stale cells
    }
}

float GetEVTMax(const TEVT& ev) {
    if (ev.Flen < 1) return 0.0f;
    if (ev.Flen == 1) return ev.Pvalue[0];
    return uVectorMAX(ev.Pvalue, ev.Flen);
}

bool DataArrayNotZero(const TDataArray& a) {
    return !a.empty() && uVectorMAXABS(a.data(), static_cast<int32_t>(a.size())) != 0.0f;
}

void AppendEVT(TEVT& a, const TEVT& b) {
    if (a.Flen <= 0) {
        b.copyto(a);
        return;
    }
    // Both lengths are read before setLen, so appending an event to itself doubles it: {1, 2}
    // becomes {1, 2, 1, 2}.
    const int32_t lb = b.Flen;
    if (lb <= 0) return;
    const int32_t la = a.Flen;
    a.setLen(la + lb);
    uVectorMOVEFloat(b.Pvalue, a.Pvalue + la, lb); // b's cells as they were (b may be a)
}

void* GetEVTPointerAt(const TEVT& ev, int32_t i) {
    // A pointer fills two cells, low 32 bits first, so the last valid index is Flen - 2. Whether
    // the cells really hold a pointer cannot be checked here; the caller must know.
    if (ev.Flen < 2 || i < 0 || i + 1 >= ev.Flen) return nullptr;
    const uint64_t bits = uint64_t(ev.RawCell(i)) | (uint64_t(ev.RawCell(i + 1)) << 32);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
}

// The output is a full block even when settled, for callers that need every cell. state belongs to
// the caller and must be kept between blocks.
void SmoothToTargetBlock(float& state, TEVT& out, float target, float factor) {
    const int32_t N = EVTBlockSize();
    out.setLen(N);
    // The tolerance is relative for large targets and absolute below 1: 0.1 at target 100, 0.001
    // at target 0.5.
    const float ref = std::max(1.0f, std::fabs(target));
    if (std::fabs(state - target) / ref < 0.001f) {
        uVectorSETFloat(target, out.Pvalue, N);
        state = target;
    } else {
        uVectorSmooth(state, out.Pvalue, target, factor, N);
    }
}

// Unlike SmoothToTargetBlock, a settled value shrinks to one cell, so later steps can treat it as
// a constant. A factor of 0 jumps straight to the target.
void SmoothValueToEVT(float& state, TEVT& ev, float target, float factor) {
    const float ref = std::max(0.01f, std::fabs(target));
    // Equal values first: the steady case needs no division.
    if (state != target && std::fabs(state - target) / ref > 0.001f && factor != 0.0f) {
        const int32_t N = EVTBlockSize();
        ev.setLen(N);
        uVectorSmooth(state, ev.Pvalue, target, factor, N);
    } else {
        ev.setLen(1);
        ev.Pvalue[0] = target;
        state = target;
    }
}

void SmoothValueToEVTRelative(float& state, TEVT& ev, float factor) {
    // The event supplies its own target, which must be read before the ramp overwrites it.
    const float v = ev.GetValue();
    const float ref = std::max(1.0f, std::fabs(v));
    if (state != v && std::fabs(state - v) / ref > 1e-5f) {
        const int32_t N = EVTBlockSize();
        ev.setLen(N);
        uVectorSmooth(state, ev.Pvalue, v, factor, N);
    } else {
        ev.setLen(1);
        ev.Pvalue[0] = v;
    }
}

void MixMIDIEvt3(const TEVT& a, const TEVT& b, TEVT& out) {
    const bool outIsB = &out == &b;
    if (outIsB) TraceError("MIDI2=MIDIR in MixMIDIEvt3", false);
    // Length -1 is handled apart from 0: the other event is then copied as it is, instead of being
    // joined.
    if (a.Flen == -1) {
        b.copyto(out);
        return;
    }
    if (b.Flen == -1) {
        a.copyto(out);
        return;
    }
    const int32_t la = std::max(a.Flen, 0), lb = std::max(b.Flen, 0);
    if (outIsB) {
        // Still a followed by b: move b's messages up, then put a's in front.
        out.setLen(la + lb);
        // Source and destination overlap when la is smaller than lb, so this relies on a move that
        // copes with overlap. It must come first, or a's messages would overwrite b's.
        uVectorMOVEFloat(out.Pvalue, out.Pvalue + la, lb);
        if (&a != &b)
            uVectorMOVEFloat(a.Pvalue, out.Pvalue, la);
        else
            uVectorMOVEFloat(out.Pvalue + la, out.Pvalue, la);
        return;
    }
    out.setLen(la + lb);
    if (&out != &a) uVectorMOVEFloat(a.Pvalue, out.Pvalue, la);
    uVectorMOVEFloat(b.Pvalue, out.Pvalue + la, lb);
}

// Each cell is a four-byte message, copied out and back as raw bits. Other message types pass
// unchanged, and dst may be src because each cell is read before it is written.
void ScaleMIDIVelocity(const TEVT& src, TEVT& dst, float factor) {
    const int32_t n = src.Flen;
    dst.setLen(n);
    for (int32_t i = 0; i < n; ++i) {
        TMIDI m{};
        const uint32_t bits = src.RawCell(i);
        std::memcpy(&m, &bits, 4);
        if (m.Msg == 144 || m.Msg == 128) {
            // Capped before rounding: velocity 100 with factor 1.5 gives 127. A small factor can
            // round a note-on down to 0, which MIDI receivers take as a note-off.
            int64_t v = RoundClamped(std::min(factor * static_cast<float>(m.Data2), 127.0f));
            m.Data2 = static_cast<uint8_t>(v < 0 ? 0 : v); // a data byte stays within 0..127
        }
        uint32_t out;
        std::memcpy(&out, &m, 4);
        dst.SetRawCell(i, out);
    }
}

// In-place ascending quicksort with both bounds inclusive. companion, when given, gets the same
// swaps so its pairs stay together; the order of equal values is not kept.
void SortSinglesWithCompanion(float* values, int32_t first, int32_t last, float* companion) {
    int32_t L = first, R = last;
    if (!values || L >= R) return;
    int32_t I;
    do {
        I = L;
        int32_t J = R;
        // Held by value because the swaps may move the pivot's cell.
        const float P = values[(L + R) / 2];
        do {
            while (values[I] < P)
                ++I;
            while (values[J] > P)
                --J;
            // Equal indices also take this path, so both step past each other and the inner loop
            // ends.
            if (I <= J) {
                std::swap(values[I], values[J]);
                if (companion) std::swap(companion[I], companion[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        // Recurses into the left part and loops on the right one. {3, 1, 2} has pivot 1, becomes
        // {1, 3, 2}, and the next pass sorts cells 1 and 2.
        if (L < J) SortSinglesWithCompanion(values, L, J, companion);
        L = I;
    } while (I < R);
}

void SortDataArray(TDataArray& values) {
    if (values.empty()) return;
    SortSinglesWithCompanion(values.data(), 0, static_cast<int32_t>(values.size()) - 1, nullptr);
}

// ---- curves of the block size ----

void InitMix() {
    TraceLog("InitMix", false);
    // Held throughout so that a thread taking the same lock cannot meet curves that are resized
    // but not yet filled. A std::exception is caught and traced below, so the lock is still
    // released.
    Lock(Lockers.MainAudioLock, nullptr);
    try {
        // Every curve is sized from this one reading, so a new block size needs another run.
        const int32_t N = EVTBlockSize();
        const int32_t M = LongFadeBlocks * N;
        EVTRampIn.create(nullptr, N);
        EVTRampOut.create(nullptr, N);
        EVTFadeOut.create(nullptr, N);
        EVTFadeIn.create(nullptr, N);
        EVTFadeOutLong.create(nullptr, M);
        EVTFadeInLong.create(nullptr, M);
        ZeroBloc.assign(static_cast<size_t>(N), 0.0f);

        RampLen = std::min(N, 64);
        const int32_t W = 2 * RampLen;
        for (int32_t i = 0; i < W; ++i)
            RampWindow[i] = 1.0f;
        if (W >= 2)
            for (int32_t i = 0; i < W; ++i)
                RampWindow[i] = 0.5f - 0.5f * std::cos(TwoPi * static_cast<float>(i) / static_cast<float>(W));

        uVectorSETFloat(1.0f, EVTRampIn.Pvalue, N);
        uVectorSETFloat(1.0f, EVTRampOut.Pvalue, N);
        // The window's rising half opens one curve and its falling half closes the other: with a
        // block of 256, cells 0 to 63 and 192 to 255.
        uVectorMOVEFloat(RampWindow, EVTRampIn.Pvalue, RampLen);
        uVectorMOVEFloat(RampWindow + RampLen, EVTRampOut.Pvalue + (N - RampLen), RampLen);

        // A period of two blocks makes each fade half a cosine wave, so in and out add up to 1 at
        // the same cell, apart from the forced last cell.
        const float twoN = 2.0f * static_cast<float>(N);
        for (int32_t i = 0; i < N; ++i) {
            EVTFadeOut.Pvalue[i] = 0.5f - 0.5f * std::cos(TwoPi * static_cast<float>(N + i) / twoN);
            EVTFadeIn.Pvalue[i] = 0.5f - 0.5f * std::cos(TwoPi * static_cast<float>(i) / twoN);
        }
        EVTFadeIn.Pvalue[0] = 0.0f;
        // The formula stops just short of 0 here; forcing it makes the fade end in full silence.
        EVTFadeOut.Pvalue[N - 1] = 0.0f;

        const float twoM = 2.0f * static_cast<float>(M);
        for (int32_t i = 0; i < M; ++i) {
            const float t = 0.5f - 0.5f * std::cos(TwoPi * static_cast<float>(i) / twoM);
            EVTFadeInLong.Pvalue[i] = t;
            EVTFadeOutLong.Pvalue[i] = 1.0f - t;
        }
        uVectorZEROFloat(ZeroBloc.data(), N);
    } catch (const std::exception& E) {
        TraceExceptionProc("InitMix", E);
    }
    UnLock(Lockers.MainAudioLock);
}

// Takes no lock, so nothing may still be reading the curves. RampLen and RampWindow keep their
// contents.
void FinalizeMix() {
    EVTRampIn.destroy();
    EVTRampOut.destroy();
    EVTFadeOut.destroy();
    EVTFadeIn.destroy();
    EVTFadeOutLong.destroy();
    EVTFadeInLong.destroy();
    // Swapping with an empty temporary gives the memory back, where clear() could keep the
    // capacity.
    TDataArray().swap(ZeroBloc);
}

} // namespace tarvo
