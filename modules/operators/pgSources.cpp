// Engine, time, constant and random sources: the engine format, elapsed time
// in ms and s (engine clock and precise clock), the master timecode, random
// values, pi and two pi, and the number and text constants.
#include "modules/operators/pgSources.h"

#include <atomic>
#include <cmath>

#include "core/base/uBasicUtils.h"
#include "core/base/uMaths.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uColors.h"
#include "core/model/uEvtText.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// Null stands for GetElapsedMs; PreciseSourceClockMs makes that choice at each call, so a
// replacement takes effect at the next reading.
std::atomic<TSourceClock> GPreciseClock{nullptr};

// ---- Values: the engine format and the constants of the circle ----

struct TValueRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    // Upper end of the outlet's range, from 0. A row with 0 here keeps the range that the base
    // class gave the outlet.
    float Max;
    float (*Value)();
    // Written again when the sample rate or the block size changes.
    bool OnSampleRate, OnBlockSize;
};

// Each module keeps a pointer to its row, so the table must outlive the modules. The lambdas
// capture nothing, which lets them convert to plain function pointers.
const TValueRow ValueRows[] = {
    {"TpgDSP_Sample_Rate", 145, "Sample Rate", "System", 192000,
     [] { return static_cast<float>(TarvoSettings.SampleRate); }, true, false},
    {"TpgDSP_Block_Size", 144, "Block Size", "System", 4096,
     [] { return static_cast<float>(TarvoSettings.BLOCF); }, false, true},
    {"TpgDSP_Block_Duration", 299, "Block Duration", "System", 1000,
     // One block in ms, from the published engine format (the same as the setup's BlocDurationMs).
     [] { return static_cast<float>(TarvoSettings.TickCountIncrement); }, true, true},
    {"TpgTrigonometric_Pi", 28, "Pi", "Operators", 0, [] { return 3.1415927f; }, false, false},
    {"TpgTrigonometric_2Pi", 611, "2Pi", "Operators", 0, [] { return 6.2831855f; }, false, false},
};

// A source whose value changes only with the engine format. It does no work per block: the outlet
// is written at creation, then again from the two setters when the row's flags ask for it.
class TpgValueSource : public TpgOperator_0_1 {
  public:
    TpgValueSource(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                   const TValueRow* ARow)
        : TpgOperator_0_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        if (Row->Max > 0) Out1->SetMinMax(0, Row->Max);
        // Nothing is lost by leaving the value unsaved, because Write fills the outlet again at
        // each creation.
        Out1->DontNeedSave = LongBoolTrue;
        DontNeedProcess = true;
        Write();
    }
    // The new value is read from TarvoSettings and not from ASampleRate, so the settings must
    // already hold the new rate when this is called. SetBlocSize depends on the settings in the
    // same way.
    void SetSamplerate(double ASampleRate) override {
        TpgOperator_0_1::SetSamplerate(ASampleRate);
        if (Row->OnSampleRate) Write();
    }
    void SetBlocSize(int32_t ASize) override {
        TpgOperator_0_1::SetBlocSize(ASize);
        // Block Duration depends on both rate and size, so its row sets both flags and is
        // rewritten from either setter; Sample Rate ignores this one.
        if (Row->OnBlockSize) Write();
    }
    void Write() { Out1->EVT->Pvalue[0] = Row->Value(); }
    const TValueRow* Row;
};

// ---- Elapsed time ----

struct TTimeRow {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    const char* Symbol;
    const char* Format; // empty: the base's
    double (*Clock)();
    // Milliseconds per displayed unit: 1 keeps ms, 1000 gives seconds.
    double Divisor;
};

double EngineClock() {
    return TarvoSettings.TickCountMs;
}

