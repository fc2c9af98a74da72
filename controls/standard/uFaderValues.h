#pragma once
// The arithmetic of a value control, apart from the control: the mapping
// between a value and a fader position in 0..1 with the three response
// curves, the two clipping orders, and the readers of typed or received texts
// (number lists, raw 32-bit values). Pure functions of their
// arguments: safe from any thread.
#include <cstdint>
#include <string>

namespace tarvo {

class TEVT;

// Response curves (TuParameter's LogScale): 0 linear, 1 logarithmic-like
// (position = fraction^0.25), 2 exponential-like (position = fraction^2).
// Any other number reads as linear.
inline constexpr int32_t LogScaleLinear = 0, LogScaleLog = 1, LogScaleExp = 2;

// The position of value v: its fraction of AMin..AMax limited to 0..1, then
// the curve; 0 when the range is empty or reversed.
float ValueToFaderPosition(float v, float AMin, float AMax, int32_t ALogScale);
// The value of position p (not limited here; the curves act on |p|).
// AUnchanged is returned (rounded when AIsInteger) when AMax <= AMin.
float FaderPositionToValue(float p, float AMin, float AMax, int32_t ALogScale, bool AIsInteger,
                           float AUnchanged);

// How far a fader's position moves for one pixel of a drag along ATravel
// pixels: the whole range over the travel, except on a linear fader in
// pixels ("pix"), whose places and sizes range over several screens: there a
// pixel of the pointer is a pixel of the value, so a short drag stays near
// where it began.
// The pixels a knob's drag takes over its whole range, however small the knob.
inline constexpr float KnobDragTravel = 200;
float DragPositionStepPerPixel(float AMin, float AMax, int32_t ALogScale, const std::string& ASymbol,
                               float ATravel);

// Round half to even, in float (the rounding of every integer value control).
float RoundFloatHalfEven(float v);
// Limits that test the maximum first: on a reversed range (min above max) a
// value above the maximum becomes the maximum.
float ClipMaxFirst(float v, float AMin, float AMax);
// Limits that test the minimum first: on a reversed range a value below the
// minimum becomes the minimum.
float ClipMinFirst(float v, float AMin, float AMax);

// A list of numbers separated by ";" (a "," is read as the decimal point) into
// E: each accepted token (integer or float text) becomes the next element,
// negated when ANegativeByDefault and the token has no "+" or "-", limited to
// E's range unless E.MinMaxNoLimit. Tokens that are no number are skipped.
// AValueText receives the accepted tokens, each followed by ";". Returns the
// number of accepted tokens; with none, E keeps its length and values.
int32_t ReadNumberListText(TEVT& E, const std::string& AText, bool ANegativeByDefault,
                           std::string& AValueText);

// A colour, hexadecimal or bitwise text: hexadecimal digits, with or without
// a leading "$" ("255" is $255). False when the text is no such number.
bool ReadCardinalText(const std::string& AText, uint32_t& AValue);

} // namespace tarvo
