// The blur, texture and time filters: one input, one output each, on the
// one-in one-out filter base. Modules that keep frames across jobs (Blur
// Smoother, Tray, Delay) own them on the worker and hand them back when the
// size changes and when they go.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "controls/values/uParameter.h"
#include "core/base/uMaths.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Callback id of the "clear" buttons.
constexpr intptr_t ClearButtonId = 765697;

// ---- Blur ------------------------------------------------------------------------------

// One box pass of radius r: each pixel the mean of the four corners of the box
// around it, corners limited to the frame. S and D may be the same frame (rows
// already written are then read blurred).
void BoxPass(const TuPixel* S, TuPixel* D, int32_t W, int32_t H, int32_t r) {
    // Near the top and left edges a row or column that would fall outside is replaced by the
    // pixel's own, not by the first one: with r = 3, row 2 pairs with rows 2 and 5. At the bottom
    // the last row is used.
    for (int32_t y = 0; y < H; ++y) {
        const int32_t ya = y >= r ? y - r : y, yb = y + r < H ? y + r : H - 1;
        const TuPixel* ra = S + int64_t(ya) * W;
        const TuPixel* rb = S + int64_t(yb) * W;
        TuPixel* out = D + int64_t(y) * W;
        for (int32_t x = 0; x < W; ++x) {
            const int32_t xl = x >= r ? x - r : x;
            // Past the right edge the mirrored column W - x; the last one when
            // that is outside the row too (frames narrower than the radius).
            const int32_t xr = x + r < W ? x + r : (W - x < W ? W - x : W - 1);
            // All four corners are copied before the pixel is written, because near an edge one of
            // them can be the very pixel being replaced when S and D are the same frame.
            const TuPixel a = ra[xl], b = rb[xl], c = ra[xr], d = rb[xr];
            TuPixel p;
            // The sum is at most 1020 and is computed as an int, so it cannot wrap. The shift
            // drops the fraction: 10, 11, 11 and 11 give 10.
            p.R = uint8_t((a.R + b.R + c.R + d.R) >> 2);
            p.G = uint8_t((a.G + b.G + c.G + d.G) >> 2);
            p.B = uint8_t((a.B + b.B + c.B + d.B) >> 2);
            p.A = a.A;
            out[x] = p;
        }
    }
}

class TpgVideo_Blur : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    // The worker is stopped here although the class has no data of its own: once this destructor
    // ends, a virtual call to doProcess would no longer reach this class.
    ~TpgVideo_Blur() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "blur", 0, 1, 0);
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        // In single precision, as the fader holds it: 0.05 gives exactly 0.5, rounded to 0.
        const int32_t a = VideoRound(Param(0) * 10.0f);
        if (a <= 0) return D->CopyFrom(S);
        // Up to ten passes over the whole frame follow, so both leases are renewed before the work
        // starts rather than left to run out during it.
        ExtendLease(S);
        ExtendLease(D);
        const int32_t W = S->Width(), H = S->Height();
        // The first pass carries the picture from S to D, and the rest work within D from the
        // widest radius down. A blur of 0.4 gives a = 4: radius 3 first, then 9, 6 and 3. With a =
        // 1 the loop does not run.
        BoxPass(S->GetData(), D->GetData(), W, H, 3);
        for (int32_t k = a - 2; k >= 0; --k)
            BoxPass(D->GetData(), D->GetData(), W, H, 3 * (k + 1));
    }
};

class TpgVideo_Anti_Aliasing : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Anti_Aliasing() override { StopVideoJobs(); }
    void AfterCreateControls() override {}
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        // The leased output has undefined contents, so it takes the input first and is then
        // smoothed in place.
        D->CopyFrom(S);
        SmoothFrameCross(D);
    }
};

// ---- Convolution --------------------------------------------------------------------------

