#pragma once
// TuWaveCurve: an editable breakpoint curve over a position from 0 to 1 (the
// horizontal axis of the cursor, curve and wave panels). It maps a position to
// a value in its own units (decibels, semitones, pan, a control's value) by
// linear segments, steps or trigger points, and keeps its points in a compact
// hexadecimal text that panels store under one key per curve.
//
// Threads: the user edits a curve on the main thread while sample players read
// it once per block on their processing threads. Every operation that reads or
// writes the points takes the curve's lock (re-entrant), so a look-up never sees
// a half-edited list. The trigger look-up keeps a sweep position and assumes one
// consumer calling it with a forward-running position. The fields other than
// the points (range, mode, format) are written by the owner and the settings
// lines on the main thread; a reader elsewhere may see a new value one block late.
//
// Lifetime: owned by its panel's curve list; it frees its points and its lock.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/uSettingsTypes.h"
#include "core/base/uObject.h"
#include "core/base/uPointTypes.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"

namespace tarvo {

class TuControlBase;

// How a curve turns its points into values.
enum TCurveDisplayMode : int32_t { dmCurve = 0, dmstep = 1, dmTrigger = 2 };

class TuWaveCurvePoint : public TObject {
  public:
    TPointF Point;    // X the position (0..1 once placed by the editor), Y the value
    TRectF MouseRect; // hit rectangle in the panel's pixels, written by the drawing
    TRectF DrawRect;  // the drawn dot: MouseRect shrunk by 3 pixels on each side
    bool Selected = false;
};

class TuWaveCurve : public TObject {
  public:
    TuWaveCurve();
    ~TuWaveCurve() override;
    TuWaveCurve(const TuWaveCurve&) = delete;
    TuWaveCurve& operator=(const TuWaveCurve&) = delete;

    // ---- look-ups (any thread; real-time safe: they lock only against a
    // main-thread edit, allocate nothing and do no I/O) ----
    // The trigger look-up in dmTrigger, else the curve look-up.
    float GetValue(float pos);
    // The interpolated value in dmCurve, the step's value in dmstep; the last
    // point's value outside the points; 0 without points.
    float GetValueAsCurve(float pos);
    // The value of the first point passed since the previous call, else 0; a
    // position behind the previous one restarts the sweep from 0.
    float GetValueAsTrigger(float pos);
    // The mean value between st and en (0 when st >= en or under two points).
    float GetBarycentre(float st, float en);
    // The area under the curve between the two positions.
    float CalcSurface(float StartPos, float Endpos);

    // ---- edits (main thread) ----
    // Appends a point (not clamped), rounds it when IsInteger, sorts.
    void AddPoint(float X, float Y);
    void Clear();
    void Sort();
    // Point idx takes the value Default; its position stays.
    void ResetPoint(int32_t idx);
    // X moves only for an inner point (any point in dmTrigger), clamped to
    // 0..1; Y is clamped to MinValue..MaxValue; then the points are sorted.
    void MovePoint(int32_t idx, float X, float Y);
    // Y rounded to the nearest whole number (halves to even) when IsInteger.
    void RoundPoint(int32_t idx);
    // Removes an inner point (any point in dmTrigger); the ends of a curve or
    // step curve stay.
    void DeletePoint(int32_t idx);
    void SetVisible(bool V) { visible = V; }
    // Two points (0, Default) and (1, Default).
    void ResetCurve();

    // ---- text and state ----
    // The value of point idx through formatString, a blank, then Symbol.
    std::string FormatValue(int32_t idx);
    // 16 upper-case hexadecimal digits a point: X then Y, each a
    // little-endian IEEE single.
    std::string GetAsString();
    // Replaces the points by those of the text (either case; an incomplete
    // last point is ignored). A text holding anything but hexadecimal digits,
    // or a number that is not finite, is refused: traced, false, and the curve
    // keeps its points.
    bool FromString(const std::string& S);
    // True unless the curve is two points both at Default. Lock-free while
    // Default stays what it was at the last release of the lock: players ask
    // it of every curve each block.
    bool HasBeenModified();
    // Counts the changes of HasBeenModified's answer on every curve (and
    // every curve given to a panel), so that a block can tell that none of
    // its curves changed without asking each. Default is set before a
    // curve's first points, which publish it.
    static uint32_t StateChanges();
    static void NoteStateChange();

    int32_t Count() const { return static_cast<int32_t>(List.size()); }
    // Point idx (main thread, or under the lock); idx must be inside the list.
    TuWaveCurvePoint& Points(int32_t idx) const { return *List[static_cast<size_t>(idx)]; }
    // Takes and releases the curve's lock (for readers of several points).
    void LockCurve();
    void UnLockCurve();

    // ---- fields ----
    TuLocker* locker = nullptr;
    bool visible = false;
    std::string caption;
    float AllowedMinValue = 0, AllowedMaxValue = 0;
    float MinValue = 0, MaxValue = 0;
    float Default = 0;
    std::string Symbol;
    std::vector<std::unique_ptr<TuWaveCurvePoint>> List; // owned, sorted by X after every edit
    TAlphaColor PointsColor = 0, LineColor = 0;
    int32_t LogScale = 0; // 0 linear, 1 log, 2 exp
    std::string formatString;
    int32_t LastGetValueIdx = -1;
    int32_t DisplayMode = dmCurve; // a TCurveDisplayMode; an integer for its settings line
    TLongBool IsInteger = 0;
    TLongBool CaptionSaved = 0;
    TLongBool BezierCurves = 0;             // drawing only: look-ups stay linear
    TuControlBase* TargetControl = nullptr; // not owned
    float CurrentValue = 0;
    float OldCurrentValue = std::numeric_limits<float>::max();
    float LastPos = 0;

  private:
    bool ModifiedNow() const;
    // ModifiedNow() in bit 32 and the bits of the Default it was measured
    // against below, both set at each release of the lock.
    std::atomic<uint64_t> FModified{uint64_t(1) << 32};
    int32_t FLockDepth = 0; // under the lock only
    bool IsEnd(int32_t idx) const { return idx == 0 || idx == Count() - 1; }
    bool InList(int32_t idx) const { return idx >= 0 && idx < Count(); }
};

} // namespace tarvo
