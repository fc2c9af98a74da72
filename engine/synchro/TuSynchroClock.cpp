// TuSynchroPanel: the clock (per-block step, bar list, lengths, tempo,
// restarts, position jumps, transport edges) and the timecode generator.
#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uMaths.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uSharedCell.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {

using TClockGuard = std::lock_guard<std::recursive_mutex>;

float ValueOf(const TuFader* F) {
    return LoadSharedCell(*F->EVT);
}

// Rounds half to even (the clock's rounding), kept inside 64 bits.
int64_t RoundEven(double v) {
    return RoundClamped(v);
}

} // namespace

float TuSynchroPanel::Tempo() const {
    return ValueOf(TempoFader);
}

// Wraps an index in both directions: with 3 bars, 4 gives bar 1 and -1 gives (-1 + 3) % 3 = 2, the
// last one. The list must not be empty, as n is the divisor. The caller holds the clock lock for
// as long as it uses the reference, because ParseBarList swaps the list.
const TBarRec& TuSynchroPanel::BarAt(int32_t i) const {
    const int32_t n = static_cast<int32_t>(FBarList.size());
    return FBarList[static_cast<size_t>(((i % n) + n) % n)];
}

TBarList TuSynchroPanel::BarListCopy() const {
    TClockGuard g(FClockLock);
    return FBarList;
}

// ---- bar list and derived lengths ----

void TuSynchroPanel::ParseBarList(const std::string& S) {
    // The text is compiled into a local list first, so the clock lock is held only for the swap
    // and what follows from it, and not while the text is read.
    TBarList compiled;
    CompileBarList(S, StrBarList, compiled);
    float barTempo = 0;
    {
        TClockGuard g(FClockLock);
        FBarList.swap(compiled);
        CalcLength();
        currentBar = currentBar % static_cast<int32_t>(FBarList.size());
        barTempo = BarAt(currentBar).tempo;
        Publish();
    }
    // A bar tempo of 0 means the bar sets none, and the tempo in force stays.
    if (barTempo != 0) TempoFader->SetValue(barTempo, false);
    Send("UTEMPO");
}

void TuSynchroPanel::CalcLength() {
    TClockGuard g(FClockLock);
    const int32_t i = currentBar;
    if (i < 0 || i >= static_cast<int32_t>(FBarList.size())) return;
    const TBarRec& bar = FBarList[static_cast<size_t>(i)];
    const float tempo = Tempo();
    BarLengthFader->SetValue(static_cast<float>(bar.DurPPQPos), false);
    CalculatedDelayms = TempoToDelayms(tempo);
    BarDurationFader->SetValue(static_cast<float>(ValueOf(BarLengthFader) * 4 * CalculatedDelayms), false);
    const float sum = CycleLengthPPQ(FBarList);
    // This fader counts the bars of the cycle, while nbBeatPerCycleFader below gets the summed
    // length of those bars. SetPpqPos folds positions by the second one.
    CycleLengthFader->SetValueNoCallBack(static_cast<float>(FBarList.size()));
    CycleDurationFader->SetValue(static_cast<float>(sum * 4 * CalculatedDelayms), false);
    for (TuFader* f : {BarLengthFader, BarDurationFader, CycleLengthFader, CycleDurationFader})
        f->uFullPaint();
    nbBeatPerCycleFader->SetValueNoCallBack(sum);
    TimeInfo.tempo = std::max(tempo, MinTempo);
    TimeInfo.timeSigNumerator = RoundEven(bar.numerator);
    // The bar keeps its denominator as a quarter of the usual figure: 1 is published as 4, and 2
    // as 8.
    TimeInfo.timeSigDenominator = RoundEven(static_cast<double>(bar.denominator) * 4);
    TimeInfo.sampleRate = TarvoSettings.SampleRate;
    // The bar start and the flags go back to their defaults on every call. A caller that wants
    // other values must set them after CalcLength, as Process and FollowMainSwitch do.
    TimeInfo.barStartPos = 0;
    TimeInfo.flags = DefaultTimeInfoflags;
    Publish();
}

