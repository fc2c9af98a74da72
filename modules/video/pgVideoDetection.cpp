/*
 * Compares each video frame with the one before, or takes its brightness alone, and reports the
 * rectangles that stand out as positions, areas and a grid. ProcessVideo drives it: the green
 * bytes go into one of two alternating buffers, BufferCompare turns them into Table, FindZones
 * cuts Table into Zones, and GridAnalysis draws these and rates the grid cells. The results gather
 * in a TResults, which WriteOutlets passes on under the patch lock. The panel gets image and zones
 * through TryCopyForDisplay, so both sides take DisplayLocker.
 */
#include "modules/video/pgVideoDetection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uLockers.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/video/uVideoDetectionPanel.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Candidates smaller than this in either direction are no zone.
constexpr int32_t MinZoneSide = 11;

// ForgetControl nulls the pointers of removed controls, so a missing fader reads as 0 here and is
// skipped by the setters below.
float Value(const TuFader* F) {
    return F ? F->EVT->GetValue() : 0.0f;
}

void SetOne(TuFader* F, float AValue) {
    if (!F) return;
    F->EVT->setLen(1);
    F->EVT->Pvalue[0] = AValue;
}

void SetArray(TuFader* F, const std::vector<float>& AValues) {
    if (!F) return;
    F->EVT->setLen(int32_t(AValues.size()));
    if (!AValues.empty()) std::memcpy(F->EVT->Pvalue, AValues.data(), AValues.size() * sizeof(float));
}

// Length 0 says that there is no value, which a 0 could not, since 0 is also a valid position.
void Empty(TuFader* F) {
    if (F) F->EVT->setLen(0);
}

} // namespace

// Everything one frame's analysis hands to the outlets.
struct TpgVideo_Detection::TResults {
    // Stays false until BufferCompare has filled Table; WriteOutlets then leaves the measured
    // outlets as they were and writes just the picture and the grid.
    bool Compared = false;
    bool Found = false;
    float Luminance = 0;
    int32_t Peak = 0;
    std::vector<float> X, Y, Surfaces;
    std::vector<float> Grid;
    TuFrame* Out = nullptr;
};

TpgVideo_Detection::~TpgVideo_Detection() {
    // Only this module's own worker: other modules' jobs are not touched.
    StopVideoJobs();
    // Comes after the jobs have stopped, since the worker takes this lock while it runs.
    FreeLocker(DisplayLocker);
}

void TpgVideo_Detection::onQuery() {
    SetCaption("Video Detection");
    QueryLabel1 = "Number of Zones Max";
    QueryDefaultValue1 = 2;
    QueryMinValue1 = 1;
    QueryMaxValue1 = DetectionMaxZones;
}

