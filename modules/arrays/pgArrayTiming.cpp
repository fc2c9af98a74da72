// Array modules with memory and timing: they work once per block in Process.
// Time counts in engine blocks of BlocDurationMs, read whenever it is needed.
// What a callback records (Difference's list, Diff Array Out's state, Delay's
// mark, One by One's rates) is written under the module's edit guard, so it
// is handed to Process between two blocks.
#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <unordered_map>

#include "core/base/uMaths.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

namespace {

// Maps a 32-bit draw onto 0 up to but not including 1: a draw of 2147483648 gives 0.5 and the
// largest, 4294967295, stays just below 1. A double holds these values exactly.
double UniformDraw01() {
    return double(RandomDraw32()) * (1.0 / 4294967296.0);
}

float BlockMs() {
    return TarvoSettings.BlocDurationMs.load();
}

// The length is set first because an outlet may be empty, and cell 0 exists only from length 1 on.
void SetSingle(TEVT& E, float v) {
    E.setLen(1);
    E.Pvalue[0] = v;
}

// While on, fills the outlet with new random values in each block; no value carries over from one
// block to the next.
class TpgArray_Random : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin(true);
        CreateOnOff();
        output = StdArrayOut();
        size = TArrTerm(*this, IntSlider(*this, "size"), true, false)
                   .Range(0, 16384)
                   .Quartic()
                   .Unbounded()
                   .Len(1)
                   .ValueDefault(16);
        min = TArrTerm(*this, FloatField(*this, "min"), true, false).Unbounded().Len(1).Direct();
        max = TArrTerm(*this, FloatField(*this, "max"), true, false).Unbounded().Len(1).Value(1).Direct();
    }
    // Everything is read in Process.
    bool IsTrigger(intptr_t, intptr_t) const override { return false; }
    void Process() override {
        // When switched off, the outlet keeps the values of the last active block. A module
        // without the on/off control counts as on.
        if (OnOff && OnOff->EVT->GetValue() == 0) return;
        TEVT& out = *output->EVT;
        out.setLen(BoundLen(size->EVT->GetIntegerValue()));
        // Wider than float, so the span hi - lo stays finite even for bounds near the float
        // limits. With min 2 and max 4, a draw of 0.25 gives 2.5. If min lies above max the span
        // is negative and values run down from min.
        const long double lo = min->EVT->GetValue(), hi = max->EVT->GetValue();
        for (int32_t i = 0; i < out.Flen; ++i)
            out.Pvalue[i] = float(lo + (long double)UniformDraw01() * (hi - lo));
    }
    TuFader *output = nullptr, *size = nullptr, *min = nullptr, *max = nullptr;
};

