/*
 * Records a control's values against time, turns them into curves over a pass scaled to 0..1, and
 * plays those back into the same control. StartRecord raises the control's recording flag,
 * ProcessRecord appends samples while it is up, and StopRecord lowers it and has the sample arrays
 * turned into simplified Curves. For playback, process moves FCursorPos along the pass, reads the
 * curves there and hands the values to SetRecordedValue. No sample is taken and nothing is played
 * until SetParentFromRecordedControl has set RecordedControl. The two load methods fill the same
 * Curves from a saved section.
 */
#include "controls/base/uCurveRecord.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "controls/base/uDouglasPeuckers.h"
#include "core/base/uBasicUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
std::atomic<TRecordClock> gRecordClock{nullptr};
std::atomic<const TuRecordSynchro*> gRecordSynchro{nullptr};
constexpr float SimplifyTolerance = 0.02f;

// Does nothing for a null control or when no RemoteAdd hook is installed, so callers need not test
// either.
void AddRemoteRecord(TuControlBase* AControl) {
    if (TControlServices& svc = ControlServices(); svc.RemoteAdd && AControl)
        svc.RemoteAdd(AControl, trtRecord);
}
} // namespace

void SetCurveRecordClock(TRecordClock AClock) {
    gRecordClock.store(AClock);
}

// Only the pointer is kept, so the object must stay alive for as long as it is installed.
void SetCurveRecordSynchro(const TuRecordSynchro* ASynchro) {
    gRecordSynchro.store(ASynchro);
}

// Points must be sorted by X, because the segment is found by binary search. With points (0, 0)
// and (1, 10), X = 0.25 gives 2.5.
float TuCurveRecord::TRecCurve::GetValue(float X) const {
    if (Points.empty()) return 0;
    if (X <= Points.front().X) return Points.front().Y;
    if (X >= Points.back().X) return Points.back().Y;
    // The two end tests above guarantee that hi is neither the first point nor the end. Where
    // several points share an X, the last of them starts the segment, so a vertical step takes its
    // later value.
    auto hi =
        std::upper_bound(Points.begin(), Points.end(), X, [](float x, const TPointF& p) { return x < p.X; });
    const TPointF& b = *hi;
    const TPointF& a = *(hi - 1);
    if (b.X <= a.X) return b.Y;
    return a.Y + (b.Y - a.Y) * (X - a.X) / (b.X - a.X);
}

TuCurveRecord::TuCurveRecord(TuControlBase* AOwner) : TuControlBase(AOwner, 0, 0, 220, 100, "") {
    CanRandomize = HasRandomizeOption = CanReset = HasResetOption = HasFloatingSettings = 0;
    HasSaveInPresetOptions = LongBoolTrue;
    CanRecord = 0; // a recorder is never recorded
    HeaderHeight = 18;
    FHelpKey = "automation-curve-panel";
    // It reports nothing to the recorded control: values go through SetRecordedValue.
    CallBackProc = TCallBackProc{};
    CallBackID = -1;
}

void TuCurveRecord::SetParentFromRecordedControl() {
    RecordedControl = dynamic_cast<TuControlBase*>(Owner());
    if (TControlServices& svc = ControlServices(); svc.PlaceRecordCurve && RecordedControl)
        svc.PlaceRecordCurve(this, RecordedControl);
}

std::string TuCurveRecord::GetCaption() const {
    if (FCaption.empty() && RecordedControl && IsLive(RecordedControl)) return RecordedControl->GetCaption();
    return FCaption;
}

// Sums the forward steps of the clock instead of returning it directly. A clock that jumps back,
// for example when another source is installed, adds 0, so sample times never decrease. The
// absolute value means nothing; only differences such as the one from FStartRecordTime are used.
float TuCurveRecord::GetRecordTime() {
    // Loaded once, so the pointer tested is also the one called, even if the clock is replaced in
    // between.
    TRecordClock clock = gRecordClock.load();
    const float now = static_cast<float>(clock ? clock() : GetElapsedMs());
    float step = now - OldGetRecordTime;
    if (step < 0) step = 0;
    CurrentGetRecordTime += step;
    OldGetRecordTime = now;
    return CurrentGetRecordTime;
}

int32_t TuCurveRecord::PointCount() const {
    size_t n = 0;
    for (const TRecCurve& c : Curves)
        n += c.Points.size();
    return static_cast<int32_t>(n);
}

void TuCurveRecord::ClearRecordArrays() {
    RecordArrayX.clear();
    RecordArrayY.clear();
    RecordArrayZ.clear();
    RecordArrayTime.clear();
}