void TpgVideo_Detection::CreateControls() {
    doCreateVideoControls(1, 1);
    // Keeps the per-zone arrays in bounds: an answer below 1 gives 2, one above DetectionMaxZones
    // gives that limit.
    nbZonesMax = QueryIdx1 < 1 ? 2 : std::min(QueryIdx1, DetectionMaxZones);
    CreateControlLocation();
    auto out = [this](TuFader* F, bool ASave = true) {
        registerControlNoCallBack(F, false, true, true);
        F->CallBackID = -1;
        if (!ASave) F->DontNeedSave = LongBoolTrue;
        return F;
    };
    auto in = [this](TuFader* F, float AMin, float AMax, float AValue, bool AVisible) {
        registerControlNoCallBack(F, true, false, AVisible);
        F->CallBackID = -1;
        F->SetMinMax(AMin, AMax);
        F->SetValueNoCallBack(AValue);
        F->DefaultValue = AValue;
        return F;
    };
    auto array = [&](const char* ACapt, const char* AFormat) {
        TuFader* f = out(TuFader::CreateArrayValue(this, ACapt, 0, 0, "", AFormat), false);
        f->EVT->setLen(0);
        return f;
    };
    Luminance = out(TuFader::CreateFloatSlider(this, "luminance", 0, 0, "", "%.2f"));
    Luminance->SetMinMax(0, 256);
    SetSeparator(Luminance, true, "parameters");
    MaxiValue = out(TuFader::CreateIntSlider(this, "max value", 0, 0, ""));
    MaxiValue->SetMinMax(0, 1000);
    // BufferCompare reads the item index: 1 is light, 2 is dark and anything else is motion, so
    // the items must keep this order.
    DetectionMode =
        TuListBox::CreateComboBox(this, "detect mode", 0, 0, "\"motion\",\"light zones\",\"dark zones\"");
    registerControlNoCallBack(DetectionMode, true, false, true);
    DetectionMode->CallBackID = -1;
    DetectionMode->ForceItemIndexNoCallBack(0);
    // The range ends at 256 because the dark mode yields 256 - 0 for a black pixel.
    Threshold = in(TuFader::CreateIntSlider(this, "threshold", 0, 0, ""), 0, 256, 50, true);
    GroupTolerance = in(TuFader::CreateIntSlider(this, "group tolerance", 0, 0, "px"), 0, 1000, 10, true);
    GroupTolerance->LogScale = lsLog;
    nbZones = out(TuFader::CreateIntSlider(this, "nb zones found", 0, 0, ""), false);
    nbZones->SetMinMax(0, 50);
    SetSeparator(nbZones, true, "analysis");
    ArrDetected = array("detected", "%.0f");
    ArrZonesX = array("zones x", "%.4f");
    ArrZonesY = array("zones y", "%.4f");
    ArrSurfaces = array("surfaces", "%.4f");
    BaryCenterX = out(TuFader::CreateFloatSlider(this, "barycenter x", 0, 0, "", "%.4f"));
    BaryCenterY = out(TuFader::CreateFloatSlider(this, "barycenter y", 0, 0, "", "%.4f"));
    GridSizeW = in(TuFader::CreateIntSlider(this, "grid size W", 0, 0, ""), 1, 100, 20, false);
    SetSeparator(GridSizeW, true, "grid analysis");
    GridSizeH = in(TuFader::CreateIntSlider(this, "grid size H", 0, 0, ""), 1, 100, 20, false);
    GridOut = out(TuFader::CreateArrayValue(this, "grid out", 0, 0, "", "%g"), false);
    GridOut->SetFlowType(ARRAY);
    GridOut->EVT->setLen(0);
    GridOutAccurate = TuSwitch::CreateRightLed(this, "accurate mode", 0, 0);
    registerControlNoCallBack(GridOutAccurate, true, false, false);
    for (int32_t k = 0; k < nbZonesMax; ++k) {
        const std::string n = std::to_string(k);
        Detected[k] = TuSwitch::CreateTriggerLed(this, "detected " + n, 0, 0);
        registerControlNoCallBack(Detected[k], false, true, false);
        Detected[k]->DontNeedSave = LongBoolTrue;
        if (k == 0) SetSeparator(Detected[k], true, "separated values");
        auto single = [&](const std::string& ACapt) {
            TuFader* f = TuFader::CreateFloatSlider(this, ACapt, 0, 0, "", "%.4f");
            registerControlNoCallBack(f, false, true, false);
            f->DontNeedSave = LongBoolTrue;
            f->EVT->setLen(0);
            return f;
        };
        ZoneX[k] = single("zone X " + n);
        ZoneY[k] = single("zone Y " + n);
        Surface[k] = single("surface " + n);
    }
    CreateEndListControls(false, true);
    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    auto* panel = new TuVideo_DetectionPanel(this, L, T, 160, 160);
    panel->FModuleParent = this;
    panel->SetVisible(true);
    panCtrl = panel;
    CreateLocker(DisplayLocker, this, "DisplayLocker");
    GridOutTmp.assign(128, 0.0f);
}

// Clears the pointer that holds this control, found by address alone. A new control pointer has to
// be added here too, or the worker would go on using a control that has been removed.
void TpgVideo_Detection::ForgetControl(const TuFader* AControl) {
    for (TuFader** f :
         {&Threshold, &nbZones, &GroupTolerance, &ArrDetected, &ArrZonesX, &ArrZonesY, &ArrSurfaces,
          &GridSizeW, &GridSizeH, &GridOut, &BaryCenterX, &BaryCenterY, &Luminance, &MaxiValue})
        if (*f == AControl) *f = nullptr;
    if (DetectionMode == AControl) DetectionMode = nullptr;
    if (GridOutAccurate == AControl) GridOutAccurate = nullptr;
    for (int32_t k = 0; k < DetectionMaxZones; ++k) {
        if (Detected[k] == AControl) Detected[k] = nullptr;
        for (TuFader** f : {&ZoneX[k], &ZoneY[k], &Surface[k]})
            if (*f == AControl) *f = nullptr;
    }
    TpgVideo_Base::ForgetControl(AControl);
}

