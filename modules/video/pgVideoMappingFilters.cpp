// The mapping filters: they place the picture in the output. Crops (in place,
// zoomed back or as a smaller frame), scaling into a rectangle or about a
// centre, rotations, shearing, translation, and masks drawn from a polygon or
// a smooth closed curve.
//
// Threads: everything runs on the module's worker. The mask of the path
// modules is a bitmap the worker owns and draws itself: nothing waits for the
// main thread, which may be waiting for this worker.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uMaths.h"
#include "core/model/uFlowTypes.h"
#include "modules/video/pgVideo.h"
#include "modules/video/pgVideoDraw.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCanvas.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// A filter of the family.
class TpgVideo_Mapping_Base : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    // Each class of the family repeats this call in its own destructor, because a job may be using
    // the members and overrides of the most derived class, and those are gone by the time this one
    // runs.
    ~TpgVideo_Mapping_Base() override { StopVideoJobs(); }

  protected:
    TuSwitch* AddSwitch(const std::string& ACaption) {
        TuSwitch* s = TuSwitch::CreateSwitch(this, ACaption, 0, 0);
        registerControl(s, true, false, true);
        MakeReprocessing(s);
        return s;
    }
    // The four corner parameters "point <AKind> 1 X" ... "point <AKind> 2 Y".
    void CornerParams(const std::string& AKind) {
        // The defaults span the middle half of each side: at 640 x 480 the points are (160, 120)
        // and (480, 360). Nothing here keeps point 1 above and to the left of point 2, so each
        // module deals with crossed points itself.
        NBParams = 4;
        CreateParams();
        SetParam(0, "point " + AKind + " 1 X", 0, 1, 0.25f);
        SetParam(1, "point " + AKind + " 1 Y", 0, 1, 0.25f);
        SetParam(2, "point " + AKind + " 2 X", 0, 1, 0.75f);
        SetParam(3, "point " + AKind + " 2 Y", 0, 1, 0.75f);
    }
};

// A switch that doesn't exist counts as off.
bool IsOnSwitch(const TuSwitch* S) {
    return S && S->IsOn();
}

// ---- Crops ---------------------------------------------------------------------------------

class TpgVideo_Mapping_Crop : public TpgVideo_Mapping_Base {
  public:
    using TpgVideo_Mapping_Base::TpgVideo_Mapping_Base;
    ~TpgVideo_Mapping_Crop() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        CornerParams("source");
        keepOriginalSize = AddSwitch("keep original size");
    }
    // The corners are fractions, so the rectangle depends on the frame size. doProcess calls this
    // for each frame, which keeps it right when the input changes size without a parameter change.
    void doParamsChanged(TuFrame* S, TuFrame*) override {
        if (!S) return;
        const float W = float(S->Width()), H = float(S->Height());
        FSrcrect = TRectF{Param(0) * W, Param(1) * H, Param(2) * W, Param(3) * H};
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        doParamsChanged(S, D);
        // With the switch off the part is copied by rows straight into D, and no other frame is
        // needed.
        if (!IsOnSwitch(keepOriginalSize)) {
            CopyFrameRectRows(S, D, FSrcrect);
            return;
        }
        const int32_t w = VideoRound(FSrcrect.Width()), h = VideoRound(FSrcrect.Height());
        // A rectangle without area (points crossed or equal) keeps nothing.
        if (w <= 0 || h <= 0) return D->Erase();
        // The part goes into a frame of its own size, which is then stretched to the size of the
        // input. With the default corners a 640 x 480 input gives a 320 x 240 piece, enlarged to
        // 640 x 480 again.
        btmp = LeaseFrame(w, h);
        if (!btmp) return;
        btmp->Erase();
        CopyFrameRegion(S, btmp, FSrcrect);
        // D is replaced by the enlarged frame; if Rescale fails, the caller keeps the one it
        // passed.
        if (TuFrame* f = btmp->Rescale(this, S->Width(), S->Height(), false, false)) D = f;
    }
    TRectF FSrcrect{};
    TuSwitch* keepOriginalSize = nullptr;
};

