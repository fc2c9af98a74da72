/*
 * Warps video frames through a grid of movable points, using tables that give, for each output
 * pixel, the source pixel it shows. Once gridChanged is called after a change to the points,
 * calcAllCellMatrices updates the cells and raises needPreCaclulateMatrix; the next ProcessVideo
 * that finds no rebuild running starts one on its own thread. That thread fills temporary tables
 * cell by cell through the virtual preCalculateCell, then swaps them in. GeometryLock guards the
 * points and cell matrices, TablesLock the live tables and their size. Mapping runs in parallel
 * slices, by nearest pixel or by four weighted pixels.
 */
#include "modules/video/pgVideoMappingGrid.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGeometry.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uTabFaderElmt.h"
#include "modules/video/uVideoMappingPanel.h"
#include "primitives/uFramePool.h"

namespace tarvo {

// ---- Tables and kernels ----------------------------------------------------------------

TDataBiLinear MakeBiLinear(int32_t X, int32_t Y, double fx, double fy, int32_t W, int32_t H) {
    // The fraction becomes a weight from 0 to 255, so fx = 0.25 gives S = 64. The clamp matters
    // because TruncSource may round up: a source of 2.9999999 gives X = 3 and a fraction just
    // below 0, which has to count as 0.
    const int32_t S = int32_t(std::nearbyint(255.0 * std::clamp(fx, 0.0, 1.0)));
    const int32_t U = int32_t(std::nearbyint(255.0 * std::clamp(fy, 0.0, 1.0)));
    // In the last column or row the neighbour is the pixel itself, so no offset leaves the frame.
    // PackBiLinear recognises this edge by B == A or C == A.
    const int32_t X1 = std::min(X + 1, W - 1), Y1 = std::min(Y + 1, H - 1);
    // S is the share of the right-hand pixels and U that of the lower ones, so S * U, though
    // stored first, belongs to the fourth offset. The four weights add up to 255 * 255 = 65025.
    return {X + Y * W, X1 + Y * W,    X + Y1 * W,    X1 + Y1 * W,
            S * U,     (255 - S) * U, S * (255 - U), (255 - S) * (255 - U)};
}

// A negative entry leaves the destination pixel as it was. Mapped pixels are copied whole, alpha
// included, whereas MapBiLinear keeps the alpha of the destination.
void MapNearest(const TuPixel* ASrc, TuPixel* ADest, const int32_t* ATable, size_t ABegin, size_t AEnd) {
    for (size_t i = ABegin; i < AEnd; ++i)
        if (const int32_t e = ATable[i]; e >= 0) ADest[i] = ASrc[e];
}

// Gets the two fractions back from the products, since xy + xy1 = S * 255. With S = 64 and U =
// 128, xy = 8192 and xy1 = 8128, and 16320 / 255 is exactly 64.
TBiLinearPacked PackBiLinear(const TDataBiLinear& r) {
    // An unmapped pixel gets offset 0 instead of -1, because the AVX2 form gathers from every
    // record before it applies the covered flag.
    if (r.A < 0) return {0, 0, 0, 0, 0};
    // xy = S U, xy1 = S (255 - U), x1y = (255 - S) U.
    const int32_t S = (r.xy + r.xy1) / 255, U = (r.xy + r.x1y) / 255;
    // Right is 0 or 1 and is added to the offset as it is. The step down is a whole row, which
    // does not fit a byte, so only a flag is kept and the mapper supplies the width.
    return {r.A, uint8_t(S), uint8_t(U), uint8_t(r.B != r.A),
            uint8_t(PackedCovered | (r.C != r.A ? PackedDown : 0))};
}

namespace {

// Output pixels [ABegin, AEnd); an uncovered pixel reads pixel 0 with all
// weights 0 and keeps what the frame holds.
inline void MapBiLinearScalar(const uint32_t* __restrict src, uint32_t* __restrict dst,
                              const TBiLinearPacked* __restrict t, int32_t AW, size_t ABegin, size_t AEnd) {
    for (size_t i = ABegin; i < AEnd; ++i) {
        const TBiLinearPacked r = t[i];
        if (!(r.Down & PackedCovered)) continue;
        // The neighbours follow from A: one pixel to the right, AW pixels down. At the right or
        // bottom edge the step is 0 and the edge pixel is used twice.
        const int32_t ia = r.A, ib = ia + r.Right, ic = ia + ((r.Down & PackedDown) ? AW : 0),
                      id = ic + r.Right;
        const uint32_t a = src[ia], b = src[ib], c = src[ic], d = src[id];
        const uint32_t S = r.S, U = r.U;
        const uint32_t wd = S * U, wb = S * (255 - U), wc = (255 - S) * U, wa = (255 - S) * (255 - U);
        // The sum is at most 255 * 65025 = 16581375, well within 32 bits. The shift divides by
        // 65536, so a channel of 255 in all four pixels comes out as 253. Channel has to use the
        // same shift, or the pixels left over at the end of a slice would differ from the rest.
        auto ch = [&](int k) {
            return ((((a >> k) & 0xFFu) * wa + ((b >> k) & 0xFFu) * wb + ((c >> k) & 0xFFu) * wc +
                     ((d >> k) & 0xFFu) * wd) >>
                    16)
                   << k;
        };
        // The alpha byte keeps what the frame holds (opaque from the erase).
        dst[i] = (dst[i] & 0xFF000000u) | ch(0) | ch(8) | ch(16);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// One channel (at bit K) of eight pixels: (sum of byte x weight) >> 16, in place.
template <int K>
__attribute__((target("avx2"))) inline __m256i Channel(__m256i a, __m256i b, __m256i c, __m256i d, __m256i wa,
                                                       __m256i wb, __m256i wc, __m256i wd) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    // A lambda is a function of its own, so it needs the target attribute itself for the AVX2
    // intrinsics to be inlined into it.
    auto at = [byte](__m256i v) __attribute__((target("avx2"))) {
        return _mm256_and_si256(_mm256_srli_epi32(v, K), byte);
    };
    __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(at(a), wa), _mm256_mullo_epi32(at(b), wb));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(at(c), wc));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(at(d), wd));
    return _mm256_slli_epi32(_mm256_srli_epi32(sum, 16), K);
}

