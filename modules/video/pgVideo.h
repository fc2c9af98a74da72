#pragma once
// The video filter bases and the video module family built on them (mixers,
// colour filters, analysis modules, the colour generator). A base fixes how
// many frames come in and go out, how the job's input frames are taken, how
// output frames are leased from the main pool and published, how parameter
// changes are noticed, and what bypass and missing inputs do; a module
// declares its controls and writes the pixel rule.
//
// Threads: ProcessVideo and everything it calls (doProcess, doParamsChanged)
// run on the module's "VideoJobManager" worker under its JobThreadLocker.
// Parameter faders call CallBack directly on the thread that sets them, which
// only starts a job and raises FParamsChanged (an atomic the worker clears).
// A job reads the parameters as it copied them at its start under the patch
// lock, which their writers (a load, an edit) hold.
// A module with state of its own stops its worker in its destructor, before
// that state goes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "controls/standard/uFader.h"
#include "engine/modules/uVideoJobModule.h"
#include "modules/operators/pgOperators.h"
#include "primitives/TuFrame.h"

namespace tarvo {

class TuFramePoolNew;
class TuListBox;

// Round (halves to even) into the 32-bit range; NaN gives 0.
inline int32_t VideoRound(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp<double>(std::nearbyint(v), -2147483647.0, 2147483647.0));
}

// Both frames exist and have the same width and height.
inline bool SameShape(const TuFrame* A, const TuFrame* B) {
    return A && B && A->Width() == B->Width() && A->Height() == B->Height();
}

// Callback id of a parameter: the current inputs are processed again.
inline constexpr intptr_t VideoParamsInletId = VideoJobInletId;

// The parameter faders of the filters: faders of a class of their own.
class TuFaderFilter : public TuFader {
  public:
    using TuFader::TuFader;
};

// Leases and publication shared by the bases.
class TpgVideo_Base : public TuVideoJobModule {
  public:
    using TuVideoJobModule::TuVideoJobModule;

    // A frame of AW x AH (or like ATemplate) leased for the standard 600 ms;
    // contents undefined. None without a main pool.
    TuFrame* LeaseFrame(int32_t AW, int32_t AH);
    TuFrame* LeaseFrame(const TuFrame* ATemplate);
    void ExtendLease(TuFrame* AFrame);
    // The frame's reference (none: an empty one) on video outlet AOutlet.
    void Publish(int32_t AOutlet, const TuFrame* AFrame);
    bool BypassOn() const;
    // A job-only frame of inlet AInlet (1-based), or none.
    TuFrame* JobFrame(int32_t AInlet) const;
    // The control's direct callback with the re-processing id.
    void MakeReprocessing(TuFader* AControl);
};

// One input, no video output; results go to value outlets.
class TpgVideo_Filter_Simple_10 : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    ~TpgVideo_Filter_Simple_10() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ProcessVideo() override;

    virtual void doProcess(TuFrame*& /*src*/, TuFrame*& /*dest*/) {}
    virtual void AfterCreateControls() {}
    virtual void doParamsChanged(TuFrame* /*src*/, TuFrame* /*dest*/) {}

    // NBParams faders without caption ("%.6f", 0..1, value 0), visible
    // inlets re-processing directly; a "parameters" separator before the first.
    void CreateParams();
    TuFaderFilter* AddParam();
    void SetFaderAsColor(int32_t n, TAlphaColor ADefaultColor);
    // Parameter n's value (0 when it is missing) and colour; in a job on the
    // worker, as the job found them at its start.
    float Param(int32_t n) const;
    TAlphaColor ParamColor(int32_t n) const;
    // The parameters' cells for the job, copied under the patch lock.
    void BeginJob() override;
    void EndJob() override;
    // Caption, range, value and default of parameter n in one call.
    TuFaderFilter* SetParam(int32_t n, const std::string& ACaption, float AMin, float AMax, float AValue,
                            const std::string& AFormat = "%.6f", const std::string& ASymbol = "");

    std::vector<TuFaderFilter*> FParams;
    std::atomic<bool> FParamsChanged{true};
    // The size seen by the last doParamsChanged: a new shape re-runs it, not only a new pixel count.
    int32_t OldWidth = -1;
    int32_t OldHeight = -1;
    int32_t NBParams = 0;
    TuFrame* src = nullptr;
    TuFrame* dummy = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    // doParamsChanged when asked for or when the input's size changed.
    void ParamsChangedIfNeeded(TuFrame* ASrc, TuFrame* ADest);
    // Creates the parameter fader at index n.
    TuFaderFilter* MakeParam(int32_t n);

  private:
    std::vector<uint32_t> FJobParams; // the job's copy of each parameter's first cell (its bits)
};

// One input, one output.
class TpgVideo_Filter_Simple_11 : public TpgVideo_Filter_Simple_10 {
  public:
    using TpgVideo_Filter_Simple_10::TpgVideo_Filter_Simple_10;
    ~TpgVideo_Filter_Simple_11() override;
    void CreateControls() override;
    void ProcessVideo() override;
    // AColor with its alpha scaled by the grid fade when that is below 1.
    TAlphaColor GetGridFadeColor(TAlphaColor AColor) const;

    TuFrame* btmp = nullptr;
    TuFrame* dest = nullptr;
};