class TpgVideo_Mapping_Crop_Resize : public TpgVideo_Mapping_Base {
  public:
    using TpgVideo_Mapping_Base::TpgVideo_Mapping_Base;
    ~TpgVideo_Mapping_Crop_Resize() override { StopVideoJobs(); }
    void AfterCreateControls() override { CornerParams("source"); }
    // Without a frame the rectangle is empty, and doProcess then erases its output.
    void CalcRectF(const TuFrame* S) {
        const float W = S ? float(S->Width()) : 0, H = S ? float(S->Height()) : 0;
        // Corners are rounded before they are sorted, so the width and height are whole numbers.
        // Crossed points are put in order here, unlike in the plain crop: 0.75 and 0.25 at W = 640
        // become 160 to 480.
        const float x1 = float(VideoRound(Param(0) * W)), y1 = float(VideoRound(Param(1) * H));
        const float x2 = float(VideoRound(Param(2) * W)), y2 = float(VideoRound(Param(3) * H));
        FSrcrect = TRectF{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    // On the worker, which holds the job lock already.
    void doParamsChanged(TuFrame* S, TuFrame*) override {
        CalcRectF(S);
        // Frames of the old size should not linger.
        if (TuFramePoolNew* pool = MainFramePool()) pool->GarbageCollector(this);
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const int32_t w = VideoRound(FSrcrect.Width()), h = VideoRound(FSrcrect.Height());
        if (w <= 0 || h <= 0) return D->Erase();
        // The output takes the size of the rectangle, so it needs a leased frame; D is pointed at
        // it only once it is filled. If no frame can be leased, D stays as it was.
        TuFrame* f = LeaseFrame(w, h);
        if (!f) return;
        f->Erase();
        CopyFrameRegion(S, f, FSrcrect);
        D = f;
    }
    TRectF FSrcrect{};
};

// ---- Scaling -------------------------------------------------------------------------------

class TpgVideo_Mapping_Vignette : public TpgVideo_Mapping_Base {
  public:
    using TpgVideo_Mapping_Base::TpgVideo_Mapping_Base;
    ~TpgVideo_Mapping_Vignette() override { StopVideoJobs(); }
    void AfterCreateControls() override { CornerParams("dest"); }
    void doParamsChanged(TuFrame* S, TuFrame*) override {
        if (!S) return;
        const float W = float(S->Width()), H = float(S->Height());
        // Here the rectangle is the destination: the whole input is scaled into it.
        FSrcrect = TRect{VideoRound(Param(0) * W), VideoRound(Param(1) * H), VideoRound(Param(2) * W),
                         VideoRound(Param(3) * H)};
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        doParamsChanged(S, D);
        // Erased before any of the exits below, so the surroundings of the picture are empty, and
        // crossed points or a failed Rescale leave an empty frame rather than old pixels.
        D->Erase();
        const int32_t w = FSrcrect.Right - FSrcrect.Left, h = FSrcrect.Bottom - FSrcrect.Top;
        if (w <= 0 || h <= 0) return;
        btmp = S->Rescale(this, w, h, false, false);
        if (btmp) CopyFrameRect(btmp, D, FSrcrect, false);
    }
    TRect FSrcrect{};
};

class TpgVideo_Mapping_Scale : public TpgVideo_Mapping_Base {
  public:
    using TpgVideo_Mapping_Base::TpgVideo_Mapping_Base;
    ~TpgVideo_Mapping_Scale() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 3;
        CreateParams();
        SetParam(0, "scale", 0, 10, 1)->LogScale = lsLog;
        SetParam(1, "center point x", -0.5f, 1.5f, 0.5f);
        SetParam(2, "center point y", -0.5f, 1.5f, 0.5f);
    }
    void doParamsChanged(TuFrame* S, TuFrame*) override {
        if (!S) return;
        scale = Param(0);
        const double W = S->Width(), H = S->Height();
        // hx and hy are half the scaled size, measured from the centre point. With W = 640, scale
        // 0.5 and centre 0.5, the rectangle runs from 160 to 480. The centre may lie outside the
        // frame, so the rectangle may as well.
        const double hx = W * scale / 2, hy = H * scale / 2, cx = Param(1) * W, cy = Param(2) * H;
        FDestRect = TRect{VideoRound(cx - hx), VideoRound(cy - hy), VideoRound(cx + hx), VideoRound(cy + hy)};
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        D->Erase();
        const int32_t w = FDestRect.Right - FDestRect.Left, h = FDestRect.Bottom - FDestRect.Top;
        // Written as a negation so that a scale that is not a number is turned away too.
        if (!(scale > 0) || w <= 0 || h <= 0) return;
        // A reduced picture is no larger than the input, so it is made whole and then copied into
        // place. At scale 10 a 640 x 480 input would need 6400 x 4800 pixels for that, so from 1
        // upwards the input is scaled into the rectangle directly.
        if (scale < 1) {
            TuFrame* tmp = S->Rescale(this, w, h, false, false);
            if (!tmp) return;
            CopyFrameRect(tmp, D, FDestRect, false);
            // The temporary goes back at once instead of waiting to expire. The comparison makes
            // sure the input itself is not released, should Rescale have returned it.
            if (TuFramePoolNew* pool = LeasingFramePool(); pool && tmp != S) pool->ReleaseFrame(tmp, this);
        } else {
            ScaleFrameIntoRectBounded(S, D,
                                      TRectF{float(FDestRect.Left), float(FDestRect.Top),
                                             float(FDestRect.Right), float(FDestRect.Bottom)});
        }
    }
    TRect FDestRect{};
    float scale = 1;
};

// ---- Rotations -----------------------------------------------------------------------------

class TpgVideo_Mapping_Rotation : public TpgVideo_Mapping_Base {
  public:
    using TpgVideo_Mapping_Base::TpgVideo_Mapping_Base;
    ~TpgVideo_Mapping_Rotation() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 3;
        CreateParams();
        SetParam(0, "angle", -1, 1, 0);
        SetParam(1, "center x", 0, 1, 0.5f);
        SetParam(2, "center y", 0, 1, 0.5f);
    }
    // Pixel centres turned about the centre pixel; the source of every output pixel.
    void CalcRotationData(int32_t W, int32_t H, float cx, float cy, float Angle) {
        // The angle is in turns, 0.25 being a quarter. It is negated because the loop goes
        // backwards: it starts from an output pixel and looks for its source, so no output pixel
        // is left without an entry.
        const float theta = -Angle * 6.2831855f;
        const float s = std::sin(theta), c = std::cos(theta);
        const int32_t l = VideoRound(double(W) * cx), m = VideoRound(double(H) * cy);
        const size_t n = size_t(W) * size_t(H);
        memoifx.resize(n);
        memoify.resize(n);
        size_t i = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x, ++i) {
                // t and o are twice the distance from the pixel's centre to the turning point,
                // which keeps the half pixel in whole numbers. Subtracting 1 and halving undoes
                // this after the turn. With angle 0.25 and l = m = 2, output pixel (3, 2) has t =
                // 3 and o = 1 and takes its colour from (2, 0).
                const float t = float(2 * int64_t(x) - 2 * int64_t(l) + 1),
                            o = float(2 * (int64_t(y) - m) + 1);
                const int32_t u = VideoRound((t * c - o * s - 1) / 2 + float(l));
                const int32_t v = VideoRound((t * s + o * c - 1) / 2 + float(m));
                // memoify holds the start of the row, already multiplied by W, so the source index
                // is the sum of both entries. A source outside the input is marked by -1 in
                // memoifx and drawn black.
                if (u >= 0 && u < W && v >= 0 && v < H) {
                    memoifx[i] = u;
                    memoify[i] = W * v;
                } else {
                    memoifx[i] = -1;
                    memoify[i] = 0;
                }
            }
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const float a = Param(0), cx = Param(1), cy = Param(2);
        // Whole turns leave the picture as it is, so they skip the tables and their rounding.
        if (a == 0 || a == -1 || a == 1) return D->CopyFrom(S);
        const int32_t W = S->Width(), H = S->Height();
        // The tables depend on exactly these five values and are rebuilt when one of them differs.
        // oldw and oldh start at -1, which no frame has, so the first use builds them.
        if (a != oldAngle || cx != oldcx || cy != oldcy || W != oldw || H != oldh) {
            CalcRotationData(W, H, cx, cy, a);
            oldAngle = a, oldcx = cx, oldcy = cy, oldw = W, oldh = H;
        }
        const TuPixel* in = S->GetData();
        TuPixel* out = D->GetData();
        if (!in || !out) return;
        for (size_t i = 0, n = memoifx.size(); i < n; ++i)
            if (memoifx[i] != -1)
                out[i] = in[size_t(memoifx[i]) + size_t(memoify[i])];
            else
                out[i].I = PixelOpaqueBlack;
    }
    int32_t oldw = -1, oldh = -1;
    float oldAngle = 0, oldcx = 0, oldcy = 0;
    std::vector<int32_t> memoifx, memoify;
};