// Each element owns a ring of raw patterns. Process writes the input some blocks ahead of a read
// position that the rings share, and that distance is the delay.
class TpgArray_Delay : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    static constexpr int32_t RingLen = 1000;
    // Elements delayed at most (each keeps a ring of RingLen patterns).
    static constexpr int32_t MaxElements = 16384;
    void CreateControls() override {
        Begin(true);
        AddBypass();
        input = StdArrayIn().Sep();
        outPut = StdArrayOut();
        // The range ends at 999 blocks, the longest distance a ring of 1000 slots can hold; a
        // distance of 1000 would land on the read slot itself.
        Delay = TArrTerm(*this, ArrayField(*this, "delay", "%g", "ms"), true, false)
                    .Range(0, float(int64_t(BlockMs() * 999)))
                    .ValueDefault(100)
                    .Direct();
    }
    bool IsTrigger(intptr_t WParam, intptr_t) const override { return WParam == 3; }
    // Only raises a flag. The conversion from milliseconds to blocks happens in Process, so
    // DelayCnt is never rebuilt while a block is using it.
    void Compute(intptr_t) override { delayChanged = true; }
    void Process() override {
        const TEVT& in = *input->EVT;
        TEVT& out = *outPut->EVT;
        // Rings and readpos stand still during bypass, so afterwards the delay resumes with the
        // patterns it held before.
        if (Bypassed()) {
            in.copyto(out);
            return;
        }
        // The cap bounds the memory: 16384 rings of 1000 four-byte patterns take about 66 MB.
        // Elements past it are missing from the output.
        const int32_t n = std::min(std::max(in.Flen, 0), MaxElements);
        out.setLen(n);
        // Memo grows but does not shrink, so a shorter input leaves the later rings as they are.
        // New rings start with pattern 0, which reads as 0.0.
        if (int32_t(Memo.size() / RingLen) < n) Memo.resize(size_t(n) * RingLen, 0);
        if (delayChanged) {
            delayChanged = false;
            const TEVT& d = *Delay->EVT;
            const float ms = BlockMs();
            DelayCnt.assign(size_t(std::max(d.Flen, 0)), 0);
            for (int32_t j = 0; j < d.Flen; ++j) {
                // With blocks of 10 ms, a delay of 100 ms becomes 10 blocks. A block length of 0
                // means no delay instead of a division by zero, and negative delays count as 0.
                const int64_t b = ms > 0 ? RoundClamped(double(d.Pvalue[j]) / ms) : 0;
                DelayCnt[size_t(j)] = int32_t(std::max<int64_t>(b, 0) % RingLen);
            }
        }
        const int32_t nd = int32_t(DelayCnt.size());
        for (int32_t i = 0; i < n; ++i) {
            // A delay list shorter than the input repeats: with two delays, elements 0, 2 and 4
            // use the first. An empty list means no delay.
            const int32_t b = nd > 0 ? DelayCnt[size_t(i % nd)] : 0;
            uint32_t* ring = Memo.data() + size_t(i) * RingLen;
            // The write must come before the read: with b = 0 both use the same slot, and the
            // input then passes through in the same block. With readpos 998 and b = 3 the pattern
            // goes to slot 1, which is read three blocks later.
            ring[(readpos + b) % RingLen] = in.RawCell(i);
            out.SetRawCell(i, ring[readpos]);
        }
        // Moved once per block, after the loop, because the rings of all elements share this
        // position.
        readpos = (readpos + 1) % RingLen;
    }
    bool delayChanged = true;
    int32_t readpos = 0;
    TuFader *input = nullptr, *outPut = nullptr, *Delay = nullptr;
    std::vector<int32_t> DelayCnt;
    std::vector<uint32_t> Memo; // ring i at [i * RingLen, (i + 1) * RingLen)
};

// The values are raw cell patterns, not floats, so they are compared and passed on bit for bit;
// 0.0 and -0.0 count as different.
struct TDiffRec {
    int32_t index;
    uint32_t oldvalue, newvalue;
};

// The outlets of both difference modules that nobody types into.
TArrTerm ReportOut(TuModule& M, TuFader* F) {
    TArrTerm t(M, F, false, true);
    t.Unbounded().Disabled();
    return t;
}