void TpgVideo_Detection::ProcessVideo() {
    TuFrame* in = JobFrame(1);
    if (!IsOn()) {
        ClearInOut();
        return;
    }
    if (!in) return;
    TResults R;
    try {
        ExtendLease(in);
        const int32_t W = in->Width(), H = in->Height();
        const size_t n = size_t(std::max(W, 0)) * size_t(std::max(H, 0));
        Table.resize(n);
        // Makes the buffer of the frame before last the target, so the other one still holds the
        // previous frame.
        FlipFlop = !FlipFlop;
        // Both buffers are sized together, so one test serves for the two; after a size change the
        // previous frame reads as black.
        if (Buffer[0].size() != n) {
            Buffer[0].assign(n, 0);
            Buffer[1].assign(n, 0);
        }
        if (n != 0) {
            // Only the green byte is ever read.
            uint8_t* b = Buffer[FlipFlop ? 1 : 0].data();
            const TuPixel* p = in->GetData();
            for (size_t i = 0; i < n; ++i)
                b[i] = p[i].G;
            // Caught here by itself so that the grid, the panel image and the outlets are still
            // served when the comparison fails.
            try {
                BufferCompare(in, R);
            } catch (const std::exception& e) {
                TraceExceptionObjProc(this, "BufferCompare", e);
            }
        }
        R.Out = LeaseFrame(W, H);
        if (R.Out) R.Out->Clear(PixelOpaqueBlack);
        GridAnalysis(R.Out, R);
        // Relaxed order is enough: the flag only decides whether the copy is made, while the image
        // itself is guarded by the lock.
        if (FPanelShown.load(std::memory_order_relaxed)) {
            Lock(DisplayLocker, this);
            DisplayedImage.resize(n);
            if (n) {
                // The dimmer affects the panel's copy alone; the analysis above has read the
                // undimmed pixels.
                if (in->Dimmer < 1.0f)
                    DimPixelsTo(in->GetData(), DisplayedImage.data(), LevelToByteClamped(in->Dimmer),
                                int64_t(n));
                else
                    std::memcpy(DisplayedImage.data(), in->GetData(), n * sizeof(TuPixel));
            }
            DisplayedW = W, DisplayedH = H;
            UnLock(DisplayLocker);
        }
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "ProcessVideo", e);
    }
    WriteOutlets(R);
    if (FPanelShown.load(std::memory_order_relaxed))
        if (auto* panel = dynamic_cast<TuVideo_DetectionPanel*>(panCtrl)) panel->uFullPaint();
}

void TpgVideo_Detection::BufferCompare(const TuFrame* AFrame, TResults& R) {
    FrameW = AFrame->Width();
    FrameH = AFrame->Height();
    const int32_t W = FrameW, H = FrameH;
    const uint8_t* cur = Buffer[FlipFlop ? 1 : 0].data();
    const uint8_t* b0 = Buffer[0].data();
    const uint8_t* b1 = Buffer[1].data();
    const int32_t mode = DetectionMode ? DetectionMode->getItemIndex() : 0;
    // round(value x ratio) per value of buffer 1, once a frame. Held where the
    // difference can only exceed 16 bits, so the clamp below stays exact.
    int32_t scaled[256];
    // Motion mode first evens out the overall brightness, so that a uniform change of light does
    // not count as motion. If buffer 0 averages 120 and buffer 1 averages 60, the ratio is 2 and a
    // 50 in buffer 1 matches a 100 in buffer 0. The other modes never read scaled, which stays
    // unset.
    if (mode != 1 && mode != 2) {
        uint64_t sumA = 0, sumB = 0;
        const size_t n = size_t(W) * size_t(H);
        for (size_t i = 0; i < n; ++i)
            sumA += b0[i], sumB += b1[i];
        const double ratio = sumB == 0 ? 1.0 : double(sumA) / double(sumB);
        for (int v = 0; v < 256; ++v)
            scaled[v] = int32_t(std::min(std::nearbyint(v * ratio), 65535.0 + 255.0));
    }
    uint64_t lum = 0;
    for (int32_t y = 0; y < H; ++y) {
        const size_t row = size_t(y) * size_t(W);
        const size_t flipped = size_t(H - 1 - y);
        for (int32_t x = 0; x < W; ++x) {
            const size_t i = row + size_t(x);
            // Higher means more striking in each mode: the dark mode runs from 256 for black to 1
            // for white, so one threshold test fits all three.
            int32_t v;
            if (mode == 1)
                v = cur[i];
            else if (mode == 2)
                v = 256 - cur[i];
            else
                v = std::abs(int32_t(b0[i]) - scaled[b1[i]]);
            lum += cur[i];
            // Stored column by column with the rows reversed, so FindZones scans a column as H
            // neighbouring values. For W = 4 and H = 3, pixel (2, 0) lands at 2 * 3 + 2 = 8.
            Table[size_t(x) * size_t(H) + flipped] = uint16_t(std::min(v, 65535));
        }
    }
    R.Compared = true;
    R.Luminance = float(double(lum) / H / W);
    const int32_t t = int32_t(Value(Threshold));
    const int32_t g = int32_t(Value(GroupTolerance));
    R.Found = FindZones(t, g, R.Peak);
    if (R.Found)
        for (int32_t i = 0; i < NbZon; ++i) {
            const TRectF& z = Zones[size_t(i)];
            const float surface = std::fabs(z.Width() * z.Height()) / (float(FrameW) * float(FrameH));
            if (!(surface > 0)) continue;
            R.Surfaces.push_back(surface);
            // The centre as a fraction of the frame: left 100 and width 40 in a frame 400 wide
            // give 120 / 400 = 0.3.
            R.X.push_back((z.Left + z.Width() / 2) / float(FrameW));
            R.Y.push_back((z.Top + z.Height() / 2) / float(FrameH));
        }
}