// The argument is ignored. CalcLength reads TarvoSettings.SampleRate, so that setting must hold
// the new rate before this call.
void TuSynchroPanel::SetSamplerate(double) {
    CalcLength();
}

// ---- tempo ----

void TuSynchroPanel::AdjustTempo() {
    TClockGuard g(FClockLock);
    float tempo = Tempo();
    // A tempo that is not a number reads as the floor too.
    if (!(tempo >= TempoFloor)) {
        tempo = TempoFloor;
        TempoFader->SetValueNoCallBack(tempo);
        TempoFader->uFullPaint();
    }
    const double sr = TarvoSettings.SampleRate;
    const int32_t bloc = TarvoSettings.BLOC;
    // Perfect sync moves the tempo to the nearest one at which a bar fills a whole number of
    // blocks. Bar length 4 at 120 with 48000 Hz and blocks of 512 gives 96000 / 512 = 187.5
    // blocks, rounded to 188, and so a tempo of about 119.68.
    if (PerfectSync && tempo < PerfectSyncMaxTempo && sr > 0 && bloc > 0) {
        const double barLen = ValueOf(BarLengthFader);
        const double blocf = static_cast<float>(bloc);
        // A bar shorter than half a block still lasts one block.
        const int64_t n = std::max<int64_t>(1, RoundEven(barLen * 60 * sr / tempo / blocf));
        const double exact = barLen * 60 * sr / (static_cast<double>(n) * bloc);
        // A bar length of 0 makes exact 0, and the tempo is then left alone. The value is written
        // without a callback because the tempo callback runs TempoChange, which would come back
        // here.
        if (exact > 0 && std::isfinite(exact)) TempoFader->SetValueNoCallBack(static_cast<float>(exact));
    }
}

void TuSynchroPanel::TempoChange() {
    // The tempo is adjusted first, so that the message, the lengths and oldTempo below are all
    // taken from the final value and not from the one typed in.
    AdjustTempo();
    Send("UTEMPO");
    CalcLength();
    TempoFader->uFullPaint();
    oldTempo = Tempo();
    if (WorkspaceList) WorkspaceList->MasterTempoChanged();
}

// Turns the time of one beat into a tempo: 500 ms gives 120. A delay of 0 has no tempo and gives
// the fader's minimum; very short delays stop at its maximum.
float TuSynchroPanel::DelaymsToTempo(double delms) const {
    if (delms == 0) return TempoFader->EVT->FMin;
    return static_cast<float>(std::min(60000.0 / delms, static_cast<double>(TempoFader->EVT->FMax)));
}

// ---- restarts and position jumps ----

void TuSynchroPanel::RestartClick() {
    if (DisplayMsg) TraceToPanel(RestartCycleMsg, true, tmTraceOnly);
    // Only a request: Process carries it out at its next step with the switch on, before it moves
    // the position. While the clock is stopped the request waits.
    restartCycleAsked = true;
}

// Goes back to the first bar but keeps samplePos and the timecode, which RestartBeginning clears
// as well. The shown positions count from 1, while currentBar and the ppq positions count from 0.
void TuSynchroPanel::doRestartCycle() {
    {
        TClockGuard g(FClockLock);
        restartCycleAsked = false;
        TimeInfo.PpqPos = 0;
        // Process measures its increment from initialTime, so setting it to now keeps the time
        // before the restart out of the next increment.
        initialTime = ElapsedMs();
        TimeInfo.cyclePpqPos = 0;
        CyclePPQposFader->SetValueNoCallBack(0);
        CyclePositionFader->SetValue(1, false);
        BarPositionfader->SetValueNoCallBack(1);
        BarPositionfader->uFullPaint();
        for (TuSwitch* led : {BarLed, CycleLed, StartCycleLed, EightLed, SixteenLed})
            led->SetValueNoCallBack(1);
        EightPositionFader->SetValueNoCallBack(1);
        SixteenPosition->SetValueNoCallBack(1);
        currentBar = 0;
        ppQposBar = 0;
        // Process clears this flag before it handles requests, so a restart made inside a step
        // leaves it set until the next step.
        JustRestarted = true;
        Publish();
    }
    Send("URESTART");
}

