/*
 * Turns a video frame into point lists in one worker pass: take the input, rescale it to an n x n
 * square, collect points in member buffers, then take the patch lock just to write the outlets.
 * The first module thresholds the square into an outline image and walks its white pixels into
 * chains. The second inherits the controls, the size and threshold readers and the input step, but
 * replaces both processing methods and keeps bright pixels directly. Point buffers outlive a frame
 * and grow when needed, so the counters, not the vector sizes, say how much is valid.
 */
#include "modules/laser/pgLaserVideo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "core/log/uTrace.h"
#include "engine/modules/uTabFaderElmt.h"
#include "modules/laser/uLaserPoints.h"
#include "primitives/uFramePool.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Size of the output buffer. ProcessAnalysis writes into it through a raw pointer without a bounds
// check, so this value and the chain limit below have to change together.
constexpr int32_t LaserFramePoints = 65535;
// A chain is kept only while the frame keeps room for it and its dwell points.
constexpr int32_t LaserFrameChainLimit = 64535;

// A control that ForgetControl has set to null reads as ADefault, so an analysis can still run
// without it.
float Value(const TuFader* F, float ADefault = 0) {
    return F ? F->EVT->GetValue() : ADefault;
}

} // namespace

TpgLaser_Video_To_Laser::~TpgLaser_Video_To_Laser() {
    // Only this module's own worker: other modules' jobs are not touched.
    StopVideoJobs();
}

void TpgLaser_Video_To_Laser::CreateControls() {
    doCreateVideoControls(1, 1);
    CreateOnOff();
    auto array = [this](const char* ACapt) {
        TuFader* f = TuFader::CreateArrayValue(this, ACapt, 0, 0, "", "%g");
        registerControlNoCallBack(f, false, true, true);
        f->DontNeedSave = LongBoolTrue;
        f->EVT->setLen(0);
        return f;
    };
    XYZOut = array("laser xyz");
    SetSeparator(XYZOut, true, "points out");
    Status = array("laser status");
    ColorsOut = TuFader::CreateColorFader(this, "laser colors", 0, 0);
    registerControlNoCallBack(ColorsOut, false, true, true);
    ColorsOut->DontNeedSave = LongBoolTrue;
    ColorsOut->EVT->setLen(0);
    auto param = [this](TuFader* F, float AMin, float AMax, float AValue, bool AReprocess) {
        registerControlNoCallBack(F, true, false, false);
        F->SetMinMax(AMin, AMax);
        F->SetValueNoCallBack(AValue);
        F->DefaultValue = AValue;
        // Threshold and size are marked for reprocessing; dwell and min line size pass false and
        // are simply read by the next analysis.
        if (AReprocess) MakeReprocessing(F);
        return F;
    };
    threshold = param(TuFader::CreateFloatSlider(this, "threshold", 0, 0, "", "%g"), 0, 1, 0.4f, true);
    size = param(TuFader::CreateIntSlider(this, "size precision", 0, 0, "pix"), 10, 500, 200, true);
    dwell = param(TuFader::CreateIntSlider(this, "dwell", 0, 0, ""), 0, 100, 30, false);
    minLineSize = param(TuFader::CreateIntSlider(this, "min line size", 0, 0, ""), 0, 100, 10, false);
    FrameColor = TuFader::CreateColorFader(this, "frame color", 0, 0);
    registerControlNoCallBack(FrameColor, true, false, false);
    FrameColor->EVT->SetColorValue(0xFFFFFFFFu);
    // Allocated once at full length; from here on ILDAFrameOut.size tells how many entries are
    // valid.
    ILDAFrameOut.frame.resize(size_t(LaserFramePoints));
    ILDAFrameOut.size = 0;
}

// Clears the member that points to the control, so later code sees null instead of a stale
// pointer. The base class then does the same for its own.
void TpgLaser_Video_To_Laser::ForgetControl(const TuFader* AControl) {
    for (TuFader** f : {&threshold, &size, &dwell, &minLineSize, &XYZOut, &Status, &FrameColor, &ColorsOut})
        if (*f == AControl) *f = nullptr;
    TpgVideo_Base::ForgetControl(AControl);
}

// The lower bound of 10 also guarantees the tracer an interior to walk, since it leaves a
// two-pixel margin on each side.
int32_t TpgLaser_Video_To_Laser::AnalysisSize() const {
    return std::clamp(VideoRound(Value(size, 200)), 10, 500);
}

float TpgLaser_Video_To_Laser::ThresholdValue() const {
    return std::clamp(Value(threshold, 0.4f), 0.0f, 1.0f);
}