class TpgVideo_Convolution : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Convolution() override { StopVideoJobs(); }
    // The kernel's side is capped: the array may come from a remote peer.
    static constexpr int32_t MaxSide = 63;

    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        TuFaderFilter* m = SetParam(0, "matrix", 0, 1, 0);
        m->SetFlowType(ARRAY);
        m->EVT->MinMaxNoLimit = LongBoolTrue;
        m->ShowFader = 0;
        // The module starts with an empty matrix, for which doParamsChanged yields one zero
        // element and a divisor of 255.
        m->EVT->setLen(0);
    }
    void doParamsChanged(TuFrame*, TuFrame*) override {
        // A private copy keeps the time under the patch lock short: the trace and the conversion
        // below run after it has been given back.
        std::vector<float> values;
        // The inlet is written by the blocks: read it under the patch lock.
        const bool locked = LockPatchForJob();
        if (!FParams.empty() && FParams[0]) {
            const TEVT& e = *FParams[0]->EVT;
            if (e.Flen > 0 && e.Pvalue) values.assign(e.Pvalue, e.Pvalue + e.Flen);
        }
        if (locked) UnLockPatchForJob();
        if (values.size() > size_t(MaxSide * MaxSide)) {
            TraceToPanel("Convolution: the matrix is cut to " + std::to_string(MaxSide) + " x " +
                             std::to_string(MaxSide) + " elements",
                         true, tmTraceOnly);
            values.resize(size_t(MaxSide * MaxSide));
        }
        Matrix255.clear();
        // The divisor is 255, one full weight, plus all the scaled elements. Nine elements of 1
        // give 255 + 9 * 255 = 2550. It is summed in 64 bits because single elements can already
        // reach the 32-bit limits, and clamped afterwards.
        int64_t sum = 255;
        for (float v : values) {
            Matrix255.push_back(VideoRound(double(v) * 255));
            sum += Matrix255.back();
        }
        Sum = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        // The side is the whole part of the square root, raised to the next odd number so that the
        // kernel has a centre. Ten values give 3 and the tenth is dropped; four give 2, raised to
        // 3, and five zeros are appended in row order. The cut to 3969 values above keeps the side
        // within 63.
        size = int32_t(std::sqrt(double(values.size())));
        if (size % 2 == 0) ++size;
        Matrix255.resize(size_t(size) * size_t(size), 0);
        Center = size / 2;
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        // A zero divisor has no result: black rather than the leased frame's old pixels.
        if (Sum == 0) return D->Clear(PixelOpaqueBlack);
        ConvolveFrame(S, D, Matrix255, Center, Sum);
    }

    // Written by doParamsChanged and read by doProcess, both on the worker, so they need no lock.
    // The starting values match those of an empty matrix.
    std::vector<int32_t> Matrix255{0};
    int32_t Sum = 255;
    int32_t Center = 0;
    int32_t size = 1;
};

// ---- Mosaic, shuffle, spray ------------------------------------------------------------

class TpgVideo_Blur_Mosaic : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Blur_Mosaic() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "size", 1, 1000, 10, "%.0f", "pix")->LogScale = lsLog;
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        // Block numbers come from a multiplication by 2^20 / a instead of a division per pixel. As
        // b is rounded down, a block's source column never lies past x, so no read leaves the row.
        // With a = 10, b is 104857 and columns 0 to 10 all read column 0, while 11 starts the next
        // block. The products need 64 bits: with a = 1, b * x passes the 32-bit range from x =
        // 2048 on.
        const int64_t a = std::max(1, VideoRound(Param(0))), b = 1048576 / a;
        const int32_t W = S->Width(), H = S->Height();
        const TuPixel* in = S->GetData();
        TuPixel* out = D->GetData();
        // The source columns are the same for each row, so they are worked out once per frame.
        std::vector<int32_t> cols(size_t(std::max(0, W)));
        for (int32_t x = 0; x < W; ++x)
            cols[size_t(x)] = int32_t(a * ((b * x) >> 20));
        for (int32_t y = 0; y < H; ++y) {
            const TuPixel* row = in + int64_t(a * ((b * y) >> 20)) * W;
            TuPixel* o = out + int64_t(y) * W;
            for (int32_t x = 0; x < W; ++x)
                o[x] = row[cols[size_t(x)]];
        }
    }
};