// Eight pixels at a time: gathers of the four source pixels, 32-bit weighted
// sums per channel; the same integers as the scalar form.
__attribute__((target("avx2"))) void MapBiLinearAvx2(const uint32_t* src, uint32_t* dst,
                                                     const TBiLinearPacked* t, int32_t AW, size_t ABegin,
                                                     size_t AEnd) {
    const __m256i byte = _mm256_set1_epi32(0xFF), c255 = _mm256_set1_epi32(255), w = _mm256_set1_epi32(AW);
    const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u)), one = _mm256_set1_epi32(1),
                  two = _mm256_set1_epi32(2);
    // Moves the even 32-bit words, the offsets, to the low half and the odd ones, the packed
    // bytes, to the high half.
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const int* s = reinterpret_cast<const int*>(src);
    size_t i = ABegin;
    for (; i + 8 <= AEnd; i += 8) {
        // Records (A, meta) x 8 into a vector of A and one of meta.
        const __m256i r0 =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i)), split);
        const __m256i r1 = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 4)), split);
        // After the split each register has four offsets below and four packed words above. 0x20
        // joins the two low halves and 0x31 the two high ones, which keeps the pixels in order.
        const __m256i A = _mm256_permute2x128_si256(r0, r1, 0x20),
                      M = _mm256_permute2x128_si256(r0, r1, 0x31);
        // Read as a little-endian word, the record has S in bits 0 to 7, U in 8 to 15, Right in 16
        // to 23 and Down above. These shifts depend on the field order and the 8-byte size of
        // TBiLinearPacked.
        const __m256i S = _mm256_and_si256(M, byte), U = _mm256_and_si256(_mm256_srli_epi32(M, 8), byte);
        const __m256i right = _mm256_and_si256(_mm256_srli_epi32(M, 16), byte);
        const __m256i flags = _mm256_srli_epi32(M, 24);
        // The flag values 2 and 1 are written out here, so they have to stay equal to
        // PackedCovered and PackedDown.
        const __m256i covered = _mm256_cmpeq_epi32(_mm256_and_si256(flags, two), two);
        // The comparison gives all ones or all zeros, and masking the width with it gives AW or 0
        // without a branch.
        const __m256i down = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(flags, one), one), w);
        const __m256i ib = _mm256_add_epi32(A, right), ic = _mm256_add_epi32(A, down),
                      id = _mm256_add_epi32(ic, right);
        // All eight lanes are read, covered or not. Uncovered records have offset 0 and no steps,
        // so they read pixel 0, which exists whenever there are pixels to map.
        const __m256i a = _mm256_i32gather_epi32(s, A, 4), b = _mm256_i32gather_epi32(s, ib, 4);
        const __m256i c = _mm256_i32gather_epi32(s, ic, 4), d = _mm256_i32gather_epi32(s, id, 4);
        const __m256i nS = _mm256_sub_epi32(c255, S), nU = _mm256_sub_epi32(c255, U);
        const __m256i wa = _mm256_mullo_epi32(nS, nU), wb = _mm256_mullo_epi32(S, nU);
        const __m256i wc = _mm256_mullo_epi32(nS, U), wd = _mm256_mullo_epi32(S, U);
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i old = _mm256_loadu_si256(out);
        const __m256i rgb = _mm256_or_si256(
            Channel<0>(a, b, c, d, wa, wb, wc, wd),
            _mm256_or_si256(Channel<8>(a, b, c, d, wa, wb, wc, wd), Channel<16>(a, b, c, d, wa, wb, wc, wd)));
        const __m256i mapped = _mm256_or_si256(_mm256_and_si256(old, alpha), rgb);
        // Uncovered lanes are written back with their old value, so all eight pixels must belong
        // to this slice alone. The loop condition ensures that by never passing AEnd.
        _mm256_storeu_si256(out, _mm256_blendv_epi8(old, mapped, covered));
    }
    // The last pixels, seven at most, do not fill a vector and go through the scalar form,
    // starting where the loop stopped.
    MapBiLinearScalar(src, dst, t, AW, i, AEnd);
}
#endif

} // namespace

// The table must have been built for a source of width AW: the records do not hold the row length,
// so another width would fetch the lower pixels from the wrong place.
void MapBiLinear(const TuPixel* ASrc, TuPixel* ADest, const TBiLinearPacked* ATable, int32_t AW,
                 size_t ABegin, size_t AEnd) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is asked once per process. Only the functions marked with the target attribute
    // use AVX2, so the program still runs on processors without it.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return MapBiLinearAvx2(&ASrc->I, &ADest->I, ATable, AW, ABegin, AEnd);
#endif
    MapBiLinearScalar(&ASrc->I, &ADest->I, ATable, AW, ABegin, AEnd);
}

namespace {

// A few threads kept for the whole process; one frame's slices at a time.
class TSlicePool {
  public:
    ~TSlicePool() {
        {
            // Quit is set under M so that a worker which has just tested its wait condition, but
            // does not sleep yet, cannot miss the notification.
            std::lock_guard l(M);
            Quit = true;
        }
        Wake.notify_all();
        for (std::thread& t : Threads)
            t.join();
    }
    // Runs f(0) to f(k - 1) and returns when all have finished. The caller takes slices too, so 4
    // slices need only 3 threads. A slice must not call Run with more than one slice itself,
    // because RunLock is already held for the whole batch.
    void Run(int32_t k, const std::function<void(int32_t)>& f) {
        if (k <= 1) return f(0);
        std::lock_guard run(RunLock);
        {
            std::unique_lock l(M);
            // Threads are added when a batch needs more than any before it, and are then kept. New
            // ones block on M until the batch is set up below.
            while (int32_t(Threads.size()) < k - 1)
                Threads.emplace_back([this] { Loop(); });
            // Keeping only the address is enough, because Run does not return, and so f stays
            // alive, until Pending is 0.
            Proc = &f;
            Next = 0;
            Total = k;
            Pending = k;
        }
        Wake.notify_all();
        std::unique_lock l(M);
        while (Next < Total) {
            const int32_t s = Next++;
            // M is released while a slice runs; otherwise the slices would run one after another.
            l.unlock();
            f(s);
            l.lock();
            --Pending;
        }
        // When Next reaches Total the slices are all claimed but not necessarily finished, so the
        // caller still waits for the workers.
        Done.wait(l, [this] { return Pending == 0; });
        Proc = nullptr;
    }

