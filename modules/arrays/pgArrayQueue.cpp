// Values with a history: the queue of the latest values (newest first, up to a
// maximum length), its median and its moving average, the accumulator (sum,
// mean and count of every value received), and the unpacker that releases
// stored arrays one value at a time, first in first out, every few blocks.
//
// A new queue holds one 0, as every new value control does, and that 0 moves
// down and counts in the median and the mean like any value until it falls
// off the end; an input equal to the last one taken (0 at first) enqueues
// nothing. A new maximum sets the queue's length at once: lowering it drops
// the oldest values, raising it shows what the storage holds past the end
// (zeros, unless the queue was that long before).
#include <algorithm>
#include <deque>
#include <vector>

#include "core/model/uColors.h"
#include "engine/modules/uModuleIds.h"
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

namespace {

// Keeps values across runs and derives outputs from them. Controls carry ids, IsTrigger lets the
// relevant ones through, and Compute acts on the id it is given. The queue lives in the cells of
// its own output control, and the median and moving average classes build on it through
// ProcessEnqueue: one extends it, the other calls it from Process. The accumulator and the
// unpacker hold their state in members instead, and the unpacker splits its work, with Compute
// filling the buffer and Process draining it.
inline constexpr intptr_t idQueueIn = 64528, idQueueLen = 64529, idQueueClear = 64530, idQueueForce = 64532;
inline constexpr intptr_t idAccumIn = 4090, idUnpackIn = 4090, idUnpackClear = 4091, idUnpackSpeed = 4092;
// Pending values above which the unpacker drops whole arrays.
inline constexpr int32_t UnpackBufferLimit = 65536;

class TpgArray_Queue_Data : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    // QueueTerminals is kept apart from Begin so that derived classes can start with their own
    // Begin call and add terminals afterwards.
    void CreateControls() override {
        Begin();
        QueueTerminals();
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return LParam == 0 && (WParam == idQueueIn || WParam == idQueueLen || WParam == idQueueClear ||
                               WParam == idQueueForce || WParam == idResetButton);
    }
    void Compute(intptr_t Id) override {
        TEVT& q = *ArrayOut->EVT;
        switch (Id) {
        case idQueueIn: {
            // Only the first cell is compared with olddata: after 5, 1 an input of 5, 2 is not
            // taken, unless force enqueue is used.
            const TEVT& in = *dataIn->EVT;
            // NaN on either side enqueues nothing.
            if (in.Flen >= 1 && (in.Pvalue[0] < olddata || in.Pvalue[0] > olddata)) ProcessEnqueue();
            break;
        }
        case idQueueForce:
            ProcessEnqueue();
            break;
        case idQueueLen: {
            const int32_t m = MaxLen();
            // Any negative maximum becomes a length of -1.
            q.setLen(m < 0 ? -1 : m);
            break;
        }
        // Neither clear nor reset touches olddata, so the value taken last still counts as
        // unchanged afterwards.
        case idQueueClear:
            q.Erase();
            break;
        case idResetButton:
            q.setLen(0);
            break;
        }
    }
    // Takes the current input into the queue.
    virtual void ProcessEnqueue() {
        const TEVT& in = *dataIn->EVT;
        const int32_t a = in.Flen;
        if (a < 1) return;
        TEVT& q = *ArrayOut->EVT;
        // New length: old cells plus new ones, capped by the maximum. The sum is made in 64 bits
        // so that it cannot overflow.
        const int32_t n = int32_t(std::min<int64_t>(int64_t(std::max(q.Flen, 0)) + a, MaxLen()));
        // Set before the length test, so the input counts as taken even when the maximum leaves no
        // room for it.
        olddata = in.Pvalue[0];
        if (n < 1) {
            q.setLen(n < 0 ? -1 : 0);
            return;
        }
        // New cells have priority. With 3, 2, 1 queued, a maximum of 4 and input 5, 4, n is 4, c
        // is 2 and keep is 2, giving 5, 4, 3, 2. An input longer than the maximum keeps its first
        // n cells and nothing old.
        const int32_t c = std::min(a, n);
        const int32_t keep = std::min(std::max(q.Flen, 0), n - c);
        q.setLen(n);
        // Runs from the end down because source and target overlap; going up would overwrite cells
        // not yet moved.
        for (int32_t i = keep - 1; i >= 0; --i)
            q.SetRawCell(i + c, q.RawCell(i));
        for (int32_t i = 0; i < c; ++i)
            q.SetRawCell(i, in.RawCell(i));
    }

    TuFader *ArrayOut = nullptr, *Arraylen = nullptr, *dataIn = nullptr;
    // First cell of the last input taken, compared in Compute to detect a change.
    float olddata = 0;
    TuButton *clear = nullptr, *forceEnqueue = nullptr;