class TpgVideo_Blur_Shuffle_Pixels : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Blur_Shuffle_Pixels() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 2;
        CreateParams();
        SetParam(0, "amount", 0, 1, 0.2f, "%.2f");
        SetParam(1, "width", 0, 1, 0.2f, "%.2f");
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        D->CopyFrom(S);
        const int32_t W = S->Width(), H = S->Height(), n = W * H;
        const float amount = Param(0), width = Param(1);
        // The pattern is kept until the pixel count or a parameter changes, so successive frames
        // are shuffled alike instead of flickering with new random numbers.
        if (int32_t(RandomPattern.size()) != n || amount != OldAmount || width != OldWidth) {
            // The reach grows with the square of the width: 0.2 on a 640 x 480 frame gives 0.04 *
            // 480 = 19.2, cut to 19 pixels.
            const int32_t e = int32_t(width * width * float(std::min(W, H)));
            RandomPattern.resize(size_t(n));
            for (int32_t i = 0; i < n; ++i) {
                int32_t t = i;
                if (amount >= RandomFloat()) {
                    const int32_t g = Random(e);
                    // The partner is an offset in the flat pixel index, sideways and by whole
                    // rows, so a sideways step can pass into the neighbouring row. It is computed
                    // in 64 bits, and a partner outside the frame leaves the pixel paired with
                    // itself.
                    const int64_t v = int64_t(i) + g + int64_t(W) * (e / 2 - Random(e)) - e / 2;
                    t = v >= 0 && v < n ? int32_t(v) : i;
                }
                RandomPattern[size_t(i)] = t;
            }
            OldAmount = amount;
            OldWidth = width;
        }
        if (amount * width == 0) return;
        TuPixel* p = D->GetData();
        // The swaps run in place and in order, so a pixel may travel more than once, but none is
        // lost or doubled.
        for (int32_t i = 0; i < n; ++i)
            std::swap(p[i], p[RandomPattern[size_t(i)]]);
    }

    std::vector<int32_t> RandomPattern;
    // Both start below the faders' range, which forces a first build. This OldWidth is the last
    // "width" parameter and hides the base's member of the same name, which holds a frame width.
    float OldAmount = -1, OldWidth = -1;
};

class TpgVideo_Blur_Spray : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Blur_Spray() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "spray", 0, 1, 0);
    }
    // Only marks the table as stale; doProcess rebuilds it. With spray at 0 the mark stays set
    // until a frame really needs the table.
    void doParamsChanged(TuFrame*, TuFrame*) override { needRandomUpdate = true; }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const float spray = Param(0);
        if (spray == 0) return D->CopyFrom(S);
        const int32_t W = S->Width(), H = S->Height();
        if (W * H != arraysize) needRandomUpdate = true;
        if (needRandomUpdate) {
            needRandomUpdate = false;
            arraysize = W * H;
            randomX.resize(size_t(arraysize));
            randomY.resize(size_t(arraysize));
            // The largest reach, growing with the square of the parameter: 0.5 on a width of 640
            // gives 160 pixels. It is taken from the width for both directions.
            const int32_t c = VideoRound(double(spray) * spray * W);
            for (int32_t y = 0, i = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x, ++i) {
                    // Each pixel draws its own reach d, then a shift to either side for each axis.
                    // The clamps keep the source inside the frame, and randomY already holds the
                    // row times W so that the copy loop only adds.
                    const int32_t d = Random(c);
                    randomX[size_t(i)] = std::clamp(d + x - Random(2 * d), 0, W - 1);
                    randomY[size_t(i)] = W * std::clamp(d + y - Random(2 * d), 0, H - 1);
                }
        }
        const TuPixel* in = S->GetData();
        TuPixel* out = D->GetData();
        for (int32_t i = 0; i < arraysize; ++i)
            out[i] = in[randomY[size_t(i)] + randomX[size_t(i)]];
    }

    int32_t arraysize = 0;
    std::vector<int32_t> randomX, randomY;
    bool needRandomUpdate = true;
};

// ---- Height map, soft border -------------------------------------------------------------