void TuSynchroPanel::RestartBeginning() {
    doRestartCycle();
    TClockGuard g(FClockLock);
    TimeInfo.samplePos = 0;
    TimeInfo.PpqPos = 0;
    TimeInfo.cyclePpqPos = 0;
    currentBar = 0;
    restartBeginningAsked = false;
    GlobTimecodePos = 0;
    Publish();
}

// Asks for a restart that Process makes once the switch is on. Called at a stop, it makes the next
// start begin from zero.
void TuSynchroPanel::DoAutoRestart() {
    if (!AutoRestart) return;
    restartBeginningAsked = true;
    JustRestarted = true;
}

// Puts all three positions at the same value without folding it into the bar or the cycle, unlike
// SetPpqPos. If APos lies past the end of the bar, the next running step takes the bar-start
// branch.
void TuSynchroPanel::ResyncPos(double APos) {
    if (!std::isfinite(APos)) return;
    TClockGuard g(FClockLock);
    TimeInfo.cyclePpqPos = APos;
    TimeInfo.PpqPos = APos;
    ppQposBar = APos;
    Publish();
}

// Keeps the total position as given and folds it for the other two: with a bar of 4 and a cycle of
// 8, ppq 13 becomes 1 in the bar and 5 in the cycle. currentBar is not changed.
void TuSynchroPanel::SetPpqPos(double ppq) {
    if (!std::isfinite(ppq)) return;
    TClockGuard g(FClockLock);
    TimeInfo.PpqPos = ppq;
    const float bar = ValueOf(BarLengthFader), cycle = ValueOf(nbBeatPerCycleFader);
    // A zero length has no position inside it (fmod would give no number).
    ppQposBar = bar != 0 ? std::fmod(static_cast<float>(ppq), bar) : 0.0f;
    TimeInfo.cyclePpqPos = cycle != 0 ? std::fmod(static_cast<float>(ppq), cycle) : 0.0f;
    for (TuFader* f : {TotalBarPositionFader, CyclePositionFader, BarPositionfader})
        f->uFullPaint();
    Publish();
}

// ---- transport edges ----

void TuSynchroPanel::TransportOn() {
    TClockGuard g(FClockLock);
    if (ValueOf(onOff) == 1)
        TimeInfo.flags = DefaultTimeInfoflags | vtiFlag(vtiTransportChanged) | vtiFlag(vtiTransportPlaying);
    // On a panel that is not local, a start also raises the panic setting, which Process turns
    // into NeedAllNotesOff at the end of its step.
    TarvoSettings.PanicPressed = isLocalSynchro ? 0 : -1;
    // Pretends that the clock was off, so the next running step still sees an edge and reports the
    // transport change for that block.
    OldSynchroOn = 0;
    Publish();
}

void TuSynchroPanel::TransportOff() {
    TClockGuard g(FClockLock);
    TimeInfo.flags = DefaultTimeInfoflags | vtiFlag(vtiTransportChanged);
    // The mirror of TransportOn: the next stopped step sees a fall from 1 to 0, which sets the
    // changed flag and, if the setting asks for it, sends the notes off.
    OldSynchroOn = 1;
    Publish();
}

void TuSynchroPanel::FollowMainSwitch(bool AOn) {
    if (ConnectedToMainONOFF) onOff->SetValueNoCallBack(AOn ? 1.0f : 0.0f);
    // TempoChange must come before the transport calls, because its CalcLength resets the flags
    // they set.
    TempoChange();
    DoAutoRestart();
    if (AOn)
        TransportOn();
    else
        TransportOff();
}

// ---- length and clock queries ----

