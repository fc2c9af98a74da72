#pragma once
// What every family builds its terminals with, in one place: terminals made
// by one small builder (kind, range, "unbounded", "takes empty", "direct",
// explicit ids ...), the module base over it (the standard inlet first, the
// trigger rule of CallBack, the creation query of a count), and the element
// access and length bound of what such modules compute:
//   - numbers read from an index, size or count inlet are their first value
//     rounded half to even (TEVT::GetIntegerValue); NaN reads as 0;
//   - reading element i modulo the length gives 0 for an empty array or a
//     negative i; copies and equality tests move and compare raw 32-bit
//     patterns, so colours and MIDI words pass unchanged and -0.0 differs
//     from 0.0;
//   - every length a module computes from its inlets is bounded by
//     ArrayLenLimit before the outlet grows, so a wire or a damaged file can
//     never make the patch thread allocate without limit.
//
// Threads: CallBack computes under TModuleEditGuard, so a main-thread edit
// (typed values, queued callbacks, "reset") lands between two blocks and never
// meets Process on the patch thread (the module base's one rule for edits).
#include <cstdint>
#include <string>
#include <vector>

#include "controls/standard/uListbox.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

// The longest array an array module writes (elements).
inline constexpr int32_t ArrayLenLimit = 1 << 20;

// n clamped into 0..ArrayLenLimit (negative stays for the callers that make NULL of it).
inline int32_t BoundLen(int64_t n) {
    return n > ArrayLenLimit ? ArrayLenLimit : static_cast<int32_t>(n < -1 ? -1 : n);
}
// Element i modulo the length; 0 when empty or i < 0.
inline uint32_t PatternAt(const TEVT& E, int64_t i) {
    if (E.Flen <= 0 || i < 0) return 0;
    return E.RawCell(static_cast<int32_t>(i % E.Flen));
}
inline float ValueAt(const TEVT& E, int64_t i) {
    if (E.Flen <= 0 || i < 0) return 0.0f;
    return E.Pvalue[i % E.Flen];
}
// Length n (bounded), all cells 0.
void SetZeros(TEVT& Out, int32_t n);

// The terminal builder: registers the control at once (its terminal number is
// its registration index), then sets the attributes the terminal lists name.
class TArrTerm {
  public:
    TArrTerm(TuModule& M, TuFader* F, bool In, bool Out, bool Visible = true);
    TArrTerm& Range(float Min, float Max);
    TArrTerm& Unbounded();
    TArrTerm& TakesEmpty();
    TArrTerm& Direct();
    TArrTerm& Quartic();
    TArrTerm& ReadOnly();
    TArrTerm& Disabled();
    TArrTerm& NoSave();
    // CallBackID -1 and no report at all.
    TArrTerm& NoCallBack();
    // No queued report (a direct one may stay).
    TArrTerm& NoQueued();
    TArrTerm& Len(int32_t n);
    TArrTerm& Value(float v);
    TArrTerm& Default(float v);
    TArrTerm& ValueDefault(float v) { return Value(v).Default(v); }
    TArrTerm& SavedAs(const std::string& S);
    TArrTerm& Id(intptr_t AId);
    TArrTerm& Sep(const std::string& Caption = "");
    TuFader* Get() const { return FF; }
    operator TuFader*() const { return FF; }

  private:
    TuModule& FM;
    TuFader* FF;
};

// Kinds of terminal (named after the control constructors).
TuFader* ArrayField(TuModule& M, const std::string& Capt, const std::string& Format = "%g",
                    const std::string& Symb = "");
TuFader* FloatField(TuModule& M, const std::string& Capt, const std::string& Format = "%g",
                    const std::string& Symb = "");
TuFader* IntField(TuModule& M, const std::string& Capt);
TuFader* FloatSlider(TuModule& M, const std::string& Capt, const std::string& Format = "%g",
                     const std::string& Symb = "");
TuFader* IntSlider(TuModule& M, const std::string& Capt);
TuSwitch* RightLed(TuModule& M, const std::string& Capt);
TuSwitch* PlainSwitch(TuModule& M, const std::string& Capt);
TuSwitch* TriggerLed(TuModule& M, const std::string& Capt);
TuButton* Button(TuModule& M, const std::string& Capt);
// A button registered as an inlet whose presses reach the module through the
// asynchronous queue (never on the thread that pressed it).
TuButton* AsyncButton(TuModule& M, const std::string& Capt, intptr_t AId, bool AVisible = true);
TuListBox* ComboBox(TuModule& M, const std::string& Capt, const std::vector<std::string>& Items);

// The module base of the modules built on these terminals: the array modules
// and the families that compute like them (comma texts, selectors, network,
// light, 3-D points).
class TpgArrayModule : public TuModule {
  public:
    using TuModule::TuModule;
    // A trigger (IsTrigger) recomputes under TModuleEditGuard; every other
    // call goes to the module base.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

  protected:
    // Own ids and terminal numbers, and "bypass".
    virtual bool IsTrigger(intptr_t WParam, intptr_t LParam) const;
    // Recomputes every outlet from the current inlets; Id is what triggered.
    virtual void Compute(intptr_t /*Id*/) {}
    // The colour and the per-block flag (before any terminal).
    void Begin(bool PerBlock = false);
    bool Bypassed() const;
    // The creation query of one count (the module's caption during the query,
    // the label, the range and the default); Second for the second question.
    void AskCount(const std::string& Caption, const std::string& Label, int32_t Min, int32_t Max,
                  int32_t Default, bool Second = false);
    // The answered or stored count (QueryIdx1, or QueryIdx2 for Second) clamped
    // into Min .. Max, Default when none was given: a damaged file never makes
    // more terminals than the module's slots hold.
    int32_t AnsweredCount(int32_t Min, int32_t Max, int32_t Default, bool Second = false) const;
    // The standard "bypass" with a direct callback.
    void AddBypass() { CreateBypass(true); }
    // "array in" / "array out" as most array modules have them.
    TArrTerm StdArrayIn(const std::string& Capt = "array in");
    TArrTerm StdArrayOut(const std::string& Capt = "array out");
};

} // namespace tarvo