class TpgVideo_Blur_Height_Map : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Blur_Height_Map() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "height map", -1, 1, 0.5f);
    }
    void doParamsChanged(TuFrame*, TuFrame*) override { needCalcArray = true; }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const float v = Param(0);
        // The fifth power concentrates the effect near the ends of the range: a value of 0 gives
        // exactly 255, a plain copy, 1 or -1 gives 0, a black frame, and 0.5 already drops to
        // 7.97.
        const float b = 255.0f * std::pow(1.0f - std::fabs(v), 5.0f);
        D->Clear(PixelOpaqueBlack);
        if (b == 0) return;
        if (b == 255) return D->CopyFrom(S);
        if (needCalcArray) {
            // Shift in rows for each sum R + G + B, at most 765, in 12-bit fixed point. At 0.5, k
            // is 514: white moves 95 rows and a grey of 128 moves 48. The lower limit on b bounds
            // k at 40960000, whose products with i still need 64 bits.
            const int64_t k = VideoRound(4096.0 / std::max(b, 0.0001f));
            for (int32_t i = 0; i < 768; ++i)
                ArrayC[size_t(i)] = int32_t(std::min<int64_t>((k * i) >> 12, INT32_MAX));
            needCalcArray = false;
        }
        const int32_t W = S->Width(), H = S->Height();
        auto shift = [&](int32_t x, int32_t y) {
            const TuPixel p = S->GetPixelNoCheck(x, y);
            const int32_t d = ArrayC[size_t(p.R + p.G + p.B)];
            if (v >= 0) {
                if (y >= d) D->SetPixelNoCheck(x, y - d, p);
            } else if (int64_t(y) + d < H) {
                D->SetPixelNoCheck(x, y + d, p);
            }
        };
        // The scan order decides which pixel wins when several land on one spot. Moving up, rows
        // are taken from the top, so the pixel from the lowest row stays; moving down, the
        // reverse. Spots where nothing lands keep the black from the clear.
        if (v >= 0) {
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    shift(x, y);
        } else {
            for (int32_t y = H - 1; y >= 0; --y)
                for (int32_t x = W - 1; x >= 0; --x)
                    shift(x, y);
        }
    }

    bool needCalcArray = true;
    std::array<int32_t, 768> ArrayC{};
};

class TpgVideo_Blur_Soft_Border : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Blur_Soft_Border() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 4;
        CreateParams();
        const char* names[] = {"left", "right", "top", "bottom"};
        for (int32_t i = 0; i < 4; ++i)
            SetParam(i, names[i], 0, 1, 0.25f);
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const double W = S->Width(), H = S->Height();
        // Border widths are fractions of the matching side: 0.25 fades 160 columns of a 640-wide
        // frame and 120 rows of a 480-high one.
        FadeFrameEdges(S, D, VideoRound(W * Param(0)), VideoRound(W * Param(1)), VideoRound(H * Param(2)),
                       VideoRound(H * Param(3)));
    }
};

// ---- Time filters -----------------------------------------------------------------------------

// A module with a "clear" button and one permanent memory frame of the input's size.
class TpgVideo_Memory_Filter : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Memory_Filter() override {
        // The worker must have ended before the memory frame goes back, since a running job writes
        // to it.
        StopVideoJobs();
        ReleaseMemo();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == ClearButtonId && LParam == 0) {
            // The click only leaves a request and starts no job; the worker clears Memo while
            // processing a later frame.
            needClear = true;
            return;
        }
        TpgVideo_Filter_Simple_11::CallBack(Sender, Msg, WParam, LParam);
    }

  protected:
    void AddClearButton() {
        clearBtn = TuButton::CreateButton(this, "clear", 0, 0, false);
        registerControl(clearBtn, true, false, true);
        clearBtn->CallBackID = ClearButtonId;
    }
    // Memo of S's size, erased when new; false without a pool.
    bool EnsureMemo(const TuFrame* S) {
        if (Memo && Memo->Width() == S->Width() && Memo->Height() == S->Height()) return true;
        // The old frame goes back first, so two sizes are never held at once.
        ReleaseMemo();
        TuFramePoolNew* pool = LeasingFramePool();
        if (!pool) return false;
        Memo = pool->getNewFramePermanent(this, S->Width(), S->Height());
        if (Memo) Memo->Clear(PixelOpaqueBlack);
        return Memo != nullptr;
    }
    void ReleaseMemo() {
        // Only a frame the pool still holds is handed back; the pointer is dropped in either case,
        // so EnsureMemo asks for a new frame next time.
        if (TuFramePoolNew* pool = LeasingFramePool(); pool && Memo && pool->Contains(Memo))
            pool->ReleaseFrame(Memo, this);
        Memo = nullptr;
    }

  public:
    TuFrame* Memo = nullptr; // worker only
    TuButton* clearBtn = nullptr;
    std::atomic<bool> needClear{false};
};

