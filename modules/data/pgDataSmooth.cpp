/*
 * Three modules that let an output follow its input gradually. The plain one copies the input to
 * the output and has the output smooth itself with a coefficient that CalcCoeff prepares. The
 * colour one and the attack/release one instead move in straight steps: a callback works out the
 * step for each element when a new input arrives, and Process adds it once per call until the
 * target is reached. The step data is shared between the callbacks and Process, so it is rewritten
 * under TModuleEditGuard. Each CreateControls ends with the calculation because that reads the
 * controls made before it.
 */
#include "modules/data/pgDataSmooth.h"

#include <algorithm>
#include <cmath>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

bool SwitchOn(const TuSwitch* S) {
    return S && S->IsOn();
}

// The room an audio-rate outlet needs for one block.
int32_t BlockCapacity() {
    // The 1 keeps the room from being zero when both sizes are 0.
    return std::max({int32_t(TarvoSettings.MAXBLOC), int32_t(TarvoSettings.BLOC), 1});
}

TuFader* UnlimitedValue(TuModule& M, const std::string& Capt) {
    TuFader* f = TuFader::CreateFloatValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    return f;
}

TuFader* TimeSlider(TuModule& M, const std::string& Capt, float Min, float Default) {
    TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(&M, Capt, 0, 0, "ms", "%.2f");
    f->SetMinMax(Min, 100000);
    f->LogScale = lsLog;
    f->SetValue(Default, false);
    f->DefaultValue = Default;
    return f;
}

// For 0x80FF4000, shift 24 gives 128, shift 16 gives 255, shift 8 gives 64 and shift 0 gives 0.
uint8_t Channel(uint32_t C, int Shift) {
    return uint8_t((C >> Shift) & 0xFF);
}

// A running channel shown as a byte: nearest integer, halves to even.
uint32_t ShownChannel(float V) {
    // The clamp comes before the conversion: summed steps can end slightly outside the range, and
    // converting a negative float to an unsigned integer is undefined. 2.5 becomes 2, 25.5 becomes
    // 26 and 255.6 becomes 255.
    return uint32_t(std::clamp(std::nearbyint(V), 0.0f, 255.0f));
}

} // namespace

// ---- Smooth ----

void TpgData_Filter_Smooth::CreateInOut() {
    DataIn = UnlimitedValue(*this, "in");
    registerControlNoCallBack(DataIn, true, false, true);
    SetSeparator(DataIn, true, "");
    DataOut = UnlimitedValue(*this, "out");
    registerControlNoCallBack(DataOut, false, true, true);
    // The room is reserved for a whole block up front, while the length starts at a single value.
    DataOut->EVT->setMaxLen(BlockCapacity());
    DataOut->EVT->setLen(1);
}

void TpgData_Filter_Smooth::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    CreateBypass(false);
    CreateInOut();
    Smooth = TimeSlider(*this, "smooth", 0.01f, 100);
    registerControl(Smooth, true, false, true);
    SetSeparator(Smooth, true, "");
    AudioRate = TuSwitch::CreateRightLed<TuOpSwitch>(this, "audio rate", 0, 0);
    registerControl(AudioRate, true, false, false);
    CalcCoeff();
}

