#pragma once
// Number-to-text formatting with printf-like formats that come from outside
// (wires, patch files): the format is parsed and checked here and never handed
// to the C library as it stands.
//
// A format is literal text with at most one directive
//   % [-] [width] [. precision] type
// ("%%" writes one "%"). Integer types: d (signed), u (unsigned 64-bit), x
// (upper-case hexadecimal, two's complement for negatives); the precision is
// the least number of digits. Float types: e (precision = significant digits,
// 15 by default, exponent sign and at least three digits), f (fixed, 2
// decimals by default), g (shortest form, 15 significant digits by default),
// n and m (fixed with thousands separators, 2 decimals by default). Floats use
// the process's decimal separator; the thousands separator is "," (or "." when
// the decimal separator is ","). A width pads with blanks on the left, or on
// the right after "-".
//
// Formatting fails (false, Out untouched) when the format holds a directive
// of another kind than the argument, more than one directive, an unknown
// type, a width or precision above FormatNumberMaxWidth, or an unfinished
// directive. It never throws and allocates only the result.
// Real-time note: it allocates; callers on the patch thread format per value change.
#include <cstdint>
#include <string>

namespace tarvo {

inline constexpr int32_t FormatNumberMaxWidth = 255;

bool FormatNumberInt(const std::string& Fmt, int64_t Value, std::string& Out);
bool FormatNumberFloat(const std::string& Fmt, double Value, std::string& Out);

} // namespace tarvo
