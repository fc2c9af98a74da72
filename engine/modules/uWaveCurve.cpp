// TuWaveCurve: look-ups, mean and area, point edits and the hexadecimal text.
#include "engine/modules/uWaveCurve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include "core/base/uBinaryToHexa.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Holds the curve's lock for a scope.
class TCurveLock {
  public:
    explicit TCurveLock(TuWaveCurve& C) : FCurve(C) { FCurve.LockCurve(); }
    ~TCurveLock() { FCurve.UnLockCurve(); }
    TCurveLock(const TCurveLock&) = delete;
    TCurveLock& operator=(const TCurveLock&) = delete;

  private:
    TuWaveCurve& FCurve;
};

void AppendSingle(std::string& S, float V) {
    static const char Digits[] = "0123456789ABCDEF";
    const uint32_t bits = std::bit_cast<uint32_t>(V);
    for (int b = 0; b < 4; ++b) { // little-endian: lowest byte first
        const uint32_t byte = (bits >> (8 * b)) & 0xFF;
        S += Digits[byte >> 4];
        S += Digits[byte & 0xF];
    }
}

// The little-endian single at byte offset AOffset of the decoded bytes.
float SingleAt(const std::string& B, size_t AOffset) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b)
        bits |= uint32_t(static_cast<uint8_t>(B[AOffset + size_t(b)])) << (8 * b);
    return std::bit_cast<float>(bits);
}

} // namespace

TuWaveCurve::TuWaveCurve() {
    // Created here rather than on first use: a player may read a fresh curve.
    CreateLocker(locker, this, "TuWaveCurve");
}

TuWaveCurve::~TuWaveCurve() {
    List.clear();
    FreeLocker(locker);
}

void TuWaveCurve::LockCurve() {
    Lock(locker, this);
    ++FLockDepth;
}

void TuWaveCurve::UnLockCurve() {
    // Every edit of the points ends here, still under the lock; a nested
    // release leaves a half-done edit unpublished.
    if (--FLockDepth == 0) {
        const uint64_t m = (uint64_t(ModifiedNow()) << 32) | std::bit_cast<uint32_t>(Default);
        if (m != FModified.load(std::memory_order_relaxed)) {
            FModified.store(m, std::memory_order_release);
            NoteStateChange();
        }
    }
    UnLock(locker);
}

namespace {
std::atomic<uint32_t> CurveStateChanges{0};
} // namespace

uint32_t TuWaveCurve::StateChanges() {
    return CurveStateChanges.load(std::memory_order_acquire);
}

void TuWaveCurve::NoteStateChange() {
    CurveStateChanges.fetch_add(1, std::memory_order_acq_rel);
}

// ---- look-ups ----

float TuWaveCurve::GetValue(float pos) {
    TCurveLock l(*this);
    return DisplayMode == dmTrigger ? GetValueAsTrigger(pos) : GetValueAsCurve(pos);
}

float TuWaveCurve::GetValueAsCurve(float pos) {
    TCurveLock l(*this);
    const int32_t n = Count();
    if (n == 0) return 0;
    // The later of two segments meeting at pos wins; the scan starts at the
    // segment found last, as a player moves forward block by block.
    auto scan = [&](int32_t from) {
        int32_t found = -1;
        for (int32_t i = std::max(0, from); i < n - 1; ++i)
            if (List[size_t(i)]->Point.X <= pos && pos <= List[size_t(i) + 1]->Point.X) found = i;
        return found;
    };
    int32_t i = scan(LastGetValueIdx);
    if (i < 0) {
        LastGetValueIdx = -1;
        i = scan(0);
    }
    LastGetValueIdx = i;
    if (i < 0) return List.back()->Point.Y;
    const TPointF a = List[size_t(i)]->Point, b = List[size_t(i) + 1]->Point;
    if (DisplayMode == dmstep) return a.Y;
    // Two points at one position: the later one's value, not a division by zero.
    if (b.X == a.X) return b.Y;
    return a.Y + (pos - a.X) * (b.Y - a.Y) / (b.X - a.X);
}

float TuWaveCurve::GetValueAsTrigger(float pos) {
    TCurveLock l(*this);
    if (List.empty()) return 0;
    if (pos < LastPos) LastPos = 0; // the play position jumped back
    float r = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        const float x = List[size_t(i)]->Point.X;
        if (LastPos <= x && x < pos) {
            LastGetValueIdx = i;
            r = List[size_t(i)]->Point.Y;
            break;
        }
    }
    LastPos = pos;
    return r;
}

// The ends of the mean and the area are read by the curve look-up, also in
// dmTrigger: reading them as triggers would move the player's sweep position
// and lose its next trigger.
float TuWaveCurve::GetBarycentre(float st, float en) {
    TCurveLock l(*this);
    if (st >= en || Count() < 2) return 0;
    float sum = 0;
    for (int32_t i = 0; i < Count() - 1; ++i) {
        const TPointF a = List[size_t(i)]->Point, b = List[size_t(i) + 1]->Point;
        if (a.X > en) break;
        if (b.X < st) continue;
        const TPointF left = a.X < st ? TPointF(st, GetValueAsCurve(st)) : a;
        const TPointF right = b.X > en ? TPointF(en, GetValueAsCurve(en)) : b;
        sum += (left.Y + right.Y) * 0.5f * (right.X - left.X) / (en - st);
    }
    return sum;
}