  private:
    void Loop() {
        std::unique_lock l(M);
        for (;;) {
            // Next is tested as well as Proc, so a worker that wakes after the last slice was
            // claimed goes back to sleep.
            Wake.wait(l, [this] { return Quit || (Proc && Next < Total); });
            if (Quit) return;
            const int32_t s = Next++;
            // Next and Proc are read under the same lock, so the slice number and the function
            // belong to the same batch.
            const std::function<void(int32_t)>* f = Proc;
            l.unlock();
            (*f)(s);
            l.lock();
            if (--Pending == 0) Done.notify_all();
        }
    }
    // RunLock is held for a whole batch and keeps batches apart; M guards the fields below and is
    // held only briefly.
    std::mutex RunLock, M;
    std::condition_variable Wake, Done;
    const std::function<void(int32_t)>* Proc = nullptr;
    // Next is the next slice to hand out and Pending the number not yet finished, so Pending
    // reaches 0 only after Next has reached Total.
    int32_t Next = 0, Total = 0, Pending = 0;
    bool Quit = false;
    std::vector<std::thread> Threads;
};

// A source position truncated towards zero; positions within a millionth of a
// pixel below an integer count as that integer, so that a cell mapped onto
// itself reproduces its pixels despite the rounding of the inverse. False when
// the value is not finite or leaves the int range.
bool TruncSource(double v, int32_t& AOut) {
    // The range is tested before the cast, since converting a double outside the int range is
    // undefined in C++.
    if (!std::isfinite(v) || v <= -2147483648.0 || v >= 2147483647.0) return false;
    const double r = std::nearbyint(v);
    // For example 2.9999999 gives 3, 2.5 gives 2 and -0.5 gives 0.
    AOut = int32_t(std::fabs(v - r) < 1e-6 ? r : std::trunc(v));
    return true;
}

int32_t RoundToInt32(double v) {
    return VideoRound(v);
}

bool PointOnSegment(TPointF a, TPointF b, double px, double py) {
    // The cross product is the distance from the line times the length of the edge, so the limit
    // below allows a distance of 1e-9 whatever the length.
    const double cross = (double(b.X) - a.X) * (py - a.Y) - (double(b.Y) - a.Y) * (px - a.X);
    const double len = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
    // If both ends coincide, the cross product is 0 and the box test that follows accepts only
    // that corner.
    if (std::fabs(cross) > 1e-9 * std::max(len, 1e-12)) return false;
    return px >= std::min(a.X, b.X) - 1e-12 && px <= std::max(a.X, b.X) + 1e-12 &&
           py >= std::min(a.Y, b.Y) - 1e-12 && py <= std::max(a.Y, b.Y) + 1e-12;
}

bool SwitchOn(const TuSwitch* S) {
    return S && S->IsOn();
}

} // namespace

// The pool is created on first use and shared by all callers; batches of more than one slice from
// different threads wait for each other.
void RunMappingSlices(int32_t ASlices, const std::function<void(int32_t)>& AProc) {
    static TSlicePool pool;
    pool.Run(ASlices, AProc);
}

// Counts the edges to the left of the point; an odd number means inside. The corners must follow
// each other around the cell, but either direction works, as do concave cells.
bool pointInQuad(const TPointF (&q)[4], float px, float py) {
    // A pixel on an edge belongs to the cell: neighbouring cells share their
    // edges, and the plain crossing test leaves such pixels out of both.
    for (int k = 0; k < 4; ++k)
        if (PointOnSegment(q[k], q[(k + 3) % 4], px, py)) return true;
    bool inside = false;
    for (int k = 0; k < 4; ++k) {
        const TPointF c = q[k], p = q[(k + 3) % 4];
        // Each edge excludes its lower Y and includes its upper one, so a corner level with the
        // point is not counted twice. Horizontal edges never pass, so the division below is not by
        // zero.
        if ((c.Y < py && py <= p.Y) || (p.Y < py && py <= c.Y)) {
            const float xc = c.X + (py - c.Y) / (p.Y - c.Y) * (p.X - c.X);
            if (px > xc) inside = !inside;
        }
    }
    return inside;
}

// Divides the adjugate by the determinant. On failure AOut is left untouched, and as the result is
// built in a separate matrix, AOut may be this very matrix.
bool TCellMatrix::Inverse(TCellMatrix& AOut) const {
    const auto& a = m;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (det == 0 || !std::isfinite(det)) return false;
    const double k = 1.0 / det;
    TCellMatrix r;
    r.m[0][0] = k * (a[1][1] * a[2][2] - a[1][2] * a[2][1]);
    r.m[0][1] = k * (a[0][2] * a[2][1] - a[0][1] * a[2][2]);
    r.m[0][2] = k * (a[0][1] * a[1][2] - a[0][2] * a[1][1]);
    r.m[1][0] = k * (a[1][2] * a[2][0] - a[1][0] * a[2][2]);
    r.m[1][1] = k * (a[0][0] * a[2][2] - a[0][2] * a[2][0]);
    r.m[1][2] = k * (a[0][2] * a[1][0] - a[0][0] * a[1][2]);
    r.m[2][0] = k * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    r.m[2][1] = k * (a[0][1] * a[2][0] - a[0][0] * a[2][1]);
    r.m[2][2] = k * (a[0][0] * a[1][1] - a[0][1] * a[1][0]);
    AOut = r;
    return true;
}

// ---- TpgVideo_Mapping_Grid_Base ------------------------------------------------------------

TpgVideo_Mapping_Grid_Base::~TpgVideo_Mapping_Grid_Base() {
    // Video jobs stop first because ProcessVideo is what starts rebuilds. The posted
    // recalculations carry this object's address and are removed last.
    StopVideoJobs();
    StopRebuild();
    if (TuMessagesHandler* h = MessagesHandler(qtRealTimeOther)) h->DeleteAllMessages(this);
}

// Tells the rebuild to give up at its next cell and waits for it. The flag is not cleared here, so
// no new rebuild starts afterwards. A second call finds nothing to join, which lets derived
// destructors call this before the base does.
void TpgVideo_Mapping_Grid_Base::StopRebuild() {
    FStopRebuild = true;
    if (FRebuild.joinable()) FRebuild.join();
}