class TpgVideo_Blur_Smoother : public TpgVideo_Memory_Filter {
  public:
    using TpgVideo_Memory_Filter::TpgVideo_Memory_Filter;
    ~TpgVideo_Blur_Smoother() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 2;
        CreateParams();
        SetParam(0, "attack", 0, 1, 0);
        SetParam(1, "release", 0, 1, 0);
        AddClearButton();
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D) || !EnsureMemo(S)) return;
        // The exchange takes and resets the request in one step, so a click arriving during the
        // job is kept for the next one. It comes after EnsureMemo because Memo must exist.
        if (needClear.exchange(false)) Memo->Clear(PixelOpaqueBlack);
        const float attack = Param(0), release = Param(1);
        // Without smoothing the memory still follows the input, so a later attack or release
        // starts from the current picture and not from an old one.
        if (attack == 0 && release == 0) {
            D->CopyFrom(S);
            Memo->CopyFrom(S);
            return;
        }
        const int32_t g = std::clamp(VideoRound(std::max(1.0f, attack * 255)), 1, 255);
        const int32_t l = std::clamp(VideoRound(std::max(1.0f, release * 255)), 1, 255);
        // Each frame covers about 1/g of the remaining distance, again as a 2^20 fraction. An
        // attack of 0.2 gives g = 51 and up = 20560: from 0 towards 255 the share is 4, and the
        // extra step makes it 5.
        const int64_t up = 1048576 / g, down = 1048576 / l;
        auto follow = [&](int32_t m, int32_t c) -> uint8_t {
            if (m < c) {
                const int32_t t = m + int32_t((up * (c - m)) >> 20);
                // The extra step keeps a channel moving when its share rounds to 0; without it,
                // small differences would never close. The limit prevents a wrap past 255.
                return uint8_t(t < 255 ? t + 1 : 255);
            }
            if (c < m) {
                const int32_t t = m - int32_t((down * (m - c)) >> 20);
                return uint8_t(t > 0 ? t - 1 : 0);
            }
            return uint8_t(m);
        };
        const TuPixel* in = S->GetData();
        TuPixel* mem = Memo->GetData();
        TuPixel* out = D->GetData();
        for (int32_t i = 0, n = S->NbPixels(); i < n; ++i) {
            TuPixel p;
            p.R = follow(mem[i].R, in[i].R);
            p.G = follow(mem[i].G, in[i].G);
            p.B = follow(mem[i].B, in[i].B);
            p.A = in[i].A;
            out[i] = mem[i] = p;
        }
    }
};

class TpgVideo_Blur_Tray : public TpgVideo_Memory_Filter {
  public:
    using TpgVideo_Memory_Filter::TpgVideo_Memory_Filter;
    ~TpgVideo_Blur_Tray() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "release", 0, 1, 0);
        MaxMode = TuSwitch::CreateRightLed(this, "max mode", 0, 0);
        registerControl(MaxMode, true, false, true);
        MaxMode->SetValueNoCallBack(1);
        MaxMode->DefaultValue = 1;
        MakeReprocessing(MaxMode);
        AddClearButton();
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const float release = Param(0);
        if (release == 0) {
            D->CopyFrom(S);
            // Clearing the memory keeps an old trail from reappearing when release is raised
            // again.
            if (Memo) Memo->Clear(PixelOpaqueBlack);
            return;
        }
        if (!EnsureMemo(S)) return;
        if (needClear.exchange(false)) Memo->Clear(PixelOpaqueBlack);
        ++cpt;
        // The memory is dimmed by this factor each frame, so after 20 frames a trail has faded to
        // the release value itself: 0.5 gives 0.966 per frame.
        float c = std::pow(release, 0.05f);
        if (0.996f < c && c < 1) {
            // Factors this close to 1 are replaced by 0.996, about one level off a full channel,
            // applied only to some frames. A release of 0.95 gives 0.9974, hence e = 2: one frame
            // in three is dimmed. A release of exactly 1 skips this and the trail does not fade.
            const uint64_t e = uint64_t(VideoRound(std::pow((double(c) - 0.996) * 1000, 2)));
            c = cpt % (e + 1) == 0 ? 0.996f : 1.0f;
        }
        Memo->Dimmer = c;
        Memo->ApplyDimmer();
        if (MaxMode && MaxMode->IsOn()) {
            // The output's alpha is set opaque: the leased frame's own is stale.
            ProcessPixels3(Memo, S, D, ppMaxPixel, 1, true);
        } else {
            D->CopyFrom(S);
            AddFrameTo(Memo, D);
        }
        // The output becomes the next memory, so older frames remain in the trail and are dimmed
        // again with each new one.
        Memo->CopyFrom(D);
    }

    TuSwitch* MaxMode = nullptr;
    uint64_t cpt = 0;
};