// Skipped while recording, since ClearRecord would lower the flag and drop the samples taken so
// far.
void TuCurveRecord::JoinRecordList() {
    if (RecordedControl && !RecordedControl->IsRecording) {
        ClearRecord();
        AddRemoteRecord(RecordedControl);
    }
}

void TuCurveRecord::StartRecord() {
    if (RecordedControl && !RecordedControl->IsRecording) {
        // The start time and the empty arrays must be ready before the flag goes up, because
        // ProcessRecord accepts samples from then on.
        FStartRecordTime = GetRecordTime();
        ClearRecordArrays();
        RecordedControl->IsRecording = LongBoolTrue;
    }
    TraceToPanel(tarvo::Translate("trace_start_recording"), false, tmTraceOnly);
}

// The four arrays grow together: index i is the same sample in each, with its time in ms since
// StartRecord.
void TuCurveRecord::ProcessRecord(float X, float Y, float Z) {
    if (!RecordedControl || RecordedControl->IsDestroyed() || !RecordedControl->IsRecording) return;
    RecordArrayX.push_back(X);
    RecordArrayY.push_back(Y);
    RecordArrayZ.push_back(Z);
    RecordArrayTime.push_back(GetRecordTime() - FStartRecordTime);
}

void TuCurveRecord::StopRecord() {
    if (!RecordedControl || !RecordedControl->IsRecording) return;
    const size_t n = RecordArrayTime.size();
    if (n > 0) {
        RecordArrayX.push_back(RecordArrayX[n - 1]);
        RecordArrayY.push_back(RecordArrayY[n - 1]);
        RecordArrayZ.push_back(RecordArrayZ[n - 1]);
        RecordArrayTime.push_back(GetRecordTime() - FStartRecordTime);
    }
    // Lowered before the conversion, so ProcessRecord adds nothing while the arrays are read and
    // cleared.
    RecordedControl->IsRecording = 0;
    TraceToPanel(tarvo::Translate("trace_stop_recording"), false, tmTraceOnly);
    // The stop sample is kept: the curve holds the last value until the stop.
    RecordArrayToCurves(RecordArrayTime.size());
}

// Samples not yet converted are lost here; only StopRecord turns them into curves.
void TuCurveRecord::ClearRecord() {
    if (TControlServices& svc = ControlServices(); svc.RemoteRemove && RecordedControl)
        svc.RemoteRemove(RecordedControl, trtRecord);
    if (RecordedControl) RecordedControl->IsRecording = 0;
    ClearRecordArrays();
}

void TuCurveRecord::RecordArrayToCurves(size_t ANbSamples) {
    ANbSamples = std::min(ANbSamples, RecordArrayTime.size());
    auto notZero = [ANbSamples](const TDataArray& a) {
        for (size_t i = 0; i < ANbSamples && i < a.size(); ++i)
            if (a[i] != 0) return true;
        return false;
    };
    const TDataArray* axes[3] = {&RecordArrayX, &RecordArrayY, &RecordArrayZ};
    const bool floatingX = RecordedControl && RecordedControl->FloatingPanelX;
    const std::string captions[3] = {
        floatingX ? "X" : (RecordedControl ? RecordedControl->Extras().RecordCaptionX : std::string()),
        floatingX ? "Y" : (RecordedControl ? RecordedControl->Extras().RecordCaptionY : std::string()),
        RecordedControl ? RecordedControl->Extras().RecordCaptionZ : std::string()};
    Curves.clear();
    std::vector<const TDataArray*> filled;
    for (int a = 0; a < 3; ++a)
        if (notZero(*axes[a])) {
            TRecCurve c;
            c.Caption = captions[a];
            // A flat zero line, which remains if FillCurveFromRecordArray finds no time span to
            // scale by.
            c.Points = {TPointF(0, 0), TPointF(1, 0)};
            Curves.push_back(std::move(c));
            filled.push_back(axes[a]);
        }
    // filled[i] is the data of Curves[i]. The arrays may be cleared only after this loop, as every
    // pass reads RecordArrayTime again.
    for (size_t i = 0; i < filled.size(); ++i)
        FillCurveFromRecordArray(i, *filled[i], ANbSamples);
    ClearRecordArrays();
}