// Cuts the table into column bands and each of these into row bands, trims the columns of each
// piece, then merges near neighbours. t is the threshold, g the gap in pixels that is still
// bridged. Returns false when the peak is below t and true otherwise, even if no zone survives the
// size rules.
bool TpgVideo_Detection::FindZones(int32_t t, int32_t g, int32_t& APeak) {
    const int32_t W = FrameW, H = FrameH;
    if (int32_t(Colonnes.size()) != W) Colonnes.resize(size_t(W));
    if (int32_t(lignes.size()) != H) lignes.resize(size_t(H));
    auto column = [&](int32_t x) { return Table.data() + size_t(x) * size_t(H); };
    int32_t peak = 0;
    for (int32_t x = 0; x < W; ++x) {
        const uint16_t* c = column(x);
        int32_t m = 0;
        for (int32_t y = 0; y < H; ++y)
            m = std::max<int32_t>(m, c[y]);
        Colonnes[size_t(x)] = m;
        peak = std::max(peak, m);
    }
    APeak = peak;
    if (peak < t) return false;
    Candidates.clear();
    int32_t x = 0;
    while (x < W - 1) {
        // Two limits keep a band from breaking up on small ripples: with t = 50 it opens at 52 and
        // closes at 48. Opening above the closing limit also gives the next loop at least one
        // step, so the walk cannot stall.
        while (x < W - 1 && Colonnes[size_t(x)] <= t + 1)
            ++x;
        const int32_t x0 = x;
        while (x < W - 1 && Colonnes[size_t(x)] >= t - 1)
            ++x;
        const int32_t x1 = x;
        std::fill(lignes.begin(), lignes.end(), 0);
        for (int32_t c = x0; c < x1; ++c) {
            const uint16_t* col = column(c);
            for (int32_t y = 0; y < H; ++y)
                lignes[size_t(y)] = std::max<int32_t>(lignes[size_t(y)], col[y]);
        }
        int32_t y = 0;
        while (y < H - 1) {
            while (y < H - 1 && lignes[size_t(y)] <= t + 1)
                ++y;
            const int32_t y0 = y;
            while (y < H - 1 && lignes[size_t(y)] >= t - 1)
                ++y;
            const int32_t y1 = y;
            // The band's column profile over this row band only.
            for (int32_t c = x0; c < x1; ++c) {
                const uint16_t* col = column(c);
                int32_t m = 0;
                for (int32_t r = y0; r < y1; ++r)
                    m = std::max<int32_t>(m, col[r]);
                // Reuses the entries of this band; the outer walk has passed them and resumes at
                // x1.
                Colonnes[size_t(c)] = m;
            }
            // Trims the columns that carry nothing above t in this row band; e stays exclusive. If
            // no column is left, k meets e and the size test below fails.
            int32_t k = x0, e = x1;
            while (k < e && Colonnes[size_t(k)] <= t)
                ++k;
            while (k < e && Colonnes[size_t(e - 1)] <= t)
                --e;
            // The table's rows are reversed, so the band is turned back here: H = 100, y0 = 10 and
            // y1 = 30 give top 70 and bottom 90.
            if (y1 - y0 >= MinZoneSide && e - k >= MinZoneSide)
                Candidates.emplace_back(float(k), float(H - y1), float(e), float(H - y0));
        }
    }
    // One merging pass, from the last candidate down.
    for (int32_t i = int32_t(Candidates.size()) - 1; i >= 0; --i) {
        TRectF& a = Candidates[size_t(i)];
        for (int32_t j = 0; j < i; ++j) {
            TRectF& b = Candidates[size_t(j)];
            // Joins rectangles that overlap or lie less than g apart: with g = 10, a right edge at
            // 50 takes a left edge at 59 but not one at 60. The union goes to the lower index j,
            // which this downward loop visits later; Left = -1 marks a as used up and ends its own
            // joining.
            if (a.Left >= 0 && a.Left < b.Right + g && b.Left < a.Right + g && a.Top < b.Bottom + g &&
                b.Top < a.Bottom + g && a.Height() < float(H)) {
                b = TRectF(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                           std::max(a.Bottom, b.Bottom));
                a.Left = -1;
            }
        }
    }
    Lock(DisplayLocker, this);
    int32_t count = 0;
    for (int32_t i = int32_t(Candidates.size()) - 1; i >= 0; --i) {
        const TRectF& c = Candidates[size_t(i)];
        // Skips the merged ones and those at least half as high as the frame: with H = 480,
        // heights of 240 and more.
        if (c.Left < 0 || !(c.Height() < float(H / 2))) continue;
        // Grown here but not shrunk when fewer zones are found, so NbZon, not the size, tells how
        // many entries are valid.
        if (int32_t(Zones.size()) <= count) Zones.resize(size_t(count) + 1);
        Zones[size_t(count++)] = c;
    }
    NbZon = std::min(count, nbZonesMax);
    UnLock(DisplayLocker);
    return true;
}

