/*
 * Two per-block filters that steady the values of an inlet event and write them to an outlet event
 * of the same length. Both copy the input through when bypassed, without advancing their filter
 * state, and give an empty outlet for an empty input. The Kalman filter keeps an estimate, a gain
 * and an error variance between blocks, for one quantity or for one per array element. The
 * hysteresis filter keeps a direction of movement and measures changes against the outlet's last
 * value.
 */
#include "modules/data/pgDataKalman.h"

#include <algorithm>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"

namespace tarvo {

namespace {

TuFader* Terminal(TuModule& M, const std::string& Capt, bool In) {
    TuFader* f = TuFader::CreateFloatValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    M.registerControlNoCallBack(f, In, !In, true);
    return f;
}

// One update of a random-walk filter with process noise Q on measurement z.
float KalmanStep(float& x, float& K, float& P, float Q, float z) {
    // K needs the old P, so P is overwritten last. When P + Q equals R, K is 0.5, and x = 2 with z
    // = 4 gives 3. A larger Q raises K, so the estimate follows the input faster and smooths less.
    K = (P + Q) / (P + Q + TpgData_Filter_Kalman::R);
    x = (1 - K) * x + K * z;
    P = (1 - K) * (P + Q);
    return x;
}

} // namespace

void TpgData_Filter_Kalman::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    CreateBypass(false);
    DataIn = Terminal(*this, "in", true);
    DataOut = Terminal(*this, "out", false);
    factor = TuFader::CreateFloatSlider<TuOpFader>(this, "factor", 0, 0, "", "%.6f");
    registerControlNoCallBack(factor, true, false, true);
    factor->SetMinMax(0.00001f, 0.1f);
    factor->LogScale = lsLog;
    factor->SetValue(0.0001f, false);
    factor->DefaultValue = 0.0001f;
    inputMode = TuListBox::CreateComboBox(this, "input mode", 0, 0, "as array,separated values");
    registerControlNoCallBack(inputMode, true, false, false);
}

void TpgData_Filter_Kalman::Process() {
    const TEVT& in = *DataIn->EVT;
    TEVT& out = *DataOut->EVT;
    if (Bypass && Bypass->IsOn()) {
        in.copyto(out);
        return;
    }
    const int32_t n = in.Flen;
    if (n <= 0) {
        out.setLen(0);
        return;
    }
    out.setLen(n);
    const float Q = factor->EVT->GetValue();
    // In this mode the elements are successive samples of one quantity: all pass in order through
    // filter 0, whose state runs on into the next block.
    if (inputMode->getItemIndex() != 1) {
        for (int32_t j = 0; j < n; ++j)
            out.Pvalue[j] = KalmanStep(x[0], K[0], P[0], Q, in.Pvalue[j]);
        return;
    }
    if (x.size() < size_t(n)) {
        // The arrays only grow, so this allocates once per new largest size; new
        // quantities start at 0.
        x.resize(size_t(n), 0);
        K.resize(size_t(n), 0);
        P.resize(size_t(n), 0);
    }
    // Element j keeps filter j. A shorter input leaves the upper filters untouched, and they
    // resume from their old state when the input grows again. Filter 0 is shared with the array
    // mode.
    for (int32_t j = 0; j < n; ++j) {
        const size_t k = size_t(j);
        out.Pvalue[j] = KalmanStep(x[k], K[k], P[k], Q, in.Pvalue[j]);
    }
}

void TpgData_Filter_Hysteresis::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    CreateBypass(false);
    DataIn = Terminal(*this, "in", true);
    DataOut = Terminal(*this, "out", false);
    hysteresis = TuFader::CreateFloatSlider<TuOpFader>(this, "hysteresis", 0, 0, "", "%.6f");
    registerControlNoCallBack(hysteresis, true, false, true);
    hysteresis->EVT->MinMaxNoLimit = LongBoolTrue;
    hysteresis->SetValue(0.1f, false);
    hysteresis->DefaultValue = 0.1f;
}

void TpgData_Filter_Hysteresis::Process() {
    const TEVT& in = *DataIn->EVT;
    TEVT& out = *DataOut->EVT;
    if (Bypass && Bypass->IsOn()) {
        in.copyto(out);
        return;
    }
    if (in.Flen <= 0) {
        out.setLen(0);
        return;
    }
    const float h = hysteresis->EVT->GetValue();
    out.setLen(in.Flen);
    for (int32_t i = 0; i < in.Flen; ++i) {
        const float v = in.Pvalue[i];
        // Compared before it is written, so the outlet's own buffer serves as the memory of the
        // last output.
        float& o = out.Pvalue[i];
        // With h = 0.1 and an output resting at 1, an input of 1.05 is held back and 1.2 passes,
        // setting the state to up. Then 1.3 is followed without any threshold, while 1.25 leaves
        // the output at 1.3 and ends the movement, so the next change must again exceed 0.1.
        switch (state) {
        case stationnary:
            if (v - o > h) {
                state = up;
                o = v;
            } else if (o - v > h) {
                state = down;
                o = v;
            }
            break;
        case up:
            if (o > v)
                state = stationnary;
            else
                o = v;
            break;
        case down:
            if (v > o)
                state = stationnary;
            else
                o = v;
            break;
        }
    }
}

void KalmanKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgData_Filter_Kalman>(Out, {354, "TpgData_Filter_Kalman", "Kalman", "Data"});
    AddKind<TpgData_Filter_Hysteresis>(Out, {823, "TpgData_Filter_Hysteresis", "Hysteresis", "Data"});
}

} // namespace tarvo
