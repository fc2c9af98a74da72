#pragma once
// Types of the layout-editing and typed accessors of the ini engine: insertion
// places and modes, points, rectangles and date-times in their fixed text forms.
#include <cstdint>
#include <string>

namespace tarvo {

enum TInsertPosition : int32_t { ipAppend, ipBeforeSection, ipAfterSection, ipBeforeIdent, ipAfterIdent };

enum TInsertMode : uint32_t { imCanCreateKey = 1, imOverwriteExisting = 2 };
using TInsertModes = uint32_t; // a set of TInsertMode bits

struct TIniPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TIniPoint&) const = default;
};

struct TIniRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TIniRect&) const = default;
};

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

// Calendar helpers for the fixed "dd-mm-yyyy" and "hh:mm:ss" forms.
TDateTime EncodeIniDate(int32_t Year, int32_t Month, int32_t Day);
TDateTime EncodeIniTime(int32_t Hour, int32_t Minute, int32_t Second);
void DecodeIniDateTime(TDateTime Value, int32_t& Year, int32_t& Month, int32_t& Day, int32_t& Hour,
                       int32_t& Minute, int32_t& Second);

} // namespace tarvo