// Turns array changes into a queue of single reports. Compute compares the input with memo and
// queues the changed positions; Process takes one record per block from the front, so ten changes
// need ten blocks.
class TpgArray_Difference : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    static constexpr size_t MaxPending = 16384;
    void CreateControls() override {
        Begin(true);
        input = StdArrayIn().Len(0);
        index =
            TArrTerm(*this, IntSlider(*this, "index"), false, true).Range(-1, 16383).Unbounded().Disabled();
        oldvalue = ReportOut(*this, FloatField(*this, "old value")).Len(1).NoSave();
        newvalue = ReportOut(*this, FloatField(*this, "new value")).Len(1).NoSave();
        changedTrigger = static_cast<TuSwitch*>(
            TArrTerm(*this, TriggerLed(*this, "changed"), false, true).ReadOnly().NoSave().Get());
        CreateResetInlet();
        SetSeparator(ResetBtn, true, "");
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return LParam == 0 && (WParam == 0 || WParam == idResetButton);
    }
    void Compute(intptr_t Id) override {
        const TEVT& in = *input->EVT;
        if (Id == idResetButton) {
            Restart();
            return;
        }
        for (int32_t i = 0; i < in.Flen; ++i) {
            const uint32_t now = in.RawCell(i);
            // Positions past the end of the previous array have no old value; they are reported as
            // changed with 0 as the old one.
            const bool known = i < int32_t(memo.size());
            if (known && memo[size_t(i)] == now) continue;
            Record(i, known ? memo[size_t(i)] : 0, now);
        }
        // Must follow the loop, which still needs the previous patterns in memo.
        Remember(in);
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgArrayModule::LoadData(AIniFile, nam);
        // Loading is not a module callback, so the guard is taken here. Restart then makes the
        // loaded array the reference, and it is not reported as a change. The controls must
        // already exist, since Restart reads the input.
        TModuleEditGuard g(this);
        Restart();
    }
    void Process() override {
        TEVT& chg = *changedTrigger->EVT;
        // With nothing waiting, index shows -1 and the trigger falls back to 0, while the old and
        // new value outlets keep the last report.
        if (listDifferences.empty()) {
            SetSingle(*index->EVT, -1);
            SetSingle(chg, 0);
            return;
        }
        // An overflow drops the waiting reports as a whole. Since memo already holds the newest
        // array, the dropped changes are not queued again later.
        if (listDifferences.size() > MaxPending) {
            TraceErrorModule(tarvo::Translate("error_overflow_arrdiff_module"), "");
            SetSingle(chg, 0);
            listDifferences.clear();
            pending.clear();
            return;
        }
        const TDiffRec dr = listDifferences.front();
        listDifferences.pop_front();
        // The position must leave the map together with its record; otherwise a later change would
        // be written into a record that is no longer in the list.
        pending.erase(dr.index);
        // Every record behind the front has moved up one place. Raising frontSeq accounts for that
        // without touching the numbers stored in pending.
        ++frontSeq;
        SetSingle(*index->EVT, float(dr.index));
        oldvalue->EVT->setLen(1);
        oldvalue->EVT->SetRawCell(0, dr.oldvalue);
        newvalue->EVT->setLen(1);
        newvalue->EVT->SetRawCell(0, dr.newvalue);
        SetSingle(chg, 1);
        changedTrigger->Flash();
    }
    size_t Pending() const { return listDifferences.size(); }

  private:
    // A position already waiting keeps its first old value and takes the new one.
    void Record(int32_t i, uint32_t was, uint32_t now) {
        // A position going from 1 to 2 and then to 3 before its turn is reported once, as 1 to 3.
        // Sequence number minus frontSeq is the place in the deque: number 7 with frontSeq 5 is
        // entry 2.
        auto it = pending.find(i);
        if (it != pending.end()) {
            listDifferences[size_t(it->second - frontSeq)].newvalue = now;
            return;
        }
        // Past the limit the next block drops the whole list: no need to grow it further.
        if (listDifferences.size() > MaxPending) return;
        // The number is taken before the push, when the list size is still the index the new
        // record will get. The list can reach 16385 records, one above MaxPending, which is what
        // Process tests for.
        pending.emplace(i, frontSeq + listDifferences.size());
        listDifferences.push_back({i, was, now});
    }
    void Remember(const TEVT& in) {
        // Memo takes the length of the input, so positions cut off by a shorter array are
        // forgotten and count as new when they return.
        memo.resize(size_t(std::max(in.Flen, 0)));
        for (int32_t i = 0; i < in.Flen; ++i)
            memo[size_t(i)] = in.RawCell(i);
    }
    // List and map are emptied together. frontSeq may keep its value, because the next record gets
    // frontSeq + 0 and is again entry 0.
    void Restart() {
        Remember(*input->EVT);
        listDifferences.clear();
        pending.clear();
    }

  public:
    TuFader *input = nullptr, *index = nullptr, *oldvalue = nullptr, *newvalue = nullptr;
    TuSwitch* changedTrigger = nullptr;

  private:
    std::deque<TDiffRec> listDifferences;
    // Position -> sequence number of its waiting record (front = frontSeq).
    std::unordered_map<int32_t, uint64_t> pending;
    uint64_t frontSeq = 0;
    std::vector<uint32_t> memo;
};