  protected:
    // The maximum, rounded; bounded so that a wire cannot make the queue grow without limit.
    int32_t MaxLen() const { return std::min(Arraylen->EVT->GetIntegerValue(), ArrayLenLimit); }
    // Requires Begin to have been called. The ids given here are the ones Compute switches on.
    void QueueTerminals() {
        dataIn = TArrTerm(*this, FloatField(*this, "in"), true, false).Unbounded().Direct().Id(idQueueIn);
        Arraylen = TArrTerm(*this, IntSlider(*this, "array len max"), true, false)
                       .SavedAs("array len")
                       .Range(1, 16384)
                       .Unbounded()
                       .Value(8)
                       .Quartic()
                       .Direct()
                       .Id(idQueueLen);
        // One 0, as a new value control holds.
        ArrayOut = TArrTerm(*this, ArrayField(*this, "array out"), false, true).Unbounded().NoSave().NoCallBack().Len(1);
        ArrayOut->EVT->Pvalue[0] = 0;
        clear = static_cast<TuButton*>(
            TArrTerm(*this, Button(*this, "clear"), true, false).Direct().Id(idQueueClear).Get());
        CreateResetInlet();
        forceEnqueue = static_cast<TuButton*>(
            TArrTerm(*this, Button(*this, "force enqueue"), true, false).Direct().Id(idQueueForce).Get());
    }
    // Takes the control out of view and off the terminals, but it stays alive: a hidden ArrayOut
    // is still the queue's storage.
    void Hide(TuFader* F) {
        SetTerm(F, false, false, false);
        SetLocation(F, IsInvisible);
    }
};

// Outputs the middle value of the queue, refreshed whenever an input is taken. Changing the
// length, clear and reset do not go through ProcessEnqueue, so the last median stands until then.
class TpgData_Filter_Median_value : public TpgArray_Queue_Data {
  public:
    using TpgArray_Queue_Data::TpgArray_Queue_Data;
    void CreateControls() override {
        Begin();
        QueueTerminals();
        DataOut = TArrTerm(*this, FloatField(*this, "median value"), false, true).Unbounded();
        SortedArray =
            TArrTerm(*this, ArrayField(*this, "sorted array"), false, true, false).Unbounded().NoSave().NoCallBack();
        Hide(ArrayOut);
    }
    void ProcessEnqueue() override {
        TpgArray_Queue_Data::ProcessEnqueue();
        const TEVT& q = *ArrayOut->EVT;
        // An empty queue has no middle cell; the previous output stays.
        if (q.Flen < 1) return;
        TEVT& s = *SortedArray->EVT;
        // Sorts a copy, since the queue itself must stay in order of arrival.
        q.copyto(s);
        std::sort(s.Pvalue, s.Pvalue + s.Flen);
        DataOut->EVT->setLen(1);
        // For an even count this is the upper of the two middle values, not their mean: 1, 2, 3, 4
        // gives index 2, so 3.
        DataOut->EVT->Pvalue[0] = s.Pvalue[s.Flen / 2];
    }
    TuFader *DataOut = nullptr, *SortedArray = nullptr;
};

// Averages the queue over time: one input is taken per block, changed or not, so the maximum
// length is a number of blocks for a single-value input.
class TpgData_Filter_Moving_Average : public TpgArray_Queue_Data {
  public:
    using TpgArray_Queue_Data::TpgArray_Queue_Data;
    void CreateControls() override {
        Begin(true);
        QueueTerminals();
        // Read every block: their changes start nothing.
        RemoveCallBacks(dataIn);
        RemoveCallBacks(Arraylen);
        DataOut = TArrTerm(*this, FloatField(*this, "moving average"), false, true).Unbounded();
        Hide(ArrayOut);
        Hide(forceEnqueue);
    }
    void Process() override {
        // Called directly, without the comparison with olddata. With a maximum of 4 and a steady
        // 8, the starting 0 gives averages of 4, 5.33 and 6, then 8 once it has dropped off.
        ProcessEnqueue();
        const TEVT& q = *ArrayOut->EVT;
        // Summed in double to limit rounding over long queues; an empty queue gives 0.
        double sum = 0;
        for (int32_t i = 0; i < q.Flen; ++i)
            sum += q.Pvalue[i];
        DataOut->EVT->setLen(1);
        DataOut->EVT->Pvalue[0] = q.Flen > 0 ? float(sum / q.Flen) : 0.0f;
    }
    TuFader* DataOut = nullptr;
};

