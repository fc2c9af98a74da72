// The geometric filters: pixels moved, never recoloured. Flips, mirrors,
// tiles, bands, the fish-eye lens, the cell shuffle, black-and-white error
// diffusion, aspect-ratio crops and resizing. The lens and the shuffle keep a
// map of source pixels, built on the worker once per size and parameter change.
#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/values/uParameter.h"
#include "core/base/uMaths.h"
#include "core/base/uPolicies.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// A list control of the module, re-processing on change, at item 0.
TuListBox* AddList(TpgVideo_Base& M, const std::string& ACaption, const std::string& AItems) {
    TuListBox* l = TuListBox::CreateComboBox(&M, ACaption, 0, 0, AItems);
    M.registerControl(l, true, false, true);
    l->ForceItemIndexNoCallBack(0);
    M.MakeReprocessing(l);
    return l;
}

// A missing list counts as item 0, the item AddList selects at the start.
int32_t ItemOf(const TuListBox* L) {
    return L ? L->getItemIndex() : 0;
}

// A filter without parameters whose pixel rule is a function.
class TpgVideo_Geometric_Plain : public TpgVideo_Filter_Simple_11 {
  public:
    using TRule = void (*)(const TuFrame& S, TuFrame& D);
    // The jobs must end in this destructor, while the members and the doProcess override still
    // exist. Left to a base destructor, a running job could call into a part of the object that is
    // already gone. The other filters below do the same for the same reason.
    ~TpgVideo_Geometric_Plain() override { StopVideoJobs(); }
    TpgVideo_Geometric_Plain(TuComponent* O, float L, float T, int32_t Q1, int32_t Q2, bool A, TRule ARule)
        : TpgVideo_Filter_Simple_11(O, L, T, Q1, Q2, A), Rule(ARule) {}
    // The rules take their loop bounds from S and write to D with the same indexes, so they may
    // run only when SameShape holds.
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (SameShape(S, D)) Rule(*S, *D);
    }
    TRule Rule;
};

// As 32-bit words, so the reversal vectorises.
TARVO_PIXEL_LOOPS void ReverseRow(const uint32_t* __restrict in, uint32_t* __restrict out, int32_t W) {
    // The __restrict pointers promise that the rows don't overlap, so a row can't be reversed in
    // place with this. With W = 4 the output takes input pixels 3, 2, 1, 0.
    for (int32_t x = 0; x < W; ++x)
        out[x] = in[W - 1 - x];
}

void FlipHorizontal(const TuFrame& S, TuFrame& D) {
    const int32_t W = S.Width();
    for (int32_t y = 0; y < S.Height(); ++y)
        ReverseRow(&S.GetData()[int64_t(y) * W].I, &D.GetData()[int64_t(y) * W].I, W);
}

void FlipVertical(const TuFrame& S, TuFrame& D) {
    FlipFrameVertical(&S, &D);
}

// Left half onto the right; written in this order so that with an even width
// both middle columns hold column W div 2.
void MirrorVertical(const TuFrame& S, TuFrame& D) {
    const int32_t W = S.Width(), H = S.Height();
    // With W = 0 the inner loop would still run for j = 0 and touch column -1.
    if (W <= 0 || H <= 0) return;
    // With W = 4, j = 0 fills columns 0 and 3, j = 1 fills 1 and 2 from column 1, and j = 2 fills
    // 2 and 1 again from column 2. With W = 5 the last step, j = 2, writes the single middle
    // column twice with the same pixel.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t j = 0; j <= W / 2; ++j) {
            const TuPixel p = S.GetPixelNoCheck(j, y);
            D.SetPixelNoCheck(j, y, p);
            D.SetPixelNoCheck(W - 1 - j, y, p);
        }
}

void MirrorHorizontal(const TuFrame& S, TuFrame& D) {
    const int32_t W = S.Width(), H = S.Height();
    // With H = 0 the loop would still run for i = 0 and write to row -1.
    if (W <= 0 || H <= 0) return;
    // The upper rows go to their own place and to the mirrored one. With H = 4 the step i = 2
    // comes last and overwrites rows 2 and 1, so both middle rows hold input row 2. Reading from S
    // and not from D keeps the earlier writes out of the result.
    for (int32_t i = 0; i <= H / 2; ++i) {
        const TuPixel* in = S.GetData() + int64_t(i) * W;
        MovePixels(in, D.GetData() + int64_t(i) * W, W);
        MovePixels(in, D.GetData() + int64_t(H - 1 - i) * W, W);
    }
}