double TuSynchroPanel::LenOfBars(int64_t ACount, float AFraction) const {
    // Measures ACount bars from the current one, plus a part of the bar after them. With bars of 4
    // and 3, standing on the second, 3.5 bars are one cycle (7), the bar of 3, and half of the bar
    // of 4: 12 in all. Callers hold the clock lock and pass a count that is not negative.
    const int64_t n = static_cast<int64_t>(FBarList.size());
    const double cycle = CycleLengthPPQ(FBarList);
    // Whole cycles at once, so that a long count costs no more than a short one.
    double len = static_cast<double>(ACount / n) * cycle;
    const int64_t rest = ACount % n;
    for (int64_t i = 0; i < rest; ++i)
        len += BarAt(currentBar + static_cast<int32_t>(i)).DurPPQPos;
    if (AFraction > 0) len += AFraction * BarAt(currentBar + static_cast<int32_t>(rest)).DurPPQPos;
    return len;
}

// Counts beyond this many bars are taken as this many (a float may hold far
// more than a 64-bit count).
constexpr double MaxCount = 1e15;

double TuSynchroPanel::LenPpQPosBar(float Len) const {
    // The negated test also catches a length that is not a number.
    if (!(Len > 0) || !std::isfinite(Len)) return 0;
    TClockGuard g(FClockLock);
    const double whole = std::min(std::trunc(static_cast<double>(Len)), MaxCount);
    // At the cap the fraction is dropped, because Len - whole would then be the whole excess and
    // no longer less than one bar.
    return LenOfBars(static_cast<int64_t>(whole), whole < MaxCount ? static_cast<float>(Len - whole) : 0.0f);
}

double TuSynchroPanel::LenPpQPosCycle(float Len) const {
    if (!(Len > 0) || !std::isfinite(Len)) return 0;
    TClockGuard g(FClockLock);
    // Whole cycles from any bar add up to the whole cycle; a fraction of a
    // cycle is that fraction of the whole cycle.
    double cycle = 0;
    for (const TBarRec& b : FBarList)
        cycle += b.DurPPQPos;
    return static_cast<double>(Len) * cycle;
}

// True when a division boundary was crossed during the last increment. With ADivid 4, start 0,
// position 1.01 and increment 0.02, c is 4.04 and p is 3.96, so 3 turns into 4. The p <= 0 test
// covers the start itself, where c = 0.04 and p = -0.04 both truncate to 0. The position comes
// from the published copy, without the clock lock.
bool TuSynchroPanel::GetClock(double AStart, float ADivid) const {
    const VstTimeInfo t = FPublished.Read();
    const double c = ADivid * (t.PpqPos - AStart);
    const double p = c - ADivid * IncrementVstTime;
    return std::trunc(p) != std::trunc(c) || p <= 0;
}

// ---- the per-block step ----