// The precise row goes through PreciseSourceClockMs rather than a stored clock pointer, so it
// follows SetPreciseSourceClock even after the module exists.
const TTimeRow TimeRows[] = {
    {"TpgTime_Ms", 30, "Time(ms)", "System", "ms", "", EngineClock, 1},
    {"TpgTime_Precise_MS", 176, "Prec Time(ms)", "System", "ms", "%.4f", PreciseSourceClockMs, 1},
    {"TpgTime_Sec", 31, "Time(sec)", "System", " s", "", EngineClock, 1000},
};

// The clock since the last reset (since its start until the first).
class TpgTime_Ms : public TpgOperator_0_1 {
  public:
    static constexpr intptr_t idResetTime = 602113;
    TpgTime_Ms(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
               const TTimeRow* ARow)
        : TpgOperator_0_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(clDataModuleColor));
        Out1->SetMinMax(0, 2147483648.0f);
        Out1->SetSymbol(Row->Symbol);
        if (*Row->Format) Out1->FormatString = Row->Format;
        resetBtn = TuButton::CreateButton<TuOpButton>(this, "reset time", 0, 0, false);
        registerControl(resetBtn, true, false, false);
        resetBtn->CallBackProc = {};
        SetDirectCallBack(*this, resetBtn);
        // CallBack recognises the reset button by this ID arriving in WParam.
        resetBtn->CallBackID = static_cast<int32_t>(idResetTime);
        DontNeedProcess = false;
    }
    // A reset needs both the button's ID and LParam 0. Other messages go straight to TuModule,
    // past the direct base class.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idResetTime && LParam == 0)
            ResetTime();
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    // Stores the raw clock reading, not yet divided, because Process subtracts it before applying
    // Divisor. Relaxed order is enough for a value that stands alone.
    void ResetTime() { lastResetTime.store(Row->Clock(), std::memory_order_relaxed); }
    void Process() override {
        // The difference is taken in double and narrowed to float last, so a large clock reading
        // does not swallow small steps. A clock at 125000 with a reset at 120000 and Divisor 1000
        // gives 5 seconds.
        const double t = (Row->Clock() - lastResetTime.load(std::memory_order_relaxed)) / Row->Divisor;
        Out1->EVT->Pvalue[0] = static_cast<float>(t);
    }
    const TTimeRow* Row;
    // Written by the reset button's thread, read by the block.
    std::atomic<double> lastResetTime{0};
    TuButton* resetBtn = nullptr;
};

// Reads the master synchro's position afresh in each Process call and keeps no time of its own, so
// a change of master needs no handling here.
class TpgTimecode_Get : public TpgOperator_0_1 {
  public:
    using TpgOperator_0_1::TpgOperator_0_1;
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        SetBackColor(Palette(clDataModuleColor));
        Out1->SetCaption("as millisecond");
        Out1->SetFlowType(TIMECODE);
        Out1->SetMinMax(0, 2147483648.0f);
        Out1->SetSymbol("");
        TimecodeTxt = TuFader::CreateTextField<TuOpFader>(this, "as string", "00:00:00:00", 0, 0);
        TimecodeTxt->SetEditEnabled(false);
        registerControl(TimecodeTxt, false, true, true);
        DontNeedProcess = false;
    }
    void Process() override {
        const TuSynchroPanel* s = MasterSynchro();
        // Without a master synchro the position reads as 0, in the number as well as in the text.
        const double ms = s ? static_cast<double>(s->GlobTimecodePos) : 0.0;
        Out1->EVT->Pvalue[0] = static_cast<float>(ms);
        // The number is written at each call, but the text is built only when a caption refresh is
        // due, which spares the string work in the other blocks.
        if (needCptRefresh()) TimecodeTxt->EVT->SetText(MsToSignedTimeString(ms));
    }
    TuFader* TimecodeTxt = nullptr;
};

// ---- Random values ----