void TpgVideo_Mapping_Grid_Base::WaitForRebuild() {
    // Unlike StopRebuild, this lets the running rebuild finish and swap in its tables.
    if (FRebuild.joinable()) FRebuild.join();
}

void TpgVideo_Mapping_Grid_Base::onQuery() {
    SetCaption("Video Mapping");
    QueryLabel1 = "Number of lines max";
    QueryDefaultValue1 = 4;
    QueryMinValue1 = 1;
    QueryMaxValue1 = MappingGridMax;
    QueryLabel2 = "Number of columns max";
    QueryDefaultValue2 = 4;
    QueryMinValue2 = 1;
    QueryMaxValue2 = MappingGridMax;
}

void TpgVideo_Mapping_Grid_Base::CreateControls() {
    CreateBypass(false);
    CreateControlLocation();
    doCreateVideoControls(1, 1);
    // Below 1 the choice falls back to 4, and above the limit it is cut to MappingGridMax, the
    // highest index SetPoint accepts.
    nbLinesMax = QueryIdx1 < 1 ? 4 : std::min(QueryIdx1, MappingGridMax);
    nbColumnsMax = QueryIdx2 < 1 ? 4 : std::min(QueryIdx2, MappingGridMax);
    auto count = [this](const char* ACaption, int32_t AMax, bool ASeparator) {
        TuFader* f = TuFader::CreateIntSlider(this, ACaption, 0, 0, "");
        registerControl(f, true, true, true);
        f->CallBackID = idMappingGridSize;
        if (ASeparator) SetSeparator(f, true, "grid settings");
        f->SetMinMax(1, float(AMax));
        // Set without the callback, because a change of grid size would run doReset while the
        // controls are still being created.
        f->SetValueNoCallBack(float(AMax));
        f->DefaultValue = float(AMax);
        return f;
    };
    nbLines = count("nb lines", nbLinesMax, true);
    nbColumns = count("nb columns", nbColumnsMax, false);
    // There is one more line and column of points than of cells: 4 by 4 cells have 25 points.
    const int32_t len = (nbLinesMax + 1) * (nbColumnsMax + 1);
    auto array = [&](const char* ACaption, bool ASeparator) {
        TuFader* f = TuFader::CreateArrayValue(this, ACaption, 0, 0, "", "%g");
        registerControl(f, true, true, true);
        f->CallBackID = idMappingArrays;
        if (ASeparator) SetSeparator(f, true, "grid points");
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->EVT->setLen(len);
        return f;
    };
    ArrayX = array("array X", true);
    ArrayY = array("array Y", false);
    auto led = [this](const char* ACaption, bool AVisible, bool AOn) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, ACaption, 0, 0);
        registerControl(s, true, false, AVisible);
        s->SetValueNoCallBack(AOn ? 1 : 0);
        s->DefaultValue = AOn ? 1 : 0;
        return s;
    };
    DrawGrid = led("draw grid", true, true);
    hiQuality = led("hi quality", false, false);
    OnBypass = [this] { SetBackGroundCanvasControlByPointer(nullptr); };
    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    constexpr float PanelHeight = 160;
    auto* panel =
        new TuVideoMappingGridPanel(this, L, T, PanelHeight * 16 / 9, PanelHeight, nbLinesMax, nbColumnsMax);
    panel->FModuleParent = this;
    panel->SetVisible(true);
    panCtrl = panel;
    // Comes last because it fills the arrays and moves the points of the panel made above.
    doReset();
}

// Clears the cached pointer to a control that is going away. The other methods test these pointers
// and fall back to a default or do nothing.
void TpgVideo_Mapping_Grid_Base::ForgetControl(const TuFader* AControl) {
    for (TuFader** f : {&ArrayX, &ArrayY, &nbLines, &nbColumns})
        if (*f == AControl) *f = nullptr;
    if (hiQuality == AControl) hiQuality = nullptr;
    if (DrawGrid == AControl) DrawGrid = nullptr;
    TpgVideo_Base::ForgetControl(AControl);
}

TuVideoMappingGridPanel* TpgVideo_Mapping_Grid_Base::GridPanel() const {
    return dynamic_cast<TuVideoMappingGridPanel*>(panCtrl);
}

int32_t TpgVideo_Mapping_Grid_Base::Lines() const {
    // The clamp keeps cell indexes within the grid sizes fixed at creation, whatever value was
    // loaded. Without a slider the maximum applies.
    return nbLines ? std::clamp(VideoRound(nbLines->EVT->GetValue()), 1, nbLinesMax) : nbLinesMax;
}

int32_t TpgVideo_Mapping_Grid_Base::Columns() const {
    return nbColumns ? std::clamp(VideoRound(nbColumns->EVT->GetValue()), 1, nbColumnsMax) : nbColumnsMax;
}

TGridPoints TpgVideo_Mapping_Grid_Base::Points() const {
    std::lock_guard l(GeometryLock);
    // Returns a copy, so callers can walk the points without holding the lock.
    return points;
}

void TpgVideo_Mapping_Grid_Base::SetPoint(int32_t ALine, int32_t AColumn, TPointF AValue) {
    // MappingGridMax itself is a valid index, as there is one more point than cells. Only the
    // point changes here; cells and tables follow after gridChanged.
    if (ALine < 0 || ALine > MappingGridMax || AColumn < 0 || AColumn > MappingGridMax) return;
    std::lock_guard l(GeometryLock);
    points[size_t(ALine)][size_t(AColumn)] = AValue;
}

void TpgVideo_Mapping_Grid_Base::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                          intptr_t LParam) {
    // Only messages with LParam 0 are handled here; others, and unknown identifiers, go to the
    // base class.
    if (LParam == 0) {
        if (WParam == idMappingArrays) return arraysToPoints();
        if (WParam == idMappingGridSize) return doReset();
        if (WParam == idMappingCalcCells) return calcAllCellMatrices();
    }
    TpgVideo_Base::CallBack(Sender, Msg, WParam, LParam);
}