class TpgVideo_Delay : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Delay() override {
        StopVideoJobs();
        ClearLine();
    }
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "delay", 0, 100, 0, "%.0f", "frames");
    }
    void Process() override {
        TpgVideo_Filter_Simple_11::Process();
        // Frames stored before the patch was activated are not to be shown. The line belongs to
        // the worker, so this only raises the flag.
        if (TuModuleOwner* p = Patch(); p && p->PatchJustActivated()) NeedClear = true;
    }
    void doParamsChanged(TuFrame*, TuFrame*) override {
        FDelay = std::clamp(VideoRound(Param(0)), 0, 100);
        // The positions run modulo FDelay, so a line filled under another delay cannot be
        // continued and is emptied.
        NeedClear = true;
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        if (NeedClear.exchange(false)) ClearLine();
        if (FDelay < 1) return D->CopyFrom(S);
        TuFramePoolNew* pool = LeasingFramePool();
        if (!pool) return;
        // The slot read by the previous job is written now and reading moves one ahead, around a
        // ring of FDelay slots. With 3, the first job writes slot 0 and the second slot 1, both
        // finding nothing to show; the third writes slot 2 and shows slot 0, the first job's
        // frame.
        writepos = readpos;
        readpos = (readpos + 1) % FDelay;
        TuFrame*& w = DelayLine[size_t(writepos)];
        if (w && pool->Contains(w)) pool->ReleaseFrame(w, this);
        // The lease grows with the delay because the frame has to wait in the line until its turn
        // comes.
        w = pool->getNewFrame(this, S->Width(), S->Height(), double(FDelay) * FrameDefaultLeaseMs);
        if (w) w->CopyFrom(S);
        TuFrame*& r = DelayLine[size_t(readpos)];
        // The lease may have run out when jobs came slowly, so the stored pointer is checked
        // before use. A frame that has been shown is released at once, leaving its slot empty for
        // the next write.
        if (isValidFrame(r) && pool->Contains(r)) {
            D->CopyFrom(r);
            pool->ReleaseFrame(r, this);
            r = nullptr;
        } else {
            r = nullptr;
            // Nothing to show yet: an empty reference, and the output frame goes back.
            pool->ReleaseFrame(D, this);
            D = nullptr;
        }
    }

    int32_t FDelay = 0;
    std::array<TuFrame*, 101> DelayLine{}; // worker only (and the destructor, after it stopped)
    int32_t writepos = 0, readpos = 0;
    std::atomic<bool> NeedClear{true};

  private:
    void ClearLine() {
        TuFramePoolNew* pool = LeasingFramePool();
        for (TuFrame*& f : DelayLine) {
            if (f && pool && pool->Contains(f)) pool->ReleaseFrame(f, this);
            f = nullptr;
        }
        // The write position needs no reset, since each job takes it from readpos.
        readpos = 0;
    }
};

class TpgVideo_Copy_Filter : public TpgVideo_Filter_Simple_11 {
  public:
    ~TpgVideo_Copy_Filter() override { StopVideoJobs(); }
    // One class serves two module kinds: ASeamless, given at registration, decides whether the
    // parameter exists and whether the copy is blended.
    TpgVideo_Copy_Filter(TuComponent* O, float L, float T, int32_t Q1, int32_t Q2, bool A, bool ASeamless)
        : TpgVideo_Filter_Simple_11(O, L, T, Q1, Q2, A), Seamless(ASeamless) {}
    void AfterCreateControls() override {
        if (!Seamless) return;
        NBParams = 1;
        CreateParams();
        SetParam(0, "seamless", 0, 1, 0);
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        D->CopyFrom(S); // pixels, alpha flag and dimmer
        if (Seamless) Blend(*S, *D, Param(0));
    }
    bool Seamless;

