#pragma once
// The small geometric and pixel records shared by every layer: float points,
// sizes and rectangles, integer rectangles and the four-byte pixel. Plain
// values; any thread may use them.
#include <cstdint>

namespace tarvo {

struct TPointF {
    float X = 0, Y = 0;
    TPointF() = default;
    TPointF(float AX, float AY) : X(AX), Y(AY) {}
    bool operator==(const TPointF&) const = default;
    TPointF operator+(const TPointF& P) const { return {X + P.X, Y + P.Y}; }
    TPointF operator-(const TPointF& P) const { return {X - P.X, Y - P.Y}; }
};

struct TSizeF {
    float Width = 0, Height = 0;
};

struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    TRectF() = default;
    TRectF(float L, float T, float R, float B) : Left(L), Top(T), Right(R), Bottom(B) {}
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Right and bottom edges are outside (hit testing); PointInRectF counts them inside.
    bool Contains(const TPointF& P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
    TPointF Center() const { return {(Left + Right) / 2, (Top + Bottom) / 2}; }
    void Inflate(float DX, float DY) { Left -= DX, Top -= DY, Right += DX, Bottom += DY; }
    void Offset(float DX, float DY) { Left += DX, Top += DY, Right += DX, Bottom += DY; }
    bool operator==(const TRectF&) const = default;
};

// Integer rectangle: the right column and the bottom row are excluded.
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// How a rectangle is placed inside its container: free, filling it, or
// docked to one edge. Controls keep it in their model; the user-interface
// layer lays its nodes out by it.
enum class TAlignLayout : int32_t { None, Client, Top, Bottom, Left, Right };

// One pixel: bytes red, green, blue, alpha in memory; as a little-endian
// 32-bit value red is the lowest byte and alpha the highest.
union TuPixel {
    struct {
        uint8_t R, G, B, A;
    };
    uint32_t I;
};
static_assert(sizeof(TuPixel) == 4);

} // namespace tarvo