// Scales the times by the latest one, so the curve ends at X = 1. Times 500, 1000 and 2000 ms give
// X = 0.25, 0.5 and 1, and a Duration of 2.
void TuCurveRecord::FillCurveFromRecordArray(size_t AIdx, const TDataArray& AData, size_t ANbSamples) {
    float m = 0;
    for (size_t i = 0; i < ANbSamples; ++i)
        m = std::max(m, RecordArrayTime[i]);
    Duration = m / 1000;
    if (m == 0) return;
    std::vector<TPointF>& pts = Curves[AIdx].Points;
    pts.clear();
    // Extends the first value back to the start of the pass, since the first sample may arrive
    // some time after StartRecord.
    pts.emplace_back(0.0f, AData[0]);
    for (size_t i = 0; i < ANbSamples; ++i)
        pts.emplace_back(RecordArrayTime[i] / m, AData[i]);
    std::stable_sort(pts.begin(), pts.end(), [](const TPointF& a, const TPointF& b) { return a.X < b.X; });
    FilterPoints(AIdx);
}

void TuCurveRecord::FilterPoints(size_t AIdx) {
    std::vector<TPointF>& pts = Curves[AIdx].Points;
    // Room for the case where no point can be dropped; cut afterwards to the count returned.
    std::vector<TPointF> kept(pts.size());
    const int32_t k =
        SimplifyPolyline(pts.data(), static_cast<int32_t>(pts.size()), kept.data(), SimplifyTolerance);
    kept.resize(size_t(k));
    pts = std::move(kept);
}

// ---- playback ----

double TuCurveRecord::EngineNow() const {
    // The time in the unit of DurationFormat: 90000 ms is 1.5 in minutes. Cycles, bars and beats
    // all count in quarter notes, and stay at 0 without a synchro.
    const double ms = TarvoSettings.EngineTickCountMs;
    switch (DurationFormat) {
    case duMinutes:
        return ms / 60000;
    case duMs:
        return ms;
    case duSeconds:
        return ms / 1000;
    default: {
        const TuRecordSynchro* s = gRecordSynchro.load();
        return s ? s->RecordPpqPos() : 0;
    }
    }
}

// Puts Duration on the scale of EngineNow. Only cycles and bars need converting by the synchro;
// the other units already match. It runs when a pass starts, so a changed Duration or unit takes
// effect at the next start unless this is called directly.
void TuCurveRecord::CalcppQpos() {
    const TuRecordSynchro* s = gRecordSynchro.load();
    if (DurationFormat == duCycle)
        ppQDuration = s ? s->RecordLenCycles(Duration) : 0;
    else if (DurationFormat == duBar)
        ppQDuration = s ? s->RecordLenBars(Duration) : 0;
    else
        ppQDuration = Duration;
}

void TuCurveRecord::StartActivation() {
    ActivationTime = EngineNow();
    CalcppQpos();
}

void TuCurveRecord::CalcCursorPos() {
    // A pass without length (a fresh recording) behaves as at its end: it restarts.
    if (ppQDuration <= 0) StartActivation();
    const double now = EngineNow();
    const bool tempoUnit = DurationFormat >= duCycle;
    // A musical pass whose start lies beyond the position began before a
    // restart of the synchro: the position itself is what has run.
    const double e = std::max(0.0, tempoUnit && ActivationTime > now ? now : now - ActivationTime);
    FCursorPos = ppQDuration > 0 ? static_cast<float>(std::clamp(e / ppQDuration, 0.0, 1.0)) : 0.0f;
    // step is the length of one block in the unit of the pass, as the loop test needs it.
    double step = TarvoSettings.TickCountIncrement;
    if (DurationFormat == duSeconds) step /= 1000;
    if (DurationFormat == duMinutes) step /= 60000;
    const TuRecordSynchro* s = gRecordSynchro.load();
    bool boundary = true;
    if (tempoUnit) {
        step = s ? s->RecordPpqIncrement() : 0;
        // A musical pass restarts only in a block where its unit begins, which keeps it aligned
        // with the synchro. Until then the cursor waits at the end. Without a synchro it does not
        // loop.
        boundary = s && s->RecordUnitBoundary(DurationFormat);
    }
    // Tested one block ahead. For a 1000 ms pass and 10 ms blocks, the restart comes at e = 990:
    // this block still plays at 0.99, and the next one at 0.01.
    if (LoopMode && e >= ppQDuration - step && boundary) StartActivation();
}

void TuCurveRecord::process() {
    if (!GetEnabled() || !RecordedControl || RecordedControl->IsDestroyed()) return;
    // In a grid with followGridCursorPos set, FCursorPos is used as it stands and the pass clock
    // is not advanced here.
    if (!(GetIsInGrid() && followGridCursorPos)) CalcCursorPos();
    switch (Curves.size()) {
    case 1: {
        TRecCurve& c = Curves[0];
        const float v = c.GetValue(FCursorPos);
        c.CurrentValue = v;
        // A single curve sends only changes, so a flat stretch does not set the control again in
        // every block. HasOld lets the first value through even when it equals the initial 0.
        if (!c.HasOld || v != c.OldCurrentValue) {
            c.OldCurrentValue = v;
            c.HasOld = true;
            RecordedControl->SetRecordedValue(v, 0, 0);
            RecordedControl->Hilite(true);
        }
        break;
    }
    // Several axes are sent together in every block, changed or not; a missing third one is sent
    // as 0.
    case 2:
    case 3: {
        float v[3] = {0, 0, 0};
        for (size_t i = 0; i < Curves.size(); ++i)
            v[i] = Curves[i].CurrentValue = Curves[i].GetValue(FCursorPos);
        RecordedControl->SetRecordedValue(v[0], v[1], v[2]);
        RecordedControl->Hilite(true);
        break;
    }
    default:
        break;
    }
}