// The set is keyed by the exception's dynamic type, so a second std::bad_alloc stays silent even
// if its cause differs, while another type is still traced.
void TpgLaser_Video_To_Laser::TraceOnce(const char* AProc, const std::exception& E) {
    if (FTracedKinds.insert(typeid(E).name()).second) TraceExceptionObjProc(this, AProc, E);
}

bool TpgLaser_Video_To_Laser::TakeSourceFrame() {
    SourceFrame = JobFrame(1);
    if (!IsOn()) {
        ClearInOut();
        return false;
    }
    return SourceFrame != nullptr;
}

void TpgLaser_Video_To_Laser::ProcessVideo() {
    if (!TakeSourceFrame()) return;
    try {
        const int32_t n = AnalysisSize();
        TempFrameToAnalyse2 = LeaseFrame(n, n);
        TempFrame = LeaseFrame(n, n);
        TempFrameToAnalyse1 = SourceFrame->Rescale(this, n, n, false, false);
        // Without all three frames the pass ends here and the outlets keep their previous points.
        if (!TempFrameToAnalyse1 || !TempFrameToAnalyse2 || !TempFrame) return;
        OutlineFrame(TempFrameToAnalyse1, TempFrameToAnalyse2, TempFrame, 1, ThresholdValue());
        ProcessAnalysis(TempFrameToAnalyse2);
    } catch (const std::exception& e) {
        // The outlets keep the last frame's points.
        TraceOnce("ProcessVideo", e);
    }
}

void TpgLaser_Video_To_Laser::ProcessAnalysis(TuFrame* AFrame) {
    const int32_t W = AFrame->Width(), H = AFrame->Height();
    const TuPixel* px = AFrame->GetData();
    matrix.assign(size_t(W) * size_t(H), 0);
    // The matrix is stored column by column while the pixels are stored row by row, hence the two
    // different index formulas. Both scans below keep x in the outer loop, so chains start from
    // the leftmost column, topmost pixel first.
    auto m = [&](int32_t x, int32_t y) -> uint8_t& { return matrix[size_t(x) * size_t(H) + size_t(y)]; };
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            m(x, y) = px[size_t(y) * size_t(W) + size_t(x)].I == 0xFFFFFFFFu ? 1 : 0;
    nbpoints = 0;
    nbLines = 0;
    for (int32_t x = 1; x <= W - 2; ++x)
        for (int32_t y = 1; y <= H - 2; ++y) {
            if (m(x, y) != 1) continue;
            TLine line{0, nbpoints};
            int32_t c = x, b = y;
            // Staying two pixels away from the border keeps the 3 x 3 neighbour search inside the
            // matrix. A start pixel at x = 1 fails this test at once and gives a chain of size 0,
            // which the length filter drops.
            while (m(c, b) == 1 && c >= 2 && c < W - 2 && b >= 2 && b < H - 2) {
                if (int32_t(points.size()) <= nbpoints) points.resize(size_t(nbpoints) * 2 + 64);
                points[size_t(nbpoints++)] = {c, b};
                ++line.size;
                // Clearing the pixel before the search keeps the walk from finding itself again
                // and puts each pixel in at most one chain, so the loop ends.
                m(c, b) = 0;
                bool found = false;
                // The first match wins, in a fixed order: right column before the same column
                // before the left one, and lower before upper within each. At a fork the other
                // branch stays set and becomes a later chain.
                for (int32_t dc = 1; dc >= -1 && !found; --dc)
                    for (int32_t db = 1; db >= -1 && !found; --db)
                        if (m(c + dc, b + db) == 1) {
                            c += dc, b += db;
                            found = true;
                        }
                if (!found) break;
            }
            if (int32_t(linesSize.size()) <= nbLines) linesSize.resize(size_t(nbLines) * 2 + 16);
            linesSize[size_t(nbLines++)] = line;
        }
    const int32_t d = VideoRound(Value(dwell, 30)), minLen = VideoRound(Value(minLineSize, 10));
    const TAlphaColor C = FrameColor ? FrameColor->EVT->GetColorValue() : 0xFFFFFFFFu;
    TuILDAFrameLine* out = ILDAFrameOut.frame.data();
    int32_t count = 0;
    auto put = [&](const TPixelXY& p, TAlphaColor AColor) {
        out[count++] = {float(p.x) / float(W), float(p.y) / float(H), 0.5f, AColor};
    };
    for (int32_t l = 0; l < nbLines; ++l) {
        const TLine& line = linesSize[size_t(l)];
        // With a minimum of 10, a chain of 10 pixels is dropped and one of 11 kept. A chain that
        // would overfill the frame is skipped whole, yet shorter ones after it may still fit. At
        // dwell 100 both ends add 202 points, so the count reaches at most 64534 + 202 = 64736,
        // below the buffer's 65535.
        if (line.size <= minLen || count + line.size >= LaserFrameChainLimit) continue;
        const TPixelXY* chain = points.data() + line.startindex;
        // The loop includes d itself: dwell 30 gives 31 blanked points per end, so a 50-pixel
        // chain becomes 31 + 50 + 31 = 112 points, and dwell 0 still gives one at each end.
        if (d >= 0)
            for (int32_t i = 0; i <= d; ++i)
                put(chain[0], 0);
        for (int32_t i = 0; i < line.size; ++i)
            put(chain[i], C);
        if (d >= 0)
            for (int32_t i = 0; i <= d; ++i)
                put(chain[line.size - 1], 0);
    }
    ILDAFrameOut.size = count;
    // On failure nothing is published and the outlets stay as they were. The long analysis is
    // finished by now, so the lock covers just the hand-over.
    if (!LockPatchForJob()) return;
    Publish(1, AFrame);
    if (XYZOut && ColorsOut && Status)
        SplitLaserPoints(ILDAFrameOut, *XYZOut->EVT, *ColorsOut->EVT, *Status->EVT);
    UnLockPatchForJob();
}