class TpgVideo_Mapping_Rotation_Simple : public TpgVideo_Mapping_Base {
  public:
    using TpgVideo_Mapping_Base::TpgVideo_Mapping_Base;
    ~TpgVideo_Mapping_Rotation_Simple() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        // The items end in U+FFFD as patches store them.
        Angle = TuListBox::CreateComboBox(this, "angle", 0, 0,
                                          "\"90\xEF\xBF\xBD\",\"180\xEF\xBF\xBD\",\"270\xEF\xBF\xBD\","
                                          "\"360\xEF\xBF\xBD\"");
        registerControl(Angle, true, false, true);
        SetSeparator(Angle, true, "type");
        Angle->ForceItemIndexNoCallBack(0);
        MakeReprocessing(Angle);
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        // A missing list gives -1, which ends in the plain copy like the last item.
        const int32_t W = S->Width(), H = S->Height(), item = Angle ? Angle->getItemIndex() : -1;
        if (item == 0 || item == 2) {
            // These two items swap the sides, so D is resized from W x H to H x W before it is
            // written.
            D->SetSize(H, W);
            // The loop below uses H as the row length of D. If the resize did not take, the writes
            // would land outside the rows, so nothing is drawn.
            if (D->Width() != H || D->Height() != W) return;
            const TuPixel* in = S->GetData();
            TuPixel* out = D->GetData();
            if (!in || !out) return;
            // Output column y (or H - 1 - y), row x.
            for (int32_t y = 0; y < H; ++y) {
                const int32_t col = item == 0 ? y : H - 1 - y;
                for (int32_t x = 0; x < W; ++x)
                    out[int64_t(x) * H + col] = in[int64_t(y) * W + x];
            }
        } else if (item == 1) {
            FlipFrameVertical(S, D);
        } else {
            D->CopyFrom(S);
        }
    }
    TuListBox* Angle = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override {
        // Drops the pointer as the control goes, so that doProcess finds null and copies the
        // picture instead of reading a control that no longer exists.
        if (Angle == AControl) Angle = nullptr;
        TpgVideo_Mapping_Base::ForgetControl(AControl);
    }
};

