/*
 * Builds terminals and gives the array modules their recompute path. A field helper creates a
 * control owned by the module, TArrTerm registers it, and chained calls then adjust that same
 * control, each returning the builder. The order in which builders are constructed therefore fixes
 * the terminal numbers, and those numbers come back as WParam in TpgArrayModule::CallBack. A
 * trigger there leads to Compute under the edit guard; other messages go on to TuModule.
 */
#include "modules/operators/pgTerminalBuilder.h"

#include <algorithm>
#include <cstring>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

// BoundLen turns 2000000 into 1048576 and -5 into -1. The test before memset matters for that -1:
// cast to size_t it would become a huge byte count.
void SetZeros(TEVT& Out, int32_t n) {
    n = BoundLen(n);
    Out.setLen(n);
    if (n > 0) std::memset(Out.Pvalue, 0, size_t(n) * sizeof(float));
}

// ---- TArrTerm ----

TArrTerm::TArrTerm(TuModule& M, TuFader* F, bool In, bool Out, bool Visible) : FM(M), FF(F) {
    // Registration happens here and not when a builder is copied, so a copy refers to the same
    // terminal, while a second builder made for the same control would register it again.
    M.registerControl(F, In, Out, Visible);
}

TArrTerm& TArrTerm::Range(float Min, float Max) {
    FF->SetMinMax(Min, Max);
    return *this;
}

TArrTerm& TArrTerm::Unbounded() {
    FF->EVT->MinMaxNoLimit = LongBoolTrue;
    return *this;
}

TArrTerm& TArrTerm::TakesEmpty() {
    FF->AllowZeroLenAsInput = LongBoolTrue;
    return *this;
}

TArrTerm& TArrTerm::Direct() {
    SetDirectCallBack(FM, FF);
    return *this;
}

TArrTerm& TArrTerm::Quartic() {
    FF->LogScale = lsLog;
    return *this;
}

TArrTerm& TArrTerm::ReadOnly() {
    FF->SetEditEnabled(false);
    return *this;
}

TArrTerm& TArrTerm::Disabled() {
    FF->SetEnabled(false);
    return *this;
}

TArrTerm& TArrTerm::NoSave() {
    FF->DontNeedSave = LongBoolTrue;
    return *this;
}

TArrTerm& TArrTerm::NoCallBack() {
    RemoveCallBacks(FF);
    FF->CallBackID = -1;
    return *this;
}

TArrTerm& TArrTerm::NoQueued() {
    FF->CallBackProc = {};
    return *this;
}

TArrTerm& TArrTerm::Len(int32_t n) {
    // Zero empties the value through Clear; other lengths go through SetZeros, so they are bounded
    // and their cells start at 0.
    if (n == 0)
        FF->EVT->Clear();
    else
        SetZeros(*FF->EVT, n);
    return *this;
}

TArrTerm& TArrTerm::Value(float v) {
    // No report: the module's other terminals may not exist yet.
    FF->SetValueNoCallBack(v);
    return *this;
}

TArrTerm& TArrTerm::Default(float v) {
    FF->DefaultValue = v;
    return *this;
}

TArrTerm& TArrTerm::SavedAs(const std::string& S) {
    FF->SavedName = S;
    return *this;
}

TArrTerm& TArrTerm::Id(intptr_t AId) {
    FF->CallBackID = AId;
    return *this;
}

TArrTerm& TArrTerm::Sep(const std::string& Caption) {
    FM.SetSeparator(FF, true, Caption);
    return *this;
}

// ---- Kinds of terminal ----

TuFader* ArrayField(TuModule& M, const std::string& Capt, const std::string& Format,
                    const std::string& Symb) {
    TuFader* f = TuFader::CreateArrayValue(&M, Capt, 0, 0, Symb, Format);
    // Only the exact format "%.0f" marks the field as integer; "%.1f" or the default "%g" leaves
    // it as it was.
    if (Format == "%.0f") f->IsInteger = LongBoolTrue;
    return f;
}

TuFader* FloatField(TuModule& M, const std::string& Capt, const std::string& Format,
                    const std::string& Symb) {
    return TuFader::CreateFloatValue(&M, Capt, 0, 0, Symb, Format);
}

TuFader* IntField(TuModule& M, const std::string& Capt) {
    return TuFader::CreateIntValue(&M, Capt, 0, 0, "");
}

TuFader* FloatSlider(TuModule& M, const std::string& Capt, const std::string& Format,
                     const std::string& Symb) {
    return TuFader::CreateFloatSlider(&M, Capt, 0, 0, Symb, Format);
}