// Reports all changes of an array at once, as parallel lists of positions, old values and new
// values that stand for one block and are then cleared.
class TpgArray_Difference_array_out : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin(true);
        input = StdArrayIn().Len(0);
        numOfChanges = TArrTerm(*this, IntField(*this, "number of changes"), false, true)
                           .Range(0, 16383)
                           .Unbounded()
                           .Disabled();
        index = ReportOut(*this, ArrayField(*this, "indexes", "%.0f")).Range(0, 16383).NoSave().Len(0);
        oldvalue = ReportOut(*this, ArrayField(*this, "old values")).NoSave().Len(0);
        newvalue = ReportOut(*this, ArrayField(*this, "new values")).NoSave().Len(0);
        changedTrigger = static_cast<TuSwitch*>(
            TArrTerm(*this, TriggerLed(*this, "changed"), false, true).ReadOnly().NoSave().Get());
        // The first array is compared with zeros, so its cells with pattern 0 are not reported.
        memo.assign(16384, 0);
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override { return WParam == 0 && LParam == 0; }
    // Several callbacks between two blocks lead to a single comparison in Process, against the
    // array remembered last.
    void Compute(intptr_t) override { ProcessCnt = 2; }
    void Process() override {
        const TEVT& in = *input->EVT;
        TEVT& chg = *changedTrigger->EVT;
        TEVT &ix = *index->EVT, &ov = *oldvalue->EVT, &nv = *newvalue->EVT;
        // Lowered at the start of each block, so the trigger stays at 1 for one block per report.
        SetSingle(chg, 0);
        if (ProcessCnt == 2) {
            ProcessCnt = 1;
            const int32_t n = std::max(in.Flen, 0);
            // Room for the case that every element changed; the lists are cut to the k entries
            // found after the loop.
            ix.setLen(n);
            ov.setLen(n);
            nv.setLen(n);
            int32_t k = 0;
            for (int32_t j = 0; j < n; ++j) {
                const uint32_t now = in.RawCell(j);
                const bool known = j < int32_t(memo.size());
                // With memo 1, 2, 3 and input 1, 5, 3, 4 the lists become indexes 1, 3, old values
                // 2, 0 and new values 5, 4, with a count of 2.
                if (known && memo[size_t(j)] == now) continue;
                ix.Pvalue[k] = float(j);
                ov.SetRawCell(k, known ? memo[size_t(j)] : 0);
                nv.SetRawCell(k, now);
                ++k;
            }
            ix.setLen(k);
            ov.setLen(k);
            nv.setLen(k);
            SetSingle(*numOfChanges->EVT, float(k));
            Remember(in);
            if (k > 0) {
                SetSingle(chg, 1);
                changedTrigger->Flash();
            }
        } else if (ProcessCnt == 1) {
            // The block after a report. ProcessCnt then goes to 0, where Process does nothing but
            // lower the trigger until the next callback.
            ix.Clear();
            ov.Clear();
            nv.Clear();
            numOfChanges->EVT->Clear();
            ProcessCnt = 0;
            Remember(in);
        }
    }
    TuFader *input = nullptr, *numOfChanges = nullptr, *index = nullptr, *oldvalue = nullptr,
            *newvalue = nullptr;
    TuSwitch* changedTrigger = nullptr;
    // 2 means compare and report in the next block, 1 means clear the report, 0 means idle.
    int32_t ProcessCnt = 0;

  private:
    void Remember(const TEVT& in) {
        memo.resize(size_t(std::max(in.Flen, 0)));
        for (int32_t i = 0; i < in.Flen; ++i)
            memo[size_t(i)] = in.RawCell(i);
    }
    std::vector<uint32_t> memo;
};