class TpgMath_Random : public TpgOperator_0_1 {
  public:
    // ABlock chooses between one random value per Process call and an array with one value per
    // sample of the block.
    TpgMath_Random(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract, bool ABlock)
        : TpgOperator_0_1(AOwner, L, T, Q1, Q2, AAbstract), FBlock(ABlock) {}
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        if (FBlock) Out1->SetFlowType(ARRAY);
        DontNeedProcess = false;
    }
    void Process() override {
        TEVT& out = *Out1->EVT;
        // The size is read at each call, so the array follows a change of block size. A negative
        // BLOC counts as 0, which gives an empty array and skips the loop.
        const int32_t n = FBlock ? std::max<int32_t>(0, TarvoSettings.BLOC) : 1;
        // The length is set before the cells are written, so that the outlet has room for n
        // values.
        out.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            out.Pvalue[i] = RandomFloat();
    }

  private:
    bool FBlock;
};

// ---- Constants ----

// The value typed in or set by a wire, its short text shown as the outlet's caption.
class TpgConstant : public TpgOperator_0_1 {
  public:
    TpgConstant(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract, bool AText)
        : TpgOperator_0_1(AOwner, L, T, Q1, Q2, AAbstract), FText(AText) {}
    void CreateControls() override {
        TpgOperator_0_1::CreateControls();
        Out1->SetEditEnabled(true);
        // Unlike the value sources above, this outlet holds something the user entered that cannot
        // be computed again, so it is saved, under the name "out".
        Out1->DontNeedSave = 0;
        Out1->SavedName = "out";
        SetTerm(Out1, true, true, true);
        if (FText) {
            SetBackColor(Palette(clTextModuleColor));
            Out1->SetFlowType(TEXT);
            Out1->SetMinMax(1, 16384);
            Out1->AllowZeroLenAsInput = LongBoolTrue;
            Out1->EditValueMouseMode = 1;
            Out1->ShowBrackets = 0;
            Out1->EVT->SetText("");
        } else {
            Out1->EVT->MinMaxNoLimit = LongBoolTrue;
        }
        DontNeedProcess = true;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Only messages with WParam 0 refresh the caption; the others are left to the module base
        // class.
        if (WParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard g(this);
        const TEVT& e = *Out1->EVT;
        // The caption is limited by the 15 passed to TruncateWithEllipsis, while the outlet keeps
        // its full value. A number is formatted with "%g", a text is taken as it is.
        ShowValueAsCaption(*this, *Out1,
                           TruncateWithEllipsis(FText ? e.GetText() : e.EVTtoString(10, "%g"), 15));
    }

  private:
    bool FText;
};

} // namespace

void SetPreciseSourceClock(TSourceClock AClock) {
    GPreciseClock.store(AClock);
}

double PreciseSourceClockMs() {
    // The pointer is loaded once, so the null test and the call see the same clock even if another
    // thread replaces it in between.
    const TSourceClock c = GPreciseClock.load(std::memory_order_relaxed);
    return c ? c() : GetElapsedMs();
}

// Adds one kind per table row and passes the row's address on to the module's constructor. Random
// and constant modules appear twice, the last argument choosing the single or block form, and the
// number or text form.
void SourceKinds(std::vector<TModuleKind>& Out) {
    for (const TValueRow& r : ValueRows)
        AddKind<TpgValueSource>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    for (const TTimeRow& r : TimeRows)
        AddKind<TpgTime_Ms>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    AddKind<TpgTimecode_Get>(Out, {181, "TpgTimecode_Get", "Timecode Get", "Timecode"});
    AddKind<TpgMath_Random>(Out, {32, "TpgMath_Random", "Rand", "Operators"}, false);
    AddKind<TpgMath_Random>(Out, {678, "TpgMath_Random_Bloc", "Rand Bloc", "Operators"}, true);
    AddKind<TpgConstant>(Out, {29, "TpgMath_Constant", "Const", "Operators"}, false);
    AddKind<TpgConstant>(Out, {805, "TpgString_Constant", "Const", "Texts"}, true);
}

} // namespace tarvo