void TpgData_Filter_Smooth::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The null tests cover a message that arrives before the controls are made.
    if ((Smooth && WParam == Smooth->CallBackID) || (AudioRate && WParam == AudioRate->CallBackID)) {
        TModuleEditGuard g(this);
        CalcCoeff();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// The coefficient depends on the sample rate and the block size, so a change of either
// recalculates it. CalcCoeff reads both from TarvoSettings, not from the argument.
void TpgData_Filter_Smooth::SetSamplerate(double ASampleRate) {
    TuModule::SetSamplerate(ASampleRate);
    TModuleEditGuard g(this);
    CalcCoeff();
}

void TpgData_Filter_Smooth::SetBlocSize(int32_t ASize) {
    TuModule::SetBlocSize(ASize);
    TModuleEditGuard g(this);
    CalcCoeff();
}

void TpgData_Filter_Smooth::CalcCoeff() {
    const float tau = Smooth->EVT->GetValue();
    // A coefficient of 0 stands for no smoothing, and Process then leaves the plain copy as it is.
    // The early return also avoids dividing by tau.
    if (tau == 0) {
        smoothCoeff = 0;
        return;
    }
    const float sr = float(TarvoSettings.SampleRate);
    // At least 1, because the block size is a divisor below.
    const float bloc = std::max(1.0f, float(TarvoSettings.BLOC));
    // Single precision inside the exponential; the audio-rate pole to the
    // power of the block size is the block-rate pole.
    const float x = SwitchOn(AudioRate) ? -(sr / bloc) / (1000.0f * tau) : -sr / (1000.0f * tau);
    smoothCoeff = std::exp(double(x));
}

void TpgData_Filter_Smooth::Process() {
    TEVT& out = *DataOut->EVT;
    // Copied first because the smoothing methods work on the output in place and take the
    // coefficient as their one argument.
    DataIn->EVT->copyto(out);
    if (SwitchOn(Bypass) || smoothCoeff == 0) return;
    if (SwitchOn(AudioRate))
        out.SmoothEVTAudioRate(float(smoothCoeff));
    else
        out.SmoothEVTDataRate(float(smoothCoeff));
}

// ---- Colour smooth ----

void TpgColor_Smooth::CreateInOut() {
    DataIn = TuFader::CreateColorFader<TuOpFader>(this, "color in", 0, 0);
    // The saved names are "in" and "out" although the captions differ, so the captions are not
    // what identifies the values in a file.
    DataIn->SavedName = "in";
    registerControlDirectCallBack(DataIn, true, false, true);
    SetSeparator(DataIn, true, "");
    DataOut = TuFader::CreateColorFader<TuOpFader>(this, "color out", 0, 0);
    DataOut->SavedName = "out";
    registerControlNoCallBack(DataOut, false, true, true);
}

void TpgColor_Smooth::CreateControls() {
    SetBackColor(Palette(clColorModuleColor));
    CreateBypass(false);
    CreateInOut();
    Smooth = TimeSlider(*this, "smooth", 0.01f, 100);
    registerControl(Smooth, true, false, true);
    SetSeparator(Smooth, true, "");
    // Kept for the saved form; colours always fade per block.
    AudioRate = TuSwitch::CreateRightLed<TuOpSwitch>(this, "audio rate", 0, 0);
    registerControl(AudioRate, false, false, false);
    CalcCoeff();
}

void TpgColor_Smooth::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A new colour starts a new fade.
    if (DataIn && WParam == DataIn->CallBackID) {
        TModuleEditGuard g(this);
        CalcCoeff();
        return;
    }
    TpgData_Filter_Smooth::CallBack(Sender, Msg, WParam, LParam);
}

// Prepares a fade from the colour now shown to the input colour. The running values begin at the
// output, so a change in mid-fade continues from there without a jump.
void TpgColor_Smooth::CalcCoeff() {
    iterations = 0;
    const float blockMs = TarvoSettings.BlocDurationMs;
    // The number of whole blocks in the smoothing time: 25 ms with blocks of 10 ms gives 2. A time
    // shorter than one block, or an unknown block length, gives 0, and Process then copies the
    // input directly.
    nbiterations = blockMs > 0 ? int32_t(std::trunc(Smooth->EVT->GetValue() / blockMs)) : 0;
    const TEVT& in = *DataIn->EVT;
    TEVT& out = *DataOut->EVT;
    const int32_t n = std::max(0, in.Flen);
    // The output takes the input's length before its cells are read as starting colours.
    out.setLen(in.Flen);
    for (auto* v : {&at, &rt, &gt, &bt, &ca, &cr, &cb, &cg})
        v->assign(size_t(n), 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t ci = in.RawCell(i), co = out.RawCell(i);
        const float ai = Channel(ci, 24), ri = Channel(ci, 16), gi = Channel(ci, 8), bi = Channel(ci, 0);
        const float ao = Channel(co, 24), ro = Channel(co, 16), go = Channel(co, 8), bo = Channel(co, 0);
        const size_t k = size_t(i);
        at[k] = ao;
        rt[k] = ro;
        gt[k] = go;
        bt[k] = bo;
        if (nbiterations > 0) {
            const float d = float(nbiterations);
            // The step is signed and keeps its fraction: a channel going from 0 to 255 in 10
            // blocks moves by 25.5 per block.
            ca[k] = (ai - ao) / d;
            cr[k] = (ri - ro) / d;
            cg[k] = (gi - go) / d;
            cb[k] = (bi - bo) / d;
        }
    }
}

