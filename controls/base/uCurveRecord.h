#pragma once
// TuCurveRecord: the automation recorder of one control, owned by it. While
// the control records, each of its new values (up to three axes) is stored
// with its time; when recording stops, the samples become one curve per axis
// that moved, reduced by polyline simplification; afterwards, once per engine
// block, the curves are played back into the control over a pass of Duration
// (seconds, minutes or milliseconds of the engine clock, or cycles, bars or
// beats of the master synchro), looping in loop mode. The workspace's recorder
// panel shows and edits these curves; this is its model.
//
// Threads: samples (ProcessRecord) arrive on the thread that sets the
// control's value; the control serialises them with starting, stopping and
// freeing. Playback (process) runs in the engine block; the control frees the
// recorder only under the main audio lock. Everything else: main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "controls/base/uControlBase.h"
#include "core/base/uAlignedArray.h"
#include "core/base/uPointTypes.h"
#include "core/model/uDurationUnit.h"

namespace tarvo {

// The record clock's source, in ms (GetElapsedMs unless replaced, e.g. by tests).
using TRecordClock = double (*)();
void SetCurveRecordClock(TRecordClock AClock);

// The musical clock that passes in cycles, bars and beats count in: quarter
// notes of the master synchro, which installs it. Without one such a pass
// does not advance. Engine block (real-time safe).
class TuRecordSynchro {
  public:
    virtual ~TuRecordSynchro() = default;
    // Quarter notes since the last restart, and those of the last block.
    virtual double RecordPpqPos() const = 0;
    virtual double RecordPpqIncrement() const = 0;
    // Quarter notes of ALen cycles or bars from the current bar.
    virtual double RecordLenCycles(float ALen) const = 0;
    virtual double RecordLenBars(float ALen) const = 0;
    // A cycle (unit 3), bar (4) or beat (5) starts in this block.
    virtual bool RecordUnitBoundary(int32_t AUnit) const = 0;
};
void SetCurveRecordSynchro(const TuRecordSynchro* ASynchro);


class TuCurveRecord : public TuControlBase {
  public:
    struct TRecCurve {
        std::string Caption;
        std::vector<TPointF> Points; // x: 0..1 of the pass, y: the control's value
        float CurrentValue = 0;
        float OldCurrentValue = 0;
        bool HasOld = false;
        // Linear between the points; the end values outside them.
        float GetValue(float X) const;
    };

    // CreatePanel: owned by the recorded control, at 0,0, 220 x 100.
    explicit TuCurveRecord(TuControlBase* AOwner);

    // RecordedControl := the owner; the workspace then places the panel.
    void SetParentFromRecordedControl();
    // Leaves and joins the remote panel's record list again; never under the
    // recorded control's record guard, which comes after the lists' lock.
    void JoinRecordList();
    // Clears the arrays and raises the control's recording flag.
    void StartRecord();
    void StopRecord();
    void ProcessRecord(float X, float Y, float Z);
    // Leaves the remote panel's record list and stops recording; the curves stay.
    void ClearRecord() override;
    // The playback step of one block.
    void process();
    void CalcCursorPos();
    void StartActivation();
    void CalcppQpos();
    float GetRecordTime();
    int32_t CurveCount() const { return static_cast<int32_t>(Curves.size()); }
    int32_t PointCount() const;

    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // The older format in the control's own section (RECORDDURATION, RECORDX ...).
    void LoadDataCompatibilityMode(TuMemIniFile& AIniFile, const std::string& nam);
    std::string GetCaption() const override;

    TuControlBase* RecordedControl = nullptr;
    std::vector<TRecCurve> Curves;
    float Duration = 0;         // length of one pass, in DurationFormat units
    int32_t DurationFormat = 0; // TDurationUnit
    TLongBool LoopMode = -1;
    TLongBool followGridCursorPos = -1;
    double ActivationTime = 0; // start of the pass, in the unit's clock (quarter notes for tempo units)
    double ppQDuration = 0;    // pass length in that clock
    float FCursorPos = 0;      // 0..1
    float CurrentGetRecordTime = 0, OldGetRecordTime = 0, FStartRecordTime = 0;
    TDataArray RecordArrayX, RecordArrayY, RecordArrayZ, RecordArrayTime;

  private:
    // ANbSamples: the samples that make the curves.
    void RecordArrayToCurves(size_t ANbSamples);
    void FillCurveFromRecordArray(size_t AIdx, const TDataArray& AData, size_t ANbSamples);
    void FilterPoints(size_t AIdx);
    void ClearRecordArrays();
    double EngineNow() const;
};

} // namespace tarvo
