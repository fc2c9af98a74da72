/*
 * Base classes for video filters that run as jobs: a job takes its input frame, leases output of
 * the same size where there is an outlet, lets a derived rule fill it and publishes the result.
 * BeginJob copies the parameters into FJobParams, so Param and ParamColor give steady values until
 * EndJob. In the one-input filters a raised FParamsChanged or a new input size triggers
 * doParamsChanged before the rule runs. The matrix filter uses that call to rebuild a map from
 * destination to source pixels, which its doProcess then follows.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uVideoJobPool.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"

namespace tarvo {

// ---- TpgVideo_Base -------------------------------------------------------------

TuFrame* TpgVideo_Base::LeaseFrame(int32_t AW, int32_t AH) {
    // In a job, the frame stays the job's until it ends, however long it runs.
    if (TFrameHolds* job = CurrentJobHolds()) return job->NewFrame(this, AW, AH);
    // Outside a job the lease is timed, and a frame needed for longer has to be renewed with
    // ExtendLease. Without a pool the result is null, which callers have to test.
    TuFramePoolNew* pool = LeasingFramePool();
    return pool ? pool->getNewFrame(this, AW, AH, FrameDefaultLeaseMs) : nullptr;
}

TuFrame* TpgVideo_Base::LeaseFrame(const TuFrame* ATemplate) {
    return ATemplate ? LeaseFrame(ATemplate->Width(), ATemplate->Height()) : nullptr;
}

void TpgVideo_Base::ExtendLease(TuFrame* AFrame) {
    if (TuFramePoolNew* pool = LeasingFramePool(); pool && AFrame)
        pool->ReserveFrame(this, AFrame, FrameDefaultLeaseMs);
}

void TpgVideo_Base::Publish(int32_t AOutlet, const TuFrame* AFrame) {
    // Outlets are numbered from 1, so slot 0 of VideoOut can't be reached here. In a job the
    // reference goes through the job's WriteFrameRef; outside one it is set on the outlet at once.
    if (AOutlet < 1 || AOutlet > NbVideoOutputs || !VideoOut[size_t(AOutlet)]) return;
    if (TuVideoJobs* j = Jobs())
        j->WriteFrameRef(VideoOut[size_t(AOutlet)]->EVT, AFrame);
    else
        VideoOut[size_t(AOutlet)]->EVT->SetBitmapPointer(AFrame);
}

bool TpgVideo_Base::BypassOn() const {
    return Bypass && Bypass->IsOn();
}

TuFrame* TpgVideo_Base::JobFrame(int32_t AInlet) const {
    // Inlets are numbered from 1 too. The ProcessVideo methods treat null as a missing input,
    // whether no job is running or the number is out of range.
    if (!Jobs() || AInlet < 1 || AInlet > NbVideoInputs) return nullptr;
    return Jobs()->FramesToProcess[size_t(AInlet)];
}

void TpgVideo_Base::MakeReprocessing(TuFader* AControl) {
    if (!AControl) return;
    AControl->CallBackID = VideoParamsInletId;
    AControl->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
}

// ---- TpgVideo_Filter_Simple_10 ---------------------------------------------------

TpgVideo_Filter_Simple_10::~TpgVideo_Filter_Simple_10() {
    // Jobs have to stop while this class's members and overrides still exist, since a job calls
    // virtual methods and reads FParams. The derived filters repeat the call in their own
    // destructors for the same reason.
    StopVideoJobs();
}

void TpgVideo_Filter_Simple_10::CreateControls() {
    doCreateVideoControls(1, 0);
    AfterCreateControls();
    FParamsChanged = true;
}

void TpgVideo_Filter_Simple_10::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                         intptr_t LParam) {
    // Raised first, so that the job this change starts already sees it.
    if (WParam == VideoParamsInletId) FParamsChanged = true;
    TpgVideo_Base::CallBack(Sender, Msg, WParam, LParam);
}

// Builds a plain slider from 0 to 1 that SetParam or SetFaderAsColor shapes later. Slot n must
// already exist in FParams: CreateParams and AddParam size the vector first.
TuFaderFilter* TpgVideo_Filter_Simple_10::MakeParam(int32_t n) {
    auto* f = TuFader::CreateFloatSlider<TuFaderFilter>(this, "", 0, 0, "", "%.6f");
    f->SetMinMax(0, 1);
    f->SetValueNoCallBack(0);
    registerControl(f, true, false, true);
    MakeReprocessing(f);
    FParams[size_t(n)] = f;
    return f;
}

void TpgVideo_Filter_Simple_10::CreateParams() {
    FParams.assign(size_t(std::max(0, NBParams)), nullptr);
    for (int32_t i = 0; i < NBParams; ++i) {
        TuFaderFilter* f = MakeParam(i);
        if (i == 0) SetSeparator(f, true, "parameters");
    }
}

TuFaderFilter* TpgVideo_Filter_Simple_10::AddParam() {
    ++NBParams;
    FParams.resize(size_t(NBParams), nullptr);
    return MakeParam(NBParams - 1);
}

void TpgVideo_Filter_Simple_10::SetFaderAsColor(int32_t n, TAlphaColor ADefaultColor) {
    if (n < 0 || n >= int32_t(FParams.size()) || !FParams[size_t(n)]) return;
    TuFaderFilter* f = FParams[size_t(n)];
    f->ShowFader = LongBoolTrue;
    // The upper bound is 2 to the power 32, just above the largest 32-bit colour. A float holds it
    // exactly, which it can't do for 4294967295.
    f->SetMinMax(0, 4294967296.0f);
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->SetFlowType(COLOR);
    f->SetEditEnabled(true);
    f->ShowValue = 0;
    f->EVT->setLen(1);
    // The colour's bits go into the cell unchanged. Stored as a number they would be rounded,
    // since a float keeps 24 significant bits and a colour needs 32.
    f->EVT->SetRawCell(0, ADefaultColor);
    f->DefaultValueAsColor = ADefaultColor;
}

TuFaderFilter* TpgVideo_Filter_Simple_10::SetParam(int32_t n, const std::string& ACaption, float AMin,
                                                   float AMax, float AValue, const std::string& AFormat,
                                                   const std::string& ASymbol) {
    if (n < 0 || n >= int32_t(FParams.size()) || !FParams[size_t(n)]) return nullptr;
    TuFaderFilter* f = FParams[size_t(n)];
    f->SetCaption(ACaption);
    f->SetMinMax(AMin, AMax);
    f->FormatString = AFormat;
    f->IsInteger = ToLongBool(AFormat == "%.0f");
    f->SetValueNoCallBack(AValue);
    f->DefaultValue = AValue;
    if (!ASymbol.empty()) f->SetSymbol(ASymbol);
    return f;
}

namespace {

// The module whose job runs on this thread (each module's worker is its own).
thread_local const TpgVideo_Filter_Simple_10* tJobOf = nullptr;

} // namespace

// Copies the raw first cell of each parameter under the patch lock, so the job works with one
// consistent set while faders move. A forgotten or empty fader is stored as zero. It has to run on
// the worker's own thread, because tJobOf is kept per thread.
void TpgVideo_Filter_Simple_10::BeginJob() {
    const bool locked = LockPatchForJob();
    FJobParams.assign(FParams.size(), 0);
    for (size_t i = 0; i < FParams.size(); ++i)
        if (FParams[i] && FParams[i]->EVT->Flen > 0) FJobParams[i] = FParams[i]->EVT->RawCell(0);
    if (locked) UnLockPatchForJob();
    tJobOf = this;
}

void TpgVideo_Filter_Simple_10::EndJob() {
    tJobOf = nullptr;
}

float TpgVideo_Filter_Simple_10::Param(int32_t n) const {
    if (n < 0 || n >= int32_t(FParams.size()) || !FParams[size_t(n)]) return 0;
    // In the job the stored bits are read back as a float: 0x3F800000 gives 1.0. A parameter added
    // after BeginJob has no stored cell and reads as 0.
    if (tJobOf == this) return n < int32_t(FJobParams.size()) ? std::bit_cast<float>(FJobParams[size_t(n)]) : 0;
    return FParams[size_t(n)]->EVT->GetValue();
}

TAlphaColor TpgVideo_Filter_Simple_10::ParamColor(int32_t n) const {
    if (n < 0 || n >= int32_t(FParams.size()) || !FParams[size_t(n)]) return 0;
    if (tJobOf == this) return n < int32_t(FJobParams.size()) ? FJobParams[size_t(n)] : 0;
    return FParams[size_t(n)]->EVT->GetColorValue();
}

void TpgVideo_Filter_Simple_10::ForgetControl(const TuFader* AControl) {
    TpgVideo_Base::ForgetControl(AControl);
    // The slot is emptied but kept, so later parameters keep their numbers; Param then gives 0 for
    // it.
    for (auto& f : FParams)
        if (f == AControl) f = nullptr;
}

void TpgVideo_Filter_Simple_10::ParamsChangedIfNeeded(TuFrame* ASrc, TuFrame* ADest) {
    const int32_t w = ASrc ? ASrc->Width() : 0, h = ASrc ? ASrc->Height() : 0;
    // The flag is taken down before the recalculation, so a change arriving meanwhile raises it
    // again for the next job. It stands first in the condition so that it is cleared even when the
    // size has changed too.
    if (!FParamsChanged.exchange(false) && w == OldWidth && h == OldHeight) return;
    doParamsChanged(ASrc, ADest);
    OldWidth = w;
    OldHeight = h;
}

void TpgVideo_Filter_Simple_10::ProcessVideo() {
    TuFrame* in = JobFrame(1);
    if (!in) {
        ClearInOut();
        return;
    }
    src = in;
    ExtendLease(src);
    ParamsChangedIfNeeded(src, nullptr);
    doProcess(src, dummy);
}

// ---- TpgVideo_Filter_Simple_11 ---------------------------------------------------

TpgVideo_Filter_Simple_11::~TpgVideo_Filter_Simple_11() {
    StopVideoJobs();
    if (TuFramePoolNew* pool = LeasingFramePool(); pool && dest && pool->Contains(dest))
        pool->ReleaseFrame(dest, this);
}

void TpgVideo_Filter_Simple_11::CreateControls() {
    CreateBypass(true);
    doCreateVideoControls(1, 1);
    AfterCreateControls();
    FParamsChanged = true;
}

void TpgVideo_Filter_Simple_11::ProcessVideo() {
    TuFrame* in = JobFrame(1);
    if (!in) {
        ClearInOut();
        return;
    }
    dest = LeaseFrame(in);
    if (!dest) return;
    // Under bypass the parameters are not looked at: FParamsChanged stays raised until the first
    // job that filters again.
    if (BypassOn()) {
        dest->CopyFrom(in);
    } else {
        src = in;
        ExtendLease(src);
        ParamsChangedIfNeeded(src, dest);
        doProcess(src, dest);
    }
    Publish(1, dest);
}

TAlphaColor TpgVideo_Filter_Simple_11::GetGridFadeColor(TAlphaColor AColor) const {
    const float k = GetGridFadeCoeff(gfmAll);
    return k < 1 ? FadeColorAlpha(AColor, k) : AColor;
}

// ---- TpgVideo_Filter_Simple_1N ---------------------------------------------------

TpgVideo_Filter_Simple_1N::~TpgVideo_Filter_Simple_1N() {
    StopVideoJobs();
    if (TuFramePoolNew* pool = MainFramePool())
        for (TuFrame* f : dest)
            if (f && pool->Contains(f)) pool->ReleaseFrame(f, this);
}

void TpgVideo_Filter_Simple_1N::CreateControls() {
    CreateBypass(true);
    nbOut = std::clamp(nbOut, 1, MaxVideoOutputs);
    dest.assign(size_t(nbOut), nullptr);
    doCreateVideoControls(1, nbOut);
    AfterCreateControls();
    FParamsChanged = true;
}

void TpgVideo_Filter_Simple_1N::ProcessVideo() {
    TuFrame* in = JobFrame(1);
    if (!in) {
        ClearInOut();
        return;
    }
    // Each outlet gets a frame of its own and one lease can fail alone, so doProcess2 has to
    // expect null entries in dest.
    for (TuFrame*& f : dest)
        f = LeaseFrame(in);
    if (BypassOn()) {
        for (TuFrame* f : dest)
            if (f) f->CopyFrom(in);
    } else {
        src = in;
        ExtendLease(src);
        ParamsChangedIfNeeded(src, dest.empty() ? nullptr : dest[0]);
        doProcess2(src, dest);
    }
    for (int32_t i = 0; i < nbOut && i < int32_t(dest.size()); ++i)
        Publish(i + 1, dest[size_t(i)]);
}

// ---- TpgVideo_Filter_Simple_21 ---------------------------------------------------

TpgVideo_Filter_Simple_21::~TpgVideo_Filter_Simple_21() {
    StopVideoJobs();
    if (TuFramePoolNew* pool = LeasingFramePool(); pool && dest && pool->Contains(dest))
        pool->ReleaseFrame(dest, this);
}

void TpgVideo_Filter_Simple_21::CreateControls() {
    CreateBypass(true);
    doCreateVideoControls(2, 1);
    ImageW = 720;
    ImageH = 480;
}

void TpgVideo_Filter_Simple_21::ProcessVideo() {
    TuFrame* f1 = JobFrame(1);
    TuFrame* f2 = JobFrame(2);
    if (NeedAtLeast2Inputs && (!f1 || !f2)) {
        ClearInOut();
        return;
    }
    if (BypassOn()) {
        ExtendLease(f1);
        dest = f1;
        Publish(1, dest);
        return;
    }
    src = f1;
    // A missing first input is replaced by an erased frame of the second's size; with both
    // unusable the job clears and ends.
    if (!isValidFrame(src)) {
        if (!isValidFrame(f2)) {
            ClearInOut();
            return;
        }
        src = LeaseFrame(f2);
        if (!src) return;
        src->Erase();
    }
    if (!isValidFrame(f2)) {
        f2 = LeaseFrame(src);
        if (!f2) return;
        f2->Erase();
    }
    dest = LeaseFrame(src);
    if (!dest) return;
    ImageW = src->Width();
    ImageH = src->Height();
    // A second input that already has the first's size and no alpha to
    // apply is what fitting it would copy: the rules read it in place.
    const bool fitted = f2->Width() == ImageW && f2->Height() == ImageH && !f2->HasAlpha;
    // With dontKeepProportions the rule gets the second input at its own size and must cope with a
    // difference. Otherwise it is fitted into btmp: 640 by 480 beside a first input of 1280 by 720
    // is passed on as 1280 by 720.
    if (dontKeepProportions || fitted) {
        doProcess(src, f2, dest);
    } else {
        btmp = LeaseFrame(src);
        if (!btmp) return;
        ResizeBitMap(this, f2, btmp, ImageW, ImageH, true);
        doProcess(src, btmp, dest);
    }
    ExtendLease(dest);
    Publish(1, dest);
}

// ---- TVideoMatrix ------------------------------------------------------------------------

TVideoMatrix TVideoMatrix::operator*(const TVideoMatrix& B) const {
    TVideoMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k)
                s += m[i][k] * B.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// Divides the adjugate by the determinant, in double so that differences of close products keep
// their precision. A scale of 2, 4 and 1 has determinant 8 and gives 0.5, 0.25 and 1. A singular
// or non-finite matrix gives the identity.
TVideoMatrix TVideoMatrix::Inverse() const {
    const auto& a = m;
    const double det = double(a[0][0]) * (double(a[1][1]) * a[2][2] - double(a[1][2]) * a[2][1]) -
                       double(a[0][1]) * (double(a[1][0]) * a[2][2] - double(a[1][2]) * a[2][0]) +
                       double(a[0][2]) * (double(a[1][0]) * a[2][1] - double(a[1][1]) * a[2][0]);
    if (det == 0 || !std::isfinite(det)) return Identity();
    TVideoMatrix r;
    const double k = 1.0 / det;
    r.m[0][0] = float(k * (double(a[1][1]) * a[2][2] - double(a[1][2]) * a[2][1]));
    r.m[0][1] = float(k * (double(a[0][2]) * a[2][1] - double(a[0][1]) * a[2][2]));
    r.m[0][2] = float(k * (double(a[0][1]) * a[1][2] - double(a[0][2]) * a[1][1]));
    r.m[1][0] = float(k * (double(a[1][2]) * a[2][0] - double(a[1][0]) * a[2][2]));
    r.m[1][1] = float(k * (double(a[0][0]) * a[2][2] - double(a[0][2]) * a[2][0]));
    r.m[1][2] = float(k * (double(a[0][2]) * a[1][0] - double(a[0][0]) * a[1][2]));
    r.m[2][0] = float(k * (double(a[1][0]) * a[2][1] - double(a[1][1]) * a[2][0]));
    r.m[2][1] = float(k * (double(a[0][1]) * a[2][0] - double(a[0][0]) * a[2][1]));
    r.m[2][2] = float(k * (double(a[0][0]) * a[1][1] - double(a[0][1]) * a[1][0]));
    return r;
}

// ---- TpgVideo_Filter_Matrix ------------------------------------------------------

TpgVideo_Filter_Matrix::~TpgVideo_Filter_Matrix() {
    StopVideoJobs();
}

void TpgVideo_Filter_Matrix::doParamsChanged(TuFrame* ASrc, TuFrame* ADest) {
    PreCalculateMatrix(ASrc, ADest);
}

namespace {

// A source coordinate of the map: round(size * v / w), halves to even; none
// when w is 0 or the result is not a finite integer in range.
bool MapCoordinate(int32_t ASize, float AV, float AW, int32_t& AOut) {
    if (AW == 0) return false;
    const double v = std::nearbyint(double(ASize) * double(AV) / double(AW));
    // Tested before the cast, because converting a double outside the range of int32_t is
    // undefined.
    if (!std::isfinite(v) || v < double(std::numeric_limits<int32_t>::min()) + 1 ||
        v > double(std::numeric_limits<int32_t>::max()))
        return false;
    AOut = int32_t(v);
    return true;
}

} // namespace

// Walks the destination and uses the inverse matrix to find the source pixel for each place, so no
// destination pixel is left without an entry. With width 4 and the identity, x = 3 gives u = 0.75,
// w = 1 and source x = 3. MatrixInv has to be up to date before this runs.
void TpgVideo_Filter_Matrix::PreCalculateMatrix(TuFrame* ASrc, TuFrame*) {
    if (!ASrc) return;
    const int32_t W = ASrc->Width(), H = ASrc->Height();
    CalculatedMatrix.resize(size_t(std::max(0, W)) * size_t(std::max(0, H)));
    CalculatedMatrixW = W;
    CalculatedMatrixH = H;
    const auto& m = MatrixInv.m;
    size_t i = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x, ++i) {
            const float u = float(x) / float(W), v = float(y) / float(H);
            const float w = u * m[0][2] + v * m[1][2] + m[2][2];
            const float X = u * m[0][0] + v * m[1][0] + m[2][0];
            const float Y = u * m[0][1] + v * m[1][1] + m[2][1];
            TEntry e{OutsideEntry, 0};
            if (!MapCoordinate(W, X, w, e.x) || !MapCoordinate(H, Y, w, e.y)) e.x = OutsideEntry;
            CalculatedMatrix[i] = e;
        }
}

void TpgVideo_Filter_Matrix::doProcess(TuFrame*& ASrc, TuFrame*& ADest) {
    if (!ASrc || !ADest) return;
    const int32_t W = ASrc->Width(), H = ASrc->Height();
    // The map is indexed by pixel number, so it must match the frame's size; a frame of another
    // size rebuilds it here.
    if (W != CalculatedMatrixW || H != CalculatedMatrixH) PreCalculateMatrix(ASrc, ADest);
    const TuPixel* in = ASrc->GetData();
    TuPixel* out = ADest->GetData();
    if (!in || !out) return;
    const size_t n = size_t(W) * size_t(H);
    for (size_t i = 0; i < n; ++i) {
        const TEntry e = CalculatedMatrix[i];
        // An entry can be a valid integer and still lie outside the picture, such as -3 or x equal
        // to W; those pixels turn opaque black.
        if (e.x != OutsideEntry && e.x >= 0 && e.x < W && e.y >= 0 && e.y < H)
            out[i] = in[size_t(e.y) * size_t(W) + size_t(e.x)];
        else
            out[i].I = PixelOpaqueBlack;
    }
}

// Adjusts Matrix so that the transformed unit square fills 0 to 1 on both axes. If the corners' x
// runs from -0.5 to 1.5, T shifts by 0.5 and S scales by 1/2, so the ends land on 0 and 1. This
// relies on a new TVideoMatrix being the identity.
void TpgVideo_Filter_Matrix::doRescale(TuFrame*, TuFrame*) {
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const auto& m = Matrix.m;
    for (const auto& c : corners) {
        const float x = c[0] * m[0][0] + c[1] * m[1][0] + m[2][0];
        const float y = c[0] * m[0][1] + c[1] * m[1][1] + m[2][1];
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    TVideoMatrix T, S;
    T.m[2][0] = -minX;
    T.m[2][1] = -minY;
    // A square collapsed to a line has no extent on one axis; that scale is left alone instead of
    // dividing by zero.
    if (maxX - minX != 0) S.m[0][0] = 1 / (maxX - minX);
    if (maxY - minY != 0) S.m[1][1] = 1 / (maxY - minY);
    Matrix = Matrix * T * S;
    // PreCalculateMatrix reads the inverse, so the two have to change together.
    MatrixInv = Matrix.Inverse();
}

} // namespace tarvo