void TpgVideo_Mapping_Grid_Base::doReset() {
    const int32_t L = Lines(), C = Columns();
    {
        std::lock_guard l(GeometryLock);
        // Spreads the points evenly over 0 to 1: with 4 columns, column 1 is at 0.25 and column 4
        // at 1. This is the grid that shows the picture unwarped.
        for (int32_t i = 0; i <= L; ++i)
            for (int32_t j = 0; j <= C; ++j)
                points[size_t(i)][size_t(j)] = TPointF{float(j) / float(C), float(i) / float(L)};
    }
    // The lock is released by now, because gridChanged reads the points through Points, which
    // takes it again.
    if (TuVideoMappingGridPanel* p = GridPanel()) p->updatePointsPositions();
    gridChanged();
}

TPointF TpgVideo_Mapping_Grid_Base::getPixelIncrement() const {
    const float w = VideoSizeX, h = VideoSizeY;
    // One pixel in grid units, so 1 / 1920 for a frame 1920 wide. While no size is known, 1 / 1024
    // avoids a division by zero.
    return TPointF{w == 0 ? 1.0f / 1024 : 1 / w, h == 0 ? 1.0f / 1024 : 1 / h};
}

void TpgVideo_Mapping_Grid_Base::gridChanged() {
    pointsToArrays();
    TuMessagesHandler* h = MessagesHandler(qtRealTimeOther);
    if (!h) return calcAllCellMatrices();
    // The cells are recalculated later by the message handler, through CallBack. Without a handler
    // it is done at once.
    h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                    MsgControl, idMappingCalcCells, 0, 0);
}

void TpgVideo_Mapping_Grid_Base::pointsToArrays() {
    if (!ArrayX || !ArrayY) return;
    const int32_t L = Lines(), C = Columns(), n = (L + 1) * (C + 1);
    const TGridPoints p = Points();
    ArrayX->EVT->setLen(n);
    ArrayY->EVT->setLen(n);
    for (int32_t i = 0, k = 0; i <= L; ++i)
        for (int32_t j = 0; j <= C; ++j, ++k) {
            ArrayX->EVT->SetArrayValue(k, p[size_t(i)][size_t(j)].X);
            ArrayY->EVT->SetArrayValue(k, p[size_t(i)][size_t(j)].Y);
        }
    ArrayX->NeedUpdate = LongBoolTrue;
    ArrayY->NeedUpdate = LongBoolTrue;
}

void TpgVideo_Mapping_Grid_Base::arraysToPoints() {
    if (!ArrayX || !ArrayY) return;
    const int32_t L = Lines(), C = Columns();
    // If the arrays are shorter than the grid, the remaining points keep their values, and
    // gridChanged then writes the arrays back at full length.
    const int32_t n = std::max(0, std::min(ArrayX->EVT->Flen, ArrayY->EVT->Flen));
    {
        std::lock_guard l(GeometryLock);
        int32_t k = 0;
        for (int32_t i = 0; i <= L && k < n; ++i)
            for (int32_t j = 0; j <= C && k < n; ++j, ++k)
                points[size_t(i)][size_t(j)] =
                    TPointF{ArrayX->EVT->GetArrayValue(k), ArrayY->EVT->GetArrayValue(k)};
    }
    if (TuVideoMappingGridPanel* p = GridPanel()) p->updatePointsPositions();
    gridChanged();
}

void TpgVideo_Mapping_Grid_Base::calcAllCellMatrices() {
    const int32_t L = Lines(), C = Columns();
    {
        std::lock_guard l(GeometryLock);
        for (int32_t i = 0; i < L; ++i)
            for (int32_t j = 0; j < C; ++j)
                calcCellMatrix(i, j);
    }
    // Raised after the cells are done, so a rebuild that it triggers copies finished matrices.
    needPreCaclulateMatrix = true;
}

void TpgVideo_Mapping_Grid_Base::drawGridOnFrame(TuFrame* AFrame) {
    if (!AFrame || !SwitchOn(DrawGrid)) return;
    const int32_t L = Lines(), C = Columns();
    const double W = AFrame->Width(), H = AFrame->Height();
    // Draws the current points, not those of the tables, so the lines follow a drag at once while
    // the picture catches up after the rebuild.
    const TGridPoints p = Points();
    const TuVideoMappingGridPanel* panel = GridPanel();
    const TAlphaColor color = panel ? panel->LineColor : TAlphaColor(0xFFFFFFFF);
    auto at = [&](int32_t i, int32_t j) {
        const TPointF q = p[size_t(i)][size_t(j)];
        return std::pair{RoundToInt32(W * q.X), RoundToInt32(H * q.Y)};
    };
    for (int32_t i = 0; i <= L; ++i)
        for (int32_t j = 0; j < C; ++j) {
            const auto [x1, y1] = at(i, j);
            const auto [x2, y2] = at(i, j + 1);
            AFrame->Line(x1, y1, x2, y2, color, true, false);
        }
    for (int32_t j = 0; j <= C; ++j)
        for (int32_t i = 0; i < L; ++i) {
            const auto [x1, y1] = at(i, j);
            const auto [x2, y2] = at(i + 1, j);
            AFrame->Line(x1, y1, x2, y2, color, true, false);
        }
}

void TpgVideo_Mapping_Grid_Base::startPreCalculateMatrix(int32_t lines, int32_t columns, int32_t width,
                                                         int32_t height) {
    if (RebuildStopping()) return;
    // The previous rebuild has ended (processingPreCalculateMatrix is false).
    if (FRebuild.joinable()) FRebuild.join();
    processingPreCalculateMatrix = true;
    CalculatedMatrixSize = int64_t(width) * height;
    // The size is noted when the rebuild is requested, not when it ends, so later frames of this
    // size do not ask again.
    CalculatedMatrixW = width;
    CalculatedMatrixH = height;
    // An exception leaving a thread would end the program, so it is caught here; the live tables
    // then stay as they were. The flag is lowered on either path, or no rebuild could ever follow.
    FRebuild = std::thread([this, lines, columns, width, height] {
        try {
            Rebuild(lines, columns, width, height);
        } catch (...) {
        }
        processingPreCalculateMatrix = false;
    });
}