void TpgColor_Smooth::Process() {
    const TEVT& in = *DataIn->EVT;
    TEVT& out = *DataOut->EVT;
    if (SwitchOn(Bypass)) {
        in.copyto(out);
        return;
    }
    out.setLen(in.Flen);
    if (iterations < nbiterations) {
        ++iterations;
        // The fade arrays have the length found by the last CalcCoeff, so the smaller count keeps
        // the loop inside them if the input has changed length since.
        const int32_t n = std::min(std::max(0, out.Flen), int32_t(at.size()));
        for (int32_t i = 0; i < n; ++i) {
            const size_t k = size_t(i);
            at[k] += ca[k];
            rt[k] += cr[k];
            gt[k] += cg[k];
            bt[k] += cb[k];
            // Only the packed colour is rounded. The running values keep their fractions, so
            // rounding errors do not add up: 25.5 is shown as 26, and the next step still gives
            // 51.
            out.SetRawCell(i, ShownChannel(at[k]) << 24 | ShownChannel(rt[k]) << 16 |
                                  ShownChannel(gt[k]) << 8 | ShownChannel(bt[k]));
        }
        return;
    }
    // After the last step the input is copied, so the end colour is exact whatever the steps
    // summed to.
    in.copyto(out);
}

// ---- Attack/release smooth ----

void TpgData_Filter_Smooth_Attack_Release::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    // Created before anything else because CalcCoeffs at the end resizes and fills them.
    for (TEVT* e : {&TargValuesEVT, &CoeffsEVT, &ATCoeff, &RECoeff})
        e->create(this, 1);
    CreateBypass(false);
    DataIn = UnlimitedValue(*this, "in");
    registerControlDirectCallBack(DataIn, true, false, true);
    DataIn->AllowZeroLenAsInput = LongBoolTrue;
    SetSeparator(DataIn, true, "");
    DataOut = UnlimitedValue(*this, "out");
    registerControlNoCallBack(DataOut, false, true, true);
    DataOut->SavedAsArray = LongBoolTrue;
    AttackTime = TimeSlider(*this, "attack time", 0, 100);
    registerControlDirectCallBack(AttackTime, true, false, true);
    SetSeparator(AttackTime, true, "");
    ReleaseTime = TimeSlider(*this, "release time", 0, 100);
    registerControlDirectCallBack(ReleaseTime, true, false, true);
    Freeze = TuSwitch::CreateRightLed<TuOpSwitch>(this, "freeze", 0, 0);
    // No callback is needed, since Process reads the switch at each call.
    registerControlNoCallBack(Freeze, true, false, false);
    SetSeparator(Freeze, true, "");
    CalcCoeffs();
}