// ---- Shearing, translation ----------------------------------------------------------------

class TpgVideo_Mapping_Shearing : public TpgVideo_Filter_Matrix {
  public:
    using TpgVideo_Filter_Matrix::TpgVideo_Filter_Matrix;
    ~TpgVideo_Mapping_Shearing() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 2;
        CreateParams();
        SetParam(0, "shearing x", -1, 1, 0);
        SetParam(1, "shearing y", -1, 1, 0);
    }
    void doParamsChanged(TuFrame* S, TuFrame* D) override {
        constexpr float TwoPi = 2 * std::numbers::pi_v<float>;
        // Starts from the identity at each change, so shears don't add up. m[i][j] is the weight
        // of input coordinate i in output coordinate j: 0.1 for x gives about 0.628, and a pixel
        // at y = 100 moves by about 63 columns.
        Matrix = TVideoMatrix::Identity();
        Matrix.m[1][0] = Param(0) * TwoPi; // x' = x + 2 pi shx y
        Matrix.m[0][1] = Param(1) * TwoPi; // y' = 2 pi shy x + y
        // The matrix must be complete at this point, since this call and the base handler both
        // come after the two weights are set.
        doRescale(S, D);
        TpgVideo_Filter_Matrix::doParamsChanged(S, D);
    }
};

class TpgVideo_Mapping_Translation : public TpgVideo_Mapping_Base {
  public:
    using TpgVideo_Mapping_Base::TpgVideo_Mapping_Base;
    ~TpgVideo_Mapping_Translation() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 2;
        CreateParams();
        SetParam(0, "X", -1, 1, 0);
        SetParam(1, "Y", -1, 1, 0);
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        const int32_t W = S->Width(), H = S->Height();
        // Signed shifts in whole pixels. With W = 640 and X = -0.25, dx is -160, x0 is 160 and x1
        // is 640: 480 pixels per row move from column 160 to column 0.
        const int32_t dx = VideoRound(double(W) * Param(0)), dy = VideoRound(double(H) * Param(1));
        D->Clear(PixelOpaqueBlack);
        // The part of the input that lands inside, row by row.
        const int32_t x0 = std::max(0, -dx), x1 = std::min(W, W - dx);
        // A shift by the full width leaves no column: dx = 640 makes both x0 and x1 zero, and the
        // frame stays black.
        if (x1 <= x0) return;
        // The limits keep both y and y + dy between 0 and H - 1, so neither the read nor the write
        // leaves its frame.
        for (int32_t y = std::max(0, -dy); y < std::min(H, H - dy); ++y)
            MovePixels(S->GetData() + int64_t(y) * W + x0, D->GetData() + int64_t(y + dy) * W + x0 + dx,
                       x1 - x0);
    }
};

