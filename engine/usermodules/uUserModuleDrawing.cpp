/*
 * Draws on a user module's panel on behalf of its library. Immediate calls find the module with
 * Shown, convert the library's panel coordinates to pixels, set the canvas brush and draw with the
 * panel's current opacity. The canvas is there only while a TUserDrawScope is alive, so drawing
 * calls made outside painting do nothing. The path entries instead collect points in the module's
 * Drawing.Path, which needs the panel's visual but no canvas, and SDKPathDraw or SDKPathFill puts
 * the result on the canvas later.
 */
#include "engine/usermodules/uUserModuleDrawing.h"

#include <cctype>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uUserModule.h"
#include "engine/usermodules/uUserModuleHost.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

// Defined here, where TuBitMap.h is included, because destroying the unique_ptr to the blit bitmap
// needs the complete type.
TUserModuleDrawing::TUserModuleDrawing() = default;
TUserModuleDrawing::~TUserModuleDrawing() = default;

namespace {

// The module whose panel is shown and being painted, or null.
TpgUser* Shown(void* ModuleInfo) {
    TpgUser* m = UserModuleOfInfo(ModuleInfo);
    // The checks run in this order because each relies on the one before: no panel is looked at
    // without a module, and no visibility without a panel.
    if (!m || !m->panCtrl || !m->panCtrl->GetVisible() || !m->Drawing.Canvas) return nullptr;
    return m;
}

TPointF Pix(TpgUser& M, TSDKPointF P) {
    return M.panCtrl->PointPCToPix({P.X, P.Y});
}

TPointF Rounded(TPointF P) {
    // Under the default rounding mode halves go to the even neighbour: 10.5 becomes 10 and 11.5
    // becomes 12. Lines and polylines use this, while points added to the library's own path stay
    // unrounded.
    return {std::nearbyint(P.X), std::nearbyint(P.Y)};
}

float Opacity(TpgUser& M) {
    return M.panCtrl->FCurrentOpacity;
}

void Stroke(TCanvas& C, uint32_t AColor, float AThickness) {
    // Kind and dash are set each time because the canvas keeps its state between calls, and an
    // earlier dashed stroke would otherwise carry over. The thickness is used as given, unlike the
    // border width in SDKFillRect, which is converted.
    C.Stroke.Kind = TBrushKind::Solid;
    C.Stroke.Dash = TStrokeDash::Solid;
    C.Stroke.Color = AColor;
    C.Stroke.Thickness = AThickness;
}

void Fill(TCanvas& C, uint32_t AColor) {
    // Resets the kind as well, so a brush left in another kind by earlier drawing does not affect
    // this fill.
    C.Fill.Kind = TBrushKind::Solid;
    C.Fill.Color = AColor;
}

bool Blank(const char* s) {
    for (; s && *s; ++s)
        if (!std::isspace(static_cast<unsigned char>(*s))) return false;
    return true;
}

} // namespace