class TpgData_Accumulation : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        SetBackColor(Palette(clDataModuleColor));
        DataIn = TArrTerm(*this, FloatField(*this, "in"), true, false).Unbounded().NoSave().Direct().Id(idAccumIn);
        AccumOut = Out(FloatField(*this, "accumulation"));
        AverageOut = Out(FloatField(*this, "average"));
        CountOut = Out(IntField(*this, "count"));
        CreateResetInlet();
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return LParam == 0 && (WParam == idAccumIn || WParam == idResetButton);
    }
    void Compute(intptr_t Id) override {
        if (Id == idAccumIn) {
            const TEVT& in = *DataIn->EVT;
            // Every cell of every message counts, repeated values included: 1, 2, 3 followed by 6
            // gives sum 12, average 3 and count 4.
            for (int32_t i = 0; i < in.Flen; ++i) {
                FAccum += double(in.Pvalue[i]);
                ++FAverageCnt;
            }
            // The test avoids dividing by 0 when only empty inputs have arrived.
            if (FAverageCnt > 0) FAverage = FAccum / double(FAverageCnt);
        } else {
            // IsTrigger admits just two ids, so this branch is the reset.
            FAccum = FAverage = 0;
            FAverageCnt = 0;
        }
        Set(*AccumOut->EVT, float(FAccum));
        Set(*AverageOut->EVT, float(FAverage));
        // The counter is 64-bit and the output 32-bit, so the displayed count stops at INT32_MAX
        // while the average goes on using the true one.
        CountOut->EVT->SetIntegerValue(int32_t(std::min<uint64_t>(FAverageCnt, INT32_MAX)));
    }
    TuFader *DataIn = nullptr, *AccumOut = nullptr, *AverageOut = nullptr, *CountOut = nullptr;
    // Kept in double and narrowed to float only on output, so small values still add up in a large
    // sum.
    double FAccum = 0, FAverage = 0;
    uint64_t FAverageCnt = 0;

  private:
    TuFader* Out(TuFader* F) { return TArrTerm(*this, F, false, true).Unbounded().NoSave().NoCallBack(); }
    static void Set(TEVT& E, float V) {
        E.setLen(1);
        E.Pvalue[0] = V;
    }
};

class TpgArray_Unpack : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin(true);
        ArrayIn = TArrTerm(*this, ArrayField(*this, "array in"), true, false)
                      .Unbounded()
                      .NoSave()
                      .Direct()
                      .Id(idUnpackIn);
        dataOut = TArrTerm(*this, FloatField(*this, "data out"), false, true).Unbounded().NoCallBack();
        clear = static_cast<TuButton*>(
            TArrTerm(*this, Button(*this, "clear"), true, false).Direct().Id(idUnpackClear).Get());
        TuFader* s = TuFader::CreateIntSlider(this, "speed", 0, 0, "blocs");
        speed = TArrTerm(*this, s, true, false, false).Range(1, 100).ValueDefault(1).Quartic().Direct().Id(idUnpackSpeed);
        bufferSize = TArrTerm(*this, IntField(*this, "buffer size"), false, true).Unbounded().NoCallBack();
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return LParam == 0 && (WParam == idUnpackIn || WParam == idUnpackClear || WParam == idUnpackSpeed);
    }
    void Compute(intptr_t Id) override {
        switch (Id) {
        case idUnpackIn: {
            const TEVT& in = *ArrayIn->EVT;
            // Tested before the array is added, and an accepted array is taken whole, so the
            // buffer can pass the limit by up to one array.
            if (buffer.size() >= size_t(UnpackBufferLimit)) break;
            for (int32_t i = 0; i < in.Flen; ++i)
                buffer.push_back(in.RawCell(i));
            break;
        }
        case idUnpackClear:
            buffer.clear();
            break;
        case idUnpackSpeed: {
            const int32_t v = speed->EVT->GetIntegerValue();
            // Process takes a remainder by SpeedValue, so it must never fall below 1.
            SpeedValue = v >= 1 ? v : 1;
            break;
        }
        }
    }
    void Process() override {
        // Nothing pending: the output becomes NULL, so the last value released does not linger.
        // The speed counter stands still meanwhile.
        if (buffer.empty()) {
            dataOut->EVT->SetNULL();
            bufferSize->EVT->setLen(1);
            bufferSize->EVT->Pvalue[0] = 0;
            return;
        }
        // Releases one value each time the counter returns to 0: at speed 3 it runs 1, 2, 0, so
        // every third block. In between, the output keeps its last value.
        speedCnt = (speedCnt + 1) % SpeedValue;
        if (speedCnt != 0) return;
        dataOut->EVT->setLen(1);
        // Moved as a bit pattern, as it was stored, so cells that are not floats come out
        // unchanged.
        dataOut->EVT->SetRawCell(0, buffer.front());
        buffer.pop_front();
        bufferSize->EVT->setLen(1);
        bufferSize->EVT->Pvalue[0] = float(buffer.size());
    }
    int32_t SpeedValue = 1, speedCnt = 0;
    TuFader *bufferSize = nullptr, *ArrayIn = nullptr, *dataOut = nullptr, *speed = nullptr;
    TuButton* clear = nullptr;
    // The pending values, oldest first.
    std::deque<uint32_t> buffer;
};

} // namespace

// Makes the file-local classes above available to the program; a module not added here cannot be
// created from outside.
void QueueKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgArray_Queue_Data>(Out, {136, "TpgArray_Queue_Data", "Queue", "Arrays"});
    AddKind<TpgData_Filter_Median_value>(Out, {473, "TpgData_Filter_Median_value", "Median Value", "Arrays"});
    AddKind<TpgData_Filter_Moving_Average>(Out, {474, "TpgData_Filter_Moving_Average", "Moving Average", "Arrays"});
    AddKind<TpgData_Accumulation>(Out, {861, "TpgData_Accumulation", "Accum", "Arrays"});
    AddKind<TpgArray_Unpack>(Out, {664, "TpgArray_Unpack", "Unpack", "Arrays"});
}

} // namespace tarvo