void TuSynchroPanel::Process() {
    // The lock has to be recursive: CalcLength, doRestartCycle and RestartBeginning take it again
    // inside this step.
    TClockGuard g(FClockLock);
    FInProcess = true;
    // 1.
    for (TuFader* f : std::initializer_list<TuFader*>{BarLed, CycleLed, EightLed, SixteenLed, StartCycleLed,
                                                      RestartBtn, mult2Btn, Div2Btn})
        f->SetValueNoCallBack(0);
    // The trigger controls were cleared above, so one that lights stays lit until the next step.
    JustRestarted = false;
    const bool running = ValueOf(onOff) == 1;
    if (!running) {
        // 2.
        TimeInfo.flags = DefaultTimeInfoflags | (OldSynchroOn == 1 ? vtiFlag(vtiTransportChanged) : 0);
    } else {
        // 3. and 4.
        TimecodeProcess();
        // Restarts follow TimecodeProcess, so the zero that RestartBeginning writes to the
        // timecode is not moved on in the same step.
        if (restartCycleAsked) doRestartCycle();
        if (restartBeginningAsked) RestartBeginning();
        // 5.
        const double now = ElapsedMs();
        // The step follows elapsed time and not the block size: at tempo 120, 10 ms give 120 /
        // 60000 * 10 = 0.02 beats.
        const double inc = static_cast<double>(Tempo()) / 60000.0 * (now - initialTime);
        IncrementVstTime = inc;
        double pos = ppQposBar + inc;
        initialTime = now;
        if (pos >= ValueOf(BarLengthFader)) {
            // 6. A bar starts; only the overshoot modulo one beat of the bar that ended remains.
            const double d = static_cast<double>(TimeInfo.timeSigDenominator);
            // The denominator is still that of the bar that ended, as CalcLength has not run yet.
            // With d = 8 and a bar of 3.5, position 3.52 is 7.04 eighths; the 0.04 left over
            // becomes 0.02.
            if (d > 0) {
                const double beats = pos * d / 4;
                pos = (beats - std::floor(beats)) * 4 / d;
            } else {
                pos = 0;
            }
            ppQposBar = pos;
            for (TuSwitch* led : {CycleLed, BarLed, EightLed, SixteenLed})
                led->SetValueNoCallBack(1);
            TotalBarPositionFader->SetValueNoCallBack(ValueOf(TotalBarPositionFader) + 1);
            currentBar = (currentBar + 1) % static_cast<int32_t>(FBarList.size());
            CyclePositionFader->SetValue(static_cast<float>(currentBar + 1), false);
            // Runs after currentBar has moved on, so the lengths and the time signature are those
            // of the new bar.
            CalcLength();
            if (const float barTempo = BarAt(currentBar).tempo; barTempo != 0)
                TempoFader->SetValue(barTempo, false);
            TimeInfo.cyclePpqPos += inc;
            TimeInfo.PpqPos += inc;
            // Set after CalcLength, which puts barStartPos back to 0.
            TimeInfo.barStartPos = TimeInfo.PpqPos;
            if (currentBar == 0) {
                StartCycleLed->SetValueNoCallBack(1);
                // The new cycle has run as far as its first bar: setting 0 here
                // would lose that part of the block for the rest of the cycle.
                TimeInfo.cyclePpqPos = ppQposBar;
                Send("URESTART");
            }
        } else {
            // 7.
            ppQposBar = pos;
            TimeInfo.cyclePpqPos += inc;
            TimeInfo.PpqPos += inc;
        }
        // 8.
        TimeInfo.samplePos += TarvoSettings.BLOC;
        // The flags are built again in each running step, which also replaces the defaults
        // CalcLength leaves at a bar start.
        TimeInfo.flags = DefaultTimeInfoflags | vtiFlag(vtiTransportPlaying) |
                         (OldSynchroOn == 0 ? vtiFlag(vtiTransportChanged) : 0);
        // 9.
        const double bar = ppQposBar;
        // The clamp keeps the conversion to 32 bits defined for very large positions.
        truncPpqPos = static_cast<int32_t>(std::clamp(std::trunc(bar), -2.0e9, 2.0e9));
        const double d = static_cast<double>(TimeInfo.timeSigDenominator);
        const double f = bar - truncPpqPos;
        // Positions count from 1. At 2.6 in a bar with d = 8, this shows trunc(5.2) + 1 = 6; the
        // 0.6 left in the beat gives 2 for the eighth and 3 for the sixteenth.
        BarPositionfader->SetValue(static_cast<float>(std::trunc(bar * d / 4) + 1), false);
        EightPositionFader->SetValue(static_cast<float>(std::trunc(f * 2) + 1), false);
        SixteenPosition->SetValue(static_cast<float>(std::min(std::trunc(f * 4) + 1, 4.0)), false);
        // 10.
        CyclePPQposFader->SetValueNoCallBack(static_cast<float>(TimeInfo.cyclePpqPos));
        // Both totals are written without callbacks. A callback from the cycle fader would reach
        // SetPpqPos, which would replace the total position with the one in the cycle.
        TotPPQposFader->SetValueNoCallBack(static_cast<float>(TimeInfo.PpqPos));
        // 11.
        if (const auto& q = SynchroServices().ProcessQuantizeQueue) {
            // The order is the level number handed to the queue, from 1 for the cycle start to 5
            // for the sixteenth. Moving an entry changes what is released when.
            const TuSwitch* levels[] = {StartCycleLed, CycleLed, BarLed, EightLed, SixteenLed};
            for (int32_t level = 1; level <= 5; ++level)
                if (ValueOf(levels[level - 1]) == 1) q(level, this);
        }
    }
    // 12.
    TTarvoSettings& S = TarvoSettings;
    const auto& panic = SynchroServices().TakePanicButton;
    if (!isLocalSynchro && panic && panic()) S.PanicPressed = -1;
    const float on = ValueOf(onOff);
    const bool allOff =
        !isLocalSynchro &&
        (S.PanicPressed.IsOn() || (S.SendAllNoteOffOnStopSync.IsOn() && OldSynchroOn == 1 && on == 0));
    S.NeedAllNotesOff = allOff ? -1 : 0;
    // Must follow the allOff test, which compares the old switch value with the new one to find a
    // stop.
    OldSynchroOn = on;
    FInProcess = false;
    Publish();
}

