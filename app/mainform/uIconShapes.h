#pragma once
// The strokes the program's line-work pictures are drawn with, in the
// canvas's current stroke and fill.
#include <cmath>

#include "platform/ui/uUiCanvas.h"

namespace tarvo::iconshapes {

inline void Line(TCanvas& C, float x1, float y1, float x2, float y2) {
    C.DrawLine({x1, y1}, {x2, y2}, 1);
}
inline void Box(TCanvas& C, float l, float t, float r, float b, float radius = 2) {
    C.DrawRect(TRectF(l, t, r, b), radius, radius, AllCorners, 1);
}
inline void Circle(TCanvas& C, float cx, float cy, float r) {
    C.DrawEllipse(TRectF(cx - r, cy - r, cx + r, cy + r), 1);
}
inline void Disc(TCanvas& C, float cx, float cy, float r) {
    C.FillEllipse(TRectF(cx - r, cy - r, cx + r, cy + r), 1);
}
// An arc of ASweep degrees from AFrom (0 at three o'clock, clockwise on screen).
inline void Arc(TCanvas& C, float cx, float cy, float r, float AFrom, float ASweep) {
    TPathData p;
    constexpr int Steps = 24;
    for (int i = 0; i <= Steps; ++i) {
        const float a = (AFrom + ASweep * float(i) / Steps) * 3.14159265f / 180;
        const TPointF pt{cx + r * std::cos(a), cy + r * std::sin(a)};
        if (i == 0)
            p.MoveTo(pt);
        else
            p.LineTo(pt);
    }
    C.DrawPath(p, 1);
}

} // namespace tarvo::iconshapes