TuFader* IntSlider(TuModule& M, const std::string& Capt) {
    return TuFader::CreateIntSlider(&M, Capt, 0, 0, "");
}

TuSwitch* RightLed(TuModule& M, const std::string& Capt) {
    return TuSwitch::CreateRightLed(&M, Capt, 0, 0);
}

TuSwitch* PlainSwitch(TuModule& M, const std::string& Capt) {
    return TuSwitch::CreateSwitch(&M, Capt, 0, 0);
}

TuSwitch* TriggerLed(TuModule& M, const std::string& Capt) {
    return TuSwitch::CreateTriggerLed(&M, Capt, 0, 0);
}

TuButton* Button(TuModule& M, const std::string& Capt) {
    return TuButton::CreateButton(&M, Capt, 0, 0, false);
}

TuButton* AsyncButton(TuModule& M, const std::string& Capt, intptr_t AId, bool AVisible) {
    TuButton* b = Button(M, Capt);
    M.registerControl(b, true, false, AVisible);
    // Set after registration so that AId is the id that stays.
    b->CallBackID = AId;
    // The handler is copied before CallBackProc is emptied; in the other order both would end up
    // empty and presses would go nowhere.
    b->AsyncCallBackProc = b->CallBackProc;
    b->CallBackProc = {};
    return b;
}

TuListBox* ComboBox(TuModule& M, const std::string& Capt, const std::vector<std::string>& Items) {
    std::string st;
    // Each item is quoted and joined by commas: the items a and b c give "a","b c". An empty list
    // gives an empty string.
    for (const std::string& s : Items)
        st += (st.empty() ? "\"" : ",\"") + s + "\"";
    TuListBox* b = TuListBox::CreateComboBox(&M, Capt, 0, 0, st);
    return b;
}

// ---- TpgArrayModule ----

void TpgArrayModule::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (!IsTrigger(WParam, LParam)) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    TModuleEditGuard g(this);
    // A refused edit drops the trigger: Compute does not run and the outlets keep their values.
    if (g.Refused()) return;
    Compute(WParam);
}

// Negative ids, such as the -1 set by NoCallBack, are no trigger. A bypass change counts only once
// the module has a bypass control, and Compute then receives idBypassChanged as its Id.
bool TpgArrayModule::IsTrigger(intptr_t WParam, intptr_t /*LParam*/) const {
    return (WParam >= 0 && WParam < ModuleOwnIdLimit) || (WParam == idBypassChanged && Bypass);
}

void TpgArrayModule::Begin(bool PerBlock) {
    SetBackColor(Palette(clArrayModuleColor));
    DontNeedProcess = !PerBlock;
}

void TpgArrayModule::AskCount(const std::string& Caption, const std::string& Label, int32_t Min, int32_t Max,
                              int32_t Default, bool Second) {
    SetCaption(Caption);
    (Second ? QueryLabel2 : QueryLabel1) = Label;
    (Second ? QueryMinValue2 : QueryMinValue1) = Min;
    (Second ? QueryMaxValue2 : QueryMaxValue1) = Max;
    (Second ? QueryDefaultValue2 : QueryDefaultValue1) = Default;
}

// A negative stored index means no answer and yields Default without clamping. With range 1 to 16
// and default 4, -1 gives 4, 0 gives 1 and 40 gives 16. Min must not exceed Max, as std::clamp
// requires.
int32_t TpgArrayModule::AnsweredCount(int32_t Min, int32_t Max, int32_t Default, bool Second) const {
    const int32_t q = Second ? QueryIdx2 : QueryIdx1;
    return q < 0 ? Default : std::clamp(q, Min, Max);
}

// A module without a bypass control counts as not bypassed.
bool TpgArrayModule::Bypassed() const {
    return Bypass && Bypass->EVT->GetValue() != 0;
}

TArrTerm TpgArrayModule::StdArrayIn(const std::string& Capt) {
    // The chain returns a reference to the temporary builder, so the result is constructed from it
    // before the temporary ends; returning that reference itself would dangle.
    return std::move(TArrTerm(*this, ArrayField(*this, Capt), true, false).Unbounded().TakesEmpty().Direct());
}

TArrTerm TpgArrayModule::StdArrayOut(const std::string& Capt) {
    return std::move(TArrTerm(*this, ArrayField(*this, Capt), false, true).Unbounded());
}

} // namespace tarvo
