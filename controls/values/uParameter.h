#pragma once
// TuParameter: the base of every control that carries a value (faders, value
// fields, switches, buttons, list boxes, meters, and through them every inlet
// and outlet of every module). The value lives in the embedded event FEVT,
// read and written through EVT: its first element is the value (its raw 32
// bits are the colour of colour controls), FMin and FMax its range, FlowType
// its flow type with the two wire colours following it.
//
// The value setters (SetValue, SetColorValue, SetEVTValue, SetTextValue,
// uPaintIfChanged) are hooks that the concrete controls implement; the base
// does nothing in them. Their contract:
//   - SetValue(v, doRecord): v becomes the value, the owner is told
//     (doCallBack1) and the control repaints; doRecord also records the
//     change as automation. User-level sets pass true, fade steps false.
//   - SetColorValue(c, AIndex): AIndex -1 is "the single colour" (the event
//     becomes one element long), an index >= 0 one element of a colour array.
//   - SetEVTValue(PEV): copies a whole event (array, text, MIDI ...).
//   - SetTextValue(s): a text value.
//
// Threads: the value hooks may be called from any thread, the fade thread
// among them (it calls them holding the fade lock: a hook never waits for
// anything that may wait for that lock). The range setters, randomize, reset
// and construction run on the main thread. No lock of its own.
#include <cstdint>
#include <string>

#include "controls/base/uControlBase.h"
#include "core/base/uBlockHeap.h"
#include "core/model/uEVT.h"

namespace tarvo {

class TuFader;

// Scale mode of a value; the module setting "scale" lists them in this order.
enum TLogScale : int32_t { lsLinear = 0, lsLog = 1, lsExp = 2 };

// The size a new value control takes (main thread; changed by the setup).
struct TDefaultParamSize {
    float Width = 160;
    float Height = 14;
};
TDefaultParamSize& DefaultParamSize();

class TuParameter : public TuControlBase {
  protected:
    // Tells the value event whether it is shown (TEVT::FShown).
    void VisibilityChanged() override;

  public:
    // Every inlet and outlet is one: kept beside its module in the block heap.
    TARVO_BLOCK_HEAP_OPERATORS

    // CreateControl: a value of 0 in a one-element DATA_FLOAT event, range
    // 0..1, the previous-value copy at +infinity (the first comparison sees a
    // change).
    TuParameter(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);
    // Cancels the control's running fades first; traps its own errors.
    ~TuParameter() override;

    // ---- Virtual value operations, in slot order ----
    void SetFlowType(uint32_t v);
    uint32_t GetFlowType() const { return EVT->FlowType; }
    virtual void uPaintIfChanged() {}
    virtual void SetValue(float /*Avalue*/, bool /*doRecord*/) {}
    virtual void SetColorValue(TAlphaColor /*Avalue*/, int32_t /*AIndex*/) {}
    // A fade to Avalue over AFadeTime ms along curve AShape, or a direct set
    // when fading is off, the time is 0 or the value is already there.
    virtual void SetValuePresetFade(float Avalue, float AFadeTime, int32_t AShape, TLongBool AFadeEnabled);
    void SetValuePresetFadeColor(TAlphaColor AColor, float AFadeTime, int32_t AShape, TLongBool AFadeEnabled);
    // One step of a running preset fade (the fade thread, holding the fade
    // lock): SetValue without recording unless a control knows better.
    virtual void SetValueFadeStep(float Avalue) { SetValue(Avalue, false); }
    virtual void SetEVTValue(TEVT* /*PEV*/) {}
    virtual void SetTextValue(const std::string& /*Avalue*/) {}

    // ---- Range (main thread) ----
    // Both ends (smaller first) and the value clamped as max(Ami, min(v, Ama)):
    // with Ami > Ama the value becomes Ami. No repaint, the length stays.
    void SetMinMax(float Ami, float Ama);
    // The new end; a value beyond it (and not sitting on the other end) moves
    // onto it with a length of 1. Then a full repaint.
    void SetMinValue(float Avalue);
    void SetMaxValue(float Avalue);
    // The first element compared exactly (also when the event is empty).
    bool equal0() const { return EVT->Pvalue[0] == 0.0f; }
    bool equal1() const { return EVT->Pvalue[0] == 1.0f; }

    // A palette colour for colour controls, else a value in the range
    // following the scale mode.
    void Randomize() override;
    // The default colour or value.
    void doReset() override;
    // The value is the parameter's own event (not one it was pointed at).
    bool OwnsEvent() const { return EVT == &FEVT; }

    // ---- Fields ----
    // What a delivery (SetEVTValue, on the block path) or a value set reads
    // first sits together on one line, right before the value copy's first.
    alignas(64) TEVT* EVT = nullptr; // &FEVT unless pointed elsewhere
    TLongBool IsInteger = 0;         // every set rounds the value
    TEVT* OldEVT = &FOldEVT;
    TLongBool AllowZeroLenAsInput = 0;
    TLongBool AllowNullEvtAsInput = 0;
    // Deliveries compare with the previous value copy (OldEVT), not the value.
    TLongBool SetValueOnlyIfChanged = 0;
    // The value, kept among the values a block reads (bhValues), not in the control.
    TEVT& FEVT;
    // A fader's paired fader, which mirrors its every value and position
    // change (see TuFader); here, on this line, as every set of a fader asks.
    TuFader* PendingParam = nullptr;
    TEVT FOldEVT;
    TLongBool IsHexadecimal = 0;
    TLongBool SavedAsArray = 0;
    std::string ValueText;
    TLongBool ExtrernalDisplayText = 0;
    float DefaultValue = 0;
    TAlphaColor DefaultValueAsColor = 0;
    std::string DefaultValueAsString;
    TLogScale LogScale = lsLinear;
    TLongBool ShowValue = 0;
};

} // namespace tarvo