void TpgVideo_Detection::GridAnalysis(TuFrame* AOut, TResults& R) {
    // Without a picture the size is 0, so nothing is drawn and no cell is lit, while the old
    // levels still fade.
    const int32_t W = AOut ? AOut->Width() : 0, H = AOut ? AOut->Height() : 0;
    const int32_t gW = std::clamp(VideoRound(Value(GridSizeW)), 1, 100);
    const int32_t gH = std::clamp(VideoRound(Value(GridSizeH)), 1, 100);
    const int32_t cw = W / gW, ch = H / gH;
    const float r = float(cw + ch) / 2;
    const size_t cells = size_t(gW) * size_t(gH);
    if (GridOutTmp.size() != cells) GridOutTmp.resize(cells, 0.0f);
    // The pixels each zone fills, clamped to the frame (empty: Left > Right).
    struct TFill {
        int32_t L, T, R, B;
    };
    std::vector<TFill> fills;
    TuPixel white;
    white.I = 0xFFFFFFFFu;
    for (int32_t i = 0; i < NbZon; ++i) {
        const TRectF& z = Zones[size_t(i)];
        const TFill f{std::max(VideoRound(z.Left), 0), std::max(VideoRound(z.Top), 0),
                      std::min(VideoRound(z.Right), W - 1), std::min(VideoRound(z.Bottom), H - 1)};
        if (f.L > f.R || f.T > f.B) continue;
        fills.push_back(f);
        if (AOut)
            for (int32_t y = f.T; y <= f.B; ++y)
                std::fill_n(AOut->getScanLine(y) + f.L, f.R - f.L + 1, white);
    }
    R.Grid.assign(cells, 0.0f);
    const bool accurate = GridOutAccurate && GridOutAccurate->IsOn();
    for (int32_t a = 0; a < gH; ++a)
        for (int32_t b = 0; b < gW; ++b) {
            const size_t idx = size_t(a) * size_t(gW) + size_t(b);
            float& acc = GridOutTmp[idx];
            // A cell of no width or height (a frame smaller than the grid) is never lit.
            const bool real = cw > 0 && ch > 0;
            if (!accurate) {
                // A touched cell is set to 3 and loses 1 a frame, so it reads 1 for that frame and
                // the next two, then 0. Short gaps in the detection thus do not make it flicker.
                acc = std::max(acc - 1.0f, 0.0f);
                if (real) {
                    const int32_t x0 = b * cw, x1 = std::min(b * cw + cw, W - 1);
                    const int32_t y0 = a * ch, y1 = std::min(a * ch + ch, H - 1);
                    for (const TFill& f : fills)
                        if (f.L <= x1 && x0 <= f.R && f.T <= y1 && y0 <= f.B) {
                            acc = 3;
                            break;
                        }
                }
                R.Grid[idx] = acc > 0 ? 1.0f : 0.0f;
            } else {
                // Fades by a tenth a frame. From 3, the outlet, capped at 1, stays full for ten
                // more frames (3 * 0.9^10 is about 1.05) before it starts to drop.
                acc *= 0.9f;
                if (acc < 0.001f) acc = 0;
                if (real) {
                    const float cx = float(b * cw + cw / 2), cy = float(a * ch + ch / 2);
                    for (int32_t i = 0; i < NbZon; ++i) {
                        const TRectF& z = Zones[size_t(i)];
                        const float d = std::hypot(cx - (z.Left + z.Right) / 2, cy - (z.Top + z.Bottom) / 2);
                        // A distance below r implies that r is above 0, so the division holds. A
                        // zone centred on the cell gives 3, one half of r away gives 0.75.
                        if (d < r) {
                            const float q = (r - d) / r;
                            acc = std::max(acc, 3 * q * q);
                        }
                    }
                }
                R.Grid[idx] = std::min(acc, 1.0f);
            }
        }
}

