#pragma once
// "Video Detect" (286): finds the moving, bright or dark rectangular zones of
// a frame and reports them as arrays, per-zone outlets, their barycentre, a
// coarse grid of the cells they touch and a mask frame with the zones in
// white. Its panel shows the last input with the zones drawn over it.
//
// The measure works on the green byte only: "light zones" takes it as is,
// "dark zones" 256 minus it, "motion" the difference of the last two frames
// after matching their overall brightness. Zones come from one-dimensional
// profiles: bands of columns above the threshold, then bands of rows inside
// each, trimmed, merged when closer than the tolerance.
//
// Threads: ProcessVideo on the module's worker. Outlets are written in one go
// under the patch lock once the analysis is done. DisplayLocker guards Zones
// and the panel's copy of the input; the worker takes it blocking, the panel's
// painting (main thread) only tries. The copy is made only while the panel has
// its visual (FPanelShown, set by the visual on the main thread).
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/base/uPointTypes.h"
#include "modules/video/pgVideo.h"

namespace tarvo {

class TuLocker;
class TuSwitch;

inline constexpr int32_t DetectionMaxZones = 32;

class TpgVideo_Detection : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    ~TpgVideo_Detection() override;
    void onQuery() override;
    void CreateControls() override;
    void ProcessVideo() override;

    // The panel's view of the last input and the current zones: a copy of
    // both, taken only when DisplayLocker is free at once (main thread).
    bool TryCopyForDisplay(std::vector<TuPixel>& APixels, int32_t& AW, int32_t& AH,
                           std::vector<TRectF>& AZones);

    TuListBox* DetectionMode = nullptr;
    TuFader *Threshold = nullptr, *nbZones = nullptr, *GroupTolerance = nullptr, *ArrDetected = nullptr,
            *ArrZonesX = nullptr, *ArrZonesY = nullptr, *ArrSurfaces = nullptr, *GridSizeW = nullptr,
            *GridSizeH = nullptr, *GridOut = nullptr;
    TuSwitch* GridOutAccurate = nullptr;
    TuSwitch* Detected[DetectionMaxZones] = {};
    TuFader *ZoneX[DetectionMaxZones] = {}, *ZoneY[DetectionMaxZones] = {}, *Surface[DetectionMaxZones] = {};
    TuFader *BaryCenterX = nullptr, *BaryCenterY = nullptr, *Luminance = nullptr, *MaxiValue = nullptr;
    int32_t nbZonesMax = 2;
    // Worker only, but for the panel's copy under DisplayLocker.
    std::vector<TRectF> Zones; // grows only; the first NbZon are current
    int32_t NbZon = 0;
    std::atomic<bool> FPanelShown{false};

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    struct TResults;
    // The measure of every pixel into Table; the zone search; the results.
    void BufferCompare(const TuFrame* AFrame, TResults& R);
    // Zone search over Table: false when the peak stays below t.
    bool FindZones(int32_t t, int32_t g, int32_t& APeak);
    void GridAnalysis(TuFrame* AOut, TResults& R);
    void WriteOutlets(const TResults& R);

    TuLocker* DisplayLocker = nullptr;
    std::vector<TuPixel> DisplayedImage; // the last input, dimmed, for the panel
    int32_t DisplayedW = 0, DisplayedH = 0;
    // Green planes of the last two frames; FlipFlop picks the one for the next.
    std::vector<uint8_t> Buffer[2];
    bool FlipFlop = false;
    // Measure per pixel, column after column, each column bottom-up.
    std::vector<uint16_t> Table;
    int32_t FrameW = 0, FrameH = 0;
    std::vector<int32_t> lignes, Colonnes;
    std::vector<TRectF> Candidates;
    std::vector<float> GridOutTmp; // one accumulator per grid cell, kept across frames
};

} // namespace tarvo