// Sends one waveform across the array. A common position advances with time, each element reads it
// with its own lag, and the phase is then shaped and scaled to min and max.
class TpgArray_Chaser : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin(true);
        CreateOnOff();
        size = TArrTerm(*this, IntField(*this, "size"), true, false)
                   .Range(1, 1024)
                   .Unbounded()
                   .ValueDefault(1024)
                   .Sep("settings")
                   .NoCallBack();
        minval = TArrTerm(*this, FloatField(*this, "min"), true, true).Unbounded().NoCallBack();
        maxval =
            TArrTerm(*this, FloatField(*this, "max"), true, true).Unbounded().ValueDefault(1).NoCallBack();
        speed = TArrTerm(*this, FloatSlider(*this, "speed", "%g", "Hz"), true, false)
                    .Range(-10, 10)
                    .ValueDefault(1)
                    .Sep("chaser")
                    .NoCallBack();
        Largeur = TArrTerm(*this, FloatSlider(*this, "large"), true, false)
                      .Range(0, 1)
                      .ValueDefault(0.1f)
                      .NoCallBack();
        espacement = TArrTerm(*this, FloatSlider(*this, "space"), true, false)
                         .Range(0, 0.99f)
                         .ValueDefault(0.2f)
                         .NoCallBack();
        forme = static_cast<TuListBox*>(
            TArrTerm(*this, ComboBox(*this, "form", {"sinus", "triangle", "square", "saw up", "saw down"}),
                     true, false)
                .Default(0)
                .NoCallBack()
                .Get());
        forme->setItemIndex(0);
        curve = TArrTerm(*this, FloatSlider(*this, "curve"), true, false)
                    .Range(0.05f, 2)
                    .ValueDefault(1)
                    .NoCallBack();
        Restart =
            static_cast<TuButton*>(TArrTerm(*this, Button(*this, "restart"), true, false).Direct().Get());
        output = StdArrayOut().Sep("out").NoCallBack();
    }
    // The restart button's callback reaches only the module base.
    bool IsTrigger(intptr_t, intptr_t) const override { return false; }
    void Process() override {
        if (OnOff && OnOff->EVT->GetValue() == 0) return;
        // The press is cleared here so that it restarts the wave once, not in each following
        // block.
        if (Restart->EVT->GetValue() >= 1) {
            Restart->EVT->Own();
            Restart->EVT->Pvalue[0] = 0;
            position = 0;
        }
        const int32_t n = BoundLen(size->EVT->GetIntegerValue());
        // At 2 Hz and 10 ms blocks the position moves 0.02 per block, a full turn in 50 blocks.
        // The added 1 keeps the sum from going negative at negative speeds, as long as a block
        // moves back by no more than one turn.
        position = Frac(double(position) + 1 + double(speed->EVT->GetValue()) * BlockMs() / 1000.0);
        TEVT& out = *output->EVT;
        out.setLen(n);
        if (n <= 0) return;
        // Phase lag between neighbours. With large at 0 and 4 elements it is 0.25, so the array
        // spans a whole cycle; with large at 1 it is 0 and the elements move together.
        const double g = (1.0 - Largeur->EVT->GetValue()) / n;
        const double s = espacement->EVT->GetValue();
        const int32_t k = forme->getItemIndex();
        const double e = curve->EVT->GetValue();
        const double lo = minval->EVT->GetValue(), hi = maxval->EVT->GetValue();
        for (int32_t i = 0; i < n; ++i) {
            // The lag i * g stays below one turn, so the added whole turns keep the argument
            // positive without changing its fraction.
            double p = Frac(double(position) + 1000.0 - i * g);
            // The first part s of the cycle becomes a pause at 0 and the rest is stretched back to
            // 0..1: with s = 0.2, a phase of 0.1 gives 0 and 0.6 gives 0.5. The slider ends at
            // 0.99, which keeps 1 - s above zero.
            p -= s;
            if (p < 0)
                p = 0;
            else if (s > 0)
                p /= 1 - s;
            // Each form gives 0 at phase 0, so elements in the pause rest at min.
            switch (k) {
            case 1:
                p = 1 - std::fabs(2 * p - 1);
                break;
            case 2:
                p = p > 0 ? 1 : 0;
                break;
            case 3:
                break;
            case 4:
                // Without the test for 0, the falling saw would sit at its peak during the pause.
                p = p > 0 ? 1 - p : 0;
                break;
            default:
                p = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * p);
                break;
            }
            // The forms stay within 0..1, so the power does too and the ends do not move: a curve
            // of 2 turns 0.5 into 0.25.
            if (e != 1) p = std::pow(p, e);
            out.Pvalue[i] = float(lo + (hi - lo) * p);
        }
    }
    TuFader *minval = nullptr, *maxval = nullptr, *speed = nullptr, *Largeur = nullptr, *espacement = nullptr,
            *curve = nullptr, *size = nullptr, *output = nullptr;
    TuButton* Restart = nullptr;
    TuListBox* forme = nullptr;
    float position = 0;
};