// Black-and-white error diffusion, column by column; the buffers carry over.
class TpgVideo_Geometric_Pixels_Distribution : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Geometric_Pixels_Distribution() override { StopVideoJobs(); }
    void AfterCreateControls() override {}
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const int32_t W = S->Width(), H = S->Height();
        // Row y has its error at index y + 1. The extra entries at 0 and H + 1 take what spills
        // over the top and bottom edges, so the inner loop needs no bounds checks.
        if (int32_t(L0.size()) != H + 2 || int32_t(L1.size()) != H + 2) {
            L0.resize(size_t(H + 2), 0);
            L1.resize(size_t(H + 2), 0);
        }
        int32_t* PL0 = L0.data();
        int32_t* PL1 = L1.data();
        for (int32_t x = 0; x < W; ++x) {
            // What the last column wrote for its right neighbour becomes the error of this column,
            // and the other buffer is emptied for the next one. Only the local pointers are
            // swapped; the first column of a frame therefore starts from what L1 kept.
            std::swap(PL0, PL1);
            std::fill_n(PL1, H + 2, 0);
            for (int32_t y = 0; y < H; ++y) {
                const TuPixel p = S->GetPixelNoCheck(x, y);
                // Multiplying by 341 and shifting by 10 divides by about 3: a white pixel gives
                // 765 * 341 >> 10 = 254. The error that reached this row is added on top.
                int32_t n = int32_t(((uint32_t(p.R) + p.G + p.B) * 341u) >> 10) + PL0[y + 1];
                TuPixel o;
                // Below 256 the pixel turns black and its whole value is passed on; otherwise it
                // turns white and 255 is taken off. A first white pixel has n = 254 and comes out
                // black; the one below it gets 254 + 63 = 317, comes out white and passes on 62.
                if (n < 256) {
                    o.I = PixelOpaqueBlack;
                } else {
                    o.I = PixelOpaqueWhite;
                    n -= 255;
                }
                D->SetPixelNoCheck(x, y, o);
                const int32_t q = n / 4;
                // One share goes to the next row of this column and three go to the next column:
                // the row above, the same row and the row below. The last share takes the
                // remainder of the division, so no error is lost: 62 splits into 15, 15, 15 and
                // 17.
                PL0[y + 2] += q;
                PL1[y] += q;
                PL1[y + 1] += q;
                PL1[y + 2] += n - 3 * q;
            }
        }
    }
    std::vector<int32_t> L0, L1;
};

// ---- Tile, bands ------------------------------------------------------------------------

class TpgVideo_Geometric_Tile : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Geometric_Tile() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "number", 1, 50, 2, "%.0f");
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const int32_t a = VideoRound(Param(0));
        if (a <= 0) return D->CopyFrom(S);
        // The tiles may not cover the whole frame, because their size is rounded down; what they
        // leave stays black.
        D->Clear(PixelOpaqueBlack);
        const int32_t W = S->Width(), H = S->Height(), tw = W / a, th = H / a;
        // More tiles than pixels along a side gives a tile size of 0, and the output stays black.
        if (tw <= 0 || th <= 0) return;
        btmp = S->Rescale(this, tw, th, false, false);
        if (!btmp) return;
        for (int32_t i = 0; i < a; ++i)
            for (int32_t j = 0; j < a; ++j) {
                // Positions are computed from the full width rather than by adding up tw, which
                // spreads the remainder. With W = 101 and a = 3, tw is 33 and the tiles start at
                // 0, 33 and 67, leaving columns 66 and 100 black. The last tile can't pass the
                // edge, since j * W / a + W / a is at most W.
                const int32_t x = int32_t(int64_t(j) * W / a), y = int32_t(int64_t(i) * H / a);
                CopyFrameRect(btmp, D, TRect{x, y, x + tw, y + th}, false);
            }
    }
};

