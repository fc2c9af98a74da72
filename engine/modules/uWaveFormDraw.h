#pragma once
// The outline of what a player plays, drawn behind the curves of curve and
// wave panels: a point list interleaved by channel with a cheap change stamp,
// the polyline built from it (rebuilt only when the stamp changed, otherwise
// redrawn from the cache), and MIDI notes drawn as horizontal bars.
//
// The drawing routines take the geometry of the panel that draws them, so that
// the panels of every subsystem use them with their own lists and rows.
//
// Threads: main thread only (the owning module fills the list from its
// callback, which runs there).
#include <cstdint>
#include <functional>

#include "core/base/uPointTypes.h"
#include "core/model/uEVT.h"
#include "core/model/uLists.h"
#include "core/model/uSharedRecords.h"
#include "engine/modules/uEventToken.h"

namespace tarvo {

class TCanvas;
class TPathData;
using TAlphaColor = uint32_t;

// The stamp of an empty list.
inline constexpr int32_t WaveListEmptyHash = 216613626; // 0x0CE942FA

// Waveform points (TuListWave). For n channels entry n * k + c is the k-th
// point of channel c. X is a pixel x in the panel, or negative to spread the
// points evenly over the width; Y is the sample value, -1 at the bottom of its
// row, +1 at the top. The list's hash is a cheap stamp of its content.

// Appends a point and folds the 32-bit pattern of Y into the stamp.
void AddWavePoint(TuListWave& AList, float X, float Y);
// Empties the list and resets the stamp.
void ClearWavePoints(TuListWave& AList);
// Replaces the points by the outline of ANbChannels sample arrays of AFrames
// frames: for each of AColumns pixel columns the largest and then the smallest
// sample of the column, spread over the width. A module that holds its sound
// in memory fills its panel this way.
void FillWavePeaks(TuListWave& AList, const float* const* AChannels, int32_t ANbChannels, int64_t AFrames,
                   int32_t AColumns);

// Where the points of a panel land.
struct TWaveFormLayout {
    float Width = 0; // of the panel; nothing is drawn while it is 0
    float Left = 0;  // first x of points spread evenly (border + point size)
    float DrawableWidth = 0;
    // The y of sample value Y in channel row AChan (1-based) of ANbChan rows.
    std::function<float(int32_t AChan, int32_t ANbChan, float Y)> RowY;
};

// The curve panels' row rule: the working height split into ANbChan rows from
// the bottom of the panel up, Y clamped to its row.
float WaveRowY(float AHeight, float AWorkingHeight, int32_t AChan, int32_t ANbChan, float Y);

// Rebuilds APath from APoints when their stamp differs from ALastHash and the
// list is not empty (an empty list keeps the previous path); ALastHash then
// holds the stamp. True when it was rebuilt.
bool BuildWaveFormPath(TPathData& APath, int32_t& ALastHash, const TuListWave& APoints, int32_t ANbChannels,
                       const TWaveFormLayout& ALayout);

// The cached waveform stroked in AWaveColor, APixelSize wide; the path is
// rebuilt first when needed.
void doDrawWaveForm(TCanvas& ACanvas, TPathData& APath, int32_t& ALastHash, float APixelSize,
                    TAlphaColor AWaveColor, const TuListWave& APoints, int32_t ANbChannels,
                    const TWaveFormLayout& ALayout, float AOpacity);


// Where MIDI notes land: the beats from AStart to AEnd across AWidth, the note
// range over AWorkingHeight below ATop.
struct TMIDIEventsLayout {
    float Width = 0, Top = 0, WorkingHeight = 0;
};

// The note-on events that overlap AStart..AEnd as bars, each in the row of its
// note within the played range widened by 4 notes each way; a note of no
// length still gets 0.1 beat. Nothing when AEnd <= AStart or no note plays.
void drawMIDIEvents(TCanvas& ACanvas, TPathData& APath, float APixelSize, TAlphaColor AEventColor,
                    const TEventTokenDS* AMIDIEvents, int32_t ACount, float AStart, float AEnd,
                    const TMIDIEventsLayout& ALayout, float AOpacity);

} // namespace tarvo