// No video inlet: the module keeps its last frame (permanent while current)
// and the block step publishes it again once per video frame period, so that
// downstream modules keep receiving it. The job replaces CurrentFrame without
// a lock while the block may re-send it: a replaced frame is released with a
// fresh lease, not freed, so a reference read just before stays valid.
class TpgVideo_Kept_Frame : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    // Stops the worker, releases CurrentFrame and frees the module's expired frames.
    ~TpgVideo_Kept_Frame() override;
    // The base's, and "on" switched starts a job (which publishes or clears).
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The keep-alive (engine thread).
    void Process() override;

    std::atomic<TuFrame*> CurrentFrame{nullptr};
    std::atomic<int32_t> frameTimerMax{1};
    std::atomic<int32_t> frameTimer{0};
};

using TuFrameArray = std::vector<TuFrame*>;

// One input, nbOut outputs (2..16).
class TpgVideo_Filter_Simple_1N : public TpgVideo_Filter_Simple_10 {
  public:
    using TpgVideo_Filter_Simple_10::TpgVideo_Filter_Simple_10;
    ~TpgVideo_Filter_Simple_1N() override;
    void CreateControls() override;
    void ProcessVideo() override;
    virtual void doProcess2(TuFrame* /*src*/, TuFrameArray& /*dest*/) {}

    int32_t nbOut = 2;
    TuFrameArray dest;
};

// Two inputs, one output: the second fitted to the size of the first unless
// dontKeepProportions.
class TpgVideo_Filter_Simple_21 : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    ~TpgVideo_Filter_Simple_21() override;
    void CreateControls() override;
    void ProcessVideo() override;
    virtual void doProcess(TuFrame* /*src1*/, TuFrame* /*src2*/, TuFrame*& /*dest*/) {}

    int32_t ImageW = 720;
    int32_t ImageH = 480;
    bool NeedAtLeast2Inputs = false;
    TuFrame* dest = nullptr;
    TuFrame* btmp = nullptr;
    TuFrame* src = nullptr;
    bool dontKeepProportions = false;
};

// 3 x 3 projective matrix of single floats, row-vector convention (p' = p * M);
// the 2-D affine TMatrix of the user interface has no perspective row.
struct TVideoMatrix {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static TVideoMatrix Identity() { return {}; }
    TVideoMatrix operator*(const TVideoMatrix& B) const;
    // The inverse; the identity for a singular matrix.
    TVideoMatrix Inverse() const;
};

// One input, one output through a map of normalised coordinates.
class TpgVideo_Filter_Matrix : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Filter_Matrix() override;
    void doParamsChanged(TuFrame* src, TuFrame* dest) override;
    void doProcess(TuFrame*& src, TuFrame*& dest) override;
    void PreCalculateMatrix(TuFrame* src, TuFrame* dest);
    // Makes Matrix map the unit square onto its bounding box; then MatrixInv.
    void doRescale(TuFrame* src, TuFrame* dest);

    // Source pixel of every output pixel in row order; x = OutsideEntry: black.
    struct TEntry {
        int32_t x, y;
    };
    static constexpr int32_t OutsideEntry = INT32_MIN;
    std::vector<TEntry> CalculatedMatrix;
    int32_t CalculatedMatrixW = -1;
    int32_t CalculatedMatrixH = -1;
    TVideoMatrix MatrixInv;
    TVideoMatrix Matrix;
};

// Every kind of this folder.
std::vector<TModuleKind> VideoModuleKinds();
void VideoMixerKinds(std::vector<TModuleKind>& Out);
void VideoColorFilterKinds(std::vector<TModuleKind>& Out);
void VideoAnalysisKinds(std::vector<TModuleKind>& Out);
void VideoGeneratorKinds(std::vector<TModuleKind>& Out);
void VideoPlayerKinds(std::vector<TModuleKind>& Out);
void VideoImagePlayerKinds(std::vector<TModuleKind>& Out);
void VideoImagePlayerMultiKinds(std::vector<TModuleKind>& Out);
void VideoStreamKinds(std::vector<TModuleKind>& Out);
void VideoDeviceInKinds(std::vector<TModuleKind>& Out);
void VideoOpenGLPanelKinds(std::vector<TModuleKind>& Out);
void VideoGLShaderKinds(std::vector<TModuleKind>& Out);
// The shader module's type from its kind: made from the interface with a
// ".fs" file's name (a file dropped on a patch), it opens that file.
void RegisterVideoGLShaderType(TModuleTypeTable& Table, TModuleKind AKind);
void VideoDeviceOutKinds(std::vector<TModuleKind>& Out);
void VideoRecorderKinds(std::vector<TModuleKind>& Out);
void VideoBlurFilterKinds(std::vector<TModuleKind>& Out);
void VideoGeometricFilterKinds(std::vector<TModuleKind>& Out);
void VideoMappingFilterKinds(std::vector<TModuleKind>& Out);
void VideoMappingGridKinds(std::vector<TModuleKind>& Out);
void VideoDrawPixelKinds(std::vector<TModuleKind>& Out);
void VideoDrawBitmapKinds(std::vector<TModuleKind>& Out);
void VideoDetectionKinds(std::vector<TModuleKind>& Out);
void VideoColorArrayKinds(std::vector<TModuleKind>& Out);
void ColorArrayDisplayKinds(std::vector<TModuleKind>& Out);
void ColorHarmonyKinds(std::vector<TModuleKind>& Out);
void Video3DKinds(std::vector<TModuleKind>& Out);
void VideoNDIKinds(std::vector<TModuleKind>& Out);
// Teaches the module factory every video module of this folder.
void RegisterVideoModules(TModuleTypeTable& Table);

} // namespace tarvo