extern "C" {

void SDKDrawPoint(void* ModuleInfo, TSDKPointF APt, uint32_t AColor, float ASize, int32_t ARounded) {
    HostGuarded("DrawPoint", [&] {
        TpgUser* m = Shown(ModuleInfo);
        if (!m) return;
        TCanvas& C = *m->Drawing.Canvas;
        const TPointF c = Pix(*m, APt);
        // ASize is the full width in pixels, centred on the point: a centre of (50, 20) with size
        // 4 covers 48 to 52 across and 18 to 22 down.
        const TRectF r{c.X - ASize / 2, c.Y - ASize / 2, c.X + ASize / 2, c.Y + ASize / 2};
        Fill(C, AColor);
        if (ARounded)
            C.FillEllipse(r, Opacity(*m));
        else
            C.FillRect(r, 0, 0, AllCorners, Opacity(*m));
    });
}

void SDKDrawLine(void* ModuleInfo, TSDKPointF APt1, TSDKPointF APt2, uint32_t AColor,
                 float AStrokeThickness) {
    HostGuarded("Can't DrawLine", [&] {
        TpgUser* m = Shown(ModuleInfo);
        if (!m) return;
        TCanvas& C = *m->Drawing.Canvas;
        Stroke(C, AColor, AStrokeThickness);
        C.DrawLine(Rounded(Pix(*m, APt1)), Rounded(Pix(*m, APt2)), Opacity(*m));
    });
}

void SDKDrawPolyLine(void* ModuleInfo, const TSDKPointF* APtArr, int32_t size, uint32_t AColor,
                     float AStrokeThickness) {
    // m carries the outcome of the first step to the second, and null means there is nothing to
    // draw.
    TpgUser* m = nullptr;
    HostGuarded("Can't DrawPolyLine 1", [&] {
        m = Shown(ModuleInfo);
        if (!m || !APtArr || size < 1) {
            // Without this the second step would stroke whatever the path held from earlier calls.
            m = nullptr;
            return;
        }
        // The module's path is reused: the library's own path is lost.
        TPathData& P = m->Drawing.Path;
        // Emptied first, or the new points would be appended to the previous figure.
        P.Clear();
        P.MoveTo(Rounded(Pix(*m, APtArr[0])));
        for (int32_t i = 1; i < size; ++i)
            P.LineTo(Rounded(Pix(*m, APtArr[i])));
    });
    if (!m) return;
    HostGuarded("Can't DrawPolyLine 2", [&] {
        TCanvas& C = *m->Drawing.Canvas;
        Stroke(C, AColor, AStrokeThickness);
        C.DrawPath(m->Drawing.Path, Opacity(*m));
    });
}

void SDKFillPolyLine(void* ModuleInfo, const TSDKPointF* APtArr, int32_t size, uint32_t AColor) {
    TpgUser* m = nullptr;
    // A local path, so a figure the library is building with the path entries survives this call,
    // which is not the case with SDKDrawPolyLine.
    TPathData P;
    HostGuarded("Can't FillPolyLine 1", [&] {
        m = Shown(ModuleInfo);
        if (!m || !APtArr || size < 1) {
            m = nullptr;
            return;
        }
        P.MoveTo(Rounded(Pix(*m, APtArr[0])));
        for (int32_t i = 1; i < size; ++i)
            P.LineTo(Rounded(Pix(*m, APtArr[i])));
        // Joins the last point to the first, so the library need not repeat the starting point.
        P.ClosePath();
    });
    if (!m) return;
    HostGuarded("Can't FillPolyLine 2", [&] {
        TCanvas& C = *m->Drawing.Canvas;
        Fill(C, AColor);
        C.FillPath(P, Opacity(*m));
    });
}

void SDKFillRect(void* ModuleInfo, TSDKRectF R, uint32_t AColor, float ARaduis, uint32_t ABorderColor,
                 float ABorderWidth) {
    HostGuarded("Can't FillRect", [&] {
        TpgUser* m = Shown(ModuleInfo);
        if (!m) return;
        TuControlBase& p = *m->panCtrl;
        TCanvas& C = *m->Drawing.Canvas;
        const TRectF r = p.RectPCToAbsolute({R.Left, R.Top, R.Right, R.Bottom});
        const float radius = ARaduis != 0 ? p.VertValuePCToAbsolute(ARaduis) : 0;
        const float o = Opacity(*m);
        // Without a border one fill is enough, and the rounded corners apply to it directly.
        if (ABorderWidth <= 0) {
            Fill(C, AColor);
            C.FillRect(r, radius, radius, AllCorners, o);
            return;
        }
        // The border is what remains visible of a full rectangle in the border colour after a
        // smaller one is filled over it. With r from (0, 0) to (100, 50) and b = 2, the inner fill
        // runs from (2, 2) to (98, 48). The radius applies to the outer rectangle only.
        Fill(C, ABorderColor);
        C.FillRect(r, radius, radius, AllCorners, o);
        const float b = p.VertValuePCToAbsolute(ABorderWidth);
        Fill(C, AColor);
        C.FillRect({r.Left + b, r.Top + b, r.Right - b, r.Bottom - b}, 0, 0, AllCorners, o);
    });
}

void SDKFillText(void* ModuleInfo, TSDKRectF R, const char* Text, uint32_t AColor, float ASize,
                 int32_t AIsBold, int32_t WordWrap, int32_t AAlignH, int32_t AAlignV, int32_t AVertical) {
    HostGuarded("Can't FillText", [&] {
        TpgUser* m = Shown(ModuleInfo);
        if (!m || !Text || Blank(Text)) return;
        TuControlBase& p = *m->panCtrl;
        TCanvas& C = *m->Drawing.Canvas;
        const TRectF r = p.RectPCToAbsolute({R.Left, R.Top, R.Right, R.Bottom});
        // The size is converted with the panel's vertical scale, the same one used for corner
        // radius and border width.
        C.Font.Size = p.VertValuePCToAbsolute(ASize);
        C.Font.Style = AIsBold ? TFontStyles(fsBold) : TFontStyles(0);
        Fill(C, AColor);
        // Values 0 to 2 are taken as TTextAlign values; anything else, such as -1 or 3, centres
        // the text.
        auto align = [](int32_t a) {
            return a >= 0 && a <= 2 ? static_cast<TTextAlign>(a) : TTextAlign::Center;
        };
        if (!AVertical) {
            C.FillText(r, Text, WordWrap != 0, Opacity(*m), 0, align(AAlignH), align(AAlignV));
            return;
        }
        // A quarter turn about the rectangle's centre.
        const TMatrix saved = C.Matrix();
        // The text is laid out in the unturned rectangle and then rotated about its centre, so a
        // rectangle 100 wide and 20 high ends up covering an area 20 wide and 100 high around the
        // same centre.
        const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
        const TMatrix turn =
            TMatrix::Translation(-cx, -cy) * TMatrix::Rotation(90) * TMatrix::Translation(cx, cy);
        // turn stands first, as in its own product, so the rotation happens in the rectangle's
        // coordinates and the canvas's existing transform is applied after it.
        C.SetMatrix(turn * saved);
        C.FillText(r, Text, WordWrap != 0, Opacity(*m), 0, align(AAlignH), align(AAlignV));
        // Put back so that later drawing on this canvas is not turned too.
        C.SetMatrix(saved);
    });
}

void SDKBitBlit(void* ModuleInfo, uint32_t* APixels, int32_t W, int32_t H, TSDKRectF DestRec) {
    HostGuarded("Can't BitBlit", [&] {
        TpgUser* m = Shown(ModuleInfo);
        if (!m || !APixels || W < 1 || H < 1) return;
        std::unique_ptr<TuBitMap>& bmp = m->Drawing.BlitBitMapTemp;
        // Kept in the module between calls, so repeated blits do not allocate a new bitmap object
        // each time. PixelsToBitmap gets the current W and H on every call, and nothing is drawn
        // when it returns false.
        if (!bmp) bmp = std::make_unique<TuBitMap>(W, H);
        if (!PixelsToBitmap(APixels, bmp.get(), W, H)) return;
        TuControlBase& p = *m->panCtrl;
        // The two corners are converted separately, and the whole W by H image is mapped onto the
        // area between them, whatever its proportions.
        const TPointF a = p.PointPCToPix({DestRec.Left, DestRec.Top});
        const TPointF b = p.PointPCToPix({DestRec.Right, DestRec.Bottom});
        m->Drawing.Canvas->DrawBitmap(*bmp, {0, 0, float(W), float(H)}, {a.X, a.Y, b.X, b.Y}, Opacity(*m),
                                      TarvoSettings.GraphicQuality == 1);
    });
}

void SDKPathClear(void* ModuleInfo) {
    HostGuarded("PathClear", [&] {
        // Needs neither canvas nor visual, since no coordinate is converted.
        if (TpgUser* m = UserModuleOfInfo(ModuleInfo)) m->Drawing.Path.Clear();
    });
}

namespace {

// The module when its panel's visual is there (points are converted when added).
TpgUser* WithVisual(void* ModuleInfo) {
    TpgUser* m = UserModuleOfInfo(ModuleInfo);
    // No canvas is required, so a library can build its path before painting. The stored points
    // are pixels: a path made before the panel changes size keeps its old positions until it is
    // built again.
    return m && m->panCtrl && m->panCtrl->ControlVisual() ? m : nullptr;
}

} // namespace

void SDKPathMoveTo(void* ModuleInfo, TSDKPointF APt) {
    HostGuarded("PathMoveTo", [&] {
        if (TpgUser* m = WithVisual(ModuleInfo)) m->Drawing.Path.MoveTo(Pix(*m, APt));
    });
}

void SDKPathLineTo(void* ModuleInfo, TSDKPointF APt) {
    HostGuarded("PathLineTo", [&] {
        if (TpgUser* m = WithVisual(ModuleInfo)) m->Drawing.Path.LineTo(Pix(*m, APt));
    });
}

void SDKPathQuadCurveTo(void* ModuleInfo, TSDKPointF APtc, TSDKPointF APtf) {
    HostGuarded("PathQuadCurveTo", [&] {
        if (TpgUser* m = WithVisual(ModuleInfo)) m->Drawing.Path.QuadCurveTo(Pix(*m, APtc), Pix(*m, APtf));
    });
}

void SDKPathClose(void* ModuleInfo) {
    HostGuarded("PathClose", [&] {
        TpgUser* m = UserModuleOfInfo(ModuleInfo);
        // An empty path has no figure to close, so the call is ignored.
        if (m && !m->Drawing.Path.IsEmpty()) m->Drawing.Path.ClosePath();
    });
}

void SDKPathDraw(void* ModuleInfo, uint32_t AColor, float AStrokeThickness) {
    HostGuarded("PathDraw", [&] {
        TpgUser* m = Shown(ModuleInfo);
        if (!m) return;
        Stroke(*m->Drawing.Canvas, AColor, AStrokeThickness);
        // The path is not cleared by drawing, so the same figure can be filled, stroked and drawn
        // again at the next paint until SDKPathClear or SDKDrawPolyLine empties it.
        m->Drawing.Canvas->DrawPath(m->Drawing.Path, Opacity(*m));
    });
}

void SDKPathFill(void* ModuleInfo, uint32_t AColor) {
    HostGuarded("Can't FillPath", [&] {
        TpgUser* m = Shown(ModuleInfo);
        if (!m) return;
        // Sets only the fill brush; the outline needs its own SDKPathDraw call, and the later of
        // the two lies on top.
        Fill(*m->Drawing.Canvas, AColor);
        m->Drawing.Canvas->FillPath(m->Drawing.Path, Opacity(*m));
    });
}

} // extern "C"

} // namespace tarvo
