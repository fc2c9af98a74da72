#pragma once
// The drawing services of the host table: what a panel user module's library
// draws on its panel while its Paint runs (points, lines, poly-lines,
// rectangles, text, pixel blocks and a path it builds step by step). The
// library speaks in fractions of the panel's working area; the host turns
// them into the panel's pixels.
//
// Threads: the interface thread, inside the library's Paint; they draw at
// once and take no lock (BitBlit's pixel copy takes the bitmap's own lock).
#include <cstdint>
#include <memory>

#include "platform/ui/uUiCanvas.h"
#include "sdk/TarvoSDK.h"

namespace tarvo {

class TuBitMap;

// What a module keeps for its library's drawing.
struct TUserModuleDrawing {
    TUserModuleDrawing();
    ~TUserModuleDrawing();
    TCanvas* Canvas = nullptr; // the panel's canvas while the library paints
    TPathData Path;            // in pixels; shared by the path services and DrawPolyLine
    std::unique_ptr<TuBitMap> BlitBitMapTemp;
};

extern "C" {
void SDKDrawPoint(void* ModuleInfo, TSDKPointF APt, uint32_t AColor, float ASize, int32_t ARounded);
void SDKDrawLine(void* ModuleInfo, TSDKPointF APt1, TSDKPointF APt2, uint32_t AColor, float AStrokeThickness);
void SDKDrawPolyLine(void* ModuleInfo, const TSDKPointF* APtArr, int32_t size, uint32_t AColor,
                     float AStrokeThickness);
void SDKFillPolyLine(void* ModuleInfo, const TSDKPointF* APtArr, int32_t size, uint32_t AColor);
void SDKFillRect(void* ModuleInfo, TSDKRectF R, uint32_t AColor, float ARaduis, uint32_t ABorderColor,
                 float ABorderWidth);
void SDKFillText(void* ModuleInfo, TSDKRectF R, const char* Text, uint32_t AColor, float ASize,
                 int32_t AIsBold, int32_t WordWrap, int32_t AAlignH, int32_t AAlignV, int32_t AVertical);
void SDKBitBlit(void* ModuleInfo, uint32_t* APixels, int32_t W, int32_t H, TSDKRectF DestRec);
void SDKPathClear(void* ModuleInfo);
void SDKPathMoveTo(void* ModuleInfo, TSDKPointF APt);
void SDKPathLineTo(void* ModuleInfo, TSDKPointF APt);
void SDKPathQuadCurveTo(void* ModuleInfo, TSDKPointF APtc, TSDKPointF APtf);
void SDKPathClose(void* ModuleInfo);
void SDKPathDraw(void* ModuleInfo, uint32_t AColor, float AStrokeThickness);
void SDKPathFill(void* ModuleInfo, uint32_t AColor);
}

} // namespace tarvo