void TpgVideo_Mapping_Grid_Base::Rebuild(int32_t lines, int32_t columns, int32_t width, int32_t height) {
    const int64_t n64 = int64_t(width) * height;
    // Source offsets are stored as 32-bit integers, so a frame with more pixels than that gets no
    // tables.
    if (width <= 0 || height <= 0 || n64 > std::numeric_limits<int32_t>::max()) return;
    const size_t n = size_t(n64);
    // -1 marks pixels that no cell has claimed; the grid variant also uses it to detect overlaps.
    NearestTmp.assign(n, -1);
    BiLinearTmp.assign(n, TDataBiLinear{-1, -1, -1, -1, -1, -1, -1, -1});
    {
        std::lock_guard l(GeometryLock);
        // Points and cell data are copied under one lock, so the whole rebuild works on a single
        // state of the grid while the user goes on moving points.
        rebuildPoints = points;
        snapshotGeometry();
    }
    for (int32_t i = 0; i < lines; ++i)
        for (int32_t j = 0; j < columns; ++j) {
            // Checked once per cell, so stopping waits for the current cell at most in this loop.
            // Returning here leaves the live tables untouched.
            if (RebuildStopping()) return;
            preCalculateCell(lines, columns, i, j, width, height);
        }
    // The new live tables are made outside the lock and swapped in under it.
    std::vector<TBiLinearPacked> packed(n);
    for (size_t i = 0; i < n; ++i)
        packed[i] = PackBiLinear(BiLinearTmp[i]);
    std::vector<int32_t> nearest = NearestTmp;
    // Declared after the two vectors, so it is released before the old tables, which the swaps put
    // into them, are freed.
    std::lock_guard l(TablesLock);
    BiLinear.swap(packed);
    Nearest.swap(nearest);
    LiveW = width;
    LiveH = height;
}

void TpgVideo_Mapping_Grid_Base::ProcessVideo() {
    // Without an input frame the outputs and the background picture are cleared, so no old picture
    // stays on show.
    TuFrame* in = JobFrame(1);
    if (!in) {
        ClearInOut();
        SetBackGroundCanvasControlByPointer(nullptr);
        return;
    }
    ExtendLease(in);
    TuFrame* out = LeaseFrame(in);
    if (!out) return;
    // Pixels that no table entry covers are skipped by the mappers, so whatever the erase leaves
    // here is what they show.
    out->Erase();
    const int32_t W = in->Width(), H = in->Height();
    VideoSizeX = float(W);
    VideoSizeY = float(H);
    // The frame that asks for tables of a new shape is black, however soon
    // they come (the old shape's tables map nothing of it).
    bool newShape = false;
    // A change that arrives during a rebuild leaves the flag up, and a later frame starts the next
    // one. Until then tables of the same size stay in use.
    if ((CalculatedMatrixW != W || CalculatedMatrixH != H || needPreCaclulateMatrix) &&
        !processingPreCalculateMatrix) {
        newShape = CalculatedMatrixW != W || CalculatedMatrixH != H;
        // Cleared before the start, so a change made while the rebuild runs raises it again and is
        // not lost.
        needPreCaclulateMatrix = false;
        startPreCalculateMatrix(Lines(), Columns(), W, H);
    }
    const size_t n = size_t(std::max(0, W)) * size_t(std::max(0, H));
    const TuPixel* s = in->GetData();
    TuPixel* d = out->GetData();
    // Tables of another size map nothing: the frame stays black.
    std::unique_lock tables(TablesLock);
    if (s && d && !newShape && LiveW == W && LiveH == H) {
        // Slice i covers i * n / k up to (i + 1) * n / k, without gaps or overlaps: 1000 pixels in
        // 3 slices split at 333 and 666.
        const int32_t k = GetDisplayScaleFactor(W);
        LastSlices = k;
        const bool hq = SwitchOn(hiQuality);
        if (hq && BiLinear.size() == n)
            RunMappingSlices(
                k, [&](int32_t i) { MapBiLinear(s, d, BiLinear.data(), W, i * n / k, (i + 1) * n / k); });
        else if (!hq && Nearest.size() == n)
            RunMappingSlices(
                k, [&](int32_t i) { MapNearest(s, d, Nearest.data(), i * n / k, (i + 1) * n / k); });
    }
    tables.unlock();
    drawGridOnFrame(out);
    SetBackGroundCanvasControlByPointer(out);
    Publish(1, out);
}

void TpgVideo_Mapping_Grid_Base::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The callbacks are switched off while loading, since a changed grid size would run doReset
    // and overwrite the points with an even grid.
    for (TuFader* f : {nbLines, nbColumns})
        if (f) f->CallBackID = -1;
    TpgVideo_Base::LoadData(AIniFile, nam);
    for (TuFader* f : {nbLines, nbColumns})
        if (f) f->CallBackID = idMappingGridSize;
    // Takes the loaded arrays over as points, now that the line and column counts are known.
    arraysToPoints();
}

void TpgVideo_Mapping_Grid_Base::SavePreset(TuMemIniFile& AIniFile, const std::string& context,
                                            int32_t AScope) {
    TpgVideo_Base::SavePreset(AIniFile, context, AScope);
    for (TuFader* f : {nbLines, nbColumns, ArrayX, ArrayY})
        if (f) f->SaveDataPreset(AIniFile, context + PresetUIDStr);
}

void TpgVideo_Mapping_Grid_Base::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                            float AFadeTime, int32_t AScope, int32_t AShape) {
    // AFadeTime goes only to the base class; the points jump to their preset values.
    TpgVideo_Base::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    for (TuFader* f : {nbLines, nbColumns})
        if (f) {
            f->CallBackID = -1;
            f->LoadDataPreset(AIniFile, context + PresetUIDStr);
            f->CallBackID = idMappingGridSize;
        }
    // The callbacks are live again here, but the sizes are already set. arraysToPoints needs them
    // first, as they decide how the flat arrays are cut into lines.
    for (TuFader* f : {ArrayX, ArrayY})
        if (f) f->LoadDataPreset(AIniFile, context + PresetUIDStr);
    arraysToPoints();
}

// ---- Projection -------------------------------------------------------------------------------

TpgVideo_Mapping_Grid_Projection::~TpgVideo_Mapping_Grid_Projection() {
    // This has to happen here as well as in the base: the rebuild thread calls this class's
    // snapshotGeometry and preCalculateCell, which can no longer be reached once this destructor
    // has ended.
    StopVideoJobs();
    StopRebuild();
}