// Lets input changes through a few elements at a time. Process walks cpt around the array and
// copies the cells it passes; cells not reached keep their earlier output.
class TpgArray_Affect_One_By_One : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin(true);
        AddBypass();
        input = StdArrayIn().Sep().Id(idArr1);
        input->DirectCallBackProc = {}; // reported on the main thread only
        outPut = StdArrayOut();
        affect = TArrTerm(*this, Button(*this, "affect now"), true, false).Direct().Id(idArr0);
        speed = TArrTerm(*this, FloatSlider(*this, "speed", "%.2f", "ms"), true, false)
                    .Range(0, 2000)
                    .Quartic()
                    .ValueDefault(10)
                    .Id(idArr2);
        // Needs the speed control to exist. Without this call rapport would stay 0, which copies
        // the whole array in each block, until the speed is first changed.
        Rates();
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return LParam == 0 && (WParam == idArr0 || WParam == idArr2);
    }
    void Compute(intptr_t Id) override {
        if (Id == idArr2)
            Rates();
        else
            input->EVT->copyto(*outPut->EVT);
    }
    void Process() override {
        const TEVT& in = *input->EVT;
        TEVT& out = *outPut->EVT;
        TuModuleOwner* p = Patch();
        // These cases bypass the walk and copy the whole array; cpt keeps its place for later.
        if (rapport == 0 || (p && p->PatchJustActivated()) || Bypassed()) {
            in.copyto(out);
            return;
        }
        const int32_t n = std::max(in.Flen, 0);
        out.setLen(n);
        if (n == 0) return;
        // The array may have become shorter since the last block, so cpt is brought back into
        // range before it is used as an index.
        cpt %= n;
        int64_t steps = 0;
        if (rapport >= 1)
            steps = roundrapport;
        else {
            // Below one element per block, a step is taken once in invrapport blocks: at 4, three
            // blocks copy nothing and the fourth copies one element.
            cptbloc = invrapport > 0 ? (cptbloc + 1) % invrapport : 0;
            steps = cptbloc == 0 ? 1 : 0;
        }
        // More steps than elements copy every element; cpt moves on all the same.
        const int32_t start = cpt;
        for (int64_t s = 0; s < std::min<int64_t>(steps, n); ++s) {
            out.SetRawCell(cpt, in.RawCell(cpt));
            cpt = (cpt + 1) % n;
        }
        // With 4 elements, 10 steps and a start at 1, the loop copies 4 cells and this puts cpt at
        // 11 % 4 = 3.
        cpt = int32_t((start + steps) % n);
    }
    TuFader *input = nullptr, *outPut = nullptr, *affect = nullptr, *speed = nullptr;
    int32_t cpt = 0, cptbloc = 0;
    float rapport = 0;
    int64_t roundrapport = 0;
    int32_t invrapport = 0;

  private:
    // Turns the time per element into elements per block. With 10 ms blocks, a speed of 5 ms gives
    // rapport 2, hence two elements per block; 40 ms gives 0.25 and one element in four blocks.
    void Rates() {
        const float v = speed->EVT->GetValue();
        // Zero serves as the mark for copying everything at once, and leaving here avoids the
        // division by v.
        if (v == 0) {
            rapport = 0;
            return;
        }
        rapport = BlockMs() / v;
        roundrapport = RoundClamped(rapport);
        invrapport = int32_t(std::clamp<int64_t>(RoundClamped(1.0 / rapport), 0, INT32_MAX));
    }
};

} // namespace

// The module classes are local to this file through the unnamed namespace, so they have to be
// registered here.
void ArrayTimingKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgArray_Random>(Out, {404, "TpgArray_Random", "Random", "Arrays"});
    AddKind<TpgArray_Delay>(Out, {476, "TpgArray_Delay", "Delay", "Arrays"});
    AddKind<TpgArray_Difference>(Out, {368, "TpgArray_Difference", "Difference", "Arrays"});
    AddKind<TpgArray_Difference_array_out>(Out, {825, "TpgArray_Difference_array_out", "Diff Array Out", "Arrays"});
    AddKind<TpgArray_Chaser>(Out, {588, "TpgArray_Chaser", "Chaser", "Arrays"});
    AddKind<TpgArray_Affect_One_By_One>(Out, {700, "TpgArray_Affect_One_By_One", "One by One", "Arrays"});
}

} // namespace tarvo