float TuWaveCurve::CalcSurface(float StartPos, float Endpos) {
    TCurveLock l(*this);
    const int32_t n = Count() - 1;
    auto x = [&](int32_t k) { return List[size_t(k)]->Point.X; };
    int32_t i = 0;
    for (int32_t k = 0; k < n; ++k)
        if (x(k) <= StartPos && StartPos < x(k + 1)) {
            i = k;
            break;
        }
    int32_t j = 0;
    for (int32_t k = n; k >= 1; --k)
        if (x(k - 1) < Endpos && Endpos <= x(k)) {
            j = k;
            break;
        }
    if (j - 1 < i) return 0;
    float area = 0;
    for (int32_t k = i; k <= j - 1; ++k) {
        const float a = std::max(StartPos, x(k)), b = std::min(Endpos, x(k + 1));
        area += (GetValueAsCurve(a) + GetValueAsCurve(b)) * (b - a) / 2;
    }
    return area;
}

// ---- edits ----

void TuWaveCurve::AddPoint(float X, float Y) {
    TCurveLock l(*this);
    auto p = std::make_unique<TuWaveCurvePoint>();
    p->Point = {X, Y};
    List.push_back(std::move(p));
    RoundPoint(Count() - 1);
    Sort();
}

void TuWaveCurve::Clear() {
    TCurveLock l(*this);
    List.clear();
    LastGetValueIdx = -1;
}

void TuWaveCurve::Sort() {
    TCurveLock l(*this);
    std::stable_sort(List.begin(), List.end(),
                     [](const auto& a, const auto& b) { return a->Point.X < b->Point.X; });
}

void TuWaveCurve::ResetPoint(int32_t idx) {
    TCurveLock l(*this);
    if (InList(idx)) List[size_t(idx)]->Point.Y = Default;
}

void TuWaveCurve::MovePoint(int32_t idx, float X, float Y) {
    TCurveLock l(*this);
    if (!InList(idx)) return;
    TPointF& p = List[size_t(idx)]->Point;
    if (DisplayMode == dmTrigger || !IsEnd(idx)) p.X = std::clamp(X, 0.0f, 1.0f);
    p.Y = std::max(MinValue, std::min(Y, MaxValue));
    Sort();
}

void TuWaveCurve::RoundPoint(int32_t idx) {
    TCurveLock l(*this);
    if (IsInteger && InList(idx)) List[size_t(idx)]->Point.Y = std::nearbyint(List[size_t(idx)]->Point.Y);
}

void TuWaveCurve::DeletePoint(int32_t idx) {
    TCurveLock l(*this);
    if (!InList(idx) || (DisplayMode != dmTrigger && IsEnd(idx))) return;
    List.erase(List.begin() + idx);
    LastGetValueIdx = -1;
    Sort();
}

void TuWaveCurve::ResetCurve() {
    TCurveLock l(*this);
    Clear();
    AddPoint(0, Default);
    AddPoint(1, Default);
}

// ---- text and state ----

std::string TuWaveCurve::FormatValue(int32_t idx) {
    TCurveLock l(*this);
    if (!InList(idx)) return std::string();
    return FormatOneNumber(formatString, List[size_t(idx)]->Point.Y, "%g") + " " + Symbol;
}

std::string TuWaveCurve::GetAsString() {
    TCurveLock l(*this);
    std::string s;
    s.reserve(List.size() * 16);
    for (const auto& p : List) {
        AppendSingle(s, p->Point.X);
        AppendSingle(s, p->Point.Y);
    }
    return s;
}

bool TuWaveCurve::FromString(const std::string& S) {
    // Checked in full before the curve is touched: a damaged text in a file
    // must not replace a curve with zeros.
    const auto used = static_cast<std::ptrdiff_t>(S.size() / 2 * 2);
    if (!std::all_of(S.begin(), S.begin() + used, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        })) {
        TraceError("curve \"" + caption + "\": the stored points are not hexadecimal text; the curve is kept",
                   true);
        return false;
    }
    const std::string bytes = HexaStringToBytes(S);
    const size_t n = bytes.size() / 8;
    std::vector<TPointF> pts(n);
    for (size_t k = 0; k < n; ++k) {
        pts[k] = {SingleAt(bytes, 8 * k), SingleAt(bytes, 8 * k + 4)};
        if (!std::isfinite(pts[k].X) || !std::isfinite(pts[k].Y)) {
            TraceError("curve \"" + caption + "\": a stored point is not a finite number; the curve is kept",
                       true);
            return false;
        }
    }
    TCurveLock l(*this);
    Clear();
    for (const TPointF& p : pts) {
        List.push_back(std::make_unique<TuWaveCurvePoint>());
        List.back()->Point = p;
        RoundPoint(Count() - 1);
    }
    Sort(); // once for the whole text
    return true;
}

bool TuWaveCurve::ModifiedNow() const {
    return Count() != 2 || List.front()->Point.Y != Default || List.back()->Point.Y != Default;
}

bool TuWaveCurve::HasBeenModified() {
    const uint64_t m = FModified.load(std::memory_order_acquire);
    if (uint32_t(m) == std::bit_cast<uint32_t>(Default)) return (m >> 32) != 0;
    TCurveLock l(*this);
    return ModifiedNow();
}

} // namespace tarvo