void TpgVideo_Mapping_Grid_Projection::CreateControls() {
    TpgVideo_Mapping_Grid_Base::CreateControls();
}

// Finds the projective transform from the unit square to the cell, and its inverse. The caller
// must hold GeometryLock, because the rebuild copies these results under it.
void TpgVideo_Mapping_Grid_Projection::calcCellMatrix(int32_t i, int32_t j) {
    const TPointF q0 = points[size_t(i)][size_t(j)], q1 = points[size_t(i)][size_t(j + 1)];
    const TPointF q2 = points[size_t(i + 1)][size_t(j + 1)], q3 = points[size_t(i + 1)][size_t(j)];
    const double x0 = q0.X, y0 = q0.Y, x1 = q1.X, y1 = q1.Y, x2 = q2.X, y2 = q2.Y, x3 = q3.X, y3 = q3.Y;
    CalcRect[size_t(i)][size_t(j)] =
        TRectF{std::min({q0.X, q1.X, q2.X, q3.X}), std::min({q0.Y, q1.Y, q2.Y, q3.Y}),
               std::max({q0.X, q1.X, q2.X, q3.X}), std::max({q0.Y, q1.Y, q2.Y, q3.Y})};
    // Both are 0 for a parallelogram, which makes g and h 0 and the transform affine.
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double det = dx1 * dy2 - dx2 * dy1;
    bool& valid = CellValid[size_t(i)][size_t(j)];
    // Set first, so that an early return marks the cell as unusable instead of keeping the result
    // of an earlier shape.
    valid = false;
    // A degenerate quadrilateral has no projective transform: the cell maps nothing.
    if (det == 0 || !std::isfinite(det)) return;
    // Example: with top corners at x 0.25 and 0.75, bottom corners at 0 and 1, and y from 0 to 1,
    // sx = 0.5, sy = 0 and det = -1, so g = 0 and h = -0.5.
    const double g = (sx * dy2 - sy * dx2) / det, h = (dx1 * sy - dy1 * sx) / det;
    TCellMatrix& M = Matrix[size_t(i)][size_t(j)];
    // The matrix is used with row vectors: (s, t, 1) times M gives (x w, y w, w). preCalculateCell
    // has to index the inverse in the same way.
    M.m[0][0] = x1 - x0 + g * x1, M.m[0][1] = y1 - y0 + g * y1, M.m[0][2] = g;
    M.m[1][0] = x3 - x0 + h * x3, M.m[1][1] = y3 - y0 + h * y3, M.m[1][2] = h;
    M.m[2][0] = x0, M.m[2][1] = y0, M.m[2][2] = 1;
    valid = M.Inverse(MatrixInv[size_t(i)][size_t(j)]);
}

void TpgVideo_Mapping_Grid_Projection::snapshotGeometry() {
    rebuildRect = CalcRect;
    rebuildInv = MatrixInv;
    rebuildValid = CellValid;
}

void TpgVideo_Mapping_Grid_Projection::preCalculateCell(int32_t lines, int32_t columns, int32_t i, int32_t j,
                                                        int32_t W, int32_t H) {
    if (!rebuildValid[size_t(i)][size_t(j)]) return;
    // Whole-number division: a width of 1922 with 4 columns gives cells of 480 source pixels.
    const int32_t cellW = W / columns, cellH = H / lines;
    const TRectF& r = rebuildRect[size_t(i)][size_t(j)];
    const auto& m = rebuildInv[size_t(i)][size_t(j)].m;
    // The bounding box, clipped to the frame on both sides.
    const int32_t xa = std::max(0, RoundToInt32(double(r.Left) * W)),
                  xb = std::min(W - 1, RoundToInt32(double(r.Right) * W));
    const int32_t ya = std::max(0, RoundToInt32(double(r.Top) * H)),
                  yb = std::min(H - 1, RoundToInt32(double(r.Bottom) * H));
    for (int32_t y = ya; y <= yb; ++y)
        for (int32_t x = xa; x <= xb; ++x) {
            const double u = double(x) / W, v = double(y) / H;
            // A w of 0 makes the quotients below infinite or not a number, and TruncSource then
            // rejects the pixel.
            const double w = u * m[0][2] + v * m[1][2] + m[2][2];
            // With 480-pixel cells, column 1 and a position halfway across, sx is 720.
            const double sx = cellW * (j + (u * m[0][0] + v * m[1][0] + m[2][0]) / w);
            const double sy = cellH * (i + (u * m[0][1] + v * m[1][1] + m[2][1]) / w);
            int32_t X, Y;
            if (!TruncSource(sx, X) || !TruncSource(sy, Y)) continue;
            // The far edge is included, so pixels on an edge shared by two cells are not left
            // black.
            if (X < cellW * j || X > cellW * (j + 1) || Y < cellH * i || Y > cellH * (i + 1) || X >= W ||
                Y >= H)
                continue;
            const size_t idx = size_t(x) + size_t(y) * size_t(W);
            // Nothing checks for an earlier entry, so where cells overlap the later one wins, the
            // opposite of TpgVideo_Mapping_Grid.
            BiLinearTmp[idx] = MakeBiLinear(X, Y, sx - X, sy - Y, W, H);
            NearestTmp[idx] = X + W * Y;
        }
}

// ---- Perspective ---------------------------------------------------------------------------

TpgVideo_Mapping_Perspective::~TpgVideo_Mapping_Perspective() {
    StopVideoJobs();
    StopRebuild();
}

void TpgVideo_Mapping_Perspective::CreateControls() {
    // Must be set before the inherited call, which derives the grid size and array lengths from
    // them. One cell leaves just the four corners.
    QueryIdx1 = 1;
    QueryIdx2 = 1;
    TpgVideo_Mapping_Grid_Projection::CreateControls();
    for (TuFader* f : {nbLines, nbColumns})
        if (f) {
            SetTerm(f, false, false, false);
            SetLocation(f, IsInvisible);
        }
    if (DrawGrid) {
        DrawGrid->SetValueNoCallBack(0);
        DrawGrid->DefaultValue = 0;
    }
}

