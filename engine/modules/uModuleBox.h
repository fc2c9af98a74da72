#pragma once
// The module box of the patch editor: a header with the caption and an icon,
// then one row per shown inlet or outlet with its name and the terminal squares
// at the left (inlet) and right (outlet) edge. This unit holds the geometry
// (which rows show in which collapse state, heights, widths, terminal
// rectangles) and paints the three layers into a bitmap; TuModule feeds it its
// entries and look. Main thread only (it measures and paints text).
//
// Collapse states (ExpandState): 0 rows visible by default and connected rows;
// 1 connected rows only; 2 every row with a terminal, the search filter applies;
// 3 the header alone, every terminal at its vertical middle.
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uColors.h"
#include "engine/modules/uTabFaderElmt.h"

namespace tarvo {

class TCanvas;
class TUiBitmap;

namespace modulebox {
inline constexpr float HeaderHeight = 14.0f;
inline constexpr float HeaderMargin = 2.0f;
inline constexpr float RowsTop = HeaderHeight + HeaderMargin; // 16
inline constexpr float RowHeight = 11.0f;
inline constexpr float BottomMargin = 4.0f;
inline constexpr float TextMargin = 11.0f;
inline constexpr float ExpandedExtraWidth = 12.0f; // the search icon
inline constexpr float IconSize = 12.0f;
inline constexpr float IconPos = 2.0f;
inline constexpr int32_t TerminalWidth = 8; // shared with the patch editor
inline constexpr float TerminalHeight = RowHeight - 2.0f;
inline constexpr float TerminalRadius = 4.0f;
inline constexpr float FontSize = 11.0f;
inline constexpr float MeasureFontSize = 12.0f; // rows are measured larger than drawn
inline constexpr float TextRowHeight = 13.0f;
// A separator with this caption never takes a row.
inline constexpr const char* ModuleSettingsSeparator = "module settings";
} // namespace modulebox

// One entry of the module as the box sees it: the entry and what its row shows.
struct TModuleBoxRow {
    const TTabFaderElmt* Entry = nullptr;
    std::string Text;      // the control's caption and poly caption, else the entry's Caption
    TAlphaColor Color = 0; // of the terminal squares
};

// What the box paints besides the rows.
struct TModuleBoxLook {
    std::string Caption;
    std::string FontFamily;
    TAlphaColor BodyColor = 0;   // GetModuleBackColor
    TAlphaColor HeaderColor = 0; // GetBackColor
    TAlphaColor CaptionColor = 0;
    uint32_t CaptionStyle = 0; // bit 0 bold, 1 italic, 2 underline
    float RoundSize = 3.0f;
    bool CanExpand = true;
    const TUiBitmap* UserIcon = nullptr; // the first user background bitmap
    const TUiBitmap* ExpandIcon = nullptr;
    const TUiBitmap* SearchIcon = nullptr;
    bool FastIcons = false; // unfiltered scaling (GraphicQuality 1)
};

// Rows: the entry draws a row in this state (with the filter of state 2).
bool ModuleBoxRowShown(const TTabFaderElmt& E, int32_t AExpandState, const std::string& AFilter);
// A separator row comes before entry AIndex.
bool ModuleBoxSeparatorShown(const TTabFaderElmt& E, int32_t AIndex, int32_t AExpandState);
// The entry is measured for the width (location and filter not considered).
bool ModuleBoxRowMeasured(const TTabFaderElmt& E, int32_t AExpandState);

float ModuleBoxHeight(const std::vector<TModuleBoxRow>& ARows, int32_t AExpandState,
                      const std::string& AFilter);
// Measures on ACanvas (its font is changed).
float ModuleBoxWidth(TCanvas& ACanvas, const TModuleBoxLook& ALook, const std::vector<TModuleBoxRow>& ARows,
                     int32_t AExpandState);
// A size in pixels as the bitmap takes it: rounded, halves to even.
int32_t ModuleBoxPixels(float V);

// The three layers, each in its own scene on ABitmap (already W x H).
void PaintModuleBoxBody(TUiBitmap& ABitmap, const TModuleBoxLook& ALook);
std::vector<TTerminalPosition> PaintModuleBoxTerminals(TUiBitmap& ABitmap, const TModuleBoxLook& ALook,
                                                       const std::vector<TModuleBoxRow>& ARows,
                                                       int32_t AExpandState, const std::string& AFilter);
void PaintModuleBoxHeader(TUiBitmap& ABitmap, const TModuleBoxLook& ALook, int32_t AExpandState);

} // namespace tarvo