class TpgVideo_Geometric_Bands : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Geometric_Bands() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 2;
        CreateParams();
        SetParam(0, "num bands", 0, 100, 3, "%.0f");
        SetParam(1, "gap", 0, 1, 0.1f, "%.3f", "%");
        Direction = AddList(*this, "direction", "vertical,horizontal");
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const float gap = Param(1);
        const int32_t b = std::max(1, VideoRound(Param(0)));
        // Without a gap, or with a single band, there is nothing to cut out and the picture passes
        // whole.
        if (gap == 0 || b == 1) return D->CopyFrom(S);
        D->Clear(PixelOpaqueBlack);
        const bool rows = ItemOf(Direction) == 1;
        const int32_t W = S->Width(), H = S->Height(), size = rows ? H : W;
        // e is the width of a gap and f the distance between band starts. f is chosen so that b *
        // f - e equals size: b bands and b - 1 gaps fill the frame. With size 640, 4 bands and a
        // gap of 0.1, e is 17.6 and f is 164.4, so the first band covers 0 to 146 and the second
        // 164 to 310.
        const double e = double(gap) * 1.1 * size / b, f = double(size) / b + e / b;
        // Both directions share this loop: pos is the row or the column, and the other coordinate
        // runs over its full range. The whole frame is scanned for each band.
        auto copyBand = [&](int32_t from, int32_t to) { // positions from .. to - 1
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    const int32_t pos = rows ? y : x;
                    if (pos >= from && pos < to) D->SetPixelNoCheck(x, y, S->GetPixelNoCheck(x, y));
                }
        };
        // Large gaps can leave no room for a band. With size 640, 100 bands and a gap of 1, f - e
        // is about -0.6, and the output stays black.
        const int32_t first = VideoRound(f - e);
        if (first < 1) return;
        copyBand(0, first);
        for (int32_t k = 1;; ++k) {
            const int32_t start = VideoRound(k * f);
            if (start >= size) break;
            copyBand(start, std::min(size - 1, VideoRound((k + 1) * f - e)));
        }
    }
    TuListBox* Direction = nullptr;
};

// ---- Maps: fish eye, shuffle ---------------------------------------------------------------

// Output pixel i takes the input pixel (sx[i], sy[i]); outside the input: black.
void ApplyMap(const TuFrame& S, TuFrame& D, const std::vector<int32_t>& sx, const std::vector<int32_t>& sy) {
    const int32_t W = S.Width(), H = S.Height(), n = W * H;
    // A map that doesn't fit the frame is not applied, and D keeps what it had.
    if (int32_t(sx.size()) != n || int32_t(sy.size()) != n) return;
    const TuPixel* in = S.GetData();
    TuPixel* out = D.GetData();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = sx[size_t(i)], y = sy[size_t(i)];
        // The unsigned casts turn a negative coordinate into a huge one, so one comparison per
        // axis covers both ends: -1 becomes 4294967295 and fails.
        if (uint32_t(x) < uint32_t(W) && uint32_t(y) < uint32_t(H))
            out[i] = in[int64_t(y) * W + x];
        else
            out[i].I = PixelOpaqueBlack;
    }
}

class TpgVideo_Geometric_Fish_Eye : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Geometric_Fish_Eye() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 5;
        CreateParams();
        SetParam(0, "lens center x", 0, 1, 0.5f);
        SetParam(1, "lens center y", 0, 1, 0.5f);
        SetParam(2, "lens radius", 0, 1, 0.5f);
        SetParam(3, "lens factor x", -1, 1, 0.5f);
        SetParam(4, "lens factor y", -1, 1, 0.5f);
    }
    // Only marks the map as out of date; doProcess builds it, where the frame size is known.
    void doParamsChanged(TuFrame*, TuFrame*) override { needCalcArray = true; }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const int32_t W = S->Width(), H = S->Height();
        if (needCalcArray || W * H != oldwh) BuildMap(W, H);
        ApplyMap(*S, *D, sx, sy);
    }
    void BuildMap(int32_t W, int32_t H) {
        centerx = float(W) * Param(0);
        centery = float(H) * Param(1);
        // At least 1, since BuildMap divides by it and the parameter may be 0.
        radius = std::max(1.0f, float(std::min(W, H)) * Param(2));
        factorx = Param(3);
        factory = Param(4);
        sx.resize(size_t(W) * size_t(H));
        sy.resize(sx.size());
        for (int32_t y = 0, i = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x, ++i) {
                const float dx = float(x) - centerx, dy = float(y) - centery;
                const float e = std::sqrt(dx * dx + dy * dy);
                // Inside the lens the angle is kept and the distance e is multiplied by a power of
                // base; outside, a pixel maps to itself.
                if (e <= radius) {
                    // The added 0.1 keeps base above 0, so a negative factor stays finite at the
                    // centre. With radius 100, e = 40 and factor 0.5, base is 0.5 and the source
                    // lies about 28 pixels from the centre, which enlarges the picture; factor
                    // -0.5 gives about 57 and shrinks it. Factor 0 changes nothing.
                    const float base = e / radius + 0.1f, angle = std::atan2(dy, dx);
                    sx[size_t(i)] = VideoRound(std::pow(base, factorx) * e * std::cos(angle) + centerx);
                    sy[size_t(i)] = VideoRound(std::pow(base, factory) * e * std::sin(angle) + centery);
                } else {
                    sx[size_t(i)] = x;
                    sy[size_t(i)] = y;
                }
            }
        oldwh = W * H;
        needCalcArray = false;
    }

    int32_t oldwh = -1;
    bool needCalcArray = true;
    float centerx = 0, centery = 0, radius = 1, factorx = 0, factory = 0;
    std::vector<int32_t> sx, sy;
};

