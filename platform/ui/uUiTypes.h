#pragma once
// Plain value types of the user-interface layer: points, rectangles, the affine
// matrix of a node, colours and the small enumerations that events carry.
// Nothing here depends on the toolkit underneath; any thread may use them.
#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/uPointTypes.h"

namespace tarvo {

// Scales R to the largest size that fits into Bounds keeping its proportions
// (enlarging or reducing it), centred in Bounds.
TRectF FitRect(const TRectF& R, const TRectF& Bounds);
// Smallest rectangle holding both (an empty one counts as nothing).
TRectF UnionRect(const TRectF& A, const TRectF& B);
TRectF IntersectRect(const TRectF& A, const TRectF& B);

// 2-D affine matrix: x' = M11 x + M21 y + M31, y' = M12 x + M22 y + M32.
struct TMatrix {
    float M11 = 1, M12 = 0, M21 = 0, M22 = 1, M31 = 0, M32 = 0;
    static TMatrix Identity() { return {}; }
    static TMatrix Translation(float DX, float DY);
    static TMatrix Scaling(float SX, float SY);
    static TMatrix Rotation(float Degrees);
    // this applied first, then B.
    TMatrix operator*(const TMatrix& B) const;
    TPointF Map(const TPointF& P) const;
    TRectF MapRect(const TRectF& R) const; // bounding rectangle of the mapped corners
    TMatrix Inverse() const;               // identity when not invertible
};

// Colours are 0xAARRGGBB, straight alpha.
using TAlphaColor = uint32_t;
inline constexpr TAlphaColor claNull = 0x00000000;
inline constexpr TAlphaColor claBlack = 0xFF000000;
inline constexpr TAlphaColor claWhite = 0xFFFFFFFF;
inline constexpr TAlphaColor claRed = 0xFFFF0000;
inline constexpr TAlphaColor claLime = 0xFF00FF00;
inline constexpr TAlphaColor claBlue = 0xFF0000FF;
inline uint8_t AlphaOf(TAlphaColor C) {
    return uint8_t(C >> 24);
}
inline uint8_t RedOf(TAlphaColor C) {
    return uint8_t(C >> 16);
}
inline uint8_t GreenOf(TAlphaColor C) {
    return uint8_t(C >> 8);
}
inline uint8_t BlueOf(TAlphaColor C) {
    return uint8_t(C);
}

// Shift state of input events, with the flags of the buttons held.
enum TShiftStateFlag : uint32_t {
    ssShift = 1 << 0,
    ssAlt = 1 << 1,
    ssCtrl = 1 << 2,
    ssLeft = 1 << 3,
    ssRight = 1 << 4,
    ssMiddle = 1 << 5,
    ssDouble = 1 << 6, // second press of a double click
    ssTouch = 1 << 7,
    ssPen = 1 << 8,
    ssCommand = 1 << 9,
    ssHorizontal = 1 << 10, // a wheel event of the horizontal wheel
};
using TShiftState = uint32_t;

enum class TMouseButton : int32_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

enum class TCursor : int32_t {
    crDefault,
    crArrow,
    crHandPoint,
    crIBeam,
    crCross,
    crSizeWE,
    crSizeNS,
    crSizeNWSE,
    crSizeNESW,
    crSizeAll,
    crDrag,
    crNo,
    crHelp,
    crHourGlass,
    crNone,
    crHSplit, // the bar between two panes that sit side by side
    crVSplit, // the bar between two panes, one above the other
};

enum TCorner : uint32_t { crnTopLeft = 1, crnTopRight = 2, crnBottomLeft = 4, crnBottomRight = 8 };
using TCorners = uint32_t;
inline constexpr TCorners AllCorners = crnTopLeft | crnTopRight | crnBottomLeft | crnBottomRight;
enum class TCornerType : int32_t { Round, Bevel };

enum class TBrushKind : int32_t { None, Solid, Gradient };
enum class TStrokeJoin : int32_t { Miter, Round, Bevel };
enum class TStrokeCap : int32_t { Flat, Round, Square };
enum class TStrokeDash : int32_t { Solid, Dash, Dot, DashDot, DashDotDot };

enum class TTextAlign : int32_t { Center, Leading, Trailing };
enum TFontStyle : uint32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint32_t;

struct TBounds {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What a drag carries: the node that is dragged (internal drags), the files
// dropped from the desktop, a text, or any other object of the program (a
// list entry, a browser item) that the receiver recognises by its type.
class TControl;
struct TDragObject {
    TControl* Source = nullptr;
    std::vector<std::string> Files;
    std::string Data;
    std::any Payload;
};
enum class TDragOperation : int32_t { None, Move, Copy, Link };

// Gestures recognised from touch input.
enum class TInteractiveGesture : int32_t { None, Pan, Zoom, LongHold, ShortHold, DoubleTap };
enum TGestureFlag : uint32_t { gfBegin = 1, gfInertia = 2, gfEnd = 4 };
struct TGestureEventInfo {
    TInteractiveGesture GestureID = TInteractiveGesture::None;
    TPointF Location;     // local coordinates of the node that receives it
    uint32_t Flags = 0;   // TGestureFlag
    int32_t Distance = 0; // zoom: distance between the two fingers; pan: distance from the start
    int32_t Fingers = 1;  // one (single) or two (double)
    double Angle = 0;     // two fingers: direction from the first to the second, radians
    // Pan: speed of the finger when it let go, window pixels per second (with gfInertia).
    TPointF InertiaVector;
};
// The gestures a node takes (its interactive gestures). Pan is taken only by
// nodes that ask for it, so that a press-and-drag elsewhere stays a drag.
enum TInteractiveGestureFlag : uint32_t { igPan = 1, igZoom = 2, igLongTap = 4, igDoubleTap = 8 };
using TInteractiveGestures = uint32_t;
inline constexpr TInteractiveGestures DefaultInteractiveGestures = igZoom | igLongTap | igDoubleTap;

enum class TTouchAction : int32_t { None, Down, Move, Up, Cancel };
struct TTouch {
    TPointF Location; // local coordinates
    int32_t Id = 0;
};

} // namespace tarvo