  private:
    static TuPixel Mix(TuPixel p, TuPixel q, float w) {
        const auto ch = [w](uint8_t a, uint8_t b) {
            // The added 0.5 rounds to nearest before the cut to a whole number: 10 and 20 at w =
            // 0.25 give 2.5 + 15 + 0.5 = 18.
            return uint8_t(std::clamp(float(a) * w + float(b) * (1.0f - w) + 0.5f, 0.0f, 255.0f));
        };
        TuPixel r;
        r.R = ch(p.R, q.R);
        r.G = ch(p.G, q.G);
        r.B = ch(p.B, q.B);
        r.A = ch(p.A, q.A);
        return r;
    }
    // So that the frame tiles without a seam: its first rows fade into the
    // last row and its first columns into the mirrored right ones, over the
    // frame's size divided by round(seamless^2 x 128 + 1). The first row and
    // column take their partner whole, so opposite edges meet.
    static void Blend(const TuFrame& S, TuFrame& D, float ASeamless) {
        const int32_t W = S.Width(), H = S.Height();
        if (W <= 0 || H <= 0) return;
        const float s = std::clamp(ASeamless, 0.0f, 1.0f);
        // A higher value means a narrower fade. At 0, k is 1 and the fade spans the whole frame;
        // at 0.5, k is 33, which on 640 x 480 gives 14 rows and 19 columns. A side shorter than k
        // gives 0 and is left unfaded.
        const int32_t k = std::max(1, VideoRound(s * s * 128.0f + 1.0f));
        const int32_t n = H / k, m = W / k;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t x = 0; x < W; ++x)
                D.SetPixelNoCheck(
                    x, i, Mix(S.GetPixelNoCheck(x, i), S.GetPixelNoCheck(x, H - 1), float(i) / float(n)));
        if (m <= 0) return;
        // The row is copied from D, to keep the vertical fade just made, and copied beforehand
        // because a fade across the whole width would otherwise read mirrored columns it has
        // already overwritten.
        std::vector<TuPixel> row(static_cast<size_t>(W));
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x)
                row[size_t(x)] = D.GetPixelNoCheck(x, y);
            for (int32_t j = 0; j < m; ++j)
                D.SetPixelNoCheck(j, y, Mix(row[size_t(j)], row[size_t(W - j - 1)], float(j) / float(m)));
        }
    }
};

} // namespace

void VideoBlurFilterKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Blur>(Out, {540, "TpgVideo_Blur", "Blur", "Video"});
    AddKind<TpgVideo_Anti_Aliasing>(Out, {525, "TpgVideo_Anti_Aliasing", "Anti Aliasing", "Video"});
    AddKind<TpgVideo_Convolution>(Out, {557, "TpgVideo_Convolution", "Convolution", "Video"});
    AddKind<TpgVideo_Blur_Mosaic>(Out, {523, "TpgVideo_Blur_Mosaic", "Mosaic", "Video"});
    AddKind<TpgVideo_Blur_Shuffle_Pixels>(Out, {643, "TpgVideo_Blur_Shuffle_Pixels", "Shuffle Pix", "Video"});
    AddKind<TpgVideo_Blur_Spray>(Out, {529, "TpgVideo_Blur_Spray", "Spray", "Video"});
    AddKind<TpgVideo_Blur_Height_Map>(Out, {659, "TpgVideo_Blur_Height_Map", "Height Map", "Video"});
    AddKind<TpgVideo_Blur_Soft_Border>(Out, {665, "TpgVideo_Blur_Soft_Border", "Soft Border", "Video"});
    AddKind<TpgVideo_Blur_Smoother>(Out, {549, "TpgVideo_Blur_Smoother", "Blur Smoother", "Video"});
    AddKind<TpgVideo_Blur_Tray>(Out, {685, "TpgVideo_Blur_Tray", "Tray", "Video"});
    // The last argument reaches the constructor's ASeamless: true here, false for "Thru" below,
    // which makes two kinds out of the same class.
    AddKind<TpgVideo_Copy_Filter>(Out, {530, "TpgVideo_Filter_Seamless", "Seamless", "Video"}, true);
    AddKind<TpgVideo_Delay>(Out, {599, "TpgVideo_Delay", "Delay", "Video"});
    AddKind<TpgVideo_Copy_Filter>(Out, {577, "TpgVideo_Thru", "Thru", "Video"}, false);
}

} // namespace tarvo