void TpgData_Filter_Smooth_Attack_Release::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                                    intptr_t LParam) {
    if (WParam == DataIn->CallBackID || WParam == AttackTime->CallBackID ||
        WParam == ReleaseTime->CallBackID) {
        TModuleEditGuard g(this);
        CalcCoeffs();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgData_Filter_Smooth_Attack_Release::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    // The times and the input may have changed during loading, so the steps are worked out again.
    TModuleEditGuard g(this);
    CalcCoeffs();
}

// Each element gets a fixed step when its target changes: the distance times tick / time. With a
// tick of 10 and an attack of 100, going from 0 to 5 gives 5 * 0.1 = 0.5 per call, so ten calls.
void TpgData_Filter_Smooth_Attack_Release::CalcCoeffs() {
    TEVT& at = *AttackTime->EVT;
    TEVT& rt = *ReleaseTime->EVT;
    // An empty time list becomes a single 0, so the remainders by Flen below have a valid divisor.
    for (TEVT* t : {&at, &rt})
        if (t->Flen <= 0) {
            t->setLen(1);
            t->Pvalue[0] = 0;
        }
    // The longer list sets the number of rows and the shorter one repeats: two attack and three
    // release times give three rows, the third using attack 0 again. Element 3 starts over at row
    // 0.
    const int32_t m = std::max(at.Flen, rt.Flen);
    ATCoeff.setLen(m);
    RECoeff.setLen(m);
    const float tick = float(TarvoSettings.TickCountIncrement);
    for (int32_t i = 0; i < m; ++i) {
        const float a = at.Pvalue[i % at.Flen], r = rt.Pvalue[i % rt.Flen];
        // Time 0 avoids the division and gives a step far beyond the target, which Process cuts
        // back to the target on its first call.
        ATCoeff.Pvalue[i] = a == 0 ? 1e10f : tick / a;
        RECoeff.Pvalue[i] = r == 0 ? 1e10f : tick / r;
    }
    const TEVT& in = *DataIn->EVT;
    TEVT& out = *DataOut->EVT;
    const int32_t n = std::max(0, in.Flen);
    // The old length tells which elements are new; the existing ones keep their target and step.
    const int32_t had = std::max(0, TargValuesEVT.Flen);
    TargValuesEVT.setLen(n);
    // A new element has no target yet: its first input always starts a glide.
    for (int32_t j = had; j < n; ++j)
        TargValuesEVT.Pvalue[j] = std::nanf("");
    const int32_t outHad = std::max(0, out.Flen);
    out.setLen(n);
    // New output elements start at 0, so their first glide begins there.
    for (int32_t j = outHad; j < n; ++j)
        out.Pvalue[j] = 0;
    CoeffsEVT.setLen(n);
    for (int32_t j = std::max(had, 0); j < n; ++j)
        CoeffsEVT.Pvalue[j] = 0;
    for (int32_t j = 0; j < n; ++j) {
        const float v = in.Pvalue[j];
        // An unchanged target keeps its step. Recalculating in mid-glide would use the shorter
        // distance left, 4.5 instead of 5 after one call, and slow the glide down each time.
        if (v == TargValuesEVT.Pvalue[j]) continue;
        TargValuesEVT.Pvalue[j] = v;
        const float d = v - out.Pvalue[j];
        // The direction is judged from the current output, not from the previous input: above it
        // the attack time applies, otherwise the release time. d carries the sign, so a falling
        // step is negative.
        CoeffsEVT.Pvalue[j] = d * (v > out.Pvalue[j] ? ATCoeff.Pvalue[j % m] : RECoeff.Pvalue[j % m]);
    }
}

void TpgData_Filter_Smooth_Attack_Release::Process() {
    // The output stands still, but CalcCoeffs goes on taking new targets, so the glide resumes
    // towards the latest one.
    if (SwitchOn(Freeze)) return;
    const TEVT& at = *AttackTime->EVT;
    const TEVT& rt = *ReleaseTime->EVT;
    // With both times a single 0 there is nothing to smooth, and a plain copy gives the result
    // directly.
    if (SwitchOn(Bypass) || (at.Flen == 1 && rt.Flen == 1 && at.Pvalue[0] == 0 && rt.Pvalue[0] == 0)) {
        DataIn->EVT->copyto(*DataOut->EVT);
        return;
    }
    TEVT& out = *DataOut->EVT;
    const int32_t n = std::min(out.Flen, TargValuesEVT.Flen);
    for (int32_t j = 0; j < n; ++j) {
        const float targ = TargValuesEVT.Pvalue[j];
        if (out.Pvalue[j] == targ) continue;
        const float step = CoeffsEVT.Pvalue[j];
        out.Pvalue[j] += step;
        // A step that reaches or passes the target ends on it: 4.8 + 0.5 with target 5 becomes 5.
        // The sign tells which side counts as past, and a step of 0 goes straight to the target,
        // which it could not reach by adding.
        if ((step > 0 && out.Pvalue[j] >= targ) || (step < 0 && out.Pvalue[j] <= targ) || step == 0)
            out.Pvalue[j] = targ;
    }
}

// Two entries share the caption "Smooth"; they differ in number, class name and group.
void SmoothKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgData_Filter_Smooth>(Out, {70, "TpgData_Filter_Smooth", "Smooth", "Data"});
    AddKind<TpgColor_Smooth>(Out, {408, "TpgColor_Smooth", "Smooth", "Colors"});
    AddKind<TpgData_Filter_Smooth_Attack_Release>(Out, {374, "TpgData_Filter_Smooth_Attack_Release", "Smooth AR", "Data"});
}

} // namespace tarvo
