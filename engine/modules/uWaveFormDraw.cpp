/*
 * Turns interleaved sample points and MIDI events into canvas paths. Points enter a list through
 * AddWavePoint, directly or by way of FillWavePeaks, and each one updates the list's hash.
 * BuildWaveFormPath compares that hash with the one the caller kept from its last build, and
 * doDrawWaveForm strokes the path whether or not it was rebuilt. The functions keep no state
 * between calls: list, path and last hash belong to the caller, and a path and its hash must stay
 * paired. The MIDI drawing has no such cache and refills its path on each call that finds a note.
 */
#include "engine/modules/uWaveFormDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/ui/uUiCanvas.h"

namespace tarvo {

void AddWavePoint(TuListWave& AList, float X, float Y) {
    AList.Add(TPointF(X, Y));
    uint32_t bits;
    std::memcpy(&bits, &Y, sizeof bits);
    // Only Y enters the stamp. A first point of 1.0 (bits 0x3F800000) turns the empty stamp
    // 0x0CE942FA into 0x336942FA.
    AList.hash ^= static_cast<int32_t>(bits);
}

void ClearWavePoints(TuListWave& AList) {
    AList.Clear();
    AList.hash = WaveListEmptyHash;
}

void FillWavePeaks(TuListWave& AList, const float* const* AChannels, int32_t ANbChannels, int64_t AFrames,
                   int32_t AColumns) {
    ClearWavePoints(AList);
    if (!AChannels || ANbChannels < 1 || AFrames < 1 || AColumns < 1) return;
    AList.SetCapacity(2 * AColumns * ANbChannels);
    std::vector<float> lows(static_cast<size_t>(ANbChannels));
    // With 10 frames in 4 columns the ranges are 0-2, 2-5, 5-7 and 7-10, the end excluded. With 2
    // frames in 4 columns, frame 0 fills two columns and frame 1 the other two. As last is at
    // least first + 1, the search below has a sample to return.
    for (int32_t k = 0; k < AColumns; ++k) {
        // Every frame falls in one column; a column narrower than a frame shows its frame.
        const int64_t first = std::min(AFrames - 1, AFrames * k / AColumns);
        const int64_t last = std::max(first + 1, AFrames * (k + 1) / AColumns);
        for (int32_t c = 0; c < ANbChannels; ++c) {
            const auto [mn, mx] = std::minmax_element(AChannels[c] + first, AChannels[c] + last);
            AddWavePoint(AList, -1, *mx);
            lows[static_cast<size_t>(c)] = *mn;
        }
        // The lows wait until the highs of all channels are in, because entry n * k + c must
        // belong to channel c. Stereo gives high L, high R, low L, low R.
        for (float y : lows)
            AddWavePoint(AList, -1, y);
    }
}

float WaveRowY(float AHeight, float AWorkingHeight, int32_t AChan, int32_t ANbChan, float Y) {
    const float c = std::clamp((Y + 1) / 2, 0.0f, 1.0f);
    const float h = AWorkingHeight / static_cast<float>(ANbChan);
    // For height 100, working height 80 and two channels, row 1 spans y 60 up to 20 and row 2
    // spans 100 up to 60; Y = 0 in row 1 gives 100 - 40 - 20 = 40.
    return AHeight - h * static_cast<float>(ANbChan - AChan) - h * c;
}

bool BuildWaveFormPath(TPathData& APath, int32_t& ALastHash, const TuListWave& APoints, int32_t ANbChannels,
                       const TWaveFormLayout& ALayout) {
    // An empty list keeps the stamp too: a list cleared, painted and then
    // refilled with silence (whose points leave the stamp as it was) is still
    // rebuilt.
    if (APoints.hash == ALastHash || APoints.Count() == 0) return false;
    const int32_t n = std::max(ANbChannels, 1);
    const int32_t count = APoints.Count();
    const int32_t m = count / n;
    APath.Clear();
    for (int32_t c = 0; c < n; ++c)
        for (int32_t k = 0; k < m; ++k) {
            const int32_t i = n * k + c;
            if (i >= count) continue;
            const TPointF& p = APoints[i];
            const float x =
                p.X < 0 ? ALayout.Left + ALayout.DrawableWidth * static_cast<float>(k) / static_cast<float>(m)
                        : p.X;
            const TPointF q(std::nearbyint(x), std::nearbyint(ALayout.RowY(c + 1, n, p.Y)));
            if (k == 0)
                APath.MoveTo(q);
            else
                APath.LineTo(q);
        }
    // The stamp covers the points but not the layout, so a caller whose geometry changed must
    // reset its ALastHash to get a new path.
    ALastHash = APoints.hash;
    return true;
}

void doDrawWaveForm(TCanvas& ACanvas, TPathData& APath, int32_t& ALastHash, float APixelSize,
                    TAlphaColor AWaveColor, const TuListWave& APoints, int32_t ANbChannels,
                    const TWaveFormLayout& ALayout, float AOpacity) {
    if (ALayout.Width == 0) return;
    ACanvas.Stroke.Kind = TBrushKind::Solid;
    ACanvas.Stroke.Thickness = APixelSize;
    ACanvas.Stroke.Color = AWaveColor;
    ACanvas.Stroke.Dash = TStrokeDash::Solid;
    BuildWaveFormPath(APath, ALastHash, APoints, ANbChannels, ALayout);
    ACanvas.DrawPath(APath, AOpacity);
}

void drawMIDIEvents(TCanvas& ACanvas, TPathData& APath, float APixelSize, TAlphaColor AEventColor,
                    const TEventTokenDS* AMIDIEvents, int32_t ACount, float AStart, float AEnd,
                    const TMIDIEventsLayout& ALayout, float AOpacity) {
    if (AEnd <= AStart || !AMIDIEvents) return;
    auto plays = [&](const TEventTokenDS& e) {
        return e.midi.Msg == 0x90 && AStart <= e.beat + e.duration && e.beat <= AEnd;
    };
    // The bounds start crossed, so they stay crossed when no event plays and the test below
    // returns.
    int32_t lowNote = 127, highNote = 0;
    for (int32_t i = 0; i < ACount; ++i)
        if (plays(AMIDIEvents[i])) {
            lowNote = std::min<int32_t>(lowNote, AMIDIEvents[i].midi.Data1);
            highNote = std::max<int32_t>(highNote, AMIDIEvents[i].midi.Data1);
        }
    if (highNote < lowNote) return;
    // The widening also keeps the row count above zero for the division below: a lone note 60
    // gives 56 to 64, 8 rows.
    lowNote = lowNote > 3 ? lowNote - 4 : 0;
    highNote = highNote >= 128 ? 132 : highNote + 4;

    ACanvas.Stroke.Kind = TBrushKind::Solid;
    ACanvas.Stroke.Thickness = APixelSize;
    ACanvas.Stroke.Color = AEventColor;
    APath.Clear();
    const float xScale = ALayout.Width / (AEnd - AStart);
    const float rowHeight = ALayout.WorkingHeight / static_cast<float>(highNote - lowNote);
    for (int32_t i = 0; i < ACount; ++i) {
        const TEventTokenDS& e = AMIDIEvents[i];
        if (!plays(e)) continue;
        const float y = ALayout.Top + static_cast<float>(highNote - e.midi.Data1) * rowHeight;
        const float x0 = (e.beat - AStart) * xScale;
        const float x1 = std::nearbyint((std::max(e.duration, 0.1f) + e.beat - AStart) * xScale);
        APath.MoveTo({std::nearbyint(x0), std::nearbyint(y)});
        APath.LineTo({x1, y});
    }
    ACanvas.DrawPath(APath, AOpacity);
}

} // namespace tarvo