class TpgVideo_Geometric_Shuffle : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Geometric_Shuffle() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "num divisions", 1, 100, 5, "%.0f")->LogScale = lsLog;
        // doProcess doesn't read the button. Its press counts through the re-processing, and a new
        // order is drawn only when BuildMap runs.
        shuffle = TuButton::CreateButton(this, "shuffle", 0, 0, false);
        registerControl(shuffle, true, false, true);
        MakeReprocessing(shuffle);
    }
    void doParamsChanged(TuFrame*, TuFrame*) override { needCalcArray = true; }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const int32_t a = VideoRound(Param(0));
        if (a <= 1) return D->CopyFrom(S);
        const int32_t W = S->Width(), H = S->Height();
        if (needCalcArray || W * H != oldwh) BuildMap(a, W, H);
        ApplyMap(*S, *D, sx, sy);
    }
    void BuildMap(int32_t a, int32_t W, int32_t H) {
        cells.resize(size_t(a) * size_t(a));
        // Starts with each cell in its own place and then only swaps entries, so the table stays a
        // permutation: no source cell is lost or used twice.
        for (int32_t i = 0; i < a * a; ++i)
            cells[size_t(i)] = i;
        for (int32_t i = 0; i < a * a; ++i)
            std::swap(cells[size_t(i)], cells[size_t(Random(i))]);
        // Cell sizes are divisors below, so they are held to at least 1 when there are more
        // divisions than pixels.
        const int32_t ch = std::max(1, VideoRound(float(H) / float(a)));
        const int32_t cw = std::max(1, VideoRound(float(W) / float(a)));
        sx.resize(size_t(W) * size_t(H));
        sy.resize(sx.size());
        for (int32_t y = 0, i = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x, ++i) {
                // Pixels of a right or bottom remainder belong to the nearest cell.
                const int32_t cx = std::min(x / cw, a - 1), cy = std::min(y / ch, a - 1);
                // Cell numbers run row by row, so c % a is the source column and c / a the source
                // row. With a = 5 and W = 640, c = 7 means column 2, row 1, and x = 10 in the
                // first cell reads from 10 + 2 * 128 = 266.
                const int32_t c = cells[size_t(cx + a * cy)];
                // A cell size rounded up can reach past the edge: W = 103 and a = 5 give cw = 21,
                // and offset 20 in source column 4 would be 104, which is clamped to 102.
                sx[size_t(i)] = std::clamp(x - cx * cw + cw * (c % a), 0, W - 1);
                sy[size_t(i)] = std::clamp(y - cy * ch + ch * (c / a), 0, H - 1);
            }
        oldwh = W * H;
        needCalcArray = false;
    }

    int32_t oldwh = -1;
    TuButton* shuffle = nullptr;
    std::vector<int32_t> cells;
    bool needCalcArray = true;
    std::vector<int32_t> sx, sy;
};

// ---- Aspect ratio, resize ---------------------------------------------------------------------

class TpgVideo_Geometric_Change_Aspect_Ratio : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Geometric_Change_Aspect_Ratio() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        // The position in this list selects the preset in doProcess, so inserting or reordering
        // items changes what the others mean.
        Ratio = AddList(*this, "ratio",
                        "16:9,4:3,3:2,21:9,2:1,5:4,16:10,1:1,25:16,19:10,5:3,1.85:1,2.35:1,2.39:1,2.55:1");
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        // Items are the preset ratios 1..15 in order.
        CropToAspectType(S, D, std::clamp(ItemOf(Ratio), 0, 14) + 1);
    }
    TuListBox* Ratio = nullptr;
};

