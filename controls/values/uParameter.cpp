// TuParameter: construction, flow type, range, randomize, reset, destruction.
#include "controls/values/uParameter.h"

#include <cmath>
#include <limits>
#include <new>

#include "controls/values/uPresetFades.h"
#include "core/base/uBlockHeap.h"
#include "core/base/uMaths.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

TDefaultParamSize& DefaultParamSize() {
    static TDefaultParamSize size;
    return size;
}

namespace {

TEVT& NewValueEvent() {
    return *new (BlockHeapAlloc(sizeof(TEVT), bhValues)) TEVT();
}

} // namespace

TuParameter::TuParameter(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuControlBase(AOwner, L, T, W, H, Capt), FEVT(NewValueEvent()) {
    EVT = &FEVT;
    FEVT.create(this, 1);
    FEVT.FShown.store(0, std::memory_order_release); // no visual yet; no other thread sees it yet
    {
        TSmallStorageScope apart(bhObjects); // compared with, never read by a block
        FOldEVT.create(this, 1);
    }
    FEVT.FlowColor = TFlowType(DATA_FLOAT).getFlowColor();
    FEVT.FlowLiteColor = TFlowType(DATA_FLOAT).getLiteFlowColor();
    EVT->FMin = 0;
    EVT->FMax = 1;
    OldEVT->Pvalue[0] = std::numeric_limits<float>::infinity();
    SetBorderWidth(0);
    SetShowBorder(false);
    ReportEnabledOpacity = 0;
    HasEnabledSettings = 0;
    ShowValue = LongBoolTrue;
    ShowPolyOrderCaption = LongBoolTrue;
    CanBind = LongBoolTrue;
    CanQuantize = LongBoolTrue;
    CanOSCLearn = 0;
    CanKeyLearn = LongBoolTrue;
    HasUserAddress = LongBoolTrue;
    DefaultWidth = DefaultParamSize().Width;
    DefaultHeight = DefaultParamSize().Height;
    // The remote line is fresh: nothing to reset, and a control being made is
    // in no remote list, nor may it end a learn the user runs elsewhere.
}

TuParameter::~TuParameter() {
    BeforeDestruction();
    try {
        // First of all: the fade thread must never write into what follows.
        SetFadeInactiveForTarget(this);
        FEVT.destroy();
        FOldEVT.destroy();
        ValueText.clear();
    } catch (...) {
        TraceError("Parameter.Destroy", true);
        CheckCode = 0;
    }
    FEVT.~TEVT();
    BlockHeapFree(&FEVT, sizeof(TEVT));
}

void TuParameter::SetFlowType(uint32_t v) {
    const TFlowType ft(v);
    EVT->FlowType = ft;
    EVT->FlowColor = ft.getFlowColor();
    EVT->FlowLiteColor = ft.getLiteFlowColor();
    if (v == AUDIO || v == MIDI) EVT->setLen(0);
}

void TuParameter::SetMinMax(float Ami, float Ama) {
    EVT->FMin = std::min(Ami, Ama);
    EVT->FMax = std::max(Ami, Ama);
    float& v = EVT->Pvalue[0];
    if (std::isnan(v)) return;
    // Order of the arguments as passed: Ami wins when the two are swapped.
    v = std::max(Ami, std::min(v, Ama));
}

void TuParameter::VisibilityChanged() {
    const bool shown = GetVisible();
    // Values lent while hidden arrived without a word: the first paint reads them anew.
    if (shown) NeedUpdate = LongBoolTrue;
    // Marked shown before the run mark is read: a value a run of the
    // processing list hands on without this event reaches it at the next
    // block, then at display rate (see TPatchProcessor).
    const uint8_t was = FEVT.FShown.exchange(shown ? 1 : 0);
    if (shown && !was && FEVT.FInRun.load()) TEVT::NoteRunEventShown();
}

void TuParameter::SetMinValue(float Avalue) {
    EVT->FMin = Avalue;
    const float v = EVT->Pvalue[0];
    if (v < Avalue && v != EVT->FMax) {
        EVT->setLen(1);
        EVT->Pvalue[0] = Avalue;
    }
    NeedUpdate = LongBoolTrue;
    uFullPaint();
}

void TuParameter::SetMaxValue(float Avalue) {
    EVT->FMax = Avalue;
    const float v = EVT->Pvalue[0];
    if (v > Avalue && v != EVT->FMin) {
        EVT->setLen(1);
        EVT->Pvalue[0] = Avalue;
    }
    NeedUpdate = LongBoolTrue;
    uFullPaint();
}

void TuParameter::Randomize() {
    if (TFlowType(GetFlowType()).isType(COLOR)) {
        // Entries 0..3 and 8..11 come twice as often as the others.
        const int32_t r = Random(24);
        const int32_t k = ((r % 2 == 0) ? r / 2 : r / 2 + 8) % 16;
        SetColorValue(Palette(static_cast<TColorSet>(cl0 + k)), -1);
        return;
    }
    // [0, 1): the draw scaled by 2^-32 in double never reaches 1.
    double x = static_cast<double>(RandomDraw32()) / 4294967296.0;
    if (LogScale == lsLog)
        x = std::pow(std::fabs(x), 4.0);
    else if (LogScale == lsExp)
        x = std::pow(std::fabs(x), 0.25);
    const double lo = EVT->FMin, hi = EVT->FMax;
    SetValue(static_cast<float>(lo + x * (hi - lo)), true);
    uFullPaint();
}

void TuParameter::doReset() {
    if (TFlowType(GetFlowType()).isType(COLOR))
        SetColorValue(DefaultValueAsColor, -1);
    else
        SetValue(DefaultValue, true);
    uFullPaint();
}

} // namespace tarvo