// ---- Video To 3D Points ----

TpgVideo_To_3D_Points::~TpgVideo_To_3D_Points() {
    // Needed here as well as in the base: by the time the base destructor runs, outTmp and
    // outColTmp are gone and virtual calls no longer reach this class, so a running job must end
    // first.
    StopVideoJobs();
}

void TpgVideo_To_3D_Points::CreateControls() {
    TpgLaser_Video_To_Laser::CreateControls();
    // These four have no part in this class's analysis. They are hidden rather than left out,
    // because the base creates them.
    for (TuFader* f : {Status, dwell, FrameColor, minLineSize}) {
        if (!f) continue;
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    if (XYZOut) XYZOut->SetCaption("xyz");
    if (ColorsOut) ColorsOut->SetCaption("colors");
}

void TpgVideo_To_3D_Points::ProcessVideo() {
    if (!TakeSourceFrame()) return;
    try {
        const int32_t n = AnalysisSize();
        TempFrameToAnalyse1 = SourceFrame->Rescale(this, n, n, false, false);
        if (!TempFrameToAnalyse1) return;
        ProcessAnalysis(TempFrameToAnalyse1);
    } catch (const std::exception& e) {
        TraceOnce("ProcessVideo", e);
    }
}

// A pixel is kept when at least one channel exceeds the level. Threshold 0.4 gives level 102, so
// (102, 102, 102) is dropped and (103, 0, 0) kept; threshold 1 gives 255 and keeps nothing.
void TpgVideo_To_3D_Points::ProcessAnalysis(TuFrame* AFrame) {
    const int32_t W = AFrame->Width(), H = AFrame->Height();
    const TuPixel* px = AFrame->GetData();
    const int32_t level = std::clamp(VideoRound(double(ThresholdValue()) * 255), 0, 255);
    // Room for every pixel: at most W x H points.
    const size_t most = size_t(W) * size_t(H);
    // The colour buffer is resized last, so its size vouches for both: if an allocation throws,
    // the next frame tries again.
    if (outColTmp.size() < most) {
        outTmp.resize(3 * most);
        outColTmp.resize(most);
    }
    size_t k = 0;
    for (int32_t x = 0; x < W; ++x)
        for (int32_t y = 0; y < H; ++y) {
            const TuPixel p = px[size_t(y) * size_t(W) + size_t(x)];
            if (p.R <= level && p.G <= level && p.B <= level) continue;
            outTmp[3 * k] = float(x) / float(W);
            outTmp[3 * k + 1] = float(y) / float(H);
            outTmp[3 * k + 2] = 0.5f;
            outColTmp[k++] = PixelToAlphaColor(p.I);
        }
    if (!LockPatchForJob()) return;
    if (XYZOut) {
        // Coordinates and colours are written under the same lock, so a reader holding it finds 3k
        // floats matching k colours. With no bright pixel both outlets become empty.
        XYZOut->EVT->setLen(int32_t(3 * k));
        if (k) std::memcpy(XYZOut->EVT->Pvalue, outTmp.data(), 3 * k * sizeof(float));
    }
    if (ColorsOut) {
        ColorsOut->EVT->setLen(int32_t(k));
        for (size_t i = 0; i < k; ++i)
            ColorsOut->EVT->SetRawCell(int32_t(i), outColTmp[i]);
    }
    Publish(1, AFrame);
    UnLockPatchForJob();
}

void LaserVideoKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgLaser_Video_To_Laser>({627, "TpgLaser_Video_To_Laser", "Video To Laser", "Laser"}));
    Out.push_back(
        MakeKind<TpgVideo_To_3D_Points>({668, "TpgVideo_To_3D_Points", "Video To 3D Points", "Laser"}));
}

} // namespace tarvo