void TpgVideo_Mapping_Perspective::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgVideo_Mapping_Grid_Projection::LoadData(AIniFile, nam);
    TuModuleOwner* owner = Patch();
    // Newer patches keep the corners in the arrays, which the inherited call has already loaded.
    if (!owner || owner->LoadedSaveVersion() > 121 || !ArrayX || !ArrayY) return;
    // Corners of old patches: read here, never written.
    const char* names[4] = {"Vtop left", "Vtop right", "Vbottom left", "Vbottom right"};
    // The order top left, top right, bottom left, bottom right is the line-by-line order of a
    // one-cell grid, so k is also the array index.
    const float defX[4] = {0.25f, 0.75f, 0, 1}, defY[4] = {0, 0, 1, 1};
    ArrayX->EVT->setLen(4);
    ArrayY->EVT->setLen(4);
    for (int k = 0; k < 4; ++k) {
        const std::string n = names[k];
        ArrayX->EVT->SetArrayValue(k, float(AIniFile.ReadFloat(nam, n + " X", defX[k])));
        ArrayY->EVT->SetArrayValue(k, float(AIniFile.ReadFloat(nam, n + " Y", defY[k])));
    }
    arraysToPoints();
    // arraysToPoints may only have posted the recalculation; doing it here makes the cells current
    // before loading returns.
    calcAllCellMatrices();
}

// ---- Grid ----------------------------------------------------------------------------------

TpgVideo_Mapping_Grid::~TpgVideo_Mapping_Grid() {
    StopVideoJobs();
    StopRebuild();
}

void TpgVideo_Mapping_Grid::CreateControls() {
    TpgVideo_Mapping_Grid_Base::CreateControls();
}

void TpgVideo_Mapping_Grid::preCalculateCell(int32_t lines, int32_t columns, int32_t i, int32_t j, int32_t W,
                                             int32_t H) {
    // Unlike the projection, this inverts a bilinear mapping: position along the cell's edges is
    // proportional, with no perspective. It reads the copied points, so it needs no lock.
    const int32_t cellW = W / columns, cellH = H / lines;
    const TPointF q[4] = {rebuildPoints[size_t(i)][size_t(j)], rebuildPoints[size_t(i)][size_t(j + 1)],
                          rebuildPoints[size_t(i + 1)][size_t(j + 1)],
                          rebuildPoints[size_t(i + 1)][size_t(j)]};
    // p(s, t) = a + b s + c t + d s t through the four corners.
    const double ax = q[0].X, bx = double(q[1].X) - q[0].X, cx = double(q[3].X) - q[0].X,
                 dx = double(q[0].X) - q[1].X + q[2].X - q[3].X;
    const double ay = q[0].Y, by = double(q[1].Y) - q[0].Y, cy = double(q[3].Y) - q[0].Y,
                 dy = double(q[0].Y) - q[1].Y + q[2].Y - q[3].Y;
    const double left = std::min({q[0].X, q[1].X, q[2].X, q[3].X}),
                 right = std::max({q[0].X, q[1].X, q[2].X, q[3].X});
    const double top = std::min({q[0].Y, q[1].Y, q[2].Y, q[3].Y}),
                 bottom = std::max({q[0].Y, q[1].Y, q[2].Y, q[3].Y});
    const int32_t xa = std::max(0, RoundToInt32(left * W)), xb = std::min(W - 1, RoundToInt32(right * W));
    const int32_t ya = std::max(0, RoundToInt32(top * H)), yb = std::min(H - 1, RoundToInt32(bottom * H));
    // Eliminating s from the x and y equations leaves ka t² + kb t + kc = 0. ka does not depend on
    // the pixel and is 0 for a parallelogram, among other shapes.
    const double ka = dx * cy - cx * dy;
    for (int32_t y = ya; y <= yb; ++y)
        for (int32_t x = xa; x <= xb; ++x) {
            const double px = double(x) / W, py = double(y) / H;
            const double kb = dx * ay - ax * dy + bx * cy - cx * by + px * dy - py * dx;
            const double kc = bx * ay - ax * by + px * by - py * bx;
            const double disc = kb * kb - 4 * ka * kc;
            // No real root means the mapping never reaches this pixel, which can happen in the
            // corners of the bounding box.
            if (disc < 0) continue;
            double t;
            if (ka == 0) {
                // Degenerate cell: no solution for this pixel.
                if (kb == 0) continue;
                // Example: for a cell from (0.25, 0) to (0.5, 0.25) and the pixel (0.375, 0.125),
                // kb = 0.0625 and kc = -0.03125, so t = 0.5, and s below is 0.5 too.
                t = -kc / kb;
            } else {
                // Where kb is positive, this root approaches -kc / kb as ka goes to 0, so it
                // agrees with the linear case above.
                t = (std::sqrt(disc) - kb) / (2 * ka);
            }
            const double den = bx + dx * t;
            if (den == 0) continue;
            // Uses the x equation alone; den is 0 where x does not change with s, and such a pixel
            // was skipped above.
            const double s = (px - ax - cx * t) / den;
            const double sx = cellW * j + s * cellW, sy = cellH * i + t * cellH;
            int32_t X, Y;
            if (!TruncSource(sx, X) || !TruncSource(sy, Y)) continue;
            // The equations also have solutions outside the cell, so the output position itself is
            // tested against the quadrilateral.
            if (!pointInQuad(q, float(px), float(py)) || X < 0 || X >= W || Y < 0 || Y >= H) continue;
            const size_t idx = size_t(x) + size_t(y) * size_t(W);
            // Where cells overlap the earlier one wins.
            if (BiLinearTmp[idx].A != -1) continue;
            BiLinearTmp[idx] = MakeBiLinear(X, Y, sx - X, sy - Y, W, H);
            NearestTmp[idx] = X + W * Y;
        }
}

// Lists the three usable modules; the base class they share is not offered as a kind.
void VideoMappingGridKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Mapping_Grid_Projection>(Out, {870, "TpgVideo_Mapping_Grid_Projection", "Mapping Projection", "Video"});
    AddKind<TpgVideo_Mapping_Perspective>(Out, {520, "TpgVideo_Mapping_Perspective", "Mapping Perpective", "Video"});
    AddKind<TpgVideo_Mapping_Grid>(Out, {892, "TpgVideo_Mapping_Grid", "Mapping Grid", "Video"});
}

} // namespace tarvo