// ---- Masks -------------------------------------------------------------------------------

class TpgVideo_Mapping_Path : public TpgVideo_Mapping_Base {
  public:
    using TpgVideo_Mapping_Base::TpgVideo_Mapping_Base;
    ~TpgVideo_Mapping_Path() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 2;
        CreateParams();
        PointsArray(0, "array X");
        PointsArray(1, "array Y");
        SmoothCurves = AddSwitch("smooth curves");
    }
    void doParamsChanged(TuFrame* S, TuFrame*) override {
        if (!S) return;
        const int32_t W = S->Width(), H = S->Height();
        // The bitmap is reused while the size holds; doProcess compares the same sizes and calls
        // this method again when the mask no longer fits.
        if (!pathbmp || pathbmp->Width() != W || pathbmp->Height() != H)
            pathbmp = std::make_unique<TUiBitmap>(W, H);
        TakeArrays();
        // Points are pairs, so the shorter array decides: 8 X values and 5 Y values make 5 points.
        FPathlen = int32_t(std::min(Arrays[0].Len(), Arrays[1].Len()));
        FPath.Clear();
        // Fewer than 3 points enclose nothing. The mask is then white and lets the whole picture
        // through, in the derived class too, since CreateMask is not reached.
        if (FPathlen < 3) {
            pathbmp->Clear(PixelOpaqueWhite);
            return;
        }
        const size_t n = size_t(FPathlen);
        // The index wraps around, so the curve code may ask for points past the end: with n = 3,
        // P(4) is P(1). Values are fractions of the frame size.
        auto P = [&](size_t i) {
            return TPointF{float(Arrays[0].Value(i % n) * W), float(Arrays[1].Value(i % n) * H)};
        };
        auto M = [&](size_t i, size_t j) {
            const TPointF a = P(i), b = P(j);
            return TPointF{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
        };
        // The smooth outline runs through the middles of the sides and uses the points as control
        // points, so neighbouring curves meet in the direction of the side they share. With n = 3
        // it goes from the middle of 0-1 to that of 1-2, then 2-0, and back to 0-1; it closes by
        // itself and needs no ClosePath.
        if (IsOnSwitch(SmoothCurves)) {
            FPath.MoveTo(M(0, 1));
            for (size_t i = 0; i < n; ++i)
                FPath.QuadCurveTo(P(i + 1), M(i + 1, i + 2));
        } else {
            FPath.MoveTo(P(0));
            for (size_t i = 1; i < n; ++i)
                FPath.LineTo(P(i));
            FPath.ClosePath();
        }
        CreateMask();
    }
    // Draws FPath into pathbmp.
    virtual void CreateMask() { DrawMask(PixelOpaqueBlack, PixelOpaqueWhite); }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        if (!pathbmp || pathbmp->Width() != S->Width() || pathbmp->Height() != S->Height())
            doParamsChanged(S, D);
        TBitmapData d;
        // If the bitmap can't be read, the picture passes unmasked.
        if (!pathbmp || !pathbmp->Map(TMapAccess::Read, d)) return D->CopyFrom(S);
        const size_t n = size_t(S->NbPixels());
        // The mask is read with the same running index as the pixels, so both sizes must agree.
        if (d.Width == S->Width() && d.Height == S->Height() && n != 0) {
            // Grey masks: the byte order of the bitmap does not matter.
            const auto* mask = reinterpret_cast<const uint32_t*>(d.Data);
            const TuPixel* in = S->GetData();
            TuPixel* out = D->GetData();
            // White has all bits set and keeps the pixel; black clears its colour bits.
            for (size_t i = 0; i < n; ++i)
                out[i].I = in[i].I & mask[i];
        } else {
            D->CopyFrom(S);
        }
        // Both branches above fall through to here, so a successful Map is matched by one Unmap.
        pathbmp->Unmap(d);
    }

    int32_t FPathlen = 0;
    TPathData FPath;
    std::unique_ptr<TUiBitmap> pathbmp; // worker only
    TuSwitch* SmoothCurves = nullptr;

  protected:
    void DrawMask(TAlphaColor ABack, TAlphaColor AFill) {
        TCanvas& c = pathbmp->Canvas();
        // If the scene can't be opened, the bitmap keeps its earlier content.
        if (!c.BeginScene()) return;
        c.Clear(ABack);
        c.Fill.Color = AFill;
        c.FillPath(FPath, 1);
        c.EndScene();
    }

  private:
    void PointsArray(int32_t n, const std::string& ACaption) {
        TuFaderFilter* f = SetParam(n, ACaption, 0, 1, 0);
        if (!f) return;
        f->SetFlowType(ARRAY);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->ShowFader = LongBoolFalse;
        // The length is set before the values are written. A new module thus starts with a random
        // outline of 8 points.
        f->EVT->setLen(8);
        for (int32_t i = 0; i < 8; ++i)
            f->EVT->SetArrayValue(i, RandomFloat());
    }
    // The arrays under the patch lock: the blocks write them meanwhile.
    void TakeArrays() {
        // The lock is given back only if it was obtained. It covers just the copying; the path is
        // built afterwards from the worker's own snapshots, so the blocks aren't held up by the
        // drawing.
        const bool locked = LockPatchForJob();
        // A missing parameter gives an empty snapshot, which makes the point count 0 and the mask
        // white.
        for (int32_t i = 0; i < 2; ++i)
            if (FParams.size() > size_t(i) && FParams[size_t(i)])
                Arrays[size_t(i)].Take(*FParams[size_t(i)]->EVT);
            else
                Arrays[size_t(i)] = {};
        if (locked) UnLockPatchForJob();
    }
    TArraySnapshot Arrays[2];
};