// ---- timecode ----

bool TuSynchroPanel::TimecodeReceiveMTCIsStoped() const {
    // A negative time stands for no timecode received, so the panel's own generator may run at
    // once.
    const double last = LastReceiveTimecodeTime;
    return last < 0 || TarvoSettings.TickCountMs > last + TimecodeReceiveTimeoutMs;
}

void TuSynchroPanel::TimecodeProcess() {
    // The generator gives way while outside timecode keeps arriving and takes over once the
    // timeout has passed.
    if (TimecodeReceiveMTCIsStoped() && TimecodeON->IsOn()) {
        LastReceiveTimecodeTime = -1;
        GlobPreviousTimecodePos = static_cast<double>(GlobTimecodePos);
        double pos = GlobTimecodePos + TarvoSettings.TickCountIncrement;
        if (pos >= TimecodeDayMs) pos = 0;
        GlobTimecodePos = pos;
        // The timecode is in milliseconds: 1500 at 48000 Hz is sample 72000.
        GlobSamplePos = pos * TarvoSettings.SampleRate / 1000;
        Timecode->SetValueNoCallBack(static_cast<float>(pos));
        if (Timecode->GetCanShow() && needCptRefresh()) Timecode->uFullPaint();
    }
    // Outside the branch above, so that positions received from elsewhere are reported too. Making
    // both values equal afterwards reports each change once.
    if (GlobPreviousTimecodePos != GlobTimecodePos) {
        if (const auto& f = SynchroServices().ProcessTimecode) f(GlobPreviousTimecodePos, GlobTimecodePos);
        GlobPreviousTimecodePos = static_cast<double>(GlobTimecodePos);
    }
}

void TuSynchroPanel::Timecode_SetTimeCode(double Atimecode, bool AStartMainEngine) {
    if (!std::isfinite(Atimecode)) return;
    const double tick = TarvoSettings.TickCountMs;
    const double last = LastReceiveTimecodeTime;
    if (std::fabs(GlobTimecodePos - Atimecode) > TimecodeJumpMs || std::fabs(tick - last) > TimecodeJumpMs) {
        // Keeps the old position, so the next TimecodeProcess can report the jump from old to new.
        GlobPreviousTimecodePos = static_cast<double>(GlobTimecodePos);
        GlobTimecodePos = Atimecode;
        Timecode->SetValue(static_cast<float>(Atimecode), false);
        if (Timecode->GetCanShow()) Timecode->Hilite(true);
    }
    const TSynchroServices& s = SynchroServices();
    // The main engine is started only when timecode comes back after a silence. If it is switched
    // off while timecode is still arriving, it stays off.
    if (AStartMainEngine && tick - last > TimecodeReceiveTimeoutMs && s.MainSwitchIsOn &&
        !s.MainSwitchIsOn() && s.MainOn)
        s.MainOn();
    // Written last, because both tests above need the time of the previous arrival.
    LastReceiveTimecodeTime = tick;
}

} // namespace tarvo