// ---- saving ----

void TuCurveRecord::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteInteger(nam, "NBRECCURVES", CurveCount());
    AIniFile.WriteString(nam, "CAPTIONCURVE", GetCaption());
    AIniFile.WriteData(nam, "DURATION", Duration);
    AIniFile.WriteInteger(nam, "DURATIONFORMAT", DurationFormat);
    AIniFile.WriteBool(nam, "LOOPMODE", LoopMode != 0);
    for (size_t i = 0; i < Curves.size(); ++i) {
        // Points are stored flat as x0, y0, x1, y1 and so on; LoadData reads them back in pairs.
        TDataArray xy;
        xy.reserve(Curves[i].Points.size() * 2);
        for (const TPointF& p : Curves[i].Points) {
            xy.push_back(p.X);
            xy.push_back(p.Y);
        }
        AIniFile.WriteDataArray(nam, "C" + std::to_string(i), xy);
        AIniFile.WriteString(nam, "CAPTION" + std::to_string(i), Curves[i].Caption);
    }
}

void TuCurveRecord::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    const int64_t n = AIniFile.ReadInteger(nam, "NBRECCURVES", 0);
    Curves.clear();
    // The old curves are already gone here, so a section without a valid count leaves the recorder
    // empty, with its other settings unchanged.
    if (n <= 0 || n > 3 || !RecordedControl) return;
    FCaption = AIniFile.ReadString(nam, "CAPTIONCURVE", "");
    Duration = AIniFile.ReadData(nam, "DURATION", Duration);
    DurationFormat =
        static_cast<int32_t>(std::clamp<int64_t>(AIniFile.ReadInteger(nam, "DURATIONFORMAT", 0), 0, 5));
    LoopMode = ToLongBool(AIniFile.ReadBool(nam, "LOOPMODE", true));
    for (int64_t i = 0; i < n; ++i) {
        TRecCurve c;
        TDataArray xy;
        AIniFile.ReadDataArray(nam, "C" + std::to_string(i), xy);
        // A last value without a partner is ignored: five values make two points.
        for (size_t j = 0; j + 1 < xy.size(); j += 2)
            c.Points.emplace_back(xy[j], xy[j + 1]);
        if (c.Points.empty()) c.Points = {TPointF(0, 0), TPointF(1, 0)};
        // GetValue relies on this order, which stored data need not have.
        std::stable_sort(c.Points.begin(), c.Points.end(),
                         [](const TPointF& a, const TPointF& b) { return a.X < b.X; });
        c.Caption = AIniFile.ReadString(nam, "CAPTION" + std::to_string(i), "");
        Curves.push_back(std::move(c));
    }
    AddRemoteRecord(RecordedControl);
}

// Rebuilds the curves from raw samples, as after a recording. The stored duration only decides
// whether there is anything to convert; Duration itself comes from the latest sample time.
void TuCurveRecord::LoadDataCompatibilityMode(TuMemIniFile& AIniFile, const std::string& nam) {
    const float duration = AIniFile.ReadData(nam, "RECORDDURATION", 0);
    ClearRecordArrays();
    AIniFile.ReadDataArray(nam, "RECORDX", RecordArrayX);
    AIniFile.ReadDataArray(nam, "RECORDY", RecordArrayY);
    AIniFile.ReadDataArray(nam, "RECORDZ", RecordArrayZ);
    AIniFile.ReadDataArray(nam, "RECORDTIME", RecordArrayTime);
    // Arrays of unequal length are cut to the shortest of x and time; y and z fill with zeros.
    const size_t n = std::min(RecordArrayX.size(), RecordArrayTime.size());
    RecordArrayY.resize(n, 0.0f);
    RecordArrayZ.resize(n, 0.0f);
    if (duration > 0 && n > 0) {
        RecordArrayToCurves(n);
        AddRemoteRecord(RecordedControl);
    }
    // Needed when the conversion was skipped, so that no loaded samples stay behind in the arrays.
    ClearRecordArrays();
}

} // namespace tarvo