class TpgVideo_Geometric_Resize : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Geometric_Resize() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 2;
        CreateParams();
        SetParam(0, "width", 10, 4096, 720, "%.0f", "pix");
        SetParam(1, "height", 10, 2160, 480, "%.0f", "pix");
        keepAspectRatio = TuSwitch::CreateSwitch(this, "keep aspect ratio", 0, 0);
        registerControl(keepAspectRatio, true, false, true);
        MakeReprocessing(keepAspectRatio);
    }
    void doParamsChanged(TuFrame*, TuFrame*) override {
        // The target size is kept here in whole pixels; doProcess reads it from this rectangle,
        // not from the parameters.
        FSrcrect = TRectF{0, 0, float(VideoRound(Param(0))), float(VideoRound(Param(1)))};
        // Frames of the old size should not linger.
        if (TuFramePoolNew* pool = MainFramePool()) pool->GarbageCollector(this);
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const int32_t w = VideoRound(FSrcrect.Width()), h = VideoRound(FSrcrect.Height());
        const int32_t W = S->Width(), H = S->Height();
        // An equal size is a plain copy only while high-quality resampling is off; with it on, the
        // frame goes through Rescale even at its own size.
        if (w <= 0 || h <= 0 || (w == W && h == H && !VideoPolicy.VideoHiQualityResampling.IsOn()))
            return D->CopyFrom(S);
        if (!keepAspectRatio || !keepAspectRatio->IsOn()) {
            // D is a reference: the caller gets the rescaled frame in place of the one it passed.
            // If Rescale fails, D remains the caller's frame.
            if (TuFrame* f = S->Rescale(this, w, h, false, false)) D = f;
            return;
        }
        // The picture is first stretched to the asked size, then cropped with both ratios: a 720 x
        // 480 source sized to 1000 x 500 passes 2 and 1.5. The test for zero heights protects the
        // two divisions.
        btmp = S->Rescale(this, w, h, false, false);
        if (!btmp) return;
        if (H != 0 && btmp->Height() != 0)
            CropToAspectRatio(btmp, D, float(btmp->Width()) / float(btmp->Height()), float(W) / float(H));
        else
            D = btmp;
    }
    TRectF FSrcrect{0, 0, 720, 480};
    TuSwitch* keepAspectRatio = nullptr;
};

// The flips and mirrors share one class and differ only in the function carried here.
TModuleKind PlainKind(TModuleIdentity AId, TpgVideo_Geometric_Plain::TRule ARule) {
    return MakeKindOf<TpgVideo_Geometric_Plain>(std::move(AId), ARule);
}

} // namespace

void VideoGeometricFilterKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        PlainKind({512, "TpgVideo_Geometric_Flip_Horizontal", "Flip H", "Video"}, &FlipHorizontal));
    Out.push_back(
        PlainKind({513, "TpgVideo_Geometric_Flip_Vertical", "Flip V", "Video"}, &FlipVertical));
    // V names the axis: the left half is copied onto the right. Mirror H copies the upper rows
    // onto the lower ones.
    Out.push_back(PlainKind({537, "TpgVideo_Geometric_Mirror_Vertical", "Mirror V", "Video"},
                            &MirrorVertical));
    Out.push_back(PlainKind({538, "TpgVideo_Geometric_Mirror_Horizontal", "Mirror H", "Video"},
                            &MirrorHorizontal));
    AddKind<TpgVideo_Geometric_Tile>(Out, {539, "TpgVideo_Geometric_Tile", "Tile", "Video"});
    AddKind<TpgVideo_Geometric_Bands>(Out, {684, "TpgVideo_Geometric_Bands", "Bands", "Video"});
    AddKind<TpgVideo_Geometric_Fish_Eye>(Out, {682, "TpgVideo_Geometric_Fish_Eye", "Fish Eye", "Video"});
    AddKind<TpgVideo_Geometric_Shuffle>(Out, {683, "TpgVideo_Geometric_Shuffle", "Shuffle", "Video"});
    AddKind<TpgVideo_Geometric_Pixels_Distribution>(Out, {545, "TpgVideo_Geometric_Pixels_Distribution", "Pixels Distrib", "Video"});
    AddKind<TpgVideo_Geometric_Change_Aspect_Ratio>(Out, {575, "TpgVideo_Geometric_Change_Aspect_Ratio", "Aspect Ratio", "Video"});
    AddKind<TpgVideo_Geometric_Resize>(Out, {548, "TpgVideo_Geometric_Resize", "Resize", "Video"});
}

} // namespace tarvo
