#pragma once
// Frame scaling, fitting and aspect ratios, and the resampler on the system's
// scaling library. The routines keep no state and run on the calling thread on
// frames the caller holds under a lease; results that are new frames come from
// the main pool. A resampler belongs to one caller at a time.
#include <cstdint>
#include <string>

#include "core/base/uObject.h"
#include "core/base/uPointTypes.h"
#include "primitives/TuFrame.h"

namespace tarvo {

// Preset aspect ratios by number (1..15); any other number gives ADefault.
float AspectRatioOfType(int32_t ANumber, float ADefault);

TRectF FitRectF(float ASrcW, float ASrcH, float ADstW, float ADstH);
TRect FitRect(int32_t ASrcW, int32_t ASrcH, int32_t ADstW, int32_t ADstH);

// Nearest-neighbour scaling into a rectangle. An empty target rectangle is
// refused with a trace.
void CopyFrameRect(TuFrame* ASrc, TuFrame* ADest, const TRect& ARect, bool AAdd);
void ScaleFrameIntoRect(TuFrame* ASrc, TuFrame* ADest, const TRectF& ARect);
void ScaleFrameIntoFrame(TuFrame* ASrc, TuFrame* ADest);
void ScaleFrameIntoRectBounded(const TuFrame* ASrc, TuFrame* ADest, const TRectF& ARect);

// Bilinear scaling of the whole source into the whole destination (15-bit
// fixed point); a destination without area is refused with a trace.
void BilinearScaleFrame(TuFrame* ASrc, TuFrame* ADest);

void ResizeBitMap(TObject* AOwner, TuFrame* ASrc, TuFrame* ADest, int32_t AW, int32_t AH, bool AKeepAspect);

void CopyFrameRegion(const TuFrame* ASrc, TuFrame* ADest, const TRectF& ARect);
void CopyFrameRectRows(const TuFrame* ASrc, TuFrame* ADest, const TRectF& ARect);

void CropToAspectRatio(const TuFrame* ASrc, TuFrame* ADest, float ACurrent, float AWanted);
void CropToAspectType(const TuFrame* ASrc, TuFrame* ADest, int32_t ANumber);
TuFrame* LetterboxFrame(TObject* AOwner, const TuFrame* ASrc, bool APermanent, float ARatio);
TuFrame* LetterboxFrameToAspectType(TObject* AOwner, const TuFrame* ASrc, int32_t ANumber, bool APermanent);

// Scaling of a source frame into new frames of the main pool. The picture is
// scaled by the built-in bilinear scaler; the system's scaling library, opened
// at run time by its soname, gives the context of SetRegions.
class TuFrameResampler : public TObject {
  public:
    explicit TuFrameResampler(TuFrame* AFrame);
    ~TuFrameResampler() override;
    TuFrameResampler(const TuFrameResampler&) = delete;
    TuFrameResampler& operator=(const TuFrameResampler&) = delete;

    void SetRegions(int32_t AWi, int32_t AHi, int32_t AWo, int32_t AHo);
    // Frame (the source) scaled to ANewW x ANewH in a frame from the main pool.
    TuFrame* process(TObject* AOwner, int32_t ANewW, int32_t ANewH, bool APermanent);

    int32_t CheckCode = 0;
    TuFrame* Frame = nullptr; // the source, not owned
    int32_t linesizeIn[8] = {};
    int32_t linesizeOut[8] = {};
    uint8_t* dataIn[8] = {};
    uint8_t* dataOut[8] = {};
    int32_t widthIn = 0, heightIn = 0, widthOut = 0, heightOut = 0;
    void* sws_ctx = nullptr;
    int32_t ContextsMade = 0; // how many scaling contexts this resampler made
};

// The scaling library binding, process-wide. ResamplerLibraryLoaded tells
// whether it is bound; ResamplerUseLibrary rebinds it to another soname (an
// empty name unbinds), for a setup that names its own build.
bool ResamplerLibraryLoaded();
bool ResamplerUseLibrary(const std::string& ASoname);
// The soname of the installed library's major version ("libswscale.so.N").
std::string ResamplerDefaultSoname();

} // namespace tarvo
