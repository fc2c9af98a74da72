#pragma once
// The canvas: every drawing operation of the user interface, on a window or on a
// bitmap. Each call takes its own opacity (0..1) and the current fill or stroke.
// A canvas is used by one thread at a time; window canvases only on the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TUiBitmap;
class TUiReadyPicture;

struct TFont {
    std::string Family; // empty: the application's default family
    float Size = 12;    // in pixels (windows and bitmaps both paint at 96 dpi)
    TFontStyles Style = 0;
};

// A linear gradient: colours at offsets (0..1) along the line from
// StartPosition to StopPosition, both fractions of the filled shape's bounds.
// Before the first stop and after the last the end colours continue.
struct TGradientPoint {
    TAlphaColor Color = claBlack;
    float Offset = 0;
};
struct TGradient {
    std::vector<TGradientPoint> Points;
    TPointF StartPosition{0, 0}, StopPosition{0, 1}; // top to bottom by default
};

struct TBrush {
    TBrushKind Kind = TBrushKind::Solid;
    TAlphaColor Color = claWhite;
    TGradient Gradient; // for Kind Gradient
};

struct TStrokeBrush {
    TBrushKind Kind = TBrushKind::Solid;
    TAlphaColor Color = claBlack;
    float Thickness = 1;
    TStrokeJoin Join = TStrokeJoin::Miter;
    TStrokeCap Cap = TStrokeCap::Flat;
    TStrokeDash Dash = TStrokeDash::Solid;
};

// A path of straight segments (move, line, close) and curves.
class TPathData {
  public:
    void Clear() { FOps.clear(); }
    void MoveTo(const TPointF& P) { FOps.push_back({'M', P, {}, {}}); }
    void LineTo(const TPointF& P) { FOps.push_back({'L', P, {}, {}}); }
    void CurveTo(const TPointF& C1, const TPointF& C2, const TPointF& P) { FOps.push_back({'C', C1, C2, P}); }
    // Quadratic curve to P bent towards the control point C.
    void QuadCurveTo(const TPointF& C, const TPointF& P) { FOps.push_back({'Q', C, P, {}}); }
    void ClosePath() { FOps.push_back({'Z', {}, {}, {}}); }
    bool IsEmpty() const { return FOps.empty(); }
    struct Op {
        char Kind;
        TPointF P1, P2, P3;
    };
    const std::vector<Op>& Ops() const { return FOps; }

  private:
    std::vector<Op> FOps;
};

// Flags of FillText.
enum TFillTextFlag : uint32_t { ftRightToLeft = 1 };

// One line of a text broken to a width: the bytes of the UTF-8 text it holds
// (always whole characters; the break's spaces stay at the end of the line)
// and where it lies, relative to the top-left corner of the text.
struct TTextLineMetric {
    int32_t Start = 0, Length = 0;
    TRectF Rect;
};

class TCanvas;

// A reusable text layout: set its text and box once, then measure and draw it
// many times (the toolkit's shaping is kept between draws).
class TTextLayout {
  public:
    TTextLayout();
    ~TTextLayout();
    void BeginUpdate();
    void EndUpdate();
    void SetText(const std::string& S);
    void SetFont(const TFont& F);
    void SetMaxSize(const TSizeF& S);
    void SetTopLeft(const TPointF& P);
    void SetWordWrap(bool W);
    void SetHorizontalAlign(TTextAlign A);
    void SetVerticalAlign(TTextAlign A);
    void SetColor(TAlphaColor C);
    void SetOpacity(float O);
    const std::string& Text() const;
    float Width(); // of the laid out text
    float Height();
    TRectF TextRect(); // where the text lands
    void RenderLayout(TCanvas& Canvas);

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

class TCanvas {
  public:
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // A bitmap canvas draws only between BeginScene and EndScene; a window
    // canvas is in a scene while its window paints. BeginScene fails when the
    // target is empty or already in a scene.
    bool BeginScene();
    void EndScene();
    bool InScene() const;

    TBrush Fill;
    TStrokeBrush Stroke;
    TFont Font;

    void Clear(TAlphaColor Color);
    void ClearRect(const TRectF& R, TAlphaColor Color);

    // Rectangles with radii XR, YR on the given corners.
    void FillRect(const TRectF& R, float XR, float YR, TCorners Corners, float Opacity,
                  TCornerType CornerType = TCornerType::Round);
    void DrawRect(const TRectF& R, float XR, float YR, TCorners Corners, float Opacity,
                  TCornerType CornerType = TCornerType::Round);
    void FillEllipse(const TRectF& R, float Opacity);
    void DrawEllipse(const TRectF& R, float Opacity);
    void DrawLine(const TPointF& A, const TPointF& B, float Opacity);
    void FillPath(const TPathData& P, float Opacity);
    void DrawPath(const TPathData& P, float Opacity);
    void FillPolygon(const std::vector<TPointF>& Points, float Opacity);

    // Source rectangle of the bitmap into the destination rectangle.
    // HighSpeed picks nearest-neighbour sampling, otherwise smooth filtering.
    void DrawBitmap(const TUiBitmap& Bitmap, const TRectF& Src, const TRectF& Dst, float Opacity,
                    bool HighSpeed = false);
    // The whole ready picture into Dst: as it is when Dst has its size.
    void DrawReadyPicture(const TUiReadyPicture& Picture, const TRectF& Dst, float Opacity);
    // AW x AH pixels in the frames' byte order (R, G, B, A, straight alpha;
    // rows AStride bytes apart), read where they lie: Src of them into Dst,
    // the nearest pixel when the sizes differ. The pixels must stay unchanged
    // until the call returns.
    void DrawPixelsRGBA(const void* AData, int32_t AW, int32_t AH, int32_t AStride, const TRectF& Src,
                        const TRectF& Dst, float Opacity);

    // Text in Fill.Color inside R with the alignments; with WordWrap, lines
    // break at word boundaries to fit the width.
    void FillText(const TRectF& R, const std::string& Text, bool WordWrap, float Opacity, uint32_t Flags,
                  TTextAlign HAlign, TTextAlign VAlign = TTextAlign::Center);
    float TextWidth(const std::string& Text);
    float TextHeight(const std::string& Text);
    // Bounding box the text needs when wrapped into MaxWidth (0: no wrapping).
    TSizeF MeasureText(const std::string& Text, float MaxWidth);
    // The lines of Text in the current font, word-wrapped to MaxWidth (a word
    // wider than that is broken where it must be; 0: no wrapping); line feeds
    // always break. Together the lines cover the whole text.
    std::vector<TTextLineMetric> MeasureLines(const std::string& Text, float MaxWidth);

    // State: the matrix maps local coordinates to the target's pixels.
    void SetMatrix(const TMatrix& M);
    TMatrix Matrix() const;
    void IntersectClipRect(const TRectF& R); // in current local coordinates
    void SaveState();
    void RestoreState();

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