class TpgVideo_Mapping_Path_Mask : public TpgVideo_Mapping_Path {
  public:
    using TpgVideo_Mapping_Path::TpgVideo_Mapping_Path;
    ~TpgVideo_Mapping_Path_Mask() override { StopVideoJobs(); }
    void AfterCreateControls() override { TpgVideo_Mapping_Path::AfterCreateControls(); }
    // The colours are exchanged: the inside of the outline is hidden and the outside is kept.
    void CreateMask() override { DrawMask(PixelOpaqueWhite, PixelOpaqueBlack); }
};

} // namespace

// TpgVideo_Mapping_Base is left out, as it has no doProcess of its own and only serves the other
// classes.
void VideoMappingFilterKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Mapping_Crop>(Out, {515, "TpgVideo_Mapping_Crop", "Crop", "Video"});
    AddKind<TpgVideo_Mapping_Crop_Resize>(Out, {527, "TpgVideo_Mapping_Crop_Resize", "Crop resize", "Video"});
    AddKind<TpgVideo_Mapping_Vignette>(Out, {597, "TpgVideo_Mapping_Vignette", "Vignette", "Video"});
    AddKind<TpgVideo_Mapping_Scale>(Out, {518, "TpgVideo_Mapping_Scale", "Mapping Scale", "Video"});
    AddKind<TpgVideo_Mapping_Rotation>(Out, {517, "TpgVideo_Mapping_Rotation", "Mapping Rotation", "Video"});
    AddKind<TpgVideo_Mapping_Rotation_Simple>(Out, {596, "TpgVideo_Mapping_Rotation_Simple", "Mapping Rotation Simple", "Video"});
    AddKind<TpgVideo_Mapping_Shearing>(Out, {522, "TpgVideo_Mapping_Shearing", "Mapping Shearing", "Video"});
    AddKind<TpgVideo_Mapping_Translation>(Out, {519, "TpgVideo_Mapping_Translation", "Mapping Translation", "Video"});
    AddKind<TpgVideo_Mapping_Path>(Out, {516, "TpgVideo_Mapping_Path", "Mapping Path", "Video"});
    AddKind<TpgVideo_Mapping_Path_Mask>(Out, {554, "TpgVideo_Mapping_Path_Mask", "Mapping Path Mask", "Video"});
}

} // namespace tarvo