void TpgVideo_Detection::WriteOutlets(const TResults& R) {
    // Without the patch lock this frame's results are dropped and no outlet is written.
    if (!LockPatchForJob()) return;
    if (R.Out) Publish(1, R.Out);
    SetArray(GridOut, R.Grid);
    if (R.Compared) {
        SetOne(Luminance, R.Luminance);
        if (R.Found) {
            const int32_t n = int32_t(R.Surfaces.size());
            // Guards the division; with no zone the barycenter outlets keep their last values.
            if (NbZon > 0) {
                float sx = 0, sy = 0;
                for (int32_t i = 0; i < n; ++i)
                    sx += R.X[size_t(i)], sy += R.Y[size_t(i)];
                SetOne(BaryCenterX, sx / float(NbZon));
                SetOne(BaryCenterY, sy / float(NbZon));
            }
            SetOne(nbZones, float(NbZon));
            SetArray(ArrZonesX, R.X);
            SetArray(ArrZonesY, R.Y);
            SetArray(ArrSurfaces, R.Surfaces);
            SetArray(ArrDetected, std::vector<float>(size_t(n), 1.0f));
            for (int32_t k = 0; k < nbZonesMax; ++k) {
                if (k < n) {
                    SetOne(Detected[k], 1);
                    SetOne(ZoneX[k], R.X[size_t(k)]);
                    SetOne(ZoneY[k], R.Y[size_t(k)]);
                    SetOne(Surface[k], R.Surfaces[size_t(k)]);
                } else {
                    // The trigger gets 0 while position and surface go empty, so that a missing
                    // zone can be told from one at 0.
                    SetOne(Detected[k], 0);
                    Empty(ZoneX[k]), Empty(ZoneY[k]), Empty(Surface[k]);
                }
            }
        } else {
            SetOne(ArrDetected, 0);
            for (int32_t k = 0; k < nbZonesMax; ++k) {
                SetOne(Detected[k], 0);
                Empty(ZoneX[k]), Empty(ZoneY[k]), Empty(Surface[k]);
            }
        }
        SetOne(MaxiValue, float(R.Peak));
    }
    UnLockPatchForJob();
}

bool TpgVideo_Detection::TryCopyForDisplay(std::vector<TuPixel>& APixels, int32_t& AW, int32_t& AH,
                                           std::vector<TRectF>& AZones) {
    // Tries instead of waiting, so a paint is not held up by the worker; on false the arguments
    // are left untouched.
    if (!TryLock(DisplayLocker, this)) return false;
    APixels = DisplayedImage;
    AW = DisplayedW, AH = DisplayedH;
    AZones.assign(Zones.begin(), Zones.begin() + std::min<size_t>(size_t(std::max(NbZon, 0)), Zones.size()));
    UnLock(DisplayLocker);
    return true;
}

void VideoDetectionKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Detection>(Out, {286, "TpgVideo_Detection", "Video Detect", "Video"});
}

} // namespace tarvo
