#pragma once
// "Video To Laser" (627) and "Video To 3D Points" (668): a frame reduced to a
// square of "size precision" pixels becomes laser points or 3-D points. The
// laser module traces the outlines of the bright shapes into pixel chains and
// emits each long enough chain with blanked dwell points at both ends; the
// 3-D module emits one point per bright pixel with the pixel's colour,
// column by column, each column top to bottom. Both publish the frame they
// analysed.
//
// Threads: ProcessVideo and ProcessAnalysis on the module's worker; the
// outlets are written under the patch lock once the analysis is done.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "modules/laser/uILDADefinitions.h"
#include "modules/video/pgVideo.h"

namespace tarvo {

class TpgLaser_Video_To_Laser : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    ~TpgLaser_Video_To_Laser() override;
    void CreateControls() override;
    void ProcessVideo() override;
    // The analysis of the n x n frame and the writing of the outlets.
    virtual void ProcessAnalysis(TuFrame* AFrame);

    TuFader *threshold = nullptr, *size = nullptr, *dwell = nullptr, *minLineSize = nullptr;
    TuFader *XYZOut = nullptr, *Status = nullptr, *FrameColor = nullptr, *ColorsOut = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    // n: "size precision" rounded, within its range.
    int32_t AnalysisSize() const;
    float ThresholdValue() const;
    // SourceFrame := the input; false without one, and when off (the
    // references are then cleared).
    bool TakeSourceFrame();
    // Traces an exception the first time one of its kind happens.
    void TraceOnce(const char* AProc, const std::exception& E);

    TuFrame* SourceFrame = nullptr;
    TuFrame *TempFrame = nullptr, *TempFrameToAnalyse1 = nullptr, *TempFrameToAnalyse2 = nullptr;

  private:
    struct TLine {
        int32_t size, startindex;
    };
    struct TPixelXY {
        int32_t x, y;
    };
    TuILDAFrame ILDAFrameOut;
    std::vector<uint8_t> matrix;  // [x * H + y]: 1 = outline pixel not yet traced
    std::vector<TPixelXY> points; // the chains' pixels, chain after chain
    int32_t nbpoints = 0;
    std::vector<TLine> linesSize;
    int32_t nbLines = 0;
    std::set<std::string> FTracedKinds;
};

class TpgVideo_To_3D_Points : public TpgLaser_Video_To_Laser {
  public:
    using TpgLaser_Video_To_Laser::TpgLaser_Video_To_Laser;
    ~TpgVideo_To_3D_Points() override;
    void CreateControls() override;
    void ProcessVideo() override;
    void ProcessAnalysis(TuFrame* AFrame) override;

  private:
    std::vector<float> outTmp;       // 3 per point
    std::vector<uint32_t> outColTmp; // one colour per point
};

// 627 and 668, for the laser family.
void LaserVideoKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
